// The raw stream reader against a loopback HTTP server that serves sample
// data made by sox: formats from headers and "audio/L" types, the 6-channel
// placement, the silent lead-in, partial network reads and hostile headers.
#include "sources/clReadRAW.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "net/http/clStreamReaderHTTP.h"
#include "sources/StreamReaderFactory.h"
#include "system/clEnvironment.h"
#include "tests/net/http/HttpTestServer.h"

namespace raw_test
{
// The raw bytes sox writes for strFormat (the output options) of a synth.
std::string Sox(const std::string &strInput, const std::string &strFormat, const std::string &strSynth)
{
    // -D turns dither off and -R makes the random numbers repeat, so two runs that differ only in
    // byte order give the same samples. The comparisons below depend on it, for noise as well.
    const std::string strCommand = "sox -D -R " + strInput + " -n -t raw " + strFormat + " - synth " + strSynth;
    FILE *pPipe = popen(strCommand.c_str(), "r");
    std::string strOut;
    if (pPipe == nullptr)
        return strOut;
    char cBuffer[65536];
    // The bytes are appended by count, since sample data is full of zeros that would end a C
    // string.
    for (size_t sizeGot; (sizeGot = fread(cBuffer, 1, sizeof(cBuffer), pPipe)) > 0;)
        strOut.append(cBuffer, sizeGot);
    // pclose waits for sox and returns its exit status, so a failed command shows up here with its
    // text and not later as a puzzling difference in samples.
    EXPECT_EQ(pclose(pPipe), 0) << strCommand;
    EXPECT_FALSE(strOut.empty()) << strCommand;
    return strOut;
}

// Answers HEAD with the head and GET with the head and the body, sent in
// pieces of sizePiece bytes with a short pause between them.
HttpTestServer::Script Serve(const std::string &strHeaders, const std::string &strBody, size_t sizePiece = 0)
{
    // Everything is captured by value: the server runs this script after Serve() has returned,
    // when references to its arguments could be gone.
    return [=](HttpConn &Conn, const std::string &strHead, size_t) {
        const std::string strAnswer = Head(200, strHeaders);
        if (MethodOf(strHead) != "GET")
        {
            Conn.Send(strAnswer);
            return;
        }
        // Zero means the whole answer in one go. It has to be handled apart, as the loop below
        // would never advance with a step of 0.
        if (sizePiece == 0)
        {
            Conn.Send(strAnswer + strBody);
            return;
        }
        Conn.Send(strAnswer);
        // substr cuts the last piece to what is left, so the body need not be a multiple of
        // sizePiece.
        for (size_t sizePos = 0; sizePos < strBody.size(); sizePos += sizePiece)
        {
            Conn.Send(strBody.substr(sizePos, sizePiece));
            Conn.Hold(1);
        }
    };
}

// Every block the reader delivers, until a short one.
std::string ReadAll(clReadRAW &Reader, uint64_t uBlocks)
{
    std::string strOut;
    std::vector<unsigned char> vecBuffer(uBlocks * Reader.GetBlockSize());
    for (;;)
    {
        // Read() takes a number of blocks but returns single samples, counted over all channels.
        // For 16-bit stereo at 44100 Hz a block of 2352 bytes is 1176 samples, so four blocks
        // return 4704.
        const uint64_t uSamples = Reader.Read(vecBuffer.data(), uBlocks);
        strOut.append(reinterpret_cast<const char *>(vecBuffer.data()), uSamples * Reader.GetSampleSize());
        // Less than requested means the end of the stream. If the data ends exactly on a request,
        // one more Read() returns 0 and ends the loop.
        if (uSamples < uBlocks * Reader.GetBlockSamples())
            return strOut;
    }
}

// Opens a reader on the server's stream; bInfoOnly leaves the ring unsized.
bool OpenOn(clReadRAW &Reader, const HttpTestServer &Server, bool bInfoOnly)
{
    return Reader.OpenURI(new clStreamReaderHTTP(Server.URL("/raw").c_str(), false, false), bInfoOnly);
}

std::string RawHeaders(const char *cpFormat, uint32_t uRate, uint32_t uChannels)
{
    // Each line ends with its own line break, so callers can append further headers directly. Rate
    // and channels are unsigned here; tests that need a negative or malformed number write the
    // lines by hand.
    return std::string("X-Tarvanel-Raw-Format: ") + cpFormat + "\r\nX-Tarvanel-Raw-SampleRate: " + std::to_string(uRate) +
           "\r\nX-Tarvanel-Raw-Channels: " + std::to_string(uChannels) + "\r\n";
}

// Formats from the headers and from "audio/L" types: the reported format,
// and the delivered bytes as one block of silence, then sox's little-endian
// samples (for "audio/L" the server sends sox's big-endian form).
TEST(ReadRAW, FormatsDeliverTheStreamAfterOneSilentBlock)
{
    struct Case
    {
        const char *cpName;
        std::string strHeaders;
        std::string strInput;        // sox input options
        std::string strLittle;       // sox output options of what we expect
        std::string strServed;       // sox output options of what is served ("" = strLittle)
        // For 1-bit streams the rate counts bits per channel, so 2822400 stands for 352800 bytes a
        // second.
        uint32_t uRate, uChannels, uBits;
        // A block is 1/75 s in whole frames, in bytes: 96000 / 75 = 1280 frames of 6 bytes give
        // 7680. At 32000 Hz the 426.67 frames are cut to 426, giving 1704. For DSD, 2822400 / 8 /
        // 75 = 4704 bytes per channel give 9408.
        uint64_t uSampleSize, uBlockSize;
        bool bFloat, bSDM;
    };
    const std::string strSigned = "-e signed-integer ";
    const Case Cases[] = {
        {"int24le", RawHeaders("int24le", 96000, 2), "-r 96000", strSigned + "-b 24 -c 2 -L", "", 96000, 2, 24, 3, 7680, false, false},
        {"int16le", RawHeaders("int16le", 44100, 2), "-r 44100", strSigned + "-b 16 -c 2 -L", "", 44100, 2, 16, 2, 2352, false, false},
        {"int32le mono", RawHeaders("int32le", 48000, 1), "-r 48000", strSigned + "-b 32 -c 1 -L", "", 48000, 1, 32, 4, 2560, false, false},
        {"float32le", RawHeaders("float32le", 44100, 2), "-r 44100", "-e floating-point -b 32 -c 2 -L", "", 44100, 2, 32, 4, 4704, true, false},
        {"float64le", RawHeaders("float64le", 48000, 2), "-r 48000", "-e floating-point -b 64 -c 2 -L", "", 48000, 2, 64, 8, 10240, true, false},
        {"dsd1msb", RawHeaders("dsd1msb", 2822400, 2), "-r 44100", "-e unsigned-integer -b 8 -c 2", "", 2822400, 2, 1, 1, 9408, false, true},
        {"audio/L24", "Content-Type: audio/L24;rate=48000;channels=2\r\n", "-r 48000", strSigned + "-b 24 -c 2 -L",
         strSigned + "-b 24 -c 2 -B", 48000, 2, 24, 3, 3840, false, false},
        {"audio/l16 with blanks", "Content-Type: audio/l16; Rate=44100; channels=2\r\n", "-r 44100", strSigned + "-b 16 -c 2 -L",
         strSigned + "-b 16 -c 2 -B", 44100, 2, 16, 2, 2352, false, false},
        {"audio/L32", "Content-Type: AUDIO/L32;channels=1;rate=32000\r\n", "-r 32000", strSigned + "-b 32 -c 1 -L",
         strSigned + "-b 32 -c 1 -B", 32000, 1, 32, 4, 1704, false, false},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        // A 1-bit stream is passed on as plain bytes, so noise serves as well as a real modulated
        // signal. The 0.31 s of the others is 23.25 blocks, which makes the last block a partial
        // one.
        const std::string strSynth = c.bSDM ? "0.4 whitenoise" : "0.31 sine 997 sine 1499 gain -2";
        const std::string strExpected = Sox(c.strInput, c.strLittle, strSynth);
        // For "audio/L" the same sound is made a second time in big-endian order; the reader has
        // to swap the bytes to arrive at strExpected.
        const std::string strServed = c.strServed.empty() ? strExpected : Sox(c.strInput, c.strServed, strSynth);
        HttpTestServer Server(Serve(c.strHeaders + "Content-Length: " + std::to_string(strServed.size()) + "\r\n", strServed));
        clReadRAW Reader;
        ASSERT_TRUE(OpenOn(Reader, Server, false));
        EXPECT_EQ(Reader.GetSampleRate(), c.uRate);
        EXPECT_EQ(Reader.GetNativeRate(), c.uRate);
        EXPECT_EQ(Reader.GetChannels(), c.uChannels);
        EXPECT_EQ(Reader.GetSourceChannels(), c.uChannels);
        EXPECT_EQ(Reader.GetSampleBits(), c.uBits);
        EXPECT_EQ(Reader.GetSampleSize(), c.uSampleSize);
        EXPECT_EQ(Reader.GetBlockSize(), c.uBlockSize);
        EXPECT_EQ(Reader.IsFloat(), c.bFloat);
        EXPECT_EQ(Reader.IsSDM(), c.bSDM);
        // Silence in a 1-bit stream is an even mix of ones and zeros, here the alternating pattern
        // AA; zero bytes would be a full-scale offset.
        const std::string strSilence(c.uBlockSize, c.bSDM ? '\xAA' : '\0');
        const uint64_t uFrameBytes = c.uChannels * c.uSampleSize;
        // Only complete frames count, so a remainder shorter than one sample of every channel is
        // left out of the expectation.
        const std::string strWhole = strExpected.substr(0, strExpected.size() - strExpected.size() % uFrameBytes);
        const std::string strGot = ReadAll(Reader, 4);
        EXPECT_EQ(strGot.size(), strSilence.size() + strWhole.size());
        EXPECT_TRUE(strGot == strSilence + strWhole);
        // A DSD byte holds 8 one-bit frames of its channel: 0.4 s of bytes at 44100 Hz is 17640
        // per channel, or 141120 frames, which at 2822400 Hz is a position of 0.05 s.
        const uint64_t uFrames = strWhole.size() / uFrameBytes * (c.bSDM ? 8 : 1);
        // The silent block was delivered too but is not part of the position, which counts the
        // frames of the stream alone.
        EXPECT_DOUBLE_EQ(Reader.GetPosition(), double(uFrames) / c.uRate);
        std::vector<unsigned char> vecBlock(c.uBlockSize);
        EXPECT_EQ(Reader.Read(vecBlock.data(), 1), 0u);
    }
}

// Streams of 3 to 6 channels land in a 6-channel frame: by the mapping
// header or channel order, else in stream order; the other places and the
// lead-in block are silence.
TEST(ReadRAW, ChannelsArePlacedInTheSixChannelFrame)
{
    struct Case
    {
        const char *cpName;
        std::string strHeaders;
        uint32_t uChannels;
        bool bDSD;
        // Entry i is the place in the output frame for channel i of the stream. With {0, 1, 4, 5}
        // the third and fourth channels go to places 4 and 5, while 2 and 3 stay silent.
        std::vector<uint8_t> vecPlaces;
    };
    // A mapping that does not fit the channel count, as 5.0 on 4 channels, is ignored in favour of
    // stream order. A channel order naming six places is accepted for four channels, and its first
    // four entries apply.
    const Case Cases[] = {
        {"4.0", RawHeaders("int16le", 44100, 4) + "X-Tarvanel-Raw-ChannelMapping: 4.0\r\n", 4, false, {0, 1, 4, 5}},
        {"2.1", RawHeaders("int24le", 44100, 3) + "X-Tarvanel-Raw-ChannelMapping: 2.1\r\n", 3, false, {0, 1, 3}},
        {"5.0 on 4 channels", RawHeaders("int16le", 44100, 4) + "X-Tarvanel-Raw-ChannelMapping: 5.0\r\n", 4, false, {0, 1, 2, 3}},
        {"4.1", RawHeaders("int32le", 44100, 5) + "X-Tarvanel-Raw-ChannelMapping: 4.1\r\n", 5, false, {0, 1, 3, 4, 5}},
        {"6 in order", RawHeaders("int16le", 44100, 6), 6, false, {0, 1, 2, 3, 4, 5}},
        {"DV.LRLsRsC", "Content-Type: audio/L16;rate=44100;channels=5;channel-order=DV.LRLsRsC\r\n", 5, false, {0, 1, 4, 5, 2}},
        {"DV.LRLsRs of 6 on 4", "Content-Type: audio/L16;rate=44100;channel-order=DV.LRLsRsCS;channels=4\r\n", 4, false, {0, 1, 4, 5}},
        {"dsd 4.0", RawHeaders("dsd1msb", 2822400, 4) + "X-Tarvanel-Raw-ChannelMapping: 4.0\r\n", 4, true, {0, 1, 4, 5}},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        // The "audio/L" cases are served big-endian and the others little-endian; the expectation
        // is built from the little-endian form either way.
        const bool bBig = c.strHeaders.find("audio/L") != std::string::npos;
        // The sample size follows from the header text; whatever names neither 24 nor 32 bits,
        // including audio/L16, is taken as 2 bytes.
        const uint32_t uSize = c.bDSD ? 1 : c.strHeaders.find("int24") != std::string::npos ? 3
                                          : c.strHeaders.find("int32") != std::string::npos ? 4 : 2;
        std::string strSynth = c.bDSD ? "0.2 whitenoise" : "0.2";
        if (!c.bDSD)
        {
            // Each channel gets its own tone, 300, 511, 722 Hz and so on, so that two swapped
            // channels cannot look alike.
            for (uint32_t i = 0; i < c.uChannels; i++)
                strSynth += " sine " + std::to_string(300 + 211 * i);
            strSynth += " gain -1";
        }
        const std::string strFormat = (c.bDSD ? std::string("-e unsigned-integer") : std::string("-e signed-integer")) +
                                      " -b " + std::to_string(8 * uSize) + " -c " + std::to_string(c.uChannels);
        const std::string strLittle = Sox("-r 44100", strFormat + (c.bDSD ? "" : " -L"), strSynth);
        const std::string strServed = bBig ? Sox("-r 44100", strFormat + " -B", strSynth) : strLittle;
        HttpTestServer Server(Serve(c.strHeaders, strServed));
        clReadRAW Reader;
        ASSERT_TRUE(OpenOn(Reader, Server, false));
        // The output has six channels even for a stream of three; the count of the stream itself
        // remains available from GetSourceChannels().
        ASSERT_EQ(Reader.GetChannels(), 6u);
        EXPECT_EQ(Reader.GetSourceChannels(), c.uChannels);
        const std::string strGot = ReadAll(Reader, 3);
        const char cSilence = c.bDSD ? '\xAA' : '\0';
        const size_t sizeBlock = Reader.GetBlockSize();
        const size_t sizeInFrame = c.uChannels * uSize, sizeOutFrame = 6 * uSize;
        const size_t sizeFrames = strLittle.size() / sizeInFrame;
        ASSERT_EQ(strGot.size(), sizeBlock + sizeFrames * sizeOutFrame);
        EXPECT_TRUE(strGot.substr(0, sizeBlock) == std::string(sizeBlock, cSilence));
        // The expectation starts as pure silence and only the mapped places are overwritten, so
        // any stray data in an unused place shows as a difference.
        std::string strWant(sizeFrames * sizeOutFrame, cSilence);
        // With 16-bit 4.0, frame 1, channel 2 is taken from byte 1 x 8 + 2 x 2 = 12 of the stream
        // and goes to byte 1 x 12 + 4 x 2 = 20 of the output.
        for (size_t j = 0; j < sizeFrames; j++)
            for (uint32_t i = 0; i < c.uChannels; i++)
                strWant.replace(j * sizeOutFrame + c.vecPlaces[i] * uSize, uSize, strLittle, j * sizeInFrame + i * uSize, uSize);
        EXPECT_TRUE(strGot.substr(sizeBlock) == strWant);
    }
}

// The body arriving in small pieces, at odd byte counts, reads whole and
// in frame order: without the receive ring, with it, and with it skipped
// by TARVANEL_RAW_DIRECT.
TEST(ReadRAW, PartialNetworkReadsKeepTheFrames)
{
    const std::string strData = Sox("-r 48000", "-e signed-integer -b 24 -c 2 -L", "0.5 sine 440 sine 660");
    struct Mode
    {
        bool bInfoOnly;
        const char *cpDirect;
    };
    // The way the bytes are received may differ between these modes, but the result may not: all
    // four have to deliver the same data.
    for (const Mode &m : {Mode{true, nullptr}, Mode{false, nullptr}, Mode{false, "1"}, Mode{false, "no"}})
    {
        SCOPED_TRACE(std::to_string(m.bInfoOnly) + (m.cpDirect ? m.cpDirect : "-"));
        // The variable is set before the reader is made, so it applies from the opening of the
        // stream on.
        clEnvironment::SetValue("TARVANEL_RAW_DIRECT", m.cpDirect, true);
        // Frames are 6 bytes, and 1001 = 166 x 6 + 5, so the first piece ends inside a frame. A
        // reader that dropped or padded the remainder would shift all the data after it.
        HttpTestServer Server(Serve(RawHeaders("int24le", 48000, 2), strData, 1001));
        clReadRAW Reader;
        ASSERT_TRUE(OpenOn(Reader, Server, m.bInfoOnly));
        // Five blocks are 19200 bytes and span many pieces of 1001, so a partial receive must not
        // be taken for the end of the stream.
        const std::string strGot = ReadAll(Reader, 5);
        ASSERT_EQ(strGot.size(), Reader.GetBlockSize() + strData.size());
        EXPECT_TRUE(strGot.substr(Reader.GetBlockSize()) == strData);
    }
    // The environment belongs to the whole process, so the variable is removed to keep it from
    // acting on tests that run later.
    clEnvironment::Remove("TARVANEL_RAW_DIRECT");
}

// Names, the record and the reader's life without a stream.
TEST(ReadRAW, NameRecordAndClose)
{
    // Two blocks of 588 stereo frames with 4 bytes each, 4704 bytes in all.
    const std::string strData(2 * 588 * 4, '\x11');
    HttpTestServer Server(Serve(RawHeaders("int16le", 44100, 2) + "X-Tarvanel-Raw-Title: Line\tin\r\n", strData));
    clReadRAW Reader;
    EXPECT_TRUE(Reader.IsEmpty());
    EXPECT_EQ(Reader.GetName(), nullptr);
    ASSERT_TRUE(Reader.Open(Server.URL("/raw").c_str(), true));
    EXPECT_FALSE(Reader.IsEmpty());
    EXPECT_STREQ(Reader.GetURI().c_str(), Server.URL("/raw").c_str());
    // The name keeps the tab exactly as the header sent it, while the title in the record below
    // has a blank in its place.
    EXPECT_STREQ(Reader.GetName(), "Line\tin");
    const clTrackInfo *pInfo = Reader.GetTrackInfo();
    ASSERT_NE(pInfo, nullptr);
    EXPECT_STREQ(pInfo->spTitle.get(), "Line in");
    EXPECT_EQ(pInfo->uSampleRate, 44100u);
    EXPECT_EQ(pInfo->uChannels, 2u);
    EXPECT_EQ(pInfo->uBits, 16u);
    EXPECT_EQ(pInfo->uBlockSize, 2352u);
    EXPECT_FALSE(pInfo->bFloat);
    EXPECT_FALSE(pInfo->bSDM);
    // The record gives no length for a raw stream, although this one has a finite body.
    EXPECT_EQ(pInfo->uiFrames, 0u);
    EXPECT_EQ(pInfo->spArtist, nullptr);

    HttpTestServer Untitled(Serve(RawHeaders("int16le", 44100, 2), strData));
    clReadRAW Other;
    ASSERT_TRUE(OpenOn(Other, Untitled, true));
    // Without a title header the URL stands in as the name.
    EXPECT_STREQ(Other.GetName(), Untitled.URL("/raw").c_str());

    Reader.Close();
    EXPECT_TRUE(Reader.IsEmpty());
    std::vector<unsigned char> vecBlock(2352);
    try
    {
        Reader.Read(vecBlock.data(), 1);
        // Reached only if Read() returns normally. Without a stream it has to throw, so that a
        // closed reader cannot be mistaken for one at its end, which returns 0.
        ADD_FAILURE() << "Read without a stream";
    }
    catch (const clXReadRAW &e)
    {
        EXPECT_STREQ(e.what(), "clReadRAW::Read(): Stream == NULL");
    }
}

// Headers the reader refuses, each with its log line; a local file is no
// HTTP stream.
TEST(ReadRAW, RefusesHostileHeaders)
{
    struct Case
    {
        std::string strHeaders;
        std::string strReason;
    };
    const std::string strMissingChannels = "clStreamReaderHTTP::GetHeader(): 'X-Tarvanel-Raw-Channels' not found";
    // Format names are matched with their case, so "Int16LE" is refused. 128 channels pass the
    // channel limit and fail only on the sizes, while 129 fail on the limit; -2 is reported as too
    // many. The six-place order that was accepted for four channels is refused for two.
    const Case Cases[] = {
        {RawHeaders("pcm8", 44100, 2), "unknown sample format"},
        {RawHeaders("Int16LE", 44100, 2), "unknown sample format"},
        {RawHeaders("int16le", 0, 2), "sample rate 0"},
        {RawHeaders("int16le", 44100, 0), "no channels"},
        {RawHeaders("int16le", 44100, 129), "too many channels"},
        {"X-Tarvanel-Raw-Format: int16le\r\nX-Tarvanel-Raw-SampleRate: 44100\r\nX-Tarvanel-Raw-Channels: -2\r\n", "too many channels"},
        {"X-Tarvanel-Raw-Format: int16le\r\nX-Tarvanel-Raw-SampleRate: 44.1k\r\nX-Tarvanel-Raw-Channels: 2\r\n",
         "clString::ToUInt(): not an integer"},
        {"X-Tarvanel-Raw-Format: int16le\r\nX-Tarvanel-Raw-SampleRate: 44100\r\n", strMissingChannels},
        {RawHeaders("float64le", 60000000, 8), "stream format sizes overflow"},
        {RawHeaders("dsd1msb", 4294967295u, 128), "stream format sizes overflow"},
        {"Content-Type: audio/L16;channels=2\r\n", "missing content format information"},
        {"Content-Type: audio/L;rate=44100;channels=2\r\n", "missing content format information"},
        {"Content-Type: audio/L16;rate=44100;channels=0\r\n", "missing content format information"},
        {"Content-Type: audio/L16;rate=44100;channels=6;channel-order=DV.LRCS\r\n", "channel order does not fit the channel count"},
        {"Content-Type: audio/L16;rate=44100;channels=2;channel-order=DV.LRLsRsCS\r\n", "channel order does not fit the channel count"},
        {"Content-Type: audio/L24;rate=48000;channels=200\r\n", "too many channels"},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.strHeaders);
        // The body is never empty, so a refusal can only come from the headers.
        HttpTestServer Server(Serve(c.strHeaders, std::string(4096, '\0')));
        // The capture is new for each case; otherwise a line logged for an earlier case could
        // satisfy the check.
        LogLines Lines;
        clReadRAW Reader;
        EXPECT_FALSE(OpenOn(Reader, Server, false));
        EXPECT_TRUE(Lines.Has("#clReadRAW::Open(): " + c.strReason));
    }

    // mkstemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char cPath[] = "/tmp/raw_local_XXXXXX";
    const int iFD = mkstemp(cPath);
    ASSERT_GE(iFD, 0);
    ::close(iFD);
    {
        LogLines Lines;
        clReadRAW Reader;
        EXPECT_FALSE(Reader.OpenURI(CreateStreamReader(cPath, true, false).release(), false));
        EXPECT_TRUE(Lines.Has("#clReadRAW::Open(): non-HTTP stream"));
    }
    // The inner block has ended by now, so the reader is gone before its file is deleted.
    std::remove(cPath);
}
}  // namespace raw_test
