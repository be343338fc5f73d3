// clDeltaSigma: the delta-sigma converter. For now only its rate helper,
// which lives with the polyphase design code (tv_dsp_resample).
#pragma once

#include <cstdint>

class clDeltaSigma
{
public:
    // lOutRate halved (arithmetic shift) while it is at least
    // 2 * lFactor * lInRate (product in 64 bits); stops at 0.
    static int32_t GetMidRate(int32_t lInRate, int32_t lOutRate, int32_t lFactor);
};
