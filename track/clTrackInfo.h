// clTrackInfo: the value record of one track (format, length, tags, picture
// and the source's own metadata). Texts, picture and metadata are immutable
// once made and shared between copies by atomic reference count, so copying
// a record never copies them; one record object is written by one thread at
// a time.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

struct FLAC__StreamMetadata;

// A NUL-terminated UTF-8 text without control characters; empty is null.
using clSharedText = std::shared_ptr<const char[]>;
// A block of bytes (picture data, raw tag blocks).
using clSharedBytes = std::shared_ptr<unsigned char[]>;
// A FLAC metadata object, released with FLAC__metadata_object_delete.
using clSharedFLACMetadata = std::shared_ptr<FLAC__StreamMetadata>;

class clTrackInfo
{
public:
    // Picture type codes of iPictureType.
    enum
    {
        PICTURE_NONE = 0,  // none, or a media type not known here
        PICTURE_LINK = 1,  // spPicture holds a URL text, uPictureSize counts its NUL
        PICTURE_JPEG = 2,
        PICTURE_PNG = 3,
        PICTURE_GIF = 4
    };

    // Attribute names under which the playlist's XML element keeps fields.
    struct Attribute
    {
        static constexpr const char *Float = "float";
        static constexpr const char *SDM = "sdm";
        static constexpr const char *SampleRate = "rate";
        static constexpr const char *Channels = "channels";
        static constexpr const char *Bits = "bits";
        static constexpr const char *BitRate = "bitrate";
        static constexpr const char *Frames = "frames";
        static constexpr const char *Features = "features";
        static constexpr const char *ExtraInfo = "extra_info";
        static constexpr const char *TrackGain = "track_gain";
        static constexpr const char *AlbumGain = "album_gain";
        static constexpr const char *Artist = "artist";
        static constexpr const char *Composer = "composer";
        static constexpr const char *Performer = "performer";
        static constexpr const char *Album = "album";
        static constexpr const char *Title = "song";
        static constexpr const char *Genre = "genre";
        static constexpr const char *Date = "date";
        static constexpr const char *AlbumArtist = "album_artist";
        static constexpr const char *Cover = "cover";  // link pictures only, as the URL
        // Names that may accompany a URI added to the playlist.
        static constexpr const char *UriSampleRate = "samplerate";
        static constexpr const char *UriTrack = "track";
        static constexpr const char *UriId = "track_id";
        static constexpr const char *UriGain = "gain";  // second name of track_gain
    };

    // Every field zero, false, 0.0 or empty.
    clTrackInfo() = default;
    // Copies share the texts, picture, metadata and list elements; the list
    // gets nodes of its own. Assigning a record to itself changes nothing.
    clTrackInfo(const clTrackInfo &) = default;
    clTrackInfo &operator=(const clTrackInfo &) = default;
    ~clTrackInfo() = default;

    // Resets every field and releases every shared member.
    void Clear();
    // A link picture: type PICTURE_LINK, the URL and its NUL as the data. A
    // null or empty URL leaves no picture.
    void SetLinkPicture(const char *cpURL);

    // The code of a media type ("image/jpeg", "image/png", "image/gif", "-->"),
    // compared exactly; any other text or null gives PICTURE_NONE.
    static int32_t GetPictureType(const char *cpMimeType);
    // The media type a picture of code iType is written with;
    // "application/octet-stream" for PICTURE_NONE and unknown codes.
    static const char *GetPictureMimeType(int32_t iType);

    bool bFloat = false;
    bool bSDM = false;
    bool bLayout = false;  // the channels carry a standard speaker assignment
    uint32_t uSampleRate = 0;  // Hz; for 1-bit data the bit rate per channel
    uint32_t uChannels = 0;
    uint32_t uBits = 0;  // valid bits per sample, 1 for 1-bit data
    uint32_t uBitRate = 0;  // bit/s as the source states it; 0: rate x bits x channels
    uint32_t uBlockSize = 0;  // the reader's block size in its own unit, 0 when none
    uint64_t uiFrames = 0;  // length in frames
    uint32_t uTrack = 0;  // track number as the source numbers it
    uint64_t uiFeatures = 0;  // bit 0: the tags declare an MQA encoder
    uint64_t uiExtraInfo = 0;  // recording rate before encoding, 0 when none
    double dTrackGain = 0.0;  // dB
    double dAlbumGain = 0.0;  // dB
    clSharedText spArtist;
    clSharedText spComposer;
    clSharedText spPerformer;
    clSharedText spAlbum;
    clSharedText spTitle;
    clSharedText spGenre;
    clSharedText spDate;
    clSharedText spAlbumArtist;
    clSharedText spId;
    int32_t iPictureType = PICTURE_NONE;
    uint32_t uPictureSize = 0;
    clSharedBytes spPicture;
    // Byte count of spMetadata when it holds raw bytes (a clSharedBytes);
    // 0 when it holds a FLAC metadata object (a clSharedFLACMetadata).
    uint64_t uiMetadataSize = 0;
    std::shared_ptr<void> spMetadata;
    // Further FLAC metadata blocks of the source, in the decoder's order.
    std::list<clSharedFLACMetadata> listMetadata;
};

// A new shared text holding cpText folded: LF and a lone CR become ",", CR LF
// becomes ", ", other control characters (1-31, 127) a blank; the length is
// kept. Null or "" gives the empty text.
clSharedText MakeSharedText(const char *cpText);
// Replaces spField by its old value, ", " and cpText folded (the ", " also
// when cpText is ""). A null cpText changes nothing; nothing on both sides
// leaves the field empty.
void AppendSharedText(clSharedText &spField, const char *cpText);
// A new block holding a copy of sizeData bytes; null vpData gives null (a
// present block of no bytes for a count of 0).
clSharedBytes MakeSharedBytes(const void *vpData, uint64_t sizeData);
// A clone of a FLAC metadata object, deleted when its last holder lets go;
// null gives null. A failed clone throws std::bad_alloc.
clSharedFLACMetadata MakeSharedFLACMetadata(const FLAC__StreamMetadata *pMetadata);
