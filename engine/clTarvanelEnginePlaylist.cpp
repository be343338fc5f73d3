// The playlist commands: loading, editing and saving the embedded playlist,
// the random-order queue kept in step with it while it is the current
// source, and the commands that replace or empty it.
#include <algorithm>
#include <string>

#include "engine/EngineInfo.h"
#include "engine/TransportKinds.h"
#include "engine/clTarvanelEngine.h"
#include "system/clFileIO.h"
#include "system/clXmlElement.h"

namespace
{

// Loads, edits, saves and replaces the playlist while keeping the shared state around it
// consistent. Most edits pass through PlaylistEdit, which logs the command, takes EngineMutex,
// clears strTransportName, runs the edit and, with the mutex free again, calls TransportChanged if
// the edit returned true. Additions compare the last track number before and after and hand the
// new range to QueueTracks, while rebuilds go through RequeueAll. Both touch vecRandom only while
// the playlist is the transport and random order is on, and both expect the caller to hold
// EngineMutex.
const char *OrEmpty(const char *cpText)
{
    return cpText != nullptr ? cpText : "";
}

// Runs fBody; a clException comes back as clXTarvanelEngine cpPrefix + its
// text, anything else passes unchanged.
template <class Body>
auto Rethrown(const char *cpPrefix, Body &&fBody) -> decltype(fBody())
{
    try
    {
        // Returning the call directly also suits bodies without a result, such as the one in
        // PlaylistClear.
        return fBody();
    }
    catch (const clException &X)
    {
        // Nothing is returned after this call, so it has to leave by throwing.
        clRethrow<clXTarvanelEngine>(cpPrefix, X);
    }
}
}  // namespace

// Zeroes the source rate and block figures that InitSDM and SelectFilters work from. With
// uBaseRate at 0, IsSameFamily matches no real output rate. PlaylistClear and LoadRemovable call
// it with EngineMutex held.
void clTarvanelEngine::ForgetPreparedTrack()
{
    uBaseRate = 0;
    lBlockBytes = 0;
    lBlockFrames = 0;
    lTailFramesLeft = 0;
    lIdleTimeLeftUs = 0;
}

void clTarvanelEngine::QueueTracks(uint32_t uFirst, uint32_t uLast)
{
    if (!IsPlaylistTransport() || !bRandom)
        return;
    // Track numbers start at 1 and both ends are included. If an addition added nothing, say 5
    // tracks before and after, the range is 6 to 5 and the loop does not run.
    for (uint32_t uTrack = uFirst; uTrack <= uLast; uTrack++)
        vecRandom.push_back(uTrack);
}

// fEdit returns whether the command succeeded and sets bChanged, the argument for
// TransportChanged, which stays false if fEdit leaves it alone.
template <class Edit>
bool clTarvanelEngine::PlaylistEdit(const char *cpPrefix, const std::string &strLine, Edit &&fEdit)
{
    Log.Add('&', strLine.c_str());
    bool bChanged = false;
    const bool bResult = Rethrown(cpPrefix, [&] {
        // The guard belongs to the inner body, so the mutex is released before TransportChanged is
        // called below.
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        // Cleared before the edit is tried, so the name stays empty even if the edit fails or
        // throws.
        strTransportName.Clear();
        return fEdit(bChanged);
    });
    // A failed edit gives no notice, and an exception skips this line altogether.
    if (bResult)
        TransportChanged(bChanged);
    return bResult;
}

bool clTarvanelEngine::PlaylistLoad(const clString &strName, const clAlloc &Data)
{
    const std::string strLine =
        "Playlist load (" + std::to_string(Data.GetSize()) + "): " + std::string(strName.c_str());
    return PlaylistEdit("clTarvanelEngine::PlaylistLoad(): ", strLine, [&](bool &) {
        // The list text adds to what the playlist holds.
        const uint32_t uBefore = Playlist.GetLastTrack();
        const bool bLoaded = Playlist.LoadData(strName, Data);
        // Runs whatever LoadData returned, so tracks added before a failure are queued as well.
        // With 3 tracks before and 5 after, it queues 4 and 5.
        QueueTracks(uBefore + 1, Playlist.GetLastTrack());
        return bLoaded;
    });
}

bool clTarvanelEngine::PlaylistLoad(const clXmlElement &Element)
{
    const std::string strLine = "Playlist load: " + std::string(Element.GetAttributeDefault("name", "").c_str());
    return PlaylistEdit("clTarvanelEngine::PlaylistLoad(): ", strLine, [&](bool &) {
        try
        {
            Playlist.Set(Element);
        }
        catch (...)
        {
            // Set may throw after it has already altered the list. Requeueing first keeps
            // vecRandom to numbers that exist in whatever is left, then the exception goes on to
            // Rethrown.
            RequeueAll();
            throw;
        }
        RequeueAll();
        return true;
    });
}

bool clTarvanelEngine::PlaylistLoad(const char *cpPath)
{
    return PlaylistEdit("clTarvanelEngine::PlaylistLoad(): ", "Playlist load: " + std::string(OrEmpty(cpPath)),
                        [&](bool &) {
                            const bool bOpened = Playlist.Open(OrEmpty(cpPath), false);
                            // Done before the result is looked at, because a failed Open may also
                            // have altered the list.
                            RequeueAll();
                            return bOpened;
                        });
}

void clTarvanelEngine::RequeueAll()
{
    // Tested before the clear below, so a queue that is not in use keeps its content.
    if (!IsPlaylistTransport() || !bRandom)
        return;
    // The playlist was rebuilt: the numbers queued before name other tracks.
    vecRandom.clear();
    // Must follow the clear, or the tracks would be queued twice. A last track of 0 gives the
    // range 1 to 0, which queues nothing.
    QueueTracks(1, Playlist.GetLastTrack());
}

bool clTarvanelEngine::PlaylistAddDirectory(const char *cpPath)
{
    return PlaylistEdit("clTarvanelEngine::PlaylistAddDirectory(): ",
                        "Playlist add directory: " + std::string(OrEmpty(cpPath)), [&](bool &bChanged) {
                            const uint32_t uBefore = Playlist.GetLastTrack();
                            // Taken from the count before the addition: filling an empty playlist
                            // reports false, extending one reports true.
                            bChanged = uBefore > 0;
                            const bool bAdded = Playlist.AddDirectory(OrEmpty(cpPath), false);
                            // One directory can add many tracks, so the range comes from the list
                            // itself and not from a count of one.
                            QueueTracks(uBefore + 1, Playlist.GetLastTrack());
                            return bAdded;
                        });
}

bool clTarvanelEngine::PlaylistAddFile(const char *cpPath)
{
    // The result is held back so that the warning below, with its file lookup, runs after
    // EngineMutex is released. An exception passes the warning by.
    const bool bAdded =
        PlaylistEdit("clTarvanelEngine::PlaylistAddFile(): ", "Playlist add file: " + std::string(OrEmpty(cpPath)),
                     [&](bool &bChanged) {
                         const uint32_t uBefore = Playlist.GetLastTrack();
                         bChanged = uBefore > 0;
                         const bool bAdded = Playlist.AddFile(OrEmpty(cpPath));
                         QueueTracks(uBefore + 1, Playlist.GetLastTrack());
                         return bAdded;
                     });
    // The playlist passes over what it does not add; a source given by name
    // is named (a reader that refused it has logged why).
    if (!bAdded)
        Log.Add('#', (std::string("clTarvanelEngine::PlaylistAddFile(\"") + OrEmpty(cpPath) + "\"): " +
                      (clFileIO::Exists(OrEmpty(cpPath)) ? "not added" : "no such file"))
                         .c_str());
    return bAdded;
}

// The probe may take as long as the network does: EngineMutex is free
// meanwhile, so that the playback thread keeps taking it once per block.
bool clTarvanelEngine::PlaylistAddURI(const char *cpURI, uint32_t uTransient, uint32_t uSecure,
                                      const clXmlElement *pMetadata, bool bPreopen, bool bFreewheel)
{
    Log.Add('&', ("Playlist add URI: " + WithoutQuery(cpURI)).c_str());
    // PlaylistEdit would hold EngineMutex through the whole edit, so its steps are repeated here
    // around an unlocked AddURI.
    bool bChanged = false;
    const bool bResult = Rethrown("clTarvanelEngine::PlaylistAddURI(): ", [&] {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        strTransportName.Clear();
        // Read under the mutex, before it is released, as the starting point for the range queued
        // afterwards.
        const uint32_t uBefore = Playlist.GetLastTrack();
        bChanged = uBefore > 0;
        Guard.Unlock();
        // An exception here skips both the queueing and the notice.
        const bool bAdded =
            Playlist.AddURI(OrEmpty(cpURI), uTransient != 0, uSecure != 0, pMetadata, bPreopen, bFreewheel);
        // vecRandom is shared state, so the mutex is taken again before QueueTracks touches it.
        Guard.Lock();
        QueueTracks(uBefore + 1, Playlist.GetLastTrack());
        return bAdded;
    });
    if (bResult)
        TransportChanged(bChanged);
    return bResult;
}

bool clTarvanelEngine::PlaylistRemove(int32_t iTrack)
{
    return PlaylistEdit("clTarvanelEngine::PlaylistRemove(): ", "Playlist remove: " + std::to_string(iTrack),
                        [&](bool &bChanged) {
                            // The cast turns a negative number into a very large one: -1 arrives
                            // as 4294967295.
                            const bool bRemoved = Playlist.Remove(static_cast<uint32_t>(iTrack));
                            // Read after the removal, so taking out the last remaining track
                            // reports false.
                            bChanged = !Playlist.IsEmpty();
                            if (bRemoved && IsPlaylistTransport() && bRandom)
                            {
                                // The later tracks moved up one number; so do their queued numbers.
                                const uint32_t uTrack = static_cast<uint32_t>(iTrack);
                                // The erase has to come before the renumbering. If track 2 is no
                                // longer queued and 3 is, renumbering first would turn 3 into 2
                                // and the erase would then drop the wrong track.
                                const auto It = std::find(vecRandom.begin(), vecRandom.end(), uTrack);
                                if (It != vecRandom.end())
                                    vecRandom.erase(It);
                                // Removing track 2 from the queue 4, 2, 5, 1 leaves 4, 5, 1, which
                                // becomes 3, 4, 1 here. Numbers below the removed one stay as they
                                // are.
                                for (uint32_t &uQueued : vecRandom)
                                    if (uQueued > uTrack)
                                        uQueued--;
                            }
                            return bRemoved;
                        });
}

bool clTarvanelEngine::PlaylistMoveUp(int32_t iTrack)
{
    return PlaylistEdit("clTarvanelEngine::PlaylistMoveUp(): ", "Playlist move up: " + std::to_string(iTrack),
                        [&](bool &bChanged) {
                            // Set before the outcome is known, but it reaches TransportChanged
                            // only if MoveUp returns true.
                            bChanged = true;
                            return Playlist.MoveUp(static_cast<uint32_t>(iTrack));
                        });
}

bool clTarvanelEngine::PlaylistMoveDown(int32_t iTrack)
{
    return PlaylistEdit("clTarvanelEngine::PlaylistMoveDown(): ", "Playlist move down: " + std::to_string(iTrack),
                        [&](bool &bChanged) {
                            bChanged = true;
                            return Playlist.MoveDown(static_cast<uint32_t>(iTrack));
                        });
}

// What goes depends on the engine state, which is read under the mutex so that the choice and the
// clearing belong together. The notice at the end is sent in each case unless an exception leaves
// first.
void clTarvanelEngine::PlaylistClear()
{
    Log.Add('&', "Playlist clear");
    Rethrown("clTarvanelEngine::PlaylistClear(): ", [&] {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        strTransportName.Clear();
        const EngineState eState = GetState();
        // An idle engine loses the list but keeps the prepared figures. An engine that is neither
        // idle nor stopped and plays from the playlist goes through KeepCurrent instead of a full
        // clear. A stopped one loses both list and figures.
        if (eState == ENGINE_IDLE)
            Playlist.Clear();
        else if (eState != ENGINE_STOPPED && IsPlaylistTransport())
            Playlist.KeepCurrent();
        else
        {
            Playlist.Clear();
            ForgetPreparedTrack();
        }
    });
    TransportChanged(false);
}

bool clTarvanelEngine::PlaylistIsEmpty()
{
    return Locked<std::exception>("clTarvanelEngine::PlaylistIsEmpty(): ", [&] { return Playlist.IsEmpty(); });
}

// Stays outside PlaylistEdit because the list does not change: there is no notice, and the
// transport name is set to the path instead of being cleared.
bool clTarvanelEngine::PlaylistSave(const char *cpPath)
{
    Log.Add('&', ("Playlist save: " + std::string(OrEmpty(cpPath))).c_str());
    return Rethrown("clTarvanelEngine::PlaylistSave(): ", [&] {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        const bool bSaved = Playlist.SaveM3U(OrEmpty(cpPath));
        strTransportName = OrEmpty(cpPath);
        return bSaved;
    });
}

bool clTarvanelEngine::PlayNextURI(const char *cpURI, uint32_t uSecure, const clXmlElement *pMetadata, bool bFreewheel)
{
    Log.Add('&', ("Play next URI: " + WithoutQuery(cpURI)).c_str());
    // Stands in for missing metadata, so AddURI gets an element in either case. It is declared
    // outside the body and so outlives the call that uses it.
    const clXmlElement Empty("metadata");
    const clXmlElement *pGiven = pMetadata != nullptr ? pMetadata : &Empty;
    const bool bPlayed = Rethrown("clTarvanelEngine::PlayNextURI(): ", [&] {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        // Remembered before anything below can change tracks, for the exchange after Play.
        const int32_t iChangesBefore = iTrackChanges;
        if (GetState() == ENGINE_STOP_REQUESTED)
            StopNL();
        if (!IsPlaylistTransport())
            SetTransport(KindPlaylist, "");
        // The old list goes first, so the new URI becomes the only track. If AddURI then fails,
        // the old tracks are not brought back.
        if (!Playlist.IsEmpty())
            Playlist.Clear();
        if (!Playlist.AddURI(OrEmpty(cpURI), true, uSecure != 0, pGiven, true, bFreewheel))
        {
            Log.Add('#', "Adding URI to the playlist transport failed");
            return false;
        }
        Play(-1, false);
        int32_t iExpected = iChangesBefore;
        // Counts the track change only if nothing has counted it yet. From 7, the counter becomes
        // 8 if it still reads 7; if Play or another thread has already moved it, the exchange
        // fails and the value stays.
        iTrackChanges.compare_exchange_strong(iExpected, iChangesBefore + 1);
        return true;
    });
    if (bPlayed)
        TransportChanged(false);
    return bPlayed;
}

void clTarvanelEngine::ClearTransport()
{
    Log.Add('&', "Clear transport");
    Rethrown("clTarvanelEngine::ClearTransport(): ", [&] {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        // Playback ends before the list is emptied and the transport replaced, so neither happens
        // under a running track.
        if (GetState() != ENGINE_STOPPED)
            StopNL();
        strTransportName.Clear();
        Playlist.Clear();
        SetTransport(KindPlaylist, "");
    });
}

bool clTarvanelEngine::LoadRemovable(const char *cpPath)
{
    clString strName(OrEmpty(cpPath));
    // An empty or null path falls back on the engine's "removable" attribute. If that is empty
    // too, the command returns false before it has locked or changed anything.
    if (strName.IsEmpty() && XmlEngine != nullptr)
        strName = XmlEngine->GetAttributeDefault("removable", "");
    Log.Add('&', (std::string("Load removable media: ") + strName.c_str()).c_str());
    if (strName.IsEmpty())
        return false;
    return Rethrown("clTarvanelEngine::LoadRemovable(): ", [&] {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        if (!IsPlaylistTransport())
            SetTransport(KindPlaylist, "");
        strTransportName.Clear();
        Playlist.Clear();
        ForgetPreparedTrack();
        // The old list is already gone here, so a false result does not mean that the earlier
        // tracks remain.
        return Playlist.AddDirectory(strName.c_str(), false);
    });
}
