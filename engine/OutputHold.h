// The output a conversion chain has given since it was built, counted in
// units (frames, 1-bit: bytes per channel), and the ranges of it that are no
// track's: the output of priming or paused silence, kept from the files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>

class clOutputHold
{
public:
    // A new chain: nothing given, nothing held.
    void Reset();
    // Units [uiFrom, uiFrom + uiCount) of the chain's output are held; a
    // range that reaches the last one held joins it. Ranges come in order.
    void Hold(uint64_t uiFrom, uint64_t uiCount);
    // The chain gives uiCount units more: fnPart(uiOffset, uiUnits) for each
    // part of them outside the held ranges, in order.
    template <class Part>
    void Give(uint64_t uiCount, Part &&fnPart)
    {
        uint64_t uiAt = 0;
        while (uiAt < uiCount)
        {
            const uint64_t uiPosition = uiGiven + uiAt;
            while (!Ranges.empty() && Ranges.front().uiEnd <= uiPosition)
                Ranges.pop_front();
            const uint64_t uiLeft = uiCount - uiAt;
            if (Ranges.empty() || Ranges.front().uiFrom > uiPosition)
            {
                const uint64_t uiUnits = Ranges.empty() ? uiLeft : std::min(uiLeft, Ranges.front().uiFrom - uiPosition);
                fnPart(uiAt, uiUnits);
                uiAt += uiUnits;
            }
            else
                uiAt += std::min(uiLeft, Ranges.front().uiEnd - uiPosition);
        }
        uiGiven += uiCount;
    }

private:
    struct Range
    {
        uint64_t uiFrom;
        uint64_t uiEnd;
    };
    std::deque<Range> Ranges;
    uint64_t uiGiven = 0;
};
