// Per-level bodies of the direct form of platform::VectorFIR.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

// tpDst[i] = sum over k < lTaps of tpRev[k] * tpWork[i + k], for i < lCount
// (lTaps >= 1): the newest input of output i is tpWork[i + lTaps - 1]. Reads
// up to 16 values past tpWork[lCount + lTaps - 2], without using them.
DSP_LEVEL_DECLARE(
    void VectorFIRDirect(double *dpDst, const double *dpWork, const double *dpRev, int32_t lTaps,
                         int32_t lCount);
    void VectorFIRDirect(float *fpDst, const float *fpWork, const float *fpRev, int32_t lTaps,
                         int32_t lCount);)

// The same outputs, each with the bits VectorFIRDirect gives it in a block of
// one output (lCount 1 at tpWork + i); reads nothing past tpWork[lCount +
// lTaps - 2].
DSP_LEVEL_DECLARE(
    void VectorFIRSingles(double *dpDst, const double *dpWork, const double *dpRev, int32_t lTaps,
                          int32_t lCount);
    void VectorFIRSingles(float *fpDst, const float *fpWork, const float *fpRev, int32_t lTaps,
                          int32_t lCount);)

// The transform form's product in place: the N/2 + 1 interleaved complex
// values of tpSpectrum (N + 2 values, N >= 2 even) times those of
// tpResponse, each (a + bi)(c + di) as ac - bd and ad + bc, without fused
// multiply-adds.
DSP_LEVEL_DECLARE(
    void VectorFIRSpectrum(double *dpSpectrum, const double *dpResponse, int32_t lSize);
    void VectorFIRSpectrum(float *fpSpectrum, const float *fpResponse, int32_t lSize);)
