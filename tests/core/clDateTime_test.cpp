/*
 * Checks that a time stamp holds seconds on the same scale as GetTickSeconds(), and that USleep()
 * waits in whole milliseconds. Stamps built from a number give exact expectations, while one built
 * without a number is bracketed between two tick readings. The upper limits are wide, so a busy
 * machine does not fail the run.
 */
#include "core/clDateTime.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <time.h>

namespace
{

using Clock = std::chrono::steady_clock;

TEST(clDateTime, DifferenceIsAbsolute)
{
    const clDateTime Start(10.0), Stop(11.5);
    EXPECT_DOUBLE_EQ(Start.Difference(Stop), 1.5);
    EXPECT_DOUBLE_EQ(Stop.Difference(Start), 1.5);
    EXPECT_DOUBLE_EQ(Stop.Difference(Stop), 0.0);
}

TEST(clDateTime, TickIsTheMonotonicMillisecondCountInSeconds)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t u64Ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    // The count is cut to 32 bits before scaling, so the expected value wraps to zero after 2^32
    // ms, about 49.7 days.
    const double dExpected = double(uint32_t(u64Ms)) * 0.001;
    const double dTick = GetTickSeconds();
    EXPECT_GE(dTick, dExpected);
    EXPECT_LT(dTick, dExpected + 1.0);
    // Whole milliseconds.
    EXPECT_NEAR(dTick * 1000.0, std::round(dTick * 1000.0), 1e-6);
}

TEST(clDateTime, StampsMeasureElapsedTime)
{
    const double dBefore = GetTickSeconds();
    const clDateTime Start;
    const double dAfter = GetTickSeconds();
    const clDateTime Zero(0.0);
    EXPECT_GE(Zero.Difference(Start), dBefore);
    EXPECT_LE(Zero.Difference(Start), dAfter);

    USleep(150000);
    const clDateTime Stop;
    // The limit sits 1 ms under the 150 ms slept, which leaves room for rounding when two doubles
    // are subtracted.
    EXPECT_GE(Stop.Difference(Start), 0.149);
    EXPECT_LT(Stop.Difference(Start), 2.5);
    EXPECT_DOUBLE_EQ(Stop.Difference(Start), Start.Difference(Stop));
}

TEST(clDateTime, ClearAndAssignmentKeepTheSeconds)
{
    clDateTime Stamp(42.25);
    // Clear() does not zero the stamp: the distance to 0.0 still reads 42.25.
    Stamp.Clear();
    EXPECT_DOUBLE_EQ(Stamp.Difference(clDateTime(0.0)), 42.25);
    clDateTime Copy;
    Copy = Stamp;
    EXPECT_DOUBLE_EQ(Copy.Difference(clDateTime(0.0)), 42.25);
}

TEST(USleep, SleepsWholeMilliseconds)
{
    struct Case
    {
        int32_t iMicroseconds;
        double dMinMs;
    };
    // Below 1000 µs (and negative counts) only yield.
    const Case Cases[] = {{-5, 0.0}, {0, 0.0}, {999, 0.0}, {1000, 1.0}, {25000, 25.0}, {250000, 250.0}};
    for (const Case &c : Cases)
    {
        const auto t0 = Clock::now();
        USleep(c.iMicroseconds);
        const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        EXPECT_GE(dMs, c.dMinMs) << c.iMicroseconds;
        // 25000 µs must take between 25 and 2025 ms.
        EXPECT_LT(dMs, c.dMinMs + (c.dMinMs == 0.0 ? 500.0 : 2000.0)) << c.iMicroseconds;
    }
}

}  // namespace
