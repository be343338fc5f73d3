// Static numeric functions of clDSPOp, Round and the 24-bit byte-order routines.

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "dsp/primitives/clDSPOp.h"

namespace
{

constexpr double dPiValue = 3.141592653589793;
// 2^30 is the largest power of two an int32_t holds, so the shifts below stay in range.
constexpr int32_t lMaxExp = 30;
constexpr int64_t lMaxFactor = 0x100000;

}  // namespace

// Returns the smallest power of two not below lValue: 1000 gives 1024, 1024 gives itself, and zero
// or a negative value gives 1. Above 2^30 it throws.
int32_t clDSPOp::ToPowerOfTwo(int32_t lValue)
{
    for (int32_t lExp = 0; lExp <= lMaxExp; lExp++)
    {
        const int32_t lPower = int32_t(1) << lExp;
        if (lPower >= lValue)
            return lPower;
    }
    throw std::range_error("clDSPOp::ToPowerOfTwo(): overflow");
}

// The exponent of what ToPowerOfTwo() returns: 1000 gives 10, and 1 or less gives 0.
int32_t clDSPOp::TwosExp(int32_t lValue)
{
    for (int32_t lExp = 0; lExp <= lMaxExp; lExp++)
    {
        if ((int32_t(1) << lExp) >= lValue)
            return lExp;
    }
    throw std::range_error("clDSPOp::TwosExp(): overflow");
}

void clDSPOp::SmallestCommonMultiple(int32_t lA, int32_t lB, int32_t *lpFactorA,
                                     int32_t *lpFactorB)
{
    if (lA < 1 || lB < 1)
        throw std::range_error("clDSPOp::SmallestCommonMultiple(): either input is 0");
    // Held in 64 bits: with at most about 2^20 steps of less than 2^31 each, the sum cannot
    // overflow.
    int64_t lMultiple = lA;
    int64_t lFactor = 1;
    // Walks the multiples of lA until lB divides one. For 4 and 6 it passes 4 and 8 and stops at
    // 12, giving the factors 3 and 2.
    while (lMultiple % lB != 0)
    {
        lFactor++;
        lMultiple += lA;
        // A factor of exactly 2^20 is still accepted. The outputs are written only on success, so
        // a throw leaves them untouched.
        if (lFactor > lMaxFactor)
            throw std::range_error(
                "clDSPOp::SmallestCommonMultiple(): maximum factor exceeded");
    }
    *lpFactorA = int32_t(lFactor);
    *lpFactorB = int32_t(lMultiple / lB);
}

double clDSPOp::Sinc(double dX)
{
    const double dT = dX * dPiValue;
    return std::sin(dT) / dT;
}

double clDSPOp::LanczosKernel(double dX, double dOrder)
{
    // The formula below would be 0 / 0 here; its limit is 1.
    if (dX == 0.0)
        return 1.0;
    if (std::fabs(dX) >= dOrder)
        return 0.0;
    const double dT = dX * dPiValue;
    // sinc(x) * sinc(x / order) over one denominator, which brings dOrder into the numerator. For
    // dX = 0.5 and order 2 it gives about 0.573.
    return ((dOrder * std::sin(dT)) * std::sin(dT / dOrder)) / (dT * dT);
}

void clDSPOp::CartToPolarOne(double *dpMagn, double *dpPhase, const CplxD *spSrc)
{
    const double dRe = spSrc->R;
    const double dIm = spSrc->I;
    *dpMagn = std::hypot(dRe, dIm);
    *dpPhase = std::atan2(dIm, dRe);
}

long double clDSPOp::AbsLD(const CplxLD *spSrc)
{
    return hypotl(spSrc->R, spSrc->I);
}

void clDSPOp::ExpLD(CplxLD *spDst, const CplxLD *spSrc)
{
    // Both parts are copied before the first write, so spDst may be spSrc.
    const long double ldRe = spSrc->R;
    const long double ldIm = spSrc->I;
    const long double ldExp = expl(ldRe);
    spDst->R = cosl(ldIm) * ldExp;
    spDst->I = sinl(ldIm) * ldExp;
}

// Comparison function in the form qsort() takes: negative, zero or positive for the order of the
// two elements.
template <class T>
int clDSPOp::SortCompare(const void *vpA, const void *vpB)
{
    T tA;
    T tB;
    std::memcpy(&tA, vpA, sizeof(T));
    std::memcpy(&tB, vpB, sizeof(T));
    if constexpr (std::is_floating_point_v<T>)
    {
        // NaNs after every number and equal to each other, so the order is a
        // strict weak one; numbers keep their order (-0 equals +0).
        const bool bNaNA = std::isnan(tA);
        const bool bNaNB = std::isnan(tB);
        if (bNaNA || bNaNB)
            return bNaNA == bNaNB ? 0 : (bNaNA ? 1 : -1);
    }
    if (tA == tB)
        return 0;
    // Compares instead of subtracting, since an int32_t difference could overflow and a fractional
    // one would be cut to 0.
    return tA < tB ? -1 : 1;
}

// The template body is defined in this file, so another element type used elsewhere needs its own
// line here.
template int clDSPOp::SortCompare<float>(const void *, const void *);
template int clDSPOp::SortCompare<double>(const void *, const void *);
template int clDSPOp::SortCompare<int32_t>(const void *, const void *);

int64_t clDSPOp::Round(double dValue)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::llround(dValue);
}

int64_t clDSPOp::Round(float fValue)
{
    return std::llroundf(fValue);
}

// Drops the first byte in memory, the lowest on a little-endian machine, without rounding:
// 0x12345678 is packed as 56 34 12.
void clDSPOp::Pack24(uint8_t *ucpDst, const int32_t *ipSrc)
{
    const uint8_t *ucpSrc = reinterpret_cast<const uint8_t *>(ipSrc);
    ucpDst[0] = ucpSrc[1];
    ucpDst[1] = ucpSrc[2];
    ucpDst[2] = ucpSrc[3];
}

// The same three bytes with the highest first: 0x12345678 becomes 12 34 56.
void clDSPOp::Pack24Reversed(uint8_t *ucpDst, const int32_t *ipSrc)
{
    const uint8_t *ucpSrc = reinterpret_cast<const uint8_t *>(ipSrc);
    ucpDst[0] = ucpSrc[3];
    ucpDst[1] = ucpSrc[2];
    ucpDst[2] = ucpSrc[1];
}

// Puts the 24 bits at the top of the word, so the sign lands in bit 31 and the low byte is zero:
// 56 34 12 gives 0x12345600. The shifts are unsigned, so a top byte of 0x80 or more does not
// overflow an int.
void clDSPOp::Unpack24(int32_t *ipDst, const uint8_t *ucpSrc)
{
    *ipDst = int32_t((uint32_t(ucpSrc[0]) << 8) | (uint32_t(ucpSrc[1]) << 16) |
                     (uint32_t(ucpSrc[2]) << 24));
}

// Takes the highest byte first, so 12 34 56 gives 0x12345600.
void clDSPOp::Unpack24Reversed(int32_t *ipDst, const uint8_t *ucpSrc)
{
    *ipDst = int32_t((uint32_t(ucpSrc[2]) << 8) | (uint32_t(ucpSrc[1]) << 16) |
                     (uint32_t(ucpSrc[0]) << 24));
}
