#include "output/clAudioEngine.h"

#include "system/clEnvironment.h"
#include "system/clLogFile.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr const char *cpTraceVariable = "TARVANEL_TRACE";
constexpr size_t sizeChannelTable = 256;
constexpr size_t sizeQueueAlign = 4096;

// Frames of dSeconds at uFramesPerSecond, rounded once; a value no queue can
// hold saturates and a negative or undefined one gives no frames.
uint64_t BufferFrames(uint32_t uFramesPerSecond, double dSeconds)
{
    const double dFrames = double(uFramesPerSecond) * dSeconds + 0.5;
    if (!(dFrames >= 1.0))
        return 0;
    if (dFrames >= 18446744073709551615.0)
        return UINT64_MAX;
    return uint64_t(dFrames);
}

}  // namespace

clAudioEngine::clAudioEngine() : clAudioEngine(nullptr)
{
}

clAudioEngine::clAudioEngine(const clXmlElement *pSettingsElement) :
    bTrace(clEnvironment::IsSet(cpTraceVariable)),
    pSettings(pSettingsElement)
{
}

clAudioEngine::~clAudioEngine()
{
    try
    {
        clAudioEngine::Stop();
    }
    catch (...)
    {
    }
    try
    {
        clAudioEngine::Uninitialize();
    }
    catch (...)
    {
    }
}

size_t clAudioEngine::QueueCount(uint64_t uFrames, uint64_t uPerFrame) const
{
    if (uPerFrame != 0 && uFrames > SIZE_MAX / uPerFrame)
        return SIZE_MAX;
    return size_t(uFrames * uPerFrame);
}

void clAudioEngine::LogLine(char cLevel, const char *cpText) const
{
    Log.Add(cLevel, (strLogName + cpText).c_str());
}

void clAudioEngine::ResetQueue()
{
    if (bSDM)
        SDMQueue.Reset();
    else
        PCMQueue.Reset();
}

void clAudioEngine::SetCurrentRate(int32_t iRate)
{
    uDeviceRate = uint32_t(iRate);
    uRate = bDualWire ? uDeviceRate * 2 : uDeviceRate;
    LogLine(' ', (clString(" sampling rate: ") + clString(uRate) + " (" + clString(uDeviceRate) + ")").c_str());
}

void clAudioEngine::SetCurrentChannels(uint32_t uDevChannels)
{
    uDeviceChannels = uDevChannels;
    uChannels = bDualWire ? uDevChannels >> 1 : uDevChannels;
    vecChannelTable.assign(sizeChannelTable, 0);
    LogLine(' ', (clString(" channels: ") + clString(uChannels) + " (" + clString(uDeviceChannels) + ")").c_str());
}

bool clAudioEngine::QueryReserved()
{
    return false;
}

void clAudioEngine::ListDevices(uint32_t, uint32_t uReserved)
{
    DeviceLookup(0, uReserved);
}

void clAudioEngine::DeviceLookup(uint32_t, uint32_t)
{
}

void clAudioEngine::Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs,
                               uint32_t uDir, const clXmlElement *pSettingsElement)
{
    bSDM = bAnyDSD = bDualWire = bDoPDetected = false;
    uDeviceChannels = uChannels = uChannelOffset = 0;
    uDeviceRate = uRate = uDeviceBits = uBits = uDoPPhase = uPackSDM = 0;
    fpHwVolumeRange[0] = fpHwVolumeRange[1] = 0.0f;
    bResetRequest.exchange(false);
    bResetTaken.exchange(false);
    uStatusWord.exchange(0);
    bTrace = clEnvironment::IsSet(cpTraceVariable);
    strLogName = uDir != 0 ? "Input" : "Output";
    strDevice = strDeviceName;
    uPeriodTime = uPeriodMs;
    uDirection = uDir;

    if (pSettingsElement == nullptr)
        upSettingsCopy.reset();
    else if (pSettingsElement != upSettingsCopy.get())
        upSettingsCopy = std::make_unique<clXmlElement>(*pSettingsElement);

    const clXmlElement *pKeys = upSettingsCopy ? upSettingsCopy.get() : pSettings;
    if (pKeys != nullptr)
    {
        const clString *pValue = nullptr;
        if (pKeys->GetAttribute(&pValue, "channels"))
            uChannelCount = pValue->ToUInt();
        if (pKeys->GetAttribute(&pValue, "buffer_time"))
            uPeriodTime = pValue->ToUInt();
        else if (pKeys->GetAttribute(&pValue, "period_time"))
            uPeriodTime = pValue->ToUInt();
        if (pKeys->GetAttribute(&pValue, "dualwire"))
            bDualWire = pValue->ToUInt() != 0;
        if (pKeys->GetAttribute(&pValue, "dac_bits"))
            uBits = pValue->ToUInt();
        if (pKeys->GetAttribute(&pValue, "pack_sdm"))
            uPackSDM = pValue->ToUInt() == 1 ? 1 : 0;
        if (pKeys->GetAttribute(&pValue, "any_dsd"))
            bAnyDSD = pValue->ToUInt() != 0;
        if (pKeys->GetAttribute(&pValue, "channel_offset"))
            uChannelOffset = pValue->ToUInt();
    }

    SetChannels(uChannelCount);

    if (bDualWire)
        LogLine(' ', " dual wire mode enabled");
    if (uBits != 0)
        LogLine(' ', (clString(" DAC bits: ") + clString(uBits)).c_str());
    if (uPackSDM != 0)
        LogLine(' ', (clString(" SDM packing: ") + clString(uPackSDM)).c_str());
    if (bAnyDSD)
        LogLine(' ', " supports DSD with any base rate");
}

void clAudioEngine::Reinitialize()
{
    const bool bWasSDM = IsSDM();
    const uint32_t uWasRate = GetSampleRate();
    LogLine(' ', " attempting to uninitialize...");
    try
    {
        Uninitialize();
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clAudioEngine::Reinitialize(): ") + e.what()).c_str());
    }
    LogLine(' ', " attempting to initialize...");
    try
    {
        // Copies: Initialize overwrites the members they come from.
        const clString strName = strDevice;
        Initialize(strName, uChannels, uPeriodTime, uDirection, upSettingsCopy.get());
        SetSDM(bWasSDM);
        SetSampleRate(uWasRate);
        SetBufferTime(dBufferTime);
    }
    catch (const std::exception &e)
    {
        clRethrow<clXAudioEngine>("clAudioEngine::Reinitialize(): ", e);
    }
}

void clAudioEngine::Uninitialize()
{
    vecChannelNames.clear();
    vecRates.clear();
    vecFormats.clear();
}

bool clAudioEngine::InitializeWait(uint32_t uMilliseconds)
{
    if (!upInitSemaphore)
        return true;
    try
    {
        return upInitSemaphore->Wait(uMilliseconds);
    }
    catch (const std::exception &e)
    {
        clRethrow<clXAudioEngine>("clAudioEngine::InitializeWait(): ", e);
    }
}

void clAudioEngine::DiscoverFormats()
{
}

bool clAudioEngine::TakeResetRequest()
{
    const bool bTaken = bResetTaken.exchange(false);
    return bResetRequest.exchange(false) || bTaken;
}

uint32_t clAudioEngine::TakeStatusWord()
{
    return uStatusWord.exchange(0);
}

bool clAudioEngine::SupportsPCM()
{
    return true;
}

bool clAudioEngine::SupportsSDM()
{
    return uPackSDM == 1 && uDeviceBits >= 24;
}

bool clAudioEngine::SetSDM(bool)
{
    return bSDM;
}

bool clAudioEngine::IsSDM()
{
    return bSDM;
}

uint32_t clAudioEngine::ListedRate(uint32_t uStreamRate) const
{
    return bDualWire ? uStreamRate >> 1 : uStreamRate;
}

bool clAudioEngine::IsRateAvailable(uint32_t uStreamRate)
{
    return std::find(vecRates.begin(), vecRates.end(), ListedRate(uStreamRate)) != vecRates.end();
}

void clAudioEngine::SetSampleRate(uint32_t uStreamRate)
{
    const uint32_t uDevRate = bDualWire ? uStreamRate >> 1 : uStreamRate;
    if (uStreamRate != 0)
    {
        if (vecRates.empty())
            LogLine(' ', " rate set unknown or empty, setting virtual rate");
        else if (std::find(vecRates.begin(), vecRates.end(), ListedRate(uStreamRate)) == vecRates.end())
            throw clXAudioEngine("clAudioEngine::SetSampleRate(): requested rate not available");
    }
    uRate = uStreamRate;
    uDeviceRate = uDevRate;
    LogLine(' ', (clString(" set sampling rate: ") + clString(uRate) + " (" + clString(uDeviceRate) + ")").c_str());
}

uint32_t clAudioEngine::GetSampleRate()
{
    return uRate;
}

void clAudioEngine::SetChannels(uint32_t uStreamChannels)
{
    uChannels = uStreamChannels;
    uDeviceChannels = bDualWire ? uStreamChannels * 2 : uStreamChannels;
    vecChannelTable.assign(sizeChannelTable, 0);
    LogLine(' ', (clString(" set channels: ") + clString(uChannels) + " (" + clString(uDeviceChannels) + ")").c_str());
}

uint32_t clAudioEngine::GetChannels()
{
    return uChannels;
}

void clAudioEngine::SetBits(uint32_t uNewBits)
{
    if (uNewBits > 32)
        throw clXAudioEngine("clAudioEngine::SetBits(): uNewBits > 32");
    uBits = uNewBits;
}

uint32_t clAudioEngine::GetBits()
{
    if (bSDM)
        return 1;
    if (uBits == 0)
        return uDeviceBits;
    return std::min(uBits, uDeviceBits);
}

void clAudioEngine::SetBufferTime(double dSeconds)
{
    PCMQueue.Free();
    SDMQueue.Free();
    dBufferTime = dSeconds;
    if (bSDM)
    {
        SDMQueue.SetSize(QueueCount(BufferFrames(uRate >> 3, dSeconds), uChannels), sizeQueueAlign);
        SDMQueue.Lock();
    }
    else
    {
        PCMQueue.SetSize(QueueCount(BufferFrames(uRate, dSeconds), uChannels), sizeQueueAlign);
        PCMQueue.Lock();
    }
    ResetQueue();
}

void clAudioEngine::SetFormat(const clFormat &Format, double dSeconds)
{
    SetSDM(Format.bSDM != 0);
    SetChannels(Format.uChannels);
    SetSampleRate(Format.uRate);
    SetBits(Format.uBits);
    SetBufferTime(dSeconds);
    if (uDirection == 1)
        Start();
}

void clAudioEngine::Stop()
{
    SetQueueActive(false);
    ClearDeviceFailure();
}

void clAudioEngine::GetHardwareVolumeRange(float *fpRange)
{
    fpRange[0] = fpHwVolumeRange[0];
    fpRange[1] = fpHwVolumeRange[1];
}

double clAudioEngine::SetHardwareVolume(double dVolume)
{
    return dVolume;
}
