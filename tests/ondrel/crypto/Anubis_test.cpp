/*
 * Checks a block cipher with a 16-byte key and 16-byte blocks against published answers, against
 * libtomcrypt's tweaked Anubis, which must give other results, and against its own inverse. A
 * context is created, keyed, used and destroyed in that order; Keyed does the first two steps and
 * ContextPtr the last. The memory tests put a recording heap in place to see what freed blocks
 * contain and to make an allocation fail.
 */
#include "ondrel/crypto/Anubis.h"
#include "ondrel/crypto/AnubisTables.h"
#include "CryptoTestSupport.h"

#include <gtest/gtest.h>
#include <tomcrypt.h>

#include <cstring>
#include <memory>
#include <random>

using cryptotest::Bytes;
using cryptotest::FromHex;

namespace
{

struct KnownAnswer
{
    const char *cpKey;
    const char *cpPlain;
    const char *cpCipher;
};

// The 128-bit known answers published with the first-submission cipher.
const KnownAnswer kFirstSubmission[] = {
    {"80000000000000000000000000000000", "00000000000000000000000000000000", "f06860fc6730e818f132c78af4132afe"},
    {"00000000000000000000000000000001", "00000000000000000000000000000000", "a866848007745c89fc5eb5bad4fe326d"},
};

// Contexts go back through AnubisDestroy, which wipes the round keys before freeing; a plain
// delete would skip that.
struct ContextDeleter
{
    void operator()(AnubisContext *p) const { AnubisDestroy(p); }
};
using ContextPtr = std::unique_ptr<AnubisContext, ContextDeleter>;

// iKeyLength counts bits and goes to AnubisCreate alone. AnubisKeySetup gets a bare pointer with
// no length, so Key must hold at least 16 bytes.
ContextPtr Keyed(const Bytes &Key, int32_t iKeyLength = 128)
{
    ContextPtr p(AnubisCreate(iKeyLength));
    AnubisKeySetup(p.get(), Key.data());
    return p;
}

Bytes Encrypt(const AnubisContext *p, const Bytes &In)
{
    Bytes Out(16);
    AnubisEncrypt(p, Out.data(), In.data());
    return Out;
}

Bytes Decrypt(const AnubisContext *p, const Bytes &In)
{
    Bytes Out(16);
    AnubisDecrypt(p, Out.data(), In.data());
    return Out;
}

}  // namespace

TEST(Anubis, PublishedKnownAnswersBothWaysWhateverTheCreatedKeyLength)
{
    for (const KnownAnswer &Case : kFirstSubmission)
    {
        SCOPED_TRACE(Case.cpKey);
        for (int32_t iKeyLength : {128, 256, 320})
        {
            // Key buffers longer than 16 bytes: the bytes after the 16th take no part.
            Bytes Key = FromHex(Case.cpKey);
            Key.resize(size_t(iKeyLength / 8), 0x5a);
            ContextPtr p = Keyed(Key, iKeyLength);
            // Setup replaces the created length by the 128 bits it really uses. The round count is
            // 8 plus the number of 32-bit key words: 8 + 4 = 12.
            EXPECT_EQ(p->keyLength, 128);
            EXPECT_EQ(p->roundCount, 12);
            EXPECT_EQ(Encrypt(p.get(), FromHex(Case.cpPlain)), FromHex(Case.cpCipher));
            EXPECT_EQ(Decrypt(p.get(), FromHex(Case.cpCipher)), FromHex(Case.cpPlain));
        }
    }
}

TEST(Anubis, KeyBytesAfterTheSixteenthChangeNothing)
{
    std::mt19937 Random(11);
    Bytes Key(40), Block(16);
    for (auto &uc : Key)
        uc = uint8_t(Random());
    for (auto &uc : Block)
        uc = uint8_t(Random());
    ContextPtr pFirst = Keyed(Key, 320);
    for (size_t i = 16; i < Key.size(); i++)
        Key[i] ^= 0xff;
    ContextPtr pSecond = Keyed(Key, 320);
    EXPECT_EQ(memcmp(pFirst->encKeys, pSecond->encKeys, sizeof(pFirst->encKeys)), 0);
    EXPECT_EQ(memcmp(pFirst->decKeys, pSecond->decKeys, sizeof(pFirst->decKeys)), 0);
    EXPECT_EQ(Encrypt(pFirst.get(), Block), Encrypt(pSecond.get(), Block));
}

TEST(Anubis, DiffersFromTheTweakedCipher)
{
    // The reference checks itself against the tweaked cipher's published answers.
    ASSERT_EQ(anubis_test(), CRYPT_OK);
    std::mt19937 Random(3);
    for (int iCase = 0; iCase < 4; iCase++)
    {
        Bytes Key(16), Block(16);
        // The first two cases take the published vectors, so this limit must not exceed the
        // array's two entries. The others come from a fixed seed and repeat on each run.
        if (iCase < 2)
        {
            Key = FromHex(kFirstSubmission[iCase].cpKey);
            Block = FromHex(kFirstSubmission[iCase].cpPlain);
        }
        else
        {
            for (auto &uc : Key)
                uc = uint8_t(Random());
            for (auto &uc : Block)
                uc = uint8_t(Random());
        }
        symmetric_key Tweaked;
        ASSERT_EQ(anubis_setup(Key.data(), 16, 0, &Tweaked), CRYPT_OK);
        Bytes TweakedOut(16);
        anubis_ecb_encrypt(Block.data(), TweakedOut.data(), &Tweaked);
        ContextPtr p = Keyed(Key);
        EXPECT_NE(Encrypt(p.get(), Block), TweakedOut);
    }
}

TEST(Anubis, SBoxIsAnInvolutionWithoutFixedPoints)
{
    EXPECT_EQ(AnubisSBox[0], 0xa7);
    EXPECT_EQ(AnubisSBox[1], 0xd3);
    EXPECT_EQ(AnubisSBox[2], 0xe6);
    EXPECT_EQ(AnubisSBox[3], 0x71);
    for (int i = 0; i < 256; i++)
    {
        EXPECT_NE(AnubisSBox[i], i) << i;
        // Applying the table twice gives the input back, which lets decryption use the same table
        // as encryption.
        EXPECT_EQ(AnubisSBox[AnubisSBox[i]], i) << i;
    }
    // A round constant is four S-box entries in a row, the first in the top byte: a7, d3, e6, 71
    // give 0xa7d3e671. Constant 1 starts at entry 4.
    EXPECT_EQ(AnubisRoundConstant(0), 0xa7d3e671u);
    EXPECT_EQ(AnubisRoundConstant(1), 0xd0ac4d79u);
}

TEST(Anubis, DecryptAfterEncryptInPlaceGivesTheBlockBack)
{
    std::mt19937 Random(5);
    for (int iCase = 0; iCase < 64; iCase++)
    {
        Bytes Key(16), Block(16);
        for (auto &uc : Key)
            uc = uint8_t(Random());
        for (auto &uc : Block)
            uc = uint8_t(Random());
        ContextPtr p = Keyed(Key);
        Bytes Buffer = Block;
        // Input and output are the same buffer, so the cipher must read the whole block before it
        // writes a byte of it.
        AnubisEncrypt(p.get(), Buffer.data(), Buffer.data());
        EXPECT_EQ(Buffer, Encrypt(p.get(), Block));
        EXPECT_NE(Buffer, Block);
        AnubisDecrypt(p.get(), Buffer.data(), Buffer.data());
        EXPECT_EQ(Buffer, Block);
    }
}

TEST(Anubis, RekeyingReplacesEveryRoundKey)
{
    const Bytes KeyA = FromHex(kFirstSubmission[0].cpKey);
    const Bytes KeyB = FromHex(kFirstSubmission[1].cpKey);
    ContextPtr pRekeyed = Keyed(KeyA, 256);
    AnubisKeySetup(pRekeyed.get(), KeyB.data());
    ContextPtr pFresh = Keyed(KeyB, 256);
    // The comparison spans the whole record, so a single round key left over from KeyA would show.
    EXPECT_EQ(memcmp(pRekeyed.get(), pFresh.get(), sizeof(AnubisContext)), 0);
    EXPECT_EQ(Encrypt(pRekeyed.get(), Bytes(16, 0)), FromHex(kFirstSubmission[1].cpCipher));
}

TEST(Anubis, CreateIsUnkeyedAndZero)
{
    ContextPtr p(AnubisCreate(256));
    ASSERT_NE(p, nullptr);
    // Until a key is set the record keeps the length asked for, and a round count of 0 marks it as
    // unkeyed.
    EXPECT_EQ(p->keyLength, 256);
    EXPECT_EQ(p->roundCount, 0);
    const Bytes Zero(sizeof(p->encKeys), 0);
    EXPECT_EQ(memcmp(p->encKeys, Zero.data(), Zero.size()), 0);
    EXPECT_EQ(memcmp(p->decKeys, Zero.data(), Zero.size()), 0);
}

TEST(Anubis, DestroyLeavesOnlyZeroBytesAndAcceptsNull)
{
    // The seam goes in before AnubisCreate so that it sees this block both handed out and freed.
    cryptotest::HeapSeam Seam;
    AnubisContext *p = AnubisCreate(256);
    AnubisKeySetup(p, FromHex(kFirstSubmission[0].cpKey).data());
    AnubisDestroy(p);
    ASSERT_EQ(Seam.Freed().size(), 1u);
    EXPECT_EQ(Seam.Freed()[0].size(), sizeof(AnubisContext));
    EXPECT_TRUE(cryptotest::AllZero(Seam.Freed()[0]));
    AnubisDestroy(nullptr);
    EXPECT_EQ(Seam.Freed().size(), 1u);
}

TEST(Anubis, CreateReturnsNullWhenMemoryRunsOut)
{
    cryptotest::HeapSeam Seam;
    Seam.FailAllocation(1);
    EXPECT_EQ(AnubisCreate(256), nullptr);
}
