// Test helpers for the engine: a capture of the log lines, the engine with
// its members reachable, back-ends that record their deletion, and a stand-in
// playback thread that publishes statuses until the run flag clears.
#pragma once

#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"
#include "output/clNullEngine.h"
#include "sources/clAudioTransport.h"
#include "system/clLogFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Every log line (level, text) while it lives.
class EngineLog
{
public:
    EngineLog()
    {
        Log.pHookContext.store(this);
        clLogFile::pHookFunc.store(&EngineLog::Hook);
    }
    ~EngineLog()
    {
        clLogFile::pHookFunc.store(nullptr);
        Log.pHookContext.store(nullptr);
    }
    EngineLog(const EngineLog &) = delete;
    EngineLog &operator=(const EngineLog &) = delete;

    void Clear()
    {
        std::lock_guard<std::mutex> Lock(Mtx);
        vecLines.clear();
        vecDetailTexts.clear();
    }
    std::vector<std::pair<char, std::string>> Lines()
    {
        std::lock_guard<std::mutex> Lock(Mtx);
        return vecLines;
    }
    // The details of the lines of cLevel and strText (the error texts).
    std::vector<std::string> Details(char cLevel, const std::string &strText)
    {
        std::lock_guard<std::mutex> Lock(Mtx);
        std::vector<std::string> vecDetails;
        for (size_t i = 0; i < vecLines.size(); i++)
            if (vecLines[i].first == cLevel && vecLines[i].second == strText)
                vecDetails.push_back(vecDetailTexts[i]);
        return vecDetails;
    }
    // The texts of the lines of cLevel, in order.
    std::vector<std::string> Texts(char cLevel)
    {
        std::vector<std::string> vecTexts;
        for (const auto &Line : Lines())
            if (Line.first == cLevel)
                vecTexts.push_back(Line.second);
        return vecTexts;
    }
    size_t Count(char cLevel, const std::string &strText)
    {
        size_t sizeCount = 0;
        for (const auto &Line : Lines())
            sizeCount += Line.first == cLevel && Line.second == strText;
        return sizeCount;
    }

private:
    static void Hook(void *pContext, char cLevel, const char *cpText, const char *cpDetail)
    {
        auto *pLog = static_cast<EngineLog *>(pContext);
        std::lock_guard<std::mutex> Lock(pLog->Mtx);
        pLog->vecLines.emplace_back(cLevel, cpText);
        pLog->vecDetailTexts.emplace_back(cpDetail != nullptr ? cpDetail : "");
    }

    std::mutex Mtx;
    std::vector<std::pair<char, std::string>> vecLines;
    std::vector<std::string> vecDetailTexts;
};

// Gives the log a file destination while it lives: lines with an error
// number reach the hook only then. The log opens its file exclusively, so
// the name is the process's own: test programs run side by side.
class EngineLogFile
{
public:
    EngineLogFile() : strPath(testing::TempDir() + "engine_test_" + std::to_string(getpid()) + ".log")
    {
        EXPECT_TRUE(Log.Open(strPath.c_str()));
    }
    ~EngineLogFile()
    {
        Log.Close();
        std::remove(strPath.c_str());
    }
    EngineLogFile(const EngineLogFile &) = delete;
    EngineLogFile &operator=(const EngineLogFile &) = delete;

private:
    std::string strPath;
};

// A null back-end that appends its name to a list when deleted.
class clRecordedNullEngine : public clNullEngine
{
public:
    clRecordedNullEngine(std::vector<std::string> *pvecDeleted, const char *cpName)
        : pvecDeleted(pvecDeleted), strName(cpName)
    {
    }
    ~clRecordedNullEngine() override { pvecDeleted->push_back(strName); }

private:
    std::vector<std::string> *pvecDeleted;
    std::string strName;
};

// A transport whose current track is 1-bit or not.
class clOneBitTransport : public clAudioTransport
{
public:
    bool bOneBit = true;
    bool IsSDM() override { return bOneBit; }

    bool Open(const char *, bool) override { return false; }
    void Close() override {}
    uint64_t GetBlockSize() override { return 0; }
    uint64_t GetSampleSize() override { return 0; }
    uint32_t GetSampleBits() override { return 0; }
    uint32_t GetSampleRate() override { return 0; }
    uint32_t GetChannels() override { return 0; }
    uint64_t Read(void *, uint64_t) override { return 0; }
};

// A source of a fixed block format.
class clBlockFormatTransport : public clOneBitTransport
{
public:
    clBlockFormatTransport(uint64_t uiBlockBytes, uint64_t uiSampleSize, uint32_t uChannels, bool bOneBitSource)
        : uiBlockBytes(uiBlockBytes), uiSampleSize(uiSampleSize), uChannels(uChannels)
    {
        bOneBit = bOneBitSource;
    }
    uint64_t GetBlockSize() override { return uiBlockBytes; }
    uint64_t GetSampleSize() override { return uiSampleSize; }
    uint32_t GetChannels() override { return uChannels; }

    uint64_t uiBlockBytes;
    uint64_t uiSampleSize;
    uint32_t uChannels;
};

// The text of the clXTarvanelEngine that fCall throws; "" when it throws
// nothing, "wrong type" for anything else.
inline std::string EngineErrorText(const std::function<void()> &fCall)
{
    try
    {
        fCall();
    }
    catch (const clXTarvanelEngine &X)
    {
        return X.what();
    }
    catch (...)
    {
        return "wrong type";
    }
    return "";
}

// What the stand-in playback thread did, kept outside the engine so that it
// outlives it.
struct PublishCounters
{
    std::atomic<int> iPublished{0};
    std::atomic<bool> bEndSteps{false};  // the loop has ended
    std::atomic<bool> bEnded{false};
};

// Engine (clTarvanelEngine or a wrapper) with its members reachable and a
// stand-in Execute.
template <class Engine>
class clTestEngineT : public Engine
{
public:
    explicit clTestEngineT(clXmlElement *pElement = nullptr) : Engine(pElement) {}

    using Engine::AEngine;
    using Engine::AEngineNormal;
    using Engine::AEngineNull;
    using Engine::bInitialized;
    using Engine::bRunning;
    using Engine::bAutoSDM;
    using Engine::bDirectSDM;
    using Engine::bTrace;
    using Engine::bVolumeControl;
    using Engine::AvailableMask;
    using Engine::bPipelines;
    using Engine::bThreadPools;
    using Engine::bVantor;
    using Engine::CoreMask;
    using Engine::LayoutThreads;
    using Engine::lBlocksPerRead;
    using Engine::ModulatorMask;
    using Engine::PoolMask;
    using Engine::Processors;
    using Engine::ReservedMask;
    using Engine::SetupCorePinning;
    using Engine::uEfficiencyThreads;
    using Engine::uPoolThreads;
    using Engine::vecPerformanceGroups;
    using Engine::ChannelGain;
    using Engine::ChannelMask;
    using Engine::DSD;
    using Engine::ChannelMap;
    using Engine::ChannelOp;
    using Engine::DeltaSigma;
    using Engine::EngineMutex;
    using Engine::EngineOp;
    using Engine::iPcmFilter;
    using Engine::iSdmConversion;
    using Engine::iSdmIntegrator;
    using Engine::lTailFramesLeft;
    using Engine::Locked;
    using Engine::Meters;
    using Engine::OptionSetter;
    using Engine::Playlist;
    using Engine::Polyphase;
    using Engine::RequireEngine;
    using Engine::RequireInitialized;
    using Engine::RequireTransport;
    using Engine::StoppedOnly;
    using Engine::Translate;
    using Engine::Transport;
    using Engine::XmlEngine;

    // Two null back-ends and the channels' converters as the initialisation
    // would leave them.
    void InitializeWith(clAudioEngine *pNormal, clAudioEngine *pNull)
    {
        for (clTarvanelDeltaSigma *&pConverter : this->DeltaSigma)
            if (pConverter == nullptr)
                pConverter = new clTarvanelDeltaSigma;
        this->AEngineNormal = pNormal;
        this->AEngineNull = pNull;
        this->AEngine = pNormal;
        this->bInitialized = true;
    }
    // What a play from stopped does to the thread, then waits (at most 10 s)
    // until it has published iAtLeast statuses.
    void StartPublishing(PublishCounters *pCounters, int iAtLeast)
    {
        this->SetState(ENGINE_PLAYING);
        this->bRunning = true;
        this->Create(pCounters);
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (pCounters->iPublished < iAtLeast && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(pCounters->iPublished, iAtLeast);
    }

protected:
    // Publishes under EngineMutex, which it only try-locks, until the run
    // flag clears; then, as the thread's end steps do, publishes once more
    // outside the mutex and asks for a stop. The calls are qualified: the object's dynamic type
    // changes while a destructor runs, and only the engine's own destruction
    // order is under test.
    uint32_t Execute(void *vpParam) override
    {
        auto *pCounters = static_cast<PublishCounters *>(vpParam);
        clEngineStatus Record{};
        while (this->bRunning)
        {
            if (this->EngineMutex.TryLock())
            {
                Record.state = ENGINE_PLAYING;
                Record.track++;
                this->Engine::SetStatus(Record, "published");
                this->EngineMutex.Unlock();
                pCounters->iPublished++;
            }
            std::this_thread::yield();
        }
        pCounters->bEndSteps = true;
        this->Engine::SetStatus(clEngineStatus{}, nullptr);
        this->Engine::StopRequest();
        pCounters->bEnded = true;
        return 0;
    }
};

using clTestEngine = clTestEngineT<clTarvanelEngine>;

// An engine whose playback thread idles until the run flag clears, as the
// play command starts it; the members the commands change are reachable.
class clIdleThreadEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::bAdaptiveVolume;
    using clTarvanelEngine::bChannelConvolution;
    using clTarvanelEngine::bConvolutionEnabled;
    using clTarvanelEngine::BlockMutex;
    using clTarvanelEngine::bQuickPause;
    using clTarvanelEngine::bRandom;
    using clTarvanelEngine::bSpeakers;
    using clTarvanelEngine::ConvolutionFilter;
    using clTarvanelEngine::DelayLine;
    using clTarvanelEngine::DelayLineSDM;
    using clTarvanelEngine::iClipCount;
    using clTarvanelEngine::iOverloadCount;
    using clTarvanelEngine::iRepeat;
    using clTarvanelEngine::iSdmFilter;
    using clTarvanelEngine::iTrackChanges;
    using clTarvanelEngine::iTransportType;
    using clTarvanelEngine::lIdleTimeLeftUs;
    using clTarvanelEngine::NoiseTransport;
    using clTarvanelEngine::Play;
    using clTarvanelEngine::RampIn;
    using clTarvanelEngine::ReadAudio;
    using clTarvanelEngine::ReadDSD;
    using clTarvanelEngine::Ripdisc;
    using clTarvanelEngine::Status;
    using clTarvanelEngine::strCdDrive;
    using clTarvanelEngine::strEngineType;
    using clTarvanelEngine::strTransportName;
    using clTarvanelEngine::uBaseRate;
    using clTarvanelEngine::vecRandom;

    std::atomic<int> iThreadRuns{0};
    int iTransportChanges = 0;

    // The thread must end before this class's part is gone.
    ~clIdleThreadEngine() override { this->StopForDestruction(); }
    void TransportChanged(bool) override { iTransportChanges++; }

protected:
    uint32_t Execute(void *) override
    {
        iThreadRuns++;
        while (this->bRunning)
            std::this_thread::yield();
        return 0;
    }
};
