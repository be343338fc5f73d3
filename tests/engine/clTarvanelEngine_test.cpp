/*
 * Checks an engine's life from construction to destruction: its defaults, the environment it
 * reads, its fallback from the GPU, and how it stops. EngineLog collects the log lines by their
 * one-character mark, and many tests judge a path by which lines appear and how often. The stop
 * and destruction tests pass their own back-ends to InitializeWith, and where a running thread is
 * needed StartPublishing supplies one. Logs, counters and deletion lists are declared before the
 * engine that writes to them, so that they outlive it. Environment variables belong to the whole
 * process, so the tests that change them put the old values back.
 */
#include "EngineTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "dsp/resample/gpu/clCudaApi.h"
#include "system/clXmlElement.h"

TEST(TarvanelEngineConstruction, FreshEngineHoldsTheDefaults)
{
    // Has to exist before the engine, because the version line checked at the end is logged during
    // construction.
    EngineLog Lines;
    auto upEngine = std::make_unique<clTestEngine>();
    clTestEngine &E = *upEngine;

    EXPECT_EQ(E.GetState(), ENGINE_STOPPED);
    EXPECT_EQ(E.GetTransport(), nullptr);
    EXPECT_FALSE(E.IsReady());
    EXPECT_EQ(E.GetRequestedRate(), 0u);
    EXPECT_EQ(E.GetFilter(), 37);
    EXPECT_EQ(E.GetOversampling(), 40);
    EXPECT_EQ(E.GetDither(), 5);
    EXPECT_EQ(E.GetModulator(), 13);
    int32_t iFirst = 0, iSecond = 0;
    E.GetFilters(&iFirst, &iSecond);
    EXPECT_EQ(iFirst, 37);
    EXPECT_EQ(iSecond, 40);
    E.GetOversamplings(&iFirst, &iSecond);
    EXPECT_EQ(iFirst, 40);
    EXPECT_EQ(iSecond, 43);
    EXPECT_EQ(E.GetRepeat(), 0);
    EXPECT_FALSE(E.GetRandom());
    EXPECT_FALSE(E.GetFlag());
    EXPECT_FALSE(E.GetAutoSDM());
    EXPECT_FALSE(E.GetFreeRunning());
    EXPECT_EQ(E.GetPlaylist(), &E.Playlist);

    clEngineStatus Record;
    // Filled with a non-zero pattern first, so a byte that GetStatus left unwritten would show up
    // in the comparison with the zeroed record.
    std::memset(&Record, 0x5a, sizeof(Record));
    E.GetStatus(&Record);
    const clEngineStatus Zero{};
    EXPECT_EQ(std::memcmp(&Record, &Zero, sizeof(Record)), 0);
    EXPECT_STREQ(E.GetStatusText().c_str(), "");

    EXPECT_TRUE(E.bVolumeControl);
    EXPECT_FALSE(E.bInitialized);
    EXPECT_EQ(E.AEngine, nullptr);
    EXPECT_EQ(E.AEngineNormal, nullptr);
    EXPECT_EQ(E.AEngineNull, nullptr);
    // The processing objects of the engine and of each channel exist from construction on, while
    // the modulators and polyphase filters are still null.
    EXPECT_NE(E.EngineOp, nullptr);
    // The fresh map is the identity: channel i takes source i to target i at gain 1.0, with no
    // entry active yet.
    for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        EXPECT_EQ(E.ChannelMap[i].uSource, static_cast<uint32_t>(i));
        EXPECT_EQ(E.ChannelMap[i].iTarget, i);
        EXPECT_EQ(E.ChannelMap[i].dGain, 1.0);
        EXPECT_EQ(E.ChannelMap[i].bActive, 0);
        EXPECT_EQ(E.ChannelGain[i].dGain, 1.0);
        EXPECT_EQ(E.ChannelGain[i].iDelay, 0);
        EXPECT_NE(E.ChannelOp[i], nullptr);
        EXPECT_EQ(E.DeltaSigma[i], nullptr);
        EXPECT_EQ(E.Polyphase[i], nullptr);
        EXPECT_EQ(E.Meters[i][0], -386.0);
    }
    EXPECT_EQ(Lines.Count(' ', "Meldrix version 25.0.2"), 1u);
}

TEST(TarvanelEngineConstruction, TraceFollowsTheEnvironment)
{
    const char *cpOld = std::getenv("TARVANEL_TRACE");
    // Copied because the text getenv points to may not survive the calls that change the variable.
    // After that cpOld only tells whether it was set.
    const std::string strOld = cpOld != nullptr ? cpOld : "";
    unsetenv("TARVANEL_TRACE");
    // The variable is read during construction, so each check builds an engine of its own.
    EXPECT_FALSE(std::make_unique<clTestEngine>()->bTrace);
    // An empty value still turns tracing on: what counts is that the variable is set, not what it
    // holds.
    setenv("TARVANEL_TRACE", "", 1);
    EXPECT_TRUE(std::make_unique<clTestEngine>()->bTrace);
    if (cpOld != nullptr)
        setenv("TARVANEL_TRACE", strOld.c_str(), 1);
    else
        unsetenv("TARVANEL_TRACE");
}

// With the convolution filters offloaded and no usable driver, an engine's
// construction (its 256 FFT stages) and initialisation (its convolution
// filters) fall back to the processor with one '#' line for the engine.
TEST(TarvanelEngineConstruction, GpuFallbackIsLoggedOncePerEngine)
{
    int32_t iDevices = 0;
    // With a working device there is no fallback to observe. The skip comes before any variable is
    // changed, so nothing needs restoring.
    if (clCudaApi::Get().GetDeviceCount(iDevices) == 0 && iDevices > 0)
        GTEST_SKIP() << "a CUDA device is present";
    // The optional keeps a variable that was unset apart from one set to an empty text, so the
    // loop at the end can unset or set it accordingly.
    struct Saved
    {
        const char *cpName;
        std::optional<std::string> Value;
    } Switches[] = {{"DSP_USE_CUDA", {}}, {"DSP_FILTER_USE_CUDA", {}}, {"DSP_CUDA_DEVICE", {}}};
    for (Saved &S : Switches)
        if (const char *cpValue = std::getenv(S.cpName))
            S.Value = cpValue;
    setenv("DSP_USE_CUDA", "0", 1);
    setenv("DSP_FILTER_USE_CUDA", "1", 1);
    unsetenv("DSP_CUDA_DEVICE");
    EngineLog Lines;
    auto Fallbacks = [&] {
        size_t sizeCount = 0;
        // rfind from position 0 matches only at the start of the line, so the error text that
        // follows the prefix may vary.
        for (const std::string &strLine : Lines.Texts('#'))
            sizeCount += strLine.rfind("clFilterCuda::SelectDevice(): cudaGetDeviceCount() error ", 0) == 0 ? 1 : 0;
        return sizeCount;
    };
    // Both engines write to the same log, so the count is 1 after the first and 2 after the
    // second. A fallback logged once per process would fail in the second round.
    for (size_t sizeEngine = 1; sizeEngine <= 2; sizeEngine++)
    {
        // Declared before the engine in the loop body, so it is destroyed after it.
        clXmlElement Element("engine");
        Element.ParseString(clString("<engine type=\"null\"/>"));
        auto upEngine = std::make_unique<clTestEngine>(&Element);
        upEngine->Initialize(clString(""), false);
        EXPECT_EQ(Fallbacks(), sizeEngine);
    }
    // No other '#' lines are allowed either: the two fallbacks are all there is.
    EXPECT_EQ(Lines.Texts('#').size(), 2u);
    for (const Saved &S : Switches)
        if (S.Value)
            setenv(S.cpName, S.Value->c_str(), 1);
        else
            unsetenv(S.cpName);
}

TEST(TarvanelEngineDestruction, NeverInitialisedEngineRunsNoStop)
{
    EngineLog Lines;
    {
        // The inner block runs the destructor while the log is still there to be checked.
        clTestEngine E;
    }
    EXPECT_EQ(Lines.Count('&', "Stop..."), 0u);
    EXPECT_EQ(Lines.Count('!', "clTarvanelEngine::Stop(): unknown exception"), 0u);
}

TEST(TarvanelEngineDestruction, StoppedEngineDeletesBothBackEndsInOrder)
{
    EngineLog Lines;
    std::vector<std::string> vecDeleted;
    {
        clTestEngine E;
        // The engine takes over both back-ends and deletes them. Each one adds its label to
        // vecDeleted when it goes, which gives the order.
        E.InitializeWith(new clRecordedNullEngine(&vecDeleted, "normal"),
                         new clRecordedNullEngine(&vecDeleted, "null"));
    }
    EXPECT_EQ(vecDeleted, (std::vector<std::string>{"normal", "null"}));
    EXPECT_EQ(Lines.Count('&', "Stop..."), 0u);
}

// The stand-in thread keeps writing the status members until the run flag
// clears: a member destroyed before the join would be written after its
// end (the sanitizer build reports it).
TEST(TarvanelEngineDestruction, PlayingEngineJoinsTheThreadFirst)
{
    EngineLog Lines;
    PublishCounters Counters;
    std::vector<std::string> vecDeleted;
    // Created with new so that the destructor runs at a chosen point, with the thread still
    // publishing.
    auto *pEngine = new clTestEngine();
    pEngine->InitializeWith(new clRecordedNullEngine(&vecDeleted, "normal"),
                            new clRecordedNullEngine(&vecDeleted, "null"));
    pEngine->StartPublishing(&Counters, 20);
    delete pEngine;
    // Set once the thread's function has ended, so the destructor waited for it before returning.
    EXPECT_TRUE(Counters.bEnded);
    EXPECT_EQ(vecDeleted, (std::vector<std::string>{"normal", "null"}));
    const auto vecLines = Lines.Lines();
    // The second search starts at "Stop...", so "...stopped" has to come after it. If "Stop..." is
    // missing, itStop is the end and the check below fails as well.
    const auto itStop = std::find(vecLines.begin(), vecLines.end(), std::make_pair('&', std::string("Stop...")));
    EXPECT_NE(std::find(itStop, vecLines.end(), std::make_pair('&', std::string("...stopped"))), vecLines.end());
}

TEST(TarvanelEngineStop, LockedStopDoesNothingWhenStoppedAndStopsARunningThread)
{
    EngineLog Lines;
    PublishCounters Counters;
    clTestEngine E;
    E.InitializeWith(new clNullEngine(), new clNullEngine());
    // No thread has been started, so the locked stop returns without logging a line.
    E.Stop();
    EXPECT_EQ(Lines.Count('&', "Stop..."), 0u);

    E.StartPublishing(&Counters, 5);
    E.Stop();
    EXPECT_TRUE(Counters.bEnded);
    EXPECT_EQ(E.GetState(), ENGINE_STOPPED);
    EXPECT_FALSE(E.bRunning);
    EXPECT_EQ(Lines.Count('&', "Stop..."), 1u);
    EXPECT_EQ(Lines.Count('&', "...stopped"), 1u);

    // The unlocked body logs its first line even with no thread to join.
    E.StopNL();
    EXPECT_EQ(Lines.Count('&', "Stop..."), 2u);
    EXPECT_EQ(Lines.Count('&', "...stopped"), 1u);
}

TEST(TarvanelEngineStop, StopRequestByState)
{
    // One row per starting state. Paused and failed engines stop with a reset, playing and idle
    // ones with a tail; a stopped engine or one already asked to stop is left as it is.
    struct Case
    {
        EngineState eFrom;
        EngineState eTo;
        const char *cpLine;  // null: nothing logged
    };
    const Case Cases[] = {{ENGINE_STOPPED, ENGINE_STOPPED, nullptr},
                          {ENGINE_PAUSED, ENGINE_STOP_REQUESTED, "Stop request (reset)"},
                          {ENGINE_PLAYING, ENGINE_STOP_REQUESTED, "Stop request (tail)"},
                          {ENGINE_STOP_REQUESTED, ENGINE_STOP_REQUESTED, nullptr},
                          {ENGINE_IDLE, ENGINE_STOP_REQUESTED, "Stop request (tail)"},
                          {ENGINE_FAILED, ENGINE_STOP_REQUESTED, "Stop request (reset)"}};
    clTestEngine E;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.eFrom);
        // A new log for each row, so the counts below belong to this request alone.
        EngineLog Lines;
        E.SetState(C.eFrom);
        // Any non-zero value would do: an accepted request clears it to 0, and an ignored one has
        // to leave 1234.
        E.lTailFramesLeft = 1234;
        E.StopRequest();
        EXPECT_EQ(E.GetState(), C.eTo);
        EXPECT_EQ(E.lTailFramesLeft, C.cpLine != nullptr ? 0 : 1234);
        EXPECT_EQ(Lines.Lines().size(), C.cpLine != nullptr ? 1u : 0u);
        if (C.cpLine != nullptr)
        {
            EXPECT_EQ(Lines.Count(' ', C.cpLine), 1u);
        }
    }
    // The last row leaves the engine in ENGINE_STOP_REQUESTED with no thread behind it, so it is
    // set back to stopped before it is destroyed.
    E.SetState(ENGINE_STOPPED);
}

TEST(TarvanelEngineState, SetStateReturnsTheOldState)
{
    clTestEngine E;
    // Each call returns the state the one before it left, so the two returned values also prove
    // that both changes were stored.
    EXPECT_EQ(E.SetState(ENGINE_IDLE), ENGINE_STOPPED);
    EXPECT_EQ(E.SetState(ENGINE_STOPPED), ENGINE_IDLE);
    EXPECT_EQ(E.GetState(), ENGINE_STOPPED);
}
