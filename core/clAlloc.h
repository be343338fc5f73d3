// Heap blocks: clAlloc owns one malloc block of a 32-bit signed byte size,
// clWeakAlloc adds a reference count for blocks shared by several owners, and
// clAllocT<T> counts its size in elements of T.
//
// Misuse and allocation failures throw std::runtime_error with fixed texts
// ("clAlloc::SetSize(): lAllocSize < 0", "clAlloc::SetSize(): malloc()",
// "clAlloc::Resize(): lAllocSize < 0", "clAlloc::Resize(): realloc()").
// A block is not synchronised; only the reference count is atomic.
#pragma once

#include <atomic>
#include <cstdint>

class clAlloc
{
public:
    clAlloc() = default;
    // An unlocked block holding a copy of Src's bytes.
    clAlloc(const clAlloc &Src);
    // Unlocks a locked block and releases it.
    virtual ~clAlloc();

    // Frees the block and allocates lAllocSize uninitialised bytes; the same
    // size keeps the block, its contents and its lock. 0 leaves no block and
    // returns null; a negative size frees, then throws. Returns the block.
    virtual void *SetSize(int32_t lAllocSize);
    // SetSize, and zero-fills the block when its address changed.
    virtual void *SetSizeClear(int32_t lAllocSize);
    // 64-bit forms: a size outside the 32-bit signed range is refused as a
    // negative one ("lAllocSize < 0"), never narrowed to a smaller block.
    virtual void *SetSize(int64_t lAllocSize);
    virtual void *SetSizeClear(int64_t lAllocSize);
    virtual void *Resize(int64_t lAllocSize);
    // Unlocks the block, then changes its size keeping the contents up to the
    // smaller size. 0 frees; a negative size frees, then throws. A failed
    // realloc throws and keeps the old block.
    virtual void *Resize(int32_t lAllocSize);
    // Unlocks and releases the block; the block is empty afterwards.
    virtual void Free();
    // Zero-fills the whole block.
    virtual void Clear();
    virtual void *GetPtr() const;
    // Locks the block's pages in physical memory. A refusal of the system is
    // ignored: the block counts as locked either way.
    virtual void Lock();
    virtual void UnLock();
    // Replaces this block by an unlocked copy of Src's bytes.
    virtual void Copy(const clAlloc &Src);
    virtual void CopyTo(clAlloc &Dst) const;
    // An unlocked plain clAlloc holding a copy of this block's bytes.
    virtual clAlloc GetCopy() const;
    virtual clAlloc &operator=(const clAlloc &Src);

    int32_t GetSize() const { return lSize; }
    bool IsLocked() const { return bLocked; }

protected:
    bool bLocked = false;
    int32_t lSize = 0;
    void *vpPtr = nullptr;
};

// A clAlloc shared by several owners. Created with count 1 (on the heap);
// each further owner calls AddRef, each owner that lets go calls Release, and
// the Release that brings the count to 0 frees and deletes the object.
// Destroying it while the count is not 0 ends the process (abort).
class clWeakAlloc : public clAlloc
{
public:
    clWeakAlloc() = default;
    clWeakAlloc(const clWeakAlloc &) = delete;
    ~clWeakAlloc() override;

    // Sets the count to 1, then copies Src's bytes as Copy does. Only for a
    // block no other owner can see yet.
    virtual void Assign(const clWeakAlloc &Src);
    virtual clWeakAlloc &operator=(const clWeakAlloc &Src);
    using clAlloc::operator=;

    void AddRef() { iRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return iRefCount.load(std::memory_order_acquire); }

protected:
    std::atomic<int32_t> iRefCount{1};
};

// A clAlloc whose typed operations count elements of T.
template <class T>
class clAllocT : public clAlloc
{
public:
    // SetSize / Resize of uiCount * sizeof(T) bytes; a count whose byte size
    // does not fit the 32-bit range is refused ("lAllocSize < 0").
    virtual T *SetSize(uint64_t uiCount)
    {
        return static_cast<T *>(clAlloc::SetSize(ByteCount(uiCount)));
    }
    virtual T *Resize(uint64_t uiCount)
    {
        return static_cast<T *>(clAlloc::Resize(ByteCount(uiCount)));
    }
    virtual T *GetPtr() { return static_cast<T *>(vpPtr); }
    virtual uint64_t GetCount() const { return uint64_t(lSize) / sizeof(T); }

private:
    static int64_t ByteCount(uint64_t uiCount)
    {
        return uiCount > uint64_t(INT64_MAX) / sizeof(T) ? int64_t(-1) : int64_t(uiCount * sizeof(T));
    }
};
