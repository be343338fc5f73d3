// The phase-accumulator walk of the polyphase engines (processor and GPU):
// one work record per output sample, naming the first of its input samples
// and the coefficient row of its phase.
#pragma once

#include <cstdint>
#include <stdexcept>

// Walks lSrcCount input samples from pX (the first of the taps-long history)
// with the accumulator lA, which advances by lM per output and by -lL per
// input sample; writes the records to spItems and returns their count. On
// return pX is the first sample of the next block's history and lA the next
// phase. Throws std::range_error cpCapacity when an output falls due with
// lDstLen records written, cpWindow when the walk passes pEnd; pX and lA are
// then undefined, so callers walk on copies.
template <class P, class Item>
int32_t PolyphaseWalk(P &pX, P pEnd, int32_t lSrcCount, int32_t lDstLen, int32_t &lA, int32_t lL, int32_t lM,
                      bool bDecimate, const double *const *dppRows, int32_t lPhases, Item *spItems,
                      const char *cpCapacity, const char *cpWindow)
{
    // Locals, not the references: the item stores would otherwise keep the
    // accumulator and the position in memory.
    P pPos = pX;
    int32_t lAcc = lA;
    int32_t lRemaining = lSrcCount;
    int32_t lCount = 0;
    while (lRemaining > 0)
    {
        if (bDecimate)
        {
            while (lAcc >= lL && lRemaining > 0)
            {
                lAcc -= lL;
                pPos++;
                lRemaining--;
            }
            // The input ran out before the next output fell due.
            if (lRemaining == 0 && lAcc >= lL)
                break;
        }
        else
        {
            // Selects, not a product: the accumulator's chain sets the pace.
            const bool bStep = lAcc >= lL;
            lAcc = bStep ? lAcc - lL : lAcc;
            pPos += bStep ? 1 : 0;
            lRemaining -= bStep ? 1 : 0;
        }
        if (lCount >= lDstLen)
            throw std::range_error(cpCapacity);
        if (pPos > pEnd)
            throw std::range_error(cpWindow);
        // The accumulator stays below lPhases for the designs' ratios: divide
        // only when it does not.
        spItems[lCount] = Item{pPos, dppRows[lAcc < lPhases ? lAcc : lAcc % lPhases]};
        lAcc += lM;
        lCount++;
    }
    pX = pPos;
    lA = lAcc;
    return lCount;
}
