// The DSF and DSDIFF reader against the containers' own reads of the same
// files.
#include "sources/clReadDSD.h"

#include <gtest/gtest.h>

#include "tests/formats/DSDIFFBytes.h"
#include "tests/formats/DSFBytes.h"
#include "tests/sources/FileReaderTestSupport.h"
#include "tests/system/TempFolder.h"

namespace read_dsd_test
{

using namespace dsdtest;

namespace
{

// A reader whose channel-mapping switch the test sets.
class MappedDSD : public clReadDSD
{
public:
    using clReadDSD::bNoChannelMap;
};

// A DSF file of uChannels (channel type uType) with uBlocks blocks per
// channel, the last one holding only uLastBytes bytes of sound.
Bytes MakeDSF(uint32_t uChannels, uint32_t uType, uint32_t uBlocks, uint32_t uLastBytes, uint32_t uSeed)
{
    DSFImage Image;
    Image.uChannels = uChannels;
    Image.uType = uType;
    Image.Data = Signal(uint64_t(uBlocks) * 4096 * uChannels, uSeed);
    // Data holds whole blocks of 4096 bytes per channel, while uSamples counts the one-bit samples
    // of a single channel and so marks where the sound ends inside the last block. MakeDSF(2, 2,
    // 5, 1000, 1) stores 5 * 4096 * 2 = 40960 bytes but states (4 * 4096 + 1000) * 8 = 139072
    // samples. uBlocks must be at least 1, or the unsigned subtraction wraps.
    Image.uSamples = (uint64_t(uBlocks - 1) * 4096 + uLastBytes) * 8;
    return Image.Build();
}

// Channel IDs are four characters long, so shorter names are padded with spaces.
const std::vector<std::string> kStereo = {"SLFT", "SRGT"};
const std::vector<std::string> kThree = {"SLFT", "SRGT", "C   "};
const std::vector<std::string> kSix = {"SLFT", "SRGT", "C   ", "LFE ", "LS  ", "RS  "};

// Everything the container of kind T gives for File, by Read or Read_5_1.
template <class T>
Bytes ContainerBytes(const Bytes &File, bool bWide)
{
    T Container;
    Container.Open(Memory(File));
    // Whole blocks, one more than the data needs.
    const uint64_t uBlock = Container.GetBlockSize();
    // The container counts its block per channel, unlike the reader, whose GetBlockSize covers all
    // output channels. The extra block makes room for the remainder lost in the divisions, so a
    // single call can take in the whole file.
    const uint64_t uBlocks = Container.GetDataSize() / Container.GetChannels() / uBlock + 1;
    Bytes Out(size_t(uBlocks * uBlock * (bWide ? 6 : Container.GetChannels())));
    // Read_5_1 writes six channels per frame even for a three-channel file, hence the factor 6 in
    // the buffer size. Either call returns the bytes delivered, and Out is cut to that.
    const uint64_t uGot = bWide ? Container.Read_5_1(Out.data(), Out.size()) : Container.Read(Out.data(), Out.size());
    Out.resize(size_t(uGot));
    return Out;
}

// Everything the reader delivers, uBlocks blocks at a time; the short last
// read must leave DSD silence behind its bytes.
Bytes ReaderBytes(clReadDSD &Reader, uint64_t uBlocks)
{
    Bytes Out;
    // The caller must have selected a track and left it at its start, since reading goes on from
    // wherever the reader stands.
    Bytes Buffer(size_t(Reader.GetBlockSize() * uBlocks));
    for (;;)
    {
        const uint64_t uGot = Reader.Read(Buffer.data(), uBlocks);
        Out.insert(Out.end(), Buffer.begin(), Buffer.begin() + std::ptrdiff_t(uGot));
        // A read shorter than the buffer marks the end. 37638 bytes of stereo DSDIFF taken three
        // blocks at a time arrive as 28224 and then 9414, and the other 18810 bytes of the buffer
        // must be 0xAA. A track that ends exactly on a buffer boundary takes one more read, which
        // returns 0 and must leave the whole buffer silent.
        if (uGot < Buffer.size())
        {
            for (size_t i = size_t(uGot); i < Buffer.size(); i++)
                if (Buffer[i] != 0xAA)
                {
                    ADD_FAILURE() << "byte " << i << " after the end is not silence";
                    break;
                }
            return Out;
        }
    }
}

}  // namespace

TEST(clReadDSD, KindLatchOfAFolder)
{
    // The first accepted name fixes the kind; a refused one such as a.wav leaves the choice open.
    // After b.DFF the reader turns down c.dsf and still takes d.Dff, so the case of the extension
    // does not matter.
    clReadDSD Reader;
    EXPECT_FALSE(Reader.IsSupportedFile(clString(), clString("a.wav")));
    EXPECT_TRUE(Reader.IsSupportedFile(clString(), clString("b.DFF")));
    EXPECT_FALSE(Reader.IsSupportedFile(clString(), clString("c.dsf")));
    EXPECT_TRUE(Reader.IsSupportedFile(clString(), clString("d.Dff")));

    TempFolder Dir;
    WriteBytes(Dir.Path("1.dff"), DFF(kStereo, Signal(18816, 1)));
    WriteBytes(Dir.Path("2.DSF"), MakeDSF(2, 2, 2, 4096, 2));
    WriteBytes(Dir.Path("3.Dff"), DFF(kStereo, Signal(18816, 3)));
    // "DST " marks the sound as compressed: the file passes the name check, then Open logs and
    // drops it without giving up the folder. With 2.DSF out because of its kind, two tracks
    // remain, numbered without a gap.
    WriteBytes(Dir.Path("4.dff"), DFF(kStereo, Signal(18816, 4), 65535, {}, "DST "));
    readertest::LogCapture Logged;
    ASSERT_TRUE(Reader.Open(Dir.Root().c_str(), false));
    EXPECT_TRUE(Logged.Has(("#clReadDSD::Open(" + Dir.Path("4.dff") + "): compressed file").c_str()));
    ASSERT_EQ(Reader.GetLastTrack(), 2u);
    EXPECT_STREQ(Reader.GetTrackFile(1), "1.dff");
    EXPECT_STREQ(Reader.GetTrackFile(2), "3.Dff");
    EXPECT_EQ(Reader.GetTrackRate(2), 2822400u);
    // A frame is one bit per channel: 18816 bytes over two channels are 9408 bytes each, or 75264
    // frames.
    EXPECT_EQ(Reader.GetTrackFrames(2), 18816u / 2 * 8);
    EXPECT_TRUE(Reader.GetTrackInfo(2)->bSDM);
    EXPECT_EQ(Reader.GetTrackBits(2), 1u);

    // A folder starting with a DSF file takes only DSF files.
    TempFolder Other;
    WriteBytes(Other.Path("A.dsf"), MakeDSF(2, 2, 2, 4096, 5));
    WriteBytes(Other.Path("b.dff"), DFF(kStereo, Signal(18816, 6)));
    // This reader last held DSDIFF files, so Open has to forget the earlier kind before it looks
    // at A.dsf.
    ASSERT_TRUE(Reader.Open(Other.Root().c_str(), false));
    ASSERT_EQ(Reader.GetLastTrack(), 1u);
    EXPECT_STREQ(Reader.GetTrackFile(1), "A.dsf");
}

// The reader delivers exactly the containers' bytes in every block count,
// as 5.1 frames for more than two channels unless mapping is off.
TEST(clReadDSD, BytesEqualTheContainers)
{
    struct Case
    {
        const char *cpName;
        Bytes File;
        uint32_t uSource;
        uint32_t uBlockPerChannel;
        bool bLayout;  // the file states speaker positions
    };
    // The lengths give different endings: a partly filled last DSF block, a full one in three.dsf,
    // a few bytes past a block in three of the DSDIFF files, and an exact end in six-unplaced.dff,
    // where reading single blocks needs a further read that returns 0.
    const Case kCases[] = {
        {"stereo.dsf", MakeDSF(2, 2, 5, 1000, 1), 2, 4096, true},
        {"three.dsf", MakeDSF(3, 3, 4, 4096, 2), 3, 4096, true},
        {"six.dsf", MakeDSF(6, 7, 3, 17, 3), 6, 4096, true},
        {"stereo.dff", DFF(kStereo, Signal(2 * 4704 * 4 + 6, 4)), 2, 4704, false},
        {"three.dff", DFF(kThree, Signal(3 * 4704 * 3 + 9, 5)), 3, 4704, false},
        {"six.dff", DFF(kSix, Signal(6 * 4704 * 2 + 12, 6), 4), 6, 4704, true},
        {"six-unplaced.dff", DFF(kSix, Signal(6 * 4704 * 2, 7)), 6, 4704, false},
    };
    TempFolder Dir;
    for (const Case &C : kCases)
    {
        SCOPED_TRACE(C.cpName);
        const std::string strPath = Dir.Path(C.cpName);
        WriteBytes(strPath, C.File);
        const bool bDSF = std::string(C.cpName).find(".dsf") != std::string::npos;
        for (bool bNoMap : {false, true})
        {
            SCOPED_TRACE(bNoMap ? "mapping off" : "mapping on");
            // Widening needs all three conditions. three.dsf becomes six channels, three.dff stays
            // at three because it states no positions, and stereo.dsf stays at two although it
            // does.
            const bool bWide = !bNoMap && C.uSource > 2 && C.bLayout;
            const Bytes Want = bDSF ? ContainerBytes<clDSF>(C.File, bWide) : ContainerBytes<clDSDIFF>(C.File, bWide);
            ASSERT_FALSE(Want.empty());
            MappedDSD Reader;
            Reader.bNoChannelMap = bNoMap;
            ASSERT_TRUE(Reader.Open(strPath.c_str(), false));
            ASSERT_TRUE(Reader.SetTrack(1));
            const uint32_t uOut = bWide ? 6 : C.uSource;
            EXPECT_EQ(Reader.GetChannels(), uOut);
            EXPECT_EQ(Reader.GetSourceChannels(), C.uSource);
            // three.dsf widened gives 6 * 4096 = 24576 bytes, while three.dff gives 3 * 4704 =
            // 14112.
            EXPECT_EQ(Reader.GetBlockSize(), uint64_t(uOut) * C.uBlockPerChannel);
            EXPECT_EQ(Reader.GetSampleSize(), 1u);
            EXPECT_TRUE(Reader.IsSDM());
            for (uint64_t uBlocks : {1u, 3u})
            {
                SCOPED_TRACE(uBlocks);
                // Selecting the track again rewinds it; the pass before left it at its end.
                ASSERT_TRUE(Reader.SetTrack(1));
                EXPECT_EQ(ReaderBytes(Reader, uBlocks), Want);
                // The position counts delivered bytes and not the silence that fills up the last
                // buffer: 37638 bytes of stereo are 37638 / 2 * 8 = 150552 frames.
                EXPECT_DOUBLE_EQ(Reader.GetPosition() * 2822400, double(Want.size() / uOut * 8));
            }
        }
    }
}

// With the reset-SDM fill the first and last block are silence and the
// counts stay; a track shorter than two blocks is silence throughout.
TEST(clReadDSD, ResetFillSilencesTheEnds)
{
    struct Case
    {
        const char *cpName;
        Bytes File;
        bool bDSF;
    };
    // short.dff has 9458 bytes and a block of 9408. The head covers bytes 0 to 9407 and the tail
    // 50 to 9457, so together they leave nothing audible.
    const Case kCases[] = {
        {"long.dff", DFF(kStereo, Signal(2 * 4704 * 5 + 100, 7)), false},
        {"short.dff", DFF(kStereo, Signal(2 * 4704 + 50, 8)), false},
        {"wide.dff", DFF(kSix, Signal(6 * 4704 * 4 + 6, 9), 4), false},
        {"three.dsf", MakeDSF(3, 3, 3, 1000, 14), true},
        {"long.dsf", MakeDSF(2, 2, 4, 300, 10), true},
    };
    TempFolder Dir;
    for (const Case &C : kCases)
    {
        SCOPED_TRACE(C.cpName);
        WriteBytes(Dir.Path(C.cpName), C.File);
        clReadDSD Plain;
        ASSERT_TRUE(Plain.Open(Dir.Path(C.cpName).c_str(), false));
        ASSERT_TRUE(Plain.SetTrack(1));
        const uint64_t uBlock = Plain.GetBlockSize();
        Bytes Want = ReaderBytes(Plain, 2);
        const size_t sizeHead = std::min<size_t>(Want.size(), size_t(uBlock));
        std::fill(Want.begin(), Want.begin() + std::ptrdiff_t(sizeHead), 0xAA);
        // The tail is one block counted back from the last byte, not the last block on the read
        // grid. In long.dff, 47140 bytes long, it starts at 37732, which is 100 bytes into the
        // fifth block.
        std::fill(Want.end() - std::ptrdiff_t(std::min<size_t>(Want.size(), size_t(uBlock))), Want.end(), 0xAA);
        // The silence must not depend on how the track is cut into reads. With one block per read
        // the tail begins in the middle of a read; with four, all of short.dff arrives in a single
        // read that holds both ends.
        for (uint64_t uBlocks : {1u, 2u, 4u})
        {
            SCOPED_TRACE(uBlocks);
            clReadDSD Reader;
            Reader.SetResetSDM(true);
            ASSERT_TRUE(Reader.Open(Dir.Path(C.cpName).c_str(), false));
            ASSERT_TRUE(Reader.SetTrack(1));
            EXPECT_EQ(ReaderBytes(Reader, uBlocks), Want);
        }
    }
}

// Seeks are rounded down to whole blocks, clamp at both ends and take the
// absolute value; the bytes after a seek are the container's at that frame.
TEST(clReadDSD, SeeksLandOnBlockBoundaries)
{
    TempFolder Dir;
    // One second is 2822400 / 8 = 352800 bytes per channel, so this is three seconds and 1000
    // bytes per channel, 8475200 frames in all.
    const Bytes File = DFF(kStereo, Signal(2 * 352800 * 3 + 2 * 1000, 11));
    WriteBytes(Dir.Path("seek.dff"), File);
    clReadDSD Reader;
    ASSERT_TRUE(Reader.Open(Dir.Path("seek.dff").c_str(), false));
    ASSERT_TRUE(Reader.SetTrack(1));
    const uint64_t uiFrames = Reader.GetFrames();
    // 9408 * 8 = 75264 frames, which in stereo spans two blocks of 37632 frames.
    const uint64_t uiStep = Reader.GetBlockSize() * 8;
    Bytes Block(size_t(Reader.GetBlockSize()));
    struct Step
    {
        char cKind;
        int32_t iSeconds;
        uint64_t uiTarget;  // before rounding
    };
    // The steps build on each other, as each seek is followed by a one-block read. Second 1 lands
    // on 37 * 75264 = 2784768; the read adds 37632, so one second forward from 2822400 gives
    // 5644800, exactly 75 steps. The last step really starts 37632 frames later than its target
    // assumes, but rounding down gives 2784768 either way.
    const Step kSteps[] = {
        {'t', 1, 2822400},
        {'f', -1, 2822400 / uiStep * uiStep + uiStep / 2 + 2822400},
        {'b', 5, 0},
        {'t', 100000, uiFrames - 1},
        {'b', -2, (uiFrames - 1) / uiStep * uiStep - 2 * 2822400},
    };
    for (const Step &S : kSteps)
    {
        SCOPED_TRACE(std::string(1, S.cKind) + std::to_string(S.iSeconds));
        readertest::SeekBy(Reader, S.cKind, S.iSeconds);
        const uint64_t uiLanded = S.uiTarget / uiStep * uiStep;
        EXPECT_DOUBLE_EQ(Reader.GetPosition(), double(uiLanded) / 2822400);
        // A fresh container for every step keeps the expected bytes independent of the seeks
        // before it.
        clDSDIFF Container;
        Container.Open(Memory(File));
        Container.SeekFrame(uiLanded);
        Bytes Want(Block.size(), 0xAA);
        Want.resize(size_t(Container.Read(Want.data(), Want.size())));
        const uint64_t uGot = Reader.Read(Block.data(), 1);
        ASSERT_EQ(uGot, Want.size());
        EXPECT_TRUE(std::equal(Want.begin(), Want.end(), Block.begin()));
        // The read moved on by half a step for the next forward seek.
        if (S.cKind == 't' && S.iSeconds == 1)
        {
            EXPECT_EQ(uGot / 2 * 8, uiStep / 2);
        }
    }
}

// Streams choose the container by name or content type; a closed reader
// refuses reads, track changes and seeks.
TEST(clReadDSD, StreamsAndClosedReader)
{
    const Bytes DSF = MakeDSF(2, 2, 2, 4096, 12);
    const Bytes DFFFile = DFF(kStereo, Signal(2 * 4704 * 2, 13));
    struct Case
    {
        const Bytes *pFile;
        const char *cpName;
        const char *cpType;
        bool bOpens;
    };
    // A known extension decides even when the type says something else, as with y.dff and
    // text/plain. The bare name "stream" leaves the choice to the type, and there a wrong
    // container type fails once the data is opened.
    const Case kCases[] = {
        {&DSF, "x.DSF", "application/octet-stream", true},
        {&DSF, "stream", "audio/x-dsf", true},
        {&DSF, "stream", "application/x-dsf", true},
        {&DFFFile, "y.dff", "text/plain", true},
        {&DFFFile, "stream", "audio/x-dsdiff", true},
        {&DFFFile, "stream", "audio/x-dff", true},
        {&DFFFile, "stream", "application/x-dff", true},
        {&DFFFile, "stream", "audio/dsf", false},
        {&DSF, "stream", "audio/x-dff", false},
    };
    for (const Case &C : kCases)
    {
        SCOPED_TRACE(std::string(C.cpName) + " " + C.cpType);
        // OpenURI is handed the raw pointer, and the test never deletes it.
        auto *pStream = new readertest::TypedStream(*C.pFile, C.cpType);
        pStream->URI = C.cpName;
        readertest::LogCapture Logged;
        clReadDSD Reader;
        ASSERT_EQ(Reader.OpenURI(pStream, false), C.bOpens);
        if (!C.bOpens)
        {
            // For the wrong container just the prefix is compared, because the rest of the message
            // comes from the failure itself.
            EXPECT_TRUE(Logged.Has(std::strcmp(C.cpType, "audio/dsf") == 0 ? "#clReadDSD::OpenURI(): unknown mime type"
                                                                             : "#clReadDSD::OpenURI(): "));
            continue;
        }
        EXPECT_STREQ(Reader.GetTrackFile(1), C.cpName);
        EXPECT_STREQ(Reader.GetTrackMimeType(1), C.cpType);
        const Bytes Want =
            C.pFile == &DSF ? ContainerBytes<clDSF>(DSF, false) : ContainerBytes<clDSDIFF>(DFFFile, false);
        // No SetTrack is needed here: OpenURI leaves its single track ready to read, whereas Open
        // on a path does not, as the end of this test shows.
        EXPECT_EQ(ReaderBytes(Reader, 2), Want);
    }

    clReadDSD Closed;
    // Sixteen bytes are enough because both reads must throw before they write; one block of a.dff
    // would take 9408.
    uint8_t ucBuffer[16];
    EXPECT_EQ(Thrown<clXReadDSD>([&] { Closed.Read(ucBuffer, 1); }), "clReadDSD::Read(): transport is not open");
    EXPECT_EQ(Thrown<clXReadDSD>([&] { Closed.SetTrack(1); }), "clReadDSD::SetTrack(): transport is not open");
    EXPECT_EQ(Thrown<clXReadDSD>([&] { Closed.SeekTo(1); }), "clReadDSD::SeekTo(): transport is not open");
    EXPECT_EQ(Thrown<clXReadDSD>([&] { Closed.SeekForward(1); }), "clReadDSD::SeekForward(): transport is not open");
    EXPECT_EQ(Thrown<clXReadDSD>([&] { Closed.SeekBackward(1); }),
              "clReadDSD::SeekBackward(): transport is not open");
    // Unlike the calls above, this query answers with 0 instead of throwing.
    EXPECT_EQ(Closed.GetBlockSize(), 0u);
    // Open but no track selected yet: reads are refused too.
    TempFolder Dir;
    WriteBytes(Dir.Path("a.dff"), DFFFile);
    ASSERT_TRUE(Closed.Open(Dir.Path("a.dff").c_str(), false));
    EXPECT_EQ(Thrown<clXReadDSD>([&] { Closed.Read(ucBuffer, 1); }), "clReadDSD::Read(): transport is not open");
    // The file holds a single track, so 2 is out of range; with the reader open, the message names
    // the track and no longer the transport.
    EXPECT_EQ(Thrown<clXReadDSD>([&] { Closed.SetTrack(2); }), "clReadDSD::SetTrack(): invalid track");
}

}  // namespace read_dsd_test
