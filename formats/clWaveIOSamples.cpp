/*
 * Moves samples between the file's storage format and the caller's arrays. The reads end in
 * ReadRaw, which limits the request to the data chunk, advances DataPos and turns AIFF's
 * big-endian values round; the layers above it check the sample type, shift integers down to their
 * valid bits and convert to the requested real type. Write goes the other way, from full-scale
 * 32-bit input to the container width, and then moves the data chunk's end and size forward.
 * ConvBuffer holds packed file bytes and ConvBuffer2 holds whole values awaiting conversion, so
 * one read can use both at once.
 */
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "formats/clWaveIO.h"

namespace
{

// Reverses the bytes of each of uiCount values of uWidth bytes in place.
void SwapBytes(void *vpData, uint64_t uiCount, uint32_t uWidth)
{
    uint8_t *p = static_cast<uint8_t *>(vpData);
    switch (uWidth)
    {
    case 2:
    {
        uint16_t *up = static_cast<uint16_t *>(vpData);
        for (uint64_t i = 0; i < uiCount; i++)
            up[i] = __builtin_bswap16(up[i]);
        break;
    }
    case 3:
        // Only the outer bytes change places, since the middle one is already right: 12 34 56
        // becomes 56 34 12.
        for (uint64_t i = 0; i < uiCount; i++)
            std::swap(p[3 * i], p[3 * i + 2]);
        break;
    case 4:
    {
        uint32_t *up = static_cast<uint32_t *>(vpData);
        for (uint64_t i = 0; i < uiCount; i++)
            up[i] = __builtin_bswap32(up[i]);
        break;
    }
    case 8:
    {
        uint64_t *up = static_cast<uint64_t *>(vpData);
        for (uint64_t i = 0; i < uiCount; i++)
            up[i] = __builtin_bswap64(up[i]);
        break;
    }
    default:
        for (uint64_t i = 0; i < uiCount; i++)
            std::reverse(p + i * uWidth, p + (i + 1) * uWidth);
    }
}

// The byte size of a block, refused past the allocator's 32-bit range.
int64_t BlockBytes(uint64_t uiCount, uint32_t uWidth)
{
    // The result is -1 for a block above 2147483647 bytes: at 3 bytes each, 715827882 values fit
    // and one more does not.
    uint64_t uiBytes = 0;
    if (__builtin_mul_overflow(uiCount, uint64_t(uWidth), &uiBytes) || uiBytes > uint64_t(INT32_MAX))
        return -1;
    return int64_t(uiBytes);
}

[[noreturn]] void ReadUnsupported()
{
    throw clXWave("clWaveIO::Read(): unsupported sample format");
}

}  // namespace

uint64_t clWaveIO::ReadRaw(void *vpDst, uint64_t uiCount, uint32_t uWidth)
{
    clWaveDataChunk &Data = GetDataChunk();
    uint64_t uiRequest = 0;
    if (__builtin_mul_overflow(uiCount, uint64_t(uWidth), &uiRequest))
        uiRequest = UINT64_MAX;
    // A DataEnd of 0 marks unbounded data, which is not cut. Otherwise the request shrinks to what
    // is left: at DataPos 1000 with DataEnd 1010, eight 16-bit values (16 bytes) become 10 bytes,
    // so five values are returned.
    if (Data.DataEnd != 0 && Data.DataPos + uiRequest > Data.DataEnd)
        uiRequest = Data.DataPos < Data.DataEnd ? Data.DataEnd - Data.DataPos : 0;
    const uint64_t uiGot = uiRequest != 0 ? Data.Reader->Read(vpDst, uiRequest) : 0;
    Data.DataPos += uiGot;
    const uint64_t uiValues = uiGot / uWidth;
    // The swap follows the read and covers just the whole values delivered, so the rest of the
    // destination stays untouched.
    if (GetMainChunk().GetKind() == WaveKindAiff)
        SwapBytes(vpDst, uiValues, uWidth);
    return uiValues;
}

uint64_t clWaveIO::Read32(int32_t *ipDst, uint64_t uiCount)
{
    if (GetFormatChunk().IsFloat())
        throw clXWave("clWaveIO::Read32(): sample type mismatch");
    return ReadRaw(ipDst, uiCount, 4);
}

uint64_t clWaveIO::Read64(double *dpDst, uint64_t uiCount)
{
    if (!GetFormatChunk().IsFloat())
        throw clXWave("clWaveIO::Read64(): sample type mismatch");
    return ReadRaw(dpDst, uiCount, 8);
}

uint64_t clWaveIO::Read32f(float *fpDst, uint64_t uiCount)
{
    if (!GetFormatChunk().IsFloat())
        throw clXWave("clWaveIO::Read32f(): sample type mismatch");
    return ReadRaw(fpDst, uiCount, 4);
}

uint64_t clWaveIO::ReadIntegers(int32_t *ipDst, uint64_t uiCount)
{
    const clWaveFormatChunk &Format = GetFormatChunk();
    const uint32_t uB = Format.GetBytesPerSample();
    const uint32_t uN = Format.GetBits();
    if (uB < 2 || uB > 4)
        ReadUnsupported();
    if (uB == 4)
    {
        const uint64_t n = Read32(ipDst, uiCount);
        // Valid bits sit at the top of the container, so 24 bits in 32 are shifted down by 8:
        // 0x12345600 becomes 0x00123456. The mask keeps the shift count below 32.
        const uint32_t uShift = (32 - uN) & 31;
        for (uint64_t i = 0; i < n; i++)
            ipDst[i] >>= uShift;
        return n;
    }
    void *vpRaw = ConvBuffer.SetSize(BlockBytes(uiCount, uB), 64);
    const uint64_t n = ReadRaw(vpRaw, uiCount, uB);
    if (uB == 2)
    {
        const int16_t *sp = static_cast<const int16_t *>(vpRaw);
        // The value is widened with its sign before the shift, so 12 valid bits in 16 move down by
        // 4 and negative samples stay negative.
        const uint32_t uShift = (16 - uN) & 31;
        for (uint64_t i = 0; i < n; i++)
            ipDst[i] = int32_t(sp[i]) >> uShift;
    }
    else
    {
        const uint8_t *ucp = static_cast<const uint8_t *>(vpRaw);
        const uint32_t uShift = (32 - uN) & 31;
        // The three bytes are placed in the upper 24 bits so that their sign bit becomes bit 31
        // and the right shift extends it: FF FF FF loads as 0xFFFFFF00 and, shifted by 8, gives
        // -1.
        for (uint64_t i = 0; i < n; i++)
            ipDst[i] = int32_t(uint32_t(ucp[3 * i]) << 8 | uint32_t(ucp[3 * i + 1]) << 16 |
                               uint32_t(ucp[3 * i + 2]) << 24) >> uShift;
    }
    return n;
}

uint64_t clWaveIO::Read(int32_t *ipDst, uint64_t uiCount)
{
    RequireOpen();
    if (GetFormatChunk().IsFloat())
        ReadUnsupported();
    return ReadIntegers(ipDst, uiCount);
}

// Stored values of the destination's width read straight; those of the
// other width through ConvBuffer2 and converted; integers normalised.
template <class T>
uint64_t clWaveIO::ReadReal(T *tpDst, uint64_t uiCount)
{
    using Other = std::conditional_t<std::is_same_v<T, double>, float, double>;
    RequireOpen();
    const clWaveFormatChunk &Format = GetFormatChunk();
    const uint32_t uB = Format.GetBytesPerSample();
    if (Format.IsFloat())
    {
        // The branch is chosen at compile time because the two raw reads take different pointer
        // types; an ordinary if would not compile for either one.
        const auto ReadStored = [&](auto *pDst) {
            if constexpr (std::is_same_v<std::remove_pointer_t<decltype(pDst)>, double>)
                return Read64(pDst, uiCount);
            else
                return Read32f(pDst, uiCount);
        };
        if (uB == sizeof(T))
            return ReadStored(tpDst);
        if (uB != sizeof(Other))
            ReadUnsupported();
        Other *pRaw = static_cast<Other *>(ConvBuffer2.SetSize(BlockBytes(uiCount, sizeof(Other)), 64));
        const uint64_t n = ReadStored(pRaw);
        DSP->Convert(tpDst, pRaw, int32_t(n));
        return n;
    }
    if (uB < 2 || uB > 4)
        ReadUnsupported();
    // ReadIntegers may fill ConvBuffer with packed bytes while it writes its results, so those
    // results need the second buffer.
    int32_t *ipRaw = static_cast<int32_t *>(ConvBuffer2.SetSize(BlockBytes(uiCount, 4), 64));
    const uint64_t n = ReadIntegers(ipRaw, uiCount);
    DSP->ConvertBits(tpDst, ipRaw, int32_t(n), int32_t(Format.GetBits()));
    return n;
}

uint64_t clWaveIO::Read(double *dpDst, uint64_t uiCount)
{
    return ReadReal(dpDst, uiCount);
}

uint64_t clWaveIO::Read(float *fpDst, uint64_t uiCount)
{
    return ReadReal(fpDst, uiCount);
}

uint64_t clWaveIO::Write(const int32_t *ipSrc, uint64_t uiCount)
{
    RequireOpen();
    const clWaveFormatChunk &Format = GetFormatChunk();
    const uint32_t uB = Format.GetBytesPerSample();
    if (Format.IsFloat() || uB < 2 || uB > 4)
        throw clXWave("clWaveIO::Write(): unsupported sample format");
    clWaveDataChunk &Data = GetDataChunk();
    // A refused size arrives as -1. The limit test below leaves it out, and SetSize receives it
    // before anything is written.
    const int64_t lBytes = BlockBytes(uiCount, uB);
    const bool bAiff = GetMainChunk().GetKind() == WaveKindAiff;
    // AIFF sizes are 32 bits: a file that would outgrow them is refused
    // rather than written with wrapped sizes.
    if (bAiff && lBytes >= 0 && Data.DataEnd + uint64_t(lBytes) - 8 > 0xFFFFFFFFu)
        throw clXWave("clWaveIO::Write(): AIFF file size limit reached");
    if (uiCount == 0)
        return 0;
    const void *vpOut = ipSrc;
    // Only 4-byte WAVE samples go out directly from the caller's array. The others are built in
    // ConvBuffer, which also keeps the AIFF byte swap away from the const input.
    if (uB != 4 || bAiff)
    {
        void *vpBlock = ConvBuffer.SetSize(lBytes, 64);
        if (uB == 2)
        {
            int16_t *sp = static_cast<int16_t *>(vpBlock);
            // The lower 16 bits are dropped without rounding: 0x12345678 is stored as 0x1234.
            for (uint64_t i = 0; i < uiCount; i++)
                sp[i] = int16_t(ipSrc[i] >> 16);
        }
        else if (uB == 3)
            DSP->ConvertBitsMSB(static_cast<uint8_t *>(vpBlock), ipSrc, int32_t(uiCount), 24);
        else
            std::memcpy(vpBlock, ipSrc, size_t(lBytes));
        if (bAiff)
            SwapBytes(vpBlock, uiCount, uB);
        vpOut = vpBlock;
    }
    else if (lBytes < 0)
        ConvBuffer.SetSize(lBytes, 64);  // the allocator's own refusal
    File.Write(vpOut, uint64_t(lBytes));
    // These three advance together and only after the file write has returned, so a write that
    // throws leaves them unchanged. Close later derives the AIFF frame count from DataEnd.
    Data.DataPos += uint64_t(lBytes);
    Data.DataEnd += uint64_t(lBytes);
    Data.sizeChunk += uint64_t(lBytes);
    return uiCount;
}
