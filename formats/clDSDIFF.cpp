/*
 * Reads and writes DSDIFF files, with Stream serving an opened file and File one being created.
 * Reads take bytes in file order into Scratch and spread them to output positions; writes gather
 * them into file order first. Create writes the headers with provisional sizes, each write adds to
 * the data chunk's BytesDone, and Close appends the tag and writes the headers again with the
 * final sizes. A created file is therefore complete only after Close.
 */
#include "formats/clDSDIFF.h"

#include <algorithm>
#include <cstring>
#include <string>

clDSDIFF::~clDSDIFF()
{
    try
    {
        // Called here because the base destructor can no longer reach this class's Close or its
        // chunks.
        Close();
    }
    catch (...)
    {
    }
}

void clDSDIFF::Open(clStreamReader *pStream)
{
    try
    {
        Close();
    }
    catch (const clException &e)
    {
        // Ownership passed to this call even though it fails, and the stream is not yet in the
        // member, so it must be deleted here.
        delete pStream;
        throw clXDSDIFF(std::string("clDSDIFF::Open(): ") + e.what(), e.GetErrorCode());
    }
    Stream = pStream;
    try
    {
        // If this throws, the stream stays in the member and the next Close or the destructor
        // releases it.
        FormChunk.Read(Stream);
        clDSDIFFDataChunk &Data = FormChunk.DataChunk;
        // A local stream is moved back to the sound data and the count restarts at 0; a remote one
        // is left where reading the headers ended.
        if (!Stream->IsRemote() && Data.Stream)
        {
            Data.Stream->Seek(Data.ChunkPos);
            Data.BytesDone = 0;
        }
    }
    catch (const clException &e)
    {
        throw clXDSDIFF(std::string("clDSDIFF::Open(): ") + e.what(), e.GetErrorCode());
    }
}

void clDSDIFF::Close()
{
    try
    {
        if (File.IsOpen())
        {
            // The tag goes behind the sound data and before the headers are rewritten, since the
            // form chunk's size is taken from the file size and has to include it.
            if (TagSize != 0 && TagBytes)
            {
                const uint8_t ucZero = 0;
                // Chunks start at even offsets. The padding byte is not part of a chunk's stated
                // size: a tag of 301 bytes is stored with size 301 and takes 302.
                if (File.Tell() % 2 != 0)
                    File.Write(&ucZero, 1);
                clDSDIFFChunk Id3;
                Id3.SetHeader("ID3 ", TagSize);
                File.Write(Id3.RawHeader, sizeof(Id3.RawHeader));
                File.Write(TagBytes, TagSize);
                if (TagSize % 2 != 0)
                    File.Write(&ucZero, 1);
            }
            WriteHeaderBlock();
            File.Close();
        }
        DropStream();
    }
    catch (const clException &e)
    {
        clRethrow<clXDSDIFF>("clDSDIFF::Close(): ", e);
    }
    FormChunk.Reset();
    Tag.Clear();
    TagSize = 0;
    // TagBytes only borrows memory from Tag or TrackInfo, so it is dropped together with the tag.
    TagBytes = nullptr;
}

void clDSDIFF::Create(const char *cpFileName, uint32_t uSampleRate, uint32_t uChannels, const clTrackInfo &Track)
{
    try
    {
        // Has to come before the base Create: a file still being written may have TagBytes
        // pointing into the old TrackInfo, which the base call replaces.
        Close();
        clContentDSD::Create(cpFileName, uSampleRate, uChannels, Track);
        File.Open(cpFileName, clFileIO::ACCESS_READWRITE, clFileIO::FLAG_CREATE | clFileIO::FLAG_TRUNCATE);
        // Ready-made metadata in the record wins over a tag built from its fields. The pointer
        // stays good until Close because TrackInfo holds the data.
        if (TrackInfo.uiMetadataSize != 0 && TrackInfo.spMetadata)
        {
            TagSize = TrackInfo.uiMetadataSize;
            TagBytes = static_cast<const uint8_t *>(TrackInfo.spMetadata.get());
        }
        else
        {
            // A record without tag fields gives no tag.
            Tag.SetFromTrackInfo(TrackInfo);
            if (!Tag.GetFrames().empty())
            {
                // A negative buffer size becomes 0, and Close then writes no tag.
                TagSize = uint64_t(std::max<int64_t>(Tag.GetBufferSize(), 0));
                TagBytes = Tag.GetBuffer();
            }
        }
        FormChunk.SetHeader("FRM8", 0);
        std::memcpy(FormChunk.FormType, "DSD ", 4);
        FormChunk.VersChunk.SetHeader("FVER", 4);
        static constexpr uint8_t kVersion[4] = {1, 5, 0, 0};
        std::memcpy(FormChunk.VersChunk.Version, kVersion, 4);
        FormChunk.PropChunk.Setup(uSampleRate, uChannels, TrackInfo.bLayout);
        FormChunk.DataChunk.SetHeader("DSD ", 0);
        // Reserves the header block's place, so that the first Write lands directly behind the
        // data chunk's header.
        WriteHeaderBlock();
    }
    catch (const clException &e)
    {
        throw clXDSDIFF(std::string("clDSDIFF::Create(): ") + e.what(), e.GetErrorCode());
    }
}

void clDSDIFF::WriteHeaderBlock()
{
    File.Seek(clFileIO::SEEKPOINT_BEGIN, int64_t(FormChunk.ChunkPos));
    // The 12 bytes are the form chunk's own header, four of ID and eight of size, which its size
    // does not count.
    FormChunk.SetHeader("FRM8", uint64_t(File.Size()) - 12);
    File.Write(FormChunk.RawHeader, sizeof(FormChunk.RawHeader));
    File.Write(FormChunk.FormType, 4);
    clDSDIFFChunk *Chunks[] = {&FormChunk.VersChunk, &FormChunk.PropChunk, &FormChunk.DataChunk};
    for (clDSDIFFChunk *pChunk : Chunks)
    {
        // Position 0 marks a chunk not yet placed: the first call records where it lands, and the
        // call from Close returns there. Both calls must write the same number of bytes, or the
        // second would run into what follows.
        if (pChunk->ChunkPos == 0)
            pChunk->ChunkPos = uint64_t(File.Tell());
        else
            File.Seek(clFileIO::SEEKPOINT_BEGIN, int64_t(pChunk->ChunkPos));
        if (pChunk == &FormChunk.VersChunk)
        {
            File.Write(pChunk->RawHeader, sizeof(pChunk->RawHeader));
            File.Write(FormChunk.VersChunk.Version, 4);
        }
        else if (pChunk == &FormChunk.PropChunk)
            FormChunk.PropChunk.Write(File);
        else
        {
            // BytesDone is 0 when called from Create and the full count of sound bytes when called
            // from Close.
            FormChunk.DataChunk.SetHeader("DSD ", FormChunk.DataChunk.BytesDone);
            File.Write(pChunk->RawHeader, sizeof(pChunk->RawHeader));
        }
    }
}

// Reads ask for a buffer of exactly uSize, while writes keep a larger one and only grow it.
void clDSDIFF::FitScratch(uint64_t uSize, bool bExact)
{
    const uint64_t uHave = uint64_t(Scratch.GetSize());
    if (bExact ? uHave != uSize : uHave < uSize)
    {
        Scratch.SetSize(uSize, 64);
        Scratch.Lock();
    }
}

// The six positions are 0 to 5; a larger slot would make the 5.1 copies reach outside their frame.
// cpMethod is the message prefix, including its colon and space.
void clDSDIFF::Check51(const char *cpMethod) const
{
    for (uint32_t uSlot : FormChunk.PropChunk.ChannelSlots51)
        if (uSlot >= 6)
            throw clXDSDIFF(std::string(cpMethod) + "channel outside the 5.1 frame");
}

uint64_t clDSDIFF::Read(void *vpBuffer, uint64_t uSize)
{
    const uint32_t uChannels = GetChannels();
    if (uChannels == 0)
        throw clXDSDIFF("clDSDIFFDataChunk::Raw(): no data");
    if (uSize % uChannels != 0)
        throw clXDSDIFF("clDSDIFF::Read(): read size must be multiple of channels");
    FitScratch(uSize, true);
    clDSDIFFDataChunk &Data = FormChunk.DataChunk;
    if (!Data.Stream)
        throw clXDSDIFF("clDSDIFFDataChunk::Raw(): no data");
    uint64_t uGot = 0;
    // Limits the read to the sound data left, so that chunks behind it are not returned as
    // samples. The comparison first keeps the subtraction from wrapping.
    if (Data.BytesDone < GetDataSize())
        uGot = Data.Raw(Scratch.GetPtr(), std::min(uSize, GetDataSize() - Data.BytesDone));
    // The whole buffer is silenced before the copy. With 1000 bytes left of a 4096-byte stereo
    // request, 500 frames are copied, the other 3096 bytes stay 0xAA and 1000 is returned.
    std::memset(vpBuffer, kSilence, size_t(uSize));
    SpreadChannels(static_cast<uint8_t *>(vpBuffer), static_cast<const uint8_t *>(Scratch.GetPtr()),
                   uGot / uChannels, FormChunk.PropChunk.ChannelSlots.data(), uChannels, uChannels);
    return uGot;
}

uint64_t clDSDIFF::Read_5_1(void *vpBuffer, uint64_t uSize)
{
    const uint32_t uChannels = GetChannels();
    if (uSize % 6 != 0)
        throw clXDSDIFF("clDSDIFF::Read_5_1(): read size must be multiple of channels");
    if (uChannels == 0)
        throw clXDSDIFF("clDSDIFFDataChunk::Raw(): no data");
    Check51("clDSDIFF::Read_5_1(): ");
    // Converts the size from 6-channel frames to the file's channels: 6144 bytes asked of a stereo
    // file mean 1024 frames and 2048 bytes read.
    const uint64_t uWant = uSize / 6 * uChannels;
    FitScratch(uWant, true);
    clDSDIFFDataChunk &Data = FormChunk.DataChunk;
    if (!Data.Stream)
        throw clXDSDIFF("clDSDIFFDataChunk::Raw(): no data");
    uint64_t uGot = 0;
    if (Data.BytesDone < GetDataSize())
        uGot = Data.Raw(Scratch.GetPtr(), std::min(uWant, GetDataSize() - Data.BytesDone));
    std::memset(vpBuffer, kSilence, size_t(uSize));
    const uint64_t uFrames = uGot / uChannels;
    SpreadChannels(static_cast<uint8_t *>(vpBuffer), static_cast<const uint8_t *>(Scratch.GetPtr()), uFrames,
                   FormChunk.PropChunk.ChannelSlots51.data(), 6, uChannels);
    // Counts bytes of the 5.1 output, not of the file; an incomplete last frame is left out.
    return 6 * uFrames;
}

uint64_t clDSDIFF::Write(const void *vpData, uint64_t uSize)
{
    const uint32_t uChannels = GetChannels();
    if (!File.IsOpen() || uChannels == 0)
        throw clXDSDIFF("clDSDIFF::Write(): no file open");
    if (uSize % uChannels != 0)
        throw clXDSDIFF("clDSDIFF::Write(): write size must be multiple of channels");
    FitScratch(uSize, false);
    // The inverse of the copy in Read: file channel i takes its byte from input position
    // ChannelSlots[i].
    GatherChannels(static_cast<uint8_t *>(Scratch.GetPtr()), static_cast<const uint8_t *>(vpData), uSize / uChannels,
                   FormChunk.PropChunk.ChannelSlots.data(), uChannels, uChannels);
    File.Write(Scratch.GetPtr(), uSize);
    // Counted only once the write has returned, because Close puts this total into the data
    // chunk's header.
    FormChunk.DataChunk.BytesDone += uSize;
    return uSize;
}

uint64_t clDSDIFF::Write_5_1(const void *vpData, uint64_t uSize)
{
    const uint32_t uChannels = GetChannels();
    if (!File.IsOpen() || uChannels == 0)
        throw clXDSDIFF("clDSDIFF::Write(): no file open");
    if (uSize % 6 != 0)
        throw clXDSDIFF("clDSDIFF::Write(): write size must be multiple of channels");
    Check51("clDSDIFF::Write_5_1(): ");
    const uint64_t uFrames = uSize / 6;
    const uint64_t uBytes = uFrames * uChannels;
    FitScratch(uBytes, false);
    // Picks only the positions the file has channels for; the rest of each 5.1 frame is dropped.
    GatherChannels(static_cast<uint8_t *>(Scratch.GetPtr()), static_cast<const uint8_t *>(vpData), uFrames,
                   FormChunk.PropChunk.ChannelSlots51.data(), uChannels, 6);
    File.Write(Scratch.GetPtr(), uBytes);
    FormChunk.DataChunk.BytesDone += uBytes;
    // Reports input bytes consumed, so a stereo file returns 6144 although 2048 were written.
    return 6 * uFrames;
}

uint32_t clDSDIFF::GetBlockSize()
{
    // One 75th of a second, as a byte holds 8 samples: 2822400 Hz gives 4704 bytes per channel. An
    // odd result is raised to the next even one.
    const uint32_t uBlock = GetSampleRate() / 600;
    return uBlock % 2 != 0 ? uBlock + 1 : uBlock;
}

uint64_t clDSDIFF::GetFrameCount()
{
    const uint32_t uChannels = GetChannels();
    return uChannels != 0 ? GetSampleCount() / uChannels : 0;
}

void clDSDIFF::SeekSample(uint64_t uSample)
{
    const uint32_t uChannels = GetChannels();
    if (uChannels == 0)
        return;
    // An index inside a frame is refused here, not rounded; without channels the call does
    // nothing.
    if (uSample % uChannels != 0)
        throw clXDSDIFF("clDSDIFF::SeekSample(): position must match frame boundary");
    SeekFrame(uSample / uChannels);
}

void clDSDIFF::SeekFrame(uint64_t uFrame)
{
    const uint64_t uChannels = GetChannels();
    // A byte holds 8 samples per channel, so the frame is rounded down to a multiple of 8: frame
    // 1001 in stereo gives 125 bytes per channel, position 250, which is frame 1000.
    const uint64_t uBytes = uFrame / 8;
    // A product past 64 bits lies past any sound data.
    FormChunk.DataChunk.Seek(uChannels != 0 && uBytes > UINT64_MAX / uChannels ? UINT64_MAX : uBytes * uChannels);
}

void clDSDIFF::SetTag(const clID3tag &Src)
{
    // Replaces the tag kept with the form chunk; the bytes Close writes come from TagBytes, which
    // Create sets.
    CopyTag(FormChunk.Tag, Src);
}
