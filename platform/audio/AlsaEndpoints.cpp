#include "platform/audio/AlsaEndpoints.h"

#include <alsa/asoundlib.h>

#include <cerrno>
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

class AlsaClient : public AudioClient
{
public:
    AlsaClient(snd_pcm_t *pPCM, snd_pcm_hw_params_t *pSpace) : pPCM(pPCM), pSpace(pSpace) {}
    ~AlsaClient() override { snd_pcm_hw_params_free(pSpace); }
    AlsaClient(const AlsaClient &) = delete;
    AlsaClient &operator=(const AlsaClient &) = delete;

    int IsFormatSupported(const WaveFormat &Format) override
    {
        snd_pcm_format_t eFormat = SND_PCM_FORMAT_UNKNOWN;
        switch (Format.uBitsPerSample)
        {
        case 8:
            eFormat = SND_PCM_FORMAT_U8;
            break;
        case 16:
            eFormat = SND_PCM_FORMAT_S16_LE;
            break;
        case 24:
            eFormat = SND_PCM_FORMAT_S24_3LE;
            break;
        case 32:
            eFormat = SND_PCM_FORMAT_S32_LE;
            break;
        default:
            return EINVAL;
        }
        if (Format.uFormatTag != uFormatTagExtensible || !(Format.SubFormat == SubTypePCM) ||
            Format.uChannels == 0 || Format.uValidBits == 0 || Format.uValidBits > Format.uBitsPerSample ||
            Format.uBlockAlign != Format.uBitsPerSample / 8 * Format.uChannels)
            return EINVAL;

        snd_pcm_hw_params_t *pParams = nullptr;
        int iResult = snd_pcm_hw_params_malloc(&pParams);
        if (iResult < 0)
            return ErrorOf(iResult);
        snd_pcm_hw_params_copy(pParams, pSpace);
        if ((iResult = snd_pcm_hw_params_set_rate_resample(pPCM, pParams, 0)) >= 0 &&
            (iResult = snd_pcm_hw_params_set_access(pPCM, pParams, SND_PCM_ACCESS_RW_INTERLEAVED)) >= 0 &&
            (iResult = snd_pcm_hw_params_set_format(pPCM, pParams, eFormat)) >= 0 &&
            (iResult = snd_pcm_hw_params_set_channels(pPCM, pParams, Format.uChannels)) >= 0 &&
            (iResult = snd_pcm_hw_params_set_rate(pPCM, pParams, Format.uSamplesPerSec, 0)) >= 0)
        {
            const int iSignificant = snd_pcm_hw_params_get_sbits(pParams);
            iResult = iSignificant < 0 ? iSignificant : Format.uValidBits <= iSignificant ? 0 : -EINVAL;
        }
        snd_pcm_hw_params_free(pParams);
        return ErrorOf(iResult);
    }

private:
    snd_pcm_t *pPCM;
    snd_pcm_hw_params_t *pSpace;
};

class AlsaEndpoint : public Endpoint
{
public:
    explicit AlsaEndpoint(snd_pcm_t *pPCM) : pPCM(pPCM) {}
    ~AlsaEndpoint() override { snd_pcm_close(pPCM); }
    AlsaEndpoint(const AlsaEndpoint &) = delete;
    AlsaEndpoint &operator=(const AlsaEndpoint &) = delete;

    int Activate(std::unique_ptr<AudioClient> &upClient) override
    {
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
