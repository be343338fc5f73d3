// Reads arbitrary bytes as the lines a peer sends: a socket whose receives
// are served from the input in chunks, read by RecvLine, PeekRecvLine (also
// its bounded form) or both in turn. The first byte picks the chunk size and
// the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/clException.h"
#include "net/clSocket.h"
#include "platform/Socket.h"

namespace
{

class BufferSocket : public clSocket
{
public:
    BufferSocket(const uint8_t *ucpData, size_t sizeData, size_t sizeChunk) :
        ucpData(ucpData), sizeData(sizeData), sizeChunk(sizeChunk)
    {
    }
    int64_t Read(void *vpBuffer, uint64_t sizeBuffer, bool) override
    {
        return Take(vpBuffer, sizeBuffer, true);
    }
    int64_t Recv(void *vpBuffer, uint64_t sizeBuffer, int iFlags) override
    {
        return Take(vpBuffer, sizeBuffer, (iFlags & platform::PeekFlag) == 0);
    }
    // The input is always there to be read.
    bool WaitRead(unsigned int) override { return true; }
    // Every byte handed out and none left as read-ahead.
    bool AtEnd() const { return sizePos == sizeData && sizeRecvCount == 0; }

private:
    int64_t Take(void *vpBuffer, uint64_t sizeBuffer, bool bConsume)
    {
        const size_t sizeCount = std::min<uint64_t>({sizeBuffer, sizeChunk, sizeData - sizePos});
        std::memcpy(vpBuffer, ucpData + sizePos, sizeCount);
        if (bConsume)
            sizePos += sizeCount;
        return int64_t(sizeCount);
    }

    const uint8_t *ucpData;
    size_t sizeData;
    size_t sizeChunk;
    size_t sizePos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData < 1 || sizeData > (1u << 18))
        return 0;
    const uint8_t ucMode = pData[0];
    // Chunks of 1 to 63 bytes, or as large as the line buffer takes.
    const size_t sizeChunk = (ucMode & 0x3F) != 0 ? (ucMode & 0x3F) : SIZE_MAX;
    BufferSocket Socket(pData + 1, sizeData - 1, sizeChunk);
    try
    {
        for (size_t i = 0; i <= sizeData + 1; ++i)
        {
            clString Line;
            const bool bPeek = (ucMode >> 6) == 1 || ((ucMode >> 6) == 2 && (i & 1) != 0);
            const bool bBounded = (ucMode >> 6) == 3;
            const int64_t iLength = bBounded ? Socket.PeekRecvLine(Line, 1000)
                                    : bPeek  ? Socket.PeekRecvLine(Line)
                                             : Socket.RecvLine(Line);
            if (iLength != int64_t(Line.GetLength()) || Line.GetLength() > clSocket::kMaxLine)
                __builtin_trap();
            if (iLength == 0 && Socket.AtEnd())
                break;
        }
    }
    catch (const clXSocket &)
    {
    }
    return 0;
}
