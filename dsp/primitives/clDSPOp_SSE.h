// clDSPOp_SSE: the clDSPOp whose rounding, clipping and extremes run as short
// scalar loops on the SSE minimum, maximum and conversion instructions. Made
// by dspop_new() when DSP_USE_IPP is 0; adds no data.
#pragma once

#include "dsp/primitives/clDSPOp.h"

class clDSPOp_SSE : public clDSPOp
{
public:
    // Built as clDSPOp is, with the same magic check.
    explicit clDSPOp_SSE(uint32_t uiMagic) : clDSPOp(uiMagic) {}
    ~clDSPOp_SSE() override = default;

    // ---- Rounding and clipping (defined in clDSPOp_SSE.cpp) -------------

    // ---- Extremes (defined in clDSPOp_SSE.cpp) --------------------------
};
