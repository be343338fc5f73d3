// clID3tag: an ID3v2 tag. Reads versions 2.2 to 2.4 (header, extended
// header, frames, footer) into an ordered frame store keyed by frame id
// ("TXXX" frames of 2.3 and 2.4 by their description), writes 2.4.0 with a
// footer, and gives the fixed vocabulary of getters and setters the readers
// and writers use. Failures throw clXID3tag (code 0).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/clString.h"
#include "formats/clID3base.h"
#include "formats/clID3frame.h"

class clTrackInfo;

class clID3tag : public clID3base
{
public:
    // Frames of one key keep their insertion order; keys order bytewise.
    using FrameStore = std::multimap<clString, std::unique_ptr<clID3frame>>;

    clID3tag();
    clID3tag(const clID3tag &) = delete;
    clID3tag &operator=(const clID3tag &) = delete;
    // Zeroes every header field, deletes every frame and empties the buffer.
    void Clear() override;
    ~clID3tag() override = default;

    // Reads the tag at the start of the sizeLength bytes of ucpData (kept as a
    // private copy). A version above 2.4.0 or tag-level unsynchronisation ends
    // the parse quietly with no frames.
    void Parse(const uint8_t *ucpData, uint64_t sizeLength);
    // Reads only the 10-byte header, for GetSize.
    void ParseHeader(const uint8_t *ucpData, uint64_t sizeLength);
    // The whole tag's length: size + 20 with a footer, else size + 10.
    uint32_t GetSize() const;
    // Replaces the buffer with the frames written as an ID3v2.4.0 tag with a
    // footer, in store order.
    void Serialize();

    // Texts of the first frame of the first id present, else empty.
    clString GetTitle() const;
    clString GetArtist() const;
    clString GetComposer() const;
    clString GetPerformer() const;
    clString GetAlbumArtist() const;
    clString GetAlbum() const;
    clString GetGenre() const;
    // The first of TDRC, TDOR, TDRL, TYER, TORY, else the ID3v2.2 year with
    // its day-month and time frames as "YYYY-MM-DDTHH:MM" (as far as given).
    clString GetDate() const;
    // 100 x disc index + track (disc index: disc number - 1), 0 without a track.
    int32_t GetTrackNumber() const;
    // The first picture of type 0 or 3, "APIC" before "PIC"; none, 0, none
    // without one. Pointers stay valid until the tag changes.
    const char *GetPictureMimeType() const;
    int64_t GetPictureSize() const;
    const uint8_t *GetPictureData() const;
    // The first readable "REPLAYGAIN_TRACK_GAIN" / "REPLAYGAIN_ALBUM_GAIN"
    // value (key in any case) in dB; unreadable values are logged ('#') and
    // skipped; 0.0 without one.
    double GetTrackGain() const;
    double GetAlbumGain() const;
    // The tag buffer: the parsed copy or the serialised tag (none while empty).
    const uint8_t *GetBuffer() const;
    int64_t GetBufferSize() const;

    // Each adds one frame after any of the same id (nothing is replaced).
    void SetTitle(const clString &strText);
    void SetArtist(const clString &strText);
    void SetComposer(const clString &strText);
    void SetAlbumArtist(const clString &strText);
    void SetAlbum(const clString &strText);
    void SetGenre(const clString &strText);
    void SetDate(const clString &strText);
    void SetTrackNumber(int32_t iTrack);
    // Adds an "APIC" front cover with a copy of the bytes.
    void SetPicture(const char *cpMimeType, const void *vpData, uint32_t uiSize);

    // Adds the record's texts, track number and picture through the setters,
    // then serialises; for a fresh or cleared tag. Errors pass through.
    void SetFromTrackInfo(const clTrackInfo &Track);

    const FrameStore &GetFrames() const { return Frames; }

    char Magic[3] = {};
    uint16_t usVersion = 0;
    uint8_t ucFlags = 0;
    uint32_t uiTagSize = 0;
    uint32_t uiExtSize = 0;
    uint8_t ucExtFlagBytes = 0;
    uint8_t ucExtFlags = 0;
    uint32_t uiCRC = 0;
    uint8_t ucRestrictions = 0;
    char FooterMagic[3] = {};
    uint16_t usFooterVersion = 0;
    uint8_t ucFooterFlags = 0;
    uint32_t uiFooterSize = 0;

private:
    void ReadHeader(const uint8_t *ucpData, uint64_t sizeLength);
    void ReadExtendedHeader();
    void ReadExtendedHeader3();
    void ReadFrames(int iMajor);
    void ReadFooter();
    const clID3frame *Find(const char *cpKey) const;
    clString FirstText(std::initializer_list<const char *> Keys) const;
    const clID3frame *Picture() const;
    double Gain(const char *cpKey, const char *cpPrefix, bool bSkipEmpty) const;
    void AddText(const char *cpId, const clString &strText);

    FrameStore Frames;
    std::vector<uint8_t> vecBuffer;
};
