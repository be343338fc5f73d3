// GPU device query. This build has no GPU runtime: no device is ever
// reported, so GPU variants of the filters are never chosen.
#pragma once

#include <cstdint>

namespace platform
{

// The GPU device polyphase filters should run on, or -1 when they run on the
// processor. Always -1 here: there is no GPU runtime.
int32_t GpuPolyphaseDevice() noexcept;
// Likewise for the closed-form interpolators.
int32_t GpuClosedInterpolatorDevice() noexcept;
// The same for convolution filters.
int32_t GpuFilterDevice() noexcept;

}  // namespace platform
