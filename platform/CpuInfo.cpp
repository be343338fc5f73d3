#include "platform/CpuInfo.h"

#include <cpuid.h>
#include <cstring>

namespace platform
{

CpuInfo QueryCpuInfo()
{
    CpuInfo Info;
    unsigned int uEax = 0, uEbx = 0, uEcx = 0, uEdx = 0;
    if (__get_cpuid(0, &uEax, &uEbx, &uEcx, &uEdx) == 0)
        return Info;
    char szVendor[12];
    std::memcpy(szVendor, &uEbx, 4);
    std::memcpy(szVendor + 4, &uEdx, 4);
    std::memcpy(szVendor + 8, &uEcx, 4);
    Info.strVendor.assign(szVendor, sizeof(szVendor));
    return Info;
}

}  // namespace platform
