// clHTTPChunkDecoder: removes the chunked transfer coding from a body as it
// arrives, in place: size lines (hex, extensions ignored), the line ends
// after each chunk and the trailer section never reach the caller. Bytes
// after the last chunk's trailers are dropped.
#pragma once

#include <cstdint>

class clHTTPChunkDecoder
{
public:
    // Decodes uCount received bytes at ucpData, moving the body bytes among
    // them to the front; returns their count. Throws clXStreamReader
    // "clHTTPChunkDecoder::Decode(): invalid chunk size" for a size line
    // without hex digits or with more than 15, and
    // "clHTTPChunkDecoder::Decode(): missing chunk end" when a chunk's data
    // is not followed by a line end.
    uint64_t Decode(uint8_t *ucpData, uint64_t uCount);
    // The last chunk and its trailers have been read.
    bool IsDone() const { return eState == State::Done; }
    // Back to the start of a body.
    void Reset();

private:
    enum class State
    {
        Size,
        Extension,
        Data,
        DataEnd,
        Trailer,
        Done
    };
    void EndSizeLine();

    State eState = State::Size;
    uint64_t uLeft = 0;
    uint32_t uDigits = 0;
    uint64_t uTrailerLength = 0;
};
