/*
 * Checks that a default clSplice is empty and that queued copies share one text allocation, which
 * lives until the last copy goes.
 */
#include "track/clSplice.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{

TEST(clSplice, StartsEmpty)
{
    const clSplice splice;
    EXPECT_TRUE(splice.path.IsEmpty());
    EXPECT_EQ(splice.frames, 0);
    EXPECT_EQ(splice.track.uSampleRate, 0u);
    EXPECT_FALSE(splice.track.spTitle);
}

TEST(clSplice, QueuedCopiesShareTextsAndOutliveTheOriginal)
{
    std::deque<clSplice> queue;
    {
        clSplice splice;
        splice.path = "/out/a.wav";
        splice.frames = -1;  // signed: the sink counts it down
        splice.track.uSampleRate = 88200;
        splice.track.spTitle = MakeSharedText("Song");
        splice.track.bLayout = true;
        queue.push_back(splice);
        queue.push_back(splice);
        EXPECT_EQ(queue.front().path.c_str(), splice.path.c_str());
        // Three holders: the local splice and the two queued copies. Leaving the block drops one
        // and pop_front another, so the final count is 1.
        EXPECT_EQ(splice.track.spTitle.use_count(), 3);
    }
    queue.pop_front();
    const clSplice &back = queue.back();
    EXPECT_STREQ(back.path.c_str(), "/out/a.wav");
    EXPECT_EQ(back.frames, -1);
    EXPECT_EQ(back.track.uSampleRate, 88200u);
    EXPECT_TRUE(back.track.bLayout);
    EXPECT_STREQ(back.track.spTitle.get(), "Song");
    EXPECT_EQ(back.track.spTitle.use_count(), 1);
}

}  // namespace
