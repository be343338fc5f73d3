// Files from the field that other players play: a folder scan (direct file
// streams) lists each and play (mapped streams) delivers what it holds,
// samples as sox or mpg123 decode them; files whose claims cannot be played
// drop out of the scan with a clear log line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sources/clReadDSD.h"
#include "sources/clReadMP3.h"
#include "sources/clReadWAV.h"
#include "tests/sources/FileReaderTestSupport.h"
#include "tests/sources/ReaderTestSupport.h"
#include "tests/system/TempFolder.h"

namespace field_files_test
{

namespace
{

using readertest::Bytes;

std::string FieldFixture(const std::string &strName)
{
    return std::string(TARVANEL_TEST_FIXTURES) + "/formats/" + strName;
}

// A folder holding only the fixture (or the bytes given) under its name.
std::string FolderOf(const TempFolder &Temp, const std::string &strName, const Bytes &Data = {})
{
    std::filesystem::create_directory(Temp.Path("scan"));
    const std::string strFile = Temp.Path("scan/" + strName);
    if (Data.empty())
        std::filesystem::copy_file(FieldFixture(strName), strFile);
    else
        readertest::WriteFile(strFile, Data);
    return Temp.Path("scan");
}

// What sox decodes from strIn (its input options first), as right-justified
// samples of uBits.
std::vector<int32_t> SoxSamples(const TempFolder &Temp, const std::string &strIn, uint32_t uBits)
{
    const std::string strRaw = Temp.Path("sox.raw");
    readertest::Run("sox " + strIn + " -t raw -e signed -b 32 -L '" + strRaw + "'");
    return readertest::RawInts(strRaw, 32 - uBits);
}

// b with its bits in reverse order.
uint8_t BitReversed(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1 << i))
            r = uint8_t(r | (0x80 >> i));
    return r;
}

}  // namespace

TEST(FieldFiles, WavFilesPlayWhatTheyHold)
{
    // A sox-made file followed by a "LIST" chunk that claims 1000 bytes and
    // holds 4, the main size counting the claim.
    TempFolder Work;
    const std::string strPlain = Work.Path("plain.wav");
    readertest::Run("sox -n -r 44100 -c 2 -b 16 '" + strPlain + "' synth 0.01 sine 440 sine 1000");
    Bytes Trailing = readertest::ReadFile(strPlain);
    const Bytes List = {'L', 'I', 'S', 'T', 0xE8, 0x03, 0, 0, 'I', 'N', 'F', 'O'};
    Trailing.insert(Trailing.end(), List.begin(), List.end());
    const uint32_t uMain = uint32_t(Trailing.size() - 8 + 996);
    for (int i = 0; i < 4; i++)
        Trailing[4 + size_t(i)] = uint8_t(uMain >> (8 * i));
    // The data of the extensible file with valid bits 0 as raw 16-bit words.
    const Bytes Extensible = readertest::ReadFile(FieldFixture("wav_extensible_valid_bits_0.wav"));
    readertest::WriteFile(Work.Path("ext.raw"), Bytes(Extensible.begin() + 68, Extensible.end()));
    // The streamed file's samples: all its bytes after the data chunk's header.
    const Bytes Streamed = readertest::ReadFile(FieldFixture("wav_streamed_sizes_ffffffff.wav"));
    readertest::WriteFile(Work.Path("streamed.raw"), Bytes(Streamed.begin() + 44, Streamed.end()));
    const struct
    {
        std::string strName;
        Bytes Data;  // empty: the fixture
        std::string strSoxIn;
        uint64_t uiFrames;
        uint32_t uBits;
    } Cases[] = {
        {"wav_odd_data_no_pad.wav", {}, "'" + FieldFixture("wav_odd_data_no_pad.wav") + "'", 333, 24},
        {"wav_truncated_data.wav", {}, "'" + FieldFixture("wav_truncated_data.wav") + "'", 739, 16},
        {"trailing_chunk.wav", Trailing, "'" + strPlain + "'", 441, 16},
        {"wav_extensible_valid_bits_0.wav", {}, "-t raw -r 44100 -e signed -b 16 -c 2 -L '" + Work.Path("ext.raw") + "'",
         300, 16},
        {"wav_streamed_sizes_ffffffff.wav", {}, "-t raw -r 8000 -e signed -b 16 -c 2 -L '" + Work.Path("streamed.raw") + "'",
         160, 16},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.strName);
        TempFolder Temp;
        const std::vector<int32_t> vecRef = SoxSamples(Temp, c.strSoxIn, c.uBits);
        clReadWAV Reader;
        ASSERT_TRUE(Reader.Open(FolderOf(Temp, c.strName, c.Data).c_str(), false));
        ASSERT_EQ(Reader.GetLastTrack(), 1u);
        EXPECT_EQ(Reader.GetTrackFrames(1), c.uiFrames);
        EXPECT_EQ(Reader.GetTrackBits(1), c.uBits);
        ASSERT_TRUE(Reader.SetTrack(1));
        const std::vector<int32_t> vecOurs = readertest::ReadAll<int32_t>(Reader);
        EXPECT_EQ(vecOurs.size(), c.uiFrames * Reader.GetChannels());
        EXPECT_EQ(vecOurs, vecRef);
    }
}

TEST(FieldFiles, DsdFilesPlayWhatTheyHold)
{
    // DSDIFF: the sound bytes the file holds, in file order (SLFT, SRGT).
    {
        TempFolder Temp;
        const Bytes File = readertest::ReadFile(FieldFixture("dff_truncated_sound.dff"));
        clReadDSD Reader;
        ASSERT_TRUE(Reader.Open(FolderOf(Temp, "dff_truncated_sound.dff").c_str(), false));
        EXPECT_EQ(Reader.GetTrackFrames(1), 246u / 2 * 8);
        ASSERT_TRUE(Reader.SetTrack(1));
        EXPECT_EQ(readertest::ReadAll<uint8_t>(Reader), Bytes(File.begin() + 164, File.end()));
    }
    // DSF: its tag holds an empty frame, so the tag is dropped with a log
    // line; the blocks of each channel play, least significant bit first.
    {
        TempFolder Temp;
        readertest::LogCapture Capture;
        const Bytes File = readertest::ReadFile(FieldFixture("dsf_tag_empty_frame.dsf"));
        clReadDSD Reader;
        ASSERT_TRUE(Reader.Open(FolderOf(Temp, "dsf_tag_empty_frame.dsf").c_str(), false));
        EXPECT_TRUE(Capture.Has("clDSF::ReadHeaders(): tag dropped: clID3base::"));
        EXPECT_EQ(Reader.GetTrackFrames(1), 8u * 4096);
        ASSERT_TRUE(Reader.SetTrack(1));
        Bytes Expected(8192);
        for (size_t j = 0; j < 4096; j++)
            for (size_t c = 0; c < 2; c++)
                Expected[2 * j + c] = BitReversed(File[92 + c * 4096 + j]);
        EXPECT_EQ(readertest::ReadAll<uint8_t>(Reader), Expected);
    }
}

TEST(FieldFiles, Mp3WithAnEmptyTagFramePlays)
{
    TempFolder Temp;
    const std::string strRef = Temp.Path("reference.wav");
    readertest::Run("mpg123 -q --cpu generic_dither -w '" + strRef + "' '" + FieldFixture("mp3_tag_empty_frame.mp3") + "'");
    const readertest::WavSound Sound = readertest::ReadWav(strRef);
    std::vector<int16_t> vecRef(Sound.Data.size() / 2);
    for (size_t i = 0; i < vecRef.size(); i++)
        vecRef[i] = int16_t(Sound.Sample(i));
    ASSERT_FALSE(vecRef.empty());
    readertest::LogCapture Capture;
    clReadMP3 Reader;
    ASSERT_TRUE(Reader.Open(FolderOf(Temp, "mp3_tag_empty_frame.mp3").c_str(), false));
    EXPECT_TRUE(Capture.Has("clReadMP3::ReadID3(): tag dropped: clID3base::"));
    EXPECT_EQ(Reader.GetTrackFrames(1), vecRef.size() / Sound.uChannels);
    ASSERT_TRUE(Reader.SetTrack(1));
    EXPECT_EQ(readertest::ReadAll<int16_t>(Reader), vecRef);
}

// Each refusal names its cause, without an OS text no OS call gave.
TEST(FieldFiles, ScansDropFilesThatClaimTooMuch)
{
    const struct
    {
        std::string strName;
        bool bDSD;
        std::string strLine;
    } Cases[] = {
        {"wav_65535ch_4294967295Hz.wav", false,
         "clWaveIO::Open(): clWaveFormatChunk::clWaveFormatChunk(): too many channels: 65535"},
        {"dsf_block_size_2e29.dsf", true, "clDSF::Open(): clDSF::ReadHeaders(): block size 536870912, not 4096"},
        {"dsf_block_size_2048.dsf", true, "clDSF::Open(): clDSF::ReadHeaders(): block size 2048, not 4096"},
        {"dff_id3_chunk_claims_256MiB.dff", true,
         "clDSDIFF::Open(): clDSDIFFFormChunk::Read(): read size mismatch, chunk 'ID3 '"},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.strName);
        TempFolder Temp;
        const std::string strFolder = FolderOf(Temp, c.strName);
        readertest::LogCapture Capture;
        std::unique_ptr<clAudioTransport> spReader;
        if (c.bDSD)
            spReader = std::make_unique<clReadDSD>();
        else
            spReader = std::make_unique<clReadWAV>();
        EXPECT_FALSE(spReader->Open(strFolder.c_str(), false));
        const std::string strPrefix = std::string(c.bDSD ? "#clReadDSD::Open(" : "#clReadWAV::Open(") + strFolder + "/" +
                                      c.strName + "): ";
        ASSERT_FALSE(Capture.vecLines.empty());
        EXPECT_EQ(Capture.vecLines.back(), strPrefix + c.strLine);
    }
}

}  // namespace field_files_test
