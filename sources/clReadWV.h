// clReadWV: the transport of WavPack files (".wv") and streams: integer and
// float PCM, delivered as 32-bit words, and native 1-bit content, delivered
// as one byte per channel per frame. A correction file beside a hybrid file
// ("x.wv" and "x.wvc", "X.WV" and "X.WVC") is used when present. APEv2 tags
// fill the track record.
//
// Read, SetTrack and the seeks take the transport mutex; Open, OpenURI and
// Close run while no read is in progress and never throw.
#pragma once

#include <memory>

#include "core/clAlloc.h"
#include "sources/clAudioTransport.h"
#include "sources/clWavpackStream.h"

class clReadWV : public clAudioTransport
{
public:
    clReadWV();
    // Opens upStream (taken over) as for playback; throws clXReadWV
    // "clReadWV::clReadWV()" when it does not open.
    explicit clReadWV(std::unique_ptr<clStreamReader> upStream);
    // Closes; never throws.
    ~clReadWV() override;

    // ".wv" in any case.
    bool IsSupportedFile(const clString &strBasePath, const clString &strName) override;
    // One track per file of a file or folder that the library opens; files
    // that fail are logged and dropped. False without tracks.
    bool Open(const char *cpPath, bool bDirect) override;
    // Takes pStream (owned from now on) as one track, ready to read.
    bool OpenURI(clStreamReader *pStream, bool bInfoOnly) override;
    void Close() override;

    // The current track's block: 1/75 s of all channels. Throws clXReadWV
    // "clReadWV::GetBlockSize(): invalid track index" without a track.
    uint64_t GetBlockSize() override;
    // 1 for 1-bit tracks, else 4.
    uint64_t GetSampleSize() override;
    // Bits the current track stores (1 for 1-bit tracks), 0 without tracks.
    uint32_t GetSampleBits() override;
    // The library's instant bit rate, else rate x bits x channels.
    uint32_t GetBitRate() override;
    // The current track's flags; throw "...: invalid track index" without one.
    bool IsFloat() override;
    bool IsSDM() override;
    uint32_t GetSampleRate() override;
    uint32_t GetChannels() override;
    // Decodes up to uBlocks blocks; returns the samples delivered (channels x
    // frames), fewer at the end of the track. Throws clXReadWV when no file
    // is open.
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override;

    uint32_t GetFirstTrack() override;
    uint32_t GetLastTrack() override;
    // Opens track uTrack (from 1); false after logging a failure.
    bool SetTrack(uint32_t uTrack) override;
    // Whole seconds (their absolute value), clamped to the track; throw
    // clXReadWV when the library refuses.
    void SeekBackward(int32_t iSeconds) override;
    void SeekForward(int32_t iSeconds) override;
    void SeekTo(int32_t iSeconds) override;

protected:
    // Opens base path + strFile with its correction file when one exists.
    void OpenFile(const clString &strFile, bool bDirectMode);
    // Closes the library context and deletes both adapters.
    void CloseFile();
    // The record of the open file; uTrack is the number without a tag.
    clTrackInfo ReadInfo(uint32_t uTrack);
    // The text of an APEv2 item, NUL-separated values joined with ", ".
    clString GetTagText(const char *cpItem);
    // A picture item into Info; false when there is none.
    bool GetTagPicture(const char *cpItem, clTrackInfo &Info);
    const clTrackInfo &Current(const char *cpOperation) const;
    enum class eSeek
    {
        Backward,
        Forward,
        To
    };
    // Seeks the library by |iSeconds| and sets the position; throws clXReadWV
    // "clReadWV::<cpOperation>(): WavpackSeekSample64()" when it refuses.
    void Seek(const char *cpOperation, int32_t iSeconds, eSeek eKind);

    WavpackStreamReader64 Callbacks;
    WavpackContext *pContext = nullptr;
    clAllocT<int32_t> Scratch;
    std::unique_ptr<clWavpackStream> spMain;
    std::unique_ptr<clWavpackStream> spCorrection;
};
