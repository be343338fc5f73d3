// Seeded uniform noise in [-1, 1) for the vector library's tests.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace vector_test
{

template <class T>
std::vector<T> Noise(size_t n, unsigned uSeed)
{
    std::mt19937 Gen(uSeed);
    std::uniform_real_distribution<double> Dist(-1.0, 1.0);
    std::vector<T> v(n);
    for (T &x : v)
        x = T(Dist(Gen));
    return v;
}

}  // namespace vector_test
