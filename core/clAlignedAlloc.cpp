/*
 * Gives each object at most one block, described by a pointer and a byte size, and places it on
 * pages of its own, in the heap or on large pages. The stored size helps pick the release route,
 * so it must stay the allocated size until the block is gone. The 64-bit size calls and Copy end
 * in the virtual 32-bit forms, which is how clDSPAlloc's locking reaches them too. A
 * clWeakAlignedAlloc ends through Release, which frees the block before deleting the object.
 */
#include "core/clAlignedAlloc.h"

#include "platform/Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace
{

// Out-of-range sizes become -1, which the 32-bit methods reject; a plain cast would turn
// 4294967312 into 16 and yield a far too small block.
int32_t NarrowSize(int64_t lAllocSize)
{
    return (lAllocSize > INT32_MAX || lAllocSize < INT32_MIN) ? -1 : int32_t(lAllocSize);
}

int32_t NarrowSize(uint64_t uiAllocSize)
{
    return uiAllocSize > uint64_t(INT32_MAX) ? -1 : int32_t(uiAllocSize);
}

// Blocks from this size on get pages of their own: freed, they go back to the
// system at once. In the heap, the freed sample buffers of one chain would stay
// resident in the arenas of threads that are gone, and pile up chain after
// chain. Under AddressSanitizer every block stays in its heap, which checks the
// bounds of each.
#if defined(__SANITIZE_ADDRESS__)
#define ALIGNED_ALLOC_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALIGNED_ALLOC_HEAP_ONLY 1
#endif
#endif
#if defined(ALIGNED_ALLOC_HEAP_ONLY)
constexpr size_t uiOwnPagesFrom = SIZE_MAX;
#else
// 16384 bytes: a block of 16383 comes from the heap, one of 16384 gets its own pages.
constexpr size_t uiOwnPagesFrom = size_t(16) << 10;
#endif

void *BlockAlloc(size_t uiSize, size_t uiAlign)
{
    return uiSize >= uiOwnPagesFrom ? platform::PagesAlloc(uiSize, uiAlign) : platform::AlignedAlloc(uiSize, uiAlign);
}

// uiSize must be the size passed to BlockAlloc, since it alone tells which allocator owns the
// block.
void BlockFree(void *vpBlock, size_t uiSize)
{
    if (uiSize >= uiOwnPagesFrom)
        platform::PagesFree(vpBlock, uiSize);
    else
        platform::AlignedFree(vpBlock);
}

}  // namespace

clAlignedAlloc::clAlignedAlloc(const clAlignedAlloc &Src)
{
    clAlignedAlloc::Copy(Src);
}

clAlignedAlloc::~clAlignedAlloc()
{
    clAlignedAlloc::Free();
}

void *clAlignedAlloc::SetSize(int64_t lAllocSize, uint64_t uiAlign)
{
    return SetSize(NarrowSize(lAllocSize), uiAlign);
}

void *clAlignedAlloc::SetSize(int32_t lAllocSize, uint64_t uiAlign)
{
    if (lAllocSize == lSize)
        return vpPtr;
    Free();
    if (lAllocSize == 0)
        return nullptr;
    if (lAllocSize < 0)
        throw std::runtime_error("clAlignedAlloc::SetSize(): lAllocSize < 0");
    vpPtr = BlockAlloc(size_t(lAllocSize), size_t(uiAlign));
    if (vpPtr == nullptr)
        throw std::runtime_error("clAlignedAlloc::SetSize(): _aligned_malloc()");
    // Set only after success, so a failed allocation leaves the object empty with size 0.
    lSize = lAllocSize;
    return vpPtr;
}

void *clAlignedAlloc::SetSizeClear(int64_t lAllocSize, uint64_t uiAlign)
{
    return SetSizeClear(NarrowSize(lAllocSize), uiAlign);
}

void *clAlignedAlloc::SetSizeClear(int32_t lAllocSize, uint64_t uiAlign)
{
    void *vpOld = vpPtr;
    void *vpNew = SetSize(lAllocSize, uiAlign);
    if (vpNew != vpOld)
        Clear();
    return vpNew;
}

void *clAlignedAlloc::SetSize(uint64_t uiAllocSize, uint64_t uiAlign)
{
    return SetSize(NarrowSize(uiAllocSize), uiAlign);
}

void *clAlignedAlloc::SetSizeClear(uint64_t uiAllocSize, uint64_t uiAlign)
{
    return SetSizeClear(NarrowSize(uiAllocSize), uiAlign);
}

void *clAlignedAlloc::Resize(int64_t lAllocSize, uint64_t uiAlign)
{
    return Resize(NarrowSize(lAllocSize), uiAlign);
}

void *clAlignedAlloc::Resize(int32_t lAllocSize, uint64_t uiAlign)
{
    // The lock covers the old address and length, so it goes before either changes. It is not
    // taken again here, even when the size turns out equal.
    if (bLocked)
        UnLock();
    if (lAllocSize == lSize)
        return vpPtr;
    if (lAllocSize > 0)
    {
        if (vpLargePages != nullptr)
        {
            // Large pages cannot be reallocated: the contents are lost, and a
            // zero-filled block says so instead of leaving stale bytes.
            Free();
            // The qualified call bypasses clDSPAlloc's override, which locks only once its own
            // Resize gets the block back.
            void *vpNew = clAlignedAlloc::SetSize(lAllocSize, uint64_t(64));
            Clear();
            return vpNew;
        }
        if (vpPtr == nullptr)
            return clAlignedAlloc::SetSize(lAllocSize, uint64_t(64));
        void *vpNew = BlockAlloc(size_t(lAllocSize), size_t(uiAlign));
        if (vpNew == nullptr)
            throw std::runtime_error("clAlignedAlloc::Resize(): _aligned_realloc()");
        // Growing from 100 to 300 bytes copies 100 and leaves the other 200 uninitialised;
        // shrinking from 300 to 100 copies 100.
        memcpy(vpNew, vpPtr, size_t(std::min(lSize, lAllocSize)));
        // Needs the old lSize: going from 20000 to 1000 bytes, the new size could send a block
        // with its own pages to the heap's free.
        BlockFree(vpPtr, size_t(lSize));
        vpPtr = vpNew;
        lSize = lAllocSize;
        return vpPtr;
    }
    Free();
    if (lAllocSize < 0)
        throw std::runtime_error("clAlignedAlloc::Resize(): lAllocSize < 0");
    return nullptr;
}

void clAlignedAlloc::Free()
{
    if (bLocked)
        platform::UnlockPages(vpPtr, size_t(lSize));
    if (vpLargePages != nullptr)
        platform::LargePageFree(vpLargePages, size_t(lSize));
    else if (vpPtr != nullptr)
        BlockFree(vpPtr, size_t(lSize));
    bLocked = false;
    lSize = 0;
    vpPtr = nullptr;
    vpLargePages = nullptr;
}

void clAlignedAlloc::Clear()
{
    if (vpPtr != nullptr)
        memset(vpPtr, 0, size_t(lSize));
}

void clAlignedAlloc::Lock()
{
    if (vpPtr != nullptr && !bLocked)
    {
        bLocked = true;
        platform::LockPages(vpPtr, size_t(lSize));
    }
}

void clAlignedAlloc::UnLock()
{
    if (vpPtr != nullptr && bLocked)
    {
        bLocked = false;
        platform::UnlockPages(vpPtr, size_t(lSize));
    }
}

void clAlignedAlloc::UseLargePages(bool bEnable)
{
    if (vpPtr == nullptr || lSize <= 0)
        return;
    const int32_t lKeep = lSize;
    if (bEnable)
    {
        if (platform::LargePageMinimum() == 0)
            return;
        // Taken before the old block is freed, so a refusal leaves block, contents and lock
        // untouched.
        void *vpRegion = platform::LargePageAlloc(size_t(lKeep));
        if (vpRegion == nullptr)
            return;
        Free();
        vpLargePages = vpRegion;
        vpPtr = vpRegion;
        lSize = lKeep;
        return;
    }
    // Resets lSize to 0; otherwise SetSize would see an equal size and keep the block.
    Free();
    SetSize(lKeep, uint64_t(64));
}

void clAlignedAlloc::Copy(const clAlignedAlloc &Src)
{
    // Self-copy must stop here, because Free would destroy the source bytes.
    if (&Src == this)
        return;
    Free();
    SetSize(int64_t(Src.lSize), uint64_t(64));
    if (Src.lSize > 0)
        memcpy(vpPtr, Src.vpPtr, size_t(Src.lSize));
}

clAlignedAlloc clAlignedAlloc::GetCopy() const
{
    return clAlignedAlloc(*this);
}

clAlignedAlloc &clAlignedAlloc::operator=(const clAlignedAlloc &Src)
{
    Copy(Src);
    return *this;
}

clDSPAlloc::clDSPAlloc(int32_t lAllocSize)
{
    clDSPAlloc::SetSize(lAllocSize, uint64_t(64));
}

void *clDSPAlloc::SetSize(int32_t lAllocSize, uint64_t uiAlign)
{
    void *vpNew = clAlignedAlloc::SetSize(lAllocSize, uiAlign);
    Lock();
    return vpNew;
}

void *clDSPAlloc::SetSizeClear(int32_t lAllocSize, uint64_t uiAlign)
{
    void *vpNew = clAlignedAlloc::SetSizeClear(lAllocSize, uiAlign);
    Lock();
    return vpNew;
}

void *clDSPAlloc::Resize(int32_t lAllocSize, uint64_t uiAlign)
{
    void *vpNew = clAlignedAlloc::Resize(lAllocSize, uiAlign);
    Lock();
    return vpNew;
}

clWeakAlignedAlloc::~clWeakAlignedAlloc()
{
    // The count starts at 1, so an object may be destroyed only after Release has brought it down
    // to 0.
    if (iRefCount.load(std::memory_order_acquire) != 0)
        abort();
}

void clWeakAlignedAlloc::Assign(const clWeakAlignedAlloc &Src)
{
    iRefCount.store(1, std::memory_order_relaxed);
    Copy(Src);
}

clWeakAlignedAlloc &clWeakAlignedAlloc::operator=(const clWeakAlignedAlloc &Src)
{
    Assign(Src);
    return *this;
}

void clWeakAlignedAlloc::Release()
{
    // fetch_sub returns the count before the decrement: of two owners the first sees 2 and leaves,
    // the second sees 1 and deletes. Acquire-release ordering makes the earlier owner's writes
    // visible before the block is freed.
    if (iRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        Free();
        delete this;
    }
}
