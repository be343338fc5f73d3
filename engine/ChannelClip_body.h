// The clipping loop, compiled once per processor level (DSP_LEVEL_NS names
// the level's namespace).

#include "engine/ChannelClip_kernels.h"

namespace DSP_LEVEL_NS
{

int64_t ClipScaled(double *dpBuffer, int32_t lCount, double dGain)
{
    int64_t lClipped = 0;
    for (int32_t i = 0; i < lCount; i++)
    {
        const double dSample = dGain * dpBuffer[i];
        const bool bLow = dSample < -1.0;
        const bool bHigh = dSample > 1.0;
        lClipped += static_cast<int64_t>(bLow | bHigh);
        dpBuffer[i] = bLow ? -1.0 : (bHigh ? 1.0 : dSample);
    }
    return lClipped;
}

}  // namespace DSP_LEVEL_NS
