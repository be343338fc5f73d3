// Measurements of the resampling tests: magnitude responses by FFTW and the
// residual of a sine after the best-fitting sine of its frequency.
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

// |H(f)| of a real response, f from 0 to the Nyquist frequency on lPoints + 1
// points (FFTW, zero-padded to 2 lPoints).
inline std::vector<double> Magnitude(const std::vector<double> &vecH, int32_t lPoints)
{
    std::vector<double> vecIn(2 * size_t(lPoints), 0.0);
    std::copy(vecH.begin(), vecH.begin() + std::min(vecH.size(), vecIn.size()), vecIn.begin());
    std::vector<std::complex<double>> vecOut(size_t(lPoints) + 1);
    fftw_plan Plan = fftw_plan_dft_r2c_1d(2 * lPoints, vecIn.data(), reinterpret_cast<fftw_complex *>(vecOut.data()),
                                          FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    std::vector<double> vecMag(vecOut.size());
    for (size_t k = 0; k < vecOut.size(); k++)
        vecMag[k] = std::abs(vecOut[k]);
    return vecMag;
}

inline double Db(double dValue)
{
    return 20.0 * std::log10(std::max(dValue, 1e-300));
}

// Smallest and largest gain in dB of a magnitude response on lPoints + 1
// points (Magnitude) between the band edges, fractions of the Nyquist
// frequency, both included.
struct BandGains
{
    double dMin;
    double dMax;
};

inline BandGains BandDb(const std::vector<double> &vecMag, double dFrom, double dTo)
{
    const double dPoints = double(vecMag.size() - 1);
    const size_t sizeFrom = size_t(std::ceil(dFrom * dPoints));
    const size_t sizeTo = std::min(vecMag.size() - 1, size_t(std::floor(dTo * dPoints)));
    BandGains Gains{1e300, -1e300};
    for (size_t k = sizeFrom; k <= sizeTo; k++)
    {
        Gains.dMin = std::min(Gains.dMin, Db(vecMag[k]));
        Gains.dMax = std::max(Gains.dMax, Db(vecMag[k]));
    }
    return Gains;
}

// x[n] = sin(2 pi f n + phase) for n < count, f in cycles per sample.
inline std::vector<double> Sine(size_t sizeCount, double dFrequency, double dPhase = 0.0)
{
    std::vector<double> vec(sizeCount);
    for (size_t n = 0; n < sizeCount; n++)
        vec[n] = std::sin(2.0 * std::numbers::pi * dFrequency * double(n) + dPhase);
    return vec;
}

// Fits a cos(2 pi f n) + b sin(2 pi f n) + c to vec[from ..] by least
// squares and returns the RMS of what is left over the RMS of the fitted
// sine, in dB: the noise and distortion of a sine of a known frequency.
inline double SineResidualDb(const std::vector<double> &vec, size_t sizeFrom, double dFrequency)
{
    double m[3][4] = {};
    const double dOmega = 2.0 * std::numbers::pi * dFrequency;
    for (size_t n = sizeFrom; n < vec.size(); n++)
    {
        const double v[3] = {std::cos(dOmega * double(n)), std::sin(dOmega * double(n)), 1.0};
        for (int i = 0; i < 3; i++)
        {
            for (int j = 0; j < 3; j++)
                m[i][j] += v[i] * v[j];
            m[i][3] += v[i] * vec[n];
        }
    }
    for (int i = 0; i < 3; i++)
        for (int r = 0; r < 3; r++)
            if (r != i)
            {
                const double dRatio = m[r][i] / m[i][i];
                for (int j = 0; j < 4; j++)
                    m[r][j] -= dRatio * m[i][j];
            }
    const double a = m[0][3] / m[0][0];
    const double b = m[1][3] / m[1][1];
    const double c = m[2][3] / m[2][2];
    double dResidual = 0.0;
    for (size_t n = sizeFrom; n < vec.size(); n++)
    {
        const double dFit = a * std::cos(dOmega * double(n)) + b * std::sin(dOmega * double(n)) + c;
        dResidual += (vec[n] - dFit) * (vec[n] - dFit);
    }
    const double dSignal = 0.5 * (a * a + b * b) * double(vec.size() - sizeFrom);
    return 10.0 * std::log10(std::max(dResidual, 1e-300) / dSignal);
}

// The amplitude in dB of the component at bin k of the lCount samples of vec
// from sizeFrom on (frequency k / lCount, so a periodic tone of that bin has
// no leakage): 2 |X_k| / lCount, summed in long double.
inline double BinDb(const std::vector<double> &vec, size_t sizeFrom, int32_t lCount, int32_t lBin)
{
    long double ldRe = 0.0L;
    long double ldIm = 0.0L;
    for (int32_t n = 0; n < lCount; n++)
    {
        const int64_t llPhase = (int64_t(lBin) * n) % lCount;
        const long double ldAngle = 2.0L * std::numbers::pi_v<long double> * (long double)llPhase / lCount;
        ldRe += (long double)vec[sizeFrom + size_t(n)] * std::cos(ldAngle);
        ldIm -= (long double)vec[sizeFrom + size_t(n)] * std::sin(ldAngle);
    }
    return Db(double(2.0L * std::sqrt(ldRe * ldRe + ldIm * ldIm) / lCount));
}
