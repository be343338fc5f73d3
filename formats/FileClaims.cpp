/*
 * Checks the format a file declares and limits reads and skips to the bytes the stream can still
 * deliver. SkipHeld and ReadHeld both cut their count with HeldBytes, whose UINT64_MAX for an
 * unknown length leaves the request as it is.
 */
#include "formats/FileClaims.h"

#include <algorithm>

namespace
{

// The first room a read of unknown length takes; then doubled as it fills.
constexpr uint64_t kFirstPiece = 64u << 10;

}  // namespace

std::string FormatClaimError(uint32_t uRate, uint32_t uChannels)
{
    if (uChannels > kMaxFileChannels)
        return "too many channels: " + std::to_string(uChannels);
    if (uRate == 0)
        return "sample rate 0";
    if (uRate > kMaxFileRate)
        return "sample rate too high: " + std::to_string(uRate);
    return "";
}

uint64_t HeldBytes(clStreamReader &Stream)
{
    if (Stream.IsRemote())
        return UINT64_MAX;
    const uint64_t uSize = Stream.GetSize();
    if (uSize == 0)
        return UINT64_MAX;
    const uint64_t uPos = Stream.Tell();
    // A position past the end gives 0 instead of a wrapped difference.
    return uPos < uSize ? uSize - uPos : 0;
}

uint64_t SkipHeld(clStreamReader &Stream, uint64_t uCount)
{
    const uint64_t uSkip = std::min(uCount, HeldBytes(Stream));
    Stream.Skip(uSkip);
    return uSkip;
}

std::vector<uint8_t> ReadHeld(clStreamReader &Stream, uint64_t uCount)
{
    const uint64_t uWant = std::min(uCount, HeldBytes(Stream));
    std::vector<uint8_t> vecBytes;
    while (vecBytes.size() < uWant)
    {
        // Room doubles only once it is full: a want of 200 KiB grows through 64 and 128 to 200
        // KiB, so a false count costs little memory.
        if (vecBytes.size() == vecBytes.capacity())
            vecBytes.reserve(size_t(std::min(uWant, std::max<uint64_t>(2 * vecBytes.size(), kFirstPiece))));
        const size_t sizeAt = vecBytes.size();
        const uint64_t uAsk = std::min<uint64_t>(vecBytes.capacity(), uWant) - sizeAt;
        vecBytes.resize(sizeAt + size_t(uAsk));
        const uint64_t uGot = Stream.Read(vecBytes.data() + sizeAt, uAsk);
        // Drops the part a short read left unfilled; the next pass asks for it again.
        vecBytes.resize(sizeAt + size_t(uGot));
        if (uGot == 0)
            break;
    }
    return vecBytes;
}
