// ID3v2 frames: clID3frame reads and writes ID3v2.4 frames and is the base of
// clID3frame3 (ID3v2.3) and clID3frame2 (ID3v2.2), which differ only in the
// header they read. Text frames, user text ("TXXX"), URLs and attached
// pictures ("APIC", "PIC") are decoded to UTF-8; every other frame keeps its
// body as raw bytes. Failures throw clXID3tag (code 0).
#pragma once

#include <cstdint>
#include <vector>

#include "core/clAlloc.h"
#include "core/clString.h"
#include "formats/clID3base.h"

class clID3frame : public clID3base
{
public:
    // An empty frame for the tag's setters to fill.
    clID3frame() = default;
    // Reads one ID3v2.4 frame at ucpCursor; on success advances ucpCursor and
    // uiRemaining over it, on failure throws and leaves both as they were.
    clID3frame(const uint8_t *&ucpCursor, uint64_t &uiRemaining);
    clID3frame(const clID3frame &) = delete;
    clID3frame &operator=(const clID3frame &) = delete;

    void Clear() override;
    ~clID3frame() override = default;
    // Appends the ID3v2.4 header: id, size as 4 sync-safe bytes, flags.
    virtual void WriteHeader(std::vector<uint8_t> &vecDst);
    // Appends header and body as an ID3v2.4 frame and sets size to the body's
    // length.
    virtual void Serialize(std::vector<uint8_t> &vecDst);
    // The id up to its first zero byte.
    virtual clString GetId() const;
    virtual const clAlloc &GetData() const { return Data; }
    virtual const clString &GetText() const { return strText; }
    virtual const clString &GetMimeType() const { return strMimeType; }
    virtual const clString &GetDescription() const { return strDescription; }
    virtual const clString &GetValue() const { return strValue; }
    virtual uint8_t GetPictureType() const { return ucPictureType; }

    // The starts of the text pieces of uiLength bytes of data: pieces end at
    // zero units (16-bit for encodings 1 and 2), runs of zero units separate
    // them, the first starts at data even when empty.
    static std::vector<const uint8_t *> SplitText(const uint8_t *ucpData, uint64_t uiLength, uint8_t ucEncoding);
    // The pieces decoded to UTF-8 and joined with ", ".
    static clString DecodeText(const uint8_t *ucpData, uint64_t uiLength, uint8_t ucEncoding);
    // One piece of uiLength bytes (or up to its zero unit) decoded to UTF-8:
    // Latin-1, UTF-16 with byte-order mark (little-endian without), UTF-16
    // big-endian, or UTF-8.
    static clString DecodePiece(const uint8_t *ucpData, uint64_t uiLength, uint8_t ucEncoding);
    // The name written as a picture's description; "Unknown" past 20.
    static const char *PictureTypeName(uint8_t ucType);

    // Public so the tag's setters fill them.
    uint8_t Id[4] = {};
    uint32_t uiSize = 0;
    uint16_t usFlags = 0;
    uint8_t ucEncoding = 0;
    uint8_t ucPictureType = 0;
    clAlloc Data;
    clString strText;
    clString strMimeType;
    clString strDescription;
    clString strValue;

protected:
    // Reads a frame of major version iVersion (4, 3 or 2), as the constructors do.
    clID3frame(int iVersion, const uint8_t *&ucpCursor, uint64_t &uiRemaining);

private:
    void Read(int iVersion);
    void ReadText(int iVersion, bool bUserText);
    void ReadPicture(int iVersion);
};

class clID3frame3 : public clID3frame
{
public:
    // Reads one ID3v2.3 frame (plain 32-bit size).
    clID3frame3(const uint8_t *&ucpCursor, uint64_t &uiRemaining);
};

class clID3frame2 : public clID3frame
{
public:
    // Reads one ID3v2.2 frame (3-byte id and size, no flags).
    clID3frame2(const uint8_t *&ucpCursor, uint64_t &uiRemaining);
    clString GetId() const override;
};
