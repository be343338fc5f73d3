/*
 * Checks the base transport's answers through TestTransport, whose rows, current index, position
 * and format fields are set directly and then asked about through the public questions. Track
 * numbers start at 1 in the questions while uCurrent is an index from 0, so uCurrent = 2 means
 * track 3. An empty table gives neutral answers whatever number is tried; once rows exist, a
 * number outside them throws clXTransport with the operation's name, and one table of getters
 * drives both checks. Further tests cover derived values such as URIs, fallbacks, block sizes and
 * times, then navigation. The last test changes the process environment and the global log hook,
 * and clears both before it ends.
 */
#include "sources/clAudioTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "system/clEnvironment.h"
#include "system/clLogFile.h"
#include "tests/sources/TestTransport.h"

namespace audio_transport_test
{

namespace
{

// Every per-track question, by its name, called for one track number.
struct Getter
{
    const char *cpName;  // the operation named in its "invalid track" text
    // The answer is thrown away: the tests look only at whether the call throws, and with what
    // text.
    std::function<void(clAudioTransport &, uint32_t)> fnCall;
};

// Built on the first call and kept for the rest of the run, so the tests share one table. A
// per-track question added here is covered by both the empty-table test and the out-of-range test.
const std::vector<Getter> &Getters()
{
    static const std::vector<Getter> vecGetters = {
        {"GetTrackFile", [](clAudioTransport &T, uint32_t n) { T.GetTrackFile(n); }},
        {"GetTrackURI", [](clAudioTransport &T, uint32_t n) { T.GetTrackURI(n); }},
        {"GetTrackMimeType", [](clAudioTransport &T, uint32_t n) { T.GetTrackMimeType(n); }},
        {"GetTrackRate", [](clAudioTransport &T, uint32_t n) { T.GetTrackRate(n); }},
        {"GetTrackBits", [](clAudioTransport &T, uint32_t n) { T.GetTrackBits(n); }},
        {"GetTrackChannels", [](clAudioTransport &T, uint32_t n) { T.GetTrackChannels(n); }},
        {"GetTrackBitRate", [](clAudioTransport &T, uint32_t n) { T.GetTrackBitRate(n); }},
        {"GetTrackFrames", [](clAudioTransport &T, uint32_t n) { T.GetTrackFrames(n); }},
        {"GetTrackFeatures", [](clAudioTransport &T, uint32_t n) { T.GetTrackFeatures(n); }},
        {"GetTrackExtraInfo", [](clAudioTransport &T, uint32_t n) { T.GetTrackExtraInfo(n); }},
        {"GetTrackNumber", [](clAudioTransport &T, uint32_t n) { T.GetTrackNumber(n); }},
        {"GetTrackGain", [](clAudioTransport &T, uint32_t n) { T.GetTrackGain(n); }},
        {"GetTrackAlbumGain", [](clAudioTransport &T, uint32_t n) { T.GetTrackAlbumGain(n); }},
        {"GetTrackName", [](clAudioTransport &T, uint32_t n) { T.GetTrackName(n); }},
        {"GetTrackArtist", [](clAudioTransport &T, uint32_t n) { T.GetTrackArtist(n); }},
        {"GetTrackComposer", [](clAudioTransport &T, uint32_t n) { T.GetTrackComposer(n); }},
        {"GetTrackPerformer", [](clAudioTransport &T, uint32_t n) { T.GetTrackPerformer(n); }},
        {"GetTrackAlbum", [](clAudioTransport &T, uint32_t n) { T.GetTrackAlbum(n); }},
        {"GetTrackGenre", [](clAudioTransport &T, uint32_t n) { T.GetTrackGenre(n); }},
        {"GetTrackDate", [](clAudioTransport &T, uint32_t n) { T.GetTrackDate(n); }},
        {"GetTrackAlbumArtist", [](clAudioTransport &T, uint32_t n) { T.GetTrackAlbumArtist(n); }},
        {"GetTrackId", [](clAudioTransport &T, uint32_t n) { T.GetTrackId(n); }},
        {"GetTrackPictureType", [](clAudioTransport &T, uint32_t n) { T.GetTrackPictureType(n); }},
        {"GetTrackPictureSize", [](clAudioTransport &T, uint32_t n) { T.GetTrackPictureSize(n); }},
        {"GetTrackPicture", [](clAudioTransport &T, uint32_t n) { T.GetTrackPicture(n); }},
        {"GetTrackMetadataSize", [](clAudioTransport &T, uint32_t n) { T.GetTrackMetadataSize(n); }},
        {"GetTrackMetadata", [](clAudioTransport &T, uint32_t n) { T.GetTrackMetadata(n); }},
        {"GetTrackInfo", [](clAudioTransport &T, uint32_t n) { T.GetTrackInfo(n); }},
        {"GetTrackLength", [](clAudioTransport &T, uint32_t n) { T.GetTrackLength(n); }},
        // Splits GetTrackLength, whose failure passes through.
        {"GetTrackLength", [](clAudioTransport &T, uint32_t n) {
             int32_t iMin = 0, iSec = 0;
             T.GetTrackLengthMinSec(n, iMin, iSec);
         }},
    };
    return vecGetters;
}

// Fills just what the length sums need: the length is uiFrames / uRate, so Record(48000, 480000)
// lasts 10 s. The other fields keep clTrackInfo's defaults, and a title left null is what makes
// the name questions turn to the file name.
clTrackInfo Record(uint32_t uRate, uint64_t uiFrames, const char *cpTitle = nullptr)
{
    clTrackInfo Info;
    Info.uSampleRate = uRate;
    Info.uiFrames = uiFrames;
    Info.spTitle = MakeSharedText(cpTitle);
    return Info;
}

}  // namespace

TEST(clAudioTransport, FreshTransportAnswersNeutralValues)
{
    TestTransport T;
    EXPECT_TRUE(T.IsEmpty());
    EXPECT_EQ(T.GetCurrentTrack(), 1u);
    EXPECT_EQ(T.GetFirstTrack(), 1u);
    EXPECT_EQ(T.GetNativeRate(), 0u);
    EXPECT_EQ(T.GetPosition(), 0.0);
    EXPECT_EQ(T.GetLength(), 0.0);
    EXPECT_EQ(T.GetTotalRemaining(), 0.0);
    EXPECT_FALSE(T.bNoChannelMap);
    // With no rows, no number counts as invalid: 0, 1 and 5 get the same neutral answers, where a
    // filled table would throw for 0 and 5.
    for (uint32_t n : {0u, 1u, 5u})
    {
        for (const Getter &G : Getters())
            EXPECT_NO_THROW(G.fnCall(T, n)) << G.cpName << " " << n;
        EXPECT_EQ(T.GetTrackFile(n), nullptr);
        EXPECT_EQ(T.GetTrackName(n), nullptr);
        EXPECT_EQ(T.GetTrackRate(n), 0u);
        EXPECT_EQ(T.GetTrackPicture(n), nullptr);
        EXPECT_TRUE(T.GetTrackURI(n).IsEmpty());
        // One shared empty record, whatever the number.
        EXPECT_EQ(T.GetTrackInfo(n), T.GetTrackInfo(0));
        EXPECT_EQ(T.GetTrackInfo(n)->uSampleRate, 0u);
        EXPECT_EQ(T.GetTrackInfo(n)->spTitle, nullptr);
    }
    // These compare addresses: the current-track forms also hand out the one shared empty record
    // instead of null, so a caller may read its fields without a check.
    EXPECT_EQ(T.GetCurrentTrackInfo(), T.GetTrackInfo(3));
    EXPECT_EQ(T.GetTrackInfo(), T.GetTrackInfo(3));
    clStreamReader *pNone = nullptr;
    // Starts from a non-zero index so that the reset is visible: OpenURI given a null reader
    // returns false, yet has already put the current index back to 0.
    T.uCurrent = 2;
    EXPECT_FALSE(T.OpenURI(pNone, false));
    EXPECT_EQ(T.uCurrent, 0u);
}

// Track 0 and track n + 1 fail with the operation's own text; 1 to n answer.
TEST(clAudioTransport, EveryGetterRefusesTracksOutsideTheTable)
{
    TestTransport T;
    // The rate must not be 0 here, or GetTrackLength would throw its sample-rate text for the
    // valid tracks 1 to 3 and fail the loop below.
    for (int i = 0; i < 3; i++)
        T.Add("t.flac", Record(44100, 44100));
    for (const Getter &G : Getters())
    {
        const std::string strInvalid = std::string("clAudioTransport::") + G.cpName + "(): invalid track";
        EXPECT_EQ(Thrown<clXTransport>([&] { G.fnCall(T, 0); }), strInvalid);
        EXPECT_EQ(Thrown<clXTransport>([&] { G.fnCall(T, 4); }), strInvalid);
        // The largest number catches a bound check that adds before comparing: 0xFFFFFFFF + 1
        // wraps to 0 in 32 bits and would pass as a valid track.
        EXPECT_EQ(Thrown<clXTransport>([&] { G.fnCall(T, 0xFFFFFFFFu); }), strInvalid);
        for (uint32_t n = 1; n <= 3; n++)
            EXPECT_NO_THROW(G.fnCall(T, n)) << G.cpName << " " << n;
    }
    // The current-track forms fail with the per-track operation's name.
    T.uCurrent = 3;
    // Index 3 is track 4 of three. The current-track forms go through the per-track ones, so the
    // text names those; GetGain reports GetTrackAlbumGain because it answers the album gain.
    // GetPosition does its own check and names itself.
    EXPECT_EQ(Thrown<clXTransport>([&] { T.GetName(); }), "clAudioTransport::GetTrackName(): invalid track");
    EXPECT_EQ(Thrown<clXTransport>([&] { T.GetFeatures(); }), "clAudioTransport::GetTrackFeatures(): invalid track");
    EXPECT_EQ(Thrown<clXTransport>([&] { T.GetGain(); }), "clAudioTransport::GetTrackAlbumGain(): invalid track");
    EXPECT_EQ(Thrown<clXTransport>([&] { T.GetPosition(); }), "clAudioTransport::GetPosition(): invalid track");
    // The native rate is the exception: for an index outside the table it answers 0 and does not
    // throw. IsEmpty depends on the rows, not on the index, so it stays false.
    EXPECT_EQ(T.GetNativeRate(), 0u);
    EXPECT_FALSE(T.IsEmpty());
}

TEST(clAudioTransport, GettersAnswerTheRecordOfEachTrack)
{
    clTrackInfo Full;
    Full.uSampleRate = 96000;
    Full.uBits = 24;
    Full.uChannels = 6;
    Full.uBitRate = 320000;
    // 30 hours at 96 kHz is 10,368,000,000 frames, more than 32 bits hold. The ull suffix makes
    // the product 64-bit, and the frame count and length checks below would show a truncation on
    // the way.
    Full.uiFrames = 96000ull * 3600 * 30;
    Full.uTrack = 207;
    Full.uiFeatures = 1;
    Full.uiExtraInfo = 352800;
    // The two gains differ so that an answer taken from the wrong one shows up: GetGain must give
    // -4.25 and GetCurrentTrackGain -6.5.
    Full.dTrackGain = -6.5;
    Full.dAlbumGain = -4.25;
    Full.spArtist = MakeSharedText("Artist");
    Full.spComposer = MakeSharedText("Composer");
    Full.spPerformer = MakeSharedText("Performer");
    Full.spAlbum = MakeSharedText("Album");
    Full.spTitle = MakeSharedText("Title");
    Full.spGenre = MakeSharedText("Genre");
    Full.spDate = MakeSharedText("1977");
    Full.spAlbumArtist = MakeSharedText("Album Artist");
    Full.spId = MakeSharedText("id-1");
    Full.iPictureType = clTrackInfo::PICTURE_PNG;
    Full.uPictureSize = 3;
    Full.spPicture = MakeSharedBytes("png", 3);
    Full.uiMetadataSize = 5;
    // The length is passed because the data ends in a zero byte, which a text copy would drop:
    // 'I', 'D', '3', 4 and 0 make the 5 bytes.
    Full.spMetadata = MakeSharedBytes("ID3\4\0", 5);

    clTrackInfo Bare = Record(44100, 0);
    Bare.uBits = 16;
    Bare.uChannels = 2;
    clTrackInfo AlbumArtistOnly = Record(48000, 48000);
    AlbumArtistOnly.spAlbumArtist = MakeSharedText("Only the album artist");

    TestTransport T;
    T.Add("full.flac", Full);
    T.Add("bare.flac", Bare, "audio/flac");
    T.Add("http://127.0.0.1:8000/radio", AlbumArtistOnly, "audio/mpeg");
    T.Add("", Bare);

    EXPECT_STREQ(T.GetTrackFile(1), "full.flac");
    EXPECT_EQ(T.GetTrackMimeType(1), nullptr);
    EXPECT_STREQ(T.GetTrackMimeType(2), "audio/flac");
    EXPECT_EQ(T.GetTrackRate(1), 96000u);
    EXPECT_EQ(T.GetTrackBits(1), 24u);
    EXPECT_EQ(T.GetTrackChannels(1), 6u);
    EXPECT_EQ(T.GetTrackBitRate(1), 320000u);
    // Track 2 was given no bit rate, so the answer is worked out from its format: 44100 * 16 * 2 =
    // 1411200. Track 1 above answers its stored 320000 instead.
    EXPECT_EQ(T.GetTrackBitRate(2), 1411200u);
    EXPECT_EQ(T.GetTrackFrames(1), 96000ull * 3600 * 30);
    EXPECT_EQ(T.GetTrackLength(1), 3600.0 * 30);
    // No frames at a valid rate is a length of 0 s, not an error; only a rate of 0 is refused.
    EXPECT_EQ(T.GetTrackLength(2), 0.0);
    EXPECT_EQ(T.GetTrackNumber(1), 207u);
    EXPECT_EQ(T.GetTrackFeatures(1), 1u);
    EXPECT_EQ(T.GetTrackExtraInfo(1), 352800u);
    EXPECT_EQ(T.GetTrackGain(1), -6.5);
    EXPECT_EQ(T.GetTrackAlbumGain(1), -4.25);
    EXPECT_STREQ(T.GetTrackArtist(1), "Artist");
    EXPECT_STREQ(T.GetTrackComposer(1), "Composer");
    EXPECT_STREQ(T.GetTrackPerformer(1), "Performer");
    EXPECT_STREQ(T.GetTrackAlbum(1), "Album");
    EXPECT_STREQ(T.GetTrackName(1), "Title");
    EXPECT_STREQ(T.GetTrackGenre(1), "Genre");
    EXPECT_STREQ(T.GetTrackDate(1), "1977");
    EXPECT_STREQ(T.GetTrackAlbumArtist(1), "Album Artist");
    EXPECT_STREQ(T.GetTrackId(1), "id-1");
    EXPECT_EQ(T.GetTrackPictureType(1), clTrackInfo::PICTURE_PNG);
    EXPECT_EQ(T.GetTrackPictureSize(1), 3u);
    EXPECT_EQ(std::memcmp(T.GetTrackPicture(1), "png", 3), 0);
    EXPECT_EQ(T.GetTrackMetadataSize(1), 5u);
    EXPECT_EQ(std::memcmp(T.GetTrackMetadata(1), "ID3\4\0", 5), 0);
    EXPECT_EQ(T.GetTrackInfo(1)->spTitle, Full.spTitle);  // shared, not copied

    // Fallbacks: the file name for a title unless it is a URL; the album
    // artist for the artist; no texts at all.
    EXPECT_STREQ(T.GetTrackName(2), "bare.flac");
    EXPECT_EQ(T.GetTrackName(3), nullptr);
    EXPECT_STREQ(T.GetTrackArtist(3), "Only the album artist");
    EXPECT_EQ(T.GetTrackArtist(2), nullptr);
    EXPECT_EQ(T.GetTrackAlbum(2), nullptr);
    // An empty file name is answered as null, not as an empty text, and so gives the title nothing
    // to fall back to.
    EXPECT_EQ(T.GetTrackFile(4), nullptr);
    EXPECT_EQ(T.GetTrackName(4), nullptr);
    EXPECT_FALSE(T.IsTrackSecure(1));
    EXPECT_FALSE(T.HasPreEmphasis(1));

    // The current-track forms follow the current index.
    T.uCurrent = 0;
    EXPECT_STREQ(T.GetName(), "Title");
    EXPECT_EQ(T.GetGain(), -4.25);  // the album gain
    EXPECT_EQ(T.GetCurrentTrackGain(), -6.5);
    EXPECT_EQ(T.GetNumber(), 207u);
    EXPECT_EQ(T.GetNativeRate(), 96000u);
    EXPECT_EQ(T.GetCurrentTrackInfo(), T.GetTrackInfo(1));
    T.uCurrent = 2;
    EXPECT_STREQ(T.GetMimeType(), "audio/mpeg");
    EXPECT_STREQ(T.GetArtist(), "Only the album artist");
    EXPECT_STREQ(T.GetFile(), "http://127.0.0.1:8000/radio");
    EXPECT_EQ(T.GetFrames(), 48000u);
    EXPECT_EQ(T.GetLength(), 1.0);
}

// A length or position is frames divided by the rate, so a rate of 0 has no answer and throws even
// though the record holds 1000 frames. GetLength fails with GetTrackLength's text because it
// passes the question on.
TEST(clAudioTransport, RateZeroRefusesLengthAndPosition)
{
    TestTransport T;
    T.Add("silent.flac", Record(0, 1000));
    EXPECT_EQ(Thrown<clXTransport>([&] { T.GetTrackLength(1); }), "clAudioTransport::GetTrackLength(): uSampleRate == 0");
    EXPECT_EQ(Thrown<clXTransport>([&] { T.GetLength(); }), "clAudioTransport::GetTrackLength(): uSampleRate == 0");
    EXPECT_EQ(Thrown<clXTransport>([&] { T.GetPosition(); }), "clAudioTransport::GetPosition(): uSampleRate == 0");
    // Replaces the record of the existing row, after which the same questions answer: 480000 /
    // 48000 = 10 s long, 120000 / 48000 = 2.5 s played, 7.5 s left.
    T.vecTracks[0].SetInfo(Record(48000, 480000));
    T.uiPosition = 120000;
    EXPECT_EQ(T.GetPosition(), 2.5);
    EXPECT_EQ(T.GetRemaining(), 7.5);
}

// A single file's URI is "file://" and its path; a scanned folder's tracks
// carry the folder; a stream's name is its URI already.
TEST(clAudioTransport, TrackURIs)
{
    struct Case
    {
        const char *cpBasePath;
        const char *cpFile;
        const char *cpURI;
    };
    const Case Cases[] = {
        {"", "/music/a b.flac", "file:///music/a b.flac"},
        {"/music/Album/", "01 x.flac", "file:///music/Album/01 x.flac"},
        {"", "http://127.0.0.1:8000/live.flac", "http://127.0.0.1:8000/live.flac"},
        {"", "https://[::1]:8443/a.flac?x=1", "https://[::1]:8443/a.flac?x=1"},
        {"", "file:///music/c.flac", "file:///music/c.flac"},
        {"", "relative/d.flac", "file://relative/d.flac"},
        {"/music/", "odd: name.flac", "file:///music/odd: name.flac"},
        {"", "C:/Music/e.flac", "file://C:/Music/e.flac"},
    };
    for (const Case &C : Cases)
    {
        TestTransport T;
        T.strPath = C.cpBasePath;
        T.Add(C.cpFile);
        EXPECT_STREQ(T.GetTrackURI(1).c_str(), C.cpURI) << C.cpFile;
        EXPECT_STREQ(T.GetURI().c_str(), C.cpURI) << C.cpFile;
    }
}

TEST(clAudioTransport, PicturesFallBackToTheFolderPictureOneByOne)
{
    TestTransport T;
    clTrackInfo Own;
    Own.iPictureType = clTrackInfo::PICTURE_JPEG;
    Own.uPictureSize = 4;
    Own.spPicture = MakeSharedBytes("jpeg", 4);
    clTrackInfo TypeOnly;
    TypeOnly.iPictureType = clTrackInfo::PICTURE_GIF;
    T.Add("own.flac", Own);
    T.Add("none.flac");
    T.Add("typeonly.flac", TypeOnly);
    T.iCoverType = clTrackInfo::PICTURE_PNG;
    T.uCoverSize = 7;
    // Seven bytes without a terminating zero, so uCoverSize has to state the same 7. cpCover owns
    // the array from here on.
    T.cpCover.reset(new unsigned char[7]{'f', 'o', 'l', 'd', 'e', 'r', '!'});

    T.uCurrent = 0;
    EXPECT_EQ(T.GetPictureType(), clTrackInfo::PICTURE_JPEG);
    EXPECT_EQ(T.GetPictureSize(), 4u);
    EXPECT_EQ(T.GetPicture(), T.GetTrackPicture(1));
    T.uCurrent = 1;
    EXPECT_EQ(T.GetPictureType(), clTrackInfo::PICTURE_PNG);
    EXPECT_EQ(T.GetPictureSize(), 7u);
    EXPECT_EQ(T.GetPicture(), T.cpCover.get());
    T.uCurrent = 2;
    // Type, size and bytes each fall back on their own. This track has a type but no picture, so
    // it keeps its GIF type while the size and bytes come from the folder picture.
    EXPECT_EQ(T.GetPictureType(), clTrackInfo::PICTURE_GIF);
    EXPECT_EQ(T.GetPictureSize(), 7u);
    EXPECT_EQ(T.GetPicture(), T.cpCover.get());
}

TEST(clAudioTransport, BlockArithmetic)
{
    struct Case
    {
        uint64_t uBlockSize, uSampleSize;
        uint32_t uChannels;
        uint64_t uSamples, uFrames;
    };
    // Samples are uBlockSize / uSampleSize and frames divide that by the channels, both rounded
    // down: 2352 / 2 = 1176 samples, / 2 = 588 frames. A sample size of 0 gives 0 for both; 0
    // channels gives 0 frames but still 1000 / 3 = 333 samples.
    const Case Cases[] = {
        {588 * 2 * 2, 2, 2, 1176, 588},     // 44.1 kHz, 16-bit stereo, 1/75 s
        {1280 * 4 * 6, 4, 6, 7680, 1280},   // 96 kHz, 32-bit, 6 channels
        {4096 * 2, 1, 2, 8192, 4096},       // DSF block per channel, 2 channels
        {1000, 0, 2, 0, 0},
        {1000, 3, 0, 333, 0},
        {7, 4, 1, 1, 1},
    };
    for (const Case &C : Cases)
    {
        TestTransport T;
        T.uBlockSize = C.uBlockSize;
        T.uSampleSize = C.uSampleSize;
        T.uChannels = C.uChannels;
        EXPECT_EQ(T.GetBlockSamples(), C.uSamples) << C.uBlockSize;
        EXPECT_EQ(T.GetBlockFrames(), C.uFrames) << C.uBlockSize;
        EXPECT_EQ(T.GetSourceChannels(), C.uChannels);
    }
    TestTransport T;
    T.uRate = 44100;
    T.uBits = 16;
    T.uChannels = 2;
    EXPECT_EQ(T.GetBitRate(), 1411200u);
    T.uRate = 1u << 20;  // the product wraps in 32 bits
    T.uBits = 1u << 8;
    T.uChannels = 1u << 5;
    // 2^20 * 2^8 * 2^5 is 2^33, whose low 32 bits are all zero. The wrapped result is the expected
    // answer here, not an error.
    EXPECT_EQ(T.GetBitRate(), 0u);
    EXPECT_FALSE(T.IsFloat());
    EXPECT_FALSE(T.IsSDM());
    EXPECT_FALSE(T.IsTransient());
}

// Whole seconds split into minutes and seconds for every value up to 100,000
// s, whether the seconds come whole, with a fraction or a hair below.
TEST(clAudioTransport, MinutesAndSecondsOfWholeSeconds)
{
    TestTransport T;
    for (int64_t s = 0; s <= 100000; s++)
    {
        const int32_t iMin = static_cast<int32_t>(s / 60), iSec = static_cast<int32_t>(s % 60);
        // Emptying the table first keeps the new row as track 1, the one GetLengthMinSec asks
        // about; otherwise each round would still read the first record.
        T.ResetTracks();
        T.Add("a.flac", Record(48000, static_cast<uint64_t>(s) * 48000 + 47999));
        // Starts at -1, which no case in this loop expects, so outputs left unwritten fail the
        // check.
        int32_t iM = -1, iS = -1;
        T.GetLengthMinSec(iM, iS);
        ASSERT_TRUE(iM == iMin && iS == iSec) << s << " s + 47999/48000 gave " << iM << ":" << iS;
        for (double dSeconds : {static_cast<double>(s), s + 0.5})
        {
            clAudioTransport::SplitMinSec(dSeconds, iM, iS);
            ASSERT_TRUE(iM == iMin && iS == iSec) << dSeconds << " s gave " << iM << ":" << iS;
        }
        // The largest double below s must still count as s - 1 whole seconds: just under 60 gives
        // 0:59, neither 1:00 nor 0:60. Zero is left out because nextafter(0.0, 0.0) returns 0.0
        // itself, which splits to 0, not -1.
        if (s > 0)
        {
            clAudioTransport::SplitMinSec(std::nextafter(static_cast<double>(s), 0.0), iM, iS);
            ASSERT_EQ(iM * 60 + iS, s - 1) << s;
        }
    }
    struct Case
    {
        double dSeconds;
        int32_t iMin, iSec;
    };
    // Fractions are cut towards zero, so -61.5 becomes -61 and splits into -1 and -1. Minutes
    // beyond the int32_t range stop at its limits with 0 seconds, while 2147483647:59 still fits
    // and keeps its seconds. NaN gives 0:0; converting it to an integer directly would be
    // undefined.
    const Case Cases[] = {
        {185.7, 3, 5}, {125.9, 2, 5}, {59.99, 0, 59}, {61.0, 1, 1}, {0.0, 0, 0},
        {-61.5, -1, -1}, {-0.5, 0, 0}, {1e300, 2147483647, 0}, {-1e300, -2147483647 - 1, 0},
        {60.0 * 2147483647.0 + 59.0, 2147483647, 59}, {std::nan(""), 0, 0},
    };
    for (const Case &C : Cases)
    {
        int32_t iM = -1, iS = -1;
        clAudioTransport::SplitMinSec(C.dSeconds, iM, iS);
        EXPECT_EQ(iM, C.iMin) << C.dSeconds;
        EXPECT_EQ(iS, C.iSec) << C.dSeconds;
    }
}

TEST(clAudioTransport, RemainingTimesAndTheirMinutes)
{
    TestTransport T;
    T.Add("1.flac", Record(44100, 44100 * 100));
    T.Add("2.flac", Record(44100, 44100 * 200));
    T.Add("3.flac", Record(44100, 44100 * 300));
    T.uiPosition = 44100 * 40;
    EXPECT_EQ(T.GetRemaining(), 60.0);
    // The rest of the current track plus the whole of the later ones: (100 - 40) + 200 + 300 = 560
    // s.
    EXPECT_EQ(T.GetTotalRemaining(), 560.0);
    int32_t iM = 0, iS = 0;
    T.GetTotalRemainingMinSec(iM, iS);
    // Minutes * 100 + seconds packs both outputs into one number: 560 s is 9:20, hence 920.
    EXPECT_EQ(iM * 100 + iS, 920);
    T.GetRemainingMinSec(iM, iS);
    EXPECT_EQ(iM * 100 + iS, 100);
    T.GetPositionMinSec(iM, iS);
    EXPECT_EQ(iM * 100 + iS, 40);
    T.GetTrackLengthMinSec(3, iM, iS);
    EXPECT_EQ(iM * 100 + iS, 500);
    // The position stays at 40 s when only the index changes, so the last track has 300 - 40 = 260
    // s left, and with nothing after it the total is the same.
    T.uCurrent = 2;
    EXPECT_EQ(T.GetTotalRemaining(), T.GetRemaining());
    EXPECT_EQ(T.GetTotalRemaining(), 260.0);
}

TEST(clAudioTransport, NavigationStopsAtBothEnds)
{
    TestTransport T;
    for (int i = 0; i < 3; i++)
        T.Add("t.flac");
    EXPECT_FALSE(T.Previous());
    // At either end the move is refused before SetTrack is reached, so the count must not rise: 0
    // here, and still 2 after the third Next below.
    EXPECT_EQ(T.uSetTrackCalls, 0u);
    EXPECT_TRUE(T.Next());
    EXPECT_TRUE(T.Next());
    EXPECT_EQ(T.GetCurrentTrack(), 3u);
    EXPECT_FALSE(T.Next());
    EXPECT_EQ(T.uSetTrackCalls, 2u);
    EXPECT_EQ(T.GetCurrentTrack(), 3u);
    EXPECT_TRUE(T.Previous());
    EXPECT_EQ(T.GetCurrentTrack(), 2u);
    // SetTrack's answer is passed on.
    T.bSetTrackResult = false;
    // Track 2 of 3 has a successor, so SetTrack is called, making the fourth call, but it refuses
    // and the current track stays at 2.
    EXPECT_FALSE(T.Next());
    EXPECT_EQ(T.uSetTrackCalls, 4u);
    EXPECT_EQ(T.GetCurrentTrack(), 2u);
}

// A reader numbering its tracks from 3 (a disc) is honoured through the
// virtual first track; the base's own SetTrack selects nothing.
TEST(clAudioTransport, NavigationHonoursTheReadersNumbering)
{
    // Its table stays empty, so Next and Previous can work only from these overrides: 3 to 4 to 5,
    // with a stop at each end.
    class DiscTransport : public TestTransport
    {
    public:
        uint32_t GetFirstTrack() override { return 3; }
        uint32_t GetLastTrack() override { return 5; }
        uint32_t GetCurrentTrack() override { return uTrack; }
        bool SetTrack(uint32_t n) override
        {
            uTrack = n;
            return true;
        }
        uint32_t uTrack = 3;
    };
    DiscTransport T;
    EXPECT_FALSE(T.Previous());
    EXPECT_TRUE(T.Next());
    EXPECT_TRUE(T.Next());
    EXPECT_FALSE(T.Next());
    EXPECT_EQ(T.uTrack, 5u);

    // Goes round TestTransport's SetTrack to the base's own. The last track has to be 2, because
    // with current track 1 that lets Next pass its end check and reach SetTrack, whose false is
    // then returned.
    class BaseNavigation : public TestTransport
    {
    public:
        uint32_t GetLastTrack() override { return 2; }
        bool SetTrack(uint32_t n) override { return clAudioTransport::SetTrack(n); }
    };
    BaseNavigation B;
    EXPECT_FALSE(B.Next());
    EXPECT_EQ(B.GetCurrentTrack(), 1u);
}

TEST(clAudioTransport, ChannelMappingSwitchFromTheEnvironment)
{
    std::vector<std::string> vecLog;
    // The hook captures nothing and finds the vector through its context argument, so pHookContext
    // must point to vecLog before anything is logged. The level character is put in front of the
    // text.
    clLogFile::pHookFunc = [](void *pContext, char cLevel, const char *cpText, const char *) {
        static_cast<std::vector<std::string> *>(pContext)->push_back(std::string(1, cLevel) + cpText);
    };
    Log.pHookContext = &vecLog;
    struct Case
    {
        const char *cpValue;
        bool bOff;
    };
    // Any non-zero number turns the mapping off, and hexadecimal is accepted: "0x10" reads as 16.
    for (const Case &C : {Case{"0", false}, Case{"1", true}, Case{"0x10", true}})
    {
        vecLog.clear();
        // The variable is read while a transport is constructed, so it has to be set before A and
        // B exist.
        clEnvironment::SetValue("TARVANEL_NOCHMAP", C.cpValue, true);
        {
            TestTransport A, B;
            EXPECT_EQ(A.bNoChannelMap, C.bOff) << C.cpValue;
        }
        // Each of the two constructors logs its own line, so two equal entries are expected when
        // the switch is on and none when it is off. The leading space is the level character added
        // by the hook.
        const std::vector<std::string> vecExpected(C.bOff ? 2 : 0, " Transport automatic channel mapping disabled");
        EXPECT_EQ(vecLog, vecExpected) << C.cpValue;
    }
    clEnvironment::SetValue("TARVANEL_NOCHMAP", "yes", true);
    EXPECT_EQ(Thrown<clXString>([] { TestTransport T; }), "clString::ToUInt(): not an integer");
    // The variable and the hook outlive this test. Left at "yes", the variable would make later
    // transports throw on construction, and the hook would write into vecLog after it is gone. The
    // function is cleared before its context because it uses the context without a null check.
    clEnvironment::Remove("TARVANEL_NOCHMAP");
    clLogFile::pHookFunc = nullptr;
    Log.pHookContext = nullptr;
}

}  // namespace audio_transport_test
