/*
 * Clears a new ring and places one whole window of alternating codes, so that count, position and
 * oldest code agree with the ring.
 */
#include "dsp/sdm/clBitBucket.h"

#include <cstring>

#include "dsp/primitives/clDSPOp.h"

void clBitBucket::Initialize(uint32_t uiLength, uint8_t ucOdd)
{
    Cursor = clCursor();
    const int32_t lSize = clDSPOp::ToPowerOfTwo(int32_t(uiLength));
    Cursor.ucpRing = static_cast<uint8_t *>(Ring.SetSize(lSize));
    std::memset(Cursor.ucpRing, 0, size_t(lSize));
    Cursor.uiLength = uiLength;
    for (uint32_t i = 0; i < uiLength; i++)
        Cursor.Place((i & 1) ? ucOdd : 0);
}
