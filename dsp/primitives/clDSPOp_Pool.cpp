// The pinned worker pool of clDSPOp and its FIR job.

#include <xmmintrin.h>

#include <cstdio>
#include <exception>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOpLibrary.h"
#include "dsp/primitives/clDSPOp_Pool_kernels.h"
#include "platform/ProcessorLevel.h"

// Sets up the worker threads that run FIR jobs. AllocateProcessors reserves processors under
// dsp_mutex, then makes the job array and starts the threads; Jobs being set marks the pool as
// made, so a second call does nothing. A starting worker reads ThreadMasks in
// ThreadPoolInitThread, so the masks must be complete before ThreadPoolCreate runs. A job then
// passes through ThreadPoolJob to ThreadPoolWork, which reads the coefficients shared in
// FIRCoeffRevBuf.
void clDSPOp::AllocateProcessors(int32_t lThreads)
{
    if (Jobs || lThreads <= 0)
        return;
    {
        clSafeMutex Guard(&dsp_mutex);
        Guard.Lock();
        // All or nothing: with 3 processors free and 4 threads asked for, none is taken, yet the
        // pool is still started below.
        if (dsp_free_processors.Mask.count() >= size_t(lThreads))
        {
            ThreadMasks = std::make_unique<ProcessorMask[]>(size_t(lThreads));
            TakenProcessors = ProcessorMask();
            // The lowest free processor goes to the last worker. A processor
            // numbered 64 or above is named by its group and its bit in it.
            int32_t lNext = lThreads - 1;
            for (size_t j = 0; j < dsp_free_processors.Mask.size() && lNext >= 0; j++)
            {
                if (!dsp_free_processors.Mask.test(j))
                    continue;
                // Processor 70 becomes group 1, bit 6.
                ThreadMasks[lNext].iGroup = int32_t(j / 64);
                ThreadMasks[lNext].Mask.set(j % 64);
                TakenProcessors.Mask.set(j);
                dsp_free_processors.Mask.reset(j);
                lNext--;
            }
        }
    }
    try
    {
        Jobs = std::make_unique<FIRJob[]>(size_t(lThreads));
        ThreadPoolCreate(lThreads);
    }
    catch (...)
    {
        // Leave no half-made pool: stop what started, give the processors
        // back, so a later call starts afresh.
        try
        {
            // Has a try of its own, so that a failure here neither skips the clean-up below nor
            // replaces the exception being rethrown.
            ThreadPoolDestroy();
        }
        catch (...)
        {
        }
        Jobs.reset();
        if (ThreadMasks)
        {
            GiveBackProcessors();
            ThreadMasks.reset();
        }
        throw;
    }
}

void clDSPOp::ThreadPoolInitThread(int32_t lThread)
{
    // MXCSR belongs to the thread, so it is set on the worker itself; the OR keeps the rounding
    // mode and exception masks.
    _mm_setcsr(_mm_getcsr() | 0x8000u);  // flush-to-zero
    _mm_setcsr(_mm_getcsr() | 0x0040u);  // denormals-are-zero
    try
    {
        if (ThreadMasks)
            clProcessorSet::SetAffinity(ThreadMasks[lThread]);
        else if (PoolMask.Mask.any())
            clProcessorSet::SetAffinity(PoolMask);
    }
    catch (const std::exception &e)
    {
        // A worker that could not be pinned still runs, on whatever processors the system gives
        // it.
        std::fprintf(stderr, "clDSPOp::ThreadPoolInitThread(): %s\n", e.what());
    }
}

void clDSPOp::ThreadPoolJob(int32_t lThread, void *vpArg)
{
    ThreadPoolWork(lThread, static_cast<FIRJob *>(vpArg));
}

void clDSPOp::ThreadPoolWork(int32_t, FIRJob *spJob)
{
    if (spJob == nullptr || spJob->lSkip != 0 || spJob->lCount <= 0)
        return;
    // A job that carries both pointer pairs runs as double. The coefficient buffer has no type of
    // its own here, so it must hold the same precision as the job.
    if (spJob->dpSrc != nullptr && spJob->dpDst != nullptr)
        DSP_LEVEL_CALL(FIRRun, spJob->dpDst, spJob->dpSrc,
                       static_cast<const double *>(FIRCoeffRevBuf.GetPtr()), lFIRLength,
                       spJob->lCount);
    else if (spJob->fpSrc != nullptr && spJob->fpDst != nullptr)
        DSP_LEVEL_CALL(FIRRun, spJob->fpDst, spJob->fpSrc,
                       static_cast<const float *>(FIRCoeffRevBuf.GetPtr()), lFIRLength,
                       spJob->lCount);
}
