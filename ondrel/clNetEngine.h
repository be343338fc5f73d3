// clNetEngine: the back-end that plays to, or records from, an Ondrel adapter
// on the local network. It keeps no queue: a control connection and a sender
// thread of its own move the stream. This part holds the object, its
// lifecycle, the rate list made from the adapter's formats and the choice of
// one format; the connection, discovery, handshake and transfer build on it.
//
// The handshake key is the setting "handshake_key" of the back-end's element
// (64 hex digits), read from the element given to Initialize, else the
// constructor's; it is never logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "core/clAlloc.h"
#include "net/clSocket.h"
#include "net/clSocketAddr.h"
#include "net/clWin32Socket.h"
#include "ondrel/crypto/Anubis.h"
#include "ondrel/crypto/Cprng.h"
#include "ondrel/crypto/Whirlpool.h"
#include "system/clSemaphore.h"
#include "system/clThread.h"
#include "win/clAudioEngine.h"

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

    // The rate list for the mode from the adapter's formats (DoP rates 16
    // times, dual wire doubled); the SDM flag in force. Caller holds the mutex.
    bool BuildRateList(bool bRequestSDM);
    // The adapter's first format that fits: for PCM the container of uBits
    // exactly, else at least uBits (0: the device bits, 1 for SDM). false
    // leaves Out as it was.
    bool SelectFormat(clFormat &Out, bool bFormatSDM, uint32_t uFormatRate, uint32_t uFormatChannels,
                      uint32_t uFormatBits);

    // Whether the handshake has a valid key to work with.
    bool HasHandshakeKey() const { return bHandshakeKey; }

protected:
    uint32_t Execute(void *vpParam) override;
    // Keys the cipher from the settings' key; false when it is missing or malformed.
    bool LoadHandshakeKey();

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

private:
    void Construct();
    void Release();
};
