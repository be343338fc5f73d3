/*
 * Parses one ID3v2 frame of version 2, 3 or 4 at a tag's cursor and serializes frames with
 * four-byte ids and sync-safe sizes. A constructor borrows the cursor, Read takes the header and
 * picks the body's form from the id, and the cursor is handed back past the frame. Text ends up in
 * strings, while pictures and bodies without a form of their own stay as bytes in Data. Serialize
 * chooses by id again and rebuilds the body from those fields.
 */
#include "formats/clID3frame.h"

#include <cstring>

namespace
{

const char *Prefix(int iVersion)
{
    switch (iVersion)
    {
    case 3: return "clID3frame3::clID3frame3(): ";
    case 2: return "clID3frame2::clID3frame2(): ";
    default: return "clID3frame::clID3frame(): ";
    }
}

[[noreturn]] void Fail(int iVersion, const char *cpDetail)
{
    throw clXID3tag(std::string(Prefix(iVersion)) + cpDetail);
}

bool Wide(uint8_t ucEncoding)
{
    // These two encodings use 16-bit units, so terminators and steps are two bytes wide.
    return ucEncoding == 1 || ucEncoding == 2;
}

// The byte length of the piece at ucp: up to its zero unit or to ucpEnd.
uint64_t PieceLength(const uint8_t *ucp, const uint8_t *ucpEnd, uint8_t ucEncoding)
{
    const uint64_t uiUnit = Wide(ucEncoding) ? 2 : 1;
    uint64_t uiLen = 0;
    // Tests whole units only: in 41 00 00 00 the first unit is not zero although its second byte
    // is, so the wide length is 2. The zero unit is not counted, unlike in ReadString.
    while (ucp + uiLen + uiUnit <= ucpEnd)
    {
        if (ucp[uiLen] == 0 && (uiUnit == 1 || ucp[uiLen + 1] == 0))
            break;
        uiLen += uiUnit;
    }
    return uiLen;
}

}  // namespace

clID3frame::clID3frame(const uint8_t *&ucpCursor, uint64_t &uiRemaining) : clID3frame(4, ucpCursor, uiRemaining) {}

clID3frame::clID3frame(int iVersion, const uint8_t *&ucpTagCursor, uint64_t &uiTagRemaining)
{
    // The frame reads through its own copy of the cursor and writes it back only after Read
    // succeeds, so a throw leaves the caller's position unchanged.
    ucpCursor = ucpTagCursor;
    uiRemaining = uiTagRemaining;
    Read(iVersion);
    ucpTagCursor = ucpCursor;
    uiTagRemaining = uiRemaining;
    // Drops the borrowed pointer, which may not outlive the tag's buffer. The call is qualified
    // because the frame's own Clear would also wipe the id, size and flags just read.
    clID3base::Clear();
}

clID3frame3::clID3frame3(const uint8_t *&ucpCursor, uint64_t &uiRemaining) : clID3frame(3, ucpCursor, uiRemaining) {}

clID3frame2::clID3frame2(const uint8_t *&ucpCursor, uint64_t &uiRemaining) : clID3frame(2, ucpCursor, uiRemaining) {}

void clID3frame::Clear()
{
    clID3base::Clear();
    std::memset(Id, 0, sizeof(Id));
    uiSize = 0;
    usFlags = 0;
    ucEncoding = 0;
}

void clID3frame::Read(int iVersion)
{
    const bool bV2 = iVersion == 2;
    ReadBytes(Id, bV2 ? 3 : 4);
    // The same four bytes mean different sizes: 00 00 02 01 is 257 as a version 4 sync-safe value
    // and 513 as a version 3 plain one. Version 2 has three size bytes and no flags.
    if (iVersion == 4)
        uiSize = ReadSS4();
    else if (iVersion == 3)
        uiSize = ReadDWord();
    else
        uiSize = ReadWord24();
    if (!bV2)
        usFlags = ReadWord();
    // Checked before a body is read, so the buffers sized from uiSize below cannot exceed the data
    // that is really left.
    if (uiSize > uiRemaining)
        Fail(iVersion, "insufficient data");

    const char *cpUserText = bV2 ? "TXX" : "TXXX";
    const char *cpUserUrl = bV2 ? "WXX" : "WXXX";
    const char *cpPicture = bV2 ? "PIC" : "APIC";
    const size_t sizeId = bV2 ? 3 : 4;
    const char *cpId = reinterpret_cast<const char *>(Id);
    // Order matters: the user text id also starts with T and has to be kept out here. Version 2's
    // TXX matches neither text branch and ends up as raw bytes in the last one.
    if (Id[0] == 'T' && std::memcmp(cpId, cpUserText, sizeId) != 0)
        ReadText(iVersion, false);
    else if (!bV2 && std::memcmp(cpId, "TXXX", 4) == 0)
        ReadText(iVersion, true);
    else if (Id[0] == 'W' && std::memcmp(cpId, cpUserUrl, sizeId) != 0)
    {
        // A URL body has no encoding byte, so all of it is text; the extra byte holds a terminator
        // the frame itself may lack.
        uint8_t *ucpData = static_cast<uint8_t *>(Data.SetSize(int64_t(uiSize) + 1));
        ReadBytes(ucpData, uiSize);
        ucpData[uiSize] = 0;
        strText = clString(reinterpret_cast<const char *>(ucpData), uint64_t(uiSize), 0);
    }
    else if (std::memcmp(cpId, cpPicture, sizeId) == 0)
        ReadPicture(iVersion);
    else
    {
        Data.SetSize(int64_t(uiSize));
        ReadBytes(Data.GetPtr(), uiSize);
    }
}

void clID3frame::ReadText(int iVersion, bool bUserText)
{
    (void)iVersion;
    // A body without its encoding byte has no text to read.
    if (uiSize == 0)
        throw clXID3tag("clID3base::ReadBytes(): not enough data left");
    ucEncoding = ReadByte();
    // The encoding byte is already taken, so uiSize - 1 text bytes remain and two zeros follow
    // them, enough to end a 16-bit string. With uiSize 6, the text fills 0 to 4 and the zeros sit
    // at 5 and 6.
    uint8_t *ucpData = static_cast<uint8_t *>(Data.SetSize(int64_t(uiSize) + 1));
    ReadBytes(ucpData, uiSize - 1);
    ucpData[uiSize - 1] = 0;
    ucpData[uiSize] = 0;
    if (!bUserText)
    {
        strText = DecodeText(ucpData, uiSize, ucEncoding);
        return;
    }
    // The first piece is the description and the second the value; further pieces are ignored. An
    // empty description still counts as the first piece, so the value keeps its place.
    const std::vector<const uint8_t *> vecPieces = SplitText(ucpData, uiSize, ucEncoding);
    const uint8_t *ucpEnd = ucpData + uiSize;
    if (vecPieces.size() > 0)
        strDescription = DecodePiece(vecPieces[0], uint64_t(ucpEnd - vecPieces[0]), ucEncoding);
    if (vecPieces.size() > 1)
        strValue = DecodePiece(vecPieces[1], uint64_t(ucpEnd - vecPieces[1]), ucEncoding);
}

void clID3frame::ReadPicture(int iVersion)
{
    uint64_t uiConsumed = 0;
    ucEncoding = ReadByte();
    if (iVersion == 2)
    {
        char Format[3];
        for (char &c : Format)
            c = char(ReadByte());
        if (std::memcmp(Format, "PNG", 3) == 0)
            strMimeType = "image/png";
        else if (std::memcmp(Format, "JPG", 3) == 0)
            strMimeType = "image/jpeg";
        // One encoding byte, three format bytes and the picture type byte read below.
        uiConsumed = 5;
    }
    else
    {
        const uint8_t *ucpMime = nullptr;
        const uint64_t uiMime = ReadString(&ucpMime, 0);
        strMimeType = clString(reinterpret_cast<const char *>(ucpMime), uiMime, 0);
        // The MIME string with its terminator, plus the encoding byte and the picture type byte.
        // For "image/png" that is 10 + 2 = 12.
        uiConsumed = uiMime + 2;
    }
    ucPictureType = ReadByte();
    const uint8_t *ucpDesc = nullptr;
    const uint64_t uiDesc = ReadString(&ucpDesc, ucEncoding);
    strText = DecodePiece(ucpDesc, uiDesc, ucEncoding);
    uiConsumed += uiDesc;
    // ReadString is bounded by the tag's remaining data, not by this frame, so an unterminated
    // string can run past the frame's end. Without this test the unsigned subtraction below would
    // wrap to a huge picture size.
    if (uiConsumed > uiSize)
        Fail(iVersion, "header size mismatch");
    const uint64_t uiPicture = uiSize - uiConsumed;
    Data.SetSize(int64_t(uiPicture));
    ReadBytes(Data.GetPtr(), uiPicture);
}

std::vector<const uint8_t *> clID3frame::SplitText(const uint8_t *ucpData, uint64_t uiLength, uint8_t ucEncoding)
{
    const uint64_t uiUnit = Wide(ucEncoding) ? 2 : 1;
    const uint64_t uiUnits = uiLength / uiUnit;
    std::vector<const uint8_t *> vecPieces;
    if (uiUnits == 0)
        return vecPieces;
    auto IsZero = [&](uint64_t i) { return ucpData[i * uiUnit] == 0 && (uiUnit == 1 || ucpData[i * uiUnit + 1] == 0); };
    // The first piece starts at the data's beginning even when that unit is zero. A run of zeros
    // separates once and trailing zeros add nothing: A 0 0 B 0 gives pieces at 0 and 3. The
    // pointers lead into the caller's buffer and last only as long as it does.
    vecPieces.push_back(ucpData);
    bool bInZeros = false;
    for (uint64_t i = 0; i < uiUnits; i++)
    {
        if (IsZero(i))
            bInZeros = true;
        else if (bInZeros)
        {
            vecPieces.push_back(ucpData + i * uiUnit);
            bInZeros = false;
        }
    }
    return vecPieces;
}

clString clID3frame::DecodePiece(const uint8_t *ucpData, uint64_t uiLength, uint8_t ucEncoding)
{
    const uint64_t uiLen = PieceLength(ucpData, ucpData + uiLength, ucEncoding);
    if (ucEncoding == 0)
    {
        const std::string strLatin1(reinterpret_cast<const char *>(ucpData), uiLen);
        return clString::FromLatin1(strLatin1.c_str());
    }
    // Encoding 3 and unknown values arrive here, and their bytes are taken over unconverted.
    if (!Wide(ucEncoding))
        return clString(reinterpret_cast<const char *>(ucpData), uiLen, 0);
    // Encoding 2 is big-endian; encoding 1 counts as little-endian unless a byte order mark says
    // otherwise. The mark is looked for in each piece and skipped: FE FF 00 41 decodes to "A".
    bool bBigEndian = ucEncoding == 2;
    uint64_t i = 0;
    if (ucEncoding == 1 && uiLen >= 2)
    {
        if (ucpData[0] == 0xFF && ucpData[1] == 0xFE)
            i = 2;
        else if (ucpData[0] == 0xFE && ucpData[1] == 0xFF)
        {
            bBigEndian = true;
            i = 2;
        }
    }
    std::u16string strUnits;
    for (; i + 2 <= uiLen; i += 2)
        strUnits.push_back(char16_t(bBigEndian ? (ucpData[i] << 8) | ucpData[i + 1]
                                               : (ucpData[i + 1] << 8) | ucpData[i]));
    clString strOut;
    strOut = strUnits.c_str();
    return strOut;
}

clString clID3frame::DecodeText(const uint8_t *ucpData, uint64_t uiLength, uint8_t ucEncoding)
{
    const uint8_t *ucpEnd = ucpData + uiLength;
    clString strOut;
    bool bFirst = true;
    for (const uint8_t *ucpPiece : SplitText(ucpData, uiLength, ucEncoding))
    {
        // Multiple values become one string, so "A", zero, "B" reads as "A, B".
        if (!bFirst)
            strOut += ", ";
        strOut += DecodePiece(ucpPiece, uint64_t(ucpEnd - ucpPiece), ucEncoding);
        bFirst = false;
    }
    return strOut;
}

const char *clID3frame::PictureTypeName(uint8_t ucType)
{
    static const char *const cpNames[] = {"Other", "Icon", "Other icon", "Front cover", "Back cover", "Leaflet",
                                          "Media", "Lead artist/lead performer/soloist", "Artist/performer",
                                          "Conductor", "Band/Orchestra", "Composer", "Lyricist/text writer",
                                          "Recording location", "During recording", "During performance",
                                          "Movie/video screen capture", "Unknown", "Illustration",
                                          "Band/artist logo", "Publisher/studio logo"};
    // The type byte comes from the file and may lie past the table's last index, 20.
    return ucType < sizeof(cpNames) / sizeof(cpNames[0]) ? cpNames[ucType] : "Unknown";
}

clString clID3frame::GetId() const
{
    return clString(reinterpret_cast<const char *>(Id), uint64_t(4), 0);
}

clString clID3frame2::GetId() const
{
    return clString(reinterpret_cast<const char *>(Id), uint64_t(3), 0);
}

void clID3frame::WriteHeader(std::vector<uint8_t> &vecDst)
{
    AppendBytes(vecDst, Id, 4);
    // Needs uiSize set to the body's length beforehand. A body of 200 bytes is written as 00 00 01
    // 48, since 200 = 128 + 72; four sync-safe bytes hold 28 bits.
    Int2SS(vecDst, uiSize, 4);
    vecDst.push_back(uint8_t(usFlags >> 8));
    vecDst.push_back(uint8_t(usFlags & 0xFF));
}

void clID3frame::Serialize(std::vector<uint8_t> &vecDst)
{
    // The body gets its own vector because its size precedes it in the output.
    std::vector<uint8_t> vecBody;
    const clString strId = GetId();
    auto AppendText = [&](const clString &str) {
        AppendBytes(vecBody, str.c_str(), str.GetLength());
        vecBody.push_back(0);
    };
    if (strId.Equals("TXXX"))
    {
        // Encoding byte 3 marks the strings as UTF-8, matching how they are held.
        vecBody.push_back(3);
        AppendText(strDescription);
        AppendText(strValue);
    }
    else if (Id[0] == 'T')
    {
        // The text is held as UTF-8 whatever encoding it was read in.
        vecBody.push_back(3);
        AppendText(strText);
    }
    else if (Id[0] == 'W' && !strId.Equals("WXXX"))
        AppendText(strText);
    else if (strId.Equals("APIC"))
    {
        vecBody.push_back(3);
        AppendText(strMimeType);
        vecBody.push_back(ucPictureType);
        const char *cpName = PictureTypeName(ucPictureType);
        // The description written is the picture type's name, and the + 1 includes its terminating
        // zero, which separates it from the image bytes.
        AppendBytes(vecBody, cpName, std::strlen(cpName) + 1);
        AppendBytes(vecBody, Data.GetPtr(), uint64_t(Data.GetSize()));
    }
    else
        AppendBytes(vecBody, Data.GetPtr(), uint64_t(Data.GetSize()));
    // Replaces the size that was read, since re-encoded text can differ in length. A text frame
    // holding "Hi" gets 4: encoding byte, two letters and zero.
    uiSize = uint32_t(vecBody.size());
    WriteHeader(vecDst);
    AppendBytes(vecDst, vecBody.data(), vecBody.size());
}
