// The DSF and DSDIFF reader.
#include "sources/clReadDSD.h"

#include <cstdlib>
#include <cstring>

#include "net/http/clStreamReaderHTTP.h"
#include "sources/StreamReaderFactory.h"
#include "sources/TrackTag.h"
#include "system/clLogFile.h"

namespace
{

// Whether strType is exactly one of Types.
bool IsType(const clString &strType, std::initializer_list<const char *> Types)
{
    // The comparison is exact and case-sensitive, so a content type with parameters after it, such
    // as "audio/x-dsf; q=1", does not match.
    for (const char *cpType : Types)
        if (std::strcmp(strType.c_str(), cpType) == 0)
            return true;
    return false;
}

}  // namespace

clReadDSD::clReadDSD(std::unique_ptr<clStreamReader> upStream) : clReadDSD()
{
    // OpenURI takes the raw pointer into a unique_ptr at once, so the stream has an owner even
    // when it fails. The delegated default constructor has finished by then, so a throw here still
    // runs the destructor, which closes the container.
    if (!OpenURI(upStream.release(), false))
        throw clXReadDSD("clReadDSD::clReadDSD()");
}

clReadDSD::~clReadDSD()
{
    try
    {
        Close();
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (clString("clReadDSD::~clReadDSD(): ") + e.what()).c_str());
    }
    catch (...)
    {
    }
}

bool clReadDSD::IsSupportedFile(const clString &, const clString &strName)
{
    // Of "a.dsf" followed by "b.dff", the first sets iKind to KIND_DSF and the second is then
    // refused. Close clears the latch.
    int32_t iNameKind = KIND_NONE;
    if (strName.CaseEndsWith(".dsf"))
        iNameKind = KIND_DSF;
    else if (strName.CaseEndsWith(".dff"))
        iNameKind = KIND_DSDIFF;
    else
        return false;
    if (iKind == KIND_NONE)
        iKind = iNameKind;
    return iKind == iNameKind;
}

clTrackInfo clReadDSD::ReadInfo()
{
    // The container must be open, since the values are read from its header. GetBlockSize is per
    // channel here, not the size of a delivered block.
    clTrackInfo Info;
    Info.bSDM = true;
    Info.bLayout = pContainer->HasSpeakerLayout();
    Info.uSampleRate = pContainer->GetSampleRate();
    Info.uChannels = pContainer->GetChannels();
    Info.uBits = 1;
    Info.uBlockSize = pContainer->GetBlockSize();
    Info.uiFrames = pContainer->GetFrameCount();
    SetTrackTag(Info, *pContainer->GetTag());
    return Info;
}

bool clReadDSD::Open(const char *cpPath, bool bDirectRead)
{
    try
    {
        bDirect = bDirectRead;
        // Closing comes before the scan because it puts iKind back to KIND_NONE; a kind latched
        // for the previous path would otherwise refuse the files of this one.
        Close();
        ScanTracks(cpPath);
        if (iKind == KIND_NONE)
            return false;
        // The cast gives both branches the common base type; clDSF and clDSDIFF pointers have no
        // conversion to each other.
        pContainer = iKind == KIND_DSF ? static_cast<clContentDSD *>(&DSF) : &DSDIFF;
        ReadTrackInfo("clReadDSD", [this](const clString &strFile) {
            clTrackInfo Info;
            try
            {
                pContainer->Open(CreateStreamReader(strFile.c_str(), true, false).release());
                if (pContainer->GetCompression() != 0)
                    throw clXReadDSD("compressed file");
                Info = ReadInfo();
            }
            catch (...)
            {
                // One container serves all files in turn, so it is closed on failure too before
                // the exception goes on to ReadTrackInfo.
                pContainer->Close();
                throw;
            }
            pContainer->Close();
            return Info;
        });
        // No track file is open at this point and bStreamOpen is still false, so SetTrack has to
        // run before Read or a seek gets past RequireOpen.
        IndexTracks();
        uCurrent = 0;
        return !vecTracks.empty();
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (clString("clReadDSD::Open(): ") + e.what()).c_str());
        return false;
    }
}

bool clReadDSD::OpenURI(clStreamReader *pStream, bool bInfoOnly)
{
    std::unique_ptr<clStreamReader> spStream(pStream);
    try
    {
        Close();
        const clString strName = pStream->URI;
        const clString strType(pStream->GetContentType());
        if (strName.CaseEndsWith(".dsf") || IsType(strType, {"audio/x-dsf", "application/x-dsf"}))
            iKind = KIND_DSF;
        else if (strName.CaseEndsWith(".dff") ||
                 IsType(strType, {"audio/x-dff", "application/x-dff", "audio/x-dsdiff"}))
            iKind = KIND_DSDIFF;
        else
            throw clXReadDSD("unknown mime type");
        pContainer = iKind == KIND_DSF ? static_cast<clContentDSD *>(&DSF) : &DSDIFF;
        // The cast is made while pStream is still owned here. After the release the container owns
        // the stream, and pHTTP is valid just as long as the container keeps it.
        auto *pHTTP = dynamic_cast<clStreamReaderHTTP *>(pStream);
        pContainer->Open(spStream.release());
        bStreamOpen = true;
        if (pContainer->GetCompression() != 0)
            throw clXReadDSD("compressed, not supported");
        vecTracks.emplace_back(strName, ReadInfo(), strType.c_str());
        // SetTrack joins strPath and the row's file name, so no folder may stand in front of a
        // complete URI.
        strPath.Clear();
        if (pHTTP != nullptr && !bInfoOnly)
        {
            const uint32_t uRate = GetSampleRate();
            const uint32_t uChannels = GetSourceChannels();
            // For 2822400 Hz stereo the first value is 5644800 / 8 * 10 = 7056000 bytes, ten
            // seconds, and the second is 282240 * 2 / 8 = 70560 bytes, a tenth of a second.
            pHTTP->SetBufferSize(((uRate * uChannels) / 8) * 10, ((uRate / 10) * uChannels) / 8);
        }
        uiPosition = 0;
        uCurrent = 0;
        return true;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (clString("clReadDSD::OpenURI(): ") + e.what()).c_str());
        return false;
    }
}

void clReadDSD::Close()
{
    iKind = KIND_NONE;
    bStreamOpen = false;
    if (pContainer != nullptr)
    {
        // The member is cleared before the container closes, so if that throws the transport
        // already counts as not open and a second Close does not touch the container again.
        clContentDSD *pOld = pContainer;
        pContainer = nullptr;
        pOld->Close();
    }
    ResetTracks();
    uiPosition = 0;
}

std::shared_ptr<const clTrackInfo> clReadDSD::Current() const
{
    // The index is loaded once, so the range check and the access use the same value even if the
    // track changes in between.
    const uint32_t uIndex = uCurrent;
    if (uIndex < vecTracks.size())
        return vecTracks[uIndex].GetInfo();
    static const auto spEmpty = std::make_shared<const clTrackInfo>();
    return spEmpty;
}

void clReadDSD::RequireOpen(const char *cpMethod) const
{
    // Both tests are needed: after Open the container is chosen but holds no file until SetTrack.
    if (pContainer == nullptr || !bStreamOpen)
        throw clXReadDSD((clString("clReadDSD::") + cpMethod + "(): transport is not open").c_str());
}

bool clReadDSD::IsWidened()
{
    // Dereferences pContainer, so callers check it first. GetChannels applies the same rule to the
    // track record and has to stay in step, because Read sizes its data by one and counts frames
    // by the other.
    return !bNoChannelMap && pContainer->GetChannels() > 2 && pContainer->HasSpeakerLayout();
}

uint64_t clReadDSD::GetBlockSize()
{
    if (pContainer == nullptr || !bStreamOpen)
        return 0;
    // With 4704 bytes per channel, a widened 5-channel track gives 6 * 4704 = 28224 bytes, not
    // 23520.
    const uint64_t uChannels = IsWidened() ? 6 : pContainer->GetChannels();
    return uChannels * pContainer->GetBlockSize();
}

uint32_t clReadDSD::GetSampleRate()
{
    return Current()->uSampleRate;
}

uint32_t clReadDSD::GetChannels()
{
    const auto spInfo = Current();
    if (!bNoChannelMap && spInfo->uChannels > 2 && spInfo->bLayout)
        return 6;
    return spInfo->uChannels;
}

uint32_t clReadDSD::GetSourceChannels()
{
    return Current()->uChannels;
}

uint32_t clReadDSD::GetLastTrack()
{
    return static_cast<uint32_t>(vecTracks.size());
}

uint64_t clReadDSD::Read(void *vpBuffer, uint64_t uBlocks)
{
    RequireOpen("Read");
    clSafeMutex Lock(&Mutex);
    const uint64_t uBlock = GetBlockSize();
    // Taken before the read, because the silence fill below needs the offset at which this buffer
    // starts.
    uint64_t uPos = pContainer->GetPosition();
    uint64_t uSize = pContainer->GetDataSize();
    const uint64_t uWanted = uBlocks * uBlock;
    uint8_t *ucpBuffer = static_cast<uint8_t *>(vpBuffer);
    std::memset(ucpBuffer, clContentDSD::kSilence, uWanted);
    uint64_t uGot;
    if (IsWidened())
    {
        uGot = pContainer->Read_5_1(ucpBuffer, uWanted);
        const uint64_t uSource = pContainer->GetChannels();
        // Position and size count stored channels, while the block size counts six. For 5
        // channels, offset 23520 becomes 23520 / 5 * 6 = 28224, exactly one widened block.
        uPos = uPos / uSource * 6;
        uSize = uSize / uSource * 6;
    }
    else
        uGot = pContainer->Read(ucpBuffer, uWanted);
    if (bResetSDM && uBlock != 0)
    {
        // A read that starts inside the first block is silenced up to that block's end, or to the
        // end of the data read if that comes sooner.
        if (uPos < uBlock)
            std::memset(ucpBuffer, clContentDSD::kSilence, std::min(uBlock - uPos, uGot));
        const uint64_t uLeft = uSize >= uPos + uGot ? uSize - uPos - uGot : 0;
        if (uLeft < uBlock)
        {
            // With blocks of 1000 in a track of 10000, a read of 2600 at 7000 leaves 400, so its
            // last 600 bytes are silenced. The next read gets 400, less than a block, and is
            // silenced whole.
            const uint64_t uTail = uGot < uBlock ? uGot : uBlock - uLeft;
            std::memset(ucpBuffer + (uGot - uTail), clContentDSD::kSilence, uTail);
        }
    }
    const uint32_t uChannels = GetChannels();
    if (uChannels != 0)
        uiPosition += uGot / uChannels * 8;
    return uGot;
}

bool clReadDSD::SetTrack(uint32_t uTrack)
{
    if (pContainer == nullptr)
        throw clXReadDSD("clReadDSD::SetTrack(): transport is not open");
    clSafeMutex Lock(&Mutex);
    if (uTrack < GetFirstTrack() || uTrack > GetLastTrack())
        throw clXReadDSD("clReadDSD::SetTrack(): invalid track");
    uCurrent = uTrack - 1;
    // Cleared while the new file opens, so if the reader or the container throws, Read and the
    // seeks report a transport that is not open.
    bStreamOpen = false;
    pContainer->Open(CreateStreamReader((strPath + vecTracks[uTrack - 1].strFile).c_str(), bDirect, false).release());
    bStreamOpen = true;
    uiPosition = 0;
    return true;
}

void clReadDSD::SeekFrame(uint64_t uiTarget)
{
    // The caller holds the mutex. A zero step is skipped below, as the remainder would divide by
    // zero.
    const uint64_t uiStep = GetBlockSize() * 8;
    if (uiStep != 0)
        uiTarget -= uiTarget % uiStep;
    pContainer->SeekFrame(uiTarget);
    // Set after the container has moved, so a seek that throws keeps the old position.
    uiPosition = uiTarget;
}

void clReadDSD::SeekBackward(int32_t iSeconds)
{
    RequireOpen("SeekBackward");
    clSafeMutex Lock(&Mutex);
    // Widening before abs gives even INT32_MIN a magnitude, and the product is formed in 64 bits:
    // 10 s at 2822400 Hz is 28224000 frames.
    const uint64_t uiDelta = uint64_t(std::abs(int64_t(iSeconds))) * Current()->uSampleRate;
    const uint64_t uiPos = uiPosition;
    // The comparison keeps the unsigned subtraction from wrapping when the step is longer than
    // what has been played.
    SeekFrame(uiPos > uiDelta ? uiPos - uiDelta : 0);
}

void clReadDSD::SeekForward(int32_t iSeconds)
{
    RequireOpen("SeekForward");
    clSafeMutex Lock(&Mutex);
    const auto spInfo = Current();
    const uint64_t uiTarget = uiPosition + uint64_t(std::abs(int64_t(iSeconds))) * spInfo->uSampleRate;
    SeekFrame(uiTarget < spInfo->uiFrames ? uiTarget : spInfo->uiFrames - 1);
}

void clReadDSD::SeekTo(int32_t iSeconds)
{
    RequireOpen("SeekTo");
    clSafeMutex Lock(&Mutex);
    const auto spInfo = Current();
    // The sign is dropped here as well, so -90 and 90 both mean 90 s from the start.
    const uint64_t uiTarget = uint64_t(std::abs(int64_t(iSeconds))) * spInfo->uSampleRate;
    SeekFrame(uiTarget < spInfo->uiFrames ? uiTarget : spInfo->uiFrames - 1);
}
