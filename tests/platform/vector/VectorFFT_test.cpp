// platform::VectorFFT: measured plans on arrays at and off FFTW's alignment
// and in place against a direct DFT, the planning switch against FFTW's own
// plans, plans shared by set-ups on many threads, refusals.
#include "platform/vector/VectorFFT.h"
#include "tests/TestNoise.h"

#include "platform/Environment.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vectorfft_test
{

using platform::VectorFFT;
using platform::VectorStatus;
using CLD = std::complex<long double>;

// DSP_FFT_PLAN_SECONDS for the life of the object (the test harness sets 0).
class clPlanSeconds
{
public:
    explicit clPlanSeconds(const char *cpValue)
    {
        char cBuf[64];
        size_t sizeLength = 0;
        bWasSet = platform::GetEnvironment("DSP_FFT_PLAN_SECONDS", cBuf, sizeof(cBuf), sizeLength);
        if (bWasSet)
            strOld.assign(cBuf, std::min(sizeLength, sizeof(cBuf) - 1));
        int iErrno = 0;
        platform::SetEnvironment("DSP_FFT_PLAN_SECONDS", cpValue, true, iErrno);
    }
    ~clPlanSeconds()
    {
        int iErrno = 0;
        platform::SetEnvironment("DSP_FFT_PLAN_SECONDS", bWasSet ? strOld.c_str() : nullptr, true, iErrno);
    }

private:
    bool bWasSet = false;
    std::string strOld;
};

// n values at a byte offset into a block of fftw_malloc.
template <class T>
class clArray
{
public:
    clArray(size_t uiValues, size_t uiOffset)
        : vpBlock(fftw_malloc(uiValues * sizeof(T) + 64)),
          tpData(reinterpret_cast<T *>(static_cast<char *>(vpBlock) + uiOffset))
    {
    }
    ~clArray() { fftw_free(vpBlock); }
    clArray(const clArray &) = delete;
    clArray &operator=(const clArray &) = delete;
    T *Data() const { return tpData; }

private:
    void *vpBlock;
    T *tpData;
};

std::vector<CLD> Dft(const std::vector<CLD> &x, int iSign)
{
    const size_t n = x.size();
    const long double ldPi = 3.141592653589793238462643383279503L;
    std::vector<CLD> X(n);
    for (size_t k = 0; k < n; ++k)
    {
        CLD s = 0;
        for (size_t j = 0; j < n; ++j)
        {
            const long double a = iSign * 2 * ldPi * static_cast<long double>((j * k) % n) / n;
            s += x[j] * CLD(std::cos(a), std::sin(a));
        }
        X[k] = s;
    }
    return X;
}

template <class T>
double Tolerance()
{
    return sizeof(T) == sizeof(float) ? 2e-5 : 1e-12;
}

// Largest error of interleaved values against a reference, relative to the
// reference's peak.
template <class T>
double RelError(const T *tpGot, const std::vector<long double> &Ref)
{
    long double ldPeak = 0, ldErr = 0;
    for (size_t i = 0; i < Ref.size(); ++i)
    {
        ldPeak = std::max(ldPeak, std::fabs(Ref[i]));
        ldErr = std::max(ldErr, std::fabs(static_cast<long double>(tpGot[i]) - Ref[i]));
    }
    return double(ldErr / std::max(ldPeak, 1e-300L));
}

std::vector<long double> Interleave(const std::vector<CLD> &X, size_t n, long double ldScale)
{
    std::vector<long double> v;
    for (size_t k = 0; k < n; ++k)
    {
        v.push_back(X[k].real() * ldScale);
        v.push_back(X[k].imag() * ldScale);
    }
    return v;
}

// Where source and destination lie: byte offsets into fftw_malloc blocks
// (16 keeps FFTW's alignment but not a block's; sizeof(T) is off it), or
// both in one array.
struct Layout
{
    size_t uiSrc;
    size_t uiDst;
    bool bInPlace;
};

template <class T>
std::vector<Layout> Layouts()
{
    const size_t s = sizeof(T);
    return {{0, 0, false}, {16, 48, false}, {s, 0, false}, {0, s, false},
            {s, 3 * s, false}, {0, 0, true}, {s, s, true}};
}

// One transform of tvIn on a layout; returns the destination's first
// uiOut values and checks that a separate source stayed as it was.
template <class T, class Fn>
std::vector<T> RunOn(const Layout &L, const std::vector<T> &tvIn, size_t uiOut, Fn Transform)
{
    const size_t uiValues = std::max(tvIn.size(), uiOut);
    clArray<T> Src(uiValues, L.uiSrc), Dst(uiValues, L.uiDst);
    T *tpSrc = Src.Data();
    T *tpDst = L.bInPlace ? tpSrc : Dst.Data();
    std::copy(tvIn.begin(), tvIn.end(), tpSrc);
    Transform(tpDst, tpSrc);
    if (!L.bInPlace)
    {
        EXPECT_TRUE(std::equal(tvIn.begin(), tvIn.end(), tpSrc)) << "source changed";
    }
    return std::vector<T>(tpDst, tpDst + uiOut);
}

template <class T>
void CheckReal(int iOrder)
{
    const size_t n = size_t(1) << iOrder;
    VectorFFT<T> FFT;
    ASSERT_EQ(FFT.Init(iOrder, true), VectorStatus::Ok);
    const std::vector<T> x = RandomVector<T>(n, 1 + iOrder);
    std::vector<CLD> xl(x.begin(), x.end());
    const std::vector<CLD> X = Dft(xl, -1);
    // The spectrum for the inverse, with imaginary parts at bins 0 and N/2
    // that must be read as zero.
    std::vector<T> Spec(n + 2);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        Spec[2 * k] = T(X[k].real());
        Spec[2 * k + 1] = T(X[k].imag());
    }
    Spec[1] = T(0.75);
    Spec[n + 1] = T(-0.5);
    std::vector<long double> Back(n);
    {
        std::vector<CLD> Full(n);
        for (size_t k = 0; k < n; ++k)
        {
            const size_t m = k <= n / 2 ? k : n - k;
            CLD c(static_cast<long double>(Spec[2 * m]), m == 0 || m == n / 2 ? 0.0L : static_cast<long double>(Spec[2 * m + 1]));
            Full[k] = k <= n / 2 ? c : std::conj(c);
        }
        const std::vector<CLD> b = Dft(Full, +1);
        for (size_t j = 0; j < n; ++j)
            Back[j] = b[j].real();
    }
    for (const Layout &L : Layouts<T>())
    {
        SCOPED_TRACE(::testing::Message() << "src +" << L.uiSrc << " dst +" << L.uiDst << (L.bInPlace ? " in place" : ""));
        for (const bool bScale : {false, true})
        {
            const std::vector<T> Got =
                RunOn(L, x, n + 2, [&](T *tpDst, const T *tpSrc) { FFT.ForwardReal(tpDst, tpSrc, bScale); });
            EXPECT_LT(RelError(Got.data(), Interleave(X, n / 2 + 1, bScale ? 1.0L / n : 1.0L)), Tolerance<T>());
            EXPECT_EQ(Got[1], T(0));
            EXPECT_EQ(Got[n + 1], T(0));
        }
        const std::vector<T> Got = RunOn(L, Spec, n, [&](T *tpDst, const T *tpSrc) { FFT.InverseReal(tpDst, tpSrc); });
        EXPECT_LT(RelError(Got.data(), Back), Tolerance<T>());
        // The inverse that may overwrite its source.
        clArray<T> Src(n + 2, L.uiSrc), Dst(n + 2, L.uiDst);
        T *tpSrc = Src.Data();
        T *tpDst = L.bInPlace ? tpSrc : Dst.Data();
        std::copy(Spec.begin(), Spec.end(), tpSrc);
        FFT.InverseRealOverwrite(tpDst, tpSrc);
        EXPECT_LT(RelError(tpDst, Back), Tolerance<T>()) << "overwriting inverse";
    }
}

template <class T>
void CheckComplex(int iOrder)
{
    const size_t n = size_t(1) << iOrder;
    VectorFFT<T> FFT;
    ASSERT_EQ(FFT.Init(iOrder, false), VectorStatus::Ok);
    const std::vector<T> x = RandomVector<T>(2 * n, 7 + iOrder);
    std::vector<CLD> xl(n);
    for (size_t j = 0; j < n; ++j)
        xl[j] = CLD(x[2 * j], x[2 * j + 1]);
    const std::vector<CLD> Fwd = Dft(xl, -1), Inv = Dft(xl, +1);
    for (const Layout &L : Layouts<T>())
    {
        SCOPED_TRACE(::testing::Message() << "src +" << L.uiSrc << " dst +" << L.uiDst << (L.bInPlace ? " in place" : ""));
        for (const bool bScale : {false, true})
        {
            const std::vector<T> Got =
                RunOn(L, x, 2 * n, [&](T *tpDst, const T *tpSrc) { FFT.ForwardComplex(tpDst, tpSrc, bScale); });
            EXPECT_LT(RelError(Got.data(), Interleave(Fwd, n, bScale ? 1.0L / n : 1.0L)), Tolerance<T>());
        }
        const std::vector<T> Got = RunOn(L, x, 2 * n, [&](T *tpDst, const T *tpSrc) { FFT.InverseComplex(tpDst, tpSrc); });
        EXPECT_LT(RelError(Got.data(), Interleave(Inv, n, 1.0L)), Tolerance<T>());
    }
}

template <class T>
class VectorFFTTest : public ::testing::Test
{
};
using FFTTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(VectorFFTTest, FFTTypes);

// Measured plans (and the estimated ones for arrays off FFTW's alignment) on
// arrays they were not planned on.
TYPED_TEST(VectorFFTTest, TransformsOnEveryLayoutMatchTheDft)
{
    const clPlanSeconds Seconds("0.2");
    for (int iOrder : {1, 3, 9})
    {
        SCOPED_TRACE(iOrder);
        CheckReal<TypeParam>(iOrder);
        CheckComplex<TypeParam>(iOrder);
    }
}

// Set-ups of one size on eight threads at once share the plans: all give
// the same bits, and the right values.
TYPED_TEST(VectorFFTTest, SetUpsOnManyThreadsShareThePlans)
{
    using T = TypeParam;
    const clPlanSeconds Seconds("0.2");
    constexpr int iOrder = 5, iThreads = 8;
    const size_t n = size_t(1) << iOrder;
    const std::vector<T> x = RandomVector<T>(2 * n, 3);
    std::vector<std::vector<T>> Real(iThreads, std::vector<T>(n + 2)), Cplx(iThreads, std::vector<T>(2 * n));
    std::vector<VectorStatus> Status(2 * iThreads, VectorStatus::NoState);
    std::vector<std::thread> Threads;
    for (int t = 0; t < iThreads; ++t)
        Threads.emplace_back([&, t] {
            VectorFFT<T> RealFFT, CplxFFT;
            Status[2 * t] = RealFFT.Init(iOrder, true);
            Status[2 * t + 1] = CplxFFT.Init(iOrder, false);
            RealFFT.ForwardReal(Real[t].data(), x.data(), false);
            CplxFFT.ForwardComplex(Cplx[t].data(), x.data(), false);
        });
    for (std::thread &Thread : Threads)
        Thread.join();
    for (int t = 0; t < iThreads; ++t)
    {
        EXPECT_EQ(Status[2 * t], VectorStatus::Ok);
        EXPECT_EQ(Status[2 * t + 1], VectorStatus::Ok);
        EXPECT_EQ(Real[t], Real[0]) << "thread " << t;
        EXPECT_EQ(Cplx[t], Cplx[0]) << "thread " << t;
    }
    std::vector<CLD> xl(n);
    for (size_t j = 0; j < n; ++j)
        xl[j] = CLD(x[2 * j], x[2 * j + 1]);
    EXPECT_LT(RelError(Cplx[0].data(), Interleave(Dft(xl, -1), n, 1.0L)), Tolerance<T>());
}

// The planning switch, on sizes planned nowhere else in this program: a measured plan is the
// one FFTW_MEASURE finds in FFTW's wisdom afterwards (same bits); 0 gives
// FFTW_ESTIMATE's plan and leaves no measured wisdom; what is not a number of
// seconds from 0 up keeps the default, which measures.
TEST(VectorFFTPlanning, TheSwitchChoosesMeasuredOrEstimatedPlans)
{
    struct Case
    {
        const char *cpSeconds;
        int iOrder;
        bool bMeasured;
    };
    for (const Case &c : {Case{"2", 6, true}, Case{"0", 7, false}, Case{"soon", 8, true}, Case{"-1", 10, true}})
    {
        SCOPED_TRACE(c.cpSeconds);
        const clPlanSeconds Seconds(c.cpSeconds);
        const int n = 1 << c.iOrder;
        VectorFFT<double> FFT;
        ASSERT_EQ(FFT.Init(c.iOrder, true), VectorStatus::Ok);
        double *dpIn = fftw_alloc_real(size_t(n));
        double *dpOut = fftw_alloc_real(size_t(n) + 2);
        double *dpOurs = fftw_alloc_real(size_t(n) + 2);
        fftw_plan Wisdom = fftw_plan_dft_r2c_1d(n, dpIn, reinterpret_cast<fftw_complex *>(dpOut),
                                                FFTW_MEASURE | FFTW_WISDOM_ONLY);
        EXPECT_EQ(Wisdom != nullptr, c.bMeasured);
        fftw_plan Plan = Wisdom ? Wisdom
                                : fftw_plan_dft_r2c_1d(n, dpIn, reinterpret_cast<fftw_complex *>(dpOut), FFTW_ESTIMATE);
        ASSERT_NE(Plan, nullptr);
        const std::vector<double> x = RandomVector<double>(size_t(n), 5);
        std::copy(x.begin(), x.end(), dpIn);
        fftw_execute(Plan);
        FFT.ForwardReal(dpOurs, dpIn, false);
        EXPECT_EQ(std::memcmp(dpOurs, dpOut, (size_t(n) + 2) * sizeof(double)), 0);
        fftw_destroy_plan(Plan);
        fftw_free(dpIn);
        fftw_free(dpOut);
        fftw_free(dpOurs);
    }
}

// The bound of each search: the switch's seconds when it holds some; else
// none up to 2^20 points (a cut search gives FFTW's estimated plan) and the
// default bound above.
TEST(VectorFFTPlanning, SearchesUpTo2To20SearchInFullByDefault)
{
    struct Case
    {
        const char *cpSeconds;  // nullptr: unset
        int iOrder;
        double dSeconds;
    };
    const Case Cases[] = {
        {nullptr, 10, -1.0}, {nullptr, 20, -1.0}, {nullptr, 21, platform::dDefaultPlanSeconds},
        {nullptr, 26, platform::dDefaultPlanSeconds}, {"soon", 18, -1.0}, {"-1", 21, platform::dDefaultPlanSeconds},
        {"2.5", 18, 2.5}, {"2.5", 26, 2.5}, {"0", 12, 0.0}, {"0", 26, 0.0},
    };
    for (const Case &c : Cases)
    {
        const clPlanSeconds Seconds(c.cpSeconds);
        EXPECT_EQ(platform::PlanSeconds(c.iOrder), c.dSeconds)
            << (c.cpSeconds ? c.cpSeconds : "unset") << ", 2^" << c.iOrder;
    }
}

TEST(VectorFFTPlanning, RefusedReleasedAndMismatchedSetUpsWriteNothing)
{
    VectorFFT<float> FFT;
    EXPECT_EQ(FFT.Init(0, true), VectorStatus::BadSize);
    EXPECT_EQ(FFT.Init(27, false), VectorStatus::BadSize);
    EXPECT_FALSE(FFT.Ready());
    std::vector<float> Src(64, 1.0f), Dst(64, 5.0f);
    FFT.ForwardReal(Dst.data(), Src.data(), false);
    ASSERT_EQ(FFT.Init(4, true), VectorStatus::Ok);
    EXPECT_EQ(FFT.Size(), 16);
    FFT.ForwardComplex(Dst.data(), Src.data(), false);
    FFT.InverseComplex(Dst.data(), Src.data());
    FFT.Release();
    FFT.ForwardReal(Dst.data(), Src.data(), true);
    FFT.InverseReal(Dst.data(), Src.data());
    FFT.InverseRealOverwrite(Dst.data(), Src.data());
    EXPECT_EQ(Dst, std::vector<float>(64, 5.0f));
    EXPECT_EQ(Src, std::vector<float>(64, 1.0f));
}

// A set-up without copies runs the out-of-place forward transforms and the
// overwriting inverse as the full set-up does, bit for bit; the entries that
// would need its work copy write nothing.
TEST(VectorFFTPlanning, SetUpWithoutCopiesRunsOutOfPlaceOnly)
{
    for (bool bReal : {true, false})
    {
        VectorFFT<double> Full;
        VectorFFT<double> Lean;
        ASSERT_EQ(Full.Init(10, bReal), VectorStatus::Ok);
        ASSERT_EQ(Lean.Init(10, bReal, false), VectorStatus::Ok);
        std::mt19937 Gen(7);
        std::uniform_real_distribution<double> Value(-1.0, 1.0);
        std::vector<double> Src(2048 + 2);
        for (double &d : Src)
            d = Value(Gen);
        std::vector<double> A(Src.size(), 0.0), B(Src.size(), 0.0);
        if (bReal)
        {
            Full.ForwardReal(A.data(), Src.data(), true);
            Lean.ForwardReal(B.data(), Src.data(), true);
            EXPECT_EQ(A, B);
            std::vector<double> SpecA = A, SpecB = A, OutA(1024), OutB(1024);
            Full.InverseRealOverwrite(OutA.data(), SpecA.data());
            Lean.InverseRealOverwrite(OutB.data(), SpecB.data());
            EXPECT_EQ(OutA, OutB);
            std::vector<double> Kept = B;
            Lean.InverseReal(OutB.data(), B.data());
            Lean.ForwardReal(B.data(), B.data(), false);
            EXPECT_EQ(B, Kept);
            EXPECT_EQ(OutB, OutA);
        }
        else
        {
            Full.ForwardComplex(A.data(), Src.data(), false);
            Lean.ForwardComplex(B.data(), Src.data(), false);
            EXPECT_EQ(A, B);
            std::vector<double> Kept = B;
            Lean.ForwardComplex(B.data(), B.data(), false);
            Lean.InverseComplex(B.data(), B.data());
            EXPECT_EQ(B, Kept);
        }
    }
}

}  // namespace vectorfft_test
