// The tests' random engine (std::mt19937) and the canonical draws of its real
// distributions are compiled once, optimised, in TestRandom.cpp, instead of
// in every test unit at the test code's -O0 or -Og: there each draw walked
// the engine's state and recomputed two logarithms unoptimised, most of the
// sanitizer time of the DSP programs. The values drawn are the standard ones.
#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>

using TestRandomEngine = std::mersenne_twister_engine<std::uint_fast32_t, 32, 624, 397, 31, 0x9908b0dfUL, 11,
                                                      0xffffffffUL, 7, 0x9d2c5680UL, 15, 0xefc60000UL, 18,
                                                      1812433253UL>;
static_assert(std::is_same_v<TestRandomEngine, std::mt19937>);

extern template class std::mersenne_twister_engine<std::uint_fast32_t, 32, 624, 397, 31, 0x9908b0dfUL, 11,
                                                   0xffffffffUL, 7, 0x9d2c5680UL, 15, 0xefc60000UL, 18,
                                                   1812433253UL>;
extern template double std::generate_canonical<double, std::numeric_limits<double>::digits, std::mt19937>(
    std::mt19937 &);
extern template float std::generate_canonical<float, std::numeric_limits<float>::digits, std::mt19937>(
    std::mt19937 &);
