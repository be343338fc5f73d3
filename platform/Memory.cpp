#include "platform/Memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace platform
{

namespace
{

std::atomic<LargePageMode> eLargePageMode{LargePageMode::System};

constexpr size_t uiGrantedPageSize = 2u << 20;

// The "Hugepagesize:" line of /proc/meminfo, in bytes; 0 without one.
size_t SystemHugePageSize()
{
    static const size_t uiSize = [] {
        size_t uiKiB = 0;
        FILE *fp = fopen("/proc/meminfo", "re");
        if (fp == nullptr)
            return size_t(0);
        char cpLine[256];
        while (fgets(cpLine, sizeof(cpLine), fp) != nullptr)
        {
            if (sscanf(cpLine, "Hugepagesize: %zu kB", &uiKiB) == 1)
                break;
        }
        fclose(fp);
        return uiKiB * 1024;
    }();
    return uiSize;
}

size_t RoundUp(size_t uiSize, size_t uiPage)
{
    return uiPage * ((uiSize + uiPage - 1) / uiPage);
}

}  // namespace

void *AlignedAlloc(size_t uiSize, size_t uiAlign)
{
    if (uiAlign == 0 || (uiAlign & (uiAlign - 1)) != 0)
        return nullptr;
    if (uiAlign < sizeof(void *))
        uiAlign = sizeof(void *);
    void *vpBlock = nullptr;
    if (posix_memalign(&vpBlock, uiAlign, uiSize) != 0)
        return nullptr;
    return vpBlock;
}

void *AlignedRealloc(void *vpOld, size_t uiOldSize, size_t uiNewSize, size_t uiAlign)
{
    void *vpNew = AlignedAlloc(uiNewSize, uiAlign);
    if (vpNew == nullptr)
        return nullptr;
    if (vpOld != nullptr)
    {
        memcpy(vpNew, vpOld, uiOldSize < uiNewSize ? uiOldSize : uiNewSize);
        free(vpOld);
    }
    return vpNew;
}

void AlignedFree(void *vpBlock)
{
    free(vpBlock);
}

bool LockPages(void *vpBlock, size_t uiSize)
{
    return mlock(vpBlock, uiSize) == 0;
}

bool UnlockPages(void *vpBlock, size_t uiSize)
{
    return munlock(vpBlock, uiSize) == 0;
}

size_t LargePageMinimum()
{
    switch (eLargePageMode.load())
    {
    case LargePageMode::Unsupported:
        return 0;
    case LargePageMode::Granted:
        return uiGrantedPageSize;
    default:
        return SystemHugePageSize();
    }
}

void *LargePageAlloc(size_t uiSize)
{
    const size_t uiPage = LargePageMinimum();
    if (uiPage == 0 || uiSize == 0)
        return nullptr;
    int iFlags = MAP_PRIVATE | MAP_ANONYMOUS;
    switch (eLargePageMode.load())
    {
    case LargePageMode::Refused:
        return nullptr;
    case LargePageMode::Granted:
        break;
    default:
        // Fails with ENOMEM when no huge pages are reserved: the caller
        // then keeps its ordinary pages.
        iFlags |= MAP_HUGETLB;
        break;
    }
    void *vpRegion = mmap(nullptr, RoundUp(uiSize, uiPage), PROT_READ | PROT_WRITE, iFlags, -1, 0);
    return vpRegion == MAP_FAILED ? nullptr : vpRegion;
}

void LargePageFree(void *vpRegion, size_t uiSize)
{
    if (vpRegion == nullptr)
        return;
    size_t uiPage = LargePageMinimum();
    if (uiPage == 0)
        uiPage = uiGrantedPageSize;
    munmap(vpRegion, RoundUp(uiSize, uiPage));
}

void SetLargePageModeForTests(LargePageMode eMode)
{
    eLargePageMode.store(eMode);
}

}  // namespace platform
