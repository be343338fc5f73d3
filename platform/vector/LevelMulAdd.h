// a * b + c for the per-level bodies: one rounding where the including
// translation unit is compiled with FMA, two where it is not. The functions
// are local to each translation unit, so two levels never share a copy.
#pragma once

namespace
{

inline double MulAdd(double dA, double dB, double dC)
{
#if defined(__FMA__)
    return __builtin_fma(dA, dB, dC);
#else
    return dA * dB + dC;
#endif
}

inline float MulAdd(float fA, float fB, float fC)
{
#if defined(__FMA__)
    return __builtin_fmaf(fA, fB, fC);
#else
    return fA * fB + fC;
#endif
}

}  // namespace
