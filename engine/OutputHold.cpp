/*
 * Keeps the held ranges sorted and separate, so that Give only needs to look at the front one.
 */
#include "engine/OutputHold.h"

void clOutputHold::Reset()
{
    Ranges.clear();
    uiGiven = 0;
}

void clOutputHold::Hold(uint64_t uiFrom, uint64_t uiCount)
{
    if (uiCount == 0)
        return;
    // Holding 50 units from 80 extends [0, 100) to [0, 130); the maximum keeps a range inside the
    // last from shortening it.
    if (!Ranges.empty() && uiFrom <= Ranges.back().uiEnd)
        Ranges.back().uiEnd = std::max(Ranges.back().uiEnd, uiFrom + uiCount);
    else
        Ranges.push_back({uiFrom, uiFrom + uiCount});
}
