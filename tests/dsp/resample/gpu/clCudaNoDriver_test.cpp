// The build's own runtime on a machine without a usable driver (or a build
// without CUDA): every GPU-capable class falls back to its processor class.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clException.h"
#include "dsp/resample/clClosedInterpolator.h"
#include "dsp/resample/clFilter.h"
#include "dsp/resample/clPolyphase.h"
#include "dsp/resample/clPolyphaseDesign.h"
#include "dsp/resample/gpu/clCudaAlloc.h"
#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/resample/gpu/GpuTestSupport.h"

namespace
{

// Runs the GPU-capable classes against the build's own CUDA runtime and expects GPU requests to
// end in an error code or in the processor class. The fixture skips a test when the runtime
// reports a device. Three helpers push one fixed input through a polyphase filter, a closed
// interpolator and a convolution filter, so results taken before and after the switches are set
// can be compared for equality. The other tests cover the logged selection error, malformed switch
// values and direct runtime calls.
class NoDriverTest : public GpuEnvironment
{
protected:
    NoDriverTest() : GpuEnvironment(false) {}

    // Skips where a driver and a device answer.
    void SetUp() override
    {
        GpuEnvironment::SetUp();
        int32_t iCount = 0;
        const int32_t iResult = clCudaApi::Get().GetDeviceCount(iCount);
        // Both parts are needed: a failed call or a count of 0 lets the test run. A skip in SetUp
        // keeps the test body from starting.
        if (iResult == 0 && iCount > 0)
            GTEST_SKIP() << "a CUDA device is present";
    }
};

std::vector<double> Polyphase(clPolyphase &Filter, const std::vector<double> &Input)
{
    Filter.Initialize(*clPolyphaseDesign::GetShared(44100, 88200, true, false));
    // The rate doubles, so 512 inputs need about 1024 outputs; the buffer gets 1032 and is then
    // cut to the count Process returns.
    std::vector<double> Output(Input.size() * 2 + 8);
    Output.resize(size_t(Filter.Process(Output.data(), int32_t(Output.size()), Input.data(), int32_t(Input.size()))));
    return Output;
}

std::vector<double> Closed(clClosedInterpolator &Filter, const std::vector<double> &Input)
{
    Filter.Initialize(4, 64, 1);
    std::vector<double> Output, Block(256);
    // Takes whole 64-sample blocks only: 512 inputs make 8 calls, each adding 256 samples when
    // Process returns true. A shorter tail is left out.
    for (size_t i = 0; i + 64 <= Input.size(); i += 64)
        if (Filter.Process(Block.data(), 256, Input.data() + i, 64))
            Output.insert(Output.end(), Block.begin(), Block.end());
    return Output;
}

std::vector<double> Convolve(clFilter &Filter, const std::vector<double> &Input)
{
    const std::vector<double> Impulse = RandomVector<double>(64, 41);
    // EXPECT_TRUE, since the ASSERT macros return without a value and cannot be used in a function
    // that returns a vector.
    EXPECT_TRUE(Filter.Initialize(Impulse.data(), int32_t(Impulse.size()), 2));
    Filter.Put(Input.data(), int32_t(Input.size()));
    std::vector<double> Output, Block(64);
    // Stops at the first refused chunk, so the result is a multiple of 64 samples long.
    while (Filter.Get(Block.data(), 64))
        Output.insert(Output.end(), Block.begin(), Block.end());
    return Output;
}

}  // namespace

TEST_F(NoDriverTest, SelectionIsNegativeAndLogsTheCode)
{
    Switch("DSP_USE_CUDA", "1");
    const eCudaClass Classes[] = {eCudaClass::Polyphase, eCudaClass::ClosedInterpolator, eCudaClass::Filter};
    const char *const Names[] = {"clPolyphaseCuda", "clClosedInterpolatorCuda", "clFilterCuda"};
    for (size_t k = 0; k < 3; k++)
    {
        // Emptied for each class so the count below covers this selection alone.
        Lines.clear();
        EXPECT_LT(clCudaDevice::SelectDevice(Classes[k]), 0);
        EXPECT_EQ(clCudaDevice::GetIndex(Classes[k]), -1);
        ASSERT_EQ(Lines.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test that leaves
        // the error number open.
        EXPECT_EQ(Lines[0].rfind(std::string(Names[k]) + "::SelectDevice(): cudaGetDeviceCount() error ", 0), 0u)
            << Lines[0];
        std::cout << Lines[0] << "\n";
    }
}

TEST_F(NoDriverTest, FactoriesFallBackToTheProcessor)
{
    const std::vector<double> Input = RandomVector<double>(512, 40);
    std::unique_ptr<clPolyphase> spPlain(clPolyphase::Create());
    std::unique_ptr<clClosedInterpolator> spPlainClosed(clClosedInterpolator::Create());
    const std::vector<double> WantPoly = Polyphase(*spPlain, Input);
    std::unique_ptr<clFilter> spPlainFilter(clFilter::Create());
    const std::vector<double> WantClosed = Closed(*spPlainClosed, Input);
    const std::vector<double> WantFilter = Convolve(*spPlainFilter, Input);
    // Equal empty vectors would pass the comparisons below, so the reference results must first
    // have a real length.
    ASSERT_GT(WantPoly.size(), 1000u);
    ASSERT_GT(WantClosed.size(), 1000u);
    ASSERT_GE(WantFilter.size(), 256u);

    Switch("DSP_USE_CUDA", "1");
    Switch("DSP_POLYPHASE_USE_CUDA", "1");
    Switch("DSP_CLOSEDINTERPOLATOR_USE_CUDA", "1");
    Switch("DSP_FILTER_USE_CUDA", "1");
    std::unique_ptr<clPolyphase> spPoly(clPolyphase::Create());
    std::unique_ptr<clClosedInterpolator> spClosed(clClosedInterpolator::Create());
    std::unique_ptr<clFilter> spFilter(clFilter::Create());
    EXPECT_FALSE(spPoly->IsAccelerated());
    EXPECT_FALSE(spClosed->IsAccelerated());
    EXPECT_FALSE(spFilter->IsAccelerated());
    EXPECT_EQ(Polyphase(*spPoly, Input), WantPoly);
    EXPECT_EQ(Closed(*spClosed, Input), WantClosed);
    EXPECT_EQ(Convolve(*spFilter, Input), WantFilter);
    // One line for each of the three Create calls above; running the filters must add none.
    EXPECT_EQ(LinesWith("cudaGetDeviceCount() error"), 3u);
}

TEST_F(NoDriverTest, FactoriesPassSwitchErrorsOn)
{
    Switch("DSP_USE_CUDA", "yes");
    ExpectMessage<clXString>([] { delete clPolyphase::Create(); }, "clString::ToInt(): not an integer");
    ExpectMessage<clXString>([] { delete clClosedInterpolator::Create(); }, "clString::ToInt(): not an integer");
    ExpectMessage<clXString>([] { delete clFilter::Create(); }, "clString::ToInt(): not an integer");
}

// Without a driver every call fails with a code, and none counts as done.
TEST_F(NoDriverTest, RuntimeCallsFailWithACode)
{
    clCudaApi &Api = clCudaApi::Get();
    clCudaLaunch Launch;
    // The calls run while the table is being initialized, in the order written; the loop below
    // only checks their results.
    const struct
    {
        const char *cpCall;
        int32_t iResult;
    } Cases[] = {
        {"ScaleDouble", Api.ScaleDouble(Launch, nullptr, 2.0, 64)},
        {"CplxMulFloat", Api.CplxMulFloat(Launch, nullptr, nullptr, 1.0f, 64)},
        {"MulAccDouble", Api.MulAccDouble(Launch, nullptr, nullptr, 8, 64)},
        {"SetDevice", Api.SetDevice(0)},
        {"StreamSynchronize", Api.StreamSynchronize(nullptr)},
        {"DeviceSynchronize", Api.DeviceSynchronize()},
        {"MemsetAsync", Api.MemsetAsync(nullptr, 0, 64, nullptr)},
    };
    for (const auto &c : Cases)
        EXPECT_NE(c.iResult, 0) << c.cpCall;
    // Preset to -1 to show that a failed plan call leaves the caller's handle alone.
    CufftHandle hPlan = -1;
    EXPECT_NE(Api.FftPlan1d(hPlan, 1024, eCufftType::D2Z), 0);
    EXPECT_EQ(hPlan, -1);
    void *pDevice = nullptr;
    EXPECT_NE(Api.Malloc(pDevice, 64), 0);
    EXPECT_EQ(pDevice, nullptr);

    clCudaAlloc Block;
    try
    {
        Block.SetSize(int32_t(64));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error &e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("clCudaAlloc::SetSize(): cudaMalloc() error ", 0), 0u) << e.what();
    }
    // The failed allocation must not leave the requested 64 behind as the size.
    EXPECT_EQ(Block.GetSize(), 0);
}
