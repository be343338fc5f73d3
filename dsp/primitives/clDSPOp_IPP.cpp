// clDSPOp_IPP: construction and destruction.

#include "dsp/primitives/clDSPOp_IPP.h"

clDSPOp_IPP::clDSPOp_IPP(uint32_t uiMagic) : clDSPOp(uiMagic) {}

clDSPOp_IPP::~clDSPOp_IPP() = default;
