// IIR state, direct-form and cascade filtering and the biquad designs of
// clDSPOp: impulse responses against closed forms, every form at every
// processor level, block and precision continuity, state round trips,
// refused set-ups, and the designs against sox's biquad effects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/TestFiles.h"

namespace
{

using LD = long double;

// Drives the recursive filters through a table of forms, each pairing a set-up with a block run.
// Signals travel as long double, and As converts them to the sample type of the form and back. The
// level tests compare the forms with closed forms, with a long double cascade and with themselves
// under other block cuts. A set-up loads coefficients and starts from empty history, and later
// runs continue that history, so the order of calls matters. State tests cover reading back,
// mismatched calls and refused set-ups; design tests check coefficients, then filtered noise
// against sox.
struct IIRProbe : clDSPOp
{
    using clDSPOp::clDSPOp;
    using clDSPOp::dpIIRInHist;
    using clDSPOp::dpIIROutHist;
    using clDSPOp::fpIIRInHist;
    using clDSPOp::ldpIIRInHist;
    using clDSPOp::ldpIIROutHist;
    using clDSPOp::lIIROrder;
    using clDSPOp::lIIRSections;
};

std::unique_ptr<IIRProbe> MakeIIRProbe()
{
    // Throws instead of recording a failed expectation, so no test goes on with an object built
    // after a failed initialisation.
    if (dsp_init() != 0)
        throw std::runtime_error("dsp_init()");
    return std::make_unique<IIRProbe>(dspop_magic);
}

// A fused multiply-add rounds once where separate steps round twice. Sums that agree bit for bit
// without it may then differ in the last place, so the cascade test asks this before demanding
// equality.
bool LevelHasFMA()
{
    return DSPLevelActive() == clDSPLevel::AVX2 || DSPLevelActive() == clDSPLevel::AVX512;
}

// One second-order section y = b.x - a1 y(n-1) - a2 y(n-2) (a0 = 1).
struct Section
{
    // The feedback coefficients are stored with the sign they have in the denominator and are
    // subtracted. A pole at 0.5 is therefore dA1 = -0.5.
    double dB0, dB1, dB2, dA1, dA2;
};

std::vector<LD> Signal(int32_t lCount, unsigned uiSeed)
{
    std::mt19937 Gen(uiSeed);
    std::uniform_real_distribution<double> Dist(-0.5, 0.5);
    // Values lie between -0.5 and 0.5 and repeat for the same seed. As float values they pass
    // through any of the three sample types unchanged, so forms can be compared without input
    // rounding.
    std::vector<LD> v(lCount);
    for (auto &x : v)
        x = static_cast<float>(Dist(Gen));  // representable in every precision
    return v;
}

// A way of filtering: its set-up, and a block run (ldpDst may be ldpSrc for
// the in-place form).
struct Form
{
    const char *cpName;
    int iPrecision;  // of the data: 0 float, 1 double, 2 extended
    // Loads the section in the layout and coefficient type the form needs; it also discards the
    // history of the run before.
    std::function<void(clDSPOp &, const Section &)> SetUp;
    // Filters with the state as it stands, so successive runs continue one stream.
    std::function<void(clDSPOp &, LD *, const LD *, int32_t)> Run;
};

// Converts to T, runs fn(dst, src, n) (dst == src for in place), converts back.
template <class T, class F>
std::function<void(clDSPOp &, LD *, const LD *, int32_t)> As(F fn)
{
    // The returned function keeps its own copy of fn, so it stays valid after As returns.
    return [fn](clDSPOp &Op, LD *ldpDst, const LD *ldpSrc, int32_t lCount) {
        std::vector<T> vSrc(ldpSrc, ldpSrc + lCount);
        // Equal pointers are the caller's request for the in-place form, and the same condition
        // reaches fn because it gets one buffer twice.
        if (ldpDst == ldpSrc)
        {
            fn(Op, vSrc.data(), vSrc.data(), lCount);
            std::copy(vSrc.begin(), vSrc.end(), ldpDst);
            return;
        }
        // The fill of -7 lies well outside the expected signals, so an output the filter did not
        // write stands out.
        std::vector<T> vDst(lCount, T(-7));
        // A snapshot of the input, to prove that the two-buffer form only reads its source.
        const std::vector<T> vKeep = vSrc;
        fn(Op, vDst.data(), static_cast<const T *>(vSrc.data()), lCount);
        EXPECT_EQ(vSrc, vKeep) << "source changed";
        std::copy(vDst.begin(), vDst.end(), ldpDst);
    };
}

template <class T>
void SetUpDirect(clDSPOp &Op, const Section &S)
{
    // Direct form takes the whole numerator first, then the whole denominator with a0 included: 2
    // * (order + 1) values, here 6 for order 2. The type of the array decides the precision of the
    // state.
    const T tC[6] = {T(S.dB0), T(S.dB1), T(S.dB2), T(1), T(S.dA1), T(S.dA2)};
    Op.IIRInitializeDirect(tC, 2);
}

template <class T>
void SetUpWidth6(clDSPOp &Op, const Section &S)
{
    // Width 6 keeps a0 and uses the denominator signs; for one section it is the same row of
    // numbers as the direct form of order 2.
    const T tC[6] = {T(S.dB0), T(S.dB1), T(S.dB2), T(1), T(S.dA1), T(S.dA2)};
    Op.IIRInitializeCascade(tC, 6, 1);
}

template <class T>
void SetUpWidth5(clDSPOp &Op, const Section &S)
{
    // Width 5 has no a0 and adds its feedback terms, hence the minus signs: dA1 = -0.5 is stored
    // as +0.5.
    const T tC[5] = {T(S.dB0), T(S.dB1), T(S.dB2), T(-S.dA1), T(-S.dA2)};
    Op.IIRInitializeCascade(tC, 5, 1);
}

// A macro because Call is a member name with several overloads; the typed lambda parameters pick
// the overload, and equal pointers pick the one-buffer call.
#define IIR_BLOCK(T, Call)                                                   \
    As<T>([](clDSPOp &Op, T *tpDst, const T *tpSrc, int32_t lCount) {      \
        if (tpDst == tpSrc)                                                  \
            Op.Call(tpDst, lCount);                                          \
        else                                                                 \
            Op.Call(tpDst, tpSrc, lCount);                                   \
    })
// Reads tpSrc[i] before it writes tpDst[i], so the same loop also serves when both are one buffer.
#define IIR_SAMPLE(T, Call)                                                  \
    As<T>([](clDSPOp &Op, T *tpDst, const T *tpSrc, int32_t lCount) {      \
        for (int32_t i = 0; i < lCount; i++)                                 \
            tpDst[i] = Op.Call(tpSrc[i]);                                    \
    })

const std::vector<Form> &Forms()
{
    // In the direct Ext forms the state is one precision wider than the samples: long double for
    // double, double for float. The cascade Ext forms load coefficients of the sample type
    // instead. Swapping a set-up here would leave the filter without matching state, and it would
    // then write nothing.
    static const std::vector<Form> vForms = {
        {"IIRFilter double", 1, SetUpDirect<double>, IIR_BLOCK(double, IIRFilter)},
        {"IIRFilter float", 0, SetUpDirect<float>, IIR_BLOCK(float, IIRFilter)},
        {"IIRFilter double sample", 1, SetUpDirect<double>, IIR_SAMPLE(double, IIRFilter)},
        {"IIRFilter float sample", 0, SetUpDirect<float>, IIR_SAMPLE(float, IIRFilter)},
        {"IIRFilterExt double", 1, SetUpDirect<LD>, IIR_BLOCK(double, IIRFilterExt)},
        {"IIRFilterExt float", 0, SetUpDirect<double>, IIR_BLOCK(float, IIRFilterExt)},
        {"IIRFilterExt double sample", 1, SetUpDirect<LD>, IIR_SAMPLE(double, IIRFilterExt)},
        {"IIRFilterExt float sample", 0, SetUpDirect<double>, IIR_SAMPLE(float, IIRFilterExt)},
        {"IIRFilterBiquad extended w6", 2, SetUpWidth6<LD>, IIR_BLOCK(LD, IIRFilterBiquad)},
        {"IIRFilterBiquad double w6", 1, SetUpWidth6<double>, IIR_BLOCK(double, IIRFilterBiquad)},
        {"IIRFilterBiquad float w6", 0, SetUpWidth6<float>, IIR_BLOCK(float, IIRFilterBiquad)},
        {"IIRFilterBiquad extended w5", 2, SetUpWidth5<LD>, IIR_BLOCK(LD, IIRFilterBiquad)},
        {"IIRFilterBiquad double w5", 1, SetUpWidth5<double>, IIR_BLOCK(double, IIRFilterBiquad)},
        {"IIRFilterBiquad float w5", 0, SetUpWidth5<float>, IIR_BLOCK(float, IIRFilterBiquad)},
        {"IIRFilterBiquadExt double w6", 1, SetUpWidth6<double>,
         IIR_BLOCK(double, IIRFilterBiquadExt)},
        {"IIRFilterBiquadExt float w6", 0, SetUpWidth6<float>, IIR_BLOCK(float, IIRFilterBiquadExt)},
        {"IIRFilterBiquadExt double w5", 1, SetUpWidth5<double>,
         IIR_BLOCK(double, IIRFilterBiquadExt)},
        {"IIRFilterBiquadExt float w5", 0, SetUpWidth5<float>, IIR_BLOCK(float, IIRFilterBiquadExt)},
    };
    return vForms;
}

std::vector<LD> RunForm(const Form &F, clDSPOp &Op, const Section &S, const std::vector<LD> &vIn)
{
    // Setting up first makes the result independent of whatever the object filtered before, which
    // lets one object serve the whole table.
    F.SetUp(Op, S);
    std::vector<LD> vOut(vIn.size());
    F.Run(Op, vOut.data(), vIn.data(), static_cast<int32_t>(vIn.size()));
    return vOut;
}

class clDSPOpIIRForms : public clDSPLevelTest
{
};

// h(n) = 0.5^n exactly, and a resonator with poles r e^(+-j theta) whose
// response is r^n sin((n + 1) theta) / sin(theta) through the numerator.
TEST_P(clDSPOpIIRForms, ImpulseResponsesMatchClosedForms)
{
    constexpr int32_t lCount = 200;
    std::vector<LD> vImpulse(lCount, 0.0L);
    vImpulse[0] = 1.0L;
    const long double ldR = 0.95L, ldTheta = 0.3L;
    // With a1 = -0.5 the section is y = x + 0.5 y(n-1), so an impulse gives 1, 0.5, 0.25 and so
    // on, each exact in binary.
    const Section FirstOrder = {1.0, 0.0, 0.0, -0.5, 0.0};
    // A pole pair of radius r and angle theta has the denominator 1 - 2 r cos(theta) z^-1 + r^2
    // z^-2. Rounding these to double moves the poles slightly.
    const Section Resonator = {0.5, -0.2, 0.3, double(-2.0L * ldR * std::cos(ldTheta)),
                               double(ldR * ldR)};
    // The closed form for the coefficients as double actually holds them.
    std::vector<LD> vG(lCount), vH(lCount);
    for (int32_t n = 0; n < lCount; n++)
    {
        LD ldPrev1 = n >= 1 ? vG[n - 1] : 0.0L, ldPrev2 = n >= 2 ? vG[n - 2] : 0.0L;
        // vG is the impulse response of the denominator alone, run with the rounded coefficients.
        // Using the sine formula itself as reference would charge that rounding to the filter.
        vG[n] = (n == 0 ? 1.0L : 0.0L) - LD(Resonator.dA1) * ldPrev1 - LD(Resonator.dA2) * ldPrev2;
    }
    for (int32_t n = 0; n < lCount; n++)
    {
        // Ties the recursion back to the formula. The bound is loose because the two use slightly
        // different poles.
        EXPECT_NEAR(double(vG[n]), double(std::pow(ldR, n) * std::sin((n + 1) * ldTheta) / std::sin(ldTheta)),
                    1e-9);
        // Applies the numerator to vG: three delayed copies weighted 0.5, -0.2 and 0.3, with the
        // terms before n = 0 left out.
        vH[n] = 0.5L * vG[n] - 0.2L * (n >= 1 ? vG[n - 1] : 0.0L) + 0.3L * (n >= 2 ? vG[n - 2] : 0.0L);
    }
    // Indexed by iPrecision. The extended entry is raised a thousandfold to 1e-13 below, because
    // the reference uses -0.2 and 0.3 as long double while the section holds them rounded to
    // double.
    const double dTol[3] = {2e-5, 1e-13, 1e-16};
    auto spOp = MakeIIRProbe();
    for (const Form &F : Forms())
    {
        SCOPED_TRACE(F.cpName);
        const std::vector<LD> vFirst = RunForm(F, *spOp, FirstOrder, vImpulse);
        // Sixty terms go down to 2^-59, far above the smallest normal float, so even the float
        // forms must be exact.
        for (int32_t n = 0; n < 60; n++)
            ASSERT_EQ(vFirst[n], std::ldexp(1.0L, -n)) << n;
        // Only the float forms hold coefficients other than the double ones.
        const std::vector<LD> vRes = RunForm(F, *spOp, Resonator, vImpulse);
        double dMaxErr = 0.0;
        for (int32_t n = 0; n < lCount; n++)
            dMaxErr = std::max(dMaxErr, double(std::fabs(vRes[n] - vH[n])));
        EXPECT_LT(dMaxErr, dTol[F.iPrecision] * (F.iPrecision == 2 ? 1e3 : 1.0));
    }
}

// One call, calls of odd sizes and the in-place form give the same samples;
// IIRReset makes the filter repeat itself.
TEST_P(clDSPOpIIRForms, BlocksInPlaceAndResetAgree)
{
    const Section S = {0.2, 0.4, 0.2, -0.6, 0.25};
    const std::vector<LD> vIn = Signal(500, 7);
    const int32_t lN = static_cast<int32_t>(vIn.size());
    auto spOp = MakeIIRProbe();
    for (const Form &F : Forms())
    {
        SCOPED_TRACE(F.cpName);
        const std::vector<LD> vWhole = RunForm(F, *spOp, S, vIn);
        // A second set-up clears the history left by the whole run, so the split run starts under
        // the same conditions.
        F.SetUp(*spOp, S);
        std::vector<LD> vSplit(lN);
        // The sizes add up to 175 and include an empty call in mid-stream; the remaining 325
        // samples follow in one block.
        const int32_t lSizes[] = {1, 2, 5, 64, 3, 0, 100};
        int32_t lPos = 0;
        for (int32_t lSize : lSizes)
        {
            F.Run(*spOp, vSplit.data() + lPos, vIn.data() + lPos, lSize);
            lPos += lSize;
        }
        F.Run(*spOp, vSplit.data() + lPos, vIn.data() + lPos, lN - lPos);
        EXPECT_EQ(vSplit, vWhole);
        // Here the reset stands in for a new set-up: history goes, coefficients stay, and the
        // in-place run must match the first one.
        spOp->IIRReset();
        std::vector<LD> vInPlace = vIn;
        F.Run(*spOp, vInPlace.data(), vInPlace.data(), lN);
        EXPECT_EQ(vInPlace, vWhole);
    }
}

// Long double reference of a cascade of sections.
std::vector<LD> CascadeReference(const std::vector<Section> &vS, const std::vector<LD> &vIn)
{
    std::vector<LD> v = vIn;
    for (const Section &S : vS)
    {
        // Each section starts from rest, with a history of its own.
        LD x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto &x : v)
        {
            const LD y = LD(S.dB0) * x + LD(S.dB1) * x1 + LD(S.dB2) * x2 - LD(S.dA1) * y1 -
                         LD(S.dA2) * y2;
            // The older values move first. Assigning x1 before x2 would lose the sample of two
            // steps ago.
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            // Writes the output over the input, so the next section filters what this one
            // produced.
            x = y;
        }
    }
    return v;
}

template <class T>
std::vector<T> Width6Of(const std::vector<Section> &vS)
{
    // Sections follow one another without gaps: three of them make 18 values, the first section at
    // the front.
    std::vector<T> v;
    for (const Section &S : vS)
        v.insert(v.end(), {T(S.dB0), T(S.dB1), T(S.dB2), T(1), T(S.dA1), T(S.dA2)});
    return v;
}

template <class T>
std::vector<T> Width5Of(const std::vector<Section> &vS)
{
    // The same row of sections as Width6Of but five values apiece, without a0 and with the
    // feedback signs turned.
    std::vector<T> v;
    for (const Section &S : vS)
        v.insert(v.end(), {T(S.dB0), T(S.dB1), T(S.dB2), T(-S.dA1), T(-S.dA2)});
    return v;
}

// Three sections: widths 5 and 6 agree (exactly where the order of the sums
// is the same for both), match a long double reference, and two calls
// continue one call.
TEST_P(clDSPOpIIRForms, CascadeWidthsAgree)
{
    const std::vector<Section> vS = {
        {0.086, 0.147, 0.086, -1.134, 0.453}, {1.0, -1.8, 0.9, -1.5, 0.7}, {0.3, 0.0, -0.3, 0.2, 0.1}};
    const std::vector<LD> vIn = Signal(400, 11);
    const std::vector<LD> vRef = CascadeReference(vS, vIn);
    const int32_t lN = static_cast<int32_t>(vIn.size());
    auto spOp = MakeIIRProbe();

    // tTag carries only a type; its value is never used. The filter comes in as a callable because
    // an overloaded member name cannot be passed to an auto parameter.
    auto Run = [&](auto tTag, int iWidth, auto Filter) {
        using T = decltype(tTag);
        const std::vector<T> vC = iWidth == 6 ? Width6Of<T>(vS) : Width5Of<T>(vS);
        spOp->IIRInitializeCascade(vC.data(), iWidth, 3);
        std::vector<T> v(vIn.begin(), vIn.end());
        // Cuts the 400 samples at 150, so the histories of all three sections have to carry over
        // between the calls.
        Filter(v.data(), 150);
        Filter(v.data() + 150, lN - 150);
        return std::vector<LD>(v.begin(), v.end());
    };
    // Largest absolute difference; it assumes that both vectors have the same length.
    auto MaxDiff = [](const std::vector<LD> &vA, const std::vector<LD> &vB) {
        double dMax = 0.0;
        for (size_t i = 0; i < vA.size(); i++)
            dMax = std::max(dMax, double(std::fabs(vA[i] - vB[i])));
        return dMax;
    };
    auto BiquadLD = [&](LD *p, int32_t n) { spOp->IIRFilterBiquad(p, n); };
    auto BiquadD = [&](double *p, int32_t n) { spOp->IIRFilterBiquad(p, n); };
    auto BiquadF = [&](float *p, int32_t n) { spOp->IIRFilterBiquad(p, n); };
    auto ExtD = [&](double *p, int32_t n) { spOp->IIRFilterBiquadExt(p, n); };
    auto ExtF = [&](float *p, int32_t n) { spOp->IIRFilterBiquadExt(p, n); };

    const auto vLD6 = Run(LD(), 6, BiquadLD), vLD5 = Run(LD(), 5, BiquadLD);
    // The extended forms must agree to the last bit at each level, with no exception for fused
    // arithmetic.
    EXPECT_EQ(vLD6, vLD5);
    EXPECT_LT(MaxDiff(vLD6, vRef), 1e-15);
    const auto vD6 = Run(0.0, 6, BiquadD), vD5 = Run(0.0, 5, BiquadD);
    // Only the bit-for-bit check depends on the level. The bounds below it hold with or without
    // fused steps.
    if (!LevelHasFMA())
    {
        EXPECT_EQ(vD6, vD5);
    }
    EXPECT_LT(MaxDiff(vD6, vD5), 1e-14);
    EXPECT_LT(MaxDiff(vD6, vRef), 1e-13);
    const auto vED6 = Run(0.0, 6, ExtD), vED5 = Run(0.0, 5, ExtD);
    // Unlike the plain double form, double samples through the Ext form must match exactly at each
    // level.
    EXPECT_EQ(vED6, vED5);
    EXPECT_LT(MaxDiff(vED6, vRef), 1e-15);
    const auto vF6 = Run(0.0f, 6, BiquadF), vF5 = Run(0.0f, 5, BiquadF);
    // The plain float forms get a bound only, even where nothing is fused; their two widths are
    // not required to round alike.
    EXPECT_LT(MaxDiff(vF6, vF5), 1e-5);
    EXPECT_LT(MaxDiff(vF6, vRef), 1e-4);
    const auto vEF6 = Run(0.0f, 6, ExtF), vEF5 = Run(0.0f, 5, ExtF);
    if (!LevelHasFMA())
    {
        EXPECT_EQ(vEF6, vEF5);
    }
    EXPECT_LT(MaxDiff(vEF6, vRef), 1e-4);
}

// A section alone gives what it gives followed by an exact pass-through
// section, in every cascade form, also across two calls.
TEST_P(clDSPOpIIRForms, LoneSectionMatchesLongerCascade)
{
    // The second section has b0 = 1 and zeros elsewhere, so it returns its input exactly and adds
    // no rounding of its own.
    const std::vector<Section> vS = {{0.3, -0.1, 0.2, -1.2, 0.5}, {1.0, 0.0, 0.0, 0.0, 0.0}};
    const std::vector<LD> vIn = Signal(300, 13);
    auto spOp = MakeIIRProbe();
    auto Compare = [&](auto tTag, int iWidth, auto Filter) {
        using T = decltype(tTag);
        std::vector<T> vOut[2];
        for (int32_t lSections : {1, 2})
        {
            // Takes the first one or two sections, so both runs share section 0 and differ only in
            // the pass-through behind it.
            const std::vector<Section> vUse(vS.begin(), vS.begin() + lSections);
            const std::vector<T> vC = iWidth == 6 ? Width6Of<T>(vUse) : Width5Of<T>(vUse);
            spOp->IIRInitializeCascade(vC.data(), iWidth, lSections);
            std::vector<T> v(vIn.begin(), vIn.end());
            Filter(v.data(), 100);
            Filter(v.data() + 100, 200);
            vOut[lSections - 1] = v;
        }
        // Exact equality: whatever path a lone section takes, it must round just as the longer
        // cascade does.
        EXPECT_EQ(vOut[0], vOut[1]) << "width " << iWidth;
    };
    for (int iWidth : {5, 6})
    {
        Compare(LD(), iWidth, [&](LD *p, int32_t n) { spOp->IIRFilterBiquad(p, n); });
        Compare(0.0, iWidth, [&](double *p, int32_t n) { spOp->IIRFilterBiquad(p, n); });
        Compare(0.0f, iWidth, [&](float *p, int32_t n) { spOp->IIRFilterBiquad(p, n); });
        Compare(0.0, iWidth, [&](double *p, int32_t n) { spOp->IIRFilterBiquadExt(p, n); });
        Compare(0.0f, iWidth, [&](float *p, int32_t n) { spOp->IIRFilterBiquadExt(p, n); });
    }
}

// The float forms on the double state are the double forms rounded, and a
// filter run partly with double and partly with float samples continues.
TEST_P(clDSPOpIIRForms, DoubleStateSharedByFloatSamples)
{
    // Order 3 in the direct layout: b0 to b3, then a0 to a3, 8 values in all.
    const double dC[8] = {0.25, 0.5, 0.25, 0.1, 1.0, -0.9, 0.4, -0.05};
    const std::vector<LD> vIn = Signal(300, 5);
    const std::vector<double> vD(vIn.begin(), vIn.end());
    const std::vector<float> vF(vIn.begin(), vIn.end());
    auto spOp = MakeIIRProbe();
    spOp->IIRInitializeDirect(dC, 3);
    std::vector<double> vRef(vD.size());
    spOp->IIRFilter(vRef.data(), vD.data(), 300);

    // Reloading the same coefficients is what puts the history back to zero before the second run.
    spOp->IIRInitializeDirect(dC, 3);
    std::vector<float> vExt(300);
    spOp->IIRFilterExt(vExt.data(), vF.data(), 300);
    // Rounding may happen only on the way out. If the rounded float were fed back, the two runs
    // would drift apart after a few samples.
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(vExt[i], static_cast<float>(vRef[i])) << i;

    // The switch to float comes after 120 samples, with the double history still in place. The
    // remaining 180 must be the rounded tail of the double run.
    spOp->IIRInitializeDirect(dC, 3);
    std::vector<double> vFirst(vD.begin(), vD.begin() + 120);
    spOp->IIRFilter(vFirst.data(), 120);
    std::vector<float> vRest(vF.begin() + 120, vF.end());
    spOp->IIRFilterExt(vRest.data(), 180);
    for (int i = 0; i < 120; i++)
        ASSERT_EQ(vFirst[i], vRef[i]) << i;
    for (int i = 0; i < 180; i++)
        ASSERT_EQ(vRest[i], static_cast<float>(vRef[120 + i])) << i;
}

// Order 0 is a gain a0 b0; order 1 with b = (1, 0), a = (1, -0.5) halves.
TEST_P(clDSPOpIIRForms, LowOrdersAndEmptyCalls)
{
    auto spOp = MakeIIRProbe();
    // For order 0 the array is just b0 and a0, and a0 multiplies: 0.75 * 0.3 * 2.0. The expected
    // value keeps that order of factors, since the comparison is exact.
    const double dGain[2] = {0.75, 2.0};
    spOp->IIRInitializeDirect(dGain, 0);
    EXPECT_EQ(spOp->IIRFilter(0.3), 0.75 * 0.3 * 2.0);
    const float fGain[2] = {1.0f, 2.0f};
    spOp->IIRInitializeDirect(fGain, 0);
    float fX[3] = {0.5f, -1.25f, 3.0f};
    spOp->IIRFilter(fX, 3);
    EXPECT_EQ(fX[0], 1.0f);
    EXPECT_EQ(fX[1], -2.5f);
    EXPECT_EQ(fX[2], 6.0f);
    const LD ldGain[2] = {0.1L, 3.0L};
    spOp->IIRInitializeDirect(ldGain, 0);
    // The product is formed in long double and rounded to double once, at the return.
    EXPECT_EQ(spOp->IIRFilterExt(0.7), double(0.1L * 0.7L * 3.0L));

    // A count of 0, an empty cascade or a width other than 5 or 6 write
    // nothing and keep the state.
    const double dHalf[4] = {1.0, 0.0, 1.0, -0.5};
    spOp->IIRInitializeDirect(dHalf, 1);
    // Neither the 0 nor the -3 count may touch the data or the history. The real call after them
    // then gives 1 and 9 + 0.5 * 1 = 9.5.
    double dV[2] = {1.0, 9.0};
    spOp->IIRFilter(dV, 0);
    spOp->IIRFilter(dV + 1, dV, -3);
    EXPECT_EQ(dV[0], 1.0);
    EXPECT_EQ(dV[1], 9.0);
    spOp->IIRFilter(dV, 2);
    EXPECT_EQ(dV[0], 1.0);
    EXPECT_EQ(dV[1], 9.5);
    // Seven values, so the array is long enough for the widest section tried here.
    const double dSect[7] = {1, 2, 3, 4, 5, 6, 7};
    for (int32_t lWidth : {4, 7, 6})
    {
        // Widths 4 and 7 come with one section, width 6 with none. The set-up accepts all three
        // without throwing, and filtering then leaves the data alone.
        spOp->IIRInitializeCascade(dSect, lWidth, lWidth == 6 ? 0 : 1);
        double dData[3] = {1.0, 2.0, 3.0};
        spOp->IIRFilterBiquad(dData, 3);
        spOp->IIRFilterBiquadExt(dData, 3);
        EXPECT_EQ(dData[0], 1.0);
        EXPECT_EQ(dData[2], 3.0);
    }
}

// The plain and the Ext cascade forms share one output history: a stream
// may change from one to the other and continue where it stopped.
TEST_P(clDSPOpIIRForms, PlainAndExtCascadesContinueOneHistory)
{
    auto spOp = MakeIIRProbe();
    const double dC[5] = {1, 0, 0, 0.5, 0};  // y = x + 0.5 y(n-1)
    const float fC[5] = {1, 0, 0, 0.5f, 0};
    // The outputs are powers of two, so they are exact in float, double and long double, and only
    // a break in the history could change them.
    const double dWant[6] = {1, 0.5, 0.25, 0.125, 0.0625, 0.03125};
    spOp->IIRInitializeCascade(dC, 5, 1);
    double dX[6] = {1, 0, 0, 0, 0, 0}, dY[6] = {};
    // Double goes plain, Ext, plain and float goes Ext, plain, Ext, so each change of form is
    // tried in both directions.
    spOp->IIRFilterBiquad(dY, dX, 2);
    spOp->IIRFilterBiquadExt(dY + 2, dX + 2, 2);
    spOp->IIRFilterBiquad(dY + 4, dX + 4, 2);
    spOp->IIRInitializeCascade(fC, 5, 1);
    float fX[6] = {1, 0, 0, 0, 0, 0}, fY[6] = {};
    spOp->IIRFilterBiquadExt(fY, fX, 2);
    spOp->IIRFilterBiquad(fY + 2, fX + 2, 2);
    spOp->IIRFilterBiquadExt(fY + 4, fX + 4, 2);
    for (int i = 0; i < 6; i++)
    {
        EXPECT_EQ(dY[i], dWant[i]) << i;
        EXPECT_EQ(fY[i], float(dWant[i])) << i;
    }
}

// The wide histories of the Ext cascades hold the unrounded result.
TEST_P(clDSPOpIIRForms, ExtCascadeKeepsWideHistory)
{
    auto spOp = MakeIIRProbe();
    // With only b0 and a0 set, the output is one product, which makes the stored history value
    // predictable to the last bit.
    const float fC[6] = {0.1f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f};
    spOp->IIRInitializeCascade(fC, 6, 1);
    float fX = 0.7f;
    spOp->IIRFilterBiquadExt(&fX, 1);
    // Follows the order of the filter: the reciprocal of a0 is taken in float, and only then are
    // the products formed in double.
    const double dExpect = (double(0.1f) * double(0.7f)) * double(1.0f / 3.0f);
    // Slot 1 of the section's output history holds the newest output.
    EXPECT_EQ(spOp->dpIIROutHist[1], dExpect);
    EXPECT_EQ(fX, static_cast<float>(dExpect));
    // Guards the test itself: if the product happened to fit a float, the checks above could not
    // tell a wide history from a narrow one.
    EXPECT_NE(double(fX), dExpect);

    const double dC[6] = {0.1, 0.0, 0.0, 3.0, 0.0, 0.0};
    spOp->IIRInitializeCascade(dC, 6, 1);
    double dX = 0.7;
    spOp->IIRFilterBiquadExt(&dX, 1);
    // The same one step wider: the reciprocal is rounded to double, the products are long double.
    const LD ldExpect = (LD(0.1) * LD(0.7)) * LD(1.0 / 3.0);
    EXPECT_EQ(spOp->ldpIIROutHist[1], ldExpect);
    EXPECT_EQ(dX, static_cast<double>(ldExpect));
    EXPECT_NE(LD(dX), ldExpect);
}

DSP_LEVEL_TEST_SUITE(clDSPOpIIRForms);

// ---- State round trips -------------------------------------------------------

template <class T>
class clDSPOpIIRState : public ::testing::Test
{
};
using StateTypes = ::testing::Types<float, double, LD>;
// Each TYPED_TEST below runs three times, for float, double and long double coefficients.
TYPED_TEST_SUITE(clDSPOpIIRState, StateTypes);

TYPED_TEST(clDSPOpIIRState, CascadeRoundTrips)
{
    using T = TypeParam;
    auto spOp = MakeIIRProbe();
    const std::vector<T> v6 = {T(0.5), T(-0.25), T(0.125), T(3), T(-1.5), T(0.75),
                               T(1),   T(2),     T(3),     T(0.7), T(0.1), T(-0.2)};
    spOp->IIRInitializeCascade(v6.data(), 6, 2);
    // Starts with the wrong size and the wrong values, so the getter has to replace both.
    std::vector<T> vGot(3, T(9));
    int32_t lWidth = 0, lSections = 0;
    spOp->IIRGetCascade(vGot, &lWidth, &lSections);
    EXPECT_EQ(lWidth, 6);
    EXPECT_EQ(lSections, 2);
    ASSERT_EQ(vGot.size(), v6.size());
    for (size_t i = 0; i < v6.size(); i++)
    {
        // Index 3 of a section is a0, which the filter applies as a rounded reciprocal. Turning it
        // back costs a few units in the last place; the other five values must return unchanged.
        if (i % 6 == 3)
            EXPECT_NEAR(double(vGot[i]), double(v6[i]), double(v6[i]) * 4 * std::numeric_limits<T>::epsilon());
        else
            EXPECT_EQ(vGot[i], v6[i]) << i;
    }

    // Width 5 has no a0, so the whole row comes back exactly, signs as given.
    const std::vector<T> v5 = {T(0.086), T(0.147), T(0.086), T(1.134), T(-0.453)};
    spOp->IIRInitializeCascade(v5.data(), 5, 1);
    spOp->IIRGetCascade(vGot, &lWidth, &lSections);
    EXPECT_EQ(vGot, v5);
    EXPECT_EQ(lWidth, 5);
    EXPECT_EQ(lSections, 1);

    const T tDirect[6] = {T(1), T(2), T(3), T(1), T(0.1), T(0.2)};
    // With a direct filter loaded there is no cascade to return: the vector is emptied, the
    // section count is 0 and the width reads 2, equal to the order set here.
    spOp->IIRInitializeDirect(tDirect, 2);
    spOp->IIRGetCascade(vGot, &lWidth, &lSections);
    EXPECT_TRUE(vGot.empty());
    EXPECT_EQ(lWidth, 2);
    EXPECT_EQ(lSections, 0);

    // A cascade of no sections still reports the width it was given.
    spOp->IIRInitializeCascade(v6.data(), 6, 0);
    spOp->IIRGetCascade(vGot, &lWidth, &lSections);
    EXPECT_TRUE(vGot.empty());
    EXPECT_EQ(lWidth, 6);
    EXPECT_EQ(lSections, 0);
}

// Picks the input history that belongs to T. The branches return different pointer types, so if
// constexpr is required: an ordinary if would not compile.
template <class T>
T *InHistOf(IIRProbe &Op)
{
    if constexpr (std::is_same_v<T, float>)
        return Op.fpIIRInHist;
    else if constexpr (std::is_same_v<T, double>)
        return Op.dpIIRInHist;
    else
        return Op.ldpIIRInHist;
}

// Set then get returns the values; the slot that drops out is 0; the loaded
// delay line is what a pure delay then puts out.
TYPED_TEST(clDSPOpIIRState, DelayLineRoundTrips)
{
    using T = TypeParam;
    auto spOp = MakeIIRProbe();
    const T tDelay[6] = {T(0), T(0), T(1), T(1), T(0), T(0)};  // y(n) = x(n - 2)
    spOp->IIRInitializeDirect(tDelay, 2);
    // Oldest sample first: the 0.25 is what a delay by two puts out next, the -0.5 comes after it.
    const T tLine[2] = {T(0.25), T(-0.5)};
    spOp->IIRSetDelayLine(tLine);
    T tBack[2] = {};
    spOp->IIRGetDelayLine(tBack);
    EXPECT_EQ(tBack[0], tLine[0]);
    EXPECT_EQ(tBack[1], tLine[1]);
    EXPECT_EQ(InHistOf<T>(*spOp)[0], T(0));

    // Section 0 is the delay by two, section 1 passes its input through. The line then holds two
    // values per section, in section order.
    const T tSection[12] = {T(0), T(0), T(1), T(1), T(0), T(0), T(1), T(0), T(0), T(1), T(0), T(0)};
    spOp->IIRInitializeCascade(tSection, 6, 2);
    const T tPairs[4] = {T(0.25), T(-0.5), T(2), T(3)};
    spOp->IIRSetDelayLine(tPairs);
    T tGot[4] = {};
    spOp->IIRGetDelayLine(tGot);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(tGot[i], tPairs[i]);
    // Each section has three input slots, so section 1 starts at index 3. The first slot of each
    // is the one about to drop out.
    EXPECT_EQ(InHistOf<T>(*spOp)[0], T(0));
    EXPECT_EQ(InHistOf<T>(*spOp)[3], T(0));
    // Section 0 delays by two and puts out 0.25, -0.5; section 1 passes on.
    T tData[3] = {T(0), T(0), T(0)};
    // Double goes through the Ext form and the other types through the plain one, which shows that
    // a loaded delay line serves both. The 2 and 3 of section 1 must not appear, since that
    // section uses only its current input.
    if constexpr (std::is_same_v<T, double>)
        spOp->IIRFilterBiquadExt(tData, 3);
    else
        spOp->IIRFilterBiquad(tData, 3);
    EXPECT_EQ(tData[0], T(0.25));
    EXPECT_EQ(tData[1], T(-0.5));
    EXPECT_EQ(tData[2], T(0));
}

TEST(clDSPOpIIRState, FilterWithoutMatchingStateWritesNothing)
{
    auto spOp = MakeIIRProbe();
    double dV[2] = {1.0, 2.0};
    float fV[2] = {1.0f, 2.0f};
    LD ldV[2] = {1.0L, 2.0L};
    // The second elements start at 2 and must stay there through each mismatched call; the lambda
    // sees the arrays by reference, so it checks their present values.
    auto Untouched = [&]() {
        EXPECT_EQ(dV[1], 2.0);
        EXPECT_EQ(fV[1], 2.0f);
        EXPECT_EQ(ldV[1], 2.0L);
    };
    spOp->IIRFilter(dV, 2);  // nothing loaded
    spOp->IIRFilterBiquad(fV, 2);
    spOp->IIRGetDelayLine(dV);
    spOp->IIRSetDelayLine(dV);
    Untouched();
    // These coefficients would alter the data if applied: the second output would include the
    // first sample as well.
    const double dC[6] = {1, 1, 1, 1, 0.5, 0.25};
    spOp->IIRInitializeCascade(dC, 6, 1);
    spOp->IIRFilter(dV, 2);
    // For double samples this form wants long double direct state, so a double cascade does not
    // serve it.
    spOp->IIRFilterExt(dV, 2);
    spOp->IIRFilterBiquad(fV, 2);
    spOp->IIRFilterBiquad(ldV, 2);
    spOp->IIRFilterBiquadExt(fV, 2);
    // The one-sample form has no buffer to leave alone, so its answer without matching state is 0.
    EXPECT_EQ(spOp->IIRFilter(1.0f), 0.0f);
    Untouched();
    // Now the state is a double direct filter. The calls that follow want a cascade, long double
    // state and float state, and find none of them.
    spOp->IIRInitializeDirect(dC, 2);
    spOp->IIRFilterBiquad(dV, 2);
    spOp->IIRFilterExt(dV, 2);
    spOp->IIRFilter(fV, 2);
    Untouched();
    spOp->IIRFree();
    // This float call would run on the double direct state loaded above; after the release it must
    // do nothing.
    spOp->IIRFilterExt(fV, 2);
    spOp->IIRReset();
    Untouched();
    EXPECT_EQ(spOp->lIIROrder, 0);
}

// A refused set-up or design leaves the running filter exactly as it was.
TEST(clDSPOpIIRState, RefusedSetUpKeepsFilter)
{
    struct Case
    {
        const char *cpWhat;
        std::function<void(clDSPOp &)> Call;
        const char *cpMessage;  // null: std::runtime_error of the block
    };
    // Static storage lets the lambdas in the table use the array without capturing it.
    static const double dAny[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    const double dNaN = std::nan("");
    // Two kinds of refusal: sizes are rejected by the allocator with a runtime_error, design
    // parameters with a range_error that names the design. Past 2 GiB means 6 * 100000000 * 8 =
    // 4.8e9 bytes, which wrapped to 32 bits would be the positive 505032704 and look valid.
    // Frequencies must lie strictly between 0 and 1, where 1 is Nyquist; NaN is refused too,
    // although ordered comparisons with it are false.
    const std::vector<Case> vCases = {
        {"negative order", [](clDSPOp &Op) { Op.IIRInitializeDirect(dAny, -1); }, nullptr},
        {"negative order float", [](clDSPOp &Op) { Op.IIRInitializeDirect(reinterpret_cast<const float *>(dAny), -7); }, nullptr},
        {"negative sections", [](clDSPOp &Op) { Op.IIRInitializeCascade(dAny, 6, -1); }, nullptr},
        {"negative width", [](clDSPOp &Op) { Op.IIRInitializeCascade(dAny, -6, 1); }, nullptr},
        {"past 2 GiB", [](clDSPOp &Op) { Op.IIRInitializeCascade(dAny, 6, 100000000); }, nullptr},
        {"f = 0", [](clDSPOp &Op) { Op.IIRLowpass(0.0, 0.7, nullptr); },
         "clDSPOp::IIRLowpass(): frequency out of range"},
        {"f = Nyquist", [](clDSPOp &Op) { Op.IIRHighpass(1.0, 0.7, nullptr); },
         "clDSPOp::IIRHighpass(): frequency out of range"},
        {"f above Nyquist", [](clDSPOp &Op) { Op.IIRPeakingQ(1.5f, 0.7f, 2.0f, nullptr); },
         "clDSPOp::IIRPeakingQ(): frequency out of range"},
        {"f NaN", [dNaN](clDSPOp &Op) { Op.IIRNotch(dNaN, 1.0, nullptr); },
         "clDSPOp::IIRNotch(): frequency out of range"},
        {"Q = 0", [](clDSPOp &Op) { Op.IIRLowpass(0.2, 0.0, nullptr); },
         "clDSPOp::IIRLowpass(): Q out of range"},
        {"Q < 0", [](clDSPOp &Op) { Op.IIRAllpass(0.2f, -1.0f, nullptr); },
         "clDSPOp::IIRAllpass(): Q out of range"},
        {"BW = 0", [](clDSPOp &Op) { Op.IIRBandpass(0.2, 0.0, nullptr); },
         "clDSPOp::IIRBandpass(): bandwidth out of range"},
        {"slope = 0", [](clDSPOp &Op) { Op.IIRLowShelf(0.2, 0.0, 2.0, nullptr); },
         "clDSPOp::IIRLowShelf(): slope out of range"},
        {"slope too steep", [](clDSPOp &Op) { Op.IIRHighShelf(0.2, 5.0, 8.0, nullptr); },
         "clDSPOp::IIRHighShelf(): coefficients not finite"},
        {"gain 0", [](clDSPOp &Op) { Op.IIRPeaking(0.2, 1.0, 0.0, nullptr); },
         "clDSPOp::IIRPeaking(): coefficients not finite"},
        {"negative gain", [](clDSPOp &Op) { Op.IIRLowShelfQ(0.2f, 0.7f, -1.0f, nullptr); },
         "clDSPOp::IIRLowShelfQ(): coefficients not finite"},
    };
    const std::vector<LD> vIn = Signal(200, 3);
    // The reference runs the 200 samples without interruption. The tested filter gets the refused
    // call after sample 100 and must still give the same output.
    auto spRef = MakeIIRProbe();
    spRef->IIRLowpass(0.1, 0.8, nullptr);
    std::vector<double> vRef(vIn.begin(), vIn.end());
    spRef->IIRFilterBiquad(vRef.data(), 200);
    for (const Case &C : vCases)
    {
        SCOPED_TRACE(C.cpWhat);
        // A new object per case, so one refusal cannot hide the effect of another.
        auto spOp = MakeIIRProbe();
        spOp->IIRLowpass(0.1, 0.8, nullptr);
        std::vector<double> v(vIn.begin(), vIn.end());
        spOp->IIRFilterBiquad(v.data(), 100);
        if (C.cpMessage)
        {
            try
            {
                C.Call(*spOp);
                ADD_FAILURE() << "no exception";
            }
            catch (const std::range_error &e)
            {
                // range_error derives from runtime_error, so this catch would let an allocator
                // error through to fail the test.
                EXPECT_STREQ(e.what(), C.cpMessage);
            }
        }
        else
        {
            try
            {
                C.Call(*spOp);
                ADD_FAILURE() << "no exception";
            }
            catch (const std::runtime_error &e)
            {
                // Negative and oversized requests end in the same message.
                EXPECT_STREQ(e.what(), "clAlignedAlloc::SetSize(): lAllocSize < 0");
            }
        }
        spOp->IIRFilterBiquad(v.data() + 100, 100);
        // Exact equality over both halves shows that coefficients and history survived the refused
        // call.
        EXPECT_EQ(v, vRef);
        std::vector<double> vC;
        int32_t lWidth, lSections;
        spOp->IIRGetCascade(vC, &lWidth, &lSections);
        EXPECT_EQ(lWidth, 6);
        EXPECT_EQ(lSections, 1);
    }
}

// ---- Designs -------------------------------------------------------------------

TEST(clDSPOpIIRDesign, CoefficientEdgeCases)
{
    auto spOp = MakeIIRProbe();
    double dC[6];
    std::vector<double> vLoaded;
    int32_t lWidth, lSections;
    // A quarter of the sample rate: cos(w0) is about 6e-17.
    spOp->IIRLowpass(0.5, 0.7071, dC);
    // At w0 = pi/2 the cosine vanishes, so b0 = b2 = (1 - 0) / 2 = 0.5, b1 = 1 and a1 = 0, apart
    // from the rounding of pi.
    EXPECT_NEAR(dC[0], 0.5, 1e-15);
    EXPECT_NEAR(dC[1], 1.0, 1e-15);
    EXPECT_NEAR(dC[2], 0.5, 1e-15);
    EXPECT_NEAR(dC[4], 0.0, 1e-15);
    // a0 is 1 + alpha with alpha = sin(w0) / (2 Q), here about 1.7071. It is compared exactly
    // because the sine rounds to 1.
    EXPECT_EQ(dC[3], 1.0 + 1.0 / (0.7071 + 0.7071));
    spOp->IIRGetCascade(vLoaded, &lWidth, &lSections);
    EXPECT_EQ(lWidth, 6);
    EXPECT_EQ(lSections, 1);
    // The loaded section keeps a0 near 1.7071 instead of dividing it out. The bound is relative,
    // so the tiny a1 has to match almost to the bit.
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(vLoaded[i], dC[i], 1e-15 * std::fabs(dC[i])) << i;  // unnormalised

    // Constant skirt: b0 = Q alpha = sin(w0) / 2; 0 dB peak: b0 = alpha = a0 - 1.
    spOp->IIRBandpassQ(0.3, 2.5, dC);
    // About 0.4045; the Q of 2.5 cancels out of b0 and shows only in the denominator.
    EXPECT_NEAR(dC[0], std::sin(M_PI * 0.3) / 2, 1e-16);
    spOp->IIRBandpass(0.3, 1.0, dC);
    EXPECT_NEAR(dC[0], dC[3] - 1.0, 4e-16);
    EXPECT_EQ(dC[2], -dC[0]);

    // Gain 1: numerator equals denominator; the section passes the signal.
    using Gain = std::function<void(double *)>;
    // The gain is the third argument, a linear factor, so 1.0 means 0 dB. Each call both writes
    // the coefficients to p and loads them into spOp.
    const std::vector<std::pair<const char *, Gain>> vUnity = {
        {"IIRPeaking", [&](double *p) { spOp->IIRPeaking(0.2, 1.5, 1.0, p); }},
        {"IIRPeakingQ", [&](double *p) { spOp->IIRPeakingQ(0.2, 0.5, 1.0, p); }},
        {"IIRLowShelf", [&](double *p) { spOp->IIRLowShelf(0.2, 0.8, 1.0, p); }},
        {"IIRLowShelfQ", [&](double *p) { spOp->IIRLowShelfQ(0.2, 0.7, 1.0, p); }},
        {"IIRHighShelf", [&](double *p) { spOp->IIRHighShelf(0.2, 1.0, 1.0, p); }},
        {"IIRHighShelfQ", [&](double *p) { spOp->IIRHighShelfQ(0.2, 0.7, 1.0, p); }},
    };
    const std::vector<LD> vIn = Signal(300, 9);
    for (const auto &U : vUnity)
    {
        SCOPED_TRACE(U.first);
        U.second(dC);
        // Compares each numerator value with the denominator value three places on: b0 with a0, b1
        // with a1, b2 with a2.
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(dC[i], dC[i + 3], 1e-15 * std::fabs(dC[i + 3]));
        std::vector<double> v(vIn.begin(), vIn.end());
        spOp->IIRFilterBiquad(v.data(), 300);
        // Numerator and denominator differ by rounding at most, so the output follows the input
        // within a bound instead of exactly.
        for (int i = 0; i < 300; i++)
            ASSERT_NEAR(v[i], double(vIn[i]), 1e-13) << i;
    }
}

// Float and double forms of every design agree to float accuracy, and a
// null output is allowed.
TEST(clDSPOpIIRDesign, FloatFormsFollowDoubleForms)
{
    auto spOp = MakeIIRProbe();
    using Pair = std::function<void(double *, float *)>;
    // In each entry the float call comes last, so the filter left loaded is the float one; the
    // read-back below relies on that.
    const std::vector<std::pair<const char *, Pair>> vDesigns = {
        {"IIRLowpass", [&](double *d, float *f) { spOp->IIRLowpass(0.2, 0.9, d); spOp->IIRLowpass(0.2f, 0.9f, f); }},
        {"IIRHighpass", [&](double *d, float *f) { spOp->IIRHighpass(0.2, 0.9, d); spOp->IIRHighpass(0.2f, 0.9f, f); }},
        {"IIRBandpass", [&](double *d, float *f) { spOp->IIRBandpass(0.2, 1.2, d); spOp->IIRBandpass(0.2f, 1.2f, f); }},
        {"IIRBandpassQ", [&](double *d, float *f) { spOp->IIRBandpassQ(0.2, 1.2, d); spOp->IIRBandpassQ(0.2f, 1.2f, f); }},
        {"IIRAllpass", [&](double *d, float *f) { spOp->IIRAllpass(0.2, 1.2, d); spOp->IIRAllpass(0.2f, 1.2f, f); }},
        {"IIRNotch", [&](double *d, float *f) { spOp->IIRNotch(0.2, 0.5, d); spOp->IIRNotch(0.2f, 0.5f, f); }},
        {"IIRNotchQ", [&](double *d, float *f) { spOp->IIRNotchQ(0.2, 3.0, d); spOp->IIRNotchQ(0.2f, 3.0f, f); }},
        {"IIRPeaking", [&](double *d, float *f) { spOp->IIRPeaking(0.2, 1.0, 2.0, d); spOp->IIRPeaking(0.2f, 1.0f, 2.0f, f); }},
        {"IIRPeakingQ", [&](double *d, float *f) { spOp->IIRPeakingQ(0.2, 1.0, 0.5, d); spOp->IIRPeakingQ(0.2f, 1.0f, 0.5f, f); }},
        {"IIRLowShelf", [&](double *d, float *f) { spOp->IIRLowShelf(0.2, 0.5, 2.0, d); spOp->IIRLowShelf(0.2f, 0.5f, 2.0f, f); }},
        {"IIRLowShelfQ", [&](double *d, float *f) { spOp->IIRLowShelfQ(0.2, 0.7, 2.0, d); spOp->IIRLowShelfQ(0.2f, 0.7f, 2.0f, f); }},
        {"IIRHighShelf", [&](double *d, float *f) { spOp->IIRHighShelf(0.2, 0.5, 0.5, d); spOp->IIRHighShelf(0.2f, 0.5f, 0.5f, f); }},
        {"IIRHighShelfQ", [&](double *d, float *f) { spOp->IIRHighShelfQ(0.2, 0.7, 0.5, d); spOp->IIRHighShelfQ(0.2f, 0.7f, 0.5f, f); }},
    };
    for (const auto &D : vDesigns)
    {
        SCOPED_TRACE(D.first);
        double dC[6];
        float fC[6];
        D.second(dC, fC);
        // The 1 added to the magnitude keeps the bound useful for coefficients close to zero,
        // where a purely relative one would be too strict.
        for (int i = 0; i < 6; i++)
            EXPECT_NEAR(fC[i], dC[i], 2e-6 * (1.0 + std::fabs(dC[i]))) << i;
        // With null outputs the designs still load their sections; only the copy to the caller is
        // left out.
        D.second(nullptr, nullptr);
        // A float vector, to match the float filter loaded last.
        std::vector<float> vLoaded;
        int32_t lWidth, lSections;
        spOp->IIRGetCascade(vLoaded, &lWidth, &lSections);
        ASSERT_EQ(vLoaded.size(), 6u);
        for (int i = 0; i < 6; i++)
            EXPECT_NEAR(vLoaded[i], fC[i], 1e-6 * std::fabs(fC[i])) << i;
    }
}

// sox runs the same cookbook sections on its own: filtering a float WAV with
// our designs gives sox's output samples.
class clDSPOpIIRSox : public ::testing::Test
{
protected:
    static std::vector<uint8_t> ReadFile(const std::string &strPath)
    {
        return ReadFileBytes(strPath);
    }

    // The float samples of the "data" chunk of a RIFF WAVE file.
    static std::vector<float> WavFloats(const std::string &strPath)
    {
        const std::vector<uint8_t> vFile = ReadFile(strPath);
        // Skips the 12 bytes of the RIFF header: the tag, the file size and the WAVE tag.
        size_t uiPos = 12;
        while (uiPos + 8 <= vFile.size())
        {
            uint32_t uiSize;
            // Copied with memcpy because a chunk may start at an address not aligned for a 32-bit
            // value. The bytes are taken in host order, which on a little-endian machine is the
            // order of the file.
            std::memcpy(&uiSize, &vFile[uiPos + 4], 4);
            // A data chunk that claims more bytes than the file has left is not accepted, which
            // keeps the copy below inside vFile.
            if (std::memcmp(&vFile[uiPos], "data", 4) == 0 && uiPos + 8 + uiSize <= vFile.size())
            {
                std::vector<float> v(uiSize / 4);
                std::memcpy(v.data(), &vFile[uiPos + 8], v.size() * 4);
                return v;
            }
            // Chunks are padded to an even length and the padding is not counted in the size: a
            // chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
            uiPos += 8 + uiSize + (uiSize & 1);
        }
        // No usable data chunk gives an empty vector, which the size checks of the test then
        // report.
        return {};
    }

    static bool Run(const std::string &strCommand)
    {
        // True only if the command could be run and ended with status 0, so a machine without sox
        // fails here and not in the comparison.
        return std::system(strCommand.c_str()) == 0;
    }
};

TEST_F(clDSPOpIIRSox, DesignsMatchSoxEffects)
{
    constexpr double dRate = 48000.0;
    // A writable array and not a string literal, because mkdtemp replaces the X characters in
    // place.
    char cpDir[] = "/tmp/tviirXXXXXX";
    ASSERT_NE(mkdtemp(cpDir), nullptr);
    const std::string strDir = cpDir;
    const std::string strIn = strDir + "/in.wav";
    // A quarter of a second of mono noise at 48000 Hz makes the 12000 samples checked below. -D
    // turns dithering off.
    ASSERT_TRUE(Run("sox -n -D -r 48000 -c 1 -e floating-point -b 32 " + strIn +
                    " synth 0.25 whitenoise vol 0.2 2>/dev/null"));
    const std::vector<float> vIn = WavFloats(strIn);
    ASSERT_EQ(vIn.size(), 12000u);

    // Turns Hz into a fraction of Nyquist, the unit the designs expect: 1000 Hz becomes 2000 /
    // 48000, about 0.0417.
    auto F = [&](double dHz) { return 2.0 * dHz / dRate; };
    // The designs take a linear amplitude factor and sox takes dB: 6 dB becomes about 1.995.
    auto G = [](double dDB) { return std::pow(10.0, dDB / 20.0); };
    struct Case
    {
        const char *cpEffect;
        std::function<void(clDSPOp &)> Design;
    };
    // Each sox effect stands beside the design meant to equal it. The letter after the width tells
    // sox its kind: q for Q, o for octaves, s for slope, which decides between the plain and the Q
    // design. bandpass -c is the constant skirt form and so pairs with IIRBandpassQ.
    const std::vector<Case> vCases = {
        {"lowpass -2 1000 0.707q", [&](clDSPOp &Op) { Op.IIRLowpass(F(1000), 0.707, nullptr); }},
        {"highpass -2 3000 1.3q", [&](clDSPOp &Op) { Op.IIRHighpass(F(3000), 1.3, nullptr); }},
        {"equalizer 2000 1.5o 6", [&](clDSPOp &Op) { Op.IIRPeaking(F(2000), 1.5, G(6), nullptr); }},
        {"equalizer 500 2q -4", [&](clDSPOp &Op) { Op.IIRPeakingQ(F(500), 2.0, G(-4), nullptr); }},
        {"bass 5 200 0.5s", [&](clDSPOp &Op) { Op.IIRLowShelf(F(200), 0.5, G(5), nullptr); }},
        {"bass -6 300 0.7q", [&](clDSPOp &Op) { Op.IIRLowShelfQ(F(300), 0.7, G(-6), nullptr); }},
        {"treble -3 4000 0.8s", [&](clDSPOp &Op) { Op.IIRHighShelf(F(4000), 0.8, G(-3), nullptr); }},
        {"treble 4 6000 0.9q", [&](clDSPOp &Op) { Op.IIRHighShelfQ(F(6000), 0.9, G(4), nullptr); }},
        {"bandpass 1000 1o", [&](clDSPOp &Op) { Op.IIRBandpass(F(1000), 1.0, nullptr); }},
        {"bandpass -c 1500 2q", [&](clDSPOp &Op) { Op.IIRBandpassQ(F(1500), 2.0, nullptr); }},
        {"bandreject 1000 0.5o", [&](clDSPOp &Op) { Op.IIRNotch(F(1000), 0.5, nullptr); }},
        {"bandreject 2500 3q", [&](clDSPOp &Op) { Op.IIRNotchQ(F(2500), 3.0, nullptr); }},
        {"allpass 1000 0.7q", [&](clDSPOp &Op) { Op.IIRAllpass(F(1000), 0.7, nullptr); }},
    };
    auto spOp = MakeIIRProbe();
    for (size_t c = 0; c < vCases.size(); c++)
    {
        const Case &C = vCases[c];
        SCOPED_TRACE(C.cpEffect);
        const std::string strOut = strDir + "/out" + std::to_string(c) + ".wav";
        // Dithering is off here as well, since added noise would count as filter error.
        ASSERT_TRUE(Run("sox -D " + strIn + " -e floating-point -b 32 " + strOut + " " +
                        C.cpEffect + " 2>/dev/null"));
        const std::vector<float> vSox = WavFloats(strOut);
        ASSERT_EQ(vSox.size(), vIn.size());
        // Loading the design also clears the history, so both programs start the noise from rest.
        C.Design(*spOp);
        std::vector<double> v(vIn.begin(), vIn.end());
        // Our side filters in double and sox writes float samples, so the bound below has to leave
        // room for that rounding.
        spOp->IIRFilterBiquad(v.data(), static_cast<int32_t>(v.size()));
        double dMaxErr = 0.0, dMaxChange = 0.0;
        for (size_t i = 0; i < v.size(); i++)
        {
            dMaxErr = std::max(dMaxErr, std::fabs(v[i] - double(vSox[i])));
            // Measures how far sox moved the signal. Without it, an effect and a design that both
            // did nothing would agree perfectly and pass.
            dMaxChange = std::max(dMaxChange, std::fabs(double(vSox[i]) - double(vIn[i])));
        }
        EXPECT_LT(dMaxErr, 1e-6);
        EXPECT_GT(dMaxChange, 0.01);  // the effect did something
    }
    std::system(("rm -rf " + strDir).c_str());
}

}  // namespace
