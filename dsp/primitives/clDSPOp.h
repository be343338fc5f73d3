// clDSPOp: the DSP primitive object. Every signal-processing component owns
// its own objects, made only by dspop_new() and deleted by their owner. The
// object holds one FIR, one IIR and one FFT state, one sine phase per
// precision and a small pinned worker pool for the parallel FIR; all its
// operations are virtual, so the variants clDSPOp_SSE and clDSPOp_IPP replace
// some of them and operations built on others call them through the table.
//
// Conventions of every operation: the destination (or the array changed in
// place, or the result pointers) first, then the sources, then scalar values,
// the signed 32-bit element count last; a count of zero or below returns at
// once without touching any array. Arrays passed to one call are the same
// array or do not overlap (only Move accepts overlap). Each operation
// computes in its element type. Errors are std::runtime_error or
// std::range_error with "clDSPOp::Method(): detail".
//
// The operations of each family are declared in their own fragment below,
// defined in clDSPOp_<Family>.cpp, with per-processor-level bodies in
// clDSPOp_<Family>_<level>.cpp (see platform/ProcessorLevel.h).
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "core/clMutex.h"
#include "platform/ProcessorLevel.h"
#include "dsp/primitives/clDSPTypes.h"
#include "dsp/primitives/clItemBuffer.h"
#include "system/clProcessorSet.h"
#include "system/clThreadPool.h"

// One run of the parallel FIR, handed to one pool worker: outputs
// destination[i] = sum over k < lFIRLength of FIRCoeffRevBuf[k] * source[i + k]
// for i < lCount. The double form runs when both double pointers are set,
// else the float form when both float pointers are set, else nothing.
struct FIRJob
{
    const double *dpSrc = nullptr;
    double *dpDst = nullptr;
    const float *fpSrc = nullptr;
    float *fpDst = nullptr;
    int32_t lCount = 0;
    int32_t lSkip = 0;  // non-zero: the job does nothing
};

class clDSPOp : public clThreadPool
{
public:
    // Only dspop_new() knows uiMagic; any other value throws std::runtime_error
    // "clDSPOp::clDSPOp() called with bad magic, always use dspop_new()". Reads
    // DSP_USE_THREADPOOLS, DSP_PARALLEL_THREADS, DSP_POOL_MASK and
    // DSP_POOL_GROUP; a value that is not an integer throws clXString.
    explicit clDSPOp(uint32_t uiMagic);
    clDSPOp(const clDSPOp &) = delete;
    clDSPOp &operator=(const clDSPOp &) = delete;
    // Stops the pool and gives its processors back.
    ~clDSPOp() override;

    // ---- Static numeric functions ---------------------------------------

    // The smallest power of two >= lValue (1 for lValue <= 1); above 2^30
    // throws std::range_error "clDSPOp::ToPowerOfTwo(): overflow".
    static int32_t ToPowerOfTwo(int32_t lValue);
    // The exponent of ToPowerOfTwo(lValue); above 2^30 throws std::range_error
    // "clDSPOp::TwosExp(): overflow".
    static int32_t TwosExp(int32_t lValue);
    // The factors that take lA and lB to their least common multiple:
    // lA * *lpFactorA == lB * *lpFactorB. Throws std::range_error "...: either
    // input is 0" for an input below 1, "...: maximum factor exceeded" when
    // the factor of lA would exceed 1048576.
    static void SmallestCommonMultiple(int32_t lA, int32_t lB, int32_t *lpFactorA,
                                       int32_t *lpFactorB);
    // sin(pi x) / (pi x); NaN at 0 (callers set the centre value themselves).
    static double Sinc(double dX);
    // The Lanczos kernel of order dOrder: 1 at 0, 0 for |x| >= dOrder.
    static double LanczosKernel(double dX, double dOrder);
    // Magnitude and phase of one complex value.
    static void CartToPolarOne(double *dpMagn, double *dpPhase, const CplxD *spSrc);
    // Magnitude of one extended complex value.
    static long double AbsLD(const CplxLD *spSrc);
    // Complex exponential in extended precision; spDst may be spSrc.
    static void ExpLD(CplxLD *spDst, const CplxLD *spSrc);
    // Comparators in qsort's shape for float, double and int32_t: -1, 0 or 1.
    // NaNs sort after every number, equal to each other.
    template <class T>
    static int SortCompare(const void *vpA, const void *vpB);

    // Packed 24-bit byte-order routines; dsp_init() points dsp_pack24 and
    // dsp_unpack24 at the pair for this processor's byte order. A sample is
    // left-justified in bits 8 to 31 of an int32_t.
    static void Pack24(uint8_t *ucpDst, const int32_t *ipSrc);
    static void Pack24Reversed(uint8_t *ucpDst, const int32_t *ipSrc);
    static void Unpack24(int32_t *ipDst, const uint8_t *ucpSrc);
    static void Unpack24Reversed(int32_t *ipDst, const uint8_t *ucpSrc);

    // Nearest integer, halves away from zero (clDSPOp_SSE rounds otherwise).
    virtual int64_t Round(double dValue);
    virtual int64_t Round(float fValue);

    // ---- Worker pool ------------------------------------------------------

    // Starts the pool of lThreads workers on the first call, each pinned to a
    // free processor of its own when lThreads are free, else to PoolMask or
    // unpinned; later calls return at once. A failed start gives back what it
    // took and throws; a later call tries again.
    void AllocateProcessors(int32_t lThreads);
    // Runs one FIR job (see FIRJob); the pool calls it in worker lThread.
    void ThreadPoolWork(int32_t lThread, FIRJob *spJob);

    // ---- Operation families ----------------------------------------------
    // Each fragment is owned by its family and may add protected state after
    // a "protected:" of its own; the next section starts public again.

public:
#include "dsp/primitives/clDSPOp_Arith.inc"
public:
#include "dsp/primitives/clDSPOp_Stats.inc"
public:
#include "dsp/primitives/clDSPOp_Convert.inc"
public:
#include "dsp/primitives/clDSPOp_Signal.inc"
public:
#include "dsp/primitives/clDSPOp_Windows.inc"
public:
#include "dsp/primitives/clDSPOp_FIR.inc"
public:
#include "dsp/primitives/clDSPOp_FIRParallel.inc"
public:
#include "dsp/primitives/clDSPOp_FIRDesign.inc"
public:
#include "dsp/primitives/clDSPOp_IIR.inc"
public:
#include "dsp/primitives/clDSPOp_FFT.inc"

protected:
    void ThreadPoolInitThread(int32_t lThread) override;
    void ThreadPoolJob(int32_t lThread, void *vpArg) override;

    // ---- State --------------------------------------------------------------

    int32_t lPoolThreads = 2;      // pinned pool workers (DSP_USE_THREADPOOLS)
    int32_t lParallelThreads = 2;  // OpenMP threads (DSP_PARALLEL_THREADS)
    float fPi;
    double dPi;
    long double ldPi;
    float fSinePhase = 0.0f;
    double dSinePhase = 0.0;

    // FIR state: the loaded taps, the same taps reversed, the block history
    // and scratch of the pooled forms, and the per-sample rings.
    int32_t lFIRLength = 0;
    int32_t lFIRDecPhase = 0;
    clDSPAlloc FIRCoeffBuf;
    clDSPAlloc FIRCoeffRevBuf;
    clDSPAlloc FIRHistBuf;
    clDSPAlloc FIRWorkBuf;
    clItemBuffer<float> FIRRingFloat;
    clItemBuffer<double> FIRRingDouble;

    // Pool: processors for workers without one of their own (DSP_POOL_MASK,
    // DSP_POOL_GROUP), one record per pinned worker, the job records (set
    // once the pool exists) and the processors taken from the free set.
    ProcessorMask PoolMask {};
    std::unique_ptr<ProcessorMask[]> ThreadMasks;
    std::unique_ptr<FIRJob[]> Jobs;
    ProcessorMask TakenProcessors {};

private:
    void GiveBackProcessors() noexcept;
};

extern template int clDSPOp::SortCompare<float>(const void *, const void *);
extern template int clDSPOp::SortCompare<double>(const void *, const void *);
extern template int clDSPOp::SortCompare<int32_t>(const void *, const void *);

// One-time start-up of the DSP library: flush-to-zero and denormals-are-zero
// for the calling thread, the OpenMP defaults, the set of free processors,
// the 24-bit byte-order hooks. Returns 0 on success (now or earlier), -1 on
// failure; never throws. Thread-safe; runs its start-up once.
int dsp_init();

// A new clDSPOp, clDSPOp_SSE or clDSPOp_IPP as the environment asks
// (DSP_ACCELERATION=0: clDSPOp; else DSP_USE_IPP=0: clDSPOp_SSE; else
// clDSPOp_IPP); never null, owned by the caller. Throws std::runtime_error
// "dspop_new(): dsp_init()" when the start-up fails, and passes on the
// exceptions of the environment, the parser and the constructor.
clDSPOp *dspop_new();

// The library mutex, published by dsp_init().
extern clMutex *dsp_lock;
// The packed 24-bit routines for this processor's byte order, set by dsp_init().
extern void (*dsp_pack24)(uint8_t *ucpDst, const int32_t *ipSrc);
extern void (*dsp_unpack24)(int32_t *ipDst, const uint8_t *ucpSrc);
