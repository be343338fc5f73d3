#include "formats/clDSF.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "formats/FileClaims.h"
#include "system/clLogFile.h"

namespace
{

// 5.1 positions of the file's channels per channel type 1 to 7.
constexpr uint32_t kTypeChannels[8] = {0, 1, 2, 3, 4, 4, 5, 6};
constexpr uint32_t kTypeMaps[8][6] = {
    {}, {0}, {0, 1}, {0, 1, 2}, {0, 1, 4, 5}, {0, 1, 2, 3}, {0, 1, 2, 4, 5}, {0, 1, 2, 3, 4, 5}};

constexpr uint32_t kDefaultRate = 2822400;

// The type written for a channel count: its own where one exists, else stereo.
uint32_t TypeForChannels(uint32_t uChannels)
{
    static constexpr uint32_t kTypes[7] = {2, 1, 2, 3, 4, 6, 7};
    return uChannels < 7 ? kTypes[uChannels] : 2;
}

}  // namespace

clDSF::~clDSF()
{
    try
    {
        Close();
    }
    catch (...)
    {
    }
}

uint32_t clDSF::Get32(unsigned uOffset) const
{
    uint32_t uValue = 0;
    for (unsigned i = 0; i < 4; i++)
        uValue |= uint32_t(Header[uOffset + i]) << (8 * i);
    return uValue;
}

uint64_t clDSF::Get64(unsigned uOffset) const
{
    return uint64_t(Get32(uOffset)) | (uint64_t(Get32(uOffset + 4)) << 32);
}

void clDSF::Put32(unsigned uOffset, uint32_t uValue)
{
    for (unsigned i = 0; i < 4; i++)
        Header[uOffset + i] = uint8_t(uValue >> (8 * i));
}

void clDSF::Put64(unsigned uOffset, uint64_t uValue)
{
    Put32(uOffset, uint32_t(uValue));
    Put32(uOffset + 4, uint32_t(uValue >> 32));
}

uint32_t clDSF::TypeChannels(uint32_t uType)
{
    return uType < 8 ? kTypeChannels[uType] : 0;
}

void clDSF::Grow(clAlignedAlloc &Block, uint64_t uSize)
{
    if (uint64_t(Block.GetSize()) < uSize)
    {
        Block.SetSize(uSize, 64);
        Block.Lock();
    }
}

void clDSF::Fit(clAlignedAlloc &Block, uint64_t uSize)
{
    if (uint64_t(Block.GetSize()) != uSize)
    {
        Block.SetSize(uSize, 64);
        Block.Lock();
    }
}

const uint32_t *clDSF::ChannelMap(const char *cpMethod, const char *cpWhat) const
{
    const uint32_t uType = Get32(48);
    if (uType < 1 || uType > 7)
        throw clXDSF(std::string(cpMethod) + cpWhat);
    if (kTypeChannels[uType] != Get32(52))
        throw clXDSF(std::string(cpMethod) + "channel count does not match the channel type");
    return kTypeMaps[uType];
}

void clDSF::Open(clStreamReader *pStream)
{
    try
    {
        Close();
    }
    catch (const clException &e)
    {
        delete pStream;
        throw clXDSF(std::string("clDSF::Open(): ") + e.what(), e.GetErrorCode());
    }
    Stream = pStream;
    try
    {
        ReadHeaders();
    }
    catch (const clException &e)
    {
        throw clXDSF(std::string("clDSF::Open(): ") + e.what(), e.GetErrorCode());
    }
}

void clDSF::ReadHeaders()
{
    try
    {
        uint64_t uFileSize = Stream->GetSize();
        std::memset(Header, 0, sizeof(Header));
        ReadFull(Stream, Header, 28);
        if (Get64(4) != 28)
            throw clXDSF("header chunk size mismatch");
        if (std::memcmp(Header, "DSD ", 4) != 0)
            throw clXDSF("id != 'DSD '");
        if (uFileSize == 0)
            uFileSize = Get64(12);
        else if (uFileSize < Get64(12))
            throw clXDSF("file size mismatch, incomplete file?");

        ReadFull(Stream, Header + 28, 52);
        if (Get64(32) != 52)
            throw clXDSF("format chunk size mismatch");
        if (std::memcmp(Header + 28, "fmt ", 4) != 0)
            throw clXDSF("id != 'fmt '");
        if (Get32(44) != 0)
            throw clXDSF("unsupported data format");
        MSBFirst = (Get32(60) == 8);
        // Without channels there are no block groups.
        if (GetChannels() == 0)
            throw clXDSF("no channels");
        // The format fixes the block size; any other reads as noise.
        if (GetBlockSize() != kBlockSize)
            throw clXDSF("block size " + std::to_string(GetBlockSize()) + ", not " + std::to_string(kBlockSize));
        const std::string strClaim = FormatClaimError(GetSampleRate(), GetChannels());
        if (!strClaim.empty())
            throw clXDSF(strClaim);
        const uint32_t uTypeChannels = TypeChannels(Get32(48));
        if (uTypeChannels != 0 && uTypeChannels != GetChannels())
            throw clXDSF("channel count does not match the channel type");

        ReadFull(Stream, Header + 80, 12);
        if (Get64(84) <= 12)
            throw clXDSF("data chunk size mismatch");
        if (std::memcmp(Header + 80, "data", 4) != 0)
            throw clXDSF("id != 'data'");

        DataStart = Stream->Tell();
        Position = 0;
        uFileSize = std::max(uFileSize, Get64(12));
        Put64(12, uFileSize);

        // Whole block groups only: round up when the file holds the last
        // group, else down.
        const uint64_t uGroup = GroupSize();
        const uint64_t uData = ChunkData();
        if (uData % uGroup != 0)
        {
            const uint64_t uDown = uData - uData % uGroup;
            const bool bUpFits = uDown <= UINT64_MAX - 92 - uGroup && uDown + uGroup + 92 <= uFileSize;
            Put64(84, (bUpFits ? uDown + uGroup : uDown) + 12);
        }

        if (Stream->IsSeekable())
        {
            const uint64_t uMeta = Get64(20);
            if (uMeta != 0)
            {
                if (uMeta < uFileSize)
                    ReadTag(uMeta, uFileSize);
            }
            else if (DataStart + ChunkData() < uFileSize && DataStart + ChunkData() > DataStart)
                ReadTag(DataStart + ChunkData(), uFileSize);
            Stream->Seek(DataStart);
        }
    }
    catch (const std::exception &e)
    {
        clRethrow<clXDSF>("clDSF::ReadHeaders(): ", e);
    }
}

void clDSF::ReadTag(uint64_t uStart, uint64_t uEnd)
{
    const uint64_t uBlock = uEnd - uStart;
    if (uBlock <= 3)
        return;
    uint8_t TagHeader[10] = {};
    uint64_t uGot = 0;
    try
    {
        Stream->Seek(uStart);
        uGot = ReadFull(Stream, TagHeader, std::min<uint64_t>(uBlock, sizeof(TagHeader)));
    }
    catch (const clException &)
    {
        // A stream of unknown size may end before the stated file size: no tag.
        return;
    }
    if (uGot < 3 || std::memcmp(TagHeader, "ID3", 3) != 0)
        return;
    // The tag's own size bounds the read, whatever lies behind it.
    Tag.Clear();
    try
    {
        clID3tag Probe;
        Probe.ParseHeader(TagHeader, uGot);
        Stream->Seek(uStart);
        const std::vector<uint8_t> vecTag = ReadHeld(*Stream, std::min<uint64_t>(uBlock, Probe.GetSize()));
        Tag.Parse(vecTag.data(), vecTag.size());
    }
    catch (const clXID3tag &e)
    {
        // A tag that cannot be read costs the tag, not the audio.
        Tag.Clear();
        Log.Add('#', (std::string("clDSF::ReadHeaders(): tag dropped: ") + e.what()).c_str());
    }
}

void clDSF::Close()
{
    try
    {
        if (File.IsOpen())
        {
            FlushBlock();
            WriteHeaders();
            File.Close();
        }
        DropStream();
    }
    catch (const clException &e)
    {
        clRethrow<clXDSF>("clDSF::Close(): ", e);
    }
    MSBFirst = false;
    DataStart = 0;
    Position = 0;
    std::memset(Header, 0, sizeof(Header));
    Fifo.Reset();
    Tag.Clear();
}

void clDSF::Create(const char *cpFileName, uint32_t uSampleRate, uint32_t uChannels, const clTrackInfo &Track)
{
    try
    {
        Close();
        clContentDSD::Create(cpFileName, uSampleRate, uChannels, Track);
        File.Open(cpFileName, clFileIO::ACCESS_READWRITE, clFileIO::FLAG_CREATE | clFileIO::FLAG_TRUNCATE);
        Put32(56, uSampleRate);
        Put32(52, uChannels);
        Tag.SetFromTrackInfo(TrackInfo);
        WriteHeaders();
    }
    catch (const clException &e)
    {
        throw clXDSF(std::string("clDSF::Create(): ") + e.what(), e.GetErrorCode());
    }
}

void clDSF::WriteHeaders()
{
    try
    {
        File.Seek(clFileIO::SEEKPOINT_BEGIN, 0);
        std::memcpy(Header, "DSD ", 4);
        Put64(4, 28);
        Put64(12, uint64_t(File.Size()));
        File.Write(Header, 28);

        std::memcpy(Header + 28, "fmt ", 4);
        Put64(32, 52);
        Put32(40, 1);
        Put32(44, 0);
        if (Get32(48) == 0)
            Put32(48, TypeForChannels(Get32(52)));
        if (Get32(52) == 0)
            Put32(52, 2);
        if (Get32(56) == 0)
            Put32(56, kDefaultRate);
        Put32(60, MSBFirst ? 8 : 1);
        if (Get32(72) == 0)
            Put32(72, kBlockSize);
        File.Write(Header + 28, 52);

        const uint64_t uGroup = GroupSize();
        std::memcpy(Header + 80, "data", 4);
        Put64(84, 12 + (Position + uGroup - 1) / uGroup * uGroup);
        File.Write(Header + 80, 12);
        DataStart = uint64_t(File.Tell());
        Position = 0;
    }
    catch (const std::exception &e)
    {
        clRethrow<clXDSF>("clDSF::WriteHeaders(): ", e);
    }
}

void clDSF::SetChannelType(int32_t iType)
{
    Put32(48, uint32_t(iType));
}

void clDSF::SetMSBFirst(bool bMSB)
{
    MSBFirst = bMSB;
}

uint64_t clDSF::Read(void *vpBuffer, uint64_t uSize)
{
    const uint64_t uGroup = GroupSize();
    if (!Stream || uGroup == 0)
        throw clXDSF("clDSF::Read(): no file open");
    if (uSize % uGroup != 0)
        throw clXDSF("clDSF::Read(): read size must be multiple of blocksize");
    uint8_t *ucpOut = static_cast<uint8_t *>(vpBuffer);
    try
    {
        Fit(ReadBuffer, uSize);
        uint64_t uWant = uSize;
        if (Position + uSize > ChunkData())
            uWant = ChunkData() - Position;
        if (uWant == 0)
            return 0;
        uint8_t *ucpRaw = static_cast<uint8_t *>(ReadBuffer.GetPtr());
        const uint64_t uBefore = Position;
        const uint64_t uGot = ReadFull(Stream, ucpRaw, uWant);
        Position += uGot;
        if (!MSBFirst)
            ReverseBits(ucpRaw, uGot);
        RearrangeDataIn(ucpOut, ucpRaw, uGot);
        const uint64_t uValid = GetDataSize();
        if (uValid >= Position)
            return uGot;
        if (uBefore > uValid)
            throw clXDSF("clDSF::Read(): sizeRead > sizeReq");
        std::memset(ucpOut + (uValid - uBefore), kSilence, size_t(uSize - (uValid - uBefore)));
        return uValid - uBefore;
    }
    catch (const clXContentDSD &)
    {
        throw;
    }
    catch (const std::bad_alloc &)
    {
        throw;
    }
    catch (const std::exception &e)
    {
        clRethrow<clXDSF>("clDSF::Read(): ", e);
    }
}

void clDSF::RearrangeDataIn(uint8_t *ucpDst, const uint8_t *ucpSrc, uint64_t uSize)
{
    const uint32_t uChannels = GetChannels();
    const uint32_t uBlock = GetBlockSize();
    const uint64_t uGroup = GroupSize();
    if (uSize % uGroup != 0)
        throw clXDSF("clDSF::RearrangeDataIn(): size must be blocksize * channels");
    for (uint64_t uBase = 0; uBase < uSize; uBase += uGroup)
    {
        const uint8_t *ucpGroup = ucpSrc + uBase;
        uint8_t *ucpOut = ucpDst + uBase;
        for (uint32_t c = 0; c < uChannels; c++)
        {
            const uint8_t *ucpBlock = ucpGroup + uint64_t(c) * uBlock;
            for (uint32_t j = 0; j < uBlock; j++)
                ucpOut[uint64_t(j) * uChannels + c] = ucpBlock[j];
        }
    }
}

uint64_t clDSF::Read_5_1(void *vpBuffer, uint64_t uSize)
{
    const uint32_t *upMap = ChannelMap("clDSF::Read_5_1(): ", "unknown channel layout");
    const uint32_t uChannels = GetChannels();
    const uint64_t uFileBytes = uSize / 6 * uChannels;
    Fit(MapBuffer, uFileBytes);
    const uint64_t uGot = Read(MapBuffer.GetPtr(), uFileBytes);
    std::memset(vpBuffer, kSilence, size_t(uSize));
    const uint64_t uFrames = uGot / uChannels;
    SpreadChannels(static_cast<uint8_t *>(vpBuffer), static_cast<const uint8_t *>(MapBuffer.GetPtr()), uFrames, upMap,
                   6, uChannels);
    return uFrames * 6;
}

void clDSF::RearrangeDataOut(uint8_t *ucpDst, const uint8_t *ucpSrc, uint64_t uGroups, uint64_t uPerChannel)
{
    const uint32_t uChannels = GetChannels();
    const uint32_t uBlock = GetBlockSize();
    const uint64_t uGroup = GroupSize();
    for (uint64_t k = 0; k < uGroups; k++)
    {
        const uint64_t uFirst = k * uBlock;
        const uint64_t uBytes = std::min<uint64_t>(uBlock, uPerChannel - uFirst);
        const uint8_t *ucpIn = ucpSrc + uFirst * uChannels;
        for (uint32_t c = 0; c < uChannels; c++)
        {
            uint8_t *ucpBlock = ucpDst + k * uGroup + uint64_t(c) * uBlock;
            for (uint64_t j = 0; j < uBytes; j++)
                ucpBlock[j] = ucpIn[j * uChannels + c];
        }
    }
}

void clDSF::WriteGroups(uint64_t uBytes, uint64_t uGroupBytes, uint64_t uPerChannel)
{
    Grow(ReadBuffer, std::max(uBytes, uGroupBytes));
    Grow(BlockBuffer, uGroupBytes);
    Fifo.Get(static_cast<unsigned char *>(ReadBuffer.GetPtr()), int32_t(uBytes));
    BlockBuffer.Clear();
    uint8_t *ucpBlocks = static_cast<uint8_t *>(BlockBuffer.GetPtr());
    RearrangeDataOut(ucpBlocks, static_cast<const uint8_t *>(ReadBuffer.GetPtr()), uGroupBytes / GroupSize(),
                     uPerChannel);
    if (!MSBFirst)
        ReverseBits(ucpBlocks, uGroupBytes);
    File.Write(ucpBlocks, uGroupBytes);
    Position += uGroupBytes;
    Put64(64, Get64(64) + 8 * uPerChannel);
}

uint64_t clDSF::Write(const void *vpData, uint64_t uSize)
{
    if (!File.IsOpen())
        throw clXDSF("clDSF::Write(): no file open");
    // The FIFO counts in signed 32 bits.
    if (uSize > uint64_t(INT32_MAX) - uint64_t(Fifo.GetCount()))
        throw clXDSF("clDSF::Write(): size overflow");
    const uint64_t uChannels = GetChannels();
    const uint64_t uBlock = GetBlockSize();
    const uint64_t uGroups = (uint64_t(Fifo.GetCount()) + uSize) / uChannels / uBlock;
    Fifo.Put(static_cast<const unsigned char *>(vpData), int32_t(uSize));
    if (uGroups > 0)
    {
        const uint64_t uBytes = uGroups * uBlock * uChannels;
        WriteGroups(uBytes, uBytes, uGroups * uBlock);
    }
    return uSize;
}

uint64_t clDSF::Write_5_1(const void *vpData, uint64_t uSize)
{
    const uint32_t *upMap = ChannelMap("clDSF::Write_5_1(): ", "unknown channel map");
    const uint32_t uChannels = GetChannels();
    const uint64_t uFrames = uSize / 6;
    Grow(MapBuffer, uFrames * uChannels);
    GatherChannels(static_cast<uint8_t *>(MapBuffer.GetPtr()), static_cast<const uint8_t *>(vpData), uFrames, upMap,
                   uChannels, 6);
    return Write(MapBuffer.GetPtr(), uFrames * uChannels);
}

void clDSF::FlushBlock()
{
    const uint64_t uHeld = uint64_t(Fifo.GetCount());
    if (uHeld > 0)
    {
        const uint64_t uChannels = GetChannels();
        const uint64_t uGroup = GroupSize();
        const uint64_t uPerChannel = uHeld / uChannels;
        // A trailing partial frame is dropped; it makes no group of its own.
        const uint64_t uBytes = (uPerChannel * uChannels + uGroup - 1) / uGroup * uGroup;
        if (uBytes > 0)
            WriteGroups(uHeld, uBytes, uPerChannel);
        Fifo.Reset();
    }
    // A record without tag fields gives no tag.
    const uint8_t *ucpTag = Tag.GetFrames().empty() ? nullptr : Tag.GetBuffer();
    uint64_t uTagSize = ucpTag ? uint64_t(std::max<int64_t>(Tag.GetBufferSize(), 0)) : 0;
    if (TrackInfo.uiMetadataSize != 0 && TrackInfo.spMetadata)
    {
        ucpTag = static_cast<const uint8_t *>(TrackInfo.spMetadata.get());
        uTagSize = TrackInfo.uiMetadataSize;
    }
    if (uTagSize != 0 && ucpTag)
    {
        Put64(20, uint64_t(File.Tell()));
        File.Write(ucpTag, uTagSize);
    }
}

void clDSF::Seek(uint64_t uByte, const char *cpMethod)
{
    const uint64_t uGroup = GroupSize();
    if (!Stream || uGroup == 0)
        throw clXDSF(std::string(cpMethod) + "no file open");
    uByte -= uByte % uGroup;
    if (uByte > ChunkData())
        throw clXDSF(std::string(cpMethod) + "newpos > length");
    try
    {
        Stream->Seek(DataStart + uByte);
    }
    catch (const std::bad_alloc &)
    {
        throw;
    }
    catch (const std::exception &e)
    {
        // A data chunk that claims more than the stream holds.
        clRethrow<clXDSF>(cpMethod, e);
    }
    Position = uByte;
}

void clDSF::SeekSample(uint64_t uSample)
{
    Seek(uSample / 8, "clDSF::SeekSample(): ");
}

void clDSF::SeekFrame(uint64_t uFrame)
{
    const uint64_t uChannels = GetChannels();
    const uint64_t uBytes = uFrame / 8;
    // A product past 64 bits lies past any data chunk.
    Seek(uChannels != 0 && uBytes > UINT64_MAX / uChannels ? UINT64_MAX : uBytes * uChannels, "clDSF::SeekFrame(): ");
}
