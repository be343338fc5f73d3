// Helpers of the back-end tests: the settings with the test key, the log
// lines of the running test.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FakeAdapter.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace netenginetest
{

// Settings with the test key and the given extra attributes.
inline std::unique_ptr<clXmlElement> Settings(const std::vector<std::pair<const char *, const char *>> &Extra = {})
{
    auto pSettings = std::make_unique<clXmlElement>("network");
    pSettings->SetAttribute("handshake_key", fakeadapter::kTestKey);
    for (const auto &a : Extra)
        pSettings->SetAttribute(a.first, a.second);
    return pSettings;
}

// The engine's settings element, made before the engine that keeps it.
struct OwnedSettings
{
    std::unique_ptr<clXmlElement> upOwnSettings;
};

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
