// The sample count of a block stretched or gathered by a rate-change factor.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// lCount x lFactor as a 32-bit count; std::range_error "<cpMethod>: size
// overflow" when it does not fit.
inline int32_t StretchedCount(int32_t lCount, int32_t lFactor, const char *cpMethod)
{
    const int64_t llCount = int64_t(lCount) * int64_t(lFactor);
    if (llCount > INT32_MAX)
        throw std::range_error(std::string(cpMethod) + ": size overflow");
    return int32_t(llCount);
}
