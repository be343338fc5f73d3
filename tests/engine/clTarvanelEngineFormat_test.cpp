// Output rate, word length and mode on null back-ends, the automatic PCM/SDM
// switch that follows the source, and the play-time and meter queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clDateTime.h"
#include "tests/engine/EngineTestSupport.h"

namespace
{
// A null back-end that may refuse 1-bit output and counts its stops.
class clFormatBackend : public clNullEngine
{
public:
    // bSdm only sets the starting capability. Tests flip bSdmCapable later to make the same
    // back-end refuse or accept 1-bit output between calls.
    explicit clFormatBackend(bool bSdm = true) : bSdmCapable(bSdm) {}
    bool bSdmCapable;
    int iStops = 0;
    bool SupportsSDM() override { return bSdmCapable; }
    // A refused request is turned into a request for PCM instead of an error, so the caller learns
    // of the refusal from the returned state. This is how mode 3 ends up in force as mode 2 when
    // the null back-end has no SDM.
    bool SetSDM(bool bEnable) override { return clNullEngine::SetSDM(bEnable && bSdmCapable); }
    // Counts before forwarding, so the tests can tell which of the two back-ends an automatic
    // switch stopped, and how often.
    void Stop() override
    {
        iStops++;
        clNullEngine::Stop();
    }
};

// A source whose current track has a given rate, 1-bit or PCM.
class clFormatTransport : public clOneBitTransport
{
public:
    // bOneBit belongs to the base class, so it has to be assigned in the body; a member
    // initialiser list can only set this class's own members and its bases.
    clFormatTransport(bool bSdm, uint32_t uTrackRate) : uRate(uTrackRate) { bOneBit = bSdm; }
    uint32_t uRate;
    uint32_t GetNativeRate() override { return uRate; }
};

// Makes inherited engine state public so that tests can preset it and read it back, and keeps
// typed pointers to both back-ends. Tests call Start() for an initialised engine, or leave it out
// to see how the engine answers before initialisation.
class clFormatEngine : public clTestEngine
{
public:
    using clTarvanelEngine::bMatrix;
    using clTarvanelEngine::iMeterMode;
    using clTarvanelEngine::lBlockBytes;
    using clTarvanelEngine::lBlockFrames;
    using clTarvanelEngine::lIdleTimeLeftUs;
    using clTarvanelEngine::PlayEnd;
    using clTarvanelEngine::PlayStart;
    using clTarvanelEngine::uBaseRate;
    using clTarvanelEngine::uRequestedRate;

    // These are typed as clFormatBackend to reach bSdmCapable and iStops, which the engine's own
    // clAudioEngine pointer does not offer. This class does not delete them.
    clFormatBackend *pNormal = nullptr;
    clFormatBackend *pNull = nullptr;

    // Both back-ends initialised with their rate tables, the normal one active.
    void Start(bool bNormalSdm = true, bool bNullSdm = true)
    {
        pNormal = new clFormatBackend(bNormalSdm);
        pNull = new clFormatBackend(bNullSdm);
        for (clFormatBackend *pBackend : {pNormal, pNull})
            pBackend->Initialize(clString("default"), 2, 0, 0, nullptr);
        // The order of the arguments matters: the first back-end is the active one after
        // initialisation, the second is the one that mode bit 1 selects.
        InitializeWith(pNormal, pNull);
    }
    // Tests declare their transports after the engine, so those are gone by the time it is
    // destroyed. Clearing the pointer here, before the base destructor runs, keeps that destructor
    // from seeing a dangling one, and the state is put back to stopped because several tests leave
    // it elsewhere.
    ~clFormatEngine() override
    {
        Transport = nullptr;
        SetState(ENGINE_STOPPED);
    }
};

// Compares whole lines, so a longer line that merely includes the text does not count.
bool Contains(const std::vector<std::string> &vecLines, const std::string &strLine)
{
    return std::find(vecLines.begin(), vecLines.end(), strLine) != vecLines.end();
}
}  // namespace

TEST(EngineFormat, RequestedRateReachesTheDevice)
{
    auto E = std::make_unique<clFormatEngine>();
    {
        EngineLog Lines;
        E->SetSampleRate(96000);  // before the initialisation: nothing
        EXPECT_EQ(E->GetRequestedRate(), 0u);
        EXPECT_TRUE(Lines.Lines().empty());
        EXPECT_EQ(E->GetSampleRate(), 0u);
        EXPECT_EQ(E->GetChannels(), 0u);
    }
    E->Start();
    EXPECT_EQ(E->GetChannels(), 2u);
    {
        EngineLog Lines;
        E->SetSampleRate(96000);
        EXPECT_EQ(E->GetRequestedRate(), 96000u);
        EXPECT_EQ(E->GetSampleRate(), 96000u);
        EXPECT_EQ(Lines.Count(' ', "Requested output rate: 96000"), 1u);
        // Zero drops the request but does not touch the device: the requested rate reads 0 while
        // the device stays at the 96000 set before.
        E->SetSampleRate(0);
        EXPECT_EQ(E->GetRequestedRate(), 0u);
        EXPECT_EQ(E->GetSampleRate(), 96000u);
        EXPECT_EQ(Lines.Count(' ', "Automatic output rate switching enabled"), 1u);
    }
    // Gives the refusals below a value of their own to preserve. Had a refused 96000 been stored,
    // the 88200 check would show it.
    E->SetSampleRate(88200);
    for (EngineState eState : {ENGINE_PAUSED, ENGINE_PLAYING, ENGINE_IDLE})
    {
        E->SetState(eState);
        EXPECT_EQ(EngineErrorText([&] { E->SetSampleRate(96000); }), "clTarvanelEngine::SetSampleRate(): not in stopped state");
        EXPECT_EQ(E->GetRequestedRate(), 88200u);
    }
    E->SetState(ENGINE_STOPPED);

    // A rate the device does not list: refused behind the prefix, yet stored
    // and logged.
    {
        EngineLog Lines;
        // Two prefixes appear because the back-end's error already carries its own and the engine
        // puts one more in front. The request is recorded before the back-end is asked, so it
        // reads 12345 afterwards while the device keeps 88200.
        EXPECT_EQ(EngineErrorText([&] { E->SetSampleRate(12345); }),
                  "clTarvanelEngine::SetSampleRate(): clAudioEngine::SetSampleRate(): requested rate not available");
        EXPECT_EQ(E->GetRequestedRate(), 12345u);
        EXPECT_EQ(E->GetSampleRate(), 88200u);
        EXPECT_EQ(Lines.Count(' ', "Requested output rate: 12345"), 1u);
    }

    // The automatic switch clears the request and then ignores new ones.
    {
        EngineLog Lines;
        // With a capable back-end the call returns the new setting: true here, false when it is
        // switched off below.
        EXPECT_TRUE(E->SetAutoSDM(true));
        EXPECT_TRUE(E->GetAutoSDM());
        EXPECT_EQ(E->GetRequestedRate(), 0u);
        EXPECT_EQ(Lines.Count(' ', "AutoSDM enabled"), 1u);
        // Empties the log so that the check below sees only what the ignored SetSampleRate call
        // writes, which is nothing.
        Lines.Clear();
        E->SetSampleRate(352800);
        EXPECT_EQ(E->GetRequestedRate(), 0u);
        EXPECT_EQ(E->GetSampleRate(), 88200u);
        EXPECT_TRUE(Lines.Lines().empty());
        EXPECT_FALSE(E->SetAutoSDM(false));
        EXPECT_EQ(Lines.Count(' ', "AutoSDM disabled"), 1u);
    }
}

TEST(EngineFormat, WordLengthGoesToTheBackend)
{
    auto E = std::make_unique<clFormatEngine>();
    EXPECT_EQ(EngineErrorText([&] { E->GetBits(); }), "clTarvanelEngine::GetBits(): AEngine == NULL");
    // Setting the word length before initialisation passes quietly, whereas reading it throws,
    // since there is no back-end to ask.
    EXPECT_EQ(EngineErrorText([&] { E->SetBits(24); }), "");
    E->Start();
    // The rows run in order on one engine, so each refusal is judged against the row before it. 33
    // is refused and leaves the 24 of the first row; 0 is accepted and puts 32 in force, though
    // the log shows the 0 as given.
    const struct
    {
        uint32_t uBits;
        const char *cpError;
        uint32_t uInForce;
        const char *cpLine;
    } Cases[] = {{24, "", 24, "Set bits: 24"},
                 {33, "clTarvanelEngine::SetBits(): clAudioEngine::SetBits(): uNewBits > 32", 24, nullptr},
                 {16, "", 16, "Set bits: 16"},
                 {0, "", 32, "Set bits: 0"}};
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.uBits);
        EngineLog Lines;
        EXPECT_EQ(EngineErrorText([&] { E->SetBits(Case.uBits); }), Case.cpError);
        EXPECT_EQ(E->GetBits(), Case.uInForce);
        // A refused word length leaves no ordinary log line, unlike a refused sample rate, which
        // is logged before the device turns it down.
        EXPECT_EQ(Lines.Texts(' ').size(), Case.cpLine != nullptr ? 1u : 0u);
        if (Case.cpLine != nullptr)
        {
            EXPECT_EQ(Lines.Count(' ', Case.cpLine), 1u);
        }
    }
    // The 32 checked below is what the last row's 0 put in force.
    E->SetState(ENGINE_PAUSED);
    EXPECT_EQ(EngineErrorText([&] { E->SetBits(24); }), "clTarvanelEngine::SetBits(): not in stopped state");
    EXPECT_EQ(E->GetBits(), 32u);
}

TEST(EngineFormat, AutoSdmNeedsABackendThatTakesIt)
{
    auto E = std::make_unique<clFormatEngine>();
    EXPECT_EQ(EngineErrorText([&] { E->SetAutoSDM(true); }), "clTarvanelEngine::SetAutoSDM(): AEngine == NULL");
    E->Start(false, false);
    // Both fields are written directly because SetAutoSDM has no effect with a back-end that takes
    // no SDM, which is what this test shows.
    E->bAutoSDM = true;
    E->uRequestedRate = 96000;
    EngineLog Lines;
    // The result is false although the flag stays true, so with such a back-end the return value
    // must not be read as the current setting.
    EXPECT_FALSE(E->SetAutoSDM(false));
    EXPECT_TRUE(E->GetAutoSDM());
    EXPECT_EQ(E->GetRequestedRate(), 96000u);
    EXPECT_TRUE(Lines.Lines().empty());
}

TEST(EngineFormat, ModeBitsChooseTheBackendAndAskForSdm)
{
    // Bit 0 asks for SDM and bit 1 picks the null back-end; higher bits are dropped. 0xFD has bit
    // 0 set and bit 1 clear, so it acts as mode 1. In the fifth row bit 0 is asked for but
    // refused, which turns 3 into 2.
    const struct
    {
        uint32_t uMode;
        bool bNullSdm;
        uint32_t uInForce;
        const char *cpBackend;
        const char *cpKind;
    } Cases[] = {
        {0, true, 0, "Audio engine is normal", "Audio engine PCM mode enabled"},
        {1, true, 1, "Audio engine is normal", "Audio engine SDM mode enabled"},
        {2, true, 2, "Audio engine is null output", "Audio engine PCM mode enabled"},
        {3, true, 3, "Audio engine is null output", "Audio engine SDM mode enabled"},
        {3, false, 2, "Audio engine is null output", "Audio engine PCM mode enabled"},
        {0xFD, true, 1, "Audio engine is normal", "Audio engine SDM mode enabled"},
    };
    auto E = std::make_unique<clFormatEngine>();
    E->Start();
    // A 1-bit source enters the chain converted for PCM output only.
    clFormatTransport Track(true, 2822400);
    E->Transport = &Track;
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(std::to_string(Case.uMode) + (Case.bNullSdm ? "" : ", null back-end without SDM"));
        E->pNull->bSdmCapable = Case.bNullSdm;
        // Presets values that SetMode must overwrite. Without them, a row could pass on the
        // results of the row before.
        E->uBaseRate = 1;
        E->lBlockBytes = E->lBlockFrames = E->lTailFramesLeft = E->lIdleTimeLeftUs = 5;
        EngineLog Lines;
        EXPECT_EQ(E->SetMode(Case.uMode), (Case.uInForce & 1) != 0);
        EXPECT_EQ(E->GetMode(), Case.uInForce);
        EXPECT_EQ(E->GetSDM(), (Case.uInForce & 1) != 0);
        EXPECT_EQ(E->AEngine, (Case.uInForce & 2) != 0 ? static_cast<clAudioEngine *>(E->pNull)
                                                         : static_cast<clAudioEngine *>(E->pNormal));
        // The base rate is the source's own 2822400 when the output is 1-bit, and a sixteenth of
        // it, 176400, when the output is PCM.
        EXPECT_EQ(E->GetBaseRate(), (Case.uInForce & 1) != 0 ? 2822400u : 176400u);
        EXPECT_EQ(E->lBlockBytes + E->lBlockFrames + E->lTailFramesLeft + E->lIdleTimeLeftUs, 0);
        const std::vector<std::string> vecLines = Lines.Texts(' ');
        // Guards front() and back() below. The back-end line has to come first and the PCM or SDM
        // line last; other lines may stand between them.
        ASSERT_GE(vecLines.size(), 2u);
        EXPECT_EQ(vecLines.front(), Case.cpBackend);
        EXPECT_EQ(vecLines.back(), Case.cpKind);
    }
}

TEST(EngineFormat, ModeRefusals)
{
    auto E = std::make_unique<clFormatEngine>();
    EXPECT_EQ(EngineErrorText([&] { E->SetMode(1); }), "clTarvanelEngine::SetMode(): AEngine == NULL");
    E->Start();
    // Starts from mode 2 so that the refused request for mode 1 would show in both bits if any of
    // it were applied.
    E->SetMode(2);
    for (EngineState eState : {ENGINE_PAUSED, ENGINE_PLAYING, ENGINE_STOP_REQUESTED, ENGINE_IDLE, ENGINE_FAILED})
    {
        SCOPED_TRACE(eState);
        E->SetState(eState);
        EXPECT_EQ(EngineErrorText([&] { E->SetMode(1); }), "clTarvanelEngine::SetMode(): not in stopped state");
        EXPECT_EQ(E->GetMode(), 2u);
    }
}

TEST(EngineFormat, GuardedGettersAndTheWholeOneBitChain)
{
    auto E = std::make_unique<clFormatEngine>();
    EXPECT_EQ(EngineErrorText([&] { E->GetMode(); }), "clTarvanelEngine::GetMode(): AEngine == NULL");
    EXPECT_EQ(EngineErrorText([&] { E->GetSDM(); }), "clTarvanelEngine::GetSDM(): AEngine == NULL");
    // FullSDM looks for the transport before the back-end. With both missing the error names
    // Transport, and once a source is set it names AEngine.
    EXPECT_EQ(EngineErrorText([&] { E->FullSDM(); }), "clTarvanelEngine::FullSDM(): Transport == NULL");
    clFormatTransport Track(true, 2822400);
    E->Transport = &Track;
    EXPECT_EQ(EngineErrorText([&] { E->FullSDM(); }), "clTarvanelEngine::FullSDM(): AEngine == NULL");

    E->Start();
    for (int iCase = 0; iCase < 8; iCase++)
    {
        // The three low bits of iCase run through the eight combinations. Just one of them, iCase
        // 3 with source and output 1-bit and no matrix, makes the chain fully 1-bit.
        const bool bSource = (iCase & 1) != 0, bOutput = (iCase & 2) != 0, bMatrix = (iCase & 4) != 0;
        SCOPED_TRACE(iCase);
        Track.bOneBit = bSource;
        E->pNormal->SetSDM(bOutput);
        E->bMatrix = bMatrix;
        EXPECT_EQ(E->FullSDM(), bSource && bOutput && !bMatrix);
    }
}

TEST(EngineFormat, IsModeSdmAsksTheSourceAndTheBackend)
{
    auto E = std::make_unique<clFormatEngine>();
    EXPECT_EQ(EngineErrorText([&] { E->IsModeSDM(); }), "clTarvanelEngine::IsModeSDM(): not initialized");
    E->Start();
    // Initialisation is checked before the source, so this message appears only once Start() has
    // run.
    EXPECT_EQ(EngineErrorText([&] { E->IsModeSDM(); }), "clTarvanelEngine::IsModeSDM(): Transport == NULL");
    clFormatTransport Track(true, 2822400);
    E->Transport = &Track;
    for (int iCase = 0; iCase < 4; iCase++)
    {
        SCOPED_TRACE(iCase);
        Track.bOneBit = (iCase & 1) != 0;
        // Bit 0 sets the source, bit 1 the capability of the active back-end. The null back-end
        // stays capable throughout, so iCase 1 also shows that the idle back-end is not consulted.
        E->pNormal->bSdmCapable = (iCase & 2) != 0;
        EXPECT_EQ(E->IsModeSDM(), iCase == 3);
    }
    // The engine mutex is free again afterwards.
    EXPECT_TRUE(E->EngineMutex.TryLock());
    // The TryLock above took the mutex, so it has to be given back before the engine is used or
    // destroyed.
    E->EngineMutex.Unlock();
}

TEST(EngineFormat, AutomaticSwitchFollowsTheSource)
{
    auto E = std::make_unique<clFormatEngine>();
    clFormatTransport OneBit(true, 2822400), Pcm(false, 44100);
    // The source is set before Start() so that the missing initialisation alone makes the call
    // below do nothing.
    E->Transport = &OneBit;
    E->SetMode();  // not initialised: nothing

    E->Start();
    // Null output carries over; SDM follows the 1-bit source.
    E->SetMode(2);
    {
        EngineLog Lines;
        E->SetMode();
        // Bit 1 is kept from mode 2 and bit 0 comes from the source, which gives 3.
        EXPECT_EQ(E->GetMode(), 3u);
        EXPECT_EQ(E->pNull->iStops, 1);
        // The switch stops the back-end that is active, once. The explicit SetMode(2) before it
        // did not stop the normal one either.
        EXPECT_EQ(E->pNormal->iStops, 0);
        const std::vector<std::string> vecLines = Lines.Texts(' ');
        EXPECT_TRUE(Contains(vecLines, "Audio engine is null output"));
        EXPECT_TRUE(Contains(vecLines, "Audio engine SDM mode enabled"));
        EXPECT_EQ(vecLines.back(), "Auto-switch to SDM mode");
        EXPECT_EQ(E->GetBaseRate(), 2822400u);
    }
    // A device in SDM mode and a PCM track after the 1-bit one.
    E->SetMode(1);
    E->Transport = &Pcm;
    {
        EngineLog Lines;
        E->SetMode();
        EXPECT_EQ(E->GetMode(), 0u);
        EXPECT_EQ(E->pNormal->iStops, 1);
        const std::vector<std::string> vecLines = Lines.Texts(' ');
        ASSERT_GE(vecLines.size(), 2u);
        // The mode's own lines come first and the line about the automatic switch follows, so the
        // latter is written once the new mode is in force.
        EXPECT_EQ(vecLines[vecLines.size() - 2], "Audio engine PCM mode enabled");
        EXPECT_EQ(vecLines.back(), "Auto-switch to PCM mode");
        EXPECT_EQ(E->GetBaseRate(), 44100u);
    }
    // Nothing to switch: the mode already fits, the back-end takes no SDM, or
    // there is no source.
    const std::function<void()> Unchanged[] = {
        [&] {},
        [&] {
            E->Transport = &OneBit;
            E->pNormal->bSdmCapable = false;
        },
        [&] { E->Transport = nullptr; },
    };
    // The steps build on each other: the first keeps the PCM source in mode 0, the second brings
    // back the 1-bit source on an incapable back-end, and the third also takes the source away.
    // The stop count stays at the 1 left by the switch above.
    for (size_t i = 0; i < std::size(Unchanged); i++)
    {
        SCOPED_TRACE(i);
        Unchanged[i]();
        EngineLog Lines;
        E->SetMode();
        EXPECT_EQ(E->GetMode(), 0u);
        EXPECT_EQ(E->pNormal->iStops, 1);
        EXPECT_TRUE(Lines.Lines().empty());
    }
}

TEST(EngineFormat, PlayTimeCountsFromTheLatestStart)
{
    auto E = std::make_unique<clFormatEngine>();
    // In the engine's starting state the play time is the fixed span from start to end, here 102.5
    // - 100 = 2.5 seconds.
    E->PlayStart = clDateTime(100.0);
    E->PlayEnd = clDateTime(102.5);
    EXPECT_DOUBLE_EQ(E->GetPlayTime(), 2.5);
    // PlayEnd keeps its old 102.5, so the states below pass only if the time is counted up to now
    // instead of up to that stale end.
    E->PlayStart = clDateTime(GetTickSeconds() - 3.0);
    for (EngineState eState : {ENGINE_PLAYING, ENGINE_PAUSED, ENGINE_IDLE})
    {
        SCOPED_TRACE(eState);
        E->SetState(eState);
        // Read once so that both bounds judge the same value. The upper bound leaves a second for
        // a slow run.
        const double dSeconds = E->GetPlayTime();
        EXPECT_GE(dSeconds, 3.0);
        EXPECT_LT(dSeconds, 4.0);
    }
}

TEST(EngineFormat, MeterModeResetsEveryMeterAtOnce)
{
    auto E = std::make_unique<clFormatEngine>();
    for (auto &Channel : E->Meters)
        for (double &dMeter : Channel)
            dMeter = -3.0;
    // Unlike rate, word length and mode, the meter mode may change while playing. No audio is
    // processed here, so the reset has to come from the call itself.
    E->SetState(ENGINE_PLAYING);
    E->SetMeterMode(1);
    EXPECT_EQ(E->iMeterMode, 1);
    for (const auto &Channel : E->Meters)
        for (double dMeter : Channel)
            ASSERT_EQ(dMeter, -386.0);
}
