// Transport selection by kind and name, the source rate, and the front-panel
// options that go with the source.
#include <string>

#include "engine/EngineInfo.h"
#include "engine/TransportKinds.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"
#include "platform/CdDrive.h"
#include "system/clXmlElement.h"

bool clTarvanelEngine::SetTransportLocked(uint32_t uKind, const char *cpName)
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    return SetTransport(uKind, cpName);
}

bool clTarvanelEngine::SetTransport(uint32_t uKind, const char *cpName)
{
    if (!bInitialized || AEngine == nullptr)
        return false;
    if (cpName == nullptr)
        cpName = "";
    if (GetState() != ENGINE_STOPPED)
        StopNL();
    if (Transport != nullptr && !(uKind == KindPlaylist && IsPlaylistTransport()))
        CloseTransport();
    lIdleTimeLeftUs = 0;
    lBlockBytes = 0;
    lBlockFrames = 0;
    lTailFramesLeft = 0;
    uBaseRate = 0;
    Log.Add('&', ("Set transport (" + std::to_string(uKind) + "): " + WithoutQuery(cpName)).c_str());
    iTransportType = static_cast<int32_t>(uKind);
    if (!SelectSource(uKind, cpName))
        return false;
    const bool bOpen = OpenAndGetTransportRate(&uBaseRate);
    iPcmFilter = uBaseRate > 50000 ? iPcmFilterNx : iPcmFilter1x;
    iSdmFilter = uBaseRate > 50000 ? iSdmFilterNx : iSdmFilter1x;
    if (bOpen)
        TransportChanged(false);
    return bOpen;
}

void clTarvanelEngine::CloseTransport()
{
    Log.Add(' ', "Close previous transport");
    Transport->Close();
    ResetTransport();
}

bool clTarvanelEngine::SelectSource(uint32_t uKind, const char *cpName)
{
    switch (uKind)
    {
        case KindNone:
            Transport = nullptr;
            return true;
        case KindCompactDisc:
            Transport = &Ripdisc;
            strTransportName = platform::CdDevicePath(strCdDrive.c_str()).c_str();
            return true;
        case KindFLAC:
            Transport = &ReadFLAC;
            break;
        case KindDSD:
            Transport = &ReadDSD;
            break;
        case KindWAV:
            Transport = &ReadWAV;
            break;
        case KindCapture:
        {
            const clXmlElement *pInput = nullptr;
            const clString *pType = nullptr;
            clString strInputType;
            for (const clXmlElement *pChild : XmlEngine != nullptr ? XmlEngine->listElements
                                                                   : clXmlElement::ElementList())
            {
                if (!pChild->strName.Equals("input"))
                    continue;
                const clString *pName = nullptr;
                const bool bNamed = pChild->GetAttribute(&pName, "name");
                if (bNamed && !pName->Equals(cpName))
                    continue;
                Log.Add(' ', bNamed ? (std::string("\tfound matching input: ") + cpName).c_str()
                                    : "\tfound unnamed input");
                pInput = pChild;
                if (pChild->GetAttribute(&pType, "type"))
                    strInputType = *pType;
                if (bNamed)
                    break;
            }
            if (strInputType.Equals("asio") && strEngineType.Equals("asio"))
            {
                Log.Add('#', "ASIO input cannot be enabled with ASIO output");
                return false;
            }
            if (pInput != nullptr)
                ReadAudio.SetDefaults(pInput);
            Transport = &ReadAudio;
            break;
        }
        case KindWavPack:
            Transport = &ReadWV;
            break;
        case KindMP3:
            Transport = &ReadMP3;
            break;
        case KindNoise:
            Transport = &NoiseTransport;
            break;
        default:
            Transport = &Playlist;
            break;
    }
    strTransportName = cpName;
    return true;
}

bool clTarvanelEngine::SetTransportAny(const char *cpName)
{
    for (uint32_t uKind : {KindPlaylist, KindFLAC, KindWAV, KindDSD, KindWavPack, KindMP3})
        if (SetTransportLocked(uKind, cpName))
            return true;
    return false;
}

uint32_t clTarvanelEngine::GetTransportType()
{
    return Transport != nullptr ? static_cast<uint32_t>(iTransportType) : 0;
}

clString clTarvanelEngine::GetTransportName()
{
    return Transport != nullptr ? strTransportName : clString();
}

bool clTarvanelEngine::IsPlaylistTransport()
{
    return Transport == &Playlist;
}

void clTarvanelEngine::SetDisplayMode(int32_t iMode)
{
    OptionSetter("clTarvanelEngine::SetDisplayMode(): ", [&] { iDisplayMode = iMode % 3; });
}

void clTarvanelEngine::SetDisplayMode(uint32_t uMode)
{
    OptionSetter("clTarvanelEngine::SetDisplayMode(): ", [&] { iDisplayMode = static_cast<int32_t>(uMode); });
}

int32_t clTarvanelEngine::GetDisplayMode()
{
    return iDisplayMode >= 0 && iDisplayMode <= 2 ? iDisplayMode : 0;
}

void clTarvanelEngine::SetRepeat(int32_t iMode)
{
    OptionSetter("clTarvanelEngine::SetRepeat(): ", [&] { iRepeat = iMode; });
}

void clTarvanelEngine::SetRandom(bool bOn)
{
    OptionSetter("clTarvanelEngine::SetRandom(): ", [&] { bRandom = bOn; });
}

void clTarvanelEngine::SetFreeRunning(bool bOn)
{
    bFreeRunning.exchange(bOn);
    Log.Add(' ', bOn ? "Free running mode enabled" : "Free running mode disabled");
}

uint32_t clTarvanelEngine::GetTransportRate()
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    if (Transport == nullptr)
        return 0;
    const uint32_t uRate = Transport->GetNativeRate();
    if (Transport->IsSDM() && uRate > 0 && DSD[0].GetDecimator() != clDSD::uiNone)
        return uRate / 16;
    return uRate;
}

// A source that does not open, or throws while opening, is forgotten: the
// engine is left with an open source or none.
bool clTarvanelEngine::OpenAndGetTransportRate(uint32_t *upRate)
{
    *upRate = 0;
    if (Transport == nullptr)
        return false;
    try
    {
        return Translate<clException>(
            "clTarvanelEngine::OpenAndGetTransportRate(): ", "clTarvanelEngine::OpenAndGetTransportRate(): ", [&] {
                if (!Transport->Open(strTransportName.c_str(), false))
                {
                    ResetTransport();
                    return false;
                }
                if (IsCdTransport())
                {
                    *upRate = Transport->GetSampleRate();
                    Transport->Close();
                    return true;
                }
                if (AEngine != nullptr)
                    IntegratorM(AEngine->IsSDM());
                *upRate = GetTransportRate();
                return true;
            });
    }
    catch (...)
    {
        ResetTransport();
        *upRate = 0;
        throw;
    }
}
