/*
 * Turns a response's headers into a raw sample format, then does the size arithmetic and byte
 * moves for it. Read() clears the object, fills it from one of two sources, checks it and settles
 * the channel map. The size methods, Place() and ToLittleEndian() work from those fields, so
 * Read() has to succeed first. The map points into the constant tables below, which lets a format
 * be copied freely.
 */
#include "sources/clRawFormat.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>

#include "core/clException.h"
#include "system/clLogFile.h"

namespace
{
// Output positions of the stream channels in the 6-channel frame.
struct RawLayout
{
    const char *cpName;
    uint32_t uChannels;
    // Indexed by stream channel, giving the output slot. In "4.1" the third stream channel goes to
    // slot 3. Entries past uChannels are zero filler and must not be used.
    uint8_t ucMap[6];
};

constexpr RawLayout HeaderLayouts[] = {
    {"2.1", 3, {0, 1, 3}},          {"3.0", 3, {0, 1, 2}},       {"3.1", 4, {0, 1, 2, 3}},
    {"4.0", 4, {0, 1, 4, 5}},       {"4.1", 5, {0, 1, 3, 4, 5}}, {"5.0", 5, {0, 1, 2, 4, 5}},
};
constexpr RawLayout OrderLayouts[] = {
    {"DV.LRCS", 4, {0, 1, 2, 3}},
    {"DV.LRLsRs", 4, {0, 1, 4, 5}},
    {"DV.LRLsRsC", 5, {0, 1, 4, 5, 2}},
    {"DV.LRLsRsCS", 6, {0, 1, 4, 5, 2, 3}},
};
// Streams of 3 to 5 channels without a layout keep their order.
constexpr uint8_t StreamOrder[6] = {0, 1, 2, 3, 4, 5};

struct RawFormatWord
{
    const char *cpWord;
    uint32_t uBits;
    bool bFloat;
};
constexpr RawFormatWord FormatWords[] = {
    {"float32le", 32, true}, {"float64le", 64, true}, {"int16le", 16, false},
    {"int24le", 24, false},  {"int32le", 32, false},  {"dsd1msb", 1, false},
};

constexpr uint64_t Max32 = std::numeric_limits<uint32_t>::max();

[[noreturn]] void Refuse(const char *cpReason)
{
    throw clXReadRAW(cpReason);
}
}  // namespace

void clRawFormat::Read(clHeaders &Headers, const clString &ContentType)
{
    *this = clRawFormat();
    // The headers win over the content type when both are present. If neither applies, Check() is
    // skipped and the cleared format stands.
    if (Headers.HasHeader("X-Tarvanel-Raw-Format"))
    {
        ReadHeaderFormat(Headers);
        Check();
    }
    else if (ContentType.GetLength() >= 7 && ContentType.SubString(0, 7).CaseCompare("audio/L") == 0)
    {
        ReadContentFormat(ContentType);
        Check();
    }
    // Also catches a layout name that matched nothing. Six channels without a layout keep a null
    // map, since their frame already has the output shape.
    if (ucpMap == nullptr && uChannels >= 3 && uChannels < MappedChannels)
        ucpMap = StreamOrder;
}

void clRawFormat::ReadHeaderFormat(clHeaders &Headers)
{
    const clString &Word = Headers.GetHeader("X-Tarvanel-Raw-Format");
    for (const RawFormatWord &Format : FormatWords)
        if (Word.Compare(Format.cpWord) == 0)
        {
            uBits = Format.uBits;
            bFloat = Format.bFloat;
        }
    uRate = Headers.GetHeader("X-Tarvanel-Raw-SampleRate").ToUInt();
    uChannels = Headers.GetHeader("X-Tarvanel-Raw-Channels").ToUInt();
    // No table entry has 0 bits, so 0 here means that no word matched.
    if (uBits == 0)
        Refuse("unknown sample format");
    if (Headers.HasHeader("X-Tarvanel-Raw-ChannelMapping"))
    {
        const clString &Mapping = Headers.GetHeader("X-Tarvanel-Raw-ChannelMapping");
        // Name and channel count must both match. "4.0" on a 5-channel stream is passed over, and
        // Read() then falls back to stream order.
        for (const RawLayout &Layout : HeaderLayouts)
            if (Mapping.Compare(Layout.cpName) == 0 && Layout.uChannels == uChannels)
                ucpMap = Layout.ucMap;
    }
}

void clRawFormat::ReadContentFormat(const clString &ContentType)
{
    Log.Add(' ', (std::string("Raw stream content type: ") + ContentType.c_str()).c_str());
    // Drops "audio/", leaving for example "L16;rate=44100;channels=2", so that the sample type is
    // parsed as the first part.
    const std::string strRest = std::string(ContentType.c_str()).substr(6);
    // For the last part sizeEnd is the length, so sizeStart becomes length + 1 and ends the loop.
    // A trailing ";" merely yields one empty part, which matches no name.
    for (size_t sizeStart = 0; sizeStart <= strRest.size();)
    {
        size_t sizeEnd = strRest.find(';', sizeStart);
        if (sizeEnd == std::string::npos)
            sizeEnd = strRest.size();
        const std::string strPart = strRest.substr(sizeStart, sizeEnd - sizeStart);
        sizeStart = sizeEnd + 1;
        const size_t sizeEq = strPart.find('=');
        std::string strName = strPart.substr(0, sizeEq);
        std::string strValue = sizeEq == std::string::npos ? std::string() : strPart.substr(sizeEq + 1);
        strValue = strValue.substr(0, strValue.find_first_of("\r\n"));
        // Parameters may follow the ";" after blanks.
        strName.erase(0, std::min(strName.find_first_not_of(" \t"), strName.size()));
        std::transform(strName.begin(), strName.end(), strName.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (strName == "l16")
            uBits = 16;
        else if (strName == "l24")
            uBits = 24;
        else if (strName == "l32")
            uBits = 32;
        else if (strName == "rate")
            uRate = clString(strValue.c_str()).ToUInt();
        else if (strName == "channels")
            uChannels = clString(strValue.c_str()).ToUInt();
        else if (strName == "channel-order")
        {
            // A later channel-order replaces an earlier one, and an unknown value leaves no map.
            ucpMap = nullptr;
            for (const RawLayout &Layout : OrderLayouts)
                if (strValue == Layout.cpName)
                    ucpMap = Layout.ucMap;
        }
    }
    bBigEndian = true;
    // Comes before Check(), so a missing rate or channel count gets this reason and not the ones
    // given there.
    if (uBits == 0 || uRate == 0 || uChannels == 0)
        Refuse("missing content format information");
    // A layout must place every stream channel inside the 6-channel frame.
    for (const RawLayout &Layout : OrderLayouts)
        if (Layout.ucMap == ucpMap && (Layout.uChannels < uChannels || uChannels < 3))
            Refuse("channel order does not fit the channel count");
}

void clRawFormat::Check() const
{
    if (uRate == 0)
        Refuse("sample rate 0");
    if (uChannels == 0)
        Refuse("no channels");
    if (uChannels > MaxChannels)
        Refuse("too many channels");
    // The sums are done in 64 bits so that a large rate shows up here instead of wrapping. 44100
    // Hz, 2 channels and 16 bits need a ring of 1764000 bytes.
    if (GetRingSize() > Max32 || GetBlockSize() > Max32)
        Refuse("stream format sizes overflow");
}

uint32_t clRawFormat::GetChannels() const
{
    return uChannels >= 3 && uChannels <= MappedChannels ? MappedChannels : uChannels;
}

uint64_t clRawFormat::GetBlockSize() const
{
    if (uBits == 0)
        return 0;
    // 1-bit data packs 8 samples in a byte: 2822400 / 75 / 8 = 4704 bytes per channel. The test
    // for 0 bits above protects this division.
    if (uBits < 9)
        return uint64_t(GetChannels()) * ((uRate / 75) / (8 / uBits));
    // At 48000 Hz, 24 bits and 3 channels this is 640 * 6 * 3 = 11520 bytes, against 5760 from
    // GetSourceBlockSize().
    return uint64_t(uRate / 75) * GetChannels() * GetSampleSize();
}

uint64_t clRawFormat::GetSourceBlockSize() const
{
    if (uBits == 0)
        return 0;
    if (uBits < 9)
        return uint64_t(uChannels) * ((uRate / 75) / (8 / uBits));
    return uint64_t(uChannels) * (uRate / 75) * (uBits / 8);
}

// Uses the stream's own channel count, because the ring holds data as received, before placement.
uint64_t clRawFormat::GetRingSize() const
{
    if (uBits < 9)
        return ((uint64_t(uRate) * uChannels) / 8) * 10;
    return uint64_t(uRate) * 10 * uChannels * (uBits / 8);
}

uint64_t clRawFormat::GetRingChunk() const
{
    if (uBits < 9)
        return ((uint64_t(uRate) / 10) * uChannels) / 8;
    return (uint64_t(uRate) / 10) * uChannels * (uBits / 8);
}

// Copies channel by channel, stepping through both buffers by their own frame size. Call it only
// when IsPlaced() is true, as the map is used untested. The buffers must not overlap, and ucpOut
// needs uiFrames * GetChannels() samples of room.
void clRawFormat::Place(const unsigned char *ucpSrc, uint64_t uiFrames, unsigned char *ucpOut) const
{
    const uint64_t uiSampleSize = GetSampleSize();
    const uint64_t uiInFrame = uint64_t(uChannels) * uiSampleSize;
    const uint64_t uiOutFrame = uint64_t(GetChannels()) * uiSampleSize;
    for (uint32_t uChannel = 0; uChannel < uChannels; uChannel++)
    {
        const unsigned char *ucpFrom = ucpSrc + uChannel * uiSampleSize;
        unsigned char *ucpTo = ucpOut + ucpMap[uChannel] * uiSampleSize;
        for (uint64_t uiFrame = 0; uiFrame < uiFrames; uiFrame++)
            std::memcpy(ucpTo + uiFrame * uiOutFrame, ucpFrom + uiFrame * uiInFrame, uiSampleSize);
    }
}

// Works in place; uiSamples counts single samples, not frames. The 24-bit bytes 12 34 56 become 56
// 34 12.
void clRawFormat::ToLittleEndian(unsigned char *ucpSamples, uint64_t uiSamples) const
{
    if (!bBigEndian)
        return;
    const uint64_t uiSampleSize = GetSampleSize();
    for (uint64_t i = 0; i < uiSamples; i++)
        std::reverse(ucpSamples + i * uiSampleSize, ucpSamples + (i + 1) * uiSampleSize);
}
