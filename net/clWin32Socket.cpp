/*
 * Counts the live holders in one atomic shared by the process: construction adds one, destruction
 * takes one away.
 */
#include "net/clWin32Socket.h"

#include <atomic>

namespace
{

std::atomic<int32_t> iHolderCount{0};

}  // namespace

clWin32Socket::clWin32Socket()
{
    iHolderCount.fetch_add(1, std::memory_order_acq_rel);
}

clWin32Socket::~clWin32Socket()
{
    iHolderCount.fetch_sub(1, std::memory_order_acq_rel);
}

int32_t clWin32Socket::GetHolderCount()
{
    return iHolderCount.load(std::memory_order_acquire);
}
