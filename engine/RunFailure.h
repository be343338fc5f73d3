// Why a playback run ended before it was asked to: its first failure, in
// the form the status line shows ("<level> <text>"). Any thread may note or
// read it; the failures that follow from the first are not kept.
#pragma once

#include <string>

#include "core/clMutex.h"

class clRunFailure
{
public:
    // Forgets the last run's failure.
    void Clear();
    // Keeps cLevel and strText unless a failure is already kept.
    void Note(char cLevel, const std::string &strText);
    // "<level> <text>", or empty when the run has not failed.
    std::string Get() const;

private:
    mutable clMutex Mutex;
    std::string strFailure;
};
