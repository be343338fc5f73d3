/*
 * Checks a growing ring buffer of samples in its float, double and byte forms, both through its
 * calls and through its internal positions and sizes. A randomised run mirrors puts and gets in a
 * deque and compares contents and bookkeeping as it goes. The fixed cases then pin single
 * situations: growth while the content wraps, an empty put at the ring's end, storage sizes,
 * refused gets, reset and overflow. Inputs are mostly rising ramps, so a lost, repeated or
 * reordered sample shows up as a wrong value.
 */
#include "dsp/resample/rebuffer/clReBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{

// Using-declarations make the buffer's state readable from the tests. The tests only read these
// members; changes go through the buffer's own calls.
struct ReBufferProbe : clReBuffer
{
    using clReBuffer::Buffer;
    using clReBuffer::lCount;
    using clReBuffer::lGetPos;
    using clReBuffer::lPutPos;
    using clReBuffer::lSize;
};

// The byte form, with the same view of its state.
struct ByteProbe : clReBufferT<unsigned char>
{
    using clReBuffer::Buffer;
    using clReBuffer::lCount;
    using clReBuffer::lGetPos;
    using clReBuffer::lPutPos;
    using clReBuffer::lSize;
};

// Returns tFirst, tFirst + 1 and so on. With unsigned char the values wrap from 255 to 0.
template <class T>
std::vector<T> Ramp(int32_t lCount, T tFirst)
{
    // The static_cast matters: with size_t(lCount) in its place this line would declare a function
    // instead of a vector.
    std::vector<T> Values(static_cast<size_t>(lCount));
    std::iota(Values.begin(), Values.end(), tFirst);
    return Values;
}

// These overloads choose the buffer call from the sample pointer's type, so RunModel can use one
// spelling for float, double and bytes.
void PutT(clReBuffer &Fifo, const float *fpSrc, int32_t lCount) { Fifo.Put(fpSrc, lCount); }
void PutT(clReBuffer &Fifo, const double *dpSrc, int32_t lCount) { Fifo.PutDouble(dpSrc, lCount); }
bool GetT(clReBuffer &Fifo, float *fpDst, int32_t lCount) { return Fifo.Get(fpDst, lCount); }
bool GetT(clReBuffer &Fifo, double *dpDst, int32_t lCount) { return Fifo.GetDouble(dpDst, lCount); }
void PutT(clReBufferT<unsigned char> &Fifo, const unsigned char *ucpSrc, int32_t lCount) { Fifo.Put(ucpSrc, lCount); }
bool GetT(clReBufferT<unsigned char> &Fifo, unsigned char *ucpDst, int32_t lCount) { return Fifo.Get(ucpDst, lCount); }

// Random puts (some of them empty, some ending exactly at the ring's end, some large enough to grow the ring
// while its content wraps) and gets, checked sample by sample against a deque.
template <class T, class Probe = ReBufferProbe>
void RunModel(uint32_t uiSeed)
{
    std::mt19937 Rng(uiSeed);
    std::uniform_int_distribution<int32_t> PutLen(0, 300);
    std::uniform_int_distribution<int32_t> GetLen(1, 300);
    // Of the twelve equally likely values, 0 to 2 make an empty put, 3 to 6 a put with data and 7
    // to 11 a get.
    std::uniform_int_distribution<int32_t> Choice(0, 11);
    Probe Fifo;
    std::deque<T> Model;
    // Runs on across puts. At most 4000 puts of 1200 samples give 4.8 million, below 2^24, so even
    // float holds each value exactly; bytes wrap the same way here and in Ramp.
    T tNext = T(1);
    int32_t lGrowths = 0;
    for (int32_t lStep = 0; lStep < 4000; lStep++)
    {
        const int32_t lChoice = Choice(Rng);
        if (lChoice < 3)
        {
            const int32_t lSizeBefore = Fifo.lSize;
            // The cast selects the PutT overload; a bare nullptr would fit both the float and the
            // double form.
            PutT(Fifo, static_cast<const T *>(nullptr), 0);
            EXPECT_EQ(Fifo.lSize, lSizeBefore);
        }
        else if (lChoice < 7)
        {
            // Longer puts early on, so that the ring grows many times; some
            // puts end exactly at the end of the ring.
            int32_t lLen = PutLen(Rng) * (lStep < 400 ? 4 : 1);
            // The put position may rest at lSize itself, which the modulo treats as 0: with size
            // 128 and position 128 the distance is 128, a whole ring. The max avoids a modulo by
            // zero while the ring has no storage yet, and the distance is then 0.
            const int32_t lToEnd = Fifo.lSize - (Fifo.lPutPos % std::max(Fifo.lSize, 1));
            if (lChoice == 6 && lToEnd <= 400)
                lLen = lToEnd;
            const std::vector<T> Block = Ramp<T>(lLen, tNext);
            tNext += T(lLen);
            const int32_t lSizeBefore = Fifo.lSize;
            PutT(Fifo, Block.data(), lLen);
            if (Fifo.lSize != lSizeBefore)
                lGrowths++;
            Model.insert(Model.end(), Block.begin(), Block.end());
        }
        else
        {
            const int32_t lLen = GetLen(Rng);
            // The fill value shows whether a refused get wrote anything; for bytes it is 255.
            std::vector<T> Out(size_t(lLen), T(-1));
            const bool bGot = GetT(Fifo, Out.data(), lLen);
            // A get is all or nothing: it succeeds exactly when the model holds at least lLen
            // samples. A failed ASSERT leaves only RunModel, so the calling test goes on with its
            // next seed.
            ASSERT_EQ(bGot, int32_t(Model.size()) >= lLen) << "step " << lStep;
            if (!bGot)
            {
                EXPECT_EQ(Out, std::vector<T>(size_t(lLen), T(-1)));
                continue;
            }
            for (int32_t i = 0; i < lLen; i++)
            {
                ASSERT_EQ(Out[size_t(i)], Model.front()) << "step " << lStep << " index " << i;
                Model.pop_front();
            }
        }
        ASSERT_EQ(Fifo.lCount, int32_t(Model.size()));
        ASSERT_LE(Fifo.lCount, Fifo.lSize);
        // lSize counts samples while the storage counts bytes.
        ASSERT_EQ(int64_t(Fifo.Buffer.GetSize()), int64_t(Fifo.lSize) * int64_t(sizeof(T)));
    }
    // Guards the test itself: without several growths the run would not have exercised the copying
    // of queued samples.
    EXPECT_GT(lGrowths, 3);
    std::vector<T> Rest(Model.size());
    // Drains the remainder in one get, which must also succeed when nothing is left.
    ASSERT_TRUE(GetT(Fifo, Rest.data(), int32_t(Rest.size())));
    EXPECT_EQ(Rest, std::vector<T>(Model.begin(), Model.end()));
}

}  // namespace

TEST(clReBuffer, MatchesDequeModelFloat)
{
    for (uint32_t uiSeed : {1u, 2u, 3u, 4u})
        RunModel<float>(uiSeed);
}

TEST(clReBuffer, MatchesDequeModelDouble)
{
    for (uint32_t uiSeed : {5u, 6u, 7u, 8u})
        RunModel<double>(uiSeed);
}

TEST(clReBuffer, MatchesDequeModelBytes)
{
    for (uint32_t uiSeed : {9u, 10u, 11u})
        RunModel<unsigned char, ByteProbe>(uiSeed);
    // The ring grows to the smallest power of two above the queued bytes.
    ByteProbe Fifo;
    // 4096 is itself a power of two, so the ring must go to the next one, 8192.
    const std::vector<unsigned char> Block(4096, 7);
    Fifo.Put(Block.data(), 4096);
    EXPECT_EQ(Fifo.lSize, 8192);
    EXPECT_EQ(Fifo.GetCount(), 4096);
}

// A put of nothing folds the put position of a ring filled up to its end; the
// growing put that follows must still append behind the queued samples.
TEST(clReBuffer, EmptyPutThenGrowingPutKeepsQueue)
{
    struct Case
    {
        int32_t lSkip;  // samples taken before the ring is filled to its end
    };
    // Skipping 0 leaves the ring completely full after the second put; skipping 60 leaves 4 + 64 =
    // 68 samples, with free room at the front.
    for (Case sCase : {Case{0}, Case{3}, Case{60}})
    {
        ReBufferProbe Fifo;
        const std::vector<float> First = Ramp<float>(64, 1.0f);
        Fifo.Put(First.data(), 64);
        ASSERT_EQ(Fifo.lSize, 128);
        std::vector<float> Skipped(size_t(sCase.lSkip));
        ASSERT_TRUE(Fifo.Get(Skipped.data(), sCase.lSkip));
        const std::vector<float> Second = Ramp<float>(64, 65.0f);
        Fifo.Put(Second.data(), 64);  // now ends exactly at the end of the ring
        Fifo.Put(nullptr, 0);
        const std::vector<float> Third = Ramp<float>(200, 129.0f);
        Fifo.Put(Third.data(), 200);  // grows
        // 64 + 64 + 200 = 328 samples go in. After a skip of 60, 268 remain and the first one out
        // is 61.
        const int32_t lLeft = 328 - sCase.lSkip;
        ASSERT_EQ(Fifo.lCount, lLeft);
        std::vector<float> Out(static_cast<size_t>(lLeft));
        ASSERT_TRUE(Fifo.Get(Out.data(), lLeft));
        EXPECT_EQ(Out, Ramp<float>(lLeft, float(sCase.lSkip + 1))) << "skip " << sCase.lSkip;
    }
}

TEST(clReBuffer, GrowthWhileWrappedKeepsOrder)
{
    ReBufferProbe Fifo;
    // Putting and taking six samples only moves both positions to 6, so that the next eight must
    // wrap.
    const std::vector<double> Fill = Ramp<double>(6, 100.0);
    Fifo.PutDouble(Fill.data(), 6);  // 48 bytes -> 64 bytes, capacity 8
    ASSERT_EQ(Fifo.lSize, 8);
    std::vector<double> Out(9);
    ASSERT_TRUE(Fifo.GetDouble(Out.data(), 6));
    const std::vector<double> Old = Ramp<double>(8, 1.0);
    Fifo.PutDouble(Old.data(), 8);  // wraps: positions 6, 7, 0 .. 5
    ASSERT_EQ(Fifo.lGetPos, 6);
    ASSERT_EQ(Fifo.lCount, 8);
    const double dNew = 9.0;
    // The ring is full, so this put grows it. Values 1 and 2 sit at positions 6 and 7 and 3 to 8
    // at 0 to 5; growth must keep them in queue order, with 9 behind them.
    Fifo.PutDouble(&dNew, 1);
    EXPECT_EQ(Fifo.lSize, 16);
    ASSERT_TRUE(Fifo.GetDouble(Out.data(), 9));
    EXPECT_EQ(Out, Ramp<double>(9, 1.0));
}

TEST(clReBuffer, StorageSizes)
{
    struct Case
    {
        int32_t lFloats;
        int32_t lBytes;
        int32_t lCapacity;
    };
    // 128 floats take exactly 512 bytes and still get 1024, as the size is strictly above the
    // need. An empty put allocates nothing.
    for (Case sCase : {Case{0, 0, 0}, Case{1, 8, 2}, Case{100, 512, 128}, Case{128, 1024, 256}})
    {
        ReBufferProbe Fifo;
        const std::vector<float> Block(size_t(sCase.lFloats), 0.5f);
        Fifo.Put(Block.data(), sCase.lFloats);
        EXPECT_EQ(Fifo.Buffer.GetSize(), sCase.lBytes) << sCase.lFloats;
        EXPECT_EQ(Fifo.lSize, sCase.lCapacity) << sCase.lFloats;
        EXPECT_EQ(Fifo.lCount, sCase.lFloats);
        EXPECT_EQ(Fifo.Buffer.GetPtr() == nullptr, sCase.lFloats == 0);
    }
}

TEST(clReBuffer, ShortGetChangesNothing)
{
    ReBufferProbe Fifo;
    const std::vector<float> Block = Ramp<float>(1000, 0.0f);
    std::vector<float> Out(4096, -1.0f);
    for (int32_t i = 0; i < 4; i++)
    {
        Fifo.Put(Block.data(), 1000);
        // Even after four puts only 4000 samples are queued, 96 short of the request.
        EXPECT_FALSE(Fifo.Get(Out.data(), 4096)) << "after put " << i + 1;
        EXPECT_EQ(Fifo.lCount, 1000 * (i + 1));
    }
    EXPECT_EQ(Out, std::vector<float>(4096, -1.0f));
    Fifo.Put(Block.data(), 1000);
    ASSERT_TRUE(Fifo.Get(Out.data(), 4096));
    // 5000 - 4096 = 904.
    EXPECT_EQ(Fifo.lCount, 904);
    for (int32_t i = 0; i < 4096; i++)
        ASSERT_EQ(Out[size_t(i)], float(i % 1000)) << i;
    // A negative count is refused, while a count of zero succeeds; neither changes the queue.
    EXPECT_FALSE(Fifo.Get(Out.data(), -1));
    EXPECT_TRUE(Fifo.Get(Out.data(), 0));
    EXPECT_EQ(Fifo.lCount, 904);
}

TEST(clReBuffer, ResetKeepsStorage)
{
    ReBufferProbe Fifo;
    const std::vector<double> Block = Ramp<double>(100, 1.0);
    Fifo.PutDouble(Block.data(), 100);
    Fifo.PutDouble(Block.data(), 20);
    const void *vpData = Fifo.Buffer.GetPtr();
    const int32_t lCapacity = Fifo.lSize;
    Fifo.Reset();
    EXPECT_EQ(Fifo.lCount, 0);
    EXPECT_EQ(Fifo.lPutPos, 0);
    EXPECT_EQ(Fifo.lGetPos, 0);
    double dOut = 0.0;
    EXPECT_FALSE(Fifo.GetDouble(&dOut, 1));
    // 100 doubles take 800 bytes, hence 1024 bytes or 128 samples. Two puts of 50 fit after the
    // reset, so the storage must neither move nor grow.
    for (int32_t lPut = 0; lPut + 50 <= lCapacity; lPut += 50)
        Fifo.PutDouble(Block.data(), 50);
    EXPECT_EQ(Fifo.Buffer.GetPtr(), vpData);
    EXPECT_EQ(Fifo.lSize, lCapacity);
    EXPECT_TRUE(Fifo.Buffer.IsLocked());
    ASSERT_TRUE(Fifo.GetDouble(&dOut, 1));
    EXPECT_EQ(dOut, 1.0);
}

TEST(clReBuffer, OverflowIsRefused)
{
    ReBufferProbe Fifo;
    const float fValue = 1.0f;
    Fifo.Put(&fValue, 1);
    // Only the count matters: the refusal comes before any sample is read.
    EXPECT_THROW(Fifo.Put(&fValue, (int32_t(1) << 28)), std::range_error);
    EXPECT_THROW(Fifo.PutDouble(nullptr, (int32_t(1) << 27)), std::range_error);
    // A refused put leaves the queue usable, with the earlier sample still in it.
    EXPECT_EQ(Fifo.lCount, 1);
    float fOut = 0.0f;
    ASSERT_TRUE(Fifo.Get(&fOut, 1));
    EXPECT_EQ(fOut, 1.0f);
}
