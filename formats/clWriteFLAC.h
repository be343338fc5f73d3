// clWriteFLAC: encodes interleaved full-scale 32-bit PCM into a FLAC file
// through the libFLAC stream encoder, writing the stream itself through its
// own file (write, seek and tell callbacks), with the track's Vorbis comments
// and picture or a FLAC source's own metadata blocks. Made once and re-used
// for every file: Create finishes any open file first, Close leaves the
// writer ready for the next Create. Every failure throws clXWriteFLAC.
#pragma once

#include <cstdint>
#include <string>

#include <FLAC/stream_encoder.h>

#include "core/clAlignedAlloc.h"
#include "core/clException.h"
#include "track/clTrackInfo.h"
#include "system/clFileIO.h"


class clWriteFLAC
{
public:
    // Creates the encoder; throws when libFLAC cannot make one.
    clWriteFLAC();
    clWriteFLAC(const clWriteFLAC &) = delete;
    clWriteFLAC &operator=(const clWriteFLAC &) = delete;
    // As Close, without a fresh encoder; a failure is only logged.
    virtual ~clWriteFLAC();

    // Finishes any open file, then creates cpFileName (UTF-8, truncated when
    // it exists) as a FLAC stream of uRate Hz, uBits (16 or less: 16, up to
    // 24: 24, else 32) and uChannels; an argument of 0 keeps the track
    // record's value. Tags and picture come from Track. The file stays open
    // after a failure, until the next Close.
    virtual void Create(const char *cpFileName, uint32_t uRate, uint32_t uBits, uint32_t uChannels,
                        const clTrackInfo &Track);
    // Finishes the stream (stream information rewritten at the start) and
    // closes the file; resets the writer either way. Throws, after closing,
    // when the stream or the file could not be finished, and when no fresh
    // encoder can be made.
    virtual void Close();
    // Encodes the whole frames of sizeCount interleaved samples (reduced to
    // the stream width); returns sizeCount. A failure of the file itself is
    // thrown with the file's text, else with the encoder's state.
    virtual uint64_t Write(const int32_t *ipSamples, uint64_t sizeCount);

    // Bodies of the encoder's callbacks: 0 on success, 1 on failure.
    int WriteCB(const uint8_t *ucpBuffer, size_t sizeBytes);
    int SeekCB(uint64_t uiOffset);
    int TellCB(uint64_t *uipOffset);

private:
    // Keeps the first failure a callback met, for Write's exception.
    void NoteCallbackFailure(const char *cpText) noexcept;
    void AddComment(const char *cpName, const char *cpValue);
    // Finishes an initialised stream; returns the failure text, empty when
    // it finished (or nothing was open).
    std::string Finish();
    // Close's steps after the finish: file, buffers, blocks, record. Returns
    // the file's close failure text, empty when none.
    std::string Reset();

    uint32_t OutputBits = 16;
    FLAC__StreamEncoder *Encoder = nullptr;
    FLAC__StreamMetadata **MetadataArray = nullptr;
    FLAC__StreamMetadata *CommentBlock = nullptr;
    FLAC__StreamMetadata *PictureBlock = nullptr;
    clTrackInfo TrackInfo;
    std::string CallbackFailure;  // the first callback failure of the open file
    clFileIO File;
    clAlignedAlloc SampleBuffer;
};
