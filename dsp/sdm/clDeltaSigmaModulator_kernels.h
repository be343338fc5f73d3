// Loop state and per-level loop bodies of clDeltaSigmaModulator (see
// platform/ProcessorLevel.h). The AVX2 and AVX-512 bodies fuse the
// multiply-adds of the integrator updates and sums; the baseline and AVX
// bodies multiply and add separately. Each body runs the loop steps of every
// modulator kind, selected per block by kind, so the step is inlined into the
// sample loop.
#pragma once

#include <cstdint>

#include "dsp/sdm/clBitBucket.h"
#include "dsp/sdm/clFastPRNG.h"
#include "platform/ProcessorLevelDeclare.h"

// One loop's state: s0 (scaled input minus the previous output level),
// s1 .. s7 (integrators), y (negated last output level), r1 .. r3 (resonator
// feedback of the last sample).
struct LoopBank
{
    double s[8];
    double y;
    double r[3];
};

// The constants of one bank's loop.
struct clSDMLoopParams
{
    double dScale = 0.5;   // input scale k
    double dDither = 0.0;  // dither amplitude d (non-adaptive kinds)
    double dRoundK = 0.0;  // rounding kinds: weight K of the integrator sum
    double dGain[2][8] = {};  // g1 .. g7 at [1] .. [7]; [0]: small input, [1]: large
    double dRes[3] = {};      // resonators rho1 .. rho3
};

// Everything a block of loop steps reads and changes.
struct clSDMRun
{
    uint32_t uiKind = 0;
    bool bHalfEven = false;  // how the DSP object's Round breaks ties
    LoopBank *spBanks = nullptr;        // 4 banks
    const clSDMLoopParams *spParams = nullptr;  // one per bank
    uint32_t *upToggle1 = nullptr;  // phase of the first stage (kinds 7, 12)
    uint32_t *upToggle2 = nullptr;  // phase of kind 12's second stage
    clFastPRNG2 *spRandom1 = nullptr;
    clFastPRNG2 *spRandom2 = nullptr;
    clBitBucket *spBucket = nullptr;  // code window
    uint32_t uiLower = 0;
    uint32_t uiUpper = 0;
    // Codes still to pass after a stability reset before the next check.
    uint32_t uiHoldOff = 0;
    // Bit packer.
    uint32_t uiBits = 1;
    int32_t iBitsLeft = 8;
    uint8_t ucRegister = 0xAA;
    uint8_t *ucpOut = nullptr;
    int32_t lWritten = 0;
    bool bNoReset = false;
};

DSP_LEVEL_DECLARE(
    // Single-stage kinds: modulates lCount input-stage values, placing each
    // code in the window and packing the emitted codes. Returns lCount, or the
    // index of the first sample whose window count left the bounds (unless
    // bNoReset): that sample's step and window update are done, its packing
    // is left to the caller.
    int32_t SingleK(clSDMRun &R, const double *dpIn, int32_t lCount);
    // First stages: dpE[i] = 2 * the output level of the pre step on dpX[i].
    void PreK(clSDMRun &R, double *dpE, const double *dpX, int32_t lCount);
    // Second stages on u = 2 x'(n - D) - f(n); returns as SingleK.
    int32_t CorrK(clSDMRun &R, const double *dpU, int32_t lCount);
    // CorrK on dpU beside PreK on the lNext samples of dpX (the next chunk);
    // where the second stage stops, the first stage's state is left
    // part-way.
    int32_t FusedK(clSDMRun &R, double *dpE, const double *dpX, int32_t lNext, const double *dpU,
                   int32_t lCount);
    // Priming of the second stage on u values, each code placed in the window
    // only.
    void PrimeK(clSDMRun &R, const double *dpU, int32_t lCount);
    // The clip input stage: dpDst[i] = x_i = double(source i) * dGain held to
    // +-10/7 (as std::clamp: NaN stays NaN), ucpLimited[i] = 1 where dpDst[i]
    // != x_i (clipped or NaN), else 0; returns how many are 1.
    int32_t ClipK(double *dpDst, const double *dpSrc, int32_t lCount, double dGain, uint8_t *ucpLimited);
    int32_t ClipK(double *dpDst, const float *fpSrc, int32_t lCount, double dGain, uint8_t *ucpLimited);)
