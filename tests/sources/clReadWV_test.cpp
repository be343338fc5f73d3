// The WavPack reader against wavpack-made files: every sample must equal
// what wvunpack writes, with and without a correction file, and the APEv2
// tags wavpack wrote must fill the record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sources/clReadWV.h"
#include "tests/formats/MemoryStreamReader.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/sources/ReaderTestSupport.h"
#include "tests/system/TempFolder.h"

namespace read_wv_test
{

namespace
{

using readertest::Bytes;
using readertest::ReadAll;
using readertest::ReadFile;
using readertest::ReadWav;
using readertest::Run;
using readertest::Text;

// The 32-bit words of the reference decode, as the reader delivers them.
std::vector<int32_t> Words(const readertest::WavSound &Sound)
{
    std::vector<int32_t> vecOut(Sound.Data.size() / (Sound.uContainerBits / 8));
    for (size_t i = 0; i < vecOut.size(); i++)
        vecOut[i] = Sound.Sample(i);
    return vecOut;
}

// A 0.6 s sine pair made by sox with the format options given, packed by
// wavpack with its options; the name of the .wv file.
std::string MakeWV(const TempFolder &Folder, const std::string &strName, const std::string &strSox,
                   const std::string &strWavpack)
{
    const std::string strWav = Folder.Path(strName + ".wav"), strWV = Folder.Path(strName);
    Run("sox -n " + strSox + " '" + strWav + "' synth 0.6 sine 440 sine 1000 gain -3 dither");
    Run("wavpack -q -y " + strWavpack + " '" + strWav + "' -o '" + strWV + "'");
    std::remove(strWav.c_str());
    return strWV;
}

readertest::WavSound Unpacked(const TempFolder &Folder, const std::string &strWV)
{
    const std::string strOut = Folder.Path("unpacked.wav");
    Run("wvunpack -q -y '" + strWV + "' -o '" + strOut + "'");
    return ReadWav(strOut);
}

}  // namespace

TEST(clReadWV, DecodesLikeWvunpack)
{
    TempFolder Folder;
    const struct
    {
        const char *cpName;
        const char *cpSox;
        const char *cpWavpack;
        uint32_t uBits;
        bool bFloat;
    } Cases[] = {
        {"s16.wv", "-r 44100 -c 2 -b 16 -e signed", "", 16, false},
        {"s24.wv", "-r 96000 -c 1 -b 24 -e signed", "-h", 24, false},
        {"s32.wv", "-r 48000 -c 2 -b 32 -e signed", "-x", 32, false},
        {"f32.wv", "-r 44100 -c 2 -b 32 -e floating-point", "", 32, true},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        const std::string strWV = MakeWV(Folder, c.cpName, c.cpSox, c.cpWavpack);
        const readertest::WavSound Ref = Unpacked(Folder, strWV);
        ASSERT_GT(Ref.Frames(), 0u);
        clReadWV Reader;
        ASSERT_TRUE(Reader.Open(strWV.c_str(), false));
        ASSERT_TRUE(Reader.SetTrack(1));
        EXPECT_EQ(Reader.GetSampleRate(), Ref.uRate);
        EXPECT_EQ(Reader.GetChannels(), Ref.uChannels);
        EXPECT_EQ(Reader.GetSampleBits(), c.uBits);
        EXPECT_EQ(Reader.IsFloat(), c.bFloat);
        EXPECT_FALSE(Reader.IsSDM());
        EXPECT_EQ(Reader.GetSampleSize(), 4u);
        EXPECT_EQ(Reader.GetBlockSize(), Ref.uRate / 75 * Ref.uChannels * 4);
        EXPECT_EQ(Reader.GetTrackFrames(1), Ref.Frames());
        EXPECT_EQ(Reader.GetTrackFeatures(1) & 2, 0u);  // lossless
        EXPECT_EQ(ReadAll<int32_t>(Reader), Words(Ref));
        EXPECT_DOUBLE_EQ(Reader.GetPosition() * Ref.uRate, double(Ref.Frames()));

        // The same through a stream, and after seeks.
        clReadWV Streamed;
        const Bytes File = ReadFile(strWV);
        ASSERT_TRUE(Streamed.OpenURI(new MemoryStreamReader(File.data(), File.size()), false));
        Streamed.SeekTo(1);  // beyond the end: the last frame
        EXPECT_DOUBLE_EQ(Streamed.GetPosition() * Ref.uRate, double(Ref.Frames() - 1));
        Streamed.SeekBackward(-1);  // the distance counts, not its sign
        EXPECT_EQ(Streamed.GetPosition(), 0.0);
        EXPECT_EQ(ReadAll<int32_t>(Streamed), Words(Ref));
    }
}

TEST(clReadWV, HybridFilesUseTheirCorrectionFile)
{
    TempFolder Folder;
    struct
    {
        const char *cpName;
        const char *cpCorrection;
        bool bCorrected;
    } Cases[] = {{"h.wv", "h.wvc", true}, {"H.WV", "H.WVC", true}, {"m.Wv", "m.Wvc", false}};
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        const std::string strWV = MakeWV(Folder, c.cpName, "-r 44100 -c 2 -b 16", "-b3 -c");
        // wavpack names the correction file after the lower-case ".wvc".
        const std::string strMade = strWV.substr(0, strWV.size() - 3) + ".wvc";
        // wvunpack takes "name.wvc" beside "name.wv": the lossless sound.
        std::filesystem::copy_file(strWV, Folder.Path("exact.wv"), std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(strMade, Folder.Path("exact.wvc"), std::filesystem::copy_options::overwrite_existing);
        const std::vector<int32_t> vecExact = Words(Unpacked(Folder, Folder.Path("exact.wv")));
        if (strMade != Folder.Path(c.cpCorrection))
        {
            ASSERT_EQ(std::rename(strMade.c_str(), Folder.Path(c.cpCorrection).c_str()), 0);
        }

        clReadWV Reader;
        ASSERT_TRUE(Reader.Open(strWV.c_str(), false));
        ASSERT_TRUE(Reader.SetTrack(1));
        const uint32_t uRateWith = Reader.GetTrackBitRate(1);
        const std::vector<int32_t> vecOurs = ReadAll<int32_t>(Reader);
        EXPECT_EQ(vecOurs == vecExact, c.bCorrected);

        // Without the correction file: wvunpack's lossy decode of the .wv alone.
        const std::string strAside = Folder.Path("aside");
        ASSERT_EQ(std::rename(Folder.Path(c.cpCorrection).c_str(), strAside.c_str()), 0);
        const std::vector<int32_t> vecLossy = Words(Unpacked(Folder, strWV));
        EXPECT_NE(vecLossy, vecExact);
        ASSERT_TRUE(Reader.Open(strWV.c_str(), false));
        ASSERT_TRUE(Reader.SetTrack(1));
        EXPECT_EQ(ReadAll<int32_t>(Reader), vecLossy);
        EXPECT_NE(Reader.GetTrackFeatures(1) & 2, 0u);
        if (c.bCorrected)
        {
            EXPECT_GT(uRateWith, Reader.GetTrackBitRate(1) * 2);
        }
        ASSERT_EQ(std::rename(strAside.c_str(), Folder.Path(c.cpCorrection).c_str()), 0);
    }
}

TEST(clReadWV, TagsFillTheRecord)
{
    TempFolder Folder;
    const Bytes Picture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0, 'I', 'E', 'N', 'D'};
    readertest::WriteFile(Folder.Path("front.png"), Picture);
    const std::string strWV =
        MakeWV(Folder, "t.wv", "-r 44100 -c 2 -b 16",
               "-w 'Artist=Player' -w 'Title=Piece' -w 'Album=Set' -w 'Composer=Writer' -w 'Conductor=Leader' "
               "-w 'Genre=Chamber' -w 'Album Artist=Ensemble' -w 'Record Date=2020-05-01' -w 'Year=2021' "
               "-w 'Track number text=3/12' --write-binary-tag 'Cover Art (Front)=@" + Folder.Path("front.png") + "'");
    clReadWV Reader;
    ASSERT_TRUE(Reader.Open(strWV.c_str(), true));
    const clTrackInfo *pInfo = Reader.GetTrackInfo(1);
    EXPECT_EQ(Text(pInfo->spArtist.get()), "Player");
    EXPECT_EQ(Text(pInfo->spTitle.get()), "Piece");
    EXPECT_EQ(Text(pInfo->spAlbum.get()), "Set");
    EXPECT_EQ(Text(pInfo->spComposer.get()), "Writer");
    EXPECT_EQ(Text(pInfo->spPerformer.get()), "Leader");
    EXPECT_EQ(Text(pInfo->spGenre.get()), "Chamber");
    EXPECT_EQ(Text(pInfo->spAlbumArtist.get()), "Ensemble");
    EXPECT_EQ(Text(pInfo->spDate.get()), "2020-05-01 (2021)");
    EXPECT_EQ(pInfo->uTrack, 3u);
    EXPECT_EQ(pInfo->iPictureType, clTrackInfo::PICTURE_PNG);
    ASSERT_EQ(pInfo->uPictureSize, Picture.size());
    EXPECT_EQ(Bytes(pInfo->spPicture.get(), pInfo->spPicture.get() + Picture.size()), Picture);

    // One date item alone stands for itself.
    const struct
    {
        const char *cpTags;
        const char *cpDate;
    } Dates[] = {{"-w 'Year=1999'", "1999"}, {"-w 'Record Date=1998-02'", "1998-02"}};
    for (const auto &d : Dates)
    {
        const std::string strDated = MakeWV(Folder, "d.wv", "-r 8000 -c 1 -b 16", d.cpTags);
        ASSERT_TRUE(Reader.Open(strDated.c_str(), true));
        EXPECT_EQ(Text(Reader.GetTrackInfo(1)->spDate.get()), d.cpDate);
    }
}

TEST(clReadWV, FoldersKeepTheFilesThatOpen)
{
    TempFolder Folder;
    MakeWV(Folder, "a.wv", "-r 8000 -c 1 -b 16", "-w 'Track number text=7'");
    MakeWV(Folder, "b.wv", "-r 8000 -c 1 -b 16", "");
    MakeWV(Folder, "c.wv", "-r 8000 -c 1 -b 16", "-w 'Track number text=one'");
    readertest::WriteFile(Folder.Path("d.wv"), Bytes(500, 0x55));
    LogLines Lines;
    clReadWV Reader;
    ASSERT_TRUE(Reader.Open(Folder.Root().c_str(), true));
    ASSERT_EQ(Reader.GetLastTrack(), 3u);
    // Untagged files are numbered by their place in the scan after the drop.
    EXPECT_EQ(Text(Reader.GetTrackFile(1)), "b.wv");
    EXPECT_EQ(Text(Reader.GetTrackFile(2)), "c.wv");
    EXPECT_EQ(Text(Reader.GetTrackFile(3)), "a.wv");
    EXPECT_EQ(Reader.GetTrackInfo(3)->uTrack, 7u);
    EXPECT_TRUE(Lines.HasPrefix("#clReadWV::Open(" + Folder.Root() + "/d.wv): WavpackOpenFileInputEx64(): "));

    EXPECT_FALSE(Reader.SetTrack(0));
    EXPECT_TRUE(Lines.Has("#clReadWV::SetTrack(0): invalid track number"));
    EXPECT_TRUE(Reader.SetTrack(3));
    EXPECT_EQ(ReadAll<int32_t>(Reader).size(), 4800u);

    Reader.Close();
    EXPECT_THROW(Reader.GetBlockSize(), clXReadWV);
    EXPECT_THROW(Reader.IsFloat(), clXReadWV);
    EXPECT_THROW(Reader.IsSDM(), clXReadWV);
    EXPECT_EQ(Reader.GetSampleRate(), 0u);
    EXPECT_EQ(Reader.GetSampleBits(), 0u);
    EXPECT_EQ(Reader.GetChannels(), 0u);
    EXPECT_FALSE(Reader.Open(Folder.Path("missing").c_str(), true));
    EXPECT_FALSE(Reader.OpenURI(new MemoryStreamReader("junk", 4), true));
}

}  // namespace read_wv_test
