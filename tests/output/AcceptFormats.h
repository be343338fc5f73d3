// The format check of a simulated endpoint that accepts some formats only.
#pragma once

#include "platform/audio/SimulatedEndpoints.h"

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

// Accepts the (container, valid) bit pairs at the rates given, with any
// channel count unless uChannels.
inline std::function<bool(const platform::audio::WaveFormat &)>
Accepting(std::set<std::pair<uint32_t, uint32_t>> setPairs, std::set<uint32_t> setRates, uint32_t uChannels = 0)
{
    return [=](const platform::audio::WaveFormat &F) {
        return setPairs.count({F.uBitsPerSample, F.uValidBits}) != 0 && setRates.count(F.uSamplesPerSec) != 0 &&
               (uChannels == 0 || F.uChannels == uChannels);
    };
}
