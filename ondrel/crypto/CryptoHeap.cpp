#include "ondrel/crypto/CryptoHeap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{

std::atomic<CryptoAllocHook> pAllocHook{nullptr};
std::atomic<CryptoFreeHook> pFreeHook{nullptr};

}  // namespace

void *CryptoRecordAlloc(size_t uiSize)
{
    const CryptoAllocHook pAlloc = pAllocHook.load();
    if (pAlloc == nullptr)
        return calloc(1, uiSize);
    void *vpRecord = pAlloc(uiSize);
    if (vpRecord != nullptr)
        memset(vpRecord, 0, uiSize);
    return vpRecord;
}

void CryptoRecordFree(void *vpRecord, size_t uiSize)
{
    if (vpRecord == nullptr)
        return;
    const CryptoFreeHook pFree = pFreeHook.load();
    if (pFree != nullptr)
        pFree(vpRecord, uiSize);
    free(vpRecord);
}

void CryptoWipe(void *vpBlock, size_t uiSize, uint8_t ucValue)
{
    memset(vpBlock, ucValue, uiSize);
    // The block is about to be freed: keep the stores.
    __asm__ __volatile__("" : : "r"(vpBlock) : "memory");
}

void SetCryptoHeapForTests(CryptoAllocHook pAlloc, CryptoFreeHook pFree)
{
    pAllocHook.store(pAlloc);
    pFreeHook.store(pFree);
}
