/*
 * Keeps one loss text and a count of later ones under a mutex, and joins them on reading.
 */
#include "engine/RunLosses.h"

void clRunLosses::Clear()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    strFirst.clear();
    uMore = 0;
}

void clRunLosses::Note(const std::string &strText)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    if (strFirst.empty())
        strFirst = strText;
    else
        uMore++;
}

std::string clRunLosses::Get() const
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    if (strFirst.empty())
        return strFirst;
    std::string strText = "# " + strFirst;
    // Three notes leave uMore at 2, which gives "# first (and 2 more in the log)".
    if (uMore != 0)
        strText += " (and " + std::to_string(uMore) + " more in the log)";
    return strText;
}
