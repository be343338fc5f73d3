#include "formats/clDSDIFFChunk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "formats/BigEndian.h"
#include "formats/FileClaims.h"

namespace
{

uint64_t GetBE(const uint8_t *ucpBytes, unsigned uCount)
{
    uint64_t uValue = 0;
    for (unsigned i = 0; i < uCount; i++)
        uValue = (uValue << 8) | ucpBytes[i];
    return uValue;
}

// Sums that cannot wrap: a count past 64 bits ends any walk.
uint64_t AddCount(uint64_t uCount, uint64_t uAdd)
{
    return uAdd > UINT64_MAX - uCount ? UINT64_MAX : uCount + uAdd;
}

// Passes over a chunk's body, or what a local stream holds of it; returns
// the bytes passed.
uint64_t SkipBody(clStreamReader *pStream, uint64_t uSize)
{
    return SkipHeld(*pStream, uSize);
}

// Reads the pad byte after an odd size; returns the bytes read.
uint64_t ReadPad(clStreamReader *pStream, uint64_t uSize)
{
    uint8_t ucPad;
    return uSize % 2 != 0 ? clContentDSD::ReadFull(pStream, &ucPad, 1) : 0;
}

void WriteSubHeader(clFileIO &File, const char *cpId, uint64_t uSize)
{
    uint8_t Header[12];
    std::memcpy(Header, cpId, 4);
    PutBE(Header + 4, uSize, 8);
    File.Write(Header, sizeof(Header));
}

// Positions of the speaker ids per channel count 1 to 6; -1: the channel's
// own index.
struct SlotRow
{
    const char *cpId;
    int Slots[6];
};
constexpr SlotRow kSlots[] = {
    {"MLFT", {0, -1, 0, 0, 0, 0}}, {"MRGT", {0, -1, 1, 1, 1, 1}}, {"SLFT", {0, 0, -1, -1, -1, -1}},
    {"SRGT", {0, 1, -1, -1, -1, -1}}, {"C   ", {0, -1, 2, 2, 2, 2}}, {"LFE ", {0, -1, 2, 3, -1, 3}},
    {"LS  ", {0, -1, -1, 2, 3, 4}}, {"RS  ", {0, -1, -1, 3, 4, 5}}};

constexpr struct
{
    const char *cpId;
    uint32_t uSlot;
} kSlots51[] = {{"SLFT", 0}, {"MLFT", 0}, {"SRGT", 1}, {"MRGT", 1}, {"C   ", 2}, {"LFE ", 3}, {"LS  ", 4}, {"RS  ", 5}};

// Ids and loudspeaker configuration written for 2, 4, 5 and 6 channels.
struct Layout
{
    uint32_t uChannels;
    const char *cpIds;
    uint16_t usConfig;
};
constexpr Layout kLayouts[] = {{2, "SLFTSRGT", 0},
                               {4, "MLFTMRGTLS  RS  ", 4},
                               {5, "MLFTMRGTC   LS  RS  ", 3},
                               {6, "MLFTMRGTC   LFE LS  RS  ", 4}};

constexpr const char kCompressionName[] = "not compressed";
constexpr uint8_t kCompressionNameLen = sizeof(kCompressionName) - 1;

}  // namespace

uint64_t clDSDIFFChunk::GetSize() const
{
    return GetBE(RawHeader + 4, 8);
}

void clDSDIFFChunk::SetHeader(const char *cpId, uint64_t uSize)
{
    std::memcpy(ChunkId, cpId, 4);
    ChunkId[4] = 0;
    std::memcpy(RawHeader, cpId, 4);
    PutBE(RawHeader + 4, uSize, 8);
}

void clDSDIFFChunk::SetRawHeader(const uint8_t *ucpHeader)
{
    std::memcpy(RawHeader, ucpHeader, sizeof(RawHeader));
    std::memcpy(ChunkId, ucpHeader, 4);
    ChunkId[4] = 0;
}

bool clDSDIFFChunk::IsId(const char *cpId) const
{
    return std::memcmp(RawHeader, cpId, 4) == 0;
}

void clDSDIFFChunk::Reset()
{
    ChunkPos = 0;
    std::memset(ChunkId, 0, sizeof(ChunkId));
    std::memset(RawHeader, 0, sizeof(RawHeader));
}

void clDSDIFFPropChunk::Reset()
{
    clDSDIFFChunk::Reset();
    ResetValues();
}

void clDSDIFFPropChunk::ResetValues()
{
    std::memset(PropType, 0, sizeof(PropType));
    std::memset(SampleRate, 0, sizeof(SampleRate));
    std::memset(ChannelCount, 0, sizeof(ChannelCount));
    std::memset(CompressionType, 0, sizeof(CompressionType));
    CompressionNameLen = 0;
    std::memset(StartTime, 0, sizeof(StartTime));
    std::memset(SpeakerConfig, 0, sizeof(SpeakerConfig));
    ChannelIds.clear();
    CompressionName.clear();
    ChannelSlots.clear();
    ChannelSlots51.clear();
}

uint32_t clDSDIFFPropChunk::GetSampleRate() const
{
    return uint32_t(GetBE(SampleRate, 4));
}

uint32_t clDSDIFFPropChunk::GetChannels() const
{
    return uint32_t(GetBE(ChannelCount, 2));
}

const char *clDSDIFFPropChunk::GetChannelId(uint32_t uChIdx) const
{
    if (uChIdx >= GetChannels() || uint64_t(uChIdx) * 4 + 4 > ChannelIds.size())
        throw clXDSDIFF("clDSDIFFPropChunk::GetChannelId(): uChIdx >= GetChannels()");
    return ChannelIds.data() + uint64_t(uChIdx) * 4;
}

uint32_t clDSDIFFPropChunk::GetChannelSlot(uint32_t uChIdx, uint32_t uChannels) const
{
    const char *cpId = GetChannelId(uChIdx);
    if (uChannels == 0 || uChannels > 6)
        return uChIdx;
    if (uChannels == 1)
        return 0;
    for (const SlotRow &Row : kSlots)
        if (std::memcmp(cpId, Row.cpId, 4) == 0)
        {
            const int iSlot = Row.Slots[uChannels - 1];
            return iSlot < 0 ? uChIdx : uint32_t(iSlot);
        }
    return uChIdx;
}

uint32_t clDSDIFFPropChunk::GetChannelSlot51(uint32_t uChIdx) const
{
    const char *cpId = GetChannelId(uChIdx);
    for (const auto &Entry : kSlots51)
        if (std::memcmp(cpId, Entry.cpId, 4) == 0)
            return Entry.uSlot;
    return uChIdx;
}

int32_t clDSDIFFPropChunk::GetCompression() const
{
    if (std::memcmp(CompressionType, "DSD ", 4) == 0)
        return 0;
    if (std::memcmp(CompressionType, "DST ", 4) == 0)
        return 1;
    throw clXDSDIFF("clDSDIFFPropChunk::GetCompression(): unknown compression");
}

bool clDSDIFFPropChunk::GetSpeakerConfig() const
{
    if (GetChannels() > 6)
        return false;
    const uint64_t uConfig = GetBE(SpeakerConfig, 2);
    if (uConfig == 0 || uConfig == 3 || uConfig == 4)
    {
        const char *cpId = GetChannelId(0);
        return !(cpId[0] == 'C' && cpId[1] >= '0' && cpId[1] <= '9');
    }
    if (uConfig == kNoSpeakerConfig)
        return false;
    throw clXDSDIFF("clDSDIFFPropChunk::GetSpeakerConfig(): unknown speaker config");
}

void clDSDIFFPropChunk::MakeSlots()
{
    const uint32_t uChannels = GetChannels();
    ChannelSlots.resize(uChannels);
    ChannelSlots51.resize(uChannels);
    for (uint32_t i = 0; i < uChannels; i++)
    {
        ChannelSlots[i] = GetChannelSlot(i, uChannels);
        ChannelSlots51[i] = GetChannelSlot51(i);
    }
}

uint64_t clDSDIFFPropChunk::Read(clStreamReader *pStream)
{
    ResetValues();
    try
    {
        const uint64_t uPropSize = GetSize();
        if (uPropSize < 4)
            throw clXDSDIFF("size mismatch, chunk 'PROP'");
        uint64_t uDone = clContentDSD::ReadFull(pStream, PropType, 4);
        if (std::memcmp(PropType, "SND ", 4) != 0)
            throw clXDSDIFF("type != 'SND '");
        while (uDone < uPropSize)
        {
            uint8_t Header[12];
            if (clContentDSD::ReadFull(pStream, Header, sizeof(Header)) < sizeof(Header))
                break;
            uDone = AddCount(uDone, sizeof(Header));
            const uint64_t uSize = GetBE(Header + 4, 8);
            auto Is = [&Header](const char *cpId) { return std::memcmp(Header, cpId, 4) == 0; };
            if (Is("FS  "))
            {
                if (uSize != 4)
                    throw clXDSDIFF("size mismatch, chunk 'FS  '");
                uDone = AddCount(uDone, clContentDSD::ReadFull(pStream, SampleRate, 4));
            }
            else if (Is("CHNL"))
            {
                if (uSize < 2)
                    throw clXDSDIFF("size mismatch, chunk 'CHNL'");
                std::memset(ChannelCount, 0, sizeof(ChannelCount));
                uDone = AddCount(uDone, clContentDSD::ReadFull(pStream, ChannelCount, 2));
                const uint64_t uIdBytes = uint64_t(GetChannels()) * 4;
                if (uSize - 2 != uIdBytes)
                    throw clXDSDIFF("size mismatch, chunk 'CHNL'");
                ChannelIds.assign(size_t(uIdBytes), 0);
                uDone = AddCount(uDone, clContentDSD::ReadFull(pStream, ChannelIds.data(), uIdBytes));
                MakeSlots();
            }
            else if (Is("CMPR"))
            {
                if (uSize < 2)
                    throw clXDSDIFF("size mismatch, chunk 'CMPR'");
                uint8_t Type[5] = {};
                uDone = AddCount(uDone, clContentDSD::ReadFull(pStream, Type, 5));
                std::memcpy(CompressionType, Type, 4);
                CompressionNameLen = Type[4];
                const uint64_t uLen = CompressionNameLen;
                uint64_t uName = uLen;
                if (uSize > uLen + 5)
                {
                    // A pstring pads an even length to an odd byte count.
                    if (uLen % 2 != 0 || uSize != uLen + 6)
                        throw clXDSDIFF("name size mismatch, chunk 'CMPR'");
                    uName = uLen + 1;
                }
                else if (uSize != uLen + 5)
                    throw clXDSDIFF("name size mismatch, chunk 'CMPR'");
                CompressionName.assign(size_t(uName + 1), 0);
                uDone = AddCount(uDone, clContentDSD::ReadFull(pStream, CompressionName.data(), uName));
                CompressionName[size_t(uLen)] = 0;
            }
            else if (Is("ABSS"))
            {
                if (uSize != 8)
                    throw clXDSDIFF("size mismatch, chunk 'ABSS'");
                uDone = AddCount(uDone, clContentDSD::ReadFull(pStream, StartTime, 8));
            }
            else if (Is("LSCO"))
            {
                if (uSize != 2)
                    throw clXDSDIFF("size mismatch, chunk 'LSCO'");
                uDone = AddCount(uDone, clContentDSD::ReadFull(pStream, SpeakerConfig, 2));
            }
            else
                uDone = AddCount(uDone, SkipBody(pStream, uSize));
            uDone = AddCount(uDone, ReadPad(pStream, uSize));
        }
        return uDone;
    }
    catch (const clException &e)
    {
        clRethrow<clXDSDIFF>("clDSDIFFPropChunk::Read(): ", e);
    }
}

void clDSDIFFPropChunk::Setup(uint32_t uSampleRate, uint32_t uChannels, bool bLayout)
{
    if (uChannels > 0xFFFF)
        throw clXDSDIFF("clDSDIFFPropChunk::Setup(): too many channels");
    ResetValues();
    std::memcpy(PropType, "SND ", 4);
    PutBE(SampleRate, uSampleRate, 4);
    PutBE(ChannelCount, uChannels, 2);
    ChannelIds.assign(size_t(uChannels) * 4, 0);
    uint16_t usConfig = kNoSpeakerConfig;
    const Layout *pLayout = nullptr;
    if (bLayout)
        for (const Layout &l : kLayouts)
            if (l.uChannels == uChannels)
                pLayout = &l;
    if (pLayout)
    {
        std::memcpy(ChannelIds.data(), pLayout->cpIds, size_t(uChannels) * 4);
        usConfig = pLayout->usConfig;
    }
    else
        for (uint32_t i = 0; i < uChannels; i++)
        {
            char Id[16];
            std::snprintf(Id, sizeof(Id), "C%03u", i);
            std::memcpy(ChannelIds.data() + size_t(i) * 4, Id, 4);
        }
    PutBE(SpeakerConfig, usConfig, 2);
    MakeSlots();
    std::memcpy(CompressionType, "DSD ", 4);
    CompressionNameLen = kCompressionNameLen;
    CompressionName.assign(kCompressionName, kCompressionName + kCompressionNameLen);
    SetHeader("PROP", SetupSize());
}

uint64_t clDSDIFFPropChunk::SetupSize() const
{
    const uint64_t uCmpr = CompressionNameLen + 5;
    return 80 + 4 * uint64_t(GetChannels()) + (uCmpr + 1) / 2 * 2;
}

void clDSDIFFPropChunk::Write(clFileIO &File) const
{
    File.Write(RawHeader, sizeof(RawHeader));
    File.Write(PropType, 4);
    WriteSubHeader(File, "FS  ", 4);
    File.Write(SampleRate, 4);
    WriteSubHeader(File, "CHNL", 2 + 4 * uint64_t(GetChannels()));
    File.Write(ChannelCount, 2);
    if (!ChannelIds.empty())
        File.Write(ChannelIds.data(), ChannelIds.size());
    // The name is a pstring: its pad byte to an even length is part of it
    // and counted in the size, as other readers expect.
    const uint64_t uCmpr = CompressionNameLen + 5;
    WriteSubHeader(File, "CMPR", (uCmpr + 1) / 2 * 2);
    File.Write(CompressionType, 4);
    File.Write(&CompressionNameLen, 1);
    File.Write(CompressionName.data(), CompressionNameLen);
    if (uCmpr % 2 != 0)
    {
        const uint8_t ucPad = 0;
        File.Write(&ucPad, 1);
    }
    WriteSubHeader(File, "ABSS", 8);
    File.Write(StartTime, 8);
    WriteSubHeader(File, "LSCO", 2);
    File.Write(SpeakerConfig, 2);
}

uint64_t clDSDIFFDataChunk::Raw(void *vpBuffer, uint64_t uSize)
{
    if (!Stream)
        throw clXDSDIFF("clDSDIFFDataChunk::Raw(): no data");
    try
    {
        const uint64_t uGot = clContentDSD::ReadFull(Stream, vpBuffer, uSize);
        BytesDone += uGot;
        return uGot;
    }
    catch (const std::bad_alloc &)
    {
        throw;
    }
    catch (const std::exception &e)
    {
        clRethrow<clXDSDIFF>("clDSDIFFDataChunk::Raw(): ", e);
    }
}

void clDSDIFFDataChunk::Seek(uint64_t uOffset)
{
    if (!Stream)
        return;
    if (uOffset > GetSize())
        throw clXDSDIFF("clDSDIFFDataChunk::Seek(): newpos > length");
    try
    {
        Stream->Seek(ChunkPos + uOffset);
    }
    catch (const std::bad_alloc &)
    {
        throw;
    }
    catch (const std::exception &e)
    {
        // Sound data that claims more than the stream holds.
        clRethrow<clXDSDIFF>("clDSDIFFDataChunk::Seek(): ", e);
    }
    BytesDone = uOffset;
}

void clDSDIFFDataChunk::Reset()
{
    clDSDIFFChunk::Reset();
    Stream = nullptr;
    BytesDone = 0;
}

void clDSDIFFFormChunk::Reset()
{
    clDSDIFFChunk::Reset();
    std::memset(FormType, 0, sizeof(FormType));
    VersChunk.Reset();
    std::memset(VersChunk.Version, 0, sizeof(VersChunk.Version));
    PropChunk.Reset();
    DataChunk.Reset();
    Tag.Clear();
}

void clDSDIFFFormChunk::Read(clStreamReader *pStream)
{
    try
    {
        Walk(pStream);
    }
    catch (const std::exception &e)
    {
        clRethrow<clXDSDIFF>("clDSDIFFFormChunk::Read(): ", e);
    }
}

uint64_t clDSDIFFFormChunk::ReadTag(clStreamReader *pStream, uint64_t uAvail, bool bChunk)
{
    uint8_t Header[10] = {};
    const uint64_t uHead = std::min<uint64_t>(uAvail, sizeof(Header));
    const uint64_t uGot = clContentDSD::ReadFull(pStream, Header, uHead);
    if (bChunk && uGot < uHead)
        throw clXDSDIFF("read size mismatch, chunk 'ID3 '");
    if (uGot < 3 || std::memcmp(Header, "ID3", 3) != 0)
        return uGot;
    // The tag's own size bounds the read, whatever the chunk or file says,
    // and memory is taken only for bytes the stream holds.
    clID3tag Probe;
    try
    {
        Probe.ParseHeader(Header, uGot);
    }
    catch (const clXID3tag &)
    {
        return uGot;
    }
    const uint64_t uWant = std::max(uGot, std::min<uint64_t>(uAvail, Probe.GetSize())) - uGot;
    if (bChunk && uWant > HeldBytes(*pStream))
        throw clXDSDIFF("read size mismatch, chunk 'ID3 '");
    std::vector<uint8_t> vecTag(Header, Header + uGot);
    const std::vector<uint8_t> vecRest = ReadHeld(*pStream, uWant);
    vecTag.insert(vecTag.end(), vecRest.begin(), vecRest.end());
    const uint64_t uRead = vecTag.size();
    if (bChunk && vecRest.size() < uWant)
        throw clXDSDIFF("read size mismatch, chunk 'ID3 '");
    Tag.Clear();
    try
    {
        Tag.Parse(vecTag.data(), uRead);
    }
    catch (const clXID3tag &)
    {
        // A broken tag leaves what its parse read; the file still opens.
    }
    return uRead;
}

void clDSDIFFFormChunk::Walk(clStreamReader *pStream)
{
    uint8_t Header[12] = {};
    clContentDSD::ReadFull(pStream, Header, sizeof(Header));
    SetRawHeader(Header);
    if (!IsId("FRM8"))
        throw clXDSDIFF("id != 'FRM8'");
    uint64_t uDone = clContentDSD::ReadFull(pStream, FormType, 4);
    if (std::memcmp(FormType, "DSD ", 4) != 0)
        throw clXDSDIFF("type != 'DSD '");
    const bool bRemote = pStream->IsRemote();
    const uint64_t uFormSize = GetSize();
    while (uDone < uFormSize)
    {
        if (clContentDSD::ReadFull(pStream, Header, sizeof(Header)) < sizeof(Header))
            break;
        uDone = AddCount(uDone, sizeof(Header));
        const uint64_t uSize = GetBE(Header + 4, 8);
        auto Is = [&Header](const char *cpId) { return std::memcmp(Header, cpId, 4) == 0; };
        if (Is("FVER"))
        {
            VersChunk.SetRawHeader(Header);
            try
            {
                if (uSize != 4)
                    throw clXDSDIFF("size mismatch, chunk 'FVER'");
                uDone = AddCount(uDone, clContentDSD::ReadFull(pStream, VersChunk.Version, 4));
            }
            catch (const clException &e)
            {
                clRethrow<clXDSDIFF>("clDSDIFFVersChunk::Read(): ", e);
            }
        }
        else if (Is("PROP"))
        {
            PropChunk.SetRawHeader(Header);
            uDone = AddCount(uDone, PropChunk.Read(pStream));
        }
        else if (Is("DSD "))
        {
            DataChunk.SetRawHeader(Header);
            DataChunk.Stream = pStream;
            DataChunk.BytesDone = 0;
            DataChunk.ChunkPos = pStream->Tell();
            // A remote stream stands at the first sound byte: read from here.
            if (bRemote)
                break;
            // Sound data cut short by the end of the file: the part it holds.
            const uint64_t uHeld = HeldBytes(*pStream);
            if (uSize > uHeld)
                DataChunk.SetHeader("DSD ", uHeld);
            uDone = AddCount(uDone, SkipBody(pStream, uSize));
        }
        else if (Is("ID3 "))
        {
            const uint64_t uRead = ReadTag(pStream, uSize, true);
            uDone = AddCount(uDone, uRead);
            if (uSize > uRead)
                uDone = AddCount(uDone, SkipBody(pStream, uSize - uRead));
        }
        else
            uDone = AddCount(uDone, SkipBody(pStream, uSize));
        uDone = AddCount(uDone, ReadPad(pStream, uSize));
    }
    if (!bRemote)
    {
        const uint64_t uPos = pStream->Tell();
        const uint64_t uSize = pStream->GetSize();
        if (uPos < uSize)
            ReadTag(pStream, uSize - uPos, false);
    }
    if (PropChunk.GetChannels() == 0)
        throw clXDSDIFF("no channels, chunk 'CHNL'");
    const std::string strClaim = FormatClaimError(PropChunk.GetSampleRate(), PropChunk.GetChannels());
    if (!strClaim.empty())
        throw clXDSDIFF(strClaim);
}
