/*
 * Tests clDSDIFF from both sides. Files it writes are checked byte by byte at fixed offsets and
 * then opened again, while files built in memory from single chunks drive the reader through
 * valid, odd and broken input. Offsets depend on the channel count n, since the channel list takes
 * 4 bytes per channel: the sound data of a written file starts at 156 + 4 * n. A frame in
 * SeekFrame() and GetFrameCount() is one bit per channel, whereas Read() and Write() count bytes
 * and take only whole groups of one byte per channel.
 */
#include "formats/clDSDIFF.h"

#include <gtest/gtest.h>

#include <string>

#include "net/stream/clStreamReaderFile.h"
#include "tests/formats/DSDIFFBytes.h"

namespace dsdiff_test
{

using namespace dsdtest;

namespace
{





// The channel ids of a written file, read from its bytes.
std::vector<std::string> WrittenIds(const Bytes &File)
{
    // The form header with its type takes 16 bytes, FVER 16, the PROP header with its type 16, FS
    // 16 and the CHNL header 12, which puts the channel count at 76 and the first four-character
    // id at 78.
    const uint64_t n = BE(File, 76, 2);
    std::vector<std::string> Ids;
    for (uint64_t i = 0; i < n; i++)
        Ids.emplace_back(File.begin() + long(78 + 4 * i), File.begin() + long(82 + 4 * i));
    return Ids;
}

}  // namespace

TEST(clDSDIFF, CreateWritesTheChannelLayout)
{
    TempDir Dir;
    const struct
    {
        uint32_t uChannels;
        bool bLayout;
        std::vector<std::string> Ids;
        // The expected LSCO value; 65535 goes with the numbered ids C000, C001 and so on. Those
        // are written when no layout is asked for, and also for 1, 3 and 7 channels, where asking
        // for one has no effect.
        uint16_t usConfig;
    } Cases[] = {
        {2, true, {"SLFT", "SRGT"}, 0},
        {2, false, {"C000", "C001"}, 65535},
        {1, true, {"C000"}, 65535},
        {3, true, {"C000", "C001", "C002"}, 65535},
        {4, true, {"MLFT", "MRGT", "LS  ", "RS  "}, 4},
        {5, true, {"MLFT", "MRGT", "C   ", "LS  ", "RS  "}, 3},
        {6, true, {"MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  "}, 4},
        {7, true, {"C000", "C001", "C002", "C003", "C004", "C005", "C006"}, 65535},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.uChannels);
        const std::string strPath = Dir.Path("l.dff");
        clTrackInfo Track;
        Track.bLayout = c.bLayout;
        WriteDSD<clDSDIFF>(strPath, c.uChannels, Bytes(), Track);
        const Bytes File = ReadBytes(strPath);
        const uint64_t n = c.uChannels;
        // The size of the PROP chunk: only the channel list varies, by 4 bytes per channel, so
        // stereo gives 108 and six channels give 124.
        EXPECT_EQ(BE(File, 36, 8), 100 + 4 * n);
        EXPECT_EQ(WrittenIds(File), c.Ids);
        // LSCO comes after the channel list, so its value moves with n: offset 150 for stereo, 166
        // for six channels.
        EXPECT_EQ(BE(File, 142 + 4 * n, 2), c.usConfig);
        clDSDIFF dff;
        dff.Open(Memory(File));
        EXPECT_EQ(dff.GetChannels(), c.uChannels);
        // The layout must survive the trip through the file: the reader has only the ids and the
        // LSCO value to judge by.
        EXPECT_EQ(dff.HasSpeakerLayout(), c.usConfig != 65535);
    }
}

TEST(clDSDIFF, StereoFileLayoutAndTagPlacement)
{
    TempDir Dir;
    const std::string strPath = Dir.Path("s.dff");
    const Bytes Tag = TitleTag("Placed");
    clTrackInfo Track;
    Track.spTitle = MakeSharedText("Placed");
    Track.bLayout = true;
    // Without sound data the tag chunk follows the empty "DSD " chunk directly; with 6 bytes it
    // moves by exactly 6, as an even size needs no pad.
    for (const uint64_t uSound : {0, 6})
    {
        SCOPED_TRACE(uSound);
        clDSDIFF dff;
        dff.Create(strPath.c_str(), 2822400, 2, Track);
        const Bytes Data = Signal(uSound);
        // Half a frame is refused.
        EXPECT_THROW(dff.Write(Data.data(), 1), clXDSDIFF);
        if (uSound)
            dff.Write(Data.data(), uSound);
        dff.Close();
        const Bytes File = ReadBytes(strPath);
        // The form size leaves out its own 12-byte header but counts everything after it, the tag
        // chunk and pad bytes included.
        EXPECT_EQ(BE(File, 4, 8), File.size() - 12);
        EXPECT_EQ(Bytes(File.begin(), File.begin() + 4), Str("FRM8"));
        EXPECT_EQ(Bytes(File.begin() + 16, File.begin() + 32), Cat({Str("FVER"), BE64(4), {1, 5, 0, 0}}));
        EXPECT_EQ(BE(File, 36, 8), 108u);
        EXPECT_EQ(BE(File, 60, 4), 2822400u);
        // CMPR: the pstring's pad byte counted in the size.
        EXPECT_EQ(Bytes(File.begin() + 86, File.begin() + 118),
                  Cat({Str("CMPR"), BE64(20), Str("DSD "), {14}, Str("not compressed"), {0}}));
        EXPECT_EQ(Bytes(File.begin() + 152, File.begin() + 156), Str("DSD "));
        EXPECT_EQ(BE(File, 156, 8), uSound);
        EXPECT_EQ(Bytes(File.begin() + 164, File.begin() + 164 + long(uSound)), Bytes(Data.begin(), Data.begin() + long(uSound)));
        // 156 + 4 * 2 = 164 is where stereo sound data starts, so the tag chunk begins right
        // behind it.
        const size_t uId3 = 164 + size_t(uSound);
        EXPECT_EQ(Bytes(File.begin() + long(uId3), File.begin() + long(uId3) + 4), Str("ID3 "));
        EXPECT_EQ(BE(File, uId3 + 4, 8), Tag.size());
        EXPECT_EQ(Bytes(File.begin() + long(uId3) + 12, File.begin() + long(uId3 + 12 + Tag.size())), Tag);
        // An odd tag is followed by a pad byte that the file length includes but the chunk's own
        // size, checked above, does not.
        EXPECT_EQ(File.size(), uId3 + 12 + Tag.size() + Tag.size() % 2);
    }
    // An odd sound data size gets a pad byte before "ID3 ".
    {
        clDSDIFF dff;
        // No Close() follows: the file must be complete once the object goes out of scope.
        dff.Create(strPath.c_str(), 2822400, 1, Track);
        const Bytes Data = Signal(5);
        dff.Write(Data.data(), 5);
    }
    const Bytes File = ReadBytes(strPath);
    // With one channel the sound chunk starts at 148 and its data at 160. The stored size stays 5;
    // the pad byte at 165 is not counted, and the next chunk starts at the even offset 166.
    EXPECT_EQ(BE(File, 148 + 4, 8), 5u);
    EXPECT_EQ(File[160 + 5], 0);
    EXPECT_EQ(Bytes(File.begin() + 166, File.begin() + 170), Str("ID3 "));
    clDSDIFF dff;
    dff.Open(new clStreamReaderFile(strPath.c_str(), false));
    EXPECT_STREQ(dff.GetTag()->GetTitle().c_str(), "Placed");
    // The reader must report the 5 real bytes, without the pad.
    EXPECT_EQ(dff.GetDataSize(), 5u);
}

TEST(clDSDIFF, RoundTripOneToSixChannels)
{
    TempDir Dir;
    for (uint32_t n = 1; n <= 6; n++)
        for (const bool bLayout : {false, true})
        {
            SCOPED_TRACE(n);
            SCOPED_TRACE(bLayout);
            const std::string strPath = Dir.Path("r.dff");
            // Each channel gets 4703 + n bytes against a block of 4704: one channel fills its
            // block exactly, two leave 1 byte per channel over, six leave 5. This covers both a
            // full last block and a short one.
            const Bytes Data = Signal(n * (4703 + n), n);
            clTrackInfo Track;
            Track.bLayout = bLayout;
            WriteDSD<clDSDIFF>(strPath, n, Data, Track, n * 1001);
            clDSDIFF dff;
            dff.Open(Memory(ReadBytes(strPath), false, true, true, 333));  // short reads
            // Eight one-bit frames per byte and channel: for n = 2 there are 9410 bytes, hence
            // 37640 frames.
            EXPECT_EQ(dff.GetFrameCount(), Data.size() * 8 / n);
            EXPECT_EQ(dff.GetBlockSize(), 4704u);
            EXPECT_EQ(ReadAll(dff, n * 4704), Data);
        }
}

TEST(clDSDIFF, ChannelOrderAndFiveOneFrames)
{
    const uint64_t uFrames = 100;
    const struct
    {
        std::vector<std::string> Ids;
        // Read() sorts the channels into the order left, right, centre, LFE, left surround, right
        // surround and closes the gaps. In the third case LFE is the third channel present, so it
        // goes to place 2.
        std::vector<int> Order;  // position of each file channel in Read
        // Read_5_1() uses fixed slots and keeps the gaps: the same LFE goes to slot 3, and a lone
        // centre to slot 2 where Read() puts it at 0.
        std::vector<int> Slots51;
    } Cases[] = {
        {{"MLFT", "MRGT", "LS  ", "RS  ", "C   ", "LFE "}, {0, 1, 4, 5, 2, 3}, {0, 1, 4, 5, 2, 3}},
        {{"MLFT", "MRGT", "LS  ", "RS  "}, {0, 1, 2, 3}, {0, 1, 4, 5}},
        {{"MRGT", "MLFT", "LFE "}, {1, 0, 2}, {1, 0, 3}},
        {{"C   ", "MLFT", "MRGT", "LS  ", "RS  "}, {2, 0, 1, 3, 4}, {2, 0, 1, 4, 5}},
        {{"SRGT", "SLFT"}, {1, 0}, {1, 0}},
        {{"SLFT", "SLFT"}, {0, 0}, {0, 0}},  // same id, same place
        {{"C   "}, {0}, {2}},
    };
    for (const auto &c : Cases)
    {
        const uint32_t n = uint32_t(c.Ids.size());
        SCOPED_TRACE(n);
        const Bytes Sound = Signal(n * uFrames, n + 7);
        clDSDIFF dff;
        dff.Open(Memory(DFF(c.Ids, Sound)));
        Bytes Plain(n * uFrames);
        EXPECT_EQ(dff.Read(Plain.data(), Plain.size()), Plain.size());
        Bytes Wide(6 * uFrames);
        // The plain read has used up all the sound data, so the second read needs the position
        // back at the start.
        dff.SeekFrame(0);
        EXPECT_EQ(dff.Read_5_1(Wide.data(), Wide.size()), Wide.size());
        for (uint64_t j = 0; j < uFrames; j++)
        {
            // 0xAA is what places without a source channel must hold. With two SLFT channels both
            // go to place 0, the later one wins as in the loop below, and place 1 stays 0xAA.
            Bytes Expect(n, 0xAA), Expect51(6, 0xAA);
            for (uint32_t i = 0; i < n; i++)
            {
                Expect[size_t(c.Order[i])] = Sound[j * n + i];
                Expect51[size_t(c.Slots51[i])] = Sound[j * n + i];
            }
            ASSERT_EQ(Bytes(Plain.begin() + long(j * n), Plain.begin() + long(j * n + n)), Expect) << j;
            ASSERT_EQ(Bytes(Wide.begin() + long(j * 6), Wide.begin() + long(j * 6 + 6)), Expect51) << j;
        }
    }
}

TEST(clDSDIFF, WriteFiveOneTakesTheFileChannels)
{
    TempDir Dir;
    const std::string strPath = Dir.Path("w51.dff");
    const Bytes Frames = Signal(6 * 50);
    {
        clTrackInfo Track;
        Track.bLayout = true;
        clDSDIFF dff;
        dff.Create(strPath.c_str(), 2822400, 4, Track);
        // The return value counts the bytes taken from the caller, 300 here, and not the 200 that
        // reach the file.
        EXPECT_EQ(dff.Write_5_1(Frames.data(), Frames.size()), Frames.size());
        // Five bytes are less than one six-byte frame and are refused; the size check below shows
        // that nothing of them was stored.
        EXPECT_THROW(dff.Write_5_1(Frames.data(), 5), clXDSDIFF);
    }
    const Bytes File = ReadBytes(strPath);
    // The sound data starts at 156 + 16 = 172, and the last 8 bytes before it are the chunk's
    // size. 50 frames of 4 channels make 200; the loop indexes by that figure, so a mismatch has
    // to stop the test.
    const size_t uSound = 156 + 4 * 4;
    ASSERT_EQ(BE(File, uSound - 8, 8), 200u);
    for (size_t j = 0; j < 50; j++)
    {
        EXPECT_EQ(File[uSound + 4 * j + 0], Frames[6 * j + 0]);
        EXPECT_EQ(File[uSound + 4 * j + 1], Frames[6 * j + 1]);
        // The file's third and fourth channels are the surrounds, taken from slots 4 and 5; the
        // centre and LFE in slots 2 and 3 are dropped.
        EXPECT_EQ(File[uSound + 4 * j + 2], Frames[6 * j + 4]);
        EXPECT_EQ(File[uSound + 4 * j + 3], Frames[6 * j + 5]);
    }
    // Seven channels: the seventh has no place in the 5.1 frame.
    clDSDIFF dff;
    dff.Create(strPath.c_str(), 2822400, 7, clTrackInfo());
    try
    {
        dff.Write_5_1(Frames.data(), Frames.size());
        FAIL();
    }
    catch (const clXDSDIFF &e)
    {
        EXPECT_STREQ(e.what(), "clDSDIFF::Write_5_1(): channel outside the 5.1 frame");
    }
    // The failed write must leave the container usable: it can still be closed, and the result
    // opens as a seven-channel file.
    dff.Close();
    dff.Open(Memory(ReadBytes(strPath)));
    EXPECT_EQ(dff.GetChannels(), 7u);
    EXPECT_FALSE(dff.HasSpeakerLayout());
    Bytes Wide(6 * 10);
    // Reading has the same limit as writing, since seven channels do not fit a six-channel frame.
    EXPECT_THROW(dff.Read_5_1(Wide.data(), Wide.size()), clXDSDIFF);
}

TEST(clDSDIFF, OpenErrors)
{
    const Bytes Sound = Signal(8);
    const std::string kProp = "clDSDIFFPropChunk::Read(): ";
    // Each file has one defect, and the message must name the chunk at fault. In the second CHNL
    // case the count says 2 but one id follows, so the payload has 6 bytes where 2 + 2 * 4 = 10
    // are needed. For the 14-character CMPR name, 4 + 1 + 14 = 19 bytes, or 20 with the pad, are
    // accepted elsewhere in these tests, while 21 is not.
    const struct
    {
        Bytes File;
        std::string strWhat;
    } Cases[] = {
        {Chunk("FORM", Cat({Str("DSD "), Fver()})), "id != 'FRM8'"},
        {Chunk("FRM8", Cat({Str("DSF "), Fver()})), "type != 'DSD '"},
        {Form(Chunk("FVER", {1, 5, 0, 0, 0, 0, 0, 0})), "clDSDIFFVersChunk::Read(): size mismatch, chunk 'FVER'"},
        {Form(Chunk("PROP", Str("SN"))), kProp + "size mismatch, chunk 'PROP'"},
        {Form(Chunk("PROP", Str("SNDX"))), kProp + "type != 'SND '"},
        {Form(Prop(Chunk("FS  ", {0, 0, 0, 0, 0}))), kProp + "size mismatch, chunk 'FS  '"},
        {Form(Prop(Chunk("CHNL", {0}))), kProp + "size mismatch, chunk 'CHNL'"},
        {Form(Prop(Chunk("CHNL", Cat({BigEndian(2, 2), Str("SLFT")})))), kProp + "size mismatch, chunk 'CHNL'"},
        {Form(Prop(Chunk("CMPR", {0}))), kProp + "size mismatch, chunk 'CMPR'"},
        {Form(Prop(Cmpr("DSD ", "not compresse", 19))), kProp + "name size mismatch, chunk 'CMPR'"},
        {Form(Prop(Cmpr("DSD ", "not compressed", 21))), kProp + "name size mismatch, chunk 'CMPR'"},
        {Form(Prop(Chunk("ABSS", Bytes(4)))), kProp + "size mismatch, chunk 'ABSS'"},
        {Form(Prop(Chunk("LSCO", Bytes(4)))), kProp + "size mismatch, chunk 'LSCO'"},
        {Form(Cat({Fver(), Prop(Fs(2822400)), Chunk("DSD ", Sound)})), "no channels, chunk 'CHNL'"},
        {DFF({"SLFT", "SRGT"}, Sound, 65535, {}, "DSD ", 0), "sample rate 0"},
        {DFF(std::vector<std::string>(129, "C000"), Sound), "too many channels: 129"},
        {DFF({"SLFT", "SRGT"}, Sound, 65535, {}, "DSD ", 100000001), "sample rate too high: 100000001"},
    };
    // Errors gather a prefix at each level they pass through, so even a fault deep inside PROP
    // starts with the names of Open() and the form chunk.
    for (const auto &c : Cases)
        EXPECT_EQ(OpenError<clDSDIFF>(c.File), "clDSDIFF::Open(): clDSDIFFFormChunk::Read(): " + c.strWhat);
}

TEST(clDSDIFF, LenientReading)
{
    const Bytes Sound = Signal(16);
    const std::vector<std::string> Stereo = {"SLFT", "SRGT"};
    // CMPR is left out here because the cases below vary it.
    const Bytes Props = Cat({Fs(2822400), Chnl(Stereo), Lsco(0)});
    const struct
    {
        const char *cpCase;
        Bytes File;
    } Cases[] = {
        // CMPR of 20 for a 14-character name: the pstring's pad counted.
        // CMPR of 19 for the same name, the pad byte outside the size.
        {"CMPR 19", Form(Cat({Prop(Cat({Props, Cmpr("DSD ", "not compressed", 19)})), Chunk("DSD ", Sound)}))},
        {"CMPR 20", Form(Cat({Prop(Cat({Props, Cmpr("DSD ", "not compressed", 20)})), Chunk("DSD ", Sound)}))},
        // Unknown chunks and sub-chunks of odd size are skipped with their pad.
        {"odd chunks", Form(Cat({Chunk("COMT", Bytes(3)), Prop(Cat({Chunk("XYZW", Bytes(5)), Props, Cmpr("DSD ", "x")})),
                                 Chunk("DIIN", Bytes(1)), Chunk("DSD ", Sound)}))},
        // Chunks in another order, a repeated sub-chunk replacing the first.
        {"order", Form(Cat({Chunk("DSD ", Sound), Prop(Cat({Fs(44100), Props, Cmpr("DSD ", "")})), Fver()}))},
        // Cut short: a last chunk, or the sound data, claiming more than the
        // file holds ends at the end of the file.
        {"trailing chunk past the end",
         Form(Cat({Prop(Cat({Props, Cmpr("DSD ", "x")})), Chunk("DSD ", Sound), Chunk("COMT", Bytes(4), 1000)}))},
        {"sound past the end", Form(Cat({Prop(Cat({Props, Cmpr("DSD ", "x")})), Chunk("DSD ", Sound, 1000)}))},
    };
    // However the chunks are arranged, the results must be the same. In the "order" case a rate of
    // 44100 comes first and 2822400 replaces it.
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpCase);
        clDSDIFF dff;
        dff.Open(Memory(c.File));
        EXPECT_EQ(dff.GetSampleRate(), 2822400u);
        EXPECT_EQ(dff.GetChannels(), 2u);
        EXPECT_EQ(dff.GetCompression(), 0);
        EXPECT_TRUE(dff.HasSpeakerLayout());
        // The request of 32 bytes is larger than the 16 present, so a chunk that claims 1000 bytes
        // must still deliver just these 16.
        EXPECT_EQ(ReadAll(dff, 32), Sound);
    }
}

TEST(clDSDIFF, TagChunkAndTrailingTag)
{
    const Bytes Sound = Signal(20);
    const std::vector<std::string> Ids = {"SLFT", "SRGT"};
    const Bytes Inner = TitleTag("Inner"), Trailing = TitleTag("Trailing");
    // Only the chunk: found.
    clDSDIFF dff;
    // The same object is opened again and again without Close(), so each Open() must also replace
    // the state left by the one before.
    dff.Open(Memory(DFF(Ids, Sound, 0, Chunk("ID3 ", Inner))));
    EXPECT_STREQ(dff.GetTag()->GetTitle().c_str(), "Inner");
    // Chunk and a tag after the form: the trailing one wins.
    dff.Open(Memory(Cat({DFF(Ids, Sound, 0, Chunk("ID3 ", Inner)), Trailing})));
    EXPECT_STREQ(dff.GetTag()->GetTitle().c_str(), "Trailing");
    EXPECT_EQ(ReadAll(dff, 40), Sound);
    // A broken tag is no failure.
    dff.Open(Memory(DFF(Ids, Sound, 0, Chunk("ID3 ", Cat({Str("ID3"), {9, 0, 0}, Bytes(10, 0xFF)})))));
    // The tag here is unusable, yet opening succeeds and the sound data is complete.
    EXPECT_EQ(ReadAll(dff, 40), Sound);
    // A chunk whose size runs past the file: the tag's own size bounds what
    // is read, and the walk ends at the end of the file.
    dff.Open(Memory(DFF(Ids, Sound, 0, Chunk("ID3 ", Inner, int64_t(Inner.size()) + 1000000))));
    EXPECT_STREQ(dff.GetTag()->GetTitle().c_str(), "Inner");
    EXPECT_EQ(ReadAll(dff, 40), Sound);
    // A tag cut short by the end of the file is refused.
    EXPECT_EQ(OpenError<clDSDIFF>(DFF(Ids, Sound, 0, Chunk("ID3 ", Bytes(Inner.begin(), Inner.end() - 5), int64_t(Inner.size())))),
              "clDSDIFF::Open(): clDSDIFFFormChunk::Read(): read size mismatch, chunk 'ID3 '");
    // On a remote stream nothing after the sound data is read.
    dff.Open(Memory(Cat({DFF(Ids, Sound, 0, Chunk("ID3 ", Inner)), Trailing}), true, false));
    // The empty title also shows that the "Inner" read by the previous Open() does not linger.
    EXPECT_STREQ(dff.GetTag()->GetTitle().c_str(), "");
    EXPECT_EQ(ReadAll(dff, 40), Sound);
    // SetTag gives the container's tag frames of its own.
    {
        clID3tag Src;
        Src.Parse(Inner.data(), Inner.size());
        dff.SetTag(Src);
    }
    // Src no longer exists at this point, so the title must come from the container's own copy.
    EXPECT_STREQ(dff.GetTag()->GetTitle().c_str(), "Inner");
}

TEST(clDSDIFF, SpeakerLayoutAndCompressionQueries)
{
    const Bytes Sound = Signal(14);
    const struct
    {
        std::vector<std::string> Ids;
        // The value alone does not decide: 0 means stereo, but with the ids C000 and C001 there is
        // still no layout. 65535 gives none even with matching ids, and 5 with stereo ids is an
        // error.
        uint16_t usConfig;
        int iLayout;  // 1 true, 0 false, -1 throws
    } Cases[] = {
        {{"SLFT", "SRGT"}, 0, 1},     {{"C000", "C001"}, 0, 0},  {{"SLFT", "SRGT"}, 65535, 0},
        {{"SLFT", "SRGT"}, 5, -1},    {{"MLFT", "MRGT", "C   ", "LS  ", "RS  "}, 3, 1},
        {{"C", "C", "C", "C", "C", "C", "C"}, 4, 0},  // seven channels
    };
    for (const auto &c : Cases)
    {
        std::vector<std::string> Ids;
        // Pads short ids with spaces to the four characters an id takes in the file, so "C"
        // becomes "C   ".
        for (const std::string &s : c.Ids)
            Ids.push_back((s + "   ").substr(0, 4));
        clDSDIFF dff;
        dff.Open(Memory(DFF(Ids, Bytes(Ids.size() * 2, 0), c.usConfig)));
        if (c.iLayout < 0)
        {
            try
            {
                dff.HasSpeakerLayout();
                FAIL();
            }
            catch (const clXDSDIFF &e)
            {
                EXPECT_STREQ(e.what(), "clDSDIFFPropChunk::GetSpeakerConfig(): unknown speaker config");
            }
        }
        else
            EXPECT_EQ(dff.HasSpeakerLayout(), c.iLayout == 1);
    }
    // A DST file opens, says so, and has no readable sound data.
    clDSDIFF dff;
    dff.Open(Memory(DFF({"SLFT", "SRGT"}, Sound, 0, {}, "DST ")));
    // Compression 1 stands for DST and 0 for plain DSD. Opening succeeds so that callers can ask;
    // the error comes only with the first read.
    EXPECT_EQ(dff.GetCompression(), 1);
    Bytes Buffer(4);
    try
    {
        dff.Read(Buffer.data(), Buffer.size());
        FAIL();
    }
    catch (const clXDSDIFF &e)
    {
        EXPECT_STREQ(e.what(), "clDSDIFFDataChunk::Raw(): no data");
    }
    // Without CMPR the compression is unknown.
    dff.Open(Memory(Form(Cat({Prop(Cat({Fs(2822400), Chnl({"SLFT", "SRGT"})})), Chunk("DSD ", Sound)}))));
    EXPECT_THROW(dff.GetCompression(), clXDSDIFF);
    EXPECT_TRUE(dff.HasSpeakerLayout());  // no LSCO reads as configuration 0

    // The block size is bytes per channel for 1/75 second, that is rate / 8 / 75 = rate / 600:
    // 2822400 gives 4704. An odd result is rounded up to an even one, so 4701 becomes 4702.
    const struct
    {
        uint32_t uRate;
        uint32_t uBlock;
    } Rates[] = {{2822400, 4704}, {5644800, 9408}, {3000000, 5000}, {600 * 4701, 4702}};
    for (const auto &r : Rates)
    {
        dff.Open(Memory(DFF({"SLFT", "SRGT"}, Sound, 0, {}, "DSD ", r.uRate)));
        EXPECT_EQ(dff.GetBlockSize(), r.uBlock) << r.uRate;
    }
}

TEST(clDSDIFF, EndOfDataAndSeeking)
{
    const Bytes Sound = Signal(2 * 50);
    clDSDIFF dff;
    dff.Open(Memory(DFF({"SLFT", "SRGT"}, Sound, 0)));
    Bytes Buffer(64, 0);
    EXPECT_EQ(dff.Read(Buffer.data(), 64), 64u);
    // 100 bytes minus the 64 already read leave 36. The return value counts only these, while the
    // rest of the buffer is filled with 0xAA.
    EXPECT_EQ(dff.Read(Buffer.data(), 64), 36u);
    EXPECT_EQ(Bytes(Buffer.begin(), Buffer.begin() + 36), Bytes(Sound.begin() + 64, Sound.end()));
    EXPECT_EQ(Bytes(Buffer.begin() + 36, Buffer.end()), Bytes(28, 0xAA));
    EXPECT_EQ(dff.Read(Buffer.data(), 64), 0u);
    // At the end of the data the whole buffer is filled again, so nothing of the previous read
    // remains in it.
    EXPECT_EQ(Buffer, Bytes(64, 0xAA));
    // 63 bytes are no whole number of two-channel groups.
    EXPECT_THROW(dff.Read(Buffer.data(), 63), clXDSDIFF);

    // Positions inside a byte are rounded down: frame 13 lies in byte 13 / 8 = 1 of each channel,
    // which is byte 1 * 2 = 2 of the sound data.
    dff.SeekFrame(13);
    EXPECT_EQ(dff.GetPosition(), 2u);
    EXPECT_EQ(dff.Read(Buffer.data(), 2), 2u);
    EXPECT_EQ(Buffer[0], Sound[2]);
    // Samples count the bits of all channels together, so 32 samples are 4 bytes. Sample 5 below
    // falls inside a frame of two channels and is refused, not rounded.
    dff.SeekSample(32);
    EXPECT_EQ(dff.GetPosition(), 4u);
    try
    {
        dff.SeekSample(5);
        FAIL();
    }
    catch (const clXDSDIFF &e)
    {
        EXPECT_STREQ(e.what(), "clDSDIFF::SeekSample(): position must match frame boundary");
    }
    dff.SeekFrame(400);  // exactly the end
    EXPECT_EQ(dff.GetPosition(), 100u);
    EXPECT_EQ(dff.Read(Buffer.data(), 2), 0u);
    try
    {
        // 408 / 8 * 2 = 102 lies beyond the 100 bytes; 400 gave exactly 100 and was allowed.
        dff.SeekFrame(408);
        FAIL();
    }
    catch (const clXDSDIFF &e)
    {
        EXPECT_STREQ(e.what(), "clDSDIFFDataChunk::Seek(): newpos > length");
    }
    // The largest possible value must be refused too, and not wrap round to a position inside the
    // data.
    EXPECT_THROW(dff.SeekFrame(UINT64_MAX), clXDSDIFF);
    dff.Close();
    // After Close() the counts are 0, and reading is an error instead of an end of data.
    EXPECT_EQ(dff.GetChannels(), 0u);
    EXPECT_EQ(dff.GetFrameCount(), 0u);
    EXPECT_THROW(dff.Read(Buffer.data(), 2), clXDSDIFF);
}

TEST(clDSDIFF, ReadErrorsBelongToTheFamily)
{
    // A stream that fails mid-file: the error arrives as clXContentDSD.
    class clFailing : public MemoryStreamReader
    {
    public:
        using MemoryStreamReader::MemoryStreamReader;
        // Behaves like the memory reader until bFail is set, then throws the stream family's
        // exception, which the container has to translate.
        uint64_t Read(void *vpBuffer, uint64_t uCount) override
        {
            if (bFail)
                throw clXStreamReader("clFailing::Read(): gone");
            return MemoryStreamReader::Read(vpBuffer, uCount);
        }
        bool bFail = false;
    };
    const Bytes File = DFF({"SLFT", "SRGT"}, Signal(100), 0);
    // The pointer is kept so that bFail can be set after Open() has parsed the headers; set
    // earlier, the failure would hit Open() instead of Read().
    auto *pStream = new clFailing(File.data(), File.size());
    clDSDIFF dff;
    dff.Open(pStream);
    pStream->bFail = true;
    Bytes Buffer(10);
    try
    {
        dff.Read(Buffer.data(), Buffer.size());
        FAIL();
    }
    catch (const clXContentDSD &e)
    {
        // The stream's own text is kept behind the name of the method that translated the error.
        EXPECT_STREQ(e.what(), "clDSDIFFDataChunk::Raw(): clFailing::Read(): gone");
    }
}

}  // namespace dsdiff_test
