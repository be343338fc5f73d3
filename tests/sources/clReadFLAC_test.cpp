// The FLAC and Ogg FLAC reader against files made by sox, flac and metaflac,
// with `flac -d` as the reference decode.
#include "sources/clReadFLAC.h"

#include <gtest/gtest.h>

#include <FLAC/metadata.h>

#include <cstring>

#include "tests/sources/FileReaderTestSupport.h"
#include "tests/system/TempFolder.h"

namespace read_flac_test
{

using namespace readertest;
using readertest::LogCapture;  // rather than the back-end tests' one

namespace
{

// A reader whose channel-mapping switch the test sets.
class MappedFLAC : public clReadFLAC
{
public:
    using clReadFLAC::bNoChannelMap;
};

// A flac-made file of dSeconds from a sox-made WAV file, which stays as
// strName + ".wav" with bKeepWave.
std::string MakeFLAC(const TempFolder &Dir, const std::string &strName, uint32_t uRate, uint32_t uChannels,
                     uint32_t uBits, double dSeconds = 0.4, bool bKeepWave = false)
{
    // strName already carries its extension, so the WAV file is called for example "s.flac.wav".
    // Callers that keep it build the path as the returned name + ".wav".
    const std::string strWave = Dir.Path(strName + ".wav");
    Tool("sox -n -r " + std::to_string(uRate) + " -e signed -b " + std::to_string(uBits) + " -c " +
         std::to_string(uChannels) + " " + strWave + " synth " + std::to_string(dSeconds) + SynthChannels(uChannels) +
         " vol 0.7");
    const std::string strFLAC = Dir.Path(strName);
    // With --channel-map=none flac does not judge the speaker mask of the WAV header, so any of
    // the channel counts used here can be encoded in plain order.
    Tool("flac -s -f --channel-map=none -o " + strFLAC + " " + strWave);
    if (!bKeepWave)
        std::remove(strWave.c_str());
    return strFLAC;
}

// flac's decode of strFLAC as sign-extended integers.
std::vector<int32_t> FlacDecode(const TempFolder &Dir, const std::string &strFLAC, uint32_t uBits,
                                const std::string &strOptions = "")
{
    // Every call in the same folder writes this one file again, which -f permits. The samples are
    // returned by value, so earlier results stay valid.
    const std::string strRaw = Dir.Path("ref.raw");
    Tool("flac -d -s -f " + strOptions + " --force-raw-format --endian=little --sign=signed -o " + strRaw + " " +
         strFLAC);
    // The raw file packs its samples in uBits / 8 bytes, three for 24 bits, and they are widened
    // to 32 bits to compare with what the reader delivers.
    return writertest::DecodeLE(ReadBytes(strRaw), uBits / 8);
}

// The reference spread over uOut output channels at the positions given.
std::vector<int32_t> Spread(const std::vector<int32_t> &vecRef, uint32_t uIn, uint32_t uOut,
                            const std::vector<uint32_t> &vecPositions)
{
    const size_t sizeFrames = vecRef.size() / uIn;
    // Outputs that no source channel maps to keep this zero. Four channels at {0, 1, 4, 5} turn a
    // frame a b c d into a b 0 0 c d.
    std::vector<int32_t> vecOut(sizeFrames * uOut, 0);
    for (size_t f = 0; f < sizeFrames; f++)
        for (uint32_t c = 0; c < uIn; c++)
            vecOut[f * uOut + vecPositions[c]] = vecRef[f * uIn + c];
    return vecOut;
}

}  // namespace

TEST(clReadFLAC, SupportedNames)
{
    clReadFLAC Reader;
    for (const char *cpName : {"a.flac", "b.FLAC", "c.Flac"})
        EXPECT_TRUE(Reader.IsSupportedFile(clString(), clString(cpName))) << cpName;
    // The name has to end in the extension, dot included: "flac" and "c.flac.txt" both fail. Ogg
    // files are not picked up by name; the stream test below reaches them by content type.
    for (const char *cpName : {"a.fla", "b.oga", "flac", "c.flac.txt", "d.wav"})
        EXPECT_FALSE(Reader.IsSupportedFile(clString(), clString(cpName))) << cpName;
}

// 1 to 8 channels read bit-exact against flac -d, widened to 6 or 8 output
// channels at the fixed positions, or delivered unchanged with mapping off.
TEST(clReadFLAC, ChannelsReadBitExactAndWiden)
{
    struct Case
    {
        uint32_t uChannels;
        uint32_t uRate;
        uint32_t uBits;
        uint32_t uOut;
        std::vector<uint32_t> vecPositions;
    };
    // vecPositions gives the output slot of each source channel. Five channels go to {0, 1, 2, 4,
    // 5}, leaving slot 3 silent, and seven fill the first seven of eight slots.
    const Case kCases[] = {
        {1, 44100, 16, 1, {0}},
        {2, 48000, 24, 2, {0, 1}},
        {3, 22050, 16, 6, {0, 1, 2}},
        {4, 32000, 16, 6, {0, 1, 4, 5}},
        {5, 44100, 24, 6, {0, 1, 2, 4, 5}},
        {6, 48000, 16, 6, {0, 1, 2, 3, 4, 5}},
        {7, 44100, 16, 8, {0, 1, 2, 3, 4, 5, 6}},
        {8, 96000, 24, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    TempFolder Dir;
    for (const Case &C : kCases)
    {
        SCOPED_TRACE(C.uChannels);
        const std::string strFLAC = MakeFLAC(Dir, "ch" + std::to_string(C.uChannels) + ".flac", C.uRate,
                                             C.uChannels, C.uBits);
        const std::vector<int32_t> vecRef = FlacDecode(Dir, strFLAC, C.uBits);
        for (bool bNoMap : {false, true})
        {
            SCOPED_TRACE(bNoMap ? "mapping off" : "mapping on");
            MappedFLAC Reader;
            Reader.bNoChannelMap = bNoMap;
            ASSERT_TRUE(Reader.Open(strFLAC.c_str(), false));
            ASSERT_TRUE(Reader.SetTrack(1));
            const uint32_t uOut = bNoMap ? C.uChannels : C.uOut;
            EXPECT_EQ(Reader.GetChannels(), uOut);
            EXPECT_EQ(Reader.GetSourceChannels(), C.uChannels);
            EXPECT_EQ(Reader.GetSampleRate(), C.uRate);
            EXPECT_EQ(Reader.GetSampleBits(), C.uBits);
            // Samples take four bytes whether the file has 16 or 24 bits.
            EXPECT_EQ(Reader.GetSampleSize(), 4u);
            // A block is 1/75 second, and the division drops the remainder: 32000 / 75 gives 426
            // frames, so six channels need 4 * 6 * 426 = 10224 bytes.
            EXPECT_EQ(Reader.GetBlockSize(), 4ull * uOut * (C.uRate / 75));
            EXPECT_EQ(Reader.GetFrames(), vecRef.size() / C.uChannels);
            // With mapping off every channel keeps its own index, and Spread becomes a plain copy.
            std::vector<uint32_t> vecStraight(C.uChannels);
            for (uint32_t c = 0; c < C.uChannels; c++)
                vecStraight[c] = c;
            const std::vector<int32_t> vecWant =
                Spread(vecRef, C.uChannels, uOut, bNoMap ? vecStraight : C.vecPositions);
            for (uint64_t uBlocks : {1u, 5u})
            {
                SCOPED_TRACE(uBlocks);
                // Rewinds the track, which the pass before has read to its end.
                ASSERT_TRUE(Reader.SetTrack(1));
                EXPECT_EQ(ReadAll<int32_t>(Reader, uBlocks, false), vecWant);
                std::vector<int32_t> vecBlock(Reader.GetBlockSize() / 4);
                // The end has to be stable: asking again must go on returning 0 rather than fail
                // or start over.
                EXPECT_EQ(Reader.Read(vecBlock.data(), 1), 0u);
                EXPECT_EQ(Reader.Read(vecBlock.data(), 1), 0u);
            }
        }
    }
}

// Vorbis comments, a cover picture and a link picture made by metaflac.
TEST(clReadFLAC, TagsAndPictures)
{
    TempFolder Dir;
    const std::string strFLAC = MakeFLAC(Dir, "tags.flac", 44100, 2, 16, 0.1);
    // Starts like a PNG file but is no real image, so the import commands state the dimensions
    // themselves instead of leaving metaflac to find them in the data.
    const std::string strPNG = "\x89PNG\r\n\x1a\n-some-picture-bytes";
    Dir.WriteFile("cover.png", strPNG);
    // Two artist tags in different case must be joined in file order. Both pictures hold the same
    // bytes, so the checks below cannot tell which of them the reader took.
    Tool("metaflac --remove-all-tags --set-tag=ARTIST=A --set-tag=artist=B --set-tag=TITLE=Song "
         "--set-tag=TRACKNUMBER=5 --set-tag=DISCNUMBER=2 \"--set-tag=REPLAYGAIN_ALBUM_GAIN=-3.50 dB\" "
         "\"--set-tag=REPLAYGAIN_TRACK_GAIN=+1.25 dB\" --set-tag=MQAENCODER=x --set-tag=ORIGINALSAMPLERATE=352800 "
         "--set-tag=Genre=Jazz --set-tag=DATE=1999 --set-tag=ALBUM=Disc --set-tag=ALBUMARTIST=Band "
         "--set-tag=COMPOSER=Writer --set-tag=PERFORMER=Player "
         "\"--import-picture-from=3|image/png|front|1x1x24|" +
         Dir.Path("cover.png") + "\" \"--import-picture-from=4|image/png|back|1x1x24|" + Dir.Path("cover.png") +
         "\" " + strFLAC);
    const std::string strLink = MakeFLAC(Dir, "link.flac", 44100, 2, 16, 0.1);
    // In a FLAC picture block the type "-->" means that the data is a URL and not an image.
    Tool("metaflac \"--import-picture-from=3|-->||1x1x24|http://example.com/c.jpg\" " + strLink);

    clReadFLAC Reader;
    ASSERT_TRUE(Reader.Open(strFLAC.c_str(), false));
    EXPECT_STREQ(Reader.GetTrackArtist(1), "A, B");
    EXPECT_STREQ(Reader.GetTrackName(1), "Song");
    EXPECT_STREQ(Reader.GetTrackGenre(1), "Jazz");
    EXPECT_STREQ(Reader.GetTrackDate(1), "1999");
    EXPECT_STREQ(Reader.GetTrackAlbum(1), "Disc");
    EXPECT_STREQ(Reader.GetTrackAlbumArtist(1), "Band");
    EXPECT_STREQ(Reader.GetTrackComposer(1), "Writer");
    EXPECT_STREQ(Reader.GetTrackPerformer(1), "Player");
    // Disc and track share one number: disc 2 adds 100 to track 5.
    EXPECT_EQ(Reader.GetTrackNumber(1), 105u);
    EXPECT_DOUBLE_EQ(Reader.GetTrackAlbumGain(1), -3.5);
    EXPECT_DOUBLE_EQ(Reader.GetTrackGain(1), 1.25);
    // MQAENCODER sets this flag by being present, and ORIGINALSAMPLERATE ends up in the extra info
    // checked next.
    EXPECT_EQ(Reader.GetTrackFeatures(1), 1u);
    EXPECT_EQ(Reader.GetTrackExtraInfo(1), 352800u);
    EXPECT_EQ(Reader.GetTrackPictureType(1), clTrackInfo::PICTURE_PNG);
    ASSERT_EQ(Reader.GetTrackPictureSize(1), strPNG.size());
    EXPECT_EQ(std::memcmp(Reader.GetTrackPicture(1), strPNG.data(), strPNG.size()), 0);
    const clTrackInfo *pInfo = Reader.GetTrackInfo(1);
    ASSERT_NE(pInfo->spMetadata, nullptr);
    // The pointer holds a libFLAC metadata object and not a run of bytes, so the size stays 0 and
    // the type has to be read from the object.
    EXPECT_EQ(pInfo->uiMetadataSize, 0u);
    EXPECT_EQ(static_cast<const FLAC__StreamMetadata *>(pInfo->spMetadata.get())->type,
              FLAC__METADATA_TYPE_VORBIS_COMMENT);
    EXPECT_EQ(pInfo->listMetadata.size(), 2u);
    // This is the block size of the FLAC encoding, in frames. It has nothing to do with
    // GetBlockSize, which here would be 4 * 2 * 588 = 4704 bytes.
    EXPECT_EQ(pInfo->uBlockSize, 4096u);

    ASSERT_TRUE(Reader.Open(strLink.c_str(), false));
    EXPECT_EQ(Reader.GetTrackPictureType(1), clTrackInfo::PICTURE_LINK);
    const std::string strURL = "http://example.com/c.jpg";
    // The stored link includes its terminating NUL, 25 bytes for 24 characters; the string
    // comparison below relies on it.
    ASSERT_EQ(Reader.GetTrackPictureSize(1), strURL.size() + 1);
    EXPECT_STREQ(reinterpret_cast<const char *>(Reader.GetTrackPicture(1)), strURL.c_str());
}

// Single comments as the decoder hands them over (not NUL-terminated).
TEST(clReadFLAC, ProcessTagRules)
{
    struct Case
    {
        std::vector<std::string> vecComments;
        uint32_t uTrack;
        double dAlbumGain;
        const char *cpGenre;  // null: none
        uint64_t uiExtra;
    };
    // The comments of a row go into the same record one after the other. Disc and track may come
    // in either order, digits count up to the first other character ("7/12" gives 7), negative
    // numbers give 0, a comment without "=" is skipped, and an unreadable gain leaves the earlier
    // one in place.
    const Case kCases[] = {
        {{"TRACKNUMBER=-3", "DISCNUMBER=0"}, 0, 0.0, nullptr, 0},
        {{"DISCNUMBER=2", "TRACKNUMBER=5"}, 105, 0.0, nullptr, 0},
        {{"TRACKNUMBER=7/12", "DISCNUMBER=x"}, 7, 0.0, nullptr, 0},
        {{"GENRE=Rock", "genre=Pop", "GENRE"}, 0, 0.0, "Rock, Pop", 0},
        {{"REPLAYGAIN_ALBUM_GAIN=-7.25 dB", "REPLAYGAIN_ALBUM_GAIN=loud"}, 0, -7.25, nullptr, 0},
        {{"ORIGINALSAMPLERATE=-1", "UNKNOWN=9"}, 0, 0.0, nullptr, 0},
        {{"ORIGINALSAMPLERATE=176400Hz"}, 0, 0.0, nullptr, 176400},
    };
    LogCapture Logged;
    for (const Case &C : kCases)
    {
        SCOPED_TRACE(C.vecComments.front());
        clTrackInfo Info;
        for (const std::string &strComment : C.vecComments)
        {
            // A trailing byte beyond the length must not be read.
            const std::string strPadded = strComment + "9";
            // If the length were ignored, "TRACKNUMBER=5" would be read as 59 and the row for disc
            // 2 would give 159 instead of 105.
            clReadFLAC::ProcessTag(Info, strPadded.data(), uint32_t(strComment.size()));
        }
        EXPECT_EQ(Info.uTrack, C.uTrack);
        EXPECT_DOUBLE_EQ(Info.dAlbumGain, C.dAlbumGain);
        if (C.cpGenre == nullptr)
            EXPECT_EQ(Info.spGenre, nullptr);
        else
            EXPECT_STREQ(Info.spGenre.get(), C.cpGenre);
        EXPECT_EQ(Info.uiExtraInfo, C.uiExtra);
    }
    EXPECT_TRUE(Logged.Has("#clReadFLAC::ProcessTag(): invalid album gain \"loud\": "));
}

// A folder lists by track number; a file whose metadata fails is logged
// and dropped while the others keep their records.
TEST(clReadFLAC, FolderOrderAndBadFiles)
{
    TempFolder Dir;
    const char *kNames[] = {"a.flac", "b.flac", "c.flac"};
    // Paired with kNames by index, so the order by number is b, c, a and differs from the order by
    // name.
    const int kNumbers[] = {3, 1, 2};
    for (int i = 0; i < 3; i++)
    {
        const std::string strFLAC = MakeFLAC(Dir, kNames[i], 44100, 2, 16, 0.05);
        Tool("metaflac --set-tag=TRACKNUMBER=" + std::to_string(kNumbers[i]) + " --set-tag=TITLE=T" +
             std::to_string(kNumbers[i]) + " " + strFLAC);
    }
    // The name and the leading marker are right, so the file is tried and fails on its metadata.
    // other.wav is passed over by name.
    Dir.WriteFile("broken.flac", "fLaC this is no stream info at all");
    Dir.WriteFile("other.wav", "not ours");
    LogCapture Logged;
    clReadFLAC Reader;
    ASSERT_TRUE(Reader.Open(Dir.Root().c_str(), false));
    EXPECT_TRUE(Logged.Has(("#clReadFLAC::Open(" + Dir.Path("broken.flac") + "): ").c_str()));
    ASSERT_EQ(Reader.GetLastTrack(), 3u);
    for (uint32_t t = 1; t <= 3; t++)
    {
        EXPECT_STREQ(Reader.GetTrackName(t), ("T" + std::to_string(t)).c_str());
        EXPECT_EQ(Reader.GetTrackRate(t), 44100u);
        // 0.05 seconds at 44100 Hz are 2205 frames.
        EXPECT_EQ(Reader.GetTrackFrames(t), 2205u);
    }
    EXPECT_STREQ(Reader.GetTrackFile(1), "b.flac");
    // Tracks count from 1, so both 0 and one past the last have to throw.
    EXPECT_EQ(Thrown<clXReadFLAC>([&] { Reader.SetTrack(0); }), "clReadFLAC::SetTrack(): invalid track");
    EXPECT_EQ(Thrown<clXReadFLAC>([&] { Reader.SetTrack(4); }), "clReadFLAC::SetTrack(): invalid track");

    TempFolder Empty;
    Empty.WriteFile("a.wav", "x");
    // The reader still holds the three tracks from above; a failed Open must drop them too.
    EXPECT_FALSE(Reader.Open(Empty.Root().c_str(), false));
    EXPECT_TRUE(Reader.IsEmpty());
}

// Seeks land on the target frame with no block lost after them, clamp at
// both ends and take the absolute value of the seconds.
TEST(clReadFLAC, SeeksLandWithNoLostBlock)
{
    TempFolder Dir;
    const std::string strFLAC = MakeFLAC(Dir, "seek.flac", 44100, 2, 16, 3.3);
    // 3.3 seconds are 145530 frames, so the highest frame a seek can land on is 145529.
    const std::vector<int32_t> vecRef = FlacDecode(Dir, strFLAC, 16);
    const uint64_t uiFrames = vecRef.size() / 2;
    clReadFLAC Reader;
    ASSERT_TRUE(Reader.Open(strFLAC.c_str(), false));
    ASSERT_TRUE(Reader.SetTrack(1));
    const uint64_t uBlockFrames = Reader.GetBlockFrames();
    std::vector<int32_t> vecBlock(Reader.GetBlockSize() / 4);
    struct Step
    {
        char cKind;  // 't' SeekTo, 'f' SeekForward, 'b' SeekBackward
        int32_t iSeconds;
        uint64_t uiTarget;
    };
    // Each step is followed by a one-block read of 588 frames, from which the next relative seek
    // starts. After second 1 the reader stands at 44688, so one second forward gives 88788; the
    // next read ends at 89376, and one second back gives 45276.
    const Step kSteps[] = {
        {'t', 1, 44100},
        {'f', 1, 88200 + uBlockFrames},
        {'b', -1, 44100 + 2 * uBlockFrames},
        {'b', 5, 0},
        {'t', -2, 88200},
        {'f', 100, uiFrames - 1},
        {'t', 100000, uiFrames - 1},
        {'t', 3, 132300},
    };
    for (const Step &S : kSteps)
    {
        SCOPED_TRACE(std::string(1, S.cKind) + std::to_string(S.iSeconds));
        SeekBy(Reader, S.cKind, S.iSeconds);
        EXPECT_DOUBLE_EQ(Reader.GetPosition(), double(S.uiTarget) / 44100);
        // The targets need not begin a FLAC block. Frame 44100 lies 3140 frames into a block of
        // 4096, and the 956 frames decoded behind it must be kept for this read, or the comparison
        // fails.
        const uint64_t uGot = Reader.Read(vecBlock.data(), 1);
        // Read counts samples over all channels, not bytes or frames. A full block gives 588 * 2 =
        // 1176, and at the last frame just 2 are left.
        ASSERT_EQ(uGot, std::min<uint64_t>(vecBlock.size(), (uiFrames - S.uiTarget) * 2));
        EXPECT_TRUE(std::equal(vecBlock.begin(), vecBlock.begin() + std::ptrdiff_t(uGot),
                               vecRef.begin() + std::ptrdiff_t(S.uiTarget * 2)));
    }
    // Everything after a seek arrives.
    Reader.SeekTo(1);
    const std::vector<int32_t> vecRest = ReadAll<int32_t>(Reader, 3, false);
    // The offset is in samples: second 1 is frame 44100, times two channels.
    EXPECT_TRUE(vecRest == std::vector<int32_t>(vecRef.begin() + 88200, vecRef.end()));
}

// A seek the library cannot make (into the missing part of a cut file) is
// an error that keeps the position, and reading goes on afterwards.
TEST(clReadFLAC, FailedSeekIsAnError)
{
    TempFolder Dir;
    const std::string strFLAC = MakeFLAC(Dir, "cut.flac", 44100, 2, 16, 3.0);
    std::vector<uint8_t> vecFile = ReadBytes(strFLAC);
    // About 1.2 of the 3 seconds remain, but the stream info at the front still states the full
    // length. Second 2 is therefore within range for the reader, and the failure comes from the
    // library.
    vecFile.resize(vecFile.size() * 2 / 5);
    clReadFLAC Reader;
    ASSERT_TRUE(Reader.OpenURI(new TypedStream(vecFile, "audio/flac"), false));
    std::vector<int32_t> vecBlock(Reader.GetBlockSize() / 4);
    ASSERT_EQ(Reader.Read(vecBlock.data(), 1), vecBlock.size());
    const double dBefore = Reader.GetPosition();
    EXPECT_EQ(Thrown<clXReadFLAC>([&] { Reader.SeekTo(2); }), "clReadFLAC::Seek(): seek failed");
    EXPECT_DOUBLE_EQ(Reader.GetPosition(), dBefore);
    // libFLAC stays in an error state after a failed seek until it is flushed or reset, so a
    // working seek and a full block show that the reader has recovered.
    EXPECT_NO_THROW(Reader.SeekTo(0));
    ASSERT_EQ(Reader.Read(vecBlock.data(), 1), vecBlock.size());
}

// Streams: a native stream reads at once, Ogg FLAC is chosen by content
// type, and a stream that cannot seek plays but refuses seeks.
TEST(clReadFLAC, StreamsNativeOggAndUnseekable)
{
    TempFolder Dir;
    const std::string strFLAC = MakeFLAC(Dir, "s.flac", 48000, 2, 24, 0.5, true);
    const std::string strOgg = Dir.Path("s.oga");
    // Encodes the WAV file kept above, so the native and the Ogg file hold the same samples.
    Tool("flac -s -f --ogg -o " + strOgg + " " + strFLAC + ".wav");
    const std::vector<int32_t> vecRef = FlacDecode(Dir, strFLAC, 24);
    const std::vector<int32_t> vecOggRef = FlacDecode(Dir, strOgg, 24, "--ogg");
    // Once both decodes are known to agree, vecRef can serve as the reference for either
    // container.
    ASSERT_EQ(vecRef, vecOggRef);
    struct Case
    {
        const std::string *pFile;
        const char *cpType;
        bool bSeekable;
    };
    // The two ogg types select Ogg FLAC, and the generic octet-stream is read as native FLAC.
    // Seekable and unseekable streams are tried with both containers.
    const Case kCases[] = {
        {&strFLAC, "audio/flac", true},
        {&strOgg, "audio/ogg", true},
        {&strOgg, "application/ogg", false},
        {&strFLAC, "application/octet-stream", false},
    };
    for (const Case &C : kCases)
    {
        SCOPED_TRACE(std::string(C.cpType) + (C.bSeekable ? " seekable" : " unseekable"));
        auto *pStream = new TypedStream(ReadBytes(*C.pFile), C.cpType);
        pStream->bSeekable = C.bSeekable;
        clReadFLAC Reader;
        ASSERT_TRUE(Reader.OpenURI(pStream, false));
        EXPECT_STREQ(Reader.GetTrackMimeType(1), C.cpType);
        EXPECT_EQ(Reader.GetSampleRate(), 48000u);
        EXPECT_EQ(Reader.GetTrackFrames(1), 24000u);
        if (C.bSeekable)
        {
            // Going back to the start before anything was read must neither fail nor lose data.
            Reader.SeekTo(0);
            EXPECT_EQ(ReadAll<int32_t>(Reader, 2, false), vecRef);
            continue;
        }
        std::vector<int32_t> vecBlock(Reader.GetBlockSize() / 4);
        ASSERT_EQ(Reader.Read(vecBlock.data(), 1), vecBlock.size());
        EXPECT_EQ(Thrown<clXReadFLAC>([&] { Reader.SeekTo(0); }), "clReadFLAC::Seek(): stream not seekable");
        // The refused seek must leave the reader one block in: 1280 samples are 640 frames, or
        // 1/75 second.
        EXPECT_DOUBLE_EQ(Reader.GetPosition(), double(vecBlock.size() / 2) / 48000);
        std::vector<int32_t> vecAll(vecBlock);
        const std::vector<int32_t> vecRest = ReadAll<int32_t>(Reader, 2, false);
        vecAll.insert(vecAll.end(), vecRest.begin(), vecRest.end());
        // The first block and the rest add up to the whole reference, so the refused seek has
        // neither skipped nor repeated a sample.
        EXPECT_EQ(vecAll, vecRef);
    }

    // Ogg FLAC given as native FLAC, and no FLAC at all, are refused.
    LogCapture Logged;
    clReadFLAC Reader;
    // The content type decides which decoder is used and is not corrected from the data, so Ogg
    // bytes under a native type fail.
    EXPECT_FALSE(Reader.OpenURI(new TypedStream(ReadBytes(strOgg), "audio/flac"), true));
    EXPECT_FALSE(Reader.OpenURI(new TypedStream(std::vector<uint8_t>(64, 1), "audio/flac"), true));
    // The capture spans both calls, and one matching entry satisfies the check.
    EXPECT_TRUE(Logged.Has("#clReadFLAC::OpenURI(): "));
}

}  // namespace read_flac_test
