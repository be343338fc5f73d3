#include "ondrel/crypto/Whirlpool.h"
#include "CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

using cryptotest::Bytes;
using cryptotest::FromHex;
using cryptotest::ReferenceWhirlpool;

namespace
{

struct StateDeleter
{
    void operator()(WhirlpoolState *p) const { WhirlpoolDestroy(p); }
};
using StatePtr = std::unique_ptr<WhirlpoolState, StateDeleter>;

Bytes Digest(WhirlpoolState *p, const Bytes &Data)
{
    Bytes Out(64);
    WhirlpoolHash(p, Out.data(), Data.data(), uint32_t(Data.size()));
    return Out;
}

Bytes Text(const std::string &str)
{
    return Bytes(str.begin(), str.end());
}

Bytes RandomBytes(std::mt19937 &Random, size_t uiSize)
{
    Bytes Out(uiSize);
    for (auto &uc : Out)
        uc = uint8_t(Random());
    return Out;
}

}  // namespace

TEST(Whirlpool, PublishedDigestsOfTheFinalVersion)
{
    struct Case
    {
        std::string strMessage;
        const char *cpDigest;
    };
    const Case Cases[] = {
        {"", "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a7"
             "3e83be698b288febcf88e3e03c4f0757ea8964e59b63d93708b138cc42a66eb3"},
        {"a", "8aca2602792aec6f11a67206531fb7d7f0dff59413145e6973c45001d0087b42"
              "d11bc645413aeff63a42391a39145a591a92200d560195e53b478584fdae231a"},
        {"abc", "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c"
                "7181eebdb6c57e277d0e34957114cbd6c797fc9d95d8b582d225292076d4eef5"},
        {"message digest", "378c84a4126e2dc6e56dcc7458377aac838d00032230f53ce1f5700c0ffb4d3b"
                           "8421557659ef55c106b4b52ac5a4aaa692ed920052838f3362e86dbd37a8903e"},
        {"abcdefghijklmnopqrstuvwxyz", "f1d754662636ffe92c82ebb9212a484a8d38631ead4238f5442ee13b8054e41b"
                                       "08bf2a9251c30b6a0b8aae86177ab4a6f68f673e7207865d5d9819a3dba4eb3b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "dc37e008cf9ee69bf11f00ed9aba26901dd7c28cdec066cc6af42e40f82f3a1e"
         "08eba26629129d8fb7cb57211b9281a65517cc879d7b962142c65f5a7af01467"},
    };
    StatePtr p(WhirlpoolCreate());
    for (const Case &c : Cases)
        EXPECT_EQ(Digest(p.get(), Text(c.strMessage)), FromHex(c.cpDigest)) << '"' << c.strMessage << '"';
}

// The long vector of the published set: a million 'a', hashed in one call
// and in pieces that cross the block boundary, against the published digest
// and Botan's.
TEST(Whirlpool, MillionTimesA)
{
    const Bytes Data(1000000, 'a');
    const Bytes Published = FromHex("0c99005beb57eff50a7cf005560ddf5d29057fd86b20bfd62deca0f1ccea4af5"
                                    "1fc15490eddc47af32bb2b66c34ff9ad8c6008ad677f77126953b226e4ed8b01");
    EXPECT_EQ(ReferenceWhirlpool(Data), Published);
    StatePtr p(WhirlpoolCreate());
    EXPECT_EQ(Digest(p.get(), Data), Published);
    WhirlpoolInit(p.get());
    for (size_t uiDone = 0; uiDone < Data.size(); uiDone += 1000)
        WhirlpoolAdd(p.get(), Data.data() + uiDone, 1000);
    Bytes Out(64);
    WhirlpoolFinalize(p.get(), Out.data());
    EXPECT_EQ(Out, Published);
}

TEST(Whirlpool, EarlierVersionsOfTheEmptyMessageAreNotReproduced)
{
    // Published digests of the empty message under Whirlpool-0 and Whirlpool-T.
    const char *cpEarlier[] = {
        "b3e1ab6eaf640a34f784593f2074416accd3b8e62c620175fca0997b1ba23473"
        "39aa0d79e754c308209ea36811dfa40c1c32f1a2b9004725d987d3635165d3c8",
        "470f0409abaa446e49667d4ebe12a14387cedbd10dd17b8243cad550a089dc0f"
        "eea7aa40f6c2aaab71c6ebd076e43c7cfca0ad32567897dcb5969861049a0f5a",
    };
    StatePtr p(WhirlpoolCreate());
    const Bytes Empty = Digest(p.get(), Bytes());
    for (const char *cp : cpEarlier)
        EXPECT_NE(Empty, FromHex(cp));
}

TEST(Whirlpool, EqualsBotanForEveryLengthInOneCallAndInRandomSplits)
{
    std::mt19937 Random(17);
    StatePtr p(WhirlpoolCreate());
    for (size_t uiLength = 0; uiLength <= 300; uiLength++)
    {
        SCOPED_TRACE(uiLength);
        const Bytes Data = RandomBytes(Random, uiLength);
        const Bytes Expected = ReferenceWhirlpool(Data);
        EXPECT_EQ(Digest(p.get(), Data), Expected);
        for (int iSplit = 0; iSplit < 3; iSplit++)
        {
            WhirlpoolInit(p.get());
            size_t uiDone = 0;
            while (uiDone < uiLength)
            {
                // Pieces of 0 to 70 bytes, so empty adds and block-crossing ones occur.
                const size_t uiPiece = std::min<size_t>(Random() % 71, uiLength - uiDone);
                WhirlpoolAdd(p.get(), Data.data() + uiDone, uint32_t(uiPiece));
                uiDone += uiPiece;
            }
            Bytes Out(64);
            WhirlpoolFinalize(p.get(), Out.data());
            EXPECT_EQ(Out, Expected);
        }
    }
}

TEST(Whirlpool, HashInPlaceLeavesTheDigestOfTheFormerContents)
{
    std::mt19937 Random(23);
    StatePtr p(WhirlpoolCreate());
    // The state's earlier contents are lost.
    const Bytes Junk = RandomBytes(Random, 100);
    WhirlpoolAdd(p.get(), Junk.data(), uint32_t(Junk.size()));
    Bytes Buffer = RandomBytes(Random, 64);
    const Bytes Expected = ReferenceWhirlpool(Buffer);
    WhirlpoolHash(p.get(), Buffer.data(), Buffer.data(), 64);
    EXPECT_EQ(Buffer, Expected);
}

TEST(Whirlpool, AddingNoBytesChangesNothing)
{
    std::mt19937 Random(29);
    StatePtr p(WhirlpoolCreate());
    const Bytes Data = RandomBytes(Random, 40);
    WhirlpoolAdd(p.get(), Data.data(), uint32_t(Data.size()));
    WhirlpoolState Before;
    memcpy(&Before, p.get(), sizeof(Before));
    WhirlpoolAdd(p.get(), Data.data(), 0);
    EXPECT_EQ(memcmp(&Before, p.get(), sizeof(Before)), 0);
    EXPECT_EQ(WhirlpoolDigestSize(), 64u);
}

TEST(Whirlpool, BitCountCarriesAcrossBytes)
{
    StatePtr p(WhirlpoolCreate());
    // 2^64 - 8 bits counted so far: one more byte carries into byte 23.
    memset(p->bitCount + 24, 0xff, 8);
    p->bitCount[31] = 0xf8;
    const uint8_t uc = 0x61;
    WhirlpoolAdd(p.get(), &uc, 1);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(p->bitCount[i], i == 23 ? 1 : 0) << i;
}

TEST(Whirlpool, DestroyLeavesOnlyZeroBytesAndAcceptsNull)
{
    cryptotest::HeapSeam Seam;
    WhirlpoolState *p = WhirlpoolCreate();
    const Bytes Data(100, 0x77);
    WhirlpoolAdd(p, Data.data(), uint32_t(Data.size()));
    WhirlpoolDestroy(p);
    ASSERT_EQ(Seam.Freed().size(), 1u);
    EXPECT_EQ(Seam.Freed()[0].size(), sizeof(WhirlpoolState));
    EXPECT_TRUE(cryptotest::AllZero(Seam.Freed()[0]));
    WhirlpoolDestroy(nullptr);
    EXPECT_EQ(Seam.Freed().size(), 1u);
    Seam.FailAllocation(1);
    EXPECT_EQ(WhirlpoolCreate(), nullptr);
}
