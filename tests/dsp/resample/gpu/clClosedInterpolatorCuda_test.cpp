#include "dsp/resample/clClosedInterpolatorCuda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/resample/gpu/GpuTestSupport.h"

namespace
{

class ClosedInterpolatorCudaTest : public GpuEnvironment
{
};

// Feeds the input in blocks of the given sizes (cycled), taking every output
// that is ready after each block.
std::vector<double> Stream(clClosedInterpolator &Ip, const std::vector<double> &x, const std::vector<int32_t> &vecBlocks)
{
    std::vector<double> y, Out(1);
    size_t sizePos = 0;
    for (size_t b = 0; sizePos < x.size(); b++)
    {
        const int32_t lCount = int32_t(std::min<size_t>(size_t(vecBlocks[b % vecBlocks.size()]), x.size() - sizePos));
        Ip.Process(nullptr, 0, x.data() + sizePos, lCount);
        while (Ip.Process(Out.data(), 1, nullptr, 0))
            y.push_back(Out[0]);
        sizePos += size_t(lCount);
    }
    return y;
}

}  // namespace

// Every factor, block length and mode the converters use, with first blocks
// shorter than a hop (the queue is primed with zeros) and longer ones.
TEST_F(ClosedInterpolatorCudaTest, MatchesTheProcessorClass)
{
    const std::vector<double> x = RandomVector<double>(3000, 21);
    for (int32_t lFactor : {1, 2, 4, 8})
        for (int32_t lN : {16, 64, 256})
            for (int32_t lNormal : {1, 0})
                for (int32_t lFirst : {3, 500})
                {
                    SCOPED_TRACE(::testing::Message() << "F " << lFactor << " N " << lN << " normal " << lNormal
                                                      << " first " << lFirst);
                    clClosedInterpolator Cpu;
                    clClosedInterpolatorCuda Gpu;
                    Cpu.Initialize(lFactor, lN, lNormal);
                    Gpu.Initialize(lFactor, lN, lNormal);
                    const std::vector<int32_t> vecBlocks = {lFirst, 1, 77, 256};
                    const std::vector<double> yCpu = Stream(Cpu, x, vecBlocks);
                    const std::vector<double> yGpu = Stream(Gpu, x, vecBlocks);
                    ASSERT_EQ(yGpu.size(), yCpu.size());
                    ASSERT_GT(yCpu.size(), x.size() * size_t(lFactor) / 2);
                    double dWorst = 0.0;
                    for (size_t i = 0; i < yCpu.size(); i++)
                        dWorst = std::max(dWorst, std::fabs(yGpu[i] - yCpu[i]));
                    EXPECT_LT(dWorst, 1e-14);
                }
}

// Factor 1 hands the input back, delayed by the part of the block the
// window leaves flat.
TEST_F(ClosedInterpolatorCudaTest, FactorOneReproducesTheInput)
{
    const std::vector<double> x = RandomVector<double>(2048, 5);
    for (int32_t lNormal : {1, 0})
    {
        const int32_t lN = 64;
        const size_t sizeDelay = lNormal ? lN / 2 : lN / 4;
        clClosedInterpolatorCuda Gpu;
        Gpu.Initialize(1, lN, lNormal);
        const std::vector<double> y = Stream(Gpu, x, {64});
        ASSERT_GT(y.size(), 1024u);
        for (size_t i = sizeDelay; i < y.size(); i++)
            ASSERT_NEAR(y[i], x[i - sizeDelay], 1e-14) << "normal " << lNormal << " output " << i;
    }
}

TEST_F(ClosedInterpolatorCudaTest, OutputWaitsUntilEnoughIsReady)
{
    clClosedInterpolatorCuda Gpu;
    EXPECT_TRUE(Gpu.IsAccelerated());
    Gpu.Initialize(2, 16, 1);
    const std::vector<double> x = RandomVector<double>(64, 9);
    std::vector<double> Out(1000, 3.0);
    // 64 inputs make 128 outputs; 1000 are not ready.
    EXPECT_FALSE(Gpu.Process(Out.data(), 1000, x.data(), 64));
    EXPECT_EQ(Out, std::vector<double>(1000, 3.0));
    std::vector<double> All(128);
    EXPECT_TRUE(Gpu.Process(All.data(), 128, nullptr, 0));
    clClosedInterpolator Cpu;
    Cpu.Initialize(2, 16, 1);
    std::vector<double> Want(128);
    ASSERT_TRUE(Cpu.Process(Want.data(), 128, x.data(), 64));
    for (size_t i = 0; i < Want.size(); i++)
        ASSERT_NEAR(All[i], Want[i], 1e-14) << i;
    // Reset empties the queues and the carried state; a second stream after
    // it gives what a fresh, primed object gives.
    Gpu.Reset();
    Cpu.Reset();
    ASSERT_TRUE(Gpu.Process(All.data(), 128, x.data(), 64));
    ASSERT_TRUE(Cpu.Process(Want.data(), 128, x.data(), 64));
    for (size_t i = 0; i < Want.size(); i++)
        ASSERT_NEAR(All[i], Want[i], 1e-14) << i;
}

TEST_F(ClosedInterpolatorCudaTest, Errors)
{
    clClosedInterpolatorCuda Gpu;
    double dOut = 0.0;
    ExpectMessage<std::runtime_error>([&] { Gpu.Process(&dOut, 1, &dOut, 1); },
                                      "clClosedInterpolatorCuda::Process(): not initialized");
    ExpectMessage<std::range_error>([&] { Gpu.Initialize(0, 16, 1); },
                                    "clClosedInterpolatorCuda::Initialize(): lFactor <= 0");
    Gpu.Initialize(2, 16, 1);
    float fOut = 0.0f;
    const float fIn[8] = {};
    ExpectMessage<std::runtime_error>([&] { Gpu.Process(&fOut, 1, fIn, 8); },
                                      "clClosedInterpolatorCuda::Initialize(): float not supported");

    const struct
    {
        clCudaFake::eCall eWhich;
        int32_t iResult, iAfter;
        bool bInProcess;
        const char *cpWant;
    } Cases[] = {
        {clCudaFake::CallMalloc, 2, 2, false, "clClosedInterpolatorCuda::Initialize(): cudaMalloc()"},
        {clCudaFake::CallMemsetAsync, 1, 1, false, "clClosedInterpolatorCuda::Reset(): cudaMemset()"},
        {clCudaFake::CallFftPlan, 2, 1, false, "clClosedInterpolatorCuda::Initialize(): CUDA init error"},
        {clCudaFake::CallFftExec, 5, 0, true, "clClosedInterpolatorCuda::Process(): CUDA exec error 1"},
        {clCudaFake::CallFftExec, 5, 1, true, "clClosedInterpolatorCuda::Process(): CUDA exec error 2"},
    };
    const std::vector<double> x = RandomVector<double>(16, 2);
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpWant);
        auto Ip = std::make_unique<clClosedInterpolatorCuda>();
        if (c.bInProcess)
            Ip->Initialize(2, 16, 1);
        Fake.FailCall(c.eWhich, c.iResult, c.iAfter);
        ExpectMessage<std::runtime_error>(
            [&]
            {
                if (c.bInProcess)
                    Ip->Process(&dOut, 1, x.data(), 16);
                else
                    Ip->Initialize(2, 16, 1);
            },
            c.cpWant);
        // What was allocated goes with the object; what is left is Gpu's.
        Ip.reset();
        EXPECT_EQ(Fake.GetLiveBlocks(), 4u);
        EXPECT_EQ(Fake.GetLivePlans(), 2u);
        EXPECT_EQ(Fake.GetLiveStreams(), 1u);
    }
}

// Every runtime and cuFFT call of a hop is checked, cuFFT's execution-failed
// result 6 included: a failing one throws its name (and code) instead of
// queueing wrong output.
TEST_F(ClosedInterpolatorCudaTest, DeviceFailuresOfAHopThrow)
{
    const struct
    {
        clCudaFake::eCall eWhich;
        int32_t iResult, iAfter, lNormal;
        const char *cpWant;
    } Cases[] = {
        {clCudaFake::CallMemcpyAsync, 700, 0, 1, "clClosedInterpolatorCuda::Process(): cudaMemcpyAsync() error 700"},
        {clCudaFake::CallMemcpyAsync, 700, 1, 1, "clClosedInterpolatorCuda::Process(): cudaMemcpyAsync() error 700"},
        {clCudaFake::CallMemcpyAsync, 700, 2, 1, "clClosedInterpolatorCuda::Process(): cudaMemcpyAsync() error 700"},
        {clCudaFake::CallMemcpyAsync, 700, 1, 0, "clClosedInterpolatorCuda::Process(): cudaMemcpyAsync() error 700"},
        {clCudaFake::CallMemsetAsync, 700, 0, 1, "clClosedInterpolatorCuda::Process(): cudaMemsetAsync() error 700"},
        {clCudaFake::CallLaunch, 700, 0, 1, "clClosedInterpolatorCuda::Process(): VecMul launch error 700"},
        {clCudaFake::CallLaunch, 700, 1, 1, "clClosedInterpolatorCuda::Process(): AddMul launch error 700"},
        {clCudaFake::CallStreamSynchronize, 700, 0, 0,
         "clClosedInterpolatorCuda::Process(): cudaStreamSynchronize() error 700"},
        {clCudaFake::CallFftExec, 6, 0, 1, "clClosedInterpolatorCuda::Process(): CUDA exec error 1"},
        {clCudaFake::CallFftExec, 6, 1, 0, "clClosedInterpolatorCuda::Process(): CUDA exec error 2"},
    };
    const std::vector<double> x = RandomVector<double>(64, 3);
    std::vector<double> Out(1024);
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpWant);
        clClosedInterpolatorCuda Gpu;
        Gpu.Initialize(2, 64, c.lNormal);
        Fake.FailCall(c.eWhich, c.iResult, c.iAfter);
        ExpectMessage<std::runtime_error>([&] { Gpu.Process(Out.data(), 32, x.data(), 64); }, c.cpWant);
    }
    clClosedInterpolatorCuda Gpu;
    Gpu.Initialize(2, 64, 1);
    Fake.FailCall(clCudaFake::CallStreamSynchronize, 700);
    ExpectMessage<std::runtime_error>([&] { Gpu.Reset(); },
                                      "clClosedInterpolatorCuda::Reset(): cudaStreamSynchronize() error 700");
}

TEST_F(ClosedInterpolatorCudaTest, RepeatedSetUpsLeaveNothingBehind)
{
    {
        clClosedInterpolatorCuda Gpu;
        Gpu.Initialize(4, 64, 1);
        Gpu.Initialize(2, 32, 0);
        EXPECT_EQ(Fake.GetLiveBlocks(), 4u);
        EXPECT_EQ(Fake.GetLivePlans(), 2u);
        EXPECT_EQ(Fake.GetLiveStreams(), 1u);
    }
    EXPECT_EQ(Fake.GetLiveBlocks(), 0u);
    EXPECT_EQ(Fake.GetLivePlans(), 0u);
    EXPECT_EQ(Fake.GetLiveStreams(), 0u);
}

TEST_F(ClosedInterpolatorCudaTest, CreateFollowsTheDeviceChoice)
{
    Switch("DSP_CLOSEDINTERPOLATOR_USE_CUDA", "1");
    std::unique_ptr<clClosedInterpolator> Ip(clClosedInterpolator::Create());
    EXPECT_NE(dynamic_cast<clClosedInterpolatorCuda *>(Ip.get()), nullptr);
    Switch("DSP_CLOSEDINTERPOLATOR_USE_CUDA", nullptr);
    Ip.reset(clClosedInterpolator::Create());
    EXPECT_FALSE(Ip->IsAccelerated());
}
