/*
 * Exercises the aligned block classes through their public calls: alignment, moves on and off
 * large pages, page locking and what happens to the bytes when a size changes. The large-page
 * tests force one of the system's answers with platform::SetLargePageModeForTests and put System
 * back afterwards, so the next test starts from the real behaviour. The memory tests compare the
 * process's own locked or resident figure with a reading taken earlier in the same test, and skip
 * where a sanitizer or the system makes the figure meaningless.
 */
#include "core/clAlignedAlloc.h"
#include "tests/SanitizerBuild.h"

#include "platform/Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

bool Aligned64(const void *vp)
{
    return reinterpret_cast<uintptr_t>(vp) % 64 == 0;
}

bool AllBytes(const void *vp, int32_t lSize, unsigned char uc)
{
    const auto *ucp = static_cast<const unsigned char *>(vp);
    for (int32_t l = 0; l < lSize; l++)
        if (ucp[l] != uc)
            return false;
    return true;
}

// A "Name: N kB" line of /proc/self/status, in KiB; -1 without it.
long StatusKiB(const char *cpFormat)
{
    std::ifstream is("/proc/self/status");
    std::string strLine;
    while (std::getline(is, strLine))
    {
        // sscanf returns 0 for a line with another name, so the loop moves on. The space in the
        // format matches any run of blanks: "VmLck:    2048 kB" yields 2048.
        long lKiB = 0;
        if (sscanf(strLine.c_str(), cpFormat, &lKiB) == 1)
            return lKiB;
    }
    return -1;
}

long LockedKiB()
{
    return StatusKiB("VmLck: %ld kB");
}

long ResidentKiB()
{
    return StatusKiB("VmRSS: %ld kB");
}

TEST(clAlignedAlloc, EveryBlockIs64ByteAligned)
{
    // Sizes on both sides of a multiple of 64, one just past 4096 and one of 1 MiB.
    const int32_t lSizes[] = {1, 3, 63, 64, 65, 1000, 4097, 1 << 20};
    clAlignedAlloc a;
    clDSPAlloc d;
    clWeakAlignedAlloc *w = new clWeakAlignedAlloc;
    for (int32_t l : lSizes)
    {
        EXPECT_TRUE(Aligned64(a.SetSize(l))) << l;
        EXPECT_TRUE(Aligned64(d.SetSizeClear(l))) << l;
        EXPECT_TRUE(Aligned64(w->SetSize(uint64_t(l)))) << l;
        // l * 3 + 1 is never equal to l, so this is a real size change: 64 becomes 193.
        EXPECT_TRUE(Aligned64(a.Resize(l * 3 + 1))) << l;
        EXPECT_TRUE(Aligned64(d.Resize(int64_t(l) + 7))) << l;
    }
    // The object starts with one owner and aborts if destroyed while owned, so it lives on the
    // heap and goes through Release().
    w->Release();
}

std::string ModeName(const ::testing::TestParamInfo<platform::LargePageMode> &info)
{
    // Indexed by the enumerator's value, so the names must stand in that order. They become part
    // of the test names, where only letters, digits and underscores may appear.
    static const char *const cpNames[] = {"System", "Unsupported", "Refused", "Granted"};
    return cpNames[int(info.param)];
}

// Large pages in each of the system's possible answers.
class LargePages : public ::testing::TestWithParam<platform::LargePageMode>
{
protected:
    void SetUp() override { platform::SetLargePageModeForTests(GetParam()); }
    // Runs even when an ASSERT has ended the test body early, so a forced mode does not leak into
    // the next test.
    void TearDown() override { platform::SetLargePageModeForTests(platform::LargePageMode::System); }
    bool Granted() const { return GetParam() == platform::LargePageMode::Granted; }
};

TEST_P(LargePages, MovingOntoLargePagesOrStaying)
{
    clAlignedAlloc a;
    a.UseLargePages(true);  // no block: nothing happens
    EXPECT_EQ(a.GetPtr(), nullptr);
    EXPECT_FALSE(a.IsOnLargePages());

    void *vp = a.SetSize(100000);
    // A non-zero pattern, so that old contents and a zero-filled new block can be told apart.
    memset(vp, 0xA5, 100000);
    a.UseLargePages(true);
    if (GetParam() == platform::LargePageMode::System && a.IsOnLargePages())
        vp = a.GetPtr();  // this system has huge pages to spare
    if (Granted() || a.IsOnLargePages())
    {
        ASSERT_TRUE(a.IsOnLargePages());
        EXPECT_NE(a.GetPtr(), vp);
        EXPECT_EQ(a.GetSize(), 100000);  // the asked size, not the rounded one
        EXPECT_FALSE(a.IsLocked());
        EXPECT_TRUE(AllBytes(a.GetPtr(), 100000, 0));  // old contents not carried
    }
    else
    {
        // Where no large pages are given, the call must have no effect: same pointer, same size,
        // same bytes.
        EXPECT_FALSE(a.IsOnLargePages());
        EXPECT_EQ(a.GetPtr(), vp);
        EXPECT_EQ(a.GetSize(), 100000);
        EXPECT_TRUE(AllBytes(vp, 100000, 0xA5));
    }
}

TEST(clAlignedAlloc, SizeChangesLeaveLargePages)
{
    platform::SetLargePageModeForTests(platform::LargePageMode::Granted);
    // Puts the mode back even when an ASSERT returns early. Declared before the blocks, it is
    // destroyed after them, so they are still freed under the Granted mode.
    struct Reset
    {
        ~Reset() { platform::SetLargePageModeForTests(platform::LargePageMode::System); }
    } reset;
    clAlignedAlloc a;
    a.SetSize(5000);
    a.UseLargePages(true);
    ASSERT_TRUE(a.IsOnLargePages());
    void *vp = a.GetPtr();
    memset(vp, 0x11, 5000);

    // The same size stays where it is, contents and all.
    EXPECT_EQ(a.SetSize(5000), vp);
    EXPECT_TRUE(a.IsOnLargePages());
    EXPECT_EQ(a.Resize(5000), vp);
    EXPECT_TRUE(AllBytes(vp, 5000, 0x11));

    // Copies come back as plain unlocked blocks on ordinary pages.
    a.Lock();
    clAlignedAlloc c = a.GetCopy();
    EXPECT_FALSE(c.IsOnLargePages());
    EXPECT_FALSE(c.IsLocked());
    EXPECT_TRUE(Aligned64(c.GetPtr()));
    EXPECT_TRUE(AllBytes(c.GetPtr(), 5000, 0x11));

    // Resize cannot keep large-page contents: a fresh, zero-filled block.
    for (int32_t l : {7000, 3000})
    {
        // 5000 + l differs from the current size each time (5000 to 12000, then 7000 to 8000), so
        // SetSize makes an ordinary block that UseLargePages can move again. Both resizes then
        // shrink, to 7000 and 3000, and even so none of the 0x22 bytes may survive.
        a.SetSize(5000 + l);
        a.UseLargePages(true);
        ASSERT_TRUE(a.IsOnLargePages());
        memset(a.GetPtr(), 0x22, size_t(5000 + l));
        void *vpNew = a.Resize(l);
        EXPECT_FALSE(a.IsOnLargePages());
        EXPECT_FALSE(a.IsLocked());
        EXPECT_EQ(a.GetSize(), l);
        EXPECT_TRUE(Aligned64(vpNew));
        EXPECT_TRUE(AllBytes(vpNew, l, 0)) << l;
    }

    // A new size through SetSize or Free leaves large pages too.
    a.UseLargePages(true);
    ASSERT_TRUE(a.IsOnLargePages());
    // The loop above left 3000 bytes, so this is a change of size and not the case that keeps the
    // block.
    a.SetSize(9000);
    EXPECT_FALSE(a.IsOnLargePages());
    a.UseLargePages(true);
    a.Free();
    EXPECT_FALSE(a.IsOnLargePages());
    EXPECT_EQ(a.GetPtr(), nullptr);
}

TEST_P(LargePages, SwitchingOffGivesAFreshAlignedBlock)
{
    clDSPAlloc d;
    d.SetSize(4096);
    d.UseLargePages(true);
    if (Granted())
    {
        EXPECT_TRUE(d.IsOnLargePages());
    }
    d.UseLargePages(false);
    EXPECT_FALSE(d.IsOnLargePages());
    EXPECT_EQ(d.GetSize(), 4096);
    EXPECT_TRUE(Aligned64(d.GetPtr()));
    EXPECT_TRUE(d.IsLocked());  // the DSP block locks its new block again
    clAlignedAlloc c = d.GetCopy();
    EXPECT_FALSE(c.IsLocked());
}

// Each TEST_P of the fixture runs once per mode, under a name such as
// Modes/LargePages.MovingOntoLargePagesOrStaying/Granted.
INSTANTIATE_TEST_SUITE_P(Modes, LargePages,
                         ::testing::Values(platform::LargePageMode::System, platform::LargePageMode::Unsupported,
                                           platform::LargePageMode::Refused, platform::LargePageMode::Granted),
                         ModeName);

TEST(clDSPAlloc, KeepsItsPagesLockedInMemory)
{
#if defined(TARVANEL_ASAN) || defined(TARVANEL_TSAN)
    GTEST_SKIP() << "the sanitizers turn mlock into a no-op";
#endif
    const long lBefore = LockedKiB();
    {
        clDSPAlloc d(1 << 20);
        ASSERT_NE(d.GetPtr(), nullptr);
        EXPECT_TRUE(d.IsLocked());
        const long lLocked = LockedKiB() - lBefore;
        // IsLocked() is expected to be true even here: it tells the block's state, while only
        // VmLck shows whether the system really locked the pages.
        if (lLocked == 0)
            GTEST_SKIP() << "the system refuses to lock pages here";
        EXPECT_GE(lLocked, 1024);
        d.Resize(2 << 20);
        EXPECT_TRUE(d.IsLocked());
        // 2 << 20 bytes are 2048 KiB; the pages of the new block must be locked, not just those of
        // the first 1 MiB.
        EXPECT_GE(LockedKiB() - lBefore, 2048);
        d.UnLock();
        EXPECT_LT(LockedKiB() - lBefore, 8);
        d.SetSize(2 << 20);  // unchanged size: locked again
        EXPECT_GE(LockedKiB() - lBefore, 2048);
    }
    EXPECT_LT(LockedKiB() - lBefore, 8);
}

TEST(clAlignedAlloc, ResizeKeepsTheBytesFromSmallToLargeBlocksAndBack)
{
    // Small blocks come from the heap and large ones have pages of their own:
    // a resize across the two keeps the bytes both ways.
    const int32_t lSizes[] = {1000, 100000, 3 << 20, 20000, 50};
    for (bool bLocked : {false, true})
    {
        clAlignedAlloc a;
        clDSPAlloc d;
        // Both classes are driven through the base reference, so the IsLocked() check below also
        // shows that clDSPAlloc locks again when it is resized as a clAlignedAlloc.
        clAlignedAlloc &Block = bLocked ? static_cast<clAlignedAlloc &>(d) : a;
        int32_t lKept = 0;
        for (int32_t l : lSizes)
        {
            auto *ucp = static_cast<unsigned char *>(Block.Resize(l));
            ASSERT_TRUE(Aligned64(ucp)) << l;
            // Only bytes present before and after the resize are compared: none in the first
            // round, 1000 when growing to 100000, 20000 when shrinking from 3 MiB. The pattern
            // takes 256 different values before it repeats, so bytes moved by a smaller distance
            // show up.
            for (int32_t i = 0; i < std::min(lKept, l); i++)
                ASSERT_EQ(ucp[i], static_cast<unsigned char>(i * 7 + 1)) << l << " byte " << i;
            for (int32_t i = 0; i < l; i++)
                ucp[i] = static_cast<unsigned char>(i * 7 + 1);
            lKept = l;
            EXPECT_EQ(Block.IsLocked(), bLocked) << l;
        }
    }
}

TEST(clDSPAlloc, FreedBlocksLeaveTheProcessWhileOthersStay)
{
#if defined(TARVANEL_ASAN)
    GTEST_SKIP() << "under AddressSanitizer the blocks stay in its heap, which quarantines freed ones";
#endif
    // A chain's buffers, then a block made after them that outlives them:
    // once freed, their pages must leave the process, not stay resident in
    // the heap below the block that stays.
    const int32_t lBlock = 64 << 10;
    std::vector<std::unique_ptr<clDSPAlloc>> vecChain;
    for (int32_t i = 0; i < 64; i++)
    {
        vecChain.push_back(std::make_unique<clDSPAlloc>(lBlock));
        // Writing to the pages makes them resident; untouched ones might not count in VmRSS, and
        // freeing them would then show no drop.
        std::memset(vecChain.back()->GetPtr(), 0x5A, size_t(lBlock));
    }
    clDSPAlloc Stays(64);
    const long lBefore = ResidentKiB();
    vecChain.clear();
    // 64 blocks of 64 KiB are 4096 KiB, of which seven eighths, 3584 KiB, must be gone.
    EXPECT_GE(lBefore - ResidentKiB(), 64L * (lBlock >> 10) * 7 / 8);
    EXPECT_NE(Stays.GetPtr(), nullptr);
}

TEST(clDSPAlloc, ThrowingCallDoesNotLock)
{
    clDSPAlloc d(64);
    // The old block is freed before the throw, so neither it nor its lock may remain.
    EXPECT_THROW(d.SetSize(-1), std::runtime_error);
    EXPECT_FALSE(d.IsLocked());
    EXPECT_EQ(d.GetPtr(), nullptr);
    EXPECT_THROW(clDSPAlloc(-3), std::runtime_error);
    clDSPAlloc e;
    EXPECT_FALSE(e.IsLocked());
    e.SetSize(0);
    EXPECT_FALSE(e.IsLocked());
}

}  // namespace
