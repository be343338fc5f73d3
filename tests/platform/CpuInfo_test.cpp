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

// The compiler's own processor test reads the same bits.
TEST(CpuInfo, FeatureFlagsMatchTheCompilersTest)
{
    __builtin_cpu_init();
    const platform::CpuInfo Info = platform::QueryCpuInfo();
    EXPECT_EQ(Info.bSSE42, __builtin_cpu_supports("sse4.2") != 0);
    EXPECT_EQ(Info.bPOPCNT, __builtin_cpu_supports("popcnt") != 0);
}

TEST(CpuInfo, HookReplacesTheAnswer)
{
    platform::SetCpuInfoHook([] { return platform::CpuInfo{"AuthenticAMD"}; });
    const std::string strVendor = platform::QueryCpuInfo().strVendor;
    platform::SetCpuInfoHook(nullptr);
    EXPECT_EQ(strVendor, "AuthenticAMD");
}
