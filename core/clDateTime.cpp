/*
 * Turns the platform's millisecond tick into seconds, sleeps in whole milliseconds, and compares
 * two times by absolute distance.
 */
#include "core/clDateTime.h"

#include "platform/Clock.h"

#include <cmath>

double GetTickSeconds()
{
    return static_cast<double>(platform::TickMilliseconds()) * 0.001;
}

void USleep(int32_t iMicroseconds)
{
    // Division truncates: 2500 gives 2 ms, while 999, zero and negative values give 0.
    const uint32_t uMs = iMicroseconds > 0 ? static_cast<uint32_t>(iMicroseconds / 1000) : 0;
    platform::SleepMilliseconds(uMs);
}

clDateTime::clDateTime() :
    dSeconds(GetTickSeconds()), iBrokenDown{}
{
}

clDateTime::clDateTime(const double &dSecs) :
    dSeconds(dSecs), iBrokenDown{}
{
}

double clDateTime::Difference(const clDateTime &Other) const
{
    return std::fabs(dSeconds - Other.dSeconds);
}

void clDateTime::Clear()
{
    for (int32_t &i : iBrokenDown)
        i = 0;
}
