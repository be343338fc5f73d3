// The crossfeed's sample loop, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace). Both channels run as one pair
// of lanes.

#include "engine/Crossfeed.h"
#include "engine/Crossfeed_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{
using tPair = double __attribute__((vector_size(16)));
}

void CrossfeedRun(CrossfeedState *pState, double *dpChannel0, double *dpChannel1, uint64_t u64Count)
{
    const tPair a0Lo = {pState->a0_lo, pState->a0_lo};
    const tPair b1Lo = {pState->b1_lo, pState->b1_lo};
    const tPair a0Hi = {pState->a0_hi, pState->a0_hi};
    const tPair a1Hi = {pState->a1_hi, pState->a1_hi};
    const tPair b1Hi = {pState->b1_hi, pState->b1_hi};
    const tPair gain = {pState->gain, pState->gain};
    // The history is held in locals during the loop and written back after it, so a signal cut
    // into blocks gives the same output as one long run.
    tPair asis = {pState->asis[0], pState->asis[1]};
    tPair lo = {pState->lo[0], pState->lo[1]};
    tPair hi = {pState->hi[0], pState->hi[1]};
    for (uint64_t i = 0; i < u64Count; i++)
    {
        const tPair in = {dpChannel0[i], dpChannel1[i]};
        lo = a0Lo * in + b1Lo * lo;
        // Uses asis as the previous input, so asis may only take the new input after this line.
        hi = a0Hi * in + a1Hi * asis + b1Hi * hi;
        asis = in;
        // The shuffle swaps the lanes, adding channel 1's low-pass to channel 0 and the reverse.
        // Both inputs were read before either output is stored.
        const tPair out = (hi + __builtin_shufflevector(lo, lo, 1, 0)) * gain;
        dpChannel0[i] = out[0];
        dpChannel1[i] = out[1];
    }
    pState->asis[0] = asis[0];
    pState->asis[1] = asis[1];
    pState->lo[0] = lo[0];
    pState->lo[1] = lo[1];
    pState->hi[0] = hi[0];
    pState->hi[1] = hi[1];
}

}  // namespace DSP_LEVEL_NS
