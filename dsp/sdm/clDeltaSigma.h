// clDeltaSigma: the per-channel converter of the 1-bit output path. It raises
// one channel from its input rate to the DSD rate through the oversampling
// stages its filter id chooses (one or two clPolyphase stages, a closed-form
// or an FFT interpolator), holds the four integrators for 1-bit input and
// owns its modulator. Channel 0 designs the stages; further channels are
// initialised one after another against channel 0 and share its polyphase
// banks by reference count.
//
// The direct PCM form of the polyphase chains runs a block in sub-blocks of
// about 16384 output samples, so that each stage's output is still in cache
// when the next stage reads it; the modulator is handed whole chunks of 512
// until the block's end, which gives the same bytes as one call for the whole
// block. The first block after a reset goes through whole (the modulator
// primes on its first call's length); after a stability reset inside a block
// the modulator primes and warms up on a sub-block's length instead. A
// modulator set to its block filter or pipelines gets whole blocks. The
// pipelined PCM form of two polyphase stages hands the first stage's output
// to the modulation side, which runs the second stage and the modulator in
// sub-blocks alike.
//
// Two workers (oversampling side, modulation side) run between Initialize
// and Uninitialize. Initialize, Uninitialize, the processor setters and
// CanConvert take no lock; SetGain, SetConvolutionFilter and Reset take the
// converter's mutex.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "core/clMutex.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clClosedInterpolator.h"
#include "dsp/resample/clFFTMultiRate.h"
#include "dsp/resample/clFilter.h"
#include "dsp/resample/clPolyphase.h"
#include "dsp/resample/clPolyphaseVariants.h"
#include "dsp/resample/clPolyphaseXtr.h"
#include "dsp/sdm/clDeltaSigmaModulator.h"
#include "dsp/signal/clCombFilter.h"
#include "system/clProcessorSet.h"
#include "system/clThreadPool.h"

class clDeltaSigma : public clThreadPool
{
public:
    // One Butterworth low-pass of the IIR integrators: b_k = C(N, k) * dGain,
    // a0 = 1, a1 .. aN in dpA.
    struct IntegratorIIR
    {
        int32_t lOrder;
        double dGain;
        const double *dpA;
    };

    // Not initialised, no workers; the modulator and the DSP objects exist.
    // Reads DSP_USE_PIPELINES, DSP_USE_THREADPOOLS (non-zero integer: on),
    // DSP_SDM_NOPIPE and DSP_SDM_NOTP (present: off). Passes on the errors
    // of dspop_new() and of the modulator's constructor.
    clDeltaSigma();
    ~clDeltaSigma() override;

    // General set := processors 0 .. 63 of the bit mask; the converter
    // splits it at Initialize.
    virtual void SetProcessorMask(uint64_t ui64Mask);
    // Both worker sets as given; Initialize keeps them.
    virtual void SetWorkerProcessors(const ProcessorMask &Oversampling, const ProcessorMask &Modulation);
    // General set as given; the converter splits it at Initialize.
    virtual void SetProcessors(const ProcessorMask &General);

    // Builds the chain from lInRate to lOutRate (halved for modulator kind
    // 8) with oversampler id uiFilter (0-48, or 253-255 for 1-bit input),
    // modulator kind uiModulator and integrator lIntegrator; Shared, when
    // not null, is channel 0 set up alike, whose stages are shared. Throws
    // std::range_error "clDeltaSigma::Initialize(): invalid rate" or
    // "...: invalid oversampler", std::runtime_error "clDeltaSigma::
    // Initialize(): lOutRate % lMidRate != 0" (own build), and passes on
    // the errors of designs, stages and modulator; then not initialised.
    virtual void Initialize(int32_t lInRate, int32_t lOutRate, uint32_t uiFilter, uint32_t uiModulator,
                            int32_t lIntegrator, clDeltaSigma *Shared);
    // The same for an integer oversampling ratio; lOsRatio < 1 throws
    // std::range_error "clDeltaSigma::Initialize(): lOsRatio <= 0".
    virtual void Initialize(int32_t lOsRatio, uint32_t uiFilter, uint32_t uiModulator, int32_t lIntegrator,
                            clDeltaSigma *Shared);
    // Stops the workers, deletes the stages and stops the modulator's
    // workers; designs, integrators, sets, gain and level stay.
    virtual void Uninitialize();
    // Whether Initialize by rates builds that chain. Zero rates give false;
    // an oversampler id without a rule throws std::range_error
    // "clDeltaSigma::CanConvert(): invalid oversampler". Reads no member.
    virtual bool CanConvert(int32_t lInRate, int32_t lOutRate, uint32_t uiFilter, uint32_t uiModulator);
    // Modulator gain and the amplitude of unpacked 1-bit samples (the gain
    // reaches an uninitialised modulator at the end of Initialize).
    virtual void SetGain(double dNewGain, double dNewLevel);
    // Clears every filter state and primes the stages; nothing when not
    // initialised.
    virtual void Reset();
    // Output bytes of a block of lCount input samples (INT32_MAX beyond).
    virtual int32_t GetOutputBytes(int32_t lCount);
    // The optional convolution filter for 1-bit input; not owned.
    virtual void SetConvolutionFilter(clFilter *pFilter);
    virtual void SetMetering(bool bOn);
    // Peak hold, peak and RMS in dB.
    virtual void GetMeters(double *dpMeters);
    // Delay of the chain in input samples.
    virtual int32_t GetLatency();
    // Whether the first stage or an interpolator runs on a GPU.
    virtual bool IsAccelerated();
    // Feeds the stages' delay of silence through them (the outputs are
    // discarded) and sets the meters to -386 dB. Called by Reset.
    virtual void PrimeStages();

    // Block conversion. Every form takes the destination, its capacity in
    // bytes, the source and its count (bytes of packed 1-bit input, MSB
    // first, or PCM samples) and sets *bpOverload, when not null, to whether
    // the modulator limited a sample or reset its loop in the block it
    // modulated. Returns the bytes written, or -1 (nothing done) when the
    // capacity is below GetOutputBytes of the block's sample count. Passes
    // on the errors of the stages, the integrators and the modulator
    // (std::runtime_error "*lpDstLen < lResLen" when a closed-form stage
    // would overrun its buffer). Equal rates: the PCM forms are Modulate.
    virtual int32_t Convert(uint8_t *pDst, int32_t lDstLen, const uint8_t *pSrc, int32_t lSrcCount,
                            bool *bpOverload = nullptr);
    virtual int32_t Convert(uint8_t *pDst, int32_t lDstLen, const double *pSrc, int32_t lSrcCount,
                            bool *bpOverload = nullptr);
    virtual int32_t Convert(uint8_t *pDst, int32_t lDstLen, const float *pSrc, int32_t lSrcCount,
                            bool *bpOverload = nullptr);
    // As Convert, on the converter's two workers: the oversampling of this
    // block runs while the previous block is metered and modulated, so every
    // call delivers the block handed over in the call before (the first
    // after a reset delivers 0 bytes). -1 when the capacity is below what
    // the pending block may need (with two polyphase stages its first-stage
    // outputs times the second stage's factor); then nothing moves. A
    // worker's error is rethrown once both workers are done; the block it
    // hit is dropped.
    virtual int32_t ConvertPipelined(uint8_t *pDst, int32_t lDstLen, const uint8_t *pSrc, int32_t lSrcCount,
                                     bool *bpOverload = nullptr);
    virtual int32_t ConvertPipelined(uint8_t *pDst, int32_t lDstLen, const double *pSrc, int32_t lSrcCount,
                                     bool *bpOverload = nullptr);
    virtual int32_t ConvertPipelined(uint8_t *pDst, int32_t lDstLen, const float *pSrc, int32_t lSrcCount,
                                     bool *bpOverload = nullptr);
    // Meters and modulates samples already at the output rate; -1 when
    // lDstLen * 8 < lSrcCount.
    virtual int32_t Modulate(uint8_t *pDst, int32_t lDstLen, const double *pSrc, int32_t lSrcCount,
                             bool *bpOverload = nullptr);
    virtual int32_t Modulate(uint8_t *pDst, int32_t lDstLen, const float *pSrc, int32_t lSrcCount,
                             bool *bpOverload = nullptr);

    // lOutRate halved (arithmetic shift) while it is at least
    // 2 * lFactor * lInRate (product in 64 bits); stops at 0.
    static int32_t GetMidRate(int32_t lInRate, int32_t lOutRate, int32_t lFactor);
    // The mid-rate constant k of an oversampler id: 16 or 8.
    static int32_t GetMidFactor(uint32_t uiFilter);
    // FFT size of filter 33 by output rate (bByRatio false) or by ratio.
    static int64_t GetWideFFTSize(bool bByRatio, int64_t llValue);
    // IIR integrator tables A to D (lTable 0 .. 3).
    static const IntegratorIIR &GetIntegratorIIR(int32_t lTable);

protected:
    // FTZ and DAZ, then worker 0 bound to the oversampling set and worker 1
    // to the modulation set when not empty; binding errors are printed.
    void ThreadPoolInitThread(int32_t lIndex) override;

    enum class eForm
    {
        None,
        OneStage,
        TwoStage,
        Closed,
        FFT
    };
    static eForm FormOf(uint32_t uiFilter);

    // Step shared by both Initialize forms; lA/lB are the rates, or the
    // ratio and 0.
    void InitializeCommon(bool bByRatio, int32_t lA, int32_t lB, uint32_t uiFilter, uint32_t uiModulator,
                          int32_t lIntegrator, clDeltaSigma *Shared);
    void SplitProcessors(uint32_t uiModulator);
    void SetupIntegrators(bool bByRatio, int32_t lRatio);
    void BuildStages(bool bByRatio, int32_t lIn, int32_t lOut, uint32_t uiFilter, clDeltaSigma *Shared);
    // The first-stage design of an own build, by rates (lA to lB) or by
    // ratio lA.
    const clPolyphaseDesign &FirstDesign(uint32_t uiFilter, bool bByRatio, int32_t lA, int32_t lB);
    std::unique_ptr<clPolyphase> NewStage();
    void BuildClosed(uint32_t uiFilter, int32_t lFactor);
    void BuildFFT(uint32_t uiFilter, int32_t lFactor, int64_t llSize);

    // Output lengths of a block of lCount samples of sample type T: mid and
    // out length, the mid buffer and tpOut resized. std::range_error
    // "clDeltaSigma::StageLengths(): block too large" beyond 32 bits.
    template <class T>
    void StageLengths(int32_t lCount, clDSPAlloc &Out);
    // The oversampling stage of a PCM block: lCount samples of tpSrc into at
    // most lDstLen of tpDst; returns the samples written.
    template <class T>
    int32_t RunStages(T *tpDst, int32_t lDstLen, const T *tpSrc, int32_t lCount);
    // RunStages over a whole block in calls of lStagePart samples: the same
    // samples, with the stages' scratch (a polyphase stage's table of one
    // entry per output) sized for a call instead of the block.
    template <class T>
    int32_t RunStagesInParts(T *tpDst, int32_t lDstLen, const T *tpSrc, int32_t lCount);
    // Delay of the single or first stage plus the second stage's, in input
    // samples (0 without stage); bLatency counts the FFT interpolator's
    // filter as the latency report does, else its own delay.
    int32_t StageDelay(bool bLatency);

    // One stage output handed from the pipeline's worker 0 to worker 1.
    struct PipelineSlot
    {
        void *vpData = nullptr;
        int32_t lCount = 0;
        int32_t lKind = 0;  // 0 empty, 1 float, 2 double, 3 double from 1-bit input
        bool bMid = false;  // the first stage's output, for the second stage
    };
    // A worker's argument: worker 0 gets the source samples and their kind,
    // worker 1 the destination and its capacity (bytes written on return).
    struct ConvertJob
    {
        void *vpBuffer;
        int32_t lLength;
        int32_t lResult;
        int32_t lKind;
    };
    void ThreadPoolJob(int32_t lIndex, void *vpArg) override;

    template <class T>
    int32_t ConvertPCM(uint8_t *pDst, int32_t lDstLen, const T *tpSrc, int32_t lCount, bool *bpOverload);
    template <class T>
    int32_t ModulatePCM(uint8_t *pDst, int32_t lDstLen, const T *tpSrc, int32_t lCount, bool *bpOverload);
    template <class T>
    int32_t PipelinedPCM(uint8_t *pDst, int32_t lDstLen, const T *tpSrc, int32_t lCount, bool *bpOverload);
    template <class T>
    int32_t ModulateBlock(uint8_t *pDst, int32_t lDstLen, const T *tpSrc, int32_t lCount, bool *bpOverload);
    template <class T>
    int32_t PipelineCall(uint8_t *pDst, int32_t lDstLen, T *tpSrc, int32_t lCount, int32_t lKind,
                         bool *bpOverload);
    // The direct form of a block in sub-blocks of lSubBlock input samples.
    template <class T>
    int32_t ConvertSubBlocks(uint8_t *pDst, int32_t lDstLen, const T *tpSrc, int32_t lCount, bool *bpOverload);
    // The second stage and the modulator over lCount first-stage outputs
    // tpMid, in sub-blocks (whole after a reset).
    template <class T>
    int32_t ModulateMid(uint8_t *pDst, int32_t *lpLength, const T *tpMid, int32_t lCount);
    // Modulates lCount samples in sub-blocks of lStep: fnStage(tpOut, lCap,
    // lStart, lPart) writes at most lCap (lMaxOut for a whole sub-block)
    // outputs of samples lStart .. lStart + lPart - 1 and returns their
    // count. *lpLength: capacity in, bytes out; returns the events.
    template <class T, class Stage>
    int32_t ModulateSubBlocks(uint8_t *pDst, int32_t *lpLength, int32_t lCount, int32_t lStep, int32_t lMaxOut,
                              Stage &&fnStage);
    // Whether the modulator takes sub-blocks (the sample-by-sample way).
    bool SubBlocksOn() const;
    // lSubBlock, lSubMid and lStagePart for the chain just built: 0 (whole
    // blocks) without polyphase stages, or without a second stage for lSubMid.
    void SetupSubBlocks();
    // Steps of a block: metering, modulation (returns the event count and
    // sets *lpLength to the bytes written), 1-bit unpacking into the unpack
    // buffer, integrator and convolution filter in place.
    template <class T>
    void Meter(const T *tpBlock, int32_t lCount);
    // The meters from a block's peak and RMS (before the gain).
    template <class T>
    void SetMeters(T tPeak, T tRMS);
    template <class T>
    int32_t ModulateOnly(uint8_t *pDst, int32_t *lpLength, const T *tpBlock, int32_t lCount);
    double *Unpack(const uint8_t *pSrc, int32_t lBytes);
    void Integrate(double *dpSamples, int32_t lCount);
    // The pending slot's bytes: what the modulator may write for it.
    int32_t PendingBytes() const;

    bool bInitialized = false;
    bool bExplicitSets = false;
    bool bPipelines = false;
    bool bThreadPools = false;
    bool bEqualRates = false;
    bool bTwoStage = false;
    bool bMetering = false;
    // The next direct block goes through whole.
    bool bWholeNext = true;
    int32_t iSeed = 0;
    ProcessorMask GeneralSet;
    ProcessorMask OversamplingSet;
    ProcessorMask ModulationSet;
    int32_t lIntegratorId = 0;
    int32_t lSecondFactor = 1;
    int32_t lShift = 0;
    int32_t lMidLength = 0;
    int32_t lOutLength = 0;
    int32_t lSubBlock = 0;
    int32_t lSubMid = 0;
    int32_t lStagePart = 0;
    double dFirstRatio = 1.0;
    double dOverallRatio = 1.0;
    double dLevel = 1.0;
    double dGain = 1.0;
    double dPeakHold = -386.0;
    double dPeak = -386.0;
    double dRMS = -386.0;
    std::unique_ptr<clDSPOp> DSP;
    std::unique_ptr<clDSPOp> DSPWindowFIR;
    std::unique_ptr<clDSPOp> DSPSincFIR;
    std::unique_ptr<clDSPOp> DSPIIR;
    clCombFilter<double> Comb;
    clDSPAlloc UnpackBuffer;
    clDSPAlloc OutBuffer;
    clDSPAlloc MidBuffer;
    clDSPAlloc SubBuffer;
    clMutex Mutex;
    clFilter *Convolution = nullptr;
    std::unique_ptr<clPolyphase> FirstStage;
    std::unique_ptr<clPolyphase> SecondStage;
    clPolyphaseGauss DesignGauss;
    clPolyphaseHalfband DesignHalfband;
    clPolyphaseLanczos DesignLanczos;
    clPolyphaseMQA DesignMQA;
    clPolyphaseXtr DesignXtr;
    clPolyphaseOcta DesignOcta;
    std::unique_ptr<clClosedInterpolator> Closed;
    std::unique_ptr<clFFTInterpolator> FFTInterpolator;
    std::unique_ptr<clDeltaSigmaModulator> Modulator;
    int32_t lPipeIndex = 0;
    PipelineSlot PipeSlots[2];
    clDSPAlloc PipeBuffers[2];
    std::exception_ptr PipeErrors[2];
};
