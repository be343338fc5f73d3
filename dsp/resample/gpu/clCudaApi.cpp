// The process-wide runtime choice and the result check.

#include "dsp/resample/gpu/clCudaApi.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace
{

std::atomic<clCudaApi *> pCurrent{nullptr};

}  // namespace

clCudaApi &clCudaApi::Get()
{
    // Acquire pairs with the exchange in Set: a thread that sees a new pointer also sees the
    // object behind it fully built.
    clCudaApi *pApi = pCurrent.load(std::memory_order_acquire);
    return pApi != nullptr ? *pApi : Native();
}

clCudaApi *clCudaApi::Set(clCudaApi *pApi)
{
    clCudaApi *pOld = pCurrent.exchange(pApi, std::memory_order_acq_rel);
    // Native stands in for null, so the result can be passed back to Set later.
    return pOld != nullptr ? pOld : &Native();
}

void CudaCheck(int32_t iResult, const char *cpCall)
{
    if (iResult != 0)
        throw std::runtime_error(std::string(cpCall) + " error " + std::to_string(iResult));
}
