// Taps and signal shared by the FIR benchmarks.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A Hann-windowed sinc at a quarter of the sample rate, rounded to T.
template <class T>
std::vector<T> FIRBenchTaps(int32_t lTaps)
{
    std::vector<T> vecTaps(static_cast<size_t>(lTaps));
    const double dCentre = (lTaps - 1) * 0.5;
    for (int32_t i = 0; i < lTaps; i++)
    {
        const double dX = (i - dCentre) * 0.5;
        const double dSinc = dX == 0.0 ? 1.0 : std::sin(M_PI * dX) / (M_PI * dX);
        const double dHann = 0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / lTaps);
        vecTaps[size_t(i)] = T(0.5 * dSinc * dHann);
    }
    return vecTaps;
}

// A slow sine at half scale.
template <class T>
std::vector<T> FIRBenchSignal(int32_t lCount)
{
    std::vector<T> vecSignal(static_cast<size_t>(lCount));
    for (int32_t i = 0; i < lCount; i++)
        vecSignal[size_t(i)] = T(std::sin(0.01 * i) * 0.5);
    return vecSignal;
}
