#include "output/asio/clASIOEngine.h"

#include "system/clLogFile.h"
#include "output/DeviceConvert.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{

constexpr uint32_t uPackDoP = 1;
constexpr int32_t iNoDriver = -1000;
constexpr int32_t iNoClock = -995;

// The back-end whose driver calls the callbacks.
std::atomic<clASIOEngine *> pCallbackEngine{nullptr};

void Split(ASIOSamples &Value, uint64_t uValue)
{
    Value.uHi = uint32_t(uValue >> 32);
    Value.uLo = uint32_t(uValue);
}

// Right-aligned containers of uBits significant bits, the sign kept.
template <uint32_t uBits, bool bBigEndian>
void ToRightAligned(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    auto *ucpDst = static_cast<unsigned char *>(pDst);
    for (size_t uIndex = 0; uIndex < sizeCount; uIndex++)
    {
        const auto uValue = uint32_t(ipSrc[uIndex] >> (32 - uBits));
        for (uint32_t uByte = 0; uByte < 4; uByte++)
            ucpDst[4 * uIndex + (bBigEndian ? 3 - uByte : uByte)] = static_cast<unsigned char>(uValue >> (8 * uByte));
    }
}

template <uint32_t uBits, bool bBigEndian>
void FromRightAligned(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    const auto *ucpSrc = static_cast<const unsigned char *>(pSrc);
    for (size_t uIndex = 0; uIndex < sizeCount; uIndex++)
    {
        uint32_t uValue = 0;
        for (uint32_t uByte = 0; uByte < 4; uByte++)
            uValue |= uint32_t(ucpSrc[4 * uIndex + (bBigEndian ? 3 - uByte : uByte)]) << (8 * uByte);
        ipDst[uIndex] = int32_t(uValue << (32 - uBits));
    }
}

// The conversion pair of each PCM sample type.
struct PCMKernel
{
    ASIOSampleType iType;
    void (*fnTo)(void *, const int32_t *, size_t);
    void (*fnFrom)(int32_t *, const void *, size_t);
};

using namespace deviceconvert;
constexpr PCMKernel PCMKernels[] = {
    {0, ToInt16BE, FromInt16BE},
    {16, ToInt16LE, FromInt16LE},
    {1, ToInt24BE, FromInt24BE},
    {17, ToInt24LE, FromInt24LE},
    {2, ToInt32BE, FromInt32BE},
    {18, ToInt32LE, FromInt32LE},
    {3, ToFloat32BE, FromFloat32BE},
    {19, ToFloat32LE, FromFloat32LE},
    {4, ToFloat64BE, FromFloat64BE},
    {20, ToFloat64LE, FromFloat64LE},
    {11, ToInt24In32BE, FromInt24In32BE},
    {27, ToInt24In32LE, FromInt24In32LE},
    {8, ToRightAligned<16, true>, FromRightAligned<16, true>},
    {9, ToRightAligned<18, true>, FromRightAligned<18, true>},
    {10, ToRightAligned<20, true>, FromRightAligned<20, true>},
    {24, ToRightAligned<16, false>, FromRightAligned<16, false>},
    {25, ToRightAligned<18, false>, FromRightAligned<18, false>},
    {26, ToRightAligned<20, false>, FromRightAligned<20, false>},
};

// One SDM byte per driver byte, through the bit-reversal table when given.
void CopyBytes(unsigned char *ucpDst, const unsigned char *ucpSrc, size_t sizeCount, const unsigned char *ucpTable)
{
    if (ucpTable == nullptr)
    {
        std::memcpy(ucpDst, ucpSrc, sizeCount);
        return;
    }
    for (size_t uIndex = 0; uIndex < sizeCount; uIndex++)
        ucpDst[uIndex] = ucpTable[ucpSrc[uIndex]];
}

void LogCallbackError(const char *cpName, const char *cpWhat)
{
    try
    {
        Log.Add('!', (std::string(cpName) + "(): " + cpWhat).c_str());
    }
    catch (...)
    {
    }
}

}  // namespace

uint32_t clASIOEngine::_ToPowerOfTwo(uint32_t uCount)
{
    if (int32_t(uCount) > (int32_t(1) << 30) || int32_t(uCount) < 0)
        throw std::range_error("_ToPowerOfTwo(): overflow");
    uint32_t uPower = 1;
    while (int32_t(uPower) < int32_t(uCount))
        uPower <<= 1;
    return uPower;
}

uint32_t clASIOEngine::DriverRate() const
{
    return bSDM && uPackSDM == uPackDoP ? uDeviceRate / 16 : uDeviceRate;
}

void clASIOEngine::Settle(uint32_t uMs) const
{
    if (uMs != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(uMs));
}

int32_t clASIOEngine::ChooseBufferSize(int32_t iMin, int32_t iMax, int32_t iPreferred, int32_t iGranularity)
{
    if (iASIOPeriodTime <= 0)
    {
        LogLine(' ', " using ASIO default buffer size");
        return iPreferred;
    }
    const uint32_t uDivisor = std::max<uint32_t>(1000u / uint32_t(iASIOPeriodTime), 1u);
    const uint32_t uFrames = DriverRate() / uDivisor;
    int32_t iSize = 0;
    if (iGranularity <= 0)
        iSize = int32_t(_ToPowerOfTwo(uFrames));
    else
        iSize = iGranularity * std::max<int32_t>(int32_t(uFrames) / iGranularity, 1);
    if (iSize > iMax)
        iSize = iMax;
    if (iSize < iMin)
        iSize = iMin;
    return iSize;
}

void clASIOEngine::Start()
{
    const uint64_t uStopsBefore = uStops.load();
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    // The callbacks use the buffer tables of the running start.
    if (bRunning.load())
        throw clXASIOEngine("clASIOEngine::Start(): already running!");
    // A Stop that came first wins: the driver does not start after it.
    if (uStops.load() != uStopsBefore)
    {
        clAudioEngine::Stop();
        return;
    }
    clAudioEngine::Start();
    StartAudioClient();
    LogLine('+', (clString(" engine running at: ") + clString(uDeviceRate)).c_str());
}

void clASIOEngine::StartAudioClient()
{
    if (timeBeginPeriod(1) != 0)
        LogLine('#', " unable to increase timer precision!");

    ASIOSampleRate dDriverRate = 0.0;
    if (ASIOGetSampleRate(&dDriverRate) != AsioOk)
        throw clXASIOEngine("clASIOEngine::StartAudioClient(): ASIOGetSampleRate()");
    if (uint32_t(dDriverRate) != DriverRate())
        LogLine('#', (clString(" warning: sample rate mismatch ") + clString(dDriverRate) + " vs " +
                      clString(GetSampleRate()))
                         .c_str());

    int32_t iInputs = 0;
    int32_t iOutputs = 0;
    if (ASIOGetChannels(&iInputs, &iOutputs) != AsioOk)
        throw clXASIOEngine("clASIOEngine::StartAudioClient(): ASIOGetChannels()");
    LogLine(' ', (clString(" channels: ") + clString(iInputs) + " in / " + clString(iOutputs) + " out").c_str());
    const bool bInput = uDirection == 1;
    const int32_t iDeviceChannels = std::max(bInput ? iInputs : iOutputs, 0);

    vecChannelInfo.assign(size_t(iDeviceChannels), ASIOChannelInfo{});
    vecChannelNames.clear();
    LogLine(' ', " channel map:");
    for (int32_t iChannel = 0; iChannel < iDeviceChannels; iChannel++)
    {
        ASIOChannelInfo &Info = vecChannelInfo[size_t(iChannel)];
        Info.iChannel = iChannel;
        Info.bIsInput = bInput ? 1 : 0;
        if (ASIOGetChannelInfo(&Info) != AsioOk)
            throw clXASIOEngine("clASIOEngine::StartAudioClient(): ASIOGetChannelInfo()");
        Info.cName[sizeof(Info.cName) - 1] = '\0';
        vecChannelNames.emplace_back(Info.cName);
        LogLine(' ', (clString("\t") + clString(iChannel) + ": " + Info.cName).c_str());
    }

    int32_t iMin = 0;
    int32_t iMax = 0;
    int32_t iGranularity = 0;
    if (ASIOGetBufferSize(&iMin, &iMax, &iBufferSize, &iGranularity) != AsioOk)
        throw clXASIOEngine("clASIOEngine::StartAudioClient(): ASIOGetBufferSize()");
    LogLine(' ', (clString(" buffer sizes: ") + clString(iMin) + "/" + clString(iBufferSize) + "/" + clString(iMax) +
                  " granularity: " + clString(iGranularity))
                     .c_str());

    if (iASIOChannelOffset < 0 || iASIOChannelOffset >= iDeviceChannels)
        throw clXASIOEngine("clASIOEngine::StartAudioClient(): channel offset too high");

    iBufferSize = ChooseBufferSize(iMin, iMax, iBufferSize, iGranularity);
    LogLine(' ', (clString(" using ASIO buffer size: ") + clString(iBufferSize)).c_str());

    // Routes: engine channel k to ASIO channel b. With the map on, only the
    // engine channels the map, the stream and the device all have.
    vecRoutes.clear();
    if (bUseChannelMap)
    {
        iASIOChannels = iDeviceChannels;
        const uint32_t uRouted =
            std::min<uint32_t>({uChannels, uint32_t(iDeviceChannels), uint32_t(upChannelMap.size())});
        for (uint32_t uEngine = 0; uEngine < uRouted; uEngine++)
        {
            if (upChannelMap[uEngine] >= uint32_t(iDeviceChannels))
                throw clXASIOEngine("clASIOEngine::StartAudioClient(): channel map entry out of range");
            vecRoutes.push_back({uEngine, upChannelMap[uEngine]});
        }
    }
    else
    {
        iASIOChannels = std::min<int32_t>(iDeviceChannels - iASIOChannelOffset, int32_t(uChannels));
        for (int32_t iChannel = 0; iChannel < iASIOChannels; iChannel++)
            vecRoutes.push_back({uint32_t(iChannel), uint32_t(iChannel)});
    }

    vecBufferInfo.assign(size_t(iASIOChannels), ASIOBufferInfo{});
    for (int32_t iChannel = 0; iChannel < iASIOChannels; iChannel++)
    {
        vecBufferInfo[size_t(iChannel)].bIsInput = bInput ? 1 : 0;
        vecBufferInfo[size_t(iChannel)].iChannelNum = bUseChannelMap ? iChannel : iASIOChannelOffset + iChannel;
    }

    Callbacks.fnBufferSwitch = &ASIOEngine_buffer_switch;
    Callbacks.fnSampleRateDidChange = &ASIOEngine_samplerate_change;
    Callbacks.fnAsioMessage = &ASIOEngine_message;
    Callbacks.fnBufferSwitchTimeInfo = &ASIOEngine_buffer_switch_timeinfo;
    pCallbackEngine.store(this);
    if (iASIOChannels <= 0 ||
        ASIOCreateBuffers(vecBufferInfo.data(), iASIOChannels, iBufferSize, &Callbacks) != AsioOk)
        throw clXASIOEngine("clASIOEngine::StartAudioClient(): ASIOCreateBuffers()");
    bBuffersCreated.store(true);

    int32_t iInputLatency = 0;
    int32_t iOutputLatency = 0;
    if (ASIOGetLatencies(&iInputLatency, &iOutputLatency) != AsioOk)
        throw clXASIOEngine("clASIOEngine::StartAudioClient(): ASIOGetLatencies()");
    LogLine(' ', (clString(" latencies: ") + clString(iInputLatency) + "/" + clString(iOutputLatency)).c_str());
    ASIOFuture(AsioDisableTimeCodeRead, nullptr);

    // Staging buffers. Native DSD moves F / divider bytes per channel, or
    // F / 8 for one driver byte per 1-bit sample.
    bNativeDSD = bSDM && uPackSDM != uPackDoP;
    const auto uFrames = uint64_t(iBufferSize);
    if (bNativeDSD)
    {
        const bool bByteSamples = !vecChannelInfo.empty() && vecChannelInfo[0].iType == 40;
        uSDMBytes = uint32_t(uFrames / uint64_t(bByteSamples ? 8 : std::max(iSDMDivider, 1)));
        BlockBuffer.SetSize(uint64_t(uChannels) * uSDMBytes);
        ChannelBuffer.SetSize(uint64_t(uSDMBytes));
    }
    else
    {
        uSDMBytes = 0;
        BlockBuffer.SetSize(uint64_t(uChannels) * uFrames * sizeof(int32_t));
        ChannelBuffer.SetSize(uFrames * sizeof(int32_t));
    }
    BlockBuffer.Lock();
    ChannelBuffer.Lock();

    bOutputReady = ASIOOutputReady() == AsioOk;
    LogLine(' ', bOutputReady ? " using ASIO output ready notifications"
                              : " not using ASIO output ready notifications");

    uSamplePosition = 0;
    Settle(uSettleMs);
    bRunning.store(true);
    if (ASIOStart() != AsioOk)
    {
        bRunning.store(false);
        throw clXASIOEngine("clASIOEngine::StartAudioClient(): ASIOStart()");
    }
    Settle(uSettleMs);
    LogLine(' ', (clString(" engine started at ") + clString(dDriverRate / 1000.0) + " kHz, " +
                  clString(iASIOChannels) + " channels, " + clString(iBufferSize) + " sample buffer (" +
                  clString(uChannels) + " channels)")
                     .c_str());
}

static const PCMKernel *FindKernel(ASIOSampleType iType)
{
    for (const PCMKernel &Kernel : PCMKernels)
        if (Kernel.iType == iType)
            return &Kernel;
    throw clXASIOEngine("clASIOEngine::ConvertSamples(): unknown or invalid ASIO data format");
}

void clASIOEngine::ConvertSamples(void *pDst, const int32_t *ipSrc, size_t sizeCount, ASIOSampleType iType)
{
    FindKernel(iType)->fnTo(pDst, ipSrc, sizeCount);
}

void clASIOEngine::ConvertSamples(int32_t *ipDst, const void *pSrc, size_t sizeCount, ASIOSampleType iType)
{
    FindKernel(iType)->fnFrom(ipDst, pSrc, sizeCount);
}

void clASIOEngine::ConvertBits(void *pDst, const unsigned char *ucpSrc, size_t sizeCount, ASIOSampleType iType) const
{
    auto *ucpDst = static_cast<unsigned char *>(pDst);
    switch (iType)
    {
    case 32:
    case 33:
        CopyBytes(ucpDst, ucpSrc, sizeCount, iType == 32 ? ucpBitReverse.data() : nullptr);
        break;
    case 40:
        for (size_t uIndex = 0; uIndex < sizeCount; uIndex++)
            for (uint32_t uBit = 0; uBit < 8; uBit++)
                ucpDst[8 * uIndex + uBit] = ((ucpSrc[uIndex] >> (7 - uBit)) & 1u) != 0 ? 0xFF : 0x00;
        break;
    default:
        throw clXASIOEngine("clASIOEngine::ConvertBits(): unknown ASIO data format");
    }
}

void clASIOEngine::ConvertBits(unsigned char *ucpDst, const void *pSrc, size_t sizeCount, ASIOSampleType iType) const
{
    const auto *ucpSrc = static_cast<const unsigned char *>(pSrc);
    switch (iType)
    {
    case 32:
    case 33:
        CopyBytes(ucpDst, ucpSrc, sizeCount, iType == 32 ? ucpBitReverse.data() : nullptr);
        break;
    case 40:
        for (size_t uIndex = 0; uIndex < sizeCount; uIndex++)
        {
            uint32_t uByte = 0;
            for (uint32_t uBit = 0; uBit < 8; uBit++)
                uByte = (uByte << 1) | (ucpSrc[8 * uIndex + uBit] >> 7);
            ucpDst[uIndex] = static_cast<unsigned char>(uByte);
        }
        break;
    default:
        throw clXASIOEngine("clASIOEngine::ConvertBits(): unknown ASIO data format");
    }
}

void clASIOEngine::Transfer(int32_t iIndex)
{
    const auto uFrames = uint64_t(iBufferSize);
    const size_t sizeChannels = uChannels;
    const bool bInput = uDirection == 1;
    if (bNativeDSD)
    {
        auto *ucpBlock = static_cast<unsigned char *>(BlockBuffer.GetPtr());
        auto *ucpChannel = static_cast<unsigned char *>(ChannelBuffer.GetPtr());
        if (!bInput)
        {
            bLastTransfer.store(ReadSDM(ucpBlock, uSDMBytes));
            for (const Route &R : vecRoutes)
            {
                deviceconvert::ExtractChannel(ucpChannel, ucpBlock, R.uEngineChannel, sizeChannels, uSDMBytes);
                ConvertBits(vecBufferInfo[R.uASIOChannel].vpBuffers[iIndex], ucpChannel, uSDMBytes,
                            vecChannelInfo[size_t(vecBufferInfo[R.uASIOChannel].iChannelNum)].iType);
            }
            return;
        }
        std::memset(ucpBlock, 0xAA, sizeChannels * uSDMBytes);
        for (const Route &R : vecRoutes)
        {
            ConvertBits(ucpChannel, vecBufferInfo[R.uASIOChannel].vpBuffers[iIndex], uSDMBytes,
                        vecChannelInfo[size_t(vecBufferInfo[R.uASIOChannel].iChannelNum)].iType);
            deviceconvert::InsertChannel(ucpBlock, ucpChannel, R.uEngineChannel, sizeChannels, uSDMBytes);
        }
        bLastTransfer.store(WriteSDM(ucpBlock, uSDMBytes));
        return;
    }
    auto *ipBlock = static_cast<int32_t *>(BlockBuffer.GetPtr());
    auto *ipChannel = static_cast<int32_t *>(ChannelBuffer.GetPtr());
    const bool bDoP = bSDM && uPackSDM == uPackDoP;
    if (!bInput)
    {
        bLastTransfer.store(bDoP ? ReadDoP(ipBlock, uFrames) : ReadPCM(ipBlock, uFrames));
        for (const Route &R : vecRoutes)
        {
            deviceconvert::ExtractChannel(ipChannel, ipBlock, R.uEngineChannel, sizeChannels, size_t(uFrames));
            ConvertSamples(vecBufferInfo[R.uASIOChannel].vpBuffers[iIndex], ipChannel, size_t(uFrames),
                           vecChannelInfo[size_t(vecBufferInfo[R.uASIOChannel].iChannelNum)].iType);
        }
        return;
    }
    std::memset(ipBlock, 0, sizeChannels * size_t(uFrames) * sizeof(int32_t));
    for (const Route &R : vecRoutes)
    {
        ConvertSamples(ipChannel, vecBufferInfo[R.uASIOChannel].vpBuffers[iIndex], size_t(uFrames),
                       vecChannelInfo[size_t(vecBufferInfo[R.uASIOChannel].iChannelNum)].iType);
        deviceconvert::InsertChannel(ipBlock, ipChannel, R.uEngineChannel, sizeChannels, size_t(uFrames));
    }
    bLastTransfer.store(uPackSDM == uPackDoP ? WriteDoP(ipBlock, uFrames) : WritePCM(ipBlock, uFrames));
}

void clASIOEngine::SwitchBody(int32_t iIndex)
{
    if (uDirection == 1)
    {
        ASIOSampleRate dRate = 0.0;
        const ASIOError iResult = ASIOGetSampleRate(&dRate);
        if (iResult == AsioOk)
        {
            // Under DoP the driver runs at a sixteenth of the device rate.
            const bool bDoP = bSDM && uPackSDM == uPackDoP;
            const auto uRate = uint32_t(std::lround(dRate)) * (bDoP ? 16u : 1u);
            if (uRate != uDeviceRate && uRate != uStatusWord.load())
            {
                uStatusWord.store(uRate);
                LogLine('%', (clString(" sample rate change detected: ") + clString(uRate)).c_str());
            }
        }
        else if (iResult != iNoDriver && iResult != iNoClock)
            throw clXASIOEngine("clASIOEngine::ASIOEngine_buffer_switch(): ASIOGetSampleRate()");
    }
    const uint32_t uNow = timeGetTime();
    if (bRunning.load())
        Transfer(iIndex);
    else
        LogLine('#', " buffer switch called while stopped!");
    if (bOutputReady)
        ASIOOutputReady();
    std::memset(&HostTime, 0, sizeof(HostTime));
    HostTime.TimeInfo.dSpeed = 1.0;
    Split(HostTime.TimeInfo.SystemTime, uint64_t(uNow) * 1000000u);
    Split(HostTime.TimeInfo.SamplePosition, uSamplePosition);
    HostTime.TimeInfo.dSampleRate = double(uDeviceRate);
    HostTime.TimeInfo.uFlags = AsioSystemTimeValid | AsioSamplePositionValid;
    uSamplePosition += uint64_t(iBufferSize);
}

void clASIOEngine::ASIOEngine_buffer_switch(int32_t iIndex, ASIOBool)
{
    try
    {
        clASIOEngine *pEngine = pCallbackEngine.load();
        if (pEngine == nullptr)
            return;
        std::memset(&pEngine->DriverTime, 0, sizeof(pEngine->DriverTime));
        if (ASIOGetSamplePosition(&pEngine->DriverTime.TimeInfo.SamplePosition,
                                  &pEngine->DriverTime.TimeInfo.SystemTime) == AsioOk)
            pEngine->DriverTime.TimeInfo.uFlags = AsioSystemTimeValid | AsioSamplePositionValid;
        if (!pEngine->bBuffersCreated.load())
        {
            pEngine->LogLine('#', " buffer switch called without buffers!");
            return;
        }
        pEngine->SwitchBody(iIndex);
    }
    catch (const std::exception &e)
    {
        LogCallbackError("ASIOEngine_buffer_switch", e.what());
    }
    catch (...)
    {
        LogCallbackError("ASIOEngine_buffer_switch", "unknown exception");
    }
}

ASIOTime *clASIOEngine::ASIOEngine_buffer_switch_timeinfo(ASIOTime *pParams, int32_t iIndex, ASIOBool)
{
    try
    {
        clASIOEngine *pEngine = pCallbackEngine.load();
        if (pEngine == nullptr)
            return nullptr;
        if (!pEngine->bBuffersCreated.load())
        {
            pEngine->LogLine('#', " buffer switch called without buffers!");
            return nullptr;
        }
        if (pParams != nullptr)
        {
            pEngine->DriverTime = *pParams;
            const ASIOTimeInfo &Info = pParams->TimeInfo;
            // The driver's rate in device terms: 16 times it under DoP.
            const bool bDoP = pEngine->bSDM && pEngine->uPackSDM == uPackDoP;
            const double dRate = Info.dSampleRate * (bDoP ? 16.0 : 1.0);
            const auto dDevice = double(pEngine->uDeviceRate);
            if ((Info.uFlags & AsioSampleRateChanged) != 0)
            {
                if (dRate != dDevice)
                    pEngine->uStatusWord.store(uint32_t(dRate));
                pEngine->LogLine('%', (clString(" sample rate change flagged: ") + clString(dRate)).c_str());
            }
            if (dRate != 0.0 && dRate != dDevice && dRate != double(pEngine->uStatusWord.load()))
            {
                pEngine->uStatusWord.store(uint32_t(dRate));
                pEngine->LogLine('%', (clString(" sample rate change detected: ") + clString(dRate)).c_str());
            }
            if ((Info.uFlags & AsioClockSourceChanged) != 0)
                pEngine->bResetRequest.store(true);
        }
        pEngine->SwitchBody(iIndex);
        return &pEngine->HostTime;
    }
    catch (const std::exception &e)
    {
        LogCallbackError("ASIOEngine_buffer_switch_timeinfo", e.what());
    }
    catch (...)
    {
        LogCallbackError("ASIOEngine_buffer_switch_timeinfo", "unknown exception");
    }
    return nullptr;
}

void clASIOEngine::ASIOEngine_samplerate_change(ASIOSampleRate dRate)
{
    try
    {
        clASIOEngine *pEngine = pCallbackEngine.load();
        if (pEngine == nullptr)
            return;
        pEngine->uStatusWord.store(uint32_t(dRate));
        pEngine->LogLine('#', (clString(" sample rate changed: ") + clString(dRate)).c_str());
    }
    catch (const std::exception &e)
    {
        LogCallbackError("ASIOEngine_samplerate_change", e.what());
    }
    catch (...)
    {
        LogCallbackError("ASIOEngine_samplerate_change", "unknown exception");
    }
}

int32_t clASIOEngine::ASIOEngine_message(int32_t iSelector, int32_t iValue, void *, double *)
{
    try
    {
        clASIOEngine *pEngine = pCallbackEngine.load();
        if (pEngine == nullptr)
            return 0;
        switch (iSelector)
        {
        case 1:
            if (iValue >= 1 && iValue <= 7)
                return 1;
            pEngine->LogLine('%', (clString(" unknown selector: ") + clString(iValue)).c_str());
            return 0;
        case 2:
            return 2;
        case 3:
            pEngine->LogLine('%', " reset request");
            pEngine->bResetRequest.store(true);
            return 1;
        case 4:
            if (pEngine->iASIOPeriodTime == 0)
            {
                pEngine->LogLine('%', " buffer size changed, accepted");
                return 1;
            }
            pEngine->LogLine('%', " buffer size changed, rejected");
            return 0;
        case 5:
            pEngine->LogLine('%', " resync request");
            return 1;
        case 6:
        case 7:
            return 1;
        case 8:
            return 0;
        default:
            pEngine->LogLine('!', (clString(" unknown message: ") + clString(iSelector)).c_str());
            return 0;
        }
    }
    catch (const std::exception &e)
    {
        LogCallbackError("ASIOEngine_message", e.what());
    }
    catch (...)
    {
        LogCallbackError("ASIOEngine_message", "unknown exception");
    }
    return 0;
}

void clASIOEngine::Stop()
{
    StopClient();
}

bool clASIOEngine::StopClient()
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    if (IsQueueActive())
    {
        clAudioEngine::Stop();
        for (uint32_t uPoll = 0; uPoll < 25 && bLastTransfer.load(); uPoll++)
            Settle(uStopPollMs);
    }
    const bool bWasRunning = bRunning.load();
    if (bWasRunning)
    {
        const ASIOError iStop = ASIOStop();
        bRunning.store(false);
        if (iStop != AsioOk)
            LogLine('!', " ASIOStop()");
        Settle(uSettleMs);
    }
    if (bBuffersCreated.load())
    {
        bBuffersCreated.store(false);
        ASIODisposeBuffers();
    }
    vecBufferInfo.clear();
    vecChannelInfo.clear();
    vecRoutes.clear();
    BlockBuffer.Free();
    ChannelBuffer.Free();
    timeEndPeriod(1);
    if (bWasRunning)
        LogLine('-', " engine stopped");
    uStops.fetch_add(1);
    return bLastTransfer.exchange(false);
}

void clASIOEngine::ForgetCallbacks()
{
    clASIOEngine *pExpected = this;
    pCallbackEngine.compare_exchange_strong(pExpected, nullptr);
}
