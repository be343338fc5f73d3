// The butterfly kernels, first stages, schedules and bit reversals of the
// complex passes as one table of functions per element type and processor
// level. clTransformS picks the table of the active level
// (platform/ProcessorLevel.h) once per call and runs the whole call from it.
#pragma once

#include "platform/ProcessorLevel.h"

#include <cstdint>

template <class T>
struct clTransformKernels
{
    void (*MiddleStage1)(int32_t lLength, T *pData, const T *pTable);
    void (*MiddleStage2)(int32_t lLength, T *pData, const T *pTable);
    void (*LeafTransform)(int32_t lLength, int32_t lFirstFormLast, T *pData, int32_t lTableLen, const T *pTable);
    void (*Butterfly16A)(T *pData, const T *pTable);
    void (*Butterfly16B)(T *pData, const T *pTable);
    void (*Butterfly8A)(T *pData, const T *pTable);
    void (*Butterfly8B)(T *pData, const T *pTable);
    // The four fixed networks that follow the first stage of 128 or 64 reals.
    void (*ShortStages)(int32_t lLength, T *pData, int32_t lTableLen, const T *pTable);
    void (*FirstStageForward)(int32_t lLength, T *pData, const T *pBlock);
    void (*FirstStageBackward)(int32_t lLength, T *pData, const T *pBlock);
    void (*BitReverse)(int32_t lLength, const int32_t *piIndex, T *pData);
    void (*BitReverseConj)(int32_t lLength, const int32_t *piIndex, T *pData);
    // The two job schedules over lPart reals of a pass of lTotal reals.
    void (*FirstKind)(int32_t lTotal, int32_t lPart, T *pData, int32_t lTableLen, const T *pTable);
    void (*SecondKind)(int32_t lTotal, int32_t lPart, T *pData, int32_t lTableLen, const T *pTable);
};

namespace dsp_level_baseline
{
const clTransformKernels<float> &TransformKernelsF();
const clTransformKernels<double> &TransformKernelsD();
const clTransformKernels<long double> &TransformKernelsLD();
}  // namespace dsp_level_baseline

namespace dsp_level_avx
{
const clTransformKernels<float> &TransformKernelsF();
const clTransformKernels<double> &TransformKernelsD();
}  // namespace dsp_level_avx

// The table of the active level; the extended type has the portable one only.
template <class T>
const clTransformKernels<T> &TransformKernels();

template <>
inline const clTransformKernels<float> &TransformKernels<float>()
{
    return DSPLevelActive() == clDSPLevel::Baseline ? dsp_level_baseline::TransformKernelsF()
                                                    : dsp_level_avx::TransformKernelsF();
}

template <>
inline const clTransformKernels<double> &TransformKernels<double>()
{
    return DSPLevelActive() == clDSPLevel::Baseline ? dsp_level_baseline::TransformKernelsD()
                                                    : dsp_level_avx::TransformKernelsD();
}

template <>
inline const clTransformKernels<long double> &TransformKernels<long double>()
{
    return dsp_level_baseline::TransformKernelsLD();
}
