// Construction and destruction of clDSPOp.

#include <stdexcept>

#include "core/clString.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOpLibrary.h"
#include "system/clEnvironment.h"

clDSPOp::clDSPOp(uint32_t uiMagic)
    : fPi(3.14159265358979323846f),
      dPi(3.14159265358979323846),
      ldPi(3.14159265358979323846264338327950288L)
{
    if (uiMagic != dspop_magic)
        throw std::runtime_error(
            "clDSPOp::clDSPOp() called with bad magic, always use dspop_new()");

    // Objects are made by the thousand and the settings are seldom there: a
    // value is read (into a string, which allocates) only for a set one.
    if (clEnvironment::IsSet("DSP_USE_THREADPOOLS"))
    {
        const clString strPoolThreads = clEnvironment::GetValue("DSP_USE_THREADPOOLS");
        if (strPoolThreads.GetLength() != 0)
        {
            const int32_t lValue = strPoolThreads.ToInt();
            // Values below 2, including 0, become 2, so here 0 does not turn the pool off as it
            // does in clTransformS.
            lPoolThreads = lValue > 2 ? lValue : 2;
        }
    }

    if (clEnvironment::IsSet("DSP_POOL_MASK"))
    {
        const clString strPoolMask = clEnvironment::GetValue("DSP_POOL_MASK");
        const clString strPoolGroup = clEnvironment::GetValue("DSP_POOL_GROUP");
        if (strPoolMask.GetLength() != 0)
        {
            if (strPoolGroup.GetLength() != 0)
                PoolMask.iGroup = int32_t(strPoolGroup.ToUInt());
            PoolMask.Mask = clProcessorSet::MaskFromString(strPoolMask.c_str());
        }
    }

    if (clEnvironment::IsSet("DSP_PARALLEL_THREADS"))
    {
        const clString strParallel = clEnvironment::GetValue("DSP_PARALLEL_THREADS");
        if (strParallel.GetLength() != 0)
        {
            const int32_t lValue = strParallel.ToInt();
            lParallelThreads = lValue > 1 ? lValue : 1;
            // Handled last so that it wins over DSP_USE_THREADPOOLS: 8 there and 4 here give 4
            // pool workers, while 1 or 2 here leave the 8.
            if (lParallelThreads > 2)
                lPoolThreads = lParallelThreads;
        }
    }
}

clDSPOp::~clDSPOp()
{
    // Jobs is set only once the pool exists, so it tells whether there is one to stop. The workers
    // use these records, so the pool ends before they are released.
    if (Jobs)
    {
        try
        {
            ThreadPoolDestroy();
        }
        catch (...)
        {
        }
        Jobs.reset();
    }
    if (ThreadMasks)
    {
        // Comes after the pool is stopped, so that no other object is given a processor a worker
        // is still pinned to.
        GiveBackProcessors();
        ThreadMasks.reset();
    }
}

void clDSPOp::GiveBackProcessors() noexcept
{
    try
    {
        clSafeMutex Guard(&dsp_mutex);
        Guard.Lock();
        // The free set is shared between objects, hence the mutex; clearing TakenProcessors
        // afterwards makes a second call add nothing.
        dsp_free_processors.Mask |= TakenProcessors.Mask;
        TakenProcessors.Mask.reset();
    }
    catch (...)
    {
    }
}
