// Test helpers for the back-end base: an engine whose members the tests can
// reach, a capture of the log lines, and the expected-exception check.
#pragma once

#include "system/clLogFile.h"
#include "output/clAudioEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The base with its members public. SetSDM sets the flag when bAcceptSDM
// is on, as a back-end that supports 1-bit output does.
class clProbeEngine : public clAudioEngine
{
public:
    using clAudioEngine::clAudioEngine;
    using clAudioEngine::bAnyDSD;
    using clAudioEngine::bDoPDetected;
    using clAudioEngine::bDualWire;
    using clAudioEngine::bResetRequest;
    using clAudioEngine::bSDM;
    using clAudioEngine::bTrace;
    using clAudioEngine::dBufferTime;
    using clAudioEngine::DeviceFailed;
    using clAudioEngine::mapDevices;
    using clAudioEngine::PCMQueue;
    using clAudioEngine::SDMQueue;
    using clAudioEngine::strDevice;
    using clAudioEngine::strLogName;
    using clAudioEngine::uBits;
    using clAudioEngine::uChannelOffset;
    using clAudioEngine::uChannels;
    using clAudioEngine::uDeviceBits;
    using clAudioEngine::uDeviceChannels;
    using clAudioEngine::uDeviceRate;
    using clAudioEngine::uDirection;
    using clAudioEngine::uDoPPhase;
    using clAudioEngine::upInitSemaphore;
    using clAudioEngine::uPackSDM;
    using clAudioEngine::uPeriodTime;
    using clAudioEngine::upSettingsCopy;
    using clAudioEngine::uRate;
    using clAudioEngine::uStatusWord;
    using clAudioEngine::vecChannelNames;
    using clAudioEngine::vecChannelTable;
    using clAudioEngine::vecDevices;
    using clAudioEngine::vecFormats;
    using clAudioEngine::vecRates;

    bool bAcceptSDM = false;

    bool SetSDM(bool bEnable) override
    {
        if (bAcceptSDM)
            bSDM = bEnable;
        return bSDM;
    }
};

// Collects every log line (level and text) while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        Log.pHookContext.store(this);
        clLogFile::pHookFunc.store(&LogCapture::Hook);
    }
    ~LogCapture()
    {
        clLogFile::pHookFunc.store(nullptr);
        Log.pHookContext.store(nullptr);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<std::pair<char, std::string>> Lines()
    {
        std::lock_guard<std::mutex> Lock(Mtx);
        return vecLines;
    }
    // The texts logged at cLevel.
    std::vector<std::string> Texts(char cLevel)
    {
        std::vector<std::string> vecTexts;
        for (const auto &Line : Lines())
            if (Line.first == cLevel)
                vecTexts.push_back(Line.second);
        return vecTexts;
    }
    bool Has(char cLevel, const std::string &strText)
    {
        for (const auto &Line : Lines())
            if (Line.first == cLevel && Line.second == strText)
                return true;
        return false;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> Lock(Mtx);
        vecLines.clear();
    }

private:
    static void Hook(void *vpContext, char cLevel, const char *cpText, const char *)
    {
        auto *pThis = static_cast<LogCapture *>(vpContext);
        if (pThis == nullptr)
            return;
        std::lock_guard<std::mutex> Lock(pThis->Mtx);
        pThis->vecLines.emplace_back(cLevel, cpText);
    }

    std::mutex Mtx;
    std::vector<std::pair<char, std::string>> vecLines;
};

// A settings element named cpName with the attributes given.
inline clXmlElement MakeKeys(const char *cpName, const std::vector<std::pair<const char *, const char *>> &vecKeys)
{
    clXmlElement El(cpName);
    for (const auto &Key : vecKeys)
        El.SetAttribute(Key.first, Key.second);
    return El;
}

// The texts of a list of strings, for comparing with expected lists.
inline std::vector<std::string> ListTexts(const std::vector<clString> &vecList)
{
    std::vector<std::string> vecTexts;
    for (const clString &str : vecList)
        vecTexts.emplace_back(str.c_str());
    return vecTexts;
}

// fn must throw exactly E (or a subclass) with the message cpText.
template <class E>
void ExpectThrowText(const std::function<void()> &fn, const char *cpText)
{
    try
    {
        fn();
        ADD_FAILURE() << "no exception, expected: " << cpText;
    }
    catch (const E &e)
    {
        EXPECT_STREQ(e.what(), cpText);
    }
    catch (const std::exception &e)
    {
        ADD_FAILURE() << "wrong exception type: " << e.what();
    }
}
