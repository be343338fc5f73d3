// The "playlist" element: what Get writes for each entry, what Set reads
// back, and how Set fails.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "playlist/clPlaylist.h"
#include "tests/playlist/PlaylistTestSupport.h"

namespace playlistelementtest
{

using namespace playlisttest;

using Attributes = std::map<std::string, std::string>;

// Copies the attributes into a plain map of std::string, so that one EXPECT_EQ can compare the
// whole set with a literal: a surplus attribute fails it just as a missing one does.
Attributes AttributesOf(const clXmlElement &Element)
{
    Attributes mapOut;
    for (const auto &[strName, strValue] : Element.mapAttributes)
        mapOut[strName.c_str()] = strValue.c_str();
    return mapOut;
}

// A record with every field the element carries set, and some it does not.
clTrackInfo FullRecord(uint32_t uSeed)
{
    clTrackInfo Info;
    // Seeds 0 to 4 cover all four pairs of the two flags: 1 sets both, 3 only bFloat, 4 only bSDM,
    // 0 and 2 neither. A mix-up of the two would show at seeds 3 and 4.
    Info.bFloat = uSeed % 2 == 1;
    Info.bSDM = uSeed % 3 == 1;
    Info.bLayout = true;
    // The seed is added to most numbers so that values taken from a neighbouring entry do not
    // compare equal.
    Info.uSampleRate = 44100 + uSeed;
    Info.uChannels = 2 + uSeed;
    Info.uBits = 16 + uSeed;
    Info.uBitRate = 1411200 + uSeed;
    Info.uBlockSize = 4096;
    // Close to the top of 64 bits: seed 1 gives 18446744073709551601, which fits neither a signed
    // 64-bit integer nor, exactly, a double. Seeds must stay below 16 or the sum wraps round.
    Info.uiFrames = 0xFFFFFFFFFFFFFFF0ull + uSeed;
    Info.uTrack = 7;
    Info.uiFeatures = 1;
    Info.uiExtraInfo = 352800 + uSeed;
    // The seed is converted to double before the subtraction, so nothing wraps: seed 1 gives
    // -4.25. These values have few digits and come back from text unchanged.
    Info.dTrackGain = -3.25 - uSeed;
    Info.dAlbumGain = 1e-7;
    Info.spArtist = MakeSharedText(("Artist " + std::to_string(uSeed)).c_str());
    Info.spComposer = MakeSharedText("Composer");
    // The ampersand, the quotes and the angle brackets in the album have to be escaped in the XML
    // text, which the round trip through ToString and ParseString exercises.
    Info.spPerformer = MakeSharedText("Performer & \"Friends\"");
    Info.spAlbum = MakeSharedText("Album <1>");
    Info.spTitle = MakeSharedText("Song");
    Info.spGenre = MakeSharedText("Genre");
    Info.spDate = MakeSharedText("2024");
    Info.spAlbumArtist = MakeSharedText("Album artist");
    Info.spId = MakeSharedText("id");
    Info.SetLinkPicture(("http://covers/" + std::to_string(uSeed) + ".jpg").c_str());
    return Info;
}

// Appends a finished entry with its type given, so no file has to exist and no location is
// examined. The last two constructor arguments are the same for every entry made here.
void AddElementEntry(RecordingPlaylist &List, uint32_t uiType, const char *cpURI, const char *cpMime, double dLength,
                     const clTrackInfo &Info, bool bTransient = false, bool bSecure = false)
{
    List.AppendEntry(clPlaylistEntry(uiType, cpURI, cpMime, dLength, Info, bTransient, bSecure, false, nullptr));
}

// Keeps a null text distinct from an empty one in comparisons, and avoids building a std::string
// from a null pointer, which is undefined.
std::string Str(const char *cpText)
{
    return cpText != nullptr ? cpText : "(null)";
}

// Get first runs on an empty list with a used element, to show that name, attributes and children
// are all replaced. It then runs on six entries, of which the transient and the secure one are
// left out.
TEST(PlaylistElement, GetWritesEachEntrysAttributes)
{
    RecordingPlaylist List;
    clXmlElement Element("old");
    Element.SetAttribute("stale", "1");
    Element.AddElement("child");

    List.Get(Element);
    EXPECT_TRUE(Element.strName.Equals("playlist"));
    EXPECT_TRUE(Element.mapAttributes.empty());
    EXPECT_TRUE(Element.listElements.empty());

    clTrackInfo Plain;
    Plain.uSampleRate = 48000;
    Plain.uChannels = 2;
    Plain.uBits = 24;
    Plain.dTrackGain = -3.25;
    // One digit more than is written: the attribute holds six significant digits, 0.123457, so
    // such a gain would not survive a round trip exactly.
    Plain.dAlbumGain = 0.1234567;
    Plain.spArtist = MakeSharedText("A");
    Plain.spTitle = MakeSharedText("S");
    const unsigned char ucJpeg[] = {0xFF, 0xD8, 0xFF};
    // A picture held as bytes yields no "cover" attribute in the expected map below; the link set
    // by FullRecord does.
    Plain.iPictureType = clTrackInfo::PICTURE_JPEG;
    Plain.spPicture = MakeSharedBytes(ucJpeg, 3);
    Plain.uPictureSize = 3;
    AddElementEntry(List, clAudioTransport::TRANSPORT_FLAC, "file:///m/a.flac", nullptr, 215.5, Plain);
    AddElementEntry(List, clAudioTransport::TRANSPORT_MP3, "/queued.mp3", nullptr, 1.0, Plain, true);
    AddElementEntry(List, clAudioTransport::TRANSPORT_MP3, "https://h/secret", nullptr, 1.0, Plain, false, true);
    AddElementEntry(List, clAudioTransport::TRANSPORT_RAW, "http://h/raw", "audio/L16", 0.0, clTrackInfo());
    AddElementEntry(List, clAudioTransport::TRANSPORT_AUDIO, "audio:dev", nullptr, -1.0, clTrackInfo());
    AddElementEntry(List, clAudioTransport::TRANSPORT_DSD, "/b.dsf", "audio/x-dsf", 2.5, FullRecord(1));
    List.Get(Element);
    // Six entries less the transient and the secure one. This is an ASSERT because the indexing
    // below needs all four.
    ASSERT_EQ(Element.listElements.size(), 4u);
    std::vector<clXmlElement *> vecTracks(Element.listElements.begin(), Element.listElements.end());
    for (const clXmlElement *pTrack : vecTracks)
        EXPECT_TRUE(pTrack->strName.Equals("track"));
    // A null MIME type leaves its attribute out, while null texts such as the composer are written
    // as empty strings. The length 215.5 becomes 216.
    EXPECT_EQ(AttributesOf(*vecTracks[0]),
              (Attributes{{"type", "FLAC"}, {"length", "216"}, {"uri", "file:///m/a.flac"}, {"float", "0"},
                          {"sdm", "0"}, {"rate", "48000"}, {"channels", "2"}, {"bits", "24"}, {"bitrate", "0"},
                          {"frames", "0"}, {"features", "0"}, {"extra_info", "0"}, {"track_gain", "-3.25"},
                          {"album_gain", "0.123457"}, {"artist", "A"}, {"composer", ""}, {"performer", ""},
                          {"album", ""}, {"song", "S"}, {"genre", ""}, {"date", ""}, {"album_artist", ""}}));
    // Raw and capture entries have no type word; no length at 0 or below.
    EXPECT_EQ(AttributesOf(*vecTracks[1]).count("type"), 0u);
    EXPECT_EQ(AttributesOf(*vecTracks[1]).count("length"), 0u);
    // Indexing the temporary map adds an empty string for a missing key, so an absent attribute
    // would fail here as "" rather than crash.
    EXPECT_EQ(AttributesOf(*vecTracks[1])["mime_type"], "audio/L16");
    EXPECT_EQ(AttributesOf(*vecTracks[2]).count("type"), 0u);
    EXPECT_EQ(AttributesOf(*vecTracks[2]).count("length"), 0u);
    EXPECT_EQ(AttributesOf(*vecTracks[2])["uri"], "audio:dev");
    EXPECT_EQ(AttributesOf(*vecTracks[3]),
              (Attributes{{"type", "DSD"}, {"length", "3"}, {"uri", "/b.dsf"}, {"mime_type", "audio/x-dsf"},
                          {"float", "1"}, {"sdm", "1"}, {"rate", "44101"}, {"channels", "3"}, {"bits", "17"},
                          {"bitrate", "1411201"}, {"frames", "18446744073709551601"}, {"features", "1"},
                          {"extra_info", "352801"}, {"track_gain", "-4.25"}, {"album_gain", "1e-07"},
                          {"artist", "Artist 1"}, {"composer", "Composer"}, {"performer", "Performer & \"Friends\""},
                          {"album", "Album <1>"}, {"song", "Song"}, {"genre", "Genre"}, {"date", "2024"},
                          {"album_artist", "Album artist"}, {"cover", "http://covers/1.jpg"}}));
    // Get leaves the list as it was: the two entries it passed over are still counted.
    EXPECT_EQ(List.GetLastTrack(), 6u);
}

// The halves 0.5 and 2.5 tell this rounding from rounding to even, which would give 0 and 2. 1e-9
// is above zero, so a length is written although it rounds to "0". The last two values exceed 32
// and 64 bits and must still come out in full digits, without an exponent.
TEST(PlaylistElement, LengthsRoundHalvesAwayFromZero)
{
    for (const auto &[dLength, cpText] : std::vector<std::pair<double, const char *>>{
             {0.5, "1"}, {1.49, "1"}, {2.5, "3"}, {1e-9, "0"}, {4294967296.5, "4294967297"}, {1e20, "100000000000000000000"}})
    {
        SCOPED_TRACE(dLength);
        RecordingPlaylist List;
        AddElementEntry(List, clAudioTransport::TRANSPORT_WAV, "/a.wav", nullptr, dLength, clTrackInfo());
        clXmlElement Element;
        List.Get(Element);
        ASSERT_EQ(Element.listElements.size(), 1u);
        EXPECT_EQ(AttributesOf(*Element.listElements.front())["length"], cpText);
    }
}

// Writes seven entries to text, parses that text and rebuilds the list in a second playlist. Five
// entries must return; the fields are compared one by one, then the two texts as a whole.
TEST(PlaylistElement, GetThenSetRestoresTheEntries)
{
    RecordingPlaylist List;
    const std::vector<uint32_t> vecTypes = {clAudioTransport::TRANSPORT_FLAC, clAudioTransport::TRANSPORT_DSD,
                                            clAudioTransport::TRANSPORT_WAV, clAudioTransport::TRANSPORT_WV,
                                            clAudioTransport::TRANSPORT_MP3};
    // Every second entry has a MIME type, so both a present and a null one are covered. The
    // lengths 10.4 to 14.4 round down to 10 to 14, which is why the check below expects 10 + i.
    for (uint32_t i = 0; i < vecTypes.size(); i++)
        AddElementEntry(List, vecTypes[i], ("/m/" + std::to_string(i) + ".x").c_str(), i % 2 ? "audio/x" : nullptr,
                        10.4 + i, FullRecord(i));
    AddElementEntry(List, clAudioTransport::TRANSPORT_FLAC, "/transient.flac", nullptr, 1.0, FullRecord(9), true);
    AddElementEntry(List, clAudioTransport::TRANSPORT_FLAC, "https://secure", nullptr, 1.0, FullRecord(9), false, true);
    clXmlElement Element;
    List.Get(Element);
    // Through the text form as well.
    clString strXml;
    Element.ToString(strXml);
    clXmlElement Parsed;
    Parsed.ParseString(strXml);

    RecordingPlaylist Back;
    Back.Set(Parsed);
    ASSERT_EQ(Back.GetLastTrack(), 5u);
    // Set selects the first entry without starting it.
    EXPECT_TRUE(Back.IsIdle());
    EXPECT_EQ(Back.GetCurrentTrack(), 1u);
    for (uint32_t i = 0; i < vecTypes.size(); i++)
    {
        SCOPED_TRACE(i);
        // Tracks count from 1, the seeds from 0.
        const uint32_t uTrack = i + 1;
        const clTrackInfo Want = FullRecord(i);
        const clTrackInfo &Got = *Back.GetTrackInfo(uTrack);
        EXPECT_EQ(std::string(Back.GetTrackURI(uTrack).c_str()), "/m/" + std::to_string(i) + ".x");
        EXPECT_EQ(Str(Back.GetTrackMimeType(uTrack)), i % 2 ? "audio/x" : "(null)");
        EXPECT_EQ(Back.GetTrackLength(uTrack), double(10 + i));
        EXPECT_FALSE(Back.IsTrackSecure(uTrack));
        EXPECT_EQ(Got.bFloat, Want.bFloat);
        EXPECT_EQ(Got.bSDM, Want.bSDM);
        EXPECT_EQ(Got.uSampleRate, Want.uSampleRate);
        EXPECT_EQ(Got.uChannels, Want.uChannels);
        EXPECT_EQ(Got.uBits, Want.uBits);
        EXPECT_EQ(Got.uBitRate, Want.uBitRate);
        EXPECT_EQ(Got.uiFrames, Want.uiFrames);
        EXPECT_EQ(Got.uiFeatures, Want.uiFeatures);
        EXPECT_EQ(Got.uiExtraInfo, Want.uiExtraInfo);
        // Exact comparison of doubles holds here because six significant digits are enough to
        // write -3.25 to -7.25 and 1e-7 and to read back the same value.
        EXPECT_EQ(Got.dTrackGain, Want.dTrackGain);
        EXPECT_EQ(Got.dAlbumGain, Want.dAlbumGain);
        for (auto pField : {&clTrackInfo::spArtist, &clTrackInfo::spComposer, &clTrackInfo::spPerformer,
                            &clTrackInfo::spAlbum, &clTrackInfo::spTitle, &clTrackInfo::spGenre, &clTrackInfo::spDate,
                            &clTrackInfo::spAlbumArtist})
            EXPECT_EQ(Str((Got.*pField).get()), Str((Want.*pField).get()));
        EXPECT_EQ(Got.iPictureType, clTrackInfo::PICTURE_LINK);
        EXPECT_EQ(Got.uPictureSize, Want.uPictureSize);
        // For a link, the picture bytes are the address itself with its ending NUL, so they can be
        // compared as text.
        EXPECT_EQ(Str(reinterpret_cast<const char *>(Got.spPicture.get())),
                  Str(reinterpret_cast<const char *>(Want.spPicture.get())));
        // Not carried: the layout flag, block size, track number and id.
        EXPECT_FALSE(Got.bLayout);
        EXPECT_EQ(Got.uBlockSize, 0u);
        EXPECT_EQ(Got.uTrack, 0u);
        EXPECT_EQ(Got.spId, nullptr);
    }
    // Writing the rebuilt list gives the same element.
    clXmlElement Again;
    // The lengths are whole by now, so a second write changes nothing. This also covers the entry
    // types, which have no comparison of their own above.
    Back.Get(Again);
    clString strAgain;
    Again.ToString(strAgain);
    EXPECT_STREQ(strAgain.c_str(), strXml.c_str());
}

TEST(PlaylistElement, SetReadsNumbersTypesAndCovers)
{
    // Numbers follow C prefixes: "0x10" is 16, and the leading zero makes "044100" octal, 4*4096 +
    // 4*512 + 64 = 18496. Type words are case-sensitive, children not named "track" are skipped,
    // and attributes that are absent raise no error.
    clXmlElement Element;
    Element.ParseString("<playlist><track uri=\"/a\" rate=\"0x10\" type=\"flac\"/>"
                        "<other uri=\"/ignored\"/>"
                        "<track uri=\"/b\" rate=\"044100\" type=\"MP3\" cover=\"http://c/12345678901234567890\" "
                        "song=\"\"/></playlist>");
    RecordingPlaylist List;
    List.Set(Element);
    ASSERT_EQ(List.GetLastTrack(), 2u);
    EXPECT_EQ(List.GetTrackRate(1), 16u);
    EXPECT_EQ(List.GetTrackRate(2), 18496u);
    EXPECT_EQ(List.GetTrackInfo(2)->iPictureType, clTrackInfo::PICTURE_LINK);
    // The address has 29 characters; the size counts the ending NUL too.
    EXPECT_EQ(List.GetTrackPictureSize(2), 30u);
    // An empty attribute is read back as a null text, the counterpart of Get writing null as "".
    EXPECT_EQ(List.GetTrackInfo(2)->spTitle, nullptr);
    // The first entry's type word is no type: selecting it fails.
    EXPECT_EQ(Thrown([&] { List.SetTrack(1); }), "clPlaylist::SetTrack(): unsupported format");
}

// Set clears the list before it checks the element's name, then appends track by track. A failure
// therefore loses the earlier entry but keeps the tracks read before the bad one, and those after
// it are not reached.
TEST(PlaylistElement, SetFailures)
{
    struct Case
    {
        const char *cpName;
        const char *cpXml;
        // Entries left after the failure, 0 or 1.
        uint32_t uKept;
        // The inner error's text with the name of Set in front. An empty number is an error,
        // unlike an absent one.
        const char *cpMessage;
    };
    const std::vector<Case> Cases = {
        {"not a playlist", "<list><track uri=\"/a\"/></list>", 0, "clPlaylist::Set(): not a playlist"},
        {"missing uri", "<playlist><track uri=\"/a\"/><track rate=\"1\"/><track uri=\"/c\"/></playlist>", 1,
         "clPlaylist::Set(): clXmlElement::GetAttribute(\"uri\"): not found"},
        {"rate", "<playlist><track uri=\"/a\" rate=\"fast\"/></playlist>", 0,
         "clPlaylist::Set(): clString::ToUInt(): not an integer"},
        {"empty channels", "<playlist><track uri=\"/a\" channels=\"\"/></playlist>", 0,
         "clPlaylist::Set(): clString::ToUInt(): not an integer"},
        {"frames", "<playlist><track uri=\"/a\"/><track uri=\"/b\" frames=\"12x\"/></playlist>", 1,
         "clPlaylist::Set(): clString::ToUInt64(): not an integer"},
        {"length", "<playlist><track uri=\"/a\" length=\"long\"/></playlist>", 0,
         "clPlaylist::Set(): clString::ToDouble(): not a double"},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        RecordingPlaylist List;
        AddElementEntry(List, clAudioTransport::TRANSPORT_WAV, "/earlier.wav", nullptr, 1.0, clTrackInfo());
        clXmlElement Element;
        Element.ParseString(c.cpXml);
        EXPECT_EQ(Thrown([&] { List.Set(Element); }), c.cpMessage);
        ASSERT_EQ(List.GetLastTrack(), c.uKept);
        if (c.uKept == 1)
        {
            // The survivor must come from the element, not be the entry added beforehand.
            EXPECT_EQ(std::string(List.GetTrackURI(1).c_str()), "/a");
        }
    }
}

}  // namespace playlistelementtest
