// The WAV and AIFF reader against files made by sox and decoded by sox.
#include "sources/clReadWAV.h"

#include <gtest/gtest.h>

#include <cmath>

#include "formats/clWaveIO.h"
#include "tests/sources/FileReaderTestSupport.h"
#include "tests/system/TempFolder.h"

namespace read_wav_test
{

using namespace readertest;
using readertest::LogCapture;  // rather than the back-end tests' one

namespace
{

struct WaveCase
{
    const char *cpName;
    const char *cpFormat;  // sox output options
    uint32_t uRate;
    uint32_t uChannels;
    uint32_t uBits;
    bool bFloat;
    uint64_t uSampleSize;
};

const WaveCase kWaveCases[] = {
    {"s16.wav", "-e signed -b 16", 44100, 2, 16, false, 4},
    {"s24.wav", "-e signed -b 24", 48000, 3, 24, false, 4},
    {"s32.wav", "-e signed -b 32", 32000, 2, 32, false, 4},
    {"s24.aiff", "-e signed -b 24", 88200, 2, 24, false, 4},
    {"s16.aif", "-e signed -b 16", 22050, 1, 16, false, 4},
    {"f32.wav", "-e floating-point -b 32", 96000, 2, 32, true, 4},
    {"f64.wav", "-e floating-point -b 64", 44100, 1, 64, true, 8},
};

// A sox-made noise file of 0.37 s (not a whole number of blocks).
std::string MakeWave(const TempFolder &Dir, const WaveCase &C, double dSeconds = 0.37)
{
    const std::string strPath = Dir.Path(C.cpName);
    Tool("sox -n -r " + std::to_string(C.uRate) + " " + C.cpFormat + " -c " + std::to_string(C.uChannels) + " " +
         strPath + " synth " + std::to_string(dSeconds) + SynthChannels(C.uChannels) + " vol 0.8");
    return strPath;
}

// sox's decode of strPath as left-justified 32-bit integers.
std::vector<int32_t> SoxInts(const TempFolder &Dir, const std::string &strPath, uint32_t uShift)
{
    const std::string strRaw = Dir.Path("ref.raw");
    Tool("sox " + strPath + " -t raw -e signed -b 32 -L " + strRaw);
    return RawInts(strRaw, uShift);
}

// A 16-bit stereo file written with a tag holding a title and uTrack.
void WriteTagged(const std::string &strPath, uint32_t uTrack, const char *cpTitle)
{
    clTrackInfo Info;
    Info.uTrack = uTrack;
    Info.spTitle = MakeSharedText(cpTitle);
    Info.spArtist = MakeSharedText("Somebody");
    clWaveIO Wave;
    Wave.Create(strPath.c_str(), 44100, 16, 2, false, Info);
    std::vector<int32_t> vecSamples(2 * 1000, 1 << 20);
    Wave.Write(vecSamples.data(), vecSamples.size());
    Wave.Close();
}

}  // namespace

TEST(clReadWAV, SupportedNames)
{
    clReadWAV Reader;
    for (const char *cpName : {"a.wav", "b.WAV", "c.W64", "d.aif", "e.AIFF", "f.Wav"})
        EXPECT_TRUE(Reader.IsSupportedFile(clString(), clString(cpName))) << cpName;
    for (const char *cpName : {"a.wave", "b.flac", "wav", "c.aiff.txt", "d.rf64"})
        EXPECT_FALSE(Reader.IsSupportedFile(clString(), clString(cpName))) << cpName;
}

// Every format reads sample-exact against sox, in several block counts,
// with the format reported and the end of the track zero-filled.
TEST(clReadWAV, SoxFilesReadExactly)
{
    TempFolder Dir;
    for (const WaveCase &C : kWaveCases)
    {
        SCOPED_TRACE(C.cpName);
        const std::string strPath = MakeWave(Dir, C);
        const std::vector<int32_t> vecRef = SoxInts(Dir, strPath, C.bFloat ? 0 : 32 - C.uBits);
        clReadWAV Reader;
        ASSERT_TRUE(Reader.Open(strPath.c_str(), false));
        ASSERT_EQ(Reader.GetLastTrack(), 1u);
        ASSERT_TRUE(Reader.SetTrack(1));
        EXPECT_EQ(Reader.GetSampleRate(), C.uRate);
        EXPECT_EQ(Reader.GetChannels(), C.uChannels);
        EXPECT_EQ(Reader.GetSampleBits(), C.uBits);
        EXPECT_EQ(Reader.IsFloat(), C.bFloat);
        EXPECT_FALSE(Reader.IsSDM());
        EXPECT_EQ(Reader.GetSampleSize(), C.uSampleSize);
        EXPECT_EQ(Reader.GetBlockSize(), C.uSampleSize * C.uChannels * (C.uRate / 75));
        EXPECT_EQ(Reader.GetFrames(), vecRef.size() / C.uChannels);
        for (uint64_t uBlocks : {1u, 2u, 7u})
        {
            SCOPED_TRACE(uBlocks);
            ASSERT_TRUE(Reader.SetTrack(1));
            if (!C.bFloat)
            {
                EXPECT_EQ(ReadAll<int32_t>(Reader, uBlocks, true), vecRef);
            }
            else if (C.uSampleSize == 4)
            {
                const std::vector<float> vecGot = ReadAll<float>(Reader, uBlocks, true);
                ASSERT_EQ(vecGot.size(), vecRef.size());
                for (size_t i = 0; i < vecGot.size(); i++)
                    ASSERT_NEAR(vecGot[i], vecRef[i] / 2147483648.0, 1e-7) << i;
            }
            else
            {
                const std::vector<double> vecGot = ReadAll<double>(Reader, uBlocks, true);
                ASSERT_EQ(vecGot.size(), vecRef.size());
                for (size_t i = 0; i < vecGot.size(); i++)
                    ASSERT_NEAR(vecGot[i], vecRef[i] / 2147483648.0, 1e-9) << i;
            }
            EXPECT_EQ(Reader.GetPosition(), double(vecRef.size() / C.uChannels) / C.uRate);
        }
    }
}

// Seeks land on whole seconds of the stored rate, clamp at both ends and
// take the absolute value of the seconds.
TEST(clReadWAV, SeeksLandOnTheFrame)
{
    TempFolder Dir;
    const WaveCase C = {"seek.wav", "-e signed -b 16", 8000, 2, 16, false, 4};
    const std::string strPath = MakeWave(Dir, C, 3.5);
    const std::vector<int32_t> vecRef = SoxInts(Dir, strPath, 16);
    const uint64_t uiFrames = vecRef.size() / 2;
    clReadWAV Reader;
    ASSERT_TRUE(Reader.Open(strPath.c_str(), false));
    ASSERT_TRUE(Reader.SetTrack(1));
    std::vector<int32_t> vecBlock(Reader.GetBlockSize() / 4);
    // What one block read at frame uiFrame must give.
    auto fnExpect = [&](uint64_t uiFrame) {
        std::vector<int32_t> vecWant(vecBlock.size(), 0);
        for (size_t i = 0; i < vecWant.size() && uiFrame * 2 + i < vecRef.size(); i++)
            vecWant[i] = vecRef[uiFrame * 2 + i];
        return vecWant;
    };
    struct Step
    {
        char cKind;  // 't' SeekTo, 'f' SeekForward, 'b' SeekBackward
        int32_t iSeconds;
        uint64_t uiTarget;  // frame before the block read after the seek
    };
    const uint64_t uBlockFrames = vecBlock.size() / 2;
    const Step kSteps[] = {
        {'t', 1, 8000},
        {'f', 1, 16000 + uBlockFrames},
        {'b', -1, 8000 + 2 * uBlockFrames},
        {'b', 5, 0},
        {'t', -2, 16000},
        {'f', 100, uiFrames - 1},
        {'t', 100000, uiFrames - 1},
    };
    for (const Step &S : kSteps)
    {
        SCOPED_TRACE(std::string(1, S.cKind) + std::to_string(S.iSeconds));
        SeekBy(Reader, S.cKind, S.iSeconds);
        EXPECT_DOUBLE_EQ(Reader.GetPosition(), double(S.uiTarget) / 8000);
        const uint64_t uGot = Reader.Read(vecBlock.data(), 1);
        EXPECT_EQ(uGot, std::min<uint64_t>(vecBlock.size(), (uiFrames - S.uiTarget) * 2));
        EXPECT_EQ(vecBlock, fnExpect(S.uiTarget));
    }
}

// A folder lists its files by tag track number, then name; an unreadable
// file is logged and dropped and the others keep their whole records.
TEST(clReadWAV, FolderOrderAndBadFiles)
{
    TempFolder Dir;
    WriteTagged(Dir.Path("a.wav"), 3, "Third");
    WriteTagged(Dir.Path("b.wav"), 1, "First");
    WriteTagged(Dir.Path("c.wav"), 2, "Second");
    const WaveCase Plain = {"z.aiff", "-e signed -b 16", 44100, 1, 16, false, 4};
    MakeWave(Dir, Plain);
    Dir.WriteFile("broken.wav", "RIFF\x10\0\0\0WAVEjunk this is no wave file");
    Dir.WriteFile("notes.flac", "not ours");
    LogCapture Logged;
    clReadWAV Reader;
    ASSERT_TRUE(Reader.Open(Dir.Root().c_str(), false));
    EXPECT_TRUE(Logged.Has(("clReadWAV::Open(" + Dir.Path("broken.wav") + "): ").c_str()));
    ASSERT_EQ(Reader.GetLastTrack(), 4u);
    const char *kFiles[] = {"z.aiff", "b.wav", "c.wav", "a.wav"};
    const char *kTitles[] = {"z.aiff", "First", "Second", "Third"};
    for (uint32_t i = 0; i < 4; i++)
    {
        EXPECT_STREQ(Reader.GetTrackFile(i + 1), kFiles[i]);
        EXPECT_STREQ(Reader.GetTrackName(i + 1), kTitles[i]);
        EXPECT_EQ(Reader.GetTrackRate(i + 1), 44100u);
        EXPECT_GT(Reader.GetTrackFrames(i + 1), 0u);
    }
    EXPECT_STREQ(Reader.GetTrackArtist(4), "Somebody");
    EXPECT_GT(Reader.GetTrackMetadataSize(4), 0u);
    EXPECT_EQ(Reader.GetTrackMetadataSize(1), 0u);

    EXPECT_EQ(Thrown<clXReadWAV>([&] { Reader.SetTrack(0); }), "clReadWAV::SetTrack(): invalid track");
    EXPECT_EQ(Thrown<clXReadWAV>([&] { Reader.SetTrack(5); }), "clReadWAV::SetTrack(): invalid track");
    ASSERT_TRUE(Reader.SetTrack(4));
    std::vector<int32_t> vecBlock(Reader.GetBlockSize() / 4);
    EXPECT_EQ(Reader.Read(vecBlock.data(), 1), vecBlock.size());
    EXPECT_EQ(vecBlock[0], 1 << 4);  // 1 << 20 kept to 16 bits

    // Nothing readable: false and an empty table.
    TempFolder Empty;
    Empty.WriteFile("only.wav", "garbage");
    EXPECT_FALSE(Reader.Open(Empty.Root().c_str(), false));
    EXPECT_TRUE(Reader.IsEmpty());
    EXPECT_FALSE(Reader.Open(Dir.Path("missing").c_str(), false));
    EXPECT_TRUE(Logged.Has("clReadWAV::Open(): "));
}

// A stream opened with OpenURI is the one track, readable at once; a stream
// that is no wave file is refused and logged.
TEST(clReadWAV, OpenURIReadsAtOnce)
{
    TempFolder Dir;
    const WaveCase C = kWaveCases[0];
    const std::string strPath = MakeWave(Dir, C);
    const std::vector<int32_t> vecRef = SoxInts(Dir, strPath, 16);
    const std::vector<uint8_t> vecFile = ReadBytes(strPath);
    clReadWAV Reader;
    ASSERT_TRUE(Reader.OpenURI(new TypedStream(vecFile, "audio/wav"), false));
    EXPECT_EQ(Reader.GetLastTrack(), 1u);
    EXPECT_STREQ(Reader.GetTrackFile(1), "memory:");
    EXPECT_STREQ(Reader.GetTrackMimeType(1), "audio/wav");
    EXPECT_EQ(ReadAll<int32_t>(Reader, 3, true), vecRef);

    LogCapture Logged;
    const std::vector<uint8_t> vecJunk(100, 7);
    EXPECT_FALSE(Reader.OpenURI(new TypedStream(vecJunk, "audio/wav"), true));
    EXPECT_TRUE(Logged.Has("#clReadWAV::OpenURI(): "));
    EXPECT_TRUE(Reader.IsEmpty());
}

// 8-bit samples open with their format, and Read passes on the container's
// refusal to convert them.
TEST(clReadWAV, EightBitIsRefusedByRead)
{
    TempFolder Dir;
    const std::string strPath = MakeWave(Dir, {"u8.wav", "-e unsigned -b 8", 8000, 1, 8, false, 4});
    clReadWAV Reader;
    ASSERT_TRUE(Reader.Open(strPath.c_str(), false));
    ASSERT_TRUE(Reader.SetTrack(1));
    EXPECT_EQ(Reader.GetSampleBits(), 8u);
    std::vector<int32_t> vecBlock(Reader.GetBlockSize() / 4);
    EXPECT_EQ(Thrown<clXWave>([&] { Reader.Read(vecBlock.data(), 1); }), "clWaveIO::Read(): unsupported sample format");
    // The mutex is free again.
    EXPECT_NO_THROW(Reader.SeekTo(0));
}

}  // namespace read_wav_test
