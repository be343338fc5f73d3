// Window generators of clDSPOp.

#include "dsp/primitives/clDSPOp.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/vector/VectorDFT.h"

namespace
{

// Below these lengths a window is computed faster than a team starts.
constexpr int32_t lFlatTopParallelMin = 1024;
// Both direct Kaiser generators use this limit, since each of their points costs a whole Bessel
// series. WinKaiserDerived reaches it through its inner window of n/2 + 1 points, so from lCount =
// 254.
constexpr int32_t lKaiserParallelMin = 128;
// Compared with the full length, although the loop it governs runs over only half as many spectrum
// terms.
constexpr int32_t lDolphParallelMin = 64;

// Cosine sum a0 - a1 cos(x1) + a2 cos(x2) - ..., added from a0 onwards, with
// x_k = ((2k) * i) * pi / lDen. A one-point symmetric window (lDen == 0) takes
// the centre value, the point i = 1 of lDen = 2.
template <typename T, int K>
void CosineSumWindow(T *pDst, int32_t lCount, int32_t lDen, T tPi, const T (&tCoeffs)[K])
{
    if (lCount <= 0)
        return;
    int32_t lIndex0 = 0;
    // Callers of symmetric windows pass n - 1, so a single point arrives here with 0. With i = 1
    // of 2, x_k is k * pi and the cosines alternate in sign, so all terms add up: 0.42 + 0.5 +
    // 0.08 = 1. Without this the division below would give NaN. Callers of periodic windows pass n
    // and do not reach this case.
    if (lDen == 0)
    {
        lDen = 2;
        lIndex0 = 1;
    }
    const T tDen = static_cast<T>(lDen);
    for (int32_t i = 0; i < lCount; i++)
    {
        const T tIndex = static_cast<T>(i + lIndex0);
        T tSum = tCoeffs[0];
        for (int k = 1; k < K; k++)
        {
            // The whole-number product 2k * i is formed first, so rounding starts only at the
            // factor pi as long as T holds that product exactly.
            const T tTerm = tCoeffs[k] * std::cos((static_cast<T>(2 * k) * tIndex) * tPi / tDen);
            // The coefficients are passed as magnitudes; the alternating sign is applied here. A
            // table with signs already in it would have them applied twice.
            tSum = (k & 1) ? tSum - tTerm : tSum + tTerm;
        }
        pDst[i] = tSum;
    }
}

// Triangle with zeros at both ends: 2i / (n - 1) going up, 2 - 2i / (n - 1) coming down. Five
// points give 0, 0.5, 1, 0.5, 0. An even count has no sample on the peak: four points give 0, 2/3,
// 2/3, 0.
template <typename T>
void Bartlett(T *pDst, int32_t lCount)
{
    if (lCount <= 0)
        return;
    // The divisor n - 1 would be 0 here and the point 0 / 0.
    if (lCount == 1)
    {
        pDst[0] = T(1);
        return;
    }
    const T tDen = static_cast<T>(lCount - 1);
    // The middle of an odd count belongs to the rising part: n = 5 gives 2, n = 4 gives 1.
    const int32_t lHalf = (lCount - 1) / 2;
    for (int32_t i = 0; i <= lHalf; i++)
    {
        const T tIndex = static_cast<T>(i);
        pDst[i] = (tIndex + tIndex) / tDen;
    }
    for (int32_t i = lHalf + 1; i < lCount; i++)
    {
        // The index is doubled after its conversion to T; 2 * i in int32_t would overflow from i =
        // 2^30.
        const T tIndex = static_cast<T>(i);
        pDst[i] = T(2) - (tIndex + tIndex) / tDen;
    }
}

// Blackman family with one parameter: a0 = (1 + alpha) / 2, a1 = 0.5, a2 = -alpha / 2. Alpha is
// therefore normally negative, and -0.16 gives the familiar 0.42, 0.5, 0.08. For a finite alpha
// the end points are 0 and the centre is 1, up to rounding.
template <typename T>
void BlackmanAlpha(T *pDst, int32_t lCount, T tAlpha, T tPi)
{
    if (lCount <= 0)
        return;
    const int32_t lDen = (lCount == 1) ? 0 : lCount - 1;
    // An alpha of 0 is a request to derive it from the length, not a value to be used. A single
    // point skips this and takes the centre value 1.
    if (tAlpha == T(0) && lDen > 0)
    {
        // This alpha also brings the second and the second last point to 0. With n = 5 the divisor
        // is 4 and cos(pi / 2) is 0, so alpha is -0.5 and the coefficients are 0.25, 0.5, 0.25;
        // point 1 is then 0.25 - 0 - 0.25 = 0.
        tAlpha = T(-0.5) / (T(1) + std::cos((T(2) * tPi) / static_cast<T>(lDen)));
        if (!std::isfinite(tAlpha))
        {
            // three points: the optimal alpha is unbounded, the window's limit is 0, 1, 0
            const T tLimit[2] = { T(0.5), T(0.5) };
            CosineSumWindow(pDst, lCount, lDen, tPi, tLimit);
            return;
        }
    }
    const T tCoeffs[3] = { (tAlpha + T(1)) / T(2), T(0.5), -tAlpha / T(2) };
    CosineSumWindow(pDst, lCount, lDen, tPi, tCoeffs);
}

// Flat window with cosine tapers, each covering half of tRatio, over positions i / n. The shape is
// periodic, so point i mirrors point n - i and the first point has no partner. With n = 8 and a
// ratio of 0.5 the result is 0, 0.5, 1, 1, 1, 1, 1, 0.5.
template <typename T>
void Tukey(T *pDst, int32_t lCount, T tRatio, T tPi)
{
    if (lCount <= 0)
        return;
    const T tHalf = T(0.5) * tRatio;
    const T tStep = T(1) / static_cast<T>(lCount);
    // A ratio of 0 makes this infinite, but tHalf is then 0 as well, so no position from 0 up to
    // just below 1 falls into a taper and the value is not used.
    const T tScale = (tPi * T(2)) / tRatio;
    for (int32_t i = 0; i < lCount; i++)
    {
        const T tPos = static_cast<T>(i) * tStep;
        // The rising taper is tested first. With a ratio above 1 the two tapers overlap, and the
        // points they share take the rising value.
        if (tHalf > tPos)
            pDst[i] = (std::cos(tScale * (tPos - tHalf)) + T(1)) * T(0.5);
        else if (tPos >= T(1) - tHalf)
            pDst[i] = (std::cos(tScale * ((tPos - T(1)) + tHalf)) + T(1)) * T(0.5);
        else
            pDst[i] = T(1);
    }
}

// Value of the periodic Hann window of the full length at lIndex: 0 at index 0 and 1 at n / 2.
// Both taper routines below share it.
template <typename T>
T HannFactor(int32_t lIndex, int32_t lCount, T tPi)
{
    return T(0.5) * (T(1) - std::cos((T(2) * tPi * static_cast<T>(lIndex)) / static_cast<T>(lCount)));
}

// Copies the signal and scales only its outer points. The factor is that of a Hann window over the
// whole length, not over the taper: with n = 100 and lTaper = 10, point 9 is multiplied by about
// 0.078 and point 10 is copied unchanged.
template <typename T>
void HanningTaper(T *pDst, const T *pSrc, int32_t lCount, int32_t lTaper, T tPi)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        // The source is read before the destination is written, so pDst may be the same array as
        // pSrc.
        const T tValue = pSrc[i];
        // The strict comparison on the upper side follows the periodic symmetry: point i pairs
        // with n - i, so lTaper itself and n - lTaper are both copied, and point 0 has no partner.
        if (i < lTaper || i > lCount - lTaper)
            pDst[i] = tValue * HannFactor(i, lCount, tPi);
        else
            pDst[i] = tValue;
    }
}

// The two loops must not meet: a taper longer than half the count would multiply the shared points
// twice. The callers pass about a tenth of the count.
template <typename T>
void HanningTaperInPlace(T *pVect, int32_t lCount, int32_t lTaper, T tPi)
{
    if (lTaper <= 0)
        return;
    for (int32_t i = 0; i < lTaper; i++)
        pVect[i] *= HannFactor(i, lCount, tPi);
    // Starts at n - lTaper itself, a point that HanningTaper copies unchanged. With n = 100 and
    // lTaper = 10 this loop scales 90 ... 99, the other routine 91 ... 99, so the two are not
    // interchangeable bit for bit.
    for (int32_t i = lCount - lTaper; i < lCount; i++)
        pVect[i] *= HannFactor(i, lCount, tPi);
}

// Exponential rise from 0 at both ends towards the middle: the value at step j is (x + 1)^(2j / n)
// - 1, which would be x at j = n / 2. The logarithm needs x above -1.
template <typename T>
void Exponential(T *pDst, T tX, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const T tLog = std::log(tX + T(1));
    const T tRate = tLog / (static_cast<T>(lCount) * T(0.5));
    const int32_t lHalf = lCount / 2;
    // The steps must run in ascending order. For an even count the last one, j = n / 2, lands on
    // the two middle points and replaces what the step before stored there: x = 3 and n = 4 give
    // 0, 1, 3 as step values and 0, 3, 3, 0 as the window. For an odd count it writes the single
    // middle point twice.
    for (int32_t j = 0; j <= lHalf; j++)
    {
        const T tValue = std::exp(static_cast<T>(j) * tRate) - T(1);
        pDst[lCount - 1 - j] = tValue;
        pDst[j] = tValue;
    }
}

// Periodic flat-top window 1 - a1 cos(x) + a2 cos(2x) - ..., x = 2 pi i / n.
template <typename T, int K>
void FlatTop(clDSPOp *pOp, T *pDst, int32_t lCount, bool bNormalize, T tPi, const T (&tCoeffs)[K])
{
    if (lCount <= 0)
        return;
    // Each pass of the loop below writes only its own point and reads only values that stay fixed,
    // so the result does not depend on the number of threads.
    const T tCount = static_cast<T>(lCount);
#pragma omp parallel for schedule(static) if (lCount >= lFlatTopParallelMin)
    for (int32_t i = 0; i < lCount; i++)
    {
        const T tX = ((tPi * T(2)) * static_cast<T>(i)) / tCount;
        T tSum = T(1);
        for (int k = 0; k < K; k++)
        {
            const T tTerm = tCoeffs[k] * std::cos(static_cast<T>(k + 1) * tX);
            // a0 is the fixed 1 and the table starts at a1, so entry k belongs to cos((k + 1) x).
            // The signs are thus the reverse of those in CosineSumWindow: even entries are
            // subtracted.
            tSum = (k & 1) ? tSum + tTerm : tSum - tTerm;
        }
        pDst[i] = tSum;
    }
    if (!bNormalize)
        return;
    if (lCount == 1)
    {
        // the single point is zero up to rounding: scaled, it stands for the peak
        pDst[0] = T(1);
        return;
    }
    // The peak is measured rather than taken from the coefficient sum, because an odd count has no
    // sample at the centre. Whatever sample is largest becomes 1, up to rounding.
    T tMin, tMax;
    pOp->MinMax(&tMin, &tMax, pDst, lCount);
    pOp->Mul(pDst, T(1) / tMax, lCount);
}

// Periodic cosine sum with a coefficient count known only at run time. The signs alternate here,
// so callers pass magnitudes; { 0.5, 0.5 } gives the formula of the Hann window. A coefficient
// count of zero or below fills the output with zeros.
template <typename T>
void CosineSum(T *pDst, int32_t lCount, const T *pCoeffs, int32_t lCoeffCount, T tPi)
{
    if (lCount <= 0)
        return;
    const T tCount = static_cast<T>(lCount);
    for (int32_t i = 0; i < lCount; i++)
    {
        const T tBase = (static_cast<T>(i) * T(2)) * tPi;
        T tSum = T(0);
        for (int32_t k = 0; k < lCoeffCount; k++)
        {
            const T tSign = (k & 1) ? T(-1) : T(1);
            tSum += tSign * std::cos((static_cast<T>(k) * tBase) / tCount) * pCoeffs[k];
        }
        pDst[i] = tSum;
    }
}

// Periodic window a0 - a1 cos(2 pi i / n). It starts at a0 - a1 and reaches a0 + a1 at n / 2 when
// n is even: 0.5 and 0.5 with n = 4 give 0, 0.5, 1, 0.5. A single point is the start value, not
// the peak.
template <typename T>
void RaisedCosine(T *pDst, int32_t lCount, T tA0, T tA1, T tPi)
{
    if (lCount <= 0)
        return;
    const T tTwoPi = T(2) * tPi;
    const T tCount = static_cast<T>(lCount);
    for (int32_t i = 0; i < lCount; i++)
        pDst[i] = tA0 - tA1 * std::cos((static_cast<T>(i) * tTwoPi) / tCount);
}

// The factorials 0! ... 64! as floating-point products.
template <typename T>
const T *Factorials()
{
    // A function-local static is built once, on first use, and the language guards that against
    // concurrent callers. There is one table for each T. The window generators compute their norm
    // before they start a parallel loop, so the table exists by the time the team reads it.
    static const struct Table
    {
        T tValues[65];
        Table()
        {
            tValues[0] = T(1);
            for (int k = 1; k < 65; k++)
                tValues[k] = tValues[k - 1] * static_cast<T>(k);
        }
    } table;
    return table.tValues;
}

// S(h) = sum over k = 0 ... 64 of (h^k / k!)^2, that is I0(2h), in extended
// precision, each h^k by square-and-multiply over the bits of k. That
// multiplies h^(k - 2^m) by h^(2^m) last, m the highest bit of k, so each
// power is the product of a lower one in the table and one of the squares.
long double BesselSeries(long double ldH)
{
    const long double *ldpFact = Factorials<long double>();
    // Seven squares hold h^1, h^2, h^4 up to h^64, enough for the highest power, k = 64.
    long double ldSquares[7];
    ldSquares[0] = ldH;
    for (int m = 1; m < 7; m++)
        ldSquares[m] = ldSquares[m - 1] * ldSquares[m - 1];
    long double ldPowers[65];
    ldPowers[0] = 1.0L;
    // The term for k = 0 is 1. Further terms grow until k passes h and shrink after that, so the
    // 65 terms stand for the infinite sum only while h stays well below 64.
    long double ldSum = 1.0L;
    for (int m = 0, k = 1; k < 65; k++)
    {
        // Keeps 2^m <= k < 2^(m + 1): m goes up at k = 2, 4, 8 and so on. For k = 5, m is 2 and
        // h^5 comes from h^1 * h^4. The index k - 2^m is smaller than k, so that power is already
        // in the table.
        if (k == 2 << m)
            m++;
        ldPowers[k] = ldPowers[k - (1 << m)] * ldSquares[m];
        const long double ldTerm = ldPowers[k] / ldpFact[k];
        ldSum += ldTerm * ldTerm;
    }
    return ldSum;
}

// The same series in double precision, the powers by pow().
double BesselSeries(double dH)
{
    const double *dpFact = Factorials<double>();
    double dSum = 0.0;
    for (int k = 0; k < 65; k++)
    {
        // pow(0, 0) is 1, so h = 0 gives the sum 1, as in the extended-precision overload. The
        // argument type alone selects between the two.
        const double dTerm = std::pow(dH, static_cast<double>(k)) / dpFact[k];
        dSum += dTerm * dTerm;
    }
    return dSum;
}

// Gaussian around the sample (n - 1) / 2, with sigma as a fraction of the distance from the first
// point to it. With n = 5 and sigma = 0.5 the width is 1 and the points are e^-2, e^-0.5, 1,
// e^-0.5, e^-2. For an even count the centre is the lower of the two middle samples, so the window
// is not symmetric: n = 4 has the offsets -1, 0, 1, 2.
template <typename T>
void Gaussian(T *pDst, T tSigma, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const int32_t lCentre = (lCount - 1) / 2;
    const T tWidth = static_cast<T>(lCentre) * tSigma;
    for (int32_t i = 0; i < lCount; i++)
    {
        if (i == lCentre)
        {
            // exactly 1, also where the width is 0
            pDst[i] = T(1);
            continue;
        }
        // With n = 2 or a sigma of 0 the width is 0: the quotient is infinite and the point
        // becomes 0. Only the centre would be 0 / 0, which is why it is handled before.
        const T tPos = static_cast<T>(i - lCentre) / tWidth;
        pDst[i] = std::exp(T(-0.5) * tPos * tPos);
    }
}

// Gaussian exp(-(x / width)^2) about sample n / 2, less a multiple of its two copies shifted by n
// + 1 to either side. The multiple is chosen so that the difference vanishes half a sample before
// the first point. Sigma is relative to a width of 2 (n + 1) samples.
template <typename T>
void GaussianConfined(T *pDst, T tSigma, int32_t lCount)
{
    if (lCount <= 0)
        return;
    // 64-bit, because n + 1 does not fit int32_t at the largest count; i + lSpan and 2n + 2 below
    // need the same.
    const int64_t lSpan = static_cast<int64_t>(lCount) + 1;
    const T tSpan = static_cast<T>(lSpan);
    const int32_t lCentre = lCount / 2;
    const T tCentre = static_cast<T>(lCentre);
    const T tWidth = static_cast<T>(2 * static_cast<int64_t>(lCount) + 2) * tSigma;
    if (tWidth == T(0))
    {
        // a Gaussian of no width: the centre point alone
        for (int32_t i = 0; i < lCount; i++)
            pDst[i] = (i == lCentre) ? T(1) : T(0);
        return;
    }
    auto Gauss = [tWidth](T tOffset)
    {
        const T tQuot = tOffset / tWidth;
        return std::exp(-(tQuot * tQuot));
    };
    // The three constants belong to the position -1/2: the Gaussian itself, then its copies
    // shifted up and down by the span. Put i = -1/2 into the loop's formula and it reads tG0 -
    // (tG1 + tG2) * tG0 / tDen, which is 0.
    const T tG0 = Gauss(T(-0.5) - tCentre);
    const T tG1 = Gauss((tSpan - T(0.5)) - tCentre);
    const T tG2 = Gauss((T(-0.5) - tSpan) - tCentre);
    const T tDen = tG2 + tG1;
    for (int32_t i = 0; i < lCount; i++)
    {
        const T tUpper = Gauss(static_cast<T>(i + lSpan) - tCentre);
        const T tLower = Gauss(static_cast<T>(i - lSpan) - tCentre);
        pDst[i] = Gauss(static_cast<T>(i) - tCentre) - (tUpper + tLower) * tG0 / tDen;
    }
}

template <typename T>
void CosineTaper(T *pDst, T tAlpha, int32_t lCount, T tPi)
{
    if (lCount <= 0)
        return;
    // fractions outside 0 ... 2 (and NaN) would lay the tapers past the
    // window: keep them within it
    if (!(tAlpha > T(0)))
        tAlpha = T(0);
    else if (tAlpha > T(2))
        tAlpha = T(2);
    const T tHalf = T(0.5) * tAlpha;
    int32_t lTaper = static_cast<int32_t>(std::trunc(tHalf * static_cast<T>(lCount)));
    if (lTaper < 0)
        lTaper = 0;
    else if (lTaper > lCount)
        lTaper = lCount;
    // Infinite for alpha = 0, but lTaper is 0 then, neither taper loop runs and every point is set
    // to 1.
    const T tScale = (T(2) * tPi) / tAlpha;
    const T tCount = static_cast<T>(lCount);
    for (int32_t i = 0; i < lTaper; i++)
        pDst[i] = (std::cos((static_cast<T>(i) / tCount - tHalf) * tScale) + T(1)) * T(0.5);
    for (int32_t i = lTaper; i < lCount - lTaper; i++)
        pDst[i] = T(1);
    // With alpha above 1 the tapers overlap. The rising one keeps its points and the falling one
    // begins after it, so nothing is written twice: n = 8 and alpha = 1.5 give lTaper = 6, rising
    // over 0 ... 5 and falling over 6 and 7.
    const int32_t lLast = (lTaper > lCount - lTaper) ? lTaper : lCount - lTaper;
    // j + 1 instead of j puts the zero of the falling taper on the last sample: for j = n - 1 the
    // bracket is tHalf and the cosine is that of pi.
    for (int32_t j = lLast; j < lCount; j++)
        pDst[j] = (std::cos(((static_cast<T>(j + 1) / tCount - T(1)) + tHalf) * tScale) + T(1)) * T(0.5);
}

// Chebyshev polynomial of degree ldDegree at ldX.
long double ChebyshevT(long double ldDegree, long double ldX)
{
    // The cosine form holds for |x| <= 1 and the hyperbolic one above it. acosh does not accept
    // values below -1; the caller stays clear of them, as its angles run only up to pi / 2.
    if (std::fabs(ldX) <= 1.0L)
        return std::cos(ldDegree * std::acos(ldX));
    return std::cosh(ldDegree * std::acosh(ldX));
}

// The window before its scaling to a peak of 1 (lCount >= 1).
std::vector<long double> DolphChebyshevSums(long double ldLevel, int32_t lCount, long double ldPi)
{
    const int32_t lHalf = lCount / 2;
    const long double ldDegree = static_cast<long double>(lCount - 1);
    // x0 is the point where the polynomial of degree n - 1 reaches 1 / level. With n = 3 and a
    // level of 0.1, 2 x0^2 - 1 = 10 gives x0 of about 2.345. The level is a plain ratio, not
    // decibels, and must lie above 0 and not above 1 for acosh to be defined. A single point has
    // degree 0 and would divide by it.
    const long double ldX0 = lCount > 1 ? std::cosh(std::acosh(1.0L / ldLevel) * (1.0L / ldDegree)) : 1.0L;
    const long double ldCount = lCount;
    // X[k] for k <= n/2, interleaved: half of each term (the DFT adds its
    // mirror X[n - k]), the whole of an even n's middle term (its own mirror).
    std::vector<long double> Spectrum(2 * (static_cast<size_t>(lCount) / 2 + 1), 0.0L);
#pragma omp parallel for schedule(static) if (lCount >= lDolphParallelMin)
    // Starts at 1, so the first complex entry stays 0. The term for j = 0 is 1 / level; scaled by
    // the level it is the constant 1 added after the transform. Each j writes only its own pair of
    // entries, so the threads do not interfere.
    for (int32_t j = 1; j <= lHalf; j++)
    {
        const long double ldTheta = (ldPi * static_cast<long double>(j)) / ldCount;
        const long double ldTerm = ChebyshevT(ldDegree, std::cos(ldTheta) * ldX0) * ((j & 1) ? -1.0L : 1.0L) *
                                   ((2 * j == lCount) ? 1.0L : 0.5L);
        Spectrum[2 * size_t(j)] = ldTerm * std::cos(ldTheta);
        Spectrum[2 * size_t(j) + 1] = ldTerm * std::sin(ldTheta);
    }
    std::vector<long double> Window(static_cast<size_t>(lCount));
    // Both failures leave by an exception before the callers have stored anything, so the output
    // array is still untouched then.
    switch (platform::InverseRealDFT(Window.data(), Spectrum.data(), lCount))
    {
        case platform::VectorStatus::Ok: break;
        case platform::VectorStatus::NoMemory: throw std::bad_alloc();
        default: throw std::runtime_error("clDSPOp::WinDolphChebyshev(): transform failed");
    }
    // The sum is even about the centre; the transform's rounding is not:
    // the second half mirrors the first.
    const long double ldTwoLevel = 2.0L * ldLevel;
    // The bound stops short of the middle point of an odd count: with n = 5, points 0 and 1 are
    // copied to 4 and 3.
    for (int32_t i = 0; i < lCount - 1 - i; i++)
        Window[size_t(lCount - 1 - i)] = Window[size_t(i)];
    for (long double &ld : Window)
        ld = (ld * ldTwoLevel + 1.0L) / ldCount;
    return Window;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bartlett, Blackman, Nuttall, Blackman-Harris

void clDSPOp::WinBartlett(double *dpDst, int32_t lCount)
{
    Bartlett(dpDst, lCount);
}

void clDSPOp::WinBartlett(float *fpDst, int32_t lCount)
{
    Bartlett(fpDst, lCount);
}

void clDSPOp::WinBlackman(double *dpDst, int32_t lCount, double dAlpha)
{
    BlackmanAlpha(dpDst, lCount, dAlpha, dPi);
}

void clDSPOp::WinBlackman(float *fpDst, int32_t lCount, float fAlpha)
{
    BlackmanAlpha(fpDst, lCount, fAlpha, fPi);
}

void clDSPOp::WinBlackman(double *dpDst, int32_t lCount)
{
    static const double dCoeffs[3] = { 0.42, 0.5, 0.08 };
    // The divisor n makes this the periodic form: the first point is about 0 and its repetition
    // would be point n, outside the array. WinBlackmanSym uses the same coefficients with n - 1
    // and ends on that value. At one point the two differ: about 0 here, 1 there.
    CosineSumWindow(dpDst, lCount, lCount, dPi, dCoeffs);
}

void clDSPOp::WinBlackman(float *fpDst, int32_t lCount)
{
    static const float fCoeffs[3] = { 0.42f, 0.5f, 0.08f };
    CosineSumWindow(fpDst, lCount, lCount, fPi, fCoeffs);
}

void clDSPOp::WinNuttall(double *dpDst, int32_t lCount)
{
    // The coefficients add up to 1, the centre value, and their alternating sum is 0, so both ends
    // of this symmetric window are 0 up to rounding.
    static const double dCoeffs[4] = { 0.355768, 0.487396, 0.144232, 0.012604 };
    CosineSumWindow(dpDst, lCount, lCount - 1, dPi, dCoeffs);
}

void clDSPOp::WinNuttall(float *fpDst, int32_t lCount)
{
    static const float fCoeffs[4] = { 0.355768f, 0.487396f, 0.144232f, 0.012604f };
    CosineSumWindow(fpDst, lCount, lCount - 1, fPi, fCoeffs);
}

void clDSPOp::WinBlackmanHarris(double *dpDst, int32_t lCount)
{
    // Centre value 1 as for Nuttall, but the alternating sum leaves 0.00006 at both ends instead
    // of 0.
    static const double dCoeffs[4] = { 0.35875, 0.48829, 0.14128, 0.01168 };
    CosineSumWindow(dpDst, lCount, lCount - 1, dPi, dCoeffs);
}

void clDSPOp::WinBlackmanHarris(float *fpDst, int32_t lCount)
{
    static const float fCoeffs[4] = { 0.35875f, 0.48829f, 0.14128f, 0.01168f };
    CosineSumWindow(fpDst, lCount, lCount - 1, fPi, fCoeffs);
}

// ---------------------------------------------------------------------------
// Blackman-Nuttall, Tukey, Hann taper, symmetric Blackman, exponential, FTNI, FTSRS

void clDSPOp::WinBlackmanNuttall(double *dpDst, int32_t lCount)
{
    // The coefficients add up to 1; the ends are at 0.0003628.
    static const double dCoeffs[4] = { 0.3635819, 0.4891775, 0.1365995, 0.0106411 };
    CosineSumWindow(dpDst, lCount, lCount - 1, dPi, dCoeffs);
}

void clDSPOp::WinBlackmanNuttall(float *fpDst, int32_t lCount)
{
    static const float fCoeffs[4] = { 0.3635819f, 0.4891775f, 0.1365995f, 0.0106411f };
    CosineSumWindow(fpDst, lCount, lCount - 1, fPi, fCoeffs);
}

void clDSPOp::WinTukey(double *dpDst, int32_t lCount, double dRatio)
{
    Tukey(dpDst, lCount, dRatio, dPi);
}

void clDSPOp::WinTukey(float *fpDst, int32_t lCount, float fRatio)
{
    Tukey(fpDst, lCount, fRatio, fPi);
}

void clDSPOp::WinHanning(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    // The taper at either end is a tenth of the count, rounded: 100 points give 10. When the tenth
    // rounds to 0 the data is copied as it is.
    const int32_t lTaper = static_cast<int32_t>(Round(static_cast<double>(lCount) / 10.0));
    HanningTaper(dpDst, dpSrc, lCount, lTaper, dPi);
}

void clDSPOp::WinHanning(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const int32_t lTaper = static_cast<int32_t>(Round(static_cast<float>(lCount) / 10.0f));
    HanningTaper(fpDst, fpSrc, lCount, lTaper, fPi);
}

void clDSPOp::WinHanning(double *dpVect, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const int32_t lTaper = static_cast<int32_t>(Round(static_cast<double>(lCount) / 10.0));
    HanningTaperInPlace(dpVect, lCount, lTaper, dPi);
}

void clDSPOp::WinHanning(float *fpVect, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const int32_t lTaper = static_cast<int32_t>(Round(static_cast<float>(lCount) / 10.0f));
    HanningTaperInPlace(fpVect, lCount, lTaper, fPi);
}

void clDSPOp::WinBlackmanSym(double *dpDst, int32_t lCount)
{
    static const double dCoeffs[3] = { 0.42, 0.5, 0.08 };
    CosineSumWindow(dpDst, lCount, lCount - 1, dPi, dCoeffs);
}

void clDSPOp::WinBlackmanSym(float *fpDst, int32_t lCount)
{
    // a0 one unit above the float nearest 0.42: the first point is +2^-26
    static const float fCoeffs[3] = { 0.420000017f, 0.5f, 0.08f };
    CosineSumWindow(fpDst, lCount, lCount - 1, fPi, fCoeffs);
}

void clDSPOp::WinExp(double *dpDst, double dX, int32_t lCount)
{
    Exponential(dpDst, dX, lCount);
}

void clDSPOp::WinExp(float *fpDst, float fX, int32_t lCount)
{
    Exponential(fpDst, fX, lCount);
}

void clDSPOp::WinFTNI(double *dpDst, int32_t lCount)
{
    // Periodic, with a first point below zero: 0.2810639 - 0.5208972 + 0.1980399 = -0.0417934.
    static const double dCoeffs[3] = { 0.2810639, 0.5208972, 0.1980399 };
    CosineSumWindow(dpDst, lCount, lCount, dPi, dCoeffs);
}

void clDSPOp::WinFTNI(float *fpDst, int32_t lCount)
{
    static const float fCoeffs[3] = { 0.2810639f, 0.5208972f, 0.1980399f };
    CosineSumWindow(fpDst, lCount, lCount, fPi, fCoeffs);
}

void clDSPOp::WinFTSRS(double *dpDst, int32_t lCount)
{
    // These coefficients are relative to a0 = 1 and the result is not scaled: the centre is 4.636,
    // not 1, while the ends are 0 up to rounding.
    static const double dCoeffs[5] = { 1.0, 1.93, 1.29, 0.388, 0.028 };
    CosineSumWindow(dpDst, lCount, lCount - 1, dPi, dCoeffs);
}

void clDSPOp::WinFTSRS(float *fpDst, int32_t lCount)
{
    static const float fCoeffs[5] = { 1.0f, 1.93f, 1.29f, 0.388f, 0.028f };
    CosineSumWindow(fpDst, lCount, lCount - 1, fPi, fCoeffs);
}

// ---------------------------------------------------------------------------
// High-dynamic-range flat-top windows

void clDSPOp::WinFlatTop144(double *dpDst, int32_t lCount, bool bNormalize)
{
    // The table starts at a1, as FlatTop expects. Without bNormalize the peak of an even count is
    // 1 plus all entries, here about 5.613. The operation object is passed on because the
    // normalisation uses its MinMax and Mul.
    static const double dCoeffs[6] = { 1.96760033, 1.57983607, 0.81123644, 0.22583558, 0.02773848,
        0.0009036 };
    FlatTop(this, dpDst, lCount, bNormalize, dPi, dCoeffs);
}

void clDSPOp::WinFlatTop144(float *fpDst, int32_t lCount, bool bNormalize)
{
    static const float fCoeffs[6] = { 1.96760033f, 1.57983607f, 0.81123644f, 0.22583558f, 0.02773848f,
        0.0009036f };
    FlatTop(this, fpDst, lCount, bNormalize, fPi, fCoeffs);
}

void clDSPOp::WinFlatTop169(double *dpDst, int32_t lCount, bool bNormalize)
{
    static const double dCoeffs[7] = { 1.97441842, 1.65409888, 0.95788186, 0.3367342, 0.06364621,
        0.00521942, 0.00010599 };
    FlatTop(this, dpDst, lCount, bNormalize, dPi, dCoeffs);
}

void clDSPOp::WinFlatTop169(float *fpDst, int32_t lCount, bool bNormalize)
{
    static const float fCoeffs[7] = { 1.97441842f, 1.65409888f, 0.95788186f, 0.3367342f, 0.06364621f,
        0.00521942f, 0.00010599f };
    FlatTop(this, fpDst, lCount, bNormalize, fPi, fCoeffs);
}

void clDSPOp::WinFlatTop196(double *dpDst, int32_t lCount, bool bNormalize)
{
    static const double dCoeffs[8] = { 1.97928042, 1.710288951, 1.081629853, 0.448734314, 0.112376628,
        0.015122992, 0.000871252, 0.000011896 };
    FlatTop(this, dpDst, lCount, bNormalize, dPi, dCoeffs);
}

void clDSPOp::WinFlatTop196(float *fpDst, int32_t lCount, bool bNormalize)
{
    static const float fCoeffs[8] = { 1.97928042f, 1.710288951f, 1.081629853f, 0.448734314f, 0.112376628f,
        0.015122992f, 0.000871252f, 0.000011896f };
    FlatTop(this, fpDst, lCount, bNormalize, fPi, fCoeffs);
}

void clDSPOp::WinFlatTop223(double *dpDst, int32_t lCount, bool bNormalize)
{
    static const double dCoeffs[9] = { 1.98298997309, 1.75556083063, 1.19037717712, 0.56155440797,
        0.17296769663, 0.03233247087, 0.00324954578, 0.0001380104, 0.00000132725 };
    FlatTop(this, dpDst, lCount, bNormalize, dPi, dCoeffs);
}

void clDSPOp::WinFlatTop223(float *fpDst, int32_t lCount, bool bNormalize)
{
    static const float fCoeffs[9] = { 1.98298997309f, 1.75556083063f, 1.19037717712f, 0.56155440797f,
        0.17296769663f, 0.03233247087f, 0.00324954578f, 0.0001380104f, 0.00000132725f };
    FlatTop(this, fpDst, lCount, bNormalize, fPi, fCoeffs);
}

void clDSPOp::WinFlatTop248(double *dpDst, int32_t lCount, bool bNormalize)
{
    // Without bNormalize the peak of an even count is about 7.032.
    static const double dCoeffs[10] = { 1.985844164102, 1.791176438506, 1.282075284005, 0.667777530266,
        0.240160796576, 0.056656381764, 0.008134974479, 0.00062454465, 0.000019808998, 0.000000132974 };
    FlatTop(this, dpDst, lCount, bNormalize, dPi, dCoeffs);
}

void clDSPOp::WinFlatTop248(float *fpDst, int32_t lCount, bool bNormalize)
{
    static const float fCoeffs[10] = { 1.985844164102f, 1.791176438506f, 1.282075284005f, 0.667777530266f,
        0.240160796576f, 0.056656381764f, 0.008134974479f, 0.00062454465f, 0.000019808998f,
        0.000000132974f };
    FlatTop(this, fpDst, lCount, bNormalize, fPi, fCoeffs);
}

// ---------------------------------------------------------------------------
// Cosine-sum, Hamming, Hann

void clDSPOp::WinCosineSum(double *dpDst, int32_t lCount, const double *dpCoeffs, int32_t lCoeffCount)
{
    CosineSum(dpDst, lCount, dpCoeffs, lCoeffCount, dPi);
}

void clDSPOp::WinCosineSum(float *fpDst, int32_t lCount, const float *fpCoeffs, int32_t lCoeffCount)
{
    CosineSum(fpDst, lCount, fpCoeffs, lCoeffCount, fPi);
}

void clDSPOp::WinHamming(double *dpDst, int32_t lCount)
{
    RaisedCosine(dpDst, lCount, 0.54, 0.46, dPi);
}

void clDSPOp::WinHamming(float *fpDst, int32_t lCount)
{
    RaisedCosine(fpDst, lCount, 0.54f, 0.46f, fPi);
}

void clDSPOp::WinHann(double *dpDst, int32_t lCount)
{
    RaisedCosine(dpDst, lCount, 0.5, 0.5, dPi);
}

void clDSPOp::WinHann(float *fpDst, int32_t lCount)
{
    RaisedCosine(fpDst, lCount, 0.5f, 0.5f, fPi);
}

// ---------------------------------------------------------------------------
// Kaiser windows

void clDSPOp::WinKaiser(double *dpDst, double dBeta, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const long double ldBeta = dBeta;
    const long double ldCount = lCount;
    // The value at the centre, the same for all points, so it is formed once ahead of the loop.
    // BesselSeries(h) is I0(2h), hence the halved beta here and below.
    const long double ldNorm = BesselSeries(ldBeta / 2.0L);
#pragma omp parallel for schedule(static) if (lCount >= lKaiserParallelMin)
    for (int32_t i = 0; i < lCount; i++)
    {
        const long double ldIndex = i;
        // Distance from the centre on a scale of 0 ... 1: n = 4 gives 1, 0.5, 0, 0.5, so the
        // window is periodic with its peak at n / 2. As it does not exceed 1, the root below stays
        // real. At i = 0 the root is 0 and the point is 1 / ldNorm; a beta of 0 makes every point
        // 1.
        const long double ldU = std::fabs(1.0L - (ldIndex + ldIndex) / ldCount);
        const long double ldRoot = std::sqrt(1.0L - ldU * ldU);
        dpDst[i] = static_cast<double>(BesselSeries((ldBeta * ldRoot) / 2.0L) / ldNorm);
    }
}

void clDSPOp::WinKaiser(float *fpDst, float fBeta, int32_t lCount)
{
    if (lCount <= 0)
        return;
    // The float window is computed in double, where the double window uses extended precision;
    // each is narrowed only on storing.
    const double dBeta = fBeta;
    const double dCount = lCount;
    const double dNorm = BesselSeries(0.5 * dBeta);
#pragma omp parallel for schedule(static) if (lCount >= lKaiserParallelMin)
    for (int32_t i = 0; i < lCount; i++)
    {
        const double dIndex = i;
        const double dU = std::fabs(1.0 - (dIndex + dIndex) / dCount);
        const double dRoot = std::sqrt(1.0 - dU * dU);
        fpDst[i] = static_cast<float>(BesselSeries((0.5 * dBeta) * dRoot) / dNorm);
    }
}

namespace
{

// Builds a half window from the square roots of running sums over a Kaiser window, divided by
// their total, and mirrors it into the upper half. For n = 4 with Kaiser values k0, k1, ... the
// points are 0, r, r, 0 with r = sqrt(k0 / (k0 + k1)).
template <typename T>
void KaiserDerived(clDSPOp *pOp, T *pDst, T tBeta, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const int32_t lHalf = lCount / 2;
    // The scratch size is passed as int32_t, so it is formed in 64 bits and checked first. For
    // double the limit is passed from lCount = 536870910. The check comes before the output is
    // cleared, so this exception leaves the output unchanged.
    const int64_t lBytes = (static_cast<int64_t>(lHalf) + 1) * static_cast<int64_t>(sizeof(T));
    if (lBytes > INT32_MAX)
        throw std::range_error("clDSPOp::WinKaiserDerived(): lCount too large");
    // The loops fill 2 * (n / 2) points. The last point of an odd count is not written again and
    // keeps this zero, and so does a single point.
    pOp->Zero(pDst, lCount);
    clDSPAlloc Scratch(static_cast<int32_t>(lBytes));
    T *pKaiser = static_cast<T *>(Scratch.GetPtr());
    pOp->WinKaiser(pKaiser, tBeta, lHalf + 1);
    T tTotal = T(0);
    for (int32_t j = 0; j < lHalf; j++)
        tTotal += pKaiser[j];
    // running sums in ascending order equal the sums formed afresh
    T tSum = T(0);
    for (int32_t i = 0; i < lHalf; i++)
    {
        const T tValue = std::sqrt(tSum / tTotal);
        pDst[i] = tValue;
        pDst[2 * lHalf - 1 - i] = tValue;
        // Added after the point is stored, so point i covers only the values before i and the
        // first point is 0.
        tSum += pKaiser[i];
    }
}

}  // namespace

void clDSPOp::WinKaiserDerived(double *dpDst, double dBeta, int32_t lCount)
{
    KaiserDerived(this, dpDst, dBeta, lCount);
}

void clDSPOp::WinKaiserDerived(float *fpDst, float fBeta, int32_t lCount)
{
    KaiserDerived(this, fpDst, fBeta, lCount);
}

void clDSPOp::WinKaiserBessel(double *dpDst, double dAlpha, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const long double ldHalf = static_cast<long double>(lCount) / 2.0L;
    // Alpha is given in units of pi: the window has the formula of WinKaiser with beta = pi *
    // alpha.
    const long double ldPiAlpha = ldPi * static_cast<long double>(dAlpha);
    const long double ldNorm = BesselSeries(ldPiAlpha / 2.0L);
#pragma omp parallel for schedule(static) if (lCount >= lKaiserParallelMin)
    for (int32_t i = 0; i < lCount; i++)
    {
        // Runs from -1 at i = 0 through 0 at n / 2 and stays below 1: n = 4 gives -1, -0.5, 0,
        // 0.5. The first point is therefore 1 / ldNorm and has no mirror at the end.
        const long double ldM = (static_cast<long double>(i) - ldHalf) / ldHalf;
        const long double ldH = (ldPiAlpha * std::sqrt(1.0L - ldM * ldM)) / 2.0L;
        dpDst[i] = static_cast<double>(BesselSeries(ldH) / ldNorm);
    }
}

void clDSPOp::WinKaiserBessel(float *fpDst, float fAlpha, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const double dHalf = static_cast<double>(lCount) * 0.5;
    const double dPiAlpha = static_cast<double>(fAlpha) * dPi;
    const double dH0 = dPiAlpha * 0.5;
    const double dNorm = BesselSeries(dH0);
#pragma omp parallel for schedule(static) if (lCount >= lKaiserParallelMin)
    for (int32_t i = 0; i < lCount; i++)
    {
        const double dM = (static_cast<double>(i) - dHalf) / dHalf;
        const double dH = dH0 * std::sqrt(1.0 - dM * dM);
        fpDst[i] = static_cast<float>(BesselSeries(dH) / dNorm);
    }
}

// ---------------------------------------------------------------------------
// Cosine-tapered window

void clDSPOp::WinCosine(double *dpDst, double dAlpha, int32_t lCount)
{
    CosineTaper(dpDst, dAlpha, lCount, dPi);
}

void clDSPOp::WinCosine(float *fpDst, float fAlpha, int32_t lCount)
{
    CosineTaper(fpDst, fAlpha, lCount, fPi);
}

// ---------------------------------------------------------------------------
// Dolph-Chebyshev window: w[i] = (1 + 2 level sum over j = 1 .. n/2 of C(j)
// cos(pi (2i - n + 1) j / n)) / n with C(j) = T_M(x0 cos(pi j / n)), the
// inverse DFT of the Chebyshev polynomial on the unit circle. The cosine sum
// is one inverse real DFT of C(j) e^(-i pi j (n - 1) / n) = C(j) (-1)^j
// e^(i pi j / n), in extended precision; then the peak is scaled to 1.

void clDSPOp::WinDolphChebyshev(double *dpDst, double dLevel, int32_t lCount)
{
    if (lCount <= 0)
        return;
    // The whole window is finished in extended precision before the output is touched.
    const std::vector<long double> Window = DolphChebyshevSums(dLevel, lCount, ldPi);
    for (int32_t i = 0; i < lCount; i++)
        dpDst[i] = static_cast<double>(Window[size_t(i)]);
    double dMin, dMax;
    // The peak is taken after the conversion to the output type, so the scale factor fits the
    // values actually stored.
    MinMax(&dMin, &dMax, dpDst, lCount);
    Mul(dpDst, 1.0 / dMax, lCount);
}

void clDSPOp::WinDolphChebyshev(float *fpDst, float fLevel, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const std::vector<long double> Window = DolphChebyshevSums(fLevel, lCount, ldPi);
    for (int32_t i = 0; i < lCount; i++)
        fpDst[i] = static_cast<float>(Window[size_t(i)]);
    float fMin, fMax;
    MinMax(&fMin, &fMax, fpDst, lCount);
    Mul(fpDst, 1.0f / fMax, lCount);
}

// ---------------------------------------------------------------------------
// Gaussian windows

void clDSPOp::WinGaussian(double *dpDst, double dSigma, int32_t lCount)
{
    Gaussian(dpDst, dSigma, lCount);
}

void clDSPOp::WinGaussian(float *fpDst, float fSigma, int32_t lCount)
{
    Gaussian(fpDst, fSigma, lCount);
}

void clDSPOp::WinGaussianConfined(double *dpDst, double dSigma, int32_t lCount)
{
    GaussianConfined(dpDst, dSigma, lCount);
}

void clDSPOp::WinGaussianConfined(float *fpDst, float fSigma, int32_t lCount)
{
    GaussianConfined(fpDst, fSigma, lCount);
}
