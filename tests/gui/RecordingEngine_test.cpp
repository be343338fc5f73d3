/*
 * Drives the recording engine from the test thread and compares its call lists, answers and fed
 * records with exact values. Each test takes the engine from sharedEngine(true) and relies on it
 * holding nothing from an earlier test. Getters called inside expectations are written down too,
 * so moving one changes the expected lists.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/FrontPanelSupport.h"

namespace
{

using StringList = std::vector<std::string>;

}  // namespace

TEST(RecordingEngine, WritesDownOutsideCallsInOrderAndRunsTheEngine)
{
    clRecordingEngine &E = sharedEngine(true);
    E.SetFilter(24);
    E.SetOversampling(22, 23);
    E.SetVolume(-20.5, true, false);
    E.SetDisplayMode(int32_t(4));
    const double dGains[] = {-1.5, 0.0};
    E.SetChannelGains(dGains, 2, true);
    E.SetTransportAny(nullptr);
    E.SetMeterMode(uint8_t(2));
    bool bInverted = false;
    const double dVolume = E.GetVolume(&bInverted);

    // The engine ran each command (its own calls among them not written down).
    EXPECT_EQ(E.GetFilter(), 24);
    // The call list keeps the 4 as passed, although the engine reports 1 afterwards.
    EXPECT_EQ(E.GetDisplayMode(), 1);
    EXPECT_EQ(dVolume, -20.5);
    EXPECT_TRUE(bInverted);
    // GetFilter() and GetDisplayMode() stand last because the expectations above called them.
    EXPECT_EQ(E.Calls(),
              (StringList{"SetFilter(24)", "SetOversampling(22, 23)", "SetVolume(-20.5, true, false)",
                          "SetDisplayMode(4)", "SetChannelGains([-1.5, 0], 2, true)", "SetTransportAny(null)",
                          "SetMeterMode(2)", "GetVolume()", "GetFilter()", "GetDisplayMode()"}));
    EXPECT_EQ(E.CallsOf("SetFilter"), StringList{"SetFilter(24)"});
    E.ClearCalls();
    EXPECT_TRUE(E.Calls().empty());
}

TEST(RecordingEngine, AnswersSkipsAndRefusalsInsteadOfTheEngine)
{
    clRecordingEngine &E = sharedEngine(true);
    E.Answer("CanRatePCM", false);
    // The stored type must be exactly the command's result type, as std::any_cast does not
    // convert: a plain 44100 would be an int and throw std::bad_any_cast.
    E.Answer("GetBaseRate", uint32_t(44100));
    E.Answer("GetTransportName", clString("answered"));
    const int32_t iDither = E.GetDither();
    E.Skip("SetDither");
    E.Refuse("SetBits", "clTarvanelEngine::SetBits(): not in stopped state");

    EXPECT_FALSE(E.CanRatePCM(48000, 6));  // the engine says true without a source
    EXPECT_EQ(E.GetBaseRate(), 44100u);
    EXPECT_STREQ(E.GetTransportName().c_str(), "answered");
    E.SetDither(7);
    // Only SetDither is skipped; GetDither still runs the engine's.
    EXPECT_EQ(E.GetDither(), iDither);  // not stored
    try
    {
        // The call is written down before the refusal is thrown, so SetBits(16) appears in the
        // list below.
        E.SetBits(16);
        ADD_FAILURE() << "no refusal";
    }
    catch (const clXTarvanelEngine &X)
    {
        EXPECT_STREQ(X.what(), "clTarvanelEngine::SetBits(): not in stopped state");
    }
    // An answered splice list is copied out.
    std::deque<clSplice> Answered(1);
    Answered[0].path = "/out/01.flac";
    E.Answer("WriterGetSplices", Answered);
    std::deque<clSplice> Splices;
    EXPECT_EQ(E.WriterGetSplices(Splices).size(), 1u);
    EXPECT_STREQ(Splices[0].path.c_str(), "/out/01.flac");

    EXPECT_EQ(E.Calls(),
              (StringList{"GetDither()", "CanRatePCM(48000, 6)", "GetBaseRate()", "GetTransportName()", "SetDither(7)",
                          "GetDither()", "SetBits(16)", "WriterGetSplices()"}));

    // The call answered with false above now reaches the engine again.
    E.RunEngine("CanRatePCM");
    EXPECT_TRUE(E.CanRatePCM(48000, 6));
}

TEST(RecordingEngine, FedStatusRecordsComeFirstOnePerCall)
{
    clRecordingEngine &E = sharedEngine(true);
    clEngineStatus First{};
    First.state = ENGINE_PLAYING;
    First.track = 3;
    clEngineStatus Second = First;
    Second.track = 4;
    E.FeedStatus(First);
    E.FeedStatus(Second);

    clEngineStatus Copy{};
    E.GetStatus(&Copy);
    EXPECT_EQ(Copy.track, 3);
    E.GetStatus(&Copy);
    EXPECT_EQ(Copy.track, 4);
    E.GetStatus(&Copy);  // the engine's own: stopped
    EXPECT_EQ(Copy.state, ENGINE_STOPPED);
}

TEST(RecordingEngine, CallsFromAnotherThreadAreNotWrittenDown)
{
    clRecordingEngine &E = sharedEngine(true);
    // The engine's SetRepeat still runs here, so 2 is read back below. Joining first orders that
    // write before the read.
    std::thread Other([&E] { E.SetRepeat(2); });
    Other.join();
    EXPECT_EQ(E.GetRepeat(), 2);
    EXPECT_EQ(E.Calls(), StringList{"GetRepeat()"});
}
