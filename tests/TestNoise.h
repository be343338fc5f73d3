// Seeded uniform noise in [-1, 1) for the tests: one seed, one sequence, in
// every precision (each value drawn in double, then converted).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// The values of std::uniform_real_distribution<double>(dLow, dHigh) on Gen,
// draw for draw: libstdc++'s std::generate_canonical joins two 32-bit draws,
// but first takes two long double logarithms on every call, which clang does
// not fold at any optimisation level.
inline double TestUniform(std::mt19937 &Gen, double dLow, double dHigh)
{
    double dSum = static_cast<double>(Gen());
    dSum += static_cast<double>(Gen()) * 4294967296.0;
    double dCanonical = dSum / 18446744073709551616.0;
    if (dCanonical >= 1.0)
        dCanonical = std::nextafter(1.0, 0.0);
    return dCanonical * (dHigh - dLow) + dLow;
}

template <class T>
std::vector<T> RandomVector(size_t sizeCount, uint32_t uiSeed)
{
    std::mt19937 Gen(uiSeed);
    std::vector<T> vec(sizeCount);
    for (T &t : vec)
        t = T(TestUniform(Gen, -1.0, 1.0));
    return vec;
}
