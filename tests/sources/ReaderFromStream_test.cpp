// The readers' constructors from a byte stream: a stream that opens leaves
// the reader ready to read its one track; one that does not throws the
// reader's own class with the constructor's name.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/clDSF.h"
#include "net/http/clStreamReaderHTTP.h"
#include "net/stream/clStreamReaderFile.h"
#include "sources/clReadDSD.h"
#include "sources/clReadFLAC.h"
#include "sources/clReadMP3.h"
#include "sources/clReadRAW.h"
#include "sources/clReadWAV.h"
#include "sources/clReadWV.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/sources/FileReaderTestSupport.h"
#include "tests/system/TempFolder.h"

namespace fromstream_test
{

// The thrown text when fnMake throws X, "" when it does not throw, and a
// failure when it throws anything else.
template <class X>
std::string ThrownAs(const std::function<void()> &fnMake)
{
    // Handlers are tried in order, so the one for X must stand first; std::exception ahead of it
    // would also take an X derived from it.
    try
    {
        fnMake();
    }
    catch (const X &e)
    {
        return e.what();
    }
    catch (const std::exception &e)
    {
        // The text returned here is the same as for no throw at all, so only this recorded failure
        // tells the two apart.
        ADD_FAILURE() << "another exception: " << e.what();
        return "";
    }
    return "";
}

// Each call opens a stream of its own and passes on its ownership. A path that cannot be opened
// throws from the stream's constructor, before any reader exists.
std::unique_ptr<clStreamReader> File(const std::string &strPath)
{
    return std::make_unique<clStreamReaderFile>(strPath.c_str(), false);
}

// One block read from the current track must be a whole one.
void ExpectReadable(clAudioTransport &Reader, uint32_t uRate, uint32_t uChannels)
{
    EXPECT_EQ(Reader.GetSampleRate(), uRate);
    EXPECT_EQ(Reader.GetChannels(), uChannels);
    EXPECT_EQ(Reader.GetCurrentTrack(), 1u);
    std::vector<uint8_t> vecBlock(Reader.GetBlockSize());
    ASSERT_FALSE(vecBlock.empty());
    // Read is asked in blocks but answers in samples, hence GetBlockSamples() and neither 1 nor
    // the byte count.
    EXPECT_EQ(Reader.Read(vecBlock.data(), 1), Reader.GetBlockSamples());
}

TEST(ReaderFromStream, FilesOpenAndGarbageThrows)
{
    TempFolder Folder;
    const std::string strWav = Folder.Path("a.wav");
    // -D turns dither off and -R keeps sox's random numbers repeatable. The FLAC, WavPack and MP3
    // files are encoded from this WAV, so it has to come first.
    readertest::Tool("sox -D -R -n -r 48000 -c 2 -b 16 " + strWav + " synth 0.5 sine 440 sine 660");
    readertest::Tool("flac -s -f -o " + Folder.Path("a.flac") + " " + strWav);
    readertest::Tool("wavpack -q -y " + strWav + " -o " + Folder.Path("a.wv"));
    readertest::Tool("lame --quiet -b 128 " + strWav + " " + Folder.Path("a.mp3"));
    {
        // One second of stereo DSD: 2 channels x 2822400 bits / 8 = 705600 bytes. The fixed seed
        // repeats the same bytes on every run.
        std::vector<uint8_t> vecData(2 * 2822400 / 8);
        std::mt19937 Random(3);
        for (uint8_t &uc : vecData)
            uc = uint8_t(Random());
        clDSF Writer;
        Writer.Create(Folder.Path("a.dsf").c_str(), 2822400, 2, clTrackInfo());
        ASSERT_EQ(Writer.Write(vecData.data(), vecData.size()), vecData.size());
        Writer.Close();
    }
    // A run of 'x' (0x78) holds none of the formats' signatures, nor the 0xFF byte that starts an
    // MP3 frame sync, so the content has to be refused although the name ending fits the reader.
    for (const char *cpName : {"bad.wav", "bad.flac", "bad.wv", "bad.mp3", "bad.dsf"})
        Folder.WriteFile(cpName, std::string(8192, 'x'));

    readertest::LogCapture Lines;
    {
        clReadWAV Reader(File(strWav));
        ExpectReadable(Reader, 48000, 2);
    }
    {
        clReadFLAC Reader(File(Folder.Path("a.flac")));
        ExpectReadable(Reader, 48000, 2);
    }
    {
        clReadWV Reader(File(Folder.Path("a.wv")));
        ExpectReadable(Reader, 48000, 2);
    }
    {
        clReadMP3 Reader(File(Folder.Path("a.mp3")));
        EXPECT_EQ(Reader.GetSampleRate(), 48000u);
        EXPECT_EQ(Reader.GetChannels(), 2u);
    }
    {
        clReadDSD Reader(File(Folder.Path("a.dsf")));
        ExpectReadable(Reader, 2822400, 2);
    }

    // The comparison is exact: the text must be the constructor's name with no cause appended. The
    // stream is opened inside the lambda too, so an exception from it would also reach ThrownAs.
    EXPECT_EQ(ThrownAs<clXReadWAV>([&] { clReadWAV Reader(File(Folder.Path("bad.wav"))); }),
              "clReadWAV::clReadWAV()");
    EXPECT_EQ(ThrownAs<clXReadFLAC>([&] { clReadFLAC Reader(File(Folder.Path("bad.flac"))); }),
              "clReadFLAC::clReadFLAC()");
    EXPECT_EQ(ThrownAs<clXReadWV>([&] { clReadWV Reader(File(Folder.Path("bad.wv"))); }), "clReadWV::clReadWV()");
    EXPECT_EQ(ThrownAs<clXReadMP3>([&] { clReadMP3 Reader(File(Folder.Path("bad.mp3"))); }),
              "clReadMP3::clReadMP3()");
    EXPECT_EQ(ThrownAs<clXReadDSD>([&] { clReadDSD Reader(File(Folder.Path("bad.dsf"))); }),
              "clReadDSD::clReadDSD()");
    // The raw reader takes HTTP streams only.
    EXPECT_EQ(ThrownAs<clXReadRAW>([&] { clReadRAW Reader(File(strWav)); }), "clReadRAW::clReadRAW()");
}

TEST(ReaderFromStream, RawStreamOverHTTP)
{
    const std::string strBody(44100 * 4, '\0');
    // The script holds strBody by reference, which works because Server is declared after it and
    // so is destroyed first.
    HttpTestServer Server([&](HttpConn &Conn, const std::string &strHead, size_t) {
        // The spaces make this match the whole request target. Any other path gets a format of
        // int12 and neither rate nor channels.
        const bool bKnown = strHead.find(" /raw ") != std::string::npos;
        const std::string strHeaders =
            (bKnown ? std::string("X-Tarvanel-Raw-Format: int16le\r\nX-Tarvanel-Raw-SampleRate: 44100\r\n"
                                  "X-Tarvanel-Raw-Channels: 2\r\n")
                    : std::string("X-Tarvanel-Raw-Format: int12\r\n")) +
            "Content-Length: " + std::to_string(strBody.size()) + "\r\n";
        Conn.Send(Head(200, strHeaders) + (MethodOf(strHead) == "GET" ? strBody : ""));
    });
    readertest::LogCapture Lines;
    {
        clReadRAW Reader(std::make_unique<clStreamReaderHTTP>(Server.URL("/raw").c_str(), true, false));
        ExpectReadable(Reader, 44100, 2);
    }
    // The server answers /odd with status 200 and a full body, so what is wrong here is the format
    // header, and the refusal must carry the reader's own class.
    EXPECT_EQ(ThrownAs<clXReadRAW>([&] {
                  clReadRAW Reader(std::make_unique<clStreamReaderHTTP>(Server.URL("/odd").c_str(), true, false));
              }),
              "clReadRAW::clReadRAW()");
}

}  // namespace fromstream_test
