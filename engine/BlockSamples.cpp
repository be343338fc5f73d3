/*
 * Chooses a conversion loop and its scale from the sample size and format flags, and turns a
 * channel number into a start offset plus a stride for the per-level gather and scatter loops.
 */
#include "engine/BlockSamples.h"

#include <cmath>
#include <cstring>

#include "engine/BlockSamples_kernels.h"
#include "platform/ProcessorLevel.h"

namespace
{
// The MQA core keeps 20 bits: full scale 2^19 after the shift.
constexpr double dScale20 = 1.0 / 524288.0;
}  // namespace

bool SamplesToDouble(double *dpDst, const uint8_t *ucpSrc, uint64_t uiCount, uint64_t uiSampleSize, bool bFloat,
                     uint32_t uBits, bool bMQA)
{
    switch (uiSampleSize)
    {
        case 2:
            DSP_LEVEL_CALL(Int16ToDouble, dpDst, ucpSrc, uiCount, 1.0 / 32768.0);
            return true;
        case 3:
            // The shift by 4 takes 24 bits to 20, and the larger scale makes up for it: 0x400000
            // becomes 262144, times 2^-19 is 0.5, the same as without the shift.
            if (bMQA)
                DSP_LEVEL_CALL(Packed24ToDouble, dpDst, ucpSrc, uiCount, 4, dScale20);
            else
                DSP_LEVEL_CALL(Packed24ToDouble, dpDst, ucpSrc, uiCount, 0, 1.0 / 8388608.0);
            return true;
        case 4:
            // Floats are tested first, so bMQA has no effect on them. Shifts of 12 and 4 bring 32
            // and 24 valid bits to 20; other integers keep all their bits, 24 valid bits being
            // scaled by 2^-23.
            if (bFloat)
                DSP_LEVEL_CALL(FloatToDouble, dpDst, ucpSrc, uiCount);
            else if (bMQA && uBits == 32)
                DSP_LEVEL_CALL(Int32ToDouble, dpDst, ucpSrc, uiCount, 12, dScale20);
            else if (bMQA && uBits == 24)
                DSP_LEVEL_CALL(Int32ToDouble, dpDst, ucpSrc, uiCount, 4, dScale20);
            else
                DSP_LEVEL_CALL(Int32ToDouble, dpDst, ucpSrc, uiCount, 0, std::ldexp(1.0, 1 - int32_t(uBits)));
            return true;
        case 8:
            std::memcpy(dpDst, ucpSrc, uiCount * sizeof(double));
            return true;
        default:
            std::memset(dpDst, 0, uiCount * sizeof(double));
            return false;
    }
}

void DeinterleaveChannel(double *dpDst, const double *dpSrc, uint64_t uiFrames, uint64_t uiChannel,
                         uint64_t uiChannels)
{
    // Channel 1 of 2 starts at dpSrc + 1 and reads elements 1, 3, 5 and so on.
    DSP_LEVEL_CALL(GatherDouble, dpDst, dpSrc + uiChannel, uiFrames, uiChannels);
}

void InterleaveChannel(int32_t *ipDst, const int32_t *ipSrc, uint64_t uiFrames, uint64_t uiChannel,
                       uint64_t uiChannels)
{
    // Other channels' slots are not written, so one call per channel builds up the block.
    DSP_LEVEL_CALL(ScatterInt32, ipDst + uiChannel, ipSrc, uiFrames, uiChannels);
}
