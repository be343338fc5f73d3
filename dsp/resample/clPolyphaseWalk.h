// The phase-accumulator walk of the polyphase engines (processor and GPU):
// one work record per output sample, naming the first of its input samples
// and the coefficient row of its phase.
#pragma once

#include <cstdint>
#include <numeric>
#include <stdexcept>

// Walks lSrcCount input samples from pX (the first of the taps-long history)
// with the accumulator lA, which advances by lM per output and by -lL per
// input sample; writes the records to spItems and returns their count. On
// return pX is the first sample of the next block's history and lA the next
// phase. Throws std::range_error cpCapacity when an output falls due with
// lDstLen records written, cpWindow when the walk passes pEnd; pX and lA are
// then undefined, so callers walk on copies. After an output the accumulator
// comes back to its value lL / gcd(lL, lM) outputs and lM / gcd inputs on:
// once one such period is walked, the whole periods that follow repeat its
// steps and rows.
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
    // One period's inputs before each output (once the period is known,
    // summed from the span's start), and rows.
    constexpr int32_t lMaxPeriod = 512;
    const int32_t lGcd = lL > 0 && lM > 0 ? std::gcd(lL, lM) : 1;
    const int32_t lPeriod = lL / lGcd;
    const int32_t lAdvance = lM / lGcd;
    const bool bRepeat = lL > 0 && lM > 0 && lPeriod <= lMaxPeriod;
    int32_t lSteps[lMaxPeriod];
    const double *dpPeriodRows[lMaxPeriod];
    while (lRemaining > 0)
    {
        const int32_t lBefore = lRemaining;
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
        else if (lAcc >= lL)
        {
            lAcc -= lL;
            pPos++;
            lRemaining--;
        }
        if (lCount >= lDstLen)
            throw std::range_error(cpCapacity);
        if (pPos > pEnd)
            throw std::range_error(cpWindow);
        // The accumulator stays below lPhases for the designs' ratios: divide
        // only when it does not.
        const double *dpRow = dppRows[lAcc < lPhases ? lAcc : lAcc % lPhases];
        spItems[lCount] = Item{pPos, dpRow};
        lAcc += lM;
        // The period is taken from after the first output: the accumulator
        // then has its step added, which a call may not start with.
        if (bRepeat && lCount >= 1 && lCount <= lPeriod)
        {
            lSteps[lCount - 1] = lBefore - lRemaining;
            dpPeriodRows[lCount - 1] = dpRow;
        }
        lCount++;
        if (bRepeat && lCount == lPeriod + 1)
        {
            // Short periods repeated into a span of 16 outputs or more.
            int32_t lSpan = lPeriod;
            int32_t lSpanAdvance = lAdvance;
            while (lSpan < 16 && lSpan + lPeriod <= lMaxPeriod)
            {
                for (int32_t j = 0; j < lPeriod; j++)
                {
                    lSteps[lSpan + j] = lSteps[j];
                    dpPeriodRows[lSpan + j] = dpPeriodRows[j];
                }
                lSpan += lPeriod;
                lSpanAdvance += lAdvance;
            }
            // Each output's window from the span's start: the records of one
            // span or period do not wait on each other.
            for (int32_t j = 0, lOffset = 0; j < lSpan; j++)
            {
                lOffset += lSteps[j];
                lSteps[j] = lOffset;
            }
            // Whole spans, then whole periods, while the input lasts beyond
            // them (the walk stops only when it runs out) and neither limit
            // falls inside one.
            for (const bool bSpans : {true, false})
            {
                const int32_t lOutputs = bSpans ? lSpan : lPeriod;
                const int32_t lInputs = bSpans ? lSpanAdvance : lAdvance;
                while (lRemaining > lInputs && lDstLen - lCount >= lOutputs && pEnd - pPos >= lInputs)
                {
                    for (int32_t j = 0; j < lOutputs; j++)
                        spItems[lCount + j] = Item{pPos + lSteps[j], dpPeriodRows[j]};
                    pPos += lSteps[lOutputs - 1];
                    lCount += lOutputs;
                    lRemaining -= lInputs;
                }
            }
        }
    }
    pX = pPos;
    lA = lAcc;
    return lCount;
}
