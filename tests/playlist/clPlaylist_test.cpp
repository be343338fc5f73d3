// The playlist transport over real files made by sox, flac, wavpack and lame:
// selecting each reader kind, reading, stepping, closing and the reset switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/SimulatedEndpoints.h"
#include "playlist/clPlaylist.h"
#include "sources/clReadWAV.h"
#include "system/clEnvironment.h"
#include "system/clLogFile.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/playlist/PlaylistTestSupport.h"

namespace
{

using namespace playlisttest;

TEST_F(PlaylistFiles, SelectsEachReaderKindAndForwardsItsFormat)
{
    const std::vector<Fixture> Cases = {
        {clAudioTransport::TRANSPORT_WAV, "a.wav", 44100, 2},
        {clAudioTransport::TRANSPORT_FLAC, "f.flac", 48000, 2},
        {clAudioTransport::TRANSPORT_WV, "g.wv", 88200, 2},
        {clAudioTransport::TRANSPORT_MP3, "h.mp3", 44100, 2},
    };
    for (const Fixture &c : Cases)
    {
        SCOPED_TRACE(c.strName);
        // The same local path is tried bare and behind both file prefixes, and each spelling must
        // open the same file.
        for (const std::string strPrefix : {"", "file://", "file:"})
        {
            TestPlaylist List;
            List.Add(c.uiType, strPrefix + Path(c.strName));
            // Adding opens nothing. The reader comes with SetTrack, which is what ends the idle
            // state.
            EXPECT_TRUE(List.IsIdle());
            ASSERT_TRUE(List.SetTrack(1));
            EXPECT_FALSE(List.IsIdle());
            EXPECT_EQ(List.GetSampleRate(), c.uRate);
            EXPECT_EQ(List.GetChannels(), c.uChannels);
            EXPECT_EQ(List.CurrentRate(), c.uRate);
            EXPECT_FALSE(List.CurrentSDM());
            EXPECT_FALSE(List.IsSDM());
            EXPECT_EQ(List.GetCurrentTrack(), 1u);
            EXPECT_GT(List.GetBlockSize(), 0u);
        }
    }
}

TEST_F(PlaylistFiles, ReadDeliversTheSamplesSoxWrote)
{
    TestPlaylist List;
    List.Add(clAudioTransport::TRANSPORT_WAV, Path("a.wav"));
    ASSERT_TRUE(List.SetTrack(1));
    const readertest::WavSound Sound = readertest::ReadWav(Path("a.wav"));
    std::vector<uint8_t> vecGot;
    std::vector<uint8_t> vecBlock(List.GetBlockSize() * 4);
    for (;;)
    {
        // Read takes a number of blocks but returns a number of samples, with each channel counted
        // separately: a stereo file of N frames yields 2 * N in total. Multiplying by the sample
        // size therefore gives bytes.
        const uint64_t uSamples = List.Read(vecBlock.data(), 4);
        vecGot.insert(vecGot.end(), vecBlock.begin(), vecBlock.begin() + long(uSamples * List.GetSampleSize()));
        // Fewer samples than four full blocks means the end of the file. When the length is an
        // exact multiple, one more read returns 0, adds nothing and ends the loop.
        if (uSamples < 4 * List.GetBlockSamples())
            break;
    }
    // The reader widens 16-bit samples to 32-bit integers.
    ASSERT_EQ(List.GetSampleSize(), 4u);
    // The sizes must agree before the comparison, because the loop below asks Sound for as many
    // samples as were read.
    ASSERT_EQ(vecGot.size() / 4, Sound.Frames() * 2);
    std::vector<int32_t> vecSamples(vecGot.size() / 4), vecExpected(vecSamples.size());
    std::memcpy(vecSamples.data(), vecGot.data(), vecGot.size());
    for (size_t i = 0; i < vecExpected.size(); i++)
        vecExpected[i] = Sound.Sample(i);
    EXPECT_EQ(vecSamples, vecExpected);
    // The position is in seconds: 22050 frames at 44100 Hz make 0.5.
    EXPECT_NEAR(List.GetPosition(), 0.5, 1e-9);
}

TEST_F(PlaylistFiles, SelectionFailuresKeepWhatTheyShould)
{
    TestPlaylist List;
    List.Add(clAudioTransport::TRANSPORT_WAV, Path("b.wav"));
    // An index out of range is refused before anything changes, so the current track stays 1 and
    // the list stays idle.
    EXPECT_EQ(Thrown([&] { List.SetTrack(0); }), "clPlaylist::SetTrack(): uiTrack == 0");
    EXPECT_EQ(Thrown([&] { List.SetTrack(2); }), "clPlaylist::SetTrack(): uiTrack > last track");
    EXPECT_EQ(List.GetCurrentTrack(), 1u);
    EXPECT_TRUE(List.IsIdle());
    ASSERT_TRUE(List.SetTrack(1));
    for (uint32_t uiType : {0u, 1u, 240u, 255u, 8u, 223u})
    {
        SCOPED_TRACE(uiType);
        // Every pass leaves its entry in the list, so the tracks tried are 2 to 7. The file itself
        // is the good a.wav, which leaves the type as the sole cause of the error.
        List.Add(uiType, Path("a.wav"));
        const uint32_t uTrack = List.GetLastTrack();
        EXPECT_EQ(Thrown([&] { List.SetTrack(uTrack); }), "clPlaylist::SetTrack(): unsupported format");
        // The index moved, the previous reader stays attached.
        EXPECT_EQ(List.GetCurrentTrack(), uTrack);
        // 48000 is the rate of b.wav, selected before the loop; a.wav would report 44100.
        EXPECT_EQ(List.GetSampleRate(), 48000u);
    }

    // A missing file fails in the stream reader; a file of the wrong kind in
    // the reader's OpenURI, which leaves an unopened reader behind.
    TestPlaylist Bad;
    Bad.Add(clAudioTransport::TRANSPORT_WAV, Path("missing.wav"));
    Bad.Add(clAudioTransport::TRANSPORT_FLAC, Path("a.wav"));
    Bad.Add(clAudioTransport::TRANSPORT_WAV, "audio:default");
    // The text comes from the stream reader, so only the fact that something was thrown is
    // checked.
    EXPECT_NE(Thrown([&] { Bad.SetTrack(1); }), "");
    {
        Logged Lines;
        EXPECT_EQ(Thrown([&] { Bad.SetTrack(2); }), "clPlaylist::SetTrack(): clAudioTransport::OpenURI() failed");
    }
    EXPECT_FALSE(Bad.IsIdle());
    EXPECT_EQ(Bad.GetSampleRate(), 0u);
    // A file type on an "audio:" address goes to the reader's Open.
    {
        Logged Lines;
        EXPECT_EQ(Thrown([&] { Bad.SetTrack(3); }), "clPlaylist::SetTrack(): clAudioTransport::Open() failed");
    }
}

TEST_F(PlaylistFiles, RawAndFileStreamsFromALoopbackServer)
{
    // A raw stream of 16-bit stereo silence and a WAV file made by sox.
    const std::string strRaw(44100 * 4 / 2, '\0');
    const readertest::Bytes Wav = readertest::ReadFile(Path("d.wav"));
    HttpTestServer Server([&](HttpConn &Conn, const std::string &strHead, size_t) {
        // The blanks around /raw match the path in the request line as a whole, so a longer path
        // does not count.
        const bool bRaw = strHead.find(" /raw ") != std::string::npos;
        const std::string strBody = bRaw ? strRaw : std::string(Wav.begin(), Wav.end());
        // Raw samples carry no header of their own, so the response headers have to give format,
        // rate and channels. The WAV file states these itself.
        const std::string strHeaders =
            (bRaw ? std::string("X-Tarvanel-Raw-Format: int16le\r\nX-Tarvanel-Raw-SampleRate: 44100\r\n"
                                "X-Tarvanel-Raw-Channels: 2\r\n")
                  : std::string("Content-Type: audio/wav\r\n")) +
            "Content-Length: " + std::to_string(strBody.size()) + "\r\n";
        // A request other than GET gets the same headers, with the length of the full body, but no
        // body.
        Conn.Send(Head(200, strHeaders) + (MethodOf(strHead) == "GET" ? strBody : ""));
    });
    TestPlaylist List;
    List.Add(clAudioTransport::TRANSPORT_RAW, Server.URL("/raw"));
    List.Add(clAudioTransport::TRANSPORT_WAV, Server.URL("/d.wav"));
    ASSERT_TRUE(List.SetTrack(1));
    EXPECT_EQ(List.GetSampleRate(), 44100u);
    EXPECT_EQ(List.GetChannels(), 2u);
    EXPECT_EQ(List.CurrentRate(), 44100u);
    std::vector<uint8_t> vecBlock(List.GetBlockSize());
    EXPECT_EQ(List.Read(vecBlock.data(), 1), List.GetBlockSamples());
    ASSERT_TRUE(List.Next());
    // Next has left the raw stream and opened d.wav, whose rate is 96000.
    EXPECT_EQ(List.GetSampleRate(), 96000u);
    EXPECT_EQ(List.GetTrackFile(2), nullptr);
}

TEST_F(PlaylistFiles, CaptureEntriesOpenTheirAddress)
{
    using platform::audio::SimulatedEndpoints;
    SimulatedEndpoints Sim;
    Sim.Add(SimulatedEndpoints::Device{"{mic}", "Microphone", platform::audio::Flow::Capture, true,
                                       [](const platform::audio::WaveFormat &F) {
                                           // The rate matches the 48000 in the first entry's
                                           // address; the channel count is not looked at here.
                                           return F.uBitsPerSample == 16 && F.uSamplesPerSec == 48000;
                                       }});
    Sim.SetInput("{mic}", std::vector<unsigned char>(48000 * 4, 0x11));
    // The provider is a bare pointer to Sim. The inner block ends the list, and any reader it
    // holds, before the pointer is cleared, and Sim goes last.
    platform::audio::SetEndpointProvider(&Sim);
    {
        Logged Lines;
        TestPlaylist List;
        List.Add(clAudioTransport::TRANSPORT_AUDIO, "audio:{mic}/48000/2");
        // Without "audio:" the capture source gets a stream, which it refuses.
        List.Add(clAudioTransport::TRANSPORT_AUDIO, Path("a.wav"));
        ASSERT_TRUE(List.SetTrack(1));
        EXPECT_EQ(List.GetSampleRate(), 48000u);
        EXPECT_EQ(List.CurrentRate(), 48000u);
        EXPECT_EQ(List.GetChannels(), 2u);
        EXPECT_EQ(Thrown([&] { List.SetTrack(2); }), "clPlaylist::SetTrack(): clAudioTransport::OpenURI() failed");
    }
    platform::audio::SetEndpointProvider(nullptr);
}

TEST_F(PlaylistFiles, PreOpenedReaderServesOneSelection)
{
    auto spReader = std::make_shared<clReadWAV>();
    ASSERT_TRUE(spReader->Open(Path("d.wav").c_str(), false));
    TestPlaylist List;
    // The entry's URI names another file: the first selection plays the
    // handed-over reader, the second opens the URI.
    List.Add(clAudioTransport::TRANSPORT_WAV, Path("e.wav"), false, 0, spReader);
    // With the test's own reference dropped, the reader lives on only through the list.
    spReader.reset();
    ASSERT_TRUE(List.SetTrack(1));
    EXPECT_EQ(List.GetSampleRate(), 96000u);
    EXPECT_EQ(List.CurrentRate(), 96000u);
    // Selecting the same track again finds the handed-over reader already used and opens e.wav,
    // hence 32000 instead of the 96000 of d.wav.
    ASSERT_TRUE(List.SetTrack(1));
    EXPECT_EQ(List.GetSampleRate(), 32000u);
}

TEST_F(PlaylistFiles, NextAndPrevious)
{
    struct Case
    {
        const char *cpName;
        int iEntries;
        bool bTransient;      // the first entry is transient
        uint32_t uStart;      // track selected first
        bool bNext;           // Next, else Previous
        bool bResult;
        uint32_t uCurrent;    // GetCurrentTrack afterwards
        uint32_t uEntries;    // entries afterwards
        uint32_t uRate;       // rate playing afterwards, 0 for idle
    };
    // A step that fails leaves the list idle with the index where it was. Next on a transient
    // front entry removes it, so in the third row b.wav moves to track 1 and the index stays 1
    // while the track changes. Next on a lone transient empties the list. Previous removes nothing
    // in these rows, not even the transient entry in the last one.
    const Case Cases[] = {
        {"next in the middle", 5, false, 2, true, true, 3, 5, 88200},
        {"next on the last", 5, false, 5, true, false, 5, 5, 0},
        {"next on transient front", 3, true, 1, true, true, 1, 2, 48000},
        {"next on a lone transient", 1, true, 1, true, false, 1, 0, 0},
        {"previous on the first", 5, false, 1, false, false, 1, 5, 0},
        {"previous in the middle", 5, false, 4, false, true, 3, 5, 88200},
        {"previous on a transient", 3, true, 1, false, false, 1, 3, 0},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        TestPlaylist List;
        const char *cpNames[] = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"};
        // Only the first entry can be transient. Entry i gets file i and rate i, so the rate tells
        // afterwards which file is playing.
        for (int i = 0; i < c.iEntries; i++)
            List.Add(clAudioTransport::TRANSPORT_WAV, Path(cpNames[i]), c.bTransient && i == 0, uRates[i]);
        ASSERT_TRUE(List.SetTrack(c.uStart));
        EXPECT_EQ(c.bNext ? List.Next() : List.Previous(), c.bResult);
        EXPECT_EQ(List.GetCurrentTrack(), c.uCurrent);
        EXPECT_EQ(List.GetLastTrack(), c.uEntries);
        EXPECT_EQ(List.IsIdle(), c.uRate == 0);
        EXPECT_EQ(List.GetSampleRate(), c.uRate);
        if (c.uEntries == 0)
        {
            EXPECT_EQ(List.CurrentRate(), 0u);
            EXPECT_TRUE(List.IsEmpty());
        }
    }

    // A transient current entry that is not at the front removes the front
    // entry and still selects the entry after the current one.
    TestPlaylist List;
    for (int i = 0; i < 4; i++)
        List.Add(clAudioTransport::TRANSPORT_WAV, Path(std::string(1, char('a' + i)) + ".wav"), i == 1);
    ASSERT_TRUE(List.SetTrack(2));
    EXPECT_TRUE(List.IsTransient());
    EXPECT_TRUE(List.Next());
    // From a, b, c, d with b playing, the removal of a leaves b, c, d. The index is 2 again, but
    // now it means c.wav at 88200 Hz.
    EXPECT_EQ(List.GetLastTrack(), 3u);
    EXPECT_EQ(List.Entry(1), Path("b.wav"));
    EXPECT_EQ(List.GetCurrentTrack(), 2u);
    EXPECT_EQ(List.GetSampleRate(), 88200u);
}

TEST_F(PlaylistFiles, CloseReturnsToTheEmptyState)
{
    TestPlaylist List;
    EXPECT_TRUE(List.IsTransient());
    EXPECT_FALSE(List.Next());
    EXPECT_FALSE(List.Previous());
    AddFive(List);
    ASSERT_TRUE(List.SetTrack(3));
    EXPECT_FALSE(List.IsTransient());
    List.Close();
    EXPECT_TRUE(List.IsIdle());
    EXPECT_TRUE(List.IsEmpty());
    EXPECT_EQ(List.GetLastTrack(), 0u);
    EXPECT_EQ(List.GetCurrentTrack(), 1u);
    EXPECT_FALSE(List.CurrentSDM());
    EXPECT_EQ(List.CurrentRate(), 0u);
}

TEST(PlaylistEnvironment, ResetSDMSwitch)
{
    struct Case
    {
        const char *cpValue;  // null: unset
        bool bReset;
        const char *cpLine;   // null: nothing logged
    };
    const Case Cases[] = {
        {nullptr, true, nullptr}, {"0", false, " SDM reset disabled"}, {"2", true, " SDM reset enabled"}};
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpValue ? c.cpValue : "unset");
        // Set or removed in each pass, so no case depends on the environment the test was started
        // in.
        if (c.cpValue)
            clEnvironment::SetValue("TARVANEL_RESET_SDM", c.cpValue, true);
        else
            clEnvironment::Remove("TARVANEL_RESET_SDM");
        // Must stand before the list: the constructor reads the switch and writes the log line,
        // which would otherwise be missed.
        Logged Lines;
        TestPlaylist List;
        EXPECT_EQ(List.ResetSDM(), c.bReset);
        if (c.cpLine)
            EXPECT_EQ(Lines.vecLines, std::vector<std::string>{c.cpLine});
        else
            EXPECT_TRUE(Lines.vecLines.empty());
    }
    clEnvironment::SetValue("TARVANEL_RESET_SDM", "x", true);
    // The text is parsed in the constructor, so building the list is enough to throw.
    EXPECT_EQ(Thrown([] { TestPlaylist List; }), "clString::ToInt(): not an integer");
    // The environment belongs to the process. Left at x, it would make every list built later in
    // this program throw.
    clEnvironment::Remove("TARVANEL_RESET_SDM");
}

}  // namespace
