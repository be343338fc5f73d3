// Small records the engine keeps per channel or hands out.
#pragma once

#include <cstdint>

// One job of the engine's worker pool; reused every block, so fields a stage
// does not set keep their old values.
struct ChannelJob
{
    int32_t iKind;     // 0 inner loop, 1 DSD to PCM, 2 gain or convolution, 3 matrix plug-ins
    int64_t lCount;    // samples per channel given to the job
    int64_t lResult;   // samples or bytes per channel produced (kinds 0 and 1)
    uint8_t bConvert;  // kind 1: run the channel's DSD-to-PCM stage
};

// One entry of the matrix channel map.
struct MatrixMapEntry
{
    uint32_t uSource;
    int32_t iTarget;
    double dGain;  // linear
    uint8_t bActive;
};

// One speaker's gain and delay.
struct SpeakerGain
{
    double dGain;    // linear
    int32_t iDelay;  // samples
};

// One section of the loudness compensation.
struct LoudnessSection
{
    int32_t iType;       // 1 peaking by bandwidth, 2 peaking by Q, otherwise shelf
    double dFrequency;   // normalised: 2 f / rate
    double dWidth;       // width, Q or slope
    double dLevel;       // boost in dB
};

// One point of a measured response.
struct MatrixResponsePoint
{
    double dFrequency;  // Hz
    double dLevel;      // dB
    double dPhase;      // radians
};
