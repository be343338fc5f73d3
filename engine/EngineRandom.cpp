/*
 * Seeding and drawing share one 64-bit Mersenne Twister behind one mutex, because each draw
 * changes its state.
 */
#include "engine/EngineRandom.h"

#include <mutex>
#include <random>

namespace
{
std::mutex RandomMutex;
std::mt19937_64 &Generator()
{
    // Built on first use with the library's fixed default seed, so draws repeat from run to run
    // until SeedTrackRandom is called.
    static std::mt19937_64 Instance;
    return Instance;
}
}  // namespace

void SeedTrackRandom(uint64_t uSeed)
{
    std::lock_guard<std::mutex> Lock(RandomMutex);
    Generator().seed(uSeed);
}

size_t DrawTrackIndex(size_t sizeCount)
{
    std::lock_guard<std::mutex> Lock(RandomMutex);
    return std::uniform_int_distribution<size_t>(0, sizeCount - 1)(Generator());
}
