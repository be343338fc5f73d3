// The held ranges of a chain's output: which parts of each block given reach
// the files, for holds at the start, within a block, across blocks, several
// in one block, joined, empty, and after a reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/OutputHold.h"

namespace
{
using Interval = std::pair<uint64_t, uint64_t>;

// One step: a hold of uiCount units at uiFrom, a block of uiCount given
// (bGive), or a reset (uiCount 0, not bGive).
struct Step
{
    bool bGive;
    uint64_t uiFrom;
    uint64_t uiCount;
};

struct HoldCase
{
    const char *cpName;
    std::vector<Step> vecSteps;
    std::vector<Interval> vecWritten;  // absolute, adjoining parts joined
};

Step Given(uint64_t uiCount)
{
    return {true, 0, uiCount};
}
Step Held(uint64_t uiFrom, uint64_t uiCount)
{
    return {false, uiFrom, uiCount};
}
}  // namespace

TEST(OutputHold, WritesWhatLiesOutsideTheHeldRanges)
{
    const HoldCase Cases[] = {
        {"nothing held", {Given(5), Given(5)}, {{0, 10}}},
        {"at the start", {Held(0, 3), Given(4), Given(4)}, {{3, 8}}},
        {"within a block", {Held(2, 3), Given(10)}, {{0, 2}, {5, 10}}},
        {"across blocks", {Held(3, 9), Given(5), Given(5), Given(5)}, {{0, 3}, {12, 15}}},
        {"two in one block", {Held(1, 1), Held(4, 2), Given(8)}, {{0, 1}, {2, 4}, {6, 8}}},
        {"adjoining ones joined", {Held(2, 3), Held(5, 2), Given(10)}, {{0, 2}, {7, 10}}},
        {"overlapping ones joined", {Held(2, 4), Held(3, 2), Given(10)}, {{0, 2}, {6, 10}}},
        {"empty", {Held(2, 0), Given(4)}, {{0, 4}}},
        {"held after output passed", {Given(4), Held(6, 2), Given(6)}, {{0, 6}, {8, 10}}},
        {"ending with a block", {Held(0, 5), Given(5), Given(3)}, {{5, 8}}},
        {"reset", {Held(3, 4), Given(4), Step{false, 0, 0}, Given(4)}, {{0, 3}, {0, 4}}},
    };
    for (const HoldCase &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clOutputHold Hold;
        std::vector<Interval> vecWritten;
        uint64_t uiGiven = 0;
        for (const Step &S : C.vecSteps)
        {
            if (S.bGive)
            {
                Hold.Give(S.uiCount, [&](uint64_t uiAt, uint64_t uiUnits) {
                    EXPECT_GT(uiUnits, 0u);
                    EXPECT_LE(uiAt + uiUnits, S.uiCount);
                    const uint64_t uiFrom = uiGiven + uiAt;
                    if (!vecWritten.empty() && vecWritten.back().second == uiFrom)
                        vecWritten.back().second += uiUnits;
                    else
                        vecWritten.emplace_back(uiFrom, uiFrom + uiUnits);
                });
                uiGiven += S.uiCount;
            }
            else if (S.uiCount != 0)
                Hold.Hold(S.uiFrom, S.uiCount);
            else
            {
                Hold.Reset();
                uiGiven = 0;
            }
        }
        EXPECT_EQ(vecWritten, C.vecWritten);
    }
}
