/*
 * Keeps one malloc block per object and tracks its address, byte size and lock state together,
 * with no block meaning null and size 0. The 64-bit size calls and Copy end in the virtual 32-bit
 * methods, so an override there sees them too. Locked pages are unlocked before the block is
 * resized or freed, and clWeakAlloc runs that same Free when its last owner calls Release.
 */
#include "core/clAlloc.h"

#include "platform/Memory.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace
{

// 3000000000 becomes -1 and is refused, where a plain cast would wrap it.
int32_t NarrowSize(int64_t lAllocSize)
{
    return (lAllocSize > INT32_MAX || lAllocSize < INT32_MIN) ? -1 : int32_t(lAllocSize);
}

}  // namespace

clAlloc::clAlloc(const clAlloc &Src)
{
    clAlloc::Copy(Src);
}

clAlloc::~clAlloc()
{
    if (bLocked)
        platform::UnlockPages(vpPtr, size_t(lSize));
    free(vpPtr);
}

void *clAlloc::SetSize(int32_t lAllocSize)
{
    if (lAllocSize == lSize)
        return vpPtr;
    Free();
    if (lAllocSize == 0)
        return nullptr;
    if (lAllocSize < 0)
        throw std::runtime_error("clAlloc::SetSize(): lAllocSize < 0");
    vpPtr = malloc(size_t(lAllocSize));
    if (vpPtr == nullptr)
        throw std::runtime_error("clAlloc::SetSize(): malloc()");
    lSize = lAllocSize;
    return vpPtr;
}

void *clAlloc::SetSizeClear(int32_t lAllocSize)
{
    void *vpOld = vpPtr;
    void *vpNew = SetSize(lAllocSize);
    if (vpNew != vpOld)
        Clear();
    return vpNew;
}

void *clAlloc::SetSize(int64_t lAllocSize)
{
    return SetSize(NarrowSize(lAllocSize));
}

void *clAlloc::SetSizeClear(int64_t lAllocSize)
{
    return SetSizeClear(NarrowSize(lAllocSize));
}

void *clAlloc::Resize(int64_t lAllocSize)
{
    return Resize(NarrowSize(lAllocSize));
}

void *clAlloc::Resize(int32_t lAllocSize)
{
    if (bLocked)
        UnLock();
    if (lAllocSize == lSize)
        return vpPtr;
    if (lAllocSize > 0)
    {
        // A null vpPtr makes realloc act as malloc. The result goes to a variable of its own, so
        // on failure vpPtr and lSize still describe the old block.
        void *vpNew = realloc(vpPtr, size_t(lAllocSize));
        if (vpNew == nullptr)
            throw std::runtime_error("clAlloc::Resize(): realloc()");
        vpPtr = vpNew;
        lSize = lAllocSize;
        return vpPtr;
    }
    Free();
    if (lAllocSize < 0)
        throw std::runtime_error("clAlloc::Resize(): lAllocSize < 0");
    return nullptr;
}

void clAlloc::Free()
{
    // Must come first: UnLock needs the address and size that are reset below.
    if (bLocked)
        UnLock();
    free(vpPtr);
    bLocked = false;
    lSize = 0;
    vpPtr = nullptr;
}

void clAlloc::Clear()
{
    if (vpPtr != nullptr)
        memset(vpPtr, 0, size_t(lSize));
}

void *clAlloc::GetPtr() const
{
    return vpPtr;
}

void clAlloc::Lock()
{
    if (vpPtr != nullptr && !bLocked)
    {
        bLocked = true;
        platform::LockPages(vpPtr, size_t(lSize));
    }
}

void clAlloc::UnLock()
{
    if (vpPtr != nullptr && bLocked)
    {
        bLocked = false;
        platform::UnlockPages(vpPtr, size_t(lSize));
    }
}

void clAlloc::Copy(const clAlloc &Src)
{
    if (&Src == this)
        return;
    // Sets lSize to 0, so SetSize allocates afresh even for equal sizes.
    Free();
    SetSize(int64_t(Src.lSize));
    if (Src.lSize > 0)
        memcpy(vpPtr, Src.vpPtr, size_t(Src.lSize));
}

void clAlloc::CopyTo(clAlloc &Dst) const
{
    Dst.Copy(*this);
}

clAlloc clAlloc::GetCopy() const
{
    return clAlloc(*this);
}

clAlloc &clAlloc::operator=(const clAlloc &Src)
{
    Copy(Src);
    return *this;
}

clWeakAlloc::~clWeakAlloc()
{
    if (iRefCount.load(std::memory_order_acquire) != 0)
        abort();
}

void clWeakAlloc::Assign(const clWeakAlloc &Src)
{
    iRefCount.store(1, std::memory_order_relaxed);
    Copy(Src);
}

clWeakAlloc &clWeakAlloc::operator=(const clWeakAlloc &Src)
{
    Assign(Src);
    return *this;
}

void clWeakAlloc::Release()
{
    // The previous count is returned, so only the owner that sees 1 deletes; nothing may touch the
    // object after that.
    if (iRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        Free();
        delete this;
    }
}
