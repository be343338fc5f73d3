#include "platform/audio/AlsaEndpoints.h"

#include <alsa/asoundlib.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace platform::audio
{

namespace
{

// alsa-lib reports failures as negative errno values.
int ErrorOf(int iResult)
{
    return iResult < 0 ? -iResult : 0;
}

snd_pcm_format_t ContainerFormat(const WaveFormat &Format)
{
    switch (Format.uBitsPerSample)
    {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

bool IsWellFormed(const WaveFormat &Format)
{
    return Format.uFormatTag == uFormatTagExtensible && Format.uChannels != 0 && Format.uValidBits != 0 &&
           Format.uValidBits <= Format.uBitsPerSample &&
           Format.uBlockAlign == Format.uBitsPerSample / 8 * Format.uChannels;
}

constexpr int64_t iHardwarePeriod = 100000;  // 10 ms
// Behind a sound server (a plug-in PCM) the stream's buffer is all that
// covers the server's and this process's scheduling: 10 ms periods, three
// of them on the server, run dry on a loaded desktop, and 50 ms ones beside
// three busy processes per core.
constexpr int64_t iServerPeriod = 1000000;  // 100 ms
constexpr int64_t iLeastPeriod = 10000;     // 1 ms

// The default period of the PCM: short on a hardware device, long on any
// other.
int64_t DefaultPeriod(snd_pcm_t *pPCM)
{
    return snd_pcm_type(pPCM) == SND_PCM_TYPE_HW ? iHardwarePeriod : iServerPeriod;
}

// A period of iPeriod (100-ns units) in frames at uRate, rounded; at least one.
snd_pcm_uframes_t PeriodFrames(int64_t iPeriod, uint32_t uRate)
{
    return std::max<snd_pcm_uframes_t>(1, snd_pcm_uframes_t((iPeriod * uRate + 5000000) / 10000000));
}

class AlsaClient : public AudioClient
{
public:
    // pPCM is the endpoint's handle, which shared mode replaces.
    AlsaClient(snd_pcm_t *&pPCM, snd_pcm_hw_params_t *pSpace) : pPCM(pPCM), pSpace(pSpace) {}
    ~AlsaClient() override
    {
        if (bInitialized && pPCM != nullptr)
            snd_pcm_drop(pPCM);
        snd_pcm_hw_params_free(pSpace);
    }
    AlsaClient(const AlsaClient &) = delete;
    AlsaClient &operator=(const AlsaClient &) = delete;

    int IsFormatSupported(const WaveFormat &Format) override
    {
        if (pPCM == nullptr)
            return ENODEV;
        uLastRate = Format.uSamplesPerSec;
        const snd_pcm_format_t eFormat = ContainerFormat(Format);
        if (eFormat == SND_PCM_FORMAT_UNKNOWN || !IsWellFormed(Format) || !(Format.SubFormat == SubTypePCM))
            return EINVAL;
        snd_pcm_hw_params_t *pParams = nullptr;
        int iResult = snd_pcm_hw_params_malloc(&pParams);
        if (iResult < 0)
            return ErrorOf(iResult);
        snd_pcm_hw_params_copy(pParams, pSpace);
        // As Initialize would open it: the default period, its count.
        snd_pcm_uframes_t uPeriod = PeriodFrames(DefaultPeriod(pPCM), Format.uSamplesPerSec);
        iResult = Configure(pParams, eFormat, Format, false, uPeriod);
        if (iResult >= 0)
        {
            const int iSignificant = snd_pcm_hw_params_get_sbits(pParams);
            iResult = iSignificant < 0 ? iSignificant : Format.uValidBits <= iSignificant ? 0 : -EINVAL;
        }
        snd_pcm_hw_params_free(pParams);
        return ErrorOf(iResult);
    }

    // 10 ms on a hardware device, 100 ms on any other, within the device's
    // range; never below 1 ms.
    int GetDevicePeriod(int64_t &iDefault, int64_t &iMinimum) override
    {
        unsigned int uMin = 0, uMax = 0;
        int iDir = 0;
        if (snd_pcm_hw_params_get_period_time_min(pSpace, &uMin, &iDir) < 0)
            uMin = 0;
        if (snd_pcm_hw_params_get_period_time_max(pSpace, &uMax, &iDir) < 0 || uMax == 0)
            uMax = ~0u;
        iMinimum = std::max<int64_t>(iLeastPeriod, int64_t(uMin) * 10);
        iDefault = std::clamp<int64_t>(DefaultPeriod(pPCM), iMinimum, std::max<int64_t>(iMinimum, int64_t(uMax) * 10));
        return 0;
    }

    int GetMixFormat(WaveFormat &Format) override
    {
        unsigned int uChannels = 2;
        snd_pcm_hw_params_get_channels_min(pSpace, &uChannels);
        Format = MakeFloatFormat(uLastRate != 0 ? uLastRate : 48000, std::max(1u, uChannels));
        return 0;
    }

    // Exclusive: the format as it is, the period nearest the one asked for,
    // two periods of buffer where the device allows (else the nearest count).
    // Shared: 32-bit float through the plug layer over the same device.
    int Initialize(bool bExclusive, int64_t iPeriod, const WaveFormat &Format) override
    {
        if (pPCM == nullptr)
            return ENODEV;
        if (bInitialized || iPeriod <= 0 || !IsWellFormed(Format))
            return EINVAL;
        const bool bFloat = Format.SubFormat == SubTypeFloat && Format.uBitsPerSample == 32;
        const snd_pcm_format_t eFormat = bFloat ? SND_PCM_FORMAT_FLOAT_LE : ContainerFormat(Format);
        if (eFormat == SND_PCM_FORMAT_UNKNOWN || (bExclusive && bFloat) || (!bFloat && !(Format.SubFormat == SubTypePCM)))
            return EINVAL;
        uLastRate = Format.uSamplesPerSec;
        int iResult = bExclusive ? 0 : OpenPlug();
        if (iResult != 0)
            return iResult;

        snd_pcm_hw_params_t *pParams = nullptr;
        iResult = snd_pcm_hw_params_malloc(&pParams);
        if (iResult < 0)
            return ErrorOf(iResult);
        snd_pcm_hw_params_copy(pParams, pSpace);
        snd_pcm_uframes_t uPeriod = PeriodFrames(iPeriod, Format.uSamplesPerSec);
        snd_pcm_uframes_t uBuffer = 0;
        int iDir = 0;
        if ((iResult = Configure(pParams, eFormat, Format, !bExclusive, uPeriod)) >= 0 &&
            (iResult = snd_pcm_hw_params(pPCM, pParams)) >= 0 &&
            (iResult = snd_pcm_hw_params_get_period_size(pParams, &uPeriod, &iDir)) >= 0)
            iResult = snd_pcm_hw_params_get_buffer_size(pParams, &uBuffer);
        snd_pcm_hw_params_free(pParams);
        if (iResult < 0)
            return ErrorOf(iResult);

        // One period wakes a wait; the stream starts only when asked to
        // (Start, ReleaseBuffer).
        snd_pcm_sw_params_t *pSoft = nullptr;
        if ((iResult = snd_pcm_sw_params_malloc(&pSoft)) < 0)
            return ErrorOf(iResult);
        snd_pcm_uframes_t uBoundary = 0;
        if ((iResult = snd_pcm_sw_params_current(pPCM, pSoft)) >= 0 &&
            (iResult = snd_pcm_sw_params_get_boundary(pSoft, &uBoundary)) >= 0 &&
            (iResult = snd_pcm_sw_params_set_avail_min(pPCM, pSoft, uPeriod)) >= 0 &&
            (iResult = snd_pcm_sw_params_set_start_threshold(pPCM, pSoft, uBoundary)) >= 0)
            iResult = snd_pcm_sw_params(pPCM, pSoft);
        snd_pcm_sw_params_free(pSoft);
        if (iResult < 0)
            return ErrorOf(iResult);

        eActive = eFormat;
        uActiveChannels = Format.uChannels;
        uFrameBytes = Format.uBlockAlign;
        uPeriodFrames = uint32_t(uPeriod);
        uBufferFrames = uint32_t(uBuffer);
        uStartFrames = uint32_t(std::min<snd_pcm_uframes_t>(2 * uPeriod, uBuffer));
        vecBuffer.assign(size_t(uPeriodFrames) * uFrameBytes, 0);
        bCapture = snd_pcm_stream(pPCM) == SND_PCM_STREAM_CAPTURE;
        bInitialized = true;
        return 0;
    }

    int SetEventHandle() override
    {
        if (!bInitialized)
            return EINVAL;
        const int iCount = snd_pcm_poll_descriptors_count(pPCM);
        if (iCount <= 0)
            return iCount < 0 ? ErrorOf(iCount) : EINVAL;
        vecPoll.resize(size_t(iCount));
        const int iFilled = snd_pcm_poll_descriptors(pPCM, vecPoll.data(), unsigned(iCount));
        if (iFilled < 0)
            return ErrorOf(iFilled);
        vecPoll.resize(size_t(iFilled));
        return 0;
    }

    int GetBufferSize(uint32_t &uFrames) override
    {
        uFrames = uPeriodFrames;
        return bInitialized ? 0 : EINVAL;
    }

    int GetDeviceBufferSize(uint32_t &uFrames) override
    {
        uFrames = uBufferFrames;
        return bInitialized ? 0 : EINVAL;
    }

    int GetUnderruns(uint64_t &uCount) override
    {
        uCount = uUnderruns;
        return bInitialized ? 0 : EINVAL;
    }

    int GetService(Flow eFlow) override
    {
        return bInitialized && (eFlow == Flow::Capture) == bCapture ? 0 : EINVAL;
    }

    // Playback runs once two periods are queued (the whole buffer when it
    // is shorter), here or at the ReleaseBuffer that queues them.
    int Start() override
    {
        if (!bInitialized)
            return EINVAL;
        bStarted = true;
        const int iResult = bCapture ? ErrorOf(snd_pcm_start(pPCM)) : StartWhenFilled();
        bStarted = iResult == 0;
        return iResult;
    }

    int Stop() override
    {
        bStarted = false;
        return bInitialized ? ErrorOf(snd_pcm_drop(pPCM)) : EINVAL;
    }
    int Reset() override
    {
        bStarted = false;
        return bInitialized ? ErrorOf(snd_pcm_prepare(pPCM)) : EINVAL;
    }

    // Polls the descriptors until a period can move; an xrun is recovered
    // and counts as an event.
    int WaitEvent(uint32_t uMilliseconds) override
    {
        if (vecPoll.empty())
            return EINVAL;
        const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(uMilliseconds);
        for (;;)
        {
            const snd_pcm_sframes_t iAvail = snd_pcm_avail_update(pPCM);
            if (iAvail < 0)
                return Recover(int(iAvail));
            if (snd_pcm_uframes_t(iAvail) >= uPeriodFrames)
                return 0;
            const auto iLeft =
                std::chrono::duration_cast<std::chrono::milliseconds>(tpEnd - std::chrono::steady_clock::now()).count();
            if (iLeft <= 0)
                return ETIMEDOUT;
            const int iReady = poll(vecPoll.data(), nfds_t(vecPoll.size()), int(iLeft));
            if (iReady < 0 && errno != EINTR)
                return errno;
            if (iReady > 0)
            {
                unsigned short usEvents = 0;
                snd_pcm_poll_descriptors_revents(pPCM, vecPoll.data(), unsigned(vecPoll.size()), &usEvents);
                if (usEvents & POLLERR)
                    Recover(snd_pcm_state(pPCM) == SND_PCM_STATE_XRUN ? -EPIPE : -ESTRPIPE);
            }
        }
    }

    int GetBuffer(uint32_t uFrames, unsigned char *&ucpData) override
    {
        if (!bInitialized || bCapture || uFrames > uPeriodFrames)
            return EINVAL;
        ucpData = vecBuffer.data();
        uPending = uFrames;
        return 0;
    }

    int ReleaseBuffer(uint32_t uFrames, uint32_t uFlags) override
    {
        if (uFrames > uPending)
            return EINVAL;
        uPending = 0;
        if (uFlags & uBufferFlagSilent)
            snd_pcm_format_set_silence(eActive, vecBuffer.data(), uFrames * uActiveChannels);
        const unsigned char *ucpData = vecBuffer.data();
        while (uFrames > 0)
        {
            const snd_pcm_sframes_t iWritten = snd_pcm_writei(pPCM, ucpData, uFrames);
            if (iWritten == -EAGAIN)
            {
                snd_pcm_wait(pPCM, 1000);
                continue;
            }
            if (iWritten < 0)
            {
                if (const int iError = Recover(int(iWritten)))
                    return iError;
                continue;
            }
            ucpData += size_t(iWritten) * uFrameBytes;
            uFrames -= uint32_t(iWritten);
        }
        // A recovered underrun leaves the stream prepared, and the start
        // threshold never starts it: it runs on once two periods are queued.
        return bStarted ? StartWhenFilled() : 0;
    }

    int GetCaptureBuffer(unsigned char *&ucpData, uint32_t &uFrames, uint32_t &uFlags) override
    {
        uFrames = 0;
        uFlags = 0;
        if (!bInitialized || !bCapture)
            return EINVAL;
        const snd_pcm_sframes_t iRead = snd_pcm_readi(pPCM, vecBuffer.data(), uPeriodFrames);
        if (iRead == -EAGAIN || iRead == 0)
            return EAGAIN;
        if (iRead < 0)
        {
            if (const int iError = Recover(int(iRead)))
                return iError;
            if (snd_pcm_state(pPCM) == SND_PCM_STATE_PREPARED)
                snd_pcm_start(pPCM);
            return EAGAIN;
        }
        uFrames = uint32_t(iRead);
        ucpData = vecBuffer.data();
        return 0;
    }

    int ReleaseCaptureBuffer(uint32_t) override { return bInitialized ? 0 : EINVAL; }

private:
    // Starts a prepared playback stream that holds the start frames.
    int StartWhenFilled()
    {
        if (snd_pcm_state(pPCM) != SND_PCM_STATE_PREPARED)
            return 0;
        const snd_pcm_sframes_t iAvail = snd_pcm_avail_update(pPCM);
        if (iAvail < 0)
            return ErrorOf(int(iAvail));
        if (uBufferFrames - std::min<snd_pcm_uframes_t>(snd_pcm_uframes_t(iAvail), uBufferFrames) < uStartFrames)
            return 0;
        return ErrorOf(snd_pcm_start(pPCM));
    }

    // Recovers from an xrun (-EPIPE) or a suspend (-ESTRPIPE), both of which
    // lose samples, and counts it; other errors are returned as they are.
    int Recover(int iError)
    {
        if (iError == -EPIPE || iError == -ESTRPIPE)
            ++uUnderruns;
        return ErrorOf(snd_pcm_recover(pPCM, iError, 1));
    }

    // Reopens the device under alsa-lib's plug layer, which converts format
    // and rate; on failure the device stays open as it was.
    int OpenPlug()
    {
        const std::string strName = snd_pcm_name(pPCM);
        if (strName.find_first_of("\"\\") != std::string::npos)
            return EINVAL;
        const std::string strDefinition = "pcm.tarvanel_shared { type plug slave.pcm \"" + strName + "\" }\n";
        snd_config_t *pTop = nullptr;
        int iResult = snd_config_update_ref(&pTop);
        if (iResult < 0)
            return ErrorOf(iResult);
        snd_config_t *pLocal = nullptr;
        iResult = snd_config_copy(&pLocal, pTop);
        snd_config_unref(pTop);
        if (iResult < 0)
            return ErrorOf(iResult);
        snd_input_t *pInput = nullptr;
        if ((iResult = snd_input_buffer_open(&pInput, strDefinition.c_str(), ssize_t(strDefinition.size()))) >= 0)
        {
            iResult = snd_config_load(pLocal, pInput);
            snd_input_close(pInput);
        }
        snd_pcm_t *pPlug = nullptr;
        if (iResult >= 0)
        {
            const snd_pcm_stream_t eStream = snd_pcm_stream(pPCM);
            // The device itself must be free for the plug layer's slave.
            snd_pcm_close(pPCM);
            pPCM = nullptr;
            iResult = snd_pcm_open_lconf(&pPlug, "tarvanel_shared", eStream, SND_PCM_NONBLOCK, pLocal);
            if (iResult < 0 && snd_pcm_open(&pPCM, strName.c_str(), eStream, SND_PCM_NONBLOCK) < 0)
                pPCM = nullptr;
        }
        snd_config_delete(pLocal);
        if (iResult < 0)
            return ErrorOf(iResult);
        pPCM = pPlug;
        return ErrorOf(snd_pcm_hw_params_any(pPCM, pSpace));
    }

    // Narrows pParams to the format at its exact rate, the period nearest
    // uPeriod frames (updated to it) and the period count nearest to two
    // that the device allows (a sound server's PCM asks for three or more).
    int Configure(snd_pcm_hw_params_t *pParams, snd_pcm_format_t eFormat, const WaveFormat &Format, bool bResample,
                  snd_pcm_uframes_t &uPeriod)
    {
        int iResult = 0;
        int iDir = 0;
        unsigned int uPeriods = 2;
        if ((iResult = snd_pcm_hw_params_set_rate_resample(pPCM, pParams, bResample ? 1 : 0)) >= 0 &&
            (iResult = snd_pcm_hw_params_set_access(pPCM, pParams, SND_PCM_ACCESS_RW_INTERLEAVED)) >= 0 &&
            (iResult = snd_pcm_hw_params_set_format(pPCM, pParams, eFormat)) >= 0 &&
            (iResult = snd_pcm_hw_params_set_channels(pPCM, pParams, Format.uChannels)) >= 0 &&
            (iResult = snd_pcm_hw_params_set_rate(pPCM, pParams, Format.uSamplesPerSec, 0)) >= 0 &&
            (iResult = snd_pcm_hw_params_set_period_size_near(pPCM, pParams, &uPeriod, &iDir)) >= 0)
            iResult = snd_pcm_hw_params_set_periods_near(pPCM, pParams, &uPeriods, &iDir);
        return iResult;
    }

    snd_pcm_t *&pPCM;
    snd_pcm_hw_params_t *pSpace;
    uint32_t uLastRate = 0;
    bool bInitialized = false;
    bool bCapture = false;
    bool bStarted = false;
    snd_pcm_format_t eActive = SND_PCM_FORMAT_UNKNOWN;
    uint32_t uActiveChannels = 0;
    uint32_t uFrameBytes = 0;
    uint32_t uPeriodFrames = 0;
    uint32_t uBufferFrames = 0;
    uint32_t uStartFrames = 0;
    uint32_t uPending = 0;
    uint64_t uUnderruns = 0;
    std::vector<unsigned char> vecBuffer;
    std::vector<pollfd> vecPoll;
};

class AlsaEndpoint : public Endpoint
{
public:
    explicit AlsaEndpoint(snd_pcm_t *pPCM) : pPCM(pPCM) {}
    ~AlsaEndpoint() override
    {
        if (pPCM != nullptr)
            snd_pcm_close(pPCM);
    }
    AlsaEndpoint(const AlsaEndpoint &) = delete;
    AlsaEndpoint &operator=(const AlsaEndpoint &) = delete;

    int Activate(std::unique_ptr<AudioClient> &upClient) override
    {
        if (pPCM == nullptr)
            return ENODEV;
        snd_pcm_hw_params_t *pSpace = nullptr;
        int iResult = snd_pcm_hw_params_malloc(&pSpace);
        if (iResult < 0)
            return ErrorOf(iResult);
        if ((iResult = snd_pcm_hw_params_any(pPCM, pSpace)) < 0)
        {
            snd_pcm_hw_params_free(pSpace);
            return ErrorOf(iResult);
        }
        upClient = std::make_unique<AlsaClient>(pPCM, pSpace);
        return 0;
    }

private:
    snd_pcm_t *pPCM;
};

int OpenPCM(Flow eFlow, const char *cpName, std::unique_ptr<Endpoint> &upEndpoint)
{
    snd_pcm_t *pPCM = nullptr;
    const int iResult = snd_pcm_open(&pPCM, cpName, eFlow == Flow::Capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                                     SND_PCM_NONBLOCK);
    if (iResult < 0)
        return ErrorOf(iResult);
    upEndpoint = std::make_unique<AlsaEndpoint>(pPCM);
    return 0;
}

// One hint field, freed; an empty string when the hint has none.
std::string HintText(const void *vpHint, const char *cpField)
{
    char *cpValue = snd_device_name_get_hint(vpHint, cpField);
    if (cpValue == nullptr)
        return std::string();
    std::string strValue(cpValue);
    std::free(cpValue);
    return strValue;
}

}  // namespace

int AlsaEndpoints::Enumerate(Flow eFlow, std::vector<EndpointInfo> &vecEndpoints)
{
    void **vppHints = nullptr;
    const int iResult = snd_device_name_hint(-1, "pcm", &vppHints);
    if (iResult < 0)
        return ErrorOf(iResult);
    vecEndpoints.clear();
    const char *cpDirection = eFlow == Flow::Capture ? "Input" : "Output";
    for (void **vppHint = vppHints; *vppHint != nullptr; ++vppHint)
    {
        EndpointInfo Info;
        Info.strId = HintText(*vppHint, "NAME");
        const std::string strDirection = HintText(*vppHint, "IOID");
        if (Info.strId.empty() || (!strDirection.empty() && strDirection != cpDirection))
            continue;
        // A description runs over lines: device, then its use.
        Info.strName = HintText(*vppHint, "DESC");
        for (char &c : Info.strName)
            if (c == '\n')
                c = ' ';
        if (Info.strName.empty())
            Info.strName = Info.strId;
        vecEndpoints.push_back(std::move(Info));
    }
    snd_device_name_free_hint(vppHints);
    return 0;
}

int AlsaEndpoints::Open(Flow eFlow, const std::string &strId, std::unique_ptr<Endpoint> &upEndpoint)
{
    return OpenPCM(eFlow, strId.c_str(), upEndpoint);
}

int AlsaEndpoints::OpenDefault(Flow eFlow, std::unique_ptr<Endpoint> &upEndpoint)
{
    return OpenPCM(eFlow, "default", upEndpoint);
}

}  // namespace platform::audio
