/*
 * Plays WavPack files and streams through the WavPack library, which does its input through
 * clWavpackStream adapters and a callback table. Open scans a path, opens the files one after
 * another to fill their track records and drops those that fail; it ends with the last scanned
 * file still open, so SetTrack has to choose a track before Read. OpenURI wraps a single stream as
 * one track and leaves it ready to read. Read and Seek share pContext, uCurrent and uiPosition
 * under the mutex; uiPosition counts samples per channel, which for 1-bit audio means single bits.
 */
#include "sources/clReadWV.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/http/clStreamReaderHTTP.h"
#include "sources/StreamReaderFactory.h"
#include "system/clFileIO.h"
#include "system/clLogFile.h"

namespace
{

// Copies the message into a std::string so that the handlers below can join it to a literal with
// +.
std::string Text(const std::exception &e)
{
    return e.what();
}

// The track number of a "Track number text" item: its leading number, a
// total behind a slash ignored; uDefault when there is none.
uint32_t TrackNumberOf(const clString &strText, uint32_t uDefault)
{
    // For "3/12" the slash is at 1, so SubString(0, 1) leaves "3" and the result is 3. A clXString
    // from ToUInt becomes uDefault; another exception goes on to the caller.
    const int32_t iSlash = strText.Find('/');
    try
    {
        return (iSlash >= 0 ? strText.SubString(0, uint32_t(iSlash)) : strText).ToUInt();
    }
    catch (const clXString &)
    {
        return uDefault;
    }
}

}  // namespace

// The table is a member because the library keeps a pointer to it while a context is open, so it
// has to live as long as this object.
clReadWV::clReadWV() : Callbacks(ReadWVStreamCallbacks()) {}

// Delegating first means the object counts as built when the body runs, so a throw here still runs
// the destructor, which closes whatever OpenURI had opened.
clReadWV::clReadWV(std::unique_ptr<clStreamReader> upStream) : clReadWV()
{
    if (!OpenURI(upStream.release(), false))
        throw clXReadWV("clReadWV::clReadWV()");
}

// Repeats the steps of Close inside a try block, since an exception that leaves a destructor ends
// the program. pContext is a plain pointer, so without CloseFile the library's context would leak.
clReadWV::~clReadWV()
{
    try
    {
        ResetTracks();
        CloseFile();
        uCurrent = 0;
        uiPosition = 0;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', ("clReadWV::~clReadWV(): " + Text(e)).c_str());
    }
    catch (...)
    {
    }
}

bool clReadWV::IsSupportedFile(const clString &, const clString &strName)
{
    return strName.CaseEndsWith(".wv");
}

void clReadWV::CloseFile()
{
    // The context goes first because it holds raw pointers to both adapters. WavpackCloseFile
    // returns null, which resets pContext, so a second call finds nothing to close.
    if (pContext != nullptr)
        pContext = WavpackCloseFile(pContext);
    spCorrection.reset();
    spMain.reset();
}

void clReadWV::OpenFile(const clString &strFile, bool bDirectMode)
{
    // Closing before anything can fail means that a throw from here leaves pContext null, not
    // still on the previous file.
    CloseFile();
    const clString strFull = strPath + strFile;
    spMain = std::make_unique<clWavpackStream>(CreateStreamReader(strFull.c_str(), bDirectMode, false));
    // The ending decides the correction name: "a.wv" looks for "a.wvc" and "A.WV" for "A.WVC".
    // With another mix of cases the name stays empty and the file opens without a correction.
    clString strCorrection;
    if (strFile.EndsWith(".wv"))
        strCorrection = strFull + "c";
    else if (strFile.EndsWith(".WV"))
        strCorrection = strFull + "C";
    if (!strCorrection.IsEmpty() && clFileIO::Exists(strCorrection.c_str()))
        spCorrection = std::make_unique<clWavpackStream>(CreateStreamReader(strCorrection.c_str(), bDirectMode, false));
    char cError[128] = {};
    // OPEN_DSD_NATIVE keeps 1-bit audio as bytes of eight samples instead of having it converted
    // to PCM, which Read depends on. OPEN_WVC is added only when there is a correction adapter to
    // read from.
    const int iFlags = OPEN_TAGS | OPEN_DSD_NATIVE | (spCorrection ? OPEN_WVC : 0);
    pContext = WavpackOpenFileInputEx64(&Callbacks, spMain.get(), spCorrection.get(), cError, iFlags, 0);
    if (pContext == nullptr)
        throw clXReadWV(std::string("WavpackOpenFileInputEx64(): ") + cError);
}

clString clReadWV::GetTagText(const char *cpItem)
{
    // With a null buffer the library only reports the length; the second call fills a buffer that
    // has one more byte for the terminator.
    const int iLength = WavpackGetTagItem(pContext, cpItem, nullptr, 0);
    if (iLength < 1)
        return clString();
    std::vector<char> vecValue(size_t(iLength) + 1, '\0');
    const int iGot = WavpackGetTagItem(pContext, cpItem, vecValue.data(), iLength + 1);
    if (iGot < 1)
        return clString();
    clString strOut;
    // For the three bytes A, NUL, B the parts start at 0 and 2 and the result is "A, B". The
    // zeroed extra byte ends the last part inside the buffer, and empty parts are passed over so
    // that no stray comma appears.
    for (size_t sizeAt = 0; sizeAt < size_t(iGot);)
    {
        const std::string strPart(vecValue.data() + sizeAt);
        if (!strPart.empty())
        {
            if (!strOut.IsEmpty())
                strOut += ", ";
            strOut += strPart.c_str();
        }
        sizeAt += strPart.size() + 1;
    }
    return strOut;
}

bool clReadWV::GetTagPicture(const char *cpItem, clTrackInfo &Info)
{
    const int iLength = WavpackGetBinaryTagItem(pContext, cpItem, nullptr, 0);
    if (iLength <= 0)
        return false;
    std::vector<char> vecItem(static_cast<size_t>(iLength));
    if (WavpackGetBinaryTagItem(pContext, cpItem, vecItem.data(), iLength) <= 0)
        return false;
    // The item holds a file name, a NUL and the image bytes. With "front.jpg" the NUL is at 9 and
    // the image starts at 10, so an item of 1010 bytes carries 1000 bytes of image. An item with
    // an empty name or without a NUL is refused.
    size_t sizeName = 0;
    while (sizeName < vecItem.size() && vecItem[sizeName] != '\0')
        sizeName++;
    if (sizeName == 0 || sizeName == vecItem.size())
        return false;
    const clString strName(std::string(vecItem.data(), sizeName));
    const uint64_t uiBytes = vecItem.size() - sizeName - 1;
    Info.spPicture = MakeSharedBytes(vecItem.data() + sizeName + 1, uiBytes);
    Info.uPictureSize = uint32_t(uiBytes);
    // The type follows the name's ending, not the image bytes. With another ending the picture is
    // still stored and the type keeps the value Info came with.
    if (strName.CaseEndsWith(".jpg") || strName.CaseEndsWith(".jpeg"))
        Info.iPictureType = clTrackInfo::PICTURE_JPEG;
    else if (strName.CaseEndsWith(".png"))
        Info.iPictureType = clTrackInfo::PICTURE_PNG;
    else if (strName.CaseEndsWith(".gif"))
        Info.iPictureType = clTrackInfo::PICTURE_GIF;
    return true;
}

// Asks the open context for everything, so OpenFile or the open call in OpenURI must have
// succeeded first.
clTrackInfo clReadWV::ReadInfo(uint32_t uTrack)
{
    clTrackInfo Info;
    const int iMode = WavpackGetMode(pContext);
    Info.bFloat = (iMode & MODE_FLOAT) != 0;
    Info.bSDM = (WavpackGetQualifyMode(pContext) & QMODE_DSD_AUDIO) != 0;
    Info.uSampleRate = WavpackGetNativeSampleRate(pContext);
    Info.uChannels = uint32_t(WavpackGetNumChannels(pContext));
    // Whole bytes are counted, so 20-bit audio, which takes 3 bytes, reports 24.
    Info.uBits = Info.bSDM ? 1 : uint32_t(WavpackGetBytesPerSample(pContext)) * 8;
    // The 1 makes the average include the correction file.
    Info.uBitRate = uint32_t(std::lround(WavpackGetAverageBitrate(pContext, 1)));
    // Measured as Read delivers it, whatever uBits says: 44100 Hz stereo gives 588 * 2 * 4 = 4704
    // bytes, 1-bit stereo at 2822400 Hz gives 4704 * 2 = 9408. Dividing first keeps a block at
    // whole frames; 8000 Hz gives 106.
    Info.uBlockSize = Info.bSDM ? Info.uSampleRate / 8 / 75 * Info.uChannels : Info.uSampleRate / 75 * Info.uChannels * 4;
    const int64_t iSamples = WavpackGetNumSamples64(pContext);
    // The library counts 1-bit audio in bytes per channel, hence the factor of 8. An unknown
    // length arrives as -1 and is stored as 0.
    Info.uiFrames = iSamples > 0 ? uint64_t(iSamples) * (Info.bSDM ? 8 : 1) : 0;
    Info.uTrack = TrackNumberOf(GetTagText("Track number text"), uTrack);
    if ((iMode & MODE_LOSSLESS) == 0)
        Info.uiFeatures |= 2;
    if ((iMode & MODE_MD5) != 0)
        Info.uiFeatures |= 4;
    Info.spArtist = MakeSharedText(GetTagText("Artist").c_str());
    Info.spComposer = MakeSharedText(GetTagText("Composer").c_str());
    Info.spPerformer = MakeSharedText(GetTagText("Conductor").c_str());
    Info.spAlbum = MakeSharedText(GetTagText("Album").c_str());
    Info.spTitle = MakeSharedText(GetTagText("Title").c_str());
    Info.spGenre = MakeSharedText(GetTagText("Genre").c_str());
    Info.spAlbumArtist = MakeSharedText(GetTagText("Album Artist").c_str());
    // With both items present, "2001" and "1999" become "2001 (1999)"; otherwise the one that has
    // text is used alone.
    const clString strRecord = GetTagText("Record Date"), strYear = GetTagText("Year");
    if (strYear.IsEmpty())
        Info.spDate = MakeSharedText(strRecord.c_str());
    else if (strRecord.IsEmpty())
        Info.spDate = MakeSharedText(strYear.c_str());
    else
        Info.spDate = MakeSharedText((strRecord + " (" + strYear + ")").c_str());
    if (!GetTagPicture("Cover Art (Front)", Info))
        GetTagPicture("Cover Art", Info);
    return Info;
}

bool clReadWV::Open(const char *cpPath, bool bDirectRead)
{
    try
    {
        // Kept for SetTrack; the scan below passes true to OpenFile whatever the caller asked for.
        bDirect = bDirectRead;
        Close();
        ScanTracks(cpPath);
        uCurrent = 0;
        while (uCurrent < vecTracks.size())
        {
            const uint32_t uIndex = uCurrent;
            const clString strFull = strPath + vecTracks[uIndex].strFile;
            try
            {
                OpenFile(vecTracks[uIndex].strFile, true);
                Log.Add(' ', (std::string("WavPack file ") + strFull.c_str() + " version " +
                              std::to_string(WavpackGetVersion(pContext)))
                                 .c_str());
                vecTracks[uIndex].SetInfo(ReadInfo(uIndex + 1));
                uCurrent = uIndex + 1;
            }
            catch (const std::exception &e)
            {
                Log.Add('#', (std::string("clReadWV::Open(") + strFull.c_str() + "): " + e.what()).c_str());
                CloseFile();
                // Erasing shifts the later entries down, so the scan starts again at the first to
                // number them anew: of A, B and C with B failing, C moves from index 2 to 1 and
                // its default number is 2. Each restart has one entry fewer, so the loop ends.
                vecTracks.erase(vecTracks.begin() + uIndex);
                ClearTrackInfo();
                uCurrent = 0;
            }
        }
        IndexTracks();
        uCurrent = 0;
        return !vecTracks.empty();
    }
    catch (const std::exception &e)
    {
        Log.Add('#', ("clReadWV::Open(): " + Text(e)).c_str());
        return false;
    }
}

bool clReadWV::OpenURI(clStreamReader *pStream, bool bInfoOnly)
{
    // Takes ownership before anything can throw, so the stream is deleted on a failure too.
    std::unique_ptr<clStreamReader> spStream(pStream);
    try
    {
        Close();
        auto *pHTTP = dynamic_cast<clStreamReaderHTTP *>(pStream);
        // pStream stays usable below because the move hands over the same object, which now lives
        // as long as the adapter.
        spMain = std::make_unique<clWavpackStream>(std::move(spStream));
        uCurrent = 0;
        char cError[128] = {};
        pContext = WavpackOpenFileInputEx64(&Callbacks, spMain.get(), nullptr, cError, OPEN_TAGS | OPEN_DSD_NATIVE, 0);
        if (pContext == nullptr)
            throw clXReadWV(std::string("WavpackOpenFileInputEx64(): ") + cError);
        Log.Add(' ', (std::string("WavPack stream ") + pStream->URI.c_str() + " version " +
                      std::to_string(WavpackGetVersion(pContext)))
                         .c_str());
        const clTrackInfo Info = ReadInfo(1);
        vecTracks.emplace_back(pStream->URI, Info, pStream->GetContentType());
        // Both sizes are bytes, five seconds and a twentieth of a second of audio at the stored
        // bit depth: 44100 Hz stereo with 16 bits gives 882000 and 8820.
        if (pHTTP != nullptr && !bInfoOnly)
        {
            const uint32_t uRate = Info.uSampleRate, uChannels = Info.uChannels;
            if (Info.bSDM)
                pHTTP->SetBufferSize(uRate / 8 * 5 * uChannels, uRate / 8 / 20 * uChannels);
            else
                pHTTP->SetBufferSize(uRate * 5 * uChannels * (Info.uBits / 8), uRate / 20 * (Info.uBits / 8) * uChannels);
        }
        uiPosition = 0;
        return true;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', ("clReadWV::OpenURI(): " + Text(e)).c_str());
        return false;
    }
}

void clReadWV::Close()
{
    ResetTracks();
    CloseFile();
    uCurrent = 0;
    uiPosition = 0;
}

// cpOperation puts the public method's name into the message, so a failure in a shared helper
// still tells which call was made.
const clTrackInfo &clReadWV::Current(const char *cpOperation) const
{
    if (uCurrent >= vecTracks.size())
        throw clXReadWV(std::string("clReadWV::") + cpOperation + "(): invalid track index");
    return *vecTracks[uCurrent].GetInfo();
}

uint64_t clReadWV::GetBlockSize()
{
    return Current("GetBlockSize").uBlockSize;
}

uint64_t clReadWV::GetSampleSize()
{
    return IsSDM() ? 1 : 4;
}

// Answers 0 without a track, as GetSampleRate and GetChannels do, where GetBlockSize and the flags
// throw. GetBitRate can therefore multiply the three without a track.
uint32_t clReadWV::GetSampleBits()
{
    return uCurrent < vecTracks.size() ? vecTracks[uCurrent].GetInfo()->uBits : 0;
}

uint32_t clReadWV::GetBitRate()
{
    const double dRate = pContext != nullptr ? WavpackGetInstantBitrate(pContext) : 0.0;
    // A rate that is zero or next to it counts as unknown. The fallback is the uncompressed rate,
    // such as 44100 * 16 * 2 = 1411200.
    if (dRate >= std::ldexp(1.0, -52))
        return uint32_t(std::lround(dRate));
    return GetSampleRate() * GetSampleBits() * GetChannels();
}

bool clReadWV::IsFloat()
{
    return Current("IsFloat").bFloat;
}

bool clReadWV::IsSDM()
{
    return Current("IsSDM").bSDM;
}

uint32_t clReadWV::GetSampleRate()
{
    return uCurrent < vecTracks.size() ? vecTracks[uCurrent].GetInfo()->uSampleRate : 0;
}

uint32_t clReadWV::GetChannels()
{
    return uCurrent < vecTracks.size() ? vecTracks[uCurrent].GetInfo()->uChannels : 0;
}

// The result counts samples, so a caller multiplies it by GetSampleSize to get bytes. One block at
// 44100 Hz stereo asks for 4704 / 2 / 4 = 588 frames and returns 1176.
uint64_t clReadWV::Read(void *vpBuffer, uint64_t uBlocks)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    if (pContext == nullptr)
        throw clXReadWV("clReadWV::Read(): no file open");
    const bool bSDM = IsSDM();
    const uint64_t uChannels = GetChannels();
    // Both branches divide by the channel count.
    if (uChannels == 0)
        return 0;
    const uint64_t uBytes = uBlocks * GetBlockSize();
    if (bSDM)
    {
        // The library writes each 1-bit byte into a 32-bit word, four times the space a block has
        // in vpBuffer, so the words go to Scratch and are narrowed from there. A stereo block of
        // 9408 bytes is 4704 frames and 9408 words.
        const uint64_t uFrames = uBytes / uChannels;
        const uint64_t uWords = uChannels * uFrames;
        if (uint64_t(Scratch.GetSize()) != uWords * sizeof(int32_t))
            Scratch.SetSize(uWords);
        auto *ipScratch = static_cast<int32_t *>(Scratch.GetPtr());
        const uint32_t uGot = WavpackUnpackSamples(pContext, ipScratch, uint32_t(uFrames));
        auto *ucpOut = static_cast<uint8_t *>(vpBuffer);
        for (uint64_t k = 0; k < uChannels * uGot; k++)
            ucpOut[k] = uint8_t(ipScratch[k]);
        // A frame here holds eight samples per channel, while uiPosition counts single ones.
        uiPosition += uint64_t(uGot) * 8;
        return uChannels * uGot;
    }
    // PCM is unpacked straight into vpBuffer, which must have room for uBlocks * GetBlockSize()
    // bytes and be aligned for int32_t.
    const uint32_t uGot = WavpackUnpackSamples(pContext, static_cast<int32_t *>(vpBuffer), uint32_t(uBytes / uChannels / 4));
    uiPosition += uGot;
    return uChannels * uGot;
}

uint32_t clReadWV::GetFirstTrack()
{
    return 1;
}

uint32_t clReadWV::GetLastTrack()
{
    return uint32_t(vecTracks.size());
}

bool clReadWV::SetTrack(uint32_t uTrack)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    const std::string strPrefix = "clReadWV::SetTrack(" + std::to_string(uTrack) + "): ";
    try
    {
        if (uTrack < GetFirstTrack() || uTrack > GetLastTrack())
            throw clXReadWV("invalid track number");
        // Moves before the file is opened, so after a failed open uCurrent names the new track
        // while pContext is null, and Read throws until a later SetTrack succeeds.
        uCurrent = uTrack - 1;
        const clString strFile = vecTracks[uTrack - 1].strFile;
        try
        {
            OpenFile(strFile, bDirect);
        }
        catch (const clXReadWV &e)
        {
            Log.Add('#', ("clReadWV::SetTrack(" + std::to_string(uTrack) + "): [\"" + (strPath + strFile).c_str() + "\"]: " + e.what())
                             .c_str());
            return false;
        }
        uiPosition = 0;
        return true;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (strPrefix + e.what()).c_str());
        return false;
    }
}

void clReadWV::Seek(const char *cpOperation, int32_t iSeconds, eSeek eKind)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    const clTrackInfo &Info = Current(cpOperation);
    // The library counts 1-bit content in bytes of eight samples a channel.
    const int64_t iUnit = Info.bSDM ? 8 : 1;
    // Widened to 64 bits before llabs, because the smallest int32_t has no positive counterpart.
    // Ten seconds of 1-bit audio at 2822400 Hz are 10 * 352800 = 3528000 units, stored at the end
    // as position 28224000.
    const int64_t iDistance = std::llabs(int64_t(iSeconds)) * (Info.uSampleRate / iUnit);
    const int64_t iNow = int64_t(uiPosition.load()) / iUnit;
    // The furthest target is the last unit, not the end behind it. With uiFrames 0 the -1 is
    // raised to 0, so the target is the start.
    const int64_t iLast = std::max<int64_t>(int64_t(Info.uiFrames) / iUnit - 1, 0);
    int64_t iTarget;
    if (eKind == eSeek::Backward)
        iTarget = iDistance < iNow ? iNow - iDistance : 0;
    else
        iTarget = std::min((eKind == eSeek::Forward ? iNow : 0) + iDistance, iLast);
    if (pContext == nullptr || WavpackSeekSample64(pContext, iTarget) == 0)
        throw clXReadWV(std::string("clReadWV::") + cpOperation + "(): WavpackSeekSample64()");
    // Set only once the library has accepted the target; a refused seek leaves the old position.
    uiPosition = uint64_t(iTarget * iUnit);
}

void clReadWV::SeekBackward(int32_t iSeconds)
{
    Seek("SeekBackward", iSeconds, eSeek::Backward);
}

void clReadWV::SeekForward(int32_t iSeconds)
{
    Seek("SeekForward", iSeconds, eSeek::Forward);
}

void clReadWV::SeekTo(int32_t iSeconds)
{
    Seek("SeekTo", iSeconds, eSeek::To);
}
