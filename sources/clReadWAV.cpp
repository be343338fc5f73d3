// The WAV and AIFF reader.
#include "sources/clReadWAV.h"

#include <cstdlib>
#include <cstring>

#include "net/http/clStreamReaderHTTP.h"
#include "sources/StreamReaderFactory.h"
#include "sources/TrackTag.h"
#include "system/clLogFile.h"

clReadWAV::clReadWAV(std::unique_ptr<clStreamReader> upStream) : clReadWAV()
{
    // Passing false opens the stream for playback, so an HTTP stream gets its larger ring. On
    // failure the throw still runs the destructor, because the delegated constructor has
    // completed.
    if (!OpenURI(upStream.release(), false))
        throw clXReadWAV("clReadWAV::clReadWAV()");
}

clReadWAV::~clReadWAV()
{
    // An exception that leaves a destructor ends the program, so none may get out, not even one of
    // an unknown type.
    try
    {
        Close();
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (clString("clReadWAV::~clReadWAV(): ") + e.what()).c_str());
    }
    catch (...)
    {
    }
}

bool clReadWAV::IsSupportedFile(const clString &, const clString &strName)
{
    return strName.CaseEndsWith(".wav") || strName.CaseEndsWith(".w64") || strName.CaseEndsWith(".aif") ||
           strName.CaseEndsWith(".aiff");
}

// Needs an open Wave. The record is returned by value, so it outlives the file it describes.
clTrackInfo clReadWAV::ReadInfo() const
{
    clTrackInfo Info;
    const clWaveFormatChunk &Format = Wave.GetFormatChunk();
    Info.bFloat = Format.IsFloat();
    Info.uSampleRate = Format.GetSampleRate();
    Info.uChannels = Format.GetChannels();
    Info.uBits = Format.GetBits();
    Info.uiFrames = Wave.GetFrameCount();
    // The tag chunk is optional; without one the tag fields stay empty.
    if (const clWaveTagChunk *pTagChunk = Wave.GetTagChunk())
        SetTrackTag(Info, pTagChunk->Tag);
    return Info;
}

// Lists the files first, then opens each in turn just long enough to copy its record, and indexes
// what is left. Playback needs a later SetTrack, which opens the chosen file again.
bool clReadWAV::Open(const char *cpPath, bool bDirectRead)
{
    try
    {
        bDirect = bDirectRead;
        Close();
        ScanTracks(cpPath);
        ReadTrackInfo("clReadWAV", [this](const clString &strFile) {
            clTrackInfo Info;
            try
            {
                // One Wave serves all files, so each must be closed before the next is opened.
                // This pass asks for direct reading whatever the caller chose; SetTrack uses the
                // caller's choice.
                Wave.Open(CreateStreamReader(strFile.c_str(), true, false).release());
                bWaveOpen = true;
                Info = ReadInfo();
            }
            catch (...)
            {
                bWaveOpen = false;
                Wave.Close();
                // Passed on so that ReadTrackInfo learns of the failure and can drop the file.
                throw;
            }
            bWaveOpen = false;
            Wave.Close();
            return Info;
        });
        IndexTracks();
        uCurrent = 0;
        return !vecTracks.empty();
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (clString("clReadWAV::Open(): ") + e.what()).c_str());
        return false;
    }
}

bool clReadWAV::OpenURI(clStreamReader *pStream, bool bInfoOnly)
{
    try
    {
        // The stream is ours whatever happens: the container takes it.
        std::unique_ptr<clStreamReader> spStream(pStream);
        Close();
        // A view only: the container owns the stream after release(), and the pointer is used
        // below while Wave holds it open.
        auto *pHTTP = dynamic_cast<clStreamReaderHTTP *>(pStream);
        const clString strURI = pStream->URI;
        const clString strMime(pStream->GetContentType());
        Wave.Open(spStream.release());
        bWaveOpen = true;
        vecTracks.emplace_back(strURI, ReadInfo(), strMime.c_str());
        // SetTrack joins strPath and the track's name. The name is the full URI here, so the
        // prefix has to be empty.
        strPath.Clear();
        if (pHTTP != nullptr && !bInfoOnly)
        {
            const uint32_t uRate = GetSampleRate();
            // The ring holds bytes as they come from the stream, not the 4-byte output samples.
            // Stereo at 16 bits and 44100 Hz has 4 bytes per frame, giving a ring of 1764000 bytes
            // and chunks of 17640.
            const uint32_t uFrameBytes = GetSourceChannels() * (GetSampleBits() / 8);
            pHTTP->SetBufferSize(uRate * 10 * uFrameBytes, (uRate / 10) * uFrameBytes);
        }
        uiPosition = 0;
        uCurrent = 0;
        return true;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (clString("clReadWAV::OpenURI(): ") + e.what()).c_str());
        return false;
    }
}

void clReadWAV::Close()
{
    bWaveOpen = false;
    Wave.Close();
    ResetTracks();
    uiPosition = 0;
}

std::shared_ptr<const clTrackInfo> clReadWAV::Current()
{
    // The index is read once, so the value tested is the value used.
    const uint32_t uIndex = uCurrent;
    if (uIndex < vecTracks.size())
        return vecTracks[uIndex].GetInfo();
    // One shared blank record lets the format questions work without a track and answer with its
    // defaults.
    static const auto spEmpty = std::make_shared<const clTrackInfo>();
    return spEmpty;
}

uint64_t clReadWAV::GetBlockSize()
{
    if (vecTracks.empty())
        return 0;
    // The rate is divided first, so a block holds whole frames: 44100 / 75 is 588, and stereo with
    // 4-byte samples gives 4704 bytes. A rate of 8000 rounds down to 106 frames.
    return GetSampleSize() * GetChannels() * (GetSampleRate() / 75);
}

uint64_t clReadWAV::GetSampleSize()
{
    // The container's sample size is asked only while a file is open. For a track of 64-bit floats
    // the answer is therefore 4 before SetTrack and 8 after it, and the block size follows.
    if (IsFloat() && bWaveOpen)
        return Wave.GetFormatChunk().GetBytesPerSample();
    return 4;
}

uint32_t clReadWAV::GetSampleBits()
{
    return Current()->uBits;
}

bool clReadWAV::IsFloat()
{
    return Current()->bFloat;
}

uint32_t clReadWAV::GetSampleRate()
{
    return Current()->uSampleRate;
}

uint32_t clReadWAV::GetChannels()
{
    return Current()->uChannels;
}

uint64_t clReadWAV::Read(void *vpBuffer, uint64_t uBlocks)
{
    clSafeMutex Lock(&Mutex);
    const uint64_t uSampleSize = GetSampleSize();
    const uint64_t uBlockSize = GetBlockSize();
    // Counts samples over all channels; a block of 4704 bytes with 4-byte samples holds 1176.
    const uint64_t uCount = uBlocks * (uBlockSize / uSampleSize);
    std::memset(vpBuffer, 0, uBlocks * uBlockSize);
    uint64_t uRead;
    // The buffer's type selects the container's matching read: floats keep their stored width,
    // while integers of every width arrive as 32-bit values.
    if (IsFloat())
    {
        if (uSampleSize == 4)
            uRead = Wave.Read(static_cast<float *>(vpBuffer), uCount);
        else if (uSampleSize == 8)
            uRead = Wave.Read(static_cast<double *>(vpBuffer), uCount);
        else
            throw clXReadWAV("clReadWAV::Read(): unknown float size");
    }
    else
        uRead = Wave.Read(static_cast<int32_t *>(vpBuffer), uCount);
    const uint32_t uChannels = GetChannels();
    // The position counts frames, so 1176 stereo samples advance it by 588. The test guards the
    // division.
    if (uChannels != 0)
        uiPosition += uRead / uChannels;
    return uRead;
}

uint32_t clReadWAV::GetLastTrack()
{
    return static_cast<uint32_t>(vecTracks.size());
}

bool clReadWAV::SetTrack(uint32_t uTrack)
{
    clSafeMutex Lock(&Mutex);
    // Without tracks the last number is 0, so every request is refused before vecTracks is
    // indexed.
    if (uTrack < GetFirstTrack() || uTrack > GetLastTrack())
        throw clXReadWAV("clReadWAV::SetTrack(): invalid track");
    uCurrent = uTrack - 1;
    const clString strFile = strPath + vecTracks[uTrack - 1].strFile;
    // Cleared before the open, so an exception leaves the reader marked as closed.
    bWaveOpen = false;
    Wave.Open(CreateStreamReader(strFile.c_str(), bDirect, false).release());
    bWaveOpen = true;
    uiPosition = 0;
    return true;
}

// Takes no lock itself; the callers already hold the mutex.
void clReadWAV::SeekFrame(uint64_t uiTarget)
{
    Wave.Seek(uiTarget);
    uiPosition = uiTarget;
}

void clReadWAV::SeekBackward(int32_t iSeconds)
{
    clSafeMutex Lock(&Mutex);
    // Widened to 64 bits before the sign is dropped, since the lowest 32-bit value has no positive
    // counterpart.
    const uint64_t uiDelta = uint64_t(std::abs(int64_t(iSeconds))) * Current()->uSampleRate;
    const uint64_t uiPos = uiPosition;
    // Unsigned subtraction would wrap below zero. From frame 44100, 5 s back at 44100 Hz is 220500
    // frames, so the target is 0.
    SeekFrame(uiPos > uiDelta ? uiPos - uiDelta : 0);
}

void clReadWAV::SeekForward(int32_t iSeconds)
{
    clSafeMutex Lock(&Mutex);
    const auto spInfo = Current();
    const uint64_t uiDelta = uint64_t(std::abs(int64_t(iSeconds))) * spInfo->uSampleRate;
    uint64_t uiTarget = uiPosition + uiDelta;
    // Frames count from 0. In a file of 441000 frames, 5 s forward from 396900 gives 617400, which
    // is cut to 440999.
    if (uiTarget >= spInfo->uiFrames)
        uiTarget = spInfo->uiFrames - 1;
    SeekFrame(uiTarget);
}

void clReadWAV::SeekTo(int32_t iSeconds)
{
    clSafeMutex Lock(&Mutex);
    const auto spInfo = Current();
    // Measured from the start, not from the current position. The sign is dropped, so -30 and 30
    // lead to the same frame.
    uint64_t uiTarget = uint64_t(std::abs(int64_t(iSeconds))) * spInfo->uSampleRate;
    if (uiTarget >= spInfo->uiFrames)
        uiTarget = spInfo->uiFrames - 1;
    SeekFrame(uiTarget);
}
