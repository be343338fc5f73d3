// clReadWAV: the transport for uncompressed PCM files of the RIFF WAVE
// family (WAV, W64, RF64, BW64) and AIFF, read through one clWaveIO. Blocks
// are 1/75 s of interleaved samples in file channel order: integer files as
// right-aligned, sign-extended 32-bit integers, float files as stored.
// Open and OpenURI never throw (they log '#' and return false); Read,
// SetTrack and the seeks take the transport mutex and throw clXReadWAV or
// the container's clXWave.
#pragma once

#include <memory>

#include "formats/clWaveIO.h"
#include "sources/clAudioTransport.h"

class clReadWAV : public clAudioTransport
{
public:
    clReadWAV() = default;
    // Opens upStream (taken over) as for playback; throws clXReadWAV
    // "clReadWAV::clReadWAV()" when it does not open.
    explicit clReadWAV(std::unique_ptr<clStreamReader> upStream);
    // Closes; failures are logged, never thrown.
    ~clReadWAV() override;

    // Names ending in ".wav", ".w64", ".aif" or ".aiff", any case.
    bool IsSupportedFile(const clString &strBasePath, const clString &strName) override;
    // Lists a file or folder and reads every file's format and tag; a file
    // that fails is logged and dropped. No file stays open.
    bool Open(const char *cpPath, bool bDirect) override;
    // Takes pStream and opens it as the one track, left open for Read; an
    // HTTP stream played (not bInfoOnly) gets a 10 s ring.
    bool OpenURI(clStreamReader *pStream, bool bInfoOnly) override;
    void Close() override;

    // Sample size x channels x (rate / 75); 0 with no tracks.
    uint64_t GetBlockSize() override;
    // The container's bytes for float files, else 4.
    uint64_t GetSampleSize() override;
    uint32_t GetSampleBits() override;
    bool IsFloat() override;
    bool IsSDM() override { return false; }
    uint32_t GetSampleRate() override;
    uint32_t GetChannels() override;
    // Zero-fills uBlocks blocks and reads into them; returns the samples read.
    // Float files of neither 4 nor 8 bytes throw "clReadWAV::Read(): unknown
    // float size".
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override;

    uint32_t GetFirstTrack() override { return 1; }
    uint32_t GetLastTrack() override;
    // Opens track uTrack at its start; throws "clReadWAV::SetTrack(): invalid
    // track" outside 1 to GetLastTrack(), or the file's exception.
    bool SetTrack(uint32_t uTrack) override;
    // |iSeconds| back (to 0 at most), forward or from the start (to the last
    // frame at most); the position changes only when the file seek succeeds.
    void SeekBackward(int32_t iSeconds) override;
    void SeekForward(int32_t iSeconds) override;
    void SeekTo(int32_t iSeconds) override;

private:
    // The record of the open file.
    clTrackInfo ReadInfo() const;
    // The current track's record; an empty one with no tracks.
    std::shared_ptr<const clTrackInfo> Current();
    // Moves the file to uiTarget and makes it the position.
    void SeekFrame(uint64_t uiTarget);

    clWaveIO Wave;
    bool bWaveOpen = false;
};
