// clNetEngine: the back-end that plays to, or records from, an Ondrel adapter
// on the local network. It keeps no queue: a control connection and a sender
// thread of its own move the stream. It holds the object, its lifecycle, the
// rate list made from the adapter's formats and the choice of one format, the
// adapter handshake, the control connection (one-line XML requests, each
// answered by one reply line), the stream's start and stop and the sample
// transfer: "data" requests, stream frames handed to the sender thread, DoP
// packing and the input requests. Samples travel little-endian, as the host
// holds them.
//
// Discovery sends one datagram to two IPv4 and two IPv6 multicast groups,
// records every adapter that answers by its name and asks each one for its
// devices; SetName renames one adapter over a connection of its own.
//
// The handshake key is the setting "handshake_key" of the back-end's element
// (64 hex digits), read from the element given to Initialize, else the
// constructor's; it is never logged.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "core/clAlloc.h"
#include "core/clMutex.h"
#include "net/clSocket.h"
#include "net/clSocketAddr.h"
#include "net/clWin32Socket.h"
#include "ondrel/crypto/Anubis.h"
#include "ondrel/crypto/Cprng.h"
#include "ondrel/crypto/Whirlpool.h"
#include "system/clSemaphore.h"
#include "system/clThread.h"
#include "system/clXmlElement.h"
#include "output/clAudioEngine.h"

class clNetEngine : public clAudioEngine, public clThread
{
public:
    // Both create the cipher (keyed when the constructor's element holds a
    // valid key), the hash and the seeded random generator; a seeding failure
    // throws std::runtime_error "clNetEngine::Init()" and frees what was
    // built. A record that cannot be created stays null.
    clNetEngine();
    explicit clNetEngine(const clXmlElement *pSettingsElement);
    // Uninitialize, its failures logged; never throws.
    ~clNetEngine() override;

    // The base Initialize, the name by direction, the key, three fresh
    // semaphores, then the sender thread. Refused with clThread's "already
    // running!" while the thread runs, before anything changes.
    void Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs, uint32_t uDir,
                    const clXmlElement *pSettingsElement) override;
    // Joins the sender thread, stops the stream and closes the socket, then
    // the base Uninitialize; a failure throws clXNetEngine
    // "clNetEngine::Uninitialize(): ..." and skips the base step.
    void Uninitialize() override;
    // true while not connected; else by the adapter's format list.
    bool SupportsPCM() override;
    bool SupportsSDM() override;
    // BuildRateList with the request; the SDM flag in force.
    bool SetSDM(bool bEnable) override;
    // 0 is ignored.
    void SetSampleRate(uint32_t uStreamRate) override;
    // Only stored: the adapter is told the buffer time at start.
    void SetBufferTime(double dSeconds) override;

    // The rate list for the mode from the adapter's formats, as stream
    // rates (DoP rates 16 times, dual wire doubled); the SDM flag in force.
    // Caller holds the mutex.
    bool BuildRateList(bool bRequestSDM);
    // Opens a stream: stops a running one first, picks the adapter format
    // for the mode, sends "start", applies the reply's rate, channels and
    // bits, sizes the socket buffers by the adapter period and lets one frame
    // be handed over. No fitting format: logged, the back-end stays stopped.
    // Failures disconnect and throw clXNetEngine "clNetEngine::Start(): ...".
    void Start() override;
    // Closes a running stream: waits for the frame in flight, sends the
    // end-of-stream frame (stream mode) and "stop", empties both hand-over
    // semaphores. Nothing runs: returns at once. Failures disconnect and
    // throw clXNetEngine "clNetEngine::Stop(): ...".
    void Stop() override;
    // Lays the block out for the adapter (dual wire: even frames on a
    // channel's first wire, odd on its second, a last odd frame dropped),
    // starts the stream when none runs and sends it as a "data" request or a
    // stream frame; counts the prefill allowance down. Failures are logged
    // and give false.
    bool PushPCM(const int32_t *ipSamples, uint64_t uFrames, bool &bPrefill) override;
    // The 1-bit block (uBytes per channel; below 4 taken untouched) as stream
    // frames when the adapter takes them, else packed into DoP words for a
    // "data" request; cut to a multiple of 2 (dual wire 4). Neither transport:
    // false and logged. Failures are logged and give false.
    bool PushSDM(const unsigned char *ucpData, uint64_t uBytes, bool &bPrefill) override;
    // One input request for uFrames x channels samples (bytes for 1-bit) and
    // its reply: the samples into the destination, the status word kept for
    // TakeStatusWord. Never starts the stream. Failures are logged and give
    // false.
    bool PullPCM(int32_t *ipDst, uint64_t uFrames) override;
    bool PullSDM(unsigned char *ucpDst, uint64_t uBytes) override;

    // Disco with the direction; the count is dropped.
    void DeviceLookup(uint32_t uDir, uint32_t uReserved = 0) override;
    // Finds the adapters (IPv4, then IPv6 while bIPv6 holds: a socket
    // failure there is logged and clears bIPv6), asks each for its devices of
    // the direction (1 input, else output) and fills mapAdapters, vecDevices
    // and mapDevices afresh. Returns the adapters that listed their
    // devices. Other failures throw clXNetEngine "clNetEngine::Disco(): ...".
    virtual int32_t Disco(int32_t iDirection);
    // Asks the adapter at spAdapter to take strNewName over a connection of
    // its own. 1 when it did; 0 on any failure, logged at '!'. Never throws.
    virtual int32_t SetName(std::shared_ptr<clSocketAddr> spAdapter, const clString &strNewName);

    // The version the discovery request announces.
    static constexpr const char *kDiscoveryVersion = "4.22.2";
    static constexpr uint16_t kDiscoveryPort = 43210;
    // The wait for the next discovery reply, the longest a reply loop runs
    // and the connect time-out of the device query, in milliseconds.
    static constexpr uint32_t kReplyWaitMs = 1000;
    static constexpr uint32_t kReplyLoopMs = 10000;
    static constexpr uint32_t kQueryConnectMs = 1000;

    // The dual-wire layout of uFrames frames of uChannelCount channels: uFrames
    // / 2 wire frames of 2 x uChannelCount samples. Returns the sample count.
    static uint64_t LayOutDualWire(int32_t *ipDst, const int32_t *ipSrc, uint64_t uFrames, uint32_t uChannelCount);
    // DoP words of uBytes 1-bit bytes per channel (cut to whole DoP frames:
    // 2 bytes, dual wire 4), the marker state running on from *puMarker
    // (0 or 1, flipped per frame). Returns the word count.
    static uint64_t PackDoP(int32_t *ipDst, const unsigned char *ucpSrc, uint64_t uBytes, uint32_t uChannelCount,
                            bool bDualWireLayout, uint32_t *puMarker);

    // The adapter's first format that fits: for PCM the container of uBits
    // exactly, else at least uBits (0: the device bits, 1 for SDM). false
    // leaves Out as it was.
    bool SelectFormat(clFormat &Out, bool bFormatSDM, uint32_t uFormatRate, uint32_t uFormatChannels,
                      uint32_t uFormatBits);

    // Whether the handshake has a valid key to work with.
    bool HasHandshakeKey() const { return bHandshakeKey; }

    // The waits of the control connection (connect, writable, readable) and
    // of the adapter's challenge, in milliseconds.
    static constexpr uint32_t kControlWaitMs = 10000;
    static constexpr uint32_t kChallengeWaitMs = 10000;
    // Polls for a running stream (100 of them) and the wait for a frame
    // hand-over or an input reply, in milliseconds.
    static constexpr uint32_t kReadyPollMs = 100;
    static constexpr uint32_t kFrameWaitMs = 10000;

protected:
    // The sender thread, from Initialize to Uninitialize: while disconnected
    // it discovers (at once, then after every five passes of 200 ms) and
    // connects when adapters answered, a failed discovery logged and tried
    // again; while idle it sends a keepalive every five passes; while
    // streaming it sends each frame handed over, a send that fails or does
    // not finish within uControlWaitMs disconnecting.
    // Any other exception ends it, logged at '#'. Returns 0.
    uint32_t Execute(void *vpParam) override;
    // Keys the cipher from the settings' key; false when it is missing or malformed.
    bool LoadHandshakeKey();
    // The rate list holds stream rates: a rate is looked up as it is.
    uint32_t ListedRate(uint32_t uStreamRate) const override;

    // Answers the adapter's 16-byte challenge on a freshly connected socket
    // with 16 random bytes and the Whirlpool digest of them and the
    // enciphered challenge. false, with nothing sent, without the key or a
    // record, when no challenge comes within uChallengeWaitMs, when the first
    // receive brings fewer than 16 bytes or the check byte is wrong; false
    // also on a short send. Socket errors throw clXSocket. Runs on one
    // object never overlap.
    bool Handshake(clSocket &Sock);
    // Sends the request as one line (declaration and compact element).
    // Throws clXNetEngine "clNetEngine::SendRequest(): " and
    // "clSocket::WaitWrite()", "clSocket::SendLine()" or the socket's text.
    void SendRequest(clSocket &Sock, const clXmlElement &Request);
    // Replaces Reply with the next reply line, which must come whole within
    // uControlWaitMs. Throws clXNetEngine "clNetEngine::RecvResponse(): " and
    // "clSocket::WaitRead()", "clSocket::PeekRecvLine()" or the socket's or
    // XML layer's text. A line read that throws (one over the socket's limit
    // or not ended in time, say) also closes Sock, which it leaves out of
    // step.
    void RecvResponse(clSocket &Sock, clXmlElement &Reply);
    // The reply's first "operation" child when its "result" is above 0.
    // Throws clXNetEngine cpType ": " and "error" (else the result text) for
    // a failure, the XML or text layer's exception for a malformed reply.
    static clXmlElement &CheckReply(clXmlElement &Reply, const char *cpType);
    // Checks the "start" reply and applies its "rate" (times 16 for DoP),
    // "channels" and "bits", each when present. Throws as CheckReply, or the
    // text layer's exception for a malformed number.
    void ApplyStartReply(clXmlElement &Reply, bool bDoP);
    // Takes the "getformats" reply's operation: for input its
    // "initial_format", then every "format" into vecFormats with the stream
    // kinds and uDeviceBits, each logged. A missing or malformed attribute throws
    // the XML or text layer's exception. Caller holds the mutex.
    void ReadFormats(clXmlElement &Operation);
    // Disconnects, then opens the control connection to the adapter of the
    // device path (or the "address" and "device" settings), proves itself,
    // sends "initialize" and "getformats" and reads the formats; posts the
    // initialisation semaphore. Every failure is logged; false then.
    bool Connect();
    // Stops the base queue, clears the stream and connection flags and
    // closes the socket; a failing close throws.
    void Disconnect();
    // One "keepalive" request and its reply while connected and idle; a
    // failure is logged and disconnects. Never throws for it.
    void Keepalive(clSocket &Sock);
    // One "data" request line and the N samples behind it, under the mutex;
    // the samples go out within uControlWaitMs. Failures disconnect and throw
    // clXNetEngine "clNetEngine::SendData(): ...".
    void SendData(const int32_t *ipSamples, uint64_t uCount);
    // Hands a stream frame of N samples (bytes) to the sender thread once the
    // previous one is out; dropped when the stream stopped meanwhile.
    // Failures disconnect and throw clXNetEngine "clNetEngine::SendStreamPCM(): "
    // (or SDM) and the inner text.
    void SendStreamPCM(const int32_t *ipSamples, uint64_t uCount);
    void SendStreamSDM(const unsigned char *ucpBytes, uint64_t uCount);
    // Records the adapter of one discovery reply (zero-terminated text) sent
    // from spFrom in mapAdapters, the last reply of a name winning; a refusal
    // or an unusable reply is logged and dropped. Never throws a standard
    // exception.
    void ParseDisco(const char *cpText, std::shared_ptr<clSocketAddr> spFrom);
    // Takes a "getdevices" reply of adapter strAdapter: its devices into
    // vecDevices and mapDevices and 1, or the refusal logged and 0. A missing
    // "operation", "result", "id" or "description" throws the XML layer's
    // exception.
    int32_t ReadDevices(clXmlElement &Reply, const clString &strAdapter);
    // Adds the control socket to an audio/video quality-of-service flow.
    virtual bool JoinQoSFlow();

    // The waits in force (tests shorten them).
    uint32_t uControlWaitMs = kControlWaitMs;
    uint32_t uChallengeWaitMs = kChallengeWaitMs;
    uint32_t uReadyPollMs = kReadyPollMs;
    uint32_t uFrameWaitMs = kFrameWaitMs;
    uint32_t uReplyWaitMs = kReplyWaitMs;
    uint32_t uReplyLoopMs = kReplyLoopMs;
    // The discovery groups in sending order (tests put loopback here).
    std::array<const char *, 2> aGroupsIPv4{"224.0.0.199", "239.192.0.199"};
    std::array<const char *, 2> aGroupsIPv6{"ff02::c7", "ff05::c7"};

    uint32_t uAdapterPeriod = 100;
    uint32_t uDoPMarker = 0;
    AnubisContext *pCipher = nullptr;
    WhirlpoolState *pHash = nullptr;
    CprngState *pRandom = nullptr;
    std::unique_ptr<clWin32Socket> pWinsock;
    bool bStreamPCM = false;
    bool bStreamSDM = false;
    bool bIPv6 = true;
    std::atomic<bool> bRun{false};
    std::atomic<bool> bConnected{false};
    std::atomic<bool> bStreaming{false};
    std::shared_ptr<clSocketAddr> spAddress;
    uint64_t uiPrefill = 0;
    uint64_t uiFrameCount = 0;
    std::atomic<uint64_t> sizeFrame{0};
    std::atomic<uint8_t *> pFrame{nullptr};
    clSocket Socket;
    clAlignedAlloc SendBuffer;
    clAlloc FrameBuffer;
    std::unique_ptr<clSemaphore> pSemReady;
    std::unique_ptr<clSemaphore> pSemFree;
    std::map<clString, std::shared_ptr<clSocketAddr>> mapAdapters;
    bool bHandshakeKey = false;
    std::atomic<bool> bThreadRunning{false};
    // Keeps handshakes of this object from overlapping.
    clMutex HandshakeMutex;

private:
    void Construct();
    void Release();
    // Start's and Stop's work under the mutex.
    void StartStream();
    void StopStream();
    // Disconnects; a failure of it is logged after cpWhere.
    void DisconnectLogged(const char *cpWhere);
    // Reads the discovery replies on Sock until none comes within
    // uReplyWaitMs or uReplyLoopMs have passed, handing each to ParseDisco.
    void ReadReplies(clSocket &Sock, bool bFamilyIPv6, char *cpBuffer);
    // The IPv6 phase of Disco.
    void DiscoIPv6(const clString &strDatagram, uint16_t usPort, clString strInterface, char *cpBuffer);
    // Sleeps until a stream runs; throws "engine not ready" after 100 polls.
    void WaitStreaming();
    // The stream frame hand-over of SendStreamPCM and SendStreamSDM.
    void HandOver(const void *vpPayload, uint64_t sizePayload, uint64_t uCount, const char *cpWhere);
    // PullPCM and PullSDM, their log and receive prefixes given.
    bool Pull(void *vpDst, uint64_t uUnits, uint64_t sizeUnit, const char *cpPull, const char *cpRecv);
    // RecvStreamPCM and RecvStreamSDM: uUnits x channels units of sizeUnit bytes.
    void RecvStream(void *vpDst, uint64_t uUnits, uint64_t sizeUnit, const char *cpWhere);
    // The prefill allowance counted down by uFrames.
    void CountPrefill(uint64_t uFrames, bool &bPrefill);
    // SendBuffer as uCount words, resized only when the count changes.
    int32_t *Words(uint64_t uCount);
};
