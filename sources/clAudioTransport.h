// clAudioTransport: the abstract source of audio that the engine plays from
// and every reader implements. It holds a table of tracks numbered from 1
// (each a file name, a mime type and a clTrackInfo), the current track, the
// position in frames, the base path of a scanned folder with its cover
// picture, the transport mutex and two switches. The base answers every
// per-track question from the table and does the block arithmetic, the
// minutes-and-seconds forms, the remaining times and the navigation.
//
// Threads: the playback thread calls Read, SetTrack, Next and the seeks
// (readers take Mutex there); the window asks texts, pictures, lengths and
// positions at the same time. Those questions never take the transport
// mutex: each row's record is an immutable snapshot, which a reader replaces
// whole with clTrack::SetInfo (a lock of the row guards only the pointer), so
// a question never waits behind Read (which may wait on the network) and
// never sees a record half written; the index and position are atomic. Open,
// OpenURI and Close rebuild the table and run only while no other thread uses
// the transport.
//
// Texts, pictures and records returned are owned by the transport and stay
// valid until the table is next rebuilt, cleared or reset, also across
// SetInfo. Failures throw clXTransport (or a reader's subclass of it) with
// "clClass::Method(): detail".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/clException.h"
#include "core/clMutex.h"
#include "core/clString.h"
#include "net/stream/clStreamReader.h"
#include "track/clTrackInfo.h"

class clAudioTransport
{
public:
    // Transport type codes of the engine's source selection.
    enum
    {
        TRANSPORT_NONE = 0,
        TRANSPORT_CD = 1,
        TRANSPORT_FLAC = 2,
        TRANSPORT_DSD = 3,     // DSF or DSDIFF
        TRANSPORT_WAV = 4,     // WAV or AIFF
        TRANSPORT_AUDIO = 5,   // audio-device input
        TRANSPORT_WV = 6,      // WavPack
        TRANSPORT_MP3 = 7,
        TRANSPORT_RAW = 224,   // raw stream, only as a playlist entry's type
        TRANSPORT_PLAYLIST = 240,
        TRANSPORT_NOISE = 255
    };

    // One row of the track table.
    class clTrack
    {
    public:
        // An empty record; a null cpMimeType leaves the mime type empty.
        clTrack(const clString &strFileName, const char *cpMimeType);
        // A copy of Info (texts and pictures shared).
        clTrack(const clString &strFileName, const clTrackInfo &Info, const char *cpMimeType);
        // Copies share the other's current record.
        clTrack(const clTrack &Src);
        clTrack &operator=(const clTrack &Src);
        virtual ~clTrack() = default;

        // The current record; safe from any thread while SetInfo runs.
        std::shared_ptr<const clTrackInfo> GetInfo() const;
        // Publishes a copy of Info as the record. The previous record is kept
        // until the row is destroyed, so pointers handed out into it stay
        // valid. Called by one thread at a time (the reader's).
        void SetInfo(const clTrackInfo &Info);

        // The file name: relative to the base path for a scanned folder, the
        // full path for one opened file, the stream's name for a stream.
        clString strFile;
        // The stream's content type; empty for files.
        clString strMimeType;

    private:
        // Makes spNew the record and keeps the previous one.
        void Publish(std::shared_ptr<const clTrackInfo> spNew);

        // Guards spInfo alone, held only to copy or swap the pointer.
        mutable clMutex InfoMutex;
        std::shared_ptr<const clTrackInfo> spInfo;
        std::vector<std::shared_ptr<const clTrackInfo>> vecRetired;
    };

    // An empty transport. When TARVANEL_NOCHMAP holds a non-zero unsigned
    // integer, automatic channel mapping is off and the log says so; a value
    // that is no unsigned integer throws the number conversion's clXString.
    clAudioTransport();
    clAudioTransport(const clAudioTransport &) = delete;
    clAudioTransport &operator=(const clAudioTransport &) = delete;
    // Resets the track table.
    virtual ~clAudioTransport();

    // Source control and format. Pure operations are the readers'.

    // Whether strName in the folder strBasePath is a file this reader plays.
    // Here: false.
    virtual bool IsSupportedFile(const clString &strBasePath, const clString &strName);
    // Opens a file, folder, device or word naming the source and builds the
    // table; bDirect is stored. True when there is at least one track.
    virtual bool Open(const char *cpPath, bool bDirect) = 0;
    // Opens the source from pStream as one track (bInfoOnly: format and tags
    // only); the transport owns pStream from the call on. Here: the stream is
    // destroyed, the current index becomes 0 and false is returned.
    virtual bool OpenURI(clStreamReader *pStream, bool bInfoOnly);
    // Stops an active source. Here: nothing.
    virtual void Stop();
    virtual void Close() = 0;

    // Current-track forms: the per-track operation for GetCurrentTrack().
    virtual const char *GetFile();
    virtual bool IsSecure();
    virtual clString GetURI();
    virtual const char *GetMimeType();
    virtual uint64_t GetFeatures();
    virtual uint64_t GetExtraInfo();
    virtual uint32_t GetTrackNumber(uint32_t uTrack);
    virtual uint32_t GetNumber();
    // The replay gain the engine applies: GetCurrentAlbumGain() here.
    virtual double GetGain();
    virtual double GetTrackGain(uint32_t uTrack);
    virtual double GetCurrentTrackGain();
    virtual double GetCurrentAlbumGain();
    virtual const char *GetName();
    virtual const char *GetArtist();
    virtual const char *GetComposer();
    virtual const char *GetPerformer();
    virtual const char *GetAlbum();
    virtual const char *GetGenre();
    virtual const char *GetDate();
    virtual const char *GetAlbumArtist();
    virtual const char *GetId();
    // The current track's picture, each value falling back on its own to the
    // folder picture's when the track's is 0 or null.
    virtual int32_t GetPictureType();
    virtual uint32_t GetPictureSize();
    virtual const unsigned char *GetPicture();
    virtual uint64_t GetMetadataSize();
    virtual const void *GetMetadata();
    virtual const clTrackInfo *GetTrackInfo(uint32_t uTrack);
    virtual const clTrackInfo *GetCurrentTrackInfo();
    const clTrackInfo *GetTrackInfo() { return GetCurrentTrackInfo(); }
    virtual double GetLength();
    virtual void GetLengthMinSec(int32_t &iMinutes, int32_t &iSeconds);
    virtual uint64_t GetFrames();
    // Frames of the current track delivered so far (the position in
    // frames). At the end of a track, what the source really held, which
    // a cut or damaged source has fewer of than its record declares.
    virtual uint64_t GetDeliveredFrames();

    // Bytes of one block as Read delivers it (1/75 s for most sources).
    virtual uint64_t GetBlockSize() = 0;
    // GetBlockSize() / GetSampleSize(); 0 for a sample size of 0.
    virtual uint64_t GetBlockSamples();
    // GetBlockSamples() / GetChannels(); 0 for no channels.
    virtual uint64_t GetBlockFrames();
    virtual uint64_t GetSampleSize() = 0;
    virtual uint32_t GetSampleBits() = 0;
    // Rate x bits x channels, as a 32-bit product.
    virtual uint32_t GetBitRate();
    virtual bool IsFloat();
    virtual bool IsSDM();
    // Delivered rate (the 1-bit rate for 1-bit sources).
    virtual uint32_t GetSampleRate() = 0;
    // The rate in the current track's record; 0 when the current index lies
    // outside the table. Never throws.
    virtual uint32_t GetNativeRate();
    // Channels delivered, after automatic channel mapping.
    virtual uint32_t GetChannels() = 0;
    // Channels of the source: GetChannels() here.
    virtual uint32_t GetSourceChannels();
    // Fills at most uBlocks x GetBlockSize() bytes from the current position
    // and advances it; returns the samples written, fewer than
    // GetBlockSamples() x uBlocks at the end of the track.
    virtual uint64_t Read(void *vpBuffer, uint64_t uBlocks) = 0;

    // Tracks and navigation.
    virtual uint32_t GetFirstTrack();
    virtual uint32_t GetLastTrack();
    // Makes track uTrack current and rewinds it. Here: false.
    virtual bool SetTrack(uint32_t uTrack);
    // The current index + 1, also for an empty table.
    virtual uint32_t GetCurrentTrack();
    virtual bool IsTransient();

    // Per-track questions. An empty table gives 0, null, an empty text or
    // the shared empty record; a track outside 1 to the number of tracks
    // throws clXTransport "clAudioTransport::<operation>(): invalid track".
    virtual const char *GetTrackFile(uint32_t uTrack);
    // Here: false, for any track.
    virtual bool IsTrackSecure(uint32_t uTrack);
    // The base path and the file name after "file://"; a name that is a URI
    // already (a stream's) is returned as it is.
    virtual clString GetTrackURI(uint32_t uTrack);
    virtual const char *GetTrackMimeType(uint32_t uTrack);
    virtual uint32_t GetTrackRate(uint32_t uTrack);
    virtual uint32_t GetTrackBits(uint32_t uTrack);
    virtual uint32_t GetTrackChannels(uint32_t uTrack);
    // The stored bit rate, else rate x bits x channels (32-bit product).
    virtual uint32_t GetTrackBitRate(uint32_t uTrack);
    virtual uint64_t GetTrackFrames(uint32_t uTrack);
    virtual uint64_t GetTrackFeatures(uint32_t uTrack);
    virtual uint64_t GetTrackExtraInfo(uint32_t uTrack);
    virtual double GetTrackAlbumGain(uint32_t uTrack);
    // The title, else the file name unless it begins with "http".
    virtual const char *GetTrackName(uint32_t uTrack);
    // The artist, else the album artist.
    virtual const char *GetTrackArtist(uint32_t uTrack);
    virtual const char *GetTrackComposer(uint32_t uTrack);
    virtual const char *GetTrackPerformer(uint32_t uTrack);
    virtual const char *GetTrackAlbum(uint32_t uTrack);
    virtual const char *GetTrackGenre(uint32_t uTrack);
    virtual const char *GetTrackDate(uint32_t uTrack);
    virtual const char *GetTrackAlbumArtist(uint32_t uTrack);
    virtual const char *GetTrackId(uint32_t uTrack);
    virtual int32_t GetTrackPictureType(uint32_t uTrack);
    virtual uint32_t GetTrackPictureSize(uint32_t uTrack);
    virtual const unsigned char *GetTrackPicture(uint32_t uTrack);
    virtual uint64_t GetTrackMetadataSize(uint32_t uTrack);
    virtual const void *GetTrackMetadata(uint32_t uTrack);
    // Frames / rate in seconds, below 2^-52 as 0; a rate of 0 throws
    // "clAudioTransport::GetTrackLength(): uSampleRate == 0".
    virtual double GetTrackLength(uint32_t uTrack);
    virtual void GetTrackLengthMinSec(uint32_t uTrack, int32_t &iMinutes, int32_t &iSeconds);
    // Seconds into the current track (0 for an empty table); throws
    // "clAudioTransport::GetPosition(): invalid track" or
    // "clAudioTransport::GetPosition(): uSampleRate == 0".
    virtual double GetPosition();
    virtual void GetPositionMinSec(int32_t &iMinutes, int32_t &iSeconds);
    // GetLength() - GetPosition().
    virtual double GetRemaining();
    virtual void GetRemainingMinSec(int32_t &iMinutes, int32_t &iSeconds);
    // GetRemaining() plus the lengths of the tracks after the current one up
    // to GetLastTrack().
    virtual double GetTotalRemaining();
    virtual void GetTotalRemainingMinSec(int32_t &iMinutes, int32_t &iSeconds);
    // Here: false.
    virtual bool HasPreEmphasis(uint32_t uTrack);
    // One track back or forward through SetTrack; false without a change at
    // the first or last track. Neither wraps around.
    virtual bool Previous();
    virtual bool Next();
    // Whole seconds back, forward or from the start. Here: nothing.
    virtual void SeekBackward(int32_t iSeconds);
    virtual void SeekForward(int32_t iSeconds);
    virtual void SeekTo(int32_t iSeconds);
    // True when the table holds no track.
    virtual bool IsEmpty();

    // Splits seconds into whole minutes and seconds of the whole seconds,
    // truncated toward zero (59.9 s: 0 and 59; 61 s: 1 and 1); minutes
    // saturate at the 32-bit range.
    static void SplitMinSec(double dSeconds, int32_t &iMinutes, int32_t &iSeconds);

protected:
    // Building the table (readers' Open). None takes the mutex.

    // Resets, then makes the table from cpPath: a file that IsSupportedFile
    // accepts (empty base path, the whole path) becomes the only track;
    // otherwise the folder is listed (one level, names in byte order), its
    // path and "/" become the base path, every supported file a track, and
    // the first visible file whose name holds "cover" or "folder" and ends in
    // ".jpg", ".jpeg", ".png" or ".gif" (any case) the folder picture. A null
    // or empty path gives an empty table. Throws the lister's clXDirTree when
    // the path is no supported file and no readable folder, the file layer's
    // clXFileIO when the picture cannot be read.
    void ScanTracks(const char *cpPath);
    // Orders the table by track number, then file name; of tracks with the
    // same number and name only the first stays.
    void IndexTracks();
    // Empties the table and the folder picture; index and position 0.
    void ResetTracks();
    // Gives every track an empty record; the rows stay.
    void ClearTrackInfo();
    // Gives every track the record fnRead makes from its full path. A track
    // whose fnRead throws a clException is logged '#' as "<cpClass>::Open("
    // + path + "): " + text and removed, every record is cleared and the
    // pass starts again from the first track.
    void ReadTrackInfo(const char *cpClass, const std::function<clTrackInfo(const clString &)> &fnRead);

    // Information-only flag of the last Open (the streams' direct mode).
    bool bDirect = false;
    // Serialises the readers' Read, SetTrack and seeks.
    clMutex Mutex;
    // Automatic channel mapping is off.
    bool bNoChannelMap = false;
    // Index of the current track, from 0.
    std::atomic<uint32_t> uCurrent{0};
    // Frames of the current track delivered so far.
    std::atomic<uint64_t> uiPosition{0};
    // The scanned folder and "/", or empty.
    clString strPath;
    // Track n is element n - 1.
    std::vector<clTrack> vecTracks;
    // The folder picture (picture type code, bytes).
    int32_t iCoverType = clTrackInfo::PICTURE_NONE;
    uint32_t uCoverSize = 0;
    std::unique_ptr<unsigned char[]> cpCover;

private:
    // The record of track uTrack for operation cpOperation; null for an empty
    // table; throws "clAudioTransport::<cpOperation>(): invalid track".
    const clTrack *FindTrack(const char *cpOperation, uint32_t uTrack) const;
    // fnValue(track, record) for track uTrack; T{} for an empty table.
    template <class T, class Fn>
    T TrackValue(const char *cpOperation, uint32_t uTrack, Fn fnValue) const;
};
