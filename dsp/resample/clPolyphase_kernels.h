// Per-level bodies of the polyphase dot products.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

// One output sample's work order: lTaps input samples from dpData (oldest
// first) against the bank row dpCoeffs.
struct clPolyphaseItem
{
    const double *dpData;
    const double *dpCoeffs;
};

// For k in [lStart, lEnd): the double sum over t < lTaps of
// spItems[k].dpData[t] * spItems[k].dpCoeffs[t], stored to dpDst[k], or
// rounded to fpDst[k] when fpDst is not null. Every dpCoeffs starts a
// 64-byte aligned row. lPeriod > 0: outputs this far apart that have the same
// row are computed together; lPeriod 0: consecutive outputs on the same
// window are (both hints: the pointers are compared, any value gives the
// same results).
DSP_LEVEL_DECLARE(
    void PolyphaseDots(const clPolyphaseItem *spItems, double *dpDst, float *fpDst,
                       int32_t lStart, int32_t lEnd, int32_t lTaps, int32_t lPeriod);)

// Interpolating by an integer factor lPhases (a multiple of 8) from the bank
// transposed (dpPhaseBank[t * lPhases + p] is tap t of row p): for each
// window w below lWindows (dpWindow + w) the output of phase p, summed in the
// order PolyphaseDots sums it, to dpDst[w * lPhases + p - lSkip] (or rounded
// to fpDst when it is not null) where that index lies in [0, lCount).
DSP_LEVEL_DECLARE(
    void PolyphasePhaseRuns(const double *dpWindow, const double *dpPhaseBank, double *dpDst, float *fpDst,
                            int32_t lWindows, int32_t lSkip, int32_t lCount, int32_t lTaps, int32_t lPhases);)
