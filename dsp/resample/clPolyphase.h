// clPolyphase: the per-channel polyphase interpolator or decimator by the
// ratio P/Q of a clPolyphaseDesign. The design's coefficients become a bank of
// one row per phase, taps reversed and zero-padded to a multiple of 8 doubles,
// in one 64-byte aligned block shared by reference count between the
// channels: the first channel is set up with Initialize, the others with
// operator= from it. Filters interpolating by an integer factor that is a
// multiple of 8 keep the bank transposed beside it (tap-major, phases side
// by side), which computes the outputs of a window in vectors over the
// phases with the same sums (on the calling thread). Each instance keeps its
// own history and phase, and with DSP_USE_THREADPOOLS non-zero its own
// max(value, 2) workers that share the dot products of large blocks of the
// row form.
//
// One thread drives an instance at a time; no lock is taken. Set-up calls
// must not overlap Process of the same instance, nor Initialize of a source
// while another instance is assigned from it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clPolyphaseDesign.h"
#include "dsp/resample/clPolyphase_kernels.h"
#include "system/clProcessorSet.h"
#include "system/clThreadPool.h"

class clPolyphase : public clThreadPool
{
public:
    using _item = clPolyphaseItem;

    // One worker's share of a block: outputs lStart .. lEnd - 1 of Items,
    // to fpDst (float) or dpDst (double), whichever is not null.
    struct PolyphaseJob
    {
        const _item *Items = nullptr;
        float *fpDst = nullptr;
        double *dpDst = nullptr;
        int32_t lStart = 0;
        int32_t lEnd = 0;
        int32_t lTaps = 0;
        int32_t lPeriod = 1;  // outputs this far apart share a bank row
    };

    // A new clPolyphaseCuda when clPolyphaseCuda::SelectDevice chooses a
    // device, else a filter for the processor; the selection's errors pass
    // through. Owned by the caller.
    static clPolyphase *Create();

    // No bank, no workers, ratio 1/1. Reads DSP_USE_THREADPOOLS (a value that
    // is not an integer throws clXString); dspop_new() errors pass through.
    clPolyphase();
    clPolyphase(const clPolyphase &) = delete;
    // Stops the workers and drops this instance's reference on the bank.
    ~clPolyphase() override;

    // Builds a new bank from the design (the old one is released). Throws
    // std::range_error "clPolyphase::LoadCoefficients(): bank too large" when
    // the bank's byte size would not fit 32 bits, before anything changes;
    // allocation errors pass through and leave no usable bank.
    virtual void LoadCoefficients(const clPolyphaseDesign &Design);
    // Clears the history and restarts the phase (Q when decimating, else P).
    virtual void IntInit();
    // The four kernels: one block of lSrcCount samples into at most lDstLen
    // outputs; return the outputs written. Throw std::range_error
    // "clPolyphase::Interpolate(): lDstCount >= lDstLen" (or Decimate) when an
    // output falls due with no room left (nothing written, phase and history
    // kept, so the block can be given again with more room), and
    // "clPolyphase::Interpolate(): block too large" (or Decimate) before
    // allocating when the scratch byte sizes would not fit 32 bits;
    // std::runtime_error "clPolyphase::Interpolate(): no coefficient bank" (or
    // Decimate) before any set-up or after a failed one.
    virtual int32_t Interpolate(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount);
    virtual int32_t Interpolate(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount);
    virtual int32_t Decimate(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount);
    virtual int32_t Decimate(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount);
    // Worker processors for workers started later: processors 0 .. 63 of
    // group 0 from a bit mask, or a whole record.
    virtual void SetAffinityMask(uint64_t ui64Mask);
    virtual void SetProcessorMask(const ProcessorMask &Mask);
    // Sets the filter up from the design: ratio, direction, a new bank, a
    // cleared history; with the pool on, workers restarted when none run yet
    // or the processors asked for changed.
    virtual void Initialize(const clPolyphaseDesign &Design);
    // Converts one block: 0 for lSrcCount < 1, else Decimate or Interpolate.
    virtual int32_t Process(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount);
    virtual int32_t Process(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount);
    // Restarts the stream: silent history, start phase; bank and workers stay.
    virtual void Reset();
    // Makes this instance a further channel of Src's filter, sharing its bank;
    // history and phase restart; workers as for Initialize.
    // Assigning an instance to itself changes nothing.
    virtual clPolyphase &operator=(const clPolyphase &Src);
    // lTaps: the latency in input samples.
    virtual int32_t GetHistoryLength() const;
    // False: the processor does the work.
    virtual bool IsAccelerated() const;

protected:
    // Sets flush-to-zero and denormals-are-zero and pins the worker to the
    // processors of Affinity (see the source for the rule).
    void ThreadPoolInitThread(int32_t lIndex) override;
    void ThreadPoolJob(int32_t lIndex, void *vpArg) override;

    bool bDecimate = false;
    bool bThreadPool = false;
    int32_t lThreadCount = 2;
    ProcessorMask Affinity;
    // The processors the running workers were pinned to.
    ProcessorMask PoolAffinity;
    bool bPoolRunning = false;
    int32_t lBankSize = 0;
    int32_t lTaps = 0;
    int32_t lPhases = 0;
    int32_t lRatioP = 1;
    int32_t lRatioQ = 1;
    int32_t lPhase = 0;
    double *dpHistory = nullptr;
    // Taps of dpHistory known to be zero (0: unknown): a reset skips a clear
    // history, as a stop resets every decoder whether it ran or not.
    int32_t lZeroHistory = 0;
    double *dpBank = nullptr;
    // The transposed bank in the same block, or null.
    double *dpPhaseBank = nullptr;
    std::unique_ptr<const double *[]> BankRows;
    std::unique_ptr<PolyphaseJob[]> Jobs;
    std::unique_ptr<void *[]> JobArgs;
    clWeakAlignedAlloc *BankBlock = nullptr;
    std::unique_ptr<clDSPOp> DSP;
    clDSPAlloc WorkBuffer;
    clDSPAlloc HistoryBuffer;
    clDSPAlloc ItemBuffer;

private:
    template <class T>
    int32_t Run(T *tpDst, int32_t lDstLen, const T *tpSrc, int32_t lSrcCount, bool bDecimateWalk);
    // Run by the transposed bank from the block in dpWork (history, then the
    // lSrcCount inputs).
    template <class T>
    int32_t RunPhases(T *tpDst, int32_t lDstLen, const double *dpWork, int32_t lSrcCount, const char *cpCapacity);
    void ReleaseBank() noexcept;
    void RestartPool();
};
