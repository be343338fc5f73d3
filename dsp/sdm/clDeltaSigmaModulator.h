// clDeltaSigmaModulator: turns one channel of oversampled samples (full scale
// +-1.0) into packed 1-bit codes, eight per byte, first sample in the most
// significant bit (kind 8: 2-bit codes, four per byte). It owns an input
// stage (gain, then a 4096-sample look-ahead limiter to full scale, or to
// the level below it up to which the kind's loop is stable at the rate, or
// plain scaling, or a clip), one of 19 loop kinds, a code window that delays
// the codes by 28 m - 1 samples (clBitBucket; m = rate / 2822400, at least
// 1) and resets the loops when the density of one bits leaves its bounds,
// and the bit packer.
//
// Loop kinds (ModulatorType): 0 to 8 are single loops of fifth or seventh
// order with resonators; 9 to 18 run a first loop, low-pass its output with
// an error filter and modulate 2 x'(n - D) - f(n) in a second loop, which
// cancels the first loop's in-band error. Every loop keeps states s1 .. sN,
// feeds back the decision through s0 and adds dither d * t (t uniform in
// (-1, 1)); the adaptive kinds choose their gains and dither from |k u|.
//
// The error-correcting kinds run sample by sample (in chunks of 512, or of
// the new samples of one pass of a long error filter's transform, rounded
// down to multiples of 512; the second stage of a chunk beside the first
// stage of the next, in the two lanes of a vector), a block at a time (block
// FIR on the DSP object's pool) or pipelined on the two workers of the base
// pool (first stage of block n beside the second stage of block n - 1: one
// block of delay, the first call after a reset writes nothing). Process,
// Initialize, Reset, SetGain and SetProcessors come from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/sdm/clDeltaSigmaModulator_kernels.h"
#include "dsp/sdm/clFastPRNG.h"
#include "dsp/signal/clDelayLine.h"
#include "dsp/signal/clLimiter.h"
#include "system/clProcessorSet.h"
#include "system/clThreadPool.h"

enum class ModulatorType : uint32_t
{
    DSD5 = 0,
    DSD5v2 = 1,
    DSD7 = 2,
    DSD5v2_256 = 3,    // "DSD5v2 256+fs"
    DSD7_256 = 4,      // "DSD7 256+fs"
    ASDM5 = 5,
    ASDM7 = 6,
    AMSDM7_512 = 7,    // "AMSDM7 512+fs", two phases
    ASDM7ThreeLevel = 8,  // 2-bit codes
    DSD5EC = 9,
    ASDM5EC = 10,
    ASDM7EC = 11,
    AMSDM7EC_512 = 12,  // "AMSDM7EC 512+fs"
    ASDM5ECv2 = 13,
    ASDM7ECv2 = 14,
    ASDM5ECGauss = 15,
    ASDM7ECGauss = 16,
    ASDM5ECCheb = 17,
    ASDM7ECCheb = 18
};

class clDeltaSigmaModulator : public clThreadPool
{
public:
    // Gain 1.0, limiter input stage, no kind, then the environment switches
    // DSP_USE_PIPELINES, DSP_USE_THREADPOOLS (block filter), DSP_USE_IPP,
    // DSP_ACCELERATION, DSP_SDM_NOLIM (plain scaling), DSP_SDM_CLIP (clip),
    // DSP_SDM_NOPIPE, DSP_SDM_NOTP, DSP_SDM_NOMERGE. A value of the first
    // four that is no integer throws clXString.
    clDeltaSigmaModulator();
    ~clDeltaSigmaModulator() override;

    // Sets up kind uiKind for the modulator rate lRate (Hz; the high band of
    // coefficients from 10240000 on) and seeds the generators from iSeed;
    // call Reset afterwards. A kind above 18 throws std::range_error
    // "clDeltaSigmaModulator::Initialize(): invalid modulator" and leaves no
    // kind set.
    void Initialize(int32_t lRate, uint32_t uiKind, int32_t iSeed);
    // The input gain, handed to the limiter's level.
    void SetGain(double dNewGain);
    // Worker 0 gets the lowest processor of the set, worker 1 the rest; a
    // set of one serves both (and turns the pipelines off unless
    // DSP_SDM_NOMERGE). Takes effect at the next Initialize.
    void SetProcessors(const ProcessorMask &Mask);
    // Loops, packer (0xAA, 8 bits left), limiter and error-filter history
    // back to the start; the single loops then run 2^20 samples of low-level
    // noise. The code window and the error-path delay keep their contents.
    // The stability resets inside Process warm the single loops up alike,
    // but on at most as many samples, over all resets of the call, as the
    // call has.
    void Reset();
    // Samples of warm-up noise run through the single loops so far.
    int64_t GetWarmUpCount() const { return llWarmedUp; }

    // Modulates lLength samples into pDst; *lpDstLen is the capacity in
    // bytes on entry and the bytes written on return. Returns the samples the
    // input stage limited plus the stability resets (none with bNoReset).
    // Throws std::runtime_error "(*lpDstLen << 3) < lLength * ulNBits" before
    // any work when the capacity is short (pipelined: for the block it
    // writes), "clDeltaSigmaModulator::Process(): not initialized" without a
    // kind, and passes on a pipeline worker's error as std::runtime_error
    // (then *lpDstLen is 0).
    int32_t Process(uint8_t *pDst, int32_t *lpDstLen, const double *pSrc, int32_t lLength,
                    bool bNoReset);
    int32_t Process(uint8_t *pDst, int32_t *lpDstLen, const float *pSrc, int32_t lLength,
                    bool bNoReset);

    // One xorshift128+ step of the modulator's generator, uniform in (-1, 1).
    static double NextRandom(clFastPRNG2 &Random) { return Random.NextRandom(); }
    // The loop constants of a kind's bank (0: single loop or first stage;
    // 1: second stage, or the first stage's phase 1 of kinds 7 and 12; 2, 3:
    // the phases of kind 12's second stage) at modulator rate lRate.
    static clSDMLoopParams LoopParams(uint32_t uiKind, int32_t lBank, int32_t lRate);

    // 1-based index of the error filter's largest tap, 0 without filter.
    int32_t GetErrorFilterDelay() const { return lErrorFilterDelay; }
    // ulNBits: 2 for kind 8, else 1.
    uint32_t GetBitsPerCode() const { return Run.uiBits; }
    // Codes in the window and the one bits among them.
    uint32_t GetWindowLength() const { return uint32_t(Bucket.GetLength()); }
    uint32_t GetWindowOnes() const { return Bucket.GetOnes(); }
    uint32_t GetLowerBound() const { return Run.uiLower; }
    // The level the default input stage limits to (full scale 1.0).
    double GetInputCeiling() const { return dCeiling; }
    uint32_t GetUpperBound() const { return Run.uiUpper; }
    bool GetPipelines() const { return bPipelines; }
    bool GetBlockFilter() const { return bBlockFilter; }
    void SetPipelines(bool bOn) { bPipelines = bOn; }
    void SetBlockFilter(bool bOn) { bBlockFilter = bOn; }

protected:
    // Flush-to-zero and denormals-are-zero, then the worker's processors.
    void ThreadPoolInitThread(int32_t lIndex) override;
    // Worker 0: stage A of the current block; worker 1: stage B of the
    // previous one.
    void ThreadPoolJob(int32_t lIndex, void *vpArg) override;

private:
    enum class eInput
    {
        Limit,
        Scale,
        Clip
    };

    template <class T>
    int32_t ProcessT(uint8_t *pDst, int32_t *lpDstLen, const T *pSrc, int32_t lLength,
                     bool bNoReset);
    // Single loops sample by sample, in chunks.
    template <class T>
    int32_t ProcessSampleWise(const T *pSrc, int32_t lLength);
    template <class T>
    int32_t ProcessBlock(const T *pSrc, int32_t lLength);
    template <class T>
    int32_t ProcessPipelined(uint8_t *pDst, int32_t *lpDstLen, const T *pSrc,
                             int32_t lLength, bool bNoReset);
    // Input stage over lCount samples, ucpLimited[i] whether it limited
    // sample i; returns how many it limited.
    template <class T>
    int32_t InputBlock(double *dpDst, const T *pSrc, int32_t lCount, uint8_t *ucpLimited);
    // The error path's delay on lCount x' values: dpF (f) becomes
    // u = 2 x'(n - D) - f(n) in place; the delay line is not moved.
    void ErrorInput(double *dpF, const double *dpX, int32_t lCount);
    // The error-correcting kinds sample by sample, the second stage of each
    // chunk beside the first stage of the next.
    template <class T>
    int32_t ProcessTwoStages(const T *pSrc, int32_t lLength);
    // Stage A: x' into dpX, the error filter's output into dpF.
    template <class T>
    int32_t StageA(double *dpX, double *dpF, const T *pSrc, int32_t lCount);
    // Stage B over lCount pairs (dpF becomes u) with resets as the flags
    // say; returns the resets. bSecondOnly: a reset touches only the second
    // stage.
    int32_t StageB(const double *dpX, double *dpF, int32_t lCount, bool bSecondOnly);
    void Prime(int32_t lCount);
    // Reset with a warm-up of lWarm samples (single loops).
    void ResetLoops(int32_t lWarm);
    void ResetFirstStage();
    void ResetSecondStage();
    // The reset of a stability event on the sample just placed (only the
    // second stage's part with bSecondOnly), then that sample's packing.
    void StabilityReset(bool bSecondOnly);
    void PackAfterReset();
    // The error filter in place over lCount samples of a block (the
    // block-filter way), in calls of the DSP object's pooled form.
    void FilterBlock(double *dpF, int32_t lCount);
    // Grows the first lPairs stage buffer pairs to lCount samples: the
    // block way uses pair 0, the pipeline both.
    void EnsureStageBuffers(int32_t lCount, int32_t lPairs);
    bool IsErrorCorrecting() const { return Run.uiKind >= 9; }

    struct PipelineRecord
    {
        const float *fpSrc = nullptr;
        const double *dpSrc = nullptr;
        double *dpACur = nullptr;
        double *dpAPrev = nullptr;
        double *dpBCur = nullptr;
        double *dpBPrev = nullptr;
        uint8_t *ucpDst = nullptr;
        int32_t lCurLength = 0;
        int32_t lPrevLength = 0;
        int32_t lDstLen = 0;
        bool bNoReset = false;
        int32_t lLimited = 0;
        int32_t lResets = 0;
        std::string strError[2];
    };

    ProcessorMask Worker0;
    ProcessorMask Worker1;
    bool bPipelines = false;
    bool bBlockFilter = false;
    bool bMerge = true;
    bool bIPP = true;
    bool bInitialized = false;
    int32_t lBufferIndex = 0;
    int32_t lPrevLength = 0;
    int32_t lErrorFilterDelay = 0;
    int32_t lStageSize[2] = {0, 0};  // samples each stage buffer pair holds
    int32_t lTwoStageChunk = 512;
    int32_t lWarmBudget = 0;  // warm-up samples the resets of this call may still run
    int64_t llWarmedUp = 0;
    double dGain = 1.0;
    // The level the limiter holds the input to: the kind's stable input
    // level at the rate (1.0 where full scale is stable).
    double dCeiling = 1.0;
    double dInvCeiling = 1.0;
    uint64_t uiBlockCounter = 0;
    uint32_t uiToggle1 = 0;
    alignas(64) uint32_t uiToggle2 = 0;
    LoopBank Banks[4] = {};
    clSDMLoopParams Params[4];
    clSDMRun Run;
    PipelineRecord Record;
    std::unique_ptr<clDSPOp> DSP;
    clFastPRNG SeedGen;
    clBitBucket Bucket;
    clDelayLine<double> ErrorDelay;
    clLimiterRamp<double> Limiter;
    clDSPAlloc StageA_[2];
    clDSPAlloc StageB_[2];
    clDSPAlloc DelayPeek;
    clDSPAlloc ChunkBuffers;  // x', u and limiter flags of two chunks
    clDSPAlloc WarmNoise;
    clDSPAlloc WarmOut;
    clFastPRNG2 Random1;
    clFastPRNG2 Random2;
    eInput Input = eInput::Limit;
};
