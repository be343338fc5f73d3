// What the engine's initialisation reads: the "engine" settings element and
// the process environment's switches, every number parsed, nothing applied.
#pragma once

#include <cstdint>
#include <optional>

#include "core/clString.h"

class clXmlElement;

// The variables of the environment that are set, by value.
struct EngineEnvironment
{
    std::optional<clString> Idle;        // TARVANEL_IDLE
    std::optional<clString> Clip;        // TARVANEL_CLIP
    std::optional<clString> Vantor;      // TARVANEL_VANTOR
    std::optional<clString> BufferTime;  // TARVANEL_BUFFER_TIME
    std::optional<clString> IdleMargin;  // TARVANEL_IDLE_MARGIN
    std::optional<clString> IdleTime;    // TARVANEL_IDLE_TIME

    // The process's own values; throws the environment's errors.
    static EngineEnvironment FromProcess();
};

struct EngineSettings
{
    // Environment.
    std::optional<bool> bIdle;
    bool bClip = false;
    bool bVantor = false;
    std::optional<int32_t> iBufferTimeMs;
    std::optional<int32_t> iIdleMarginMs;  // only with a buffer time
    std::optional<int32_t> iIdleTimeMs;    // only with a buffer time

    // The "engine" element.
    int32_t iMulticore = 2;
    uint32_t uChannels = 2;  // 1 .. 128
    enum class Cuda
    {
        None,
        Convolution,
        All
    } eCuda = Cuda::None;
    std::optional<uint32_t> uBlocks;
    bool bDirectSDM = false;
    std::optional<clString> strCdDrive;
    clString strType = "null";
    bool bShortBuffer = false;  // only without a buffer time
    std::optional<bool> bVolumeHw;
    std::optional<bool> bAdaptiveVolume;
    std::optional<bool> bFilter20k;
    std::optional<double> dVolumeMax;     // volume_max, else volume_limit
    std::optional<double> dVolumeMin;     // only with a maximum
    std::optional<double> dVolumeScaler;  // only with a maximum
    std::optional<double> dGainCompDb;
    clString strGainComp;  // as written
    bool bAutoFamily = false;
    std::optional<int32_t> iSdmIntegrator;  // as written
    std::optional<int32_t> iSdmConversion;  // as written
    bool bQuickPause = false;

    // Its "defaults" child.
    std::optional<uint32_t> uDefaultRatePCM;
    std::optional<uint32_t> uDefaultRateSDM;
    std::optional<double> dDefaultVolume;
};

// Reads pEngine (null: no element) and Env. Throws the number parser's
// clXString for a text that is not the number asked for, and
// clXTarvanelEngine "channels == 0" for a channel count of 0 and
// "channels=\"<text>\" outside 1 to 128" for one outside that range.
EngineSettings ReadEngineSettings(const clXmlElement *pEngine, const EngineEnvironment &Env);
