/*
 * Holds the GPU convolution filter to the processor filter's results and checks how it behaves
 * when set-up, device calls or arguments fail. Most tests set up a clFilter and a clFilterCuda
 * alike, drive both through Stream, which alternates Put and Get, and compare the outputs with
 * ExpectSame. Failure tests arm the fixture's Fake to make a chosen runtime call fail, then look
 * at the exception text, the live device resources and the filter's state afterwards. The order
 * matters there: Fake counts calls from the moment it is armed, so a set-up that should succeed
 * comes first.
 */
#include "dsp/resample/clFilterCuda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/clMutex.h"
#include "dsp/resample/gpu/clCudaDevice.h"
#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/resample/gpu/GpuTestSupport.h"

namespace
{

class FilterCudaTest : public GpuEnvironment
{
};

// Republishes two members of the filter through using-declarations so a test can read the
// transform size and overlap; it adds no state or behaviour.
struct Probe : clFilterCuda
{
    using clFilterCuda::lFFTSize;
    using clFilterCuda::lOverlap;
};

// Puts the input in lPut-sample pieces (cycled sizes), taking lGet-sample
// chunks while the filter has them.
template <class T>
std::vector<T> Stream(clFilter &Filter, const std::vector<T> &x, const std::vector<int32_t> &vecPut, int32_t lGet,
                      const void *pSpectrum = nullptr)
{
    using C = std::conditional_t<sizeof(T) == 8, CplxD, CplxF>;
    std::vector<T> y, Chunk(static_cast<size_t>(lGet));
    size_t sizePos = 0;
    // The piece sizes repeat until the input is used up. With 600 samples and sizes {100, 7}, five
    // pairs take 535 and the next 100 is clipped to 65. vecPut must not be empty, and its sizes
    // must be above zero for the position to advance.
    for (size_t b = 0; sizePos < x.size(); b++)
    {
        const int32_t n = int32_t(std::min<size_t>(size_t(vecPut[b % vecPut.size()]), x.size() - sizePos));
        // The spectrum comes as a void pointer and is cast to the complex type that matches T, so
        // the caller must pass CplxD for double samples and CplxF for float.
        if (pSpectrum != nullptr)
            Filter.Put(x.data() + sizePos, n, static_cast<const C *>(pSpectrum));
        else
            Filter.Put(x.data() + sizePos, n);
        // Drained after every piece, so the output length is a multiple of lGet and at most lGet -
        // 1 ready samples stay in the filter.
        while (Filter.Get(Chunk.data(), lGet))
            y.insert(y.end(), Chunk.begin(), Chunk.end());
        sizePos += size_t(n);
    }
    return y;
}

// Same length, and every sample within the precision's rounding of the
// output's peak.
template <class T>
void ExpectSame(const std::vector<T> &Gpu, const std::vector<T> &Cpu)
{
    // Fatal, because the loop below indexes both vectors by the length of Cpu.
    ASSERT_EQ(Gpu.size(), Cpu.size());
    ASSERT_FALSE(Cpu.empty());
    double dPeak = 0.0, dWorst = 0.0;
    for (size_t i = 0; i < Cpu.size(); i++)
    {
        dPeak = std::max(dPeak, std::fabs(double(Cpu[i])));
        dWorst = std::max(dWorst, std::fabs(double(Gpu[i]) - double(Cpu[i])));
    }
    // Two silent outputs would agree perfectly, so the reference must carry a real signal.
    EXPECT_GT(dPeak, 0.1);
    // The bound scales with the peak: at a peak of 2.0, float samples may differ by 8e-6 and
    // double samples by 2e-13.
    EXPECT_LE(dWorst, dPeak * (sizeof(T) == 4 ? 4e-6 : 1e-13));
}

// A set-up applied to the processor filter and the GPU one alike.
struct SetUpCase
{
    const char *cpName;
    // Takes the base class, so one function sets up either filter; bFloat selects the
    // single-precision overload or entry point. Returns what the filter's set-up returned.
    bool (*fnSetUp)(clFilter &Filter, bool bFloat);
};

// The seed is fixed, so a later call with the same count gives the same gains;
// ResponseQueriesReadTheDeviceSpectrum relies on this to rebuild what Sized passed in.
std::vector<double> Gains(size_t sizeCount)
{
    std::vector<double> v = RandomVector<double>(sizeCount, 77);
    for (double &d : v)
        d = std::fabs(d);
    return v;
}

// Taps and type are template parameters so that each combination is a plain function whose address
// fits in SetUpCase. The seed follows from the tap count (17 taps use seed 52), so both filters
// get identical taps, and the float taps are the double ones rounded.
template <int32_t lTaps, int32_t iType>
bool FromImpulse(clFilter &Filter, bool bFloat)
{
    const std::vector<double> h = RandomVector<double>(lTaps, uint32_t(lTaps) * 3 + 1);
    const std::vector<float> hF(h.begin(), h.end());
    return bFloat ? Filter.InitializeFloat(hF.data(), lTaps, iType) : Filter.Initialize(h.data(), lTaps, iType);
}

template <int32_t iType>
bool Sized(clFilter &Filter, bool bFloat)
{
    // 65 gains are the 128 / 2 + 1 bins from zero to the Nyquist frequency of a 128-point real
    // transform.
    const std::vector<double> g = Gains(65);
    const std::vector<float> gF(g.begin(), g.end());
    return bFloat ? Filter.InitializeSized(128, gF.data(), 0.75f, 3.0f, clFilter::KaiserSymmetric, iType)
                  : Filter.InitializeSized(128, g.data(), 0.75, 3.0, clFilter::KaiserSymmetric, iType);
}

bool Lowpass(clFilter &Filter, bool bFloat)
{
    return bFloat ? Filter.DesignLowpass(0.4f, 0.5f, 90.0f, 0.75f) : Filter.DesignLowpass(0.4, 0.5, 90.0, 0.75);
}

bool Default(clFilter &Filter, bool bFloat)
{
    return bFloat ? Filter.InitializeDefaultFloat(64) : Filter.InitializeDefault(64);
}

const SetUpCase SetUps[] = {
    {"1 tap, overlap-add", FromImpulse<1, OverlapAdd>},
    {"17 taps, overlap-save", FromImpulse<17, OverlapSave>},
    {"64 taps, overlap-add", FromImpulse<64, OverlapAdd>},
    {"300 taps, overlap-save", FromImpulse<300, OverlapSave>},
    {"300 taps, overlap-add", FromImpulse<300, OverlapAdd>},
    {"sized, overlap-save", Sized<OverlapSave>},
    {"sized, overlap-add", Sized<OverlapAdd>},
    {"lowpass design", Lowpass},
    {"default", Default},
};

template <class T>
void CompareWithProcessor(const SetUpCase &c)
{
    SCOPED_TRACE(c.cpName);
    const bool bFloat = sizeof(T) == 4;
    clFilter Cpu;
    clFilterCuda Gpu;
    ASSERT_TRUE(c.fnSetUp(Cpu, bFloat));
    ASSERT_TRUE(c.fnSetUp(Gpu, bFloat));
    // Checked before streaming, because the input length below is taken from the processor
    // filter's block size and must suit both filters.
    ASSERT_EQ(Gpu.GetBlockSize(), Cpu.GetBlockSize());
    const std::vector<double> x = RandomVector<double>(size_t(Cpu.GetBlockSize()) * 6 + 1500, 5);
    const std::vector<T> xT(x.begin(), x.end());
    // Mixes a lone sample with pieces of uneven size. With a block size of 64 the input is 1884
    // samples, cut into 100, 1, 333 and a final 1450 clipped from 4096.
    const std::vector<int32_t> vecPut = {100, 1, 333, 4096};
    ExpectSame(Stream(Gpu, xT, vecPut, 50), Stream(Cpu, xT, vecPut, 50));
}

}  // namespace

TEST_F(FilterCudaTest, MatchesTheProcessorFilterDouble)
{
    // A fatal assertion inside the helper returns from the helper only, so the remaining set-ups
    // still run, and the trace names the one that failed.
    for (const SetUpCase &c : SetUps)
        CompareWithProcessor<double>(c);
}

TEST_F(FilterCudaTest, MatchesTheProcessorFilterFloat)
{
    for (const SetUpCase &c : SetUps)
        CompareWithProcessor<float>(c);
}

// A unit impulse passes the input unchanged (overlap-add) or delayed by
// V/2 = 3N/8 (overlap-save).
TEST_F(FilterCudaTest, UnitImpulseDelaysByTheTypesDelay)
{
    const std::vector<double> x = RandomVector<double>(1000, 3);
    for (int32_t iType : {OverlapAdd, OverlapSave})
    {
        Probe Gpu;
        // Holds before any set-up: the answer does not depend on Initialize.
        EXPECT_TRUE(Gpu.IsAccelerated());
        const double dOne = 1.0;
        ASSERT_TRUE(Gpu.Initialize(&dOne, 1, iType));
        // For a transform of 128 points the overlap-save delay is 48 samples.
        const size_t sizeDelay = iType == OverlapAdd ? 0 : size_t(3 * Gpu.lFFTSize / 8);
        // Ties the delay to the filter's own overlap: half of it for overlap-save. The factor 0
        // makes the right side zero for overlap-add, whatever lOverlap holds.
        EXPECT_EQ(int32_t(sizeDelay), Gpu.lOverlap / 2 * (iType == OverlapSave ? 1 : 0));
        // Chunks of one sample collect everything the filter has ready, with no remainder lost to
        // the chunk size.
        const std::vector<double> y = Stream(Gpu, x, {1000}, 1);
        ASSERT_GT(y.size(), 900u);
        // The first sizeDelay outputs must be silence. The condition also keeps i - sizeDelay from
        // wrapping round, as both are unsigned.
        for (size_t i = 0; i < y.size(); i++)
            ASSERT_NEAR(y[i], i < sizeDelay ? 0.0 : x[i - sizeDelay], 1e-15) << "type " << iType << " output " << i;
    }
}

TEST_F(FilterCudaTest, ResetRestartsTheStream)
{
    const std::vector<double> x = RandomVector<double>(700, 8);
    for (int32_t iType : {OverlapAdd, OverlapSave})
    {
        clFilterCuda Gpu;
        const std::vector<double> h = RandomVector<double>(40, 2);
        ASSERT_TRUE(Gpu.Initialize(h.data(), 40, iType));
        const std::vector<double> yFirst = Stream(Gpu, x, {70}, 10);
        Gpu.Reset();
        // Compared for exact equality, not within a tolerance: the same input in the same pieces
        // repeats the same arithmetic, so any difference means that samples or overlap from the
        // first run survived the Reset.
        EXPECT_EQ(Stream(Gpu, x, {70}, 10), yFirst) << "type " << iType;
    }
}

// The caller's raw spectrum gives what the processor filter gives with it, for this block and (on the GPU) later ones.
TEST_F(FilterCudaTest, CallersSpectrumReplacesTheFilterSpectrum)
{
    const std::vector<double> h = RandomVector<double>(30, 12);
    Probe Gpu;
    clFilter Cpu;
    ASSERT_TRUE(Gpu.Initialize(h.data(), 30, OverlapSave));
    ASSERT_TRUE(Cpu.Initialize(h.data(), 30, OverlapSave));
    // An asymmetric response of its own, so a sign slip would show.
    const int32_t lN = Gpu.lFFTSize;
    // Time-domain response 1, 1/2, 1/3 up to 1/20, padded with zeros to the transform length.
    std::vector<double> Other(size_t(lN), 0.0);
    for (int32_t k = 0; k < 20; k++)
        Other[size_t(k)] = 1.0 / double(k + 1);
    std::unique_ptr<clDSPOp> DSP(dspop_new());
    DSP->FFTInitialize(lN, true);
    // A real transform of lN points has lN / 2 + 1 distinct bins.
    std::vector<CplxD> Spectrum(size_t(lN / 2 + 1));
    DSP->FFTRaw(Spectrum.data(), Other.data());

    const std::vector<double> x = RandomVector<double>(600, 4), x2 = RandomVector<double>(600, 6);
    ExpectSame(Stream(Gpu, x, {100, 7}, 10, Spectrum.data()), Stream(Cpu, x, {100, 7}, 10, Spectrum.data()));
    // The GPU filter gets no spectrum here and must go on using the one from the previous stream,
    // while the processor filter is handed it again with each Put. Neither is reset in between, so
    // the history of x carries over into x2 on both sides.
    ExpectSame(Stream(Gpu, x2, {100}, 10), Stream(Cpu, x2, {100}, 10, Spectrum.data()));

    // Overlap-add takes no caller's spectrum; nothing is queued.
    clFilterCuda Add;
    ASSERT_TRUE(Add.Initialize(h.data(), 30, OverlapAdd));
    std::vector<double> Out(size_t(Add.GetBlockSize()));
    ExpectMessage<std::runtime_error>([&] { Add.Put(x.data(), 600, Spectrum.data()); },
                                      "clFilterCuda::Put(): unsupported convolution type");
    EXPECT_FALSE(Add.Get(Out.data(), 1));
    // One sample short of a block gives no output, and the single sample after it completes the
    // block. Had any of the 600 refused samples been queued, the Get in between would already
    // succeed.
    Add.Put(x.data(), Add.GetBlockSize() - 1);
    EXPECT_FALSE(Add.Get(Out.data(), 1));
    Add.Put(x.data(), 1);
    EXPECT_TRUE(Add.Get(Out.data(), Add.GetBlockSize()));
}

// Both queries of the GPU filter against the processor filter's; returns the
// GPU's complex response.
template <class T, class C>
std::vector<C> CompareResponses(clFilter &Cpu, clFilter &Gpu, size_t sizeBins, double dTol)
{
    // The queries take a bare pointer without a length, so sizeBins has to be the bin count of the
    // set-up the caller used.
    std::vector<C> sCpu(sizeBins), sGpu(sizeBins);
    std::vector<T> rCpu(sizeBins), rGpu(sizeBins);
    Cpu.GetComplexResponse(sCpu.data());
    Gpu.GetComplexResponse(sGpu.data());
    Cpu.GetRealResponse(rCpu.data());
    Gpu.GetRealResponse(rGpu.data());
    for (size_t k = 0; k < sizeBins; k++)
    {
        EXPECT_NEAR(sGpu[k].R, sCpu[k].R, dTol) << k;
        EXPECT_NEAR(sGpu[k].I, sCpu[k].I, dTol) << k;
        EXPECT_NEAR(rGpu[k], rCpu[k], dTol) << k;
    }
    return sGpu;
}

TEST_F(FilterCudaTest, ResponseQueriesReadTheDeviceSpectrum)
{
    // Matches the 128-point size used by Sized: 128 / 2 + 1 bins.
    const size_t sizeBins = 65;
    for (bool bFloat : {false, true})
    {
        SCOPED_TRACE(bFloat ? "float" : "double");
        clFilter Cpu;
        clFilterCuda Gpu;
        ASSERT_TRUE(Sized<OverlapSave>(Cpu, bFloat));
        ASSERT_TRUE(Sized<OverlapSave>(Gpu, bFloat));
        if (bFloat)
        {
            CompareResponses<float, CplxF>(Cpu, Gpu, sizeBins, 1e-5);
            continue;
        }
        const std::vector<CplxD> sGpu = CompareResponses<double, CplxD>(Cpu, Gpu, sizeBins, 1e-12);
        // The designed gains come back as magnitudes, times N/M = 4 (the
        // window smooths them a little).
        const std::vector<double> g = Gains(sizeBins);
        double dMean = 0.0;
        // Dividing the magnitude by 4 undoes the scale, so a gain of 0.5 should come back as a
        // magnitude near 2. The differences are averaged over the 65 bins, which lets single bins
        // stray further than the limit.
        for (size_t k = 0; k < sizeBins; k++)
            dMean += std::fabs(std::hypot(sGpu[k].R, sGpu[k].I) / 4.0 - g[k]) / double(sizeBins);
        EXPECT_LT(dMean, 0.2);
    }
}

TEST_F(FilterCudaTest, RefusedPuts)
{
    clFilterCuda Gpu;
    const double dIn[4] = {1, 2, 3, 4};
    const float fIn[4] = {1, 2, 3, 4};
    ExpectMessage<std::runtime_error>([&] { Gpu.Put(dIn, 4); }, "clFilterCuda::Put(): not initialized");
    ASSERT_TRUE(Gpu.Initialize(dIn, 4, OverlapAdd));
    // The set-up above was made with doubles, and that fixes the precision Put accepts.
    ExpectMessage<std::runtime_error>([&] { Gpu.Put(fIn, 4); },
                                      "clFilterCuda::Put(): precision differs from the set-up");
    // A set-up refused before it reaches the response leaves the filter not
    // ready, whatever the device still holds.
    EXPECT_FALSE(Gpu.Initialize(nullptr, 4, OverlapAdd));
    ExpectMessage<std::runtime_error>([&] { Gpu.Put(dIn, 4); }, "clFilterCuda::Put(): not initialized");
    // A set-up that throws after taking new sizes (no transform that long)
    // leaves the filter not ready; Reset keeps to the device's own sizes.
    ASSERT_TRUE(Gpu.Initialize(dIn, 4, OverlapAdd));
    // Asks for 33554433 taps while dIn holds 4, so the exception has to come before the taps are
    // read.
    EXPECT_THROW(Gpu.Initialize(dIn, (1 << 25) + 1, OverlapSave), std::range_error);
    Gpu.Reset();
    ExpectMessage<std::runtime_error>([&] { Gpu.Put(dIn, 4); }, "clFilterCuda::Put(): not initialized");
    // An unknown type is stored and refused by Put.
    ASSERT_TRUE(Gpu.Initialize(dIn, 4, 3));
    ExpectMessage<std::runtime_error>([&] { Gpu.Put(dIn, 4); }, "clFilterCuda::Put(): unsupported convolution type");
}

TEST_F(FilterCudaTest, DeviceFailures)
{
    const std::vector<double> h = RandomVector<double>(16, 1);
    const std::vector<double> x = RandomVector<double>(256, 2);
    // iAfter is the number of calls of that kind that succeed before the failing one: for the
    // transforms of a Put, 0 gives exec error 1 and 1 gives exec error 2. The digit in the two
    // init errors tells the failing step instead, plan creation or stream assignment, since both
    // cases fail on the second call.
    const struct
    {
        clCudaFake::eCall eWhich;
        int32_t iAfter;
        bool bInPut;
        const char *cpWant;
    } Cases[] = {
        {clCudaFake::CallStreamCreate, 0, false, "clFilterCuda::Init(): cudaStreamCreate()"},
        {clCudaFake::CallMalloc, 3, false, "clFilterCuda::Init(): cudaMalloc"},
        {clCudaFake::CallFftPlan, 1, false, "clFilterCuda::Init(): CUDA init error 1"},
        {clCudaFake::CallFftSetStream, 1, false, "clFilterCuda::Init(): CUDA init error 2"},
        {clCudaFake::CallFftExec, 0, false, "clFilterCuda::SetImpulseResponse(): CUDA exec error"},
        {clCudaFake::CallFftExec, 0, true, "clFilterCuda::Put(): CUDA exec error 1"},
        {clCudaFake::CallFftExec, 1, true, "clFilterCuda::Put(): CUDA exec error 2"},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpWant);
        {
            // Lives in an inner block so that the filter is destroyed before the live counts are
            // read; they must be zero even after a set-up that stopped halfway.
            clFilterCuda Gpu;
            if (c.bInPut)
            {
                ASSERT_TRUE(Gpu.Initialize(h.data(), 16, OverlapSave));
            }
            // Armed after the set-up of a Put case, because set-up runs a transform too and would
            // use up the failure.
            Fake.FailCall(c.eWhich, 2, c.iAfter);
            ExpectMessage<std::runtime_error>(
                [&]
                {
                    if (c.bInPut)
                        Gpu.Put(x.data(), 256);
                    else
                        Gpu.Initialize(h.data(), 16, OverlapSave);
                },
                c.cpWant);
            // The set-up lock is free again.
            clSafeMutex Guard(&clCudaDevice::FilterSetUpLock());
            EXPECT_TRUE(Guard.TryLock());
        }
        EXPECT_EQ(Fake.GetLiveBlocks(), 0u);
        EXPECT_EQ(Fake.GetLivePlans(), 0u);
        EXPECT_EQ(Fake.GetLiveStreams(), 0u);
    }
    // cuFFT's execution-failed result is a failure too.
    clFilterCuda Gpu;
    Fake.FailCall(clCudaFake::CallFftExec, 6);
    ExpectMessage<std::runtime_error>([&] { Gpu.Initialize(h.data(), 16, OverlapSave); },
                                      "clFilterCuda::SetImpulseResponse(): CUDA exec error");
}

// Every runtime and cuFFT call of a block is checked, for both convolution
// types: a failing one throws its name (and code) and the block delivers
// nothing; after a Reset the filter runs right again.
TEST_F(FilterCudaTest, DeviceFailuresOfABlockThrow)
{
    const std::vector<double> h = RandomVector<double>(16, 1);
    const std::vector<double> x = RandomVector<double>(256, 2);
    // The counts in iAfter start at the Put, after set-up has finished. For overlap-add, letting
    // one launch through reaches the Add step, while for overlap-save the first launch is CplxMul.
    const struct
    {
        int32_t iType;
        clCudaFake::eCall eWhich;
        int32_t iResult, iAfter;
        const char *cpWant;
    } Cases[] = {
        {OverlapSave, clCudaFake::CallMemcpyAsync, 700, 0, "clFilterCuda::Put(): cudaMemcpyAsync() error 700"},
        {OverlapSave, clCudaFake::CallMemcpyAsync, 700, 2, "clFilterCuda::Put(): cudaMemcpyAsync() error 700"},
        {OverlapSave, clCudaFake::CallMemcpyAsync, 700, 3, "clFilterCuda::Put(): cudaMemcpyAsync() error 700"},
        {OverlapSave, clCudaFake::CallLaunch, 700, 0, "clFilterCuda::Put(): CplxMul launch error 700"},
        {OverlapSave, clCudaFake::CallStreamSynchronize, 700, 0,
         "clFilterCuda::Put(): cudaStreamSynchronize() error 700"},
        {OverlapSave, clCudaFake::CallFftExec, 6, 0, "clFilterCuda::Put(): CUDA exec error 1"},
        {OverlapSave, clCudaFake::CallFftExec, 6, 1, "clFilterCuda::Put(): CUDA exec error 2"},
        {OverlapAdd, clCudaFake::CallMemsetAsync, 700, 0, "clFilterCuda::Put(): cudaMemsetAsync() error 700"},
        {OverlapAdd, clCudaFake::CallMemcpyAsync, 700, 1, "clFilterCuda::Put(): cudaMemcpyAsync() error 700"},
        {OverlapAdd, clCudaFake::CallLaunch, 700, 1, "clFilterCuda::Put(): Add launch error 700"},
        {OverlapAdd, clCudaFake::CallStreamSynchronize, 700, 0,
         "clFilterCuda::Put(): cudaStreamSynchronize() error 700"},
        {OverlapAdd, clCudaFake::CallFftExec, 6, 1, "clFilterCuda::Put(): CUDA exec error 2"},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpWant);
        clFilterCuda Gpu;
        clFilter Cpu;
        ASSERT_TRUE(Gpu.Initialize(h.data(), 16, c.iType));
        ASSERT_TRUE(Cpu.Initialize(h.data(), 16, c.iType));
        Fake.FailCall(c.eWhich, c.iResult, c.iAfter);
        ExpectMessage<std::runtime_error>([&] { Gpu.Put(x.data(), 256); }, c.cpWant);
        std::vector<double> y(256);
        // Even a single sample must be refused, so a block that failed late leaves no partial
        // output.
        EXPECT_FALSE(Gpu.Get(y.data(), 1));
        Gpu.Reset();
        // The processor filter never saw the failed Put, so agreement shows that Reset removed
        // every trace of it from the GPU filter.
        ExpectSame(Stream(Gpu, x, {256}, 16), Stream(Cpu, x, {256}, 16));
    }
    clFilterCuda Gpu;
    ASSERT_TRUE(Gpu.Initialize(h.data(), 16, OverlapAdd));
    // Armed only now, because the set-up has to succeed before Reset can be made to fail.
    Fake.FailCall(clCudaFake::CallMemsetAsync, 700);
    ExpectMessage<std::runtime_error>([&] { Gpu.Reset(); }, "clFilterCuda::Reset(): cudaMemsetAsync() error 700");
}

TEST_F(FilterCudaTest, SetUpsTakeTheProcessWideLock)
{
    const std::vector<double> h = RandomVector<double>(100, 3);
    std::vector<std::unique_ptr<clFilterCuda>> Filters;
    for (int i = 0; i < 2; i++)
        Filters.push_back(std::make_unique<clFilterCuda>());
    std::atomic<int> iDone{0};
    std::vector<bool> bResults(2, false);
    std::vector<std::thread> Threads;
    {
        clSafeMutex Guard(&clCudaDevice::FilterSetUpLock());
        // Held by this thread until the end of the block, so neither set-up can finish while the
        // threads are being started.
        Guard.Lock();
        // The index is captured by value because the loop variable changes. The objects captured
        // by reference outlive the threads, which are joined below.
        for (size_t i = 0; i < 2; i++)
            Threads.emplace_back(
                [&, i]
                {
                    bResults[i] = Filters[i]->Initialize(h.data(), 100, i == 0 ? OverlapAdd : OverlapSave);
                    iDone++;
                });
        // Gives both threads time to reach the lock; without the pause a count of 0 could just
        // mean that they had not started.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(iDone.load(), 0);  // both wait for the lock
    }
    // Joined after the guard's block has ended; joining while the lock is still held would wait
    // forever.
    for (std::thread &t : Threads)
        t.join();
    EXPECT_EQ(iDone.load(), 2);
    const std::vector<double> x = RandomVector<double>(1000, 4);
    for (size_t i = 0; i < 2; i++)
    {
        ASSERT_TRUE(bResults[i]);
        clFilter Cpu;
        ASSERT_TRUE(Cpu.Initialize(h.data(), 100, i == 0 ? OverlapAdd : OverlapSave));
        // Correct output from both filters shows that set-ups released at the same moment did not
        // disturb each other.
        ExpectSame(Stream(*Filters[i], x, {128}, 16), Stream(Cpu, x, {128}, 16));
    }
}

TEST_F(FilterCudaTest, UninitializeReleasesTheDevice)
{
    clFilterCuda Gpu;
    const std::vector<double> h = RandomVector<double>(50, 3);
    ASSERT_TRUE(Gpu.Initialize(h.data(), 50, OverlapAdd));
    // Sets up the same filter again with the other type. The counts below are those of one set-up,
    // so the first one's blocks and plans must be replaced and not added to.
    ASSERT_TRUE(Gpu.Initialize(h.data(), 50, OverlapSave));
    EXPECT_EQ(Fake.GetLiveBlocks(), 4u);
    EXPECT_EQ(Fake.GetLivePlans(), 2u);
    Gpu.Uninitialize();
    EXPECT_EQ(Fake.GetLiveBlocks(), 0u);
    EXPECT_EQ(Fake.GetLivePlans(), 0u);
    EXPECT_EQ(Fake.GetLiveStreams(), 0u);
    // The size is cleared along with the device memory, so the filter no longer reports its old
    // block.
    EXPECT_EQ(Gpu.GetBlockSize(), 0);
}

TEST_F(FilterCudaTest, CreateFollowsTheDeviceChoice)
{
    // The shell's "convolution" setting: only convolution filters on the GPU.
    Switch("DSP_USE_CUDA", "0");
    Switch("DSP_FILTER_USE_CUDA", "1");
    std::unique_ptr<clFilter> Filter(clFilter::Create());
    // The filter's own switch wins over the general one, which is off. The cast checks the
    // concrete class, as Create returns a base pointer.
    EXPECT_NE(dynamic_cast<clFilterCuda *>(Filter.get()), nullptr);
    Switch("DSP_FILTER_USE_CUDA", nullptr);
    // With the filter's own switch withdrawn, the general 0 decides and Create gives a processor
    // filter.
    Filter.reset(clFilter::Create());
    EXPECT_FALSE(Filter->IsAccelerated());
}
