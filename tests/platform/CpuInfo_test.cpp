#include "platform/CpuInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

// The kernel reads the same CPUID function for /proc/cpuinfo.
TEST(CpuInfo, VendorMatchesTheKernel)
{
    std::ifstream CpuInfoFile("/proc/cpuinfo");
    std::string strLine, strKernelVendor;
    while (std::getline(CpuInfoFile, strLine))
    {
        if (strLine.rfind("vendor_id", 0) == 0)
        {
            strKernelVendor = strLine.substr(strLine.find(':') + 2);
            break;
        }
    }
    if (strKernelVendor.empty())
        GTEST_SKIP() << "no vendor_id in /proc/cpuinfo";
    EXPECT_EQ(platform::QueryCpuInfo().strVendor, strKernelVendor);
    EXPECT_EQ(platform::QueryCpuInfo().strVendor.size(), 12u);
}

TEST(CpuInfo, HookReplacesTheAnswer)
{
    platform::SetCpuInfoHook([] { return platform::CpuInfo{"AuthenticAMD"}; });
    const std::string strVendor = platform::QueryCpuInfo().strVendor;
    platform::SetCpuInfoHook(nullptr);
    EXPECT_EQ(strVendor, "AuthenticAMD");
}
