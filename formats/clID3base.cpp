/*
 * Reads numbers, byte runs and strings at a cursor into a borrowed block, and encodes values into
 * a caller's vector. Take moves the cursor and the remaining count together, so their sum keeps
 * marking the same end. ReadSS4, ReadSS5 and ReadString look at the bytes first and call Take once
 * the length is known to fit.
 */
#include "formats/clID3base.h"

#include <cstring>

void clID3base::Clear()
{
    uiRemaining = 0;
    ucpCursor = nullptr;
}

const uint8_t *clID3base::Take(uint64_t uiCount, const char *cpMessage)
{
    // Comparing counts rather than pointers means a huge uiCount cannot wrap. The throw comes
    // before any change, so a failed read leaves the cursor where it was.
    if (uiCount > uiRemaining)
        throw clXID3tag(cpMessage);
    const uint8_t *ucp = ucpCursor;
    ucpCursor += uiCount;
    uiRemaining -= uiCount;
    return ucp;
}

uint8_t clID3base::ReadByte()
{
    return *Take(1, "clID3base::ReadByte(): not enough data left");
}

uint16_t clID3base::ReadWord()
{
    const uint8_t *ucp = Take(2, "clID3base::ReadWord(): not enough data left");
    return uint16_t((ucp[0] << 8) | ucp[1]);
}

uint32_t clID3base::ReadWord24()
{
    const uint8_t *ucp = Take(3, "clID3base::ReadWord24(): not enough data left");
    return (uint32_t(ucp[0]) << 16) | (uint32_t(ucp[1]) << 8) | ucp[2];
}

uint32_t clID3base::ReadDWord()
{
    const uint8_t *ucp = Take(4, "clID3base::ReadDWord(): not enough data left");
    return (uint32_t(ucp[0]) << 24) | (uint32_t(ucp[1]) << 16) | (uint32_t(ucp[2]) << 8) | ucp[3];
}

uint32_t clID3base::ReadSS4()
{
    // SS2Int reads four bytes straight from the cursor, so the count is checked first. Invalid
    // data throws before Take, with the cursor still on the value.
    if (uiRemaining < 4)
        throw clXID3tag("clID3base::ReadSS4(): not enough data left");
    const uint32_t uiValue = SS2Int(ucpCursor, 4);
    Take(4, "");
    return uiValue;
}

uint32_t clID3base::ReadSS5()
{
    if (uiRemaining < 5)
        throw clXID3tag("clID3base::ReadSS5(): not enough data left");
    const uint32_t uiValue = SS2Int(ucpCursor, 5);
    Take(5, "");
    return uiValue;
}

void clID3base::ReadBytes(void *vpDst, uint64_t uiCount)
{
    const uint8_t *ucp = Take(uiCount, "clID3base::ReadBytes(): not enough data left");
    if (uiCount != 0)
        std::memcpy(vpDst, ucp, uiCount);
}

uint64_t clID3base::ReadString(const uint8_t **ucppStart, uint8_t ucEncoding)
{
    if (uiRemaining == 0)
        throw clXID3tag("clID3base::ReadString(): not enough data left");
    *ucppStart = ucpCursor;
    uint64_t uiLen = 0;
    if (ucEncoding == 1 || ucEncoding == 2)
    {
        // Steps by whole units, so an odd last byte stays unread; 41 00 00 00 42 gives length 4.
        while (uiRemaining - uiLen >= 2)
        {
            const bool bZero = ucpCursor[uiLen] == 0 && ucpCursor[uiLen + 1] == 0;
            uiLen += 2;
            if (bZero)
                break;
        }
    }
    else
    {
        while (uiLen < uiRemaining)
            if (ucpCursor[uiLen++] == 0)
                break;
    }
    Take(uiLen, "");
    return uiLen;
}

uint32_t clID3base::SS2Int(const uint8_t *ucpBytes, int32_t iCount)
{
    uint64_t uiValue = 0;
    for (int32_t i = 0; i < iCount; i++)
    {
        if (ucpBytes[i] & 0x80)
            throw clXID3tag("clID3base::SS2Int(): invalid data");
        // Seven bits per byte: 00 00 02 01 gives 2 x 128 + 1 = 257. Five bytes carry 35 bits, and
        // the return cast drops the top three.
        uiValue = (uiValue << 7) | ucpBytes[i];
    }
    return uint32_t(uiValue);
}

void clID3base::Int2SS(std::vector<uint8_t> &vecDst, uint32_t uiValue, int32_t iCount)
{
    if (iCount < 1 || iCount > 5)
        throw clXID3tag("clID3base::Int2SS(): invalid length");
    for (int32_t i = iCount - 1; i >= 0; i--)
        vecDst.push_back(uint8_t((uint64_t(uiValue) >> (7 * i)) & 0x7F));
}

void clID3base::AppendBytes(std::vector<uint8_t> &vecDst, const void *vpSrc, uint64_t uiCount)
{
    if (uiCount == 0)
        return;
    const uint8_t *ucp = static_cast<const uint8_t *>(vpSrc);
    vecDst.insert(vecDst.end(), ucp, ucp + uiCount);
}
