/*
 * Reads and builds the chunk headers of WAVE (RIFF, RF64, BW64) and AIFF files. The reading
 * constructor of clWaveMainChunk walks the source chunk by chunk, keeps one entry per chunk in
 * SubChunks and leaves a local file at its first sample byte, while a stream stops right behind
 * the data header. The building constructor makes a format, an optional tag and a data chunk,
 * which WriteHeader puts into the file. WriteHeader takes the total from the file's present size
 * and may run again once the samples are written, since each chunk it writes remembers its place.
 * A DataEnd of 0 stands for sample data whose end is not known.
 */
#include "formats/clWaveChunk.h"

#include <cstring>
#include <string>

#include "formats/BigEndian.h"
#include "formats/FileClaims.h"
#include "system/clLogFile.h"

namespace
{

// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more cannot overflow
// an int, and reading by bytes needs no alignment.
uint32_t LE32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t BE32(const uint8_t *p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }
uint64_t LE64(const uint8_t *p) { return uint64_t(LE32(p)) | uint64_t(LE32(p + 4)) << 32; }
// Stores the low n bytes, lowest first, and drops the rest: 0xFFFE with n = 2 becomes FE FF.
void PutLE(uint8_t *p, uint64_t v, int n) { for (int i = 0; i < n; i++) p[i] = uint8_t(v >> (8 * i)); }

// A header of four identifier bytes and a 32-bit size in the file's order.
std::array<uint8_t, 8> MakeHeader(const char *cpId, uint32_t uSize, bool bBigEndian)
{
    std::array<uint8_t, 8> Header{};
    std::memcpy(Header.data(), cpId, 4);
    if (bBigEndian)
        PutBE(Header.data() + 4, uSize, 4);
    else
        PutLE(Header.data() + 4, uSize, 4);
    return Header;
}

// The fifth byte of the buffer stays zero and ends the text, as the identifier in the file has no
// terminator.
clString IdOf(const uint8_t *ucpHeader)
{
    char cId[5] = {};
    std::memcpy(cId, ucpHeader, 4);
    return clString(cId, uint64_t(4), 1);
}

bool IdIs(const uint8_t *ucpHeader, const char *cpId)
{
    return std::memcmp(ucpHeader, cpId, 4) == 0;
}

// The sub-formats of an extensible "fmt " chunk, as stored.
const uint8_t kGuidPCM[16] = {0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
const uint8_t kGuidFloat[16] = {0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// Being noreturn, it lets the constructor's branches end here without a value or a return of their
// own.
[[noreturn]] void Missing()
{
    throw clXWave("clWaveMainChunk::clWaveMainChunk(): mandatory chunks missing");
}

}  // namespace

// The size comes decoded from the caller, because the eight raw bytes alone do not tell their byte
// order.
clWaveChunk::clWaveChunk(const uint8_t *ucpHeader, const clString &strId, uint64_t uiSize) :
    Id(strId), sizeChunk(uiSize)
{
    std::memcpy(Header.data(), ucpHeader, 8);
}

// Writes nothing, so a chunk kept only as a header, such as an unknown one or a dropped tag, is
// left out when the main chunk writes its list.
void clWaveChunk::WriteHeader(clFileIO &)
{
}

// Gives the first match in list order, or null. SubChunks keeps ownership, so the pointer lasts no
// longer than the entry.
clWaveChunk *clWaveChunk::GetSubChunkById(const char *cpId) const
{
    for (const auto &pChunk : SubChunks)
        if (pChunk->Id.Equals(cpId))
            return pChunk.get();
    return nullptr;
}

void clWaveChunk::PositionOutput(clFileIO &File)
{
    // The first call notes where the chunk lands and later calls return there, so a second
    // WriteHeader overwrites the first in place. 0 can mean "not placed yet" because the main
    // header fills the start of the file.
    if (HeaderPos == 0)
        HeaderPos = File.Seek(clFileIO::SEEKPOINT_CURRENT, 0);
    else
        File.Seek(clFileIO::SEEKPOINT_BEGIN, HeaderPos);
}

// Format chunk.

clWaveFormatChunk::clWaveFormatChunk(const uint8_t *ucpHeader, clStreamReader &Reader, bool bAiff)
{
    std::memcpy(Header.data(), ucpHeader, 8);
    Id = IdOf(ucpHeader);
    sizeChunk = bAiff ? BE32(ucpHeader + 4) : LE32(ucpHeader + 4);
    uint64_t uiRead = 0;
    if (bAiff)
    {
        // 18 bytes are the fixed fields: channels (2), frame count (4), sample width (2) and the
        // rate as an 80-bit float (10). A longer chunk is accepted and its surplus skipped below.
        if (sizeChunk < 18)
            throw clXWave("clWaveFormatChunk::clWaveFormatChunk(): data size error");
        CommData = std::make_unique<std::array<uint8_t, 18>>();
        uiRead = Reader.Read(CommData->data(), 18);
    }
    else
    {
        // The upper limit is the buffer's size. The buffer starts zeroed, so fields that a short
        // chunk lacks read as 0: one of 14 bytes has no sample width and is refused below, and one
        // of 16 bytes cannot pass for extensible.
        if (sizeChunk < 14 || sizeChunk > 40)
            throw clXWave("clWaveFormatChunk::clWaveFormatChunk(): data size error");
        FmtData = std::make_unique<std::array<uint8_t, 40>>();
        uiRead = Reader.Read(FmtData->data(), sizeChunk);
        const uint16_t usTag = Fmt16(0);
        if (usTag != 1 && usTag != 3 && usTag != 0xFFFE)
            throw clXWave("clWaveFormatChunk::clWaveFormatChunk(): unsupported format " + std::to_string(usTag));
    }
    // What is left of the chunk, with the pad byte of an odd size. A COMM chunk of 19 bytes leaves
    // 19 - 18 + 1 = 2.
    const uint64_t uiRest = sizeChunk - uiRead + (sizeChunk & 1);
    // Skips only after a full read; a short one means that the source has already ended.
    if (uiRead == (bAiff ? 18 : sizeChunk) && uiRest != 0)
        SkipHeld(Reader, uiRest);
    // Formats the sample code cannot walk: no channels, samples under a
    // byte, or more valid bits than the container holds.
    if (GetChannels() == 0)
        throw clXWave("clWaveFormatChunk::clWaveFormatChunk(): no channels");
    if (GetBytesPerSample() == 0)
        throw clXWave("clWaveFormatChunk::clWaveFormatChunk(): sample size below 8 bits");
    if (GetBits() > 8 * GetBytesPerSample())
        throw clXWave("clWaveFormatChunk::clWaveFormatChunk(): valid bits exceed the sample size");
    // An empty text means that the rate and the channel count are accepted. GetSampleRate can
    // throw by itself here for an AIFF rate out of range.
    const std::string strClaim = FormatClaimError(GetSampleRate(), GetChannels());
    if (!strClaim.empty())
        throw clXWave("clWaveFormatChunk::clWaveFormatChunk(): " + strClaim);
}

clWaveFormatChunk::clWaveFormatChunk(uint32_t uRate, uint32_t uBits, uint32_t uChannels, bool bAiff)
{
    // Samples are stored in 16, 24 or 32 bits: 8 valid bits take 16, and 20 take 24. WAVE records
    // both widths, AIFF only the container.
    const uint32_t uContainer = uBits <= 16 ? 16 : (uBits <= 24 ? 24 : 32);
    if (bAiff)
    {
        Header = MakeHeader("COMM", 18, true);
        Id = "COMM";
        sizeChunk = 18;
        CommData = std::make_unique<std::array<uint8_t, 18>>();
        uint8_t *p = CommData->data();
        // The frame count at offset 2 stays zero at this point, since no length is passed in.
        PutBE(p, uChannels, 2);
        PutBE(p + 6, uContainer, 2);
        Int2Ext(p + 8, uRate);
        return;
    }
    Header = MakeHeader("fmt ", 40, false);
    Id = "fmt ";
    sizeChunk = 40;
    FmtData = std::make_unique<std::array<uint8_t, 40>>();
    uint8_t *p = FmtData->data();
    PutLE(p, 0xFFFE, 2);
    PutLE(p + 2, uChannels, 2);
    PutLE(p + 4, uRate, 4);
    // Bytes per second, multiplied in 64 bits. Stereo at 96000 Hz with 24 bits gives 96000 * 2 * 3
    // = 576000, and the frame size in the next field is 6.
    PutLE(p + 8, uint64_t(uRate) * uChannels * (uContainer / 8), 4);
    PutLE(p + 12, uChannels * (uContainer / 8), 2);
    PutLE(p + 14, uContainer, 2);
    // The length of the extension that follows, and the value Extensible() looks for.
    PutLE(p + 16, 22, 2);
    PutLE(p + 18, uBits, 2);
    // One speaker bit per channel from the lowest up: 2 channels give 3, 6 give 0x3F. From 32
    // channels on all bits are set, because shifting a 32-bit value by 32 is undefined.
    PutLE(p + 20, uChannels >= 32 ? 0xFFFFFFFFu : (1u << uChannels) - 1, 4);
    std::memcpy(p + 24, kGuidPCM, 16);
}

void clWaveFormatChunk::WriteHeader(clFileIO &File)
{
    // The body written has a fixed length, 40 or 18 bytes, which are the sizes the building
    // constructor puts into Header.
    if (!FmtData && !CommData)
        throw clXWave("clWaveFormatChunk::WriteHeader(): unknown format");
    PositionOutput(File);
    File.Write(Header.data(), 8);
    if (FmtData)
        File.Write(FmtData->data(), 40);
    else
        File.Write(CommData->data(), 18);
}

// FmtData must be set and iOffset at most 38. The getters test the pointer first.
uint16_t clWaveFormatChunk::Fmt16(int iOffset) const
{
    const uint8_t *p = FmtData->data() + iOffset;
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t clWaveFormatChunk::Fmt32(int iOffset) const
{
    return LE32(FmtData->data() + iOffset);
}

// Tag and extension size must both fit. With the tag alone, GetBits falls back to the container
// width and IsFloat throws.
bool clWaveFormatChunk::Extensible() const
{
    return Fmt16(0) == 0xFFFE && Fmt16(16) == 22;
}

uint32_t clWaveFormatChunk::GetChannels() const
{
    if (FmtData)
        return Fmt16(2);
    if (CommData)
        return uint32_t((*CommData)[0] << 8 | (*CommData)[1]);
    return 0;
}

uint32_t clWaveFormatChunk::GetSampleRate() const
{
    if (FmtData)
        return Fmt32(4);
    if (CommData)
        return Ext2Int(CommData->data() + 8);
    return 0;
}

// The valid bits, which may be fewer than the container's: 24-bit samples stored in 32 bits give
// 24 here, while GetBytesPerSample gives 4.
uint32_t clWaveFormatChunk::GetBits() const
{
    // Extensible valid bits of 0: the container width, as other readers take it.
    if (FmtData)
        return Extensible() && Fmt16(18) != 0 ? Fmt16(18) : Fmt16(14);
    if (CommData)
        return uint32_t((*CommData)[6] << 8 | (*CommData)[7]);
    return 0;
}

// Taken from the container width, as this is the step from one stored sample to the next. Widths
// under 8 bits divide down to 0, which the reading constructor refuses.
uint32_t clWaveFormatChunk::GetBytesPerSample() const
{
    if (FmtData)
        return Fmt16(14) / 8u;
    if (CommData)
        return uint32_t((*CommData)[6] << 8 | (*CommData)[7]) / 8u;
    return 0;
}

// An extensible format is judged by its sub-format, a plain one by its tag. The constructor does
// not check the sub-format, so a file with an unknown one opens and is refused only here.
bool clWaveFormatChunk::IsFloat() const
{
    if (!FmtData)
        return false;
    if (Extensible())
    {
        if (std::memcmp(FmtData->data() + 24, kGuidFloat, 16) == 0)
            return true;
        if (std::memcmp(FmtData->data() + 24, kGuidPCM, 16) == 0)
            return false;
        throw clXWave("clWaveFormatChunk::IsFloat(): unsupported format");
    }
    const uint16_t usTag = Fmt16(0);
    if (usTag == 3)
        return true;
    if (usTag == 1)
        return false;
    throw clXWave("clWaveFormatChunk::IsFloat(): unsupported format: " + std::to_string(usTag));
}

// Writes the rate as a big-endian 80-bit float with an explicit leading one. For 44100 (0xAC44)
// the highest set bit is 15, so the exponent is 16383 + 15 = 0x400E and the mantissa is AC44
// followed by zeros.
void clWaveFormatChunk::Int2Ext(uint8_t *ucpExt, uint32_t uRate)
{
    if (uRate == 0 || uRate > 12800000)
        throw clXWave("clWaveFormatChunk::Int2Ext(): range error");
    int e = 31;
    // Ends because a rate of 0 was refused above, so some bit is set.
    while (!(uRate & (1u << e)))
        e--;
    PutBE(ucpExt, uint64_t(16383 + e), 2);
    PutBE(ucpExt + 2, uint64_t(uRate) << (63 - e), 8);
}

uint32_t clWaveFormatChunk::Ext2Int(const uint8_t *ucpExt)
{
    // The mask takes off the sign bit, which is tested next. Exponent 0x400E gives e = 15, and the
    // mantissa shifted right by 48 is 44100 again.
    const int e = int((ucpExt[0] << 8 | ucpExt[1]) & 0x7FFF) - 16383;
    // Negative numbers and those below 1 give 0 instead of an exception.
    if ((ucpExt[0] & 0x80) || e < 0)
        return 0;
    uint64_t uiMantissa = 0;
    for (int i = 0; i < 8; i++)
        uiMantissa = uiMantissa << 8 | ucpExt[2 + i];
    // Above 63 the shift count would be negative, so such a value becomes the largest number and
    // fails the range check. Any fraction of a hertz is cut off.
    const uint64_t uiRate = e > 63 ? UINT64_MAX : uiMantissa >> (63 - e);
    if (uiRate == 0 || uiRate > 12800000)
        throw clXWave("clWaveFormatChunk::Ext2Int(): range error");
    return uint32_t(uiRate);
}

// Data chunk.

clWaveDataChunk::clWaveDataChunk(const uint8_t *ucpHeader, clStreamReader &StreamReader, bool bAiff, uint64_t uiDs64Size)
{
    std::memcpy(Header.data(), ucpHeader, 8);
    Id = IdOf(ucpHeader);
    const uint32_t uSize = bAiff ? BE32(ucpHeader + 4) : LE32(ucpHeader + 4);
    // 0xFFFFFFFF in the 32-bit field refers to the ds64 chunk. Without a size from there the field
    // is taken as it stands and judged below.
    sizeChunk = (uSize == 0xFFFFFFFF && uiDs64Size != 0) ? uiDs64Size : uSize;
    // The reader is kept for Seek, so it must outlive the chunk.
    Reader = &StreamReader;
    if (IdIs(ucpHeader, "data"))
    {
        DataStart = Reader->Tell();
        DataEnd = DataStart + sizeChunk;
    }
    else if (IdIs(ucpHeader, "SSND"))
    {
        // No room for the offset and block-size words: not a sound chunk.
        if (sizeChunk < 8)
            throw clXWave("clWaveDataChunk::clWaveDataChunk(): unrecognized chunk");
        SsndHeader = std::make_unique<std::array<uint8_t, 8>>();
        Reader->Read(SsndHeader->data(), 8);
        DataStart = Reader->Tell();
        // The SSND size counts the two words just read: 1008 means 1000 bytes of samples.
        DataEnd = DataStart + sizeChunk - 8;
    }
    else
        throw clXWave("clWaveDataChunk::clWaveDataChunk(): unrecognized chunk");
    DataPos = DataStart;
    // Without a ds64 size, an end near the 32-bit limit or an empty chunk counts as unknown. A
    // ds64 size is taken at its word, however large.
    if (uiDs64Size == 0 && (DataEnd >= 0xFFFFFFF0 || DataEnd == DataStart))
        DataEnd = 0;
    // Must be taken with the reader at DataStart, since both corrections below add it to that
    // position. UINT64_MAX disables both.
    const uint64_t uiHeld = HeldBytes(*Reader);
    // A size that cannot be true (a stream's 0xFFFFFFFF or 0, never patched)
    // in a local file with bytes after it: the sample data runs to the
    // file's end.
    if (DataEnd == 0 && uiHeld != 0 && uiHeld != UINT64_MAX)
    {
        sizeChunk = uiHeld + (SsndHeader ? 8 : 0);
        DataEnd = DataStart + uiHeld;
    }
    // Sample data cut short by the end of a local file: the part it holds.
    if (DataEnd != 0 && GetDataSize() > uiHeld)
    {
        // A WAVE chunk that claims 1000 bytes where 600 are held loses 400 and ends at DataStart +
        // 600. For SSND the 8 header bytes stay counted in sizeChunk.
        sizeChunk -= GetDataSize() - uiHeld;
        DataEnd = DataStart + uiHeld;
    }
}

clWaveDataChunk::clWaveDataChunk(bool bAiff)
{
    if (bAiff)
    {
        Header = MakeHeader("SSND", 8, true);
        Id = "SSND";
        sizeChunk = 8;
        SsndHeader = std::make_unique<std::array<uint8_t, 8>>();
    }
    else
    {
        Header = MakeHeader("data", 0, false);
        Id = "data";
    }
}

// Cannot wrap below zero for SSND: one constructor refuses sizes under 8 and the other starts at
// 8.
uint64_t clWaveDataChunk::GetDataSize() const
{
    return SsndHeader ? sizeChunk - 8 : sizeChunk;
}

// Moves the shared reader too. With an unknown end it does nothing; otherwise the offset must lie
// below the data size, so even 0 is refused when no samples are held.
void clWaveDataChunk::Seek(uint64_t uiOffset)
{
    if (DataEnd == 0)
        return;
    if (uiOffset >= GetDataSize())
        throw clXWave("clWaveDataChunk::Seek(): sizeNewPos >= sizeChunk");
    DataPos = DataStart + uiOffset;
    Reader->Seek(DataPos);
}

void clWaveDataChunk::WriteHeader(clFileIO &File)
{
    PositionOutput(File);
    // From 0x7FFFFFFF bytes on, WAVE stores 0xFFFFFFFF here and the real size stands in the ds64
    // block. The main chunk has switched to RF64 by then, as the whole file is larger than its
    // samples.
    if (SsndHeader)
        PutBE(Header.data() + 4, uint32_t(sizeChunk), 4);
    else
        PutLE(Header.data() + 4, sizeChunk < 0x7FFFFFFF ? sizeChunk : 0xFFFFFFFF, 4);
    File.Write(Header.data(), 8);
    if (SsndHeader)
        File.Write(SsndHeader->data(), 8);
    // Only the first write sets these. The samples begin right behind this header: without a tag
    // at 12 + 36 + 48 + 8 = 104 for WAVE and 12 + 26 + 16 = 54 for AIFF.
    if (DataStart == 0)
        DataStart = DataPos = DataEnd = uint64_t(File.Tell());
}

// Tag chunk.

clWaveTagChunk::clWaveTagChunk(const uint8_t *ucpHeader, const clString &strId, uint64_t uiSize,
                               std::vector<uint8_t> &&vecData) :
    clWaveChunk(ucpHeader, strId, uiSize), TagData(std::move(vecData))
{
    // Reads from TagData, as vecData has been moved from. The smaller size keeps the pad byte of
    // an odd tag out and stays within the data when the file ended early.
    Tag.Parse(TagData.data(), std::min<uint64_t>(uiSize, TagData.size()));
}

clWaveTagChunk::clWaveTagChunk(const uint8_t *ucpTag, uint64_t uiSize, bool bAiff) :
    TagData(ucpTag, ucpTag + uiSize)
{
    Header = MakeHeader(bAiff ? "ID3 " : "id3 ", uint32_t(uiSize), bAiff);
    Id = bAiff ? "ID3 " : "id3 ";
    sizeChunk = uiSize;
}

void clWaveTagChunk::WriteHeader(clFileIO &File)
{
    PositionOutput(File);
    File.Write(Header.data(), 8);
    File.Write(TagData.data(), sizeChunk);
    // The pad byte is written but not counted in the size: a tag of 101 bytes takes 102, and the
    // next chunk starts at an even offset.
    if (sizeChunk & 1)
    {
        const uint8_t ucPad = 0;
        File.Write(&ucPad, 1);
    }
}

// Main chunk.

WaveKind clWaveMainChunk::GetKind() const
{
    return WaveType ? WaveKindWave : (AiffType ? WaveKindAiff : WaveKindNone);
}

// Adds exactly one entry on every path that returns, because the walk then takes the size of the
// last entry to move on. A tag that cannot be used costs a log line, not the file.
void clWaveMainChunk::ReadTag(clStreamReader &Reader, const uint8_t *ucpHeader, const clString &strId, uint64_t uiSize)
{
    const uint64_t uiPadded = uiSize + (uiSize & 1);
    std::string strDrop;
    // Checked before any reading, so that a false size cannot ask for a huge buffer.
    if (uiSize > kMaxTagSize)
        strDrop = "tag chunk of " + std::to_string(uiSize) + " bytes";
    else
    {
        std::vector<uint8_t> vecData = ReadHeld(Reader, uiPadded);
        if (vecData.size() < 3 || std::memcmp(vecData.data(), "ID3", 3) != 0)
            strDrop = "no ID3v2 tag in the tag chunk";
        else
        {
            try
            {
                // A failing parse throws before push_back, so no half-made entry stays in the
                // list. vecData may be empty by then, and the plain entry below needs only the
                // header and the size.
                SubChunks.push_back(std::make_unique<clWaveTagChunk>(ucpHeader, strId, uiSize, std::move(vecData)));
                return;
            }
            catch (const clXID3tag &e)
            {
                strDrop = e.what();
            }
        }
        // The tag's bytes have been read already, so nothing is skipped here, unlike for the
        // oversized tag below.
        SubChunks.push_back(std::make_unique<clWaveChunk>(ucpHeader, strId, uiSize));
        Log.Add('#', ("clWaveMainChunk::clWaveMainChunk(): tag dropped: " + strDrop).c_str());
        return;
    }
    SubChunks.push_back(std::make_unique<clWaveChunk>(ucpHeader, strId, uiSize));
    SkipHeld(Reader, uiPadded);
    Log.Add('#', ("clWaveMainChunk::clWaveMainChunk(): tag dropped: " + strDrop).c_str());
}

clWaveMainChunk::clWaveMainChunk(clStreamReader &Reader)
{
    bool bStream = Reader.IsRemote();
    uint8_t Hdr[8] = {};
    if (Reader.Read(Hdr, 8) < 8)
        Missing();
    bool bAiff = false;
    if (IdIs(Hdr, "RIFF") || IdIs(Hdr, "RF64") || IdIs(Hdr, "riff") || IdIs(Hdr, "rf64") || IdIs(Hdr, "BW64") ||
        IdIs(Hdr, "bw64"))
        bAiff = false;
    else if (IdIs(Hdr, "FORM"))
        bAiff = true;
    else
        Missing();
    std::memcpy(Header.data(), Hdr, 8);
    Id = IdOf(Hdr);
    sizeChunk = bAiff ? BE32(Hdr + 4) : LE32(Hdr + 4);
    std::array<char, 4> Type{};
    // Counts bytes behind the 8-byte main header, as sizeChunk does, so the type word makes it 4
    // at the start.
    uint64_t uiPos = Reader.Read(Type.data(), 4);
    if (bAiff)
    {
        if (std::memcmp(Type.data(), "AIFF", 4) != 0)
            throw clXWave("clWaveMainChunk::clWaveMainChunk(): not an AIFF file");
        AiffType = std::make_unique<std::array<char, 4>>(Type);
    }
    else
    {
        if (std::memcmp(Type.data(), "WAVE", 4) != 0 && std::memcmp(Type.data(), "wave", 4) != 0)
            throw clXWave("clWaveMainChunk::clWaveMainChunk(): not a WAVE file");
        WaveType = std::make_unique<std::array<char, 4>>(Type);
    }
    if (uiPos >= sizeChunk)
        Missing();

    // Counts format and data chunks. Below 2, the end of the source is an error; from 2 on, it is
    // a normal end of the walk.
    int iMandatory = 0;
    bool bFormat = false;
    clWaveDataChunk *pData = nullptr;
    for (;;)
    {
        std::memset(Hdr, 0, sizeof Hdr);
        const uint64_t uiGot = Reader.Read(Hdr, 8);
        if (uiGot < 8)
        {
            if (iMandatory < 2)
                Missing();
            if (bStream)
                return;
            break;
        }
        uiPos += uiGot;
        const clString strId = IdOf(Hdr);
        const uint32_t uSize = bAiff ? BE32(Hdr + 4) : LE32(Hdr + 4);
        if (!bAiff && IdIs(Hdr, "ds64"))
        {
            if (uSize != 28)
                throw clXWave("clWaveMainChunk::clWaveMainChunk(): 'ds64' chunk size mismatch");
            uint8_t Record[28] = {};
            const uint64_t uiRecord = Reader.Read(Record, 28);
            uiPos += uiRecord;
            if (uiRecord < 8)
            {
                if (iMandatory < 2)
                    Missing();
                if (bStream)
                    return;
                break;
            }
            riffSize = LE64(Record);
            dataSize = LE64(Record + 8);
            sampleCount = LE64(Record + 16);
            tableLength = LE32(Record + 24);
            if (tableLength != 0)
                throw clXWave("clWaveMainChunk::clWaveMainChunk(): 'ds64' unsupported table size");
            // The 64-bit size replaces only the marker value; a real size in the 32-bit field
            // stays.
            if (sizeChunk == 0xFFFFFFFF && riffSize != 0)
                sizeChunk = riffSize;
            // The record is already in uiPos, so the entry is a default one: a size of 28 in it
            // would be counted again below.
            SubChunks.push_back(std::make_unique<clWaveChunk>());
        }
        else if ((!bAiff && IdIs(Hdr, "fmt ")) || (bAiff && IdIs(Hdr, "COMM")))
        {
            SubChunks.push_back(std::make_unique<clWaveFormatChunk>(Hdr, Reader, bAiff));
            iMandatory++;
            bFormat = true;
        }
        else if ((!bAiff && IdIs(Hdr, "data")) || (bAiff && IdIs(Hdr, "SSND")))
        {
            // A main size this close to the limit with no ds64 size behind it was never filled in,
            // so the source is treated as a stream even when it is a local file.
            if (sizeChunk >= 0xFFFFFFF0 && (bAiff || riffSize == 0))
                bStream = true;
            // Without its format a stream's sample bytes would be walked as headers.
            if (bStream && !bFormat)
                throw clXWave("clWaveMainChunk::clWaveMainChunk(): sample data before the format");
            auto pChunk = std::make_unique<clWaveDataChunk>(Hdr, Reader, bAiff, bAiff ? 0 : dataSize);
            pData = pChunk.get();
            SubChunks.push_back(std::move(pChunk));
            iMandatory++;
            // A local file is walked past its samples to reach chunks behind them, such as a tag.
            // The reader is set back to the samples after the loop.
            if (!bStream && pData->DataEnd != 0)
            {
                // The pad byte of the last chunk may be missing.
                Reader.Seek(pData->DataEnd);
                SkipHeld(Reader, pData->DataEnd & 1);
            }
        }
        else if (IdIs(Hdr, "ID3 ") || (!bAiff && IdIs(Hdr, "id3 ")))
            ReadTag(Reader, Hdr, strId, uSize);
        else
        {
            // A chunk that runs past the end of a local file ends the walk.
            SubChunks.push_back(std::make_unique<clWaveChunk>(Hdr, strId, uSize));
            // Added in 64 bits, since 0xFFFFFFFF plus its pad byte would wrap to 0 in 32.
            SkipHeld(Reader, uint64_t(uSize) + (uSize & 1));
        }

        // Stops before the walk reads sample bytes, which a stream might not be able to deliver
        // again.
        if (iMandatory >= 2 && bStream)
            return;
        const uint64_t uiChunk = SubChunks.back()->sizeChunk;
        uiPos += uiChunk + (uiChunk & 1);
        // The claimed main size bounds the walk, so bytes appended behind it are not looked at.
        if (uiPos >= sizeChunk)
        {
            if (iMandatory < 2)
                Missing();
            break;
        }
    }
    // Returns to the first sample after the walk has gone past it. With an unknown end the reader
    // was not moved on.
    if (pData != nullptr && pData->DataEnd != 0)
        pData->Seek(0);
}

clWaveMainChunk::clWaveMainChunk(WaveKind eKind, uint32_t uRate, uint32_t uBits, uint32_t uChannels,
                                 const uint8_t *ucpTag, uint64_t uiTagSize)
{
    const bool bAiff = eKind == WaveKindAiff;
    if (eKind == WaveKindWave)
    {
        Header = MakeHeader("RIFF", 0, false);
        Id = "RIFF";
        WaveType = std::make_unique<std::array<char, 4>>(std::array<char, 4>{'W', 'A', 'V', 'E'});
    }
    else if (bAiff)
    {
        Header = MakeHeader("FORM", 0, true);
        Id = "FORM";
        AiffType = std::make_unique<std::array<char, 4>>(std::array<char, 4>{'A', 'I', 'F', 'F'});
    }
    else
        throw clXWave("clWaveMainChunk::clWaveMainChunk(): unknown type");
    SubChunks.push_back(std::make_unique<clWaveFormatChunk>(uRate, uBits, uChannels, bAiff));
    // The tag goes before the data chunk, which must stay last so that samples can be appended
    // right behind the headers.
    if (ucpTag != nullptr && uiTagSize != 0)
        SubChunks.push_back(std::make_unique<clWaveTagChunk>(ucpTag, uiTagSize, bAiff));
    SubChunks.push_back(std::make_unique<clWaveDataChunk>(bAiff));
}

void clWaveMainChunk::WriteHeader(clFileIO &File)
{
    // The size is read before anything is written. For an empty new file, 0 - 8 becomes
    // 0xFFFFFFF8, a placeholder that the reading constructor takes for a stream until a later call
    // stores the real size.
    const uint64_t uiFileSize = uint64_t(File.Size());
    File.Seek(clFileIO::SEEKPOINT_BEGIN, 0);
    if (WaveType)
    {
        // These 36 bytes are written in both cases, as a JUNK chunk or as ds64, so a file that
        // grows past 0x7FFFFFFF bytes turns into RF64 without its samples moving.
        uint8_t Block[36] = {};
        if (uiFileSize <= 0x7FFFFFFF)
        {
            Header = MakeHeader("RIFF", uint32_t(uiFileSize - 8), false);
            Id = "RIFF";
            sizeChunk = uint32_t(uiFileSize - 8);
            riffSize = dataSize = sampleCount = 0;
            tableLength = 0;
            std::memcpy(Block, "JUNK", 4);
        }
        else
        {
            Header = MakeHeader("RF64", 0xFFFFFFFF, false);
            Id = "RF64";
            sizeChunk = uiFileSize - 8;
            riffSize = uiFileSize - 8;
            const clWaveChunk *pData = GetSubChunkById("data");
            // Takes the data chunk's size as it is now, so it must be up to date before this call.
            dataSize = pData ? pData->sizeChunk : 0;
            sampleCount = 0;
            tableLength = 0;
            std::memcpy(Block, "ds64", 4);
            PutLE(Block + 8, riffSize, 8);
            PutLE(Block + 16, dataSize, 8);
        }
        PutLE(Block + 4, 28, 4);
        File.Write(Header.data(), 8);
        File.Write(WaveType->data(), 4);
        File.Write(Block, 36);
    }
    else if (AiffType)
    {
        Header = MakeHeader("FORM", uint32_t(uiFileSize - 8), true);
        Id = "FORM";
        sizeChunk = uint32_t(uiFileSize - 8);
        File.Write(Header.data(), 8);
        File.Write(AiffType->data(), 4);
    }
    else
        throw clXWave("clWaveMainChunk::WriteHeader(): unknown format");
    // On the first pass each chunk lands behind the one before; on later passes each returns to
    // its own place. With the data chunk last, the file is left at the first sample byte.
    for (auto &pChunk : SubChunks)
        pChunk->WriteHeader(File);
}
