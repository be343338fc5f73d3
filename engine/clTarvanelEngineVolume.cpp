// Volume, phase, adaptive gain, hardware volume, loudness and channel gains.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "dsp/primitives/clDSPOp.h"
#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"
#include "sources/clAudioTransport.h"

double clTarvanelEngine::GetVolume(bool *bpInverted)
{
    // The inversion flag is optional: callers that need just the level pass null.
    if (bpInverted != nullptr)
        *bpInverted = bInvertPhase;
    return dVolume;
}

void clTarvanelEngine::GetVolumeRange(double *dpMin, double *dpMax)
{
    *dpMin = dVolumeMin;
    *dpMax = dVolumeMax;
}

void clTarvanelEngine::SetVolume(double dVolumeDb, bool bInvert, bool bNotify)
{
    // The request is dropped without an error when volume control is off or the stream is direct
    // SDM.
    if (!bVolumeControl || bDirectSDM)
        return;
    {
        // The inner scope releases EngineMutex before NotifySettings runs, so the settings
        // callback is not called under this lock.
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        // An unchanged volume and phase also skips the notification. The request is compared
        // before clamping, so one beyond the range is applied again on every call.
        if (std::fabs(dVolumeDb - dVolume) < DBL_EPSILON && bInvert == bInvertPhase)
            return;
        ApplyVolume(dVolumeDb, bInvert, false);
    }
    if (bNotify)
        NotifySettings("clTarvanelEngine::SetVolume(): ");
}

void clTarvanelEngine::NotifySettings(const char *cpPrefix)
{
    // A failure while passing on the settings is logged and goes no further, since the volume is
    // already in effect by then.
    try
    {
        SettingsChanged();
    }
    catch (const std::exception &X)
    {
        Log.Add('#', (std::string(cpPrefix) + X.what()).c_str());
    }
}

// Clamps the volume, then splits it between hardware and software gain. The callers in this file
// hold EngineMutex, and GainMutex is taken inside it; keep that order elsewhere to avoid a
// deadlock.
void clTarvanelEngine::ApplyVolume(double dVolumeDb, bool bInvert, bool bReset)
{
    double dG = std::min(dVolumeMax, std::max(dVolumeMin, dVolumeDb));
    bInvertPhase = bInvert;
    dVolume = dG;
    Log.Add(' ', (clString("Set volume: ") + clString(dG) + (bInvertPhase ? " -" : " +")).c_str());

    // With adaptive volume on but no transport, the previous adaptive gain stays in force.
    if (!bAdaptiveVolume)
        dAdaptiveGain = 1.0;
    else if (Transport != nullptr)
    {
        const double dH = Transport->GetGain();
        dAdaptiveGain = std::pow(10.0, dH / 20.0);
        Log.Add('~', (clString("Adaptive transport gain: ") + clString(dH) + " dB (" + clString(dAdaptiveGain) + ")").c_str());
        // Keeps volume plus transport gain within the maximum. With a maximum of 0, a volume of -2
        // and a gain of +5, the sum is 3, so dG becomes -5. dVolume keeps -2, which is what
        // GetVolume reports and what later calls start from.
        if (dH > 0.0 && dG + dH > dVolumeMax)
        {
            dG = dVolumeMax - dH;
            Log.Add('#', (clString("Limiting volume to ") + clString(dG)).c_str());
        }
    }

    double dLinear = std::pow(10.0, dG / 20.0);
    if (bVolumeHw)
    {
        float fpRange[2] = {0.0f, 0.0f};
        AEngine->GetHardwareVolumeRange(fpRange);
        // The hardware is asked for more level to make up for the software scaler, which must be
        // above 0. With dG -20 and a scaler of 0.5 the request is about -13.98 dB, and 0.5 in
        // software brings the total back to -20.
        double dRequest = dG + 20.0 * std::log10(1.0 / dVolumeScaler);
        double dSoft = dVolumeScaler;
        // Outside the hardware range the request is pinned to the limit and software takes the
        // rest: dG -70 with a lower limit of -60 leaves -10 dB, a factor of 0.316.
        if (dRequest < fpRange[0])
        {
            dSoft = std::pow(10.0, (dG - fpRange[0]) / 20.0);
            dRequest = fpRange[0];
        }
        else if (dRequest > fpRange[1])
        {
            dSoft = std::pow(10.0, (dG - fpRange[1]) / 20.0);
            dRequest = fpRange[1];
        }
        const double dActual = AEngine->SetHardwareVolume(dRequest);
        // The device may settle on another value than requested. Software corrects the difference:
        // requested -13.98 and actual -14.0 gives a factor of about 1.002.
        const double dAdjustment = std::pow(10.0, (dRequest - dActual) / 20.0);
        dLinear = dSoft * dAdjustment;
        const double dSoftDb = 20.0 * std::log10(dLinear);
        Log.Add(' ', (clString("\thardware: ") + clString(dActual) + "  software: " + clString(dSoftDb)).c_str());
        if (bTrace)
        {
            std::printf("hardware request %f, actual value %f, difference %f\n", dRequest, dActual, dRequest - dActual);
            std::printf("software adjustment %f, original %f, result %f\n", dAdjustment, dSoft, dLinear);
            std::printf("%f -> hw=%f sw=%f -> %f\n", dG, dActual, dSoftDb, dActual + dSoftDb);
        }
    }

    // Held to the end of the method, so other holders of GainMutex never meet loudness and channel
    // gains that are only partly updated.
    clSafeMutex Guard(&GainMutex);
    Guard.Lock();
    ApplyLoudness(dG);
    const double dSign = bInvertPhase ? -1.0 : 1.0;
    for (int32_t c = 0; c < ENGINE_CHANNELS; c++)
    {
        if (bReset)
        {
            VolumeRamp[c].Reset();
            DeltaSigma[c]->Reset();
        }
        double dGain = dSign * dLinear;
        if (bSpeakers)
            dGain *= ChannelGain[c].dGain;
        // The ramp's gain includes dGainComp, while the converter gets the plain gain with the
        // adaptive gain beside it.
        VolumeRamp[c].SetGain(dGain * dGainComp);
        DeltaSigma[c]->SetGain(dGain, dAdaptiveGain);
    }
    iClipCount.exchange(0);
}

void clTarvanelEngine::ApplyLoudness(double dVolumeDb)
{
    if (!bLoudness || AEngine->GetChannels() == 0)
        return;
    // Full correction below the low limit, none from the high limit up, linear between. With
    // limits -40 and -20, volume -30 gives 0.5, so a 10 dB level becomes 5 dB, a gain of 1.778.
    // The division is reached only when high exceeds low, so it cannot be by zero.
    double dFactor = 0.0;
    if (dVolumeDb < dLoudnessRangeLow)
        dFactor = 1.0;
    else if (dVolumeDb < dLoudnessRangeHigh)
        dFactor = 1.0 - (dVolumeDb - dLoudnessRangeLow) / (dLoudnessRangeHigh - dLoudnessRangeLow);
    const double dLowGain = std::pow(10.0, LoudnessLow.dLevel * dFactor / 20.0);
    const double dHighGain = std::pow(10.0, LoudnessHigh.dLevel * dFactor / 20.0);
    for (uint32_t i = 0; i < AEngine->GetChannels(); i++)
    {
        // The operators are created on first use and kept; later calls only redesign them.
        if (LoudnessLowOp[i] == nullptr)
            LoudnessLowOp[i] = dspop_new();
        if (LoudnessHighOp[i] == nullptr)
            LoudnessHighOp[i] = dspop_new();
        const LoudnessSection &L = LoudnessLow;
        if (L.iType == 1)
            LoudnessLowOp[i]->IIRPeaking(L.dFrequency, L.dWidth, dLowGain, static_cast<double *>(nullptr));
        else if (L.iType == 2)
            LoudnessLowOp[i]->IIRPeakingQ(L.dFrequency, L.dWidth, dLowGain, static_cast<double *>(nullptr));
        else
            LoudnessLowOp[i]->IIRLowShelf(L.dFrequency, L.dWidth, dLowGain, static_cast<double *>(nullptr));
        const LoudnessSection &H = LoudnessHigh;
        if (H.iType == 1)
            LoudnessHighOp[i]->IIRPeaking(H.dFrequency, H.dWidth, dHighGain, static_cast<double *>(nullptr));
        else if (H.iType == 2)
            LoudnessHighOp[i]->IIRPeakingQ(H.dFrequency, H.dWidth, dHighGain, static_cast<double *>(nullptr));
        else
            LoudnessHighOp[i]->IIRHighShelf(H.dFrequency, H.dWidth, dHighGain, static_cast<double *>(nullptr));
    }
}

void clTarvanelEngine::SetChannelGains(const double *dpGainsDb, size_t sizeCount, bool bNotify)
{
    // Surplus values are ignored, and channels without a value keep their gain.
    const size_t sizeN = std::min<size_t>(sizeCount, ENGINE_CHANNELS);
    for (size_t i = 0; i < sizeN; i++)
        ChannelGain[i].dGain = std::pow(10.0, dpGainsDb[i] / 20.0);
    if (!bVolumeControl || bDirectSDM)
        return;
    {
        clSafeMutex Guard(&EngineMutex);
        Guard.Lock();
        // Goes to ApplyVolume directly, because SetVolume would return early on the unchanged
        // volume and the new channel gains would not reach the ramps.
        ApplyVolume(dVolume, bInvertPhase, false);
    }
    if (bNotify)
        NotifySettings("clTarvanelEngine::SetChannelGains(): ");
}
