// The butterfly kernels against their definitions: the first form
// Y[k] = sum y[j] e^(2 pi i jk/L) and the second form
// Y[k] = sum y[j] e^(i pi j(2k+1)/L), both stored in bit-reversed order.
#include "TransformTestSupport.h"

#include <algorithm>
#include <functional>

using namespace transform_test;

namespace
{

// The first (bSecond false) or second form of y's L points, bit-reversed.
std::vector<long double> Form(const std::vector<long double> &y, bool bSecond)
{
    const int32_t L = static_cast<int32_t>(y.size() / 2);
    int32_t lBits = 0;
    while ((1 << lBits) < L)
        ++lBits;
    const long double ldPi = 3.14159265358979323846264338327950288L;
    // e^(i pi m / L) for m < 2L
    std::vector<long double> C(2 * L), S(2 * L);
    for (int32_t m = 0; m < 2 * L; ++m)
    {
        C[m] = cosl(ldPi * m / L);
        S[m] = sinl(ldPi * m / L);
    }
    std::vector<long double> Y(y.size());
    // Plain pointers: the test code builds unoptimised, where each vector
    // index is a call.
    const long double *ldpY = y.data(), *ldpC = C.data(), *ldpS = S.data();
    for (int32_t k = 0; k < L; ++k)
    {
        long double re = 0, im = 0;
        for (int32_t j = 0; j < L; ++j)
        {
            const int64_t m = bSecond ? (int64_t(j) * (2 * k + 1)) % (2 * L) : 2 * ((int64_t(j) * k) % L);
            const long double c = ldpC[m], s = ldpS[m];
            re += ldpY[2 * j] * c - ldpY[2 * j + 1] * s;
            im += ldpY[2 * j] * s + ldpY[2 * j + 1] * c;
        }
        Y[2 * Reverse(k, lBits)] = re;
        Y[2 * Reverse(k, lBits) + 1] = im;
    }
    return Y;
}

template <class T>
std::vector<long double> Widen(const T *p, int32_t lCount)
{
    return std::vector<long double>(p, p + lCount);
}

// A block of lLength reals inside guard values that no kernel may touch.
template <class T>
struct clGuarded
{
    static constexpr int32_t lGuard = 64;
    std::vector<T> Buffer;
    int32_t lLength;

    clGuarded(const std::vector<T> &Block) : Buffer(Block.size() + 2 * lGuard, T(12345)), lLength(int32_t(Block.size()))
    {
        std::copy(Block.begin(), Block.end(), Buffer.begin() + lGuard);
    }
    T *Data() { return Buffer.data() + lGuard; }
    bool GuardsIntact() const
    {
        for (int32_t i = 0; i < lGuard; ++i)
            if (Buffer[i] != T(12345) || Buffer[lGuard + lLength + i] != T(12345))
                return false;
        return true;
    }
};

class KernelLevels : public clLevelTest
{
};

// Each fixed network on noise, against its definition.
template <class T>
void CheckNetworks()
{
    const clTables<T> Tables(1024);
    const T *w = Tables.Twiddle.data() + Tables.lTableLen;
    struct Case
    {
        const char *cpName;
        void (*Kernel)(T *, const T *);
        int32_t lPoints;
        bool bSecond;
        int32_t lBlockFromEnd;
    };
    const Case Cases[] = {
        {"Butterfly16A", &clTransformS::Butterfly16A, 16, false, 8},
        {"Butterfly16B", &clTransformS::Butterfly16B, 16, true, 32},
        {"Butterfly8A", &clTransformS::Butterfly8A, 8, false, 8},
        {"Butterfly8B", &clTransformS::Butterfly8B, 8, true, 8},
    };
    for (const Case &c : Cases)
    {
        const std::vector<T> y = RandomVector<T>(2 * c.lPoints, 5);
        clGuarded<T> Block(y);
        c.Kernel(Block.Data(), w - c.lBlockFromEnd);
        const std::vector<long double> Ref = Form(Widen(y.data(), 2 * c.lPoints), c.bSecond);
        EXPECT_LE(RelativeRms(Widen(Block.Data(), 2 * c.lPoints), Ref), RmsBound<T>(2 * c.lPoints)) << c.cpName;
        EXPECT_TRUE(Block.GuardsIntact()) << c.cpName;
    }
}

TEST_P(KernelLevels, NetworksComputeTheirForms)
{
    CheckNetworks<float>();
    CheckNetworks<double>();
}

// Impulses and tones whose results are known exactly.
template <class T>
void CheckNetworkTones()
{
    const clTables<T> Tables(1024);
    const T *w = Tables.Twiddle.data() + Tables.lTableLen;
    const long double ldPi = 3.14159265358979323846264338327950288L;
    struct Case
    {
        const char *cpName;
        void (*Kernel)(T *, const T *);
        int32_t lBlockFromEnd;
        int32_t lPoints;
        long double ldTurns;  // input e^(-i pi ldTurns j / L) per point j; 0: unit impulse
        int32_t lPeak;        // the one non-zero point; -1: all points 1
    };
    const Case Cases[] = {
        {"Butterfly16A impulse", &clTransformS::Butterfly16A, 8, 16, 0, -1},
        {"Butterfly16A tone 1", &clTransformS::Butterfly16A, 8, 16, 2, 8},
        {"Butterfly16B impulse", &clTransformS::Butterfly16B, 32, 16, 0, -1},
        {"Butterfly16B half-bin tone", &clTransformS::Butterfly16B, 32, 16, 1, 0},
        {"Butterfly8A tone 3", &clTransformS::Butterfly8A, 8, 8, 6, 6},
        {"Butterfly8B impulse", &clTransformS::Butterfly8B, 8, 8, 0, -1},
    };
    for (const Case &c : Cases)
    {
        std::vector<T> y(2 * c.lPoints, T(0));
        if (c.ldTurns == 0)
            y[0] = 1;
        else
            for (int32_t j = 0; j < c.lPoints; ++j)
            {
                y[2 * j] = static_cast<T>(cosl(ldPi * c.ldTurns * j / c.lPoints));
                y[2 * j + 1] = static_cast<T>(-sinl(ldPi * c.ldTurns * j / c.lPoints));
            }
        c.Kernel(y.data(), w - c.lBlockFromEnd);
        const double dTol = c.ldTurns == 0 ? 0.0 : 64 * std::numeric_limits<T>::epsilon();
        for (int32_t p = 0; p < c.lPoints; ++p)
        {
            const double dRe = c.lPeak < 0 ? 1.0 : (p == c.lPeak ? double(c.lPoints) : 0.0);
            EXPECT_NEAR(y[2 * p], dRe, dTol) << c.cpName << " point " << p;
            EXPECT_NEAR(y[2 * p + 1], 0.0, dTol) << c.cpName << " point " << p;
        }
    }
}

TEST_P(KernelLevels, NetworksOnImpulsesAndTones)
{
    CheckNetworkTones<float>();
    CheckNetworkTones<double>();
}

// A split step followed by the forms of its quarters (first, second, first,
// first after MiddleStage1; first, second, first, second after MiddleStage2)
// gives the form of the whole block.
template <class T>
void CheckSplitSteps()
{
    const clTables<T> Tables(8192);
    const T *wEnd = Tables.Twiddle.data() + Tables.lTableLen;
    for (int32_t n : {16, 32, 64, 128, 512, 2048})
    {
        for (bool bSecond : {false, true})
        {
            const std::vector<T> y = RandomVector<T>(n, 11 + n);
            clGuarded<T> Block(y);
            if (bSecond)
                clTransformS::MiddleStage2(n, Block.Data(), wEnd - n);
            else
                clTransformS::MiddleStage1(n, Block.Data(), wEnd - n / 2);
            EXPECT_TRUE(Block.GuardsIntact()) << "n " << n;
            std::vector<long double> Got;
            const int32_t q = n / 4;
            for (int32_t i = 0; i < 4; ++i)
            {
                const bool bQuarterSecond = i == 1 || (bSecond && i == 3);
                const std::vector<long double> Y = Form(Widen(Block.Data() + i * q, q), bQuarterSecond);
                Got.insert(Got.end(), Y.begin(), Y.end());
            }
            const std::vector<long double> Ref = Form(Widen(y.data(), n), bSecond);
            EXPECT_LE(RelativeRms(Got, Ref), RmsBound<T>(n)) << "n " << n << (bSecond ? " second" : " first");
        }
    }
}

TEST_P(KernelLevels, SplitStepsComposeToTheWholeForm)
{
    CheckSplitSteps<float>();
    CheckSplitSteps<double>();
}

template <class T>
void CheckSplitImpulse()
{
    const clTables<T> Tables(1024);
    const T *wEnd = Tables.Twiddle.data() + Tables.lTableLen;
    const int32_t n = 64, Q = n / 8;
    std::vector<T> y(n, T(0));
    y[0] = 1;
    clTransformS::MiddleStage1(n, y.data(), wEnd - n / 2);
    for (int32_t p = 0; p < n / 2; ++p)
    {
        EXPECT_EQ(y[2 * p], p % Q == 0 ? T(1) : T(0)) << "point " << p;
        EXPECT_EQ(y[2 * p + 1], T(0)) << "point " << p;
    }
}

TEST_P(KernelLevels, MiddleStage1SpreadsAnImpulseOverTheQuarters)
{
    CheckSplitImpulse<float>();
    CheckSplitImpulse<double>();
}

// The top split step and a leaf make the whole form; the leaf flag selects
// the form of quarter 3 only.
template <class T>
void CheckLeaves()
{
    const clTables<T> Tables(8192);
    const T *w = Tables.Twiddle.data();
    const int32_t nw = Tables.lTableLen;
    for (int32_t n : {256, 512})
    {
        const std::vector<T> y = RandomVector<T>(n, 3 + n);
        for (int32_t lFlag : {1, 5, 0})
        {
            clGuarded<T> Block(y);
            if (lFlag != 0)
                clTransformS::MiddleStage1(n, Block.Data(), w + nw - n / 2);
            else
                clTransformS::MiddleStage2(n, Block.Data(), w + nw - n);
            clTransformS::LeafTransform(n, lFlag, Block.Data(), nw, w);
            EXPECT_TRUE(Block.GuardsIntact()) << "n " << n << " flag " << lFlag;
            const std::vector<long double> Ref = Form(Widen(y.data(), n), lFlag == 0);
            EXPECT_LE(RelativeRms(Widen(Block.Data(), n), Ref), RmsBound<T>(n)) << "n " << n << " flag " << lFlag;
        }
        // Same top step, flags 1 and 5 alike, flag 0 differs in quarter 3 only.
        std::vector<T> a1 = y, a5 = y, a0 = y;
        clTransformS::MiddleStage1(n, a1.data(), w + nw - n / 2);
        a5 = a1;
        a0 = a1;
        clTransformS::LeafTransform(n, 1, a1.data(), nw, w);
        clTransformS::LeafTransform(n, 5, a5.data(), nw, w);
        clTransformS::LeafTransform(n, 0, a0.data(), nw, w);
        EXPECT_EQ(a1, a5);
        EXPECT_TRUE(std::equal(a1.begin(), a1.begin() + 3 * n / 4, a0.begin()));
        EXPECT_FALSE(std::equal(a1.begin() + 3 * n / 4, a1.end(), a0.begin() + 3 * n / 4));
    }
}

TEST_P(KernelLevels, LeavesFinishTheirBlock)
{
    CheckLeaves<float>();
    CheckLeaves<double>();
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelLevels, testing::ValuesIn(DSPLevelAll), LevelName);

}  // namespace
