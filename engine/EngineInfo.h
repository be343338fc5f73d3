// Info(text): one information line (' ') of the engine in the log;
// WithoutQuery(address): an address as the log shows it.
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

// An address as the log shows it: cut before its query (null: empty).
inline std::string WithoutQuery(const char *cpURI)
{
    const std::string strURI(cpURI != nullptr ? cpURI : "");
    return strURI.substr(0, strURI.find('?'));
}
