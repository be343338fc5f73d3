/*
 * Supplies what DSD containers share: the bit-reversal table, the channel reordering loops, tag
 * copying and the ownership of the input stream. Create only stores the track record and both
 * Write methods accept nothing, so a container that writes must override them. Subclasses use
 * SpreadChannels to go from file order to output positions and GatherChannels to go back.
 */
#include "formats/clContentDSD.h"

#include <memory>

clContentDSD::clContentDSD()
{
    for (int i = 0; i < 256; i++)
    {
        // Swap the nibbles, then reverse the bits inside each nibble.
        unsigned b = unsigned(i);
        // For example 0x01 becomes 0x10 here, then 0x40 and at last 0x80.
        b = ((b & 0x0F) << 4) | ((b & 0xF0) >> 4);
        b = ((b & 0x33) << 2) | ((b & 0xCC) >> 2);
        b = ((b & 0x55) << 1) | ((b & 0xAA) >> 1);
        BitReverse[i] = uint8_t(b);
    }
}

clContentDSD::~clContentDSD()
{
    try
    {
        // The subclass part is already gone at this point, so only the stream is left to release;
        // an exception leaving a destructor would end the program.
        DropStream();
    }
    catch (...)
    {
    }
}

void clContentDSD::Create(const char *, uint32_t, uint32_t, const clTrackInfo &Track)
{
    TrackInfo = Track;
}

uint64_t clContentDSD::Write(const void *, uint64_t)
{
    return 0;
}

uint64_t clContentDSD::Write_5_1(const void *, uint64_t)
{
    return 0;
}

int32_t clContentDSD::GetCompression()
{
    return 0;
}

bool clContentDSD::HasSpeakerLayout()
{
    return true;
}

clID3tag *clContentDSD::GetTag()
{
    return &Tag;
}

void clContentDSD::SetTag(const clID3tag &Src)
{
    CopyTag(Tag, Src);
}

void clContentDSD::CopyTag(clID3tag &Dst, const clID3tag &Src)
{
    // Clearing the destination would otherwise wipe the source as well.
    if (&Dst == &Src)
        return;
    Dst.Clear();
    if (Src.GetBufferSize() <= 0)
        return;
    try
    {
        Dst.Parse(Src.GetBuffer(), uint64_t(Src.GetBufferSize()));
    }
    catch (const clXID3tag &)
    {
        // The source holds what its own parse of these bytes left; so do we.
    }
}

void clContentDSD::ReverseBits(uint8_t *ucpBuffer, uint64_t uSize) const
{
    for (uint64_t i = 0; i < uSize; i++)
        ucpBuffer[i] = BitReverse[ucpBuffer[i]];
}

// Entries of upMap must be below uDstChannels; nothing checks them here. Callers fill the
// destination beforehand, since unmapped positions are not written.
void clContentDSD::SpreadChannels(uint8_t *ucpDst, const uint8_t *ucpSrc, uint64_t uFrames, const uint32_t *upMap,
                                  uint32_t uDstChannels, uint32_t uSrcChannels)
{
    for (uint64_t j = 0; j < uFrames; j++)
    {
        const uint8_t *ucpFrame = ucpSrc + j * uSrcChannels;
        uint8_t *ucpOut = ucpDst + j * uDstChannels;
        for (uint32_t i = 0; i < uSrcChannels; i++)
            ucpOut[upMap[i]] = ucpFrame[i];
    }
}

// Entries of upMap must be below uSrcChannels. With the same map this undoes SpreadChannels.
void clContentDSD::GatherChannels(uint8_t *ucpDst, const uint8_t *ucpSrc, uint64_t uFrames, const uint32_t *upMap,
                                  uint32_t uDstChannels, uint32_t uSrcChannels)
{
    for (uint64_t j = 0; j < uFrames; j++)
    {
        const uint8_t *ucpFrame = ucpSrc + j * uSrcChannels;
        uint8_t *ucpOut = ucpDst + j * uDstChannels;
        for (uint32_t i = 0; i < uDstChannels; i++)
            ucpOut[i] = ucpFrame[upMap[i]];
    }
}

uint64_t clContentDSD::ReadFull(clStreamReader *pStream, void *vpBuffer, uint64_t uSize)
{
    uint8_t *ucpBuffer = static_cast<uint8_t *>(vpBuffer);
    uint64_t uDone = 0;
    while (uDone < uSize)
    {
        const uint64_t uGot = pStream->Read(ucpBuffer + uDone, uSize - uDone);
        if (uGot == 0)
            break;
        uDone += uGot;
    }
    return uDone;
}

void clContentDSD::DropStream()
{
    if (!Stream)
        return;
    // The local owner takes over and the member is cleared before Stop, so if Stop throws the
    // stream is still deleted and a second call finds nothing.
    std::unique_ptr<clStreamReader> Held(Stream);
    Stream = nullptr;
    Held->Stop();
}
