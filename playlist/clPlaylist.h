// clPlaylist: the transport whose tracks are playlist entries. Selecting a
// track creates the reader of the entry's kind, opens it on the entry's
// "audio:" address or on a byte stream made from its URI, and forwards the
// format, read and seek operations to it; the metadata questions are
// answered from the entry first.
//
// Threads: the playback thread reads, steps and asks formats while the
// window edits and asks tags. The transport mutex (re-entrant) guards the
// entries, the current index, the reader and the format fields; a locked
// operation may call another. IsEmpty and IsIdle read atomic copies kept by
// the locked operations and never wait. Text, picture, metadata and record
// pointers point into an entry and stay valid while that entry stays.
//
// Failures throw clXTransport "clPlaylist::Method(): detail"; exceptions of
// the readers and stream readers pass through unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/clAlloc.h"
#include "core/clString.h"
#include "playlist/clPlaylistEntry.h"
#include "system/clXmlElement.h"
#include "sources/clAudioTransport.h"

class clDirEntry;

class clPlaylist : public clAudioTransport
{
public:
    // An empty playlist. When TARVANEL_RESET_SDM is set, its integer value
    // switches the DSD readers' reset on (non-zero) or off and the log says
    // "SDM reset enabled" or "SDM reset disabled"; a value that is no integer
    // throws clXString "clString::ToInt(): not an integer".
    clPlaylist();
    // Closes the reader and removes every entry; logs '!' what fails.
    ~clPlaylist() override;

    // Playlist files. Locations that name an existing file (as written, else
    // in the list's folder) go to AddFile, all others to AddURI; the loaders
    // catch and log '#' every standard exception and answer false.

    // Stores bDirect, Close()s, then loads the ".m3u", ".m3u8" or ".pls"
    // (any case) list cpPath names; true when entries came, or for "".
    bool Open(const char *cpPath, bool bDirect) override;
    // Close()s, then loads the list text of pStream, an M3U by its name or
    // the type "application/x-mpegurl", a PLS by ".pls" or "audio/x-scpls";
    // true when entries came. Stops and destroys pStream.
    bool OpenURI(clStreamReader *pStream, bool bInfoOnly) override;
    // Appends the entries of the list text Data (left unchanged) of a
    // ".m3u", ".m3u8" or ".pls" strName; false for any other name.
    virtual bool LoadData(const clString &strName, const clAlloc &Data);
    // Path forms: append the entries of the list file or "http:"/"https:"
    // address strPath; true when entries came. A list that is being loaded
    // already answers false; deeper nesting than kMaxListNesting is logged as
    // "nesting too deep". The list's folder becomes the base folder.
    bool LoadM3U(const clString &strPath);
    bool LoadPLS(const clString &strPath);
    // Text forms: append the entries of the list text in Block (its line
    // ends are overwritten); AddURI gets bSecure and pMetadata (PLS: a copy
    // with the item's "song" and "length"). True when entries came. Lists
    // read from inside a list add at most kMaxNestedEntries entries in all
    // per outermost list; past that the whole load stops, logged '?', and
    // keeps what it added.
    bool LoadM3U(clAlloc &Block, bool bSecure, const clXmlElement *pMetadata);
    bool LoadPLS(clAlloc &Block, bool bSecure, const clXmlElement *pMetadata);
    // Writes the list as M3U (LF line ends) into a file beside cpPath and
    // renames it over cpPath once all of it is written; secure entries are
    // left out. True when at least one location line was written; a failure
    // answers false and leaves the old file as it was.
    virtual bool SaveM3U(const char *cpPath);
    // Closes and releases the reader, removes every entry, empties the base
    // folder.
    void Close() override;

    // Tracks and navigation. Track numbers count from 1.

    // Takes the mutex and selects uTrack as SetTrack(uTrack, false) does.
    bool SetTrack(uint32_t uTrack) override;
    // Selects track uTrack and opens its reader (the entry's pre-opened one
    // the first time); true, or throws "uiTrack == 0", "uiTrack > last
    // track", "unsupported format", "clAudioTransport::Open() failed" or
    // "clAudioTransport::OpenURI() failed". The caller holds the mutex.
    bool SetTrack(uint32_t uTrack, bool bProbe);
    // Close the reader and select the neighbouring entry; false when none is
    // selected. Next on a transient entry removes the list's first entry.
    bool Next() override;
    bool Previous() override;
    // The current entry's transient flag; true when no entry is current.
    bool IsTransient() override;
    // The number of entries.
    uint32_t GetLastTrack() override;
    // 0 for every track.
    uint32_t GetTrackNumber(uint32_t uTrack) override;

    // Adding. Entries are appended at the end; the current index and the
    // open reader stay. Probing and network reads run outside the mutex,
    // which each append takes. Each catches every clException raised inside
    // it, logs '#' the operation, the argument in double quotes, "): " and
    // the text, and answers false; a failure appends nothing.

    // Appends the existing local file cpPath as "file://" + cpPath, probed
    // once with the reader of its ending for the length and track record.
    // A ".m3u", ".m3u8" or ".pls" file loads through LoadM3U or LoadPLS.
    // False, silently, for no such file, an ending of no reader or a file
    // the reader refuses.
    virtual bool AddFile(const char *cpPath);
    // Hands every file below cpPath to AddFile, each folder's subfolders
    // before its files, names in byte order; with bTopOnly only that folder,
    // stopping after the first file that leaves the list not empty. True
    // when the folder was listed (a missing one lists empty unless
    // bTopOnly); false for an empty path.
    virtual bool AddDirectory(const char *cpPath, bool bTopOnly);
    // Appends the entry of a path, "file:", "http:", "https:" or "audio:"
    // address (capture addresses are opened by nothing here). The reader
    // row follows the stream's final address and content type, which the
    // entry keeps; ICY headers and pMetadata's attributes fill the record.
    // With pMetadata nothing is probed and bPreopen keeps a reader opened on
    // the stream in the entry; without it the stream is probed once. An
    // unknown kind logs '#' "clPlaylist::AddURI(): unknown mime type: " and
    // the content type. A local path or "file:" address of something other
    // than a regular file (a FIFO, a device, a folder) is refused as "not a
    // regular file". An M3U or PLS text (fetched: at most 4 MiB) loads
    // through the text form, unless that list is being loaded already; the
    // cover goes to the last entry it added.
    virtual bool AddURI(const char *cpURI, bool bTransient, bool bSecure,
        const clXmlElement *pMetadata, bool bPreopen, bool bFreewheel);

    // Editing. A track number 0 throws "uRemoveIdx == 0" or "uMoveTrack ==
    // 0"; a number beyond the list answers false and changes nothing.

    // Removes track uRemoveIdx; removing the current one with its reader open
    // closes it and opens the entry that takes its place.
    virtual bool Remove(uint32_t uRemoveIdx);
    // Removes the first entry whose URI is cpText, with or without a leading
    // "file://" or "file:" (exact case).
    virtual bool RemoveURI(const char *cpText);
    // Exchanges track uMoveTrack with the one before or after it; the current
    // index follows the entry that is playing.
    virtual bool MoveUp(uint32_t uMoveTrack);
    virtual bool MoveDown(uint32_t uMoveTrack);
    // Closes the reader, then RemoveAll.
    virtual void Clear();
    // Destroys every entry; index 0, format fields cleared. Leaves the reader
    // alone; the caller holds the mutex.
    virtual void RemoveAll();
    // Leaves the current entry alone as track 1, still playing.
    virtual void KeepCurrent();
    // Closes the reader; when the current entry is transient, removes the
    // first entry and selects the one after the current one.
    virtual bool Dequeue();
    bool IsEmpty() override;
    // No reader is open.
    virtual bool IsIdle();

    // The XML element form. Secure and transient entries are left out.

    // Empties Element and makes it "playlist" with one "track" child per
    // entry; throws clXTransport "clPlaylist::Get(): " and the failure.
    virtual void Get(clXmlElement &Element);
    // Clear()s, then appends an unprobed entry per "track" child of a
    // "playlist" Element; throws clXTransport "clPlaylist::Set(): not a
    // playlist" or "clPlaylist::Set(): " and the failure of an attribute
    // (the entries before it stay).
    virtual void Set(const clXmlElement &Element);

    // Per-track questions, answered from the entries; a track outside the
    // list throws "clPlaylist::<operation>(): trackn > last".

    // The local path of the URI: null for "http:" and "https:", the text
    // after "file://" or "file:", else the whole URI.
    const char *GetTrackFile(uint32_t uTrack) override;
    bool IsTrackSecure(uint32_t uTrack) override;
    clString GetTrackURI(uint32_t uTrack) override;
    // Null for an empty mime type.
    const char *GetTrackMimeType(uint32_t uTrack) override;
    uint32_t GetTrackRate(uint32_t uTrack) override;
    uint32_t GetTrackBits(uint32_t uTrack) override;
    uint32_t GetTrackChannels(uint32_t uTrack) override;
    // The stored bit rate, else bits x rate x channels (32-bit product).
    uint32_t GetTrackBitRate(uint32_t uTrack) override;
    uint64_t GetTrackFrames(uint32_t uTrack) override;
    uint64_t GetTrackFeatures(uint32_t uTrack) override;
    uint64_t GetTrackExtraInfo(uint32_t uTrack) override;
    double GetTrackGain(uint32_t uTrack) override;
    double GetTrackAlbumGain(uint32_t uTrack) override;
    // The title alone.
    const char *GetTrackName(uint32_t uTrack) override;
    // The artist, else the album artist.
    const char *GetTrackArtist(uint32_t uTrack) override;
    const char *GetTrackComposer(uint32_t uTrack) override;
    const char *GetTrackPerformer(uint32_t uTrack) override;
    const char *GetTrackAlbum(uint32_t uTrack) override;
    const char *GetTrackGenre(uint32_t uTrack) override;
    const char *GetTrackDate(uint32_t uTrack) override;
    const char *GetTrackAlbumArtist(uint32_t uTrack) override;
    const char *GetTrackId(uint32_t uTrack) override;
    int32_t GetTrackPictureType(uint32_t uTrack) override;
    uint32_t GetTrackPictureSize(uint32_t uTrack) override;
    const unsigned char *GetTrackPicture(uint32_t uTrack) override;
    uint64_t GetTrackMetadataSize(uint32_t uTrack) override;
    const void *GetTrackMetadata(uint32_t uTrack) override;
    const clTrackInfo *GetTrackInfo(uint32_t uTrack) override;
    // The recorded length, at least 0.
    double GetTrackLength(uint32_t uTrack) override;

    // Current-track questions: the entry's value when it holds one (non-zero,
    // not null, a magnitude above 2.220446049250313e-16), else the open
    // reader's, else the entry's. They throw the per-track message when no
    // entry is current.
    uint64_t GetFeatures() override;
    uint64_t GetExtraInfo() override;
    // The current entry's track gain, no reader fallback.
    double GetGain() override;
    double GetCurrentTrackGain() override;
    double GetCurrentAlbumGain() override;
    const char *GetName() override;
    const char *GetArtist() override;
    const char *GetComposer() override;
    const char *GetPerformer() override;
    const char *GetAlbum() override;
    const char *GetGenre() override;
    const char *GetDate() override;
    const char *GetAlbumArtist() override;
    const char *GetId() override;
    int32_t GetPictureType() override;
    uint32_t GetPictureSize() override;
    const unsigned char *GetPicture() override;
    // Below 2.220446049250313e-16 as 0.
    double GetLength() override;
    uint64_t GetFrames() override;

    // Forwarded to the open reader. Without one, GetBlockSize, GetSampleSize
    // and the seeks throw "clPlaylist::<operation>(): SubTr == NULL"; the
    // others answer 0, false or 0.0, IsSDM and GetNativeRate the list's
    // format fields (false and 0 for an empty list, reader or not).
    uint64_t GetBlockSize() override;
    uint64_t GetSampleSize() override;
    uint32_t GetSampleBits() override;
    uint32_t GetBitRate() override;
    bool IsFloat() override;
    bool IsSDM() override;
    uint32_t GetSampleRate() override;
    uint32_t GetNativeRate() override;
    uint32_t GetChannels() override;
    uint32_t GetSourceChannels() override;
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override;
    double GetPosition() override;
    uint64_t GetDeliveredFrames() override;
    void SeekBackward(int32_t iSeconds) override;
    void SeekForward(int32_t iSeconds) override;
    void SeekTo(int32_t iSeconds) override;

protected:
    // Playlists loading one another at most.
    static constexpr size_t kMaxListNesting = 8;
    // Entries that lists read from inside a list add at most, per outermost
    // list.
    static constexpr uint64_t kMaxNestedEntries = 100000;
    // Counts a list text being read while it lives; the end of the
    // outermost one clears the nested entry count and the stop.
    class clListDepth
    {
    public:
        explicit clListDepth(clPlaylist &List);
        ~clListDepth();
        clListDepth(const clListDepth &) = delete;
        clListDepth &operator=(const clListDepth &) = delete;

    private:
        clPlaylist &List;
    };
    // Marks the list at a path or address as being loaded while it lives.
    class clListLoad
    {
    public:
        // Throws clXTransport "nesting too deep" when kMaxListNesting lists
        // load already, unless this one is among them.
        clListLoad(clPlaylist &List, const clString &strLocation);
        ~clListLoad();
        clListLoad(const clListLoad &) = delete;
        clListLoad &operator=(const clListLoad &) = delete;
        // False when the list was being loaded already (nothing is marked).
        bool IsFirst() const { return bFirst; }

    private:
        clPlaylist &List;
        bool bFirst = false;
    };

    // The list text of Stream in Block: its announced size, or with
    // bUpTo4MiB up to 4 MiB when none is announced. A remote stream's
    // announced size above 4 MiB (nothing is read then) or fewer bytes throw
    // clException "clStreamReader::Read() < Data.Size()".
    static void ReadListText(clStreamReader &Stream, clAlloc &Block, bool bUpTo4MiB);

    // Appends an entry under the mutex; the first entry of an empty list
    // sets the format fields from its record. For the adding layer.
    void AppendEntry(const clPlaylistEntry &Entry);

    // Reset switch given to every DSD reader made here.
    bool bResetSDM = true;
    // Format of the current entry.
    bool bCurrentSDM = false;
    uint32_t uiCurrentRate = 0;
    // Folder of the playlist file last loaded, with its separator.
    clString strBaseDir;
    // The reader open on the current entry; empty while none is.
    std::shared_ptr<clAudioTransport> spReader;
    // Track n is element n - 1.
    std::deque<clPlaylistEntry> dequeEntries;
    // The lists being loaded, outermost first (canonical paths, addresses).
    std::vector<clString> vecLoading;
    // List texts being read, one inside the other; the entries added while
    // more than one is; whether the nested entries ran out.
    uint32_t uListDepth = 0;
    uint64_t uNestedEntries = 0;
    bool bLoadStopped = false;

private:
    // One location of a list: AddFile when it names an existing file or
    // folder as written or in strBaseDir (which is put back afterwards),
    // else AddURI. The added-entry count.
    int AddLocation(const clString &strLocation, bool bSecure, const clXmlElement *pMetadata);
    // The path form of LoadM3U (bPLS false) or LoadPLS.
    bool LoadList(const clString &strPath, bool bPLS);
    // Appends an entry under the mutex; the first entry of an empty list
    // sets the format fields to bSDM and uRate.
    void Append(const clPlaylistEntry &Entry, bool bSDM, uint32_t uRate);
    // Adds the files of a listed folder, its subfolders' first, names in
    // byte order; with bTopOnly stops after the first file that leaves the
    // list not empty.
    void AddListed(const clDirEntry &Folder, bool bTopOnly);
    // Refreshes the lock-free copies IsEmpty and IsIdle read.
    void Publish();
    // Closes and releases the open reader, if any.
    void CloseReader();
    // Erases entry i, keeping the index on the playing entry and reopening
    // the successor when the playing entry goes.
    void Drop(size_t sizeIndex);
    // Entry uTrack for operation cpOperation under the held mutex; throws
    // "clPlaylist::<cpOperation>(): trackn > last".
    const clPlaylistEntry &Entry(const char *cpOperation, uint32_t uTrack) const;
    // fnValue(entry) of track uTrack under the mutex.
    template <class T, class Fn>
    T EntryValue(const char *cpOperation, uint32_t uTrack, Fn fnValue);
    // The current-track rule: fnEntry's value when bPresent says so, else
    // fnReader's on the open reader, else the entry's.
    template <class T, class FnPresent, class FnReader>
    T CurrentValue(T Value, FnPresent fnPresent, FnReader fnReader);
    // fnReader on the open reader, else Default.
    template <class T, class Fn>
    T Forward(T Default, Fn fnReader);
    // fnReader on the open reader, else throws "clPlaylist::<cpOperation>():
    // SubTr == NULL".
    template <class T, class Fn>
    T ForwardOrThrow(const char *cpOperation, Fn fnReader);

    std::atomic<bool> bEmptyCopy{true};
    std::atomic<bool> bIdleCopy{true};
};
