#include "sources/clReadRAW.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "net/http/clStreamReaderHTTP.h"
#include "sources/StreamReaderFactory.h"
#include "system/clEnvironment.h"
#include "system/clLogFile.h"

namespace
{
// Output positions of the stream channels in the 6-channel frame.
struct RawLayout
{
    const char *cpName;
    uint32_t uChannels;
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

struct RawFormat
{
    const char *cpWord;
    uint32_t uBits;
    bool bFloat;
};
constexpr RawFormat Formats[] = {
    {"float32le", 32, true}, {"float64le", 64, true}, {"int16le", 16, false},
    {"int24le", 24, false},  {"int32le", 32, false},  {"dsd1msb", 1, false},
};

constexpr unsigned char DsdSilence = 0xAA;
constexpr uint64_t Max32 = std::numeric_limits<uint32_t>::max();

[[noreturn]] void Refuse(const char *cpReason)
{
    throw clXReadRAW(cpReason);
}
}  // namespace

clReadRAW::clReadRAW() = default;

clReadRAW::~clReadRAW()
{
    try
    {
        spStream.reset();
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clReadRAW::~clReadRAW(): ") + e.what()).c_str());
    }
    uiPosition = 0;
}

bool clReadRAW::Open(const char *cpPath, bool bDirectArg)
{
    bDirect = bDirectArg;
    std::unique_ptr<clStreamReader> spNew = CreateStreamReader(cpPath, bDirectArg, false);
    return OpenURI(spNew.release(), false);
}

void clReadRAW::Close()
{
    spStream.reset();
    uiPosition = 0;
}

void clReadRAW::ReadHeaderFormat(clStreamReaderHTTP &Stream)
{
    const clString &Word = Stream.GetHeader("X-Tarvanel-Raw-Format");
    for (const RawFormat &Format : Formats)
        if (Word.Compare(Format.cpWord) == 0)
        {
            uBits = Format.uBits;
            bFloat = Format.bFloat;
        }
    uRate = Stream.GetHeader("X-Tarvanel-Raw-SampleRate").ToUInt();
    uChannels = Stream.GetHeader("X-Tarvanel-Raw-Channels").ToUInt();
    if (uBits == 0)
        Refuse("unknown sample format");
    if (Stream.HasHeader("X-Tarvanel-Raw-ChannelMapping"))
    {
        const clString &Mapping = Stream.GetHeader("X-Tarvanel-Raw-ChannelMapping");
        for (const RawLayout &Layout : HeaderLayouts)
            if (Mapping.Compare(Layout.cpName) == 0 && Layout.uChannels == uChannels)
                ucpMap = Layout.ucMap;
    }
}

void clReadRAW::ReadContentFormat(const clString &ContentType)
{
    Log.Add(' ', (std::string("Raw stream content type: ") + ContentType.c_str()).c_str());
    const std::string strType(ContentType.c_str());
    const std::string strRest = strType.substr(6);
    size_t sizeStart = 0;
    while (sizeStart <= strRest.size())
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
        // Parameters may follow the ";" after a blank.
        strName.erase(0, strName.find_first_not_of(" \t"));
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
            ucpMap = nullptr;
            for (const RawLayout &Layout : OrderLayouts)
                if (strValue == Layout.cpName)
                    ucpMap = Layout.ucMap;
        }
    }
    bBigEndian = true;
    if (uBits == 0 || uRate == 0 || uChannels == 0)
        Refuse("missing content format information");
    // A layout must place every stream channel inside the 6-channel frame.
    for (const RawLayout &Layout : OrderLayouts)
        if (Layout.ucMap == ucpMap && (Layout.uChannels < uChannels || uChannels < 3))
            Refuse("channel order does not fit the channel count");
}

void clReadRAW::CheckFormat()
{
    if (uRate == 0)
        Refuse("sample rate 0");
    if (uChannels == 0)
        Refuse("no channels");
    if (uChannels > MaxChannels)
        Refuse("too many channels");
    // The ring is 10 s of the stream; every size below follows from it.
    const uint64_t uiRing = uBits < 9 ? (uint64_t(uRate) * uChannels / 8) * 10
                                      : uint64_t(uRate) * 10 * uChannels * (uBits / 8);
    const uint64_t uiBlock = uint64_t(GetBlockSize());
    if (uiRing > Max32 || uiBlock > Max32)
        Refuse("stream format sizes overflow");
}

bool clReadRAW::OpenURI(clStreamReader *pStream, bool bInfoOnly)
{
    try
    {
        Close();
        bFloat = false;
        bBigEndian = false;
        uBits = 0;
        uRate = 0;
        uChannels = 0;
        ucpMap = nullptr;
        bLeadIn = true;
        spStream.reset(pStream);
        auto *pHTTP = dynamic_cast<clStreamReaderHTTP *>(spStream.get());
        if (pHTTP == nullptr)
            Refuse("non-HTTP stream");
        const clString ContentType(pHTTP->GetContentType());
        if (pHTTP->HasHeader("X-Tarvanel-Raw-Format"))
        {
            ReadHeaderFormat(*pHTTP);
            CheckFormat();
        }
        else if (ContentType.GetLength() >= 7 && clString(ContentType.SubString(0, 7)).CaseCompare("audio/L") == 0)
        {
            ReadContentFormat(ContentType);
            CheckFormat();
        }
        // Streams of 3 to 5 channels without a layout keep their order.
        if (ucpMap == nullptr && uChannels >= 3 && uChannels < MappedChannels)
            ucpMap = StreamOrder;
        bDirectRead = clEnvironment::IsSet("TARVANEL_RAW_DIRECT") &&
                      clString(clEnvironment::GetValue("TARVANEL_RAW_DIRECT")).ToUInt() != 0;
        if (!bInfoOnly && uBits != 0)
        {
            uint64_t uiBuffer, uiChunk;
            if (uBits < 9)
            {
                uiBuffer = ((uint64_t(uRate) * uChannels) / 8) * 10;
                uiChunk = ((uint64_t(uRate) / 10) * uChannels) / 8;
            }
            else
            {
                uiBuffer = uint64_t(uRate) * 10 * uChannels * (uBits / 8);
                uiChunk = (uint64_t(uRate) / 10) * uChannels * (uBits / 8);
            }
            pHTTP->SetBufferSize(uiBuffer, uiChunk);
        }
        return true;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clReadRAW::Open(): ") + e.what()).c_str());
    }
    catch (...)
    {
        Log.Add('#', "clReadRAW::Open(): unknown exception");
    }
    return false;
}

clString clReadRAW::GetURI()
{
    return spStream ? spStream->URI : clString();
}

const char *clReadRAW::GetName()
{
    if (!spStream)
        return nullptr;
    auto *pHTTP = dynamic_cast<clStreamReaderHTTP *>(spStream.get());
    if (pHTTP != nullptr && pHTTP->HasHeader("X-Tarvanel-Raw-Title"))
        return pHTTP->GetHeader("X-Tarvanel-Raw-Title").c_str();
    return spStream->URI.c_str();
}

const clTrackInfo *clReadRAW::GetCurrentTrackInfo()
{
    try
    {
        Info.Clear();
        Info.bFloat = IsFloat();
        Info.bSDM = IsSDM();
        Info.uSampleRate = GetSampleRate();
        Info.uChannels = GetChannels();
        Info.uBits = GetSampleBits();
        Info.uBlockSize = uint32_t(GetBlockSize());
        Info.uiFrames = GetFrames();
        Info.uTrack = GetNumber();
        Info.uiFeatures = GetFeatures();
        Info.uiExtraInfo = GetExtraInfo();
        Info.spTitle = MakeSharedText(GetName());
        Info.spArtist = MakeSharedText(GetArtist());
        Info.spComposer = MakeSharedText(GetComposer());
        Info.spPerformer = MakeSharedText(GetPerformer());
        Info.spAlbum = MakeSharedText(GetAlbum());
        Info.spGenre = MakeSharedText(GetGenre());
        Info.spDate = MakeSharedText(GetDate());
        Info.spAlbumArtist = MakeSharedText(GetAlbumArtist());
        Info.spId = MakeSharedText(GetId());
        Info.iPictureType = GetPictureType();
        Info.uPictureSize = GetPictureSize();
        Info.spPicture = MakeSharedBytes(GetPicture(), Info.uPictureSize);
        return &Info;
    }
    catch (const std::exception &e)
    {
        throw clXReadRAW(std::string("clReadRAW::GetTrackInfo(): ") + e.what());
    }
}

uint32_t clReadRAW::GetChannels()
{
    return uChannels >= 3 && uChannels <= MappedChannels ? MappedChannels : uChannels;
}

uint64_t clReadRAW::GetBlockSize()
{
    if (uBits == 0)
        return 0;
    if (uBits < 9)
        return uint64_t(GetChannels()) * ((uRate / 75) / (8 / uBits));
    return uint64_t(uRate / 75) * GetChannels() * GetSampleSize();
}

uint64_t clReadRAW::GetSourceBlockSize() const
{
    if (uBits == 0)
        return 0;
    if (uBits < 9)
        return uint64_t(uChannels) * ((uRate / 75) / (8 / uBits));
    return uint64_t(uChannels) * (uRate / 75) * (uBits / 8);
}

uint64_t clReadRAW::ReadFull(unsigned char *ucpDst, uint64_t uCount)
{
    uint64_t uDone = 0;
    while (uDone < uCount)
    {
        const uint64_t uGot = spStream->Read(ucpDst + uDone, uCount - uDone);
        if (uGot == 0)
            break;
        uDone += uGot;
    }
    return uDone;
}

uint64_t clReadRAW::Read(void *vpBuffer, uint64_t uBlocks)
{
    if (!spStream)
        throw clXReadRAW("clReadRAW::Read(): Stream == NULL");
    clSafeMutex Guard(&Mutex);
    const uint64_t uiSampleSize = GetSampleSize();
    const uint64_t uiFrameBytes = uint64_t(uChannels) * uiSampleSize;
    const uint64_t uiSourceBlock = GetSourceBlockSize();
    auto *ucpOut = static_cast<unsigned char *>(vpBuffer);
    const unsigned char ucSilence = uBits == 1 ? DsdSilence : 0;
    std::memset(ucpOut, ucSilence, uBlocks * GetBlockSize());
    if (uiSourceBlock == 0 || uBlocks == 0)
        return 0;
    if (bDirectRead)
        spStream->Start(true);

    const uint64_t uiWanted = uBlocks * uiSourceBlock;
    const uint64_t uiLeadIn = bLeadIn ? uiSourceBlock : 0;
    bLeadIn = false;
    unsigned char *ucpDst = ucpOut;
    if (ucpMap != nullptr)
    {
        if (uint64_t(Staging.GetSize()) != uiWanted)
            Staging.SetSize(uiWanted);
        ucpDst = static_cast<unsigned char *>(Staging.GetPtr());
        std::memset(ucpDst, ucSilence, uiLeadIn);
    }
    uint64_t uiGot = ReadFull(ucpDst + uiLeadIn, uiWanted - uiLeadIn);
    // A stream that ends inside a frame delivers whole frames only.
    uiGot -= uiGot % uiFrameBytes;
    const uint64_t uiFrames = (uiLeadIn + uiGot) / uiFrameBytes;

    uint64_t uiSamples;
    if (ucpMap == nullptr)
        uiSamples = uiFrames * uChannels;
    else
    {
        const uint64_t uiOutFrame = uint64_t(GetChannels()) * uiSampleSize;
        for (uint32_t uChannel = 0; uChannel < uChannels; uChannel++)
        {
            const unsigned char *ucpSrc = ucpDst + uChannel * uiSampleSize;
            unsigned char *ucpTo = ucpOut + ucpMap[uChannel] * uiSampleSize;
            for (uint64_t uiFrame = 0; uiFrame < uiFrames; uiFrame++)
                std::memcpy(ucpTo + uiFrame * uiOutFrame, ucpSrc + uiFrame * uiFrameBytes, uiSampleSize);
        }
        uiSamples = uiFrames * GetChannels();
    }

    if (bBigEndian)
    {
        const uint64_t uiBytes = uiSamples * uiSampleSize;
        for (uint64_t uiPos = 0; uiPos + uiSampleSize <= uiBytes; uiPos += uiSampleSize)
            std::reverse(ucpOut + uiPos, ucpOut + uiPos + uiSampleSize);
    }
    uiPosition += (uiGot / uiFrameBytes) * (uBits == 1 ? 8 : 1);
    return uiSamples;
}

double clReadRAW::GetPosition()
{
    return uRate == 0 ? 0.0 : double(uiPosition.load()) / uRate;
}
