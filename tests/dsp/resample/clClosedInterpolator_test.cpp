#include "dsp/resample/clClosedInterpolator.h"
#include "tests/SanitizerBuild.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "platform/Memory.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

// Feeds the input in blocks of lBlock and collects every output that the
// calls deliver, lBlock * lFactor a call.
template <class T>
std::vector<T> Upsample(clClosedInterpolator &ip, int32_t lFactor, const std::vector<T> &Input, int32_t lBlock)
{
    std::vector<T> Output;
    std::vector<T> Block(size_t(lBlock * lFactor));
    for (size_t i = 0; i + size_t(lBlock) <= Input.size(); i += size_t(lBlock))
        if (ip.Process(Block.data(), int32_t(Block.size()), Input.data() + i, lBlock))
            Output.insert(Output.end(), Block.begin(), Block.end());
    return Output;
}

size_t PeakIndex(const std::vector<double> &v)
{
    return size_t(std::max_element(v.begin(), v.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
                  v.begin());
}

}  // namespace

TEST(clClosedInterpolator, IsPowerOfTwo)
{
    const struct
    {
        int32_t n;
        bool bWant;
    } Cases[] = {{0, false}, {-8, false}, {1, true}, {2, true}, {12, false}, {1048576, true}, {INT32_MIN, false}};
    for (const auto &c : Cases)
        EXPECT_EQ(IsPowerOfTwo(c.n), c.bWant) << c.n;
}

TEST(clClosedInterpolator, RefusesBadSetUpAndUseBeforeIt)
{
    std::unique_ptr<clClosedInterpolator> ip(clClosedInterpolator::Create());
    EXPECT_FALSE(ip->IsAccelerated());
    double d = 0;
    ExpectMessage<std::runtime_error>([&] { ip->Process(&d, 1, &d, 1); },
                                      "clClosedInterpolator::Process(): not initialized");
    ExpectMessage<std::range_error>([&] { ip->Initialize(0, 16, 1); },
                                    "clClosedInterpolator::Initialize(): lFactor <= 0");
    ip->Initialize(1, 16, 1);
    EXPECT_EQ(ip->GetLength(), 16);
    EXPECT_TRUE(ip->Process(&d, 0, &d, 0));
}

// Output u is the input at u / F - D, D = N/2 + P (normal) or N/4 + P (fast),
// P the zeros put in front of a first call shorter than the hop.
TEST(clClosedInterpolator, ImpulseLandsAtTheDelay)
{
    const struct
    {
        int32_t lNormal, lBlock;
        size_t sizePeak;
    } Cases[] = {{1, 2, 60}, {1, 4, 56}, {0, 2, 60}, {0, 4, 56}, {0, 8, 48}};
    for (const auto &c : Cases)
    {
        clClosedInterpolator ip;
        ip.Initialize(2, 16, c.lNormal);
        std::vector<double> Input(96, 0.0);
        Input[20] = 1.0;
        const std::vector<double> Out = Upsample(ip, 2, Input, c.lBlock);
        ASSERT_GT(Out.size(), c.sizePeak);
        EXPECT_EQ(PeakIndex(Out), c.sizePeak) << c.lNormal << " " << c.lBlock;
    }
}

TEST(clClosedInterpolator, FactorOneIsADelay)
{
    const std::vector<double> Input = RandomVector<double>(2048, 4);
    for (int32_t lNormal : {1, 0})
    {
        clClosedInterpolator ip;
        ip.Initialize(1, 64, lNormal);
        const int32_t lHop = lNormal ? 16 : 32;
        const size_t sizeDelay = lNormal ? 32 : 16;
        const std::vector<double> Out = Upsample(ip, 1, Input, lHop);
        ASSERT_EQ(Out.size(), Input.size());
        for (size_t u = 0; u < Out.size(); u++)
            ASSERT_NEAR(Out[u], u >= sizeDelay ? Input[u - sizeDelay] : 0.0, 1e-13) << lNormal << " at " << u;
    }
}

// A x4 sine against the analytic sine at the delayed instants, past the
// blocks that hold the sine's onset.
TEST(clClosedInterpolator, SineMatchesTheAnalyticSine)
{
    constexpr int32_t lN = 1024, lF = 4;
    constexpr double dFreq = 0.0537, dAmp = 0.5;
    std::vector<double> Input(40 * lN);
    for (size_t i = 0; i < Input.size(); i++)
        Input[i] = dAmp * std::sin(2 * std::numbers::pi * dFreq * double(i));
    const std::vector<float> InputF(Input.begin(), Input.end());
    const struct
    {
        int32_t lNormal;
        double dBoundD, dBoundF;
    } Cases[] = {{1, 8e-6, 8e-6}, {0, 1.5e-5, 1.5e-5}};
    for (const auto &c : Cases)
    {
        const int32_t lHop = c.lNormal ? lN / 4 : lN / 2;
        const double dDelay = c.lNormal ? lN / 2 : lN / 4;
        clClosedInterpolator ip, ipF;
        ip.Initialize(lF, lN, c.lNormal);
        ipF.Initialize(lF, lN, c.lNormal);
        const std::vector<double> Out = Upsample(ip, lF, Input, lHop);
        const std::vector<float> OutF = Upsample(ipF, lF, InputF, lHop);
        ASSERT_EQ(Out.size(), Input.size() * lF);
        double dErr = 0, dErrF = 0;
        for (size_t u = size_t(4 * lN * lF); u < Out.size(); u++)
        {
            const double dWant = dAmp * std::sin(2 * std::numbers::pi * dFreq * (double(u) / lF - dDelay));
            dErr = std::max(dErr, std::fabs(Out[u] - dWant));
            dErrF = std::max(dErrF, std::fabs(double(OutF[u]) - dWant));
        }
        RecordProperty(c.lNormal ? "max_error_normal" : "max_error_fast", std::to_string(dErr));
        EXPECT_LT(dErr, c.dBoundD) << c.lNormal;
        EXPECT_LT(dErrF, c.dBoundF) << c.lNormal;
    }
}

// Reset keeps the object primed: no zeros go in front again, so a call
// shorter than the hop returns false and leaves the destination alone.
TEST(clClosedInterpolator, ResetKeepsThePrimedState)
{
    clClosedInterpolator ip;
    ip.Initialize(2, 16, 1);
    std::vector<double> Input = RandomVector<double>(64, 8);
    std::vector<double> Out(8, 7.0);
    EXPECT_TRUE(ip.Process(Out.data(), 4, Input.data(), 2));
    ip.Reset();
    std::fill(Out.begin(), Out.end(), 7.0);
    EXPECT_FALSE(ip.Process(Out.data(), 4, Input.data(), 2));
    EXPECT_EQ(Out, std::vector<double>(8, 7.0));
    EXPECT_TRUE(ip.Process(Out.data(), 4, Input.data() + 2, 2));

    // After Reset the stream restarts: the same input gives the fresh
    // object's output shifted by the missing zeros.
    clClosedInterpolator Fresh;
    Fresh.Initialize(2, 16, 1);
    ip.Reset();
    const std::vector<double> A = Upsample(ip, 2, Input, 4);
    const std::vector<double> B = Upsample(Fresh, 2, Input, 4);
    ASSERT_EQ(A.size(), B.size());
    for (size_t u = 0; u < A.size(); u++)
        EXPECT_NEAR(A[u], B[u], 1e-15);
}

#if !defined(TARVANEL_ASAN)
namespace
{

// The heap's blocks and the large blocks on pages of their own.
size_t HeapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd + platform::PagesInUse();
}

}  // namespace

// The largest set-up (16M output points) holds the time buffer (8M bytes),
// the spectrum (16 (M/2 + 1)), the saved quarter (2M), the overlap (8 O) and
// the windows (12 N), and next to nothing else: its transforms keep no
// tables or work copies of their own (the plans are the process's, made by
// the first set-up of a size). Counted whole, transforms included.
TEST(clClosedInterpolator, LargestBlockMemory)
{
    constexpr int32_t lN = 1048576, lM = 16 * lN;
    {
        clClosedInterpolator First;  // plans made once for the process
        First.Initialize(16, lN, 1);
    }
    const size_t sizeBase = HeapInUse();
    clClosedInterpolator ip;
    ip.Initialize(16, lN, 1);
    const double dObjectMiB = double(HeapInUse() - sizeBase) / 1048576.0;
    const double dWantMiB = (8.0 * lM + 16.0 * (lM / 2 + 1) + 2.0 * lM + 8.0 * (lN / 4 * 3) + 12.0 * lN) / 1048576.0;
    std::printf("16M closed-form set-up: %.1f MiB of heap (buffers %.1f MiB)\n", dObjectMiB, dWantMiB);
    RecordProperty("object_MiB", std::to_string(dObjectMiB));
    EXPECT_NEAR(dObjectMiB, dWantMiB, 2.0);
}
#endif
