// The front panel's stored identifiers made safe for the engine: a value the
// engine's name table lists stays, any other becomes that table's fallback.
// Plain functions; never throw.
#pragma once

#include <cstdint>

#include "engine/EngineNames.h"

// A listed PCM filter, else 6 ("poly-sinc-lp").
PcmFilterId toPcmFilterId(int32_t iValue);
// A listed 1-bit oversampling filter, else 6 ("poly-sinc-lp-2s").
SdmFilterId toSdmFilterId(int32_t iValue);
// A listed dither, else 5 ("TPDF").
int32_t toDitherType(int32_t iValue);
// A listed modulator, else 10 ("ASDM5EC").
int32_t toModulatorType(int32_t iValue);
