// Per-level bodies of the block loops' sample moves: source formats to
// double, channel deinterleave and output interleave.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

DSP_LEVEL_DECLARE(
    // dpDst[i] = x[i] * dScale for uiCount little-endian 16-bit samples at
    // ucpSrc (any alignment).
    void Int16ToDouble(double *dpDst, const uint8_t *ucpSrc, uint64_t uiCount, double dScale);
    // dpDst[i] = (x[i] >> iShift) * dScale for uiCount packed little-endian
    // 24-bit samples, sign-extended, shifted arithmetically.
    void Packed24ToDouble(double *dpDst, const uint8_t *ucpSrc, uint64_t uiCount, int32_t iShift, double dScale);
    // The same for 32-bit samples.
    void Int32ToDouble(double *dpDst, const uint8_t *ucpSrc, uint64_t uiCount, int32_t iShift, double dScale);
    // dpDst[i] = x[i] for uiCount 32-bit floats, widened.
    void FloatToDouble(double *dpDst, const uint8_t *ucpSrc, uint64_t uiCount);
    // dpDst[i] = dpSrc[uiStride * i] for i < uiCount.
    void GatherDouble(double *dpDst, const double *dpSrc, uint64_t uiCount, uint64_t uiStride);
    // ipDst[uiStride * i] = ipSrc[i] for i < uiCount.
    void ScatterInt32(int32_t *ipDst, const int32_t *ipSrc, uint64_t uiCount, uint64_t uiStride);)
