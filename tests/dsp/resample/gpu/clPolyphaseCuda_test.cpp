/*
 * Runs the CUDA polyphase filter and the processor engine over the same random input and compares
 * block counts and sample values. A RatioCase leads through DesignOf to a shared design, both
 * engines are initialised from it, Feed cuts the input into blocks and gathers the output, and
 * ExpectSameOutput judges the result. Other tests look at device state through Fake: live blocks
 * and streams, call counts, and faults armed ahead of a call. Filters carry phase and history from
 * block to block, so a comparison holds only when both sides start fresh or after Reset.
 */
#include "dsp/resample/clPolyphaseCuda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "dsp/resample/clPolyphaseDesign.h"
#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/resample/gpu/GpuTestSupport.h"

namespace
{

// Holds either a pair of rates or a whole-number ratio. A negative lRatio means decimation, so -49
// stands for 1/49.
struct RatioCase
{
    const char *cpName;
    int32_t lInRate;  // 0: design by ratio lRatio
    int32_t lOutRate;
    int32_t lRatio;
};

// Tests pick entries 0, 1, 2, 3 and 5 by index and rely on their direction, so append new cases
// rather than reorder. The rate pairs reduce to the names: 48000/44100 is 160/147.
const RatioCase Ratios[] = {
    {"2/1", 0, 0, 2},         {"1/2", 0, 0, -2},          {"160/147", 44100, 48000, 0},
    {"147/160", 48000, 44100, 0}, {"4/1", 44100, 176400, 0}, {"1/49", 0, 0, -49},
};

const clPolyphaseDesign &DesignOf(const RatioCase &c)
{
    // lInRate alone decides: when it is 0 the lookup goes by lRatio and lOutRate is ignored.
    return c.lInRate != 0 ? *clPolyphaseDesign::GetShared(c.lInRate, c.lOutRate, false, false)
                          : *clPolyphaseDesign::GetSharedByRatio(c.lRatio, false, false);
}

// Gives an output size with room for one block of lSrc input samples, whatever the phase the block
// starts at.
int32_t Capacity(int32_t lSrc, const clPolyphaseDesign &Design)
{
    int32_t P, Q;
    Design.GetRatio(&P, &Q);
    // Rounds lSrc * P / Q up and adds one spare place. With 2/1, 100 samples give 201; with 1/49,
    // a single sample gives 49 / 49 + 1 = 2. The product is formed in 64 bits because lSrc * P can
    // pass the 32-bit range before the division.
    return int32_t((int64_t(lSrc) * P + Q - 1) / Q) + 1;
}

// Feeds x in blocks of the given sizes (cycled); all outputs, and each
// block's count in vecCounts.
template <class T>
std::vector<T> Feed(clPolyphase &Filter, const clPolyphaseDesign &Design, const std::vector<T> &x,
                    const std::vector<int32_t> &vecBlocks, std::vector<int32_t> *vecCounts = nullptr)
{
    std::vector<T> y, Out;
    size_t sizePos = 0;
    // vecBlocks must not be empty, since its size is the divisor of the index, and needs a
    // positive entry, or sizePos would stand still and the loop would not end.
    for (size_t b = 0; sizePos < x.size(); b++)
    {
        // The last block is cut to what remains, so 300 samples in blocks of 256 go in as 256 and
        // 44.
        const int32_t lCount = int32_t(std::min<size_t>(size_t(vecBlocks[b % vecBlocks.size()]), x.size() - sizePos));
        // Sized afresh for this block, so the filter sees the room that belongs to this count and
        // not what a longer block before it needed.
        Out.assign(size_t(Capacity(lCount, Design)), T(0));
        const int32_t lDone = Filter.Process(Out.data(), int32_t(Out.size()), x.data() + sizePos, lCount);
        if (vecCounts != nullptr)
            vecCounts->push_back(lDone);
        // A block may give fewer outputs than there is room for, so only the first lDone values
        // join the stream.
        y.insert(y.end(), Out.begin(), Out.begin() + lDone);
        sizePos += size_t(lCount);
    }
    return y;
}

// GPU output against the processor engine's: same count, values within the
// rounding of the precision (the sums differ only in order).
template <class T>
void ExpectSameOutput(const std::vector<T> &Gpu, const std::vector<T> &Cpu)
{
    // The sizes must agree before the loop indexes both vectors. A failed ASSERT leaves this
    // helper but not the calling test.
    ASSERT_EQ(Gpu.size(), Cpu.size());
    double dPeak = 0.0;
    for (size_t i = 0; i < Cpu.size(); i++)
    {
        // Float results get a relative bound plus a small floor for values near zero: at 0.5 it is
        // about 6.0e-8 + 1e-9. Double results get a fixed bound.
        const double dTol = sizeof(T) == 4 ? std::fabs(double(Cpu[i])) * 0x1p-23 + 1e-9 : 1e-13;
        ASSERT_NEAR(double(Gpu[i]), double(Cpu[i]), dTol) << "output " << i;
        dPeak = std::max(dPeak, std::fabs(double(Cpu[i])));
    }
    EXPECT_GT(dPeak, 0.05);  // real signal, not silence on both sides
}

class PolyphaseCudaTest : public GpuEnvironment
{
};

// Reads protected state for the layout and position checks.
struct PolyProbe : clPolyphaseCuda
{
    using clPolyphaseCuda::BankRows;
    using clPolyphaseCuda::lPhase;
};

// Runs one ratio through both engines with identical block cuts. The engines are new on each call,
// so no state passes from one ratio to the next.
template <class T>
void CompareWithProcessor(const RatioCase &c)
{
    SCOPED_TRACE(c.cpName);
    const clPolyphaseDesign &Design = DesignOf(c);
    // The block list sums to 2070 samples, less than the 3000 added here, so the list starts over
    // at least once and the sizes also meet other phases.
    const std::vector<T> x = RandomVector<T>(size_t(Design.GetTaps()) * 3 + 3000, 11);
    // An odd mix of block sizes: single samples, blocks shorter than the
    // decimation factor, long ones.
    const std::vector<int32_t> vecBlocks = {700, 1, 37, 3, 1024, 49, 256};
    clPolyphase Cpu;
    Cpu.Initialize(Design);
    clPolyphaseCuda Gpu;
    Gpu.Initialize(Design);
    std::vector<int32_t> vecCpuCounts, vecGpuCounts;
    const std::vector<T> yCpu = Feed(Cpu, Design, x, vecBlocks, &vecCpuCounts);
    const std::vector<T> yGpu = Feed(Gpu, Design, x, vecBlocks, &vecGpuCounts);
    // Counts are compared block by block, since an output delivered one block too early or too
    // late would still leave the total right.
    EXPECT_EQ(vecGpuCounts, vecCpuCounts);
    ExpectSameOutput(yGpu, yCpu);
}

}  // namespace

TEST_F(PolyphaseCudaTest, MatchesTheProcessorEngineDouble)
{
    for (const RatioCase &c : Ratios)
        CompareWithProcessor<double>(c);
}

TEST_F(PolyphaseCudaTest, MatchesTheProcessorEngineFloat)
{
    for (const RatioCase &c : Ratios)
        CompareWithProcessor<float>(c);
}

TEST_F(PolyphaseCudaTest, InterpolationByTwoEmitsTheLastPhaseInTheNextBlock)
{
    // The switch has to be set before SelectDevice and Initialize are called, as the test expects
    // the device path from both.
    Switch("DSP_USE_CUDA", "1");
    ASSERT_EQ(clPolyphaseCuda::SelectDevice(), 0);
    const clPolyphaseDesign &Design = *clPolyphaseDesign::GetSharedByRatio(2, false, false);
    clPolyphaseCuda Gpu;
    Gpu.Initialize(Design);
    EXPECT_TRUE(Gpu.IsAccelerated());
    EXPECT_EQ(Gpu.GetHistoryLength(), Design.GetTaps());
    const std::vector<double> x = RandomVector<double>(300, 3);
    std::vector<int32_t> vecCounts;
    Feed(Gpu, Design, x, {100}, &vecCounts);
    // The 300 samples make 600 outputs at 2/1, but 599 have come out: the first block holds back
    // its last one, and each later block delivers that one and holds back its own.
    EXPECT_EQ(vecCounts, (std::vector<int32_t>{199, 200, 200}));
    // Threads per block follow the chosen device (1024), capped at 256.
    EXPECT_EQ(Fake.GetLastLaunchThreads(), 256);
    EXPECT_EQ(Fake.GetCurrentDevice(), 0);
}

// The bank: one row per phase on 256-byte boundaries, taps reversed.
TEST_F(PolyphaseCudaTest, BankRowsAreReversedOnAlignedRows)
{
    const clPolyphaseDesign &Design = DesignOf(Ratios[2]);
    PolyProbe Gpu;
    Gpu.Initialize(Design);
    const int32_t lTaps = Design.GetTaps(), P = Design.GetPhases();
    const double *dpH = Design.GetCoefficients();
    std::vector<double> Row(static_cast<size_t>(lTaps));
    // The first two rows, a middle one and the last show both the row spacing and the end of the
    // bank.
    for (int32_t i : {0, 1, P / 2, P - 1})
    {
        const double *dpRow = Gpu.BankRows[size_t(i)];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(dpRow) % 256, 0u) << i;
        // The rows are device addresses, so they are read through the runtime. The fake refuses a
        // source that is not wholly inside one live block, so this also proves that the full row
        // was allocated.
        ASSERT_EQ(Fake.Memcpy(Row.data(), dpRow, Row.size() * 8, eCudaCopy::DeviceToHost), 0);
        // Phase i owns every P-th coefficient starting at i, and the row holds them last to first.
        // With P = 160 and i = 1, the final entry of the row is dpH[1] and the one before it
        // dpH[161]. Values are copied, not computed, so they must match exactly.
        for (int32_t k = 0; k < lTaps; k++)
            ASSERT_EQ(Row[size_t(k)], dpH[i + int64_t(lTaps - 1 - k) * P]) << "phase " << i << " tap " << k;
    }
}

// A refused block queues nothing and leaves phase and history: given again
// with room it continues the stream as if never refused.
TEST_F(PolyphaseCudaTest, RangeErrorsLeaveTheStreamWhereItWas)
{
    // One ratio goes through Interpolate and one through Decimate, as the expected messages show.
    const struct
    {
        RatioCase Ratio;
        const char *cpDouble, *cpFloat;
    } Cases[] = {
        {Ratios[0], "clPolyphaseCuda::Interpolate(): lDstCount >= lDstLen",
         "clPolyphaseCuda::Interpolate(): lDstCount >= lDstLen"},
        {Ratios[3], "clPolyphaseCuda::Decimate(): lDstCount >= lDstLen",
         "clPolyphaseCuda::Decimate(): lDstCount >= lDstLen"},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.Ratio.cpName);
        const clPolyphaseDesign &Design = DesignOf(c.Ratio);
        const std::vector<double> x = RandomVector<double>(600, 5);
        clPolyphase Cpu;
        Cpu.Initialize(Design);
        // The reference takes the three blocks of 200 without interruption.
        const std::vector<double> yCpu = Feed(Cpu, Design, x, {200});

        PolyProbe Gpu;
        Gpu.Initialize(Design);
        std::vector<double> y = Feed(Gpu, Design, std::vector<double>(x.begin(), x.begin() + 200), {200});
        const int32_t lPhase = Gpu.lPhase;
        // The value 7.0 is a marker: if it is still in all eight places, the refused call wrote
        // nothing to the caller's buffer.
        std::vector<double> Out(8, 7.0);
        // Two hundred samples would give about 400 outputs at 2/1 and 183 at 147/160, far more
        // than the eight places offered.
        ExpectMessage<std::range_error>([&] { Gpu.Process(Out.data(), 8, x.data() + 200, 200); }, c.cpDouble);
        EXPECT_EQ(Gpu.lPhase, lPhase);
        EXPECT_EQ(Out, std::vector<double>(8, 7.0));
        // Goes on from sample 200, the very block that was refused. Had the refused call moved
        // phase or history, these outputs would differ from the reference.
        const std::vector<double> yRest = Feed(Gpu, Design, std::vector<double>(x.begin() + 200, x.end()), {200});
        y.insert(y.end(), yRest.begin(), yRest.end());
        ExpectSameOutput(y, yCpu);

        float fOut[4];
        const std::vector<float> xF(300, 0.25f);
        ExpectMessage<std::range_error>([&] { Gpu.Process(fOut, 4, xF.data(), 300); }, c.cpFloat);
    }
}

// Channels share one device bank by reference count; each keeps its own
// history. The last holder frees the bank.
TEST_F(PolyphaseCudaTest, ChannelsShareTheBankAndKeepTheirHistory)
{
    const clPolyphaseDesign &Design = DesignOf(Ratios[2]);
    const std::vector<double> x = RandomVector<double>(2000, 8), Other = RandomVector<double>(500, 9);
    clPolyphase Cpu;
    Cpu.Initialize(Design);
    const std::vector<double> yCpu = Feed(Cpu, Design, x, {500});

    auto First = std::make_unique<clPolyphaseCuda>();
    First->Initialize(Design);
    const size_t sizeBankOnly = Fake.GetLiveBlocks();  // bank and history
    auto Second = std::make_unique<clPolyphaseCuda>();
    *Second = *First;
    // The second brings its own history only.
    EXPECT_EQ(Fake.GetLiveBlocks(), sizeBankOnly + 1);
    // Different input through the first must not reach the second.
    Feed(*First, Design, Other, {500});
    ExpectSameOutput(Feed(*Second, Design, x, {500}), yCpu);
    // The first holder goes while the second still needs the bank. The run below would fail if the
    // bank went with it.
    First.reset();
    // Takes the second filter back to the start of a stream, so that the same reference output
    // applies again.
    Second->Reset();
    ExpectSameOutput(Feed(*Second, Design, x, {500}), yCpu);
    Second.reset();
    EXPECT_EQ(Fake.GetLiveBlocks(), 0u);
    EXPECT_EQ(Fake.GetLiveStreams(), 0u);

    // Re-initialising with another design drops the old bank.
    clPolyphaseCuda Again;
    Again.Initialize(Design);
    Again.Initialize(DesignOf(Ratios[0]));
    // The two blocks are the new bank and the new history. The count was zero just before, so a
    // third would be the old bank still held.
    EXPECT_EQ(Fake.GetLiveBlocks(), 2u);
    EXPECT_EQ(Again.GetHistoryLength(), DesignOf(Ratios[0]).GetTaps());
}

TEST_F(PolyphaseCudaTest, AssignmentFromTheProcessorEngineIsRefused)
{
    const clPolyphaseDesign &Design = DesignOf(Ratios[0]);
    clPolyphase Cpu;
    Cpu.Initialize(Design);
    clPolyphaseCuda Gpu;
    Gpu.Initialize(Design);
    // The assignment compiles because the source is taken as the base class, so the type can be
    // refused only at run time.
    ExpectMessage<std::runtime_error>([&] { Gpu = Cpu; },
                                      "clPolyphaseCuda::operator=(): source is not type clPolyphaseCuda");
    // Released but for the stream.
    EXPECT_EQ(Fake.GetLiveBlocks(), 0u);
    // After the refusal the object still exists and keeps its stream, yet Process must report the
    // lost bank rather than compute.
    EXPECT_EQ(Fake.GetLiveStreams(), 1u);
    double dOut[4];
    const double dIn[2] = {1.0, 2.0};
    ExpectMessage<std::runtime_error>([&] { Gpu.Process(dOut, 4, dIn, 2); },
                                      "clPolyphaseCuda::Interpolate(): no coefficient bank");
    // Self-assignment keeps the set-up.
    clPolyphaseCuda Other;
    Other.Initialize(Design);
    clPolyphaseCuda &Same = Other;
    Other = Same;
    // Two samples at 2/1 make four outputs with the last one held back, hence 3. A self-assignment
    // that released first would throw here.
    EXPECT_EQ(Other.Process(dOut, 4, dIn, 2), 3);
}

TEST_F(PolyphaseCudaTest, ResetReproducesTheFirstBlock)
{
    const clPolyphaseDesign &Design = DesignOf(Ratios[5]);
    const std::vector<double> x = RandomVector<double>(4900, 4);
    clPolyphaseCuda Gpu;
    Gpu.Initialize(Design);
    const std::vector<double> yFirst = Feed(Gpu, Design, x, {4900});
    Gpu.Reset();
    // Exact equality is right here: the same engine repeats the same sums, so a difference would
    // mean that history or phase outlived Reset.
    EXPECT_EQ(Feed(Gpu, Design, x, {4900}), yFirst);
    // An empty block gives nothing and changes nothing.
    double dOut = 0.0;
    EXPECT_EQ(Gpu.Process(&dOut, 1, x.data(), 0), 0);
}

// Block buffers follow the block sizes; failed allocations are reported and
// the next block allocates again.
TEST_F(PolyphaseCudaTest, BlockBuffersAndAllocationFailures)
{
    const clPolyphaseDesign &Design = DesignOf(Ratios[0]);
    const std::vector<double> x = RandomVector<double>(256, 6);
    std::vector<double> Out(600);
    clPolyphaseCuda Gpu;
    Gpu.Initialize(Design);
    Gpu.Process(Out.data(), 300, x.data(), 128);
    const int32_t lMallocs = Fake.GetCalls(clCudaFake::CallMalloc);
    Gpu.Process(Out.data(), 300, x.data(), 128);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallMalloc), lMallocs);  // same sizes: nothing re-allocated
    // The input shrinks to 64 while the output room stays 300, so one buffer changes and the other
    // is kept.
    Gpu.Process(Out.data(), 300, x.data(), 64);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallMalloc), lMallocs + 1);  // the input buffer only

    // Code 2 is the runtime's out-of-memory result. The block below has new sizes, so it has to
    // allocate and meets the fault.
    Fake.FailCall(clCudaFake::CallMalloc, 2);
    ExpectMessage<std::runtime_error>([&] { Gpu.Process(Out.data(), 600, x.data(), 256); },
                                      "clPolyphaseCuda::CheckBufSizes(): cudaMalloc");
    // Three blocks have already moved the stream on, so it must go back to the start before it can
    // match a new processor engine.
    Gpu.Reset();
    clPolyphase Cpu;
    Cpu.Initialize(Design);
    ExpectSameOutput(Feed(Gpu, Design, x, {256}), Feed(Cpu, Design, x, {256}));

    clPolyphaseCuda Fresh;
    Fake.FailCall(clCudaFake::CallMalloc, 2, 1);  // the bank succeeds, the history fails
    ExpectMessage<std::runtime_error>([&] { Fresh.Initialize(Design); }, "clPolyphaseCuda::IntInit(): cudaMalloc()");
}

// Every runtime call of a block and of a reset is checked: a failing one
// throws its name and code instead of returning a count of wrong outputs.
// The next block after a Reset is right again.
TEST_F(PolyphaseCudaTest, DeviceFailuresOfABlockThrow)
{
    // iAfter is the number of calls of that kind let through first. For example, the first
    // cudaStreamSynchronize of a block belongs to CheckBufSizes and the second to Decimate, so 0
    // and 1 lead to different messages.
    const struct
    {
        clCudaFake::eCall eWhich;
        int32_t iAfter;
        bool bDecimate;
        const char *cpWant;
    } Cases[] = {
        {clCudaFake::CallStreamSynchronize, 0, false,
         "clPolyphaseCuda::CheckBufSizes(): cudaStreamSynchronize() error 700"},
        {clCudaFake::CallDeviceSynchronize, 0, false,
         "clPolyphaseCuda::CheckBufSizes(): cudaDeviceSynchronize() error 700"},
        {clCudaFake::CallMemcpyAsync, 0, false, "clPolyphaseCuda::Interpolate(): cudaMemcpyAsync() error 700"},
        {clCudaFake::CallMemcpyAsync, 2, false, "clPolyphaseCuda::Interpolate(): cudaMemcpyAsync() error 700"},
        {clCudaFake::CallMemcpyAsync, 4, true, "clPolyphaseCuda::Decimate(): cudaMemcpyAsync() error 700"},
        {clCudaFake::CallLaunch, 0, false, "clPolyphaseCuda::Interpolate(): MulAcc launch error 700"},
        {clCudaFake::CallLaunch, 0, true, "clPolyphaseCuda::Decimate(): MulAcc launch error 700"},
        {clCudaFake::CallStreamSynchronize, 1, true, "clPolyphaseCuda::Decimate(): cudaStreamSynchronize() error 700"},
    };
    const std::vector<double> x = RandomVector<double>(8192, 8);
    // At 2/1, 8192 samples need 16384 places. The extra room keeps the range error from coming
    // before the device fault under test.
    std::vector<double> Out(8192 * 2 + 2);
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpWant);
        const clPolyphaseDesign &Design = DesignOf(Ratios[c.bDecimate ? 1 : 0]);
        clPolyphaseCuda Gpu;
        Gpu.Initialize(Design);
        // Armed after Initialize, so that calls made while setting up do not use up iAfter.
        Fake.FailCall(c.eWhich, 700, c.iAfter);
        ExpectMessage<std::runtime_error>([&] { Gpu.Process(Out.data(), int32_t(Out.size()), x.data(), 8192); },
                                          c.cpWant);
        // The block may have stopped halfway, so the stream position is not usable until Reset.
        // The fault is spent once it fires, so these calls go through.
        Gpu.Reset();
        clPolyphase Cpu;
        Cpu.Initialize(Design);
        ExpectSameOutput(Feed(Gpu, Design, x, {8192}), Feed(Cpu, Design, x, {8192}));
    }
    clPolyphaseCuda Gpu;
    Gpu.Initialize(DesignOf(Ratios[0]));
    Fake.FailCall(clCudaFake::CallMemsetAsync, 700);
    ExpectMessage<std::runtime_error>([&] { Gpu.Reset(); }, "clPolyphaseCuda::Reset(): cudaMemsetAsync() error 700");
    // The memset fault has been used up, so this Reset gets past the fill and fails at the wait
    // that follows it.
    Fake.FailCall(clCudaFake::CallStreamSynchronize, 700);
    ExpectMessage<std::runtime_error>([&] { Gpu.Reset(); },
                                      "clPolyphaseCuda::Reset(): cudaStreamSynchronize() error 700");
}

TEST_F(PolyphaseCudaTest, CreateFollowsTheDeviceChoice)
{
    Switch("DSP_POLYPHASE_USE_CUDA", "1");
    std::unique_ptr<clPolyphase> Filter(clPolyphase::Create());
    EXPECT_TRUE(Filter->IsAccelerated());
    // Being accelerated is not enough: the object must really be the CUDA class.
    EXPECT_NE(dynamic_cast<clPolyphaseCuda *>(Filter.get()), nullptr);
    // The switch is read again at each Create, so a change takes effect without a restart.
    Switch("DSP_POLYPHASE_USE_CUDA", "0");
    Filter.reset(clPolyphase::Create());
    EXPECT_FALSE(Filter->IsAccelerated());
}
