/*
 * Pins down a random generator byte by byte. The fixture replaces kernel randomness, clock and
 * cursor with the values in one shared Script, and Model works out from a snapshot of the state
 * what a request must produce; CheckRequest runs both and compares them. Time, a moved cursor, key
 * bytes and pool are hashed, the digest keys the cipher, the cipher runs over a counter to make
 * the output, and one more block becomes the next key. The last test uses the platform's own
 * sources instead.
 */
#include "ondrel/crypto/Cprng.h"
#include "CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

using cryptotest::Bytes;
using cryptotest::ReferenceWhirlpool;
using platform::CursorPoint;

namespace
{

// Scripted kernel bytes (a running byte pattern, one call may fail), time
// and cursor position.
struct Script
{
    // Counted from 1. ScriptedRandom increments iCalls before comparing, so the default 0 makes no
    // call fail.
    int iFailingCall = 0;
    int iCalls = 0;
    // Starting at 1 keeps the 120 bytes of a seeding, 1 to 120, free of zeros, so an all-zero
    // field means that nothing was written to it.
    uint8_t ucNext = 1;
    uint64_t uiTime = 0x01d9'1234'5678'9abcull;
    bool bCursor = false;
    CursorPoint Cursor{};
};

Script &Current()
{
    static Script s;
    return s;
}

bool ScriptedRandom(void *vpOut, size_t uiSize)
{
    if (++Current().iCalls == Current().iFailingCall)
        return false;
    auto *ucp = static_cast<uint8_t *>(vpOut);
    for (size_t i = 0; i < uiSize; i++)
        ucp[i] = Current().ucNext++;
    return true;
}

uint64_t ScriptedTime()
{
    return Current().uiTime;
}

bool ScriptedCursor(CursorPoint &Point)
{
    if (!Current().bCursor)
        return false;
    Point = Current().Cursor;
    return true;
}

struct GeneratorDeleter
{
    void operator()(CprngState *p) const { CprngDestroy(p); }
};
using GeneratorPtr = std::unique_ptr<CprngState, GeneratorDeleter>;

void AppendLittleEndian(Bytes &Out, uint64_t uValue, int iBytes)
{
    for (int i = 0; i < iBytes; i++)
        Out.push_back(uint8_t(uValue >> (8 * i)));
}

// Byte 0 is the least significant, so the loop starts at byte 15 and lets byte 0 end up lowest.
// CounterBytes is the inverse.
unsigned __int128 CounterValue(const uint8_t *ucpCounter)
{
    unsigned __int128 u = 0;
    for (int i = 15; i >= 0; i--)
        u = u << 8 | ucpCounter[i];
    return u;
}

Bytes CounterBytes(unsigned __int128 u)
{
    Bytes Out(16);
    for (int i = 0; i < 16; i++)
        Out[size_t(i)] = uint8_t(u >> (8 * i));
    return Out;
}

Bytes Encrypt(const Bytes &Key, const Bytes &Block)
{
    AnubisContext *p = AnubisCreate(128);
    AnubisKeySetup(p, Key.data());
    Bytes Out(16);
    AnubisEncrypt(p, Out.data(), Block.data());
    AnubisDestroy(p);
    return Out;
}

bool KeyedWith(const AnubisContext *p, const Bytes &Key)
{
    AnubisContext *pFresh = AnubisCreate(128);
    AnubisKeySetup(pFresh, Key.data());
    const bool bSame = memcmp(p->encKeys, pFresh->encKeys, sizeof(p->encKeys)) == 0 &&
                       memcmp(p->decKeys, pFresh->decKeys, sizeof(p->decKeys)) == 0;
    AnubisDestroy(pFresh);
    return bSame;
}

// What a request does, worked out from the generator's fields before it:
// the stirring digest, the rehashed pool and the output and new key bytes.
struct Expected
{
    Bytes Stirred;
    Bytes Pool;
    Bytes Output;
    Bytes NewKey;
    unsigned __int128 uCounter;
};

Expected Model(const CprngState &Before, uint64_t uiTime, std::optional<CursorPoint> Added, size_t uiCount)
{
    // The hash input is 8 time bytes, 8 cursor bytes if the cursor moved, 40 key bytes and the
    // pool: 112 bytes without a cursor, 120 with one. Before the pool is ready only its last 24
    // bytes count, giving 72 without a cursor.
    Bytes Input;
    AppendLittleEndian(Input, uiTime, 8);
    if (Added)
    {
        // The cast keeps a negative coordinate's two's complement form: -7 goes in as f9 ff ff ff.
        AppendLittleEndian(Input, uint32_t(Added->x), 4);
        AppendLittleEndian(Input, uint32_t(Added->y), 4);
    }
    Input.insert(Input.end(), Before.keyBuffer, Before.keyBuffer + 40);
    Input.insert(Input.end(), Before.pool + (Before.poolReady ? 0 : 40), Before.pool + 64);
    Expected e;
    e.Stirred = ReferenceWhirlpool(Input);
    // The pool receives a hash of the digest and not the digest itself, because the digest's first
    // 16 bytes are the cipher key and would otherwise lie in the pool.
    e.Pool = ReferenceWhirlpool(e.Stirred);
    const Bytes Key(e.Stirred.begin(), e.Stirred.begin() + 16);
    e.uCounter = CounterValue(Before.counter);
    while (e.Output.size() < uiCount)
    {
        // The counter goes up before it is used, so the starting value itself is not encrypted.
        // For 17 bytes this loop makes two blocks, cut to 17 below, and the new key takes a third.
        const Bytes Block = Encrypt(Key, CounterBytes(++e.uCounter));
        e.Output.insert(e.Output.end(), Block.begin(), Block.end());
    }
    e.Output.resize(uiCount);
    if (uiCount > 0)
        e.NewKey = Encrypt(Key, CounterBytes(++e.uCounter));
    else
        e.NewKey = Bytes(Before.keyBuffer, Before.keyBuffer + 16);
    return e;
}

class Cprng : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Current() = Script{};
        platform::EntropyOverrides Overrides;
        Overrides.pRandomBytes = &ScriptedRandom;
        Overrides.pSystemTime = &ScriptedTime;
        Overrides.pCursorPosition = &ScriptedCursor;
        platform::SetEntropyOverridesForTests(Overrides);
    }
    void TearDown() override { platform::SetEntropyOverridesForTests(platform::EntropyOverrides{}); }

    static GeneratorPtr Seeded()
    {
        GeneratorPtr p(CprngCreate());
        EXPECT_EQ(CprngSeed(p.get()), CprngSeeded);
        return p;
    }

    // Runs a request and checks every field it touches against the model.
    static void CheckRequest(CprngState *p, uint8_t *ucpOut, size_t uiCount, std::optional<CursorPoint> Added)
    {
        // The copy is shallow: the arrays are snapshots, but cipherContext still points to the
        // live context, so Model must work from the byte fields alone.
        const CprngState Before = *p;
        const size_t uiWanted = ucpOut == nullptr ? 0 : uiCount;
        const Expected e = Model(Before, Current().uiTime, Added, uiWanted);
        EXPECT_EQ(CprngRandomBytes(p, ucpOut, uiCount), 0);
        EXPECT_EQ(Bytes(p->pool, p->pool + 64), e.Pool);
        EXPECT_EQ(CounterValue(p->counter), e.uCounter);
        EXPECT_EQ(Bytes(p->keyBuffer, p->keyBuffer + 16), e.NewKey);
        // Just the first 16 of the 40 key bytes are replaced; the other 24 keep their values and
        // go into later hashes.
        EXPECT_EQ(memcmp(p->keyBuffer + 16, Before.keyBuffer + 16, 24), 0);
        EXPECT_TRUE(cryptotest::AllZero(Bytes(p->outBlock, p->outBlock + 16)));
        EXPECT_EQ(p->poolReady, 1);
        // After an output the cipher already runs under the new key, so the key that made this
        // output is gone from the context. With nothing asked for, the digest's key stays.
        const Bytes Key = uiWanted > 0 ? e.NewKey : Bytes(e.Stirred.begin(), e.Stirred.begin() + 16);
        EXPECT_TRUE(KeyedWith(p->cipherContext, Key));
        if (uiWanted > 0)
        {
            EXPECT_EQ(Bytes(ucpOut, ucpOut + uiCount), e.Output);
        }
    }
};

}  // namespace

TEST_F(Cprng, SeedFillsCounterKeyAndPoolFromTheKernel)
{
    GeneratorPtr p = Seeded();
    Bytes Kernel(120);
    for (size_t i = 0; i < Kernel.size(); i++)
        Kernel[i] = uint8_t(1 + i);
    // The kernel bytes are dealt out in order: 1 to 16 to the counter, 17 to 56 to the key, 57 to
    // 120 to the pool.
    EXPECT_EQ(Bytes(p->counter, p->counter + 16), Bytes(Kernel.begin(), Kernel.begin() + 16));
    // The first 8 key bytes carry the time-stamp counter as well.
    EXPECT_EQ(Bytes(p->keyBuffer + 8, p->keyBuffer + 40), Bytes(Kernel.begin() + 24, Kernel.begin() + 56));
    EXPECT_EQ(Bytes(p->pool, p->pool + 64), Bytes(Kernel.begin() + 56, Kernel.end()));
    EXPECT_EQ(p->poolReady, 1);
    EXPECT_EQ(p->cipherContext->roundCount, 0);
    EXPECT_EQ(p->cipherContext->keyLength, 320);
}

TEST_F(Cprng, EachFailingSeedStepGivesItsCode)
{
    struct Case
    {
        int iFailingCall;
        int32_t iCode;
        size_t uiCounterBytes, uiKeyBytes;  // bytes the earlier steps wrote
    };
    const Case Cases[] = {
        {1, CprngCounterFailed, 0, 0},
        {2, CprngKeyFailed, 16, 0},
        {3, CprngPoolFailed, 16, 40},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.iFailingCall);
        // SetUp ran once for the whole test, so the call count has to start over for each case.
        Current() = Script{};
        Current().iFailingCall = c.iFailingCall;
        GeneratorPtr p(CprngCreate());
        EXPECT_EQ(CprngSeed(p.get()), c.iCode);
        EXPECT_EQ(p->poolReady, 0);
        EXPECT_EQ(cryptotest::AllZero(Bytes(p->counter, p->counter + 16)), c.uiCounterBytes == 0);
        EXPECT_EQ(cryptotest::AllZero(Bytes(p->keyBuffer, p->keyBuffer + 40)), c.uiKeyBytes == 0);
        EXPECT_TRUE(cryptotest::AllZero(Bytes(p->pool, p->pool + 64)));
    }
}

TEST_F(Cprng, RequestsStirKeyAndAdvanceTheCounter)
{
    // Count, and by how much the counter advances: one per output block,
    // one for the new key, none when nothing is asked for.
    struct Case
    {
        size_t uiCount;
        bool bNullOutput;
        unsigned uAdvance;
    };
    const Case Cases[] = {
        {16, false, 2}, {17, false, 3}, {1, false, 2}, {33, false, 4}, {0, false, 0}, {16, true, 0},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.uiCount);
        GeneratorPtr p = Seeded();
        const unsigned __int128 uStart = CounterValue(p->counter);
        // One byte longer than the request; the 0xee at the end would show a write past it.
        Bytes Out(c.uiCount + 1, 0xee);
        CheckRequest(p.get(), c.bNullOutput ? nullptr : Out.data(), c.uiCount, std::nullopt);
        EXPECT_EQ(CounterValue(p->counter) - uStart, c.uAdvance);
        EXPECT_EQ(Out.back(), 0xee);
    }
}

TEST_F(Cprng, CounterWrapsAndCarriesIntoTheHighHalf)
{
    struct Case
    {
        unsigned __int128 uStart;
        unsigned __int128 uAfter;  // after a 16-byte request
    };
    const unsigned __int128 uAllOnes = ~(unsigned __int128)0;
    const unsigned __int128 uLowOnes = 0xffffffffffffffffull;
    // A 16-byte request takes two steps, one for the output and one for the key. All ones goes to
    // 0 and then 1; a full low half goes to 2^64 and then 2^64 + 1, which shows the carry.
    const Case Cases[] = {
        {uAllOnes, 1},
        {uAllOnes - 1, 0},
        {uLowOnes, (unsigned __int128)1 << 64 | 1},
    };
    for (const Case &c : Cases)
    {
        GeneratorPtr p = Seeded();
        const Bytes Start = CounterBytes(c.uStart);
        memcpy(p->counter, Start.data(), 16);
        uint8_t ucOut[16];
        CheckRequest(p.get(), ucOut, sizeof(ucOut), std::nullopt);
        EXPECT_EQ(Bytes(p->counter, p->counter + 16), CounterBytes(c.uAfter));
    }
}

TEST_F(Cprng, OnlyAChangedCursorIsStirredIn)
{
    GeneratorPtr p = Seeded();
    uint8_t ucOut[16];
    Current().bCursor = true;
    Current().Cursor = {5, -7};
    CheckRequest(p.get(), ucOut, sizeof(ucOut), CursorPoint{5, -7});
    EXPECT_EQ(p->lastCursor.x, 5);
    EXPECT_EQ(p->lastCursor.y, -7);
    Current().uiTime += 1000;
    CheckRequest(p.get(), ucOut, sizeof(ucOut), std::nullopt);
    Current().Cursor = {6, -7};
    CheckRequest(p.get(), ucOut, sizeof(ucOut), CursorPoint{6, -7});
    // A failing query adds nothing and keeps the last position.
    Current().bCursor = false;
    CheckRequest(p.get(), ucOut, sizeof(ucOut), std::nullopt);
    EXPECT_EQ(p->lastCursor.x, 6);
}

TEST_F(Cprng, UnseededGeneratorStillServes)
{
    GeneratorPtr p(CprngCreate());
    Current().bCursor = true;
    Current().Cursor = {0, 0};  // equal to the zero lastCursor: not stirred
    uint8_t ucOut[24];
    // The pool is not ready yet, so the model hashes 72 bytes, and the request itself marks the
    // pool ready. The kernel is not asked along the way.
    CheckRequest(p.get(), ucOut, sizeof(ucOut), std::nullopt);
    EXPECT_EQ(Current().iCalls, 0);
}

TEST_F(Cprng, FillContinuesUnderTheCurrentKey)
{
    GeneratorPtr p = Seeded();
    uint8_t ucFirst[16];
    CprngRandomBytes(p.get(), ucFirst, sizeof(ucFirst));
    const CprngState Before = *p;
    const Bytes Key(Before.keyBuffer, Before.keyBuffer + 16);
    Bytes Out(20);
    CprngFill(p.get(), Out.data(), Out.size());
    const unsigned __int128 uCounter = CounterValue(Before.counter);
    // 20 bytes take one full block and 4 bytes of a second. Unlike a request, a fill spends no
    // block on a new key, so the counter moves by 2 and pool and key stay put.
    Bytes Expected = Encrypt(Key, CounterBytes(uCounter + 1));
    const Bytes Second = Encrypt(Key, CounterBytes(uCounter + 2));
    Expected.insert(Expected.end(), Second.begin(), Second.begin() + 4);
    EXPECT_EQ(Out, Expected);
    EXPECT_EQ(CounterValue(p->counter), uCounter + 2);
    EXPECT_EQ(memcmp(p->pool, Before.pool, 64), 0);
    EXPECT_EQ(memcmp(p->keyBuffer, Before.keyBuffer, 40), 0);
    EXPECT_TRUE(cryptotest::AllZero(Bytes(p->outBlock, p->outBlock + 16)));
    CprngFill(p.get(), Out.data(), 0);
    EXPECT_EQ(CounterValue(p->counter), uCounter + 2);
}

TEST_F(Cprng, FillBeforeAnyRequestStirsAndKeysFirst)
{
    GeneratorPtr p = Seeded();
    const CprngState Before = *p;
    // A fill on an unkeyed context first does what a request for zero bytes does, hence the count
    // of 0, and then encrypts from the next counter value under the digest's key.
    const Expected e = Model(Before, Current().uiTime, std::nullopt, 0);
    Bytes Out(16);
    CprngFill(p.get(), Out.data(), Out.size());
    EXPECT_EQ(p->cipherContext->roundCount, 12);
    EXPECT_EQ(Bytes(p->pool, p->pool + 64), e.Pool);
    const Bytes Key(e.Stirred.begin(), e.Stirred.begin() + 16);
    EXPECT_EQ(Out, Encrypt(Key, CounterBytes(CounterValue(Before.counter) + 1)));
}

TEST_F(Cprng, DestroyLeavesOnlyZeroBytesInEachRecord)
{
    cryptotest::HeapSeam Seam;
    CprngState *p = CprngCreate();
    ASSERT_EQ(CprngSeed(p), CprngSeeded);
    uint8_t ucOut[16];
    CprngRandomBytes(p, ucOut, sizeof(ucOut));
    CprngDestroy(p);
    ASSERT_EQ(Seam.Freed().size(), 3u);
    std::vector<size_t> Sizes;
    for (const Bytes &Block : Seam.Freed())
    {
        EXPECT_TRUE(cryptotest::AllZero(Block));
        Sizes.push_back(Block.size());
    }
    // The cipher context is reached through the generator's record, so that record has to be freed
    // last.
    EXPECT_EQ(Sizes, (std::vector<size_t>{sizeof(AnubisContext), sizeof(WhirlpoolState), sizeof(CprngState)}));
    CprngDestroy(nullptr);
    EXPECT_EQ(Seam.Freed().size(), 3u);
}

TEST_F(Cprng, CreateFailsAsAWholeWhenMemoryRunsOut)
{
    for (int iCall = 1; iCall <= 3; iCall++)
    {
        SCOPED_TRACE(iCall);
        cryptotest::HeapSeam Seam;
        // Creation takes three allocations; when number iCall fails, the iCall - 1 before it must
        // come back.
        Seam.FailAllocation(iCall);
        EXPECT_EQ(CprngCreate(), nullptr);
        // Whatever was had is given back, wiped.
        EXPECT_EQ(Seam.Freed().size(), size_t(iCall - 1));
        for (const Bytes &Block : Seam.Freed())
            EXPECT_TRUE(cryptotest::AllZero(Block));
    }
}

TEST(CprngKernel, SeedsFromTheKernelAndRequestsDiffer)
{
    // A plain TEST without the fixture, so no script is installed. Two equal 16-byte outputs by
    // chance have odds of about 1 in 2^128.
    GeneratorPtr pFirst(CprngCreate()), pSecond(CprngCreate());
    ASSERT_EQ(CprngSeed(pFirst.get()), CprngSeeded);
    ASSERT_EQ(CprngSeed(pSecond.get()), CprngSeeded);
    uint8_t ucA[16], ucB[16], ucC[16];
    EXPECT_EQ(CprngRandomBytes(pFirst.get(), ucA, 16), 0);
    EXPECT_EQ(CprngRandomBytes(pFirst.get(), ucB, 16), 0);
    EXPECT_EQ(CprngRandomBytes(pSecond.get(), ucC, 16), 0);
    EXPECT_NE(memcmp(ucA, ucB, 16), 0);
    EXPECT_NE(memcmp(ucA, ucC, 16), 0);
    EXPECT_NE(memcmp(pFirst->counter, pSecond->counter, 16), 0);
}
