// Per-level bodies of the direct-form and cascade IIR filters.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

DSP_LEVEL_DECLARE(
    // Direct form of order lOrder: per sample the input history (lOrder + 1
    // values) and the output history (lOrder values) move one place and
    // y = a0 (b . x - a1.. . y) is stored. tpDst may be tpSrc. The float
    // form with double state widens each input and rounds each output.
    void IIRDirect(double *dpDst, const double *dpSrc, int32_t lCount, int32_t lOrder,
                   const double *dpNum, const double *dpDen, double *dpInHist,
                   double *dpOutHist);
    void IIRDirect(float *fpDst, const float *fpSrc, int32_t lCount, int32_t lOrder,
                   const float *fpNum, const float *fpDen, float *fpInHist, float *fpOutHist);
    void IIRDirect(float *fpDst, const float *fpSrc, int32_t lCount, int32_t lOrder,
                   const double *dpNum, const double *dpDen, double *dpInHist,
                   double *dpOutHist);
    // Cascade of lSections sections of width lWidth (5 or 6), sample after
    // sample through every section. The float form with a double output
    // history sums in double and passes each section's result on as float.
    void IIRCascade(double *dpDst, const double *dpSrc, int32_t lCount, int32_t lWidth,
                    int32_t lSections, const double *dpCoeffs, double *dpInHist,
                    double *dpOutHist);
    void IIRCascade(float *fpDst, const float *fpSrc, int32_t lCount, int32_t lWidth,
                    int32_t lSections, const float *fpCoeffs, float *fpInHist,
                    float *fpOutHist);
    void IIRCascade(float *fpDst, const float *fpSrc, int32_t lCount, int32_t lWidth,
                    int32_t lSections, const float *fpCoeffs, float *fpInHist,
                    double *dpOutHist);)
