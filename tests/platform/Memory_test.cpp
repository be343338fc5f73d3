/*
 * Checks the platform memory calls by their alignment, fill and refusals, and by what the kernel
 * counts for this process. The size tests read locked and resident memory from /proc before and
 * after a call and judge the difference, since the process holds other memory too. Large pages run
 * once against the real system, where a refusal is accepted, and once under forced modes whose
 * answers are fixed. The forced mode outlives the call that sets it, so a guard object puts the
 * system mode back.
 */
#include "platform/Memory.h"
#include "tests/SanitizerBuild.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{

// A "Name: N kB" line of /proc/self/status, in KiB; -1 without it.
long StatusKiB(const char *cpFormat)
{
    std::ifstream is("/proc/self/status");
    std::string strLine;
    while (std::getline(is, strLine))
    {
        long lKiB = 0;
        // A line with another name fails on the format's literal text and converts nothing, so the
        // search goes on to the next line.
        if (sscanf(strLine.c_str(), cpFormat, &lKiB) == 1)
            return lKiB;
    }
    return -1;
}

// Locked and resident memory of this process.
long LockedKiB()
{
    return StatusKiB("VmLck: %ld kB");
}

long ResidentKiB()
{
    return StatusKiB("VmRSS: %ld kB");
}

// Restores the system mode in its destructor, so a test that leaves early through a failed ASSERT
// does not pass its forced mode on to later tests.
struct ModeReset
{
    ~ModeReset() { platform::SetLargePageModeForTests(platform::LargePageMode::System); }
};

}  // namespace

TEST(PlatformMemory, AlignedBlocksAreAligned)
{
    for (size_t uiAlign : {8u, 16u, 64u, 4096u})
    {
        void *vp = platform::AlignedAlloc(1000, uiAlign);
        ASSERT_NE(vp, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(vp) % uiAlign, 0u) << uiAlign;
        memset(vp, 0x5A, 1000);
        platform::AlignedFree(vp);
    }
    // Not a power of two: refused, not rounded.
    EXPECT_EQ(platform::AlignedAlloc(64, 48), nullptr);
}

TEST(PlatformMemory, PageBlocksAreAlignedZeroFilledAndGoBackWhenFreed)
{
    // The extra 100 bytes make the rounding visible: with 4096-byte pages, 8388708 bytes must
    // count as 2049 pages, or 8392704 bytes.
    const size_t uiSize = (8u << 20) + 100;
    for (size_t uiAlign : {64u, 4096u, 1u << 16, 1u << 21})
    {
        const size_t uiHeld = platform::PagesInUse();
        auto *ucp = static_cast<unsigned char *>(platform::PagesAlloc(uiSize, uiAlign));
        ASSERT_NE(ucp, nullptr) << uiAlign;
        const size_t uiPage = size_t(sysconf(_SC_PAGESIZE));
        EXPECT_EQ(platform::PagesInUse() - uiHeld, (uiSize + uiPage - 1) / uiPage * uiPage) << uiAlign;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ucp) % uiAlign, 0u) << uiAlign;
        EXPECT_TRUE(std::all_of(ucp, ucp + uiSize, [](unsigned char uc) { return uc == 0; })) << uiAlign;
        // Writing every byte makes the pages resident, so the free has something to give back. Of
        // the 8192 KiB touched, at least 7168 must be gone right after it.
        memset(ucp, 0x5A, uiSize);
        const long lTouched = ResidentKiB();
        platform::PagesFree(ucp, uiSize);
        // The pages leave the process with the free, not at some later trim
        // (the resident count lags by some pages).
        EXPECT_GE(lTouched - ResidentKiB(), long(uiSize >> 10) * 7 / 8) << uiAlign;
        EXPECT_EQ(platform::PagesInUse(), uiHeld) << uiAlign;
    }
    // An empty request and an alignment of 48, which is no power of two, both give null.
    EXPECT_EQ(platform::PagesAlloc(0, 64), nullptr);
    EXPECT_EQ(platform::PagesAlloc(4096, 48), nullptr);
}

TEST(PlatformMemory, LockedPagesShowInTheProcessStatus)
{
#if defined(TARVANEL_ASAN) || defined(TARVANEL_TSAN)
    GTEST_SKIP() << "the sanitizers turn mlock into a no-op";
#endif
    // The size is a whole number of 4096-byte units and the block starts on such a boundary, so
    // the locked count can grow by exactly 256 KiB.
    const size_t uiSize = 256 * 1024;
    void *vp = platform::AlignedAlloc(uiSize, 4096);
    ASSERT_NE(vp, nullptr);
    const long lBefore = LockedKiB();
    // A refusal depends on the limits of the machine, so it skips the test instead of failing it.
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
    // Without a Hugepagesize line uiKiB stays 0, and the minimum must then be 0 as well.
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
    // With 2 MiB pages a request of 3 MiB takes 4 MiB, so the last byte of the second page must be
    // writable. The free below is still given the requested size.
    ucp[(4u << 20) - 1] = 1;  // rounded up to two pages
    platform::LargePageFree(ucp, 3u << 20);
}
