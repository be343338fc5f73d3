// The readers over HTTP streams from a loopback server: a stream opened to
// play gets a ring sized from the track's format, a probe leaves it alone.
#include <gtest/gtest.h>

#include "net/http/clStreamReaderHTTP.h"
#include "sources/clReadDSD.h"
#include "sources/clReadFLAC.h"
#include "sources/clReadWAV.h"
#include "tests/formats/DSDIFFBytes.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/sources/FileReaderTestSupport.h"
#include "tests/system/TempFolder.h"

namespace reader_http_test
{

using namespace dsdtest;

namespace
{

// An HTTP stream that notes the ring size it is given.
class RecordingStream : public clStreamReaderHTTP
{
public:
    explicit RecordingStream(const std::string &strURL) : clStreamReaderHTTP(strURL.c_str(), false, false) {}
    // Stop is called while the object is still a RecordingStream; from the base destructor on,
    // virtual calls no longer reach the overrides of this class.
    ~RecordingStream() override { Stop(); }
    // Both pointers are followed unchecked, so they must be set before a reader gets the stream.
    // The sizes are passed on, so the ring is still set up as asked.
    void SetBufferSize(uint64_t uSize, uint64_t uChunk) override
    {
        *pSize = uSize;
        *pChunk = uChunk;
        clStreamReaderHTTP::SetBufferSize(uSize, uChunk);
    }
    uint64_t *pSize = nullptr;
    uint64_t *pChunk = nullptr;
};

// Serves strBody with strType for HEAD and GET.
HttpTestServer::Script BodyScript(const std::string &strBody, const std::string &strType)
{
    // Both strings are captured by value because the script is used after this function has
    // returned and its reference parameters may be gone.
    return [strBody, strType](HttpConn &Conn, const std::string &strHead, size_t) {
        const std::string strHeadText =
            Head(200, "Content-Type: " + strType + "\r\nContent-Length: " + std::to_string(strBody.size()) + "\r\n");
        Conn.Send(MethodOf(strHead) == "HEAD" ? strHeadText : strHeadText + strBody);
    };
}

std::string AsText(const std::vector<uint8_t> &vecBytes)
{
    return std::string(vecBytes.begin(), vecBytes.end());
}

}  // namespace

TEST(ReaderHTTP, RingSizedForPlayNotForProbe)
{
    TempFolder Dir;
    readertest::Tool("sox -n -r 44100 -e signed -b 16 -c 2 " + Dir.Path("a.wav") + " synth 0.2 whitenoise pinknoise");
    readertest::Tool("flac -s -f -o " + Dir.Path("a.flac") + " " + Dir.Path("a.wav"));
    const std::string strWave = AsText(readertest::ReadBytes(Dir.Path("a.wav")));
    const std::string strFLAC = AsText(readertest::ReadBytes(Dir.Path("a.flac")));
    // 2 * 4704 * 3 asks for three stereo blocks of 9408 bytes, the first read expected below.
    const Bytes DFFFile = DFF({"SLFT", "SRGT"}, Signal(2 * 4704 * 3, 1));
    const std::string strDFF(DFFFile.begin(), DFFFile.end());
    struct Case
    {
        const char *cpName;
        const std::string *pBody;
        const char *cpType;
        std::function<std::unique_ptr<clAudioTransport>()> fnMake;
        uint64_t uSize;
        uint64_t uChunk;
        uint64_t uFirstRead;  // samples of the first block
    };
    // The WAV plays 44100 x 2 channels x 2 bytes = 176400 bytes a second, so 1764000 is ten
    // seconds and 17640 a tenth. The DSD stream runs at 2822400 x 2 / 8 = 705600 bytes a second,
    // with the same proportions. For FLAC, 882000 is five seconds of decoded sound.
    const Case kCases[] = {
        {"/a.wav", &strWave, "audio/wav", [] { return std::make_unique<clReadWAV>(); }, 1764000, 17640, 1176},
        {"/a.flac", &strFLAC, "audio/flac", [] { return std::make_unique<clReadFLAC>(); }, 882000, 262144, 1176},
        {"/stream", &strDFF, "audio/x-dff", [] { return std::make_unique<clReadDSD>(); }, 7056000, 70560, 9408},
    };
    for (const Case &C : kCases)
        for (bool bInfoOnly : {false, true})
        {
            SCOPED_TRACE(std::string(C.cpName) + (bInfoOnly ? " probe" : " play"));
            HttpTestServer Server(BodyScript(*C.pBody, C.cpType));
            // These stay 0 when SetBufferSize is not called, which is what a probe must show. They
            // are declared before the reader so that they outlive the stream writing to them.
            uint64_t uSize = 0, uChunk = 0;
            auto *pStream = new RecordingStream(Server.URL(C.cpName));
            pStream->pSize = &uSize;
            pStream->pChunk = &uChunk;
            std::unique_ptr<clAudioTransport> spReader = C.fnMake();
            ASSERT_TRUE(spReader->OpenURI(pStream, bInfoOnly));
            EXPECT_EQ(uSize, bInfoOnly ? 0 : C.uSize);
            EXPECT_EQ(uChunk, bInfoOnly ? 0 : C.uChunk);
            EXPECT_EQ(spReader->GetSampleRate(), std::string(C.cpName) == "/stream" ? 2822400u : 44100u);
            std::vector<uint8_t> vecBlock(spReader->GetBlockSize());
            // A probed stream must deliver its first block too. 1176 samples are 588 stereo
            // frames, 1/75 second at 44100 Hz.
            EXPECT_EQ(spReader->Read(vecBlock.data(), 1), C.uFirstRead);
        }
}

}  // namespace reader_http_test
