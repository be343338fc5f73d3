#include "platform/Memory.h"
#include "tests/SanitizerBuild.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Locked memory of this process in KiB ("VmLck:" of /proc/self/status).
long LockedKiB()
{
    std::ifstream is("/proc/self/status");
    std::string strLine;
    while (std::getline(is, strLine))
    {
        long lKiB = 0;
        if (sscanf(strLine.c_str(), "VmLck: %ld kB", &lKiB) == 1)
            return lKiB;
    }
    return -1;
}

struct ModeReset
{
    ~ModeReset() { platform::SetLargePageModeForTests(platform::LargePageMode::System); }
};

}  // namespace

TEST(PlatformMemory, AlignedBlocksAreAlignedAndReallocKeepsPrefix)
{
    for (size_t uiAlign : {8u, 16u, 64u, 4096u})
    {
        void *vp = platform::AlignedAlloc(1000, uiAlign);
        ASSERT_NE(vp, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(vp) % uiAlign, 0u) << uiAlign;
        memset(vp, 0x5A, 1000);
        void *vpGrown = platform::AlignedRealloc(vp, 1000, 5000, uiAlign);
        ASSERT_NE(vpGrown, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(vpGrown) % uiAlign, 0u);
        std::vector<unsigned char> vExpect(1000, 0x5A);
        EXPECT_EQ(memcmp(vpGrown, vExpect.data(), 1000), 0);
        void *vpShrunk = platform::AlignedRealloc(vpGrown, 5000, 10, uiAlign);
        ASSERT_NE(vpShrunk, nullptr);
        EXPECT_EQ(memcmp(vpShrunk, vExpect.data(), 10), 0);
        platform::AlignedFree(vpShrunk);
    }
    // Not a power of two: refused, not rounded.
    EXPECT_EQ(platform::AlignedAlloc(64, 48), nullptr);
}

TEST(PlatformMemory, LockedPagesShowInTheProcessStatus)
{
#if defined(TARVANEL_ASAN) || defined(TARVANEL_TSAN)
    GTEST_SKIP() << "the sanitizers turn mlock into a no-op";
#endif
    const size_t uiSize = 256 * 1024;
    void *vp = platform::AlignedAlloc(uiSize, 4096);
    ASSERT_NE(vp, nullptr);
    const long lBefore = LockedKiB();
    if (!platform::LockPages(vp, uiSize))
    {
        platform::AlignedFree(vp);
        GTEST_SKIP() << "the system refuses to lock pages here";
    }
    EXPECT_EQ(LockedKiB() - lBefore, long(uiSize / 1024));
    EXPECT_TRUE(platform::UnlockPages(vp, uiSize));
    EXPECT_EQ(LockedKiB(), lBefore);
    platform::AlignedFree(vp);
}

TEST(PlatformMemory, LargePagesFollowTheSystem)
{
    std::ifstream is("/proc/meminfo");
    std::string strLine;
    size_t uiKiB = 0;
    while (std::getline(is, strLine))
        if (sscanf(strLine.c_str(), "Hugepagesize: %zu kB", &uiKiB) == 1)
            break;
    EXPECT_EQ(platform::LargePageMinimum(), uiKiB * 1024);

    // Either the system grants zero-filled huge pages or it refuses cleanly.
    void *vp = platform::LargePageAlloc(100000);
    if (vp != nullptr)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(vp) % platform::LargePageMinimum(), 0u);
        std::vector<unsigned char> vZero(100000, 0);
        EXPECT_EQ(memcmp(vp, vZero.data(), vZero.size()), 0);
        platform::LargePageFree(vp, 100000);
    }
}

TEST(PlatformMemory, LargePageModesForTests)
{
    ModeReset reset;
    platform::SetLargePageModeForTests(platform::LargePageMode::Unsupported);
    EXPECT_EQ(platform::LargePageMinimum(), 0u);
    EXPECT_EQ(platform::LargePageAlloc(4096), nullptr);

    platform::SetLargePageModeForTests(platform::LargePageMode::Refused);
    EXPECT_EQ(platform::LargePageAlloc(4096), nullptr);

    platform::SetLargePageModeForTests(platform::LargePageMode::Granted);
    EXPECT_EQ(platform::LargePageMinimum(), size_t(2) << 20);
    auto *ucp = static_cast<unsigned char *>(platform::LargePageAlloc(3u << 20));
    ASSERT_NE(ucp, nullptr);
    EXPECT_EQ(ucp[0], 0);
    EXPECT_EQ(ucp[(3u << 20) - 1], 0);
    ucp[(4u << 20) - 1] = 1;  // rounded up to two pages
    platform::LargePageFree(ucp, 3u << 20);
}
