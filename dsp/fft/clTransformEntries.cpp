// Entries of clTransformS: table growth, the cosine tables, and the steps
// that turn a complex pass of half the length into a real or a cosine
// transform.
#include "dsp/fft/clTransformS.h"

#include <cmath>
#include <type_traits>

namespace
{

// pi/4 rounded to the 64-bit significand.
constexpr long double ldPi4 = 0xc.90fdaa22168c235p-4L;

// Extended passes split above 64 Ki reals, in four jobs above 256 Ki.
constexpr int32_t lSplitAboveLD = 0x10000;
constexpr int32_t lFourAboveLD = 0x40000;

// Forward real step after the plus pass: pairs bin j with bin n - j.
template <class T>
void SplitRealSpectrum(int32_t n, T *a, int32_t nc, const T *c)
{
    const int32_t m = n >> 1;
    // Table step per bin, which lets one routine serve tables of different length: nc = n / 4
    // gives a step of 1, and the cosine transform's nc = n gives 4. nc must be a multiple of n /
    // 4.
    const int32_t ks = 2 * nc / m;
    int32_t kk = 0;
    // Bin 0 and the middle bin at a[m] are left alone. kk stays within 1 .. nc - 1, so c[0], which
    // does not follow the pattern of the other entries, is never read here.
    for (int32_t j = 2; j < m; j += 2)
    {
        const int32_t k = n - j;
        kk += ks;
        const T wr = T(0.5) - c[nc - kk];
        const T wi = c[kk];
        const T xr = a[j] - a[k];
        const T xi = a[j + 1] + a[k + 1];
        const T yr = wr * xr - wi * xi;
        const T yi = wr * xi + wi * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[k] += yr;
        a[k + 1] -= yi;
    }
}

// Inverse real step before the minus pass.
template <class T>
void JoinRealSpectrum(int32_t n, T *a, int32_t nc, const T *c)
{
    const int32_t m = n >> 1;
    const int32_t ks = 2 * nc / m;
    int32_t kk = 0;
    for (int32_t j = 2; j < m; j += 2)
    {
        const int32_t k = n - j;
        kk += ks;
        const T wr = T(0.5) - c[nc - kk];
        const T wi = c[kk];
        const T xr = a[j] - a[k];
        const T xi = a[j + 1] + a[k + 1];
        // Multiplies by the conjugate of the factor used in SplitRealSpectrum. There the
        // difference x of a pair becomes (1 - 2w) x, a factor of modulus one, so the conjugate
        // undoes that step apart from rounding.
        const T yr = wr * xr + wi * xi;
        const T yi = wr * xi - wi * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[k] += yr;
        a[k + 1] -= yi;
    }
}

template <class T>
void CosineRotation(int32_t n, T *a, int32_t nc, const T *c)
{
    const int32_t m = n >> 1;
    // Needs nc >= n: a shorter table would make the step 0. This is why CosineSteps asks
    // GrowCosines for n entries while RealEntry asks for n / 4.
    const int32_t ks = nc / n;
    int32_t kk = 0;
    for (int32_t j = 1; j < m; ++j)
    {
        const int32_t k = n - j;
        kk += ks;
        const T wr = c[kk] - c[nc - kk];
        const T wi = c[kk] + c[nc - kk];
        // Kept aside because a[j] is overwritten before a[k] is. The 2 x 2 step is symmetric and
        // wr * wr + wi * wi is 1/2, so applying it twice only halves the pair; both directions can
        // therefore share it.
        const T xr = wi * a[j] - wr * a[k];
        a[j] = wr * a[j] + wi * a[k];
        a[k] = xr;
    }
    // The middle element has no partner and takes the same scale, cos(pi/4).
    a[m] *= c[0];
}

// Index word 0 after growing the twiddles for a transform of n reals.
template <class T>
int32_t GrowTwiddles(int32_t n, int32_t *ip, T *w)
{
    int32_t nw = ip[0];
    // A table covers up to four times its length in reals, and a longer one is kept for shorter
    // transforms. With ip[0] = 0 any positive n builds the table.
    if (n > (nw << 2))
    {
        nw = n >> 2;
        clTransformS::MakeTwiddleTable(nw, ip, w);
    }
    return nw;
}

// Index word 1 after growing the cosine table to at least lNeeded entries.
template <class T>
int32_t GrowCosines(int32_t lNeeded, int32_t *ip, T *c)
{
    int32_t nc = ip[1];
    if (lNeeded > nc)
    {
        nc = lNeeded;
        clTransformS::MakeCosineTable(nc, ip, c);
    }
    return nc;
}

// DCT-II (lDirection < 0) or DCT-III in place; Pass(bForward, nw) runs the
// complex pass over the whole array.
template <class T, class PassFn>
void CosineSteps(int32_t n, int32_t lDirection, T *a, int32_t *ip, T *w, PassFn Pass)
{
    const int32_t nw = GrowTwiddles(n, ip, w);
    // The cosine table starts right behind the twiddles, so nw must be final before this call.
    // GrowCosines goes by ip[1] alone, which must therefore not describe a table at an older w +
    // nw.
    const int32_t nc = GrowCosines(n, ip, w + nw);
    const T *c = w + nw;
    if (lDirection < 0)
    {
        // The first turn overwrites a[n - 1], so it is saved. The loop must run downwards: each
        // turn writes a[j + 1], which the turn before has already read. For n = 4 the result is
        // (a0 + a3, a0 - a3, a2 + a1, a2 - a1).
        const T t = a[n - 1];
        for (int32_t j = n - 2; j >= 2; j -= 2)
        {
            a[j + 1] = a[j] - a[j - 1];
            a[j] += a[j - 1];
        }
        a[1] = a[0] - t;
        a[0] += t;
        if (n > 4)
            JoinRealSpectrum(n, a, nc, c);
        if (n >= 4)
            Pass(false, nw);
        // For n = 2 only the sum, the difference and this rotation act: (3, 1) becomes (4, 2) and
        // then (4, 2 cos(pi/4)).
        CosineRotation(n, a, nc, c);
    }
    else
    {
        CosineRotation(n, a, nc, c);
        if (n >= 4)
            Pass(true, nw);
        if (n > 4)
            SplitRealSpectrum(n, a, nc, c);
        // Taken before the loop, whose first turn overwrites a[1]. Here the loop must run upwards,
        // since a[j - 1] is free only once the previous turn has read it.
        const T t = a[0] - a[1];
        a[0] += a[1];
        for (int32_t j = 2; j < n; j += 2)
        {
            a[j - 1] = a[j] - a[j + 1];
            a[j] += a[j + 1];
        }
        a[n - 1] = t;
    }
}

}  // namespace

void clTransformS::MakeCosineTable(int32_t nc, int32_t *ip, float *c)
{
    // Recorded even when nc <= 1, where no entry is written. Otherwise c[k] = cos(k pi / (2 nc)) /
    // 2 for 0 < k < nc, while c[0] is cos(pi/4) without the half. For nc = 4 the table is about
    // 0.7071, 0.4619, 0.3536, 0.1913.
    ip[1] = nc;
    if (nc <= 1)
        return;
    const int32_t nch = nc >> 1;
    // The step is divided in double and rounded once to float; the angles are then formed in
    // float. Changing either precision can change the table's last bits.
    const float fDelta = static_cast<float>(static_cast<double>(ldPi4) / static_cast<double>(nch));
    c[0] = std::cos(static_cast<float>(nch) * fDelta);
    c[nch] = 0.5f * c[0];
    for (int32_t j = 1; j < nch; ++j)
    {
        const float fAngle = static_cast<float>(j) * fDelta;
        c[j] = 0.5f * std::cos(fAngle);
        c[nc - j] = 0.5f * std::sin(fAngle);
    }
}

void clTransformS::MakeCosineTable(int32_t nc, int32_t *ip, double *c)
{
    ip[1] = nc;
    if (nc <= 1)
        return;
    const int32_t nch = nc >> 1;
    const long double ldDelta = ldPi4 / static_cast<long double>(nch);
    c[0] = static_cast<double>(cosl(nch * ldDelta));
    c[nch] = 0.5 * c[0];
    for (int32_t j = 1; j < nch; ++j)
    {
        const long double ldAngle = j * ldDelta;
        c[j] = static_cast<double>(0.5L * cosl(ldAngle));
        // The sine takes its angle rounded to double, the cosine above takes it in extended
        // precision, so the two halves of the table are not rounded alike.
        c[nc - j] = static_cast<double>(0.5L * sinl(static_cast<double>(ldAngle)));
    }
}

void clTransformS::MakeCosineTable(int32_t nc, int32_t *ip, long double *c)
{
    ip[1] = nc;
    if (nc <= 1)
        return;
    const int32_t nch = nc >> 1;
    const long double ldDelta = ldPi4 / static_cast<long double>(nch);
    c[0] = cosl(nch * ldDelta);
    c[nch] = 0.5L * c[0];
    for (int32_t j = 1; j < nch; ++j)
    {
        const long double ldAngle = j * ldDelta;
        c[j] = 0.5L * cosl(ldAngle);
        c[nc - j] = 0.5L * sinl(ldAngle);
    }
}

template <class T>
void clTransformS::RunPass(bool bForward, int32_t n, T *a, const int32_t *ip, int32_t nw, const T *w)
{
    // The extended type goes to the one pass that takes split limits. if constexpr keeps the other
    // calls from being compiled for it.
    if constexpr (std::is_same_v<T, long double>)
        ComplexPass(bForward, n, a, ip, nw, w, lSplitAboveLD, lFourAboveLD);
    else if (bForward)
        ComplexForwardPass(n, a, ip, nw, w);
    else
        ComplexBackwardPass(n, a, ip, nw, w);
}

template <class T>
void clTransformS::RealEntry(int32_t n, int32_t lDirection, T *a, int32_t *ip, T *w)
{
    const int32_t nw = GrowTwiddles(n, ip, w);
    const int32_t nc = GrowCosines(n >> 2, ip, w + nw);
    const T *c = w + nw;
    if (lDirection >= 0)
    {
        if (n >= 4)
            RunPass(true, n, a, ip, nw, w);
        if (n > 4)
            SplitRealSpectrum(n, a, nc, c);
        // Bin 0 is purely real, so its two slots carry two real results: the sum of all inputs in
        // a[0] and the alternating sum in a[1]. For n = 2, (3, 1) gives (4, 2).
        const T t = a[0] - a[1];
        a[0] += a[1];
        a[1] = t;
    }
    else
    {
        // Undoes the packing, and a[1] must come first because it needs the old a[0]: (4, 2) gives
        // a[1] = 1, then a[0] = 3.
        a[1] = T(0.5) * (a[0] - a[1]);
        a[0] -= a[1];
        if (n > 4)
            JoinRealSpectrum(n, a, nc, c);
        if (n >= 4)
            RunPass(false, n, a, ip, nw, w);
    }
}

// The template body lives in this source file, so callers elsewhere link against these three
// instantiations.
template void clTransformS::RealEntry<float>(int32_t, int32_t, float *, int32_t *, float *);
template void clTransformS::RealEntry<double>(int32_t, int32_t, double *, int32_t *, double *);
template void clTransformS::RealEntry<long double>(int32_t, int32_t, long double *, int32_t *, long double *);

void clTransformS::ComplexTransform(int32_t n, int32_t lDirection, float *a, int32_t *ip, float *w)
{
    // n counts reals, twice the number of complex values. No cosine table is needed, so only the
    // twiddles grow.
    RunPass(lDirection >= 0, n, a, ip, GrowTwiddles(n, ip, w), w);
}

void clTransformS::ComplexTransform(int32_t n, int32_t lDirection, double *a, int32_t *ip, double *w)
{
    RunPass(lDirection >= 0, n, a, ip, GrowTwiddles(n, ip, w), w);
}

void clTransformS::RealTransform(int32_t n, int32_t lDirection, float *a, int32_t *ip, float *w)
{
    RealEntry(n, lDirection, a, ip, w);
}

void clTransformS::RealTransform(int32_t n, int32_t lDirection, double *a, int32_t *ip, double *w)
{
    RealEntry(n, lDirection, a, ip, w);
}

void clTransformS::CosineTransform(int32_t n, int32_t lDirection, float *a, int32_t *ip, float *w)
{
    // nw is a parameter of the lambda because it is known only after CosineSteps has grown the
    // twiddles.
    CosineSteps(n, lDirection, a, ip, w, [&](bool bForward, int32_t nw) { RunPass(bForward, n, a, ip, nw, w); });
}

void clTransformS::CosineTransform(int32_t n, int32_t lDirection, double *a, int32_t *ip, double *w)
{
    CosineSteps(n, lDirection, a, ip, w, [&](bool bForward, int32_t nw) { RunPass(bForward, n, a, ip, nw, w); });
}
