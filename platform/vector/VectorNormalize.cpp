/*
 * The float and double overloads forward to one template loop, so the arithmetic stays in the
 * caller's element type.
 */
#include "platform/vector/VectorNormalize.h"

namespace platform
{
namespace
{

template <class T>
void Normalize(T *tpDst, const T *tpSrc, T tSub, T tDiv, int32_t lCount)
{
    // Each element is read before it is written.
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = (tpSrc[i] - tSub) / tDiv;
}

}  // namespace

void VectorNormalize(double *dpDst, const double *dpSrc, double dSub, double dDiv, int32_t lCount)
{
    Normalize(dpDst, dpSrc, dSub, dDiv, lCount);
}

void VectorNormalize(float *fpDst, const float *fpSrc, float fSub, float fDiv, int32_t lCount)
{
    Normalize(fpDst, fpSrc, fSub, fDiv, lCount);
}

}  // namespace platform
