/*
 * Checks the streaming interpolator clInterpolator against curves computed separately in long
 * double and against the output counts and delays that its ratio implies. Expected holds the
 * formulas over a four-sample history, and Interpolate feeds a long input through Process in
 * blocks of changing size and joins the results. The object carries its history and output
 * position from one Process call to the next, so the order of calls matters and a new object
 * starts from silence. Float and double input use separate histories inside one object. The error
 * test compares an object that refused a block with one that never saw the refusal.
 */
#include "dsp/resample/clInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

// The curves written out in long double, history s0 (oldest) .. s3 (newest).
long double Expected(InterpolatorType eType, const long double *s, long double x, long double T = 0,
                     long double B = 0)
{
    // The curves run from s[1] at x = 0 to s[2] at x = 1, except the quadratic spline, which
    // smooths across the samples. Linear and cosine ignore s[0] and s[3]; the others use them to
    // shape the slope.
    switch (eType)
    {
    case InterpolatorType::Linear:
        return (1 - x) * s[1] + x * s[2];
    case InterpolatorType::Cosine:
    {
        // The cosine bends the weight, not the end points: x = 1/4 gives mu = 0.146 instead of
        // 0.25, and x = 1/2 still gives 0.5.
        const long double mu = (1 - std::cos(std::numbers::pi_v<long double> * x)) / 2;
        return (1 - mu) * s[1] + mu * s[2];
    }
    case InterpolatorType::Cubic:
    {
        // At x = 1 the terms a0 + a1 + a2 + s[1] cancel to s[2], so neighbouring segments join
        // without a jump.
        const long double a0 = s[3] - s[2] - s[0] + s[1];
        const long double a1 = s[0] - s[1] - a0;
        const long double a2 = s[2] - s[0];
        return a0 * x * x * x + a1 * x * x + a2 * x + s[1];
    }
    case InterpolatorType::Hermite:
    {
        // m0 and m1 are the slopes at s[1] and s[2]. With T = 0 and B = 0, m0 is (s[2] - s[0]) /
        // 2; T = 1 makes both slopes 0, and B shifts the weight between the two neighbouring
        // differences.
        const long double m0 = ((s[1] - s[0]) * (1 + B) + (s[2] - s[1]) * (1 - B)) * (1 - T) / 2;
        const long double m1 = ((s[2] - s[1]) * (1 + B) + (s[3] - s[2]) * (1 - B)) * (1 - T) / 2;
        return (2 * x * x * x - 3 * x * x + 1) * s[1] + (x * x * x - 2 * x * x + x) * m0 +
               (x * x * x - x * x) * m1 + (-2 * x * x * x + 3 * x * x) * s[2];
    }
    case InterpolatorType::QuadraticSpline:
    {
        // Two parabolas meet halfway. At x = 1/2 the first would end with t = 1 and the second
        // starts with t = 0, and both give (s[1] + s[2]) / 2. At x = 0 the value is s[0]/8 + 3/4
        // s[1] + s[2]/8, not s[1] itself.
        const long double *p = x < 0.5L ? s : s + 1;
        const long double t = x < 0.5L ? x + 0.5L : x - 0.5L;
        return ((1 - t) * (1 - t) * p[0] + t * t * p[2]) / 2 + (t + 0.5L - t * t) * p[1];
    }
    }
    return 0;
}

constexpr InterpolatorType kTypes[] = {InterpolatorType::Linear, InterpolatorType::Cosine,
                                       InterpolatorType::Cubic, InterpolatorType::Hermite,
                                       InterpolatorType::QuadraticSpline};

// Runs the whole input through one Process call per block size (cycled),
// each destination exactly ceil(n * ratio) long.
template <class T>
std::vector<T> Interpolate(clInterpolator &ip, double dRatio, const std::vector<T> &Input,
                   const std::vector<int32_t> &Blocks)
{
    std::vector<T> Output;
    std::vector<T> Block;
    size_t uiPos = 0;
    for (size_t b = 0; uiPos < Input.size(); b++)
    {
        // The last block is cut to what is left of the input. Block sizes must be positive, or
        // uiPos would never advance.
        const int32_t lLen = std::min<int32_t>(Blocks[b % Blocks.size()], int32_t(Input.size() - uiPos));
        Block.assign(size_t(std::ceil(double(lLen) * dRatio)), T(0));
        const int32_t lOut = ip.Process(Block.data(), int32_t(Block.size()), Input.data() + uiPos, lLen);
        // Process may return less than the room it was given: at ratio 1.5 a single input gets
        // room for 2 but yields 2 and 1 in turn. Appending the whole block would insert zeros into
        // the stream.
        Output.insert(Output.end(), Block.begin(), Block.begin() + lOut);
        uiPos += size_t(lLen);
    }
    return Output;
}

}  // namespace

// At ratio 4 the fourth input's outputs are the curve of the first four
// samples at x = 1/4, 1/2, 3/4 and 1.
TEST(clInterpolator, CurvesMatchTheirFormulas)
{
    const std::vector<double> Input = {0.3, -0.7, 0.9, 0.2};
    // The same samples as long double literals; they differ from the double input by far less than
    // the 1e-15 allowed below.
    const long double s[4] = {0.3L, -0.7L, 0.9L, 0.2L};
    struct
    {
        InterpolatorType eType;
        double dT, dB;
    } Cases[] = {{InterpolatorType::Linear, 0, 0},  {InterpolatorType::Cosine, 0, 0},
                 {InterpolatorType::Cubic, 0, 0},   {InterpolatorType::Hermite, 0, 0},
                 {InterpolatorType::Hermite, 0.3, -0.4}, {InterpolatorType::Hermite, 1, 0},
                 {InterpolatorType::QuadraticSpline, 0, 0}};
    for (const auto &c : Cases)
    {
        clInterpolator ip;
        ip.Initialize(int32_t(c.eType), 4.0);
        ip.SetTensionBias(c.dT, c.dB);
        std::vector<double> Out(16);
        // The first 12 outputs still have start-up silence in their history, so only outputs 12 to
        // 15 are compared with the formulas.
        ASSERT_EQ(ip.Process(Out.data(), 16, Input.data(), 4), 16);
        clInterpolator ipF;
        ipF.Initialize(int32_t(c.eType), 4.0);
        ipF.SetTensionBias(c.dT, c.dB);
        const std::vector<float> InputF(Input.begin(), Input.end());
        std::vector<float> OutF(16);
        ASSERT_EQ(ipF.Process(OutF.data(), 16, InputF.data(), 4), 16);
        for (int k = 0; k < 4; k++)
        {
            // Positions run from 1/4 to 1 rather than from 0 to 3/4: the end point s[2] belongs to
            // this input's outputs.
            const long double x = (k + 1) / 4.0L;
            const long double y = Expected(c.eType, s, x, c.dT, c.dB);
            EXPECT_NEAR(Out[12 + k], double(y), 1e-15) << int(c.eType) << " x=" << double(x);
            EXPECT_NEAR(OutF[12 + k], double(y), 1e-6) << int(c.eType) << " x=" << double(x);
        }
        // Full tension flattens both end slopes, leaving a smooth step from -0.7 to 0.9. At x =
        // 1/2 the weight is 3/4 - 1/4 = 1/2, which gives 0.1.
        if (c.eType == InterpolatorType::Hermite && c.dT == 1)
            for (int k = 0; k < 4; k++)
            {
                const double x = (k + 1) / 4.0;
                EXPECT_NEAR(Out[12 + k], -0.7 + (0.9 + 0.7) * (3 * x * x - 2 * x * x * x), 1e-15);
            }
    }
}

// On a ramp no curve jumps within an input sample or between two (the
// quadratic spline also at its segment change); linear, Hermite and the
// spline give the ramp itself.
TEST(clInterpolator, CurvesAreContinuousOnARamp)
{
    std::vector<double> Ramp(200);
    for (size_t i = 0; i < Ramp.size(); i++)
        Ramp[i] = double(i);
    for (InterpolatorType eType : kTypes)
    {
        clInterpolator ip;
        ip.Initialize(int32_t(eType), 8.0);
        // Uneven blocks place call boundaries at changing points of the ramp, so a history lost
        // between calls would show as a jump. The cycle covers 38 inputs, and the final block is
        // cut from 30 to 2.
        const std::vector<double> Out = Interpolate(ip, 8.0, Ramp, {7, 1, 30});
        ASSERT_EQ(Out.size(), Ramp.size() * 8);
        const bool bLinear = eType != InterpolatorType::Cosine && eType != InterpolatorType::Cubic;
        // The first eight inputs are skipped because their histories may still contain start-up
        // silence, which is not part of the ramp.
        for (size_t k = 8 * 8; k + 1 < Out.size(); k++)
        {
            const double dStep = Out[k + 1] - Out[k];
            if (bLinear)
                EXPECT_NEAR(dStep, 0.125, 1e-12) << int(eType) << " at " << k;
            else
            {
                // On a ramp the cubic becomes 2x^3 - 3x^2 + 2x + s[1] with slopes from 0.5 to 2,
                // and the cosine slope peaks at pi/2. Over steps of 1/8 that allows at most 0.25
                // and about 0.196.
                EXPECT_GT(dStep, 0.0) << int(eType) << " at " << k;
                EXPECT_LE(dStep, 0.25) << int(eType) << " at " << k;
            }
        }
    }
}

// At ratio 1 the single output per input lies at x = 1, which is s[2], the sample before the
// newest. The quadratic spline is absent because at x = 1 it mixes three samples.
TEST(clInterpolator, RatioOneDelaysByOneSample)
{
    const std::vector<double> Input = RandomVector<double>(300, 5);
    for (InterpolatorType eType : {InterpolatorType::Linear, InterpolatorType::Cosine,
                                   InterpolatorType::Cubic, InterpolatorType::Hermite})
    {
        clInterpolator ip;
        ip.Initialize(int32_t(eType), 1.0);
        const std::vector<double> Out = Interpolate(ip, 1.0, Input, {1, 17, 64});
        ASSERT_EQ(Out.size(), Input.size());
        EXPECT_EQ(Out[0], 0.0);
        for (size_t k = 1; k < Out.size(); k++)
            ASSERT_NEAR(Out[k], Input[k - 1], 1e-15) << int(eType) << " at " << k;
    }
}

TEST(clInterpolator, RatioTwoLinearGivesMidpointsAndSamples)
{
    const std::vector<double> Input = {1, 2, 4, 8, 16};
    clInterpolator ip;
    ip.Initialize(int32_t(InterpolatorType::Linear), 2.0);
    std::vector<double> Out(10);
    ASSERT_EQ(ip.Process(Out.data(), 10, Input.data(), 5), 10);
    // The first pair comes from silence; the input 8 then gives 3 and 4, halfway between and at
    // the samples 2 and 4. These values are exact in binary, so plain equality works. The last
    // input, 16, is not reached yet.
    const std::vector<double> Want = {0, 0, 0.5, 1, 1.5, 2, 3, 4, 6, 8};
    EXPECT_EQ(Out, Want);
}

// Each call writes at most ceil(n * ratio) samples, and a long stream gives
// exactly ceil(m * ratio) outputs for m inputs (each input's outputs run up to
// the first position of 1 or more), in double and in float.
TEST(clInterpolator, OutputCountsFollowTheRatioExactly)
{
    const double Ratios[] = {1.0, 2.0, 4.0, 6.0, 1.5, 160.0 / 147.0, 3.7, 2.5};
    const std::vector<int32_t> Blocks = {1, 3, 441, 4096, 2, 1000};
    const std::vector<double> Input = RandomVector<double>(200000, 9);
    const std::vector<float> InputF(Input.begin(), Input.end());
    for (double dRatio : Ratios)
    {
        clInterpolator ip;
        ip.Initialize(int32_t(InterpolatorType::Hermite), dRatio);
        // The small subtraction absorbs rounding in the product: 200000 * 3.7 should be 740000,
        // and an error just above it would make ceil ask for 740001.
        const size_t sizeWant = size_t(std::ceil(double(Input.size()) * dRatio - 1e-9));
        // The double and float passes share one object without a new Initialize, which works
        // because their positions are kept apart.
        EXPECT_EQ(Interpolate(ip, dRatio, Input, Blocks).size(), sizeWant) << dRatio;
        EXPECT_EQ(Interpolate(ip, dRatio, InputF, Blocks).size(), sizeWant) << dRatio;
    }
    // 32 kHz -> 192 kHz: six outputs for every input, one block at a time.
    clInterpolator ip;
    // A step of 1/6 has no exact binary form. A position that drifted over 100000 calls would
    // sooner or later give a call 5 outputs or ask for a seventh.
    ip.Initialize(int32_t(InterpolatorType::Cosine), 6.0);
    std::vector<double> Out(6);
    for (int i = 0; i < 100000; i++)
        ASSERT_EQ(ip.Process(Out.data(), 6, &Input[size_t(i)], 1), 6) << i;
}

// ceil(1.5) = 2, so the extra output comes with the first input; the running totals are 2, 3, 5,
// 6.
TEST(clInterpolator, RatioOneAndAHalfStartsWithTwoOutputs)
{
    clInterpolator ip;
    ip.Initialize(int32_t(InterpolatorType::Linear), 1.5);
    const double dOne = 1.0;
    double Out[2] = {};
    EXPECT_EQ(ip.Process(Out, 2, &dOne, 1), 2);
}

TEST(clInterpolator, ErrorsLeaveTheStateAsItWas)
{
    clInterpolator ip;
    ExpectMessage<clXInterpolator>([&] { ip.SetType(5); }, "clInterpolator::SetType(): unknown type");
    ExpectMessage<clXInterpolator>([&] { ip.SetType(-1); }, "clInterpolator::SetType(): unknown type");
    EXPECT_EQ(ip.GetType(), int32_t(InterpolatorType::Linear));
    // NaN compares false with any number, so a range check written as dRatio < 1 would let it
    // through.
    for (double dBad : {0.999, 0.0, -2.0, std::nan("")})
        ExpectMessage<clXInterpolator>([&] { ip.SetRatio(dBad); }, "clInterpolator::SetRatio(): incorrect ratio");
    ip.SetRatio(1.0);

    // A refused block changes nothing: retried with room it continues the
    // stream as if it had never been tried.
    const std::vector<double> Input = RandomVector<double>(64, 3);
    clInterpolator a, b;
    a.Initialize(int32_t(InterpolatorType::Cubic), 2.5);
    b.Initialize(int32_t(InterpolatorType::Cubic), 2.5);
    std::vector<double> OutA(200), OutB(200);
    int32_t lA = a.Process(OutA.data(), 200, Input.data(), 10);
    // Ten inputs at 2.5 gave 25 outputs and all 64 make 160, so the remaining 54 need 135. A room
    // of 134 is one short, although the buffer itself is large enough.
    ExpectMessage<clXInterpolator>([&] { a.Process(OutA.data() + lA, 134, Input.data() + 10, 54); },
                                   "clInterpolator::Process(): destination too short");
    lA += a.Process(OutA.data() + lA, 135, Input.data() + 10, 54);
    // The reference takes the whole input in one call, so equality also shows that splitting the
    // stream does not alter its samples.
    const int32_t lB = b.Process(OutB.data(), 200, Input.data(), 64);
    ASSERT_EQ(lA, lB);
    for (int32_t k = 0; k < lA; k++)
        EXPECT_EQ(OutA[size_t(k)], OutB[size_t(k)]);

    double dDst = 0;
    EXPECT_EQ(a.Process(&dDst, 0, Input.data(), 0), 0);
}

// The float and double streams of one object run independently; CopyFrom
// takes the settings and starts from silence.
TEST(clInterpolator, StreamsAreIndependentAndCopyResets)
{
    const std::vector<double> Input = RandomVector<double>(500, 11);
    const std::vector<float> InputF(Input.begin(), Input.end());
    clInterpolator Mixed, OnlyD, OnlyF;
    for (clInterpolator *p : {&Mixed, &OnlyD, &OnlyF})
    {
        p->Initialize(int32_t(InterpolatorType::Hermite), 2.25);
        p->SetTensionBias(0.2, 0.1);
    }
    std::vector<double> MixedD, RefD;
    std::vector<float> MixedF, RefF;
    std::vector<double> BufD(64);
    std::vector<float> BufF(64);
    // Twenty inputs at 2.25 make exactly 45 outputs, which fits the buffers of 64. Mixed gets a
    // double and a float block in turn, so shared state would disturb both results.
    for (size_t i = 0; i < Input.size(); i += 20)
    {
        int32_t n = Mixed.Process(BufD.data(), 64, &Input[i], 20);
        MixedD.insert(MixedD.end(), BufD.begin(), BufD.begin() + n);
        n = Mixed.Process(BufF.data(), 64, &InputF[i], 20);
        MixedF.insert(MixedF.end(), BufF.begin(), BufF.begin() + n);
        n = OnlyD.Process(BufD.data(), 64, &Input[i], 20);
        RefD.insert(RefD.end(), BufD.begin(), BufD.begin() + n);
        n = OnlyF.Process(BufF.data(), 64, &InputF[i], 20);
        RefF.insert(RefF.end(), BufF.begin(), BufF.begin() + n);
    }
    EXPECT_EQ(MixedD, RefD);
    EXPECT_EQ(MixedF, RefF);

    clInterpolator Copy;
    // Mixed has already processed 500 inputs, so a copied history would make the outputs differ
    // from those of the new object below.
    Copy.CopyFrom(Mixed);
    EXPECT_EQ(Copy.GetType(), int32_t(InterpolatorType::Hermite));
    clInterpolator Fresh;
    Fresh.Initialize(int32_t(InterpolatorType::Hermite), 2.25);
    Fresh.SetTensionBias(0.2, 0.1);
    EXPECT_EQ(Interpolate(Copy, 2.25, Input, {20}), Interpolate(Fresh, 2.25, Input, {20}));
}
