// clDSPOp_IPP: the clDSPOp that dspop_new() makes by default, whose
// arithmetic, conversion, window, FIR, IIR and FFT operations run on the
// vector library of platform/. Until an operation is replaced here it runs
// the portable body it inherits.
#pragma once

#include "dsp/primitives/clDSPOp.h"

class clDSPOp_IPP : public clDSPOp
{
public:
    // Builds the clDSPOp part first, with the same magic check.
    explicit clDSPOp_IPP(uint32_t uiMagic);
    ~clDSPOp_IPP() override;
};
