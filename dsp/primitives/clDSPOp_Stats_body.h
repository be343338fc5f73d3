// The statistics operations, compiled once per processor level (DSP_LEVEL_NS
// names the level's namespace). Loops run on vectors of the level's width in
// GCC's vector extension, two vectors at a time, with a scalar tail.

#include <immintrin.h>

#include <cfloat>

#include "dsp/primitives/clDSPOp_Stats_kernels.h"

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
struct VecOf;
template <>
struct VecOf<double>
{
    typedef VecD Type;
    static constexpr double dLargest = DBL_MAX;
};
template <>
struct VecOf<float>
{
    typedef VecF Type;
    static constexpr float dLargest = FLT_MAX;
};

template <class T>
using Vec = typename VecOf<T>::Type;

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

template <class T>
void MinMaxT(T *tpMin, T *tpMax, const T *tpSrc, int32_t lCount)
{
    constexpr int32_t L = kLanes<T>;
    const T tLargest = VecOf<T>::dLargest;
    T tMin = tLargest;
    T tMax = -tLargest;
    int32_t i = 0;
    if (lCount >= 2 * L)
    {
        // A NaN lane never compares, so it never replaces.
        Vec<T> vMin0 = Splat(tLargest), vMin1 = vMin0;
        Vec<T> vMax0 = Splat(-tLargest), vMax1 = vMax0;
        for (; lCount - i >= 2 * L; i += 2 * L)
        {
            const Vec<T> vX0 = Load(tpSrc + i);
            const Vec<T> vX1 = Load(tpSrc + i + L);
            vMin0 = vX0 < vMin0 ? vX0 : vMin0;
            vMin1 = vX1 < vMin1 ? vX1 : vMin1;
            vMax0 = vX0 > vMax0 ? vX0 : vMax0;
            vMax1 = vX1 > vMax1 ? vX1 : vMax1;
        }
        for (int32_t j = 0; j < L; j++)
        {
            tMin = vMin0[j] < tMin ? vMin0[j] : tMin;
            tMin = vMin1[j] < tMin ? vMin1[j] : tMin;
            tMax = vMax0[j] > tMax ? vMax0[j] : tMax;
            tMax = vMax1[j] > tMax ? vMax1[j] : tMax;
        }
    }
    const int32_t lVector = i;
    for (; i < lCount; i++)
    {
        tMin = tpSrc[i] < tMin ? tpSrc[i] : tMin;
        tMax = tpSrc[i] > tMax ? tpSrc[i] : tMax;
    }
    // Lanes lose the order only between +0 and -0: the first zero in the
    // block is the one a scan in order keeps.
    if (lVector > 0 && (tMin == T(0) || tMax == T(0)))
    {
        for (int32_t k = 0; k < lCount; k++)
        {
            if (tpSrc[k] == T(0))
            {
                if (tMin == T(0))
                    tMin = tpSrc[k];
                if (tMax == T(0))
                    tMax = tpSrc[k];
                break;
            }
        }
    }
    *tpMin = tMin;
    *tpMax = tMax;
}

}  // namespace

void MinMaxK(double *dpMin, double *dpMax, const double *dpSrc, int32_t lCount)
{
    MinMaxT(dpMin, dpMax, dpSrc, lCount);
}

void MinMaxK(float *fpMin, float *fpMax, const float *fpSrc, int32_t lCount)
{
    MinMaxT(fpMin, fpMax, fpSrc, lCount);
}

}  // namespace DSP_LEVEL_NS
