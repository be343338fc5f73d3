/*
 * Keeps a queue of entries and at most one current reader, and moves between tracks by closing
 * that reader and selecting another entry. SetTrack either adopts the reader an entry already
 * carries or makes one from its type code and opens it. Public operations take the re-entrant
 * mutex and may call each other under it, while the helpers rely on the caller holding it. Code
 * here that appends, pops or replaces the reader calls Publish afterwards, so that the lock-free
 * copies follow.
 */
#include "playlist/clPlaylist.h"

#include <exception>
#include <string>

#include "sources/StreamReaderFactory.h"
#include "sources/clReadAudio.h"
#include "sources/clReadDSD.h"
#include "sources/clReadFLAC.h"
#include "sources/clReadMP3.h"
#include "sources/clReadRAW.h"
#include "sources/clReadWAV.h"
#include "sources/clReadWV.h"
#include "system/clEnvironment.h"
#include "system/clLogFile.h"

clPlaylist::clPlaylist()
{
    // Without the variable, bResetSDM keeps its default of true and nothing is logged.
    if (clEnvironment::IsSet("TARVANEL_RESET_SDM"))
    {
        bResetSDM = clEnvironment::GetValue("TARVANEL_RESET_SDM").ToInt() != 0;
        Log.Add(' ', bResetSDM ? "SDM reset enabled" : "SDM reset disabled");
    }
}

clPlaylist::~clPlaylist()
{
    // An exception leaving a destructor would end the program, so it is logged instead. Virtual
    // calls made from here, including RemoveAll inside Close, resolve to this class and not to an
    // override in a derived one.
    try
    {
        Close();
    }
    catch (const std::exception &X)
    {
        Log.Add('!', (std::string("clPlaylist::~clPlaylist(): ") + X.what()).c_str());
    }
}

void clPlaylist::Close()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    CloseReader();
    RemoveAll();
    strBaseDir.Clear();
}

void clPlaylist::Publish()
{
    // The two copies are stored one after the other, so a thread without the mutex may see one new
    // and one old value.
    bEmptyCopy = dequeEntries.empty();
    bIdleCopy = !spReader;
}

void clPlaylist::CloseReader()
{
    if (!spReader)
        return;
    // If this throws, spReader stays set and Close does not go on to remove the entries.
    spReader->Close();
    spReader.reset();
    Publish();
}

void clPlaylist::AppendEntry(const clPlaylistEntry &NewEntry)
{
    Append(NewEntry, NewEntry.TrackInfo.bSDM, NewEntry.TrackInfo.uSampleRate);
}

void clPlaylist::Append(const clPlaylistEntry &NewEntry, bool bSDM, uint32_t uRate)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    // Later entries leave the format alone; SetTrack replaces it with the opened reader's values.
    if (dequeEntries.empty())
    {
        bCurrentSDM = bSDM;
        uiCurrentRate = uRate;
    }
    dequeEntries.push_back(NewEntry);
    // Depth 1 is the outermost list, whose own entries are not counted; an entry added at depth 2
    // is.
    if (uListDepth > 1)
        uNestedEntries++;
    Publish();
}

bool clPlaylist::SetTrack(uint32_t uTrack)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    return SetTrack(uTrack, false);
}

namespace
{

// An unopened reader for a playlist entry's type code, or null for a code
// that names no reader.
std::shared_ptr<clAudioTransport> MakeReader(uint32_t uiType, bool bResetSDM)
{
    switch (uiType)
    {
        case clAudioTransport::TRANSPORT_FLAC:
            return std::make_shared<clReadFLAC>();
        case clAudioTransport::TRANSPORT_DSD:
        {
            auto spDSD = std::make_shared<clReadDSD>();
            spDSD->SetResetSDM(bResetSDM);
            return spDSD;
        }
        case clAudioTransport::TRANSPORT_WAV:
            return std::make_shared<clReadWAV>();
        case clAudioTransport::TRANSPORT_AUDIO:
            return std::make_shared<clReadAudio>();
        case clAudioTransport::TRANSPORT_WV:
            return std::make_shared<clReadWV>();
        case clAudioTransport::TRANSPORT_MP3:
            return std::make_shared<clReadMP3>();
        case clAudioTransport::TRANSPORT_RAW:
            return std::make_shared<clReadRAW>();
        default:
            return nullptr;
    }
}

}  // namespace

bool clPlaylist::SetTrack(uint32_t uTrack, bool bProbe)
{
    if (uTrack == 0)
        throw clXTransport("clPlaylist::SetTrack(): uiTrack == 0");
    if (uTrack - 1 >= dequeEntries.size())
        throw clXTransport("clPlaylist::SetTrack(): uiTrack > last track");
    // Moves before anything is opened, so after a failed open Next carries on from this track and
    // not from the earlier one.
    uCurrent = uTrack - 1;
    clPlaylistEntry &Selected = dequeEntries[uTrack - 1];
    if (Selected.spTransport)
    {
        // A carried reader serves once: selecting the same track again finds none and takes the
        // branch below, which opens a new one.
        spReader = std::move(Selected.spTransport);
        Selected.spTransport.reset();
        Publish();
    }
    else
    {
        std::shared_ptr<clAudioTransport> spNew = MakeReader(Selected.uiType, bResetSDM);
        if (!spNew)
            throw clXTransport("clPlaylist::SetTrack(): unsupported format");
        spReader = std::move(spNew);
        Publish();
        if (std::string(Selected.strURI.c_str()).starts_with("audio:"))
        {
            if (!spReader->Open(Selected.strURI.c_str(), false))
                throw clXTransport("clPlaylist::SetTrack(): clAudioTransport::Open() failed");
        }
        else
        {
            // Raw entries pass true to the stream factory whatever bProbe says, while OpenURI
            // still gets bProbe itself.
            const bool bFirst = Selected.uiType == TRANSPORT_RAW ? true : bProbe;
            std::unique_ptr<clStreamReader> upStream =
                CreateStreamReader(Selected.strURI.c_str(), bFirst, Selected.bFreewheel);
            // After release() nothing here frees the stream, so ownership passes to the reader
            // whether or not the open succeeds.
            if (!spReader->OpenURI(upStream.release(), bProbe))
                throw clXTransport("clPlaylist::SetTrack(): clAudioTransport::OpenURI() failed");
        }
    }
    // Reached only once a reader is in place; a throw above leaves the previous format values
    // standing.
    bCurrentSDM = spReader->IsSDM();
    uiCurrentRate = spReader->GetSampleRate();
    return true;
}

bool clPlaylist::Next()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    // Closed before looking for a neighbour, so a false result leaves no reader open.
    CloseReader();
    const uint32_t i = uCurrent;
    size_t n = dequeEntries.size();
    if (i >= n)
        return false;
    if (dequeEntries[i].bTransient)
    {
        // Removing the front moves the later entries down by one, so the follower now sits at
        // index i, which is track i + 1. With i = 0 and two entries, n drops to 1 and track 1
        // opens.
        dequeEntries.pop_front();
        Publish();
        n--;
        if (n >= size_t(i) + 1)
            return SetTrack(i + 1, false);
        if (n == 0)
        {
            bCurrentSDM = false;
            uiCurrentRate = 0;
        }
        return false;
    }
    // The index counts from 0 and tracks from 1, so the follower of index i is track i + 2: from
    // index 0, track 2.
    if (n >= size_t(i) + 2)
        return SetTrack(i + 2, false);
    return false;
}

bool clPlaylist::Previous()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    CloseReader();
    const uint32_t i = uCurrent;
    if (i >= dequeEntries.size() || dequeEntries[i].bTransient || i == 0)
        return false;
    // The zero-based index equals the number of the track before it: index 2 selects track 2,
    // which is index 1.
    return SetTrack(i, false);
}

bool clPlaylist::IsTransient()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    const uint32_t i = uCurrent;
    return i < dequeEntries.size() ? dequeEntries[i].bTransient : true;
}

uint32_t clPlaylist::GetLastTrack()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    return uint32_t(dequeEntries.size());
}

uint32_t clPlaylist::GetTrackNumber(uint32_t)
{
    return 0;
}
