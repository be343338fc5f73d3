// clReadRAW: the transport of a raw sample stream over HTTP, PCM (16-, 24-
// or 32-bit integers, 32- or 64-bit floats) or 1-bit DSD without a
// container. The format comes from the response headers
// "X-Tarvanel-Raw-Format", "-SampleRate", "-Channels", "-ChannelMapping" and
// "-Title" (exact case), or from an "audio/L16", "audio/L24" or "audio/L32"
// content type with its rate, channels and channel-order parameters
// (big-endian samples, delivered little-endian). Streams of 3 to 6 channels
// are delivered in a 6-channel frame (left, right, centre, LFE, left and
// right surround), placed by the named layout or in stream order. The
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

class clReadRAW : public clAudioTransport
{
public:
    // Channels of the widest delivered frame, and the most a stream may have.
    static constexpr uint32_t MappedChannels = 6;
    static constexpr uint32_t MaxChannels = 128;

    clReadRAW();
    // Deletes the stream; its errors are logged.
    ~clReadRAW() override;

    // OpenURI of the stream the factory makes of cpPath with bDirect; the
    // factory's exceptions reach the caller.
    bool Open(const char *cpPath, bool bDirect) override;
    // Takes pStream (owned from here on, also on failure) and reads the
    // format from its response. False, with a '#' log line "clReadRAW::
    // Open(): " + reason, for a stream that is not HTTP, absent or
    // non-numeric headers, an unknown format word, a rate or a channel count
    // of 0, more than 128 channels, a channel-order layout that does not fit
    // the channel count, sizes beyond 32 bits, or an "audio/L" type lacking
    // bits, rate or channels ("missing content format information"). Unless
    // bInfoOnly, sizes the stream's receive ring to 10 s (0.1 s chunks).
    bool OpenURI(clStreamReader *pStream, bool bInfoOnly) override;
    // Deletes the stream; position 0.
    void Close() override;

    clString GetURI() override;
    // The "X-Tarvanel-Raw-Title" header, else the URI; null without a stream.
    const char *GetName() override;
    // A record of the format and the title, refilled by every call.
    // Throws clXReadRAW "clReadRAW::GetTrackInfo(): " + text.
    const clTrackInfo *GetCurrentTrackInfo() override;

    uint64_t GetBlockSize() override;
    uint64_t GetSampleSize() override { return uBits < 9 ? 1 : uBits / 8; }
    uint32_t GetSampleBits() override { return uBits; }
    bool IsFloat() override { return bFloat; }
    bool IsSDM() override { return uBits == 1; }
    uint32_t GetSampleRate() override { return uRate; }
    uint32_t GetNativeRate() override { return uRate; }
    uint32_t GetChannels() override;
    uint32_t GetSourceChannels() override { return uChannels; }
    // Up to uBlocks blocks; fewer samples than uBlocks x GetBlockSamples()
    // at the end of the stream. Throws "clReadRAW::Read(): Stream == NULL";
    // the stream's errors pass through.
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override;
    double GetPosition() override;
    bool IsEmpty() override { return GetURI().GetLength() == 0; }

private:
    // Stream bytes of one block.
    uint64_t GetSourceBlockSize() const;
    // Format from the X-Tarvanel-Raw-* headers or an "audio/L" content type.
    void ReadHeaderFormat(class clStreamReaderHTTP &Stream);
    void ReadContentFormat(const clString &ContentType);
    // Refuses formats the read arithmetic cannot carry.
    void CheckFormat();
    // Reads until uCount bytes or the end of the stream.
    uint64_t ReadFull(unsigned char *ucpDst, uint64_t uCount);

    bool bLeadIn = false;
    bool bFloat = false;
    bool bBigEndian = false;
    bool bDirectRead = false;
    uint32_t uBits = 0;
    uint32_t uRate = 0;
    uint32_t uChannels = 0;
    // Output position of each stream channel, or null.
    const uint8_t *ucpMap = nullptr;
    std::unique_ptr<clStreamReader> spStream;
    clAlignedAlloc Staging;
    clTrackInfo Info;
};
