// Behaviour shared by the plain and aligned block classes, run over each of
// them, and the parts of clAlloc, clAllocT and clWeakAlloc of their own.
#include "core/clAlignedAlloc.h"
#include "tests/SanitizerBuild.h"
#include "core/clAlloc.h"
#include "tests/core/CoreTestSupport.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// What differs between the block classes under test. The primary template has no definition, so a
// class added to BlockTypes without its own traits does not compile.
template <class B>
struct BlockTraits;

template <>
struct BlockTraits<clAlloc>
{
    static constexpr const char *cpClass = "clAlloc";
    // The call named in the error text when an allocation fails. The tests compare whole messages,
    // so these strings must match the thrown ones to the letter.
    static constexpr const char *cpAllocCall = "malloc()";
    static constexpr const char *cpReallocCall = "realloc()";
    // Whether a block is locked again after a call that allocates or resizes it.
    static constexpr bool bRelocks = false;
};

template <>
struct BlockTraits<clAlignedAlloc>
{
    static constexpr const char *cpClass = "clAlignedAlloc";
    static constexpr const char *cpAllocCall = "_aligned_malloc()";
    static constexpr const char *cpReallocCall = "_aligned_realloc()";
    static constexpr bool bRelocks = false;
};

// Inherits the texts, since clDSPAlloc's errors carry the name clAlignedAlloc; only the locking
// differs, and the member here hides the inherited one.
template <>
struct BlockTraits<clDSPAlloc> : BlockTraits<clAlignedAlloc>
{
    static constexpr bool bRelocks = true;
};

// Byte l becomes ucFirst + l modulo 256: from 42, byte 213 is 255 and byte 214 is 0. Holds() tests
// the same sequence, so a shorter size there checks just the start of a longer fill.
void Fill(void *vp, int32_t lSize, unsigned char ucFirst)
{
    auto *ucp = static_cast<unsigned char *>(vp);
    for (int32_t l = 0; l < lSize; l++)
        ucp[l] = static_cast<unsigned char>(ucFirst + l);
}

bool Holds(const void *vp, int32_t lSize, unsigned char ucFirst)
{
    const auto *ucp = static_cast<const unsigned char *>(vp);
    for (int32_t l = 0; l < lSize; l++)
        if (ucp[l] != static_cast<unsigned char>(ucFirst + l))
            return false;
    return true;
}

bool AllZero(const void *vp, int32_t lSize)
{
    const auto *ucp = static_cast<const unsigned char *>(vp);
    for (int32_t l = 0; l < lSize; l++)
        if (ucp[l] != 0)
            return false;
    return true;
}

// Under a data limit too small for the request, every allocating call
// reports its own text and leaves the block as documented.
template <class B>
bool FailingAllocationsReport(const std::string &strSet, const std::string &strResize)
{
    // The verdict is returned as a bool because this runs in a child process, where a failed
    // EXPECT would not reach the parent's results.
    B b;
    Fill(b.SetSize(1000), 1000, 5);
    // 256 MiB as both soft and hard limit, against a request of 1 GiB below. An unprivileged
    // process cannot raise the hard limit again, so this must not run in the test process itself.
    const rlimit rl = {rlim_t(256) << 20, rlim_t(256) << 20};
    setrlimit(RLIMIT_DATA, &rl);
    const int32_t lHuge = 1 << 30;
    bool bOk = ThrownText<std::runtime_error>([&] { b.Resize(lHuge); }) == strResize;
    // A failed Resize keeps the old block and its bytes but leaves it unlocked, for clDSPAlloc
    // too.
    bOk = bOk && b.GetSize() == 1000 && Holds(b.GetPtr(), 1000, 5) && !b.IsLocked();
    bOk = bOk && ThrownText<std::runtime_error>([&] { b.SetSize(lHuge); }) == strSet;
    // A failed SetSize has already given up the old block, so the object ends up empty.
    bOk = bOk && b.GetSize() == 0 && b.GetPtr() == nullptr;
    // Small requests must still succeed under the limit. The new block lets the last check show
    // that SetSizeClear frees it as well; its failure is reported under SetSize's name.
    b.SetSize(1000);
    bOk = bOk && ThrownText<std::runtime_error>([&] { b.SetSizeClear(lHuge); }) == strSet;
    return bOk && b.GetSize() == 0;
}

template <class B>
class Block : public ::testing::Test
{
protected:
    using Traits = BlockTraits<B>;
    // Builds the full expected message, such as "clAlloc::SetSize(): malloc()".
    static std::string Text(const char *cpMethod, const char *cpDetail)
    {
        return std::string(Traits::cpClass) + "::" + cpMethod + "(): " + cpDetail;
    }
};

using BlockTypes = ::testing::Types<clAlloc, clAlignedAlloc, clDSPAlloc>;
TYPED_TEST_SUITE(Block, BlockTypes);

TYPED_TEST(Block, StartsEmpty)
{
    TypeParam b;
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.GetPtr(), nullptr);
    EXPECT_FALSE(b.IsLocked());
}

TYPED_TEST(Block, SameSizeKeepsBlockContentsAndLock)
{
    TypeParam b;
    void *vp = b.SetSize(100);
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(b.GetSize(), 100);
    Fill(vp, 100, 7);
    b.Lock();
    // Asking for the size already held must return the same block with its lock intact, through
    // either integer overload.
    EXPECT_EQ(b.SetSize(100), vp);
    EXPECT_TRUE(Holds(vp, 100, 7));
    EXPECT_TRUE(b.IsLocked());
    EXPECT_EQ(b.SetSize(int64_t(100)), vp);
    EXPECT_TRUE(Holds(vp, 100, 7));
}

TYPED_TEST(Block, NewSizeReplacesTheBlockUnlocked)
{
    TypeParam b;
    b.SetSize(100);
    b.Lock();
    void *vp = b.SetSize(300);
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(b.GetSize(), 300);
    // The lock goes with the old block; clDSPAlloc alone locks the new one.
    EXPECT_EQ(b.IsLocked(), TestFixture::Traits::bRelocks);
    Fill(vp, 300, 1);  // the whole new size is writable
    EXPECT_TRUE(Holds(b.GetPtr(), 300, 1));
}

TYPED_TEST(Block, ZeroSizeReleases)
{
    TypeParam b;
    b.SetSize(64);
    b.Lock();
    EXPECT_EQ(b.SetSize(0), nullptr);
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_FALSE(b.IsLocked());
    // Releasing again with no block left must be harmless.
    EXPECT_EQ(b.SetSize(0), nullptr);
    EXPECT_EQ(b.GetPtr(), nullptr);
}

TYPED_TEST(Block, SizesOutsideTheRangeFreeThenThrow)
{
    const std::string strSet = TestFixture::Text("SetSize", "lAllocSize < 0");
    const std::string strResize = TestFixture::Text("Resize", "lAllocSize < 0");
    // 2^31 and 2^32 + 16 would narrow to a negative and to a 16-byte block.
    const int64_t lBig[] = {int64_t(1) << 31, (int64_t(1) << 32) + 16, -(int64_t(1) << 32) + 16};
    TypeParam b;
    b.SetSize(32);
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { b.SetSize(-1); }), strSet);
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.GetPtr(), nullptr);
    EXPECT_FALSE(b.IsLocked());
    for (int64_t l : lBig)
    {
        // The previous throw freed the block, so each call gets a new one; without it the null
        // check afterwards would prove nothing.
        b.SetSize(32);
        EXPECT_EQ(ThrownText<std::runtime_error>([&] { b.SetSize(l); }), strSet) << l;
        EXPECT_EQ(b.GetPtr(), nullptr);
        b.SetSize(32);
        // SetSizeClear has no text of its own: its range errors read as SetSize's.
        EXPECT_EQ(ThrownText<std::runtime_error>([&] { b.SetSizeClear(l); }), strSet) << l;
        EXPECT_EQ(b.GetPtr(), nullptr);
        b.SetSize(32);
        EXPECT_EQ(ThrownText<std::runtime_error>([&] { b.Resize(l); }), strResize) << l;
        EXPECT_EQ(b.GetPtr(), nullptr);
    }
    b.SetSize(32);
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { b.Resize(-5); }), strResize);
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_FALSE(b.IsLocked());
}

TYPED_TEST(Block, SetSizeClearZeroFillsOnlyANewBlock)
{
    TypeParam b;
    void *vp = b.SetSizeClear(200);
    ASSERT_NE(vp, nullptr);
    EXPECT_TRUE(AllZero(vp, 200));
    // Overwrites the zeros, so that the next call with the same size would be caught if it cleared
    // the block again.
    Fill(vp, 200, 3);
    EXPECT_EQ(b.SetSizeClear(200), vp);
    EXPECT_TRUE(Holds(vp, 200, 3));
    vp = b.SetSizeClear(int64_t(5000));
    EXPECT_TRUE(AllZero(vp, 5000));
    EXPECT_EQ(b.SetSizeClear(0), nullptr);
}

TYPED_TEST(Block, ResizeKeepsContentsAndUnlocks)
{
    TypeParam b;
    // From no block, Resize allocates.
    void *vp = b.Resize(100);
    ASSERT_NE(vp, nullptr);
    Fill(vp, 100, 9);
    b.Lock();
    // Unlike SetSize, Resize drops the lock even when the size and the block stay the same.
    EXPECT_EQ(b.Resize(100), vp);
    EXPECT_EQ(b.IsLocked(), TestFixture::Traits::bRelocks);
    b.Lock();
    vp = b.Resize(100000);
    EXPECT_EQ(b.GetSize(), 100000);
    EXPECT_EQ(b.IsLocked(), TestFixture::Traits::bRelocks);
    // Only the first 100 bytes are defined after growing; the rest of the 100000 is not checked.
    EXPECT_TRUE(Holds(vp, 100, 9));
    vp = b.Resize(int64_t(10));
    EXPECT_EQ(b.GetSize(), 10);
    EXPECT_TRUE(Holds(vp, 10, 9));
    EXPECT_EQ(b.Resize(0), nullptr);
    EXPECT_EQ(b.GetSize(), 0);
}

TYPED_TEST(Block, LockAndUnlockToggleOnlyABlock)
{
    TypeParam b;
    b.Lock();
    EXPECT_FALSE(b.IsLocked());
    b.UnLock();
    EXPECT_FALSE(b.IsLocked());
    b.SetSize(4096);
    b.Lock();
    // Locks are not counted: one UnLock() undoes both calls.
    b.Lock();
    EXPECT_TRUE(b.IsLocked());
    b.UnLock();
    EXPECT_FALSE(b.IsLocked());
    b.UnLock();
    EXPECT_FALSE(b.IsLocked());
    b.Lock();
    b.Free();
    EXPECT_FALSE(b.IsLocked());
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.GetPtr(), nullptr);
}

TYPED_TEST(Block, ClearZeroFills)
{
    TypeParam b;
    b.Clear();  // empty: nothing to do
    void *vp = b.SetSize(333);
    Fill(vp, 333, 1);
    b.Clear();
    EXPECT_TRUE(AllZero(vp, 333));
}

TYPED_TEST(Block, CopiesHoldEqualBytesInTheirOwnBlock)
{
    TypeParam src;
    Fill(src.SetSize(1000), 1000, 42);
    src.Lock();

    TypeParam dst;
    // Gives the target a block of another size, so Copy has to replace it rather than fill an
    // empty object.
    dst.SetSize(8);
    dst.Copy(src);
    EXPECT_EQ(dst.GetSize(), 1000);
    EXPECT_NE(dst.GetPtr(), src.GetPtr());
    EXPECT_TRUE(Holds(dst.GetPtr(), 1000, 42));
    // The source's lock is not copied; the target's state follows from its own class alone.
    EXPECT_EQ(dst.IsLocked(), TestFixture::Traits::bRelocks);

    auto copy = src.GetCopy();
    EXPECT_EQ(copy.GetSize(), 1000);
    EXPECT_NE(copy.GetPtr(), src.GetPtr());
    EXPECT_TRUE(Holds(copy.GetPtr(), 1000, 42));
    EXPECT_FALSE(copy.IsLocked());

    TypeParam assigned;
    assigned = src;
    EXPECT_TRUE(Holds(assigned.GetPtr(), 1000, 42));

    // Copying onto itself keeps the block.
    void *vp = src.GetPtr();
    src.Copy(src);
    EXPECT_EQ(src.GetPtr(), vp);
    EXPECT_TRUE(Holds(vp, 1000, 42));

    TypeParam empty;
    // Copying an empty block releases what the target held.
    dst.Copy(empty);
    EXPECT_EQ(dst.GetSize(), 0);
    EXPECT_EQ(dst.GetPtr(), nullptr);
}

// Run in a child with a data limit; the sanitizers' allocators end the
// process on a failed allocation instead of returning null.
TYPED_TEST(Block, AllocationFailuresReportTheirCall)
{
#if defined(TARVANEL_ASAN) || defined(TARVANEL_TSAN)
    GTEST_SKIP() << "sanitizer allocators do not return null";
#else
    const std::string strSet = TestFixture::Text("SetSize", TestFixture::Traits::cpAllocCall);
    const std::string strResize = TestFixture::Text("Resize", TestFixture::Traits::cpReallocCall);
    // The child keeps the data limit to itself and hands back the verdict as its exit code.
    // _exit() ends it without running exit handlers or static destructors. The empty pattern
    // accepts any output on stderr.
    EXPECT_EXIT(_exit(FailingAllocationsReport<TypeParam>(strSet, strResize) ? 0 : 1), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(clAllocT, CountsElements)
{
    clAllocT<char16_t> b;
    // The argument counts elements while GetSize() stays in bytes: 5 elements of char16_t are 10
    // bytes.
    char16_t *p = b.SetSize(uint64_t(5));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(b.GetSize(), 10);
    EXPECT_EQ(b.GetCount(), 5u);
    EXPECT_EQ(b.GetPtr(), p);
    for (char16_t c = 0; c < 5; c++)
        p[c] = char16_t(0x4E00 + c);
    p = b.Resize(uint64_t(9));
    EXPECT_EQ(b.GetSize(), 18);
    EXPECT_EQ(b.GetCount(), 9u);
    for (char16_t c = 0; c < 5; c++)
        EXPECT_EQ(p[c], char16_t(0x4E00 + c));
    EXPECT_EQ(b.SetSize(uint64_t(0)), nullptr);
    EXPECT_EQ(b.GetCount(), 0u);
}

TEST(clAllocT, CountBeyondTheByteRangeIsRefused)
{
    clAllocT<char16_t> b;
    // Doubled to bytes, 2^30 just passes the int32_t range, 2^31 would narrow to 0, 2^63 + 8 wraps
    // in 64 bits to 16 and the largest value wraps to -2 as a signed number. The count must
    // therefore be checked before it is multiplied.
    for (uint64_t ui : {uint64_t(1) << 30, uint64_t(1) << 31, (uint64_t(1) << 63) + 8, ~uint64_t(0)})
    {
        b.SetSize(uint64_t(4));
        EXPECT_EQ(ThrownText<std::runtime_error>([&] { b.SetSize(ui); }), "clAlloc::SetSize(): lAllocSize < 0") << ui;
        EXPECT_EQ(b.GetPtr(), nullptr);
        b.SetSize(uint64_t(4));
        EXPECT_EQ(ThrownText<std::runtime_error>([&] { b.Resize(ui); }), "clAlloc::Resize(): lAllocSize < 0") << ui;
        EXPECT_EQ(b.GetPtr(), nullptr);
    }
}

// Records its own deletion.
template <class W>
class Probe : public W
{
public:
    explicit Probe(bool &bRef) : bDeleted(bRef) {}
    // An override, so the destructor of W is virtual and a deletion through the base class gets
    // here too.
    ~Probe() override { bDeleted = true; }

private:
    // A reference to the test's own variable, because the object no longer exists when the flag is
    // read. The variable must outlive the probe.
    bool &bDeleted;
};

template <class W>
class Shared : public ::testing::Test
{
};

using SharedTypes = ::testing::Types<clWeakAlloc, clWeakAlignedAlloc>;
TYPED_TEST_SUITE(Shared, SharedTypes);

TYPED_TEST(Shared, LastReleaseFreesAndDeletes)
{
    bool bDeleted = false;
    auto *w = new Probe<TypeParam>(bDeleted);
    // The creator is the first owner, so every new needs one Release() beyond those that match
    // AddRef().
    EXPECT_EQ(w->GetRefCount(), 1);
    Fill(w->SetSize(64), 64, 1);
    w->AddRef();
    EXPECT_EQ(w->GetRefCount(), 2);
    w->Release();
    EXPECT_FALSE(bDeleted);
    EXPECT_EQ(w->GetRefCount(), 1);
    EXPECT_TRUE(Holds(w->GetPtr(), 64, 1));
    w->Release();
    EXPECT_TRUE(bDeleted);
}

TYPED_TEST(Shared, AssignStartsANewOwnerWithACopy)
{
    auto *src = new TypeParam;
    Fill(src->SetSize(300), 300, 77);
    src->AddRef();
    auto *dst = new TypeParam;
    dst->AddRef();
    dst->AddRef();
    dst->Assign(*src);
    // The three owners counted on dst are forgotten and one remains, while the source keeps its
    // two. That is why a single Release() frees dst at the end and src takes two.
    EXPECT_EQ(dst->GetRefCount(), 1);
    EXPECT_EQ(src->GetRefCount(), 2);
    EXPECT_EQ(dst->GetSize(), 300);
    EXPECT_NE(dst->GetPtr(), src->GetPtr());
    EXPECT_TRUE(Holds(dst->GetPtr(), 300, 77));
    *dst = *src;
    EXPECT_EQ(dst->GetRefCount(), 1);
    EXPECT_TRUE(Holds(dst->GetPtr(), 300, 77));
    dst->Release();
    src->Release();
    src->Release();
}

TYPED_TEST(Shared, DestroyingWhileOwnedAborts)
{
    // This style starts the test program afresh for the child instead of going on from a bare
    // fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A local object still has its first owner when the scope ends, so its destructor must abort.
    EXPECT_DEATH({ TypeParam w; }, "");
    EXPECT_DEATH(
        {
            auto *w = new TypeParam;
            w->AddRef();
            delete w;
        },
        "");
}

TYPED_TEST(Shared, OwnersOnSeveralThreads)
{
    bool bDeleted = false;
    auto *w = new Probe<TypeParam>(bDeleted);
    w->SetSize(128);
    std::vector<std::thread> vThreads;
    for (int i = 0; i < 4; i++)
        vThreads.emplace_back([w] {
            // The creator's reference keeps the count above zero throughout, so none of the 80000
            // pairs may delete the object, and a lost update would leave the final count different
            // from 1.
            for (int n = 0; n < 20000; n++)
            {
                w->AddRef();
                w->Release();
            }
        });
    for (auto &t : vThreads)
        t.join();
    EXPECT_FALSE(bDeleted);
    EXPECT_EQ(w->GetRefCount(), 1);

    // Four owners on four threads let go at once; the last one deletes.
    for (int i = 0; i < 3; i++)
        w->AddRef();
    // A starting gate: each thread adds one and spins until all four have arrived, so that the
    // releases overlap as far as possible. With the creator's reference and the three just added
    // there are exactly four owners, and w must not be used once the threads run.
    std::atomic<int> iGo{0};
    vThreads.clear();
    for (int i = 0; i < 4; i++)
        vThreads.emplace_back([w, &iGo] {
            iGo.fetch_add(1);
            while (iGo.load() < 4)
            {
            }
            w->Release();
        });
    for (auto &t : vThreads)
        t.join();
    // The flag is a plain bool; reading it is sound because the joins come after the deletion,
    // whichever thread did it.
    EXPECT_TRUE(bDeleted);
}

}  // namespace
