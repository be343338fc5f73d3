// Aligned blocks for samples, coefficients and FIFO storage: clAlignedAlloc
// owns one aligned block of a 32-bit signed byte size that can be moved onto
// large pages and locked in memory, clDSPAlloc keeps itself locked after every
// size change, and clWeakAlignedAlloc adds a reference count for blocks shared
// by several owners. Every caller uses an alignment of 64 bytes.
//
// Misuse and allocation failures throw std::runtime_error with fixed texts
// ("clAlignedAlloc::SetSize(): lAllocSize < 0",
// "clAlignedAlloc::SetSize(): _aligned_malloc()",
// "clAlignedAlloc::Resize(): lAllocSize < 0",
// "clAlignedAlloc::Resize(): _aligned_realloc()").
// A block is not synchronised; only the reference count is atomic.
#pragma once

#include <atomic>
#include <cstdint>

class clAlignedAlloc
{
public:
    clAlignedAlloc() = default;
    // An unlocked copy of Src's bytes on ordinary pages.
    clAlignedAlloc(const clAlignedAlloc &Src);
    // As Free.
    virtual ~clAlignedAlloc();

    // Frees the block (leaving large pages) and allocates lAllocSize
    // uninitialised bytes at uiAlign; the same size keeps the block, its
    // contents, its lock and its pages. 0 leaves no block and returns null; a
    // negative size frees, then throws. Returns the block. The 64-bit forms
    // refuse a size outside the 32-bit signed range as a negative one.
    virtual void *SetSize(int64_t lAllocSize, uint64_t uiAlign = 64);
    virtual void *SetSize(int32_t lAllocSize, uint64_t uiAlign = 64);
    // SetSize, and zero-fills the block when its address changed.
    virtual void *SetSizeClear(int64_t lAllocSize, uint64_t uiAlign = 64);
    virtual void *SetSizeClear(int32_t lAllocSize, uint64_t uiAlign = 64);
    virtual void *SetSize(uint64_t uiAllocSize, uint64_t uiAlign = 64);
    virtual void *SetSizeClear(uint64_t uiAllocSize, uint64_t uiAlign = 64);
    // Unlocks the block, then changes its size keeping the contents up to the
    // smaller size. A block on large pages cannot keep them: it comes back on
    // ordinary pages, zero-filled. 0 frees; a negative size frees, then
    // throws; a failed reallocation throws and keeps the old block.
    virtual void *Resize(int64_t lAllocSize, uint64_t uiAlign = 64);
    virtual void *Resize(int32_t lAllocSize, uint64_t uiAlign = 64);
    // Unlocks and releases the block (large pages back to the system).
    virtual void Free();
    virtual void Clear();
    // Locks the block's pages in physical memory; a refusal of the system is
    // ignored and the block counts as locked either way.
    virtual void Lock();
    virtual void UnLock();
    // true: moves the block onto large pages when the system has them to
    // spare, else leaves it alone; false: moves it to a fresh aligned block.
    // Contents are not kept either way.
    virtual void UseLargePages(bool bEnable);
    // Replaces this block by a copy of Src's bytes.
    virtual void Copy(const clAlignedAlloc &Src);
    // An unlocked plain clAlignedAlloc on ordinary pages with equal bytes.
    virtual clAlignedAlloc GetCopy() const;
    virtual clAlignedAlloc &operator=(const clAlignedAlloc &Src);

    void *GetPtr() const { return vpPtr; }
    int32_t GetSize() const { return lSize; }
    bool IsLocked() const { return bLocked; }
    bool IsOnLargePages() const { return vpLargePages != nullptr; }

protected:
    bool bLocked = false;
    int32_t lSize = 0;
    void *vpPtr = nullptr;
    void *vpLargePages = nullptr;
};

// A clAlignedAlloc that locks itself in memory after every size change
// (also an unchanged one) that leaves a block; a throwing call does not lock.
class clDSPAlloc : public clAlignedAlloc
{
public:
    clDSPAlloc() = default;
    // A locked block of lAllocSize bytes (SetSize).
    explicit clDSPAlloc(int32_t lAllocSize);

    using clAlignedAlloc::Resize;
    using clAlignedAlloc::SetSize;
    using clAlignedAlloc::SetSizeClear;
    void *SetSize(int32_t lAllocSize, uint64_t uiAlign = 64) override;
    void *SetSizeClear(int32_t lAllocSize, uint64_t uiAlign = 64) override;
    void *Resize(int32_t lAllocSize, uint64_t uiAlign = 64) override;
};

// A clAlignedAlloc shared by several owners, with the protocol of
// clWeakAlloc: created with count 1 (on the heap), AddRef per further owner,
// the Release that brings the count to 0 frees and deletes the object;
// destroying it while the count is not 0 ends the process (abort).
class clWeakAlignedAlloc : public clAlignedAlloc
{
public:
    clWeakAlignedAlloc() = default;
    clWeakAlignedAlloc(const clWeakAlignedAlloc &) = delete;
    ~clWeakAlignedAlloc() override;

    // Sets the count to 1, then copies Src's bytes as Copy does. Only for a
    // block no other owner can see yet.
    virtual void Assign(const clWeakAlignedAlloc &Src);
    virtual clWeakAlignedAlloc &operator=(const clWeakAlignedAlloc &Src);
    using clAlignedAlloc::operator=;

    void AddRef() { iRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return iRefCount.load(std::memory_order_acquire); }

protected:
    std::atomic<int32_t> iRefCount{1};
};
