/*
 * Strips the chunk framing with a state machine that takes one byte per step, or a whole run in
 * the Data state. A chunk goes through Size, perhaps Extension, Data, DataEnd and back to Size; a
 * size of 0 leads to Trailer and then Done. The state, the remaining length and the digit count
 * live in the object, so a size line or a chunk may be split between calls at any byte.
 */
#include "net/http/clHTTPChunkDecoder.h"

#include "core/clException.h"

#include <algorithm>
#include <cstring>

void clHTTPChunkDecoder::Reset()
{
    eState = State::Size;
    uLeft = 0;
    uDigits = 0;
    uTrailerLength = 0;
}

// uLeft holds the parsed size here, and 0 marks the last chunk. The digit count is cleared for the
// next size line.
void clHTTPChunkDecoder::EndSizeLine()
{
    if (uDigits == 0)
        throw clXStreamReader("clHTTPChunkDecoder::Decode(): invalid chunk size");
    uDigits = 0;
    eState = uLeft == 0 ? State::Trailer : State::Data;
    uTrailerLength = 0;
}

uint64_t clHTTPChunkDecoder::Decode(uint8_t *ucpData, uint64_t uCount)
{
    uint64_t uOut = 0;
    uint64_t i = 0;
    while (i < uCount && eState != State::Done)
    {
        const uint8_t c = ucpData[i];
        switch (eState)
        {
        case State::Size:
            ++i;
            if (c == '\n')
                EndSizeLine();
            else if (c == '\r')
                break;
            else if (c == ';' || c == ' ' || c == '\t')
            {
                if (uDigits == 0)
                    throw clXStreamReader("clHTTPChunkDecoder::Decode(): invalid chunk size");
                eState = State::Extension;
            }
            else
            {
                int iDigit;
                if (c >= '0' && c <= '9')
                    iDigit = c - '0';
                else if (c >= 'a' && c <= 'f')
                    iDigit = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    iDigit = c - 'A' + 10;
                else
                    throw clXStreamReader("clHTTPChunkDecoder::Decode(): invalid chunk size");
                // 15 digits keep every size below 2^60.
                if (++uDigits > 15)
                    throw clXStreamReader("clHTTPChunkDecoder::Decode(): invalid chunk size");
                // Each digit shifts in four bits: "1A" gives 1, then 16 + 10 = 26. uLeft starts at
                // 0 because the Data state has counted the previous chunk down.
                uLeft = (uLeft << 4) | uint64_t(iDigit);
            }
            break;
        case State::Extension:
            ++i;
            if (c == '\n')
                EndSizeLine();
            break;
        case State::Data:
        {
            const uint64_t uTake = std::min(uLeft, uCount - i);
            // uOut never exceeds i, so no unread byte is overwritten; the two ranges may overlap,
            // hence memmove.
            if (uOut != i)
                std::memmove(ucpData + uOut, ucpData + i, uTake);
            uOut += uTake;
            i += uTake;
            uLeft -= uTake;
            if (uLeft == 0)
                eState = State::DataEnd;
            break;
        }
        case State::DataEnd:
            ++i;
            if (c == '\n')
                eState = State::Size;
            else if (c != '\r')
                throw clXStreamReader("clHTTPChunkDecoder::Decode(): missing chunk end");
            break;
        case State::Trailer:
            ++i;
            if (c == '\n')
            {
                // An empty line ends the trailers. Carriage returns are not counted, so CR LF
                // alone has length 0.
                if (uTrailerLength == 0)
                    eState = State::Done;
                uTrailerLength = 0;
            }
            else if (c != '\r')
                ++uTrailerLength;
            break;
        case State::Done:
            break;
        }
    }
    return uOut;
}
