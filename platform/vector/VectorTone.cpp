#include "platform/vector/VectorTone.h"

#include <cmath>

namespace platform
{
namespace
{

constexpr double dTwoPi = 6.283185307179586476925286766559;

// The fraction of f * k in cycles, from the exact product (fma recovers the
// rounding error), so long blocks keep their phase to the last bits.
double Cycles(double dFreq, double dIndex)
{
    const double dHigh = dFreq * dIndex;
    const double dLow = std::fma(dFreq, dIndex, -dHigh);
    return (dHigh - std::floor(dHigh)) + dLow;
}

template <class T>
VectorStatus Tone(T *tpDst, int32_t lCount, double dFreq, T *tpPhase)
{
    const double dPhase = double(*tpPhase);
    if (!std::isfinite(dFreq) || !std::isfinite(dPhase))
        return VectorStatus::BadArgument;
    if (lCount <= 0)
        return VectorStatus::BadSize;
    for (int32_t k = 0; k < lCount; k++)
        tpDst[k] = T(std::cos(dPhase + dTwoPi * Cycles(dFreq, double(k))));
    double dNext = std::fmod(dPhase + dTwoPi * Cycles(dFreq, double(lCount)), dTwoPi);
    if (dNext < 0.0)
        dNext += dTwoPi;
    // Rounding to the element type must not reach 2 pi itself.
    const T tNext = T(dNext);
    *tpPhase = double(tNext) >= dTwoPi ? T(0) : tNext;
    return VectorStatus::Ok;
}

}  // namespace

VectorStatus VectorTone(double *dpDst, int32_t lCount, double dFreq, double *dpPhase)
{
    return Tone(dpDst, lCount, dFreq, dpPhase);
}

VectorStatus VectorTone(float *fpDst, int32_t lCount, double dFreq, float *fpPhase)
{
    return Tone(fpDst, lCount, dFreq, fpPhase);
}

}  // namespace platform
