// Collects the program log's lines, level character first, while it lives.
#pragma once

#include <string>
#include <vector>

#include "system/clLogFile.h"

namespace formatlog
{

class LogCapture
{
public:
    LogCapture()
    {
        clLogFile::pHookFunc = [](void *pContext, char cLevel, const char *cpText, const char *) {
            static_cast<std::vector<std::string> *>(pContext)->push_back(std::string(1, cLevel) + cpText);
        };
        Log.pHookContext = &vecLines;
    }
    ~LogCapture()
    {
        clLogFile::pHookFunc = nullptr;
        Log.pHookContext = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Whether a line holds cpText.
    bool Has(const char *cpText) const
    {
        for (const std::string &strLine : vecLines)
            if (strLine.find(cpText) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> vecLines;
};

}  // namespace formatlog
