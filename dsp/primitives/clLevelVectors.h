// The vector vocabulary of the per-level bodies (included by a body compiled
// for one processor level, DSP_LEVEL_NS naming its namespace): GCC vector
// types of the level's width, unaligned loads, splats, the multiply-add
// (fused on the levels with FMA) and the pairwise fold over the lanes.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "platform/vector/LevelMulAdd.h"

namespace DSP_LEVEL_NS
{

namespace
{

#if defined(__AVX512F__)
constexpr int kBytes = 64;
#elif defined(__AVX__)
constexpr int kBytes = 32;
#else
constexpr int kBytes = 16;
#endif

typedef double VecD __attribute__((vector_size(kBytes)));
typedef float VecF __attribute__((vector_size(kBytes)));

template <class T>
struct VecType;
template <>
struct VecType<double>
{
    typedef VecD Type;
};
template <>
struct VecType<float>
{
    typedef VecF Type;
};

template <class T>
using Vec = typename VecType<T>::Type;

template <class T>
constexpr int32_t kLanes = int32_t(kBytes / sizeof(T));

template <class T>
inline Vec<T> Load(const T *tpSrc)
{
    Vec<T> vValue;
    __builtin_memcpy(&vValue, tpSrc, sizeof(vValue));
    return vValue;
}

template <class T>
inline Vec<T> Splat(T tValue)
{
    return Vec<T>{} + tValue;
}

// a * b + c, fused on the levels with FMA (the scalar forms beside).
using ::MulAdd;

inline VecD MulAdd(VecD vA, VecD vB, VecD vC)
{
#if defined(__AVX512F__)
    return _mm512_fmadd_pd(vA, vB, vC);
#elif defined(__FMA__)
    return _mm256_fmadd_pd(vA, vB, vC);
#else
    return vA * vB + vC;
#endif
}

inline VecF MulAdd(VecF vA, VecF vB, VecF vC)
{
#if defined(__AVX512F__)
    return _mm512_fmadd_ps(vA, vB, vC);
#elif defined(__FMA__)
    return _mm256_fmadd_ps(vA, vB, vC);
#else
    return vA * vB + vC;
#endif
}

// Folds the lanes of vValue pairwise with fJoin: lane j with lane j + L/2,
// and so on down to one.
template <class T, class J>
inline T JoinLanes(Vec<T> vValue, J fJoin)
{
    T tLane[kLanes<T>];
    __builtin_memcpy(tLane, &vValue, sizeof(vValue));
    for (int32_t lWidth = kLanes<T> / 2; lWidth >= 1; lWidth /= 2)
    {
        for (int32_t j = 0; j < lWidth; j++)
            tLane[j] = fJoin(tLane[j], tLane[j + lWidth]);
    }
    return tLane[0];
}

}  // namespace

}  // namespace DSP_LEVEL_NS
