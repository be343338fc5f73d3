// clReadMP3: the transport of MPEG audio files (".mp3") and MP3 streams,
// decoded by libmpg123. The library reads through three callbacks over one
// clStreamReader, so files and network streams take the same road. An ID3v2
// tag is read directly from the start of a local file, or captured from the
// bytes the decoder pulls through a stream; without one the record falls
// back on the tags the library found (ID3v1 included).
//
// Samples come out interleaved in the decoder's order and format (16-bit by
// default, float with TARVANEL_MP3_FLOAT); a block is the decoder's output
// block. Read, SetTrack and the seeks take the transport mutex; Open, OpenURI
// and Close run while no read is in progress and never throw.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/clID3tag.h"
#include "sources/clAudioTransport.h"

struct mpg123_handle_struct;

class clReadMP3 : public clAudioTransport
{
public:
    // Starts the library for the first live reader (logging its decoders and
    // choosing "generic_dither" when supported) and makes the decoder; the
    // decoder named by TARVANEL_MP3_DECODER wins. Throws clXReadMP3 when the
    // decoder, float output or the callbacks are refused, and the number
    // conversion's clXString for a TARVANEL_MP3_FLOAT that is no integer.
    clReadMP3();
    // Opens upStream (taken over) as for playback; throws clXReadMP3
    // "clReadMP3::clReadMP3()" when it does not open.
    explicit clReadMP3(std::unique_ptr<clStreamReader> upStream);
    // Closes, deletes the decoder and ends the library with the last reader.
    ~clReadMP3() override;

    // ".mp3" in any case.
    bool IsSupportedFile(const clString &strBasePath, const clString &strName) override;
    // One track per decodable file of a file or folder; files that fail are
    // logged and dropped. The decoder is left closed. False without tracks.
    bool Open(const char *cpPath, bool bDirect) override;
    // Takes pStream (owned from now on) as one track, decoder open on it.
    bool OpenURI(clStreamReader *pStream, bool bInfoOnly) override;
    void Close() override;

    // The decoder's output block in bytes for the live format; it changes with
    // the format, so callers ask before each Read.
    uint64_t GetBlockSize() override;
    // Bytes per sample of the live output encoding; 0 for an unknown one.
    uint64_t GetSampleSize() override;
    uint32_t GetSampleBits() override;
    // The current MPEG frame's bit rate; 0 when the library cannot tell.
    uint32_t GetBitRate() override;
    bool IsFloat() override;
    bool IsSDM() override;
    uint32_t GetSampleRate() override;
    uint32_t GetChannels() override;
    // Decodes up to uBlocks output blocks; returns the samples delivered, 0
    // at the end. Throws clXReadMP3 on a decoding error or an output format
    // without a sample size or channels.
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override;

    uint32_t GetFirstTrack() override;
    uint32_t GetLastTrack() override;
    // Opens track uTrack (from 1) for decoding; false after logging a failure.
    bool SetTrack(uint32_t uTrack) override;
    // Move the decoder by whole seconds; throw clXReadMP3 when it refuses.
    void SeekBackward(int32_t iSeconds) override;
    void SeekForward(int32_t iSeconds) override;
    void SeekTo(int32_t iSeconds) override;

    // Bytes per sample of an mpg123 encoding code; 0 for codes not played.
    static uint32_t GetEncodingSize(int iEncoding);

protected:
    // The tag capture's states.
    enum class eCapture
    {
        Idle,
        Seeking,     // looking for an ID3v2 header in the passing bytes
        Collecting,  // header found, gathering the tag
        Complete     // a whole tag is in ID3
    };
    // A capture that grows beyond this gives up and drops the tag.
    static constexpr uint64_t CAPTURE_LIMIT = 16u << 20;

    // Reads an ID3v2 tag at the start of the (seekable) stream into ID3 and
    // moves the data offset behind it; false, the stream back at 0, when
    // there is none or it is cut short. A tag whose frames cannot be parsed
    // is logged and dropped (ID3 empty, the data offset still behind it).
    // Throws clXReadMP3 on stream errors and unreadable tag headers.
    bool ReadID3();
    // Hands the bytes one read delivered to the tag capture.
    void Capture(const uint8_t *ucpData, size_t sizeData);
    // Back to seeking when a capture is under way.
    void RestartCapture();
    // The state Open and OpenURI start from: no tag, an empty window.
    void ResetCapture(eCapture eState);
    // Fills Info from the open decoder and the tag.
    void ReadMeta(clTrackInfo &Info);
    // Opens the decoder on pStream and tells it the stream's size.
    void OpenDecoder();
    // Live format from the decoder; throws clXReadMP3 with cpPrefix.
    void GetLiveFormat(const char *cpPrefix);
    // Closes the decoder input and deletes any stream still held.
    void CloseInput();
    // Makes the stream of track index uIndex and reads its tag directly.
    bool OpenTrackStream(uint32_t uIndex, bool bDirectMode);
    // Seeks the decoder to iFrames, from the start or the current position.
    void Seek(const char *cpPrefix, int64_t iFrames, int iWhence);

    static ssize_t ReadCB(void *vpHandle, void *vpBuffer, size_t sizeCount);
    static off_t SeekCB(void *vpHandle, off_t iOffset, int iOrigin);
    static void CloseCB(void *vpHandle);

    mpg123_handle_struct *pDecoder = nullptr;
    int iCreateError = 0;
    // Where the decoder's view of the stream begins.
    int64_t iDataOffset = 0;
    eCapture eTagState = eCapture::Idle;
    uint8_t ucHeader[10] = {};
    std::vector<uint8_t> vecTag;
    uint64_t uiTagSize = 0;
    clID3tag ID3;
    std::unique_ptr<clStreamReader> spStream;
    // Output format as the decoder last reported it.
    long lRate = 0;
    int iChannels = 0;
    int iEncoding = 0;

    static std::atomic<int32_t> iLiveReaders;
};
