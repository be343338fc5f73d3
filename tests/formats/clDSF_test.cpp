/*
 * Writes DSF files with clDSF, compares their bytes at fixed offsets, and reads files back as
 * interleaved bytes, one per channel in turn. The headers fill the first 92 bytes; after them come
 * block groups of 4096 bytes per channel, then an optional ID3 tag. A write runs Create, any
 * settings, Write, then Close or the destructor, which stores the last group and final sizes. A
 * read runs Open, then reads whose size is a whole number of groups, with seeks that land on group
 * starts. Broken headers come from a DSFImage with single fields changed before it is built.
 */
#include "formats/clDSF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "net/stream/clStreamReaderFile.h"
#include "tests/formats/DSFBytes.h"
#include "tests/formats/LogCapture.h"

namespace dsf_test
{

using namespace dsdtest;

namespace
{

// A record with a title and nothing else, so that the tag written from it can be compared byte for
// byte with TitleTag of the same text.
clTrackInfo Titled(const char *cpTitle)
{
    clTrackInfo Track;
    Track.spTitle = MakeSharedText(cpTitle);
    return Track;
}





}  // namespace

// Stereo, 10000 bytes per channel: three block groups, the last one filled up.
TEST(clDSF, StereoTenThousandBytesLayoutAndReadBack)
{
    TempDir Dir;
    const std::string strPath = Dir.Path("a.dsf");
    const Bytes Data = Signal(20000);
    WriteDSD<clDSF>(strPath, 2, Data, Titled("Ten"));
    const Bytes File = ReadBytes(strPath);
    const Bytes Tag = TitleTag("Ten");
    // 20000 bytes need three groups of 8192, so the sample area is 24576 bytes. The tag follows it
    // directly, at 92 + 24576 = 24668, which is also the offset stored at byte 20.
    ASSERT_EQ(File.size(), 92 + 24576 + Tag.size());
    EXPECT_EQ(LE(File, 4, 8), 28u);
    EXPECT_EQ(LE(File, 12, 8), File.size());
    EXPECT_EQ(LE(File, 20, 8), 24668u);
    EXPECT_EQ(LE(File, 40, 4), 1u);    // version
    EXPECT_EQ(LE(File, 48, 4), 2u);    // stereo
    // This is the channel count, while byte 48 above holds the channel type. Both are 2 for
    // stereo, but they part for larger layouts: five channels have type 6.
    EXPECT_EQ(LE(File, 52, 4), 2u);
    EXPECT_EQ(LE(File, 56, 4), 2822400u);
    EXPECT_EQ(LE(File, 60, 4), 1u);    // least significant bit first
    // The length is counted per channel and in bits: 10000 bytes times 8. It leaves out the
    // filling of the last group, so a reader can tell where the sound ends.
    EXPECT_EQ(LE(File, 64, 8), 80000u);
    EXPECT_EQ(LE(File, 72, 4), 4096u);
    // The data chunk's size includes its own 12 header bytes: 12 + 24576. Unlike the sample count,
    // it covers the filling too.
    EXPECT_EQ(LE(File, 84, 8), 24588u);
    EXPECT_EQ(Bytes(File.begin() + 24668, File.end()), Tag);
    // Channel c's byte t sits in group t / 4096, bit-reversed.
    for (uint64_t t = 0; t < 10000; t++)
        for (uint64_t c = 0; c < 2; c++)
            ASSERT_EQ(File[92 + (t / 4096) * 8192 + c * 4096 + t % 4096], Reversed(Data[t * 2 + c])) << t;
    // The third group starts at byte 8192 of each channel, so 10000 - 8192 = 1808 bytes are sound
    // and the rest of each block is zero in the file.
    for (uint64_t c = 0; c < 2; c++)
        for (uint64_t j = 1808; j < 4096; j++)
            ASSERT_EQ(File[92 + 16384 + c * 4096 + j], 0) << j;

    clDSF dsf;
    dsf.Open(new clStreamReaderFile(strPath.c_str(), false));
    EXPECT_EQ(dsf.GetDataSize(), 20000u);
    EXPECT_EQ(dsf.GetFrameCount(), 80000u);
    EXPECT_EQ(dsf.GetSampleCount(), 160000u);
    EXPECT_STREQ(dsf.GetTag()->GetTitle().c_str(), "Ten");
    Bytes Back(24576, 0);
    // The return value counts sound only, yet the whole buffer is filled: the 24576 - 20000 = 4576
    // bytes after the end become 0xAA, not the file's zeros. The position still moves by whole
    // groups.
    EXPECT_EQ(dsf.Read(Back.data(), Back.size()), 20000u);
    EXPECT_EQ(Bytes(Back.begin(), Back.begin() + 20000), Data);
    EXPECT_EQ(Bytes(Back.begin() + 20000, Back.end()), Bytes(4576, 0xAA));
    EXPECT_EQ(dsf.GetPosition(), 24576u);
    EXPECT_EQ(dsf.Read(Back.data(), 8192), 0u);

    // Frame 80000 is byte 10000 of each channel, and 10000 / 4096 gives group 2, so the seek goes
    // down to 2 * 8192 = 16384. The read there returns the last 3616 bytes of sound.
    dsf.SeekFrame(80000);
    EXPECT_EQ(dsf.GetPosition(), 16384u);
    Bytes Last(8192);
    EXPECT_EQ(dsf.Read(Last.data(), Last.size()), 20000u - 16384u);
    EXPECT_EQ(Bytes(Last.begin(), Last.begin() + 3616), Bytes(Data.begin() + 16384, Data.end()));
    // 98304 / 8 = 12288 is the start of a fourth group, exactly the end of the data. Seeking to
    // the end is allowed; a read there returns 0 and leaves the buffer as it was.
    dsf.SeekFrame(98304);
    EXPECT_EQ(dsf.GetPosition(), 24576u);
    Last.assign(8192, 7);
    EXPECT_EQ(dsf.Read(Last.data(), Last.size()), 0u);
    EXPECT_EQ(Last, Bytes(8192, 7));
    dsf.SeekSample(8 * 8191);  // byte 8191 over both channels: group 0
    EXPECT_EQ(dsf.GetPosition(), 0u);
    try
    {
        // Byte 25000 of each channel lies in group 6, at position 49152, beyond the 24576 bytes of
        // data.
        dsf.SeekFrame(200000);
        FAIL();
    }
    catch (const clXDSF &e)
    {
        EXPECT_STREQ(e.what(), "clDSF::SeekFrame(): newpos > length");
    }
    // SeekSample counts over all channels: 24577 + 8192 = 32769 bytes fall in group 4, at 32768.
    // With 24577 bytes alone the rounding would end at 24576, which is still allowed.
    EXPECT_THROW(dsf.SeekSample(8 * 24577 + 8 * 8192), clXDSF);
}

TEST(clDSF, RoundTripOneToSixChannels)
{
    TempDir Dir;
    // The lengths sit around block borders: 4097 spills one byte into a second block, 8191 is one
    // short of two, 4096 fits exactly and 12289 starts a fourth.
    const struct
    {
        uint32_t uChannels;
        uint64_t uPerChannel;
        uint64_t uPiece;
        uint32_t uType;
    } Cases[] = {{1, 1, 0, 1},        {1, 4097, 1000, 1},  {2, 8191, 4096, 2}, {3, 5000, 7, 3},
                 {4, 12289, 9000, 4}, {5, 300, 0, 6},      {6, 4096, 6, 7},    {6, 9000, 50001, 7}};
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.uChannels);
        SCOPED_TRACE(c.uPerChannel);
        const std::string strPath = Dir.Path("r.dsf");
        const Bytes Data = Signal(c.uChannels * c.uPerChannel, c.uChannels);
        WriteDSD<clDSF>(strPath, c.uChannels, Data, clTrackInfo(), c.uPiece);
        const Bytes File = ReadBytes(strPath);
        const uint64_t uGroup = 4096ull * c.uChannels;
        // Rounds the sound up to whole groups. One channel of 4097 bytes gives (4097 + 4095) /
        // 4096 * 4096 = 8192, so the file has 8284 bytes.
        EXPECT_EQ(File.size(), 92 + (Data.size() + uGroup - 1) / uGroup * uGroup);
        // Without SetChannelType the type follows from the channel count: one to four channels
        // give the same number, five give 6 and six give 7. Type 5, the other four-channel layout,
        // has to be asked for.
        EXPECT_EQ(LE(File, 48, 4), c.uType);
        EXPECT_EQ(LE(File, 20, 8), 0u);  // no tag
        clDSF dsf;
        dsf.Open(Memory(File, false, true, true, 777));  // short reads
        EXPECT_EQ(dsf.GetChannels(), c.uChannels);
        EXPECT_EQ(dsf.GetFrameCount(), 8 * c.uPerChannel);
        EXPECT_EQ(ReadAll(dsf, uint64_t(dsf.GetBlockSize()) * dsf.GetChannels()), Data);
    }
}

TEST(clDSF, FiveOneFramesForEveryChannelType)
{
    TempDir Dir;
    // Slots maps a stored channel to its place in a six-byte 5.1 frame. For type 4, channel 2
    // comes from place 4, for type 5 from place 2, although both store four channels.
    const struct
    {
        uint32_t uChannels;
        int32_t iType;
        std::vector<int> Slots;
    } Cases[] = {{1, 1, {0}},          {2, 2, {0, 1}},       {3, 3, {0, 1, 2}},          {4, 4, {0, 1, 4, 5}},
                 {4, 5, {0, 1, 2, 3}}, {5, 6, {0, 1, 2, 4, 5}}, {6, 7, {0, 1, 2, 3, 4, 5}}};
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.iType);
        const std::string strPath = Dir.Path("m.dsf");
        const uint64_t uFrames = 5000;
        const Bytes Frames = Signal(6 * uFrames, uint32_t(c.iType));
        {
            clDSF dsf;
            dsf.Create(strPath.c_str(), 5644800, c.uChannels, clTrackInfo());
            // Must come before the first write, since the type decides which places of each frame
            // are kept.
            dsf.SetChannelType(c.iType);
            // The result counts the bytes kept, not those passed in: for stereo 30000 bytes go in
            // and 10000 are reported.
            EXPECT_EQ(dsf.Write_5_1(Frames.data(), Frames.size()), uFrames * c.uChannels);
        }  // the destructor finishes the file
        const Bytes File = ReadBytes(strPath);
        EXPECT_EQ(LE(File, 48, 4), uint64_t(c.iType));
        EXPECT_EQ(LE(File, 56, 4), 5644800u);
        clDSF dsf;
        dsf.Open(new clStreamReaderFile(strPath.c_str(), false));
        Bytes Plain = ReadAll(dsf, uint64_t(dsf.GetBlockSize()) * dsf.GetChannels());
        ASSERT_EQ(Plain.size(), uFrames * c.uChannels);
        for (uint64_t j = 0; j < uFrames; j++)
            for (uint32_t i = 0; i < c.uChannels; i++)
                ASSERT_EQ(Plain[j * c.uChannels + i], Frames[j * 6 + size_t(c.Slots[i])]);
        // The plain read above ran to the end, so the stream has to go back before the same sound
        // is read in 5.1 form.
        dsf.SeekFrame(0);
        Bytes Wide(6 * 4096, 0);
        // One group holds 4096 frames whatever the channel count, and each widens to six bytes.
        // Here the return value counts widened bytes, so it is 24576 even for mono.
        EXPECT_EQ(dsf.Read_5_1(Wide.data(), Wide.size()), Wide.size());
        for (uint64_t j = 0; j < 4096; j++)
            for (int p = 0; p < 6; p++)
            {
                // Places the file has no channel for get 0xAA, the same byte Read puts after the
                // end of the sound.
                const bool bHeld = std::find(c.Slots.begin(), c.Slots.end(), p) != c.Slots.end();
                ASSERT_EQ(Wide[j * 6 + size_t(p)], bHeld ? Frames[j * 6 + size_t(p)] : 0xAA) << j << " " << p;
            }
    }
}

TEST(clDSF, EmptyAndSmallWrites)
{
    TempDir Dir;
    const std::string strPath = Dir.Path("e.dsf");
    const Bytes Tag = TitleTag("Empty");
    WriteDSD<clDSF>(strPath, 2, Bytes(), Titled("Empty"));
    Bytes File = ReadBytes(strPath);
    ASSERT_EQ(File.size(), 92 + Tag.size());
    // No sound means no group at all: the chunk is its 12 header bytes and the tag starts right at
    // 92.
    EXPECT_EQ(LE(File, 84, 8), 12u);
    EXPECT_EQ(LE(File, 64, 8), 0u);
    EXPECT_EQ(LE(File, 20, 8), 92u);
    EXPECT_EQ(Bytes(File.begin() + 92, File.end()), Tag);

    // Short of a block group nothing reaches the file before Close; the
    // header says size 0 until then.
    clDSF dsf;
    dsf.Create(strPath.c_str(), 0, 0, clTrackInfo());
    const Bytes Data = Signal(8190);
    // Write reports all 8190 bytes as taken although they are two short of a group and still wait
    // in memory.
    EXPECT_EQ(dsf.Write(Data.data(), Data.size()), Data.size());
    File = ReadBytes(strPath);
    ASSERT_EQ(File.size(), 92u);
    EXPECT_EQ(LE(File, 12, 8), 0u);
    EXPECT_EQ(LE(File, 52, 4), 2u);        // 0 channels become stereo
    EXPECT_EQ(LE(File, 56, 4), 2822400u);  // and rate 0 the base rate
    EXPECT_EQ(LE(File, 84, 8), 12u);
    dsf.Close();
    File = ReadBytes(strPath);
    EXPECT_EQ(File.size(), 92u + 8192u);
    // Close fills the group up to 8192 bytes, but the count stays at the real 8190 / 2 = 4095
    // bytes per channel.
    EXPECT_EQ(LE(File, 64, 8), 8u * 4095u);
    EXPECT_THROW(dsf.Write(Data.data(), 2), clXDSF);  // closed
}

TEST(clDSF, MostSignificantBitFirst)
{
    TempDir Dir;
    const std::string strPath = Dir.Path("msb.dsf");
    const Bytes Data = Signal(2 * 4096);
    {
        clDSF dsf;
        dsf.Create(strPath.c_str(), 2822400, 2, clTrackInfo());
        // Has to precede Write: with this order the bytes go to the file as they are, where the
        // default reverses the bits of each one.
        dsf.SetMSBFirst(true);
        dsf.Write(Data.data(), Data.size());
    }
    const Bytes File = ReadBytes(strPath);
    EXPECT_EQ(LE(File, 60, 4), 8u);
    EXPECT_EQ(File[92], Data[0]);
    EXPECT_EQ(File[92 + 4096], Data[1]);
    clDSF dsf;
    dsf.Open(Memory(File));
    EXPECT_EQ(ReadAll(dsf, uint64_t(dsf.GetBlockSize()) * dsf.GetChannels()), Data);
    // Any value but 8 reads as least significant bit first.
    DSFImage Image;
    Image.uBits = 4;
    // Eight samples are one byte per channel, so the read below returns 2 although a whole group
    // of 8192 is stored. The first byte, 0x01, comes back reversed as 0x80.
    Image.uSamples = 8;
    Image.Data = Bytes(8192, 0);
    Image.Data[0] = 0x01;
    dsf.Open(Memory(Image.Build()));
    Bytes Back(8192);
    EXPECT_EQ(dsf.Read(Back.data(), Back.size()), 2u);
    EXPECT_EQ(Back[0], 0x80);
}

TEST(clDSF, HeaderErrors)
{
    const struct
    {
        const char *cpWhat;
        // A plain function pointer is enough because the lambdas capture nothing. Each one spoils
        // a fresh image, so no case sees the changes of another.
        void (*pMutate)(DSFImage &);
    } Cases[] = {
        {"header chunk size mismatch", [](DSFImage &i) { i.uHeaderSize = 29; }},
        {"id != 'DSD '", [](DSFImage &i) { i.strId = "DSF "; }},
        {"file size mismatch, incomplete file?", [](DSFImage &i) { i.uTotal = 100000; }},
        {"format chunk size mismatch", [](DSFImage &i) { i.uFmtSize = 48; }},
        {"id != 'fmt '", [](DSFImage &i) { i.strFmt = "FMT "; }},
        {"unsupported data format", [](DSFImage &i) { i.uFormat = 1; }},
        {"data chunk size mismatch", [](DSFImage &i) { i.uChunk = 12; }},
        {"id != 'data'", [](DSFImage &i) { i.strData = "DATA"; }},
        {"no channels", [](DSFImage &i) { i.uChannels = 0; }},
        {"block size 0, not 4096", [](DSFImage &i) { i.uBlock = 0; }},
        {"channel count does not match the channel type", [](DSFImage &i) { i.uType = 1; i.uChannels = 5; }},
        // Claims the engine cannot size buffers for.
        {"too many channels: 129", [](DSFImage &i) { i.uType = 0; i.uChannels = 129; }},
        {"sample rate 0", [](DSFImage &i) { i.uRate = 0; }},
        {"sample rate too high: 100000001", [](DSFImage &i) { i.uRate = 100000001; }},
        // The format's block size only: others read as noise.
        {"block size 1048577, not 4096", [](DSFImage &i) { i.uBlock = (1u << 20) + 1; }},
        {"block size 8192, not 4096", [](DSFImage &i) { i.uBlock = 8192; }},
        {"block size 2048, not 4096", [](DSFImage &i) { i.uBlock = 2048; }},
        {"block size 4097, not 4096", [](DSFImage &i) { i.uBlock = 4097; }},
    };
    for (const auto &c : Cases)
    {
        DSFImage Image;
        // A valid starting point: one full stereo group, with a sample count that matches it. The
        // error then comes from the mutation alone.
        Image.Data = Bytes(8192, 0x55);
        Image.uSamples = 8 * 4096;
        c.pMutate(Image);
        EXPECT_EQ(OpenError<clDSF>(Image.Build()), std::string("clDSF::Open(): clDSF::ReadHeaders(): ") + c.cpWhat);
    }
    // Too short for the stated size is fine when the stream does not know
    // its size: the header's total is trusted.
    DSFImage Image;
    Image.Data = Bytes(8192, 0x55);
    Image.uTotal = 100000;
    EXPECT_EQ(OpenError<clDSF>(Image.Build(), false), "");
    // Its data chunk may then claim more than there is: seeking there fails
    // in the container's family.
    {
        DSFImage Long = Image;
        // Claims three groups, 24576 bytes, while the image holds one. The seek below aims at byte
        // 8192 of each channel, position 16384: inside the claim, so the length check lets it
        // pass, but past the real end.
        Long.uChunk = 12 + 3 * 8192;
        clDSF dsf;
        dsf.Open(Memory(Long.Build(), false, true, false));
        EXPECT_THROW(dsf.SeekFrame(8 * 8192), clXDSF);
    }
    // An unknown channel type opens; only the 5.1 calls refuse it.
    Image.uTotal = 0;
    Image.uType = 9;
    Image.uSamples = 8;
    clDSF dsf;
    dsf.Open(Memory(Image.Build()));
    Bytes Wide(6 * 4096);
    try
    {
        dsf.Read_5_1(Wide.data(), Wide.size());
        FAIL();
    }
    catch (const clXDSF &e)
    {
        EXPECT_STREQ(e.what(), "clDSF::Read_5_1(): unknown channel layout");
    }
    // A read that is not whole block groups fails before touching the stream.
    try
    {
        // 4096 bytes are one channel's block, half of a stereo group. Accepting them would leave
        // the position inside a group.
        dsf.Read(Wide.data(), 4096);
        FAIL();
    }
    catch (const clXDSF &e)
    {
        EXPECT_STREQ(e.what(), "clDSF::Read(): read size must be multiple of blocksize");
    }
    EXPECT_EQ(dsf.GetPosition(), 0u);
}

TEST(clDSF, PartialLastGroupRoundsUpOrDown)
{
    // 12 + 8192 + 100: up when the file holds the whole last group, else down.
    for (const bool bLong : {true, false})
    {
        DSFImage Image;
        Image.Data = Bytes(8192 + (bLong ? 8192 : 100), 0);
        Image.uChunk = 12 + 8192 + 100;
        // The sample count covers two full groups, so it does not limit the read. How much comes
        // back depends on how the 100 extra bytes of the chunk are rounded.
        Image.uSamples = 8 * 8192;
        clDSF dsf;
        dsf.Open(Memory(Image.Build()));
        Bytes Back(8192 * 3);
        EXPECT_EQ(dsf.Read(Back.data(), Back.size()), bLong ? 16384u : 8192u);
    }
}

TEST(clDSF, FindsTheTag)
{
    const Bytes Tag = TitleTag("Found");
    // The tag is looked for at the stated offset, or after the data when that is 0. Where no
    // usable tag is found the title is empty, and the sound must still be complete.
    const struct
    {
        const char *cpCase;
        uint64_t uMeta;
        Bytes Tail;
        bool bSeekable;
        bool bFound;
    } Cases[] = {
        {"offset", 92 + 8192, Tag, true, true},
        {"offset 0, tag after data", 0, Tag, true, true},
        {"non-seekable stream", 92 + 8192, Tag, false, false},
        {"offset past the end", 1u << 30, Tag, true, false},
        {"no ID3 there", 92 + 8192, Cat({Str("JUNKJUNK"), Tag}), true, false},
        {"3 bytes only", 0, Str("ID3"), true, false},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpCase);
        DSFImage Image;
        Image.Data = Signal(8192);
        Image.uSamples = 8 * 4096;
        Image.uMeta = c.uMeta;
        Image.Tail = c.Tail;
        clDSF dsf;
        dsf.Open(Memory(Image.Build(), false, c.bSeekable));
        EXPECT_STREQ(dsf.GetTag()->GetTitle().c_str(), c.bFound ? "Found" : "");
        // The stream stands at the first sample byte.
        EXPECT_EQ(ReadAll(dsf, uint64_t(dsf.GetBlockSize()) * dsf.GetChannels()).size(), 8192u);
    }
    // A tag whose header claims more than the file holds reads what is
    // there; as it cannot be parsed it is dropped with a log line, and the
    // audio plays.
    DSFImage Image;
    Image.Data = Signal(8192);
    Image.uSamples = 8 * 4096;
    Image.Tail = Bytes(Tag.begin(), Tag.end() - 5);
    // Set up before Open, because the line about the dropped tag is logged while the headers are
    // read.
    formatlog::LogCapture Capture;
    clDSF dsf;
    dsf.Open(Memory(Image.Build()));
    EXPECT_STREQ(dsf.GetTag()->GetTitle().c_str(), "");
    EXPECT_EQ(dsf.GetTag()->GetBufferSize(), 0);
    ASSERT_EQ(Capture.vecLines.size(), 1u);
    EXPECT_EQ(Capture.vecLines[0].rfind("#clDSF::ReadHeaders(): tag dropped: clID3", 0), 0u) << Capture.vecLines[0];
    EXPECT_EQ(ReadAll(dsf, uint64_t(dsf.GetBlockSize()) * dsf.GetChannels()).size(), 8192u);
}

TEST(clDSF, CloseReleasesTheStreamAndClearsTheState)
{
    DSFImage Image;
    Image.Data = Signal(8192);
    Image.uSamples = 8 * 4096;
    Image.Tail = TitleTag("T");
    // The pointer is kept to look at the stream while the file is open; after Close the test does
    // not touch it again.
    auto *pStream = Memory(Image.Build());
    clDSF dsf;
    dsf.Open(pStream);
    EXPECT_FALSE(pStream->bStopped);
    clID3tag *pTag = dsf.GetTag();
    dsf.Close();
    dsf.Close();
    // The tag object stays the same through Close and is only emptied, so a pointer fetched
    // earlier remains usable.
    EXPECT_EQ(dsf.GetTag(), pTag);
    EXPECT_EQ(pTag->GetBufferSize(), 0);
    EXPECT_EQ(dsf.GetChannels(), 0u);
    EXPECT_EQ(dsf.GetFrameCount(), 0u);
    Bytes Back(8192);
    EXPECT_THROW(dsf.Read(Back.data(), Back.size()), clXDSF);
    EXPECT_THROW(dsf.SeekFrame(0), clXDSF);
}

TEST(clDSF, RawMetadataIsWrittenUnchanged)
{
    TempDir Dir;
    const std::string strPath = Dir.Path("raw.dsf");
    const Bytes Raw = TitleTag("Source tag");
    clTrackInfo Track = Titled("Record");
    // Raw metadata takes the place of a tag built from the fields: the file ends in these exact
    // bytes and the title read back is "Source tag", not "Record".
    Track.spMetadata = MakeSharedBytes(Raw.data(), Raw.size());
    Track.uiMetadataSize = Raw.size();
    WriteDSD<clDSF>(strPath, 2, Signal(100), Track);
    const Bytes File = ReadBytes(strPath);
    EXPECT_EQ(Bytes(File.end() - long(Raw.size()), File.end()), Raw);
    clDSF dsf;
    dsf.Open(new clStreamReaderFile(strPath.c_str(), false));
    EXPECT_STREQ(dsf.GetTag()->GetTitle().c_str(), "Source tag");
}

TEST(clDSF, CreateFailureNamesTheFile)
{
    clDSF dsf;
    try
    {
        dsf.Create("/nonexistent-dir/x.dsf", 2822400, 2, clTrackInfo());
        FAIL();
    }
    catch (const clXDSF &e)
    {
        // The message keeps the whole chain, the outer call first and the file error after it.
        // Only the start is compared, as the rest depends on the system.
        EXPECT_EQ(std::string(e.what()).rfind("clDSF::Create(): clFileIO::Open(): ", 0), 0u) << e.what();
        EXPECT_NE(e.GetErrorCode(), 0);
    }
    // Close after a failed Create must not throw, though no file was opened.
    dsf.Close();
}

}  // namespace dsf_test
