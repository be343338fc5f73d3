/*
 * Builds the de-emphasis curve as a cascade of first-order sections, stored in the six-value
 * biquad layout so that one cascade filter can run them all. The constructor derives the
 * coefficients from the sample rate and hands them to pDSP; Process then filters in place and
 * applies the output gain. At rate 0 there is no pDSP, and bInitialized keeps Process and Reset
 * away from it.
 */
#include "engine/matrix/clMatrixPluginRIAA.h"

#include <cmath>

#include "dsp/primitives/clDSPOp.h"
#include "system/clLogFile.h"

namespace
{
// Corner frequencies in radians per second: 50.05 Hz, 500.5 Hz and 2122 Hz
// (3180, 318 and 75 us), 50 kHz, and the subsonic high-pass at 20 Hz.
constexpr double dW1 = 314.4734246243383;
constexpr double dW2 = 3144.734246243383;
constexpr double dW3 = 13332.919221835082;
constexpr double dW4 = 314159.2653589793;
constexpr double dW5 = 125.66370614359172;
constexpr double dSubsonicGain = 1.4125375446227544;  // 10^(3/20)
}

clMatrixPluginRIAA::clMatrixPluginRIAA(uint32_t uSampleRate, const clString &strSpec)
    : clMatrixPlugin(uSampleRate, strSpec)
{
    if (uSampleRate == 0)
        return;
    const clString *pSubsonic = FindParameter("subsonic");
    const bool bSubsonic = pSubsonic != nullptr && pSubsonic->ToInt() != 0;

    const double dFs = uSampleRate;
    // Room for five sections of six values, the most the code below can add: three fixed ones, the
    // 50 kHz one and the high-pass.
    double dpCoeffs[30] = {};
    int32_t lSections = 0;
    // b0, b1, a1 of a first-order section; b2, a2 stay 0, a0 is 1.
    const auto Section = [&](double dB0, double dB1, double dA1) {
        double *dpSection = dpCoeffs + 6 * lSections++;
        dpSection[0] = dB0;
        dpSection[1] = dB1;
        dpSection[3] = 1.0;
        dpSection[4] = dA1;
    };
    // A pole with gain 1 at DC, since b0 equals 1 + a1. At 44100 Hz b0 is about 0.0071 and a1
    // about -0.9929.
    Section(dW1 / dFs, 0.0, dW1 / dFs - 1.0);
    // The zero between the two poles; b0 + b1 is 1, so DC again passes unchanged.
    Section(dFs / dW2, 1.0 - dFs / dW2, 0.0);
    Section(dW3 / dFs, 0.0, dW3 / dFs - 1.0);
    if (dFs <= 100000.0)
    {
        const double dH = std::exp(-dW4 / dFs);
        Section(1.0 - dH, 0.0, -dH);
    }
    if (bSubsonic)
    {
        const double dL = std::exp(-dW5 / dFs);
        // b0 and b1 cancel at DC, while at half the rate the gain is exactly 1.
        Section((1.0 + dL) / 2.0, -(1.0 + dL) / 2.0, -dL);
        dOutputGain = dSubsonicGain;
    }
    pDSP = dspop_new();
    pDSP->IIRInitializeCascade(dpCoeffs, 6, lSections);
    bInitialized = true;
    Log.Add(' ', "\tInitialized RIAA de-emphasis plugin");
}

clMatrixPluginRIAA::~clMatrixPluginRIAA()
{
    // Null when the rate was 0, which delete accepts.
    delete pDSP;
}

void clMatrixPluginRIAA::Process(double *dpBuffer, uint32_t uCount)
{
    if (!bInitialized)
        return;
    ForEachPiece(dpBuffer, uCount, [this](double *dpPiece, int32_t lCount) {
        pDSP->IIRFilterBiquad(dpPiece, lCount);
        pDSP->Mul(dpPiece, dOutputGain, lCount);
    });
}

void clMatrixPluginRIAA::Reset()
{
    if (bInitialized)
        pDSP->IIRReset();
}
