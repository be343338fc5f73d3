// Per-level bodies of the element-wise arithmetic, clipping, fills and sums
// of products. Each is a template instantiated for the element types its
// operations use (float, double, CplxF, CplxD; Fill also long double).
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"
#include "dsp/primitives/clDSPTypes.h"

// The element-wise operator of ArithVV and ArithVS. MulC multiplies by the
// conjugate of the second operand.
enum class clArithOp
{
    Add,
    Sub,
    Mul,
    MulC,
    Div
};

DSP_LEVEL_DECLARE(
    // d[i] = a[i] o b[i]; d may be a or b.
    template <clArithOp O, class T>
    void ArithVV(T *tpDst, const T *tpA, const T *tpB, int32_t lCount);
    // d[i] = a[i] o x; d may be a.
    template <clArithOp O, class T>
    void ArithVS(T *tpDst, const T *tpA, T tX, int32_t lCount);
    // Complex by real: v[i] = (Re v[i] * s[i], Im v[i] * s[i]); the scalar form with x.
    template <class C, class R>
    void MulReal(C *cpVect, const R *tpSrc, int32_t lCount);
    template <class C, class R>
    void MulReal(C *cpVect, R tX, int32_t lCount);
    // da[i] = a[i] * s[i], then db[i] = b[i] * s[i].
    template <class T>
    void Mul2(T *tpDstA, T *tpDstB, const T *tpA, const T *tpB, const T *tpSrc, int32_t lCount);
    // d[i] = 1 / s[i].
    template <class T>
    void Recip(T *tpDst, const T *tpSrc, int32_t lCount);
    // v[i] = v[i] + x * s[i], fused where the level has FMA.
    template <class T>
    void MulAddAcc(T *tpVect, const T *tpSrc, T tX, int32_t lCount);
    // d[i] = x * s[i] + z, fused where the level has FMA; d may be s.
    template <class T>
    void MulAddAffine(T *tpDst, const T *tpSrc, T tX, T tZ, int32_t lCount);
    // d[i] = d[i] + a[i] * b[i] for complex values.
    template <class C>
    void MulAcc(C *cpDst, const C *cpA, const C *cpB, int32_t lCount);
    // Sum of a[i] * b[i], and of a[i] * b[n - 1 - i].
    template <class T>
    T Dot(const T *tpA, const T *tpB, int32_t lCount);
    template <class T>
    T DotReverse(const T *tpA, const T *tpB, int32_t lCount);
    // v[i] = (v[i] + s[i]) * x, and d[i] = (s[i] + a) * b.
    template <class T>
    void AddMulVV(T *tpVect, const T *tpSrc, T tX, int32_t lCount);
    template <class T>
    void AddMulVS(T *tpDst, const T *tpSrc, T tA, T tB, int32_t lCount);
    // d[i] = |s[i]| (sign bit cleared) and d[i] = sqrt(s[i]).
    template <class T>
    void Abs(T *tpDst, const T *tpSrc, int32_t lCount);
    template <class T>
    void Sqrt(T *tpDst, const T *tpSrc, int32_t lCount);
    // v[i] = x.
    template <class T>
    void Fill(T *tpVect, T tX, int32_t lCount);
    // d2[i] = s[i], then d1[i] = s[i].
    template <class T>
    void Copy2(T *tpDst1, T *tpDst2, const T *tpSrc, int32_t lCount);
    // Limits through quiet comparisons (a NaN compares false and raises
    // nothing). The in-place forms write only the elements they change.
    template <class T>
    void Clip(T *tpDst, const T *tpSrc, T tMin, T tMax, int32_t lCount);
    template <class T>
    void Clip(T *tpVect, T tMin, T tMax, int32_t lCount);
    template <class T>
    void ClipUpper(T *tpDst, const T *tpSrc, T tMax, int32_t lCount);
    template <class T>
    void ClipUpper(T *tpVect, T tMax, int32_t lCount);
    template <class T>
    void ClipZero(T *tpDst, const T *tpSrc, int32_t lCount);
    template <class T>
    void ClipZero(T *tpVect, int32_t lCount);
    // To -1..1; returns the count of changed elements.
    template <class T>
    int32_t ClipUnit(T *tpDst, const T *tpSrc, int32_t lCount);
    template <class T>
    int32_t ClipUnit(T *tpVect, int32_t lCount);)
