// Helpers of the back-end tests: the log lines of the running test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "system/clLogFile.h"

namespace netenginetest
{

// Captures the log lines of the running test, from any thread.
class LogCapture
{
public:
    LogCapture()
    {
        clLogFile::pHookFunc = [](void *pContext, char cLevel, const char *cpText, const char *) {
            auto *pSelf = static_cast<LogCapture *>(pContext);
            std::lock_guard<std::mutex> Guard(pSelf->Lock);
            pSelf->Lines.push_back(std::string(1, cLevel) + cpText);
        };
        Log.pHookContext = this;
    }
    ~LogCapture()
    {
        clLogFile::pHookFunc = nullptr;
        Log.pHookContext = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    // Every line so far, each as its level byte and text, ended by "\n".
    std::string All()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        std::string s;
        for (const std::string &l : Lines)
            s += l + "\n";
        return s;
    }
    bool Has(const std::string &strLine) { return All().find(strLine + "\n") != std::string::npos; }

private:
    std::mutex Lock;
    std::vector<std::string> Lines;
};

}  // namespace netenginetest
