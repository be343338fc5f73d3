// Seeded uniform noise in [-1, 1) for the tests: one seed, one sequence, in
// every precision (each value drawn in double, then converted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

template <class T>
std::vector<T> RandomVector(size_t sizeCount, uint32_t uiSeed)
{
    std::mt19937 Gen(uiSeed);
    std::uniform_real_distribution<double> Dist(-1.0, 1.0);
    std::vector<T> vec(sizeCount);
    for (T &t : vec)
        t = T(Dist(Gen));
    return vec;
}
