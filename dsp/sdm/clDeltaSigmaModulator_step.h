// One loop step of clDeltaSigmaModulator (see its loop-filter description in
// clDeltaSigmaModulator.h), included by the per-level loop bodies inside
// their level namespace DSP_LEVEL_NS: the step fuses its multiply-adds where
// the level has FMA. TRandom supplies NextRandom(), a value in (-1, 1).
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/sdm/clDeltaSigmaModulator_kernels.h"

namespace DSP_LEVEL_NS
{
namespace sdm_step
{

enum class Quant
{
    Greater,  // v > 0
    Sign,     // sign bit of v clear
    Round,    // rounded level, 0/1 code (kinds 1 and 3)
    Three     // three levels, 2-bit codes (kind 8)
};

[[gnu::always_inline]] inline double MulAdd(double dA, double dB, double dC)
{
#if defined(__FMA__)
    return std::fma(dA, dB, dC);
#else
    return dA * dB + dC;
#endif
}

// The nearest integer, halves to even or away from zero, without a library
// call: below 2^51 the magic constant rounds to even in the current mode,
// and an exact half then steps away from zero.
[[gnu::always_inline]] inline double RoundLevel(double dV, bool bHalfEven)
{
    constexpr double dMagic = 0x1.8p52;
    const double dA = std::fabs(dV);
    if (!(dA < 0x1p51)) [[unlikely]]
        return bHalfEven ? std::nearbyint(dV) : std::round(dV);
    double dEven = std::copysign((dA + dMagic) - dMagic, dV);
    if (!bHalfEven && dA - std::fabs(dEven) == 0.5)
        dEven = dV + std::copysign(0.5, dV);
    return dEven;
}

// One loop step on B; returns the code and sets dLevel to the output level.
template <int N, Quant Q, bool Adaptive, class TRandom>
[[gnu::always_inline]] inline uint32_t Step(LoopBank &B, const clSDMLoopParams &P,
                                            TRandom &Random, double dU, bool bHalfEven,
                                            double &dLevel)
{
    const double dXs = P.dScale * dU;
    const double *dpG = P.dGain[0];
    double dD = P.dDither;
    if constexpr (Adaptive)
    {
        const double dA = std::fabs(dXs);
        if (dA > 0.5)
            dpG = P.dGain[1];
        dD = dA < 0.5 ? (0.5 - dA) * 0.125 : 0.0;
    }
    const double dT = Random.NextRandom();
    double *s = B.s;
    const double d1 = s[1] + s[0];
    const double d2 = MulAdd(dpG[2], s[1], s[2]) + B.r[0];
    const double d3 = MulAdd(dpG[3], s[2], s[3]);
    const double d4 = MulAdd(dpG[4], s[3], s[4]) + B.r[1];
    const double d5 = MulAdd(dpG[5], s[4], s[5]);
    double dRest = (d2 + d3) + (d4 + d5);
    if constexpr (N == 7)
    {
        const double d6 = MulAdd(dpG[6], s[5], s[6]) + B.r[2];
        const double d7 = MulAdd(dpG[7], s[6], s[7]);
        s[6] = d6;
        s[7] = d7;
        dRest += d6 + d7;
        B.r[2] = P.dRes[2] * d7;
    }
    s[1] = d1;
    s[2] = d2;
    s[3] = d3;
    s[4] = d4;
    s[5] = d5;
    B.r[0] = P.dRes[0] * d3;
    B.r[1] = P.dRes[1] * d5;
    uint32_t uiCode;
    if constexpr (Q == Quant::Round)
    {
        const double dV = MulAdd(P.dRoundK, dRest + d1, MulAdd(dD, dT, 0.5 + dXs));
        const double dU2 = RoundLevel(dV, bHalfEven);
        B.y = 0.5 - dU2;
        s[0] = dXs + 0.5 - dU2;
        dLevel = dU2 - 0.5;
        uiCode = dV > 0.5 ? 1 : 0;
    }
    else
    {
        const double dV = MulAdd(dD, dT, dXs) + dRest + d1;
        if constexpr (Q == Quant::Three)
        {
            uiCode = dV > 1.0 / 3.0 ? 3 : dV < -1.0 / 3.0 ? 0 : std::signbit(dV) ? 2 : 1;
            const double dY = uiCode == 3 ? -1.0 : uiCode == 0 ? 1.0 : 0.0;
            B.y = dY;
            s[0] = dXs + dY;
            dLevel = -dY;
        }
        else
        {
            // Branch-free: the decision is a coin toss for the predictor.
            double dO = std::copysign(1.0, dV);
            if constexpr (Q == Quant::Greater)
            {
                if (dV == 0.0)
                    dO = -1.0;
            }
            uiCode = dO > 0.0 ? 1 : 0;
            B.y = -dO;
            s[0] = dXs - dO;
            dLevel = dO;
        }
    }
    return uiCode;
}

// The loop shape of each kind: order, quantiser, adaptive gains and dither,
// two phases.
template <uint32_t K>
struct Kind
{
    static constexpr int N =
        (K == 2 || K == 4 || K == 6 || K == 7 || K == 8 || K == 11 || K == 12 || K == 14 ||
         K == 16 || K == 18)
            ? 7
            : 5;
    static constexpr Quant Q = (K == 0 || K == 2 || K == 4)   ? Quant::Greater
                               : (K == 1 || K == 3)           ? Quant::Round
                               : K == 8                       ? Quant::Three
                                                              : Quant::Sign;
    static constexpr bool Adaptive = K >= 5 && K != 9;
    static constexpr bool TwoPhase = K == 7 || K == 12;
};

// The step of kind K.
template <uint32_t K, class TRandom>
[[gnu::always_inline]] inline uint32_t KindStep(LoopBank &B, const clSDMLoopParams &P,
                                                TRandom &Random, double dU, bool bHalfEven,
                                                double &dLevel)
{
    return Step<Kind<K>::N, Kind<K>::Q, Kind<K>::Adaptive>(B, P, Random, dU, bHalfEven, dLevel);
}

}  // namespace sdm_step
}  // namespace DSP_LEVEL_NS
