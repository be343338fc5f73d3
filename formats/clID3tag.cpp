#include "formats/clID3tag.h"

#include <cstring>

clID3tag::clID3tag()
{
    Clear();
}

void clID3tag::Clear()
{
    clID3base::Clear();
    std::memset(Magic, 0, sizeof(Magic));
    usVersion = 0;
    ucFlags = 0;
    uiTagSize = 0;
    uiExtSize = 0;
    ucExtFlagBytes = 0;
    ucExtFlags = 0;
    uiCRC = 0;
    ucRestrictions = 0;
    std::memset(FooterMagic, 0, sizeof(FooterMagic));
    usFooterVersion = 0;
    ucFooterFlags = 0;
    uiFooterSize = 0;
    Frames.clear();
    vecBuffer.clear();
}

uint32_t clID3tag::GetSize() const
{
    return uiTagSize + ((ucFlags & 0x10) ? 20 : 10);
}

void clID3tag::ReadHeader(const uint8_t *ucpData, uint64_t sizeLength)
{
    Clear();
    if (sizeLength != 0)
        vecBuffer.assign(ucpData, ucpData + sizeLength);
    ucpCursor = vecBuffer.data();
    uiRemaining = sizeLength;
    ReadBytes(Magic, 3);
    if (std::memcmp(Magic, "ID3", 3) != 0)
        throw clXID3tag("clID3tag::Parse(): not an ID3v2 tag");
    usVersion = ReadWord();
    if (usVersion > 0x0400)
        return;
    ucFlags = ReadByte();
    uiTagSize = ReadSS4();
}

void clID3tag::ParseHeader(const uint8_t *ucpData, uint64_t sizeLength)
{
    ReadHeader(ucpData, sizeLength);
}

void clID3tag::Parse(const uint8_t *ucpData, uint64_t sizeLength)
{
    ReadHeader(ucpData, sizeLength);
    if (usVersion > 0x0400 || (ucFlags & 0x80))
        return;
    // Unsigned as intended: a footer tag under 20 bytes wraps past this test
    // and the footer step reports it.
    const uint64_t uiRoom = sizeLength - ((ucFlags & 0x10) ? 20 : 10);
    if (uiTagSize > uiRoom)
        throw clXID3tag("clID3tag::Parse(): incomplete data");
    const int iMajor = usVersion >> 8;
    if (ucFlags & 0x40)
    {
        if (iMajor == 3)
            ReadExtendedHeader3();
        else
            ReadExtendedHeader();
    }
    ReadFrames(iMajor);
    if (ucFlags & 0x10)
        ReadFooter();
}

void clID3tag::ReadExtendedHeader()
{
    uiExtSize = ReadSS4();
    ucExtFlagBytes = ReadByte();
    ucExtFlags = ReadByte();
    if (uiExtSize < 6 || ucExtFlagBytes != 1)
        throw clXID3tag("clID3tag::Parse(): invalid extended header");
    if (ucExtFlags & 0x40)
        if (ReadByte() != 0)
            throw clXID3tag("clID3tag::Parse(): update size != 0");
    if (ucExtFlags & 0x20)
    {
        if (ReadByte() != 5)
            throw clXID3tag("clID3tag::Parse(): CRC32 size != 5");
        uiCRC = ReadSS5();
    }
    if (ucExtFlags & 0x10)
    {
        if (ReadByte() != 1)
            throw clXID3tag("clID3tag::Parse(): restrictions size != 1");
        ucRestrictions = ReadByte();
    }
}

// The ID3v2.3 form: a plain 32-bit size not counting itself (6 or 10), two
// flag bytes (0x80 of the first: CRC present), the padding size and the
// optional CRC; whatever the size covers beyond that is skipped.
void clID3tag::ReadExtendedHeader3()
{
    uiExtSize = ReadDWord();
    if (uiExtSize < 6 || uiExtSize > uiRemaining)
        throw clXID3tag("clID3tag::Parse(): invalid extended header");
    const uint16_t usExtFlags = ReadWord();
    ucExtFlagBytes = 2;
    ucExtFlags = uint8_t(usExtFlags >> 8);
    ReadDWord();  // padding size
    uint64_t uiRead = 6;
    if ((usExtFlags & 0x8000) && uiExtSize >= 10)
    {
        uiCRC = ReadDWord();
        uiRead += 4;
    }
    const uint64_t uiSkip = uiExtSize - uiRead;
    ucpCursor += uiSkip;
    uiRemaining -= uiSkip;
}

void clID3tag::ReadFrames(int iMajor)
{
    if (iMajor < 2 || iMajor > 4)
        return;
    const uint64_t uiHeader = iMajor == 2 ? 6 : 10;
    const size_t sizeZeros = iMajor == 2 ? 3 : 4;
    static const uint8_t Zeros[4] = {};
    while (uiRemaining >= uiHeader)
    {
        if (std::memcmp(ucpCursor, "3DI", 3) == 0 || std::memcmp(ucpCursor, Zeros, sizeZeros) == 0)
            break;
        std::unique_ptr<clID3frame> pFrame;
        if (iMajor == 4)
            pFrame = std::make_unique<clID3frame>(ucpCursor, uiRemaining);
        else if (iMajor == 3)
            pFrame = std::make_unique<clID3frame3>(ucpCursor, uiRemaining);
        else
            pFrame = std::make_unique<clID3frame2>(ucpCursor, uiRemaining);
        clString strKey = pFrame->GetId();
        if (iMajor != 2 && strKey.Equals("TXXX"))
            strKey = pFrame->GetDescription();
        Frames.emplace(strKey, std::move(pFrame));
    }
}

void clID3tag::ReadFooter()
{
    if (uiRemaining < 10)
        throw clXID3tag("clID3tag::Parse(): no footer, incomplete data");
    if (uiRemaining > 10)
    {
        ucpCursor += uiRemaining - 10;
        uiRemaining = 10;
    }
    ReadBytes(FooterMagic, 3);
    if (std::memcmp(FooterMagic, "3DI", 3) != 0)
        throw clXID3tag("clID3tag::Parse(): invalid footer");
    usFooterVersion = ReadWord();
    ucFooterFlags = ReadByte();
    uiFooterSize = ReadSS4();
}

void clID3tag::Serialize()
{
    vecBuffer.clear();
    std::vector<uint8_t> vecFrames;
    for (auto &Entry : Frames)
        Entry.second->Serialize(vecFrames);
    std::memcpy(Magic, "ID3", 3);
    usVersion = 0x0400;
    ucFlags = 0x10;
    uiTagSize = uint32_t(vecFrames.size());
    std::memcpy(FooterMagic, "3DI", 3);
    usFooterVersion = usVersion;
    ucFooterFlags = ucFlags;
    uiFooterSize = uiTagSize;
    auto AppendHeader = [&](const char *cpMagic) {
        AppendBytes(vecBuffer, cpMagic, 3);
        vecBuffer.push_back(0x04);
        vecBuffer.push_back(0x00);
        vecBuffer.push_back(0x10);
        Int2SS(vecBuffer, uiTagSize, 4);
    };
    vecBuffer.reserve(vecFrames.size() + 20);
    AppendHeader("ID3");
    AppendBytes(vecBuffer, vecFrames.data(), vecFrames.size());
    AppendHeader("3DI");
}

const uint8_t *clID3tag::GetBuffer() const
{
    return vecBuffer.empty() ? nullptr : vecBuffer.data();
}

int64_t clID3tag::GetBufferSize() const
{
    return int64_t(vecBuffer.size());
}
