// Device memory blocks.

#include "dsp/resample/gpu/clCudaAlloc.h"

#include <climits>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "dsp/resample/gpu/clCudaApi.h"

clCudaAlloc::~clCudaAlloc()
{
    // The qualified name fixes the call to this class's Free, the only one that can run here, as
    // any derived part is already gone.
    clCudaAlloc::Free();
}

void *clCudaAlloc::SetSize(int32_t lNewSize)
{
    return SetSize(int64_t(lNewSize));
}

void *clCudaAlloc::SetSize(int64_t llNewSize)
{
    if (llNewSize == lSize)
        return pDevice;
    // The old block goes before the new size is checked, so a negative or too large size also
    // leaves the object empty.
    Free();
    if (llNewSize == 0)
        return nullptr;
    if (llNewSize < 0)
        throw std::runtime_error("clCudaAlloc::SetSize(): lAllocSize < 0");
    if (llNewSize > INT32_MAX)
        throw std::runtime_error("clCudaAlloc::SetSize(): lAllocSize > INT32_MAX");
    clCudaApi &Api = clCudaApi::Get();
    void *pNew = nullptr;
    // pNew keeps a failed allocation out of the members: when this throws, pDevice is still null
    // and lSize still 0.
    CudaCheck(Api.Malloc(pNew, size_t(llNewSize)), "clCudaAlloc::SetSize(): cudaMalloc()");
    pDevice = pNew;
    lSize = int32_t(llNewSize);
    const int32_t iWait = Api.DeviceSynchronize();
    if (iWait != 0)
    {
        // CudaCheck throws, so the fresh block has to be released first or the object would keep
        // it after a failed call.
        Free();
        CudaCheck(iWait, "clCudaAlloc::SetSize(): cudaDeviceSynchronize()");
    }
    return pDevice;
}

void *clCudaAlloc::SetSizeClear(int32_t lNewSize)
{
    return SetSizeClear(int64_t(lNewSize));
}

void *clCudaAlloc::SetSizeClear(int64_t llNewSize)
{
    const void *pOld = pDevice;
    void *pNew = SetSize(llNewSize);
    if (pNew != pOld)
        Clear();
    return pNew;
}

void clCudaAlloc::Free() noexcept
{
    // Makes a second call harmless, such as the destructor's after an explicit Free.
    if (pDevice == nullptr)
        return;
    clCudaApi &Api = clCudaApi::Get();
    Api.Free(pDevice);
    Api.DeviceSynchronize();
    pDevice = nullptr;
    lSize = 0;
}

void clCudaAlloc::Clear()
{
    if (pDevice == nullptr)
        return;
    clCudaApi &Api = clCudaApi::Get();
    CudaCheck(Api.Memset(pDevice, 0, size_t(lSize)), "clCudaAlloc::Clear(): cudaMemset()");
    CudaCheck(Api.DeviceSynchronize(), "clCudaAlloc::Clear(): cudaDeviceSynchronize()");
}

void clCudaAlloc::Copy(const clCudaAlloc &Src)
{
    if (&Src == this)
        return;
    Free();
    SetSize(Src.lSize);
    if (lSize == 0)
        return;
    clCudaApi &Api = clCudaApi::Get();
    int32_t iResult = Api.Memcpy(pDevice, Src.pDevice, size_t(lSize), eCudaCopy::DeviceToDevice);
    // cpCall follows the step that failed, so one clean-up path can free the block and still name
    // the right call in the exception.
    const char *cpCall = "clCudaAlloc::Copy(): cudaMemcpy()";
    if (iResult == 0)
    {
        iResult = Api.DeviceSynchronize();
        cpCall = "clCudaAlloc::Copy(): cudaDeviceSynchronize()";
    }
    if (iResult != 0)
    {
        Free();
        CudaCheck(iResult, cpCall);
    }
}

void clCudaAlloc::CopyTo(clCudaAlloc &Dst) const
{
    Dst.Copy(*this);
}

clCudaAlloc *clCudaAlloc::Clone(void *pStorage) const
{
    // The storage belongs to the caller, so a failed copy is undone by an explicit destructor call
    // and never by delete.
    clCudaAlloc *pNew = new (pStorage) clCudaAlloc();
    try
    {
        pNew->Copy(*this);
    }
    catch (...)
    {
        pNew->~clCudaAlloc();
        throw;
    }
    return pNew;
}

clCudaAlloc &clCudaAlloc::operator=(const clCudaAlloc &Src)
{
    Copy(Src);
    return *this;
}

clWeakCudaAlloc::~clWeakCudaAlloc()
{
    // The count starts at 1, so a block destroyed directly and not through Release also gets this
    // message.
    if (lRefCount.load() != 0)
        std::fputs("clWeakCudaAlloc::~clWeakCudaAlloc(): lRefCount != 0\n", stderr);
}

void clWeakCudaAlloc::Copy(const clWeakCudaAlloc &Src)
{
    lRefCount = 1;
    clCudaAlloc::Copy(Src);
}

clWeakCudaAlloc &clWeakCudaAlloc::operator=(const clWeakCudaAlloc &Src)
{
    Copy(Src);
    return *this;
}

int32_t clWeakCudaAlloc::AddRef()
{
    return ++lRefCount;
}

int32_t clWeakCudaAlloc::Release()
{
    // The result is kept in a local because the member no longer exists after delete. The
    // decrement is atomic, so just one of several threads releasing together sees 0.
    const int32_t lLeft = --lRefCount;
    if (lLeft == 0)
        delete this;
    return lLeft;
}
