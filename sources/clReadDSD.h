// clReadDSD: the transport for 1-bit audio in DSF (".dsf") and DSDIFF
// (".dff") files or streams, read through the embedded clDSF or clDSDIFF.
// Blocks hold byte-interleaved 1-bit data (one byte of 8 samples per
// channel in turn); files of more than 2 channels with a speaker layout come
// out as 5.1 frames while automatic channel mapping is on. A folder plays
// with the container kind of its first matching file. With the reset-SDM
// fill on, the first and last block of each track play as DSD silence.
// Open and OpenURI never throw (they log '#' and return false); Read,
// SetTrack and the seeks take the transport mutex and throw clXReadDSD
// ("... transport is not open" while no track file is open) or the
// container's exception.
#pragma once

#include <memory>

#include "formats/clDSDIFF.h"
#include "formats/clDSF.h"
#include "sources/clAudioTransport.h"

class clReadDSD : public clAudioTransport
{
public:
    clReadDSD() = default;
    // Opens upStream (taken over) as for playback; throws clXReadDSD
    // "clReadDSD::clReadDSD()" when it does not open.
    explicit clReadDSD(std::unique_ptr<clStreamReader> upStream);
    // Closes; failures are logged, never thrown.
    ~clReadDSD() override;

    // Silences the first and last block of every track in Read.
    void SetResetSDM(bool bEnable) { bResetSDM = bEnable; }

    // ".dsf" or ".dff", any case; the first match latches the kind and names
    // of the other kind are refused from then on.
    bool IsSupportedFile(const clString &strBasePath, const clString &strName) override;
    // Lists a file or folder and reads every file's format and tag; a file
    // that fails (DST-compressed ones too) is logged and dropped.
    bool Open(const char *cpPath, bool bDirect) override;
    // Takes pStream as the one track, chosen by name or content type, left
    // open for Read; an HTTP stream played (not bInfoOnly) gets a 10 s ring.
    bool OpenURI(clStreamReader *pStream, bool bInfoOnly) override;
    void Close() override;

    // Delivered channels x the container's bytes per channel; 0 while
    // nothing is open.
    uint64_t GetBlockSize() override;
    uint64_t GetSampleSize() override { return 1; }
    uint32_t GetSampleBits() override { return 1; }
    bool IsFloat() override { return false; }
    bool IsSDM() override { return true; }
    uint32_t GetSampleRate() override;
    // 6 for a track of more than 2 channels with a speaker layout while
    // mapping is on, else the stored channels.
    uint32_t GetChannels() override;
    uint32_t GetSourceChannels() override;
    // Fills uBlocks blocks (0xAA past the data) and returns the bytes read.
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override;

    uint32_t GetFirstTrack() override { return 1; }
    uint32_t GetLastTrack() override;
    // Opens track uTrack at its start; throws "clReadDSD::SetTrack(): invalid
    // track" outside 1 to GetLastTrack().
    bool SetTrack(uint32_t uTrack) override;
    // |iSeconds| back (to 0 at most), forward or from the start (to the last
    // frame at most), rounded down to a whole block.
    void SeekBackward(int32_t iSeconds) override;
    void SeekForward(int32_t iSeconds) override;
    void SeekTo(int32_t iSeconds) override;

private:
    enum
    {
        KIND_NONE = 0,
        KIND_DSF = 1,
        KIND_DSDIFF = 2
    };

    // The record of the open container.
    clTrackInfo ReadInfo();
    // The current track's record; an empty one with no tracks.
    std::shared_ptr<const clTrackInfo> Current() const;
    // Throws "clReadDSD::<cpMethod>(): transport is not open" without an
    // open track file.
    void RequireOpen(const char *cpMethod) const;
    // Whether Read delivers 5.1 frames.
    bool IsWidened();
    // Moves to frame uiTarget rounded down to a whole block.
    void SeekFrame(uint64_t uiTarget);

    bool bResetSDM = false;
    int32_t iKind = KIND_NONE;
    clContentDSD *pContainer = nullptr;
    bool bStreamOpen = false;
    clDSF DSF;
    clDSDIFF DSDIFF;
};
