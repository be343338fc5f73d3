/*
 * Turns a headerless HTTP body into output blocks, using a layout learned from the response
 * headers. OpenURI takes the stream, fills Format and arms the silent first block; Read then
 * derives its sizes from Format, fetches the bytes and, where the layout asks for it, rearranges
 * them through Staging. The position counts stream samples: Read advances it, Close clears it and
 * GetPosition turns it into seconds. Since Close and OpenURI delete the stream without taking the
 * mutex, they must not run during a Read.
 */
#include "sources/clReadRAW.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "net/http/clStreamReaderHTTP.h"
#include "sources/StreamReaderFactory.h"
#include "system/clEnvironment.h"
#include "system/clLogFile.h"

namespace
{
// The bits alternate 10101010, so ones and zeros balance to a zero level. Zero bytes would be a
// full negative level in DSD.
constexpr unsigned char DsdSilence = 0xAA;

// The stream's response headers for the format.
class HTTPHeaders : public clRawFormat::clHeaders
{
public:
    // Holds only a reference, so it must not outlive the stream; OpenURI keeps it on the stack
    // while the format is read.
    explicit HTTPHeaders(clStreamReaderHTTP &Stream) : Stream(Stream) {}
    bool HasHeader(const clString &Name) override { return Stream.HasHeader(Name); }
    const clString &GetHeader(const clString &Name) override { return Stream.GetHeader(Name); }

private:
    clStreamReaderHTTP &Stream;
};
}  // namespace

clReadRAW::clReadRAW() = default;

clReadRAW::clReadRAW(std::unique_ptr<clStreamReader> upStream) : clReadRAW()
{
    // The delegated constructor has already completed, so the throw below still runs the
    // destructor, which deletes the stream.
    if (!OpenURI(upStream.release(), true))
        throw clXReadRAW("clReadRAW::clReadRAW()");
}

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
    // Made before OpenURI closes anything, so a factory exception leaves the previous stream open.
    std::unique_ptr<clStreamReader> spNew = CreateStreamReader(cpPath, bDirectArg, false);
    return OpenURI(spNew.release(), false);
}

void clReadRAW::Close()
{
    spStream.reset();
    uiPosition = 0;
}

bool clReadRAW::OpenURI(clStreamReader *pStream, bool bInfoOnly)
{
    try
    {
        Close();
        // Starts from a blank format, so values of the previous stream do not carry over.
        Format = clRawFormat();
        bLeadIn = true;
        // Ownership is taken before the checks that can throw. A refused stream stays here until
        // Close, the next OpenURI or the destructor.
        spStream.reset(pStream);
        auto *pHTTP = dynamic_cast<clStreamReaderHTTP *>(spStream.get());
        if (pHTTP == nullptr)
            throw clXReadRAW("non-HTTP stream");
        HTTPHeaders Headers(*pHTTP);
        Format.Read(Headers, clString(pHTTP->GetContentType()));
        // A value that is no number does not ask for direct reads.
        const clString Direct = clEnvironment::GetValue("TARVANEL_RAW_DIRECT");
        // The whole text must be digits before it is converted: "1" asks for direct reads, while
        // "0", "on" and " 1" do not.
        bDirectRead = Direct.GetLength() > 0 && std::strspn(Direct.c_str(), "0123456789") == Direct.GetLength() &&
                      Direct.ToUInt() != 0;
        if (!bInfoOnly && Format.uBits != 0)
            pHTTP->SetBufferSize(Format.GetRingSize(), Format.GetRingChunk());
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

// The text belongs to the stream, so a caller that needs it after Close has to copy it, as
// GetCurrentTrackInfo does.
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
        // Depends on uPictureSize being set just above, as that gives the number of bytes to copy.
        Info.spPicture = MakeSharedBytes(GetPicture(), Info.uPictureSize);
        return &Info;
    }
    catch (const std::exception &e)
    {
        throw clXReadRAW(std::string("clReadRAW::GetTrackInfo(): ") + e.what());
    }
}

// A network read may return less than asked, so 4096 bytes can arrive as 1500, 1500 and 1096. Only
// a read of 0 ends the loop early, so a short result means the stream has ended.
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
    // Counts the stream's channels, not the delivered ones: 4 channels of 2 bytes make 8.
    const uint64_t uiFrameBytes = uint64_t(Format.uChannels) * Format.GetSampleSize();
    const uint64_t uiSourceBlock = Format.GetSourceBlockSize();
    auto *ucpOut = static_cast<unsigned char *>(vpBuffer);
    const unsigned char ucSilence = Format.uBits == 1 ? DsdSilence : 0;
    // Filling the output first leaves silence behind a short read, and also supplies the lead-in
    // block when the stream is read straight into the output.
    std::memset(ucpOut, ucSilence, uBlocks * Format.GetBlockSize());
    if (uiSourceBlock == 0 || uBlocks == 0)
        return 0;
    if (bDirectRead)
        spStream->Start(true);

    const uint64_t uiWanted = uBlocks * uiSourceBlock;
    // The silent block replaces stream data within the request: a first Read of 4 blocks fetches
    // 3, and one of 1 block fetches none.
    const uint64_t uiLeadIn = bLeadIn ? uiSourceBlock : 0;
    bLeadIn = false;
    unsigned char *ucpDst = ucpOut;
    if (Format.IsPlaced())
    {
        if (uint64_t(Staging.GetSize()) != uiWanted)
            Staging.SetSize(uiWanted);
        ucpDst = static_cast<unsigned char *>(Staging.GetPtr());
        // Staging may hold bytes of the last call, so here the lead-in needs its own fill.
        std::memset(ucpDst, ucSilence, uiLeadIn);
    }
    uint64_t uiGot = ReadFull(ucpDst + uiLeadIn, uiWanted - uiLeadIn);
    // A stream that ends inside a frame delivers whole frames only.
    uiGot -= uiGot % uiFrameBytes;
    const uint64_t uiFrames = (uiLeadIn + uiGot) / uiFrameBytes;
    if (Format.IsPlaced())
        Format.Place(ucpDst, uiFrames, ucpOut);
    // Samples are counted in delivered channels: 125 frames of a 4-channel stream placed in 6
    // channels give 750.
    const uint64_t uiSamples = uiFrames * Format.GetChannels();
    Format.ToLittleEndian(ucpOut, uiSamples);
    // The lead-in is left out, as it is no stream data. A DSD frame counts as 8 one-bit samples
    // per channel, so at a rate of 2822400, 352800 frames make one second.
    uiPosition += (uiGot / uiFrameBytes) * (Format.uBits == 1 ? 8 : 1);
    return uiSamples;
}

double clReadRAW::GetPosition()
{
    return Format.uRate == 0 ? 0.0 : double(uiPosition.load()) / Format.uRate;
}
