// The transport exception family: the readers' classes below clXTransport.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <type_traits>

#include "core/clException.h"

namespace x_transport_test
{

// The fixture is empty because typed tests need a class template; the bodies reach the class under
// test through TypeParam.
template <class X>
class clXTransportFamily : public ::testing::Test
{
};

using ReaderExceptions = ::testing::Types<clXReadDSD, clXReadFLAC, clXReadRAW, clXReadWAV, clXReadWV, clXReadMP3,
                                          clXRipdisc, clXReadAudio>;
// Both typed tests below run once for each class in the list, so a class added there is covered by
// both.
TYPED_TEST_SUITE(clXTransportFamily, ReaderExceptions);

// One message, whichever class of the chain catches it.
TYPED_TEST(clXTransportFamily, EveryLevelOfTheChainSeesTheSameText)
{
    const std::string strMessage = "clReadMP3::Read(): mpg123_read(): bad frame";
    // The argument only carries a type: decltype(Catch) picks the handler's class, and the
    // object's own message is never looked at.
    auto Rethrow = [&](auto Catch) {
        try
        {
            throw TypeParam(strMessage);
        }
        catch (const decltype(Catch) &e)
        {
            EXPECT_STREQ(e.what(), strMessage.c_str());
            EXPECT_EQ(e.GetErrorCode(), 0);
            return;
        }
        ADD_FAILURE() << "not caught";
    };
    // The calls climb from the thrown class itself to its bases, and each handler must see the
    // unchanged text and error code 0.
    Rethrow(TypeParam(""));
    Rethrow(clXTransport(""));
    Rethrow(clWinException(""));
    Rethrow(clException(""));
    EXPECT_THROW(throw TypeParam("x"), std::exception);
}

// A copy, taken when thrown by value, keeps a long message, the error code
// and the class.
TYPED_TEST(clXTransportFamily, CopiesKeepMessageCodeAndClass)
{
    std::string strMessage = "clReadWAV::Open(/music/";
    // The prefix has 23 characters, so 200 - 23 - 3 = 174 fill characters and the closing three
    // make exactly 200.
    strMessage += std::string(200 - strMessage.size() - 3, 'x') + "): ";
    ASSERT_EQ(strMessage.size(), 200u);
    const TypeParam Original(strMessage, EIO);
    try
    {
        const clXTransport &Base = Original;
        // The cast recovers the full class from the base reference, and throwing the result
        // copy-constructs a new exception object. A wrong dynamic type would raise std::bad_cast,
        // which the handler below does not catch.
        throw TypeParam(dynamic_cast<const TypeParam &>(Base));
    }
    catch (const TypeParam &e)
    {
        EXPECT_EQ(e.GetErrorCode(), EIO);
        EXPECT_EQ(std::string(e.what()), std::string(Original.what()));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(std::string(e.what()).rfind(strMessage, 0), 0u);
        EXPECT_GT(std::string(e.what()).size(), 200u);  // ": " and the errno text follow
    }
    TypeParam Assigned("other");
    Assigned = Original;
    EXPECT_STREQ(Assigned.what(), Original.what());
}

TEST(clXTransport, OneBitConversionStageIsOutsideTheFamily)
{
    // A handler for clXTransport therefore does not catch clXDSD. The extra parentheses keep the
    // template's comma from splitting the macro argument.
    EXPECT_FALSE((std::is_base_of_v<clXTransport, clXDSD>));
    EXPECT_TRUE((std::is_base_of_v<clWinException, clXTransport>));
}

}  // namespace x_transport_test
