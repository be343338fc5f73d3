// clBitBucket: the code window of the delta-sigma modulator. A ring of the
// last L codes, one per byte, that delays the code stream by L - 1 samples
// and counts the one bits of the codes it holds, so the modulator can see its
// loop go unstable. One thread at a time.
#pragma once

#include <cstdint>

#include "core/clAlignedAlloc.h"

class clBitBucket
{
public:
    // The moving part of the window over the ring. The modulator's block
    // loops step a copy kept in locals (so that the byte stores into the ring
    // cannot force it through memory) and hand it back with Keep.
    struct clCursor
    {
        uint8_t *ucpRing = nullptr;
        uint64_t uiPos = 0;     // where the next code goes
        uint64_t uiLength = 0;  // L
        uint32_t uiOnes = 0;    // one bits of the L newest codes
        uint8_t ucOldest = 0;   // the code the next write replaces

        // One bits of a 1-bit or 2-bit code.
        static uint32_t Ones(uint32_t uiCode) { return (uiCode & 1) + (uiCode >> 1); }

        // Counts uiCode in and the oldest code out, writes uiCode, steps on
        // and reads the new oldest code (the one written L - 1 steps ago).
        // Bits 1: a window of 1-bit codes only, each its own count.
        template <uint32_t Bits = 2>
        [[gnu::always_inline]] void Place(uint32_t uiCode)
        {
            uiOnes += Bits == 1 ? uiCode - ucOldest : Ones(uiCode) - Ones(ucOldest);
            ucpRing[uiPos] = uint8_t(uiCode);
            if (++uiPos == uiLength)
                uiPos = 0;
            ucOldest = ucpRing[uiPos];
        }
    };

    // A window of uiLength codes (uiLength >= 1) on a ring of the next power
    // of two of bytes, zeroed, with count and oldest code 0; then uiLength
    // codes 0, ucOdd, 0, ucOdd ... are placed, so the position is 0 again.
    // The allocator's errors pass, the window then being empty.
    void Initialize(uint32_t uiLength, uint8_t ucOdd);
    void Place(uint32_t uiCode) { Cursor.Place(uiCode); }
    // The window's state, to be stepped in a copy.
    const clCursor &GetCursor() const { return Cursor; }
    // Takes back the position, count and oldest code of a stepped copy.
    void Keep(const clCursor &Stepped)
    {
        Cursor.uiPos = Stepped.uiPos;
        Cursor.uiOnes = Stepped.uiOnes;
        Cursor.ucOldest = Stepped.ucOldest;
    }

    uint64_t GetLength() const { return Cursor.uiLength; }
    uint64_t GetPosition() const { return Cursor.uiPos; }
    uint32_t GetOnes() const { return Cursor.uiOnes; }
    uint8_t GetOldest() const { return Cursor.ucOldest; }
    // Bytes of the ring.
    int64_t GetAllocated() const { return Ring.GetSize(); }

private:
    clAlignedAlloc Ring;
    clCursor Cursor;
};
