// Processor levels of the DSP operations. A vectorised operation has one body
// per level, each compiled with that level's instruction set; every call runs
// the body of the active level: the best one the processor supports, probed
// once on first use and capped by TARVANEL_DSP_LEVEL, unless a test has
// forced another.
//
// Bodies are written once in a "<group>_body.h" inside namespace DSP_LEVEL_NS
// and compiled once per level by tarvanel_levels() (cmake/Tarvanel.cmake); a
// kernels header declares them with DSP_LEVEL_DECLARE (ProcessorLevelDeclare.h)
// and the operation calls them with DSP_LEVEL_CALL. Header-only, for the vector
// library and every DSP folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <strings.h>

#include "platform/ProcessorLevelDeclare.h"

enum class clDSPLevel : int32_t
{
    Baseline = 0,  // x86-64 baseline (SSE2)
    AVX = 1,       // AVX
    AVX2 = 2,      // AVX2 with FMA
    AVX512 = 3     // AVX-512 F, DQ, VL and BW
};

inline constexpr clDSPLevel DSPLevelAll[] = {clDSPLevel::Baseline, clDSPLevel::AVX,
                                             clDSPLevel::AVX2, clDSPLevel::AVX512};

// "Baseline", "AVX", "AVX2" or "AVX512".
inline const char *DSPLevelName(clDSPLevel eLevel) noexcept
{
    switch (eLevel)
    {
        case clDSPLevel::AVX: return "AVX";
        case clDSPLevel::AVX2: return "AVX2";
        case clDSPLevel::AVX512: return "AVX512";
        default: return "Baseline";
    }
}

// eProcessor capped by cpCap, a level's name in any case ("avx2"): a null
// or empty cap leaves it, any other text caps at Baseline.
inline clDSPLevel DSPLevelCapped(clDSPLevel eProcessor, const char *cpCap) noexcept
{
    if (cpCap == nullptr || *cpCap == 0)
        return eProcessor;
    clDSPLevel eCap = clDSPLevel::Baseline;
    for (clDSPLevel eLevel : DSPLevelAll)
        if (strcasecmp(cpCap, DSPLevelName(eLevel)) == 0)
            eCap = eLevel;
    return static_cast<int32_t>(eCap) < static_cast<int32_t>(eProcessor) ? eCap : eProcessor;
}

namespace dsp_level_detail
{

inline clDSPLevel ProbeProcessor() noexcept
{
    // libgcc's probe also checks that the OS saves the AVX and AVX-512 state.
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx"))
        return clDSPLevel::Baseline;
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        return clDSPLevel::AVX;
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512dq") ||
        !__builtin_cpu_supports("avx512vl") || !__builtin_cpu_supports("avx512bw"))
        return clDSPLevel::AVX2;
    return clDSPLevel::AVX512;
}

inline clDSPLevel Probe() noexcept
{
    return DSPLevelCapped(ProbeProcessor(), std::getenv("TARVANEL_DSP_LEVEL"));
}

// -1: no level forced.
inline std::atomic<int32_t> iForcedLevel{-1};

}  // namespace dsp_level_detail

// The best level this processor supports, at most the one TARVANEL_DSP_LEVEL
// names when the process first asks (see DSPLevelCapped): a lower cap moves
// every operation off the best path, as on an older processor.
inline clDSPLevel DSPLevelDetected() noexcept
{
    static const clDSPLevel eDetected = dsp_level_detail::Probe();
    return eDetected;
}

inline bool DSPLevelSupported(clDSPLevel eLevel) noexcept
{
    return static_cast<int32_t>(eLevel) <= static_cast<int32_t>(DSPLevelDetected());
}

// The level the operations run at now.
inline clDSPLevel DSPLevelActive() noexcept
{
    const int32_t iForced = dsp_level_detail::iForcedLevel.load(std::memory_order_relaxed);
    return iForced >= 0 ? static_cast<clDSPLevel>(iForced) : DSPLevelDetected();
}

// For tests: runs every operation at eLevel from now on, in every thread.
// Throws std::invalid_argument "DSPForceLevel(): processor lacks <level>" for a
// level this processor does not support.
inline void DSPForceLevel(clDSPLevel eLevel)
{
    if (!DSPLevelSupported(eLevel))
        throw std::invalid_argument(std::string("DSPForceLevel(): processor lacks ") +
                                    DSPLevelName(eLevel));
    dsp_level_detail::iForcedLevel.store(static_cast<int32_t>(eLevel), std::memory_order_relaxed);
}

// For tests: back to the detected level.
inline void DSPReleaseLevel() noexcept
{
    dsp_level_detail::iForcedLevel.store(-1, std::memory_order_relaxed);
}

// Calls fn(args...) in the namespace of the active level and returns its result.
#define DSP_LEVEL_CALL(fn, ...)                                              \
    ([&]() -> decltype(auto) {                                               \
        switch (::DSPLevelActive())                                          \
        {                                                                    \
            case clDSPLevel::AVX512: return dsp_level_avx512::fn(__VA_ARGS__); \
            case clDSPLevel::AVX2: return dsp_level_avx2::fn(__VA_ARGS__);     \
            case clDSPLevel::AVX: return dsp_level_avx::fn(__VA_ARGS__);       \
            default: return dsp_level_baseline::fn(__VA_ARGS__);               \
        }                                                                    \
    }())
