#include "platform/StopSignals.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace
{

// The next signal number the pipe gives, after waiting up to a second for it.
int awaitStopSignal(int iReadFD)
{
    pollfd Poll = {iReadFD, POLLIN, 0};
    return poll(&Poll, 1, 1000) == 1 ? platform::ReadStopSignal(iReadFD) : 0;
}

// In a child of its own: each signal is routed to the pipe as its number;
// nothing is waiting afterwards; any stop signal after the first ends the
// process by its default action.
void routeThenEnd(int iFirst, int iSecond)
{
    int iReadFD = -1;
    if (platform::RouteStopSignals(iReadFD) != 0 || iReadFD < 0)
        std::_Exit(10);
    if (platform::ReadStopSignal(iReadFD) != 0)
        std::_Exit(11);
    std::raise(iFirst);
    if (awaitStopSignal(iReadFD) != iFirst)
        std::_Exit(12);
    if (platform::ReadStopSignal(iReadFD) != 0)
        std::_Exit(13);
    // Routing again keeps the pipe.
    int iAgain = -1;
    if (platform::RouteStopSignals(iAgain) != 0 || iAgain != iReadFD)
        std::_Exit(14);
    std::raise(iSecond);
    std::_Exit(0);
}

}  // namespace

TEST(StopSignalsDeathTest, FirstReachesThePipeSecondEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        int iFirst, iSecond;
    } Cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGHUP}, {SIGHUP, SIGINT}};
    for (const auto &C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.iFirst) + " then " + std::to_string(C.iSecond));
        EXPECT_EXIT(routeThenEnd(C.iFirst, C.iSecond), testing::KilledBySignal(C.iSecond), "");
    }
}
