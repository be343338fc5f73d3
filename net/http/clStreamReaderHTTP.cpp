/*
 * Reads an HTTP or HTTPS body as a stream and resumes broken transfers with range requests. The
 * constructor probes the URL; the first Start or Read sends the GET through StartNL. Without a
 * thread, Read receives from the socket itself. With one, Execute receives, and Read takes the
 * bytes from the ring or, in freewheel mode, from the memory copy. Both ways share RecvBody, Store
 * and Resume. Start, Read, Seek and Skip take Lock; BufferLock is held while body bytes are
 * received and stored. Where both are needed, Lock is taken first.
 */
#include "net/http/clStreamReaderHTTP.h"

#include "net/clSocketAddrDetect.h"
#include "system/clEnvironment.h"
#include "system/clLogFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace
{

// strtok's step: skips leading delimiters, takes the run up to the next one
// and moves past that delimiter.
std::string NextToken(const std::string &strText, size_t &sizePos, const char *cpDelimiters)
{
    // A search without a hit gives npos; the clamp to the text's size turns that into an empty
    // token instead of an exception from substr. On "HTTP/1.1 404 Not Found" the first call
    // returns "HTTP/1.1" and leaves the position at 9, the start of "404".
    sizePos = std::min(strText.find_first_not_of(cpDelimiters, sizePos), strText.size());
    const size_t sizeEnd = std::min(strText.find_first_of(cpDelimiters, sizePos), strText.size());
    std::string strToken = strText.substr(sizePos, sizeEnd - sizePos);
    sizePos = std::min(sizeEnd + 1, strText.size());
    return strToken;
}

// Upper bound of one receive in Execute while the ring has free room.
constexpr uint64_t kMaxRecv = 0x3FFFC0;
// The ring size when SetBufferSize is given 0, and the receive size of Execute when the ring is
// full and no chunk size is set.
constexpr uint64_t kDefaultRing = 0x40000;
// In a DLNA streaming answer, a size from here up counts as unknown.
constexpr uint64_t kDLNAUnknownSize = 0xFFFFFFF0u;
// Applies to each address tried, not to the whole connection attempt.
constexpr uint32_t kConnectTimeoutMs = 10000;
constexpr uint32_t kHandshakeTimeoutMs = 1000;
// The longest wait of one push; Execute looks at the ring's state again between pushes.
constexpr uint32_t kPushTimeoutMs = 1000;
// The first growth of the memory copy; it then doubles.
constexpr uint64_t kMemCopyStep = 1 << 20;
// The step of the waits that Stop may cut short, and the receive time-out
// of a body's socket: a receive that must wait longer (a TLS record begun
// and not finished) returns to the caller's bounded wait.
constexpr uint32_t kWaitStepMs = 50;

}  // namespace

clStreamReaderHTTP::clStreamReaderHTTP(const char *cpURL, bool bDirectArg, bool bFreewheelArg) :
    clStreamReader(cpURL), bDirect(bDirectArg), bFreewheel(bFreewheelArg)
{
    try
    {
        pWinsock = std::make_unique<clWin32Socket>();
        bTrace = clEnvironment::IsSet("TARVANEL_TRACE");
        // The probe reads only the head of the answer. A HEAD refused with 400, 403 or 405 is
        // tried once more as GET; the status of that second try is final.
        uint32_t uStatus = GetHead("HEAD", nullptr, nullptr, 0, false);
        if (uStatus == 400 || uStatus == 403 || uStatus == 405)
            uStatus = GetHead("GET", nullptr, nullptr, 0, false);
        if (uStatus < 200 || uStatus > 299)
            throw clXStreamReader(std::string("clStreamReaderHTTP::GetHead(): ") + std::to_string(uStatus));
        // The probe's connection does not serve the body: MakeRequest opens a new one.
        CloseSocket();
    }
    catch (const clException &e)
    {
        throw clXStreamReader(std::string("clStreamReaderHTTP::clStreamReaderHTTP(): ") + e.what());
    }
}

clStreamReaderHTTP::~clStreamReaderHTTP()
{
    // Stop may throw, and an exception must not leave a destructor.
    try
    {
        Stop();
    }
    catch (...)
    {
    }
    // Released after Stop, so that the holder outlives the thread and the open socket.
    pWinsock.reset();
}

// The scheme is matched in lower case only. After it, "host/a" over https gives "host:443" and
// "/a", while "host:8080" gives "host:8080" and the path "/".
void clStreamReaderHTTP::SplitURL(const clString &URL, bool &bIsHTTPS, clString &HostPortOut, clString &PathOut)
{
    const std::string strURL = URL.c_str();
    std::string strRest;
    if (strURL.compare(0, 7, "http://") == 0)
    {
        bIsHTTPS = false;
        strRest = strURL.substr(7);
    }
    else if (strURL.compare(0, 8, "https://") == 0)
    {
        bIsHTTPS = true;
        strRest = strURL.substr(8);
    }
    else
        throw clXStreamReader("clStreamReaderHTTP::SetupURI(): invalid URL");
    const size_t sizeSlash = strRest.find('/');
    // A slash right after the scheme, or nothing at all, means that there is no host.
    if (sizeSlash == 0 || strRest.empty())
        throw clXStreamReader("clStreamReaderHTTP::SetupURI(): invalid URL");
    if (sizeSlash == std::string::npos)
    {
        HostPortOut = clString(strRest);
        PathOut = "/";
    }
    else
    {
        HostPortOut = clString(strRest.substr(0, sizeSlash));
        PathOut = clString(strRest.substr(sizeSlash));
    }
    if (HostPortOut.Find(':') < 0)
        HostPortOut += bIsHTTPS ? ":443" : ":80";
}

// "HTTP/1.1 404 Not Found" returns 404 with the reason "Not Found". The reason is everything after
// the status, inner spaces included, and may be empty.
uint32_t clStreamReaderHTTP::ParseStatusLine(const clString &Line, clString &Reason)
{
    const std::string strLine = Line.c_str();
    size_t sizePos = 0;
    NextToken(strLine, sizePos, " ");
    const std::string strStatus = NextToken(strLine, sizePos, " ");
    Reason = clString(strLine.substr(std::min(strLine.find_first_not_of(' ', sizePos), strLine.size())));
    return clString(strStatus).ToUInt();
}

void clStreamReaderHTTP::ParseHeaderLine(const clString &Line, clString &Name, clString &Value)
{
    const std::string strLine = Line.c_str();
    // Only the first colon splits, so a value may hold colons itself, as a URL with a port does. A
    // line without a colon becomes a name with an empty value.
    const size_t sizeColon = strLine.find(':');
    if (sizeColon == std::string::npos)
    {
        Name = Line;
        Value.Clear();
    }
    else
    {
        Name = clString(strLine.substr(0, sizeColon));
        Value = clString(strLine.substr(sizeColon + 1));
    }
    Name.Clean();
    Value.Clean();
}

void clStreamReaderHTTP::ParseContentRange(const clString &Value, clString &First, clString &Last, clString &Size)
{
    std::string strValue = Value.c_str();
    strValue.erase(0, std::min<size_t>(6, strValue.size()));
    size_t sizePos = 0;
    First = clString(NextToken(strValue, sizePos, "-/"));
    Last.Clear();
    if (!First.Equals("*"))
        Last = clString(NextToken(strValue, sizePos, "/"));
    Size = clString(NextToken(strValue, sizePos, " "));
}

// Runs for each request, since a redirect may have changed the URI, and Stop leaves pSocket null
// until this sets it again. The host is resolved anew each time.
void clStreamReaderHTTP::SetupURI()
{
    SplitURL(URI, bHTTPS, HostPort, Path);
    Addresses.clear();
    Addresses = clSocketAddrDetect::Get(HostPort, Host, uPort);
    pSocket = bHTTPS ? static_cast<clSocket *>(&SocketTLS) : &Socket;
}

void clStreamReaderHTTP::CloseSocket()
{
    // pSocket is null before the first SetupURI and after Stop.
    if (pSocket != nullptr)
        pSocket->Close();
}

// Connects, sends one request and reads the answer up to the empty line, leaving the body on the
// open socket. Returns the status, after following redirects. With bResume the position, the
// received count and the memory copy survive, so that the new body continues the old one.
uint32_t clStreamReaderHTTP::GetHead(const char *cpMethod, const char *cpHeaderName, const char *cpHeaderValue,
                                     uint64_t uOffset, bool bResume, unsigned uRedirects)
{
    SetupURI();
    bool bConnected = false;
    // The first address that connects wins. A clXSocket from one address is logged and the next is
    // tried; only when none connects does the request fail.
    for (const auto &pAddr : Addresses)
    {
        try
        {
            pSocket->Close();
            pSocket->Create(pAddr->GetFamily(), SOCK_STREAM, 0);
            if (pSocket->Connect(*pAddr, kConnectTimeoutMs))
            {
                bConnected = true;
                break;
            }
        }
        catch (const clXSocket &e)
        {
            Log.Add('#', (std::string("clStreamReaderHTTP::GetHead(): ") + e.what()).c_str());
        }
    }
    if (!bConnected)
        throw clXStreamReader("clStreamReaderHTTP::GetHead(): clSocket::Connect()");
    // The TLS session must stand before the request is sent, as the request goes through the same
    // socket.
    if (bHTTPS)
        SocketTLS.StartSession(Host, uPort, kHandshakeTimeoutMs);
    // The head is read under the idle time-out; the short step for the body is set only once the
    // head is complete.
    pSocket->SetRecvTimeout(uIdleTimeoutMs);

    // What the previous answer said is forgotten here, redirects included, so that a header absent
    // from this answer cannot leave an old value in force.
    bSizeKnown = false;
    bAcceptRanges = false;
    uSize = 0;
    ContentType.Clear();
    bChunked = false;
    uDiscard = 0;
    Chunks.Reset();
    if (!bResume)
    {
        uPos = 0;
        uReceived = 0;
        MemCopy.Free();
    }

    std::string strRequest = std::string(cpMethod) + " " + Path.c_str() + " HTTP/1.1\r\n";
    strRequest += std::string("Host: ") + Host.c_str();
    // The port is named only when it is not the scheme's default: 8080 is sent, 80 over HTTP is
    // not.
    if (uPort != (bHTTPS ? 443 : 80))
    {
        strRequest += ':';
        strRequest += std::to_string(uPort);
    }
    // With "Connection: close" the server ends the body by closing. A close that comes before
    // uSize bytes have arrived is how an interrupted transfer is recognised.
    strRequest += "\r\nConnection: close\r\nUser-Agent: CalderwynTarvanel/4\r\nAccept: */*\r\n";
    if (cpHeaderName != nullptr && cpHeaderValue != nullptr)
        strRequest += std::string(cpHeaderName) + ": " + cpHeaderValue + "\r\n";
    strRequest += "\r\n";
    if (bTrace)
        Log.Add(' ', (std::string(cpMethod) + " " + Path.c_str()).c_str());
    pSocket->SendLine(strRequest.c_str());

    clString Line, Reason;
    uint64_t uHeadBytes = 0;
    RecvHeadLine(Line, uHeadBytes);
    const uint32_t uStatus = ParseStatusLine(Line, Reason);
    if (bTrace)
        Log.Add(' ', (std::to_string(uStatus) + " " + Reason.c_str()).c_str());
    // These answers return with their headers unread and the size still 0; the caller decides what
    // the status means.
    if (uStatus < 200 || uStatus >= 400)
        return uStatus;

    // A 206 answer starts at the offset asked for; any other starts at 0.
    const uint64_t uBase = uStatus == 206 ? uOffset : 0;
    bool bDLNA = false;
    // Tells a size taken from Content-Length from one taken from Content-Range; only the former is
    // dropped for a chunked body.
    bool bLengthSize = false;
    Headers.clear();
    if (bTrace)
        Log.Add(' ', "Headers:");
    for (unsigned uLines = 0;; ++uLines)
    {
        RecvHeadLine(Line, uHeadBytes);
        if (Line.IsEmpty())
            break;
        // The empty line is tested first, so exactly kMaxHeaderLines header lines are still
        // accepted. The byte count includes the status line. Without these limits a server could
        // keep the loop running and the table growing.
        if (uLines == kMaxHeaderLines || uHeadBytes > kMaxHeaderBytes)
            throw clXStreamReader("clStreamReaderHTTP::GetHead(): too many header lines");
        clString Name, Value;
        ParseHeaderLine(Line, Name, Value);
        // A repeated header keeps its last value.
        Headers[Name] = Value;
        if (bTrace)
            Log.Add(' ', (std::string("\t") + Name.c_str() + ": '" + Value.c_str() + "'").c_str());
        if (Name.CaseCompare("Content-Type") == 0)
            ContentType = Value;
        else if (Name.CaseCompare("TransferMode.DLNA.ORG") == 0)
        {
            if (Value.CaseCompare("Streaming") == 0)
                bDLNA = true;
        }
        else if (Name.CaseCompare("Content-Range") == 0 && Value.BeginsWith("bytes"))
        {
            clString First, Last, SizeText;
            ParseContentRange(Value, First, Last, SizeText);
            if (bTrace)
                Log.Add(' ', (std::string("from=") + First.c_str() + " to=" + Last.c_str() + " size=" +
                              SizeText.c_str()).c_str());
            // "*" stands for an unknown total. It leaves uSize at 0, so that a Content-Length
            // further down can still supply one.
            if (SizeText.Equals("*"))
                uSize = 0;
            else if (!SizeText.IsEmpty())
                uSize = SizeText.ToUInt64();
            bLengthSize = false;
        }
        else if (Name.CaseCompare("Content-Length") == 0)
        {
            // The total of Content-Range wins in either order: coming first, it makes uSize
            // nonzero; coming later, it overwrites. Otherwise the length is added to the start
            // offset: a 206 answer from offset 1000 with length 500 gives 1500. A sum that would
            // overflow becomes UINT64_MAX.
            if (uSize == 0)
            {
                const uint64_t uLength = Value.ToUInt64();
                uSize = uLength > UINT64_MAX - uBase ? UINT64_MAX : uBase + uLength;
                bLengthSize = true;
            }
        }
        else if (Name.CaseCompare("Accept-Ranges") == 0)
        {
            if (Value.Equals("bytes"))
                bAcceptRanges = true;
        }
        else if (Name.CaseCompare("Location") == 0)
        {
            // A Location in a 2xx answer, such as 201, does not redirect.
            if (uStatus > 300)
            {
                if (bTrace)
                    Log.Add(' ', (std::string("redirect -> ") + Value.c_str()).c_str());
                if (uRedirects >= kMaxRedirects)
                    throw clXStreamReader("clStreamReaderHTTP::GetHead(): too many redirects");
                URI = Value;
                // The next exchange may use the other socket.
                CloseSocket();
                // A resumed transfer stays resumed at its new location.
                return GetHead(cpMethod, cpHeaderName, cpHeaderValue, uOffset, bResume, uRedirects + 1);
            }
        }
        else if (Name.CaseCompare("Transfer-Encoding") == 0)
        {
            // Lower case makes the search independent of spelling, and searching inside the value
            // also finds a list such as "gzip, chunked".
            clString Coding = Value;
            Coding.ToLower();
            if (Coding.FindString("chunked") >= 0)
                bChunked = true;
        }
    }
    // A chunked body's length is not the Content-Length.
    if (bChunked && bLengthSize)
        uSize = 0;
    if (bDLNA && uSize >= kDLNAUnknownSize)
    {
        uSize = 0;
        bSizeKnown = false;
        Log.Add(' ', "Source is unknown length DLNA Stream");
    }
    if (uSize > 0)
    {
        // A resumed transfer keeps its earlier choice about the memory copy, which already holds
        // the first part of the body.
        if (!bResume)
        {
            uReceived = 0;
            MemCopy.Free();
            bMemCopy = uSize <= kMemCopyLimit;
        }
        bSizeKnown = true;
    }
    else
    {
        // Without a total neither the memory copy nor freewheel delivery can work: both measure
        // against uSize.
        bMemCopy = false;
        bFreewheel = false;
    }
    pSocket->SetRecvTimeout(kWaitStepMs);
    return uStatus;
}

// Only a time-out is reworded here; other socket exceptions pass unchanged. The length is added to
// the running total that GetHead limits.
void clStreamReaderHTTP::RecvHeadLine(clString &Line, uint64_t &uHeadBytes)
{
    try
    {
        pSocket->RecvLine(Line);
    }
    catch (const clXSocketTimeout &)
    {
        throw clXStreamReader("clStreamReaderHTTP::GetHead(): timeout");
    }
    uHeadBytes += Line.GetLength();
}

void clStreamReaderHTTP::MakeRequest(uint64_t)
{
    // Ends a running thread and clears its data before GetHead reuses the socket and the counters.
    Stop();
    const uint32_t uStatus = GetHead("GET", nullptr, nullptr, 0, false);
    // The body is wanted from its first byte, so another success status, such as 206, is refused
    // too.
    if (uStatus != 200)
        throw clXStreamReader(std::string("clStreamReaderHTTP::MakeRequest(): ") + std::to_string(int32_t(uStatus)));
    bRequested = true;
    uPos = 0;
}

// Asks for the rest of the body: offset 1000 sends "Range: bytes=1000-". A 206 answer continues
// there; after a 200 answer RecvBody throws away the first 1000 body bytes. GetHead clears the
// size before it can fail, hence the saved values.
void clStreamReaderHTTP::RequestOffset(uint64_t uOffset)
{
    const uint64_t uKeptPos = uPos;
    const uint64_t uKeptSize = uSize;
    const bool bKeptSizeKnown = bSizeKnown;
    const std::string strRange = "bytes=" + std::to_string(uOffset) + "-";
    try
    {
        const uint32_t uStatus = GetHead("GET", "Range", strRange.c_str(), uOffset, true);
        if (uStatus != 200 && uStatus != 206)
            throw clXStreamReader(std::string("clStreamReaderHTTP::RequestOffset(): ") + std::to_string(uStatus) +
                                  " for range request");
        // A 200 answer sends the body from its first byte again.
        if (uStatus == 200)
            uDiscard = uOffset;
    }
    catch (...)
    {
        // The bytes received so far are still handed out at their size.
        uSize = uKeptSize;
        bSizeKnown = bKeptSizeKnown;
        throw;
    }
    uPos = uKeptPos;
}

bool clStreamReaderHTTP::HasHeader(const clString &Name)
{
    return Headers.find(Name) != Headers.end();
}

// The reference points into Headers, which the next successful request clears.
const clString &clStreamReaderHTTP::GetHeader(const clString &Name)
{
    const auto It = Headers.find(Name);
    if (It == Headers.end())
        throw clXStreamReader(std::string("clStreamReaderHTTP::GetHeader(): '") + Name.c_str() + "' not found");
    return It->second;
}

// The pointer belongs to ContentType, which the next request clears.
const char *clStreamReaderHTTP::GetContentType()
{
    return ContentType.c_str();
}

void clStreamReaderHTTP::Start(bool bDirectArg)
{
    clSafeMutex Guard(&Lock);
    Guard.Lock();
    try
    {
        StartNL(bDirectArg);
    }
    catch (const clException &e)
    {
        throw clXStreamReader(std::string("clStreamReaderHTTP::Start(): ") + e.what());
    }
}

// Expects Lock to be held. Each Read calls it, so it must do nothing once the request is sent and
// the thread runs. A body no larger than the ring is switched to freewheel, provided that the
// memory copy is in use.
void clStreamReaderHTTP::StartNL(bool bDirectArg)
{
    try
    {
        if (bDirectArg)
            bDirect = true;
        if (!bRequested)
        {
            MakeRequest(0);
            bEOF = false;
        }
        // In direct mode no thread is made, and Read receives from the socket itself.
        if (bDirect || bRunning)
            return;
        if (bSizeKnown)
        {
            if (clEnvironment::IsSet("TARVANEL_STREAM_FREEWHEEL") && uSize > 0)
                bFreewheel = clEnvironment::GetValue("TARVANEL_STREAM_FREEWHEEL").ToUInt() != 0;
            if (bFreewheel && uBufferSize == 0)
                SetBufferSize(0, 0);
        }
        // Freewheel delivery reads the memory copy.
        if (!bMemCopy)
            bFreewheel = false;
        else if (uSize > 0 && uSize <= uBufferSize)
            bFreewheel = true;
        // With neither a ring nor freewheel, reading stays on the caller's thread as in direct
        // mode.
        if (uBufferSize > 0 || bFreewheel)
        {
            Log.Add(' ', bFreewheel ? "Stream reader freewheel mode enabled" : "Stream reader freewheel mode disabled");
            // Execute leaves its loop as soon as the ring is inactive, so the ring is activated
            // before the thread is created.
            Buffer.SetActive(true);
            Create();
            bRunning = true;
        }
    }
    catch (const clException &e)
    {
        throw clXStreamReader(std::string("clStreamReaderHTTP::StartNL(): ") + e.what());
    }
}

// Has no effect in direct mode, and under freewheel changes only the chunk size, as the ring is
// not used there. The chunk is cut to the ring: size 0 with chunk 0x80000 gives 0x40000 for both.
void clStreamReaderHTTP::SetBufferSize(uint64_t uSizeArg, uint64_t uChunkSize)
{
    if (bDirect)
        return;
    clSafeMutex Guard(&BufferLock);
    Guard.Lock();
    uChunk = uChunkSize;
    if (bFreewheel)
        return;
    uBufferSize = uSizeArg != 0 ? uSizeArg : kDefaultRing;
    Buffer.SetSize(size_t(uBufferSize), size_t(64));
    uChunk = std::min(uChunk, uBufferSize);
    Log.Add(' ', (std::string("Stream buffer ") + std::to_string(uBufferSize) + "/" + std::to_string(uChunk)).c_str());
}

bool clStreamReaderHTTP::WaitReadable(uint32_t uMs, bool bWhileActive)
{
    // A closed socket counts as readable, so that the caller goes on to RecvBody and gets its 0
    // for the end.
    if (!pSocket->IsOpen())
        return true;
    if (!bWhileActive)
        return pSocket->WaitRead(uMs);
    // Short steps, so that Stop need not wait for the whole time.
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(uMs);
    for (;;)
    {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now());
        // A wait of 120 ms runs as steps of about 50, 50 and 20 ms and a last look with step 0.
        // False means that the time ran out or the ring went inactive; Execute tells these apart
        // with IsActive.
        const uint32_t uStep = uint32_t(std::clamp<int64_t>(Left.count(), 0, kWaitStepMs));
        if (pSocket->WaitRead(uStep))
            return true;
        if (uStep == 0 || !Buffer.IsActive())
            return false;
    }
}

// Returns the number of body bytes now at ucpBuffer, 0 at the end of the body or on a reset that
// can be resumed, kTimedOut after a wait without data, or the negative result of Recv.
int64_t clStreamReaderHTTP::RecvBody(uint8_t *ucpBuffer, uint64_t uCount, uint32_t uWaitMs, bool bWhileActive)
{
    for (bool bFirst = true;; bFirst = false)
    {
        if ((bChunked && Chunks.IsDone()) || !pSocket->IsOpen())
            return 0;
        // The callers have already waited once, so only repeated rounds wait here.
        if (!bFirst && !WaitReadable(uWaitMs, bWhileActive))
            return kTimedOut;
        int64_t iGot;
        try
        {
            iGot = pSocket->Recv(ucpBuffer, uCount, 0);
        }
        catch (const clXSocketTimeout &)
        {
            continue;
        }
        catch (const clXSocket &)
        {
            // A reset is mended like an early close.
            if (CanResume())
                return 0;
            throw;
        }
        if (iGot <= 0)
            return iGot;
        if (bChunked)
        {
            iGot = int64_t(Chunks.Decode(ucpBuffer, uint64_t(iGot)));
            // A receive may consist of chunk framing alone. Returning its 0 would look like the
            // end of the body.
            if (iGot == 0)
                continue;
        }
        // Comes after the chunk decoding because uDiscard counts body bytes. With 1000 to drop and
        // 1460 received, the last 460 move to the front and are returned.
        if (uDiscard > 0)
        {
            const uint64_t uDrop = std::min(uDiscard, uint64_t(iGot));
            uDiscard -= uDrop;
            iGot -= int64_t(uDrop);
            if (iGot == 0)
                continue;
            std::memmove(ucpBuffer, ucpBuffer + uDrop, size_t(iGot));
        }
        return iGot;
    }
}

// Expects BufferLock to be held. Bytes beyond the announced size are cut off, and with an unknown
// size nothing is counted; false means that uReceived did not change.
bool clStreamReaderHTTP::Store(const uint8_t *ucpData, uint64_t uCount)
{
    const uint64_t uTotal = uSize;
    const uint64_t uHave = uReceived;
    if (uTotal == 0 || uHave >= uTotal)
        return false;
    const uint64_t uTake = std::min(uTotal - uHave, uCount);
    if (bMemCopy)
    {
        const uint64_t uNeed = uHave + uTake;
        if (uint64_t(MemCopy.GetSize()) < uNeed)
        {
            // Doubling keeps the number of copies low. If 1100000 bytes are needed and the copy
            // has 1048576, it would grow to 2097152, but a total of 1500000 limits it to that.
            const uint64_t uGrown = std::max({uNeed, uint64_t(MemCopy.GetSize()) * 2, kMemCopyStep});
            MemCopy.Resize(int64_t(std::min({uGrown, uTotal, kMemCopyLimit})));
        }
        std::memcpy(static_cast<uint8_t *>(MemCopy.GetPtr()) + uHave, ucpData, size_t(uTake));
    }
    // Raised after the copy, so that uReceived never counts bytes that are not yet in memory.
    uReceived = uHave + uTake;
    return true;
}

bool clStreamReaderHTTP::CanResume()
{
    // With an unknown size uSize is 0 and the answer is false, so a close then counts as the
    // regular end.
    return uReceived < uSize && bAcceptRanges;
}

// uEmptyResumes counts resumes in a row that brought no data; callers set it back to 0 when bytes
// arrive, so a long body may be resumed many times. False tells the caller to treat the end or the
// error as final.
bool clStreamReaderHTTP::Resume(unsigned &uEmptyResumes, const char *cpPrefix)
{
    if (!CanResume())
        return false;
    if (++uEmptyResumes > kMaxEmptyResumes)
        throw clXStreamReader(std::string(cpPrefix) + "too many resumes");
    Log.Add('?', (std::string("Stream of size ") + std::to_string(uSize.load()) + " terminated at " +
                  std::to_string(uReceived.load()) + " - retrying with offset").c_str());
    RequestOffset(uReceived);
    return true;
}

// The text is stored before the flag, because Read tests the flag first and then uses the text.
void clStreamReaderHTTP::Fail(const std::string &strText)
{
    strFailure = strText;
    bFailed = true;
}

void clStreamReaderHTTP::ThrowFailure()
{
    throw clXStreamReader(strFailure);
}

// The body of the receiving thread: it waits, receives, stores and pushes until the ring goes
// inactive or the body ends. No exception leaves it; a failure is kept for Read to throw.
uint32_t clStreamReaderHTTP::Execute(void *)
{
    try
    {
        clAlloc Chunk;
        Chunk.SetSize(int64_t(Buffer.GetSize()));
        unsigned uEmptyResumes = 0;
        while (Buffer.IsActive())
        {
            if (!WaitReadable(uIdleTimeoutMs, true))
            {
                if (!Buffer.IsActive())
                    break;
                throw clXStreamReader("read timeout");
            }
            clSafeMutex Guard(&BufferLock);
            Guard.Lock();
            const uint64_t uFree = Buffer.GetSize() - Buffer.GetCount();
            // A ring of 0x40000 holding 0x10000 bytes asks for 0x30000. A full ring still receives
            // one chunk, which then waits in Chunk for room.
            uint64_t uWant = uFree > 0 ? std::min(uFree, kMaxRecv) : (uChunk != 0 ? uChunk : kDefaultRing);
            if (uint64_t(Chunk.GetSize()) < uWant)
                Chunk.SetSize(int64_t(uWant));
            auto *ucpChunk = static_cast<uint8_t *>(Chunk.GetPtr());
            const int64_t iGot = RecvBody(ucpChunk, uWant, uIdleTimeoutMs, true);
            if (iGot == kTimedOut)
            {
                // An inactive ring means that Stop cut the wait short, which is no error.
                if (!Buffer.IsActive())
                    break;
                throw clXStreamReader("read timeout");
            }
            if (iGot <= 0)
            {
                if (Resume(uEmptyResumes, ""))
                    continue;
                // Marks the end for both kinds of reader: one at the ring takes what is left, and
                // a freewheel reader is woken to look again.
                Buffer.SetActive(false);
                DataCond.Broadcast();
                if (iGot == 0)
                    break;
                throw clXStreamReader("read error");
            }
            uEmptyResumes = 0;
            if (Store(ucpChunk, uint64_t(iGot)))
                DataCond.Broadcast();
            // Pushing may wait for the reader to make room, so BufferLock is given up first.
            Guard.Unlock();
            // As room appears, so that a reader never waits for more than
            // the ring can hold beside the chunk.
            for (uint64_t uDone = 0; uDone < uint64_t(iGot) && Buffer.IsActive() && !bFreewheel;)
                uDone += Buffer.PushUpTo(ucpChunk + uDone, size_t(uint64_t(iGot) - uDone), kPushTimeoutMs);
        }
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clStreamReaderHTTP::Execute(): ") + e.what()).c_str());
        // BufferLock was released when the exception left the loop, so EndWithFailure can take it
        // again.
        EndWithFailure(e.what());
    }
    catch (...)
    {
        Log.Add('#', "clStreamReaderHTTP::Execute(): unknown exception");
        EndWithFailure("unknown exception");
    }
    return 0;
}

void clStreamReaderHTTP::EndWithFailure(const char *cpCause)
{
    // What the ring and the memory copy hold is handed out before the error.
    Fail(std::string("clStreamReaderHTTP::Read(): ") + cpCause);
    Buffer.SetActive(false);
    // A freewheel reader holds this lock from its test of the ring until it waits. Taking it here
    // keeps the broadcast from falling between the two and being lost.
    clSafeMutex Guard(&BufferLock);
    Guard.Lock();
    DataCond.Broadcast();
}

uint64_t clStreamReaderHTTP::Read(void *vpBuffer, uint64_t uCount)
{
    clSafeMutex Guard(&Lock);
    Guard.Lock();
    StartNL(false);
    auto *ucpOut = static_cast<uint8_t *>(vpBuffer);
    // With a thread still marked as running, the bytes it left behind are handed out first; the
    // branches below throw later.
    if (bFailed && !bRunning)
        ThrowFailure();

    if (bRunning && bFreewheel)
    {
        // The size is read under the buffer lock: a resume request clears it
        // until the new answer's headers are in.
        clSafeMutex BufferGuard(&BufferLock);
        BufferGuard.Lock();
        const uint64_t uCur = uPos;
        // The request is cut at the end of the body: at position 900 of 1000, a count of 200 needs
        // the data up to 1000.
        uint64_t uNeed = std::min<uint64_t>(uSize, uCur + uCount);
        while (Buffer.IsActive() && uReceived < uNeed)
            if (!DataCond.Wait(BufferLock, uIdleTimeoutMs) && Buffer.IsActive() && uReceived < uNeed)
                throw clXStreamReader("clStreamReaderHTTP::Read(): timeout");
        // The thread may have ended early, so only what really arrived is handed out.
        uNeed = std::min<uint64_t>(uNeed, uReceived);
        if (uCur == uNeed)
        {
            if (bFailed && uCount > 0 && uCur < uSize)
                ThrowFailure();
            return 0;
        }
        // Possible after a seek past the point where the transfer ended.
        if (uCur > uNeed)
            throw clXStreamReader("clStreamReaderHTTP::Read(): uCurPos > uNeedSize");
        std::memcpy(ucpOut, static_cast<const uint8_t *>(MemCopy.GetPtr()) + uCur, size_t(uNeed - uCur));
        uPos = uNeed;
        if (uNeed >= uSize)
            bEOF = true;
        return uNeed - uCur;
    }

    if (bRunning)
    {
        // The wait at the ring runs without Lock, so that Seek and Skip on another thread are not
        // held up by it.
        Guard.Unlock();
        uint64_t uGot = Buffer.PullUpTo(ucpOut, size_t(uCount), uFirstByteTimeoutMs);
        // A wait that ran out as the thread failed: the ring, inactive from
        // the failure on, still hands out what it holds.
        if (uGot < uCount && bFailed)
            uGot += Buffer.PullUpTo(ucpOut + uGot, size_t(uCount - uGot), uFirstByteTimeoutMs);
        uPos += uGot;
        if (uGot < uCount && bFailed)
        {
            if (uGot == 0)
                ThrowFailure();
            return uGot;
        }
        if (uGot < uCount)
            bEOF = true;
        return uGot;
    }

    // Without a thread this call does the receiving, and keeps BufferLock because Store and Resume
    // change the shared counters.
    clSafeMutex BufferGuard(&BufferLock);
    BufferGuard.Lock();
    uint64_t uTotal = 0;
    uint64_t uLeft = uCount;
    // After a seek back: the bytes already received come from memory.
    if (bMemCopy && uPos < uReceived)
    {
        const uint64_t uTake = std::min<uint64_t>(uLeft, uReceived - uPos);
        std::memcpy(ucpOut, static_cast<const uint8_t *>(MemCopy.GetPtr()) + uPos, size_t(uTake));
        uPos += uTake;
        uTotal += uTake;
        uLeft -= uTake;
        if (uLeft == 0)
            return uTotal;
    }
    if (!WaitReadable(uFirstByteTimeoutMs))
        throw clXStreamReader("clStreamReaderHTTP::Read(): read timeout");
    uint8_t ucScratch[65536];
    unsigned uRecvs = 0;
    unsigned uEmptyResumes = 0;
    while (uLeft > 0)
    {
        // After a seek forward: receive up to the position into memory only.
        const bool bCatchUp = bMemCopy && uPos > uReceived;
        uint8_t *ucpDst = bCatchUp ? ucScratch : ucpOut + uTotal;
        // With 100000 bytes received and the position at 200000, full receives bring 65536 and
        // then 34464 bytes into the scratch buffer, and after that the caller's buffer is filled.
        const uint64_t uWant = bCatchUp ? std::min<uint64_t>(sizeof(ucScratch), uPos - uReceived) : uLeft;
        if (!WaitReadable(uNextByteTimeoutMs))
            throw clXStreamReader("clStreamReaderHTTP::Read(): read timeout 2");
        // Only logs after 60 receives in one call; reading goes on.
        if (uRecvs == 60)
            Log.Add('?', "clStreamReaderHTTP::Read(): WARNING! busyloop on receive");
        const int64_t iGot = RecvBody(ucpDst, uWant, uNextByteTimeoutMs, false);
        if (iGot == kTimedOut)
            throw clXStreamReader("clStreamReaderHTTP::Read(): read timeout 2");
        if (iGot <= 0)
        {
            bool bResumed;
            try
            {
                bResumed = Resume(uEmptyResumes, "clStreamReaderHTTP::Read(): ");
            }
            catch (const clException &e)
            {
                if (uTotal == 0)
                    throw;
                // This call's bytes first; the next Read reports the failure.
                Fail(e.what());
                return uTotal;
            }
            if (bResumed)
                continue;
            if (iGot == 0)
                break;
            throw clXStreamReader("clStreamReaderHTTP::Read(): read error");
        }
        ++uRecvs;
        uEmptyResumes = 0;
        Store(ucpDst, uint64_t(iGot));
        // Bytes before the position are stored, but count neither as read nor towards uCount.
        if (bCatchUp)
            continue;
        uPos += uint64_t(iGot);
        uTotal += uint64_t(iGot);
        uLeft -= uint64_t(iGot);
    }
    if (uTotal < uCount)
        bEOF = true;
    return uTotal;
}

// Moves only the position and sends no request. Freewheel is switched on because the ring delivers
// strictly in order, while the memory copy can be read at any offset. An offset equal to the size
// is refused.
void clStreamReaderHTTP::Seek(uint64_t uOffset)
{
    if (!bSizeKnown || !bMemCopy)
        throw clXStreamReader("clStreamReaderHTTP::Seek(): not seekable!");
    clSafeMutex Guard(&Lock);
    Guard.Lock();
    Buffer.Reset();
    if (uOffset >= uSize)
        throw clXStreamReader("clStreamReaderHTTP::Seek(): uOffset >= uSize");
    bFreewheel = true;
    uPos = uOffset;
}

void clStreamReaderHTTP::Skip(uint64_t uCount)
{
    if (!bSizeKnown || !bMemCopy)
        throw clXStreamReader("clStreamReaderHTTP::Skip(): not seekable!");
    clSafeMutex Guard(&Lock);
    Guard.Lock();
    // Compares with the remaining length instead of adding, so a huge uCount cannot overflow. At
    // position 900 of 1000, 99 is accepted and 100 refused.
    if (uCount >= uSize - std::min<uint64_t>(uPos, uSize))
        throw clXStreamReader("clStreamReaderHTTP::Skip(): uNewPos >= uSize");
    bFreewheel = true;
    uPos += uCount;
}

uint64_t clStreamReaderHTTP::Tell()
{
    return uPos;
}

uint64_t clStreamReaderHTTP::GetSize()
{
    return uSize;
}

bool clStreamReaderHTTP::IsEOF()
{
    // With an unknown size only a short Read reveals the end; otherwise the position decides.
    if (uSize == 0)
        return bEOF;
    return uPos >= uSize;
}

bool clStreamReaderHTTP::IsRemote()
{
    return true;
}

bool clStreamReaderHTTP::IsSeekable()
{
    return bSizeKnown && bMemCopy;
}

// Returns the reader to its state before the request. The ring is deactivated first, then the
// thread is awaited, and only then is the socket closed, since the thread uses it to the last.
void clStreamReaderHTTP::Stop()
{
    if (bRunning)
    {
        Buffer.SetActive(false);
        Wait();
        bRunning = false;
    }
    bFailed = false;
    strFailure.clear();
    if (pSocket != nullptr)
    {
        clSocket *pClosing = pSocket;
        // Cleared before Close, so that a throwing Close does not leave pSocket set.
        pSocket = nullptr;
        pClosing->Close();
    }
    // Makes the next Start or Read send a new request from the first byte.
    bRequested = false;
    Buffer.Reset();
    uReceived = 0;
    MemCopy.Free();
    uPos = 0;
    uSize = 0;
}
