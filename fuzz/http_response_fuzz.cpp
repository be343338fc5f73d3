// Reads arbitrary bytes as what an HTTP server answers and where it
// redirects: the first line as the status line, the others as header
// lines, Content-Range values as ranges and sizes, Location values and
// every line as URLs.
//
// Then a server on 127.0.0.1 answers every request with the bytes after the
// first five, and a reader takes the body in reads of random sizes. The
// first five bytes choose: the ring (byte 0: 0 the default, else n * 64
// bytes), the receive chunk (byte 1: n * 64 bytes, 0 the default), the
// read sizes' seed (bytes 2 and 3) and, in byte 4, the delivery (bits 0
// and 1: buffered, freewheel, without a thread) and whether the server
// puts a head of its own with the exact length before the bytes (bit 2):
// then the reader must deliver exactly those bytes. A reader that hangs
// shows as libFuzzer's time-out.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/clException.h"
#include "net/http/clStreamReaderHTTP.h"

namespace
{

void ParseLines(const std::string &strInput)
{
    size_t sizePos = 0;
    for (bool bFirst = true; sizePos <= strInput.size(); bFirst = false)
    {
        size_t sizeEnd = strInput.find('\n', sizePos);
        if (sizeEnd == std::string::npos)
            sizeEnd = strInput.size();
        // As the socket's line reader hands lines out: no NUL, no CR.
        std::string strLine = strInput.substr(sizePos, sizeEnd - sizePos);
        strLine = strLine.substr(0, strLine.find('\0'));
        std::erase(strLine, '\r');
        sizePos = sizeEnd + 1;
        const clString Line(strLine);
        try
        {
            if (bFirst)
            {
                clString Reason;
                clStreamReaderHTTP::ParseStatusLine(Line, Reason);
                continue;
            }
            clString Name, Value;
            clStreamReaderHTTP::ParseHeaderLine(Line, Name, Value);
            if (Value.BeginsWith("bytes"))
            {
                clString First, Last, Size;
                clStreamReaderHTTP::ParseContentRange(Value, First, Last, Size);
                if (!Size.IsEmpty() && !Size.Equals("*"))
                    Size.ToUInt64();
            }
            bool bHTTPS;
            clString HostPort, Path;
            clStreamReaderHTTP::SplitURL(Value, bHTTPS, HostPort, Path);
            if (HostPort.IsEmpty() || Path.c_str()[0] != '/')
                __builtin_trap();
        }
        catch (const clXStreamReader &)
        {
        }
        catch (const clXString &)
        {
        }
    }
}

bool Readable(int iFD, int iMs)
{
    pollfd Poll{iFD, POLLIN, 0};
    return ::poll(&Poll, 1, iMs) > 0;
}

// The listener on 127.0.0.1, one for the process.
int Listener(uint16_t &usPort)
{
    static uint16_t usBound = 0;
    static const int iFD = [] {
        const int iSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in Addr{};
        Addr.sin_family = AF_INET;
        Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t uLen = sizeof(Addr);
        if (iSocket < 0 || ::bind(iSocket, reinterpret_cast<sockaddr *>(&Addr), uLen) != 0 ||
            ::listen(iSocket, 16) != 0 || ::getsockname(iSocket, reinterpret_cast<sockaddr *>(&Addr), &uLen) != 0)
            __builtin_trap();
        usBound = ntohs(Addr.sin_port);
        return iSocket;
    }();
    usPort = usBound;
    return iFD;
}

// Answers every connection with strAnswer until told to stop: reads the
// request head, sends, closes.
class AnswerServer
{
public:
    explicit AnswerServer(std::string strAnswerArg) :
        strAnswer(std::move(strAnswerArg)), iListener(Listener(usPort)), Thread([this] { Run(); })
    {
    }
    ~AnswerServer()
    {
        bStop = true;
        Thread.join();
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(usPort) + "/f"; }

private:
    void Run()
    {
        while (!bStop.load())
        {
            if (!Readable(iListener, 10))
                continue;
            const int iConn = ::accept4(iListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (iConn < 0)
                continue;
            std::string strHead;
            while (strHead.find("\r\n\r\n") == std::string::npos && Readable(iConn, 2000))
            {
                char cBuffer[4096];
                const ssize_t iGot = ::recv(iConn, cBuffer, sizeof(cBuffer), 0);
                if (iGot <= 0)
                    break;
                strHead.append(cBuffer, size_t(iGot));
            }
            for (size_t sizeDone = 0; sizeDone < strAnswer.size();)
            {
                const ssize_t iSent = ::send(iConn, strAnswer.data() + sizeDone, strAnswer.size() - sizeDone,
                                             MSG_NOSIGNAL);
                if (iSent <= 0)
                    break;
                sizeDone += size_t(iSent);
            }
            ::close(iConn);
        }
    }

    std::string strAnswer;
    uint16_t usPort = 0;
    int iListener;
    std::atomic<bool> bStop{false};
    std::thread Thread;
};

// Waits short enough for a fuzzing run (libFuzzer's -timeout is 10 s), long
// enough that a loaded machine's stall of a second or two fails nothing: the
// server sends and closes, so no input ends by a wait.
class FuzzReader : public clStreamReaderHTTP
{
public:
    FuzzReader(const std::string &strURL, bool bFreewheel) : clStreamReaderHTTP(strURL.c_str(), false, bFreewheel)
    {
        uIdleTimeoutMs = 4000;
        uFirstByteTimeoutMs = 6000;
        uNextByteTimeoutMs = 4000;
    }
    ~FuzzReader() override { Stop(); }
};

// The server may only send the reader to itself: every "location" loses
// its meaning, and carriage returns (which the line reader drops, joining
// what they split) go first.
std::string Confined(std::string strAnswer)
{
    std::erase(strAnswer, '\r');
    for (size_t sizeAt = 0; sizeAt + 8 <= strAnswer.size(); sizeAt++)
    {
        bool bMatch = true;
        for (size_t i = 0; i < 8 && bMatch; i++)
            bMatch = std::tolower(static_cast<unsigned char>(strAnswer[sizeAt + i])) == "location"[i];
        if (bMatch)
            strAnswer[sizeAt] = 'X';
    }
    return strAnswer;
}

// A well-formed answer must read whole: says what failed it.
void OwnHeadMustNotFail(bool bOwnHead, size_t sizeGot, size_t sizeBody, const std::exception &e)
{
    if (!bOwnHead)
        return;
    std::fprintf(stderr, "own head failed after %zu of %zu bytes: %s\n", sizeGot, sizeBody, e.what());
    __builtin_trap();
}

void ReadBody(const uint8_t *pData, size_t sizeData)
{
    if (sizeData < 5)
        return;
    const uint64_t uRing = uint64_t(pData[0]) * 64;
    const uint64_t uChunk = uint64_t(pData[1]) * 64;
    uint32_t uSeed = uint32_t(pData[2]) << 8 | pData[3];
    const unsigned uMode = pData[4] & 3;
    const bool bOwnHead = (pData[4] & 4) != 0;
    const std::string strBody(reinterpret_cast<const char *>(pData) + 5, sizeData - 5);
    const std::string strAnswer =
        bOwnHead ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(strBody.size()) + "\r\n\r\n" + strBody
                 : Confined(strBody);
    AnswerServer Server(strAnswer);
    std::string strGot;
    try
    {
        FuzzReader Reader(Server.URL(), uMode == 1);
        if (uMode == 0)
            Reader.SetBufferSize(uRing, uChunk);
        // Buffered reads stay within the ring.
        const uint64_t uMaxRead = uMode == 0 ? (uRing == 0 ? 262144 : uRing) : 70000;
        std::vector<char> Block(static_cast<size_t>(uMaxRead));
        for (;;)
        {
            uSeed = uSeed * 1103515245u + 12345u;
            const uint64_t uWant = 1 + (uSeed >> 8) % uMaxRead;
            const uint64_t uGot = Reader.Read(Block.data(), uWant);
            if (uGot > uWant)
                __builtin_trap();
            if (uGot == 0)
                break;
            strGot.append(Block.data(), size_t(uGot));
            if (bOwnHead && strGot.size() > strBody.size())
                __builtin_trap();
        }
    }
    catch (const clXStreamReader &e)
    {
        OwnHeadMustNotFail(bOwnHead, strGot.size(), strBody.size(), e);
        return;
    }
    catch (const clXString &e)
    {
        OwnHeadMustNotFail(bOwnHead, strGot.size(), strBody.size(), e);
        return;
    }
    catch (const clXSocket &e)
    {
        OwnHeadMustNotFail(bOwnHead, strGot.size(), strBody.size(), e);
        return;
    }
    if (bOwnHead && strGot != strBody)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (1u << 16))
        return 0;
    ParseLines(std::string(reinterpret_cast<const char *>(pData), sizeData));
    ReadBody(pData, sizeData);
    return 0;
}
