// clStreamReaderHTTP: the byte stream of an "http://" or "https://" URL.
// HTTP/1.1, one connection per request ("Connection: close"), TLS for
// https. Construction probes the resource with HEAD (GET when the server
// answers 400, 403 or 405) for size, content type, range support and
// headers; the first Start or Read requests the body with GET.
//
// Delivery, decided at the body request:
// - without a thread: Read receives on the caller's thread (direct mode, or
//   no SetBufferSize and no freewheel);
// - buffered: a receive thread fills a ring of SetBufferSize bytes, which
//   Read drains once it has been filled completely;
// - freewheel: the receive thread stores the body in memory and Read copies
//   from there; Seek and Skip switch to it.
// While the size is known and at most kMemCopyLimit, every body byte is
// also kept in a memory copy that grows as bytes arrive, so seeks need no
// request. A transfer of known size that ends early (closed or reset) on a
// server with "Accept-Ranges: bytes" is resumed with a range request.
// Chunked bodies are decoded. Header names are matched without regard to
// case.
//
// Failures throw clXStreamReader ("clStreamReaderHTTP::Method(): detail"),
// or the socket, TLS, string and queue errors they pass on.
//
// Lock order: Lock, BufferLock, the ring's own mutex; the receive thread
// takes only the last two. Stop takes no lock and must not run while a Read
// runs on another thread.
#pragma once

#include "core/clAlloc.h"
#include "core/clCondition.h"
#include "core/clMutex.h"
#include "core/clString.h"
#include "core/clSyncBuffer.h"
#include "net/clSocket.h"
#include "net/clSocketAddr.h"
#include "net/clWin32Socket.h"
#include "net/http/clHTTPChunkDecoder.h"
#include "net/stream/clStreamReader.h"
#include "net/tls/clSocketTLS.h"
#include "system/clThread.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class clStreamReaderHTTP : public clStreamReader, public clThread
{
public:
    // Bodies above this size are streamed without a memory copy: Seek and
    // Skip then throw and freewheel delivery is off.
    static constexpr uint64_t kMemCopyLimit = uint64_t(1) << 30;
    // Redirects followed within one exchange.
    static constexpr unsigned kMaxRedirects = 10;
    // Resume requests in a row that bring no byte before the transfer fails.
    static constexpr unsigned kMaxEmptyResumes = 5;
    // Header lines, and bytes of the whole head (line ends not counted), of
    // one response.
    static constexpr unsigned kMaxHeaderLines = 100;
    static constexpr uint64_t kMaxHeaderBytes = 65536;

    // Probes strURL. bDirect: deliver on the caller's thread; bFreewheel:
    // start in freewheel mode. Throws "clStreamReaderHTTP::clStreamReaderHTTP(): "
    // followed by the failure (an invalid URL, no connection, a status
    // outside 200 to 299 as "clStreamReaderHTTP::GetHead(): 404", no status
    // line and headers within the idle wait as "...GetHead(): timeout",
    // "...GetHead(): too many header lines", ...).
    clStreamReaderHTTP(const char *cpURL, bool bDirect, bool bFreewheel);
    // Stops the transfer and joins the receive thread.
    ~clStreamReaderHTTP() override;

    // Makes the body request (if not made yet) and starts the receive
    // thread where the mode asks for one; bDirect switches to delivery on
    // the caller's thread. Throws "clStreamReaderHTTP::Start(): " followed
    // by the StartNL failure.
    void Start(bool bDirect) override;
    // Ends the receive thread, closes the connection and forgets the body,
    // the position and the size; the next Read requests the body again.
    void Stop() override;
    // Up to uCount body bytes; fewer at the end of the body. Throws the
    // body request's failure ("clStreamReaderHTTP::StartNL(): ..."),
    // "clStreamReaderHTTP::Read(): read timeout", "...: read timeout 2",
    // "...: read error", "...: timeout" (freewheel wait), "...: uCurPos >
    // uNeedSize", "...: too many resumes", a failed resume's error and,
    // buffered, the ring's "clQueue<>::TryPull(): sizeCount > sizeQueue" for
    // a request larger than the ring. When the receive thread fails, or a
    // resume fails after bytes of this call arrived, the bytes received
    // before come first and the next Read throws "clStreamReaderHTTP::Read(): "
    // and the cause (the thread's) or the resume's error.
    uint64_t Read(void *vpBuffer, uint64_t uCount) override;
    // Moves to uOffset below the size, served from the memory copy. Throws
    // "clStreamReaderHTTP::Seek(): not seekable!" and "...: uOffset >= uSize".
    void Seek(uint64_t uOffset) override;
    // As Seek, uCount bytes forward: "clStreamReaderHTTP::Skip(): not
    // seekable!", "...: uNewPos >= uSize".
    void Skip(uint64_t uCount) override;
    uint64_t Tell() override;
    // The announced size; 0 when unknown (and after Stop).
    uint64_t GetSize() override;
    bool IsEOF() override;
    bool IsRemote() override;
    // The size is known and a memory copy is kept.
    bool IsSeekable() override;
    const char *GetContentType() override;

    // The last successful response carried the header (any case).
    virtual bool HasHeader(const clString &Name);
    // Its value; throws "clStreamReaderHTTP::GetHeader(): 'name' not found".
    virtual const clString &GetHeader(const clString &Name);
    // Buffered mode with a ring of uSize bytes (0: 262144) and a receive
    // chunk of uChunkSize bytes while the ring is full; a chunk goes into
    // the ring as room appears, so every read up to the ring size is
    // served. Call before the first Read; ignored in direct mode.
    virtual void SetBufferSize(uint64_t uSize, uint64_t uChunkSize);

    // The parts of a URL: "http://" or "https://", then host[:port] up to
    // the first "/", then the path ("/" when none). Throws
    // "clStreamReaderHTTP::SetupURI(): invalid URL".
    static void SplitURL(const clString &URL, bool &bIsHTTPS, clString &HostPortOut, clString &PathOut);
    // The status of a status line "version status reason"; Reason receives
    // the rest of the line. Throws "clString::ToUInt(): not an integer".
    static uint32_t ParseStatusLine(const clString &Line, clString &Reason);
    // A header line as name and value, both cleaned; no ':' gives the whole
    // line as name.
    static void ParseHeaderLine(const clString &Line, clString &Name, clString &Value);
    // The value of "Content-Range: bytes first-last/size" (or "*/size")
    // after its "bytes " as its tokens.
    static void ParseContentRange(const clString &Value, clString &First, clString &Last, clString &Size);

protected:
    uint32_t Execute(void *vpParam) override;

    // Waits in milliseconds: the receive thread's and the freewheel read's
    // wait for bytes, the first and the later waits of a read without a
    // thread, and the buffered pull.
    uint32_t uIdleTimeoutMs = 10000;
    uint32_t uFirstByteTimeoutMs = 15000;
    uint32_t uNextByteTimeoutMs = 1000;

private:
    // A plain socket that treats the read-ahead the header lines left as
    // bytes that have arrived: WaitRead reports them, and a receive hands
    // them out alone rather than waiting for more in the same call.
    class clBodySocket : public clSocket
    {
    public:
        bool WaitRead(unsigned int uTimeoutMs) override
        {
            return sizeRecvCount > 0 || clSocket::WaitRead(uTimeoutMs);
        }
        int64_t Recv(void *vpBuffer, uint64_t sizeBuffer, int iFlags) override
        {
            return clSocket::Recv(vpBuffer, sizeRecvCount > 0 ? std::min(sizeBuffer, sizeRecvCount) : sizeBuffer,
                                  iFlags);
        }
    };

    void StartNL(bool bDirectArg);
    void SetupURI();
    // One request and the response's head; leaves the connection on the body.
    uint32_t GetHead(const char *cpMethod, const char *cpHeaderName, const char *cpHeaderValue, uint64_t uOffset,
                     bool bResume, unsigned uRedirects = 0);
    void MakeRequest(uint64_t uOffset);
    void RequestOffset(uint64_t uOffset);
    // Receives body bytes: decoded, with the bytes a 200 answer to a range
    // request repeats dropped. 0 at the end of the body (also at a
    // connection error that a resume can mend), below 0 on a receive error,
    // kTimedOut when a further wait of uWaitMs (see WaitReadable) found
    // nothing. Other socket errors are thrown.
    int64_t RecvBody(uint8_t *ucpBuffer, uint64_t uCount, uint32_t uWaitMs, bool bWhileActive);
    // Counts uCount received bytes and keeps them in the memory copy;
    // true when any were stored. Caller holds BufferLock.
    bool Store(const uint8_t *ucpData, uint64_t uCount);
    // Waits for readability up to uMs (with bWhileActive in short steps,
    // giving up early once the ring is inactive); a closed socket is
    // readable, its receive gives the end.
    bool WaitReadable(uint32_t uMs, bool bWhileActive = false);
    // After the connection ended early on a body of known size with byte
    // ranges: logs and asks for the rest (true). Throws cpPrefix + "too many
    // resumes" after kMaxEmptyResumes in a row that brought nothing.
    bool Resume(unsigned &uEmptyResumes, const char *cpPrefix);
    // The body is of known size, byte ranges are offered and bytes are missing.
    bool CanResume();
    // One line of the response head, waiting at most the idle wait for each
    // byte; its length is added to uHeadBytes. Throws
    // "clStreamReaderHTTP::GetHead(): timeout".
    void RecvHeadLine(clString &Line, uint64_t &uHeadBytes);
    // Records a transfer failure for the next Read to throw.
    void Fail(const std::string &strText);
    // The receive thread's end on a failure: recorded, the ring made
    // inactive so that readers take what it holds, the waiters woken.
    void EndWithFailure(const char *cpCause);
    // Throws the recorded failure.
    [[noreturn]] void ThrowFailure();
    void CloseSocket();

    // Case-insensitive order of header names.
    struct clHeaderLess
    {
        bool operator()(const clString &A, const clString &B) const { return A.CaseCompare(B.c_str()) < 0; }
    };

    static constexpr int64_t kTimedOut = -2;

    std::unique_ptr<clWin32Socket> pWinsock;
    bool bHTTPS = false;
    bool bDirect;
    std::atomic<bool> bSizeKnown{false};
    std::atomic<bool> bAcceptRanges{false};
    std::atomic<bool> bMemCopy{false};
    bool bRequested = false;
    bool bEOF = false;
    bool bRunning = false;
    bool bTrace = false;
    bool bChunked = false;
    std::atomic<bool> bFreewheel;
    // A transfer failed: strFailure (written before the flag is set) is
    // what the next Read throws.
    std::atomic<bool> bFailed{false};
    std::string strFailure;
    uint64_t uBufferSize = 0;
    uint64_t uChunk = 0;
    std::atomic<uint64_t> uPos{0};
    std::atomic<uint64_t> uReceived{0};
    std::atomic<uint64_t> uSize{0};
    // Body bytes still to drop from a 200 answer to a range request.
    uint64_t uDiscard = 0;
    uint16_t uPort = 0;
    clMutex Lock;
    clMutex BufferLock;
    clCondition DataCond;
    clString Host;
    clString HostPort;
    clString Path;
    clString ContentType;
    std::vector<std::unique_ptr<clSocketAddr>> Addresses;
    clSocket *pSocket = nullptr;
    clBodySocket Socket;
    clSocketTLS SocketTLS;
    std::map<clString, clString, clHeaderLess> Headers;
    clSyncBuffer<unsigned char> Buffer;
    clAlloc MemCopy;
    clHTTPChunkDecoder Chunks;
};
