// clTarvanelDeltaSigma: the engine's per-channel delta-sigma converter.
#pragma once

#include "dsp/sdm/clDeltaSigma.h"

class clTarvanelDeltaSigma : public clDeltaSigma
{
};
