#include "output/endpoint/clWinEngine.h"

#include "system/clLogFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

using platform::audio::Flow;

namespace
{

constexpr uint32_t upProbeRates[] = {32000,  44100,  48000,  64000,  88200,  96000,  128000,  176400,  192000,
                                     256000, 352800, 384000, 512000, 705600, 768000, 1024000, 1411200, 1536000};

struct clBitPair
{
    uint32_t uContainer;
    uint32_t uValid;
};

// The sample widths worth trying first on each endpoint type: high-resolution
// devices often take only a few valid bits in a wide container.
constexpr clBitPair AnalogPairs[] = {{32, 22}, {32, 20}, {32, 18}, {24, 22}, {24, 20},
                                     {24, 18}, {32, 32}, {32, 24}, {24, 24}, {16, 16}};
constexpr clBitPair DigitalPairs[] = {{32, 24}, {32, 22}, {32, 20}, {32, 18}, {24, 24},
                                      {24, 22}, {24, 20}, {24, 18}, {16, 16}};
constexpr clBitPair DefaultPairs[] = {{32, 32}, {32, 24}, {32, 22}, {32, 20}, {32, 18},
                                      {24, 24}, {24, 22}, {24, 20}, {24, 18}, {16, 16}};
constexpr clBitPair LastPairs[] = {{32, 16}, {24, 16}, {8, 8}};

const char *const cpTypeNames[] = {" type: Default", " type: Speakers", " type: Headphones",
                                   " type: Line",    " type: Microphone", " type: S/PDIF"};

uint32_t EndpointType(const clString &strName)
{
    const auto Has = [&strName](const char *cpText) { return strName.FindString(cpText) >= 0; };
    if (Has("Speakers"))
        return clWinEngine::TypeSpeakers;
    if (Has("Headphones"))
        return clWinEngine::TypeHeadphones;
    if (Has("Microphone"))
        return clWinEngine::TypeMicrophone;
    if (Has("Line"))
        return clWinEngine::TypeLine;
    if (Has("SPDIF") || Has("S/PDIF") || Has("Digital"))
        return clWinEngine::TypeSPDIF;
    return clWinEngine::TypeDefault;
}

void AppendOnce(std::vector<uint32_t> &vecList, uint32_t uValue)
{
    if (std::find(vecList.begin(), vecList.end(), uValue) == vecList.end())
        vecList.push_back(uValue);
}

}  // namespace

clWinEngine::clWinEngine() = default;

clWinEngine::clWinEngine(const clXmlElement *pSettingsElement) : clAudioEngine(pSettingsElement) {}

clWinEngine::~clWinEngine()
{
    try
    {
        Stop();
        ReleaseAudioBase();
        clAudioEngine::Uninitialize();
    }
    catch (...)
    {
    }
}

void clWinEngine::LogError(const char *cpWhere, const char *cpWhat)
{
    try
    {
        Log.Add('#', (strLogName + " " + cpWhere + ": " + cpWhat).c_str());
    }
    catch (...)
    {
    }
}

void clWinEngine::ReleaseAudioBase()
{
    upAudioClient.reset();
    upDevice.reset();
    if (pEnumerator != nullptr)
    {
        pEnumerator = nullptr;
        LogLine(' ', " engine uninitialized");
    }
    uBufferFrames = 0;
}

void clWinEngine::DeviceLookup(uint32_t uDir, uint32_t)
{
    vecDevices.clear();
    mapDevices.clear();
    strLogName = uDirection == 1 ? "WASAPI input" : "WASAPI output";
    InitAudioBase(uDir, true);
    ReleaseAudioBase();
}

void clWinEngine::Uninitialize()
{
    Stop();
    ReleaseAudioBase();
    clAudioEngine::Uninitialize();
}

void clWinEngine::InitAudioBase(uint32_t uDir, bool bListOnly)
{
    clString strEndpoint = strEndpointRequested;
    const clXmlElement *pKeys = upSettingsCopy ? upSettingsCopy.get() : pSettings;
    if (pEnumerator != nullptr)
        throw clXWinEngine("clWinEngine::InitAudioBase(): multi-entry");
    pEnumerator = &platform::audio::CurrentEndpointProvider();
    const Flow eFlow = uDir == 1 ? Flow::Capture : Flow::Render;

    if (mapDevices.empty())
    {
        std::vector<platform::audio::EndpointInfo> vecEndpoints;
        const int iError = pEnumerator->Enumerate(eFlow, vecEndpoints);
        if (iError != 0)
            throw clXWinEngine("clWinEngine::InitAudioBase(): IMMDeviceEnumerator::EnumAudioEndpoints()", iError);
        vecDevices.clear();
        mapDevices.clear();
        vecDevices.emplace_back("Default endpoint");
        mapDevices.emplace(clString(), clString("Default endpoint"));
        LogLine(' ', " found endpoints:");
        uint32_t uListed = 0;
        for (const platform::audio::EndpointInfo &Info : vecEndpoints)
        {
            // An endpoint without an identifier of its own cannot be chosen.
            if (Info.strId.empty() || !mapDevices.emplace(clString(Info.strId), clString(Info.strName)).second)
                continue;
            vecDevices.emplace_back(Info.strName);
            LogLine(' ', (clString("\t'") + Info.strName.c_str() + "' (" + clString(uListed++) + ")").c_str());
        }
    }
    if (bListOnly)
        return;

    if (pKeys != nullptr)
    {
        const clString *pValue = nullptr;
        if (pKeys->GetAttribute(&pValue, "endpoint") || pKeys->GetAttribute(&pValue, "device"))
            strEndpoint = *pValue;
        if (pKeys->GetAttribute(&pValue, "period_time"))
        {
            iPeriod = int64_t(pValue->ToInt()) * 10000;
            LogLine(' ', " period time set");
        }
        else
        {
            iPeriod = 0;
            LogLine(' ', " period time not set, using default");
        }
    }

    if (!strEndpoint.IsEmpty())
    {
        LogLine(' ', (clString(" open audio endpoint GUID: ") + strEndpoint).c_str());
        const std::string strId(strEndpoint.c_str());
        int iError = EINVAL;
        if (mapDevices.count(strEndpoint) != 0 || platform::audio::IsSafeEndpointId(strId))
            iError = pEnumerator->Open(eFlow, strId, upDevice);
        if (iError != 0)
            throw clXWinEngine("clWinEngine::InitAudioBase(): IMMDeviceEnumerator::GetDevice()", iError);
    }
    else
    {
        LogLine(' ', " open default audio endpoint");
        const int iError = pEnumerator->OpenDefault(eFlow, upDevice);
        if (iError != 0)
            throw clXWinEngine("clWinEngine::InitAudioBase(): IMMDeviceEnumerator::GetDefaultAudioEndpoint()",
                               iError);
    }

    uEndpointType = TypeDefault;
    strEndpointName = clString();
    const auto itEntry = mapDevices.find(strEndpoint);
    if (itEntry != mapDevices.end())
    {
        strEndpointName = itEntry->second;
        LogLine(' ', (clString(" currently using: '") + strEndpointName + "'").c_str());
        uEndpointType = EndpointType(strEndpointName);
    }
    LogLine(' ', cpTypeNames[uEndpointType]);
    LogLine(' ', " engine initialized");
}

void clWinEngine::Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs,
                             uint32_t uDir, const clXmlElement *pSettingsElement)
{
    Uninitialize();
    clAudioEngine::Initialize(strDeviceName, uChannelCount, uPeriodMs, uDir, pSettingsElement);
    strLogName = uDir == 1 ? "WASAPI input" : "WASAPI output";
    strEndpointRequested = strDeviceName;
    iPeriod = int64_t(uPeriodTime) * 10000;

    InitAudioBase(uDir, false);
    const int iError = upDevice->Activate(upAudioClient);
    if (iError != 0)
        throw clXWinEngine("clWinEngine::Initialize(): IMMDevice::Activate(IAudioClient)", iError);

    vecRates.clear();
    vecFormats.clear();
    vecPCMRates.clear();
    vecDoPRates.clear();
    vecDeviceFormats.clear();
    LogLine(' ', (clString(" discover rates for ") + clString(uDeviceChannels) + " channels").c_str());
    LogLine(' ', " formats available:");

    const clBitPair *pPairs = DefaultPairs;
    size_t sizePairs = std::size(DefaultPairs);
    if (uEndpointType == TypeSPDIF)
    {
        pPairs = DigitalPairs;
        sizePairs = std::size(DigitalPairs);
    }
    else if (uEndpointType != TypeDefault)
    {
        pPairs = AnalogPairs;
        sizePairs = std::size(AnalogPairs);
    }
    for (size_t i = 0; i < sizePairs; ++i)
        DiscoverFormat(pPairs[i].uContainer, pPairs[i].uValid);
    for (const clBitPair &Pair : LastPairs)
        DiscoverFormat(Pair.uContainer, Pair.uValid);

    if (vecRates.empty())
        LogError("clWinEngine::Initialize", "No rates available!");
    if (!vecDeviceFormats.empty())
        uDeviceBits = vecDeviceFormats.front().uValidBits;
    ReleaseAudioBase();
    LogLine(' ', " format discovery complete");
}

uint32_t clWinEngine::DiscoverFormat(uint32_t uContainerBits, uint32_t uValidBits)
{
    for (const uint32_t uProbeRate : upProbeRates)
    {
        const platform::audio::WaveFormat Format =
            platform::audio::MakePCMFormat(uProbeRate, uContainerBits, uValidBits, uDeviceChannels);
        if (upAudioClient->IsFormatSupported(Format) != 0)
            continue;
        const uint32_t uStreamRate = bDualWire ? uProbeRate * 2 : uProbeRate;
        AppendOnce(vecPCMRates, uStreamRate);
        if (uStreamRate >= 125000 && (bAnyDSD || uStreamRate % 44100 == 0))
            AppendOnce(vecDoPRates, uStreamRate * 16);
        vecDeviceFormats.push_back(Format);
        Log.Add(' ', (clString("\t") + clString(uStreamRate) + "/" + clString(uValidBits) + " (" +
                      clString(uContainerBits) + ")")
                         .c_str());
        vecFormats.push_back({0, uStreamRate, uValidBits, uChannels});
    }
    UseRates(vecPCMRates);
    return uint32_t(vecRates.size());
}

void clWinEngine::UseRates(const std::vector<uint32_t> &vecStreamRates)
{
    vecRates = vecStreamRates;
    if (bDualWire)
        for (uint32_t &uRateEntry : vecRates)
            uRateEntry >>= 1;
}

bool clWinEngine::SetSDM(bool bEnable)
{
    if (!SupportsSDM())
        return false;
    if (bEnable != bSDM)
        UseRates(bEnable ? vecDoPRates : vecPCMRates);
    bSDM = bEnable;
    return bSDM;
}

void clWinEngine::SetSampleRate(uint32_t uStreamRate)
{
    clAudioEngine::SetSampleRate(uStreamRate);
    for (const platform::audio::WaveFormat &Format : vecDeviceFormats)
        if (Format.uSamplesPerSec == uDeviceRate)
        {
            uDeviceBits = Format.uValidBits;
            break;
        }
}
