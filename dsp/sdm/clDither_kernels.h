// Per-level bodies of the clDither quantiser loops (see
// platform/ProcessorLevel.h). The levels with fused multiply-add fuse the
// products of the noise-shaping feedback, so a sample may round one step
// differently there; the loops without feedback give the same integers at
// every level.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

// Where the quantised value y goes.
enum class clDitherStore : int32_t
{
    Int32,     // int32_t, y itself
    Int16,     // int16_t, the low 16 bits of y
    Int32MSB,  // int32_t, y << lShift
    Int16MSB,  // int16_t, the low 16 bits of y << lShift
    Packed24   // 3 bytes: bits 8-15, 16-23, 24-31 of y << lShift
};

// Everything one block's loop reads and the feedback state it carries on.
struct clDitherLoop
{
    int32_t lType;           // 1..9; anything else quantises plainly
    int32_t lShift;          // left shift of the MSB and packed stores
    bool bHalfEven;          // ties to even (else away from zero)
    double dScale;           // full scale in integer steps
    double dMin, dMax;       // the rails the stored value is held to
    const double *dpNoise;   // one noise value per sample (types 1..9)
    double *dpFeedback;      // NS1's last error, NS4's filtered error sum
    double *dpHistory;       // NS4: errors in 11..15; NS9, NS5: r1, r2 in 1, 2
    double *dpState;         // error s0 and the integrator outputs s1..
    const double *dpCoefNS9;
    const double *dpCoefLNS15;
};

DSP_LEVEL_DECLARE(
    // Quantises lCount samples into vpDst as eStore says, updating the
    // feedback state of the type. lCount of 0 or less does nothing.
    void QuantizeK(void *vpDst, clDitherStore eStore, const double *dpSrc, int32_t lCount,
                   const clDitherLoop &Loop);
    void QuantizeK(void *vpDst, clDitherStore eStore, const float *fpSrc, int32_t lCount,
                   const clDitherLoop &Loop);
    // The polar method's candidate of each of lPairs pairs (r1, r2) in
    // dpPairs: r1 / 3 * sqrt(-2 ln(e) / e) with e = r1^2 + r2^2, or 2 (a value
    // to draw again) where e is 0 or 1 and above. The logarithm is SLEEF's
    // 1-ulp vector form.
    void GaussCandidatesK(double *dpDst, const double *dpPairs, int32_t lPairs);)
