/*
 * Latches the first failure text under a mutex until it is cleared.
 */
#include "engine/RunFailure.h"

void clRunFailure::Clear()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    strFailure.clear();
}

void clRunFailure::Note(char cLevel, const std::string &strText)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    // The level and space make even an empty text count as kept.
    if (strFailure.empty())
        strFailure = std::string(1, cLevel) + " " + strText;
}

std::string clRunFailure::Get() const
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    return strFailure;
}
