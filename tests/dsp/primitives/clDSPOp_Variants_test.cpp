// One suite over the three variants of the DSP object: every operation of
// every family runs on random and edge inputs on fresh objects of the
// portable clDSPOp and of the variant under test, at the same processor
// level, and the two results must agree bit for bit, unless the difference
// table below says how that variant differs for that operation; then the
// row's check applies. The table is the documentation of what differs.
// Tests are named <Family>_<Variant>_<Level>.
#include "tests/dsp/primitives/DSPVariantHarness.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cinttypes>
#include <complex>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>

namespace dsp_variants
{

namespace
{

// ---- Reference objects ---------------------------------------------------------

// A value as the SSE instructions read it under the thread's
// denormals-are-zero setting (dsp_init() switches it on).
long double AsRead(long double ldValue, bool bFloat)
{
    const bool bDAZ = (_mm_getcsr() & 0x40) != 0;
    const long double ldMin = bFloat ? std::numeric_limits<float>::min() : std::numeric_limits<double>::min();
    if (bDAZ && ldValue != 0 && std::fabs(ldValue) < ldMin)
        return std::copysign(0.0L, ldValue);
    return ldValue;
}

// The portable object with the extremes of MINSD/MAXSD: NaNs skipped, then
// min = (min < x) ? min : x and max = (max > x) ? max : x, so of equal
// values the later one wins.
class clSSEMinMaxModel : public clDSPOp
{
public:
    clSSEMinMaxModel() : clDSPOp(dspop_magic) {}
    void MinMax(double *dpMin, double *dpMax, const double *dpSrc, int32_t lCount) override
    {
        Scan(dpMin, dpMax, dpSrc, lCount);
    }
    void MinMax(float *fpMin, float *fpMax, const float *fpSrc, int32_t lCount) override
    {
        Scan(fpMin, fpMax, fpSrc, lCount);
    }

private:
    template <class T>
    static void Scan(T *tpMin, T *tpMax, const T *tpSrc, int32_t lCount)
    {
        T tMin = std::numeric_limits<T>::max(), tMax = -std::numeric_limits<T>::max();
        for (int32_t i = 0; i < lCount; i++)
        {
            if (std::isnan(tpSrc[i]))
                continue;
            const T x = static_cast<T>(AsRead(tpSrc[i], std::is_same_v<T, float>));
            tMin = (tMin < x) ? tMin : x;
            tMax = (tMax > x) ? tMax : x;
        }
        *tpMin = tMin;
        *tpMax = tMax;
    }
};

// The portable object with the rounding of the SSE conversion instruction:
// halves to even, NaN and values beyond the 64-bit range INT64_MIN.
class clEvenRoundModel : public clDSPOp
{
public:
    clEvenRoundModel() : clDSPOp(dspop_magic) {}
    int64_t Round(double dValue) override { return Even(dValue); }
    int64_t Round(float fValue) override { return Even(fValue); }

private:
    static int64_t Even(long double ldValue)
    {
        if (!(std::fabs(ldValue) < 9223372036854775808.0L))
            return INT64_MIN;
        return static_cast<int64_t>(std::nearbyint(ldValue));
    }
};

// The portable object with the sample deviation (divisor n - 1) of the
// vector-library MeanStdDev.
class clSampleDeviationModel : public clDSPOp
{
public:
    clSampleDeviationModel() : clDSPOp(dspop_magic) {}
    void MeanStdDev(double *dpDev, double *dpMean, const double *dpSrc, int32_t lCount) override
    {
        clDSPOp::MeanStdDev(dpDev, dpMean, dpSrc, lCount);
        if (lCount >= 2)
            *dpDev = static_cast<double>(*dpDev * std::sqrt(lCount / (lCount - 1.0L)));
    }
    void MeanStdDev(float *fpDev, float *fpMean, const float *fpSrc, int32_t lCount) override
    {
        clDSPOp::MeanStdDev(fpDev, fpMean, fpSrc, lCount);
        if (lCount >= 2)
            *fpDev = static_cast<float>(*fpDev * std::sqrt(lCount / (lCount - 1.0L)));
    }
};

long double BesselI0(long double ldX)
{
    long double ldSum = 1.0L, ldTerm = 1.0L;
    for (int k = 1; k < 500 && ldTerm > ldSum * 1e-22L; k++)
    {
        const long double ldHalf = ldX / (2.0L * k);
        ldTerm *= ldHalf * ldHalf;
        ldSum += ldTerm;
    }
    return ldSum;
}

const long double ldPi = 3.141592653589793238462643383279502884L;

// Symmetric windows of the vector library over M = n - 1, in long double;
// lengths below the window's least length give all ones.
long double SymmetricWindow(const std::string &strName, long double ldParam, int32_t lCount, int32_t i)
{
    const long double M = lCount - 1.0L;
    const long double x = 2.0L * ldPi * i / M;
    if (strName == "WinKaiser")
    {
        if (lCount < 1)
            return 1.0L;
        if (lCount == 1)
            return 1.0L;
        const long double r = (i - M / 2) / (M / 2);
        return BesselI0(ldParam * std::sqrt(std::max(0.0L, 1.0L - r * r))) / BesselI0(ldParam);
    }
    const bool bAlphaZero = strName == "WinBlackman(v, n, alpha)" && ldParam == 0.0L;
    if (lCount < (bAlphaZero ? 4 : 3))
        return 1.0L;
    if (strName == "WinBartlett")
        return i <= M / 2 ? 2.0L * i / M : 2.0L - 2.0L * i / M;
    if (strName == "WinBlackman(v, n, alpha)")
    {
        const long double a = bAlphaZero ? -0.5L / (1.0L + std::cos(2.0L * ldPi / M)) : ldParam;
        return (a + 1.0L) / 2.0L - 0.5L * std::cos(x) - (a / 2.0L) * std::cos(2.0L * x);
    }
    if (strName == "WinBlackman(v, n)")
        return 0.42L - 0.5L * std::cos(x) + 0.08L * std::cos(2.0L * x);
    if (strName == "WinHamming")
        return 0.54L - 0.46L * std::cos(x);
    return 0.5L - 0.5L * std::cos(x);  // WinHann
}

// The portable object with the symmetric Kaiser window of the vector
// library, for the operations that call WinKaiser through the table.
class clSymmetricKaiserModel : public clDSPOp
{
public:
    clSymmetricKaiserModel() : clDSPOp(dspop_magic) {}
    void WinKaiser(double *dpDst, double dBeta, int32_t lCount) override { Fill(dpDst, dBeta, lCount); }
    void WinKaiser(float *fpDst, float fBeta, int32_t lCount) override { Fill(fpDst, fBeta, lCount); }

private:
    template <class T>
    static void Fill(T *tpDst, T tBeta, int32_t lCount)
    {
        for (int32_t i = 0; i < lCount; i++)
            tpDst[i] = static_cast<T>(SymmetricWindow("WinKaiser", tBeta, lCount, i));
    }
};

// The portable object with the IIR behaviour of the vector library: the
// direct form normalised by a0, and every block form running whichever
// filter is loaded (a cascade through IIRFilter, a direct form through
// IIRFilterBiquad).
class clNormalisedIIRModel : public clDSPOp
{
public:
    clNormalisedIIRModel() : clDSPOp(dspop_magic) {}
    void IIRInitializeDirect(const double *dpCoeffs, int32_t lOrder) override { Direct(dpCoeffs, lOrder); }
    void IIRInitializeDirect(const float *fpCoeffs, int32_t lOrder) override { Direct(fpCoeffs, lOrder); }
    void IIRFilter(double *dpDst, const double *dpSrc, int32_t lCount) override
    {
        if (lIIRSections > 0)
            clDSPOp::IIRFilterBiquad(dpDst, dpSrc, lCount);
        else
            clDSPOp::IIRFilter(dpDst, dpSrc, lCount);
    }
    void IIRFilter(float *fpDst, const float *fpSrc, int32_t lCount) override
    {
        if (lIIRSections > 0)
            clDSPOp::IIRFilterBiquad(fpDst, fpSrc, lCount);
        else
            clDSPOp::IIRFilter(fpDst, fpSrc, lCount);
    }
    void IIRFilterBiquad(double *dpDst, const double *dpSrc, int32_t lCount) override
    {
        IIRFilter(dpDst, dpSrc, lCount);
    }
    void IIRFilterBiquad(float *fpDst, const float *fpSrc, int32_t lCount) override
    {
        IIRFilter(fpDst, fpSrc, lCount);
    }
    void IIRFilterBiquad(double *dpVect, int32_t lCount) override { IIRFilter(dpVect, dpVect, lCount); }
    void IIRFilterBiquad(float *fpVect, int32_t lCount) override { IIRFilter(fpVect, fpVect, lCount); }
    void IIRFilter(double *dpVect, int32_t lCount) override { IIRFilter(dpVect, dpVect, lCount); }
    void IIRFilter(float *fpVect, int32_t lCount) override { IIRFilter(fpVect, fpVect, lCount); }
    double IIRFilter(double dSample) override
    {
        IIRFilter(&dSample, 1);
        return dSample;
    }
    float IIRFilter(float fSample) override
    {
        IIRFilter(&fSample, 1);
        return fSample;
    }

private:
    template <class T>
    void Direct(const T *tpCoeffs, int32_t lOrder)
    {
        std::vector<T> c(tpCoeffs, tpCoeffs + 2 * (lOrder + 1));
        const T tA0 = c[lOrder + 1];
        for (T &t : c)
            t /= tA0;
        clDSPOp::IIRInitializeDirect(c.data(), lOrder);
    }
};

enum class clModel
{
    None,
    EvenRound,
    SSEMinMax,
    SampleDeviation,
    SymmetricKaiser,
    NormalisedIIR
};

std::unique_ptr<clDSPOp> MakeModel(clModel eModel)
{
    switch (eModel)
    {
        case clModel::EvenRound: return std::make_unique<clEvenRoundModel>();
        case clModel::SSEMinMax: return std::make_unique<clSSEMinMaxModel>();
        case clModel::SampleDeviation: return std::make_unique<clSampleDeviationModel>();
        case clModel::SymmetricKaiser: return std::make_unique<clSymmetricKaiserModel>();
        case clModel::NormalisedIIR: return std::make_unique<clNormalisedIIRModel>();
        default: return nullptr;
    }
}

// ---- Comparison ---------------------------------------------------------------

// What a check sees: the operation, the case and the three records.
struct clCheckIn
{
    const std::string &strOp;
    const std::string &strCase;
    const clCall &P;  // portable
    const clCall &V;  // variant
    const clCall &M;  // reference object of the row (empty without one)
};

using clProblems = std::vector<std::string>;
using clCheck = void (*)(const clCheckIn &, clProblems &);

std::string Show(const clBlock &B, size_t i)
{
    char cBuf[96];
    if (B.eElem == clElem::Text)
        return "\"" + B.strText + "\"";
    if (i >= B.Size())
        return "(missing)";
    if (B.eElem == clElem::Integer)
        std::snprintf(cBuf, sizeof(cBuf), "%.0Lf", B.Values[i]);
    else
        std::snprintf(cBuf, sizeof(cBuf), "%.17Lg (bits %" PRIx64 ")", B.Values[i],
                      B.Bits[B.eElem == clElem::Extended ? 2 * i : i]);
    return cBuf;
}

bool SameValue(long double a, long double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

long double Epsilon(clElem eElem)
{
    switch (eElem)
    {
        case clElem::Float: return std::numeric_limits<float>::epsilon();
        case clElem::Double: return std::numeric_limits<double>::epsilon();
        default: return std::numeric_limits<long double>::epsilon();
    }
}

// Distance in units in the last place between two finite values of the type.
long double UlpDistance(clElem eElem, long double a, long double b)
{
    auto Ordered = [&](long double v) -> long double {
        if (eElem == clElem::Float)
        {
            const float f = static_cast<float>(v);
            int32_t i;
            std::memcpy(&i, &f, 4);
            return i < 0 ? -static_cast<long double>(i & 0x7fffffff) : i;
        }
        const double d = static_cast<double>(v);
        int64_t i;
        std::memcpy(&i, &d, 8);
        return i < 0 ? -static_cast<long double>(i & 0x7fffffffffffffffLL) : static_cast<long double>(i);
    };
    return std::fabs(Ordered(a) - Ordered(b));
}

// Element i of a numeric block agrees when this returns true.
using clElementTest = std::function<bool(const clBlock &Want, const clBlock &Got, size_t i)>;

void Problem(clProblems &Problems, const clCheckIn &In, const std::string &strWhat)
{
    Problems.push_back(In.strOp + " [" + In.strCase + "]: " + strWhat);
}

// Block by block: same labels and lengths, texts and integers equal, numeric
// elements by the test (bit for bit when none is given).
void CompareCalls(const clCheckIn &In, const clCall &Want, const clCall &Got, clProblems &Problems,
                  const char *cpWant, const clElementTest &Test = nullptr,
                  const std::function<bool(const clBlock &)> &Skip = nullptr)
{
    if (Want.Out.size() != Got.Out.size())
    {
        Problem(Problems, In, std::to_string(Got.Out.size()) + " records where " + cpWant + " has " +
                                  std::to_string(Want.Out.size()));
        return;
    }
    for (size_t b = 0; b < Want.Out.size(); b++)
    {
        const clBlock &W = Want.Out[b];
        const clBlock &G = Got.Out[b];
        if (Skip && Skip(W))
            continue;
        if (W.strLabel != G.strLabel || W.eElem != G.eElem || W.Size() != G.Size() || W.strText != G.strText)
        {
            Problem(Problems, In, "record " + std::to_string(b) + " '" + W.strLabel + "': variant " + Show(G, 0) +
                                      ", " + cpWant + " " + Show(W, 0));
            continue;
        }
        const bool bBits = !Test || W.eElem == clElem::Integer || W.eElem == clElem::Text;
        for (size_t i = 0; i < W.Size(); i++)
        {
            const bool bSame = bBits ? (W.eElem == clElem::Extended
                                            ? W.Bits[2 * i] == G.Bits[2 * i] && W.Bits[2 * i + 1] == G.Bits[2 * i + 1]
                                            : W.Bits[i] == G.Bits[i])
                                     : Test(W, G, i);
            if (!bSame)
            {
                Problem(Problems, In, "'" + W.strLabel + "'[" + std::to_string(i) + "]: variant " + Show(G, i) + ", " +
                                          cpWant + " " + Show(W, i));
                break;
            }
        }
    }
}

// Within k ulps of the type (NaN where the other is NaN).
clElementTest WithinUlps(long double ldUlps)
{
    return [=](const clBlock &W, const clBlock &G, size_t i) {
        const long double a = W.Values[i], b = G.Values[i];
        if (std::isnan(a) || std::isnan(b) || std::isinf(a) || std::isinf(b))
            return SameValue(a, b);
        return UlpDistance(W.eElem, a, b) <= ldUlps;
    };
}

// Within k units of the type's epsilon times the scale.
clElementTest WithinScaled(long double ldUnits, long double ldScale)
{
    return [=](const clBlock &W, const clBlock &G, size_t i) {
        const long double a = W.Values[i], b = G.Values[i];
        if (std::isnan(a) || std::isnan(b) || std::isinf(a) || std::isinf(b))
            return SameValue(a, b);
        return std::fabs(a - b) <= ldUnits * Epsilon(W.eElem) * ldScale;
    };
}

long double Peak(const clBlock &B)
{
    long double ldPeak = 0;
    for (long double v : B.Values)
        if (std::isfinite(v))
            ldPeak = std::max(ldPeak, std::fabs(v));
    return ldPeak;
}

// A call whose outputs are replaced by expected values computed per block.
clCall Expected(const clCall &Shape, const std::function<void(size_t uBlock, clBlock &)> &Fill)
{
    clCall E = Shape;
    for (size_t b = 0; b < E.Out.size(); b++)
        Fill(b, E.Out[b]);
    return E;
}

// Element i of a block becomes ldValue rounded to the block's type.
void SetValue(clBlock &B, size_t i, long double ldValue)
{
    if (B.eElem == clElem::Float)
    {
        const float f = static_cast<float>(ldValue);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        B.Bits[i] = u;
        B.Values[i] = f;
    }
    else if (B.eElem == clElem::Double)
    {
        const double d = static_cast<double>(ldValue);
        std::memcpy(&B.Bits[i], &d, 8);
        B.Values[i] = d;
    }
    else
    {
        B.Bits[i] = static_cast<uint64_t>(static_cast<int64_t>(ldValue));
        B.Values[i] = ldValue;
    }
}

// ---- The checks of the difference table ---------------------------------------

// Bit for bit against the row's reference object.
void ExactToModel(const clCheckIn &In, clProblems &Problems)
{
    CompareCalls(In, In.M, In.V, Problems, "reference");
}

// The clips as MAXSD/MINSD compute them: t = (lower > x) ? lower : x, then
// (upper < t) ? upper : t, subnormals read as zero under denormals-are-zero;
// ClipUnit's count as the portable one.
void SSEClips(const clCheckIn &In, clProblems &Problems)
{
    const std::string &s = In.strOp;
    const bool bDst = s.find("(d, s") != std::string::npos;
    const bool bLower = s.find("lower") != std::string::npos;
    const bool bUpper = s.find("upper") != std::string::npos;
    const bool bZero = s.rfind("ClipZero", 0) == 0;
    const bool bUnit = s.rfind("ClipUnit", 0) == 0;
    const auto &A = In.P.Args;
    const long double ldNone = std::numeric_limits<long double>::quiet_NaN();
    const long double ldLow = bLower ? A[0] : bZero ? 0.0L : bUnit ? -1.0L : ldNone;
    const long double ldHigh = bUpper ? A[bLower ? 1 : 0] : bUnit ? 1.0L : ldNone;
    const int32_t lCount = static_cast<int32_t>(A[A.size() - 2]);
    const int32_t iOffset = static_cast<int32_t>(A[A.size() - 1]);
    const clBlock &Src = In.P.In[bDst ? 1 : 0];
    const clCall E = Expected(In.P, [&](size_t, clBlock &B) {
        if (B.strLabel != "dst" && B.strLabel != "vect")
            return;
        for (int32_t i = 0; i < lCount; i++)
        {
            const bool bFloat = Src.eElem == clElem::Float;
            const long double x = AsRead(Src.Values[iOffset + i], bFloat);
            const long double lo = AsRead(ldLow, bFloat), hi = AsRead(ldHigh, bFloat);
            const long double t = (lo > x) ? lo : x;
            SetValue(B, iOffset + i, (hi < t) ? hi : t);
        }
    });
    CompareCalls(In, E, In.V, Problems, "MAXSD/MINSD", [](const clBlock &W, const clBlock &G, size_t i) {
        return SameValue(W.Values[i], G.Values[i]);
    });
}

// The two-limit clips of the vector library: the lower threshold, then the
// upper one (quiet compares: a NaN element or limit changes nothing on its
// side), so where the limits cross every number takes the upper one.
void ThresholdClips(const clCheckIn &In, clProblems &Problems)
{
    const bool bDst = In.strOp.find("(d, s") != std::string::npos;
    const auto &A = In.P.Args;
    const int32_t lCount = static_cast<int32_t>(A[A.size() - 2]);
    const int32_t iOffset = static_cast<int32_t>(A[A.size() - 1]);
    const clBlock &Src = In.P.In[bDst ? 1 : 0];
    const clCall E = Expected(In.P, [&](size_t, clBlock &B) {
        if (B.strLabel != "dst" && B.strLabel != "vect")
            return;
        const bool bFloat = Src.eElem == clElem::Float;
        const long double lo = AsRead(A[0], bFloat), hi = AsRead(A[1], bFloat);
        // Compared as read (denormals as zero), passed on unchanged.
        for (int32_t i = 0; i < lCount; i++)
        {
            const long double x = Src.Values[iOffset + i];
            const long double t = AsRead(x, bFloat) < lo ? lo : x;
            SetValue(B, iOffset + i, AsRead(t, bFloat) > hi ? hi : t);
        }
    });
    CompareCalls(In, E, In.V, Problems, "lower, then upper threshold",
                 [](const clBlock &W, const clBlock &G, size_t i) { return SameValue(W.Values[i], G.Values[i]); });
}

// The scaled conversions of the vector library: to integers round(x 2^k)
// to nearest, ties to even, saturated (NaN 0); from integers x 2^-k.
void VectorConversions(const clCheckIn &In, clProblems &Problems)
{
    const std::string &s = In.strOp;
    const auto &A = In.P.Args;
    const bool bFlag = A[0] != 0;
    const int32_t lCount = static_cast<int32_t>(A[1]);
    const int32_t iOffset = static_cast<int32_t>(A[2]);
    const clBlock &Src = In.P.In[1];
    const bool bToInt32 = s.rfind("Convert(int32_t", 0) == 0;
    const bool bToInt16 = s.rfind("Convert(int16_t", 0) == 0;
    const bool bFromInt16 = s.find("int16_t)") != std::string::npos;
    const int iExp = (bToInt32 || (!bToInt16 && !bFromInt16)) ? 31 : (bFlag ? 11 : 15);
    const clCall E = Expected(In.P, [&](size_t, clBlock &B) {
        if (B.strLabel != "dst")
            return;
        for (int32_t i = 0; i < lCount; i++)
        {
            const long double x = Src.Values[iOffset + i];
            long double r;
            if (bToInt32 || bToInt16)
            {
                const long double ldLimit = bToInt32 ? 2147483648.0L : 32768.0L;
                r = std::isnan(x) ? 0.0L : std::nearbyint(std::ldexp(x, iExp));
                r = std::clamp(r, -ldLimit, ldLimit - 1);
            }
            else
                r = std::ldexp(x, -iExp);
            SetValue(B, iOffset + i, r);
        }
    });
    CompareCalls(In, E, In.V, Problems, "scaled rule",
                 [](const clBlock &W, const clBlock &G, size_t i) { return SameValue(W.Values[i], G.Values[i]); });
}

// "Out of memory!" for a count of zero or below, else the portable result.
void OutOfMemoryWhenEmpty(const clCheckIn &In, clProblems &Problems)
{
    const int32_t lCount = static_cast<int32_t>(In.P.Args[In.P.Args.size() - 2]);
    if (lCount > 0)
        return CompareCalls(In, In.P, In.V, Problems, "portable");
    const clBlock *pThrown = In.V.Find("thrown");
    if (!pThrown || pThrown->strText != "std::runtime_error: Out of memory!")
        Problem(Problems, In, "expected \"Out of memory!\", got " + (pThrown ? Show(*pThrown, 0) : "nothing"));
    // the arrays as the portable object left them (untouched), no result
    clCall Arrays = In.P;
    std::erase_if(Arrays.Out, [](const clBlock &B) { return B.strLabel == "result"; });
    CompareCalls(In, Arrays, In.V, Problems, "portable", nullptr, [](const clBlock &B) { return B.strLabel == "thrown"; });
}

// (x - min) / ((max - min) * 0.5) - 1 and (x - min) / (max - min) in the
// element type, min and max as the portable MinMax gives them, within 2 ulps
// of 1; the same within 2 ulps of 1 of the portable for blocks without
// non-finite values; {0, 5, 10} exactly {-1, 0, 1} and {0, 0.5, 1}.
template <class T>
clCall ScalingRule(const clCall &P, bool bBipolar, bool bDst)
{
    const int32_t lCount = static_cast<int32_t>(P.Args[0]);
    const int32_t iOffset = static_cast<int32_t>(P.Args[1]);
    const clBlock &Src = P.In[bDst ? 1 : 0];
    T tMin = std::numeric_limits<T>::max(), tMax = -std::numeric_limits<T>::max();
    for (int32_t i = 0; i < lCount; i++)
    {
        const T x = static_cast<T>(Src.Values[iOffset + i]);
        if (x < tMin)
            tMin = x;
        if (x > tMax)
            tMax = x;
    }
    const T tRange = bBipolar ? (tMax - tMin) * T(0.5) : tMax - tMin;
    return Expected(P, [&](size_t, clBlock &B) {
        if (B.strLabel != "dst" && B.strLabel != "vect")
            return;
        for (int32_t i = 0; i < lCount; i++)
        {
            const T x = static_cast<T>(Src.Values[iOffset + i]);
            const T tValue = static_cast<T>(x - tMin) / tRange;
            SetValue(B, iOffset + i, bBipolar ? tValue - T(1) : tValue);
        }
    });
}

void VectorScaling(const clCheckIn &In, clProblems &Problems)
{
    const bool bBipolar = In.strOp.rfind("ScaleBipolar", 0) == 0;
    if (In.strCase == "{0, 5, 10}")
    {
        const clCall E = Expected(In.P, [&](size_t, clBlock &B) {
            for (size_t i = 0; i < 3; i++)
                SetValue(B, i, bBipolar ? i - 1.0L : i * 0.5L);
        });
        return CompareCalls(In, E, In.V, Problems, "exact");
    }
    if (In.strCase == "constant")
        return CompareCalls(In, In.P, In.V, Problems, "portable");
    const bool bDst = In.strOp.find("(d, s)") != std::string::npos;
    const bool bFloat = In.P.Out[1].eElem == clElem::Float;
    const clCall E = bFloat ? ScalingRule<float>(In.P, bBipolar, bDst) : ScalingRule<double>(In.P, bBipolar, bDst);
    CompareCalls(In, E, In.V, Problems, "the rule", WithinScaled(2, 1));
    if (In.strCase.rfind("edge", 0) != 0)
        CompareCalls(In, In.P, In.V, Problems, "portable", WithinScaled(2, 1));
}

// MeanStdDev: the deviation with divisor n - 1 (portable times sqrt(n / (n - 1))
// within 4 ulps) for n >= 2, the same mean, and n < 2 as the portable.
void SampleDeviation(const clCheckIn &In, clProblems &Problems)
{
    const int32_t lCount = static_cast<int32_t>(In.P.Args[0]);
    const int32_t iOffset = static_cast<int32_t>(In.P.Args[1]);
    if (lCount < 2)
        return CompareCalls(In, In.P, In.V, Problems, "portable");
    size_t uDst = 0;
    const clCall E = Expected(In.P, [&](size_t, clBlock &B) {
        if (B.strLabel == "dst" && uDst++ == 0)
            SetValue(B, iOffset, B.Values[iOffset] * std::sqrt(lCount / (lCount - 1.0L)));
    });
    CompareCalls(In, E, In.V, Problems, "portable x sqrt(n / (n - 1))", WithinUlps(4));
}

// Within 4 ulps of the row's reference object.
void NearModel(const clCheckIn &In, clProblems &Problems)
{
    CompareCalls(In, In.M, In.V, Problems, "reference", WithinUlps(4));
}

// Within 64 epsilon of each block's peak, against the row's reference object.
void NearModelPeak(const clCheckIn &In, clProblems &Problems)
{
    for (size_t b = 0; b < In.M.Out.size() && b < In.V.Out.size(); b++)
    {
        clCall One;
        One.Out.push_back(In.M.Out[b]);
        clCall Got;
        Got.Out.push_back(In.V.Out[b]);
        CompareCalls(In, One, Got, Problems, "reference", WithinScaled(64, std::max(1.0L, Peak(In.M.Out[b]))));
    }
}

// Within 1e-7 (at least 4 epsilon) of each block's peak (at least 1) of the portable object.
void NearPortable1e7(const clCheckIn &In, clProblems &Problems)
{
    for (size_t b = 0; b < In.P.Out.size() && b < In.V.Out.size(); b++)
    {
        clCall One, Got;
        One.Out.push_back(In.P.Out[b]);
        Got.Out.push_back(In.V.Out[b]);
        const long double ldUnits = std::max(4.0L, 1e-7L / Epsilon(In.P.Out[b].eElem));
        const long double ldScale = std::max(1.0L, Peak(In.P.Out[b])) * ldUnits;
        CompareCalls(In, One, Got, Problems, "portable", WithinScaled(1, ldScale));
    }
}

// The symmetric windows over M = n - 1 against long double within 32
// epsilon; all ones below the least length.
void SymmetricWindows(const clCheckIn &In, clProblems &Problems)
{
    const std::string strName = In.strOp.substr(0, In.strOp.rfind(' '));
    const int32_t lCount = static_cast<int32_t>(In.P.Args[0]);
    const long double ldParam = std::strtold(In.strCase.c_str(), nullptr);
    const clCall E = Expected(In.P, [&](size_t, clBlock &B) {
        if (B.strLabel == "dst")
            for (int32_t i = 0; i < lCount; i++)
                SetValue(B, i, SymmetricWindow(strName, ldParam, lCount, i));
    });
    CompareCalls(In, E, In.V, Problems, "long double window", WithinScaled(32, 1));
}

// v[k] = cos(phi + pi f k), then phi advances by pi f n into [0, 2 pi), from
// phi = 0; the samples are cos(phi) with a step of pi f.
void CosineTone(const clCheckIn &In, clProblems &Problems)
{
    const long double ldF = In.P.Args[0];
    const bool bFloat = In.P.Out[0].eElem == clElem::Float;
    long double ldPhi = 0;
    const clCall E = Expected(In.P, [&](size_t, clBlock &B) {
        if (B.strLabel == "block")
        {
            const int32_t lCount = static_cast<int32_t>(B.Size()) - iGuard;
            for (int32_t k = 0; k < lCount; k++)
                SetValue(B, k, std::cos(ldPhi + ldPi * ldF * k));
            if (lCount > 0)
                ldPhi = std::fmod(ldPhi + ldPi * ldF * lCount, 2 * ldPi);
        }
        else
        {
            SetValue(B, 0, std::cos(ldPhi));
            ldPhi = std::fmod(ldPhi + ldPi * ldF, 2 * ldPi);
        }
    });
    CompareCalls(In, E, In.V, Problems, "long double tone", WithinScaled(bFloat ? 64 : 256, 1));
}

// The transforms of the vector library against a long double DFT: forward
// e^-i (scaled forms 1/N), inverse e^+i unscaled over all N bins, sources
// kept, FFTGetScale 1/N and 1 after a release, other sizes refused.
void VectorTransforms(const clCheckIn &In, clProblems &Problems)
{
    using CLD = std::complex<long double>;
    if (In.P.Args.empty())  // set-up only
    {
        const bool bOtherSize = In.strCase == "size 12";
        const clBlock *pThrown = In.V.Find("set-up");
        if (bOtherSize && pThrown &&
            pThrown->strText == "std::range_error: clDSPOp::FFTInitialize(): lSize is not a power of two")
            return;
        if (bOtherSize)
            return Problem(Problems, In, "size 12 not refused: " + (pThrown ? Show(*pThrown, 0) : ""));
        return CompareCalls(In, In.P, In.V, Problems, "portable");
    }
    const int32_t n = static_cast<int32_t>(In.P.Args[0]);
    auto Complexes = [](const clBlock &B) {
        std::vector<CLD> v(B.Size() / 2);
        for (size_t i = 0; i < v.size(); i++)
            v[i] = CLD(B.Values[2 * i], B.Values[2 * i + 1]);
        return v;
    };
    // The angle of term j of bin k depends on (j k) mod n alone: its n roots
    // of unity are taken once.
    auto Dft = [&](const std::vector<CLD> &x, int iSign, long double ldScale) {
        std::vector<CLD> X(n), Roots(n);
        for (int32_t m = 0; m < n; m++)
        {
            const long double a = iSign * 2 * ldPi * static_cast<long double>(m) / n;
            Roots[m] = CLD(std::cos(a), std::sin(a));
        }
        for (int32_t k = 0; k < n; k++)
        {
            CLD s = 0;
            for (int32_t j = 0; j < n; j++)
                s += x[j] * Roots[(int64_t(j) * k) % n];
            X[k] = s * ldScale;
        }
        return X;
    };
    std::vector<CLD> xr, Xfull, z;
    if (const clBlock *p = In.P.FindIn("x"))
        for (long double v : p->Values)
            xr.push_back(v);
    if (const clBlock *p = In.P.FindIn("X"))
    {
        const std::vector<CLD> X = Complexes(*p);
        Xfull.resize(n);
        for (int32_t k = 0; k <= n / 2; k++)
            Xfull[k] = X[k];
        for (int32_t k = n / 2 + 1; k < n; k++)
            Xfull[k] = std::conj(X[n - k]);
    }
    if (const clBlock *p = In.P.FindIn("z"))
        z = Complexes(*p);
    const clCall E = Expected(In.P, [&](size_t, clBlock &B) {
        const std::string &l = B.strLabel;
        std::vector<CLD> R;
        if (l == "FFT" || l == "FFTOverwrite")
            R = Dft(xr, -1, 1.0L / n);
        else if (l == "FFTRaw")
            R = Dft(xr, -1, 1);
        else if (l == "IFFT" || l == "IFFTRaw")
            R = Dft(Xfull, +1, 1);
        else if (l == "FFTComplex")
            R = Dft(z, -1, 1.0L / n);
        else if (l == "FFTComplexRaw")
            R = Dft(z, -1, 1);
        else if (l == "IFFTComplex" || l == "IFFTComplexRaw")
            R = Dft(z, +1, 1);
        else if (l == "FFTOverwrite source")
        {
            for (size_t i = 0; i < B.Size(); i++)
                SetValue(B, i, xr[i].real());
            return;
        }
        else if (l == "scale")
            return SetValue(B, 0, 1.0L / n);
        else if (l == "scale after release")
            return SetValue(B, 0, 1);
        else
            return;
        const bool bRealOut = l == "IFFT" || l == "IFFTRaw";
        const size_t uCount = bRealOut ? n : (l.rfind("FFTComplex", 0) == 0 || l.rfind("IFFTComplex", 0) == 0) ? n : n / 2 + 1;
        for (size_t i = 0; i < uCount; i++)
        {
            if (bRealOut)
                SetValue(B, i, R[i].real());
            else
            {
                SetValue(B, 2 * i, R[i].real());
                SetValue(B, 2 * i + 1, R[i].imag());
            }
        }
    });
    for (size_t b = 0; b < E.Out.size() && b < In.V.Out.size(); b++)
    {
        clCall One, Got;
        One.Out.push_back(E.Out[b]);
        Got.Out.push_back(In.V.Out[b]);
        CompareCalls(In, One, Got, Problems, "long double DFT", WithinScaled(16 * n, std::max(1.0L, Peak(E.Out[b]))));
    }
    if (E.Out.size() != In.V.Out.size())
        Problem(Problems, In, "record count differs");
}

// The FIR of the vector library: outputs within 64 epsilon of sum |h| max|x|
// (x is within +-1) of the portable; "FIR process failed!" where the portable
// refuses a filter of that precision.
void VectorFIR(const clCheckIn &In, clProblems &Problems)
{
    long double ldSum = 1;
    if (const clBlock *p = In.P.Find("coefficients"))
    {
        ldSum = 0;
        for (long double v : p->Values)
            ldSum += std::fabs(v);
    }
    const bool bSame = In.P.Out.size() == In.V.Out.size();
    for (size_t b = 0; bSame && b < In.P.Out.size(); b++)
    {
        const clBlock &W = In.P.Out[b];
        const clBlock &G = In.V.Out[b];
        if (W.eElem == clElem::Text && W.strText.find("filter loaded") != std::string::npos)
        {
            if (G.strText != "std::runtime_error: FIR process failed!")
                Problem(Problems, In, "'" + W.strLabel + "': expected \"FIR process failed!\", got " + Show(G, 0));
            continue;
        }
        clCall One, Got;
        One.Out.push_back(W);
        Got.Out.push_back(G);
        CompareCalls(In, One, Got, Problems, "portable", WithinScaled(64, std::max(1.0L, ldSum)));
    }
    if (!bSame)
        CompareCalls(In, In.P, In.V, Problems, "portable");
}

// The IIR of the vector library: within rounding of the reference object
// (direct form normalised by a0, cascades also through IIRFilter), the delay
// line in its own layout (compared by behaviour only), and "IIR process
// failed!" where the portable object writes nothing.
void VectorIIR(const clCheckIn &In, clProblems &Problems)
{
    if (In.M.Out.size() != In.V.Out.size())
        return CompareCalls(In, In.M, In.V, Problems, "reference");
    for (size_t b = 0; b < In.M.Out.size(); b++)
    {
        const clBlock &W = In.M.Out[b];
        const clBlock &G = In.V.Out[b];
        if (W.strLabel == "delay line")
            continue;
        if (W.eElem == clElem::Text && W.strText.empty() && G.strText == "std::runtime_error: IIR process failed!")
        {
            // a refused one-sample filter returns no sample to compare
            if (b + 1 < In.M.Out.size() && In.M.Out[b + 1].strLabel == "sample")
                b++;
            continue;
        }
        clCall One, Got;
        One.Out.push_back(W);
        Got.Out.push_back(G);
        CompareCalls(In, One, Got, Problems, "reference", WithinScaled(256, std::max(1.0L, Peak(W))));
    }
}

// ---- The difference table ---------------------------------------------------

// One documented difference: for this variant and family, the operations
// listed ("; " between names or full overload labels, "*" for all) are
// checked by Check (reading the reference object when a model is named)
// instead of bit for bit against the portable object.
struct clDifference
{
    clDSPVariant eVariant;
    const char *cpFamily;
    const char *cpOps;
    clModel eModel;
    clCheck Check;
    const char *cpReason;
};

using V = clDSPVariant;
using M = clModel;

const clDifference DifferenceTable[] = {
    // clDSPOp_SSE
    {V::SSE, "Convert", "Round; Convert; ConvertBits; ConvertBitsMSB", M::EvenRound, ExactToModel,
     "Round is the conversion instruction: halves to even (2.5 -> 2), NaN and beyond 2^63 INT64_MIN; every "
     "floating-point to integer conversion rounds with it"},
    {V::SSE, "Window", "WinHanning", M::EvenRound, ExactToModel,
     "the taper length Round(n / 10) rounds halves to even (n = 5, 25)"},
    {V::SSE, "Clip", "*", M::None, SSEClips,
     "scalar MAXSD/MINSD: a NaN limit or element takes the second operand, lower > upper gives upper, subnormal "
     "elements read as zero; ClipUnit still counts"},
    {V::SSE, "Stats", "MinMax; Scale; ScaleBipolar; PeakLevelDB", M::SSEMinMax, ExactToModel,
     "MINSD/MAXSD extremes: NaNs skipped, of equal values the later wins ({+0, -0} gives -0, -0), subnormals read "
     "as zero; the scalings subtract that minimum"},
    // clDSPOp_IPP
    {V::IPP, "FFT", "FFTInitialize", M::None, VectorTransforms,
     "forward e^-i (real spectra the conjugates of the portable ones), scaled forms 1/N (portable real 2/N), "
     "FFTOverwrite keeps its source, FFTGetScale 1 after a release, sizes not a power of two refused"},
    {V::IPP, "Convert",
     "Convert(int32_t, double); Convert(int32_t, float); Convert(int16_t, float); Convert(double, int32_t); "
     "Convert(double, int16_t); Convert(float, int32_t); Convert(float, int16_t)",
     M::None, VectorConversions,
     "scaled by 2^31 (24-bit flag ignored), 2^15 or 2^11, to integers nearest-even and saturated (NaN 0); from "
     "integers by 2^-31, 2^-15, 2^-11"},
    {V::IPP, "Clip", "Clip(d, s, lower, upper); Clip(v, lower, upper)", M::None, ThresholdClips,
     "lower threshold, then upper: where lower > upper every number becomes the upper limit (portable: lower)"},
    {V::IPP, "Stats", "Median", M::None, OutOfMemoryWhenEmpty,
     "the scratch of the median is refused for n <= 0: \"Out of memory!\""},
    {V::IPP, "Memory", "Reverse(v) CplxD; Reverse(v) CplxF", M::None, OutOfMemoryWhenEmpty,
     "the scratch of the in-place complex reversal is refused for n <= 0"},
    {V::IPP, "Stats", "ScaleBipolar; Scale", M::None, VectorScaling,
     "computed as (x - min) / ((max - min) * 0.5) - 1 and (x - min) / (max - min): other results where max - min "
     "overflows"},
    {V::IPP, "Stats", "MeanStdDev", M::None, SampleDeviation, "the sample deviation (divisor n - 1) for n >= 2"},
    {V::IPP, "Stats", "Standardize", M::SampleDeviation, NearModel, "divides by the sample deviation of MeanStdDev"},
    {V::IPP, "Window", "WinBartlett; WinBlackman(v, n, alpha); WinBlackman(v, n); WinHamming; WinHann; WinKaiser",
     M::None, SymmetricWindows,
     "symmetric definitions over M = n - 1 (the portable Hamming, Hann, Blackman and Kaiser are periodic); all ones "
     "below the least length"},
    {V::IPP, "Window", "WinKaiserDerived", M::SymmetricKaiser, NearModelPeak,
     "built on the symmetric Kaiser window of WinKaiser"},
    {V::IPP, "FIR", "FIRDesignMinimumPhase", M::None, NearPortable1e7,
     "the real cepstrum runs on the vector-library transforms: taps within 1e-7 of the peak"},
    {V::IPP, "FIR", "FIRAllocatePreEmphasis; FIRAllocateDeEmphasis", M::SymmetricKaiser, NearModelPeak,
     "the emphasis taps are weighted by the symmetric Kaiser window of WinKaiser"},
    {V::IPP, "Tone", "*", M::None, CosineTone,
     "cos(phi + pi f k), phi reduced into [0, 2 pi) (portable: sin(phi - pi))"},
    {V::IPP, "FIR", "*", M::None, VectorFIR,
     "the vector-library FIR (FFT overlap-save for long filters) rounds otherwise; no set-up: \"FIR process "
     "failed!\""},
    {V::IPP, "IIR", "*", M::NormalisedIIR, VectorIIR,
     "direct form normalised by a0, cascades also filtered by IIRFilter, delay line in transposed direct form II "
     "layout, no state: \"IIR process failed!\""},
};

bool Covers(const clDifference &Row, const std::string &strFamily, const std::string &strOp)
{
    if (strFamily != Row.cpFamily)
        return false;
    const std::string strName = strOp.substr(0, strOp.find_first_of("( ,"));
    std::stringstream Ops(Row.cpOps);
    std::string strItem;
    while (std::getline(Ops, strItem, ';'))
    {
        strItem.erase(0, strItem.find_first_not_of(' '));
        const bool bPrefix = strOp.rfind(strItem, 0) == 0 &&
                             (strOp.size() == strItem.size() || strOp[strItem.size()] == ' ');
        if (strItem == "*" || strItem == strName || bPrefix)
            return true;
    }
    return false;
}

// ---- The suite --------------------------------------------------------------

struct clFamily
{
    const char *cpName;
    void (*Cases)(clRunner &);
};

const clFamily Families[] = {
    {"Arith", ArithCases}, {"Memory", MemoryCases}, {"Clip", ClipCases},     {"Stats", StatsCases},
    {"Convert", ConvertCases}, {"Polar", PolarCases}, {"Rate", RateCases}, {"Window", WindowCases},
    {"Tone", ToneCases},   {"FIR", FIRCases},       {"IIR", IIRCases},       {"FFT", FFTCases},
};

// Runs each call on fresh objects and compares them by the table.
class clCompareRunner : public clRunner
{
public:
    clCompareRunner(clDSPVariant eVariant, const char *cpFamily) : eVariant(eVariant), strFamily(cpFamily) {}

    void Call(const std::string &strOp, const std::string &strCase, const clCallFn &Fn) override
    {
        clCall P, X, Mo;
        Fn(*MakeDSPOp(clDSPVariant::Portable), P);
        Fn(*MakeDSPOp(eVariant), X);
        const clDifference *pRow = nullptr;
        if (eVariant != clDSPVariant::Portable)
            for (const clDifference &Row : DifferenceTable)
                if (Row.eVariant == eVariant && Covers(Row, strFamily, strOp))
                {
                    pRow = &Row;
                    break;
                }
        if (pRow)
        {
            if (pRow->eModel != clModel::None)
                Fn(*MakeModel(pRow->eModel), Mo);
            pRow->Check(clCheckIn {strOp, strCase, P, X, Mo}, Problems);
            clProblems Ignored;
            CompareCalls(clCheckIn {strOp, strCase, P, X, Mo}, P, X, Ignored, "portable");
            if (!Ignored.empty())
                Differed[pRow]++;
        }
        else
            CompareCalls(clCheckIn {strOp, strCase, P, X, Mo}, P, X, Problems, "portable");
        if (pRow)
            Matched[pRow]++;
        uCalls++;
    }

    clDSPVariant eVariant;
    std::string strFamily;
    clProblems Problems;
    std::map<const clDifference *, int> Matched, Differed;
    size_t uCalls = 0;
};

using clParam = std::tuple<const clFamily *, clDSPVariant, clDSPLevel>;

class clDSPOpVariants : public ::testing::TestWithParam<clParam>
{
protected:
    void SetUp() override
    {
        if (!DSPLevelSupported(std::get<2>(GetParam())))
            GTEST_SKIP() << "processor lacks " << DSPLevelName(std::get<2>(GetParam()));
        DSPForceLevel(std::get<2>(GetParam()));
    }
    void TearDown() override { DSPReleaseLevel(); }
};

TEST_P(clDSPOpVariants, AgreeWithThePortableObjectOrTheDifferenceTable)
{
    const auto &[pFamily, eVariant, eLevel] = GetParam();
    clCompareRunner Runner(eVariant, pFamily->cpName);
    pFamily->Cases(Runner);
    EXPECT_GT(Runner.uCalls, 0u);
    const size_t uShown = std::min<size_t>(Runner.Problems.size(), 25);
    for (size_t i = 0; i < uShown; i++)
        ADD_FAILURE() << Runner.Problems[i];
    if (Runner.Problems.size() > uShown)
        ADD_FAILURE() << "... and " << Runner.Problems.size() - uShown << " more";
    for (const clDifference &Row : DifferenceTable)
    {
        if (Row.eVariant != eVariant || pFamily->cpName != std::string(Row.cpFamily))
            continue;
        // a row that no call reaches documents nothing
        EXPECT_GT(Runner.Matched[&Row], 0) << "row covers no call: " << Row.cpOps;
        if (Runner.Differed[&Row] == 0)
            std::cout << "[ note     ] " << DSPVariantName(eVariant) << " " << Row.cpOps << " at "
                      << DSPLevelName(eLevel) << ": no call differed from the portable object\n";
    }
}

std::vector<clParam> AllParams()
{
    std::vector<clParam> Params;
    for (const clFamily &Family : Families)
        for (clDSPVariant eVariant : {clDSPVariant::Portable, clDSPVariant::SSE, clDSPVariant::IPP})
            for (clDSPLevel eLevel : DSPLevelAll)
                Params.emplace_back(&Family, eVariant, eLevel);
    return Params;
}

INSTANTIATE_TEST_SUITE_P(All, clDSPOpVariants, ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<clParam> &Info) {
                             return std::string(std::get<0>(Info.param)->cpName) + "_" +
                                    DSPVariantName(std::get<1>(Info.param)) + "_" +
                                    DSPLevelName(std::get<2>(Info.param));
                         });

}  // namespace

}  // namespace dsp_variants
