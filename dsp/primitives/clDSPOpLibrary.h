// Process-wide state of the DSP library, for the library itself and its
// tests; components use dspop_new() only.
#pragma once

#include <cstdint>

#include "core/clMutex.h"
#include "system/clProcessorSet.h"

// The constructors' guard value, known to dspop_new() and the constructors.
inline constexpr uint32_t dspop_magic = 0x7d5b0a17u;

// Serialises the start-up and every change of dsp_free_processors.
extern clMutex dsp_mutex;
// The processors no pool worker has taken yet (group 0, 256-bit set).
extern ProcessorMask dsp_free_processors;

// The free set the start-up takes from a topology: the further hardware
// threads of the performance cores, or their first threads when no core has
// a second one.
ProcessorMask DSPFreeProcessorsOf(const clProcessorSet &Topology);
