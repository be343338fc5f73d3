// clReadFLAC: the transport for FLAC files and FLAC or Ogg FLAC streams,
// decoded by libFLAC from a clStreamReader the reader owns. Blocks are 1/75 s
// of interleaved 32-bit integers; sources of 3 to 8 channels widen to 6 or 8
// output channels unless automatic channel mapping is off (4 channels go to
// positions 0, 1, 4, 5; 5 to 0, 1, 2, 4, 5; unused positions are silent).
// Records come from STREAMINFO, VORBIS_COMMENT and PICTURE blocks.
// Open and OpenURI never throw (they log '#' and return false); Read,
// SetTrack and the seeks take the transport mutex and throw clXReadFLAC.
#pragma once

#include <memory>

#include <FLAC/stream_decoder.h>

#include "core/clAlignedAlloc.h"
#include "dsp/resample/rebuffer/clReBuffer.h"
#include "sources/clAudioTransport.h"

class clReadFLAC : public clAudioTransport
{
public:
    // Throws "clReadFLAC::clReadFLAC(): FLAC__stream_decoder_new()" when the
    // library gives no decoder.
    clReadFLAC();
    // Opens upStream (taken over) as for playback; throws clXReadFLAC
    // "clReadFLAC::clReadFLAC()" when it does not open.
    explicit clReadFLAC(std::unique_ptr<clStreamReader> upStream);
    // Closes (failures logged '!') and deletes the decoder.
    ~clReadFLAC() override;

    // Names ending in ".flac", any case.
    bool IsSupportedFile(const clString &strBasePath, const clString &strName) override;
    // Lists a file or folder and reads every file's metadata; a file whose
    // metadata fails is logged and dropped. No audio is decoded.
    bool Open(const char *cpPath, bool bDirect) override;
    // Takes pStream (whatever the outcome) as the one track, ready for Read:
    // Ogg FLAC for the content types "application/ogg" and "audio/ogg".
    bool OpenURI(clStreamReader *pStream, bool bInfoOnly) override;
    void Close() override;

    // 4 x GetChannels() x (rate / 75).
    uint64_t GetBlockSize() override;
    uint64_t GetSampleSize() override { return 4; }
    uint32_t GetSampleBits() override;
    uint32_t GetSampleRate() override;
    // Channels delivered: the source's, or 6 for 3 to 6 and 8 for 7 and 8
    // source channels while mapping is on.
    uint32_t GetChannels() override;
    uint32_t GetSourceChannels() override;
    // Decodes until uBlocks blocks are queued or the stream ends; returns the
    // samples written (fewer at the end of the track, then 0). Decoder
    // failures throw "clReadFLAC::Read(): ...".
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override;

    uint32_t GetFirstTrack() override { return 1; }
    uint32_t GetLastTrack() override;
    // Opens track uTrack at its start; throws "clReadFLAC::SetTrack(): invalid
    // track" outside 1 to GetLastTrack(), or the stream's or decoder's error.
    bool SetTrack(uint32_t uTrack) override;
    // |iSeconds| back (to 0 at most), forward or from the start (to the last
    // frame of a track of known length). The next Read delivers from the
    // target. A stream that cannot seek throws "clReadFLAC::Seek(): stream
    // not seekable" and a failed seek "clReadFLAC::Seek(): seek failed",
    // leaving the position as it was.
    void SeekBackward(int32_t iSeconds) override;
    void SeekForward(int32_t iSeconds) override;
    void SeekTo(int32_t iSeconds) override;

    // Applies one Vorbis comment of uLength bytes to Info.
    static void ProcessTag(clTrackInfo &Info, const char *cpComment, uint32_t uLength);

    // The decoder's callbacks (the client data is the reader).
    static FLAC__StreamDecoderReadStatus ReadCB(const FLAC__StreamDecoder *, FLAC__byte *ucpBuffer, size_t *pBytes,
                                                void *vpThis);
    static FLAC__StreamDecoderSeekStatus SeekCB(const FLAC__StreamDecoder *, FLAC__uint64 uiOffset, void *vpThis);
    static FLAC__StreamDecoderTellStatus TellCB(const FLAC__StreamDecoder *, FLAC__uint64 *pOffset, void *vpThis);
    static FLAC__StreamDecoderLengthStatus LengthCB(const FLAC__StreamDecoder *, FLAC__uint64 *pLength, void *vpThis);
    static FLAC__bool EofCB(const FLAC__StreamDecoder *, void *vpThis);
    static FLAC__StreamDecoderWriteStatus WriteCB(const FLAC__StreamDecoder *, const FLAC__Frame *pFrame,
                                                  const FLAC__int32 *const ipBuffer[], void *vpThis);
    static void MetadataCB(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *pMetadata, void *vpThis);
    static void ErrorCB(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus eStatus, void *vpThis);

private:
    // The stream operations behind the callbacks; each throws
    // "clReadFLAC::<name>(): not a stream" without a stream.
    uint64_t ReadStream(void *vpBuffer, uint64_t uCount);
    void SeekStream(uint64_t uiOffset);
    uint64_t TellStream();
    uint64_t LengthStream();
    bool EOFStream();

    // Finishes the decoder when it is initialised, stops and drops the stream.
    void LeaveStream();
    // The current track's record; an empty one with no tracks.
    std::shared_ptr<const clTrackInfo> Current() const;
    // One decoded frame into the FIFO.
    void PutFrame(const FLAC__Frame *pFrame, const FLAC__int32 *const ipBuffer[]);
    // One metadata block into the current record.
    void PutMetadata(const FLAC__StreamMetadata *pMetadata);
    // Moves the decoder to frame uiTarget and makes it the position.
    void SeekFrame(uint64_t uiTarget);

    FLAC__StreamDecoder *pDecoder = nullptr;
    std::unique_ptr<clStreamReader> spStream;
    bool bSeekable = false;
    clReBufferT<int> FIFO;
    clAlignedAlloc Interleave;
};
