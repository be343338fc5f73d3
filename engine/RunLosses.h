// What a playback run lost without ending: a source that ended early, a
// source's channels left out. The status line shows the first with a count
// of the others, which the log names. Any thread may note or read.
#pragma once

#include <cstdint>
#include <string>

#include "core/clMutex.h"

class clRunLosses
{
public:
    // Forgets the last run's losses.
    void Clear();
    // Keeps strText when it is the run's first loss, else counts it.
    void Note(const std::string &strText);
    // "# <first>", with " (and N more in the log)" after more than one;
    // empty when nothing was lost.
    std::string Get() const;

private:
    mutable clMutex Mutex;
    std::string strFirst;
    uint32_t uMore = 0;
};
