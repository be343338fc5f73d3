// The status record the playback thread publishes, the idle tail's length
// and the idle request, over a source whose position and tags the test sets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"

namespace
{
// One track of a three-track list with the position, length and tags given.
class clUpkeepSource : public clOneBitTransport
{
public:
    // Plain fields that a test changes between two calls of UpdateStatus, in place of a source
    // that really advances.
    double dPosition = 0.0;
    double dLength = 200.0;
    double dFollowing = 0.0;  // length of the tracks after this one
    std::string strArtist, strAlbum, strName;
    bool bTransient = false;

    bool IsEmpty() override { return false; }
    uint32_t GetFirstTrack() override { return 1; }
    // The current track is fixed at 2 of 3, so a mix-up of the current and the last track shows in
    // the record.
    uint32_t GetLastTrack() override { return 3; }
    uint32_t GetCurrentTrack() override { return 2; }
    bool IsTransient() override { return bTransient; }
    double GetPosition() override { return dPosition; }
    double GetLength() override { return dLength; }
    // Built on the inherited remaining time of this track. At 125.75 of 190.5 s with 300 s
    // following it gives 64.75 + 300 = 364.75.
    double GetTotalRemaining() override { return GetRemaining() + dFollowing; }
    const char *GetArtist() override { return strArtist.c_str(); }
    const char *GetAlbum() override { return strAlbum.c_str(); }
    const char *GetName() override { return strName.c_str(); }
};

// Every publication: the record and its text.
class clUpkeepEngine : public clIdleThreadEngine
{
public:
    using clIdleThreadEngine::clIdleThreadEngine;
    using clTarvanelEngine::bIdle;
    using clTarvanelEngine::bTailTimed;
    using clTarvanelEngine::dBufferTime;
    using clTarvanelEngine::iBufferTimeUs;
    using clTarvanelEngine::iDisplayMode;
    using clTarvanelEngine::iIdleMarginUs;
    using clTarvanelEngine::iMeterMode;
    using clTarvanelEngine::iWriterType;
    using clTarvanelEngine::lLatencyIn;
    using clTarvanelEngine::lLongestFilter;
    using clTarvanelEngine::UpdateStatus;

    // Record and text are copies taken at the call, so later changes of the engine or the source
    // do not alter what was published.
    struct Publication
    {
        clEngineStatus Record;
        std::string strText;
    };
    std::vector<Publication> vecPublished;

    void SetStatus(const clEngineStatus &NewStatus, const char *cpText) override
    {
        // A null text is stored as "(none)", which keeps it apart from an empty one. A source
        // without tags publishes the empty text, a stopped engine none at all.
        vecPublished.push_back({NewStatus, cpText != nullptr ? cpText : "(none)"});
        // The base class still gets the call, because tests also read the engine's own store
        // through GetStatusText and GetStatus.
        clTarvanelEngine::SetStatus(NewStatus, cpText);
    }
};

struct StatusUpkeep : public ::testing::Test
{
    // Declared before the engine and so destroyed after it, since the engine holds a plain pointer
    // to it.
    clUpkeepSource Source;
    std::unique_ptr<clUpkeepEngine> upEngine = std::make_unique<clUpkeepEngine>();

    void SetUp() override
    {
        // Source and rate are put in place directly and the engine is not initialised; a test that
        // gives commands does that itself.
        upEngine->Transport = &Source;
        upEngine->uBaseRate = 44100;
    }
    size_t Published() const { return upEngine->vecPublished.size(); }
    // Needs at least one publication. The reference is valid until the next one, which may move
    // the vector's storage.
    const clEngineStatus &Last() const { return upEngine->vecPublished.back().Record; }
};
}  // namespace

// Stopped, stop requested and idle: a record of zeros but for the state and
// the track changes, without text, on every call.
TEST_F(StatusUpkeep, StateWithoutPlaybackPublishesTheZeroRecordEveryTime)
{
    // These values are all different from zero, so any of them leaking into the record would break
    // the comparison below.
    upEngine->iTrackChanges = 7;
    upEngine->iClipCount = 3;
    upEngine->Meters[0][0] = -1.0;
    Source.dPosition = 12.0;
    // The stop request comes twice in a row, to show that an unchanged state does not hold the
    // record back.
    for (const EngineState eState : {ENGINE_STOP_REQUESTED, ENGINE_STOP_REQUESTED, ENGINE_STOPPED, ENGINE_IDLE})
    {
        SCOPED_TRACE(eState);
        const size_t sizeBefore = Published();
        upEngine->UpdateStatus(eState);
        ASSERT_EQ(Published(), sizeBefore + 1);
        // Zeroed as a whole and compared as bytes, so a field that is not set here is checked too.
        clEngineStatus Expected{};
        Expected.state = eState;
        Expected.trackChanges = 7;
        EXPECT_EQ(std::memcmp(&Last(), &Expected, sizeof(Expected)), 0);
        EXPECT_EQ(upEngine->vecPublished.back().strText, "(none)");
    }
    // After it, the same second in the playing state publishes again.
    upEngine->UpdateStatus(ENGINE_PLAYING);
    // Four from the loop and one from the playing state.
    EXPECT_EQ(Published(), 5u);
}

// Without meters: once per heard second and at every change of state; with
// meters: every call.
TEST_F(StatusUpkeep, PublishesOncePerHeardSecondUnlessMetering)
{
    // The heard second decides, not the one read: 10.2, 10.5 and 10.9 are all heard in second 9,
    // and 11.2 is the first in second 10. A change of state publishes within the same second, as
    // at 11.2 and 11.6.
    const struct
    {
        EngineState eState;
        double dPosition;  // heard 1 s earlier (the buffer time)
        bool bPublished;
    } Steps[] = {
        {ENGINE_PLAYING, 10.2, true},  {ENGINE_PLAYING, 10.5, false}, {ENGINE_PLAYING, 10.9, false},
        {ENGINE_PLAYING, 11.2, true},  {ENGINE_PAUSED, 11.2, true},   {ENGINE_PAUSED, 11.6, false},
        {ENGINE_PLAYING, 11.6, true},  {ENGINE_PLAYING, 70.5, true},  {ENGINE_FAILED, 70.5, true},
        {ENGINE_FAILED, 70.6, false},
    };
    for (const auto &Step : Steps)
    {
        SCOPED_TRACE(Step.dPosition);
        const size_t sizeBefore = Published();
        Source.dPosition = Step.dPosition;
        upEngine->UpdateStatus(Step.eState);
        EXPECT_EQ(Published(), sizeBefore + (Step.bPublished ? 1 : 0));
    }
    const size_t sizeBefore = Published();
    // State and position stay as they were, so without the meters none of these three calls would
    // publish.
    upEngine->iMeterMode = 1;
    for (int i = 0; i < 3; i++)
        upEngine->UpdateStatus(ENGINE_FAILED);
    EXPECT_EQ(Published(), sizeBefore + 3);
}

TEST_F(StatusUpkeep, RecordOfAPlayingTrack)
{
    // A chain span of 88200 source frames lags 1 s at 44100 Hz, the output
    // buffer 1.5 s more.
    upEngine->lLatencyIn = 88200;
    // Half the span is 44100 frames, or 1 s, which with the buffer makes 2.5 s or 2500000 us. The
    // heard position is then 125.75 - 2.5 = 123.25 s.
    upEngine->iBufferTimeUs = 1500000;
    upEngine->iTrackChanges = 4;
    upEngine->iClipCount = 9;
    upEngine->iOverloadCount = 2;
    upEngine->Meters[0][0] = -1.5;
    upEngine->Meters[127][2] = -20.25;
    Source.dPosition = 125.75;
    Source.dLength = 190.5;
    Source.dFollowing = 300.0;
    Source.bTransient = true;
    upEngine->UpdateStatus(ENGINE_PLAYING);
    ASSERT_EQ(Published(), 1u);
    const clEngineStatus &R = Last();
    EXPECT_EQ(R.state, ENGINE_PLAYING);
    EXPECT_EQ(R.track, 2);
    EXPECT_EQ(R.lastTrack, 3);
    EXPECT_EQ(R.trackChanges, 4);
    EXPECT_EQ(R.transient, 1);
    EXPECT_EQ(R.latencyUs, 2500000);
    // The display shows the position read, without the lag; the heard position has its own minutes
    // and seconds.
    EXPECT_EQ(R.displayTime, 125.75);
    EXPECT_EQ(R.position, 125.75);
    EXPECT_EQ(R.length, 190.5);
    // 123.25 s heard, 2:05 read, 1:04 left, 3:10 long.
    EXPECT_EQ(R.heardMinutes, 2);
    EXPECT_EQ(R.heardSeconds, 3);
    EXPECT_EQ(R.positionMinutes, 2);
    EXPECT_EQ(R.positionSeconds, 5);
    EXPECT_EQ(R.remainingMinutes, 1);
    EXPECT_EQ(R.remainingSeconds, 4);
    EXPECT_EQ(R.lengthMinutes, 3);
    EXPECT_EQ(R.lengthSeconds, 10);
    EXPECT_EQ(R.clips, 9);
    EXPECT_EQ(R.overloads, 2);
    EXPECT_EQ(std::memcmp(R.meters, upEngine->Meters, sizeof(R.meters)), 0);

    // The display modes; an unknown one shows 0.
    const struct
    {
        // Mode 1 is the time left in the track, 64.75 s, and mode 2 the time left in the list,
        // 364.75 s. All values are exact in binary, so they can be compared with EXPECT_EQ.
        int32_t iMode;
        double dShown;
    } Modes[] = {{1, 190.5 - 125.75}, {2, 190.5 - 125.75 + 300.0}, {3, 0.0}, {-1, 0.0}, {0, 125.75}};
    // Needed because state and second do not change in the loop: without meters Last would still
    // return the first record.
    upEngine->iMeterMode = 1;
    for (const auto &Mode : Modes)
    {
        upEngine->iDisplayMode = Mode.iMode;
        upEngine->UpdateStatus(ENGINE_PLAYING);
        EXPECT_EQ(Last().displayTime, Mode.dShown) << Mode.iMode;
    }
}

// The heard position never goes below 0:00, and a chain without a rate adds
// no lag.
TEST_F(StatusUpkeep, HeardPositionStartsAtZero)
{
    // In the first two cases 0.4 - 1.5 s is negative and becomes 0:00. In the last, 4800 frames
    // make 0.1 s, with the buffer 0.2 s, and 60.5 s is heard as 1:00.
    const struct
    {
        uint32_t uRate;
        int64_t lSpan;
        int32_t iBufferUs;
        double dPosition;
        int32_t iLatencyUs, iMinutes, iSeconds;
    } Cases[] = {
        {44100, 0, 1500000, 0.4, 1500000, 0, 0},
        {0, 88200, 1500000, 0.4, 1500000, 0, 0},
        {0, 88200, 0, 61.5, 0, 1, 1},
        {48000, 48001, 0, 61.9, 500000, 1, 1},  // half the span: 24000 frames
        {48000, 9600, 100000, 60.7, 200000, 1, 0},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.dPosition);
        upEngine->uBaseRate = Case.uRate;
        upEngine->lLatencyIn = Case.lSpan;
        upEngine->iBufferTimeUs = Case.iBufferUs;
        Source.dPosition = Case.dPosition;
        // The stopped record makes the next call publish in any case. The first two cases are both
        // heard at 0:00, so the second might otherwise be held back.
        upEngine->UpdateStatus(ENGINE_STOPPED);
        upEngine->UpdateStatus(ENGINE_PLAYING);
        EXPECT_EQ(Last().latencyUs, Case.iLatencyUs);
        EXPECT_EQ(Last().heardMinutes, Case.iMinutes);
        EXPECT_EQ(Last().heardSeconds, Case.iSeconds);
    }
}

TEST_F(StatusUpkeep, StatusText)
{
    // The album appears just together with an artist; alone it is dropped. Empty parts leave no
    // separator behind.
    const struct
    {
        const char *cpArtist, *cpAlbum, *cpName, *cpText;
    } Cases[] = {
        {"Artist", "Album", "Title", "Artist - Album - Title"},
        {"Artist", "", "Title", "Artist - Title"},
        {"", "Album", "Title", "Title"},
        {"", "", "file.flac", "file.flac"},
        {"", "", "", ""},
    };
    upEngine->iMeterMode = 1;
    for (const auto &Case : Cases)
    {
        Source.strArtist = Case.cpArtist;
        Source.strAlbum = Case.cpAlbum;
        Source.strName = Case.cpName;
        upEngine->UpdateStatus(ENGINE_PLAYING);
        EXPECT_EQ(upEngine->vecPublished.back().strText, Case.cpText);
        EXPECT_STREQ(upEngine->GetStatusText().c_str(), Case.cpText);
    }
    // The compact disc without texts.
    upEngine->Transport = &upEngine->Ripdisc;
    // The engine's own disc source is used with no disc opened, so there is no name to show and
    // the fixed text stands in.
    upEngine->UpdateStatus(ENGINE_PLAYING);
    EXPECT_EQ(upEngine->vecPublished.back().strText, "CD");
}

// The idle tail: the output buffer (1 frame for the file sink), the longest
// filter and the chain span.
TEST_F(StatusUpkeep, BufferFrames)
{
    // The second case adds up to 131812 frames. With a rate of 0 the buffer counts nothing and 7 +
    // 3 remain. With a writer type the buffer time is ignored, even 3 s at 2822400 Hz.
    const struct
    {
        int32_t iWriter;
        uint32_t uRate;
        double dSeconds;
        int64_t lLongest, lSpan;
        uint64_t uFrames;
    } Cases[] = {
        {0, 44100, 1.0, 0, 0, 44100},
        {0, 44100, 1.5, 65536, 126, 66150 + 65536 + 126},
        {0, 96000, 0.0101, 0, 10, 969 + 10},  // 969.6 frames, truncated
        {0, 0, 1.0, 7, 3, 10},
        {2, 44100, 1.5, 65536, 126, 1 + 65536 + 126},
        {5, 2822400, 3.0, 0, 0, 1},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.uFrames);
        upEngine->iWriterType = Case.iWriter;
        upEngine->uBaseRate = Case.uRate;
        upEngine->dBufferTime = Case.dSeconds;
        upEngine->lLongestFilter = Case.lLongest;
        // The tail takes the whole span, unlike the lag in the status record, which takes half of
        // it.
        upEngine->lLatencyIn = Case.lSpan;
        EXPECT_EQ(upEngine->GetBufferFrames(), Case.uFrames);
    }
}

TEST_F(StatusUpkeep, IdleRequestByState)
{
    upEngine->iBufferTimeUs = 1000000;
    // The buffer time in seconds sets the length of the tail in frames, while the one in
    // microseconds, set again for each case, sets the timed idle.
    upEngine->dBufferTime = 1.0;
    upEngine->lLatencyIn = 64;
    // A timed idle lasts the buffer time less 500000 us and is not held at zero: 200000 gives
    // -300000. A playing engine without it gets 44100 + 64 = 44164 tail frames and an idle time of
    // 0.
    const struct
    {
        EngineState eState;
        bool bIdle, bTransient;
        int32_t iBufferUs;
        EngineState eAfter;
        int64_t lIdleUs, lTail;
        const char *cpLine;
    } Cases[] = {
        // Playing: a tail of the buffered frames, or a timed idle.
        {ENGINE_PLAYING, false, false, 1000000, ENGINE_IDLE, 0, 44100 + 64, "Idle request"},
        {ENGINE_PLAYING, true, false, 1000000, ENGINE_IDLE, 500000, -1, "Idle request"},
        {ENGINE_PLAYING, false, true, 1000000, ENGINE_IDLE, 500000, -1, "Idle request"},
        {ENGINE_PLAYING, false, true, 200000, ENGINE_IDLE, -300000, -1, "Idle request"},
        // Paused: a stop request.
        {ENGINE_PAUSED, false, false, 1000000, ENGINE_STOP_REQUESTED, -1, 0, "Stop request (reset)"},
        {ENGINE_STOPPED, false, false, 1000000, ENGINE_STOPPED, -1, -1, nullptr},
        {ENGINE_STOP_REQUESTED, false, false, 1000000, ENGINE_STOP_REQUESTED, -1, -1, nullptr},
        {ENGINE_IDLE, false, false, 1000000, ENGINE_IDLE, -1, -1, nullptr},
        {ENGINE_FAILED, false, false, 1000000, ENGINE_FAILED, -1, -1, nullptr},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.eState * 100 + Case.bIdle * 10 + Case.bTransient);
        upEngine->SetState(Case.eState);
        upEngine->bIdle = Case.bIdle;
        upEngine->bTailTimed = Case.bTransient;
        upEngine->iBufferTimeUs = Case.iBufferUs;
        // No case expects -1 from a calculation, so a field that still holds it was not written.
        upEngine->lIdleTimeLeftUs = -1;  // -1: untouched
        upEngine->lTailFramesLeft = -1;
        EngineLog Lines;
        upEngine->IdleRequest();
        EXPECT_EQ(upEngine->GetState(), Case.eAfter);
        EXPECT_EQ(upEngine->lIdleTimeLeftUs, Case.lIdleUs);
        EXPECT_EQ(upEngine->lTailFramesLeft, Case.lTail);
        if (Case.cpLine == nullptr)
            EXPECT_TRUE(Lines.Lines().empty());
        else
            EXPECT_EQ(Lines.Lines(), (std::vector<std::pair<char, std::string>>{{' ', Case.cpLine}}));
    }
    // The request changes state and counters but does not publish; that is left to the commands
    // and to UpdateStatus.
    EXPECT_TRUE(upEngine->vecPublished.empty());
}

// The stop and idle commands publish the state they leave or enter.
TEST_F(StatusUpkeep, CommandsPublish)
{
    upEngine->Initialize(clString(""), false);
    // The source is set once more after the initialisation, so the commands below work on it
    // whatever Initialize did to the pointer.
    upEngine->Transport = &Source;
    Source.strName = "Title";
    Source.dPosition = 30.5;
    upEngine->PlayLocked(-1, false);
    upEngine->Stop();
    // The one record comes from Stop; PlayLocked counts a track change but publishes nothing
    // itself.
    ASSERT_EQ(Published(), 1u);
    EXPECT_EQ(Last().state, ENGINE_STOPPED);
    EXPECT_EQ(Last().trackChanges, 1);
    // Idle from playing: the playing record with its text, then the store zeroed.
    upEngine->PlayLocked(-1, false);
    upEngine->Idle();
    ASSERT_EQ(Published(), 2u);
    EXPECT_EQ(Last().state, ENGINE_PLAYING);
    EXPECT_EQ(Last().position, 30.5);
    EXPECT_EQ(upEngine->vecPublished.back().strText, "Title");
    // The store is read apart from the published records: it is zeroed although the count stays at
    // 2, so the zeroing does not go through SetStatus.
    clEngineStatus Store{};
    upEngine->GetStatus(&Store);
    EXPECT_EQ(Store.state, 0);
    EXPECT_EQ(Store.position, 0.0);
    // StopIdle in idle: the idle record; the thread goes on.
    upEngine->StopIdle();
    ASSERT_EQ(Published(), 3u);
    EXPECT_EQ(Last().state, ENGINE_IDLE);
    // One track change for each of the two PlayLocked calls; Idle and StopIdle add none.
    EXPECT_EQ(Last().trackChanges, 2);
    EXPECT_EQ(upEngine->GetState(), ENGINE_IDLE);
    upEngine->Stop();
    EXPECT_EQ(Published(), 4u);
    EXPECT_EQ(Last().state, ENGINE_STOPPED);
}
