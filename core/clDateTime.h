// The seconds clock, time stamps on it, and sleeps.
#pragma once

#include <cstdint>

// The system's millisecond tick (a 32-bit count that wraps after about 49.7
// days) times 0.001.
double GetTickSeconds();

// Suspends the calling thread for iMicroseconds / 1000 whole milliseconds;
// below 1000 (and for negative values) it only yields the time slice.
void USleep(int32_t iMicroseconds);

// A time stamp in seconds of GetTickSeconds. The broken-down fields are kept
// zeroed and copied; nothing fills them.
class clDateTime
{
public:
    // A stamp of the current time.
    clDateTime();
    explicit clDateTime(const double &dSeconds);
    clDateTime(const clDateTime &) = default;
    virtual ~clDateTime() = default;

    clDateTime &operator=(const clDateTime &) = default;
    // |this - Other| in seconds.
    double Difference(const clDateTime &Other) const;
    // Zeroes the broken-down fields; the seconds stay.
    void Clear();

private:
    double dSeconds;
    int32_t iBrokenDown[9];
};
