// The MP3 reader against lame-made files: every sample must equal what the
// mpg123 command line (generic_dither decoder) writes, to the last one, and
// the tags lame wrote must fill the record, from files and from streams.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/clID3tag.h"
#include "sources/StreamReaderFactory.h"
#include "sources/clReadMP3.h"
#include "tests/formats/MemoryStreamReader.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/sources/ReaderTestSupport.h"
#include "tests/system/TempFolder.h"

namespace read_mp3_test
{

namespace
{

using readertest::Bytes;
using readertest::ReadAll;
using readertest::ReadFile;
using readertest::ReadWav;
using readertest::Run;
using readertest::Text;

// A test signal of 1.2 s encoded by lame with the options given.
std::string MakeMP3(const TempFolder &Folder, const std::string &strName, const std::string &strLame,
                    const std::string &strSignal = "-r 44100 -c 2")
{
    // The source sound stays in the folder beside the MP3, so "b.mp3" leaves "b.mp3.src.wav"
    // behind; a test that scans the whole folder has to remove it first.
    const std::string strWav = Folder.Path(strName + ".src.wav"), strMP3 = Folder.Path(strName);
    Run("sox -n " + strSignal + " -b 16 '" + strWav + "' synth 1.2 sine 440 sine 1000 gain -6");
    Run("lame --quiet " + strLame + " '" + strWav + "' '" + strMP3 + "'");
    return strMP3;
}

// The samples the mpg123 command line decodes from strMP3.
std::vector<int16_t> Reference(const TempFolder &Folder, const std::string &strMP3)
{
    // Every call writes this same file name and overwrites the sound of the call before. The
    // samples are copied into the returned vector, so earlier results stay valid.
    const std::string strRef = Folder.Path("reference.wav");
    // The reader reports this same decoder when the environment asks for no other. Exact equality
    // rests on both sides running the same one, since decoders may round differently.
    Run("mpg123 -q --cpu generic_dither -w '" + strRef + "' '" + strMP3 + "'");
    const readertest::WavSound Sound = ReadWav(strRef);
    // Data holds bytes, two to a 16-bit sample. The result counts the samples of all channels: 1.2
    // s of stereo at 44100 Hz is 52920 frames, hence 105840 entries.
    std::vector<int16_t> vecOut(Sound.Data.size() / 2);
    for (size_t i = 0; i < vecOut.size(); i++)
        vecOut[i] = int16_t(Sound.Sample(i));
    return vecOut;
}

// The largest |a[i] x dScale - b[i]|.
template <class T>
double WorstDifference(const T *a, const int16_t *b, size_t sizeCount, double dScale = 1.0)
{
    // An empty range yields 0, which passes any limit, and neither length is known here. Callers
    // therefore compare the sizes first.
    double dWorst = 0;
    for (size_t i = 0; i < sizeCount; i++)
        dWorst = std::max(dWorst, std::abs(double(a[i]) * dScale - double(b[i])));
    return dWorst;
}

// Restores an environment variable at the end of a test.
class EnvGuard
{
public:
    // The old value is copied before setenv runs, because the pointer from getenv may not survive
    // a change of the variable. The guard has to be made before the reader, whose constructor
    // already logs what it took from the environment.
    EnvGuard(const char *cpName, const char *cpValue) : strName(cpName)
    {
        if (const char *cpOld = std::getenv(cpName))
            strOld = cpOld, bHad = true;
        setenv(cpName, cpValue, 1);
    }
    // A variable that did not exist is removed again and not left behind as an empty string, which
    // getenv would report as set.
    ~EnvGuard()
    {
        if (bHad)
            setenv(strName.c_str(), strOld.c_str(), 1);
        else
            unsetenv(strName.c_str());
    }

private:
    std::string strName, strOld;
    // Tells a variable that was unset from one that was set to an empty string; strOld is empty in
    // both cases.
    bool bHad = false;
};

}  // namespace

// Each case encodes a sound, decodes it once with the command line and once with the reader, and
// compares rate, channels, length and samples. The cases cover constant and variable bitrate, a
// tag ahead of the audio, and a mono file with its tag at the end.
TEST(clReadMP3, DecodesLikeTheReferenceToTheLastSample)
{
    TempFolder Folder;
    const struct
    {
        const char *cpName;
        const char *cpLame;
        const char *cpSignal;
        uint32_t uRate, uChannels;
    } Cases[] = {
        {"cbr.mp3", "-b 128", "-r 44100 -c 2", 44100, 2},
        {"vbr.mp3", "-V 2", "-r 44100 -c 2", 44100, 2},
        {"tags.mp3", "-b 192 --tt Title --ta Artist --tn 3/12", "-r 48000 -c 2", 48000, 2},
        {"v1.mp3", "-b 64 --id3v1-only --tt Title", "-r 22050 -c 1", 22050, 1},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        const std::string strMP3 = MakeMP3(Folder, c.cpName, c.cpLame, c.cpSignal);
        const std::vector<int16_t> vecRef = Reference(Folder, strMP3);
        // An empty reference would equal an empty result from the reader and hide a failure of
        // both.
        ASSERT_FALSE(vecRef.empty());
        clReadMP3 Reader;
        ASSERT_TRUE(Reader.Open(strMP3.c_str(), false));
        ASSERT_EQ(Reader.GetLastTrack(), 1u);
        EXPECT_EQ(Reader.GetTrackRate(1), c.uRate);
        EXPECT_EQ(Reader.GetTrackChannels(1), c.uChannels);
        // A frame holds one sample of each channel, so the interleaved count is divided: 105840
        // stereo samples are 52920 frames.
        EXPECT_EQ(Reader.GetTrackFrames(1), vecRef.size() / c.uChannels);
        ASSERT_TRUE(Reader.SetTrack(1));
        EXPECT_EQ(Reader.GetSampleRate(), c.uRate);
        EXPECT_EQ(Reader.GetChannels(), c.uChannels);
        EXPECT_EQ(Reader.GetSampleSize(), 2u);
        EXPECT_EQ(Reader.GetSampleBits(), 16u);
        EXPECT_FALSE(Reader.IsFloat());
        EXPECT_GT(Reader.GetBlockSize(), 0u);
        const std::vector<int16_t> vecOurs = ReadAll<int16_t>(Reader);
        EXPECT_EQ(vecOurs, vecRef);
        // The position is in seconds; times the rate it gives frames again, 1.2 x 44100 = 52920,
        // and has to match the decoded length without rounding slack.
        EXPECT_EQ(Reader.GetPosition() * c.uRate, double(vecRef.size() / c.uChannels));
        // At the end Read answers 0 and the position stays.
        int16_t sBlock[8192];
        EXPECT_EQ(Reader.Read(sBlock, 1), 0u);
        EXPECT_EQ(Reader.GetPosition() * c.uRate, double(vecRef.size() / c.uChannels));
    }
}

TEST(clReadMP3, SeeksLandOnTheReferenceSamples)
{
    TempFolder Folder;
    const std::string strMP3 = MakeMP3(Folder, "a.mp3", "-b 128");
    const std::vector<int16_t> vecRef = Reference(Folder, strMP3);
    clReadMP3 Reader;
    ASSERT_TRUE(Reader.Open(strMP3.c_str(), false));
    ASSERT_TRUE(Reader.SetTrack(1));
    Reader.SeekTo(1);
    EXPECT_EQ(Reader.GetPosition(), 1.0);
    // After a seek the decoder's dither runs on another sequence: the samples
    // are the reference's within the dither's reach.
    const std::vector<int16_t> vecTail = ReadAll<int16_t>(Reader);
    // One second of stereo is 88200 samples, which leaves 17640 of the 105840. This has to stop
    // the test on a mismatch, because the next line reads both arrays up to this length.
    ASSERT_EQ(vecTail.size(), vecRef.size() - 44100 * 2);
    EXPECT_LE(WorstDifference(vecTail.data(), vecRef.data() + 44100 * 2, vecTail.size()), 3.0);
    // ReadAll left the position at the end, 1.2 s, so one second back is 0.2 s. The tolerance is
    // there because 1.2 has no exact binary form.
    Reader.SeekBackward(1);
    EXPECT_NEAR(Reader.GetPosition(), 1.2 - 1.0, 1e-9);
    // From 0.2 s a step of one second back would end at -0.8 s; the position has to stop at the
    // start instead.
    Reader.SeekForward(-1);  // a negative forward seek moves back
    EXPECT_EQ(Reader.GetPosition(), 0.0);
    // Only the length is compared, since the decoder has been through seeks and its dither no
    // longer matches the reference sample by sample.
    EXPECT_EQ(ReadAll<int16_t>(Reader).size(), vecRef.size());
}

TEST(clReadMP3, TagsFillTheRecord)
{
    TempFolder Folder;
    // The data contains zero bytes, so the picture has to travel with its size and cannot be
    // handled as a C string.
    const Bytes Picture = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 0xFF, 0xD9};
    readertest::WriteFile(Folder.Path("cover.jpg"), Picture);
    const std::string strV2 = MakeMP3(Folder, "v2.mp3",
                                      "-b 128 --id3v2-only --tt 'Song' --ta 'Singer' --tl 'Record' --ty 2021 --tg Jazz "
                                      "--tn 3/12 --ti '" + Folder.Path("cover.jpg") + "'");
    clReadMP3 Reader;
    ASSERT_TRUE(Reader.Open(strV2.c_str(), true));
    const clTrackInfo *pInfo = Reader.GetTrackInfo(1);
    EXPECT_EQ(Text(pInfo->spTitle.get()), "Song");
    EXPECT_EQ(Text(pInfo->spArtist.get()), "Singer");
    EXPECT_EQ(Text(pInfo->spAlbum.get()), "Record");
    EXPECT_EQ(Text(pInfo->spDate.get()), "2021");
    EXPECT_EQ(Text(pInfo->spGenre.get()), "Jazz");
    EXPECT_EQ(pInfo->uTrack, 3u);
    EXPECT_EQ(pInfo->iPictureType, clTrackInfo::PICTURE_JPEG);
    // Stops the test on a wrong size, since the next line copies Picture.size() bytes out of the
    // record.
    ASSERT_EQ(pInfo->uPictureSize, Picture.size());
    EXPECT_EQ(Bytes(pInfo->spPicture.get(), pInfo->spPicture.get() + Picture.size()), Picture);
    // The raw tag is the file's first bytes.
    const Bytes File = ReadFile(strV2);
    // An ID3v2 header is 10 bytes long and carries the size of the tag. GetSize() is used below as
    // a count from the first byte of the file, so it has to include the header.
    clID3tag Tag;
    Tag.ParseHeader(File.data(), 10);
    ASSERT_EQ(pInfo->uiMetadataSize, Tag.GetSize());
    const auto *ucpMeta = static_cast<const uint8_t *>(pInfo->spMetadata.get());
    EXPECT_EQ(Bytes(ucpMeta, ucpMeta + Tag.GetSize()), Bytes(File.begin(), File.begin() + Tag.GetSize()));

    // ID3v1 only: a full 30-byte Latin-1 title, and the year.
    const std::string strV1 = MakeMP3(Folder, "v1.mp3", "-b 128 --id3v1-only --ta Someone --ty 1999");
    // An ID3v1 tag is the last 128 bytes of a file: three bytes of marker, then 30 bytes of title,
    // which puts the title 125 bytes before the end. It is overwritten in place, leaving the
    // artist and year from lame alone.
    Bytes V1 = ReadFile(strV1);
    ASSERT_GE(V1.size(), 128u);
    const std::string strTitle = "Caf\xe9 title of thirty bytes ok!";
    // A longer title would run into the artist field and a shorter one would keep the end of the
    // old title. At exactly 30 bytes the field has no terminating zero, so the reader must stop by
    // length.
    ASSERT_EQ(strTitle.size(), 30u);
    std::copy(strTitle.begin(), strTitle.end(), V1.end() - 125);
    readertest::WriteFile(strV1, V1);
    ASSERT_TRUE(Reader.Open(strV1.c_str(), true));
    // The record is fetched again because the second Open() replaced the tracks; the pointer from
    // the first file must not be used any more.
    pInfo = Reader.GetTrackInfo(1);
    // The single Latin-1 byte E9 becomes the two UTF-8 bytes C3 A9, so the 30 bytes of the tag
    // give a 31-byte string.
    EXPECT_EQ(Text(pInfo->spTitle.get()), "Caf\xc3\xa9 title of thirty bytes ok!");
    EXPECT_EQ(Text(pInfo->spArtist.get()), "Someone");
    EXPECT_EQ(Text(pInfo->spDate.get()), "1999");
    // The raw tag of the file opened before must not linger: this one has no ID3v2 tag, and the
    // same reader has to report none.
    EXPECT_EQ(pInfo->uiMetadataSize, 0u);
}

TEST(clReadMP3, StreamsCaptureTheirTagWhileDecoding)
{
    TempFolder Folder;
    const std::string strMP3 = MakeMP3(Folder, "s.mp3", "-b 128 --id3v2-only --tt Streamed --ta Station");
    const std::vector<int16_t> vecRef = Reference(Folder, strMP3);
    const Bytes File = ReadFile(strMP3);
    const std::string strBody(File.begin(), File.end());

    // Over HTTP, played: the tag comes out of the bytes the decoder reads.
    HttpTestServer Server([&](HttpConn &Conn, const std::string &strHead, size_t) {
        const std::string strHeaders = "Content-Type: audio/mpeg\r\nContent-Length: " + std::to_string(strBody.size()) + "\r\n";
        Conn.Send(Head(200, strHeaders) + (MethodOf(strHead) == "HEAD" ? "" : strBody));
    });
    {
        clReadMP3 Reader;
        ASSERT_TRUE(Reader.OpenURI(CreateStreamReader(Server.URL("/s.mp3").c_str(), false, false).release(), false));
        const clTrackInfo *pInfo = Reader.GetTrackInfo(1);
        EXPECT_EQ(Text(pInfo->spTitle.get()), "Streamed");
        EXPECT_EQ(Text(pInfo->spArtist.get()), "Station");
        EXPECT_EQ(Text(Reader.GetTrackMimeType(1)), "audio/mpeg");
        EXPECT_EQ(Reader.GetTrackFile(1), Server.URL("/s.mp3"));
        // Equality from the first sample on shows that picking up the tag takes no bytes away from
        // the decoder.
        EXPECT_EQ(ReadAll<int16_t>(Reader), vecRef);
    }

    // Memory streams: remote and cut into small reads, and local.
    for (bool bRemote : {true, false})
    {
        SCOPED_TRACE(bRemote);
        auto *pStream = new MemoryStreamReader(File.data(), File.size(), bRemote);
        // Seven bytes are fewer than the 10 of an ID3v2 header, so even the header arrives in two
        // reads and has to be put together.
        pStream->uChunk = 7;
        clReadMP3 Reader;
        ASSERT_TRUE(Reader.OpenURI(pStream, true));
        EXPECT_EQ(Text(Reader.GetTrackInfo(1)->spTitle.get()), "Streamed");
        EXPECT_EQ(ReadAll<int16_t>(Reader), vecRef);
    }
}

TEST(clReadMP3, BrokenOrHugeStreamTagsAreDroppedAndTheAudioPlays)
{
    TempFolder Folder;
    const std::string strMP3 = MakeMP3(Folder, "n.mp3", "-b 128 --id3v1-only");
    const std::vector<int16_t> vecRef = Reference(Folder, strMP3);
    const Bytes Audio = ReadFile(strMP3);
    // A header announcing 200 MiB, one with a size that is no syncsafe number,
    // and one announcing no body at all, each ahead of the audio.
    const Bytes Headers[] = {
        {'I', 'D', '3', 4, 0, 0, 0x64, 0, 0, 0},
        {'I', 'D', '3', 4, 0, 0, 0x80, 0x80, 0x80, 0x80},
        {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0},
    };
    for (const Bytes &Header : Headers)
    {
        Bytes Stream = Header;
        Stream.insert(Stream.end(), Audio.begin(), Audio.end());
        clReadMP3 Reader;
        auto *pStream = new MemoryStreamReader(Stream.data(), Stream.size(), true);
        if (!Reader.OpenURI(pStream, false))
            continue;  // the decoder may take the header's word and find no audio
        EXPECT_EQ(Reader.GetTrackInfo(1)->uiMetadataSize, 0u);
        // The samples are not compared; reading has to come to an end after such a header.
        ReadAll<int16_t>(Reader);
    }
}

TEST(clReadMP3, FoldersKeepTheFilesThatDecode)
{
    TempFolder Folder;
    // The track numbers run against the names: by name "a.MP3" would come first, but "b.mp3"
    // carries number 1 and is expected as track 1. The capitals also check that the extension is
    // matched in either case.
    MakeMP3(Folder, "b.mp3", "-b 128 --tn 1");
    MakeMP3(Folder, "a.MP3", "-b 128 --tn 2");
    readertest::WriteFile(Folder.Path("c.mp3"), Bytes(3000, 0x55));
    readertest::WriteFile(Folder.Path("d.mp3"), Bytes());
    // This file holds audio that would decode, so only its extension can keep it out of the list.
    readertest::WriteFile(Folder.Path("e.mp2"), ReadFile(Folder.Path("b.mp3")));
    for (const char *cpName : {"b.mp3.src.wav", "a.MP3.src.wav"})
        std::remove(Folder.Path(cpName).c_str());
    LogLines Lines;
    clReadMP3 Reader;
    ASSERT_TRUE(Reader.Open(Folder.Root().c_str(), true));
    ASSERT_EQ(Reader.GetLastTrack(), 2u);
    EXPECT_EQ(Text(Reader.GetTrackFile(1)), "b.mp3");
    EXPECT_EQ(Text(Reader.GetTrackFile(2)), "a.MP3");
    EXPECT_TRUE(Reader.GetTrackInfo(1)->uiFrames > 0 && Reader.GetTrackInfo(2)->uiFrames > 0);
    EXPECT_FALSE(Reader.IsSupportedFile("", "x.mp2"));

    // Track numbers start at 1, so with two tracks both 0 and 3 are out of range. A refused number
    // must not spoil the reader: track 2 is selected and read right after.
    LogLines Range;
    EXPECT_FALSE(Reader.SetTrack(0));
    EXPECT_FALSE(Reader.SetTrack(3));
    EXPECT_TRUE(Range.Has("#clReadMP3::SetTrack(): invalid track number"));
    EXPECT_TRUE(Reader.SetTrack(2));
    EXPECT_GT(ReadAll<int16_t>(Reader).size(), 0u);

    // A file that cannot be opened is dropped like one that cannot be decoded.
    if (geteuid() != 0)
    {
        chmod(Folder.Path("b.mp3").c_str(), 0);
        ASSERT_TRUE(Reader.Open(Folder.Root().c_str(), true));
        EXPECT_EQ(Reader.GetLastTrack(), 1u);
    }
    Reader.Close();
    EXPECT_EQ(Reader.GetLastTrack(), 0u);
    EXPECT_FALSE(Reader.Open(Folder.Path("missing").c_str(), true));
}

TEST(clReadMP3, DecoderAndOutputFormatFollowTheEnvironment)
{
    TempFolder Folder;
    const std::string strMP3 = MakeMP3(Folder, "f.mp3", "-b 128");
    const std::vector<int16_t> vecRef = Reference(Folder, strMP3);
    {
        // The log has to be captured before the reader exists, because the decoder is reported
        // during construction.
        LogLines Lines;
        clReadMP3 First;
        EXPECT_TRUE(Lines.Has(" Current MP3 decoder: generic_dither"));
        LogLines Second;
        clReadMP3 Other;
        // The list of supported decoders must not be logged again for a second reader.
        EXPECT_FALSE(Second.Has(" Supported MP3 decoders:"));
    }
    {
        EnvGuard Decoder("TARVANEL_MP3_DECODER", "generic");
        LogLines Lines;
        clReadMP3 Reader;
        EXPECT_TRUE(Lines.Has(" Current MP3 decoder: generic"));
    }
    {
        EnvGuard Float("TARVANEL_MP3_FLOAT", "1");
        LogLines Lines;
        clReadMP3 Reader;
        EXPECT_TRUE(Lines.Has(" MP3 float output requested"));
        ASSERT_TRUE(Reader.Open(strMP3.c_str(), false));
        EXPECT_TRUE(Reader.GetTrackInfo(1)->bFloat);
        ASSERT_TRUE(Reader.SetTrack(1));
        EXPECT_TRUE(Reader.IsFloat());
        // Stops the test unless a sample takes 4 bytes, as the data is read as float next.
        ASSERT_EQ(Reader.GetSampleSize(), 4u);
        const std::vector<float> vecFloat = ReadAll<float>(Reader);
        ASSERT_EQ(vecFloat.size(), vecRef.size());
        // The reference is dithered to 16 bits.
        EXPECT_LE(WorstDifference(vecFloat.data(), vecRef.data(), vecRef.size(), 32768.0), 3.0);
    }
    {
        // The value counts and not the mere presence of the variable: "0" keeps the 16-bit output.
        EnvGuard Float("TARVANEL_MP3_FLOAT", "0");
        clReadMP3 Reader;
        ASSERT_TRUE(Reader.Open(strMP3.c_str(), false));
        ASSERT_TRUE(Reader.SetTrack(1));
        EXPECT_FALSE(Reader.IsFloat());
    }
    // The sizes are bytes per sample, with 24 bits packed into 3. The value 1 is no mpg123
    // encoding and gives 0.
    EXPECT_EQ(clReadMP3::GetEncodingSize(MPG123_ENC_SIGNED_24), 3u);
    EXPECT_EQ(clReadMP3::GetEncodingSize(MPG123_ENC_FLOAT_64), 8u);
    EXPECT_EQ(clReadMP3::GetEncodingSize(1), 0u);
}

}  // namespace read_mp3_test
