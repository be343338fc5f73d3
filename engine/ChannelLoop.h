// A statically scheduled parallel loop over at most 128 channels that
// allocates nothing: exceptions stay inside the parallel region.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <omp.h>

// Runs fStep(i) for i = 0 .. min(lCount, 128) - 1 on the OpenMP team (on the
// calling thread inside a parallel region). A step that throws leaves the
// others running; afterwards the exception of the lowest such i is rethrown.
template <class Step>
void ChannelLoop(int32_t lCount, Step &&fStep)
{
    std::array<std::exception_ptr, 128> Errors;
    const int32_t lSteps = std::clamp<int32_t>(lCount, 0, int32_t(Errors.size()));
#pragma omp parallel for schedule(static) if (!omp_in_parallel())
    for (int32_t i = 0; i < lSteps; i++)
    {
        try
        {
            fStep(i);
        }
        catch (...)
        {
            Errors[size_t(i)] = std::current_exception();
        }
    }
    for (int32_t i = 0; i < lSteps; i++)
        if (Errors[size_t(i)])
            std::rethrow_exception(Errors[size_t(i)]);
}
