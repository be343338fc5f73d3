// Speaker time alignment and level trims from the "speakers" settings.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "dsp/primitives/clDSPOp.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"
#include "system/clXmlElement.h"

namespace
{
// Seconds that sound takes for one metre.
constexpr float fSecondsPerMetre = 0.0029073486f;
// The largest raw delay taken, in samples either way: it keeps the delay in
// 32 bits and a channel's line within 2^25 samples.
constexpr float fMostDelay = 16777216.0f;
}  // namespace

void clTarvanelEngine::InitSpeakers(bool bSdmOutput)
{
    Translate<std::exception>("clTarvanelEngine::InitSpeakers(): ", "clTarvanelEngine::InitSpeakers(): ", [&] {
        bSpeakersConfig = false;
        const float fPeriod = 1.0f / static_cast<float>(AEngine->GetSampleRate());
        for (SpeakerGain &Gain : ChannelGain)
            Gain = {1.0, 0};
        clXmlElement *pSpeakers = nullptr;
        if (XmlEngine == nullptr || !XmlEngine->GetElement(&pSpeakers, "speakers"))
            return;

        // Raw delays in samples; equal delays stay apart.
        std::multimap<int32_t, uint32_t> mapDelays;
        for (const clXmlElement *pSpeaker : pSpeakers->listElements)
        {
            if (pSpeaker->strName.Compare("speaker") != 0)
                continue;
            const uint32_t uChannel = pSpeaker->GetAttribute("channel").ToUInt();
            if (uChannel >= uint32_t(ENGINE_CHANNELS))
                continue;
            const float fLevel = static_cast<float>(pSpeaker->GetAttribute("level").ToDouble());
            const float fDistance = static_cast<float>(pSpeaker->GetAttribute("distance").ToDouble());
            const float fDelay = ((fDistance / 100.0f) * fSecondsPerMetre) / fPeriod + 0.5f;
            if (!(std::fabs(fDelay) <= fMostDelay))
                throw clXTarvanelEngine("distance out of range");
            mapDelays.emplace(static_cast<int32_t>(fDelay), uChannel);
            ChannelGain[uChannel].dGain = static_cast<double>(std::pow(10.0f, fLevel / 20.0f));
        }
        if (mapDelays.empty())
            return;

        // The farthest speaker plays at once, every nearer one waits.
        const int32_t iFarthest = mapDelays.rbegin()->first;
        for (const auto &[iDelay, uChannel] : mapDelays)
            ChannelGain[uChannel].iDelay = iFarthest - iDelay;
        // A line of n slots delays by n - 1: one slot more than the delay,
        // none for no delay.
        const auto LineSize = [](int32_t iDelay) { return iDelay > 0 ? iDelay + 1 : 0; };
        const uint32_t uChannels = std::min<uint32_t>(AEngine->GetChannels(), ENGINE_CHANNELS);
        for (uint32_t i = 0; i < uChannels; i++)
        {
            const SpeakerGain &Gain = ChannelGain[i];
            if (bSdmOutput)
                DelayLineSDM[i].SetSize(LineSize(static_cast<int32_t>(EngineOp->Round(Gain.iDelay * 0.125))), 0xAA);
            else
                DelayLine[i].SetSize(LineSize(Gain.iDelay), 0.0);
            Log.Add(' ', (clString("Channel ") + clString(i) + " delay " + clString(Gain.iDelay) + " samples, gain " +
                          clString(Gain.dGain))
                             .c_str());
        }

        const clString *pEnabled = nullptr;
        if (pSpeakers->GetAttribute(&pEnabled, "enabled"))
            bSpeakers = bSpeakersConfig = pEnabled->ToInt() != 0;
        Log.Add(' ', bSpeakers ? "Multichannel speaker processing enabled" : "Multichannel speaker processing disabled");
    });
}
