// Memory services of the system: aligned heap blocks, pages locked in
// physical memory, and large (huge) pages.
#pragma once

#include <cstddef>

namespace platform
{

// An uninitialised block of uiSize bytes at an address that is a multiple of
// uiAlign (a power of two); null when the heap refuses or uiAlign is invalid.
void *AlignedAlloc(size_t uiSize, size_t uiAlign);

void AlignedFree(void *vpBlock);

// A zero-filled block of uiSize bytes at a multiple of uiAlign (a power of
// two) on pages of its own, mapped for it alone; null when the system refuses,
// uiSize is 0 or uiAlign is invalid. PagesFree, with the size asked for, gives
// the pages back to the system at once, where a freed heap block may keep
// them resident.
void *PagesAlloc(size_t uiSize, size_t uiAlign);
void PagesFree(void *vpBlock, size_t uiSize);
// Bytes in the page blocks held now (whole pages): the memory of the blocks
// that a count of the heap does not see.
size_t PagesInUse();

// Lock or unlock the pages under a range in physical memory (mlock/munlock).
// Return false when the system refuses (no privilege, over the limit).
bool LockPages(void *vpBlock, size_t uiSize);
bool UnlockPages(void *vpBlock, size_t uiSize);

// The large-page size of the system, 0 when it has none.
size_t LargePageMinimum();

// A zero-filled read-write region on large pages holding at least uiSize
// bytes (rounded up to the large-page size); null when the system has no
// large pages or none to spare.
void *LargePageAlloc(size_t uiSize);

// Gives back a region from LargePageAlloc; uiSize is the size it was asked for.
void LargePageFree(void *vpRegion, size_t uiSize);

// Tests only: lets the large-page calls behave as on a system without large
// pages, one that refuses them, or one that grants them (served by ordinary
// pages then), instead of asking this system.
enum class LargePageMode
{
    System,
    Unsupported,
    Refused,
    Granted
};
void SetLargePageModeForTests(LargePageMode eMode);

}  // namespace platform
