/*
 * Serves three kinds of memory: heap blocks from posix_memalign, private anonymous mappings on
 * ordinary pages, and mappings on large pages. Each kind must go back through its own free
 * function, and the two mapped kinds need the original size again because no header is stored with
 * the block. PagesAlloc and PagesFree share a byte counter that PagesInUse reads; the large-page
 * calls share a mode that decides page size and flags.
 */
#include "platform/Memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace platform
{

namespace
{

// Must not change while a large-page region is held: LargePageFree works out the length to unmap
// from the mode in force at that moment.
std::atomic<LargePageMode> eLargePageMode{LargePageMode::System};
std::atomic<size_t> uiPageBlockBytes{0};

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
            // Other lines do not match and leave uiKiB at 0, which is then also the result when no
            // line matches. A value of 2048 kB gives 2097152 bytes.
            if (sscanf(cpLine, "Hugepagesize: %zu kB", &uiKiB) == 1)
                break;
        }
        fclose(fp);
        return uiKiB * 1024;
    }();
    return uiSize;
}

size_t SystemPageSize()
{
    static const size_t uiSize = size_t(sysconf(_SC_PAGESIZE));
    return uiSize;
}

size_t RoundUp(size_t uiSize, size_t uiPage)
{
    // RoundUp(5000, 4096) is 8192, while 4096 stays 4096.
    return uiPage * ((uiSize + uiPage - 1) / uiPage);
}

}  // namespace

void *AlignedAlloc(size_t uiSize, size_t uiAlign)
{
    if (uiAlign == 0 || (uiAlign & (uiAlign - 1)) != 0)
        return nullptr;
    // posix_memalign rejects alignments below the size of a pointer; with 8-byte pointers a
    // request for 4 becomes 8.
    if (uiAlign < sizeof(void *))
        uiAlign = sizeof(void *);
    void *vpBlock = nullptr;
    if (posix_memalign(&vpBlock, uiAlign, uiSize) != 0)
        return nullptr;
    return vpBlock;
}

void AlignedFree(void *vpBlock)
{
    free(vpBlock);
}

void *PagesAlloc(size_t uiSize, size_t uiAlign)
{
    if (uiSize == 0 || uiAlign == 0 || (uiAlign & (uiAlign - 1)) != 0)
        return nullptr;
    const size_t uiPage = SystemPageSize();
    const size_t uiLength = RoundUp(uiSize, uiPage);
    // Alignments above a page: map the slack too, then unmap what lies
    // before and after the aligned block.
    const size_t uiSlack = uiAlign > uiPage ? uiAlign - uiPage : 0;
    if (uiLength + uiSlack < uiLength)
        return nullptr;
    void *vpRegion = mmap(nullptr, uiLength + uiSlack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (vpRegion == MAP_FAILED)
        return nullptr;
    const uintptr_t uiStart = reinterpret_cast<uintptr_t>(vpRegion);
    // With 4096-byte pages, an alignment of 16384 and a length of 4096, the slack is 12288. A
    // region at 0x6000 then gives the block 0x8000: 8192 bytes are unmapped before it and 4096
    // after it.
    const uintptr_t uiBlock = (uiStart + uiAlign - 1) & ~uintptr_t(uiAlign - 1);
    if (uiBlock > uiStart)
        munmap(vpRegion, uiBlock - uiStart);
    if (uiSlack > uiBlock - uiStart)
        munmap(reinterpret_cast<void *>(uiBlock + uiLength), uiSlack - (uiBlock - uiStart));
    uiPageBlockBytes.fetch_add(uiLength, std::memory_order_relaxed);
    return reinterpret_cast<void *>(uiBlock);
}

void PagesFree(void *vpBlock, size_t uiSize)
{
    if (vpBlock == nullptr || uiSize == 0)
        return;
    // Rounds as PagesAlloc did, so the whole block is unmapped and the counter returns to its
    // earlier value.
    const size_t uiLength = RoundUp(uiSize, SystemPageSize());
    munmap(vpBlock, uiLength);
    uiPageBlockBytes.fetch_sub(uiLength, std::memory_order_relaxed);
}

size_t PagesInUse()
{
    return uiPageBlockBytes.load(std::memory_order_relaxed);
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
    // This mode still reports a page size through LargePageMinimum, yet allocation fails.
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
    // RoundUp would divide by zero without a page size.
    if (uiPage == 0)
        uiPage = uiGrantedPageSize;
    munmap(vpRegion, RoundUp(uiSize, uiPage));
}

void SetLargePageModeForTests(LargePageMode eMode)
{
    eLargePageMode.store(eMode);
}

}  // namespace platform
