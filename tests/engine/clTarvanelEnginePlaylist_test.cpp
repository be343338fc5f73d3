// The playlist commands over sox-made files and a slow loopback HTTP server:
// the random-order queue, the notifications, the refusals, clearing by
// state, saving, the removable folder, playing an address next and the
// engine mutex left free during an address probe.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/system/TempFolder.h"
#include "tests/TestFiles.h"

namespace playlistcommandtest
{

// The engine with the notifications' values recorded.
class PlaylistEngine : public clIdleThreadEngine
{
public:
    using clIdleThreadEngine::clIdleThreadEngine;
    using clTarvanelEngine::lBlockBytes;
    using clTarvanelEngine::lBlockFrames;

    // Holds the argument of every TransportChanged call in call order. Tests clear it just before
    // the step they check, so calls made during setup don't count.
    std::vector<bool> vecNotified;
    void TransportChanged(bool bChanged) override
    {
        vecNotified.push_back(bChanged);
        clIdleThreadEngine::TransportChanged(bChanged);
    }
};

// The audio files are made once for the suite and shared, while each test gets its own engine.
// Tests may add files to the folder but must leave the shared ones as they are, since later tests
// read them again.
class PlaylistCommands : public ::testing::Test
{
protected:
    // Ten copies of one short sox-made WAV file: "t1.wav" .. "t5.wav" and an
    // "album" folder of three; an M3U list of "t1.wav" .. "t3.wav".
    static void SetUpTestSuite()
    {
        pFolder = new TempFolder;
        const std::string strFirst = Path("t1.wav");
        // Makes 0.05 s of a 440 Hz tone, which at 44100 Hz is 2205 frames of two 16-bit channels.
        // The other tracks are plain copies, so tests tell tracks apart by path and not by
        // content.
        ASSERT_EQ(std::system(("sox -D -R -n -r 44100 -c 2 -b 16 " + strFirst + " synth 0.05 sine 440").c_str()), 0);
        for (int i = 2; i <= 5; i++)
            std::filesystem::copy_file(strFirst, Path("t" + std::to_string(i) + ".wav"));
        std::filesystem::create_directory(Path("album"));
        for (const char *cpName : {"a.wav", "b.wav", "c.wav"})
            std::filesystem::copy_file(strFirst, Path(std::string("album/") + cpName));
        // The list is written at run time because its lines hold the full paths inside the
        // temporary folder.
        pFolder->WriteFile("three.m3u", ListText());
    }
    static void TearDownTestSuite()
    {
        delete pFolder;
        pFolder = nullptr;
    }
    static std::string Path(const std::string &strName) { return pFolder->Path(strName); }
    static std::string Track(int i) { return Path("t" + std::to_string(i) + ".wav"); }
    static std::string ListText() { return "#EXTM3U\n" + Track(1) + "\n" + Track(2) + "\n" + Track(3) + "\n"; }

    void SetUp() override
    {
        upElement = std::make_unique<clXmlElement>("engine");
        upEngine = std::make_unique<PlaylistEngine>(upElement.get());
        upEngine->Initialize(clString(""), false);
    }
    // The playlist current, in random order, holding tracks 1 .. iCount.
    void RandomPlaylistOf(int iCount)
    {
        ASSERT_TRUE(upEngine->SetTransportLocked(240, ""));
        upEngine->SetRandom(true);
        for (int i = 1; i <= iCount; i++)
            ASSERT_TRUE(upEngine->PlaylistAddFile(Track(i).c_str()));
    }
    // Tracks are numbered from 1, so the last track's number doubles as the entry count and is 0
    // for an empty list.
    uint32_t Entries() { return upEngine->GetPlaylist()->GetLastTrack(); }
    std::string TrackURI(uint32_t uTrack) { return upEngine->GetPlaylist()->GetTrackURI(uTrack).c_str(); }

    static inline TempFolder *pFolder = nullptr;
    // The engine is given a bare pointer to this element. Members are destroyed in reverse order
    // of declaration, so keeping it above upEngine makes it outlive the engine.
    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<PlaylistEngine> upEngine;
};

using Queue = std::vector<uint32_t>;

TEST_F(PlaylistCommands, QueueTakesAddedTracksAndFollowsRemovals)
{
    RandomPlaylistOf(5);
    EXPECT_EQ(upEngine->vecRandom, (Queue{1, 2, 3, 4, 5}));
    // A fixed permutation takes the place of a shuffle, so the exact queue after each edit can be
    // predicted.
    upEngine->vecRandom = {5, 3, 1, 4, 2};
    EngineLog Lines;
    ASSERT_TRUE(upEngine->PlaylistAddDirectory(Path("album").c_str()));
    EXPECT_EQ(Lines.Count('&', "Playlist add directory: " + Path("album")), 1u);
    // The three album files become tracks 6 to 8 and join the end of the queue, leaving the order
    // already queued as it was.
    EXPECT_EQ(upEngine->vecRandom, (Queue{5, 3, 1, 4, 2, 6, 7, 8}));
    EXPECT_EQ(TrackURI(6), "file://" + Path("album/a.wav"));

    // Track 3 goes; the numbers above it name the same entries as before.
    ASSERT_TRUE(upEngine->PlaylistRemove(3));
    EXPECT_EQ(Lines.Count('&', "Playlist remove: 3"), 1u);
    // Removing track 3 drops its entry and lowers every higher number by one: 5, 1, 4, 2, 6, 7, 8
    // becomes 4, 1, 3, 2, 5, 6, 7. Without the shift the queue would point one track too far.
    EXPECT_EQ(upEngine->vecRandom, (Queue{4, 1, 3, 2, 5, 6, 7}));
    EXPECT_EQ(TrackURI(5), "file://" + Path("album/a.wav"));

    // Moves leave the queue alone; with random order off, or another
    // source current, edits leave it alone too.
    ASSERT_TRUE(upEngine->PlaylistMoveUp(2));
    EXPECT_EQ(upEngine->vecRandom, (Queue{4, 1, 3, 2, 5, 6, 7}));
    upEngine->SetRandom(false);
    ASSERT_TRUE(upEngine->PlaylistAddFile(Track(1).c_str()));
    ASSERT_TRUE(upEngine->PlaylistRemove(1));
    // Random order is on again for the next two edits, so what keeps them out of the queue is that
    // another source is current. The final check also shows that neither this switch nor the new
    // selection rebuilds the queue.
    upEngine->SetRandom(true);
    ASSERT_TRUE(upEngine->SetTransportLocked(4, Track(1).c_str()));
    ASSERT_TRUE(upEngine->PlaylistAddFile(Track(2).c_str()));
    ASSERT_TRUE(upEngine->PlaylistRemove(1));
    EXPECT_EQ(upEngine->vecRandom, (Queue{4, 1, 3, 2, 5, 6, 7}));
}

TEST_F(PlaylistCommands, LoadsReplaceOrExtendTheQueue)
{
    clXmlElement Element("playlist");
    Element.SetAttribute("name", "mine");
    for (int i = 1; i <= 4; i++)
    {
        auto *pTrack = new clXmlElement("track");
        pTrack->SetAttribute("uri", ("file://" + Track(i)).c_str());
        Element.AppendElement(pTrack);
    }
    clAlloc Data;
    const std::string strText = ListText();
    // The bytes are copied without a terminating null, so the size of Data equals the text length
    // that the expected log line quotes.
    std::copy(strText.begin(), strText.end(), static_cast<char *>(Data.SetSize(int32_t(strText.size()))));

    const struct
    {
        const char *cpForm;
        std::string strLine;
        uint32_t uEntries;
        // The 9 names no entry and acts as a marker: a load that rebuilds the queue loses it, and
        // one that extends the queue keeps it. Loading from a path or an element replaces the two
        // tracks, whereas loading data adds three to them, giving 2 + 3 = 5 entries and the new
        // numbers 3, 4 and 5 at the end.
        Queue Expected;  // after two tracks were in the playlist, queued {2, 1, 9}
    } Cases[] = {
        {"path", "Playlist load: " + Path("three.m3u"), 3, {1, 2, 3}},
        {"element", "Playlist load: mine", 4, {1, 2, 3, 4}},
        {"data", "Playlist load (" + std::to_string(strText.size()) + "): list.m3u", 5, {2, 1, 9, 3, 4, 5}},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpForm);
        RandomPlaylistOf(2);
        upEngine->vecRandom = {2, 1, 9};
        upEngine->vecNotified.clear();
        EngineLog Lines;
        const std::string strForm = Case.cpForm;
        if (strForm == "path")
            EXPECT_TRUE(upEngine->PlaylistLoad(Path("three.m3u").c_str()));
        else if (strForm == "element")
            EXPECT_TRUE(upEngine->PlaylistLoad(Element));
        else
            EXPECT_TRUE(upEngine->PlaylistLoad(clString("list.m3u"), Data));
        EXPECT_EQ(Lines.Count('&', Case.strLine), 1u);
        EXPECT_EQ(Entries(), Case.uEntries);
        EXPECT_EQ(upEngine->vecRandom, Case.Expected);
        // Each form of load raises a single false, including the data form, which extends a list
        // that was already filled.
        EXPECT_EQ(upEngine->vecNotified, std::vector<bool>{false});
    }

    // Data of a name that is no list: false, nothing added or raised.
    upEngine->vecNotified.clear();
    // The bytes are the same ones that loaded as list.m3u, so the name alone causes the refusal.
    // The five entries checked next are those left by the last case.
    EXPECT_FALSE(upEngine->PlaylistLoad(clString("list.txt"), Data));
    EXPECT_EQ(Entries(), 5u);
    EXPECT_TRUE(upEngine->vecNotified.empty());
    // An element of another name reaches the caller with the prefix.
    EXPECT_EQ(EngineErrorText([&] { upEngine->PlaylistLoad(clXmlElement("tracks")); }),
              "clTarvanelEngine::PlaylistLoad(): clPlaylist::Set(): not a playlist");
}

TEST_F(PlaylistCommands, EditsNotifyOnlyWhenDoneAndRefuseTrackZero)
{
    ASSERT_TRUE(upEngine->SetTransportLocked(240, ""));
    upEngine->vecNotified.clear();
    // A marker name: the first addition to the empty playlist has to clear it.
    upEngine->strTransportName = "kept";
    // Adding to an empty list raises false, to a filled one true.
    ASSERT_TRUE(upEngine->PlaylistAddFile(Track(1).c_str()));
    EXPECT_TRUE(upEngine->GetTransportName().IsEmpty());
    ASSERT_TRUE(upEngine->PlaylistAddFile(Track(2).c_str()));
    ASSERT_TRUE(upEngine->PlaylistMoveDown(1));
    EXPECT_EQ(TrackURI(1), "file://" + Track(2));
    ASSERT_TRUE(upEngine->PlaylistRemove(2));
    ASSERT_TRUE(upEngine->PlaylistRemove(1));
    // In order: add to the empty list (false), add to a filled one (true), move (true), remove
    // with one track left (true), remove the last track (false).
    EXPECT_EQ(upEngine->vecNotified, (std::vector<bool>{false, true, true, true, false}));
    EXPECT_TRUE(upEngine->PlaylistIsEmpty());

    upEngine->vecNotified.clear();
    const struct
    {
        // The expected text carries two prefixes, the engine method's and then the playlist
        // method's, so the error has to pass through both layers.
        std::function<void()> fCall;
        const char *cpText;
    } Refusals[] = {
        {[&] { upEngine->PlaylistRemove(0); }, "clTarvanelEngine::PlaylistRemove(): clPlaylist::Remove(): uRemoveIdx == 0"},
        {[&] { upEngine->PlaylistMoveUp(0); }, "clTarvanelEngine::PlaylistMoveUp(): clPlaylist::MoveUp(): uMoveTrack == 0"},
        {[&] { upEngine->PlaylistMoveDown(0); },
         "clTarvanelEngine::PlaylistMoveDown(): clPlaylist::MoveDown(): uMoveTrack == 0"},
    };
    for (const auto &Refusal : Refusals)
        EXPECT_EQ(EngineErrorText(Refusal.fCall), Refusal.cpText);
    // Beyond the list, or a file no reader takes: false and nothing raised.
    ASSERT_TRUE(upEngine->PlaylistAddFile(Track(1).c_str()));
    upEngine->vecNotified.clear();
    // With a single entry, track 2 is past the end and track 1 has nothing below it to change
    // places with. Unlike track 0, these give false and not an error.
    EXPECT_FALSE(upEngine->PlaylistRemove(2));
    EXPECT_FALSE(upEngine->PlaylistMoveDown(1));
    EXPECT_FALSE(upEngine->PlaylistAddFile(Path("three.txt").c_str()));
    EXPECT_TRUE(upEngine->vecNotified.empty());
    // The lock is free again after every refusal.
    EXPECT_FALSE(upEngine->PlaylistIsEmpty());
}

TEST_F(PlaylistCommands, ClearDependsOnTheState)
{
    const struct
    {
        EngineState eState;
        bool bPlaylistCurrent;
        uint32_t uLeft;     // entries afterwards
        // True where the base rate and both block sizes are expected to be zero afterwards. With
        // the playlist current, that is the stopped case alone: playing, paused and failed keep
        // the current track and its values, and idle empties the list but keeps the values. With
        // the playlist not current, even a playing engine empties the list and resets them.
        bool bForgotten;    // the prepared track forgotten
    } Cases[] = {
        {ENGINE_PLAYING, true, 1, false}, {ENGINE_PAUSED, true, 1, false}, {ENGINE_FAILED, true, 1, false},
        {ENGINE_IDLE, true, 0, false},    {ENGINE_STOPPED, true, 0, true}, {ENGINE_PLAYING, false, 0, true},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(std::to_string(Case.eState) + (Case.bPlaylistCurrent ? " current" : " not current"));
        // Selecting the playlist empties it.
        ASSERT_TRUE(upEngine->SetTransportLocked(240, ""));
        for (int i = 1; i <= 3; i++)
            ASSERT_TRUE(upEngine->PlaylistAddFile(Track(i).c_str()));
        // The current track is the middle one, so a survivor must be picked by its position and
        // then renumbered from 2 to 1. Keeping the first or the last entry would fail the URI
        // check.
        ASSERT_TRUE(upEngine->GetPlaylist()->SetTrack(2));
        // With no transport set, the playlist isn't the current source, though its three entries
        // are still there.
        if (!Case.bPlaylistCurrent)
            upEngine->Transport = nullptr;
        upEngine->SetState(Case.eState);
        upEngine->uBaseRate = 44100;
        // 441 frames of 4 bytes make 1764 bytes. What matters to the test is that the three values
        // are not zero, so that a reset shows.
        upEngine->lBlockBytes = 1764;
        upEngine->lBlockFrames = 441;
        upEngine->vecRandom = {3, 1};
        upEngine->vecNotified.clear();
        upEngine->PlaylistClear();
        EXPECT_EQ(Entries(), Case.uLeft);
        if (Case.uLeft == 1)
        {
            EXPECT_EQ(TrackURI(1), "file://" + Track(2));
        }
        EXPECT_EQ(upEngine->uBaseRate == 0 && upEngine->lBlockBytes == 0 && upEngine->lBlockFrames == 0,
                  Case.bForgotten);
        // Clearing leaves the queue as it was, even where it now names tracks that are gone.
        EXPECT_EQ(upEngine->vecRandom, (Queue{3, 1}));
        EXPECT_EQ(upEngine->vecNotified, std::vector<bool>{false});
        // The state was set by hand with no playback behind it, so it is put back before the next
        // case selects a transport or the engine is destroyed.
        upEngine->SetState(ENGINE_STOPPED);
    }
}

TEST_F(PlaylistCommands, SaveNamesTheTransportEvenWhenItFails)
{
    ASSERT_TRUE(upEngine->SetTransportLocked(240, ""));
    ASSERT_TRUE(upEngine->PlaylistAddFile(Track(1).c_str()));
    ASSERT_TRUE(upEngine->PlaylistAddFile(Track(2).c_str()));
    upEngine->vecNotified.clear();
    const std::string strSaved = Path("saved.m3u");
    // The folder "missing" is not created, so the file can't be opened for writing.
    const std::string strBad = Path("missing/saved.m3u");
    EngineLog Lines;
    ASSERT_TRUE(upEngine->PlaylistSave(strSaved.c_str()));
    EXPECT_EQ(Lines.Count('&', "Playlist save: " + strSaved), 1u);
    EXPECT_EQ(std::string(upEngine->GetTransportName().c_str()), strSaved);
    EXPECT_FALSE(upEngine->PlaylistSave(strBad.c_str()));
    // The name follows the path asked for, not the result: the failed save has replaced the name
    // set by the successful one.
    EXPECT_EQ(std::string(upEngine->GetTransportName().c_str()), strBad);
    EXPECT_TRUE(upEngine->vecNotified.empty());
    // The saved list loads back to the same tracks.
    ASSERT_TRUE(upEngine->PlaylistLoad(strSaved.c_str()));
    ASSERT_EQ(Entries(), 2u);
    EXPECT_EQ(TrackURI(2), "file://" + Track(2));
}

TEST_F(PlaylistCommands, RemovableFolderFromThePathOrTheSettings)
{
    // Nothing named: false at once, without waiting for the engine mutex.
    {
        EngineLog Lines;
        // The mutex is held until the call returns, or for 10 s.
        std::atomic<bool> bHeld{false}, bReturned{false};
        // No Unlock is called, so the release rests on Guard going out of scope when the thread
        // function ends. The time limit turns a call that waits for the mutex into a failed check
        // and not a hang.
        std::thread Holder([&] {
            clSafeMutex Guard(&upEngine->EngineMutex);
            Guard.Lock();
            bHeld = true;
            const auto tUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!bReturned && std::chrono::steady_clock::now() < tUntil)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        // Without this wait the call below could run before the mutex is taken, and the test would
        // prove nothing.
        while (!bHeld)
            std::this_thread::yield();
        const auto tStart = std::chrono::steady_clock::now();
        EXPECT_FALSE(upEngine->LoadRemovable(""));
        // The limit lies well under the holder's 10 s, so a call that had to wait for the mutex
        // would exceed it.
        EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::seconds(5));
        // Must come before the join, or the holder would sit out its 10 s. The checks above are
        // EXPECTs because an early return would destroy a thread not yet joined, which ends the
        // program.
        bReturned = true;
        Holder.join();
        EXPECT_EQ(Lines.Count('&', "Load removable media: "), 1u);
    }
    // Set after Initialize, so the engine has to look the setting up when it is needed. The second
    // pass, with an empty path, depends on it; the first names the folder itself.
    upElement->SetAttribute("removable", Path("album").c_str());
    for (const std::string &strPath : {Path("album"), std::string()})
    {
        SCOPED_TRACE(strPath);
        // Another source is made current first, so that each pass has to select the playlist
        // itself.
        ASSERT_TRUE(upEngine->SetTransportLocked(4, Track(1).c_str()));
        upEngine->vecNotified.clear();
        EngineLog Lines;
        EXPECT_TRUE(upEngine->LoadRemovable(strPath.c_str()));
        EXPECT_EQ(Lines.Count('&', "Load removable media: " + Path("album")), 1u);
        EXPECT_TRUE(upEngine->IsPlaylistTransport());
        EXPECT_EQ(Entries(), 3u);
        EXPECT_EQ(upEngine->GetBaseRate(), 0u);
        EXPECT_EQ(upEngine->GetState(), ENGINE_STOPPED);
        // Only the selection of the playlist notifies, as any selection does.
        EXPECT_EQ(upEngine->vecNotified, std::vector<bool>{false});
    }
}

TEST_F(PlaylistCommands, PlayNextReplacesThePlaylistAndCountsOneTrackChange)
{
    ASSERT_TRUE(upEngine->SetTransportLocked(4, Track(1).c_str()));
    const struct
    {
        const char *cpStep;
        EngineState eBefore;
        // The steps build on each other: the second finds the engine playing because the first
        // started it. Starting from stopped raises one more false than replacing the track during
        // playback.
        std::vector<bool> Notified;  // the selection of the playlist notifies first
    } Steps[] = {{"from stopped", ENGINE_STOPPED, {false, false}}, {"while playing", ENGINE_PLAYING, {false}}};
    // Starts at 2 because track 1 is the source selected above.
    int iNumber = 2;
    for (const auto &Step : Steps)
    {
        SCOPED_TRACE(Step.cpStep);
        ASSERT_EQ(upEngine->GetState(), Step.eBefore);
        const int32_t iChanges = upEngine->iTrackChanges;
        upEngine->vecNotified.clear();
        EngineLog Lines;
        const std::string strTrack = Track(iNumber++);
        ASSERT_TRUE(upEngine->PlayNextURI(strTrack.c_str(), 0, nullptr, false));
        EXPECT_EQ(Lines.Count('&', "Play next URI: " + strTrack), 1u);
        EXPECT_EQ(TrackURI(1), strTrack);
        EXPECT_TRUE(upEngine->IsPlaylistTransport());
        ASSERT_EQ(Entries(), 1u);
        EXPECT_EQ(upEngine->GetState(), ENGINE_PLAYING);
        EXPECT_EQ(upEngine->iTrackChanges, iChanges + 1);
        // The playback thread started once, by the first play.
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        // The thread starts on its own time, so its first run is awaited. The long limit matters
        // only if it doesn't start at all.
        while (upEngine->iThreadRuns == 0 && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(upEngine->iThreadRuns, 1);
        EXPECT_EQ(upEngine->vecNotified, Step.Notified);
    }
    // A stop request is served first; a refused address leaves the
    // playlist empty and the engine stopped.
    upEngine->SetState(ENGINE_STOP_REQUESTED);
    upEngine->vecNotified.clear();
    EngineLog Lines;
    // A folder is not playable as a track, so adding it fails after the old entry has already been
    // removed.
    EXPECT_FALSE(upEngine->PlayNextURI(Path("album").c_str(), 0, nullptr, false));
    EXPECT_EQ(Lines.Count('#', "Adding URI to the playlist transport failed"), 1u);
    EXPECT_EQ(Lines.Count('&', "...stopped"), 1u);
    EXPECT_EQ(upEngine->GetState(), ENGINE_STOPPED);
    EXPECT_TRUE(upEngine->PlaylistIsEmpty());
    EXPECT_TRUE(upEngine->vecNotified.empty());
}

TEST_F(PlaylistCommands, ClearTransportStopsAndEmpties)
{
    // Playback is started for real, so that there is a running engine to stop and an entry to
    // remove.
    ASSERT_TRUE(upEngine->PlayNextURI(Track(1).c_str(), 0, nullptr, false));
    ASSERT_EQ(upEngine->GetState(), ENGINE_PLAYING);
    upEngine->ClearTransport();
    EXPECT_EQ(upEngine->GetState(), ENGINE_STOPPED);
    EXPECT_FALSE(upEngine->bRunning);
    EXPECT_TRUE(upEngine->IsPlaylistTransport());
    EXPECT_TRUE(upEngine->PlaylistIsEmpty());
    EXPECT_TRUE(upEngine->GetTransportName().IsEmpty());
}

// While the server holds its answer to the probe, a thread that takes the
// engine mutex once per block, as the playback thread does, keeps getting it.
TEST_F(PlaylistCommands, AddressProbeLeavesTheEngineMutexFree)
{
    const std::string strWave = ReadFileText(Track(1));
    std::atomic<bool> bProbing{false};
    std::atomic<bool> bProbed{false};
    HttpTestServer Server([&](HttpConn &Conn, const std::string &strHead, size_t sizeIndex) {
        // Holds back the first request alone; any later one is answered at once. bProbing is true
        // just for the length of the hold, which lets the other thread tell which of its locks
        // fall within it.
        if (sizeIndex == 0)
        {
            bProbing = true;
            Conn.Hold(600);
            bProbing = false;
            bProbed = true;
        }
        // A request other than GET receives the length of the file but no body.
        Conn.Send(Head(200, "Content-Type: audio/wav\r\nContent-Length: " + std::to_string(strWave.size()) + "\r\n") +
                  (MethodOf(strHead) == "GET" ? strWave : ""));
    });
    ASSERT_TRUE(upEngine->SetTransportLocked(240, ""));
    upEngine->SetRandom(true);
    ASSERT_TRUE(upEngine->PlaylistAddFile(Track(1).c_str()));

    std::atomic<bool> bStop{false};
    std::atomic<int> iBlocksDuringProbe{0};
    std::thread Blocks([&] {
        while (!bStop)
        {
            // TryLock doesn't wait, so an engine holding the mutex during the probe shows up as
            // missing counts and can't block this thread.
            if (upEngine->EngineMutex.TryLock())
            {
                iBlocksDuringProbe += bProbing ? 1 : 0;
                upEngine->EngineMutex.Unlock();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EngineLog Lines;
    const std::string strURI = Server.URL("/slow.wav");
    const bool bAdded = upEngine->PlaylistAddURI((strURI + "?key=secret").c_str(), 0, 0, nullptr, false, false);
    // The thread is stopped and joined before the first ASSERT below, whose early return would
    // otherwise destroy it while joinable.
    bStop = true;
    Blocks.join();
    // If no request had reached the server, the count below would say nothing about probing.
    ASSERT_TRUE(bProbed);
    EXPECT_TRUE(bAdded);
    // About one attempt is made per millisecond. The bound is well below what the hold allows, to
    // leave room for a slow machine, yet far above the few locks that could slip in around a probe
    // made under the mutex.
    EXPECT_GE(iBlocksDuringProbe, 50);
    // The log line ends before the query, whereas the request checked below still carries it.
    EXPECT_EQ(Lines.Count('&', "Playlist add URI: " + strURI), 1u);
    ASSERT_FALSE(Server.Requests().empty());
    EXPECT_NE(Server.Requests()[0].find("/slow.wav?key=secret "), std::string::npos);
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(upEngine->vecRandom, (Queue{1, 2}));
    EXPECT_EQ(upEngine->vecNotified.back(), true);
}

}  // namespace playlistcommandtest
