// clWinEngine streaming: Start and Stop, the device thread, the client
// set-up and the per-period conversions.
#include "output/endpoint/clWinEngine.h"

#include "platform/Thread.h"
#include "system/clLogFile.h"
#include "output/DeviceConvert.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

using platform::audio::Flow;
using platform::audio::WaveFormat;

namespace
{

constexpr uint32_t uWaitMs = 1000;

// 8-bit containers carry unsigned samples: the top 8 bits, offset by 0x80.
void PlaceChannel8(unsigned char *ucpDevice, const int32_t *ipSingle, size_t sizeIndex, size_t sizeStride,
                   size_t sizeCount, bool bDualWire)
{
    for (size_t k = 0; k < sizeCount; ++k)
    {
        const size_t sizeAt = bDualWire ? 2 * sizeIndex + (k & 1) + (k >> 1) * sizeStride : sizeIndex + k * sizeStride;
        ucpDevice[sizeAt] = static_cast<unsigned char>((uint32_t(ipSingle[k]) >> 24) ^ 0x80u);
    }
}

void TakeChannel8(int32_t *ipSingle, const unsigned char *ucpDevice, size_t sizeIndex, size_t sizeStride,
                  size_t sizeCount, bool bDualWire)
{
    for (size_t k = 0; k < sizeCount; ++k)
    {
        const size_t sizeAt = bDualWire ? 2 * sizeIndex + (k & 1) + (k >> 1) * sizeStride : sizeIndex + k * sizeStride;
        ipSingle[k] = int32_t(uint32_t(ucpDevice[sizeAt] ^ 0x80u) << 24);
    }
}

// The buffer at exactly sizeBytes, 64-byte aligned and locked; reallocated
// only when the size changes.
void *Sized(clAlignedAlloc &Buffer, size_t sizeBytes)
{
    if (Buffer.GetPtr() == nullptr || size_t(Buffer.GetSize()) != sizeBytes)
    {
        Buffer.SetSize(uint64_t(sizeBytes), 64);
        Buffer.Lock();
    }
    return Buffer.GetPtr();
}

bool IsFloat(const WaveFormat &Format)
{
    return Format.uFormatTag == platform::audio::uFormatTagExtensible &&
           Format.SubFormat == platform::audio::SubTypeFloat;
}

}  // namespace

void clWinEngine::Start()
{
    // Start and Stop of other threads wait: the device thread is created and
    // joined by one of them at a time, and a Stop that came first wins.
    const uint64_t uStopsBefore = uStops.load();
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    if (uStops.load() != uStopsBefore)
    {
        clAudioEngine::Stop();
        return;
    }
    clAudioEngine::Start();
    epStartError = nullptr;
    while (StartSignal.TryWait())
    {
    }
    Create(nullptr);
    StartSignal.Wait();
    if (epStartError)
    {
        Wait();
        clAudioEngine::Stop();
        std::exception_ptr epError = epStartError;
        epStartError = nullptr;
        std::rethrow_exception(epError);
    }
}

void clWinEngine::Stop()
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    if (IsQueueActive())
    {
        clAudioEngine::Stop();
        Wait();
    }
    uStops.fetch_add(1);
}

int32_t clWinEngine::FindFormat(int32_t iAfter, uint32_t uFindRate, uint32_t uBitsWanted) const
{
    for (size_t i = size_t(iAfter + 1); i < vecDeviceFormats.size(); ++i)
        if (vecDeviceFormats[i].uSamplesPerSec == uFindRate &&
            (uBitsWanted == 0 || vecDeviceFormats[i].uBitsPerSample == uBitsWanted))
            return int32_t(i);
    return -1;
}

bool clWinEngine::HasBits(uint32_t uBitsWanted) const
{
    for (const WaveFormat &Format : vecDeviceFormats)
        if (Format.uBitsPerSample == uBitsWanted)
            return true;
    return false;
}

void clWinEngine::ReleaseAudioClient()
{
    upAudioClient.reset();
    bMixFormat = false;
    MixFormat = WaveFormat{};
}

void clWinEngine::StartAudioClient()
{
    const uint32_t uClientRate = bSDM ? uDeviceRate / 16 : uDeviceRate;
    int iError = upDevice->Activate(upAudioClient);
    if (iError != 0)
        throw clXWinEngine("clWinEngine::StartAudioClient(): IMMDevice::Activate(IAudioClient)", iError);

    int64_t iDefault = 0, iMinimum = 0;
    if ((iError = upAudioClient->GetDevicePeriod(iDefault, iMinimum)) != 0)
        throw clXWinEngine("clWinEngine::StartAudioClient(): IAudioClient::GetDevicePeriod()", iError);
    LogLine(' ', (clString(" device period (default/min, ms): ") + clString(uint64_t(iDefault / 10000)) + "/" +
                  clString(uint64_t(iMinimum / 10000)))
                     .c_str());
    if (iPeriod < 1)
    {
        iPeriod = iDefault;
        LogLine(' ', " using device default WASAPI period size");
    }
    if (iPeriod < iMinimum)
        iPeriod = iMinimum;
    LogLine(' ', (clString(" trying to use ") + clString(uint64_t(iPeriod / 10000)) + " ms for WASAPI period size.")
                     .c_str());

    uint32_t uWidth = 0;
    const uint32_t uDepth = uBits;
    if (bSDM)
        uWidth = HasBits(32) ? 32 : 24;
    else if (uDepth >= 1 && uDepth <= 16)
        uWidth = HasBits(16) ? 16 : 0;
    else if (uDepth >= 17 && uDepth <= 24)
        uWidth = HasBits(24) ? 24 : HasBits(32) ? 32 : 0;
    else if (uDepth >= 25)
        uWidth = HasBits(32) ? 32 : 0;

    for (iFormatIndex = -1;;)
    {
        iFormatIndex = FindFormat(iFormatIndex, uClientRate, uWidth);
        if (iFormatIndex < 0 && uDirection != 1)
            throw clXWinEngine("clWinEngine::StartAudioClient(): no formats available");
        if (iFormatIndex < 0)
        {
            LogLine('?', " no formats available - trying shared mode");
            if ((iError = upAudioClient->GetMixFormat(MixFormat)) != 0)
                throw clXWinEngine("clWinEngine::StartAudioClient(): IAudioClient::GetMixFormat()", iError);
            bMixFormat = true;
            LogLine(' ', (clString(" mix format: ") + clString(MixFormat.uSamplesPerSec) + "/" +
                          clString(uint32_t(MixFormat.uBitsPerSample)) + "/" + clString(uint32_t(MixFormat.uChannels)))
                             .c_str());
            SetCurrentRate(int32_t(MixFormat.uSamplesPerSec));
            MixFormat.uChannels = uint16_t(uDeviceChannels);
            MixFormat.uBlockAlign = uint16_t(MixFormat.uBitsPerSample / 8 * uDeviceChannels);
            MixFormat.uAvgBytesPerSec = MixFormat.uSamplesPerSec * MixFormat.uBlockAlign;
            if ((iError = upAudioClient->Initialize(false, iPeriod, MixFormat)) != 0)
                throw clXWinEngine("clWinEngine::StartAudioClient(): IAudioClient::Initialize()", iError);
            CurrentFormat = MixFormat;
            break;
        }
        CurrentFormat = vecDeviceFormats[size_t(iFormatIndex)];
        if ((iError = upAudioClient->IsFormatSupported(CurrentFormat)) != 0)
            throw clXWinEngine("clWinEngine::StartAudioClient(): IAudioClient::IsFormatSupported()", iError);
        LogLine(' ', (clString(" initialize audio device using ") + clString(CurrentFormat.uSamplesPerSec) + "/" +
                      clString(uint32_t(CurrentFormat.uValidBits)) + " (" +
                      clString(uint32_t(CurrentFormat.uBitsPerSample)) + "), " +
                      clString(uint32_t(CurrentFormat.uChannels)) + " channels")
                         .c_str());
        if (upAudioClient->Initialize(true, iPeriod, CurrentFormat) == 0)
            break;
        LogLine('#', " failed, trying another format (if available)");
        uWidth = 0;
    }

    if ((iError = upAudioClient->SetEventHandle()) != 0)
        throw clXWinEngine("clWinEngine::StartAudioClient(): IAudioClient::SetEventHandle()", iError);
    if ((iError = upAudioClient->GetBufferSize(uBufferFrames)) != 0)
        throw clXWinEngine("clWinEngine::StartAudioClient(): IAudioClient::GetBufferSize()", iError);
    LogLine(' ', (clString(" buffer size ") + clString(uBufferFrames)).c_str());
    uint32_t uDeviceBuffer = 0;
    if ((iError = upAudioClient->GetDeviceBufferSize(uDeviceBuffer)) != 0)
        throw clXWinEngine("clWinEngine::StartAudioClient(): IAudioClient::GetDeviceBufferSize()", iError);
    const auto Ms = [this](uint32_t uFrames) {
        return clString(double(uFrames) * 1000.0 / double(std::max<uint32_t>(1, CurrentFormat.uSamplesPerSec)));
    };
    LogLine(' ', (clString(" device granted a period of ") + clString(uBufferFrames) + " frames (" +
                  Ms(uBufferFrames) + " ms) in a buffer of " + clString(uDeviceBuffer) + " frames (" +
                  Ms(uDeviceBuffer) + " ms)")
                     .c_str());

    uStreamFrames = bDualWire ? uBufferFrames * 2 : uBufferFrames;
    const uint32_t uContainerBytes = CurrentFormat.uBitsPerSample / 8u;
    ExchangeBuffer.SetSize(uint64_t(uStreamFrames) * 4 * uChannels, 64);
    ExchangeBuffer.Lock();
    ChannelBuffer.SetSize(uint64_t(uStreamFrames) * 4, 64);
    ChannelBuffer.Lock();
    DeviceChannelBuffer.SetSize(uint64_t(uStreamFrames) * uContainerBytes, 64);
    DeviceChannelBuffer.Lock();

    const bool bInput = uDirection == 1;
    if ((iError = upAudioClient->GetService(bInput ? Flow::Capture : Flow::Render)) != 0)
        throw clXWinEngine(bInput ? "clWinEngine::StartAudioClient(): IAudioClient::GetService(IAudioCaptureClient)"
                                  : "clWinEngine::StartAudioClient(): IAudioClient::GetService(IAudioRenderClient)",
                           iError);

    const double dFrames = double(iPeriod) / 10000000.0 * double(CurrentFormat.uSamplesPerSec);
    const uint64_t uFrames = uint64_t(dFrames);
    const uint32_t uShownBits = bSDM ? 1 : (uDepth != 0 ? uDepth : CurrentFormat.uValidBits);
    const double dShownRate = double(bSDM ? uDeviceRate : CurrentFormat.uSamplesPerSec) / 1000.0;
    LogLine(' ', (clString(" engine started at ") + clString(dShownRate) + " kHz / " + clString(uShownBits) +
                  " bits / " + clString(uint32_t(CurrentFormat.uChannels)) + " channels, " +
                  clString(bSDM ? uFrames * 16 : uFrames) + " frames buffer (" + clString(uChannels) + "/" +
                  clString(uDeviceChannels) + " channels)")
                     .c_str());
}

void clWinEngine::ConvertToDevice(unsigned char *ucpDevice, const int32_t *ipExchange, uint32_t uFrames)
{
    const uint32_t uContainer = CurrentFormat.uBitsPerSample;
    auto *ipChannel = static_cast<int32_t *>(Sized(ChannelBuffer, size_t(uFrames) * 4));
    void *vpDevChannel = Sized(DeviceChannelBuffer, size_t(uFrames) * (uContainer / 8));
    const size_t sizeStride = CurrentFormat.uChannels;
    for (uint32_t c = 0; c < uChannels; ++c)
    {
        deviceconvert::ExtractChannel(ipChannel, ipExchange, c, uChannels, uFrames);
        switch (uContainer)
        {
        case 8:
            PlaceChannel8(ucpDevice, ipChannel, c, sizeStride, uFrames, bDualWire);
            break;
        case 16:
            deviceconvert::ToInt16LE(vpDevChannel, ipChannel, uFrames);
            (bDualWire ? deviceconvert::PlaceDualWire16 : deviceconvert::PlaceChannel16)(ucpDevice, vpDevChannel, c,
                                                                                         sizeStride, uFrames);
            break;
        case 24:
            deviceconvert::ToInt24LE(vpDevChannel, ipChannel, uFrames);
            (bDualWire ? deviceconvert::PlaceDualWire24 : deviceconvert::PlaceChannel24)(ucpDevice, vpDevChannel, c,
                                                                                         sizeStride, uFrames);
            break;
        case 32:
            (bDualWire ? deviceconvert::PlaceDualWire32 : deviceconvert::PlaceChannel32)(ucpDevice, ipChannel, c,
                                                                                         sizeStride, uFrames);
            break;
        default:
            break;
        }
    }
}

uint32_t clWinEngine::ConvertFromDevice(int32_t *ipExchange, const unsigned char *ucpDevice, uint32_t uFrames)
{
    const uint32_t uContainer = CurrentFormat.uBitsPerSample;
    const uint32_t uCount = bDualWire ? uFrames * 2 : uFrames;
    auto *ipChannel = static_cast<int32_t *>(Sized(ChannelBuffer, size_t(uCount) * 4));
    void *vpDevChannel = Sized(DeviceChannelBuffer, size_t(uCount) * (uContainer / 8));
    const bool bFloat = IsFloat(CurrentFormat);
    const size_t sizeStride = CurrentFormat.uChannels;
    for (uint32_t c = 0; c < uChannels; ++c)
    {
        switch (uContainer)
        {
        case 8:
            TakeChannel8(ipChannel, ucpDevice, c, sizeStride, uCount, bDualWire);
            break;
        case 16:
            (bDualWire ? deviceconvert::TakeDualWire16 : deviceconvert::TakeChannel16)(vpDevChannel, ucpDevice, c,
                                                                                       sizeStride, uCount);
            deviceconvert::FromInt16LE(ipChannel, vpDevChannel, uCount);
            break;
        case 24:
            (bDualWire ? deviceconvert::TakeDualWire24 : deviceconvert::TakeChannel24)(vpDevChannel, ucpDevice, c,
                                                                                       sizeStride, uCount);
            deviceconvert::FromInt24LE(ipChannel, vpDevChannel, uCount);
            break;
        case 32:
            (bDualWire ? deviceconvert::TakeDualWire32 : deviceconvert::TakeChannel32)(vpDevChannel, ucpDevice, c,
                                                                                       sizeStride, uCount);
            if (bFloat)
                deviceconvert::FromFloat32LE(ipChannel, vpDevChannel, uCount);
            else
                std::memcpy(ipChannel, vpDevChannel, size_t(uCount) * 4);
            break;
        case 64:
            (bDualWire ? deviceconvert::TakeDualWire64 : deviceconvert::TakeChannel64)(vpDevChannel, ucpDevice, c,
                                                                                       sizeStride, uCount);
            if (bFloat)
                deviceconvert::FromFloat64LE(ipChannel, vpDevChannel, uCount);
            else
                std::memset(ipChannel, 0, size_t(uCount) * 4);
            break;
        default:
            continue;
        }
        deviceconvert::InsertChannel(ipExchange, ipChannel, c, uChannels, uCount);
    }
    return uCount;
}

void clWinEngine::SayUnderruns(uint64_t uFramesMoved)
{
    uint64_t uCount = 0;
    if (upAudioClient->GetUnderruns(uCount) != 0)
        return;
    const char *cpKind = uDirection == 1 ? " device overrun " : " device underrun ";
    const double dSeconds = double(uFramesMoved) / double(std::max<uint32_t>(1, CurrentFormat.uSamplesPerSec));
    for (; uUnderrunsSaid < uCount; ++uUnderrunsSaid)
    {
        const clString strLine = clString(cpKind) + clString(uUnderrunsSaid + 1) + " at " + clString(dSeconds) + " s";
        if (uUnderrunsSaid == 0)
            LogLine('?', (strLine + ": samples were lost (a longer period_time may help)").c_str());
        else
            LogLine(' ', strLine.c_str());
    }
}

uint32_t clWinEngine::Execute(void *)
{
    LogLine('+', " engine running...");
    bool bSignalled = false;
    const auto Signal = [&] {
        if (!bSignalled)
        {
            bSignalled = true;
            StartSignal.Post();
        }
    };
    // Logs what ended the thread and reports it to the queues' other side.
    const auto LogCaught = [this](std::exception_ptr ep) {
        std::string strWhat = "unknown exception";
        try
        {
            std::rethrow_exception(ep);
        }
        catch (const std::exception &e)
        {
            strWhat = e.what();
        }
        catch (...)
        {
        }
        LogError("clWinEngine::Execute", strWhat.c_str());
        DeviceFailed("clWinEngine::Execute(): " + strWhat);
    };

    try
    {
        // In the real-time class before the endpoint opens: the threads a
        // sound server's client library starts then run in it too, and no
        // busy process stalls them while they hold the stream's lock.
        int iError = platform::ThreadJoinProAudio();
        const clString strClass = strLogName + " clWinEngine::Execute(): AvSetMmThreadCharacteristics()";
        const clString strPriority = strLogName + " clWinEngine::Execute(): AvSetMmThreadPriority()";
        if (iError != 0)
            Log.AddErrno('#', strClass.c_str(), iError);
        else if ((iError = platform::ThreadSetCriticalPriority()) != 0)
            Log.AddErrno('#', strPriority.c_str(), iError);
        InitAudioBase(uDirection, false);
        StartAudioClient();

        const bool bInput = uDirection == 1;
        unsigned char *ucpDevice = nullptr;
        if (!bInput && upAudioClient->GetBuffer(uBufferFrames, ucpDevice) == 0)
            upAudioClient->ReleaseBuffer(uBufferFrames, platform::audio::uBufferFlagSilent);

        LogLine(' ', (clString(" engine starting at: ") + clString(GetSampleRate())).c_str());
        if ((iError = upAudioClient->Start()) != 0)
            throw clXWinEngine("IAudioClient::Start()", iError);
        Signal();

        auto *ipExchange = static_cast<int32_t *>(ExchangeBuffer.GetPtr());
        uUnderrunsSaid = 0;
        uint64_t uFramesMoved = bInput ? 0 : uBufferFrames;
        try
        {
            for (bool bContinue = true; bContinue;)
            {
                iError = upAudioClient->WaitEvent(uWaitMs);
                if (iError == ETIMEDOUT)
                {
                    LogLine('-', " engine stalled...");
                    // A silent endpoint never brings the queue's answer: the
                    // stop request is read here.
                    if (!IsQueueActive())
                        break;
                    continue;
                }
                if (iError != 0)
                    throw clXWinEngine("WaitForSingleObject()", iError);
                if (!bInput)
                {
                    if ((iError = upAudioClient->GetBuffer(uBufferFrames, ucpDevice)) != 0)
                        throw clXWinEngine("IAudioRenderClient::GetBuffer()", iError);
                    uint32_t uFlags = 0;
                    if (bSDM)
                        bContinue = bDualWire ? ReadDoPDualWire(ipExchange, uStreamFrames)
                                              : ReadDoP(ipExchange, uStreamFrames);
                    else
                    {
                        bContinue = ReadPCM(ipExchange, uStreamFrames);
                        uFlags = bContinue ? 0 : platform::audio::uBufferFlagSilent;
                    }
                    ConvertToDevice(ucpDevice, ipExchange, uStreamFrames);
                    if ((iError = upAudioClient->ReleaseBuffer(uBufferFrames, uFlags)) != 0)
                        throw clXWinEngine("IAudioRenderClient::ReleaseBuffer()", iError);
                    uFramesMoved += uBufferFrames;
                    SayUnderruns(uFramesMoved);
                    continue;
                }

                uint32_t uFrames = 0, uFlags = 0;
                iError = upAudioClient->GetCaptureBuffer(ucpDevice, uFrames, uFlags);
                if (iError == EAGAIN)
                {
                    // No data, so no queue write to bring the stop request.
                    upAudioClient->ReleaseCaptureBuffer(uFrames);
                    if (!IsQueueActive())
                        break;
                    continue;
                }
                if (iError != 0 || uFrames == 0 || uFrames > uBufferFrames)
                {
                    const std::string strText = std::string("IAudioCaptureClient::GetBuffer(): got ") +
                                                clString(uFrames).c_str() + " frames, expected " +
                                                clString(uBufferFrames).c_str() + " frames, flags " +
                                                clString(uFlags).c_str();
                    if (iError != 0)
                        throw clXWinEngine(strText, iError);
                    throw clXWinEngine(strText);
                }
                const uint32_t uCount = ConvertFromDevice(ipExchange, ucpDevice, uFrames);
                if (!bSDM)
                    bContinue = WritePCM(ipExchange, uCount);
                else
                    // A period without DoP is dropped (false) and reported
                    // as a rate change; capture goes on until Stop.
                    bContinue = (bDualWire ? WriteDoPDualWire(ipExchange, uCount) : WriteDoP(ipExchange, uCount)) ||
                                IsQueueActive();
                if ((iError = upAudioClient->ReleaseCaptureBuffer(uFrames)) != 0)
                    throw clXWinEngine("IAudioCaptureClient::ReleaseBuffer()", iError);
                uFramesMoved += uFrames;
                SayUnderruns(uFramesMoved);
            }
        }
        catch (...)
        {
            LogCaught(std::current_exception());
        }
        if (upAudioClient->Stop() != 0)
            LogLine('!', " IAudioClient::Stop()");
        if (upAudioClient->Reset() != 0)
            LogLine('!', " IAudioClient::Reset()");
        platform::ThreadLeaveProAudio();
    }
    catch (...)
    {
        if (!bSignalled)
            epStartError = std::current_exception();
        LogCaught(std::current_exception());
    }

    ReleaseAudioClient();
    ReleaseAudioBase();
    LogLine('-', " engine stopped");
    Signal();
    return 0;
}
