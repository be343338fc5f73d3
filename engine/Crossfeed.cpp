/*
 * Keeps the crossfeed's settings and derives its filter coefficients from them, while the
 * per-level loop does the filtering. Every change of level or rate goes through CrossfeedInit,
 * which may replace what was just stored by defaults. The filter history lives in the same record,
 * so blocks must be processed in order.
 */
#include "engine/Crossfeed.h"

#include <cmath>
#include <cstdlib>

#include "engine/Crossfeed_kernels.h"
#include "platform/ProcessorLevel.h"

namespace
{

void ClearHistory(CrossfeedState *pState) noexcept
{
    pState->asis[0] = pState->asis[1] = 0.0;
    pState->lo[0] = pState->lo[1] = 0.0;
    pState->hi[0] = pState->hi[1] = 0.0;
}

void StoreLevel(CrossfeedState *pState, uint32_t uLevel) noexcept
{
    if (uLevel == pState->level)
        return;
    // The history stays, so the filters run on from their last outputs with the new coefficients.
    pState->level = uLevel;
    CrossfeedInit(pState);
}

}  // namespace

CrossfeedState *CrossfeedOpen() noexcept
{
    // The zeroed level lies below both minimums, so CrossfeedInit puts the default level in.
    // CrossfeedClose must free with std::free to match calloc.
    auto *pState = static_cast<CrossfeedState *>(std::calloc(1, sizeof(CrossfeedState)));
    if (pState == nullptr)
        return nullptr;
    pState->rate = CrossfeedDefaultRate;
    CrossfeedInit(pState);
    ClearHistory(pState);
    return pState;
}

void CrossfeedClose(CrossfeedState *pState) noexcept
{
    std::free(pState);
}

void CrossfeedSetLevel(CrossfeedState *pState, uint32_t uLevel) noexcept
{
    if (pState != nullptr)
        StoreLevel(pState, uLevel);
}

void CrossfeedSetCut(CrossfeedState *pState, int32_t iCut) noexcept
{
    if (pState != nullptr)
        StoreLevel(pState, (pState->level & 0xFFFF0000u) | static_cast<uint32_t>(iCut));
}

void CrossfeedSetFeed(CrossfeedState *pState, int32_t iFeed) noexcept
{
    if (pState != nullptr)
        StoreLevel(pState, (static_cast<uint32_t>(iFeed) << 16) | (pState->level & 0xFFFFu));
}

void CrossfeedSetRate(CrossfeedState *pState, uint32_t uRate) noexcept
{
    if (pState == nullptr || uRate == pState->rate)
        return;
    pState->rate = uRate;
    CrossfeedInit(pState);
    // The old outputs belong to a signal at another rate, so the filters restart from silence.
    ClearHistory(pState);
}

void CrossfeedInit(CrossfeedState *pState) noexcept
{
    if (pState->rate < CrossfeedRateMin || pState->rate > CrossfeedRateMax)
        pState->rate = CrossfeedDefaultRate;
    double dFc = static_cast<double>(pState->level & 0xFFFFu);
    uint32_t uFeed = pState->level >> 16;
    // One bad half resets both: 2500 Hz with a valid feed still ends at 700 Hz and 4.5 dB. The
    // feed limit also keeps dGHi positive for the logarithm below, as 15 dB gives dGbHi = -0.5.
    if (dFc > CrossfeedCutMax || dFc < CrossfeedCutMin || uFeed > CrossfeedFeedMax || uFeed < CrossfeedFeedMin)
    {
        pState->level = CrossfeedDefaultLevel;
        dFc = 700.0;
        uFeed = 45;
    }
    const double dLevel = static_cast<double>(uFeed) / 10.0;
    // For the default 4.5 dB, dGbLo is -6.75 and dGbHi -2.25, so dGLo is about 0.460, dGHi about
    // 0.228 and dFcHi about 995 Hz.
    const double dGbLo = dLevel * -5.0 / 6.0 - 3.0;
    const double dGbHi = dLevel / 6.0 - 3.0;
    const double dGLo = std::pow(10.0, dGbLo / 20.0);
    const double dGHi = 1.0 - std::pow(10.0, dGbHi / 20.0);
    const double dFcHi = dFc * std::pow(2.0, (dGbLo - 20.0 * std::log10(dGHi)) / 12.0);
    const double dMinusTwoPi = -6.283185307179586;
    const double dRate = static_cast<double>(pState->rate);

    double x = std::exp(dMinusTwoPi * dFc / dRate);
    pState->b1_lo = x;
    pState->a0_lo = dGLo * (1.0 - x);

    x = std::exp(dMinusTwoPi * dFcHi / dRate);
    pState->b1_hi = x;
    pState->a1_hi = -x;
    pState->a0_hi = 1.0 - dGHi * (1.0 - x);

    // At DC the boost path passes 1 - dGHi and the low-pass dGLo, so a constant equal in both
    // channels leaves at its own level; the default gain is about 0.812.
    pState->gain = 1.0 / (1.0 - dGHi + dGLo);
}

void CrossfeedProcessDouble(CrossfeedState *pState, double *dpChannel0, double *dpChannel1,
                            uint64_t u64Count) noexcept
{
    // The state must not be null here, unlike in the setters.
    if (u64Count != 0)
        DSP_LEVEL_CALL(CrossfeedRun, pState, dpChannel0, dpChannel1, u64Count);
}
