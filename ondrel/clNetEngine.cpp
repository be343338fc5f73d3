/*
 * Drives an audio adapter on the network: it finds adapters by multicast, proves knowledge of a
 * shared key, exchanges one-line XML requests over TCP and then moves sample data. Execute runs on
 * its own thread and steps between discovery, keepalive and sending, while the Push and Pull
 * methods run on the caller's thread. In the raw stream modes a frame passes from HandOver to
 * Execute through one shared buffer, with pSemFree and pSemReady saying whose turn it is.
 * EngineMutex keeps requests and their replies together on the socket; the frame send in Execute
 * runs outside it, so StopStream waits for pSemFree before it writes. Initialize must run before
 * streaming, because it creates the semaphores and starts the thread. Most failures during a
 * request or a transfer drop the connection, after which Execute discovers and connects again.
 */
#include "ondrel/clNetEngine.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include "net/clSocketAddrDualStack.h"
#include "ondrel/crypto/CryptoHeap.h"
#include "platform/Clock.h"
#include "system/clLogFile.h"

namespace
{

// The sender thread: one pass while disconnected or idle, the passes between
// two discoveries and between two keepalives, the wait for a frame.
constexpr uint32_t kPassMs = 200;
// Counted in passes of kPassMs: 5 passes of 200 ms leave about one second between the end of one
// discovery and the start of the next. The keepalive count below works the same way while the
// connection idles.
constexpr int32_t kPassesPerDiscovery = 5;
constexpr int32_t kPassesPerKeepalive = 5;
// Bounds how long Execute sleeps without looking at bRun, so a shutdown during a stream is noticed
// after at most this wait plus the send in progress.
constexpr uint32_t kFrameSliceMs = 500;

// The quality-of-service traffic type of the control connection: audio/video.
constexpr int kTrafficAudioVideo = 3;

// Keepalive probes once the connection idles: count, and seconds between them.
constexpr int kKeepaliveProbes = 3;
// With 3 probes 10 s apart, a dead peer is given up roughly 30 s after probing begins. Connect
// sets just these two values, so the idle time before the first probe stays the system's.
constexpr int kKeepaliveIntervalS = 10;

// Builds text for log lines: 44100, 24, 2 and false give "44100/24/2 [pcm]".
std::string FormatText(uint32_t uRate, uint32_t uBits, uint32_t uChannels, bool bDSD)
{
    return std::to_string(uRate) + "/" + std::to_string(uBits) + "/" + std::to_string(uChannels) +
           (bDSD ? " [dsd]" : " [pcm]");
}

// DoP markers: single wire by state, then dual wire by state.
constexpr uint8_t kDoPMarkers[4] = {0x05, 0xFA, 0x06, 0xF9};

// The largest discovery reply read.
constexpr uint64_t kMaxReply = 65535;

// The socket buffer that takes the input replies.
constexpr int kReceiveBufferSize = 65536;

// The milliseconds from now to End, 0 once it has passed.
unsigned MillisecondsLeft(std::chrono::steady_clock::time_point End)
{
    // The cast truncates, so 0.9 ms left becomes 0 and the next wait is a mere poll. The test for
    // a positive count keeps a passed deadline from turning into a huge unsigned wait.
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now());
    return Left.count() > 0 ? unsigned(Left.count()) : 0u;
}

// Sends every byte within uWaitMs in all, each send taking only what fits
// at once: a peer that stops reading cannot hold the caller longer. false
// when a send takes none; a time-out throws clXNetEngine
// "clSocket::WaitWrite()".
bool SendAll(clSocket &Sock, const void *vpData, uint64_t sizeData, uint32_t uWaitMs)
{
    const uint8_t *ucp = static_cast<const uint8_t *>(vpData);
    // The deadline is fixed once, before the loop, so partial sends share one budget instead of
    // each starting a new one.
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(uWaitMs);
    while (sizeData > 0)
    {
        if (!Sock.WaitWrite(MillisecondsLeft(End)))
            throw clXNetEngine("clSocket::WaitWrite()");
        // WaitWrite reports some room, not room for everything. Without MSG_DONTWAIT a send of
        // 1000 bytes into 600 free ones could block past the deadline; with it the call takes what
        // fits and the loop waits again for the rest.
        const int64_t iSent = Sock.Send(ucp, sizeData, MSG_DONTWAIT);
        if (iSent <= 0)
            return false;
        ucp += iSent;
        sizeData -= uint64_t(iSent);
    }
    // Also reached at once for a size of 0, without touching the socket.
    return true;
}

// Receives sizeData bytes within uWaitMs in all; false when they did not come.
bool RecvAll(clSocket &Sock, void *vpData, uint64_t sizeData, uint32_t uWaitMs)
{
    uint8_t *ucp = static_cast<uint8_t *>(vpData);
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(uWaitMs);
    while (sizeData > 0)
    {
        // A time-out gives false here, where SendAll throws. Bytes already taken are gone from the
        // stream, so after false the position within the reply is lost and the caller must drop
        // the connection, as RecvStream does.
        if (!Sock.WaitRead(MillisecondsLeft(End)))
            return false;
        const int64_t iGot = Sock.Recv(ucp, sizeData, 0);
        if (iGot <= 0)
            return false;
        ucp += iGot;
        sizeData -= uint64_t(iGot);
    }
    return true;
}

// 64 hex digits are 32 bytes, the 256 bits the cipher is created for in Construct. The cast to
// unsigned char matters because isxdigit is undefined for negative char values.
bool IsHexKey(const clString &strKey)
{
    if (strKey.GetLength() != 64)
        return false;
    for (uint64_t i = 0; i < 64; i++)
        if (!std::isxdigit(static_cast<unsigned char>(strKey.c_str()[i])))
            return false;
    return true;
}

}  // namespace

clNetEngine::clNetEngine()
{
    Construct();
}

clNetEngine::clNetEngine(const clXmlElement *pSettingsElement) : clAudioEngine(pSettingsElement)
{
    Construct();
}

// Common part of both constructors. A null cipher or hash is tolerated here, because Handshake
// tests for them and refuses; a generator that cannot be seeded ends construction with an
// exception.
void clNetEngine::Construct()
{
    // Milliseconds per period, a default that Connect replaces with uPeriodTime or the
    // "period_time" setting. StartStream derives the send buffer size from it.
    uAdapterPeriod = 100;
    uDoPMarker = 0;
    dBufferTime = 1.0;
    pCipher = AnubisCreate(256);
    if (pCipher != nullptr)
        LoadHandshakeKey();
    pHash = WhirlpoolCreate();
    pRandom = CprngCreate();
    if (pRandom != nullptr && CprngSeed(pRandom) != 0)
    {
        // The destructor does not run for an object whose constructor throws, so the three crypto
        // objects have to be freed here.
        Release();
        throw std::runtime_error("clNetEngine::Init()");
    }
    bStreamPCM = bStreamSDM = false;
    bRun = bConnected = bStreaming = false;
    bIPv6 = true;
    pWinsock = std::make_unique<clWin32Socket>();
}

// Clears the pointers after destroying what they refer to, since LoadHandshakeKey and Handshake
// take a null pointer as the sign that there is nothing to work with.
void clNetEngine::Release()
{
    CprngDestroy(pRandom);
    WhirlpoolDestroy(pHash);
    AnubisDestroy(pCipher);
    pRandom = nullptr;
    pHash = nullptr;
    pCipher = nullptr;
}

// Ends the thread before it closes the socket and frees the crypto objects, because Execute uses
// all of them. It calls the base class's Stop, so no stop request goes to the adapter. Engine
// exceptions are logged here, as one leaving a destructor would terminate the process.
clNetEngine::~clNetEngine()
{
    bRun = false;
    try
    {
        try
        {
            Wait();
            clAudioEngine::Stop();
            Socket.Close();
        }
        catch (const clException &e)
        {
            throw clXNetEngine(std::string("clNetEngine::Uninitialize(): ") + e.what());
        }
        clAudioEngine::Uninitialize();
    }
    catch (const clException &e)
    {
        LogLine('!', (std::string(" clNetEngine::~clNetEngine(): ") + e.what()).c_str());
    }
    Release();
}

// Reads the key from the engine's own copy of the settings when there is one, else from the
// caller's element. bHandshakeKey is cleared first, so a missing or malformed value leaves
// Handshake refusing even if an earlier key had been loaded.
bool clNetEngine::LoadHandshakeKey()
{
    bHandshakeKey = false;
    const clXmlElement *pKeys = upSettingsCopy ? upSettingsCopy.get() : pSettings;
    const clString *pValue = nullptr;
    // The order of the tests matters: pValue is dereferenced by IsHexKey only once GetAttribute
    // has reported the attribute as present.
    if (pCipher == nullptr || pKeys == nullptr || !pKeys->GetAttribute(&pValue, "handshake_key") || !IsHexKey(*pValue))
        return false;
    clAlloc Key;
    pValue->FromHex(Key);
    AnubisKeySetup(pCipher, static_cast<const uint8_t *>(Key.GetPtr()));
    // The cipher has its key schedule by now, so the decoded bytes are wiped before their buffer
    // goes out of scope.
    CryptoWipe(Key.GetPtr(), size_t(Key.GetSize()));
    bHandshakeKey = true;
    return true;
}

void clNetEngine::Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs, uint32_t uDir,
                             const clXmlElement *pSettingsElement)
{
    // Nothing the sender thread uses may be replaced under it.
    if (bThreadRunning)
        throw clXThread("clThread::Create(): already running!");
    // Must come before LoadHandshakeKey, which reads the settings that belong to this
    // initialization.
    clAudioEngine::Initialize(strDeviceName, uChannelCount, uPeriodMs, uDir, pSettingsElement);
    strLogName = uDirection == 0 ? "Ondrel output" : "Ondrel input";
    // Not fatal: the thread still starts and adapters still answer discovery, but every Handshake
    // returns false, so no connection comes up until a later Initialize brings a valid key.
    if (!LoadHandshakeKey())
        LogLine('#', " handshake_key missing or malformed");
    // New semaphores for each run, made before the thread exists, so no count from an earlier run
    // can be taken for a frame.
    upInitSemaphore = std::make_unique<clSemaphore>();
    pSemReady = std::make_unique<clSemaphore>();
    pSemFree = std::make_unique<clSemaphore>();
    bRun = true;
    // Set before Create, because Execute clears it when it ends. Set afterwards, it could
    // overwrite the false of a thread that had already finished and block every later Initialize.
    bThreadRunning = true;
    try
    {
        Create(nullptr);
    }
    catch (...)
    {
        bThreadRunning = false;
        bRun = false;
        throw;
    }
}

// The sender thread. Each pass takes one of three branches: disconnected (discover and connect),
// connected but idle (keepalive), or streaming (send one frame). Each branch resets the counters
// of the others, so an interval starts afresh whenever the state changes. An exception that
// reaches the outer handlers ends the thread.
uint32_t clNetEngine::Execute(void *)
{
    // Starts at the limit so that the first pass discovers at once instead of waiting a second.
    int32_t iDisconnectedPasses = kPassesPerDiscovery;
    int32_t iIdlePasses = 0;
    try
    {
        while (bRun)
        {
            if (!bConnected)
            {
                iIdlePasses = 0;
                if (iDisconnectedPasses < kPassesPerDiscovery)
                {
                    platform::SleepMilliseconds(kPassMs);
                    // Tested again after the sleep, since the state may have changed meanwhile;
                    // only passes that stay disconnected count towards the next discovery.
                    if (!bConnected)
                        iDisconnectedPasses++;
                    continue;
                }
                iDisconnectedPasses = 0;
                // Closes what a failed Connect may have left open before new connections are made
                // to the same adapters.
                Socket.Close();
                int32_t iFound = 0;
                try
                {
                    iFound = Disco(int32_t(uDirection));
                }
                catch (const clException &e)
                {
                    // One reply naming a refusing port must not stop the
                    // back-end for good: try again with the next discovery.
                    LogLine('#', (std::string(" clNetEngine::Execute(): ") + e.what()).c_str());
                    // The counter is already 0, so the next attempt follows after five more
                    // passes, about a second, and not in a tight loop.
                    continue;
                }
                LogLine(' ', (" discovered " + std::to_string(uint32_t(iFound)) + " Ondrels").c_str());
                if (iFound > 0)
                    Connect();
            }
            else if (!bStreaming)
            {
                // If the connection is lost later, the disconnected branch starts counting from 0
                // and waits its full interval before it discovers again.
                iDisconnectedPasses = 0;
                platform::SleepMilliseconds(kPassMs);
                if (++iIdlePasses >= kPassesPerKeepalive)
                {
                    iIdlePasses = 0;
                    Keepalive(Socket);
                }
            }
            else
            {
                iDisconnectedPasses = 0;
                iIdlePasses = 0;
                // A time-out leads back to the test of bRun. HandOver is the one place that posts
                // this semaphore, so with input streams or "data" requests the thread just idles
                // here.
                if (!pSemReady->Wait(kFrameSliceMs))
                    continue;
                bool bSent = false;
                try
                {
                    // Sent without EngineMutex, so callers can take the lock while a long frame
                    // drains. The frame memory stays untouched meanwhile, because HandOver writes
                    // to it only after it has obtained pSemFree.
                    bSent = SendAll(Socket, pFrame.load(), sizeFrame.load(), uControlWaitMs);
                }
                catch (const clException &)
                {
                }
                // An exception and a send that took nothing end up here alike. Part of the frame
                // may be on the wire, and the adapter could not find the start of the next one, so
                // the connection is dropped.
                if (!bSent)
                {
                    {
                        clSafeMutex Guard(&EngineMutex);
                        Guard.Lock();
                        Disconnect();
                    }
                    LogLine('#', " stream send failure, disconnected");
                }
                // Gives the frame buffer back to HandOver, whether the bytes were sent or not;
                // without this post the next frame would wait out its whole time limit.
                pSemFree->Post();
            }
        }
    }
    catch (const std::exception &e)
    {
        LogLine('#', (std::string(" clNetEngine::Execute(): ") + e.what()).c_str());
    }
    catch (...)
    {
        LogLine('#', " clNetEngine::Execute(): unknown exception");
    }
    // Last statement that touches the state: from here on Initialize may start a new thread.
    bThreadRunning = false;
    return 0;
}

// Ends the thread first, then goes through Stop, so that a running stream is closed with the end
// marker and the stop request while the socket is still open.
void clNetEngine::Uninitialize()
{
    bRun = false;
    try
    {
        Wait();
        Stop();
        Socket.Close();
    }
    catch (const clException &e)
    {
        throw clXNetEngine(std::string("clNetEngine::Uninitialize(): ") + e.what());
    }
    clAudioEngine::Uninitialize();
}

// Answers true while disconnected, because the adapter's formats are not known yet and a refusal
// would be premature. SupportsSDM follows the same rule.
bool clNetEngine::SupportsPCM()
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    if (!bConnected)
        return true;
    for (const clFormat &f : vecFormats)
        if (!f.bSDM)
            return true;
    return false;
}

bool clNetEngine::SupportsSDM()
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    if (!bConnected)
        return true;
    // When 1-bit data is packed into PCM words, the adapter needs no 1-bit format of its own, so
    // the base class decides instead of the format list.
    if (uPackSDM == 1)
        return clAudioEngine::SupportsSDM();
    for (const clFormat &f : vecFormats)
        if (f.bSDM)
            return true;
    return false;
}

// Returns the mode that is now in force, which is false when 1-bit data was asked for and the
// adapter cannot take it.
bool clNetEngine::SetSDM(bool bEnable)
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    return BuildRateList(bEnable);
}

// A rate of 0 is ignored and the current rate stays.
void clNetEngine::SetSampleRate(uint32_t uStreamRate)
{
    if (uStreamRate != 0)
        clAudioEngine::SetSampleRate(uStreamRate);
}

uint32_t clNetEngine::ListedRate(uint32_t uStreamRate) const
{
    return uStreamRate;
}

// Only stored here; the value goes to the adapter as "netbuftime" with the next start request.
void clNetEngine::SetBufferTime(double dSeconds)
{
    dBufferTime = dSeconds;
}

// Rebuilds vecRates and uDeviceBits for one mode and returns whether that mode is 1-bit. While
// disconnected the request is granted unchecked and the list stays empty; Connect calls again once
// the formats are in. Both callers hold EngineMutex.
bool clNetEngine::BuildRateList(bool bRequestSDM)
{
    bool bWant = bRequestSDM;
    if (bWant && bConnected)
    {
        if (uPackSDM == 1)
            bWant = clAudioEngine::SupportsSDM();
        else
        {
            bWant = false;
            for (const clFormat &f : vecFormats)
                bWant = bWant || f.bSDM;
        }
    }
    vecRates.clear();
    if (!bConnected)
    {
        bSDM = bWant;
        return bWant;
    }
    // Starts at the lowest value and is raised below to the widest of the formats that pass the
    // filters, not of all formats.
    uDeviceBits = 1;
    const bool bDoP = bWant && uPackSDM == 1;
    for (const clFormat &f : vecFormats)
    {
        // Unless bAnyDSD is set, 1-bit data is offered only on multiples of 44100: 176400
        // qualifies, 192000 does not.
        const bool bFamily = bAnyDSD || f.uRate % 44100 == 0;
        if (bDoP)
        {
            if (f.bSDM || !bFamily)
                continue;
            // A packed word carries 16 bits per channel, so a 176400 Hz PCM format takes a 2822400
            // Hz 1-bit stream. With dual wire each channel has two words per wire frame, and 88200
            // * 32 reaches the same 2822400.
            vecRates.push_back(f.uRate * (bDualWire ? 32u : 16u));
        }
        else
        {
            if (bool(f.bSDM) != bWant || (bWant && !bFamily))
                continue;
            // Dual wire puts two successive samples of a channel into one wire frame, so a 192000
            // Hz format plays a 384000 Hz stream.
            vecRates.push_back(bDualWire ? 2 * f.uRate : f.uRate);
        }
        if (f.uBits > uDeviceBits)
            uDeviceBits = f.uBits;
    }
    bSDM = bWant;
    return bWant;
}

// Finds the adapter format for a stream: first the exact container size for PCM, then the first
// entry that is wide enough. Out is left alone when nothing matches.
bool clNetEngine::SelectFormat(clFormat &Out, bool bFormatSDM, uint32_t uFormatRate, uint32_t uFormatChannels,
                               uint32_t uFormatBits)
{
    if (!bFormatSDM && uFormatBits >= 1 && uFormatBits <= 32)
    {
        // Rounds up to a container: 16 stays 16, 20 becomes 24, 25 becomes 32. Asking for the
        // exact size first keeps a 16-bit stream from getting a 32-bit format that happens to be
        // listed earlier.
        const uint32_t uContainer = uFormatBits <= 16 ? 16 : (uFormatBits <= 24 ? 24 : 32);
        for (const clFormat &f : vecFormats)
            if (!f.bSDM && f.uRate == uFormatRate && f.uChannels == uFormatChannels && f.uBits == uContainer)
            {
                Out = f;
                return true;
            }
    }
    // Second choice: a 16-bit request on an adapter that lists only 32 bits gets the 32-bit
    // format. A width of 0 means unspecified and stands for 1 with 1-bit data, else for the
    // device's widest.
    const uint32_t uLeast = uFormatBits != 0 ? uFormatBits : (bFormatSDM ? 1 : uDeviceBits);
    for (const clFormat &f : vecFormats)
        if (bool(f.bSDM) == bFormatSDM && f.uRate == uFormatRate && f.uChannels == uFormatChannels &&
            f.uBits >= uLeast)
        {
            Out = f;
            return true;
        }
    return false;
}

// Restarts when a stream is already running. On failure it drops the connection, because request
// and reply may be out of step on the socket, and leaves it to Execute to connect again.
void clNetEngine::Start()
{
    try
    {
        if (!bConnected)
            throw clXNetEngine("not connected to adapter");
        if (bStreaming)
            Stop();
        StartStream();
    }
    catch (const clException &e)
    {
        DisconnectLogged(" clNetEngine::Start(): ");
        throw clXNetEngine(std::string("clNetEngine::Start(): ") + e.what());
    }
}

// Picks a format, has the adapter accept it, sizes the socket buffers and only then raises
// bStreaming, all under EngineMutex so that no keepalive gets between the start request and its
// reply.
void clNetEngine::StartStream()
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    LogLine('+', " network engine starting...");
    const bool bNative = bSDM && uPackSDM == 0;
    const bool bDoP = bSDM && uPackSDM == 1;
    // With packed 1-bit data the wire runs at a sixteenth of the bit rate, so 2822400 is looked up
    // as a 176400 Hz PCM format. Limiting the bits to uDeviceBits keeps a 32-bit stream usable on
    // a 24-bit adapter.
    clFormat Chosen{};
    if (!SelectFormat(Chosen, bNative, bDoP ? uDeviceRate / 16 : uDeviceRate, uDeviceChannels,
                      bNative ? 1 : std::min(uBits, uDeviceBits)))
    {
        LogLine('%', " requested format not available!");
        // Returns without an exception and with bStreaming still false. PushPCM and PushSDM notice
        // it in WaitStreaming, which gives up with "engine not ready"; the connection is not
        // dropped by this step.
        return;
    }
    LogLine(' ', (" network format: " + std::to_string(Chosen.uRate) + "/" + std::to_string(Chosen.uBits) + "/" +
                  std::to_string(Chosen.uChannels) + (Chosen.bSDM ? " [sdm]" : " [pcm]"))
                     .c_str());

    clXmlElement Request("ondrelwire");
    clXmlElement &Operation = Request.AddElement("operation");
    Operation.SetAttribute("type", "start");
    Operation.SetAttribute("rate", std::to_string(Chosen.uRate).c_str());
    Operation.SetAttribute("bits", std::to_string(Chosen.uBits).c_str());
    Operation.SetAttribute("channels", std::to_string(Chosen.uChannels).c_str());
    // Stays null when the adapter has not announced raw streaming for this kind of data. No
    // "stream" attribute is sent then, and the Push methods send each block through SendData as a
    // request of its own.
    const char *cpStream = nullptr;
    if (bSDM && bStreamSDM)
        cpStream = uPackSDM == 1 ? (bDualWire ? "dop2" : "dop") : "dsd";
    else if (!bSDM && bStreamPCM)
        cpStream = "pcm";
    if (cpStream != nullptr)
    {
        Operation.SetAttribute("stream", cpStream);
        LogLine(' ', bSDM ? " network SDM streaming" : " network PCM streaming");
    }
    Operation.SetAttribute("netbuftime", clString::FromFloat(dBufferTime).c_str());
    SendRequest(Socket, Request);
    // The reply is parsed into the element that held the request, so the Operation reference must
    // not be used after this call.
    RecvResponse(Socket, Request);
    ApplyStartReply(Request, bDoP);

    // The range keeps both divisions below valid: a period of 0 would divide by zero here, and one
    // above 1000 would make uPeriods 0.
    if (uAdapterPeriod >= 1 && uAdapterPeriod <= 999)
    {
        const uint32_t uPeriods = 1000 / uAdapterPeriod;
        const uint32_t uUnits = Chosen.bSDM ? Chosen.uRate / 8 : Chosen.uRate;
        const uint32_t uPerPeriod = uUnits / uPeriods;
        // Room for one period with its count word. At 100 ms, 44100 Hz and two channels: 10
        // periods a second, 4410 frames each, times 2 channels and 4 bytes, plus 4, is 35284
        // bytes. A small buffer keeps the data queued in the system, and so the delay, short.
        const int iSend = int(uPerPeriod * Chosen.uChannels * (Chosen.bSDM ? 1u : 4u) +
                              (bStreamPCM || bStreamSDM ? 4u : 0u));
        Socket.SetOption(SOL_SOCKET, SO_SNDBUF, &iSend, sizeof(iSend));
        Socket.SetOption(SOL_SOCKET, SO_RCVBUF, &kReceiveBufferSize, sizeof(kReceiveBufferSize));
    }
    uiFrameCount = 0;
    // One second of audio in the unit that CountPrefill receives: frames for PCM, bytes per
    // channel for 1-bit data, hence the division by 8.
    uiPrefill = bSDM ? uRate / 8 : uRate;
    clAudioEngine::Start();
    bStreaming.exchange(true);
    // Counts left over from an earlier stream would let two frames be in flight.
    while (pSemReady->TryWait())
        ;
    while (pSemFree->TryWait())
        ;
    // Exactly one credit starts the cycle. HandOver takes it to fill the buffer and Execute
    // returns it after the send, so no more than one frame is under way.
    pSemFree->Post();
    LogLine('+', (" network engine started at: " + std::to_string(GetSampleRate())).c_str());
}

// The adapter's answer has the last word on rate, channels and bits; attributes it leaves out
// change nothing. With packed data it reports the PCM rate, so 176400 is turned back into 2822400.
void clNetEngine::ApplyStartReply(clXmlElement &Reply, bool bDoP)
{
    clXmlElement &Answer = CheckReply(Reply, "start");
    const clString *pValue = nullptr;
    if (Answer.GetAttribute(&pValue, "rate"))
        SetCurrentRate(int32_t(pValue->ToUInt() * (bDoP ? 16u : 1u)));
    if (Answer.GetAttribute(&pValue, "channels"))
        SetCurrentChannels(pValue->ToUInt());
    if (Answer.GetAttribute(&pValue, "bits"))
        uDeviceBits = pValue->ToUInt();
}

void clNetEngine::Stop()
{
    try
    {
        StopStream();
    }
    catch (const clException &e)
    {
        DisconnectLogged(" clNetEngine::Stop(): ");
        throw clXNetEngine(std::string("clNetEngine::Stop(): ") + e.what());
    }
}

// Ends the stream on the wire and locally; does nothing when none is running. If the connection
// has already gone, just the local state is cleared.
void clNetEngine::StopStream()
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    if (!bStreaming)
        return;
    LogLine('-', " network engine stopping...");
    if (bConnected)
    {
        if (bStreamPCM || bStreamSDM)
        {
            // Getting the credit proves that Execute has finished with the last frame. Without
            // this wait the end marker could land in the middle of that frame's bytes.
            if (!pSemFree->Wait(uFrameWaitMs))
                throw clXNetEngine("clSemaphore::Wait()");
            // A frame begins with its count, so four zero bytes are a frame of length 0, which
            // marks the end of the stream.
            const uint8_t ucaEnd[4] = {0, 0, 0, 0};
            if (!SendAll(Socket, ucaEnd, sizeof(ucaEnd), uControlWaitMs))
                throw clXNetEngine("clSocket::Send()");
        }
        clAudioEngine::Stop();
        // Cleared before the stop request. Execute may then switch to its idle branch, but its
        // keepalive needs EngineMutex, held here until the reply has been read.
        bStreaming = false;
        clXmlElement Request("ondrelwire");
        Request.AddElement("operation").SetAttribute("type", "stop");
        SendRequest(Socket, Request);
        RecvResponse(Socket, Request);
        CheckReply(Request, "stop");
    }
    else
    {
        clAudioEngine::Stop();
        bStreaming = false;
    }
    // Takes back leftover counts, the credit from the start included, so that nothing is pending
    // when no stream runs.
    while (pSemReady->TryWait())
        ;
    while (pSemFree->TryWait())
        ;
    LogLine('-', " network engine stopped");
}

// For use inside catch handlers: a failing disconnect is logged and does not replace the exception
// being handled.
void clNetEngine::DisconnectLogged(const char *cpWhere)
{
    try
    {
        Disconnect();
    }
    catch (const clException &e)
    {
        LogLine('#', (std::string(cpWhere) + e.what()).c_str());
    }
}

// Polls up to 100 times, uReadyPollMs apart, and returns at once when the stream already runs.
// After Start this is also the check that a format was actually found.
void clNetEngine::WaitStreaming()
{
    for (int i = 0; i < 100 && !bStreaming; i++)
        platform::SleepMilliseconds(uReadyPollMs);
    if (!bStreaming)
        throw clException("engine not ready");
}

// Counts down the first second of audio and stops at 0 instead of wrapping. With 44100 frames to
// go and blocks of 4410, the tenth block brings the counter to 0 and clears bPrefill, which tells
// the caller that the prefill is complete.
void clNetEngine::CountPrefill(uint64_t uFrames, bool &bPrefill)
{
    if (bPrefill && uiPrefill > 0)
        uiPrefill = uiPrefill <= uFrames ? 0 : uiPrefill - uFrames;
    if (uiPrefill == 0)
        bPrefill = false;
}

// Scratch memory for the layout methods. It is one shared buffer, so the pointer holds only until
// the next call.
int32_t *clNetEngine::Words(uint64_t uCount)
{
    return static_cast<int32_t *>(SendBuffer.SetSize(uint64_t(uCount * sizeof(int32_t))));
}

namespace
{

// The layout loops, with the channel count fixed at compile time where it is
// a common one (kChannels > 0) so that they vectorise, else at run time.
template <uint32_t kChannels>
void DualWireLoop(int32_t *ipDst, const int32_t *ipSrc, uint64_t uWire, uint64_t uRuntime)
{
    // A non-zero kChannels makes C a compile-time constant and uRuntime irrelevant; kChannels 0
    // selects the run-time count.
    const uint64_t C = kChannels > 0 ? kChannels : uRuntime;
    for (uint64_t k = 0; k < uWire; k++)
    {
        // Takes two source frames at a time and places each channel's two samples side by side.
        // For stereo, L0 R0 L1 R1 becomes L0 L1 R0 R1.
        const int32_t *ipEven = ipSrc + 2 * k * C;
        int32_t *ipOut = ipDst + 2 * k * C;
        for (uint64_t c = 0; c < C; c++)
        {
            ipOut[2 * c] = ipEven[c];
            ipOut[2 * c + 1] = ipEven[C + c];
        }
    }
}

// Builds one word per channel from two of its bytes, the earlier one higher, with the marker on
// top and a zero byte at the bottom. Stereo bytes 11 22 33 44 (hex) with uMarker 0 give 0x05113300
// and 0x05224400.
template <uint32_t kChannels>
void DoPLoop(int32_t *ipDst, const unsigned char *ucpSrc, uint64_t uFrames, uint64_t uRuntime, uint32_t uMarker)
{
    const uint64_t C = kChannels > 0 ? kChannels : uRuntime;
    for (uint64_t k = 0; k < uFrames; k++)
    {
        // The low bit of k flips the marker from frame to frame, starting from the state left by
        // the previous block: 05, FA, 05 for state 0 and FA, 05, FA for state 1.
        const uint32_t uTop = uint32_t(kDoPMarkers[uMarker ^ (k & 1)]) << 24;
        const unsigned char *ucpEarlier = ucpSrc + 2 * k * C;
        int32_t *ipOut = ipDst + k * C;
        for (uint64_t c = 0; c < C; c++)
            ipOut[c] = int32_t(uTop | uint32_t(ucpEarlier[c]) << 16 | uint32_t(ucpEarlier[C + c]) << 8);
    }
}

// As DoPLoop, but each wire frame takes four bytes per channel and spreads them over two
// neighbouring words with the same marker, from the second pair of the table. Mono bytes 11 22 33
// 44 (hex) with uMarker 0 give 0x06112200 and 0x06334400.
template <uint32_t kChannels>
void DoPDualLoop(int32_t *ipDst, const unsigned char *ucpSrc, uint64_t uWire, uint64_t uRuntime, uint32_t uMarker)
{
    const uint64_t C = kChannels > 0 ? kChannels : uRuntime;
    for (uint64_t k = 0; k < uWire; k++)
    {
        const uint32_t uTop = uint32_t(kDoPMarkers[2 + (uMarker ^ (k & 1))]) << 24;
        const unsigned char *ucpBase = ucpSrc + 4 * k * C;
        int32_t *ipOut = ipDst + 2 * k * C;
        for (uint64_t c = 0; c < C; c++)
        {
            ipOut[2 * c] = int32_t(uTop | uint32_t(ucpBase[c]) << 16 | uint32_t(ucpBase[C + c]) << 8);
            ipOut[2 * c + 1] = int32_t(uTop | uint32_t(ucpBase[2 * C + c]) << 16 | uint32_t(ucpBase[3 * C + c]) << 8);
        }
    }
}

}  // namespace

// Returns the number of words written. An odd last frame is left out: 5 stereo frames make 2 wire
// frames, or 8 words. Source and destination must not overlap, since samples change places.
uint64_t clNetEngine::LayOutDualWire(int32_t *ipDst, const int32_t *ipSrc, uint64_t uFrames, uint32_t uChannelCount)
{
    const uint64_t uWire = uFrames / 2;
    if (uChannelCount == 2)
        DualWireLoop<2>(ipDst, ipSrc, uWire, 2);
    else if (uChannelCount == 1)
        DualWireLoop<1>(ipDst, ipSrc, uWire, 1);
    else
        DualWireLoop<0>(ipDst, ipSrc, uWire, uChannelCount);
    return uWire * 2 * uChannelCount;
}

// uBytes counts the bytes of one channel, not of the whole block. Bytes that do not fill a wire
// frame are ignored, so callers cut the length to a multiple of 2, or 4 for dual wire, beforehand.
uint64_t clNetEngine::PackDoP(int32_t *ipDst, const unsigned char *ucpSrc, uint64_t uBytes, uint32_t uChannelCount,
                              bool bDualWireLayout, uint32_t *puMarker)
{
    const uint64_t uFrames = uBytes / (bDualWireLayout ? 4 : 2);
    // The marker state is carried over between blocks, so the alternation does not break at a
    // block's edge. After 3 frames from state 0 (05, FA, 05) the state becomes 1 and the next
    // block starts with FA; an even count leaves it as it was.
    const uint32_t uMarker = *puMarker;
    if (bDualWireLayout)
    {
        if (uChannelCount == 2)
            DoPDualLoop<2>(ipDst, ucpSrc, uFrames, 2, uMarker);
        else if (uChannelCount == 1)
            DoPDualLoop<1>(ipDst, ucpSrc, uFrames, 1, uMarker);
        else
            DoPDualLoop<0>(ipDst, ucpSrc, uFrames, uChannelCount, uMarker);
    }
    else if (uChannelCount == 2)
        DoPLoop<2>(ipDst, ucpSrc, uFrames, 2, uMarker);
    else if (uChannelCount == 1)
        DoPLoop<1>(ipDst, ucpSrc, uFrames, 1, uMarker);
    else
        DoPLoop<0>(ipDst, ucpSrc, uFrames, uChannelCount, uMarker);
    *puMarker = uMarker ^ uint32_t(uFrames & 1);
    // Both layouts give the same count: 8 bytes per channel in stereo are 4 frames of 2 words, or
    // 2 dual-wire frames of 4 words, 8 either way. PushSDM sizes its buffer by this.
    return uFrames * uChannelCount * (bDualWireLayout ? 2 : 1);
}

// Delivers one block of interleaved samples and starts the stream if none runs. Errors are logged
// and reported as false, and the prefill counter then stays where it is, as the block did not go
// out.
bool clNetEngine::PushPCM(const int32_t *ipSamples, uint64_t uFrames, bool &bPrefill)
{
    try
    {
        if (!bConnected)
            throw clXNetEngine("not connected to adapter");
        if (!bStreaming)
            Start();
        WaitStreaming();
        const int32_t *ipOut = ipSamples;
        uint64_t uCount = uFrames * uChannels;
        if (bDualWire)
        {
            // Dividing and multiplying by 2 rounds an odd frame count down, matching what
            // LayOutDualWire writes.
            int32_t *ipLaid = Words(uFrames / 2 * 2 * uChannels);
            uCount = LayOutDualWire(ipLaid, ipSamples, uFrames, uChannels);
            ipOut = ipLaid;
        }
        // A count of 0 would read as the end of the stream.
        if (uCount > 0)
        {
            if (bStreamPCM)
                SendStreamPCM(ipOut, uCount);
            else
                SendData(ipOut, uCount);
        }
    }
    catch (const clException &e)
    {
        LogLine('!', (std::string(" clNetEngine::PushPCM(): ") + e.what()).c_str());
        return false;
    }
    CountPrefill(uFrames, bPrefill);
    return true;
}

// uBytes is per channel. Fewer than 4 bytes count as success without sending anything, since after
// the cut below they might not fill one dual-wire frame.
bool clNetEngine::PushSDM(const unsigned char *ucpData, uint64_t uBytes, bool &bPrefill)
{
    if (uBytes < 4)
        return true;
    try
    {
        if (!bConnected)
            throw clXNetEngine("not connected to adapter");
        // 1-bit data can travel in two ways: raw, when the adapter announced it, or packed into
        // PCM words. With neither there is nothing to start.
        if (!bStreamSDM && uPackSDM != 1)
            throw clXNetEngine("no 1-bit transport");
        if (!bStreaming)
            Start();
        WaitStreaming();
        // Cuts to whole wire frames: 10 bytes become 8 with dual wire, and 7 become 6 without.
        uBytes &= bDualWire ? ~uint64_t(3) : ~uint64_t(1);
        if (bStreamSDM)
            SendStreamSDM(ucpData, uChannels * uBytes);
        else
        {
            const uint64_t uCount = uBytes / 2 * uChannels;
            int32_t *ipWords = Words(uCount);
            SendData(ipWords, PackDoP(ipWords, ucpData, uBytes, uChannels, bDualWire, &uDoPMarker));
        }
    }
    catch (const clException &e)
    {
        LogLine('!', (std::string(" clNetEngine::PushSDM(): ") + e.what()).c_str());
        return false;
    }
    CountPrefill(uBytes, bPrefill);
    return true;
}

// Sends a "data" request line with the word count, then the raw words. The lock spans both,
// because a keepalive between them would be read as samples. No reply is awaited.
void clNetEngine::SendData(const int32_t *ipSamples, uint64_t uCount)
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    try
    {
        clXmlElement Request("ondrelwire");
        clXmlElement &Operation = Request.AddElement("operation");
        Operation.SetAttribute("type", "data");
        Operation.SetAttribute("samples", std::to_string(int32_t(uint32_t(uCount))).c_str());
        SendRequest(Socket, Request);
        if (!SendAll(Socket, ipSamples, uCount * sizeof(int32_t), uControlWaitMs))
            throw clXNetEngine("clSocket::Send()");
    }
    catch (const clException &e)
    {
        // The adapter has been promised uCount words and may have received fewer, so the
        // connection cannot be used for another request.
        DisconnectLogged(" clNetEngine::SendData(): ");
        throw clXNetEngine(std::string("clNetEngine::SendData(): ") + e.what());
    }
}

void clNetEngine::SendStreamPCM(const int32_t *ipSamples, uint64_t uCount)
{
    HandOver(ipSamples, uCount * sizeof(int32_t), uCount, "clNetEngine::SendStreamPCM(): ");
}

void clNetEngine::SendStreamSDM(const unsigned char *ucpBytes, uint64_t uCount)
{
    HandOver(ucpBytes, uCount, uCount, "clNetEngine::SendStreamSDM(): ");
}

// Queues one frame for Execute: a 4-byte count followed by the payload. The count is in samples
// for PCM and in bytes for 1-bit data. The payload is copied, so the caller may reuse its memory
// on return.
void clNetEngine::HandOver(const void *vpPayload, uint64_t sizePayload, uint64_t uCount, const char *cpWhere)
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    try
    {
        // The stream may have been stopped between the caller's check and this lock. The block is
        // then dropped quietly.
        if (!bStreaming)
            return;
        // Waits until Execute has sent the previous frame, which paces the caller to the network.
        // The buffer may be resized and rewritten only after this.
        if (!pSemFree->Wait(uFrameWaitMs))
            throw clXNetEngine("clSemaphore::Wait() (" + std::to_string(uiFrameCount) + ")");
        // 4410 stereo frames of PCM are 8820 words, so 4 + 35280 = 35284 bytes, the same figure
        // that StartStream gives the socket's send buffer.
        const uint64_t sizeTotal = sizeof(uint32_t) + sizePayload;
        sizeFrame.exchange(sizeTotal);
        if (uint64_t(FrameBuffer.GetSize()) != sizeTotal)
            FrameBuffer.SetSize(int64_t(sizeTotal));
        uint8_t *ucpFrame = static_cast<uint8_t *>(FrameBuffer.GetPtr());
        const uint32_t uLow = uint32_t(uCount);
        std::memcpy(ucpFrame, &uLow, sizeof(uLow));
        std::memcpy(ucpFrame + sizeof(uLow), vpPayload, size_t(sizePayload));
        pFrame.exchange(ucpFrame);
        // Posted last: Execute reads pFrame and sizeFrame as soon as this count arrives, so both
        // must be in place.
        pSemReady->Post();
        uiFrameCount++;
    }
    catch (const clException &e)
    {
        DisconnectLogged(cpWhere);
        throw clXNetEngine(cpWhere + std::string(e.what()));
    }
}

bool clNetEngine::PullPCM(int32_t *ipDst, uint64_t uFrames)
{
    return Pull(ipDst, uFrames, sizeof(int32_t), " clNetEngine::PullPCM(): ", "clNetEngine::RecvStreamPCM(): ");
}

bool clNetEngine::PullSDM(unsigned char *ucpDst, uint64_t uBytes)
{
    return Pull(ucpDst, uBytes, 1, " clNetEngine::PullSDM(): ", "clNetEngine::RecvStreamSDM(): ");
}

// Common part of both Pull methods. Unlike the Push methods it does not start a stream; it waits
// for one that was started elsewhere and fails if none comes up. cpPull heads the log line and
// cpRecv the exception text.
bool clNetEngine::Pull(void *vpDst, uint64_t uUnits, uint64_t sizeUnit, const char *cpPull, const char *cpRecv)
{
    try
    {
        if (!bConnected)
            throw clXNetEngine("not connected to adapter");
        WaitStreaming();
        RecvStream(vpDst, uUnits, sizeUnit, cpRecv);
    }
    catch (const clException &e)
    {
        LogLine('!', (cpPull + std::string(e.what())).c_str());
        return false;
    }
    return true;
}

// Input works by request: a count word goes out, and a status word followed by that many units
// comes back. 1024 stereo frames of PCM ask for 2048 words and read 8196 bytes.
void clNetEngine::RecvStream(void *vpDst, uint64_t uUnits, uint64_t sizeUnit, const char *cpWhere)
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    try
    {
        const uint64_t uCount = uUnits * uChannels;
        const uint64_t sizeReply = sizeof(uint32_t) + uCount * sizeUnit;
        if (uint64_t(FrameBuffer.GetSize()) != sizeReply)
            FrameBuffer.SetSize(int64_t(sizeReply));
        const uint32_t uLow = uint32_t(uCount);
        if (!SendAll(Socket, &uLow, sizeof(uLow), uControlWaitMs))
            throw clXNetEngine("clSocket::Send()");
        uint8_t *ucpReply = static_cast<uint8_t *>(FrameBuffer.GetPtr());
        if (!RecvAll(Socket, ucpReply, sizeReply, uControlWaitMs))
            throw clXNetEngine("clSocket::Recv()");
        // Copied only once the whole reply is in, so a failed receive leaves the caller's buffer
        // as it was.
        std::memcpy(vpDst, ucpReply + sizeof(uint32_t), size_t(uCount * sizeUnit));
        uint32_t uWord = 0;
        std::memcpy(&uWord, ucpReply, sizeof(uWord));
        uStatusWord.exchange(uWord);
    }
    catch (const clException &e)
    {
        DisconnectLogged(cpWhere);
        throw clXNetEngine(cpWhere + std::string(e.what()));
    }
}

// Answers the adapter's challenge without sending the key: the 16 bytes are enciphered, hashed
// together with 16 fresh random bytes, and the random bytes and the digest go back. The mutex is
// needed because the hash state and the generator are shared by every connection this object
// makes, on whichever thread.
bool clNetEngine::Handshake(clSocket &Sock)
{
    clSafeMutex Guard(&HandshakeMutex);
    Guard.Lock();
    if (pCipher == nullptr || pHash == nullptr || pRandom == nullptr || !bHandshakeKey)
        return false;
    // A silent adapter must not hold the connection (and the engine's lock)
    // for ever; one receive still takes what it brings.
    if (!Sock.WaitRead(uChallengeWaitMs))
        return false;
    uint8_t ucaChallenge[16];
    if (Sock.Recv(ucaChallenge, sizeof(ucaChallenge), 0) < int64_t(sizeof(ucaChallenge)))
        return false;
    // The last byte must equal the low 8 bits of the sum of the first fifteen. Fifteen bytes of
    // 0x20 add up to 480, so the last one has to be 0xE0.
    uint32_t uSum = 0;
    for (int i = 0; i < 15; i++)
        uSum += ucaChallenge[i];
    if (uint8_t(uSum) != ucaChallenge[15])
        return false;
    uint8_t ucaEnciphered[16];
    uint8_t ucaRandom[16];
    uint8_t ucaDigest[64];
    AnubisEncrypt(pCipher, ucaEnciphered, ucaChallenge);
    if (CprngRandomBytes(pRandom, ucaRandom, sizeof(ucaRandom)) != 0)
    {
        CryptoWipe(ucaEnciphered, sizeof(ucaEnciphered));
        return false;
    }
    WhirlpoolInit(pHash);
    // The order is part of the protocol: random bytes first, then the enciphered challenge. The
    // random bytes go out in clear ahead of the digest, as the other side needs them to compute
    // the same value.
    WhirlpoolAdd(pHash, ucaRandom, sizeof(ucaRandom));
    WhirlpoolAdd(pHash, ucaEnciphered, sizeof(ucaEnciphered));
    WhirlpoolFinalize(pHash, ucaDigest);
    CryptoWipe(ucaEnciphered, sizeof(ucaEnciphered));
    if (Sock.Send(ucaRandom, sizeof(ucaRandom), 0) < int64_t(sizeof(ucaRandom)))
        return false;
    // True says only that the answer was sent. No verdict is read here, so a refusal shows up in
    // the request that follows.
    return Sock.Send(ucaDigest, sizeof(ucaDigest), 0) == int64_t(sizeof(ucaDigest));
}

// Sends a request as a single line of XML. On the engine's own socket the caller holds EngineMutex
// from here until RecvResponse has returned, so that replies match their requests.
void clNetEngine::SendRequest(clSocket &Sock, const clXmlElement &Request)
{
    try
    {
        if (!Sock.WaitWrite(uControlWaitMs))
            throw clXNetEngine("clSocket::WaitWrite()");
        clString strLine;
        Request.ToString(strLine);
        if (Sock.SendLine(strLine) <= 0)
            throw clXNetEngine("clSocket::SendLine()");
    }
    catch (const clException &e)
    {
        throw clXNetEngine(std::string("clNetEngine::SendRequest(): ") + e.what());
    }
}

void clNetEngine::RecvResponse(clSocket &Sock, clXmlElement &Reply)
{
    try
    {
        // One bound for the whole line, however slowly it trickles in.
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(uControlWaitMs);
        if (!Sock.WaitRead(uControlWaitMs))
            throw clXNetEngine("clSocket::WaitRead()");
        clString strLine;
        int64_t iLength = 0;
        try
        {
            // The line gets what the first wait has left of the budget. It relies on peeking,
            // which clSocketTLS does not support, so Sock has to be a plain socket.
            iLength = Sock.PeekRecvLine(strLine, MillisecondsLeft(End));
        }
        catch (const clException &)
        {
            // The rest of a line that failed (one too long, say) would be
            // read as the next reply.
            Sock.Close();
            throw;
        }
        if (iLength <= 0)
            throw clXNetEngine("clSocket::PeekRecvLine()");
        Reply.ParseString(strLine);
    }
    catch (const clException &e)
    {
        throw clXNetEngine(std::string("clNetEngine::RecvResponse(): ") + e.what());
    }
}

// Returns the "operation" element of a successful reply, a reference into Reply that holds as long
// as Reply is unchanged. Success is a result above 0; a start reply with result 0 and error "busy"
// throws "start: busy", and without an error text the result itself is quoted.
clXmlElement &clNetEngine::CheckReply(clXmlElement &Reply, const char *cpType)
{
    clXmlElement &Operation = Reply.GetElement("operation");
    const clString &strResult = Operation.GetAttribute("result");
    if (strResult.ToInt() > 0)
        return Operation;
    const clString *pError = nullptr;
    const char *cpText = Operation.GetAttribute(&pError, "error") ? pError->c_str() : strResult.c_str();
    throw clXNetEngine(std::string(cpType) + ": " + cpText);
}

// Appends the adapter's formats to vecFormats, which Connect has emptied before. For an input the
// adapter's initial format also sets the engine's channels, rate, bits and mode.
void clNetEngine::ReadFormats(clXmlElement &Operation)
{
    clXmlElement *pInitial = nullptr;
    if (uDirection == 1 && Operation.GetElement(&pInitial, "initial_format"))
    {
        const uint32_t uRate = pInitial->GetAttribute("rate").ToUInt();
        const uint32_t uChannelCount = pInitial->GetAttribute("channels").ToUInt();
        const uint32_t uBitCount = pInitial->GetAttribute("bits").ToUInt();
        const bool bDSD = pInitial->GetAttribute("dsd").ToUInt() != 0;
        LogLine(' ', (" initial format: " + FormatText(uRate, uBitCount, uChannelCount, bDSD)).c_str());
        SetChannels(uChannelCount);
        SetSampleRate(uRate);
        SetBits(uBitCount);
        bSDM = bDSD;
    }
    for (clXmlElement *pFormat : Operation.listElements)
    {
        if (std::strcmp(pFormat->strName.c_str(), "format") != 0)
            continue;
        clFormat Format{};
        Format.uRate = pFormat->GetAttribute("rate").ToUInt();
        Format.uBits = pFormat->GetAttribute("bits").ToUInt();
        Format.uChannels = pFormat->GetAttribute("channels").ToUInt();
        const clString *pValue = nullptr;
        // These two attributes sit on single formats but set flags for the whole engine: the last
        // format that carries one decides, and a format without it changes nothing.
        if (pFormat->GetAttribute(&pValue, "pcm"))
            bStreamPCM = pValue->ToInt() != 0;
        if (pFormat->GetAttribute(&pValue, "sdm"))
            bStreamSDM = pValue->ToInt() != 0;
        // A format without the attribute counts as PCM.
        Format.bSDM = pFormat->GetAttribute(&pValue, "dsd") && pValue->ToInt() != 0;
        vecFormats.push_back(Format);
        LogLine(' ', (" network format: " + FormatText(Format.uRate, Format.uBits, Format.uChannels, Format.bSDM)).c_str());
        if (!Format.bSDM && Format.uBits > uDeviceBits)
            uDeviceBits = Format.uBits;
    }
}

bool clNetEngine::JoinQoSFlow()
{
    return Socket.AddToQoSFlow(kTrafficAudioVideo);
}

// Takes a connection from address lookup to a list of formats. The adapter expects the steps in
// this order: handshake, "initialize", "getformats". Errors are logged and turned into false;
// Execute closes the socket before its next discovery.
bool clNetEngine::Connect()
{
    clSafeMutex Guard(&EngineMutex);
    try
    {
        Disconnect();
        Guard.Lock();
        // Longer periods are not taken over, and the previous uAdapterPeriod stays in force.
        if (uPeriodTime < 1000)
            uAdapterPeriod = uPeriodTime;
        bStreamPCM = bStreamSDM = false;
        bStreaming = false;
        vecFormats.clear();
        vecRates.clear();
        uDeviceBits = 1;

        clString strAdapter, strDeviceId;
        if (strDevice.GetLength() != 0)
        {
            // The path has the form "adapter/device" that ReadDevices builds; exactly two parts
            // are accepted.
            const std::vector<clString> vecParts = clString(strDevice).Split("/");
            if (vecParts.size() != 2)
                throw clXNetEngine(std::string("invalid device path: ") + strDevice.c_str());
            strAdapter = vecParts[0];
            strDeviceId = vecParts[1];
        }
        if (const clXmlElement *pKeys = upSettingsCopy ? upSettingsCopy.get() : pSettings)
        {
            const clString *pValue = nullptr;
            // These settings override the parts of the path. "address" is compared with the names
            // under which adapters announced themselves, not with network addresses.
            if (pKeys->GetAttribute(&pValue, "address"))
                strAdapter = *pValue;
            if (pKeys->GetAttribute(&pValue, "device"))
                strDeviceId = *pValue;
            if (pKeys->GetAttribute(&pValue, "period_time"))
                uAdapterPeriod = pValue->ToUInt();
        }

        // Names come from the last discovery, so Connect finds nothing until Disco has run.
        const auto itAdapter = mapAdapters.find(strAdapter);
        if (itAdapter == mapAdapters.end())
        {
            LogLine('?', (std::string(" adapter '") + strAdapter.c_str() + "' not found").c_str());
            return false;
        }
        spAddress = itAdapter->second;
        LogLine('+', (std::string(" connect to ") + spAddress->AsStringPort().c_str() + " [" +
                      spAddress->GetTypeName() + "]")
                         .c_str());

        Socket.Create(spAddress->GetFamily(), SOCK_STREAM, 0);
        if (!Socket.Connect(*spAddress, uControlWaitMs))
            throw clXNetEngine("failed to connect");
        // Requests and count words are small and wait for an answer, so they should leave at once
        // and not be held back to be merged with later data.
        Socket.SetNagle(false);
        // A system that refuses these options costs only the early detection of a dead peer, so
        // the connection goes on.
        try
        {
            const int iOn = 1, iProbes = kKeepaliveProbes, iInterval = kKeepaliveIntervalS;
            Socket.SetOption(SOL_SOCKET, SO_KEEPALIVE, &iOn, sizeof(iOn));
            Socket.SetOption(IPPROTO_TCP, TCP_KEEPCNT, &iProbes, sizeof(iProbes));
            Socket.SetOption(IPPROTO_TCP, TCP_KEEPINTVL, &iInterval, sizeof(iInterval));
        }
        catch (const clXSocket &e)
        {
            LogLine('#', (std::string(" clNetEngine::Connect(): ") + e.what()).c_str());
        }
        if (!JoinQoSFlow())
            LogLine('?', " network QoS functionality not available");
        if (!Handshake(Socket))
            throw clXNetEngine("initialization failed");

        clXmlElement Request("ondrelwire");
        clXmlElement &Initialize = Request.AddElement("operation");
        Initialize.SetAttribute("type", "initialize");
        Initialize.SetAttribute("device", strDeviceId.c_str());
        Initialize.SetAttribute("channels", std::to_string(uDeviceChannels).c_str());
        Initialize.SetAttribute("channel_offset", std::to_string(uChannelOffset).c_str());
        Initialize.SetAttribute("periodtime", std::to_string(uAdapterPeriod).c_str());
        Initialize.SetAttribute("direction", uDirection == 1 ? "input" : "output");
        SendRequest(Socket, Request);
        RecvResponse(Socket, Request);
        CheckReply(Request, "initialize");

        Request.Clear();
        Request.AddElement("operation").SetAttribute("type", "getformats");
        SendRequest(Socket, Request);
        RecvResponse(Socket, Request);
        ReadFormats(CheckReply(Request, "getformats"));

        // Raised only when the formats are known, as other methods take it as leave to read
        // vecFormats. It must come before BuildRateList, which would otherwise return early with
        // an empty list.
        bConnected = true;
        BuildRateList(bSDM);
        if (upInitSemaphore)
            upInitSemaphore->Post();
    }
    catch (const std::exception &e)
    {
        LogLine('#', (std::string(" clNetEngine::Connect(): ") + e.what()).c_str());
    }
    return bConnected;
}

// Drops the connection without telling the adapter. It is also called by methods that already hold
// EngineMutex, so that mutex must allow the same thread to lock it again. The flags fall before
// the socket closes, so the engine counts as disconnected even if Close throws.
void clNetEngine::Disconnect()
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    clAudioEngine::Stop();
    bStreaming = false;
    bConnected = false;
    Socket.Close();
}

// Checks an idle connection by a round trip. Only the arrival of a parsable reply counts, not its
// result; any failure disconnects, which sends Execute back to discovery.
void clNetEngine::Keepalive(clSocket &Sock)
{
    if (bStreaming)
        return;
    try
    {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        // Tested again under the lock, because a stream may have started while this thread waited
        // for it, and a request line would then end up among the frames.
        if (!bConnected || bStreaming)
            return;
        clXmlElement Request("ondrelwire");
        Request.AddElement("operation").SetAttribute("type", "keepalive");
        SendRequest(Sock, Request);
        RecvResponse(Sock, Request);
    }
    catch (const std::exception &e)
    {
        LogLine('#', (std::string(" Ondrel keepalive: ") + e.what()).c_str());
        try
        {
            Disconnect();
        }
        catch (const std::exception &eClose)
        {
            LogLine('#', (std::string(" Ondrel keepalive: ") + eClose.what()).c_str());
        }
    }
}

void clNetEngine::DeviceLookup(uint32_t uDir, uint32_t)
{
    Disco(int32_t(uDir));
}

// Records one discovery reply under the adapter's name. Everything that can go wrong with the text
// is caught here, so one malformed reply does not cost the others.
void clNetEngine::ParseDisco(const char *cpText, std::shared_ptr<clSocketAddr> spFrom)
{
    try
    {
        clXmlElement Reply;
        Reply.ParseString(clString(cpText));
        clXmlElement &Discover =
            std::strcmp(Reply.strName.c_str(), "discover") == 0 ? Reply : Reply.GetElement("discover");
        if (std::strcmp(Discover.GetAttribute("result").c_str(), "OK") != 0)
        {
            LogLine('#', (std::string(" NOK from ") + spFrom->AsStringPort().c_str()).c_str());
            return;
        }
        const clString strAdapter = Discover.GetAttributeDefault("name", "default");
        const clString strVersion = Discover.GetAttributeDefault("version", "NA");
        LogLine('&', (std::string(" discovered ondrel: name='") + strAdapter.c_str() + "' version='" +
                      strVersion.c_str() + "'  @" + spFrom->AsStringPort().c_str())
                         .c_str());
        // A later reply with the same name replaces the earlier address. As Disco asks over IPv6
        // after IPv4, an adapter that answers both is then reached over IPv6.
        mapAdapters[strAdapter] = spFrom;
    }
    catch (const std::exception &e)
    {
        LogLine('#', (std::string(" clNetEngine::ParseDisco(): ") + e.what()).c_str());
    }
}

// Collects replies until none comes for uReplyWaitMs or the total time is used up. cpBuffer must
// hold kMaxReply + 1 bytes, since a reply of 65535 bytes gets its terminator at index 65535.
void clNetEngine::ReadReplies(clSocket &Sock, bool bFamilyIPv6, char *cpBuffer)
{
    // A flood of replies must not hold discovery for ever.
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(uReplyLoopMs);
    while (std::chrono::steady_clock::now() < End && Sock.WaitRead(uReplyWaitMs))
    {
        // A new object for each reply, because ParseDisco keeps the pointer in mapAdapters; a
        // shared one would give all adapters the last sender's address.
        std::shared_ptr<clSocketAddr> spFrom;
        if (bFamilyIPv6)
            spFrom = std::make_shared<clSocketAddrIPv6>();
        else
            spFrom = std::make_shared<clSocketAddrIPv4>();
        int iLength = spFrom->GetSockAddrLen();
        const int64_t iGot = Sock.RecvFrom(cpBuffer, kMaxReply, 0, spFrom->GetSockAddr(), &iLength);
        if (iGot <= 0)
            continue;
        cpBuffer[iGot] = '\0';
        ParseDisco(cpBuffer, spFrom);
    }
}

// Sends the discovery request to the IPv6 groups, through a chosen interface if one is configured.
// strInterface is taken by value because "*" is replaced by a real name below.
void clNetEngine::DiscoIPv6(const clString &strDatagram, uint16_t usPort, clString strInterface, char *cpBuffer)
{
    try
    {
        uint32_t uIndex = 0;
        if (strInterface.GetLength() != 0)
        {
            clSocketAddrDualStack Interfaces;
            Interfaces.InitInterfaces();
            LogLine(' ', " network interfaces:");
            for (const auto &Entry : Interfaces.GetInterfaces())
                Log.Add(' ', (std::string("\tif[") + Entry.first.c_str() + "] ipv4=" +
                              Entry.second.ipv4.AsString().c_str() + " ipv6=" + Entry.second.ipv6.AsString().c_str() +
                              " idx=" + std::to_string(Entry.second.index))
                                 .c_str());
            for (const auto &Entry : Interfaces.GetInterfaces())
            {
                // Skips names that begin with "lo", so "*" cannot settle on the loopback
                // interface.
                if (Entry.first.BeginsWith("lo"))
                    continue;
                // "*" becomes the first name that was not skipped and therefore matches in the
                // next test. If a configured name matches nothing, uIndex stays 0 and the system
                // picks the interface.
                if (std::strcmp(strInterface.c_str(), "*") == 0)
                    strInterface = Entry.first;
                if (std::strcmp(strInterface.c_str(), Entry.first.c_str()) == 0)
                {
                    uIndex = Entry.second.index;
                    break;
                }
            }
        }
        clSocket Sock;
        Sock.Create(AF_INET6, SOCK_DGRAM, 0);
        const int iOn = 1;
        Sock.SetOption(IPPROTO_IPV6, IPV6_V6ONLY, &iOn, sizeof(iOn));
        const clSocketAddrIPv6 Any(static_cast<const char *>(nullptr), 0);
        if (uIndex > 0)
        {
            LogLine(' ', (std::string(" discovery from ") + strInterface.c_str()).c_str());
            const unsigned int uIfIndex = uIndex;
            Sock.SetOption(IPPROTO_IPV6, IPV6_MULTICAST_IF, &uIfIndex, sizeof(uIfIndex));
        }
        else
            LogLine(' ', (std::string(" discovery from ") + Any.AsString().c_str()).c_str());
        Sock.Bind(Any);
        for (const char *cpGroup : aGroupsIPv6)
        {
            const clSocketAddrIPv6 Group(cpGroup, usPort);
            // The extra byte sends the terminating zero along with the text.
            Sock.SendTo(strDatagram.c_str(), strDatagram.GetLength() + 1, 0, Group.GetSockAddr(),
                        Group.GetSockAddrLen());
        }
        ReadReplies(Sock, true, cpBuffer);
    }
    catch (const clXSocket &e)
    {
        LogLine('#', (std::string(" clNetEngine::Disco(): ") + e.what()).c_str());
        // After a socket error, later discoveries skip IPv6, unless the "ipv6" setting turns it on
        // again at the start of Disco.
        bIPv6 = false;
    }
}

// Rebuilds the adapter and device lists from scratch: multicast over IPv4, then IPv6, then one
// short connection to each adapter found to ask for its devices. Returns the number of adapters
// that answered, not of devices: two adapters with three devices each give 2.
int32_t clNetEngine::Disco(int32_t iDirection)
{
    int32_t iCount = 0;
    try
    {
        const clXmlElement *pKeys = upSettingsCopy ? upSettingsCopy.get() : pSettings;
        const clString *pValue = nullptr;
        if (pKeys != nullptr && pKeys->GetAttribute(&pValue, "ipv6"))
            bIPv6 = pValue->ToInt() != 0;
        LogLine(' ', bIPv6 ? " ondrel IPv6 support enabled" : " ondrel IPv6 support disabled");
        mapAdapters.clear();
        vecDevices.clear();
        mapDevices.clear();

        uint16_t usPort = kDiscoveryPort;
        clString strInterface;
        if (pKeys != nullptr)
        {
            if (pKeys->GetAttribute(&pValue, "port"))
                usPort = uint16_t(pValue->ToUInt());
            if (pKeys->GetAttribute(&pValue, "mcast_interface"))
                strInterface = *pValue;
        }
        clXmlElement Request("ondrelwire");
        clXmlElement &Discover = Request.AddElement("discover");
        Discover.SetAttribute("version", kDiscoveryVersion);
        Discover.strText = "ondrel";
        clString strDatagram;
        Request.ToString(strDatagram);

        std::vector<char> vecBuffer(kMaxReply + 1);
        {
            clSocket Sock;
            Sock.Create(AF_INET, SOCK_DGRAM, 0);
            const clSocketAddrIPv4 Any(nullptr, 0);
            LogLine(' ', (std::string(" discovery from ") + Any.AsString().c_str()).c_str());
            Sock.Bind(Any);
            for (const char *cpGroup : aGroupsIPv4)
            {
                const clSocketAddrIPv4 Group(cpGroup, usPort);
                Sock.SendTo(strDatagram.c_str(), strDatagram.GetLength() + 1, 0, Group.GetSockAddr(),
                            Group.GetSockAddrLen());
            }
            ReadReplies(Sock, false, vecBuffer.data());
        }
        if (bIPv6)
            DiscoIPv6(strDatagram, usPort, strInterface, vecBuffer.data());

        clSocket Query;
        // An adapter that cannot be reached or fails the handshake is skipped. An exception, from
        // a lost reply for example, ends the whole loop and reaches the caller as clXNetEngine.
        for (const auto &Entry : mapAdapters)
        {
            spAddress = Entry.second;
            // One socket object serves all adapters, so the previous connection is closed before
            // the next is created.
            Query.Close();
            Query.Create(spAddress->GetFamily(), SOCK_STREAM, 0);
            Query.SetNagle(false);
            LogLine(' ', (std::string(" connect to ") + spAddress->AsStringPort().c_str() + " [" +
                          spAddress->GetTypeName() + "]")
                             .c_str());
            if (!Query.Connect(*spAddress, kQueryConnectMs))
            {
                LogLine('#', " failed to connect");
                continue;
            }
            if (!Handshake(Query))
            {
                LogLine('#', " initialization failed");
                continue;
            }
            Request.Clear();
            clXmlElement &Operation = Request.AddElement("operation");
            Operation.SetAttribute("type", "getdevices");
            Operation.SetAttribute("direction", iDirection == 1 ? "input" : "output");
            SendRequest(Query, Request);
            RecvResponse(Query, Request);
            iCount += ReadDevices(Request, Entry.first);
        }
    }
    catch (const clException &e)
    {
        throw clXNetEngine(std::string("clNetEngine::Disco(): ") + e.what());
    }
    return iCount;
}

// Renames an adapter over a connection of its own, so a running stream is not disturbed. Returns 1
// only after the adapter has confirmed, else 0; errors are logged, not thrown.
int32_t clNetEngine::SetName(std::shared_ptr<clSocketAddr> spAdapter, const clString &strNewName)
{
    clSocket Sock;
    int32_t iResult = 0;
    try
    {
        const std::string strWhere = std::string(spAdapter->AsStringPort().c_str()) + "/" + strNewName.c_str();
        LogLine('+', (" network set name " + strWhere).c_str());
        Sock.Create(spAdapter->GetFamily(), SOCK_STREAM, 0);
        if (!Sock.Connect(*spAdapter, kQueryConnectMs))
            throw clXNetEngine("failed to connect");
        if (!Handshake(Sock))
            throw clXNetEngine("initialization failed");
        Sock.SetNagle(false);
        clXmlElement Request("ondrelwire");
        clXmlElement &Operation = Request.AddElement("operation");
        Operation.SetAttribute("type", "setname");
        Operation.SetAttribute("name", strNewName.c_str());
        SendRequest(Sock, Request);
        RecvResponse(Sock, Request);
        CheckReply(Request, "setname");
        LogLine('-', (" network name set " + strWhere).c_str());
        iResult = 1;
    }
    catch (const std::exception &e)
    {
        LogLine('!', (std::string(" clNetEngine::SetName(): ") + e.what()).c_str());
    }
    spAdapter.reset();
    // Closed in a separate block, so a failing close is logged and cannot change a result already
    // obtained.
    try
    {
        Sock.Close();
    }
    catch (const std::exception &e)
    {
        LogLine('!', (std::string(" clNetEngine::SetName(): ") + e.what()).c_str());
    }
    return iResult;
}

// Adds one adapter's devices to the lists. A refusal is logged and returns 0 instead of throwing
// as CheckReply would, so that Disco goes on to the next adapter.
int32_t clNetEngine::ReadDevices(clXmlElement &Reply, const clString &strAdapter)
{
    clXmlElement &Devices = Reply.GetElement("operation");
    const clString &strResult = Devices.GetAttribute("result");
    if (strResult.ToInt() <= 0)
    {
        const clString *pError = nullptr;
        const char *cpReason = Devices.GetAttribute(&pError, "error") ? pError->c_str() : strResult.c_str();
        LogLine('#', (std::string(" getdevices: ") + cpReason).c_str());
        return 0;
    }
    for (const clXmlElement *pDevice : Devices.listElements)
    {
        if (std::strcmp(pDevice->strName.c_str(), "device") != 0)
            continue;
        const clString &strId = pDevice->GetAttribute("id");
        const clString &strDescription = pDevice->GetAttribute("description");
        // The key users choose a device by. For adapter "hall" and id "2" it is "hall/2", which
        // Connect splits at the slash again.
        const clString strEndpoint = strAdapter + "/" + strId;
        vecDevices.push_back(strEndpoint);
        mapDevices[strEndpoint] = strAdapter + ": " + strDescription;
        LogLine(' ', (std::string(" network endpoint: ") + strDescription.c_str() + " (" + strId.c_str() + ")").c_str());
    }
    // One for the adapter itself, even when its device list is empty.
    return 1;
}
