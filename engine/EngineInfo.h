// Info(text): one information line (' ') of the engine in the log.
#pragma once

#include <string>

#include "core/clString.h"
#include "system/clLogFile.h"

inline void Info(const char *cpText)
{
    Log.Add(' ', cpText);
}

inline void Info(const std::string &strText)
{
    Info(strText.c_str());
}

inline void Info(const clString &strText)
{
    Info(strText.c_str());
}
