// The process's pseudo-random generator of the random track order, shared by
// the play command and the track changes. Both calls are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

// Restarts the generator from uSeed.
void SeedTrackRandom(uint64_t uSeed);
// An index drawn uniformly below sizeCount (which must be above 0).
size_t DrawTrackIndex(size_t sizeCount);
