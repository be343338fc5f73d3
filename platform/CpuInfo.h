// What the processor says of itself through CPUID.
#pragma once

#include <string>

namespace platform
{

struct CpuInfo
{
    // The 12-character vendor identification of function 0, "GenuineIntel"
    // or "AuthenticAMD" for example; empty where CPUID is missing.
    std::string strVendor;
    // Feature flags of function 1; false where it is missing.
    bool bSSE42 = false;
    bool bPOPCNT = false;
};

CpuInfo QueryCpuInfo();

// Test seam: while a hook is set, QueryCpuInfo returns its answer instead of
// the processor's. Null restores the real query.
using CpuInfoHook = CpuInfo (*)();
void SetCpuInfoHook(CpuInfoHook pHook);

}  // namespace platform
