/*
 * Pins down how the exception classes build what() from a message and a code, which bases they can
 * be caught by, and how rethrowing wraps one exception in another. A message alone gives code 0, a
 * nonzero errno code appends the system text, and a third argument takes the place of that text.
 * The rethrow tests nest two try blocks, so that the inner handler throws the new type and the
 * outer one inspects it.
 */
#include "core/clException.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

TEST(clException, MessageAloneHasCodeZero)
{
    clException e("clString::operator[](): sizeIdx >= sizeStr");
    EXPECT_EQ(e.GetErrorCode(), 0);
    EXPECT_STREQ(e.what(), "clString::operator[](): sizeIdx >= sizeStr");
}

TEST(clException, ErrnoFormAppendsRuntimeText)
{
    clXString e("clString::Load(): fopen()", ENOENT);
    EXPECT_EQ(e.GetErrorCode(), ENOENT);
    EXPECT_EQ(std::string(e.what()), std::string("clString::Load(): fopen(): ") + strerror(ENOENT));
}

TEST(clException, ErrnoFormAppendsTextEvenForUnknownCode)
{
    clException e("X::Y(): z()", 99999);
    EXPECT_EQ(std::string(e.what()), "X::Y(): z(): Unknown error 99999");
}

// Code 0 means no system call failed: no ": Success" after the message.
TEST(clException, CodeZeroAppendsNoSystemText)
{
    clXWave e("clWaveIO::Open(): clStreamReaderFile::Seek(): uSeekOffset > uSize", 0);
    EXPECT_EQ(e.GetErrorCode(), 0);
    EXPECT_STREQ(e.what(), "clWaveIO::Open(): clStreamReaderFile::Seek(): uSeekOffset > uSize");
    clXFileIO w("clFileIO::Open(): open()", 0);
    EXPECT_STREQ(w.what(), "clFileIO::Open(): open()");
}

TEST(clException, ForeignCodeKeepsCodeWithGivenTextOrNone)
{
    clXSocketAddr e("clSocketAddrIPv4::AsString(): getnameinfo()", -6, "ai_family not supported");
    EXPECT_EQ(e.GetErrorCode(), -6);
    EXPECT_STREQ(e.what(), "clSocketAddrIPv4::AsString(): getnameinfo(): ai_family not supported");
    // A null text adds neither the text nor the ": " separator, but the code is still kept.
    clXSocketAddr bare("clSocketAddrDetect::Get(): getaddrinfo()", -2, nullptr);
    EXPECT_EQ(bare.GetErrorCode(), -2);
    EXPECT_STREQ(bare.what(), "clSocketAddrDetect::Get(): getaddrinfo()");
}

TEST(clWinException, KnownCodeAppendsSystemText)
{
    clXFileIO e("clFileIO::Open(): open()", EACCES);
    EXPECT_EQ(e.GetErrorCode(), EACCES);
    EXPECT_EQ(std::string(e.what()), std::string("clFileIO::Open(): open(): ") + strerror(EACCES));
}

TEST(clWinException, CodeWithoutSystemTextLeavesMessage)
{
    // Unlike clException with the same code, which appends "Unknown error 99999", this class
    // leaves the message bare.
    clWinException e("clCondition::Wait()", 99999);
    EXPECT_EQ(e.GetErrorCode(), 99999);
    EXPECT_STREQ(e.what(), "clCondition::Wait()");
}

TEST(clException, CopyKeepsCodeAndText)
{
    clXThread e("clThread::Create(): pthread_create()", EAGAIN);
    clXThread c(e);
    EXPECT_EQ(c.GetErrorCode(), e.GetErrorCode());
    EXPECT_STREQ(c.what(), e.what());
    // Equal text at different addresses: the copy does not point into the buffer of its source.
    EXPECT_NE(c.what(), e.what());
}

TEST(clException, FamiliesCatchByBase)
{
    // One object can be caught at several levels: clXReadWAV is both a clXTransport and a
    // clWinException.
    EXPECT_THROW(throw clXReadWAV("r"), clXTransport);
    EXPECT_THROW(throw clXReadWAV("r"), clWinException);
    EXPECT_THROW(throw clXDSF("r"), clXContentDSD);
    EXPECT_THROW(throw clXSocketTLS("r"), clXSocket);
    EXPECT_THROW(throw clXNetEngine("r"), clXAudioEngine);
    EXPECT_THROW(throw clXXml("r"), clException);
}

// A two-level call chain following the rethrow rule.
void Inner()
{
    throw clXFileIO("clFileIO::Read(): read()", EIO);
}

void Outer()
{
    try
    {
        Inner();
    }
    catch (const std::exception &e)
    {
        // Throws a clXXml whose text is the prefix followed by e.what(), so the innermost message
        // ends up last.
        clRethrow<clXXml>("clXmlElement::Load(): ", e);
    }
}

TEST(clException, RethrowAccumulatesPrefixesWithCodeZero)
{
    try
    {
        try
        {
            Outer();
        }
        catch (const std::exception &e)
        {
            clRethrow<clXString>("clString::Outer(): ", e);
        }
        // Reached only if the inner handler ended without throwing.
        FAIL();
    }
    catch (const clXString &e)
    {
        // EIO from Inner() survives only as text; the numeric code is gone after the rethrows.
        EXPECT_EQ(e.GetErrorCode(), 0);
        EXPECT_EQ(std::string(e.what()),
            std::string("clString::Outer(): clXmlElement::Load(): clFileIO::Read(): read(): ") + strerror(EIO));
    }
}

TEST(clException, CatchAllGivesUnknownException)
{
    try
    {
        try
        {
            // An int is no std::exception, so the first handler is passed over and catch (...) has
            // no what() to quote.
            throw 42;
        }
        catch (const std::exception &e)
        {
            clRethrow<clXQueue>("clSyncQueue::Push(): ", e);
        }
        catch (...)
        {
            clRethrowUnknown<clXQueue>("clSyncQueue::Push(): ");
        }
        FAIL();
    }
    catch (const clXQueue &e)
    {
        EXPECT_STREQ(e.what(), "clSyncQueue::Push(): unknown exception");
        EXPECT_EQ(e.GetErrorCode(), 0);
    }
}

}  // namespace
