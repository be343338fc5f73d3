/*
 * Checks the signal operations of clDSPOp: polar conversion, levels, correlation, rate changes,
 * sine generation, interleaving and re-blocking. Results are compared with hand-worked tables, the
 * maths library or long double references, and bit for bit wherever two routes have to agree
 * exactly. The parameterised tests share a fixture that owns one operation object, and template
 * helpers repeat a check in double and float. The sine generator and ReBuffer() keep state between
 * calls, so their tests depend on call order and build new objects where a known start is needed.
 * The last tests derive from clDSPOp, to read the buffer positions and to count calls that arrive
 * through virtual functions.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

// Fed to the double calls as a phase and used as the expected phase. It is the double next to pi,
// not pi itself, so its sine is about 1.2e-16 rather than 0.
constexpr double dPiRef = 3.14159265358979323846;

// Relative tolerance of a few ulps of the element type, absolute near 0.
template <class T>
void ExpectClose(double dRef, T tGot, double dUlps = 4.0)
{
    // The epsilon belongs to the type under test, not to the double reference, so one table serves
    // both precisions with a tolerance that fits each.
    const double dEps = std::numeric_limits<T>::epsilon();
    // NaN and infinity need their own branches: a difference with NaN never passes a tolerance,
    // and an infinite reference would make the tolerance infinite too. Infinity is compared
    // exactly, so its sign counts.
    if (std::isnan(dRef))
    {
        EXPECT_TRUE(std::isnan(tGot));
        return;
    }
    if (std::isinf(dRef))
    {
        EXPECT_EQ(dRef, static_cast<double>(tGot));
        return;
    }
    // The 1e-3 keeps the tolerance above 0 for a zero reference. In double a reference of 5 allows
    // about 4.4e-15, while a reference of 0 allows only 4 * 2.2e-16 * 1e-3, about 8.9e-19.
    EXPECT_NEAR(static_cast<double>(tGot), dRef, dUlps * dEps * (std::fabs(dRef) + 1e-3))
        << "reference " << dRef;
}

// GoogleTest builds a new fixture object for each test, so the sine phase that one test advances
// does not reach the next.
class clDSPOpSignalTest : public clDSPLevelTest
{
protected:
    std::unique_ptr<clDSPOp> spDSP = MakeDSPOp(clDSPVariant::Portable);
};

// ---- Cartesian and polar forms -------------------------------------------

struct PolarCase
{
    // Input vector first, then the magnitude and the phase in radians expected for it.
    double dRe, dIm, dMagn, dPhase;
};

// The phase covers (-pi, pi]: the negative real axis gives +pi because its imaginary part is +0,
// and the zero vector gives phase 0. The 1e20 row has squares of 1e40, beyond the float range of
// about 3.4e38, so a float magnitude taken from plain squares would come out infinite.
const PolarCase PolarCases[] = {
    {3, 4, 5, 0.9272952180016122},
    {1, 0, 1, 0},
    {0, 1, 1, dPiRef / 2},
    {-1, 0, 1, dPiRef},
    {0, -1, 1, -dPiRef / 2},
    {0, 0, 0, 0},
    {1e20, 1e20, 1.4142135623730951e20, dPiRef / 4},
};

// Runs the four Cartesian-to-polar layouts of one precision on the same
// values and checks every one against the table.
template <class T, class C>
void CheckCartToPolarLayouts(clDSPOp &DSP)
{
    const int32_t n = static_cast<int32_t>(std::size(PolarCases));
    std::vector<C> sSrc(n);
    std::vector<T> tRe(n), tIm(n);
    for (int32_t i = 0; i < n; i++)
    {
        // Narrowing to T happens once, here. The split arrays are then filled from the narrowed
        // pair, so all layouts start from identical bits.
        sSrc[i] = C{static_cast<T>(PolarCases[i].dRe), static_cast<T>(PolarCases[i].dIm)};
        tRe[i] = sSrc[i].R;
        tIm[i] = sSrc[i].I;
    }
    std::vector<C> sInPlace = sSrc, sPairs(n);
    std::vector<T> tMagn(n), tPhase(n), tMagnSplit(n), tPhaseSplit(n);
    DSP.CartToPolar(sInPlace.data(), n);
    DSP.CartToPolar(sPairs.data(), sSrc.data(), n);
    DSP.CartToPolar(tMagn.data(), tPhase.data(), sSrc.data(), n);
    // The separate split form has to run before the next call, which overwrites tRe and tIm with
    // magnitude and phase.
    DSP.CartToPolar(tMagnSplit.data(), tPhaseSplit.data(), tRe.data(), tIm.data(), n);
    // Split form written over its own sources.
    DSP.CartToPolar(tRe.data(), tIm.data(), tRe.data(), tIm.data(), n);
    for (int32_t i = 0; i < n; i++)
    {
        SCOPED_TRACE(i);
        // Only the pair form is held against the table. The other layouts are tied to it bit for
        // bit below, which is stricter than giving each one its own tolerance.
        ExpectClose<T>(PolarCases[i].dMagn, sPairs[i].R);
        ExpectClose<T>(PolarCases[i].dPhase, sPairs[i].I);
        for (const auto &[tM, tP] : {std::pair{sInPlace[i].R, sInPlace[i].I},
                                     std::pair{tMagn[i], tPhase[i]},
                                     std::pair{tMagnSplit[i], tPhaseSplit[i]},
                                     std::pair{tRe[i], tIm[i]}})
        {
            EXPECT_TRUE(SameBits(tM, sPairs[i].R));
            EXPECT_TRUE(SameBits(tP, sPairs[i].I));
        }
    }
}

TEST_P(clDSPOpSignalTest, CartToPolarTableInEveryLayout)
{
    CheckCartToPolarLayouts<double, CplxD>(*spDSP);
    CheckCartToPolarLayouts<float, CplxF>(*spDSP);
    // Squaring 1e200 would overflow even double, so the magnitude has to be formed without plain
    // squares. There is no float counterpart because float cannot hold the input.
    CplxD sHuge{1e200, 1e200};
    spDSP->CartToPolar(&sHuge, 1);
    ExpectClose<double>(1.4142135623730951e200, sHuge.R);
}

// Cartesian to polar and back restores random vectors in all four layouts,
// and each layout's polar values match the maths library's.
template <class T, class C>
void CheckRoundTrips(clDSPOp &DSP, int32_t n)
{
    // Seeding with the length makes a failing run repeatable and gives each length its own data.
    std::mt19937 Gen(static_cast<uint32_t>(n));
    std::uniform_real_distribution<T> Dist(T(-100), T(100));
    std::vector<C> sSrc(n);
    std::vector<T> tRe(n), tIm(n);
    for (int32_t i = 0; i < n; i++)
    {
        sSrc[i] = C{Dist(Gen), Dist(Gen)};
        tRe[i] = sSrc[i].R;
        tIm[i] = sSrc[i].I;
    }
    std::vector<C> sInPlace = sSrc, sPairs(n), sBack(n), sFromArrays(n);
    // The split arrays are copies because both directions are run in place on them.
    std::vector<T> tMagn(n), tPhase(n), tSplitRe = tRe, tSplitIm = tIm;
    DSP.CartToPolar(sInPlace.data(), n);
    DSP.CartToPolar(sPairs.data(), sSrc.data(), n);
    DSP.CartToPolar(tMagn.data(), tPhase.data(), sSrc.data(), n);
    DSP.CartToPolar(tSplitRe.data(), tSplitIm.data(), tSplitRe.data(), tSplitIm.data(), n);
    for (int32_t i = 0; i < n; i++)
    {
        // The reference is computed in double even for float data, so its own rounding is
        // negligible against the float tolerance.
        ExpectClose<T>(std::hypot(double(sSrc[i].R), double(sSrc[i].I)), sPairs[i].R);
        ExpectClose<T>(std::atan2(double(sSrc[i].I), double(sSrc[i].R)), sPairs[i].I);
    }
    // From here the polar values are turned back, again in place for sInPlace and the split
    // arrays. The polar checks above must therefore come first, and sSrc stays untouched as the
    // reference.
    DSP.PolarToCart(sInPlace.data(), n);
    DSP.PolarToCart(sBack.data(), sPairs.data(), n);
    DSP.PolarToCart(sFromArrays.data(), tMagn.data(), tPhase.data(), n);
    DSP.PolarToCart(tSplitRe.data(), tSplitIm.data(), tSplitRe.data(), tSplitIm.data(), n);
    // An absolute bound scaled by 100, the largest component size. An error in the phase shifts a
    // component in proportion to the magnitude, so a small component of a long vector cannot keep
    // its own relative accuracy. This gives about 1.4e-12 in double and 7.6e-4 in float.
    const double dTol = 64 * std::numeric_limits<T>::epsilon() * 100;
    for (int32_t i = 0; i < n; i++)
    {
        SCOPED_TRACE(i);
        for (const auto &[tR, tI] :
             {std::pair{sInPlace[i].R, sInPlace[i].I}, std::pair{sBack[i].R, sBack[i].I},
              std::pair{sFromArrays[i].R, sFromArrays[i].I},
              std::pair{tSplitRe[i], tSplitIm[i]}})
        {
            EXPECT_NEAR(tR, sSrc[i].R, dTol);
            EXPECT_NEAR(tI, sSrc[i].I, dTol);
        }
        // The in-place form writes what the pair form writes.
        EXPECT_TRUE(SameBits(sInPlace[i].R, sBack[i].R));
        EXPECT_TRUE(SameBits(sInPlace[i].I, sBack[i].I));
    }
}

TEST_P(clDSPOpSignalTest, PolarRoundTripsInEveryLayout)
{
    for (int32_t n : {1, 3, 17, 1000})
    {
        SCOPED_TRACE(n);
        CheckRoundTrips<double, CplxD>(*spDSP, n);
        CheckRoundTrips<float, CplxF>(*spDSP, n);
    }
}

TEST_P(clDSPOpSignalTest, PolarToCartEdges)
{
    // (magnitude, phase) -> (re, im) against the maths library.
    const CplxD Cases[] = {{2, dPiRef / 2}, {2, dPiRef}, {-1, 0}, {1, 2 * dPiRef + 0.5}};
    // The cases include a negative magnitude, which has to come out as a plain product (-1 at
    // phase 0 gives re = -1), and a phase beyond a full turn.
    for (const CplxD &Case : Cases)
    {
        CplxD sD = Case;
        CplxF sF{float(Case.R), float(Case.I)};
        spDSP->PolarToCart(&sD, 1);
        spDSP->PolarToCart(&sF, 1);
        // Near zero this check is sharp: 2 * cos(dPiRef / 2) is about 1.2e-16 and the tolerance
        // about 8.9e-19, so a result rounded to 0 would fail.
        ExpectClose<double>(Case.R * std::cos(Case.I), sD.R);
        ExpectClose<double>(Case.R * std::sin(Case.I), sD.I);
        // The float reference uses the narrowed phase, because float(pi / 2) is about 4.4e-8 away
        // from the double value and that input error does not belong to the conversion.
        EXPECT_NEAR(sF.R, float(Case.R) * std::cos(float(Case.I)), 4e-7);
        EXPECT_NEAR(sF.I, float(Case.R) * std::sin(float(Case.I)), 4e-7);
    }
    // 2 sin(pi) is tiny but not zero.
    CplxD sHalf{2, dPiRef};
    spDSP->PolarToCart(&sHalf, 1);
    ExpectClose<double>(-2.0, sHalf.R);
    EXPECT_NE(sHalf.I, 0.0);
    EXPECT_LT(std::fabs(sHalf.I), 1e-15);
}

TEST_P(clDSPOpSignalTest, EmptyCountsTouchNothing)
{
    // Distinct start values make a stray write visible in the checks after the loop.
    CplxD sD[2] = {{3, 4}, {5, 6}};
    double dA[2] = {7, 8}, dB[2] = {9, 10};
    // A negative count has to behave like 0, not wrap into a huge unsigned length.
    for (int32_t n : {0, -3})
    {
        spDSP->CartToPolar(sD, n);
        spDSP->CartToPolar(dA, dB, sD, n);
        spDSP->CartToPolar(dA, dB, dA, dB, n);
        spDSP->PolarToCart(sD, n);
        spDSP->PolarToCart(sD, dA, dB, n);
        spDSP->Magnitude(dA, sD, n);
        spDSP->MagnitudeDB(dA, sD, n);
        spDSP->Phase(dA, sD, n);
        spDSP->MagnitudePhaseDB(dA, dB, sD, n);
        spDSP->Decimate(dA, dB, 1, n);
        spDSP->Interpolate(dA, dB, 1, n);
        // For Resample() the destination count comes before the source, so here the output is
        // empty while the source still has two samples.
        spDSP->Resample(dA, n, dB, 2);
        spDSP->Average(dA, dB, dB, n);
        spDSP->SineGenerate(dA, 0.25, n);
        spDSP->Interleave(dA, dB, 0, 1, n);
        spDSP->Deinterleave(dA, dB, 0, 1, n);
    }
    EXPECT_EQ(sD[0].R, 3);
    EXPECT_EQ(sD[1].I, 6);
    EXPECT_EQ(dA[0], 7);
    EXPECT_EQ(dA[1], 8);
    EXPECT_EQ(dB[0], 9);
    // An empty sum is 0, unlike RMS(), Variance() and CorrCoef(), which give NaN for an empty
    // block.
    EXPECT_EQ(spDSP->Energy(dA, 0), 0);
}

// ---- Magnitude, phase, decibels ------------------------------------------------

TEST_P(clDSPOpSignalTest, MagnitudePhaseAndDecibels)
{
    struct Case
    {
        double dRe, dIm, dDB, dPhase;
    };
    // Decibels are 20 log10 of the magnitude: 3 + 4i has magnitude 5, hence 13.979. Zero gives
    // minus infinity here, whereas PeakLevelDB() has a floor. In the 3e30 row the squares exceed
    // the float range, yet the float level must still be 613.98.
    const Case Cases[] = {
        {3, 4, 13.979400086720377, 0.9272952180016122},
        {1, 0, 0, 0},
        {1, 1, 3.010299956639812, dPiRef / 4},
        {-1, 0, 0, dPiRef},
        {0, -1, 0, -dPiRef / 2},
        {0, 0, -std::numeric_limits<double>::infinity(), 0},
        {3e30, 4e30, 613.9794000867204, 0.9272952180016122},
    };
    const int32_t n = static_cast<int32_t>(std::size(Cases));
    std::vector<CplxD> sD(n);
    std::vector<CplxF> sF(n);
    for (int32_t i = 0; i < n; i++)
    {
        sD[i] = {Cases[i].dRe, Cases[i].dIm};
        sF[i] = {float(Cases[i].dRe), float(Cases[i].dIm)};
    }
    std::vector<double> dMagn(n), dDB(n), dPhase(n), dDB2(n), dPhase2(n);
    std::vector<float> fMagn(n), fDB(n), fPhase(n), fDB2(n), fPhase2(n);
    spDSP->Magnitude(dMagn.data(), sD.data(), n);
    spDSP->MagnitudeDB(dDB.data(), sD.data(), n);
    spDSP->Phase(dPhase.data(), sD.data(), n);
    spDSP->MagnitudePhaseDB(dDB2.data(), dPhase2.data(), sD.data(), n);
    spDSP->Magnitude(fMagn.data(), sF.data(), n);
    spDSP->MagnitudeDB(fDB.data(), sF.data(), n);
    spDSP->Phase(fPhase.data(), sF.data(), n);
    spDSP->MagnitudePhaseDB(fDB2.data(), fPhase2.data(), sF.data(), n);
    for (int32_t i = 0; i < n; i++)
    {
        SCOPED_TRACE(i);
        const double dRef = std::hypot(Cases[i].dRe, Cases[i].dIm);
        ExpectClose<double>(dRef, dMagn[i]);
        ExpectClose<float>(dRef, fMagn[i]);
        // The decibel values get 64 ulps instead of 4, since they pass through a logarithm and a
        // scaling on top of the magnitude.
        ExpectClose<double>(Cases[i].dDB, dDB[i], 64);
        ExpectClose<float>(Cases[i].dDB, fDB[i], 64);
        ExpectClose<double>(Cases[i].dPhase, dPhase[i]);
        ExpectClose<float>(Cases[i].dPhase, fPhase[i]);
        // The combined form must return the same bits as the two separate calls, so callers can
        // swap one for the other without changing results.
        EXPECT_TRUE(SameBits(dDB[i], dDB2[i]));
        EXPECT_TRUE(SameBits(dPhase[i], dPhase2[i]));
        EXPECT_TRUE(SameBits(fDB[i], fDB2[i]));
        EXPECT_TRUE(SameBits(fPhase[i], fPhase2[i]));
    }
    CplxD sHuge{1e200, 1e200};
    // With a count of 1 only dMagn[0] is replaced, which is why the vector can be reused once the
    // loop has checked it.
    spDSP->Magnitude(dMagn.data(), &sHuge, 1);
    ExpectClose<double>(1.4142135623730951e200, dMagn[0]);

    const double dE[] = {1, 2, 3};
    const float fE[] = {1, 2, 3};
    // 1 + 4 + 9 = 14 is exact in both precisions, so equality is fair.
    EXPECT_EQ(spDSP->Energy(dE, 3), 14.0);
    EXPECT_EQ(spDSP->Energy(fE, 3), 14.0f);
}

// ---- Correlation -----------------------------------------------------------------

TEST_P(clDSPOpSignalTest, CorrCoefTable)
{
    struct Case
    {
        std::vector<double> X, Y;
        double dCoef;
    };
    // The coefficient is sum(xy) / sqrt(sum(xx) * sum(yy)) without removing the means. For {1, 2,
    // 3} and {11, 12, 13} that is 74 / sqrt(14 * 434), about 0.949, where a mean-free coefficient
    // would be 1. A block of zeros or an empty block leads to 0 / 0 and so NaN.
    const Case Cases[] = {
        {{1, 2, 3}, {1, 2, 3}, 1},
        {{1, 2, 3}, {-1, -2, -3}, -1},
        {{1, 0}, {0, 1}, 0},
        {{1, 1}, {1, 2}, 3 / std::sqrt(10.0)},
        {{1, 2, 3}, {11, 12, 13}, 74 / std::sqrt(14.0 * 434.0)},
        {{1, 2, 3}, {0, 0, 0}, dNaN},
        {{}, {}, dNaN},
    };
    for (const Case &C : Cases)
    {
        const int32_t n = static_cast<int32_t>(C.X.size());
        std::vector<float> fX(C.X.begin(), C.X.end()), fY(C.Y.begin(), C.Y.end());
        ExpectClose<double>(C.dCoef, spDSP->CorrCoef(C.X.data(), C.Y.data(), n));
        ExpectClose<float>(C.dCoef, spDSP->CorrCoef(fX.data(), fY.data(), n));
    }
    // The float energies overflow: sqrt(inf) below gives 0.
    const float fBig = 1e10f;
    const double dBig = 1e10;
    // Each energy is 1e20, which float holds, but their product of 1e40 does not fit and becomes
    // infinite, so the quotient is 0. Double holds 1e40 and gives exactly 1.
    EXPECT_EQ(spDSP->CorrCoef(&fBig, &fBig, 1), 0.0f);
    EXPECT_EQ(spDSP->CorrCoef(&dBig, &dBig, 1), 1.0);

    const double dX[] = {1, 2, 3, 4}, dY[] = {0, 1, 2, 3};
    // Lag 1 pairs x[i] with y[i + 1], so {1, 2, 3} meets {1, 2, 3}. A lag equal to the length
    // leaves no pairs, which gives NaN like an empty CorrCoef().
    ExpectClose<double>(1, spDSP->CrossCorr(dX, dY, 1, 4));
    EXPECT_TRUE(std::isnan(spDSP->CrossCorr(dX, dY, 4, 4)));
}

// Same coefficients with one and with LargeTeam() OpenMP threads, each
// equal to the one-lag form, on long random vectors.
template <class T>
void CheckDelCrossCorr(clDSPOp &DSP)
{
    const int32_t n = 5000;
    std::mt19937 Gen(7);
    std::uniform_real_distribution<T> Dist(T(-1), T(1));
    std::vector<T> tX(n), tY(n);
    for (int32_t i = 0; i < n; i++)
    {
        tX[i] = Dist(Gen);
        // Half of y is x delayed by three samples and half is fresh noise of the same spread.
        // Adding n before the modulo keeps the index non-negative for the first samples: i = 0
        // reads x[4997].
        tY[i] = T(0.5) * tX[(i + n - 3) % n] + T(0.5) * Dist(Gen);
    }
    // The lags wrap and so arrive unsorted: l = 94 gives 4982 and l = 95 gives 5035 % 5010 = 25.
    // Results must follow the order of this list.
    std::vector<int32_t> lDelays;
    for (int32_t l = 0; l < 97; l++)
        lDelays.push_back((l * 53) % (n + 10));
    const int32_t m = static_cast<int32_t>(lDelays.size());
    // The -7 fill lies outside the range of a correlation, so a coefficient that was never written
    // fails the comparison with the one-lag form.
    std::vector<T> tOne(m, T(-7)), tLarge(m, T(-7));
    // The team size is a setting that outlives this function, so it is saved here and restored
    // after both runs to leave later tests unaffected.
    const int iThreads = omp_get_max_threads();
    omp_set_num_threads(1);
    DSP.DelCrossCorr(tOne.data(), tX.data(), tY.data(), n, lDelays.data(), m);
    omp_set_num_threads(LargeTeam());
    DSP.DelCrossCorr(tLarge.data(), tX.data(), tY.data(), n, lDelays.data(), m);
    omp_set_num_threads(iThreads);
    for (int32_t k = 0; k < m; k++)
    {
        SCOPED_TRACE(lDelays[k]);
        // Bit equality means that neither the team size nor the batch form may change the order in
        // which one coefficient is summed.
        EXPECT_TRUE(SameBits(tOne[k], tLarge[k]));
        const T tRef = DSP.CrossCorr(tX.data(), tY.data(), lDelays[k], n);
        EXPECT_TRUE(SameBits(tRef, tOne[k]));
        if (lDelays[k] >= n)
        {
            EXPECT_TRUE(std::isnan(tOne[k]));
        }
    }
    // Lag 3 is where y follows x: about 1/sqrt(2).
    const T tLag3 = DSP.CrossCorr(tX.data(), tY.data(), 3, n);
    // Signal and noise have equal variance, so the coefficient is 0.5 / sqrt(0.25 + 0.25), about
    // 0.7071. The margin of 0.03 covers the scatter of a 5000-sample block.
    EXPECT_NEAR(tLag3, 0.7071, 0.03);
    // No lags: nothing written.
    DSP.DelCrossCorr(tOne.data(), tX.data(), tY.data(), n, lDelays.data(), 0);
    EXPECT_TRUE(SameBits(tOne[0], tLarge[0]));
}

TEST_P(clDSPOpSignalTest, DelCrossCorrIndependentOfThreadCount)
{
    CheckDelCrossCorr<double>(*spDSP);
    CheckDelCrossCorr<float>(*spDSP);
}

// ---- Rate changes ----------------------------------------------------------------

enum class RateOp
{
    Decimate,
    DecimateAvg,
    Interpolate,
    InterpolateLinear,
    InterpolateHold,
    Resample,
    ResampleAvg
};

// One table row. Expected also fixes how many samples the operation may write, because the
// destination buffer is sized from it.
struct RateCase
{
    RateOp eOp;
    std::vector<double> Src;
    int32_t lArg;  // factor, or destination count for the resamplers
    std::vector<double> Expected;
};

// Runs one row in precision T and returns the whole buffer, including the guard elements behind
// the expected output.
template <class T>
std::vector<T> RunRate(clDSPOp &DSP, const RateCase &C)
{
    const std::vector<T> Src(C.Src.begin(), C.Src.end());
    const int32_t n = static_cast<int32_t>(Src.size());
    // Four extra elements filled with -99 catch a write past the end, and also give rows with an
    // empty result something to check.
    std::vector<T> Dst(C.Expected.size() + 4, T(-99));
    // There is no default branch: a new RateOp needs its own case here, otherwise the buffer comes
    // back with nothing but the -99 fill.
    switch (C.eOp)
    {
        case RateOp::Decimate: DSP.Decimate(Dst.data(), Src.data(), C.lArg, n); break;
        case RateOp::DecimateAvg: DSP.DecimateAvg(Dst.data(), Src.data(), C.lArg, n); break;
        case RateOp::Interpolate: DSP.Interpolate(Dst.data(), Src.data(), C.lArg, n); break;
        case RateOp::InterpolateLinear:
            DSP.InterpolateLinear(Dst.data(), Src.data(), C.lArg, n);
            break;
        case RateOp::InterpolateHold:
            DSP.InterpolateHold(Dst.data(), Src.data(), C.lArg, n);
            break;
        case RateOp::Resample: DSP.Resample(Dst.data(), C.lArg, Src.data(), n); break;
        case RateOp::ResampleAvg: DSP.ResampleAvg(Dst.data(), C.lArg, Src.data(), n); break;
    }
    return Dst;
}

// Decimation drops a partial last group: ten samples by 3 give three. Linear interpolation
// continues the last slope past the final sample, so {0, 3} by 3 ends in 4, 5. Resample() takes
// the source sample nearest to i * source / destination, halves upwards, held at the last one: two
// samples to four give positions 0, 0.5, 1, 1.5 and so 1, 2, 2, 2.
TEST_P(clDSPOpSignalTest, RateChangeTables)
{
    // a, b, c, ... stand for 1, 2, 3, ...
    const RateCase Cases[] = {
        {RateOp::Decimate, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, {0, 3, 6}},
        {RateOp::Decimate, {1, 2}, 3, {}},
        {RateOp::DecimateAvg, {1, 2, 3, 4, 5, 6, 7}, 3, {2, 5}},
        {RateOp::Interpolate, {1, 2}, 3, {1, 0, 0, 2, 0, 0}},
        {RateOp::Interpolate, {1, 2}, 1, {1, 2}},
        {RateOp::InterpolateLinear, {0, 3}, 3, {0, 1, 2, 3, 4, 5}},
        {RateOp::InterpolateLinear, {1, 2, 4}, 2, {1, 1.5, 2, 3, 4, 5}},
        {RateOp::InterpolateHold, {1, 2}, 3, {1, 1, 1, 2, 2, 2}},
        {RateOp::InterpolateHold, {1, 2}, 0, {}},
        {RateOp::Resample, {1, 2, 3}, 2, {1, 3}},
        {RateOp::Resample, {1, 2}, 4, {1, 2, 2, 2}},
        {RateOp::Resample, {1, 2, 3, 4, 5}, 3, {1, 3, 4}},
        {RateOp::Resample, {1, 2, 3, 4}, 6, {1, 2, 2, 3, 4, 4}},
        {RateOp::Resample, {1, 2}, 0, {}},
        {RateOp::ResampleAvg, {1, 2, 3}, 3, {1, 2, 3}},
        {RateOp::ResampleAvg, {1, 2, 3, 4}, 2, {1.5, 3}},
        {RateOp::ResampleAvg, {1, 2, 3, 4, 5, 6}, 4, {1.5, 3, 4.5, 6}},
        {RateOp::ResampleAvg, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, {2, 5.5, 8.5}},
        {RateOp::ResampleAvg, {0, 10, 20}, 4, {0, 17.5, 20, 20}},
        {RateOp::ResampleAvg, {1, 2}, 0, {}},
    };
    for (size_t c = 0; c < std::size(Cases); c++)
    {
        SCOPED_TRACE(c);
        const RateCase &C = Cases[c];
        const std::vector<double> dGot = RunRate<double>(*spDSP, C);
        const std::vector<float> fGot = RunRate<float>(*spDSP, C);
        for (size_t i = 0; i < dGot.size(); i++)
        {
            // Behind the expected output the guard value must still be there.
            const double dWant = i < C.Expected.size() ? C.Expected[i] : -99.0;
            EXPECT_NEAR(dGot[i], dWant, 1e-12) << "at " << i;
            EXPECT_NEAR(fGot[i], dWant, 1e-5) << "at " << i;
        }
    }
}

TEST_P(clDSPOpSignalTest, RateChangesMoveBitPatterns)
{
    // Negative zero, NaN, infinity and the smallest subnormal are values that arithmetic could
    // alter or that == cannot judge. These operations only move samples, so the bits must survive.
    const double dSrc[] = {-0.0, dNaN, std::numeric_limits<double>::infinity(), 4.9e-324};
    double dDst[12];
    spDSP->Interpolate(dDst, dSrc, 3, 4);
    for (int32_t i = 0; i < 4; i++)
    {
        EXPECT_TRUE(SameBits(dDst[3 * i], dSrc[i]));
        EXPECT_TRUE(SameBits(dDst[3 * i + 1], 0.0));
    }
    // Factor 1 and equal counts turn the operations into plain copies. They share dDst in separate
    // ranges: 0 to 3, 4 to 7 and 8 to 10.
    spDSP->Decimate(dDst, dSrc, 1, 4);
    spDSP->Resample(dDst + 4, 4, dSrc, 4);
    spDSP->InterpolateHold(dDst + 8, dSrc + 1, 1, 3);
    for (int32_t i = 0; i < 4; i++)
    {
        EXPECT_TRUE(SameBits(dDst[i], dSrc[i]));
        EXPECT_TRUE(SameBits(dDst[4 + i], dSrc[i]));
    }
    EXPECT_TRUE(SameBits(dDst[8], dSrc[1]));
}

// ---- Levels and the sine generator ------------------------------------------------

TEST_P(clDSPOpSignalTest, RmsAndVariance)
{
    const double dA[] = {3, 4};
    EXPECT_DOUBLE_EQ(spDSP->RMS(dA, 2), std::sqrt(12.5));
    // An odd count of alternating signs has a mean of 1/37, but the mean square is exactly 1, so
    // RMS() must not remove the mean.
    std::vector<float> fAlt(37);
    for (size_t i = 0; i < fAlt.size(); i++)
        fAlt[i] = i % 2 ? -1.0f : 1.0f;
    EXPECT_EQ(spDSP->RMS(fAlt.data(), 37), 1.0f);
    EXPECT_TRUE(std::isnan(spDSP->RMS(dA, 0)));

    const double dV[] = {1, 2, 3, 4};
    const float fV[] = {1, 2, 3, 4};
    double dVar = 0, dMean = 0;
    float fVar = 0, fMean = 0;
    // The squared deviations from 2.5 add up to 5 and are divided by the count of 4, giving 1.25.
    // Dividing by n - 1 would give 1.667. The value is returned and also stored through the first
    // pointer.
    EXPECT_EQ(spDSP->Variance(&dVar, &dMean, dV, 4), 1.25);
    EXPECT_EQ(dVar, 1.25);
    EXPECT_EQ(dMean, 2.5);
    EXPECT_EQ(spDSP->Variance(&fVar, &fMean, fV, 4), 1.25f);
    EXPECT_EQ(fMean, 2.5f);
    // Either output pointer may be null when the caller only wants the return value.
    EXPECT_EQ(spDSP->Variance(nullptr, nullptr, dV, 4), 1.25);
    const double dFlat[] = {2, 2, 2};
    EXPECT_EQ(spDSP->Variance(nullptr, &dMean, dFlat, 3), 0.0);
    EXPECT_EQ(dMean, 2.0);
    // An empty block has to overwrite both outputs with NaN, so earlier results such as 1.25 and 2
    // cannot be mistaken for new ones.
    EXPECT_TRUE(std::isnan(spDSP->Variance(&dVar, &dMean, dV, 0)));
    EXPECT_TRUE(std::isnan(dVar));
    EXPECT_TRUE(std::isnan(dMean));

    // Long random block against a long double reference.
    std::mt19937 Gen(3);
    std::normal_distribution<double> Dist(0.3, 2.0);
    std::vector<double> dLong(10007);
    long double ldSum = 0, ldSq = 0;
    for (double &d : dLong)
    {
        d = Dist(Gen);
        ldSum += d;
        ldSq += static_cast<long double>(d) * d;
    }
    // The reference works in two passes, mean first and deviations after it, so it avoids
    // subtracting two large, nearly equal sums.
    const long double ldMean = ldSum / dLong.size();
    long double ldDev = 0;
    for (double d : dLong)
        ldDev += (d - ldMean) * (d - ldMean);
    const int32_t n = static_cast<int32_t>(dLong.size());
    EXPECT_NEAR(spDSP->RMS(dLong.data(), n), std::sqrt(double(ldSq / n)), 1e-12);
    EXPECT_NEAR(spDSP->Variance(nullptr, &dMean, dLong.data(), n), double(ldDev / n), 1e-11);
    EXPECT_NEAR(dMean, double(ldMean), 1e-13);
}

// A sine of amplitude A over whole periods reads A / sqrt(2) RMS.
TEST_P(clDSPOpSignalTest, SineRmsIsAmplitudeOverRootTwo)
{
    for (double dAmp : {1.0, 0.5, 1e-3})
    {
        std::vector<double> dTone(4096);
        std::vector<float> fTone(4096);
        // A rate of 1/32 advances the phase by pi / 32 per sample, so 4096 samples hold 64 whole
        // periods. Over whole periods the RMS does not depend on the start phase, which matters
        // because the object carries its phase from one amplitude to the next.
        spDSP->SineGenerate(dTone.data(), 1.0 / 32, 4096);  // 64 samples a period
        spDSP->SineGenerate(fTone.data(), 1.0f / 32, 4096);
        for (size_t i = 0; i < dTone.size(); i++)
        {
            // The generator has unit amplitude, so the level is applied afterwards.
            dTone[i] *= dAmp;
            fTone[i] *= float(dAmp);
        }
        EXPECT_NEAR(spDSP->RMS(dTone.data(), 4096), dAmp / std::sqrt(2.0), dAmp * 1e-12);
        EXPECT_NEAR(spDSP->RMS(fTone.data(), 4096), dAmp / std::sqrt(2.0), dAmp * 1e-5);
    }
}

TEST_P(clDSPOpSignalTest, PeakLevelTable)
{
    struct Case
    {
        std::vector<double> Src;
        double dDouble, dFloat;  // expected dB per precision
    };
    const double dTwoM52 = std::ldexp(1.0, -52), dTwoM23 = std::ldexp(1.0, -23);
    // The floor depends on the precision: a peak below the type's epsilon reads -386 dB, and a
    // peak equal to it is still measured. So 1e-7 gives -140 in double but -386 in float, where
    // the limit is about 1.19e-7. The peak is taken by absolute value, and NaN samples are passed
    // over.
    const Case Cases[] = {
        {{0.5, -1.0}, 0, 0},
        {{-0.1, 0.05}, -20, -20},
        {{0, 0, 0}, -386, -386},
        {{-0.0}, -386, -386},
        {{1e-17}, -386, -386},
        {{dTwoM52}, 20 * std::log10(dTwoM52), -386},
        {{1e-7}, -140, -386},
        {{dTwoM23}, 20 * std::log10(dTwoM23), 20 * std::log10(dTwoM23)},
        {{1e-5, -3e-6}, -100, -100},
        {{dNaN, 0.25, dNaN}, 20 * std::log10(0.25), 20 * std::log10(0.25)},
    };
    for (size_t c = 0; c < std::size(Cases); c++)
    {
        SCOPED_TRACE(c);
        const std::vector<double> &dSrc = Cases[c].Src;
        const std::vector<float> fSrc(dSrc.begin(), dSrc.end());
        const int32_t n = static_cast<int32_t>(dSrc.size());
        EXPECT_NEAR(spDSP->PeakLevelDB(dSrc.data(), n), Cases[c].dDouble, 1e-12);
        EXPECT_NEAR(spDSP->PeakLevelDB(fSrc.data(), n), Cases[c].dFloat, 2e-5);
    }
    // Checks the reference values themselves, so the table rows built from the two powers are
    // known to sit at about -313 and -138 dB.
    EXPECT_NEAR(20 * std::log10(dTwoM52), -313.07, 0.01);
    EXPECT_NEAR(20 * std::log10(dTwoM23), -138.47, 0.01);
}

// A sine of amplitude A peaks at 20 log10(A) dB.
TEST_P(clDSPOpSignalTest, SinePeakIsAmplitudeInDecibels)
{
    for (double dAmp : {1.0, 0.5, 1e-3, 1e-9})
    {
        SCOPED_TRACE(dAmp);
        std::vector<double> dTone(4096);
        std::vector<float> fTone(4096);
        spDSP->SineGenerate(dTone.data(), 1.0 / 32, 4096);
        spDSP->SineGenerate(fTone.data(), 1.0f / 32, 4096);
        for (size_t i = 0; i < dTone.size(); i++)
        {
            dTone[i] *= dAmp;
            fTone[i] *= float(dAmp);
        }
        // With 64 samples a period the crest falls on a sample (k = 16 gives a phase of pi / 2). A
        // rate that misses the crest would read low and break this tight tolerance.
        EXPECT_NEAR(spDSP->PeakLevelDB(dTone.data(), 4096), 20 * std::log10(dAmp), 1e-9);
        // 1e-9 lies below the float floor.
        const double dFloat = dAmp < std::ldexp(1.0, -23) ? -386 : 20 * std::log10(dAmp);
        EXPECT_NEAR(spDSP->PeakLevelDB(fTone.data(), 4096), dFloat, 1e-4);
    }
    // Silence floors at -386 dB in both precisions.
    const std::vector<double> dSilence(256, 0.0);
    const std::vector<float> fSilence(256, 0.0f);
    EXPECT_EQ(spDSP->PeakLevelDB(dSilence.data(), 256), -386.0);
    EXPECT_EQ(spDSP->PeakLevelDB(fSilence.data(), 256), -386.0f);
}

TEST_P(clDSPOpSignalTest, SineFollowsTheFormula)
{
    // The k-th value is -sin(k pi x) with the object's pi, the phase kept
    // modulo 2 pi; only the rounding of the phase steps adds up.
    const double dX = 0.0123;
    const float fX = 0.0123f;
    std::vector<double> dTone(20000);
    std::vector<float> fTone(2000);
    spDSP->SineGenerate(dTone.data(), dX, 20000);
    spDSP->SineGenerate(fTone.data(), fX, 2000);
    // Each reference uses pi as its own precision holds it, and multiplies by k directly instead
    // of adding steps, so it gathers no rounding of its own along the tone.
    const long double ldPiD = 3.141592653589793, ldPiF = 3.1415927f;
    for (size_t k = 0; k < dTone.size(); k++)
    {
        const long double ldK = static_cast<long double>(k);
        // The fatal form stops at the first sample that drifts, since the samples after it would
        // most likely fail as well.
        ASSERT_NEAR(dTone[k], double(-std::sin(ldK * ldPiD * dX)), 5e-11) << k;
        if (k < fTone.size())
        {
            ASSERT_NEAR(fTone[k], double(-std::sin(ldK * ldPiF * fX)), 5e-4) << k;
        }
    }
    // Quarter rate: 0, -1, 0, +1 from a fresh object.
    auto spFresh = MakeDSPOp(clDSPVariant::Portable);
    const double dWant[] = {0, -1, 0, 1, 0, -1, 0, 1};
    for (double dW : dWant)
    {
        // The double and float calls alternate on one object, yet both must run through the full
        // sequence. Each precision therefore keeps its own phase; with a shared one the float call
        // would already be a step ahead.
        EXPECT_NEAR(spFresh->SineSample(0.5), dW, 1e-7);
        EXPECT_NEAR(spFresh->SineSample(0.5f), dW, 1e-6);
    }
}

TEST_P(clDSPOpSignalTest, SineContinuesAcrossSplitCalls)
{
    auto spWhole = MakeDSPOp(clDSPVariant::Portable);
    auto spSplit = MakeDSPOp(clDSPVariant::Portable);
    std::vector<double> dWhole(1000), dSplit(1000);
    std::vector<float> fWhole(1000), fSplit(1000);
    spWhole->SineGenerate(dWhole.data(), 0.37, 1000);
    spWhole->SineGenerate(fWhole.data(), 0.37f, 1000);
    // Split unevenly, the precisions interleaved, single samples among blocks
    // and empty calls that must not move the phase.
    const int32_t lParts[] = {4, 4, 1, 0, 13, -2, 500, 1, 477};
    int32_t lAt = 0;
    for (int32_t lPart : lParts)
    {
        if (lPart == 1)
        {
            dSplit[lAt] = spSplit->SineSample(0.37);
            fSplit[lAt] = spSplit->SineSample(0.37f);
        }
        else
        {
            spSplit->SineGenerate(dSplit.data() + lAt, 0.37, lPart);
            spSplit->SineGenerate(fSplit.data() + lAt, 0.37f, lPart);
        }
        // A negative part must not move the write position backwards.
        lAt += lPart > 0 ? lPart : 0;
    }
    ASSERT_EQ(lAt, 1000);
    for (int32_t i = 0; i < 1000; i++)
    {
        // Bit equality requires SineSample() and SineGenerate() to advance the phase with the same
        // arithmetic, whatever the block sizes.
        EXPECT_TRUE(SameBits(dWhole[i], dSplit[i])) << i;
        EXPECT_TRUE(SameBits(fWhole[i], fSplit[i])) << i;
    }
    // A frequency change carries the phase over: no jump larger than the
    // steps of the faster tone.
    double dLast = spSplit->SineSample(0.01);
    for (int32_t i = 0; i < 200; i++)
    {
        const double dNext = spSplit->SineSample(i < 100 ? 0.01 : 0.02);
        // A sine changes by no more than its phase step, so pi * 0.02 bounds both tones. A phase
        // reset at i = 100 could break the bound.
        EXPECT_LT(std::fabs(dNext - dLast), dPiRef * 0.02 + 1e-12);
        dLast = dNext;
    }
    // A negative frequency mirrors the tone.
    auto spUp = MakeDSPOp(clDSPVariant::Portable);
    auto spDown = MakeDSPOp(clDSPVariant::Portable);
    for (int32_t i = 0; i < 300; i++)
        EXPECT_NEAR(spDown->SineSample(-0.21), -spUp->SineSample(0.21), 1e-12);
}

// ---- Block means, averages, stereo pairs ------------------------------------------

TEST_P(clDSPOpSignalTest, BlockMeansAveragesAndPairs)
{
    const double dSrc[] = {1, 2, 3, 4, 5, 6};
    double dOut[4] = {-9, -9, -9, -9};
    // The arguments are block length, then number of blocks: {1, 2, 3} gives 2 and {4, 5, 6} gives
    // 5. The third output stays at -9.
    spDSP->BlockMean(dOut, dSrc, 3, 2);
    EXPECT_EQ(dOut[0], 2);
    EXPECT_EQ(dOut[1], 5);
    EXPECT_EQ(dOut[2], -9);
    // The length is not checked before the division: 0 / 0 gives NaN, and a length of -2 below
    // gives 0 / -2, which is negative zero. That needs a bit comparison because -0.0 == 0.0.
    spDSP->BlockMean(dOut, dSrc, 0, 2);
    EXPECT_TRUE(std::isnan(dOut[0]) && std::isnan(dOut[1]));
    spDSP->BlockMean(dOut, dSrc, -2, 2);
    EXPECT_TRUE(SameBits(dOut[0], -0.0) && SameBits(dOut[1], -0.0));
    dOut[0] = 5;
    // With no blocks nothing is written, so the 5 stays.
    spDSP->BlockMean(dOut, dSrc, 3, 0);
    EXPECT_EQ(dOut[0], 5);

    // Long blocks against a long double mean.
    std::mt19937 Gen(11);
    std::uniform_real_distribution<float> Dist(-1, 1);
    std::vector<float> fLong(3 * 1001);
    for (float &f : fLong)
        f = Dist(Gen);
    float fMeans[3];
    spDSP->BlockMean(fMeans, fLong.data(), 1001, 3);
    for (int32_t b = 0; b < 3; b++)
    {
        long double ldSum = 0;
        for (int32_t i = 0; i < 1001; i++)
            ldSum += fLong[b * 1001 + i];
        EXPECT_NEAR(fMeans[b], double(ldSum / 1001), 1e-6);
    }

    const float fMax = std::numeric_limits<float>::max();
    float fA[2] = {fMax, 1}, fB[2] = {fMax, 2};
    // The sum is formed in float before it is halved, so two maximal values overflow to infinity.
    // The call also shows that the output may be the first input.
    spDSP->Average(fA, fA, fB, 2);
    EXPECT_TRUE(std::isinf(fA[0]));
    EXPECT_EQ(fA[1], 1.5f);

    const double dPairs[] = {1, 3, -2, 2};
    spDSP->AveragePairs(dOut, dPairs, 2);
    EXPECT_EQ(dOut[0], 2);
    EXPECT_EQ(dOut[1], 0);

    // Negation flips only the sign bit, NaN payloads included.
    const uint32_t uiPayload = 0x7FC12345u;
    float fNaN;
    // memcpy sets the bits directly, so the NaN payload is under the test's control.
    std::memcpy(&fNaN, &uiPayload, 4);
    const float fSrc[] = {1, 0, fNaN};
    float fInter[6], fCopy[3], fNeg[3];
    // The output holds each sample followed by its negative: 1, -1, 0, -0 and so on.
    // CopyAndNegate() puts the same values into two separate arrays.
    spDSP->InterleaveNegated(fInter, fSrc, 3);
    spDSP->CopyAndNegate(fCopy, fNeg, fSrc, 3);
    for (int32_t i = 0; i < 3; i++)
    {
        float fFlipped;
        uint32_t uiBits;
        std::memcpy(&uiBits, &fSrc[i], 4);
        // Flipping the top bit as an integer gives the reference without float arithmetic, which
        // need not keep a NaN's bits. The payload value becomes 0xFFC12345.
        uiBits ^= 0x80000000u;
        std::memcpy(&fFlipped, &uiBits, 4);
        EXPECT_TRUE(SameBits(fInter[2 * i], fSrc[i]));
        EXPECT_TRUE(SameBits(fInter[2 * i + 1], fFlipped));
        EXPECT_TRUE(SameBits(fCopy[i], fSrc[i]));
        EXPECT_TRUE(SameBits(fNeg[i], fFlipped));
    }
}

// ---- Interleaving ----------------------------------------------------------------

TEST_P(clDSPOpSignalTest, InterleaveAndDeinterleave)
{
    std::vector<double> dBuf(10);
    for (int32_t i = 0; i < 10; i++)
        dBuf[i] = 100 + i;
    double dChan[4] = {-1, -1, -1, -1};
    // The last argument counts samples over all channels, not frames: 10 samples of 3 channels
    // hold three whole frames, so channel 1 is read at 1, 4 and 7.
    spDSP->Deinterleave(dChan, dBuf.data(), 1, 3, 10);
    EXPECT_EQ(dChan[0], 101);
    EXPECT_EQ(dChan[1], 104);
    EXPECT_EQ(dChan[2], 107);
    EXPECT_EQ(dChan[3], -1);  // the tenth sample is a partial frame
    spDSP->Deinterleave(dChan, dBuf.data(), 1, 3, 2);
    EXPECT_EQ(dChan[0], 101);

    std::vector<float> fBuf(12, -5.0f);
    const float fSrc[] = {1, 2, 3, 4};
    // Here the last argument counts frames, unlike in Deinterleave(). Channel 2 of 3 goes to 2, 5,
    // 8 and 11, and the other channels' samples must stay as they are.
    spDSP->Interleave(fBuf.data(), fSrc, 2, 3, 4);
    for (int32_t i = 0; i < 12; i++)
        EXPECT_EQ(fBuf[i], i % 3 == 2 ? fSrc[i / 3] : -5.0f) << i;

    // Round trip of every channel of a long random buffer, bit for bit.
    std::mt19937 Gen(5);
    std::uniform_real_distribution<float> Dist(-1, 1);
    const int32_t lChannels = 5, lFrames = 777;
    std::vector<float> fIn(lChannels * lFrames), fOut(lChannels * lFrames, 0.0f);
    for (float &f : fIn)
        f = Dist(Gen);
    // A negative zero is planted so that the byte comparison also covers the sign of zero.
    fIn[3] = -0.0f;
    std::vector<float> fPlain(lFrames);
    for (int32_t c = 0; c < lChannels; c++)
    {
        // The same frame count is passed as lChannels * lFrames when reading and as lFrames when
        // writing, following the two conventions.
        spDSP->Deinterleave(fPlain.data(), fIn.data(), c, lChannels, lChannels * lFrames);
        spDSP->Interleave(fOut.data(), fPlain.data(), c, lChannels, lFrames);
    }
    EXPECT_EQ(std::memcmp(fIn.data(), fOut.data(), fIn.size() * sizeof(float)), 0);
}

DSP_LEVEL_TEST_SUITE(clDSPOpSignalTest);

// ---- ReBuffer ----------------------------------------------------------------------

struct ReBufferProbe : clDSPOp
{
    using clDSPOp::clDSPOp;
    using clDSPOp::lReBufDstPos;
    using clDSPOp::lReBufSrcPos;
};

// dsp_init() has to succeed before an object is built straight from dspop_magic. The check is the
// non-fatal kind because GoogleTest's fatal assertions cannot be used in a function that returns a
// value.
std::unique_ptr<ReBufferProbe> MakeReBufferProbe()
{
    EXPECT_EQ(dsp_init(), 0);
    return std::make_unique<ReBufferProbe>(dspop_magic);
}

TEST(clDSPOpReBufferTest, StatusSequences)
{
    struct Case
    {
        int32_t lDst, lSrc;
        std::vector<int32_t> Statuses;  // one source block per 0 or 1
    };
    // Status 0 means the source is used up and the destination not full, 1 means both are
    // complete, and 2 means the destination is full with source left, so the same source must be
    // passed again. For 4 from 3: 3 samples go in (0), 1 fills the block (2), the other 2 go in
    // (0), 2 fill it (2), 1 goes in (0), 3 fill it (1).
    const Case Cases[] = {
        {4, 4, {1, 1, 1}},
        {4, 3, {0, 2, 0, 2, 0, 1}},
        {2, 5, {2, 2, 0}},
        {4, 0, {0, 0}},
    };
    for (const Case &C : Cases)
    {
        auto spDSP = MakeReBufferProbe();
        // An empty source still gets one element, so that data() points at real storage.
        std::vector<double> dDst(C.lDst), dSrc(C.lSrc > 0 ? C.lSrc : 1);
        std::vector<int32_t> Got;
        for (size_t i = 0; i < C.Statuses.size(); i++)
            Got.push_back(spDSP->ReBuffer(dDst.data(), dSrc.data(), C.lDst, C.lSrc));
        EXPECT_EQ(Got, C.Statuses) << C.lDst << " from " << C.lSrc;
    }
    // Destination 2 from source 5 leaves one sample in the next destination.
    auto spDSP = MakeReBufferProbe();
    double dDst[2], dSrc[5] = {1, 2, 3, 4, 5};
    spDSP->ReBuffer(dDst, dSrc, 2, 5);
    spDSP->ReBuffer(dDst, dSrc, 2, 5);
    EXPECT_EQ(spDSP->ReBuffer(dDst, dSrc, 2, 5), 0);
    EXPECT_EQ(dDst[0], 5);
    EXPECT_EQ(spDSP->lReBufDstPos, 1);
    // The float form continues the positions the double form left.
    float fDst[2] = {0, 0}, fSrc[3] = {6, 7, 8};
    // Only the positions are shared between the precisions, not the samples. The fill of 1 makes
    // the first float sample land in fDst[1], fDst[0] is left alone, and two source samples
    // remain.
    EXPECT_EQ(spDSP->ReBuffer(fDst, fSrc, 2, 3), 2);
    EXPECT_EQ(fDst[1], 6);
    EXPECT_EQ(spDSP->lReBufSrcPos, 1);
}

// The re-blocked stream is the source stream, sample for sample, whatever
// the sizes of the pieces put in.
template <class T>
void CheckReEmits(int32_t lDst, uint32_t uiSeed)
{
    auto spDSP = MakeReBufferProbe();
    std::mt19937 Gen(uiSeed);
    // Pieces range from one sample to more than three destination blocks, so a call may leave the
    // block unfilled or a piece may fill several.
    std::uniform_int_distribution<int32_t> Size(1, 3 * lDst + 5);
    std::vector<T> Stream(20000), Out, Dst(lDst);
    // Steps of 0.25 are exact in float over this range and no value repeats, so a lost, doubled or
    // shifted sample shows up in the comparison.
    for (size_t i = 0; i < Stream.size(); i++)
        Stream[i] = static_cast<T>(i) * T(0.25) - T(17);
    size_t uiAt = 0;
    while (uiAt < Stream.size())
    {
        const int32_t lSrc =
            static_cast<int32_t>(std::min<size_t>(Size(Gen), Stream.size() - uiAt));
        int32_t lStatus;
        int32_t lGuard = 0;
        // The same source pointer is passed until the status is no longer 2, because ReBuffer()
        // remembers how far it has read. Moving the pointer here would skip samples.
        do
        {
            lStatus = spDSP->ReBuffer(Dst.data(), Stream.data() + uiAt, lDst, lSrc);
            ASSERT_GE(lStatus, 0);
            ASSERT_LE(lStatus, 2);
            if (lStatus != 0)
                Out.insert(Out.end(), Dst.begin(), Dst.end());
            // Ends the loop if the status were to stay at 2.
            ASSERT_LT(++lGuard, 100000);
        } while (lStatus == 2);
        uiAt += lSrc;
    }
    // Whole blocks only: for a length of 333 that is 60 blocks or 19980 samples, with 20 left over
    // in Dst.
    const size_t uiFull = Stream.size() / lDst * lDst;
    ASSERT_EQ(Out.size(), uiFull);
    EXPECT_EQ(std::memcmp(Out.data(), Stream.data(), uiFull * sizeof(T)), 0);
    // What is left sits at the start of the next destination block.
    EXPECT_EQ(spDSP->lReBufDstPos, static_cast<int32_t>(Stream.size() - uiFull));
    EXPECT_EQ(std::memcmp(Dst.data(), Stream.data() + uiFull, (Stream.size() - uiFull) * sizeof(T)),
              0);
}

TEST(clDSPOpReBufferTest, ReEmitsTheStreamForRandomPutSizes)
{
    for (int32_t lDst : {1, 7, 64, 333})
    {
        SCOPED_TRACE(lDst);
        CheckReEmits<double>(lDst, 1 + lDst);
        CheckReEmits<float>(lDst, 2 + lDst);
    }
}

TEST(clDSPOpReBufferTest, RefusesAnEmptyDestinationAndKeepsPositionsNonNegative)
{
    auto spDSP = MakeReBufferProbe();
    double dDst[8], dSrc[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int32_t lDst : {0, -4})
    {
        // The exception is caught by hand because its message text is checked too. The positions
        // are verified after the loop: a refused call must leave them at 0.
        try
        {
            spDSP->ReBuffer(dDst, dSrc, lDst, 8);
            ADD_FAILURE() << "no exception for destination length " << lDst;
        }
        catch (const std::range_error &e)
        {
            EXPECT_STREQ(e.what(), "clDSPOp::ReBuffer(): destination length must be positive");
        }
    }
    EXPECT_EQ(spDSP->lReBufDstPos, 0);
    EXPECT_EQ(spDSP->lReBufSrcPos, 0);

    // Destination shrinks below its fill: the block counts as full, nothing
    // is copied, the source position stays where it was.
    EXPECT_EQ(spDSP->ReBuffer(dDst, dSrc, 8, 5), 0);  // 5 of 8 filled
    // The fill of 5 exceeds the new length of 3. Status 2 tells the caller to take the block and
    // pass the source again, and the fill restarts at 0.
    EXPECT_EQ(spDSP->ReBuffer(dDst, dSrc, 3, 8), 2);
    EXPECT_EQ(spDSP->lReBufDstPos, 0);
    EXPECT_EQ(spDSP->lReBufSrcPos, 0);
    // Source shrinks below its position: used up, the destination keeps its fill.
    EXPECT_EQ(spDSP->ReBuffer(dDst, dSrc, 2, 8), 2);  // source at 2
    EXPECT_EQ(spDSP->ReBuffer(dDst, dSrc, 4, 8), 2);  // source at 6
    // The stored source position of 6 lies beyond the new length of 1, so the source counts as
    // finished and its position returns to 0 without reading past the end.
    EXPECT_EQ(spDSP->ReBuffer(dDst, dSrc, 4, 1), 0);
    EXPECT_EQ(spDSP->lReBufDstPos, 0);
    EXPECT_EQ(spDSP->lReBufSrcPos, 0);
    // And the stream goes on normally.
    EXPECT_EQ(spDSP->ReBuffer(dDst, dSrc, 4, 4), 1);
    EXPECT_EQ(dDst[3], 4);
}

// Operations built on others reach the variant's replacement.
struct CountingCopy : clDSPOp
{
    using clDSPOp::clDSPOp;
    using clDSPOp::Copy;
    int32_t lCopies = 0;
    // The using declaration keeps the other Copy() overloads visible, which this override would
    // otherwise hide. The call to the base is qualified, since an unqualified one would come back
    // here without end.
    void Copy(double *dpDst, const double *dpSrc, int32_t lCount) override
    {
        lCopies++;
        clDSPOp::Copy(dpDst, dpSrc, lCount);
    }
    int32_t lCorrs = 0;
    using clDSPOp::CorrCoef;
    double CorrCoef(const double *dpX, const double *dpY, int32_t lCount) override
    {
        lCorrs++;
        return clDSPOp::CorrCoef(dpX, dpY, lCount);
    }
    int32_t lMinMaxes = 0;
    using clDSPOp::MinMax;
    void MinMax(double *dpMin, double *dpMax, const double *dpSrc, int32_t lCount) override
    {
        lMinMaxes++;
        clDSPOp::MinMax(dpMin, dpMax, dpSrc, lCount);
    }
    int32_t lSines = 0;
    using clDSPOp::SineSample;
    double SineSample(double dX) override
    {
        lSines++;
        return clDSPOp::SineSample(dX);
    }
};

TEST(clDSPOpSignalTableTest, BuiltOnTheVirtualTable)
{
    ASSERT_EQ(dsp_init(), 0);
    // Built directly rather than by MakeDSPOp(), so that the object is of the counting type. The
    // counters add up over the calls below.
    CountingCopy DSP(dspop_magic);
    double dDst[4], dSrc[4] = {1, 2, 3, 4};
    DSP.ReBuffer(dDst, dSrc, 4, 4);
    DSP.ResampleAvg(dDst, 4, dSrc, 4);
    // One copy comes from ReBuffer() and one from ResampleAvg(), which with equal counts has
    // nothing to average.
    EXPECT_EQ(DSP.lCopies, 2);
    DSP.CrossCorr(dSrc, dSrc, 1, 4);
    EXPECT_EQ(DSP.lCorrs, 1);
    DSP.SineGenerate(dDst, 0.1, 4);
    // SineGenerate() asks SineSample() once per sample, so a variant that replaces only the latter
    // changes the block form as well.
    EXPECT_EQ(DSP.lSines, 4);
    // The peak is found through a single MinMax() call, and the largest sample of 4 gives the
    // expected level exactly.
    EXPECT_EQ(DSP.PeakLevelDB(dSrc, 4), 20 * std::log10(4.0));
    EXPECT_EQ(DSP.lMinMaxes, 1);
}

}  // namespace
