// The one-time set-up from the "engine" settings element and the environment.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/EngineBackends.h"
#include "engine/EngineInfo.h"
#include "engine/EngineSettings.h"
#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngineFactory.h"
#include "output/clNullEngine.h"
#include "platform/CpuInfo.h"

namespace
{
// Brings the engine from its constructed state to a usable one, once. Initialize wraps
// InitializeFrom, which reads all settings into one EngineSettings value and applies them in a
// fixed order: thread layout, converters, output back-ends, buffer times, volume, then convolution
// and matrix. Later steps rely on earlier ones, for instance on AEngine from CreateBackends and on
// bDirectSDM when the volume is set. bInitialized goes up last and opens the setters that test it.
void LogSwitch(bool bOn, const char *cpOn, const char *cpOff)
{
    Log.Add(' ', bOn ? cpOn : cpOff);
}

// Whole tenths of a second, in microseconds, with the 32-bit arithmetic
// the setting has always had.
int32_t TenthsUs(int32_t iMs)
{
    // Multiplied as unsigned, because a signed overflow would be undefined; a large setting wraps
    // instead.
    const int32_t iUs = static_cast<int32_t>(static_cast<uint32_t>(iMs) * 1000u);
    // Integer division drops the rest: 1234 ms becomes 1234000 and then 1200000 us, and anything
    // below 100 ms becomes 0.
    return iUs / 100000 * 100000;
}

// The back-ends by their exact names and the settings child each one reads.
struct BackendName
{
    const char *cpName;
    // Differs from the name for "network6", which shares the settings of "network".
    const char *cpChild;
};
constexpr BackendName Backends[] = {
    {"wasapi", "wasapi"}, {"asio", "asio"}, {"null", "null"}, {"network", "network"}, {"network6", "network"}};

// The start volume when nothing else is given: 10 log10(0.5).
constexpr double dHalfPowerDb = -3.0102999566398125;
}

int32_t clTarvanelEngine::MapSdmIntegrator(int32_t iValue)
{
    // A value out of range becomes 0, not the nearest limit: 8 gives 0, not 7. ClampSdmConversion
    // does the same with 0 to 2.
    return iValue >= 0 && iValue <= 7 ? iValue : 0;
}

int32_t clTarvanelEngine::ClampSdmConversion(int32_t iValue)
{
    return iValue >= 0 && iValue <= 2 ? iValue : 0;
}

void clTarvanelEngine::ResetTransport()
{
    iTransportType = 0;
    strTransportName = "";
    // The transport is forgotten here, not deleted.
    Transport = nullptr;
}

void clTarvanelEngine::Initialize(const clString &strType, bool bIdleMode)
{
    Translate<std::exception>("clTarvanelEngine::Initialize(): ", "clTarvanelEngine::Initialize(): ",
                              [&] { InitializeFrom(strType, bIdleMode); });
}

void clTarvanelEngine::InitializeFrom(const clString &strType, bool bIdleMode)
{
    // AEngine is set in CreateBackends, so a second call after that point is refused, while an
    // attempt that failed earlier can be repeated.
    if (AEngine != nullptr)
        throw clXTarvanelEngine("re-entrancy");
    Info("Tarvanel Engine version 4.59.6");
    const EngineSettings S = ReadEngineSettings(XmlEngine, EngineEnvironment::FromProcess());

    strEngineType = strType;
    // The setting wins over the caller's argument. ApplyBufferTimes can still turn bIdle on when
    // an idle time is given.
    bIdle = S.bIdle.value_or(bIdleMode);
    bClip = S.bClip;
    if (bClip)
        Info("Clipping limiter enabled");
    bVantor = S.bVantor;
    if (bVantor)
        Info("Vantor behavior enabled");

    if (S.eCuda == EngineSettings::Cuda::Convolution)
        Info("CUDA offload: convolution");
    else if (S.eCuda == EngineSettings::Cuda::All)
        Info("CUDA offload: all");
    if (S.uBlocks)
    {
        lBlocksPerRead = *S.uBlocks;
        Info(clString("Using ") + clString(*S.uBlocks) + " block count");
    }
    // The last argument is true when no block count, or a count of 0, was configured.
    LayoutThreads(platform::QueryCpuInfo().strVendor.c_str(), S.iMulticore, S.uChannels,
                  S.eCuda == EngineSettings::Cuda::All, !S.uBlocks || *S.uBlocks == 0);
    // Falls back to 8 if neither the settings nor the layout gave a count.
    if (lBlocksPerRead == 0)
        lBlocksPerRead = 8;

    bDirectSDM = S.bDirectSDM;
    LogSwitch(bDirectSDM, "DirectSDM enabled", "DirectSDM disabled");
    // After the layout: the converters read the DSP switches it wrote. A
    // retry after a failed attempt replaces that attempt's converters.
    for (clTarvanelDeltaSigma *&pConverter : DeltaSigma)
    {
        delete pConverter;
        pConverter = new clTarvanelDeltaSigma;
    }
    if (S.strCdDrive)
        strCdDrive = *S.strCdDrive;

    // The caller's type has priority; the configured one fills in for an empty argument.
    if (strEngineType.IsEmpty())
        strEngineType = S.strType;
    Info(clString("Audio engine: ") + strEngineType);
    CreateBackends(S.uChannels);

    ApplyBufferTimes(S);
    if (S.uDefaultRatePCM)
        uDefaultRatePCM = *S.uDefaultRatePCM;
    if (S.uDefaultRateSDM)
        uDefaultRateSDM = *S.uDefaultRateSDM;
    // With no setting the switch is off and nothing is logged; an explicit setting is logged
    // either way. The two switches below work alike.
    bVolumeHw = S.bVolumeHw.value_or(false);
    if (S.bVolumeHw)
        LogSwitch(bVolumeHw, "Hardware volume control enabled", "Hardware volume control disabled");
    bAdaptiveVolume = S.bAdaptiveVolume.value_or(false);
    if (S.bAdaptiveVolume)
        LogSwitch(bAdaptiveVolume, "Adaptive volume control enabled", "Adaptive volume control disabled");
    bFilter20k = S.bFilter20k.value_or(false);
    if (S.bFilter20k)
        LogSwitch(bFilter20k, "20 kHz filter enabled", "20 kHz filter disabled");
    // Must come after bDirectSDM is set, which decides whether the configured start volume counts.
    ApplyVolumeSettings(S);

    bAutoFamily = S.bAutoFamily;
    LogSwitch(bAutoFamily, "Automatic rate family enabled", "Automatic rate family disabled");
    if (S.iSdmIntegrator)
        iSdmIntegrator = MapSdmIntegrator(*S.iSdmIntegrator);
    if (S.iSdmConversion)
        iSdmConversion = ClampSdmConversion(*S.iSdmConversion);
    bQuickPause = S.bQuickPause;
    LogSwitch(bQuickPause, "Quick pause processing", "Full pause processing");

    ResetTransport();
    IntegratorM(AEngine->IsSDM());
    InitConvolution();
    InitMatrix(nullptr);
    // Set last, so an exception in any step above leaves it false, and SetSampleRate, SetBits and
    // SetMode() go on doing nothing.
    bInitialized = true;
}

void clTarvanelEngine::CreateBackends(uint32_t uChannels)
{
    RegisterEngineBackends();
    // Owns the back-end until release, so an exception before that frees it.
    std::unique_ptr<clAudioEngine> upEngine;
    for (const BackendName &Backend : Backends)
        if (strEngineType.Equals(Backend.cpName))
        {
            clXmlElement *pChild = nullptr;
            if (XmlEngine != nullptr)
                XmlEngine->GetElement(&pChild, Backend.cpChild);
            upEngine = clAudioEngineFactory::Create(strEngineType, false, pChild);
        }
    // Catches both a name that is not in the table and a factory that returned nothing.
    if (!upEngine)
        upEngine = std::make_unique<clNullEngine>();
    AEngine = AEngineNormal = upEngine.release();
    // A separate object even if the normal engine is a clNullEngine too. GetMode compares
    // pointers, so the "null" back-end in normal use does not report bit 2.
    AEngineNull = new clNullEngine;
    // Both engines are initialised now, with the same channel count, because SwitchMode swaps
    // between them without doing so.
    AEngine->Initialize(clString(""), uChannels, 0, 0, nullptr);
    AEngineNull->Initialize(clString(""), uChannels, 0, 0, nullptr);
}

void clTarvanelEngine::ApplyBufferTimes(const EngineSettings &S)
{
    // Defaults for every branch. The margin and idle time settings are looked at only when a
    // buffer time is given as well.
    iIdleMarginUs = 500000;
    iIdleTimeUs = -10000000;
    if (S.iBufferTimeMs)
    {
        iBufferTimeUs = TenthsUs(*S.iBufferTimeMs);
        dBufferTime = iBufferTimeUs / 1000000.0;
        Info(clString("Buffer time override: ") + clString(iBufferTimeUs / 1000));
        if (S.iIdleMarginMs)
        {
            iIdleMarginUs = TenthsUs(*S.iIdleMarginMs);
            Info(clString("Idle margin override: ") + clString(iIdleMarginUs / 1000));
        }
        if (S.iIdleTimeMs)
        {
            bIdle = true;
            // Stored as negative microseconds: 5000 ms becomes -5000000, and the log line shows
            // 5000 again. The unsigned product wraps where a signed one would be undefined.
            iIdleTimeUs = static_cast<int32_t>(static_cast<uint32_t>(*S.iIdleTimeMs) * static_cast<uint32_t>(-1000));
            Info(clString("Idle time override: ") + clString(std::abs(iIdleTimeUs / 1000)));
        }
    }
    else if (S.bShortBuffer)
    {
        Info("Short buffers");
        dBufferTime = 0.5;
        iBufferTimeUs = 500000;
    }
    else
    {
        Info("Normal buffers");
        // Reads bIdle, which must be settled by now. dBufferTime in seconds and iBufferTimeUs in
        // microseconds hold the same span and have to be changed together.
        dBufferTime = bIdle ? 1.5 : 1.0;
        iBufferTimeUs = bIdle ? 1500000 : 1000000;
    }
}

void clTarvanelEngine::ApplyVolumeSettings(const EngineSettings &S)
{
    // In direct SDM a configured start volume is ignored and the half-power level is used.
    const bool bExplicit = S.dDefaultVolume && !bDirectSDM;
    const double dStart0 = bExplicit ? *S.dDefaultVolume : dHalfPowerDb;
    bVolumeControl = true;
    if (S.dVolumeMax)
    {
        dVolumeMax = *S.dVolumeMax;
        Info(clString("Volume max: ") + clString(dVolumeMax));
        // A provisional start, replaced by the minimum if there is one and finally by an explicit
        // volume. With a maximum of -3 and a minimum of -60 the start is -60; an explicit 0 makes
        // it -3.
        dVolume = dVolumeMax;
        if (S.dVolumeMin)
        {
            dVolumeMin = *S.dVolumeMin;
            Info(clString("Volume min: ") + clString(dVolumeMin));
            // Truncation lets fractions count as zero: limits of -0.5 and 0.9 also disable the
            // control.
            if (std::trunc(dVolumeMin) == 0.0 && std::trunc(dVolumeMax) == 0.0)
            {
                Info("Volume control disabled");
                bVolumeControl = false;
            }
            dVolume = dVolumeMin;
        }
        if (S.dVolumeScaler)
        {
            dVolumeScaler = *S.dVolumeScaler;
            Info(clString("Volume scaler: ") + clString(dVolumeScaler));
        }
    }
    else
    {
        // Without a configured maximum the ceiling is 0 dB, and the minimum and scaler settings
        // are not read.
        dVolumeMax = 0.0;
        dVolume = dStart0;
    }
    if (S.dGainCompDb)
    {
        // Decibels to a linear amplitude factor: 20 dB gives 10, -20 dB gives 0.1.
        dGainComp = std::pow(10.0, *S.dGainCompDb / 20.0);
        Info(clString("PCM gain compensation: ") + clString(dGainComp) + " (" + S.strGainComp + " dB)");
    }
    // Done after the limits are known, since the explicit volume is capped at dVolumeMax.
    if (bExplicit)
        dVolume = std::min(dVolumeMax, dStart0);
    // Direct SDM applies the half-power level whatever limits were configured.
    ApplyVolume(bDirectSDM ? dStart0 : dVolume, false, true);
}
