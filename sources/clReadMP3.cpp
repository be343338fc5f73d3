/*
 * Decodes MP3 files and streams through one mpg123 handle per reader, which pulls its input from
 * spStream by way of ReadCB, SeekCB and CloseCB. Opening follows a fixed order: the stream, the
 * data offset, the capture state, then OpenDecoder, because the decoder's reads also feed Capture.
 * iDataOffset is the stream position the decoder sees as 0. Open collects metadata file by file
 * and leaves no input open, so SetTrack has to come before Read; OpenURI leaves its stream ready
 * to read. The library can drop the stream through CloseCB, hence the tests of spStream after
 * OpenDecoder.
 */
#include "sources/clReadMP3.h"

#include <mpg123.h>

#include <cstring>
#include <string>

#include "net/http/clStreamReaderHTTP.h"
#include "sources/StreamReaderFactory.h"
#include "system/clEnvironment.h"
#include "system/clLogFile.h"

std::atomic<int32_t> clReadMP3::iLiveReaders{0};

namespace
{

// Takes the text of the handle's last error, so call it straight after the library call that
// failed, before another one uses the handle.
[[noreturn]] void ThrowDecoder(const std::string &strPrefix, mpg123_handle *pHandle)
{
    throw clXReadMP3(strPrefix + mpg123_strerror(pHandle));
}

}  // namespace

clReadMP3::clReadMP3()
{
    const char *cpChoice = nullptr;
    // fetch_add returns the count before the increment: 0 marks the first live reader, which
    // initialises the library and logs the decoder lists.
    const bool bFirst = iLiveReaders.fetch_add(1) == 0;
    try
    {
        if (bFirst)
        {
            mpg123_init();
            Log.Add(' ', "MP3 decoders:");
            for (const char **cpp = mpg123_decoders(); cpp != nullptr && *cpp != nullptr; cpp++)
                Log.Add(' ', (std::string("\t") + *cpp).c_str());
            Log.Add(' ', "Supported MP3 decoders:");
            for (const char **cpp = mpg123_supported_decoders(); cpp != nullptr && *cpp != nullptr; cpp++)
            {
                Log.Add(' ', (std::string("\t") + *cpp).c_str());
                if (std::strcmp(*cpp, "generic_dither") == 0)
                    cpChoice = "generic_dither";
            }
        }
        // Declared outside the test below because cpChoice may point into it until mpg123_new has
        // run. A null cpChoice leaves the choice of decoder to the library.
        clString strDecoder;
        if (clEnvironment::IsSet("TARVANEL_MP3_DECODER"))
            strDecoder = clEnvironment::GetValue("TARVANEL_MP3_DECODER");
        if (!strDecoder.IsEmpty())
            cpChoice = strDecoder.c_str();
        pDecoder = mpg123_new(cpChoice, &iCreateError);
        if (pDecoder == nullptr)
            throw clXReadMP3(std::string("clReadMP3::clReadMP3(): mpg123_new(): ") + mpg123_plain_strerror(iCreateError));
        if (clEnvironment::IsSet("TARVANEL_MP3_FLOAT") && clEnvironment::GetValue("TARVANEL_MP3_FLOAT").ToInt() != 0)
        {
            if (mpg123_param2(pDecoder, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT, 0.0) != MPG123_OK)
                ThrowDecoder("clReadMP3::clReadMP3(): mpg123_param(): ", pDecoder);
            Log.Add(' ', "MP3 float output requested");
        }
        if (bFirst)
            Log.Add(' ', (std::string("Current MP3 decoder: ") + mpg123_current_decoder(pDecoder)).c_str());
        // The callbacks get the pointer given to mpg123_open_handle, which OpenDecoder sets to
        // this reader.
        if (mpg123_replace_reader_handle(pDecoder, &clReadMP3::ReadCB, &clReadMP3::SeekCB, &clReadMP3::CloseCB) != MPG123_OK)
            ThrowDecoder("clReadMP3::clReadMP3(): mpg123_replace_reader_handle(): ", pDecoder);
    }
    catch (...)
    {
        // The destructor does not run when this constructor throws, so the handle and the reader
        // count are given back here.
        if (pDecoder != nullptr)
            mpg123_delete(pDecoder);
        if (iLiveReaders.fetch_sub(1) == 1)
            mpg123_exit();
        throw;
    }
}

clReadMP3::clReadMP3(std::unique_ptr<clStreamReader> upStream) : clReadMP3()
{
    // The delegated constructor has finished by now, so a throw from here does run the destructor,
    // which closes the input and deletes the handle.
    if (!OpenURI(upStream.release(), false))
        throw clXReadMP3("clReadMP3::clReadMP3()");
}

clReadMP3::~clReadMP3()
{
    // Has to come before mpg123_delete, since closing the input still uses the handle.
    Close();
    mpg123_delete(pDecoder);
    if (iLiveReaders.fetch_sub(1) == 1)
        mpg123_exit();
}

// Bytes per sample of one channel. An encoding not listed gives 0, which Read turns into an
// exception before it divides.
uint32_t clReadMP3::GetEncodingSize(int iCode)
{
    switch (iCode)
    {
        case MPG123_ENC_SIGNED_16: return 2;
        case MPG123_ENC_SIGNED_24: return 3;
        case MPG123_ENC_SIGNED_32: return 4;
        case MPG123_ENC_FLOAT_32: return 4;
        case MPG123_ENC_FLOAT_64: return 8;
        default: return 0;
    }
}

bool clReadMP3::IsSupportedFile(const clString &, const clString &strName)
{
    return strName.CaseEndsWith(".mp3");
}

// Exceptions must not pass through the C library, so each failure becomes -1. The bytes read are
// also handed to Capture on their way to the decoder.
ssize_t clReadMP3::ReadCB(void *vpHandle, void *vpBuffer, size_t sizeCount)
{
    auto *pThis = static_cast<clReadMP3 *>(vpHandle);
    try
    {
        if (!pThis->spStream)
            return -1;
        const uint64_t uiGot = pThis->spStream->Read(vpBuffer, sizeCount);
        pThis->Capture(static_cast<const uint8_t *>(vpBuffer), size_t(uiGot));
        return ssize_t(uiGot);
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clReadMP3::ReadCB(): ") + e.what()).c_str());
    }
    catch (...)
    {
    }
    return -1;
}

// Translates between decoder offsets and stream positions. With a data offset of 1000, SEEK_SET to
// 500 moves the stream to 1500 and returns 500. The result is -1 without a seekable stream, on an
// exception, or for a target before the data offset.
off_t clReadMP3::SeekCB(void *vpHandle, off_t iOffset, int iOrigin)
{
    auto *pThis = static_cast<clReadMP3 *>(vpHandle);
    try
    {
        if (!pThis->spStream || !pThis->spStream->IsSeekable())
            return -1;
        pThis->RestartCapture();
        int64_t iTarget = int64_t(iOffset);
        // Tell and GetSize already count from the start of the stream, so only SEEK_SET needs the
        // data offset added.
        if (iOrigin == SEEK_CUR)
            iTarget += int64_t(pThis->spStream->Tell());
        else if (iOrigin == SEEK_END)
            iTarget += int64_t(pThis->spStream->GetSize());
        else
            iTarget += pThis->iDataOffset;
        if (iTarget < pThis->iDataOffset)
            return -1;
        // A size of 0 skips the end case. With size 5000 and data offset 1000, SEEK_END with 0
        // seeks to 4999, reads one byte and returns 4000.
        const uint64_t uSize = pThis->spStream->GetSize();
        if (uSize > 0 && uint64_t(iTarget) == uSize)
        {
            // An HTTP stream cannot be positioned at its end: stop on the last
            // byte and read it, as the decoder's size probe needs.
            unsigned char ucLast = 0;
            pThis->spStream->Seek(uSize - 1);
            if (pThis->spStream->Read(&ucLast, 1) != 1)
                return -1;
        }
        else
            pThis->spStream->Seek(uint64_t(iTarget));
        return off_t(iTarget - pThis->iDataOffset);
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clReadMP3::SeekCB(): ") + e.what()).c_str());
    }
    catch (...)
    {
    }
    return -1;
}

void clReadMP3::CloseCB(void *vpHandle)
{
    auto *pThis = static_cast<clReadMP3 *>(vpHandle);
    try
    {
        if (pThis->spStream)
        {
            pThis->spStream->Stop();
            pThis->spStream.reset();
        }
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clReadMP3::CloseCB(): ") + e.what()).c_str());
    }
    catch (...)
    {
    }
}

// mpg123_close calls CloseCB for an input the decoder has open; the direct call covers a stream
// that was set but never opened by the decoder. Both find nothing to do when spStream is empty.
void clReadMP3::CloseInput()
{
    mpg123_close(pDecoder);
    CloseCB(this);
    // If Stop throws, CloseCB logs it and skips its own reset, so the stream is dropped here.
    spStream.reset();
}

void clReadMP3::OpenDecoder()
{
    if (mpg123_open_handle(pDecoder, this) != MPG123_OK)
        ThrowDecoder("mpg123_open_handle(): ", pDecoder);
    if (!spStream)
        return;
    // With 5000 bytes and a data offset of 1000 the decoder is told 4000. The comparison keeps the
    // unsigned subtraction from wrapping and skips a size of 0.
    const uint64_t uiSize = spStream->GetSize();
    // The decoder sees the stream from the data offset on.
    if (uiSize > uint64_t(iDataOffset) && mpg123_set_filesize(pDecoder, off_t(uiSize - uint64_t(iDataOffset))) != MPG123_OK)
        ThrowDecoder("mpg123_set_filesize(): ", pDecoder);
}

// On a freshly opened input the library parses as far as it needs to find the format, so this can
// call ReadCB. It also clears the pending format notice that the first mpg123_read would otherwise
// return.
void clReadMP3::GetLiveFormat(const char *cpPrefix)
{
    if (mpg123_getformat(pDecoder, &lRate, &iChannels, &iEncoding) != MPG123_OK)
        ThrowDecoder(std::string(cpPrefix) + "mpg123_getformat(): ", pDecoder);
}

// uIndex counts from 0. The decoder is left closed: the caller sets the capture state and then
// calls OpenDecoder. Open uses the result of ReadID3 to pick that state.
bool clReadMP3::OpenTrackStream(uint32_t uIndex, bool bDirectMode)
{
    CloseInput();
    iDataOffset = 0;
    const clString strFile = strPath + vecTracks[uIndex].strFile;
    try
    {
        spStream = CreateStreamReader(strFile.c_str(), bDirectMode, false);
    }
    catch (const std::exception &e)
    {
        throw clXReadMP3(e.what());
    }
    return ReadID3();
}

bool clReadMP3::Open(const char *cpPath, bool bDirectRead)
{
    try
    {
        // Kept for SetTrack; the metadata pass below opens its streams with true whatever the
        // caller asked for.
        bDirect = bDirectRead;
        Close();
        ScanTracks(cpPath);
        uCurrent = 0;
        while (uCurrent < vecTracks.size())
        {
            const uint32_t uIndex = uCurrent;
            try
            {
                const bool bTag = OpenTrackStream(uIndex, true);
                ResetCapture(bTag ? eCapture::Complete : eCapture::Seeking);
                OpenDecoder();
                if (!spStream)
                    throw clXReadMP3("MP3 decoder closed the stream");
                // The scan walks through all frames to get an exact length, and needs a stream
                // that can seek back afterwards.
                if (spStream->IsSeekable() && mpg123_scan(pDecoder) != MPG123_OK)
                    ThrowDecoder("mpg123_scan(): ", pDecoder);
                clTrackInfo Info;
                ReadMeta(Info);
                vecTracks[uIndex].SetInfo(Info);
                CloseInput();
                ResetCapture(eCapture::Idle);
                uCurrent = uIndex + 1;
            }
            catch (const std::exception &e)
            {
                Log.Add('#', (std::string("clReadMP3::Open(") + (strPath + vecTracks[uIndex].strFile).c_str() + "): " + e.what())
                                 .c_str());
                CloseInput();
                ResetCapture(eCapture::Idle);
                // Starts over at index 0 after a failure: if the second of three files fails, the
                // first is read again and then the former third. Each failure shortens the list,
                // so the loop ends.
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
        Log.Add('#', (std::string("clReadMP3::Open(): ") + e.what()).c_str());
        return false;
    }
}

bool clReadMP3::OpenURI(clStreamReader *pNewStream, bool bInfoOnly)
{
    Close();
    try
    {
        auto *pHTTP = dynamic_cast<clStreamReaderHTTP *>(pNewStream);
        // From here the reader owns the stream; pHTTP still points to the same object.
        spStream.reset(pNewStream);
        uCurrent = 0;
        iDataOffset = 0;
        ResetCapture(eCapture::Seeking);
        OpenDecoder();
        if (!spStream)
            return false;
        // Scanning reads the whole stream, so it is done only when information is all that is
        // wanted, not before playback.
        if (spStream->IsSeekable() && bInfoOnly && mpg123_scan(pDecoder) != MPG123_OK)
            ThrowDecoder("mpg123_scan(): ", pDecoder);
        GetLiveFormat("");
        if (pHTTP != nullptr && !bInfoOnly)
        {
            mpg123_frameinfo2 Frame;
            if (mpg123_info2(pDecoder, &Frame) != MPG123_OK)
                ThrowDecoder("mpg123_info(): ", pDecoder);
            // An average rate, when the stream has one, is preferred to that of the current frame.
            // At 128 kbit/s iBytes is 16000 a second, so SetBufferSize gets 160000, ten seconds,
            // and 1600, a tenth of a second.
            const int32_t iKbps = Frame.abr_rate != 0 ? Frame.abr_rate : Frame.bitrate;
            if (iKbps > 0)
            {
                const int32_t iBytes = iKbps * 1000 / 8;
                pHTTP->SetBufferSize(uint64_t(10 * iBytes), uint64_t(iBytes / 10));
            }
        }
        clTrackInfo Info;
        ReadMeta(Info);
        vecTracks.emplace_back(spStream->URI, Info, spStream->GetContentType());
        ResetCapture(eCapture::Idle);
        uiPosition = 0;
        return true;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clReadMP3::OpenURI(): ") + e.what()).c_str());
        return false;
    }
}

void clReadMP3::Close()
{
    ResetTracks();
    CloseInput();
    uCurrent = 0;
    uiPosition = 0;
    iDataOffset = 0;
    ResetCapture(eCapture::Idle);
    ID3.Clear();
}

uint64_t clReadMP3::GetBlockSize()
{
    return mpg123_outblock(pDecoder);
}

uint64_t clReadMP3::GetSampleSize()
{
    return GetEncodingSize(iEncoding);
}

uint32_t clReadMP3::GetSampleBits()
{
    return uint32_t(GetSampleSize() * 8);
}

// The library gives kbit/s for the current frame, so the result can change during a variable-rate
// stream. It is 0 when no rate is known.
uint32_t clReadMP3::GetBitRate()
{
    mpg123_frameinfo2 Frame;
    if (mpg123_info2(pDecoder, &Frame) != MPG123_OK || Frame.bitrate <= 0)
        return 0;
    return uint32_t(Frame.bitrate) * 1000;
}

bool clReadMP3::IsFloat()
{
    return iEncoding == MPG123_ENC_FLOAT_32 || iEncoding == MPG123_ENC_FLOAT_64;
}

bool clReadMP3::IsSDM()
{
    return false;
}

uint32_t clReadMP3::GetSampleRate()
{
    return lRate > 0 ? uint32_t(lRate) : 0;
}

uint32_t clReadMP3::GetChannels()
{
    return iChannels > 0 ? uint32_t(iChannels) : 0;
}

// vpBuffer must hold uBlocks times GetBlockSize() bytes. The result counts samples over all
// channels while uiPosition counts them per channel: 4608 bytes of 16-bit stereo return 2304 and
// advance the position by 1152.
uint64_t clReadMP3::Read(void *vpBuffer, uint64_t uBlocks)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    size_t sizeDone = 0;
    const int iResult = mpg123_read(pDecoder, vpBuffer, size_t(uBlocks * GetBlockSize()), &sizeDone);
    if (iResult == MPG123_NEW_FORMAT)
    {
        GetLiveFormat("clReadMP3::Read(): ");
        Log.Add(' ', "MP3 stream format changed");
    }
    else if (iResult != MPG123_OK && iResult != MPG123_DONE)
        ThrowDecoder("clReadMP3::Read(): mpg123_read(): ", pDecoder);
    if (sizeDone == 0)
        return 0;
    const uint64_t uSampleSize = GetSampleSize(), uChannels = GetChannels();
    if (uSampleSize == 0 || uChannels == 0)
        throw clXReadMP3("clReadMP3::Read(): unsupported output format");
    uiPosition += sizeDone / uSampleSize / uChannels;
    return sizeDone / uSampleSize;
}

uint32_t clReadMP3::GetFirstTrack()
{
    return 1;
}

uint32_t clReadMP3::GetLastTrack()
{
    return uint32_t(vecTracks.size());
}

bool clReadMP3::SetTrack(uint32_t uTrack)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    try
    {
        if (uTrack < GetFirstTrack() || uTrack > GetLastTrack())
            throw clXReadMP3("invalid track number");
        uCurrent = uTrack - 1;
        OpenTrackStream(uTrack - 1, bDirect);
        // Set before OpenDecoder, whose reads already pass through Capture; the metadata was
        // collected by Open.
        ResetCapture(eCapture::Idle);
        OpenDecoder();
        if (!spStream)
            return false;
        GetLiveFormat("");
        uiPosition = 0;
        return true;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clReadMP3::SetTrack(): ") + e.what()).c_str());
        return false;
    }
}

void clReadMP3::Seek(const char *cpPrefix, int64_t iFrames, int iWhence)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    const off_t iResult = mpg123_seek(pDecoder, off_t(iFrames), iWhence);
    if (iResult < 0)
        ThrowDecoder(std::string(cpPrefix) + "mpg123_seek(): ", pDecoder);
    // The library returns the position it reached, counted in samples per channel, and that is
    // kept rather than the one requested.
    uiPosition = uint64_t(iResult);
}

void clReadMP3::SeekBackward(int32_t iSeconds)
{
    // Widening before the negation and the product keeps the arithmetic signed and in 64 bits: 10
    // seconds at 44100 Hz give -441000.
    Seek("clReadMP3::SeekBackward(): ", -int64_t(iSeconds) * GetSampleRate(), SEEK_CUR);
}

void clReadMP3::SeekForward(int32_t iSeconds)
{
    Seek("clReadMP3::SeekForward(): ", int64_t(iSeconds) * GetSampleRate(), SEEK_CUR);
}

void clReadMP3::SeekTo(int32_t iSeconds)
{
    Seek("clReadMP3::SeekTo(): ", int64_t(iSeconds) * GetSampleRate(), SEEK_SET);
}
