// Headphone crossfeed: each output channel is its own channel through a
// high-frequency boost plus a low-passed, attenuated copy of the other one,
// scaled against the bass boost's overload. Plain functions over a state
// record the caller opens and closes; none of them throws.
#pragma once

#include <cstdint>

struct CrossfeedState
{
    uint32_t level;  // bits 0-15 cut frequency in Hz, bits 16-31 feed in tenths of a dB
    uint32_t rate;   // sample rate in Hz
    double a0_lo;
    double b1_lo;
    double a0_hi;
    double a1_hi;
    double b1_hi;
    double gain;
    double asis[2];  // previous input of channel 0 and 1
    double lo[2];    // previous low-pass output
    double hi[2];    // previous high-boost output
};

inline constexpr uint32_t CrossfeedCutMin = 300;
inline constexpr uint32_t CrossfeedCutMax = 2000;
inline constexpr uint32_t CrossfeedFeedMin = 10;
inline constexpr uint32_t CrossfeedFeedMax = 150;
inline constexpr uint32_t CrossfeedRateMin = 8000;
inline constexpr uint32_t CrossfeedRateMax = 49152000;
inline constexpr uint32_t CrossfeedDefaultRate = 44100;
// 700 Hz, 4.5 dB.
inline constexpr uint32_t CrossfeedDefaultLevel = 45u * 65536u + 700u;

// A zeroed state at 44100 Hz with the default level, or null when the
// allocation fails.
CrossfeedState *CrossfeedOpen() noexcept;
// Frees the state (null is allowed).
void CrossfeedClose(CrossfeedState *pState) noexcept;
// Stores a packed level and recomputes; keeps the history. Nothing for a null
// state or an unchanged level.
void CrossfeedSetLevel(CrossfeedState *pState, uint32_t uLevel) noexcept;
// Replaces the cut frequency (ORed into the level's upper half as given).
void CrossfeedSetCut(CrossfeedState *pState, int32_t iCut) noexcept;
// Replaces the feed in tenths of a dB.
void CrossfeedSetFeed(CrossfeedState *pState, int32_t iFeed) noexcept;
// Stores the rate, recomputes and clears the history. Nothing for a null state
// or an unchanged rate.
void CrossfeedSetRate(CrossfeedState *pState, uint32_t uRate) noexcept;
// Validates rate and level (out-of-range values fall back to the defaults) and
// computes the coefficients.
void CrossfeedInit(CrossfeedState *pState) noexcept;
// Filters u64Count samples of both channels in place, history carried over.
void CrossfeedProcessDouble(CrossfeedState *pState, double *dpChannel0, double *dpChannel1,
                            uint64_t u64Count) noexcept;
