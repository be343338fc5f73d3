// The playlist's questions: per-track answers from the entries, the
// current-track rule of entry first and reader second, and the operations
// forwarded to the open reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/playlist/PlaylistTestSupport.h"

namespace
{

using namespace playlisttest;

// An entry with a full record.
void AddEntry(TestPlaylist &List, const std::string &strURI, const clTrackInfo &Info, double dLength = -1.0,
              const char *cpMimeType = nullptr, bool bSecure = false)
{
    // The entry is appended directly, without AddFile() or AddURI(), so the address need not exist
    // until a test opens the track. The transport is fixed to FLAC, which is why the tests that
    // call SetTrack() use FLAC files.
    List.AppendEntry(clPlaylistEntry(clAudioTransport::TRANSPORT_FLAC, strURI.c_str(), cpMimeType, dLength, Info, false,
                                     bSecure, false, nullptr));
}

TEST(PlaylistQueries, EveryPerTrackQueryNamesItselfOutOfRange)
{
    using Query = std::function<void(clPlaylist &, uint32_t)>;
    // The string is the name as the exception spells it, which is not always the method called:
    // GetTrackAlbumGain() reports "GetAlbumGain" and GetTrackInfo() reports "GetTracInfo". The
    // text is compared exactly, so a change to either side must be made in both.
    const std::vector<std::pair<const char *, Query>> Cases = {
        {"GetTrackFile", [](clPlaylist &L, uint32_t u) { L.GetTrackFile(u); }},
        {"IsTrackSecure", [](clPlaylist &L, uint32_t u) { L.IsTrackSecure(u); }},
        {"GetTrackURI", [](clPlaylist &L, uint32_t u) { L.GetTrackURI(u); }},
        {"GetTrackMimeType", [](clPlaylist &L, uint32_t u) { L.GetTrackMimeType(u); }},
        {"GetTrackRate", [](clPlaylist &L, uint32_t u) { L.GetTrackRate(u); }},
        {"GetTrackBits", [](clPlaylist &L, uint32_t u) { L.GetTrackBits(u); }},
        {"GetTrackChannels", [](clPlaylist &L, uint32_t u) { L.GetTrackChannels(u); }},
        {"GetTrackBitRate", [](clPlaylist &L, uint32_t u) { L.GetTrackBitRate(u); }},
        {"GetTrackFrames", [](clPlaylist &L, uint32_t u) { L.GetTrackFrames(u); }},
        {"GetTrackFeatures", [](clPlaylist &L, uint32_t u) { L.GetTrackFeatures(u); }},
        {"GetTrackExtraInfo", [](clPlaylist &L, uint32_t u) { L.GetTrackExtraInfo(u); }},
        {"GetTrackGain", [](clPlaylist &L, uint32_t u) { L.GetTrackGain(u); }},
        {"GetAlbumGain", [](clPlaylist &L, uint32_t u) { L.GetTrackAlbumGain(u); }},
        {"GetTrackName", [](clPlaylist &L, uint32_t u) { L.GetTrackName(u); }},
        {"GetTrackArtist", [](clPlaylist &L, uint32_t u) { L.GetTrackArtist(u); }},
        {"GetTrackComposer", [](clPlaylist &L, uint32_t u) { L.GetTrackComposer(u); }},
        {"GetTrackPerformer", [](clPlaylist &L, uint32_t u) { L.GetTrackPerformer(u); }},
        {"GetTrackAlbum", [](clPlaylist &L, uint32_t u) { L.GetTrackAlbum(u); }},
        {"GetTrackGenre", [](clPlaylist &L, uint32_t u) { L.GetTrackGenre(u); }},
        {"GetTrackDate", [](clPlaylist &L, uint32_t u) { L.GetTrackDate(u); }},
        {"GetTrackAlbumArtist", [](clPlaylist &L, uint32_t u) { L.GetTrackAlbumArtist(u); }},
        {"GetTrackId", [](clPlaylist &L, uint32_t u) { L.GetTrackId(u); }},
        {"GetTrackPictureType", [](clPlaylist &L, uint32_t u) { L.GetTrackPictureType(u); }},
        {"GetTrackPictureSize", [](clPlaylist &L, uint32_t u) { L.GetTrackPictureSize(u); }},
        {"GetTrackPicture", [](clPlaylist &L, uint32_t u) { L.GetTrackPicture(u); }},
        {"GetTrackMetadataSize", [](clPlaylist &L, uint32_t u) { L.GetTrackMetadataSize(u); }},
        {"GetTrackMetadata", [](clPlaylist &L, uint32_t u) { L.GetTrackMetadata(u); }},
        {"GetTracInfo", [](clPlaylist &L, uint32_t u) { L.GetTrackInfo(u); }},
        {"GetTrackLength", [](clPlaylist &L, uint32_t u) { L.GetTrackLength(u); }},
    };
    // Empty makes track 1 itself out of range, while One has a single valid number with an invalid
    // one on each side.
    TestPlaylist Empty, One;
    AddEntry(One, "/a.flac", clTrackInfo());
    for (const auto &Case : Cases)
    {
        const char *cpName = Case.first;
        const Query &fnQuery = Case.second;
        SCOPED_TRACE(cpName);
        const std::string strExpected = std::string("clPlaylist::") + cpName + "(): trackn > last";
        EXPECT_EQ(Thrown([&] { fnQuery(Empty, 1); }), strExpected);
        // Track numbers start at 1. Number 0 is refused with the same "trackn > last" text as a
        // number past the end.
        EXPECT_EQ(Thrown([&] { fnQuery(One, 0); }), strExpected);
        EXPECT_EQ(Thrown([&] { fnQuery(One, 2); }), strExpected);
        // Thrown() gives an empty string when nothing was thrown, so this is the check that the
        // valid number passes.
        EXPECT_EQ(Thrown([&] { fnQuery(One, 1); }), "");
    }
    // The current-track forms fail with the message of the query they use.
    const std::vector<std::pair<const char *, std::function<void()>>> Current = {
        {"GetTrackName", [&] { Empty.GetName(); }},
        {"GetTrackGain", [&] { Empty.GetCurrentTrackGain(); }},
        {"GetAlbumGain", [&] { Empty.GetCurrentAlbumGain(); }},
        {"GetTrackLength", [&] { Empty.GetLength(); }},
        {"GetTrackFile", [&] { Empty.GetFile(); }},
        {"GetTrackPicture", [&] { Empty.GetPicture(); }},
    };
    for (const auto &[cpName, fnQuery] : Current)
        EXPECT_EQ(Thrown(fnQuery), std::string("clPlaylist::") + cpName + "(): trackn > last");
    // GetTrackNumber() is left out of the table because it does not throw: it answers 0 for track
    // 1, whose record is a default one, and also for track 7, which does not exist.
    EXPECT_EQ(One.GetTrackNumber(1), 0u);
    EXPECT_EQ(One.GetTrackNumber(7), 0u);
}

TEST(PlaylistQueries, TrackFileOfEachAddressForm)
{
    const std::vector<std::pair<std::string, const char *>> Cases = {
        {"http://host/a.flac", nullptr},
        {"https://host/a.flac", nullptr},
        {"file://C:\\a.wav", "C:\\a.wav"},
        {"file:C:\\a.wav", "C:\\a.wav"},
        {"file:///C:/a.wav", "/C:/a.wav"},
        {"/music/a.wav", "/music/a.wav"},
        {"FILE://x.wav", "FILE://x.wav"},
        {"HTTP://host/a", "HTTP://host/a"},
    };
    TestPlaylist List;
    for (const auto &Case : Cases)
        AddEntry(List, Case.first, clTrackInfo());
    // Tracks count from 1 and the table from 0, hence the u - 1 below.
    for (uint32_t u = 1; u <= Cases.size(); u++)
    {
        SCOPED_TRACE(Cases[u - 1].first);
        const char *cpExpected = Cases[u - 1].second;
        const char *cpGot = List.GetTrackFile(u);
        if (cpExpected == nullptr)
            EXPECT_EQ(cpGot, nullptr);
        else
            EXPECT_STREQ(cpGot, cpExpected);
        // The stored address stays as it was given, even where GetTrackFile() cuts a prefix off.
        EXPECT_EQ(List.GetTrackURI(u).c_str(), Cases[u - 1].first);
    }
}

TEST(PlaylistQueries, PerTrackValuesComeFromTheEntry)
{
    clTrackInfo Info;
    Info.uSampleRate = 44100;
    Info.uBits = 16;
    Info.uChannels = 2;
    Info.uiFrames = 88200;
    Info.uiFeatures = 1;
    Info.uiExtraInfo = 352800;
    Info.dTrackGain = -6.5;
    Info.dAlbumGain = -7.25;
    Info.spAlbumArtist = MakeSharedText("Band");
    Info.spComposer = MakeSharedText("Composer");
    Info.iPictureType = clTrackInfo::PICTURE_PNG;
    Info.uPictureSize = 3;
    Info.spPicture = MakeSharedBytes("png", 3);
    TestPlaylist List;
    // The order matters here: this entry is added before the bit rate, artist and title are set,
    // so track 1 shows the fallbacks and track 2 the stored values. Setting those fields earlier
    // would leave the fallbacks untested.
    AddEntry(List, "/a.flac", Info, -1.0, nullptr, true);
    Info.uBitRate = 320000;
    Info.spArtist = MakeSharedText("Singer");
    Info.spTitle = MakeSharedText("Song");
    AddEntry(List, "http://host/b", Info, 12.5, "audio/flac");

    // The record of track 1 has no bit rate, so it is worked out from bits, rate and channels.
    // Track 2 has the same format but returns its stored 320000.
    EXPECT_EQ(List.GetTrackBitRate(1), 1411200u);  // 16 x 44100 x 2
    EXPECT_EQ(List.GetTrackBitRate(2), 320000u);
    EXPECT_EQ(List.GetTrackMimeType(1), nullptr);
    EXPECT_STREQ(List.GetTrackMimeType(2), "audio/flac");
    // The length of -1.0 stands for unknown and is answered as 0.0. It is not worked out from the
    // frames, although 88200 frames at 44100 would give 2 seconds.
    EXPECT_EQ(List.GetTrackLength(1), 0.0);
    EXPECT_EQ(List.GetTrackLength(2), 12.5);
    EXPECT_TRUE(List.IsTrackSecure(1));
    EXPECT_FALSE(List.IsTrackSecure(2));
    // With no artist in the record the album artist answers instead; track 2 has both, and there
    // the artist wins.
    EXPECT_STREQ(List.GetTrackArtist(1), "Band");
    EXPECT_STREQ(List.GetTrackArtist(2), "Singer");
    // Unlike the artist, a missing title has no substitute within the record.
    EXPECT_EQ(List.GetTrackName(1), nullptr);
    EXPECT_STREQ(List.GetTrackName(2), "Song");
    EXPECT_STREQ(List.GetTrackComposer(1), "Composer");
    EXPECT_EQ(List.GetTrackGenre(1), nullptr);
    EXPECT_EQ(List.GetTrackRate(1), 44100u);
    EXPECT_EQ(List.GetTrackBits(1), 16u);
    EXPECT_EQ(List.GetTrackChannels(1), 2u);
    EXPECT_EQ(List.GetTrackFrames(1), 88200u);
    EXPECT_EQ(List.GetTrackFeatures(1), 1u);
    EXPECT_EQ(List.GetTrackExtraInfo(1), 352800u);
    EXPECT_EQ(List.GetTrackGain(1), -6.5);
    EXPECT_EQ(List.GetTrackAlbumGain(1), -7.25);
    EXPECT_EQ(List.GetTrackPictureType(1), clTrackInfo::PICTURE_PNG);
    EXPECT_EQ(List.GetTrackPictureSize(1), 3u);
    // The picture is raw bytes with a separate size, so it is compared by length and not as a C
    // string.
    EXPECT_EQ(std::memcmp(List.GetTrackPicture(1), "png", 3), 0);
    EXPECT_EQ(List.GetTrackInfo(2)->uBitRate, 320000u);
    // Without a reader the current-track forms answer the entry's values.
    EXPECT_EQ(List.GetCurrentTrackGain(), -6.5);
    EXPECT_EQ(List.GetGain(), -6.5);
    EXPECT_EQ(List.GetFeatures(), 1u);
    EXPECT_EQ(List.GetName(), nullptr);
    EXPECT_EQ(List.GetLength(), 0.0);
    // No track was selected, so the current one is track 1: it is the secure entry, and track 2 is
    // not.
    EXPECT_TRUE(List.IsSecure());
}

TEST_F(PlaylistFiles, CurrentTrackQueriesPreferTheEntryThenTheReader)
{
    // The dEntry and cpEntry fields go into the record, bOpen decides whether a reader exists, and
    // the last three are the answers expected from the getters named beside them.
    struct Case
    {
        const char *cpName;
        double dEntryGain;
        double dEntryLength;
        const char *cpEntryTitle;
        bool bOpen;
        double dTrackGain;   // GetCurrentTrackGain
        double dLength;      // GetLength
        const char *cpTitle; // GetName
    };
    // A gain of 0.0 and a length of -1.0 count as missing, and so does a value as tiny as 1e-17,
    // which keeps rounding noise from hiding the reader's value. With the reader open, the gaps
    // are filled with -3.25, 0.5 and "Tagged" from t.flac; without it they end as 0.0 and null.
    const Case Cases[] = {
        {"entry values win", -6.5, 2.0, "Entry", true, -6.5, 2.0, "Entry"},
        {"reader fills the gaps", 0.0, -1.0, nullptr, true, -3.25, 0.5, "Tagged"},
        {"below the bound", 1e-17, 1e-17, nullptr, true, -3.25, 0.5, "Tagged"},
        {"no reader", 0.0, -1.0, nullptr, false, 0.0, 0.0, nullptr},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        clTrackInfo Info;
        Info.dTrackGain = c.dEntryGain;
        // The title is left unset when the case has none, so that GetName() has to turn to the
        // reader.
        if (c.cpEntryTitle)
            Info.spTitle = MakeSharedText(c.cpEntryTitle);
        TestPlaylist List;
        AddEntry(List, Path("t.flac"), Info, c.dEntryLength);
        // SetTrack() is what opens the reader. Skipping it leaves the entry as the only source.
        if (c.bOpen)
        {
            ASSERT_TRUE(List.SetTrack(1));
        }
        EXPECT_NEAR(List.GetCurrentTrackGain(), c.dTrackGain, 1e-9);
        // No case sets an album gain in the record, so -4.5 can come only from the reader, even in
        // the row where the entry's other values win.
        EXPECT_NEAR(List.GetCurrentAlbumGain(), c.bOpen ? -4.5 : 0.0, 1e-9);
        EXPECT_NEAR(List.GetLength(), c.dLength, 1e-9);
        // Both sides go through Text() because EXPECT_EQ on bare char pointers would compare
        // addresses and not the characters.
        EXPECT_EQ(readertest::Text(List.GetName()), readertest::Text(c.cpTitle));
        // GetGain has no reader fallback.
        EXPECT_EQ(List.GetGain(), c.dEntryGain);
        // The record holds no frame count either. The reader's 22050 frames fit its length of 0.5
        // seconds at 44100 frames a second.
        EXPECT_EQ(List.GetFrames(), c.bOpen ? 22050u : 0u);
    }
}

TEST_F(PlaylistFiles, ForwardedOperationsWithAndWithoutAReader)
{
    // The record contradicts the file on purpose: it claims SDM at 2822400, while f.flac is 16-bit
    // stereo at 48000. Each answer below therefore shows whether it came from the entry or from
    // the reader.
    clTrackInfo Info;
    Info.bSDM = true;
    Info.uSampleRate = 2822400;
    TestPlaylist List;
    AddEntry(List, Path("f.flac"), Info);

    // These calls have no sensible answer without a reader and throw, whereas the plain format
    // queries further down answer 0 or false.
    const std::vector<std::pair<const char *, std::function<void()>>> Throwing = {
        {"GetBlockSize", [&] { List.GetBlockSize(); }},
        {"GetSampleSize", [&] { List.GetSampleSize(); }},
        {"SeekBackward", [&] { List.SeekBackward(1); }},
        {"SeekForward", [&] { List.SeekForward(1); }},
        {"SeekTo", [&] { List.SeekTo(1); }},
    };
    for (const auto &[cpName, fnCall] : Throwing)
        EXPECT_EQ(Thrown(fnCall), std::string("clPlaylist::") + cpName + "(): SubTr == NULL");
    // GetBlockSamples() must throw too, but its message is not pinned, so it stays out of the
    // table.
    EXPECT_NE(Thrown([&] { List.GetBlockSamples(); }), "");
    // The size is a fixed number because GetBlockSize() throws as long as no reader is open.
    std::vector<uint8_t> vecBuffer(65536);
    EXPECT_EQ(List.Read(vecBuffer.data(), 1), 0u);
    EXPECT_EQ(List.GetSampleRate(), 0u);
    EXPECT_EQ(List.GetChannels(), 0u);
    EXPECT_EQ(List.GetSourceChannels(), 0u);
    EXPECT_EQ(List.GetSampleBits(), 0u);
    EXPECT_EQ(List.GetBitRate(), 0u);
    EXPECT_FALSE(List.IsFloat());
    EXPECT_EQ(List.GetPosition(), 0.0);
    // The first entry's format stands in.
    EXPECT_TRUE(List.IsSDM());
    // GetSampleRate() answered 0 above in the same state: only the native rate and the SDM flag
    // fall back to the entry.
    EXPECT_EQ(List.GetNativeRate(), 2822400u);

    ASSERT_TRUE(List.SetTrack(1));
    // Once the reader is open, its format replaces what the record claims, so the flag turns false
    // and the native rate drops from 2822400 to 48000.
    EXPECT_FALSE(List.IsSDM());
    EXPECT_EQ(List.GetNativeRate(), 48000u);
    EXPECT_EQ(List.GetSampleBits(), 16u);
    // The product is 1536000, the uncompressed rate of the decoded format and not that of the
    // compressed file.
    EXPECT_EQ(List.GetBitRate(), 48000u * 16u * 2u);
    List.SeekTo(0);
    EXPECT_EQ(List.GetPosition(), 0.0);
    // An empty list answers false and 0 even with a reader open.
    List.RemoveAll();
    // RemoveAll() drops the entries but leaves the reader open. The checks below depend on that,
    // since with the reader gone they would only repeat the case without one.
    ASSERT_FALSE(List.IsIdle());
    // These two look at the entries before the reader, so an empty list settles the answer.
    // GetSampleRate() asks the reader directly and still gives 48000.
    EXPECT_FALSE(List.IsSDM());
    EXPECT_EQ(List.GetNativeRate(), 0u);
    EXPECT_EQ(List.GetSampleRate(), 48000u);
}

}  // namespace
