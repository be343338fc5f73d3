#include "ondrel/clNetEngine.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ondrel/crypto/CryptoHeap.h"
#include "system/clLogFile.h"

namespace
{

// The sender thread's wait slice while it has nothing to do.
constexpr uint32_t kIdleSliceMs = 50;

// The quality-of-service traffic type of the control connection: audio/video.
constexpr int kTrafficAudioVideo = 3;

// Keepalive probes once the connection idles: count, and seconds between them.
constexpr int kKeepaliveProbes = 3;
constexpr int kKeepaliveIntervalS = 10;

std::string FormatText(uint32_t uRate, uint32_t uBits, uint32_t uChannels, bool bDSD)
{
    return std::to_string(uRate) + "/" + std::to_string(uBits) + "/" + std::to_string(uChannels) +
           (bDSD ? " [dsd]" : " [pcm]");
}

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

void clNetEngine::Construct()
{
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
        Release();
        throw std::runtime_error("clNetEngine::Init()");
    }
    bStreamPCM = bStreamSDM = false;
    bRun = bConnected = bStreaming = false;
    bIPv6 = true;
    pWinsock = std::make_unique<clWin32Socket>();
}

void clNetEngine::Release()
{
    CprngDestroy(pRandom);
    WhirlpoolDestroy(pHash);
    AnubisDestroy(pCipher);
    pRandom = nullptr;
    pHash = nullptr;
    pCipher = nullptr;
}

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

bool clNetEngine::LoadHandshakeKey()
{
    bHandshakeKey = false;
    const clXmlElement *pKeys = upSettingsCopy ? upSettingsCopy.get() : pSettings;
    const clString *pValue = nullptr;
    if (pCipher == nullptr || pKeys == nullptr || !pKeys->GetAttribute(&pValue, "handshake_key") || !IsHexKey(*pValue))
        return false;
    clAlloc Key;
    pValue->FromHex(Key);
    AnubisKeySetup(pCipher, static_cast<const uint8_t *>(Key.GetPtr()));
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
    clAudioEngine::Initialize(strDeviceName, uChannelCount, uPeriodMs, uDir, pSettingsElement);
    strLogName = uDirection == 0 ? "Ondrel output" : "Ondrel input";
    if (!LoadHandshakeKey())
        LogLine('#', " handshake_key missing or malformed");
    upInitSemaphore = std::make_unique<clSemaphore>();
    pSemReady = std::make_unique<clSemaphore>();
    pSemFree = std::make_unique<clSemaphore>();
    bRun = true;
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

uint32_t clNetEngine::Execute(void *)
{
    while (bRun)
        pSemReady->Wait(kIdleSliceMs);
    bThreadRunning = false;
    return 0;
}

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
    if (uPackSDM == 1)
        return clAudioEngine::SupportsSDM();
    for (const clFormat &f : vecFormats)
        if (f.bSDM)
            return true;
    return false;
}

bool clNetEngine::SetSDM(bool bEnable)
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    return BuildRateList(bEnable);
}

void clNetEngine::SetSampleRate(uint32_t uStreamRate)
{
    if (uStreamRate != 0)
        clAudioEngine::SetSampleRate(uStreamRate);
}

void clNetEngine::SetBufferTime(double dSeconds)
{
    dBufferTime = dSeconds;
}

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
    uDeviceBits = 1;
    const bool bDoP = bWant && uPackSDM == 1;
    for (const clFormat &f : vecFormats)
    {
        const bool bFamily = bAnyDSD || f.uRate % 44100 == 0;
        if (bDoP)
        {
            if (f.bSDM || !bFamily)
                continue;
            vecRates.push_back(f.uRate * (bDualWire ? 32u : 16u));
        }
        else
        {
            if (bool(f.bSDM) != bWant || (bWant && !bFamily))
                continue;
            vecRates.push_back(bDualWire ? 2 * f.uRate : f.uRate);
        }
        if (f.uBits > uDeviceBits)
            uDeviceBits = f.uBits;
    }
    bSDM = bWant;
    return bWant;
}

bool clNetEngine::SelectFormat(clFormat &Out, bool bFormatSDM, uint32_t uFormatRate, uint32_t uFormatChannels,
                               uint32_t uFormatBits)
{
    if (!bFormatSDM && uFormatBits >= 1 && uFormatBits <= 32)
    {
        const uint32_t uContainer = uFormatBits <= 16 ? 16 : (uFormatBits <= 24 ? 24 : 32);
        for (const clFormat &f : vecFormats)
            if (!f.bSDM && f.uRate == uFormatRate && f.uChannels == uFormatChannels && f.uBits == uContainer)
            {
                Out = f;
                return true;
            }
    }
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
    WhirlpoolAdd(pHash, ucaRandom, sizeof(ucaRandom));
    WhirlpoolAdd(pHash, ucaEnciphered, sizeof(ucaEnciphered));
    WhirlpoolFinalize(pHash, ucaDigest);
    CryptoWipe(ucaEnciphered, sizeof(ucaEnciphered));
    if (Sock.Send(ucaRandom, sizeof(ucaRandom), 0) < int64_t(sizeof(ucaRandom)))
        return false;
    return Sock.Send(ucaDigest, sizeof(ucaDigest), 0) == int64_t(sizeof(ucaDigest));
}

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
        if (!Sock.WaitRead(uControlWaitMs))
            throw clXNetEngine("clSocket::WaitRead()");
        clString strLine;
        int64_t iLength = 0;
        try
        {
            iLength = Sock.PeekRecvLine(strLine);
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
        if (pFormat->GetAttribute(&pValue, "pcm"))
            bStreamPCM = pValue->ToInt() != 0;
        if (pFormat->GetAttribute(&pValue, "sdm"))
            bStreamSDM = pValue->ToInt() != 0;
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

bool clNetEngine::Connect()
{
    clSafeMutex Guard(&EngineMutex);
    try
    {
        Disconnect();
        Guard.Lock();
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
            const std::vector<clString> vecParts = clString(strDevice).Split("/");
            if (vecParts.size() != 2)
                throw clXNetEngine(std::string("invalid device path: ") + strDevice.c_str());
            strAdapter = vecParts[0];
            strDeviceId = vecParts[1];
        }
        if (const clXmlElement *pKeys = upSettingsCopy ? upSettingsCopy.get() : pSettings)
        {
            const clString *pValue = nullptr;
            if (pKeys->GetAttribute(&pValue, "address"))
                strAdapter = *pValue;
            if (pKeys->GetAttribute(&pValue, "device"))
                strDeviceId = *pValue;
            if (pKeys->GetAttribute(&pValue, "period_time"))
                uAdapterPeriod = pValue->ToUInt();
        }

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
        Socket.SetNagle(false);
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

void clNetEngine::Disconnect()
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    clAudioEngine::Stop();
    bStreaming = false;
    bConnected = false;
    Socket.Close();
}

void clNetEngine::Keepalive(clSocket &Sock)
{
    if (bStreaming)
        return;
    try
    {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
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
