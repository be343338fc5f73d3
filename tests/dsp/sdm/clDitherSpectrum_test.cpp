// The spectrum of the noise each type adds, measured with FFTW (averaged
// windowed periodograms) and held against the level and shape worked out
// from the type's definition: flat for the plain dithers, the shaper's
// transfer function for the feedback types and for the shaped dither.
#include <gtest/gtest.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "dsp/sdm/clDither.h"
#include "dsp/sdm/clFastPRNG.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

typedef std::complex<double> Cplx;

constexpr int32_t lSegment = 4096;
constexpr int32_t lSegments = 96;
constexpr int32_t lBins = lSegment / 2 + 1;

// Mean periodogram of v over non-overlapping 4-term Blackman-Harris
// segments, scaled so that white noise of variance s^2 gives s^2 per bin.
std::vector<double> Periodogram(const std::vector<double> &v)
{
    double *dpIn = fftw_alloc_real(lSegment);
    fftw_complex *cpOut = fftw_alloc_complex(lBins);
    fftw_plan Plan = fftw_plan_dft_r2c_1d(lSegment, dpIn, cpOut, FFTW_ESTIMATE);
    std::vector<double> vWindow(lSegment);
    double dPower = 0.0;
    for (int32_t i = 0; i < lSegment; i++)
    {
        const double dP = 2.0 * M_PI * i / lSegment;
        vWindow[i] = 0.35875 - 0.48829 * std::cos(dP) + 0.14128 * std::cos(2 * dP) - 0.01168 * std::cos(3 * dP);
        dPower += vWindow[i] * vWindow[i];
    }
    std::vector<double> vP(lBins, 0.0);
    const int32_t lCount = int32_t(v.size()) / lSegment;
    for (int32_t s = 0; s < lCount; s++)
    {
        for (int32_t i = 0; i < lSegment; i++)
            dpIn[i] = v[size_t(s) * lSegment + i] * vWindow[i];
        fftw_execute(Plan);
        for (int32_t k = 0; k < lBins; k++)
            vP[k] += (cpOut[k][0] * cpOut[k][0] + cpOut[k][1] * cpOut[k][1]) / dPower;
    }
    for (double &d : vP)
        d /= lCount;
    fftw_destroy_plan(Plan);
    fftw_free(cpOut);
    fftw_free(dpIn);
    return vP;
}

// Solves A x = b by Gaussian elimination with partial pivoting.
std::vector<Cplx> Solve(std::vector<std::vector<Cplx>> A, std::vector<Cplx> b)
{
    const size_t n = b.size();
    for (size_t c = 0; c < n; c++)
    {
        size_t p = c;
        for (size_t r = c + 1; r < n; r++)
            if (std::abs(A[r][c]) > std::abs(A[p][c]))
                p = r;
        std::swap(A[c], A[p]);
        std::swap(b[c], b[p]);
        for (size_t r = c + 1; r < n; r++)
        {
            const Cplx f = A[r][c] / A[c][c];
            for (size_t k = c; k < n; k++)
                A[r][k] -= f * A[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<Cplx> x(n);
    for (size_t c = n; c-- > 0;)
    {
        Cplx s = b[c];
        for (size_t k = c + 1; k < n; k++)
            s -= A[c][k] * x[k];
        x[c] = s / A[c][c];
    }
    return x;
}

// An integrator chain in the z-domain: stage k (1..K) is
// T_k = z^-1 T_k + g[k-1] z^-1 T_(k-1) + sum of local gains z^-1 T_src,
// with T_0 = -z^0 E (the last error u - y is -E); the quantiser sees
// u + n + sum T_k, so E = W + sum T_k. Returns |E / W|^2 at w.
struct Local
{
    int iInto, iFrom;
    double dGain;
};

double ChainGain(const std::vector<double> &vG, const std::vector<Local> &vLocal, double dW)
{
    const size_t K = vG.size();
    const Cplx zi = std::polar(1.0, -dW);
    // Unknowns: E, T_1..T_K.
    std::vector<std::vector<Cplx>> A(K + 1, std::vector<Cplx>(K + 1, 0.0));
    std::vector<Cplx> b(K + 1, 0.0);
    for (size_t k = 1; k <= K; k++)
    {
        A[k][k] += 1.0 - zi;
        if (k == 1)
            A[k][0] += vG[0] * zi;  // -g0 z^-1 T_0 with T_0 = -E
        else
            A[k][k - 1] -= vG[k - 1] * zi;
    }
    for (const Local &l : vLocal)
        A[l.iInto][l.iFrom] -= l.dGain * zi;
    A[0][0] = 1.0;
    for (size_t k = 1; k <= K; k++)
        A[0][k] = -1.0;
    b[0] = 1.0;
    return std::norm(Solve(A, b)[0]);
}

// |1 / (1 + sum a_k z^-k)|^2: the error-feedback types.
double AllPoleGain(const std::vector<double> &vA, double dW)
{
    Cplx d = 1.0;
    for (size_t k = 0; k < vA.size(); k++)
        d += vA[k] * std::polar(1.0, -dW * double(k + 1));
    return 1.0 / std::norm(d);
}

// The shaped dither's filter, b0..b6 and a0..a6.
const double dShapeB[7] = {0.0016681683413070879, -0.010009010047842527, 0.025022525119606318,
                           -0.03336336682614176,  0.025022525119606318,  -0.010009010047842527,
                           0.0016681683413070879};
const double dShapeA[7] = {1.0, 2.6863369274708733, 3.502210408461253, 2.6178638043550397,
                           1.1676663366598323, 0.2900643727181562, 0.031151133266637432};

double ShaperGain(double dW)
{
    Cplx b = 0.0, a = 0.0;
    for (int k = 0; k < 7; k++)
    {
        b += dShapeB[k] * std::polar(1.0, -dW * k);
        a += dShapeA[k] * std::polar(1.0, -dW * k);
    }
    return std::norm(b / a);
}

std::vector<double> Factorials(int iCount, double dTop)
{
    std::vector<double> v;
    double f = 1.0;
    for (int k = 0; k < iCount; k++)
        v.push_back(dTop / (f *= k + 1));
    return v;
}

// The expected noise power per bin at w (radians per sample) by type:
// white noise W = dither + rounding error (variance 1/12, independent of the
// dither for a signal spread over many steps) through the type's loop.
double Expected(int32_t iType, double dW)
{
    const double dQ = 1.0 / 12.0;
    const double dTri = 1.0 / 6.0;  // mean of two uniforms on [-1, 1]
    switch (iType)
    {
        case 1: return (1.0 / 24.0 + dQ) * AllPoleGain({0.9}, dW);
        case 2: return (dTri + dQ) * AllPoleGain({1.0, 0.5, 0.25, 0.125, 0.0625}, dW);
        case 3: return (dTri + dQ) * ChainGain(Factorials(9, 1.0), {{2, 3, -0.5}, {4, 5, -0.0625}}, dW);
        case 4: return 1.0 / 3.0 + dQ;
        case 5: return dTri + dQ;
        case 6: return dTri * ShaperGain(dW) + dQ;
        case 7: return (dTri + dQ) * ChainGain({1.0, 0.5, 0.25, 0.125, 0.0625}, {{2, 3, -0.0625}, {3, 4, -0.125}}, dW);
        case 8:
        {
            // Normal with deviation 1/3 cut at 3 deviations.
            const double dPhi3 = std::exp(-4.5) / std::sqrt(2.0 * M_PI);
            return (1.0 - 6.0 * dPhi3 / std::erf(3.0 / std::sqrt(2.0))) / 9.0 + dQ;
        }
        case 9: return (dTri + dQ) * ChainGain(Factorials(14, 2.0), {}, dW);
        default: return dQ;
    }
}

class clDitherSpectrumTest : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(clDitherSpectrumTest, AddedNoiseHasTheTypesShape)
{
    const int32_t iType = GetParam();
    const size_t sizeCount = size_t(lSegment) * lSegments;
    // A signal spread over thousands of steps, so the rounding error is white.
    const std::vector<double> vX = RandomVector<double>(sizeCount, 17);
    std::vector<double> vSrc(sizeCount);
    for (size_t i = 0; i < sizeCount; i++)
        vSrc[i] = 0.3 * vX[i];
    auto Dither = std::make_unique<clDither>();
    Dither->Initialize(iType, 16, 1234);
    std::vector<int32_t> vY(sizeCount);
    // In blocks, as the pipeline calls it.
    for (size_t i = 0; i < sizeCount; i += 1000)
        Dither->Convert(vY.data() + i, vSrc.data() + i, int32_t(std::min<size_t>(1000, sizeCount - i)));
    const double dScale = iType >= 1 && iType <= 9
                              ? 32767.0 - (iType == 9 ? 16 : iType == 1 || iType == 3 || iType == 7 ? 4 : iType == 2 ? 2 : 1)
                              : 32768.0;
    std::vector<double> vE(sizeCount);
    for (size_t i = 0; i < sizeCount; i++)
        vE[i] = double(vY[i]) - vSrc[i] * dScale;
    const std::vector<double> vP = Periodogram(vE);

    // Bands of 32 bins from bin 32 up; bands more than 60 dB below the
    // curve's peak are left out (window leakage and too little noise).
    constexpr int32_t lBand = 32;
    std::vector<double> vWant(lBins);
    double dPeak = 0.0;
    for (int32_t k = 0; k < lBins; k++)
    {
        vWant[k] = Expected(iType, M_PI * k / (lBins - 1));
        dPeak = std::max(dPeak, vWant[k]);
    }
    int32_t lCompared = 0;
    double dWorst = 0.0;
    for (int32_t k0 = lBand; k0 + lBand <= lBins; k0 += lBand)
    {
        double dGot = 0.0, dWant = 0.0;
        for (int32_t k = k0; k < k0 + lBand; k++)
        {
            dGot += vP[k];
            dWant += vWant[k];
        }
        if (dWant / lBand < dPeak * 1e-6)
            continue;
        const double dDiff = 10.0 * std::log10(dGot / dWant);
        EXPECT_LT(std::fabs(dDiff), 1.0) << "band at " << double(k0) / (lBins - 1) << " of Nyquist: "
                                         << 10.0 * std::log10(dGot / lBand) << " dB measured, "
                                         << 10.0 * std::log10(dWant / lBand) << " dB expected";
        dWorst = std::max(dWorst, std::fabs(dDiff));
        lCompared++;
    }
    EXPECT_GT(lCompared, 8);
    std::printf("type %d: %d bands compared, worst %.2f dB off the curve, curve %.1f dB at Nyquist\n", iType,
                lCompared, dWorst, 10.0 * std::log10(vWant[lBins - 1]));
}

INSTANTIATE_TEST_SUITE_P(Types, clDitherSpectrumTest, ::testing::Range(0, 10));

// The shaped dither's own noise: rebuilt here from the same generator and
// the filter run in extended precision, tied to the output sample by sample,
// then measured: 0 dB at Nyquist, -3 dB at 0.726 of it, about -40 dB at a
// quarter of the rate (the coefficients give -40.5).
TEST(clDitherShapedTest, GeneratedNoiseFollowsTheFilter)
{
    // The plain fill equals NextDouble exactly.
    DSPForceLevel(clDSPLevel::Baseline);
    const size_t sizeCount = size_t(lSegment) * lSegments;
    clDither Dither;
    Dither.Initialize(6, 16, 4321);
    const std::vector<double> vSrc(sizeCount, 0.0);
    std::vector<int32_t> vY(sizeCount);
    for (size_t i = 0; i < sizeCount; i += 512)
        Dither.Convert(vY.data() + i, vSrc.data() + i, 512);
    DSPReleaseLevel();

    clFastPRNG Gen;
    Gen.Seed(4321);
    std::vector<double> vNoise(sizeCount);
    long double ldX[7] = {}, ldY[7] = {};
    for (size_t i = 0; i < sizeCount; i++)
    {
        const double r1 = Gen.NextDouble();
        const double r2 = Gen.NextDouble();
        for (int k = 6; k > 0; k--)
            ldX[k] = ldX[k - 1], ldY[k] = ldY[k - 1];
        ldX[0] = (r1 + r2) * 0.5;
        long double ldAcc = 0.0L;
        for (int k = 0; k < 7; k++)
            ldAcc += static_cast<long double>(dShapeB[k]) * ldX[k];
        for (int k = 1; k < 7; k++)
            ldAcc -= static_cast<long double>(dShapeA[k]) * ldY[k];
        ldY[0] = ldAcc;
        vNoise[i] = double(ldAcc);
        ASSERT_LE(std::fabs(double(vY[i]) - vNoise[i]), 0.5 + 1e-9) << i;
    }
    const std::vector<double> vP = Periodogram(vNoise);
    const double dTri = 1.0 / 6.0;
    struct Point
    {
        double dFraction;  // of Nyquist
        double dNominal;   // the filter's figure in dB
    };
    for (const Point &p : {Point{1.0, 0.0}, Point{0.726, -3.0}, Point{0.5, -40.5}})
    {
        const int32_t lCentre = int32_t(std::lround(p.dFraction * (lBins - 1)));
        double dGot = 0.0;
        int32_t lUsed = 0;
        for (int32_t k = lCentre - 8; k <= lCentre + 8; k++)
            if (k >= 0 && k < lBins)
                dGot += vP[k], lUsed++;
        const double dMeasured = 10.0 * std::log10(dGot / lUsed / dTri);
        const double dCurve = 10.0 * std::log10(ShaperGain(M_PI * p.dFraction));
        EXPECT_NEAR(dCurve, p.dNominal, 0.1) << p.dFraction;
        EXPECT_NEAR(dMeasured, dCurve, 1.0) << p.dFraction;
        std::printf("shaped noise at %.3f of Nyquist: %.2f dB measured, %.2f dB from the coefficients\n",
                    p.dFraction, dMeasured, dCurve);
    }
}

}  // namespace
