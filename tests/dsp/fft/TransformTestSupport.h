// Shared helpers of the transform tests: tables, the naive extended DFT,
// errors relative to a reference, and a fixture that forces each processor
// level the machine has.
#pragma once

#include "dsp/fft/clTransformS.h"
#include "platform/ProcessorLevel.h"
#include "tests/TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

namespace transform_test
{

// Index and twiddle tables for complex passes of up to lLength reals.
template <class T>
struct clTables
{
    std::vector<int32_t> Index;
    std::vector<T> Twiddle;
    int32_t lTableLen = 0;

    explicit clTables(int32_t lLength)
    {
        lTableLen = lLength / 4 > 0 ? lLength / 4 : 1;
        int32_t lWords = 1;
        while (lWords * lWords < lLength)
            lWords *= 2;
        Index.assign(2 + lWords + 2, -1);
        Twiddle.assign(lTableLen + 4, T(0));
        clTransformS::MakeTwiddleTable(lTableLen, Index.data(), Twiddle.data());
    }
};

// X[k] = sum x[j] e^(iSign 2 pi i jk / N) in extended precision, N = size / 2.
template <class T>
std::vector<long double> NaiveDFT(const std::vector<T> &x, int iSign)
{
    const size_t N = x.size() / 2;
    std::vector<long double> c(N), s(N);
    const long double ldTwoPi = 6.283185307179586476925286766559L;
    for (size_t m = 0; m < N; ++m)
    {
        c[m] = cosl(ldTwoPi * m / N);
        s[m] = iSign * sinl(ldTwoPi * m / N);
    }
    std::vector<long double> X(2 * N, 0.0L);
    // Plain pointers: the test code builds unoptimised, where each vector
    // index is a call.
    const T *tpX = x.data();
    const long double *ldpC = c.data(), *ldpS = s.data();
    for (size_t k = 0; k < N; ++k)
    {
        long double re = 0, im = 0;
        for (size_t j = 0; j < N; ++j)
        {
            const size_t m = (j * k) % N;
            re += tpX[2 * j] * ldpC[m] - tpX[2 * j + 1] * ldpS[m];
            im += tpX[2 * j] * ldpS[m] + tpX[2 * j + 1] * ldpC[m];
        }
        X[2 * k] = re;
        X[2 * k + 1] = im;
    }
    return X;
}

// RMS of (a - ref) divided by the RMS of ref.
template <class T, class R>
double RelativeRms(const std::vector<T> &a, const std::vector<R> &ref)
{
    long double ldErr = 0, ldRef = 0;
    for (size_t i = 0; i < ref.size(); ++i)
    {
        const long double d = static_cast<long double>(a[i]) - static_cast<long double>(ref[i]);
        ldErr += d * d;
        ldRef += static_cast<long double>(ref[i]) * static_cast<long double>(ref[i]);
    }
    return static_cast<double>(sqrtl(ldErr / ldRef));
}

// The accuracy bound c eps log2(N) for N complex points.
template <class T>
double RmsBound(int32_t lLength)
{
    const double dPoints = lLength / 2 > 2 ? lLength / 2 : 2;
    return 0.5 * std::numeric_limits<T>::epsilon() * std::log2(dPoints);
}

inline const char *LevelName(const testing::TestParamInfo<clDSPLevel> &Info)
{
    return DSPLevelName(Info.param);
}

// Runs each test once per processor level; levels the processor lacks skip.
class clLevelTest : public testing::TestWithParam<clDSPLevel>
{
protected:
    void SetUp() override
    {
        if (!DSPLevelSupported(GetParam()))
            GTEST_SKIP() << "processor lacks " << DSPLevelName(GetParam());
        DSPForceLevel(GetParam());
    }
    void TearDown() override { DSPReleaseLevel(); }
};

// k with its lBits low bits in reverse order.
inline int32_t Reverse(int32_t k, int32_t lBits)
{
    int32_t r = 0;
    for (int32_t b = 0; b < lBits; ++b)
        r |= ((k >> b) & 1) << (lBits - 1 - b);
    return r;
}

}  // namespace transform_test
