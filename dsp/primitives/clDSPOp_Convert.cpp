// PCM sample conversion between floating point and integers of 8, 12, 16,
// 24 and 32 bits, packed 24-bit samples and any bit depth from 2 to 32.

#include <stdexcept>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOp_Convert_kernels.h"
#include "platform/ProcessorLevel.h"

namespace
{

// Converts sample vectors between floating point, integers and packed 24-bit samples. Conversions
// to integers run through FloatToInt, which scales, rounds with the object's Round, saturates and
// shifts; packed output passes through it too, one left-justified 32-bit word at a time. Most
// conversions to floating point, and those between float and double, go to the level's kernels
// through DSP_LEVEL_CALL, entered only with a positive count. Methods that use a caller's bit
// depth check it first, because the shifts and scales are derived from it.
constexpr double dTwoM12 = 1.0 / 4096.0;
constexpr double dTwoM16 = 1.0 / 65536.0;
constexpr double dTwoM24 = 1.0 / 16777216.0;
constexpr double dTwoM32 = 1.0 / 4294967296.0;

// Round((x + tOffset) * tScale) with the object's rounding, saturated to
// llMin..llMax and shifted left by iShift, for every element. Products
// beyond the limits saturate before rounding (Round of a value past the
// 64-bit range is undefined); the second test catches rounding at the edge.
template <class TDst, class TSrc>
void FloatToInt(clDSPOp &DSP, TDst *tpDst, const TSrc *tpSrc, int32_t lCount, TSrc tOffset,
                TSrc tScale, int64_t llMin, int64_t llMax, int iShift)
{
    // The limits are also needed in TSrc, where they may round: as a float, 2147483647 becomes
    // 2147483648.
    const TSrc tMin = static_cast<TSrc>(llMin);
    const TSrc tMax = static_cast<TSrc>(llMax);
    for (int32_t i = 0; i < lCount; i++)
    {
        // The offset is added before scaling: with offset 1 and scale 127.5, the input -1 gives 0
        // and 1 gives 255.
        const TSrc tProduct = static_cast<TSrc>((tpSrc[i] + tOffset) * tScale);
        int64_t llValue;
        if (tProduct > tMax)
            llValue = llMax;
        else if (tProduct < tMin)
            llValue = llMin;
        else
            llValue = DSP.Round(tProduct);
        // Needed when tMax was rounded up. A float product of exactly 2147483648 is not greater
        // than tMax, so it gets past the first test, and this one brings it down to 2147483647.
        if (llValue < llMin)
            llValue = llMin;
        else if (llValue > llMax)
            llValue = llMax;
        // Shifting as unsigned keeps negative samples well defined: -1 shifted by 8 becomes
        // 0xFFFFFF00, that is -256. The value is saturated before the shift, so for a sample of 32
        // - iShift bits no significant bit is lost.
        tpDst[i] = static_cast<TDst>(static_cast<uint32_t>(llValue) << iShift);
    }
}

// The limits of a signed iBits-bit sample.
constexpr int64_t SampleMin(int32_t iBits)
{
    // Computed in 64 bits so that 32-bit samples fit too: 12 bits give -2048, 32 bits give
    // -2147483648.
    return -(int64_t(1) << (iBits - 1));
}

constexpr int64_t SampleMax(int32_t iBits)
{
    // One less in magnitude than SampleMin: 12 bits give 2047, 24 bits 8388607.
    return (int64_t(1) << (iBits - 1)) - 1;
}

// The packed sample of a value Round()ed and saturated to 24 bits.
template <class TSrc>
void FloatToPacked(clDSPOp &DSP, clDSPOp::Packed24 *spDst, const TSrc *tpSrc, int32_t lCount)
{
    // Each sample goes through FloatToInt alone, with a shift of 8 that puts its 24 bits at the
    // top of iWord for dsp_pack24. An input of 1.0 becomes 8388607, stored in the word as
    // 0x7FFFFF00.
    for (int32_t i = 0; i < lCount; i++)
    {
        int32_t iWord;
        FloatToInt(DSP, &iWord, tpSrc + i, 1, TSrc(0), TSrc(8388607), SampleMin(24),
                   SampleMax(24), 8);
        dsp_pack24(spDst[i].ucBytes, &iWord);
    }
}

template <class TDst>
void PackedToFloat(TDst *tpDst, const clDSPOp::Packed24 *spSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        int32_t iWord;
        dsp_unpack24(&iWord, spSrc[i].ucBytes);
        // The right shift undoes the left-justified layout of the word and carries the sign along.
        tpDst[i] = static_cast<TDst>(iWord >> 8) * static_cast<TDst>(dTwoM24);
    }
}

// The shift between a right- and a left-justified lBits-bit sample.
int32_t JustifyShift(int32_t lBits)
{
    // 24 bits give 8, 32 bits give 0 and 2 bits give 30. Callers run CheckBits first, so lBits is
    // within 2..32 here.
    return (32 - lBits) & 31;
}

// Throws for depths the shifts and scales cannot handle. One bit is refused as well: TwosPower(0)
// is 0, and the methods that divide by it would get an infinite scale.
void CheckBits(const char *cpMethod, int32_t lBits)
{
    if (lBits < 2 || lBits > 32)
        throw std::range_error(std::string("clDSPOp::") + cpMethod +
                               "(): lBits < 2 || lBits > 32");
}

}  // namespace

// Returns 2^lExp - 1, the largest value of lExp bits: 0 gives 0, 15 gives 32767, 31 gives
// 2147483647. For 32 all bits are set, which reads as -1 in the signed result. That case is
// separate because shifting a 32-bit value by 32 is undefined.
int32_t clDSPOp::TwosPower(int32_t lExp)
{
    if (lExp < 0 || lExp > 32)
        throw std::range_error("clDSPOp::TwosPower(): overflow");
    return static_cast<int32_t>(lExp == 32 ? ~uint32_t(0) : (uint32_t(1) << lExp) - 1);
}

// ---- Packed 24-bit ------------------------------------------------------------

void clDSPOp::Convert(Packed24 *spDst, const double *dpSrc, int32_t lCount)
{
    FloatToPacked(*this, spDst, dpSrc, lCount);
}

void clDSPOp::Convert(Packed24 *spDst, const float *fpSrc, int32_t lCount)
{
    FloatToPacked(*this, spDst, fpSrc, lCount);
}

void clDSPOp::Convert(double *dpDst, const Packed24 *spSrc, int32_t lCount)
{
    PackedToFloat(dpDst, spSrc, lCount);
}

void clDSPOp::Convert(float *fpDst, const Packed24 *spSrc, int32_t lCount)
{
    PackedToFloat(fpDst, spSrc, lCount);
}

// ---- Floating point to integers ------------------------------------------------

void clDSPOp::Convert(int32_t *ipDst, const double *dpSrc, int32_t lCount, bool b24Bit)
{
    // 24-bit samples are stored left-justified: 1.0 becomes 8388607 * 256 = 2147483392. With this
    // scale -1.0 gives -8388607, and the lowest value -8388608 needs an input below -1.
    if (b24Bit)
        FloatToInt(*this, ipDst, dpSrc, lCount, 0.0, 8388607.0, SampleMin(24), SampleMax(24), 8);
    else
        FloatToInt(*this, ipDst, dpSrc, lCount, 0.0, 2147483647.0, SampleMin(32), SampleMax(32), 0);
}

void clDSPOp::Convert(int32_t *ipDst, const float *fpSrc, int32_t lCount, bool b24Bit)
{
    // A float cannot hold 2147483647, so the 32-bit scale is 2^31. 1.0 then saturates to
    // 2147483647 and -1.0 gives -2147483648, where the double overload gives -2147483647.
    if (b24Bit)
        FloatToInt(*this, ipDst, fpSrc, lCount, 0.0f, 8388607.0f, SampleMin(24), SampleMax(24), 8);
    else
        FloatToInt(*this, ipDst, fpSrc, lCount, 0.0f, 2147483648.0f, SampleMin(32), SampleMax(32), 0);
}

void clDSPOp::Convert(int16_t *ipDst, const double *dpSrc, int32_t lCount, bool b12Bit)
{
    // Unlike the 24-bit case, 12-bit samples stay right-justified: the shift is 0 and results lie
    // within -2048..2047.
    if (b12Bit)
        FloatToInt(*this, ipDst, dpSrc, lCount, 0.0, 2047.0, SampleMin(12), SampleMax(12), 0);
    else
        FloatToInt(*this, ipDst, dpSrc, lCount, 0.0, 32767.0, SampleMin(16), SampleMax(16), 0);
}

void clDSPOp::Convert(int16_t *ipDst, const float *fpSrc, int32_t lCount, bool b12Bit)
{
    if (b12Bit)
        FloatToInt(*this, ipDst, fpSrc, lCount, 0.0f, 2047.0f, SampleMin(12), SampleMax(12), 0);
    else
        FloatToInt(*this, ipDst, fpSrc, lCount, 0.0f, 32767.0f, SampleMin(16), SampleMax(16), 0);
}

void clDSPOp::Convert(uint8_t *ucpDst, const double *dpSrc, int32_t lCount)
{
    // Unsigned bytes: the offset moves -1..1 to 0..2 before scaling. An input of 2.0 makes 382.5
    // and saturates to 255.
    FloatToInt(*this, ucpDst, dpSrc, lCount, 1.0, 127.5, 0, 255, 0);
}

void clDSPOp::Convert(uint8_t *ucpDst, const float *fpSrc, int32_t lCount)
{
    FloatToInt(*this, ucpDst, fpSrc, lCount, 1.0f, 127.5f, 0, 255, 0);
}

// ---- Same type -------------------------------------------------------------------

void clDSPOp::Convert(long double *ldpDst, const long double *ldpSrc, int32_t lCount)
{
    Copy(ldpDst, ldpSrc, lCount);
}

void clDSPOp::Convert(double *dpDst, const double *dpSrc, int32_t lCount)
{
    Copy(dpDst, dpSrc, lCount);
}

void clDSPOp::Convert(float *fpDst, const float *fpSrc, int32_t lCount)
{
    Copy(fpDst, fpSrc, lCount);
}

// ---- Between floating-point types -----------------------------------------------

void clDSPOp::Convert(long double *ldpDst, const double *dpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        ldpDst[i] = dpSrc[i];
}

void clDSPOp::Convert(long double *ldpDst, const float *fpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        ldpDst[i] = fpSrc[i];
}

void clDSPOp::Convert(double *dpDst, const long double *ldpSrc, int32_t lCount)
{
    // Rounds in the current floating-point mode, not with the object's Round.
    for (int32_t i = 0; i < lCount; i++)
        dpDst[i] = static_cast<double>(ldpSrc[i]);
}

void clDSPOp::Convert(double *dpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(Widen, dpDst, fpSrc, lCount);
}

void clDSPOp::Convert(float *fpDst, const long double *ldpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        fpDst[i] = static_cast<float>(ldpSrc[i]);
}

void clDSPOp::Convert(float *fpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(Narrow, fpDst, dpSrc, lCount);
}

// ---- Integers to floating point ------------------------------------------------

void clDSPOp::Convert(double *dpDst, const int32_t *ipSrc, int32_t lCount, bool b24Bit)
{
    if (lCount <= 0)
        return;
    // The shift of 8 for b24Bit matches the left-justified layout that the conversion to int32_t
    // writes.
    DSP_LEVEL_CALL(IntToReal, dpDst, ipSrc, lCount, b24Bit ? 8 : 0, b24Bit ? dTwoM24 : dTwoM32);
}

void clDSPOp::Convert(double *dpDst, const int16_t *ipSrc, int32_t lCount, bool b12Bit)
{
    if (lCount <= 0)
        return;
    // No shift is passed, since 12-bit samples are right-justified in their 16 bits.
    DSP_LEVEL_CALL(IntToReal, dpDst, ipSrc, lCount, b12Bit ? dTwoM12 : dTwoM16);
}

void clDSPOp::Convert(double *dpDst, const uint8_t *ucpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(ByteToReal, dpDst, ucpSrc, lCount, 1.0 / 255.0);
}

void clDSPOp::Convert(float *fpDst, const int32_t *ipSrc, int32_t lCount, bool b24Bit)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(IntToReal, fpDst, ipSrc, lCount, b24Bit ? 8 : 0,
                   static_cast<float>(b24Bit ? dTwoM24 : dTwoM32));
}

void clDSPOp::Convert(float *fpDst, const int16_t *ipSrc, int32_t lCount, bool b12Bit)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(IntToReal, fpDst, ipSrc, lCount,
                   static_cast<float>(b12Bit ? dTwoM12 : dTwoM16));
}

void clDSPOp::Convert(float *fpDst, const uint8_t *ucpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(ByteToReal, fpDst, ucpSrc, lCount, 1.0f / 255.0f);
}

// ---- Right-justified bit depths ----------------------------------------------

void clDSPOp::ConvertBits(uint8_t *ucpDst, const int32_t *ipSrc, int32_t lCount, int32_t lBits)
{
    CheckBits("ConvertBits", lBits);
    // Moves a right-justified sample to the top of the word before packing: with 16 bits, 0x1234
    // becomes 0x12340000. Bits above lBits in the source are shifted out. The destination needs 3
    // * lCount bytes.
    const int32_t lShift = JustifyShift(lBits);
    for (int32_t i = 0; i < lCount; i++)
    {
        const int32_t iWord = static_cast<int32_t>(static_cast<uint32_t>(ipSrc[i]) << lShift);
        dsp_pack24(ucpDst + 3 * i, &iWord);
    }
}

void clDSPOp::ConvertBits(int32_t *ipDst, const uint8_t *ucpSrc, int32_t lCount, int32_t lBits)
{
    CheckBits("ConvertBits", lBits);
    const int32_t lShift = JustifyShift(lBits);
    for (int32_t i = 0; i < lCount; i++)
    {
        int32_t iWord;
        dsp_unpack24(&iWord, ucpSrc + 3 * i);
        // The arithmetic shift brings the sample down and extends its sign: with 16 bits,
        // 0xFFFE0000 becomes -2.
        ipDst[i] = iWord >> lShift;
    }
}

void clDSPOp::ConvertBits(int32_t *ipDst, const double *dpSrc, int32_t lCount, int32_t lBits)
{
    CheckBits("ConvertBits", lBits);
    // Full scale is the largest positive sample: 16 bits give 32767, so 1.0 maps to 32767 and -1.0
    // to -32767.
    const double dScale = TwosPower(lBits - 1);
    FloatToInt(*this, ipDst, dpSrc, lCount, 0.0, dScale, SampleMin(lBits), SampleMax(lBits), 0);
}

void clDSPOp::ConvertBits(int32_t *ipDst, const float *fpSrc, int32_t lCount, int32_t lBits)
{
    CheckBits("ConvertBits", lBits);
    // From 26 bits up the scale rounds to a power of two as a float: 33554431 becomes 33554432. An
    // input of 1.0 then lands one above the range, and the second test in FloatToInt restores
    // 33554431.
    const float fScale = static_cast<float>(TwosPower(lBits - 1));
    FloatToInt(*this, ipDst, fpSrc, lCount, 0.0f, fScale, SampleMin(lBits), SampleMax(lBits), 0);
}

void clDSPOp::ConvertBits(double *dpDst, const int32_t *ipSrc, int32_t lCount, int32_t lBits)
{
    CheckBits("ConvertBits", lBits);
    // The reciprocal of the scale used in the other direction, 1/32767 for 16 bits. It is never a
    // division by zero, as CheckBits guarantees at least TwosPower(1) = 1.
    const double dRecip = 1.0 / static_cast<double>(TwosPower(lBits - 1));
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(IntToReal, dpDst, ipSrc, lCount, 0, dRecip);
}

void clDSPOp::ConvertBits(float *fpDst, const int32_t *ipSrc, int32_t lCount, int32_t lBits)
{
    CheckBits("ConvertBits", lBits);
    const float fRecip = 1.0f / static_cast<float>(TwosPower(lBits - 1));
    // Tested after CheckBits, so a bad depth throws even for an empty vector.
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(IntToReal, fpDst, ipSrc, lCount, 0, fRecip);
}

// ---- Left-justified bit depths -----------------------------------------------

void clDSPOp::ConvertBitsMSB(uint8_t *ucpDst, const int32_t *ipSrc, int32_t lCount, int32_t)
{
    // The samples are left-justified already, so no shift is needed. The depth is unused and not
    // checked.
    for (int32_t i = 0; i < lCount; i++)
        dsp_pack24(ucpDst + 3 * i, ipSrc + i);
}

void clDSPOp::ConvertBitsMSB(int32_t *ipDst, const uint8_t *ucpSrc, int32_t lCount)
{
    // The unpacked word is kept as it is, left-justified, which is why this overload takes no
    // depth.
    for (int32_t i = 0; i < lCount; i++)
        dsp_unpack24(ipDst + i, ucpSrc + 3 * i);
}

void clDSPOp::ConvertBitsMSB(int32_t *ipDst, const double *dpSrc, int32_t lCount, int32_t lBits)
{
    CheckBits("ConvertBitsMSB", lBits);
    const double dScale = TwosPower(lBits - 1);
    // Saturation works on the right-justified value and the shift comes last: with 16 bits, 1.0
    // gives 32767, stored as 0x7FFF0000.
    FloatToInt(*this, ipDst, dpSrc, lCount, 0.0, dScale, SampleMin(lBits), SampleMax(lBits),
               JustifyShift(lBits));
}

void clDSPOp::ConvertBitsMSB(int32_t *ipDst, const float *fpSrc, int32_t lCount, int32_t lBits)
{
    CheckBits("ConvertBitsMSB", lBits);
    const float fScale = static_cast<float>(TwosPower(lBits - 1));
    FloatToInt(*this, ipDst, fpSrc, lCount, 0.0f, fScale, SampleMin(lBits), SampleMax(lBits),
               JustifyShift(lBits));
}

void clDSPOp::ConvertBitsMSB(double *dpDst, const int32_t *ipSrc, int32_t lCount, int32_t lBits)
{
    CheckBits("ConvertBitsMSB", lBits);
    const double dRecip = 1.0 / static_cast<double>(TwosPower(lBits - 1));
    if (lCount <= 0)
        return;
    // Differs from ConvertBits only in the shift passed: 16 for 16-bit samples, to match their
    // place at the top of the word.
    DSP_LEVEL_CALL(IntToReal, dpDst, ipSrc, lCount, JustifyShift(lBits), dRecip);
}

void clDSPOp::ConvertBitsMSB(float *fpDst, const int32_t *ipSrc, int32_t lCount, int32_t lBits)
{
    CheckBits("ConvertBitsMSB", lBits);
    const float fRecip = 1.0f / static_cast<float>(TwosPower(lBits - 1));
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(IntToReal, fpDst, ipSrc, lCount, JustifyShift(lBits), fRecip);
}
