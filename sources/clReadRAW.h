// clReadRAW: the transport of a raw sample stream over HTTP, PCM (16-, 24-
// or 32-bit integers, 32- or 64-bit floats) or 1-bit DSD without a
// container. The format comes from the response (clRawFormat); big-endian
// "audio/L" samples are delivered little-endian, streams of 3 to 6 channels
// in a 6-channel frame, and "X-Tarvanel-Raw-Title" names the stream. The
// reader holds one track, read without SetTrack; the first Read after
// OpenURI starts with one block of silence.
//
// Read takes the transport mutex; OpenURI, Close and the questions do not.
// Errors throw clXReadRAW "clReadRAW::Method(): detail".
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "sources/clAudioTransport.h"
#include "sources/clRawFormat.h"

class clReadRAW : public clAudioTransport
{
public:
    clReadRAW();
    // Opens upStream (taken over) in probe mode; throws clXReadRAW
    // "clReadRAW::clReadRAW()" when it does not open.
    explicit clReadRAW(std::unique_ptr<clStreamReader> upStream);
    // Deletes the stream; its errors are logged.
    ~clReadRAW() override;

    // OpenURI of the stream the factory makes of cpPath with bDirect; the
    // factory's exceptions reach the caller.
    bool Open(const char *cpPath, bool bDirect) override;
    // Takes pStream (owned from here on, also on failure) and reads the
    // format from its response (clRawFormat::Read). False, with a '#' log
    // line "clReadRAW::Open(): " + reason, for a stream that is not HTTP
    // ("non-HTTP stream") or a format refused. Unless bInfoOnly, sizes the
    // stream's receive ring to 10 s of the stream with 0.1 s chunks.
    bool OpenURI(clStreamReader *pStream, bool bInfoOnly) override;
    // Deletes the stream; position 0.
    void Close() override;

    clString GetURI() override;
    // The "X-Tarvanel-Raw-Title" header, else the URI; null without a stream.
    const char *GetName() override;
    // A record of the format and the title, the reader's own, refilled by
    // every call. Throws clXReadRAW "clReadRAW::GetTrackInfo(): " + text.
    const clTrackInfo *GetCurrentTrackInfo() override;

    uint64_t GetBlockSize() override { return Format.GetBlockSize(); }
    uint64_t GetSampleSize() override { return Format.GetSampleSize(); }
    uint32_t GetSampleBits() override { return Format.uBits; }
    bool IsFloat() override { return Format.bFloat; }
    bool IsSDM() override { return Format.uBits == 1; }
    uint32_t GetSampleRate() override { return Format.uRate; }
    uint32_t GetNativeRate() override { return Format.uRate; }
    uint32_t GetChannels() override { return Format.GetChannels(); }
    uint32_t GetSourceChannels() override { return Format.uChannels; }
    // Up to uBlocks blocks; fewer samples than uBlocks x GetBlockSamples()
    // at the end of the stream, whole frames only. Throws "clReadRAW::
    // Read(): Stream == NULL"; the stream's errors pass through.
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override;
    // Seconds of stream data read; 0 without a rate.
    double GetPosition() override;
    bool IsEmpty() override { return GetURI().GetLength() == 0; }

private:
    // Reads until uCount bytes or the end of the stream.
    uint64_t ReadFull(unsigned char *ucpDst, uint64_t uCount);

    bool bLeadIn = false;
    bool bDirectRead = false;
    clRawFormat Format;
    std::unique_ptr<clStreamReader> spStream;
    // Stream bytes of one Read when the frames are placed.
    clAlignedAlloc Staging;
    clTrackInfo Info;
};
