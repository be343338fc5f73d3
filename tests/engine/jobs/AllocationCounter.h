// Counts the heap allocations (malloc and its family, and so operator new)
// of every thread while armed. The sanitizer builds count through the
// sanitizers' allocation hooks, the others replace the C allocator of this
// program with a counting front of glibc's.
#pragma once

#include <atomic>
#include <cstdint>

namespace alloccount
{
inline std::atomic<bool> bArmed{false};
inline std::atomic<int64_t> lAllocations{0};

inline void Note()
{
    if (bArmed.load(std::memory_order_relaxed))
        lAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Allocations made between its construction and Count().
class clCounting
{
public:
    clCounting()
    {
        lAllocations = 0;
        bArmed = true;
    }
    ~clCounting() { bArmed = false; }
    clCounting(const clCounting &) = delete;
    clCounting &operator=(const clCounting &) = delete;
    int64_t Count()
    {
        bArmed = false;
        return lAllocations.load();
    }
};
}  // namespace alloccount
