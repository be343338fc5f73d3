// Decoding and measuring of 1-bit streams for the modulator tests: the bits
// as +-1 through a long linear-phase Kaiser-windowed low-pass (designed here,
// independent of the library), decimated to 176.4 kHz, then the level of a
// tone and the in-band (20 Hz - 20 kHz) signal-to-noise ratio from an FFTW
// spectrum under a Kaiser window of beta 20 (side lobes far below any
// modulator's noise floor).
#pragma once

#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace sdm_test
{

constexpr int32_t lDecodedRate = 176400;

inline double BesselI0(double dX)
{
    double dSum = 1.0, dTerm = 1.0;
    for (int32_t k = 1; k < 200; k++)
    {
        dTerm *= (dX / (2.0 * k)) * (dX / (2.0 * k));
        dSum += dTerm;
        if (dTerm < dSum * 1e-18)
            break;
    }
    return dSum;
}

inline std::vector<double> KaiserWindow(int32_t lLength, double dBeta)
{
    std::vector<double> vW(static_cast<size_t>(lLength));
    const double dNorm = BesselI0(dBeta);
    for (int32_t n = 0; n < lLength; n++)
    {
        const double dR = 2.0 * n / (lLength - 1) - 1.0;
        vW[size_t(n)] = BesselI0(dBeta * std::sqrt(std::max(0.0, 1.0 - dR * dR))) / dNorm;
    }
    return vW;
}

// Low-pass for bit rate dBitRate: pass to 30 kHz, stop from 150 kHz
// (everything that folds into the band at 176.4 kHz), about 170 dB down.
inline std::vector<double> DecodeFilter(double dBitRate)
{
    const double dBeta = 17.0;
    const double dWidth = 2.0 * M_PI * (150000.0 - 30000.0) / dBitRate;
    int32_t lTaps = int32_t(std::ceil((170.0 - 8.0) / (2.285 * dWidth))) | 1;
    const std::vector<double> vW = KaiserWindow(lTaps, dBeta);
    std::vector<double> vH(static_cast<size_t>(lTaps));
    const double dFc = 90000.0 / dBitRate;  // cycles per sample
    const int32_t lMid = lTaps / 2;
    double dSum = 0.0;
    for (int32_t n = 0; n < lTaps; n++)
    {
        const double dT = n - lMid;
        vH[size_t(n)] = (dT == 0 ? 2.0 * dFc : std::sin(2.0 * M_PI * dFc * dT) / (M_PI * dT)) * vW[size_t(n)];
        dSum += vH[size_t(n)];
    }
    for (double &d : vH)
        d /= dSum;
    return vH;
}

// Every sizeFactor-th output (sizeFactor a whole number of bytes) of the FIR
// vecTaps over the bits of vecBytes, MSB first, a 1 bit dOne and a 0 bit
// -dOne, where the taps lie over whole bytes. Each output sums, per byte
// under the taps, that byte's eight taps with their signs, looked up in a
// table of all 256 bytes.
inline std::vector<double> ByteFIR(const std::vector<uint8_t> &vBytes, std::vector<double> vTaps, size_t sizeFactor,
                                   double dOne)
{
    if (sizeFactor % 8 != 0)
        throw std::invalid_argument("ByteFIR(): the decimation factor is not a whole number of bytes");
    vTaps.resize((vTaps.size() + 7) / 8 * 8, 0.0);
    const size_t sizeGroups = vTaps.size() / 8;
    std::vector<double> vTable(sizeGroups * 256);
    for (size_t g = 0; g < sizeGroups; g++)
        for (uint32_t b = 0; b < 256; b++)
        {
            double dSum = 0.0;
            for (uint32_t j = 0; j < 8; j++)
                dSum += vTaps[8 * g + j] * (((b >> (7 - j)) & 1) ? dOne : -dOne);
            vTable[g * 256 + b] = dSum;
        }
    // Plain pointers: the test code builds unoptimised, where each vector
    // index is a call.
    const double *dpTable = vTable.data();
    std::vector<double> vOut;
    for (size_t sizePos = 0; sizePos + sizeGroups <= vBytes.size(); sizePos += sizeFactor / 8)
    {
        const uint8_t *ucpBytes = vBytes.data() + sizePos;
        double dAcc = 0.0;
        for (size_t g = 0; g < sizeGroups; g++)
            dAcc += dpTable[g * 256 + ucpBytes[g]];
        vOut.push_back(dAcc);
    }
    return vOut;
}

// Bits (MSB first) as +-1 at dBitRate, low-passed and decimated to 176.4 kHz
// (or lRate, 192 kHz for the 48 kHz family).
inline std::vector<double> Decode(const std::vector<uint8_t> &vBytes, double dBitRate,
                                  int32_t lRate = lDecodedRate)
{
    const int32_t lFactor = int32_t(std::lround(dBitRate / lRate));
    if (lFactor % 8 != 0)
        throw std::invalid_argument("Decode(): the decimation factor is not a whole number of bytes");
    return ByteFIR(vBytes, DecodeFilter(dBitRate), size_t(lFactor), 1.0);
}

struct ToneMeasure
{
    double dLevelDB;  // tone amplitude in dB re full scale
    double dSNR;      // tone power over everything else from 20 Hz to 20 kHz
};

// One spectrum over lLength samples of vSignal from lStart; the tone at dFreq.
inline ToneMeasure MeasureTone(const std::vector<double> &vSignal, size_t sizeStart,
                               int32_t lLength, double dFreq, int32_t lRate = lDecodedRate)
{
    const std::vector<double> vW = KaiserWindow(lLength, 20.0);
    double *dpIn = fftw_alloc_real(size_t(lLength));
    fftw_complex *cpOut = fftw_alloc_complex(size_t(lLength / 2 + 1));
    fftw_plan Plan = fftw_plan_dft_r2c_1d(lLength, dpIn, cpOut, FFTW_ESTIMATE);
    double dW2 = 0.0;
    for (int32_t n = 0; n < lLength; n++)
    {
        dpIn[n] = vSignal[sizeStart + size_t(n)] * vW[size_t(n)];
        dW2 += vW[size_t(n)] * vW[size_t(n)];
    }
    fftw_execute(Plan);
    const double dBin = double(lRate) / lLength;
    const int32_t lTone = int32_t(std::lround(dFreq / dBin));
    const int32_t lGuard = 16;  // the window's main lobe is 6.5 bins wide each side
    double dTone = 0.0, dNoise = 0.0;
    for (int32_t k = 1; k <= lLength / 2; k++)
    {
        const double dP = cpOut[k][0] * cpOut[k][0] + cpOut[k][1] * cpOut[k][1];
        if (std::abs(k - lTone) <= lGuard)
            dTone += dP;
        else if (k * dBin >= 20.0 && k * dBin <= 20000.0)
            dNoise += dP;
    }
    fftw_destroy_plan(Plan);
    fftw_free(cpOut);
    fftw_free(dpIn);
    const double dAmp = 2.0 * std::sqrt(dTone / (double(lLength) * dW2));
    return {20.0 * std::log10(dAmp), 10.0 * std::log10(dTone / dNoise)};
}

}  // namespace sdm_test
