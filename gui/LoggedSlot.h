// The failure handling of the window's slots: the body runs, and what it
// throws is logged behind the slot's prefix.
#pragma once

#include <exception>
#include <string>

#include "system/clLogFile.h"

// Logs cpPrefix + cpText at cLevel.
inline void logFailure(char cLevel, const char *cpPrefix, const char *cpText)
{
    Log.Add(cLevel, (std::string(cpPrefix) + cpText).c_str());
}

// Runs fnBody; a standard exception is logged at cLevel as cpPrefix + its
// text, anything else as cpPrefix + "unknown exception". Never throws.
template <class Body>
void runLoggedAt(char cLevel, const char *cpPrefix, Body &&fnBody)
{
    try
    {
        fnBody();
    }
    catch (const std::exception &e)
    {
        logFailure(cLevel, cpPrefix, e.what());
    }
    catch (...)
    {
        logFailure(cLevel, cpPrefix, "unknown exception");
    }
}

// The same at level '#'.
template <class Body>
void runLogged(const char *cpPrefix, Body &&fnBody)
{
    runLoggedAt('#', cpPrefix, fnBody);
}
