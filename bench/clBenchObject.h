// The DSP object a benchmark measures: the portable clDSPOp or the
// vector-library variant clDSPOp_IPP, whatever the environment says (the
// library is started first). Throws std::runtime_error "dsp_init()" when
// the start-up fails.
#pragma once

#include <memory>
#include <stdexcept>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOpLibrary.h"
#include "dsp/primitives/clDSPOp_IPP.h"

inline std::unique_ptr<clDSPOp> MakeBenchObject(bool bVariant)
{
    if (dsp_init() != 0)
        throw std::runtime_error("dsp_init()");
    if (bVariant)
        return std::make_unique<clDSPOp_IPP>(dspop_magic);
    return std::make_unique<clDSPOp>(dspop_magic);
}
