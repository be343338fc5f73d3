// IIR filters of the vector-library variant: direct forms and cascades
// against a long double recursion of the difference equation normalised by
// a0, every filter operation of a precision on one state, block splits, the
// transposed delay line, resets and releases, refusals that keep the old
// filter, the biquad designs on the variant's cascade (also against sox),
// and the portable forms kept beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

using LD = long double;

std::unique_ptr<clDSPOp> MakeVariant()
{
    return MakeDSPOp(clDSPVariant::IPP);
}

// Uniform noise in [-0.5, 0.5), representable in float.
std::vector<LD> NoiseLD(size_t n, unsigned uSeed)
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated. Rounding to
    // float before widening means float, double and long double filters all see identical input,
    // and no input rounding enters the error.
    std::mt19937 Gen(uSeed);
    std::uniform_real_distribution<double> Dist(-0.5, 0.5);
    std::vector<LD> v(n);
    for (LD &x : v)
        x = LD(float(Dist(Gen)));
    return v;
}

std::vector<LD> Impulse(size_t n)
{
    std::vector<LD> v(n, 0.0L);
    // Needs n of at least 1, since the first element is written without a check.
    v[0] = 1.0L;
    return v;
}

// y[n] = (sum b_k x[n-k] - sum_{k >= 1} a_k y[n-k]) / a0.
std::vector<LD> DirectReference(const std::vector<LD> &vB, const std::vector<LD> &vA,
                                const std::vector<LD> &vX)
{
    // The recursion reads its own earlier outputs from vY, in long double throughout, so its
    // rounding error stays small beside that of the filter under test where long double is wider
    // than double.
    std::vector<LD> vY(vX.size());
    for (size_t n = 0; n < vX.size(); n++)
    {
        LD ldAcc = 0.0L;
        // The bound k <= n drops terms before the first sample, which amounts to starting from
        // zero history. References therefore match only a filter that has just been set up or
        // reset.
        for (size_t k = 0; k < vB.size() && k <= n; k++)
            ldAcc += vB[k] * vX[n - k];
        for (size_t k = 1; k < vA.size() && k <= n; k++)
            ldAcc -= vA[k] * vY[n - k];
        // With b = 0.5, 0.25 and a = 1, -0.6 an impulse gives y[0] = 0.5, y[1] = 0.25 + 0.6 * 0.5
        // = 0.55 and y[2] = 0.6 * 0.55 = 0.33. Dividing the whole sum by a0 makes a common factor
        // on all coefficients cancel.
        vY[n] = ldAcc / vA[0];
    }
    return vY;
}

// Sections b0 b1 b2 a0 a1 a2 one after another.
std::vector<LD> CascadeReference(const std::vector<LD> &vC, const std::vector<LD> &vX)
{
    std::vector<LD> v = vX;
    // Each section filters the complete output of the one before it, from zero history. Only whole
    // groups of six are used; a shorter remainder at the end is ignored.
    for (size_t s = 0; s + 6 <= vC.size(); s += 6)
        v = DirectReference({vC[s], vC[s + 1], vC[s + 2]}, {vC[s + 3], vC[s + 4], vC[s + 5]}, v);
    return v;
}

// Largest error relative to the largest reference value.
template <class T>
double RelError(const std::vector<T> &vGot, const std::vector<LD> &vRef)
{
    // The error is scaled by the peak of the whole reference, not sample by sample, so values near
    // zero in a decaying tail do not inflate it. vGot must be at least as long as vRef. An
    // all-zero reference would give 0 / 0, a NaN that fails EXPECT_LT.
    LD ldPeak = 0.0L, ldErr = 0.0L;
    for (size_t i = 0; i < vRef.size(); i++)
    {
        ldPeak = std::max(ldPeak, std::fabs(vRef[i]));
        ldErr = std::max(ldErr, std::fabs(LD(vGot[i]) - vRef[i]));
    }
    return double(ldErr / ldPeak);
}

template <class T>
std::vector<T> As(const std::vector<LD> &v)
{
    return std::vector<T>(v.begin(), v.end());
}

// The values as T holds them.
template <class T>
std::vector<LD> Rounded(const std::vector<LD> &v)
{
    // The round trip through T gives the reference exactly the coefficients the filter receives.
    // Without it the comparison would also measure coefficient rounding, which poles close to the
    // unit circle amplify.
    const std::vector<T> vT = As<T>(v);
    return std::vector<LD>(vT.begin(), vT.end());
}

// A stable section with poles r e^(+-i theta), times a0.
std::vector<LD> Section(LD r, LD ldTheta, LD b0, LD b1, LD b2, LD a0)
{
    // The denominator is 1 - 2 r cos(theta) z^-1 + r^2 z^-2, stable for r below 1. All six values
    // carry the factor a0, so the response is the same for any nonzero a0 and only the
    // normalisation is exercised.
    return {b0 * a0, b1 * a0, b2 * a0, a0, -2.0L * r * std::cos(ldTheta) * a0, r * r * a0};
}

std::vector<LD> PolyMul(const std::vector<LD> &vP, const std::vector<LD> &vQ)
{
    // Both inputs must be non-empty, or the size computation goes wrong. For example {1, 2} times
    // {1, 3} gives {1, 5, 6}.
    std::vector<LD> v(vP.size() + vQ.size() - 1, 0.0L);
    for (size_t i = 0; i < vP.size(); i++)
        for (size_t j = 0; j < vQ.size(); j++)
            v[i + j] += vP[i] * vQ[j];
    return v;
}

// A direct form b0..bN, a0..aN of the product of unit sections, scaled by a0.
std::vector<LD> DirectOf(const std::vector<std::vector<LD>> &vSections, LD a0)
{
    // Both polynomials start as the constant a0, so the scale reaches numerator and denominator
    // alike and cancels in the response. Each section raises the order by two: two sections give
    // order 4, five b values followed by five a values.
    std::vector<LD> vB = {a0}, vA = {a0};
    for (const auto &S : vSections)
    {
        vB = PolyMul(vB, {S[0], S[1], S[2]});
        vA = PolyMul(vA, {S[3], S[4], S[5]});
    }
    // Numerator and denominator go into one array, b first, which is the layout
    // IIRInitializeDirect is given: 2 * (order + 1) values.
    vB.insert(vB.end(), vA.begin(), vA.end());
    return vB;
}

std::vector<LD> Concat(const std::vector<std::vector<LD>> &vParts)
{
    std::vector<LD> v;
    for (const auto &P : vParts)
        v.insert(v.end(), P.begin(), P.end());
    return v;
}

// Width 6 sections as width 5: b0 b1 b2 -a1 -a2 of the normalised section.
std::vector<LD> Width5Of(const std::vector<LD> &vC)
{
    // Width 5 has no a0, so everything is divided by it first, and the feedback terms change sign
    // because they are added instead of subtracted. The section 2, 0, 0, 2, -1, 0 becomes 1, 0, 0,
    // 0.5, 0.
    std::vector<LD> v;
    for (size_t s = 0; s < vC.size(); s += 6)
        v.insert(v.end(), {vC[s] / vC[s + 3], vC[s + 1] / vC[s + 3], vC[s + 2] / vC[s + 3],
                           -vC[s + 4] / vC[s + 3], -vC[s + 5] / vC[s + 3]});
    return v;
}

std::vector<LD> Width6Of5(const std::vector<LD> &v5)
{
    // Undoes the sign change and puts a0 = 1 back, so that CascadeReference, which reads groups of
    // six, can check a width 5 filter against the very values it was loaded with.
    std::vector<LD> v;
    for (size_t s = 0; s < v5.size(); s += 5)
        v.insert(v.end(), {v5[s], v5[s + 1], v5[s + 2], 1.0L, -v5[s + 3], -v5[s + 4]});
    return v;
}

// The filter operations of precision T, each run on (dst, src, n).
template <class T>
struct Operation
{
    const char *cpName;
    std::function<void(clDSPOp &, T *, const T *, int32_t)> Run;
};

// The order of this list matters: tests pick entry 0 for the block IIRFilter and entry 3 for the
// block IIRFilterBiquad. Inserting or moving entries silently changes what those tests cover.
template <class T>
const std::vector<Operation<T>> &Operations()
{
    static const std::vector<Operation<T>> vOps = {
        {"IIRFilter d/s", [](clDSPOp &Op, T *d, const T *s, int32_t n) { Op.IIRFilter(d, s, n); }},
        {"IIRFilter in place",
         [](clDSPOp &Op, T *d, const T *s, int32_t n) {
             // The in-place call overwrites its input, so the source is first copied to the
             // destination. The count is clamped because std::copy must not get an end before its
             // start; the filter itself still receives the raw n.
             std::copy(s, s + std::max(n, 0), d);
             Op.IIRFilter(d, n);
         }},
        {"IIRFilter sample",
         [](clDSPOp &Op, T *d, const T *s, int32_t n) {
             // Feeding one sample per call checks that the state is carried between calls; a zero
             // or negative n makes no call at all.
             for (int32_t i = 0; i < n; i++)
                 d[i] = Op.IIRFilter(s[i]);
         }},
        {"IIRFilterBiquad d/s",
         [](clDSPOp &Op, T *d, const T *s, int32_t n) { Op.IIRFilterBiquad(d, s, n); }},
        {"IIRFilterBiquad in place",
         [](clDSPOp &Op, T *d, const T *s, int32_t n) {
             std::copy(s, s + std::max(n, 0), d);
             Op.IIRFilterBiquad(d, n);
         }},
    };
    return vOps;
}

template <class T>
std::vector<T> Run(clDSPOp &Op, const Operation<T> &O, const std::vector<LD> &vIn)
{
    const std::vector<T> vSrc = As<T>(vIn);
    // The fill value -7 lies outside the range of the inputs, so a sample the operation fails to
    // write stands out as a large error.
    std::vector<T> vDst(vIn.size(), T(-7));
    O.Run(Op, vDst.data(), vSrc.data(), int32_t(vIn.size()));
    return vDst;
}

template <class T>
class VariantIIR : public ::testing::Test
{
protected:
    // Selects the tolerance for the precision under test; the typed tests read it through
    // TestFixture.
    static constexpr bool bFloat = sizeof(T) == sizeof(float);
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(VariantIIR, Precisions);

// ---- Responses ----------------------------------------------------------------

// Direct forms of several orders, a0 other than 1 among them, against the
// recursion normalised by a0, for an impulse and for noise.
TYPED_TEST(VariantIIR, DirectFormsMatchNormalisedRecursion)
{
    using T = TypeParam;
    // These sections have a0 = 1 so that the factor passed to DirectOf is the only scale in the
    // product. Their pole radii run from 0.5 to 0.9, and the angles are spread over the band.
    const auto S1 = Section(0.9L, 0.4L, 0.3L, 0.2L, 0.1L, 1.0L);
    const auto S2 = Section(0.7L, 1.1L, 1.0L, -0.5L, 0.25L, 1.0L);
    const auto S3 = Section(0.6L, 2.0L, 0.5L, 0.5L, 0.0L, 1.0L);
    const auto S4 = Section(0.8L, 2.7L, 1.0L, 0.0L, -1.0L, 1.0L);
    const auto S5 = Section(0.5L, 0.1L, 0.2L, 0.3L, 0.4L, 1.0L);
    struct Case
    {
        // Each case has its own limits per precision, because rounding error in a direct form
        // grows with order as the poles become more sensitive to the coefficients.
        const char *cpName;
        std::vector<LD> vC;
        double dTolF, dTolD;
    };
    const std::vector<Case> vCases = {
        {"order 1", {0.5L, 0.25L, 1.0L, -0.6L}, 1e-6, 1e-15},
        {"order 2, a0 = 2", {0.2L, 0.4L, 0.2L, 2.0L, -1.2L, 0.5L}, 1e-6, 1e-15},
        {"order 3, a0 = -0.5",
         {-0.15L, 0.05L, -0.1L, 0.02L, -0.5L, 0.9L, -0.6L, 0.125L}, 2e-6, 1e-14},
        {"order 4, a0 = 3", DirectOf({S1, S2}, 3.0L), 1e-5, 1e-14},
        {"order 8, a0 = 0.75", DirectOf({S1, S2, S3, S4}, 0.75L), 2e-5, 5e-14},
        {"order 10, a0 = 1.5", DirectOf({S1, S2, S3, S4, S5}, 1.5L), 2e-5, 5e-14},
    };
    const std::vector<LD> vImpulse = Impulse(400), vNoise = NoiseLD(2000, 4);
    auto spOp = MakeVariant();
    for (const Case &C : vCases)
    {
        SCOPED_TRACE(C.cpName);
        // The coefficient list holds order + 1 values of b and as many of a, so 4 values mean
        // order 1 and 8 values mean order 3.
        const int32_t lOrder = int32_t(C.vC.size() / 2) - 1;
        const std::vector<LD> vC = Rounded<T>(C.vC);
        const std::vector<LD> vB(vC.begin(), vC.begin() + lOrder + 1);
        const std::vector<LD> vA(vC.begin() + lOrder + 1, vC.end());
        const double dTol = TestFixture::bFloat ? C.dTolF : C.dTolD;
        for (const std::vector<LD> *vpIn : {&vImpulse, &vNoise})
        {
            // The set-up is repeated for each input so that the noise run starts from zero history
            // like its reference, not from the tail of the impulse response.
            const std::vector<T> vT = As<T>(vC);
            spOp->IIRInitializeDirect(vT.data(), lOrder);
            const std::vector<T> vGot = Run(*spOp, Operations<T>()[0], *vpIn);
            EXPECT_LT(RelError(vGot, DirectReference(vB, vA, *vpIn)), dTol);
        }
    }
}

// Cascades of 1 to 7 sections as width 6 (a0 other than 1) and as width 5.
TYPED_TEST(VariantIIR, CascadesMatchReference)
{
    using T = TypeParam;
    // Pole radii rise from 0.55 to 0.91 over the seven sections. The a0 values alternate between
    // -1.25 and 1.5, 3.5, 5.5, so neighbouring sections differ in both sign and size of the
    // divisor, and using one section's a0 for another would show.
    std::vector<std::vector<LD>> vAll;
    for (int s = 0; s < 7; s++)
        vAll.push_back(Section(0.55L + 0.06L * s, 0.2L + 0.45L * s, 0.4L, -0.3L + 0.1L * s,
                               0.2L, s % 2 ? 0.5L + s : -1.25L));
    const std::vector<LD> vImpulse = Impulse(300), vNoise = NoiseLD(3000, 5);
    auto spOp = MakeVariant();
    for (int32_t lSections : {1, 2, 3, 4, 5, 7})
    {
        SCOPED_TRACE(lSections);
        const std::vector<LD> v6 = Rounded<T>(
            Concat(std::vector<std::vector<LD>>(vAll.begin(), vAll.begin() + lSections)));
        // The width 5 values are derived from the already rounded width 6 values and then rounded
        // again. The two layouts therefore describe slightly different filters, and each is
        // compared with a reference built from its own values.
        const std::vector<LD> v5 = Rounded<T>(Width5Of(v6));
        for (const std::vector<LD> *vpIn : {&vImpulse, &vNoise})
        {
            const std::vector<T> vT6 = As<T>(v6), vT5 = As<T>(v5);
            spOp->IIRInitializeCascade(vT6.data(), 6, lSections);
            const std::vector<T> vGot6 = Run(*spOp, Operations<T>()[3], *vpIn);
            spOp->IIRInitializeCascade(vT5.data(), 5, lSections);
            const std::vector<T> vGot5 = Run(*spOp, Operations<T>()[3], *vpIn);
            // Each section adds rounding error of its own, so the limit grows with the count:
            // seven sections in float are allowed 1.4e-5.
            const double dTol = (TestFixture::bFloat ? 2e-6 : 4e-15) * lSections;
            EXPECT_LT(RelError(vGot6, CascadeReference(v6, *vpIn)), dTol) << "width 6";
            EXPECT_LT(RelError(vGot5, CascadeReference(Width6Of5(v5), *vpIn)), dTol) << "width 5";
        }
    }
}

// The edge cases: y = x + 0.5 y(n-1) as width 5 (1, 0, 0, 0.5, 0) and as
// width 6 (1, 0, 0, 1, -0.5, 0) gives 1, 0.5, 0.25, ... exactly through
// every filter operation, and IIRReset starts the response again at 1.
TYPED_TEST(VariantIIR, HalvingRecursionThroughEveryOperation)
{
    using T = TypeParam;
    // Coefficients and outputs are powers of two, down to 2^-29, which float holds exactly. No
    // rounding can occur, so the test may demand equality where the others need a tolerance.
    const T t5[5] = {1, 0, 0, T(0.5), 0};
    const T t6[6] = {1, 0, 0, 1, T(-0.5), 0};
    auto spOp = MakeVariant();
    const std::vector<LD> vImpulse = Impulse(30);
    for (int iWidth : {5, 6})
    {
        for (const Operation<T> &O : Operations<T>())
        {
            SCOPED_TRACE(std::string(O.cpName) + " width " + std::to_string(iWidth));
            spOp->IIRInitializeCascade(iWidth == 5 ? t5 : t6, iWidth, 1);
            // The second pass depends on the IIRReset at the end of the first. A history left over
            // in double would make its first output 1 + 2^-30 instead of 1.
            for (int iPass = 0; iPass < 2; iPass++)
            {
                const std::vector<T> v = Run(*spOp, O, vImpulse);
                for (int n = 0; n < 30; n++)
                    ASSERT_EQ(v[n], std::ldexp(T(1), -n)) << "pass " << iPass << " n " << n;
                spOp->IIRReset();
            }
        }
    }
}

// One state per precision: any mix of the operations over random splits
// (empty blocks among them) gives the samples of one whole-block call, for a
// direct form and for a cascade.
TYPED_TEST(VariantIIR, EveryOperationContinuesOneState)
{
    using T = TypeParam;
    const std::vector<LD> vIn = NoiseLD(3000, 6);
    const std::vector<T> vSrc = As<T>(vIn);
    const auto S1 = Section(0.9L, 0.4L, 0.3L, 0.2L, 0.1L, 2.0L);
    const auto S2 = Section(0.7L, 1.1L, 1.0L, -0.5L, 0.25L, 0.5L);
    const auto S3 = Section(0.6L, 2.0L, 0.5L, 0.5L, 0.0L, 1.0L);
    // The a0 values 2 and 0.5 of the two sections cancel, so the leading denominator value is 1.5.
    // The product has order 4, as passed to the set-up below.
    const std::vector<T> vDirect = As<T>(DirectOf({S1, S2}, 1.5L));
    const std::vector<T> vCascade = As<T>(Concat({S1, S2, S3}));
    const std::vector<std::function<void(clDSPOp &)>> vSetUps = {
        [&](clDSPOp &Op) { Op.IIRInitializeDirect(vDirect.data(), 4); },
        [&](clDSPOp &Op) { Op.IIRInitializeCascade(vCascade.data(), 6, 3); },
    };
    auto spOp = MakeVariant();
    std::mt19937 Gen(17);
    for (size_t f = 0; f < vSetUps.size(); f++)
    {
        SCOPED_TRACE(f == 0 ? "direct form" : "cascade");
        vSetUps[f](*spOp);
        // The expected samples come from the same object in one call, not from the long double
        // reference. This allows an exact comparison: the block, in-place and sample paths must
        // produce identical rounding, not merely close results.
        std::vector<T> vWhole(vSrc.size());
        spOp->IIRFilter(vWhole.data(), vSrc.data(), int32_t(vSrc.size()));
        for (int iTrial = 0; iTrial < 3; iTrial++)
        {
            // A fresh set-up on the first trial, IIRReset on the others.
            if (iTrial == 0)
                vSetUps[f](*spOp);
            else
                spOp->IIRReset();
            std::vector<T> vSplit(vSrc.size(), T(-7));
            size_t uiPos = 0;
            while (uiPos < vSrc.size())
            {
                // Block lengths run from 0 to 89, cut to what is left. A length of 0 leaves the
                // position unchanged and the loop draws again, which checks that an empty call in
                // mid-stream does not disturb the state.
                const size_t uiLen = std::min<size_t>(Gen() % 90, vSrc.size() - uiPos);
                // The operation changes from block to block, so IIRFilter and IIRFilterBiquad must
                // share one history. With separate histories the first switch between them would
                // give different samples.
                const Operation<T> &O = Operations<T>()[Gen() % Operations<T>().size()];
                O.Run(*spOp, vSplit.data() + uiPos, vSrc.data() + uiPos, int32_t(uiLen));
                uiPos += uiLen;
            }
            EXPECT_EQ(vSplit, vWhole) << "trial " << iTrial;
        }
    }
}

// ---- Delay line ---------------------------------------------------------------

// A loaded delay line gives the next outputs of the transposed direct form
// II, y = b0 x + d0, d_k = b_(k+1) x - a_(k+1) y + d_(k+1) (normalised by
// a0; per section for a cascade), and read back gives the line it reaches.
TYPED_TEST(VariantIIR, DelayLineIsTransposedDirectFormState)
{
    using T = TypeParam;
    struct Case
    {
        const char *cpName;
        bool bCascade;
        std::vector<LD> vC;
        std::vector<LD> vLine;
    };
    const std::vector<Case> vCases = {
        {"direct order 3, a0 = 2", false,
         {1.0L, -0.5L, 0.25L, 0.75L, 2.0L, -0.5L, 0.25L, -0.125L}, {0.5L, -0.25L, 1.0L}},
        {"cascade of 2, a0 = 4 and 0.5", true,
         {2.0L, 1.0L, -1.0L, 4.0L, -1.0L, 0.5L, 0.25L, 0.5L, 0.125L, 0.5L, 0.25L, -0.125L},
         {0.5L, -1.0L, 0.25L, 2.0L}},
    };
    const std::vector<LD> vX = {0.5L, -1.0L, 0.0L, 0.25L, 0.0L, 0.0L, 1.0L, 0.0L};
    auto spOp = MakeVariant();
    for (const Case &C : vCases)
    {
        SCOPED_TRACE(C.cpName);
        // The expected samples and line, section by section.
        std::vector<std::vector<LD>> vParts;
        // A direct form is treated as a single part of any order and a cascade as parts of order
        // 2, so one loop below can model both.
        if (C.bCascade)
            for (size_t s = 0; s < C.vC.size(); s += 6)
                vParts.emplace_back(C.vC.begin() + s, C.vC.begin() + s + 6);
        else
            vParts.push_back(C.vC);
        // vY holds the signal as it passes through the parts, ending as the expected output, while
        // vLine is updated in place and ends as the expected delay line.
        std::vector<LD> vY = vX, vLine = C.vLine;
        size_t uiLine = 0;
        for (const auto &P : vParts)
        {
            // A part of 8 values has order 3, one of 6 values has order 2. Its a0 sits right after
            // the order + 1 values of b.
            const size_t uiN = P.size() / 2 - 1;
            const LD a0 = P[uiN + 1];
            LD *ldpD = vLine.data() + uiLine;
            for (LD &v : vY)
            {
                // For the direct case the first step is y = 1 / 2 * 0.5 + 0.5 = 0.75. The first
                // delay value then becomes -0.25 * 0.5 + 0.25 * 0.75 - 0.25 = -0.1875.
                const LD x = v, y = P[0] / a0 * x + ldpD[0];
                // Going upwards matters: each value is computed from its successor before that
                // successor is overwritten. The last one has no successor and adds zero.
                for (size_t k = 0; k < uiN; k++)
                    ldpD[k] = P[k + 1] / a0 * x - P[uiN + 2 + k] / a0 * y + (k + 1 < uiN ? ldpD[k + 1] : 0.0L);
                v = y;
            }
            // The line stores the parts one after another, two values per cascade section, so the
            // next part starts where this one ended.
            uiLine += uiN;
        }

        const std::vector<T> vT = As<T>(C.vC), vLoad = As<T>(C.vLine);
        if (C.bCascade)
            spOp->IIRInitializeCascade(vT.data(), 6, int32_t(vParts.size()));
        else
            spOp->IIRInitializeDirect(vT.data(), int32_t(C.vLine.size()));
        std::vector<T> vZero(vLoad.size(), T(0));
        spOp->IIRGetDelayLine(vZero.data());
        EXPECT_EQ(vZero, std::vector<T>(vLoad.size(), T(0)));
        // The line is loaded after the set-up, because a set-up leaves the filter with a zero
        // line.
        spOp->IIRSetDelayLine(vLoad.data());
        std::vector<T> vGot = As<T>(vX);
        spOp->IIRFilter(vGot.data(), int32_t(vGot.size()));
        const double dTol = TestFixture::bFloat ? 1e-6 : 1e-15;
        EXPECT_LT(RelError(vGot, vY), dTol);
        std::vector<T> vBack(vLoad.size());
        spOp->IIRGetDelayLine(vBack.data());
        // Comparing the line after the last sample checks that reading returns the live state in
        // the same order and scaling as loading, not just the values stored earlier.
        EXPECT_LT(RelError(vBack, vLine), dTol);
    }
}

// A line read out mid-stream and loaded into a fresh set-up continues the
// filter exactly.
TYPED_TEST(VariantIIR, DelayLineRoundTripContinuesFilter)
{
    using T = TypeParam;
    const auto S1 = Section(0.9L, 0.4L, 0.3L, 0.2L, 0.1L, 2.0L);
    const auto S2 = Section(0.7L, 1.1L, 1.0L, -0.5L, 0.25L, 0.5L);
    const std::vector<T> vDirect = As<T>(DirectOf({S1, S2}, 1.5L));
    const std::vector<T> vCascade = As<T>(Width5Of(Concat({S1, S2})));
    const std::vector<std::function<void(clDSPOp &)>> vSetUps = {
        [&](clDSPOp &Op) { Op.IIRInitializeDirect(vDirect.data(), 4); },
        [&](clDSPOp &Op) { Op.IIRInitializeCascade(vCascade.data(), 5, 2); },
    };
    const std::vector<T> vIn = As<T>(NoiseLD(500, 8));
    for (const auto &SetUp : vSetUps)
    {
        auto spOp = MakeVariant();
        SetUp(*spOp);
        std::vector<T> vFirst(vIn.begin(), vIn.begin() + 200), vRest(vIn.begin() + 200, vIn.end());
        spOp->IIRFilter(vFirst.data(), 200);
        // Both set-ups have four state values: order 4 for the direct form, two sections of two
        // for the cascade.
        std::vector<T> vLine(4);
        spOp->IIRGetDelayLine(vLine.data());
        // The remaining input is copied before filtering so that both objects receive the same 300
        // samples.
        std::vector<T> vExpected = vRest;
        spOp->IIRFilter(vExpected.data(), 300);

        // The second object has seen none of the first 200 samples. Exact equality shows that
        // coefficients and delay line together are the complete state, with nothing lost in
        // reading or loading.
        auto spOther = MakeVariant();
        SetUp(*spOther);
        spOther->IIRSetDelayLine(vLine.data());
        spOther->IIRFilter(vRest.data(), 300);
        EXPECT_EQ(vRest, vExpected);
    }
}

// ---- Failures -----------------------------------------------------------------

// Every refused set-up, and every call on the wrong precision, leaves the
// running filter as it was: the variant's samples go on, and the portable
// state still holds the old cascade.
TYPED_TEST(VariantIIR, RefusalsKeepTheRunningFilter)
{
    using T = TypeParam;
    using U = std::conditional_t<std::is_same_v<T, float>, double, float>;  // other precision
    const T tNaN = std::numeric_limits<T>::quiet_NaN();
    const T tInf = std::numeric_limits<T>::infinity();
    const T tMax = std::numeric_limits<T>::max();
    // The cases with a huge order or section count also pass these 12 values, so the size must be
    // refused before coefficients are read, or the read would run far past the array.
    static const T tAny[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    const T tZeroA0[4] = {1, 1, 0, T(0.5)};
    const T tNotFinite[4] = {1, tNaN, 1, T(0.5)};
    const T tInfinite[6] = {1, 0, 0, 1, tInf, 0};
    // Both values are finite and a0 is not zero, yet the quotient overflows to infinity in either
    // precision. The check therefore has to look at the normalised coefficients, not only at the
    // given ones.
    const T tOverflow[4] = {tMax, 0, T(1e-30), 0};
    // The zero a0 is at index 9, in the second section. The first section is valid, so a check
    // that stopped there, or a set-up that stored sections while checking, would be caught.
    const T tSecondA0Zero[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    const T t5NaN[5] = {1, 0, 0, tNaN, 0};
    // The message tells which stage refused: a bad order or section count gives the size text,
    // while a bad width, a zero a0 or a non-finite coefficient gives the initialisation text.
    const char *cpSize = "Failed to get buffer size!";
    const char *cpInit = "IIR initialization failed!";
    const char *cpProcess = "IIR process failed!";
    U uBuf[4] = {};
    struct Case
    {
        const char *cpWhat;
        std::function<void(clDSPOp &)> Call;
        const char *cpText;
    };
    const std::vector<Case> vCases = {
        {"order 0", [&](clDSPOp &Op) { Op.IIRInitializeDirect(tAny, 0); }, cpSize},
        {"order -1", [&](clDSPOp &Op) { Op.IIRInitializeDirect(tAny, -1); }, cpSize},
        {"order past 2^31 bytes", [&](clDSPOp &Op) { Op.IIRInitializeDirect(tAny, 300000000); }, cpSize},
        {"direct a0 = 0", [&](clDSPOp &Op) { Op.IIRInitializeDirect(tZeroA0, 1); }, cpInit},
        {"direct NaN", [&](clDSPOp &Op) { Op.IIRInitializeDirect(tNotFinite, 1); }, cpInit},
        {"direct b / a0 overflows", [&](clDSPOp &Op) { Op.IIRInitializeDirect(tOverflow, 1); }, cpInit},
        {"0 sections", [&](clDSPOp &Op) { Op.IIRInitializeCascade(tAny, 6, 0); }, cpSize},
        {"-2 sections width 5", [&](clDSPOp &Op) { Op.IIRInitializeCascade(tAny, 5, -2); }, cpSize},
        {"sections past 2^31 bytes", [&](clDSPOp &Op) { Op.IIRInitializeCascade(tAny, 6, 100000000); }, cpSize},
        {"width 4", [&](clDSPOp &Op) { Op.IIRInitializeCascade(tAny, 4, 1); }, cpInit},
        {"width 7", [&](clDSPOp &Op) { Op.IIRInitializeCascade(tAny, 7, 1); }, cpInit},
        {"width 0", [&](clDSPOp &Op) { Op.IIRInitializeCascade(tAny, 0, 2); }, cpInit},
        {"second section a0 = 0", [&](clDSPOp &Op) { Op.IIRInitializeCascade(tSecondA0Zero, 6, 2); }, cpInit},
        {"width 6 infinite", [&](clDSPOp &Op) { Op.IIRInitializeCascade(tInfinite, 6, 1); }, cpInit},
        {"width 5 NaN", [&](clDSPOp &Op) { Op.IIRInitializeCascade(t5NaN, 5, 1); }, cpInit},
        {"other precision block", [&](clDSPOp &Op) { Op.IIRFilter(uBuf, uBuf, 2); }, cpProcess},
        {"other precision in place", [&](clDSPOp &Op) { Op.IIRFilter(uBuf, 2); }, cpProcess},
        {"other precision sample", [&](clDSPOp &Op) { Op.IIRFilter(U(1)); }, cpProcess},
        {"other precision biquad", [&](clDSPOp &Op) { Op.IIRFilterBiquad(uBuf, 1); }, cpProcess},
        {"other precision get", [&](clDSPOp &Op) { Op.IIRGetDelayLine(uBuf); }, "IIR get delay line failed!"},
        {"other precision set", [&](clDSPOp &Op) { Op.IIRSetDelayLine(uBuf); }, "IIR set delay line failed!"},
        {"get into null", [&](clDSPOp &Op) { Op.IIRGetDelayLine(static_cast<T *>(nullptr)); },
         "IIR get delay line failed!"},
        {"set from null", [&](clDSPOp &Op) { Op.IIRSetDelayLine(static_cast<const T *>(nullptr)); },
         "IIR set delay line failed!"},
    };
    const std::vector<T> vC = As<T>(Concat({Section(0.8L, 0.5L, 0.2L, 0.1L, 0.3L, 2.0L),
                                             Section(0.6L, 1.5L, 1.0L, 0.0L, -1.0L, 0.5L)}));
    const std::vector<T> vIn = As<T>(NoiseLD(200, 9));
    // This object runs all 200 samples without interruption and provides the expected output for
    // every case.
    auto spRef = MakeVariant();
    spRef->IIRInitializeCascade(vC.data(), 6, 2);
    std::vector<T> vRef = vIn;
    spRef->IIRFilter(vRef.data(), 200);
    for (const Case &C : vCases)
    {
        SCOPED_TRACE(C.cpWhat);
        auto spOp = MakeVariant();
        spOp->IIRInitializeCascade(vC.data(), 6, 2);
        std::vector<T> v = vIn;
        // The refused call comes after 100 samples, when the history is not zero. If it cleared or
        // replaced anything, the samples from 100 onwards would differ from the uninterrupted run.
        spOp->IIRFilter(v.data(), 100);
        ExpectMessage<std::runtime_error>([&] { C.Call(*spOp); }, C.cpText);
        spOp->IIRFilterBiquad(v.data() + 100, 100);
        EXPECT_EQ(v, vRef);
        std::vector<T> vLoaded;
        int32_t lWidth = 0, lSections = 0;
        spOp->IIRGetCascade(vLoaded, &lWidth, &lSections);
        EXPECT_EQ(lWidth, 6);
        EXPECT_EQ(lSections, 2);
        // Reading the cascade back checks the second copy of the filter: a refused set-up must not
        // have changed the coefficients held there either.
        EXPECT_EQ(vLoaded, vC);
    }
}

// Without a set-up, and after IIRFree, every filter and delay-line access
// throws, while counts of 0 or below, IIRReset and IIRFree return quietly.
TEST(VariantIIRState, NoStateThrowsButEmptyCallsReturn)
{
    auto spOp = MakeVariant();
    double dV[2] = {1.0, 2.0};
    float fV[2] = {1.0f, 2.0f};
    // Run once before any set-up and once after IIRFree, so both situations must behave alike. It
    // touches both precisions, since each has its own way to fail.
    auto CheckNoState = [&]() {
        ExpectMessage<std::runtime_error>([&] { spOp->IIRFilter(dV, dV, 2); }, "IIR process failed!");
        ExpectMessage<std::runtime_error>([&] { spOp->IIRFilter(fV, 2); }, "IIR process failed!");
        ExpectMessage<std::runtime_error>([&] { spOp->IIRFilter(1.0); }, "IIR process failed!");
        ExpectMessage<std::runtime_error>([&] { spOp->IIRFilter(1.0f); }, "IIR process failed!");
        ExpectMessage<std::runtime_error>([&] { spOp->IIRFilterBiquad(dV, 1); }, "IIR process failed!");
        ExpectMessage<std::runtime_error>([&] { spOp->IIRFilterBiquad(fV, fV, 1); }, "IIR process failed!");
        ExpectMessage<std::runtime_error>([&] { spOp->IIRGetDelayLine(dV); }, "IIR get delay line failed!");
        ExpectMessage<std::runtime_error>([&] { spOp->IIRSetDelayLine(fV); }, "IIR set delay line failed!");
        spOp->IIRFilter(dV, dV, 0);
        spOp->IIRFilter(fV, -3);
        spOp->IIRFilterBiquad(dV, 0);
        spOp->IIRFilterBiquad(fV, fV, -1);
        spOp->IIRReset();
        // The arrays were passed to throwing calls as well as to empty ones, so this also shows
        // that a refused call did not write its first sample.
        EXPECT_EQ(dV[0], 1.0);
        EXPECT_EQ(fV[0], 1.0f);
    };
    CheckNoState();
    const double dC[6] = {1, 0, 0, 1, -0.5, 0};
    spOp->IIRInitializeCascade(dC, 6, 1);
    // Proves that a filter was really running, so the errors after IIRFree come from the release
    // and not from a set-up that never took effect.
    EXPECT_EQ(spOp->IIRFilter(1.0), 1.0);
    spOp->IIRFree();
    CheckNoState();
    spOp->IIRFree();
    std::vector<double> vLoaded;
    // The counts start at -1 so that the expected 0 can only come from the call itself.
    int32_t lWidth = -1, lSections = -1;
    spOp->IIRGetCascade(vLoaded, &lWidth, &lSections);
    EXPECT_EQ(lSections, 0);
    EXPECT_TRUE(vLoaded.empty());
}

// ---- Designs and portable forms -------------------------------------------------

// A design loads the variant's cascade: the direct-form IIRFilter, which the
// portable object keeps apart from cascades, runs it, with the section
// normalised by a0, and its delay line has two values.
TYPED_TEST(VariantIIR, DesignsRunOnTheVariantCascade)
{
    using T = TypeParam;
    const std::vector<LD> vIn = NoiseLD(2000, 10);
    auto spOp = MakeVariant();
    // Each design call both loads the filter and hands back its six coefficients, from which the
    // reference is built. The test thus checks that the running filter is the one reported, not
    // that the design formula is right; the sox comparison covers that.
    const std::vector<std::function<void(T *)>> vDesigns = {
        [&](T *tpC) { spOp->IIRLowpass(T(0.1), T(0.8), tpC); },
        [&](T *tpC) { spOp->IIRPeakingQ(T(0.3), T(2.0), T(2.5), tpC); },
        [&](T *tpC) { spOp->IIRHighShelf(T(0.4), T(0.7), T(0.5), tpC); },
    };
    for (size_t d = 0; d < vDesigns.size(); d++)
    {
        SCOPED_TRACE(d);
        T tC[6];
        vDesigns[d](tC);
        const std::vector<LD> vC(tC, tC + 6);
        // With a0 equal to 1 a missing normalisation would go unnoticed, so the test insists on
        // another value.
        EXPECT_NE(vC[3], 1.0L);
        const std::vector<T> vGot = Run(*spOp, Operations<T>()[0], vIn);
        EXPECT_LT(RelError(vGot, CascadeReference(vC, vIn)), TestFixture::bFloat ? 2e-6 : 1e-14);
        // The array has room for exactly the two values of one section, and 9 marks an entry that
        // was not written.
        T tLine[2] = {T(9), T(9)};
        spOp->IIRGetDelayLine(tLine);
        EXPECT_NE(tLine[0], T(9));
    }
}

// sox runs the same cookbook sections: its output for a noise file matches
// the variant's filter of our designs.
TEST(VariantIIRSox, DesignsMatchSox)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char cpDir[] = "/tmp/tvvariirXXXXXX";
    ASSERT_NE(mkdtemp(cpDir), nullptr);
    const std::string strDir = cpDir;
    // A file that cannot be opened gives an empty vector, which the size assertions after each
    // read then report.
    auto ReadRaw = [](const std::string &strPath) {
        std::vector<float> v;
        if (FILE *fp = std::fopen(strPath.c_str(), "rb"))
        {
            float fBuf[1024];
            size_t uiGot;
            while ((uiGot = std::fread(fBuf, sizeof(float), 1024, fp)) > 0)
                v.insert(v.end(), fBuf, fBuf + uiGot);
            std::fclose(fp);
        }
        return v;
    };
    // Raw files have no header, so format, rate and channel count must be given for each input and
    // output.
    const std::string strRaw = "-t f32 -r 48000 -c 1 ";
    const std::string strIn = strDir + "/in.f32";
    // A quarter of a second at 48000 Hz gives the 12000 samples expected below. The noise is read
    // back from the file, so the comparison does not depend on which noise sox generated; -D
    // switches off dither, which would add noise of its own.
    ASSERT_EQ(std::system(("sox -n -D " + strRaw + strIn +
                           " synth 0.25 whitenoise vol 0.2 2>/dev/null").c_str()), 0);
    const std::vector<float> vIn = ReadRaw(strIn);
    ASSERT_EQ(vIn.size(), 12000u);
    struct Case
    {
        const char *cpEffect;
        std::function<void(clDSPOp &)> Design;
    };
    // The designs take the frequency relative to half the sample rate, so 1000 Hz becomes 1000 /
    // 24000 = 2000 / 48000. The gain is a linear amplitude: -5 dB is 10^(-5 / 20), about 0.562.
    // Passing nullptr loads the filter without returning coefficients.
    const std::vector<Case> vCases = {
        {"lowpass -2 1000 0.707q", [](clDSPOp &Op) { Op.IIRLowpass(2000.0 / 48000, 0.707, nullptr); }},
        {"equalizer 3000 1.2q -5",
         [](clDSPOp &Op) { Op.IIRPeakingQ(6000.0 / 48000, 1.2, std::pow(10.0, -5.0 / 20), nullptr); }},
    };
    auto spOp = MakeVariant();
    for (const Case &C : vCases)
    {
        SCOPED_TRACE(C.cpEffect);
        const std::string strOut = strDir + "/out.f32";
        ASSERT_EQ(std::system(("sox -D " + strRaw + strIn + " " + strRaw + strOut + " " +
                               C.cpEffect + " 2>/dev/null").c_str()), 0);
        const std::vector<float> vSox = ReadRaw(strOut);
        ASSERT_EQ(vSox.size(), vIn.size());
        C.Design(*spOp);
        // Our side filters in double while sox writes float, so the limit of 1e-6 leaves room for
        // the rounding in its output file.
        std::vector<double> v(vIn.begin(), vIn.end());
        spOp->IIRFilter(v.data(), int32_t(v.size()));
        // dMaxChange guards against an empty success: if the effect left the noise almost
        // unchanged, a filter that did nothing could pass too. The change must therefore exceed
        // 0.01, ten thousand times the allowed error.
        double dMaxErr = 0.0, dMaxChange = 0.0;
        for (size_t i = 0; i < v.size(); i++)
        {
            dMaxErr = std::max(dMaxErr, std::fabs(v[i] - double(vSox[i])));
            dMaxChange = std::max(dMaxChange, std::fabs(double(vSox[i]) - double(vIn[i])));
        }
        EXPECT_LT(dMaxErr, 1e-6);
        EXPECT_GT(dMaxChange, 0.01);
    }
    std::system(("rm -rf " + strDir).c_str());
}

// The portable forms kept by the variant run the portable state its set-ups
// fill: IIRFilterBiquadExt filters the cascade that was set up, on its own
// histories, and IIRGetCascade returns it.
TYPED_TEST(VariantIIR, PortableFormsRunTheirOwnState)
{
    using T = TypeParam;
    const std::vector<LD> vIn = NoiseLD(1000, 11);
    const std::vector<T> vSrc = As<T>(vIn);
    const std::vector<LD> vC = Rounded<T>(Concat({Section(0.8L, 0.5L, 0.2L, 0.1L, 0.3L, 2.0L),
                                                  Section(0.6L, 1.5L, 1.0L, 0.0L, -1.0L, 0.5L)}));
    const std::vector<T> vCT = As<T>(vC);
    const double dTol = TestFixture::bFloat ? 4e-6 : 1e-14;
    auto spOp = MakeVariant();
    // This one set-up fills both the variant's state and the portable one.
    spOp->IIRInitializeCascade(vCT.data(), 6, 2);
    std::vector<T> vVariant = vSrc, vPortable = vSrc;
    spOp->IIRFilter(vVariant.data(), 1000);
    // The variant has already filtered 1000 samples here. The portable result still has to match a
    // reference that starts from zero history, which fails if the two forms share their histories.
    spOp->IIRFilterBiquadExt(vPortable.data(), 1000);
    const std::vector<LD> vRef = CascadeReference(vC, vIn);
    EXPECT_LT(RelError(vVariant, vRef), dTol);
    EXPECT_LT(RelError(vPortable, vRef), dTol);
    std::vector<T> vLoaded;
    int32_t lWidth = 0, lSections = 0;
    spOp->IIRGetCascade(vLoaded, &lWidth, &lSections);
    EXPECT_EQ(lWidth, 6);
    EXPECT_EQ(lSections, 2);
    // The returned coefficients may differ by a few units of rounding, as they would after
    // dividing by a0 and multiplying back. The limit scales with each value, so a zero coefficient
    // must come back as exactly zero.
    for (size_t i = 0; i < vLoaded.size(); i++)
        EXPECT_NEAR(LD(vLoaded[i]), vC[i], 4 * std::numeric_limits<T>::epsilon() * std::fabs(vC[i]));

}

// IIRFilterExt on float samples runs the portable direct form that the
// double set-up fills (a0 = 1, where the multiplier and the normalised
// readings agree), beside the variant's IIRFilter on the same set-up.
TEST(VariantIIRState, ExtendedDirectFormRunsPortableState)
{
    const std::vector<LD> vIn = NoiseLD(1000, 12);
    // One section with factor 1 gives b0 b1 b2 1 a1 a2, a direct form of order 2.
    const std::vector<double> vC = As<double>(DirectOf({Section(0.9L, 0.4L, 0.3L, 0.2L, 0.1L, 1.0L)}, 1.0L));
    const std::vector<LD> vCL(vC.begin(), vC.end());
    const std::vector<LD> vRef = DirectReference({vCL[0], vCL[1], vCL[2]}, {vCL[3], vCL[4], vCL[5]}, vIn);
    auto spOp = MakeVariant();
    spOp->IIRInitializeDirect(vC.data(), 2);
    const std::vector<float> vF = As<float>(vIn);
    // The samples are float although the set-up was double, so the result is held to a float
    // limit, while the double run below is held to 1e-14.
    std::vector<float> vExt(1000);
    spOp->IIRFilterExt(vExt.data(), vF.data(), 1000);
    EXPECT_LT(RelError(vExt, vRef), 1e-6);
    const std::vector<double> vD = As<double>(vIn);
    std::vector<double> vOwn(1000);
    spOp->IIRFilter(vOwn.data(), vD.data(), 1000);
    EXPECT_LT(RelError(vOwn, vRef), 1e-14);
}

}  // namespace

namespace
{

// An extended-precision set-up replaces the filter: the double and float
// filters then have no state of their own, as on the portable object.
TEST(VariantIIRState, ExtendedSetUpDropsTheOtherStates)
{
    auto spOp = MakeVariant();
    const double dC[6] = {1, 0, 0, 1, -0.5, 0};
    const float fC[6] = {1, 0, 0, 1, -0.5f, 0};
    // All four coefficient arrays describe the same recursion, y = x + 0.5 y(n-1), as a
    // first-order direct form or as one section.
    const long double ldDirect[4] = {1, 0, 1, -0.5L};
    const long double ldCascade[6] = {1, 0, 0, 1, -0.5L, 0};
    // The loop covers all pairs: an even iForm first loads a double cascade, an odd one a float
    // cascade, and then 0 and 1 replace it with an extended direct form, 2 and 3 with an extended
    // cascade.
    for (int iForm = 0; iForm < 4; iForm++)
    {
        SCOPED_TRACE(iForm);
        if (iForm % 2)
            spOp->IIRInitializeCascade(fC, 6, 1);
        else
            spOp->IIRInitializeCascade(dC, 6, 1);
        if (iForm < 2)
            spOp->IIRInitializeDirect(ldDirect, 1);
        else
            spOp->IIRInitializeCascade(ldCascade, 6, 1);
        // Both precisions are tried each time, so neither the filter loaded just before nor one
        // from an earlier round may survive the extended set-up.
        ExpectMessage<std::runtime_error>([&] { spOp->IIRFilter(1.0); }, "IIR process failed!");
        ExpectMessage<std::runtime_error>([&] { spOp->IIRFilter(1.0f); }, "IIR process failed!");
        long double ldV[3] = {1, 0, 0};
        // The extended cascade runs on the portable state.
        spOp->IIRFilterBiquad(ldV, 3);
        // Only the cascade forms have their output checked: the impulse 1, 0, 0 must give 0.5 and
        // 0.25 after the first sample. For the direct forms the call just has to return.
        if (iForm >= 2)
        {
            EXPECT_EQ(ldV[1], 0.5L);
            EXPECT_EQ(ldV[2], 0.25L);
        }
    }
}

}  // namespace
