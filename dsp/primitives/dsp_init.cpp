// Start-up of the DSP library and the factory of clDSPOp objects.

#include <omp.h>
#include <xmmintrin.h>

#include <cstring>
#include <atomic>
#include <stdexcept>

#include "core/clString.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOp_IPP.h"
#include "dsp/primitives/clDSPOp_SSE.h"
#include "dsp/primitives/clDSPOpLibrary.h"
#include "system/clEnvironment.h"

clMutex dsp_mutex;
clMutex *dsp_lock = nullptr;
ProcessorMask dsp_free_processors;
void (*dsp_pack24)(uint8_t *ucpDst, const int32_t *ipSrc) = nullptr;
void (*dsp_unpack24)(int32_t *ipDst, const uint8_t *ucpSrc) = nullptr;

namespace
{

// Set once the start-up has succeeded, never cleared; a failed start-up
// leaves it false, so the next call tries again.
std::atomic<bool> dsp_initialized {false};

void DSPSetFlushToZero()
{
    _mm_setcsr(_mm_getcsr() | 0x8000u);  // flush-to-zero
    _mm_setcsr(_mm_getcsr() | 0x0040u);  // denormals-are-zero
}

// Runs under dsp_mutex.
void DSPStartUp()
{
    dsp_lock = &dsp_mutex;
    const uint8_t ucProbe[4] = {1, 2, 3, 4};
    uint32_t uiProbe;
    std::memcpy(&uiProbe, ucProbe, sizeof(uiProbe));
    if (uiProbe == 0x04030201u)
    {
        dsp_pack24 = clDSPOp::Pack24;
        dsp_unpack24 = clDSPOp::Unpack24;
    }
    else
    {
        dsp_pack24 = clDSPOp::Pack24Reversed;
        dsp_unpack24 = clDSPOp::Unpack24Reversed;
    }

    DSPSetFlushToZero();

    // The OpenMP run-time reads OMP_* once, when it loads: the nesting depth
    // is set through its interface; the wait policy has none, so the variable
    // only reaches child processes.
    if (!clEnvironment::IsSet("OMP_MAX_ACTIVE_LEVELS"))
    {
        clEnvironment::SetValue("OMP_MAX_ACTIVE_LEVELS", "4", false);
        omp_set_max_active_levels(4);
    }
    clEnvironment::SetValue("OMP_WAIT_POLICY", "PASSIVE", false);

    const clProcessorSet Topology;
    dsp_free_processors = DSPFreeProcessorsOf(Topology);
}

}  // namespace

ProcessorMask DSPFreeProcessorsOf(const clProcessorSet &Topology)
{
    // A core's set counts from its group; the free set numbers processors
    // as group * 64 + index, and leaves those past its 256 bits unused.
    ProcessorBits Primary;
    ProcessorBits Secondary;
    for (const ProcessorMask &Core : Topology.vecPerformanceCores)
    {
        bool bFirst = true;
        for (size_t sizePos = 0; sizePos < Core.Mask.size(); sizePos++)
        {
            if (!Core.Mask[sizePos])
                continue;
            const size_t sizeProcessor = size_t(Core.iGroup) * 64 + sizePos;
            if (sizeProcessor >= Primary.size())
                break;
            (bFirst ? Primary : Secondary).set(sizeProcessor);
            bFirst = false;
        }
    }
    ProcessorMask Free;
    Free.Mask = Secondary.any() ? Secondary : Primary;
    return Free;
}

int dsp_init()
{
    if (dsp_initialized.load(std::memory_order_acquire))
        return 0;
    try
    {
        clSafeMutex Guard(&dsp_mutex);
        Guard.Lock();
        if (!dsp_initialized.load(std::memory_order_relaxed))
        {
            DSPStartUp();
            dsp_initialized.store(true, std::memory_order_release);
        }
        return 0;
    }
    catch (...)
    {
        return -1;
    }
}

clDSPOp *dspop_new()
{
    if (dsp_init() != 0)
        throw std::runtime_error("dspop_new(): dsp_init()");
    if (clEnvironment::IsSet("DSP_ACCELERATION") &&
        clEnvironment::GetValue("DSP_ACCELERATION").ToInt() == 0)
        return new clDSPOp(dspop_magic);
    if (clEnvironment::IsSet("DSP_USE_IPP") && clEnvironment::GetValue("DSP_USE_IPP").ToInt() == 0)
        return new clDSPOp_SSE(dspop_magic);
    return new clDSPOp_IPP(dspop_magic);
}
