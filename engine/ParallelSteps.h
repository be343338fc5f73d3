// Independent steps over the OpenMP team, failures kept apart: an exception
// never leaves the parallel region.
#pragma once

#include <cstdint>
#include <exception>
#include <omp.h>
#include <vector>

// Runs fStep(i) for i = 0 .. lCount - 1 as a statically scheduled parallel
// loop (one after the other inside a parallel region). A step that throws
// leaves the others running; afterwards the exception of the lowest such i
// is rethrown.
template <class Step>
void ParallelSteps(int32_t lCount, Step &&fStep)
{
    std::vector<std::exception_ptr> vecErrors(lCount > 0 ? lCount : 0);
#pragma omp parallel for schedule(static) if (!omp_in_parallel())
    for (int32_t i = 0; i < lCount; i++)
    {
        try
        {
            fStep(i);
        }
        catch (...)
        {
            vecErrors[i] = std::current_exception();
        }
    }
    for (const std::exception_ptr &Error : vecErrors)
    {
        if (Error)
            std::rethrow_exception(Error);
    }
}
