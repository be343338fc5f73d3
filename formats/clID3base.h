// clID3base: a forward-only big-endian reader over a byte block it does not
// own, shared by the ID3v2 tag and its frames, with the sync-safe integer
// conversions. Every failure throws clXID3tag (code 0) naming the operation.
#pragma once

#include <cstdint>
#include <vector>

#include "core/clException.h"

class clID3base
{
public:
    clID3base() = default;
    virtual void Clear();
    virtual ~clID3base() = default;

    // Each takes its bytes at the cursor and advances, or throws
    // "clID3base::<Operation>(): not enough data left".
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadWord24();
    uint32_t ReadDWord();
    // Sync-safe values of 4 bytes (28 bits) and of 5 bytes (low 32 bits).
    uint32_t ReadSS4();
    uint32_t ReadSS5();
    void ReadBytes(void *vpDst, uint64_t uiCount);
    // A string up to and including its terminator (a zero 16-bit unit for
    // encodings 1 and 2, else a zero byte), or up to the end of the data;
    // returns its bytes, the terminator included, and sets *ucppStart.
    // Throws "clID3base::ReadString(): not enough data left" when no byte is
    // left at the start.
    uint64_t ReadString(const uint8_t **ucppStart, uint8_t ucEncoding);

    // The 7-bit groups of uiCount bytes, first most significant; a byte with
    // bit 7 set throws "clID3base::SS2Int(): invalid data".
    static uint32_t SS2Int(const uint8_t *ucpBytes, int32_t iCount);
    // Appends uiValue's lowest 7 x iCount bits as iCount sync-safe bytes;
    // iCount outside 1 to 5 throws "clID3base::Int2SS(): invalid length".
    static void Int2SS(std::vector<uint8_t> &vecDst, uint32_t uiValue, int32_t iCount);
    static void AppendBytes(std::vector<uint8_t> &vecDst, const void *vpSrc, uint64_t uiCount);

protected:
    uint64_t uiRemaining = 0;
    const uint8_t *ucpCursor = nullptr;

private:
    // The cursor's bytes, advanced over uiCount, or the throw with cpMessage.
    const uint8_t *Take(uint64_t uiCount, const char *cpMessage);
};
