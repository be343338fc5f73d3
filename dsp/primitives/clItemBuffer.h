// clItemBuffer<T>: a ring of samples kept twice over (2n items), so that the
// newest n samples can always be read as one contiguous run. The ring logic
// (allocation of 2n items, the push) belongs to its users: the per-sample FIR
// forms and the resamplers' histories.
#pragma once

#include <cstdint>

template <class T>
class clItemBuffer
{
public:
    clItemBuffer() = default;
    clItemBuffer(const clItemBuffer &) = delete;
    clItemBuffer &operator=(const clItemBuffer &) = delete;
    virtual ~clItemBuffer() { Free(); }

    // Releases the item array (array delete) and makes the ring empty.
    void Free() noexcept
    {
        delete[] tpItems;
        tpItems = nullptr;
        uiSize = 0;
        uiPosition = 0;
    }

    uint64_t uiSize = 0;      // n, the number of samples the ring holds
    uint64_t uiPosition = 0;  // write position, 0 to n - 1
    T *tpItems = nullptr;     // 2n items, made with array new
};
