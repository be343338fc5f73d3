// GPU device query without a GPU runtime.

#include "platform/GpuDevice.h"

namespace platform
{

int32_t GpuPolyphaseDevice() noexcept
{
    return -1;
}

int32_t GpuClosedInterpolatorDevice() noexcept
{
    return -1;
}

int32_t GpuFilterDevice() noexcept
{
    return -1;
}

}  // namespace platform
