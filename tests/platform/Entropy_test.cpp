#include "platform/Entropy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

TEST(PlatformEntropy, SystemTimeCountsHundredNanosecondsSince1601)
{
    using namespace std::chrono;
    const auto Epoch = sys_days{year{1970} / January / 1} - sys_days{year{1601} / January / 1};
    const uint64_t uiOffset = uint64_t(duration_cast<seconds>(Epoch).count()) * 10000000u;
    const uint64_t uiBefore = uint64_t(time(nullptr));
    const uint64_t uiTicks = platform::SystemTimeAsFileTime();
    const uint64_t uiAfter = uint64_t(time(nullptr));
    ASSERT_GE(uiTicks, uiOffset);
    const uint64_t uiSeconds = (uiTicks - uiOffset) / 10000000u;
    EXPECT_GE(uiSeconds, uiBefore);
    EXPECT_LE(uiSeconds, uiAfter);
}

TEST(PlatformEntropy, KernelRandomBytesFillEveryByteAndDiffer)
{
    // Larger than one getrandom(2) call serves.
    const size_t uiSize = (32u << 20) + 3;
    std::vector<uint8_t> First(uiSize), Second(64);
    ASSERT_TRUE(platform::SystemRandomBytes(First.data(), First.size()));
    ASSERT_TRUE(platform::SystemRandomBytes(Second.data(), Second.size()));
    EXPECT_NE(memcmp(First.data(), Second.data(), Second.size()), 0);
    // The tail is written too: 64 zero bytes from the kernel are all but impossible.
    EXPECT_NE(std::vector<uint8_t>(First.end() - 64, First.end()), std::vector<uint8_t>(64, 0));
}

TEST(PlatformEntropy, NoCursorOnThisSystemAndTheCounterRuns)
{
    platform::CursorPoint Point{3, 4};
    EXPECT_FALSE(platform::CursorPosition(Point));
    EXPECT_EQ(Point.x, 3);
    EXPECT_EQ(Point.y, 4);
    const uint64_t uiFirst = platform::TimeStampCounter();
    EXPECT_NE(platform::TimeStampCounter(), uiFirst);
}
