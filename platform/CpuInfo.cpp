#include "platform/CpuInfo.h"

#include <atomic>
#include <cpuid.h>
#include <cstring>

namespace platform
{

namespace
{
std::atomic<CpuInfoHook> pCpuInfoHook{nullptr};
}  // namespace

CpuInfo QueryCpuInfo()
{
    if (CpuInfoHook pHook = pCpuInfoHook.load())
        return pHook();
    CpuInfo Info;
    unsigned int uEax = 0, uEbx = 0, uEcx = 0, uEdx = 0;
    if (__get_cpuid(0, &uEax, &uEbx, &uEcx, &uEdx) == 0)
        return Info;
    char szVendor[12];
    std::memcpy(szVendor, &uEbx, 4);
    std::memcpy(szVendor + 4, &uEdx, 4);
    std::memcpy(szVendor + 8, &uEcx, 4);
    Info.strVendor.assign(szVendor, sizeof(szVendor));
    if (uEax >= 1 && __get_cpuid(1, &uEax, &uEbx, &uEcx, &uEdx) != 0)
    {
        Info.bSSE42 = (uEcx & bit_SSE4_2) != 0;
        Info.bPOPCNT = (uEcx & bit_POPCNT) != 0;
    }
    return Info;
}

void SetCpuInfoHook(CpuInfoHook pHook)
{
    pCpuInfoHook.store(pHook);
}

}  // namespace platform
