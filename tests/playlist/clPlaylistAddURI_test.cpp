// Adding addresses: HTTP resources from a scripted loopback server, file
// addresses and capture addresses, with and without the caller's metadata.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "system/clXmlElement.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/playlist/PlaylistTestSupport.h"

namespace adduritest
{

using namespace playlisttest;

struct Reply
{
    int iStatus;
    std::string strHeaders;  // header lines, each ending in CR LF
    std::string strBody;
    bool bLive = false;  // no Content-Length: a stream without end or seeking
};

// A loopback server answering each path with its fixed reply, HEAD without
// the body. "{host}" in the headers becomes the request's Host value.
class Routes
{
public:
    explicit Routes(std::map<std::string, Reply> mapReplies) :
        mapReplies(std::move(mapReplies)),
        Server([this](HttpConn &Conn, const std::string &strHead, size_t) { Answer(Conn, strHead); })
    {
    }
    std::string URL(const std::string &strPath) const { return Server.URL(strPath); }
    size_t Requests() { return Server.Requests().size(); }

private:
    void Answer(HttpConn &Conn, const std::string &strHead)
    {
        const size_t sizeStart = strHead.find(' ') + 1;
        const std::string strPath = strHead.substr(sizeStart, strHead.find(' ', sizeStart) - sizeStart);
        const auto It = mapReplies.find(strPath);
        if (It == mapReplies.end())
        {
            Conn.Send(Head(404, "Content-Length: 0\r\n"));
            return;
        }
        std::string strHeaders = It->second.strHeaders;
        const size_t sizeHost = strHead.find("\r\nHost: ") + 8;
        const std::string strHost = strHead.substr(sizeHost, strHead.find("\r\n", sizeHost) - sizeHost);
        for (size_t sizeAt; (sizeAt = strHeaders.find("{host}")) != std::string::npos;)
            strHeaders.replace(sizeAt, 6, strHost);
        if (!It->second.bLive)
            strHeaders += "Content-Length: " + std::to_string(It->second.strBody.size()) + "\r\n";
        Conn.Send(Head(It->second.iStatus, strHeaders) + (MethodOf(strHead) == "GET" ? It->second.strBody : ""));
    }

    const std::map<std::string, Reply> mapReplies;
    HttpTestServer Server;
};

std::string FileText(const std::string &strPath)
{
    const readertest::Bytes Data = readertest::ReadFile(strPath);
    return std::string(Data.begin(), Data.end());
}

// An element carrying the attributes.
clXmlElement Metadata(const std::vector<std::pair<const char *, const char *>> &Attributes)
{
    clXmlElement Element("track");
    for (const auto &[cpName, cpValue] : Attributes)
        Element.SetAttribute(cpName, cpValue);
    return Element;
}

// The log lines, one a line, for failure messages.
std::string Joined(const Logged &Lines)
{
    std::string strAll;
    for (const std::string &strLine : Lines.vecLines)
        strAll += strLine + "\n";
    return strAll;
}

// The catch-all line of AddURI for strURI, up to the exception's text.
std::string CatchAll(const std::string &strURI)
{
    return "#clPlaylist::AddURI(\"" + strURI + "\"): ";
}

class AddURIs : public PlaylistFiles
{
protected:
    static void SetUpTestSuite()
    {
        PlaylistFiles::SetUpTestSuite();
        pServer = new Routes({
            {"/song.flac", {200, "Content-Type: audio/mpeg\r\n", FileText(Path("f.flac"))}},
            {"/bad.flac", {200, "Content-Type: audio/flac\r\n", std::string(4000, 'x')}},
            {"/bad.wav", {200, "Content-Type: audio/wav\r\n", std::string(4000, 'x')}},
            {"/pcm", {200, "Content-Type: audio/l16;rate=48000;channels=2\r\n", std::string(48000, '\0')}},
            {"/PCM.wav", {200, "Content-Type: AUDIO/L24;rate=96000;channels=1\r\n", std::string(48000, '\0')}},
            {"/old.wav", {302, "Location: http://{host}/new.wav\r\n", ""}},
            {"/new.wav", {200, "Content-Type: audio/x-wav\r\n", FileText(Path("d.wav"))}},
            {"/live.mp3",
             {200,
              "Content-Type: audio/mpeg\r\nicy-br: 128\r\nicy-genre: Jazz\r\nicy-name: Station\r\n"
              "icy-url: http://station.example/\r\nicy-notice1: <BR>Not for you<BR>\r\n"
              "icy-notice2: Icecast 2<BR>\r\nServer: Scripted/1.0\r\n",
              FileText(Path("h.mp3")), true}},
            {"/sized.mp3", {200, "Content-Type: audio/mpeg\r\n", FileText(Path("h.mp3"))}},
            {"/x.dsf", {200, "Content-Type: application/octet-stream\r\n", "not read"}},
            {"/untyped", {200, "", "plain bytes"}},
        });
    }
    static void TearDownTestSuite()
    {
        delete pServer;
        pServer = nullptr;
        PlaylistFiles::TearDownTestSuite();
    }
    static std::string URL(const std::string &strPath) { return pServer->URL(strPath); }

    static inline Routes *pServer = nullptr;
};

TEST_F(AddURIs, ProbedHTTPSourcesTakeTheirRowFromAddressAndContentType)
{
    const struct
    {
        const char *cpPath;
        uint32_t uiType;
        const char *cpMime;
        uint32_t uRate;       // the probing reader's, for the list's format
        uint32_t uEntryRate;  // the entry's record
        double dLength;
    } Cases[] = {
        // The FLAC row comes before the MP3 row the content type names;
        // HTTP FLAC keeps no length and the (empty) gathered record.
        {"/song.flac", clAudioTransport::TRANSPORT_FLAC, "audio/mpeg", 48000, 0, 0.0},
        {"/pcm", clAudioTransport::TRANSPORT_RAW, "audio/l16;rate=48000;channels=2", 48000, 48000, 0.0},
        {"/PCM.wav", clAudioTransport::TRANSPORT_RAW, "AUDIO/L24;rate=96000;channels=1", 96000, 96000, 0.0},
        {"/new.wav", clAudioTransport::TRANSPORT_WAV, "audio/x-wav", 96000, 96000, 0.5},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpPath);
        TestPlaylist List;
        ASSERT_TRUE(List.AddURI(URL(c.cpPath).c_str(), true, true, nullptr, true, true));
        ASSERT_EQ(List.Count(), 1u);
        const clPlaylistEntry &Entry = List.At(1);
        EXPECT_EQ(Entry.uiType, c.uiType);
        EXPECT_STREQ(Entry.strURI.c_str(), URL(c.cpPath).c_str());
        EXPECT_STREQ(Entry.strMimeType.c_str(), c.cpMime);
        EXPECT_EQ(Entry.TrackInfo.uSampleRate, c.uEntryRate);
        EXPECT_DOUBLE_EQ(Entry.dLength, c.dLength);
        EXPECT_TRUE(Entry.bTransient && Entry.bSecure && Entry.bFreewheel);
        // Probing keeps no reader, whatever bPreopen says.
        EXPECT_FALSE(Entry.spTransport);
        EXPECT_FALSE(List.CurrentSDM());
        EXPECT_EQ(List.CurrentRate(), c.uRate);
    }
}

TEST_F(AddURIs, ARedirectedAddressIsStoredWhereItLed)
{
    TestPlaylist List;
    ASSERT_TRUE(List.AddURI(URL("/old.wav").c_str(), false, false, nullptr, false, false));
    ASSERT_EQ(List.Count(), 1u);
    EXPECT_EQ(List.Entry(1), URL("/new.wav"));
    EXPECT_EQ(List.GetTrackRate(1), 96000u);
    ASSERT_TRUE(List.SetTrack(1));
    EXPECT_EQ(List.GetSampleRate(), 96000u);
}

TEST_F(AddURIs, IcyHeadersOfAnMP3Stream)
{
    TestPlaylist List;
    Logged Lines;
    ASSERT_TRUE(List.AddURI(URL("/live.mp3").c_str(), false, false, nullptr, false, false)) << Joined(Lines);
    ASSERT_EQ(List.Count(), 1u);
    const clTrackInfo &Info = List.At(1).TrackInfo;
    EXPECT_EQ(List.At(1).uiType, uint32_t(clAudioTransport::TRANSPORT_MP3));
    EXPECT_EQ(List.At(1).dLength, 0.0);
    EXPECT_EQ(Info.uBitRate, 128000u);
    EXPECT_EQ(readertest::Text(Info.spTitle.get()), "Station");
    EXPECT_EQ(readertest::Text(Info.spGenre.get()), "Jazz");
    EXPECT_EQ(readertest::Text(Info.spPerformer.get()), "http://station.example/");
    // The probing reader still gave the list its format.
    EXPECT_EQ(List.CurrentRate(), 44100u);
    for (const char *cpLine : {" ICY notice 1: <BR>Not for you<BR>", " ICY notice 2: Icecast 2<BR>",
                               " Server: Scripted/1.0"})
        EXPECT_NE(std::find(Lines.vecLines.begin(), Lines.vecLines.end(), cpLine), Lines.vecLines.end()) << cpLine;

    // With metadata the element's attributes override the headers.
    const clXmlElement Element = Metadata({{"song", "From the caller"}, {"bitrate", "320000"}});
    ASSERT_TRUE(List.AddURI(URL("/live.mp3").c_str(), false, false, &Element, false, false));
    EXPECT_EQ(readertest::Text(List.At(2).TrackInfo.spTitle.get()), "From the caller");
    EXPECT_EQ(readertest::Text(List.At(2).TrackInfo.spGenre.get()), "Jazz");
    EXPECT_EQ(List.At(2).TrackInfo.uBitRate, 320000u);
}

TEST_F(AddURIs, AnMP3OfKnownSizeIsProbedOverHTTP)
{
    // The decoder measures a seekable stream by seeking to its very end.
    TestPlaylist List;
    Logged Lines;
    ASSERT_TRUE(List.AddURI(URL("/sized.mp3").c_str(), false, false, nullptr, false, false)) << Joined(Lines);
    ASSERT_EQ(List.Count(), 1u);
    EXPECT_EQ(List.At(1).uiType, uint32_t(clAudioTransport::TRANSPORT_MP3));
    EXPECT_EQ(List.CurrentRate(), 44100u);
}

TEST_F(AddURIs, MetadataAttributesMakeTheRecord)
{
    const std::string strURI = "file://" + Path("a.wav");
    const clXmlElement Element = Metadata({
        {"mime", "audio/flac"},
        {"float", "1"},
        {"sdm", "0"},
        {"samplerate", "176400"},
        {"channels", "6"},
        {"bits", "0x18"},
        {"bitrate", "1411200"},
        {"frames", "12345678901"},
        {"track", "7"},
        {"track_gain", "-1.5"},
        {"gain", "-7.25"},
        {"album_gain", "-3"},
        {"artist", "Art\r\nist"},
        {"composer", "Comp\roser"},
        {"performer", "Per\tformer"},
        {"album", "Album"},
        {"song", "Song"},
        {"genre", "Genre"},
        {"date", "2001"},
        {"album_artist", "Album Artist"},
        {"track_id", "ID-1"},
        {"length", "-4"},
    });
    TestPlaylist List;
    ASSERT_TRUE(List.AddURI(strURI.c_str(), false, true, &Element, false, true));
    ASSERT_EQ(List.Count(), 1u);
    const clPlaylistEntry &Entry = List.At(1);
    EXPECT_EQ(Entry.uiType, uint32_t(clAudioTransport::TRANSPORT_WAV));
    EXPECT_EQ(Entry.strURI.c_str(), strURI);
    // The stream's content type, not the attribute.
    EXPECT_STREQ(Entry.strMimeType.c_str(), "application/octet-stream");
    EXPECT_EQ(Entry.dLength, 0.0);
    EXPECT_FALSE(Entry.bTransient);
    EXPECT_TRUE(Entry.bSecure && Entry.bFreewheel);
    EXPECT_FALSE(Entry.spTransport);
    const clTrackInfo &Info = Entry.TrackInfo;
    EXPECT_TRUE(Info.bFloat);
    EXPECT_FALSE(Info.bSDM);
    EXPECT_EQ(Info.uSampleRate, 176400u);
    EXPECT_EQ(Info.uChannels, 6u);
    EXPECT_EQ(Info.uBits, 24u);
    EXPECT_EQ(Info.uBitRate, 1411200u);
    EXPECT_EQ(Info.uiFrames, 12345678901u);
    EXPECT_EQ(Info.uTrack, 7u);
    EXPECT_EQ(Info.dTrackGain, -7.25);
    EXPECT_EQ(Info.dAlbumGain, -3.0);
    EXPECT_EQ(readertest::Text(Info.spArtist.get()), "Art, ist");
    EXPECT_EQ(readertest::Text(Info.spComposer.get()), "Comp,oser");
    EXPECT_EQ(readertest::Text(Info.spPerformer.get()), "Per former");
    EXPECT_EQ(readertest::Text(Info.spAlbum.get()), "Album");
    EXPECT_EQ(readertest::Text(Info.spTitle.get()), "Song");
    EXPECT_EQ(readertest::Text(Info.spGenre.get()), "Genre");
    EXPECT_EQ(readertest::Text(Info.spDate.get()), "2001");
    EXPECT_EQ(readertest::Text(Info.spAlbumArtist.get()), "Album Artist");
    EXPECT_EQ(readertest::Text(Info.spId.get()), "ID-1");
    EXPECT_EQ(Info.iPictureType, 0);
    // Nothing was probed: the list's format is the row's, rate 0.
    EXPECT_FALSE(List.CurrentSDM());
    EXPECT_EQ(List.CurrentRate(), 0u);

    const clXmlElement Timed = Metadata({{"length", "12.5"}, {"track_gain", "-1.5"}});
    ASSERT_TRUE(List.AddURI(strURI.c_str(), false, false, &Timed, false, false));
    EXPECT_EQ(List.At(2).dLength, 12.5);
    EXPECT_EQ(List.At(2).TrackInfo.dTrackGain, -1.5);
}

TEST_F(AddURIs, ACoverAddressBecomesALinkPicture)
{
    const std::string strCover = "http://covers.example/a.jp";
    ASSERT_EQ(strCover.size(), 26u);
    const clXmlElement Element = Metadata({{"cover", strCover.c_str()}});
    TestPlaylist List;
    ASSERT_TRUE(List.AddURI(("file://" + Path("b.wav")).c_str(), false, false, &Element, false, false));
    const clTrackInfo &Info = List.At(1).TrackInfo;
    EXPECT_EQ(Info.iPictureType, 1);
    EXPECT_EQ(Info.uPictureSize, 26u);
    ASSERT_TRUE(Info.spPicture);
    EXPECT_EQ(std::memcmp(Info.spPicture.get(), strCover.c_str(), 27), 0);
    EXPECT_EQ(List.GetTrackPictureSize(1), 26u);
}

TEST_F(AddURIs, MetadataEntriesOfDSDAndPreOpenedReaders)
{
    const clXmlElement Element = Metadata({{"samplerate", "5644800"}, {"sdm", "1"}});
    // A DSD address with metadata opens nothing; the list turns 1-bit.
    TestPlaylist List;
    const size_t sizeBefore = pServer->Requests();
    ASSERT_TRUE(List.AddURI(URL("/x.dsf").c_str(), false, false, &Element, false, false));
    EXPECT_EQ(pServer->Requests(), sizeBefore + 1);  // the stream's HEAD alone
    EXPECT_EQ(List.At(1).uiType, uint32_t(clAudioTransport::TRANSPORT_DSD));
    EXPECT_FALSE(List.At(1).spTransport);
    EXPECT_TRUE(List.CurrentSDM());
    EXPECT_EQ(List.CurrentRate(), 0u);
    EXPECT_EQ(List.GetTrackRate(1), 5644800u);

    // A pre-opened reader plays the entry's first selection without a new
    // request; the second selection opens the address again.
    TestPlaylist Pre;
    const clXmlElement Plain = Metadata({{"song", "Pre"}});
    ASSERT_TRUE(Pre.AddURI(URL("/new.wav").c_str(), false, false, &Plain, true, false));
    ASSERT_TRUE(Pre.At(1).spTransport);
    EXPECT_FALSE(Pre.CurrentSDM());
    EXPECT_EQ(Pre.CurrentRate(), 0u);
    const size_t sizeOpened = pServer->Requests();
    ASSERT_TRUE(Pre.SetTrack(1));
    EXPECT_EQ(Pre.GetSampleRate(), 96000u);
    std::vector<uint8_t> vecBlock(Pre.GetBlockSize());
    EXPECT_EQ(Pre.Read(vecBlock.data(), 1), Pre.GetBlockSamples());
    EXPECT_EQ(pServer->Requests(), sizeOpened);
    EXPECT_FALSE(Pre.At(1).spTransport);
    ASSERT_TRUE(Pre.SetTrack(1));
    EXPECT_GT(pServer->Requests(), sizeOpened);
}

TEST_F(AddURIs, CaptureAddressesOpenNothing)
{
    const clXmlElement Element = Metadata({{"song", "ignored"}, {"samplerate", "not even read"}});
    TestPlaylist List;
    ASSERT_TRUE(List.AddURI("audio:{mic}/48000/2", true, true, &Element, true, true));
    ASSERT_EQ(List.Count(), 1u);
    const clPlaylistEntry &Entry = List.At(1);
    EXPECT_EQ(Entry.uiType, uint32_t(clAudioTransport::TRANSPORT_AUDIO));
    EXPECT_STREQ(Entry.strURI.c_str(), "audio:{mic}/48000/2");
    EXPECT_TRUE(Entry.strMimeType.IsEmpty());
    EXPECT_EQ(Entry.dLength, 0.0);
    EXPECT_EQ(Entry.TrackInfo.uSampleRate, 0u);
    EXPECT_FALSE(Entry.TrackInfo.spTitle);
    EXPECT_TRUE(Entry.bTransient && Entry.bSecure);
    EXPECT_FALSE(Entry.bFreewheel);
    EXPECT_FALSE(Entry.spTransport);
    EXPECT_FALSE(List.CurrentSDM());
    EXPECT_EQ(List.CurrentRate(), 0u);
}

TEST_F(AddURIs, FailuresAppendNothing)
{
    uint16_t usClosed;
    {
        LoopbackListener Gone;
        usClosed = Gone.Port();
    }
    const std::string strClosed = "http://127.0.0.1:" + std::to_string(usClosed) + "/x.flac";
    const clXmlElement BadRate = Metadata({{"samplerate", "x"}});
    const clXmlElement BadFrames = Metadata({{"frames", "many"}});
    const clXmlElement BadGain = Metadata({{"gain", "loud"}});
    const clXmlElement Plain = Metadata({{"song", "Pre"}});
    const std::string strW64 = "file://" + Path("a.w64");
    std::filesystem::copy_file(Path("a.wav"), Path("a.w64"), std::filesystem::copy_options::overwrite_existing);
    const struct
    {
        std::string strURI;
        const clXmlElement *pMetadata;
        bool bPreopen;
        std::string strLine;  // our one line; "" for none
        bool bPrefix;         // strLine is the line's start only
    } Cases[] = {
        {URL("/song.flac"), &BadRate, false, CatchAll(URL("/song.flac")) + "clString::ToUInt(): not an integer", false},
        {URL("/song.flac"), &BadFrames, false, CatchAll(URL("/song.flac")) + "clString::ToUInt64(): not an integer", false},
        {URL("/song.flac"), &BadGain, false, CatchAll(URL("/song.flac")) + "clString::ToDouble(): not a double", false},
        {URL("/bad.flac"), &Plain, true, CatchAll(URL("/bad.flac")) + "clReadFLAC::clReadFLAC()", false},
        {URL("/bad.wav"), nullptr, false, "", false},
        {strW64, nullptr, false, "#clPlaylist::AddURI(): unknown mime type: application/octet-stream", false},
        {strW64, &Plain, false, "#clPlaylist::AddURI(): unknown mime type: application/octet-stream", false},
        {URL("/untyped"), nullptr, false, "#clPlaylist::AddURI(): unknown mime type: ", false},
        {URL("/missing.flac"), nullptr, false, CatchAll(URL("/missing.flac")), true},
        {"file://" + Path("missing.wav"), nullptr, false, CatchAll("file://" + Path("missing.wav")), true},
        {strClosed, nullptr, false, CatchAll(strClosed), true},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.strURI);
        TestPlaylist List;
        ASSERT_TRUE(List.AddFile(Path("e.wav").c_str()));
        Logged Lines;
        EXPECT_FALSE(List.AddURI(c.strURI.c_str(), false, false, c.pMetadata, c.bPreopen, false));
        EXPECT_EQ(List.Count(), 1u);
        EXPECT_EQ(List.CurrentRate(), 32000u);
        std::vector<std::string> vecOurs;
        for (const std::string &strLine : Lines.vecLines)
            if (strLine.find("clPlaylist::") != std::string::npos)
                vecOurs.push_back(strLine);
        if (c.strLine.empty())
        {
            EXPECT_TRUE(vecOurs.empty()) << vecOurs.front();
            continue;
        }
        ASSERT_EQ(vecOurs.size(), 1u) << Joined(Lines);
        if (c.bPrefix)
            EXPECT_EQ(vecOurs[0].rfind(c.strLine, 0), 0u) << vecOurs[0];
        else
            EXPECT_EQ(vecOurs[0], c.strLine);
    }
}

}  // namespace adduritest
