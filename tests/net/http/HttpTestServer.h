// A scripted HTTP server on 127.0.0.1 for the stream reader's tests: plain
// TCP or TLS with the test PKI's "localhost" certificate. It serves one
// connection at a time, records each request head and hands it to the
// test's script, which writes the answer. Every wait is bounded, and the
// destructor ends a script that holds a connection open.
#pragma once

#include "system/clLogFile.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/tls/TlsTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// One accepted connection as the script sees it.
class HttpConn
{
public:
    virtual ~HttpConn() = default;
    // The request head up to its empty line; false when none came in time.
    virtual bool RecvHead(std::string &strHead) = 0;
    // Sends bytes; a peer that has gone away is no error.
    virtual void Send(const std::string &strBytes) = 0;
    // Sends bytes and ends the stream (TLS: the close notify) in one send(),
    // so the client finds the end together with the bytes.
    virtual void SendAndClose(const std::string &strBytes) = 0;
    // Sends bytes, over TLS stopping half-way through the last record.
    virtual void SendCut(const std::string &strBytes) = 0;
    // Ends the connection with a reset.
    virtual void Reset() = 0;
    // Waits until the client closes its end, at most iMs milliseconds.
    virtual bool WaitPeerClose(int iMs) = 0;
    // Waits iMs milliseconds, less when the server shuts down.
    void Hold(int iMs)
    {
        std::unique_lock<std::mutex> Guard(*pMutex);
        pCond->wait_for(Guard, std::chrono::milliseconds(iMs), [this] { return pStop->load(); });
    }

    std::atomic<bool> *pStop = nullptr;
    std::mutex *pMutex = nullptr;
    std::condition_variable *pCond = nullptr;
};

// True once the peer of iFD has closed (what it sent is dropped).
inline bool WaitEnd(int iFD, int iMs)
{
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMs);
    for (;;)
    {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now());
        if (Left.count() <= 0 || !Readable(iFD, int(Left.count())))
            return false;
        char cBuffer[4096];
        if (::recv(iFD, cBuffer, sizeof(cBuffer), 0) <= 0)
            return true;
    }
}

class PlainConn : public HttpConn
{
public:
    explicit PlainConn(int iFD) : iFD(iFD) {}
    ~PlainConn() override
    {
        if (iFD >= 0)
            ::close(iFD);
    }
    bool RecvHead(std::string &strHead) override
    {
        while (strPending.find("\r\n\r\n") == std::string::npos)
        {
            if (!Readable(iFD, 5000))
                return false;
            char cBuffer[4096];
            const ssize_t iGot = ::recv(iFD, cBuffer, sizeof(cBuffer), 0);
            if (iGot <= 0)
                return false;
            strPending.append(cBuffer, size_t(iGot));
        }
        const size_t sizeEnd = strPending.find("\r\n\r\n") + 4;
        strHead = strPending.substr(0, sizeEnd);
        strPending.erase(0, sizeEnd);
        return true;
    }
    void Send(const std::string &strBytes) override
    {
        for (size_t sizeDone = 0; sizeDone < strBytes.size();)
        {
            const ssize_t iSent = ::send(iFD, strBytes.data() + sizeDone, strBytes.size() - sizeDone, MSG_NOSIGNAL);
            if (iSent <= 0)
                return;
            sizeDone += size_t(iSent);
        }
    }
    void SendAndClose(const std::string &strBytes) override
    {
        Send(strBytes);
        ::shutdown(iFD, SHUT_WR);
    }
    void SendCut(const std::string &strBytes) override { Send(strBytes); }
    void Reset() override
    {
        const linger Linger{1, 0};
        ::setsockopt(iFD, SOL_SOCKET, SO_LINGER, &Linger, sizeof(Linger));
        ::close(iFD);
        iFD = -1;
    }
    bool WaitPeerClose(int iMs) override { return WaitEnd(iFD, iMs); }

private:
    int iFD;
    std::string strPending;
};

class TlsConn : public HttpConn
{
public:
    explicit TlsConn(int iFD) : Peer(iFD) {}
    ~TlsConn() override
    {
        if (Peer.Server.is_active())
            Peer.Server.close();
    }
    bool Handshake() { return Peer.Handshake(); }
    bool RecvHead(std::string &strHead) override
    {
        if (!Peer.PumpUntil([this] { return Peer.strReceived.find("\r\n\r\n") != std::string::npos; }))
            return false;
        const size_t sizeEnd = Peer.strReceived.find("\r\n\r\n") + 4;
        strHead = Peer.strReceived.substr(0, sizeEnd);
        Peer.strReceived.erase(0, sizeEnd);
        return true;
    }
    void Send(const std::string &strBytes) override
    {
        if (!Peer.Server.is_active())
            return;
        for (size_t sizeDone = 0; sizeDone < strBytes.size(); sizeDone += 16384)
            Peer.Server.send(reinterpret_cast<const uint8_t *>(strBytes.data()) + sizeDone,
                             std::min<size_t>(16384, strBytes.size() - sizeDone));
    }
    void SendAndClose(const std::string &strBytes) override
    {
        if (!Peer.Server.is_active())
            return;
        Peer.Hold();
        Send(strBytes);
        Peer.Server.close();
        Peer.Flush();
    }
    void SendCut(const std::string &strBytes) override
    {
        Peer.Hold();
        Send(strBytes);
        // Every record whole but the last, of which half.
        const std::string &strRecords = Peer.strHeld;
        size_t sizeLast = 0;
        for (size_t sizeAt = 0; sizeAt + 5 <= strRecords.size();)
        {
            sizeLast = sizeAt;
            sizeAt += 5 + ((uint8_t(strRecords[sizeAt + 3]) << 8) | uint8_t(strRecords[sizeAt + 4]));
        }
        const size_t sizeCut = sizeLast + (strRecords.size() - sizeLast) / 2;
        ::send(Peer.iFD, strRecords.data(), sizeCut, MSG_NOSIGNAL);
        Peer.strHeld.clear();
        Peer.bHolding = false;
    }
    void Reset() override { Peer.Reset(); }
    bool WaitPeerClose(int iMs) override { return WaitEnd(Peer.iFD, iMs); }

private:
    BotanServerPeer Peer;
};

class HttpTestServer
{
public:
    // Receives the connection, its request head and the request's number
    // (0 for the first).
    using Script = std::function<void(HttpConn &, const std::string &, size_t)>;

    explicit HttpTestServer(Script fnScript, bool bTLS = false) :
        fnScript(std::move(fnScript)), bTLS(bTLS), Thread([this] { Run(); })
    {
    }
    ~HttpTestServer()
    {
        {
            std::lock_guard<std::mutex> Guard(Mutex);
            bStop = true;
        }
        Cond.notify_all();
        Thread.join();
    }
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    uint16_t Port() const { return Listener.Port(); }
    // "http://127.0.0.1:port" or "https://localhost:port", then strPath.
    std::string URL(const std::string &strPath) const
    {
        return (bTLS ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(Port()) + strPath;
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> Guard(Mutex);
        return RequestList;
    }

private:
    void Run()
    {
        while (!bStop.load())
        {
            if (!Readable(Listener.Descriptor(), 20))
                continue;
            std::unique_ptr<HttpConn> spConn;
            if (bTLS)
            {
                auto spTls = std::make_unique<TlsConn>(Listener.Accept());
                if (!spTls->Handshake())
                    continue;
                spConn = std::move(spTls);
            }
            else
                spConn = std::make_unique<PlainConn>(Listener.Accept());
            spConn->pStop = &bStop;
            spConn->pMutex = &Mutex;
            spConn->pCond = &Cond;
            std::string strHead;
            if (!spConn->RecvHead(strHead))
                continue;
            size_t sizeIndex;
            {
                std::lock_guard<std::mutex> Guard(Mutex);
                sizeIndex = RequestList.size();
                RequestList.push_back(strHead);
            }
            fnScript(*spConn, strHead, sizeIndex);
        }
    }

    Script fnScript;
    bool bTLS;
    LoopbackListener Listener;
    std::atomic<bool> bStop{false};
    std::mutex Mutex;
    std::condition_variable Cond;
    std::vector<std::string> RequestList;
    std::thread Thread;
};

// The method of a request head.
inline std::string MethodOf(const std::string &strHead)
{
    return strHead.substr(0, strHead.find(' '));
}

// The start of "Range: bytes=N-" in a request head, -1 when absent.
inline long long RangeOf(const std::string &strHead)
{
    const size_t sizeAt = strHead.find("\r\nRange: bytes=");
    return sizeAt == std::string::npos ? -1 : std::stoll(strHead.substr(sizeAt + 15));
}

// A response head: status line, the given header lines (each ending in
// CR LF) and the empty line.
inline std::string Head(int iStatus, const std::string &strHeaders)
{
    return "HTTP/1.1 " + std::to_string(iStatus) + " X\r\n" + strHeaders + "\r\n";
}

// strBody in the chunked coding, chunks of 1 to 5000 bytes, some size lines
// with extensions, a trailer at the end.
inline std::string Chunked(const std::string &strBody, unsigned uSeed)
{
    std::mt19937 Random(uSeed);
    std::string strOut;
    char cSize[32];
    for (size_t sizePos = 0; sizePos < strBody.size();)
    {
        const size_t sizeChunk = std::min<size_t>(strBody.size() - sizePos, 1 + Random() % 5000);
        snprintf(cSize, sizeof(cSize), Random() % 4 == 0 ? "%zX;x=y\r\n" : "%zx\r\n", sizeChunk);
        strOut += cSize;
        strOut += strBody.substr(sizePos, sizeChunk) + "\r\n";
        sizePos += sizeChunk;
    }
    return strOut + "0\r\nX-Trailer: 1\r\n\r\n";
}

// Random bytes, the same for the same seed.
inline std::string RandomBytes(size_t sizeCount, unsigned uSeed)
{
    std::mt19937 Random(uSeed);
    std::string strBytes(sizeCount, '\0');
    for (auto &c : strBytes)
        c = char(Random());
    return strBytes;
}

// Log lines written while it lives.
class LogLines
{
public:
    LogLines()
    {
        Log.pHookContext.store(this);
        clLogFile::pHookFunc.store(&LogLines::Hook);
    }
    ~LogLines()
    {
        clLogFile::pHookFunc.store(nullptr);
        Log.pHookContext.store(nullptr);
    }
    bool Has(const std::string &strLine)
    {
        std::lock_guard<std::mutex> Guard(Mutex);
        return std::find(Lines.begin(), Lines.end(), strLine) != Lines.end();
    }
    bool HasPrefix(const std::string &strStart)
    {
        std::lock_guard<std::mutex> Guard(Mutex);
        return std::any_of(Lines.begin(), Lines.end(),
                           [&](const std::string &strLine) { return strLine.compare(0, strStart.size(), strStart) == 0; });
    }

private:
    static void Hook(void *pContext, char cLevel, const char *cpText, const char *)
    {
        auto *pThis = static_cast<LogLines *>(pContext);
        std::lock_guard<std::mutex> Guard(pThis->Mutex);
        pThis->Lines.push_back(std::string(1, cLevel) + cpText);
    }
    std::mutex Mutex;
    std::vector<std::string> Lines;
};
