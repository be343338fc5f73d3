// clTarvanelDeltaSigma: the engine's per-channel delta-sigma converter; its
// two pool workers also join the "Pro Audio" scheduling class.
#pragma once

#include "dsp/sdm/clDeltaSigma.h"

class clTarvanelDeltaSigma : public clDeltaSigma
{
protected:
    // The converter's start (floating-point mode, binding), then the real-time
    // class; a refusal is logged '#' with its errno text and the worker goes on.
    void ThreadPoolInitThread(int32_t lIndex) override;
};
