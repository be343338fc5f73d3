// clCudaAlloc: one block of device memory of the current device.
// clWeakCudaAlloc: such a block shared by reference count (the polyphase
// coefficient bank that channels share).
//
// Every allocation, free, clear and copy ends with a wait for the whole
// device, so they belong to set-up and size changes, not to block work. Sizes
// are bytes, 0 to INT32_MAX. Failed runtime calls throw std::runtime_error
// naming the call and its code.
#pragma once

#include <atomic>
#include <cstdint>

class clCudaAlloc
{
public:
    clCudaAlloc() = default;
    // Frees the block.
    virtual ~clCudaAlloc();
    clCudaAlloc(const clCudaAlloc &) = delete;

    // Same size as now: returns the block as it is. Otherwise frees it and,
    // for a size other than 0, allocates llSize bytes. Returns the device
    // pointer (null for 0). Throws std::runtime_error
    // "clCudaAlloc::SetSize(): lAllocSize < 0", "... lAllocSize > INT32_MAX"
    // or "clCudaAlloc::SetSize(): cudaMalloc() error N" (the block then
    // empty).
    virtual void *SetSize(int32_t lSize);
    virtual void *SetSize(int64_t llSize);
    // SetSize, then Clear when the pointer changed.
    virtual void *SetSizeClear(int32_t lSize);
    virtual void *SetSizeClear(int64_t llSize);
    // Releases the block (size 0, pointer null); never throws.
    virtual void Free() noexcept;
    // Sets every byte to 0.
    virtual void Clear();
    // Replaces this block by a copy of Src (device to device). After a failed
    // copy the block is empty. Copying a block onto itself changes nothing.
    virtual void Copy(const clCudaAlloc &Src);
    // Dst.Copy(*this).
    virtual void CopyTo(clCudaAlloc &Dst) const;
    // Constructs a copy of this block in pStorage (room for a clCudaAlloc)
    // and returns it; when the copy throws nothing is left constructed.
    virtual clCudaAlloc *Clone(void *pStorage) const;
    // Copy.
    clCudaAlloc &operator=(const clCudaAlloc &Src);

    int32_t GetSize() const { return lSize; }

protected:
    int32_t lSize = 0;
    void *pDevice = nullptr;
};

class clWeakCudaAlloc : public clCudaAlloc
{
public:
    // The creator holds the first reference.
    clWeakCudaAlloc() = default;
    // Writes "clWeakCudaAlloc::~clWeakCudaAlloc(): lRefCount != 0" to the
    // standard error stream while references remain, and frees the block.
    ~clWeakCudaAlloc() override;

    using clCudaAlloc::Copy;
    // Becomes a copy of Src held by one reference.
    virtual void Copy(const clWeakCudaAlloc &Src);
    clWeakCudaAlloc &operator=(const clWeakCudaAlloc &Src);

    // One more user; returns the new count.
    int32_t AddRef();
    // One user less; the one that brings the count to 0 deletes the block
    // (which must come from new). Returns the new count.
    int32_t Release();
    int32_t GetRefCount() const { return lRefCount.load(); }

private:
    std::atomic<int32_t> lRefCount{1};
};
