/*
 * Runs one inverse real transform per call on two buffers of its own, so the caller's spectrum
 * survives although FFTW's c2r transform may destroy its input. Calls share only the planner lock.
 */
#include "platform/vector/VectorDFT.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>

namespace platform
{

namespace
{

// FFTW's planner of a precision is not reentrant.
std::mutex PlannerLock;

}  // namespace

VectorStatus InverseRealDFT(long double *ldpDst, const long double *ldpSpectrum, int32_t lSize)
{
    if (lSize < 1)
        return VectorStatus::BadSize;
    const size_t uiBins = size_t(lSize) / 2 + 1;
    auto *spIn = static_cast<fftwl_complex *>(fftwl_malloc(uiBins * sizeof(fftwl_complex)));
    auto *ldpOut = static_cast<long double *>(fftwl_malloc(size_t(lSize) * sizeof(long double)));
    if (spIn == nullptr || ldpOut == nullptr)
    {
        fftwl_free(spIn);
        fftwl_free(ldpOut);
        return VectorStatus::NoMemory;
    }
    fftwl_plan Plan;
    {
        // Held for planning only: fftwl_execute is thread-safe, so transforms of different calls
        // can overlap.
        std::lock_guard<std::mutex> Guard(PlannerLock);
        Plan = fftwl_plan_dft_c2r_1d(lSize, spIn, ldpOut, FFTW_ESTIMATE);
    }
    VectorStatus eStatus = VectorStatus::PlanFailed;
    if (Plan != nullptr)
    {
        std::memcpy(spIn, ldpSpectrum, uiBins * sizeof(fftwl_complex));
        spIn[0][1] = 0.0L;
        // For lSize 4 the last of 3 bins is X[2] = X[n/2]; for 5 it is an ordinary complex bin and
        // keeps its imaginary part.
        if (lSize % 2 == 0)
            spIn[uiBins - 1][1] = 0.0L;
        fftwl_execute(Plan);
        std::memcpy(ldpDst, ldpOut, size_t(lSize) * sizeof(long double));
        eStatus = VectorStatus::Ok;
        // Destroying a plan also needs the planner lock.
        std::lock_guard<std::mutex> Guard(PlannerLock);
        fftwl_destroy_plan(Plan);
    }
    fftwl_free(spIn);
    fftwl_free(ldpOut);
    return eStatus;
}

}  // namespace platform
