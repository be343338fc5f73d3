// clRawFormat: the sample format of a raw stream, read from its HTTP
// response (the X-Tarvanel-Raw-* headers or an "audio/L" content type), and
// the block arithmetic and sample placement that clReadRAW reads with.
// Streams of 3 to 6 channels are delivered in a 6-channel frame (left,
// right, centre, LFE, left and right surround).
#pragma once

#include <cstdint>

#include "core/clString.h"

class clRawFormat
{
public:
    // The response headers a format is read from (exact-case names).
    class clHeaders
    {
    public:
        virtual ~clHeaders() = default;
        virtual bool HasHeader(const clString &Name) = 0;
        // Throws when the header is absent.
        virtual const clString &GetHeader(const clString &Name) = 0;
    };

    static constexpr uint32_t MappedChannels = 6;
    static constexpr uint32_t MaxChannels = 128;

    // Reads the format from the headers when "X-Tarvanel-Raw-Format" is
    // there, else from an "audio/L" content type (logged ' '), else leaves
    // it cleared (bits 0). Throws clXReadRAW with the reason for an unknown
    // format word ("unknown sample format"), a rate or channel count of 0
    // ("sample rate 0", "no channels"), more than 128 channels ("too many
    // channels"), sizes beyond 32 bits ("stream format sizes overflow"), a
    // channel order that does not place every channel in the frame ("channel
    // order does not fit the channel count"), an "audio/L" type lacking bits,
    // rate or channels ("missing content format information"); the headers'
    // own errors and clXString "...: not an integer" pass through.
    void Read(clHeaders &Headers, const clString &ContentType);

    // Sample bytes: 1 for 1-bit data, else bits / 8.
    uint64_t GetSampleSize() const { return uBits < 9 ? 1 : uBits / 8; }
    // Delivered channels: 6 for 3 to 6 stream channels, else the stream's.
    uint32_t GetChannels() const;
    // Bytes of a delivered block (1/75 s) and of a stream block; 0 without bits.
    uint64_t GetBlockSize() const;
    uint64_t GetSourceBlockSize() const;
    // Receive ring of 10 s and its chunk of 0.1 s, in bytes.
    uint64_t GetRingSize() const;
    uint64_t GetRingChunk() const;
    // Whether stream frames are placed into the 6-channel frame.
    bool IsPlaced() const { return ucpMap != nullptr; }
    // Places uiFrames stream frames from ucpSrc into ucpOut (frames of
    // GetChannels() samples); places without a stream channel are left as
    // they are.
    void Place(const unsigned char *ucpSrc, uint64_t uiFrames, unsigned char *ucpOut) const;
    // Reverses the bytes of each of uiSamples samples when big-endian.
    void ToLittleEndian(unsigned char *ucpSamples, uint64_t uiSamples) const;

    bool bFloat = false;
    bool bBigEndian = false;
    uint32_t uBits = 0;
    uint32_t uRate = 0;
    uint32_t uChannels = 0;

private:
    void ReadHeaderFormat(clHeaders &Headers);
    void ReadContentFormat(const clString &ContentType);
    void Check() const;

    // Output position of each stream channel, or null.
    const uint8_t *ucpMap = nullptr;
};
