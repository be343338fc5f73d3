#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/FrontPanelSupport.h"

namespace
{

using StringList = std::vector<std::string>;

// A recording engine over an element of its own, initialised on "null".
struct clRecordedEngine
{
    clRecordedEngine() : Element("engine"), Engine(&Element)
    {
        Engine.Initialize(clString("null"), false);
        Engine.ClearCalls();
    }
    clXmlElement Element;
    clRecordingEngine Engine;
};

}  // namespace

TEST(RecordingEngine, WritesDownOutsideCallsInOrderAndRunsTheEngine)
{
    clRecordedEngine R;
    R.Engine.SetFilter(24);
    R.Engine.SetOversampling(22, 23);
    R.Engine.SetVolume(-20.5, true, false);
    R.Engine.SetDisplayMode(int32_t(4));
    const double dGains[] = {-1.5, 0.0};
    R.Engine.SetChannelGains(dGains, 2, true);
    R.Engine.SetTransportAny(nullptr);
    R.Engine.SetMeterMode(uint8_t(2));
    bool bInverted = false;
    const double dVolume = R.Engine.GetVolume(&bInverted);

    // The engine ran each command (its own calls among them not written down).
    EXPECT_EQ(R.Engine.GetFilter(), 24);
    EXPECT_EQ(R.Engine.GetDisplayMode(), 1);
    EXPECT_EQ(dVolume, -20.5);
    EXPECT_TRUE(bInverted);
    EXPECT_EQ(R.Engine.Calls(),
              (StringList{"SetFilter(24)", "SetOversampling(22, 23)", "SetVolume(-20.5, true, false)",
                          "SetDisplayMode(4)", "SetChannelGains([-1.5, 0], 2, true)", "SetTransportAny(null)",
                          "SetMeterMode(2)", "GetVolume()", "GetFilter()", "GetDisplayMode()"}));
    EXPECT_EQ(R.Engine.CallsOf("SetFilter"), StringList{"SetFilter(24)"});
    R.Engine.ClearCalls();
    EXPECT_TRUE(R.Engine.Calls().empty());
}

TEST(RecordingEngine, AnswersSkipsAndRefusalsInsteadOfTheEngine)
{
    clRecordedEngine R;
    R.Engine.Answer("CanRatePCM", false);
    R.Engine.Answer("GetBaseRate", uint32_t(44100));
    R.Engine.Answer("GetTransportName", clString("answered"));
    R.Engine.Skip("SetDither");
    R.Engine.Refuse("SetBits", "clTarvanelEngine::SetBits(): not in stopped state");

    EXPECT_FALSE(R.Engine.CanRatePCM(48000, 6));  // the engine says true without a source
    EXPECT_EQ(R.Engine.GetBaseRate(), 44100u);
    EXPECT_STREQ(R.Engine.GetTransportName().c_str(), "answered");
    R.Engine.SetDither(7);
    EXPECT_EQ(R.Engine.GetDither(), 5);  // not stored
    try
    {
        R.Engine.SetBits(16);
        ADD_FAILURE() << "no refusal";
    }
    catch (const clXTarvanelEngine &X)
    {
        EXPECT_STREQ(X.what(), "clTarvanelEngine::SetBits(): not in stopped state");
    }
    // An answered splice list is copied out.
    std::deque<clSplice> Answered(1);
    Answered[0].path = "/out/01.flac";
    R.Engine.Answer("WriterGetSplices", Answered);
    std::deque<clSplice> Splices;
    EXPECT_EQ(R.Engine.WriterGetSplices(Splices).size(), 1u);
    EXPECT_STREQ(Splices[0].path.c_str(), "/out/01.flac");

    EXPECT_EQ(R.Engine.Calls(),
              (StringList{"CanRatePCM(48000, 6)", "GetBaseRate()", "GetTransportName()", "SetDither(7)", "GetDither()",
                          "SetBits(16)", "WriterGetSplices()"}));

    R.Engine.RunEngine("CanRatePCM");
    EXPECT_TRUE(R.Engine.CanRatePCM(48000, 6));
}

TEST(RecordingEngine, FedStatusRecordsComeFirstOnePerCall)
{
    clRecordedEngine R;
    clEngineStatus First{};
    First.state = ENGINE_PLAYING;
    First.track = 3;
    clEngineStatus Second = First;
    Second.track = 4;
    R.Engine.FeedStatus(First);
    R.Engine.FeedStatus(Second);

    clEngineStatus Copy{};
    R.Engine.GetStatus(&Copy);
    EXPECT_EQ(Copy.track, 3);
    R.Engine.GetStatus(&Copy);
    EXPECT_EQ(Copy.track, 4);
    R.Engine.GetStatus(&Copy);  // the engine's own: stopped, nothing played
    EXPECT_EQ(Copy.state, ENGINE_STOPPED);
    EXPECT_EQ(Copy.track, 0);
}

TEST(RecordingEngine, CallsFromAnotherThreadAreNotWrittenDown)
{
    clRecordedEngine R;
    std::thread Other([&R] { R.Engine.SetRepeat(2); });
    Other.join();
    EXPECT_EQ(R.Engine.GetRepeat(), 2);
    EXPECT_EQ(R.Engine.Calls(), StringList{"GetRepeat()"});
}
