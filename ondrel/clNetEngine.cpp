#include "ondrel/clNetEngine.h"

#include <cctype>
#include <stdexcept>
#include <string>

#include "ondrel/crypto/CryptoHeap.h"
#include "system/clLogFile.h"

namespace
{

// The sender thread's wait slice while it has nothing to do.
constexpr uint32_t kIdleSliceMs = 50;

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
