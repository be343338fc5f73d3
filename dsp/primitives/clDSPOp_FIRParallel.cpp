// Pooled and decimating FIR filtering of clDSPOp, and dsp_dot_product.

#include <xmmintrin.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOp_Pool_kernels.h"
#include "platform/ProcessorLevel.h"
#include "dsp/primitives/dsp_dot_product.h"

namespace
{

void BindJob(FIRJob &Job, double *dpDst, const double *dpSrc)
{
    Job.dpDst = dpDst;
    Job.dpSrc = dpSrc;
}

void BindJob(FIRJob &Job, float *fpDst, const float *fpSrc)
{
    Job.fpDst = fpDst;
    Job.fpSrc = fpSrc;
}

// Below this many products a block is computed faster than a team wakes.
constexpr int64_t llDecimateParallelMin = 32768;

void CheckFactor(int32_t lFactor, const char *cpMethod)
{
    if (lFactor < 1)
        throw std::range_error(std::string("clDSPOp::") + cpMethod + "(): lFactor < 1");
}

}  // namespace

double dsp_dot_product(const double *dpX, const double *dpY, int32_t lCount)
{
    if (lCount <= 0)
        return 0.0;
    double dSum;
    DSP_LEVEL_CALL(FIRRun, &dSum, dpX, dpY, lCount, 1);
    return dSum;
}

float dsp_dot_product(const float *fpX, const float *fpY, int32_t lCount)
{
    if (lCount <= 0)
        return 0.0f;
    float fSum;
    DSP_LEVEL_CALL(FIRRun, &fSum, fpX, fpY, lCount, 1);
    return fSum;
}

template <class T>
T *clDSPOp::FIRWorkBlock(int64_t lValues)
{
    const int64_t lBytes = lValues * int64_t(sizeof(T));
    if (FIRWorkBuf.GetSize() < lBytes)
        FIRWorkBuf.SetSize(lBytes);
    return static_cast<T *>(FIRWorkBuf.GetPtr());
}

// ---- Pooled filtering ---------------------------------------------------------

// The work block holds the n - 1 inputs before the block, taken from the
// ring, and then the block, so worker i filters its range from one
// contiguous stretch. Afterwards the ring is rebuilt from the block's last n
// inputs (position 0, both copies), which is the state FIRFilter would have
// left: the next call of either form continues the same signal.
template <class T>
void clDSPOp::FIRRunPool(T *tpDst, const T *tpSrc, int32_t lCount, clItemBuffer<T> &Ring)
{
    const int32_t lThreads = lPoolThreads;
    const int32_t lTaps = lFIRLength;
    if (lCount < lThreads || lTaps <= 0)
    {
        clDSPOp::FIRFilter(tpDst, tpSrc, lCount);
        return;
    }
    const int32_t lHist = lTaps - 1;
    T *tpWork = FIRWorkBlock<T>(int64_t(lCount) + lHist);
    std::memcpy(tpWork, Ring.tpItems + Ring.uiPosition + 1, size_t(lHist) * sizeof(T));
    std::memcpy(tpWork + lHist, tpSrc, size_t(lCount) * sizeof(T));

    AllocateProcessors(lThreads);
    if (!FIRJobArgs)
    {
        auto Args = std::make_unique<void *[]>(size_t(lThreads));
        for (int32_t i = 0; i < lThreads; i++)
            Args[size_t(i)] = &Jobs[size_t(i)];
        FIRJobArgs = std::move(Args);
    }
    const int32_t lChunk = lCount / lThreads;
    for (int32_t i = 0; i < lThreads; i++)
    {
        FIRJob &Job = Jobs[size_t(i)];
        Job = FIRJob();
        BindJob(Job, tpDst + size_t(i) * size_t(lChunk), tpWork + size_t(i) * size_t(lChunk));
        Job.lCount = i == lThreads - 1 ? lChunk + lCount % lThreads : lChunk;
    }
    ThreadPoolSubmit(lThreads, FIRJobArgs.get());

    const T *tpLast = tpWork + (lCount - 1);
    std::memcpy(Ring.tpItems, tpLast, size_t(lTaps) * sizeof(T));
    std::memcpy(Ring.tpItems + lTaps, tpLast, size_t(lTaps) * sizeof(T));
    Ring.uiPosition = 0;
}

void clDSPOp::FIRFilterMT(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    FIRCheckType(clFIRType::Double, "FIRFilterMT");
    FIRRunPool(dpDst, dpSrc, lCount, FIRRingDouble);
}

void clDSPOp::FIRFilterMT(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    FIRCheckType(clFIRType::Float, "FIRFilterMT");
    FIRRunPool(fpDst, fpSrc, lCount, FIRRingFloat);
}

void clDSPOp::FIRFilterMT(double *dpVect, int32_t lCount)
{
    if (lCount <= 0)
        return;
    FIRCheckType(clFIRType::Double, "FIRFilterMT");
    FIRRunPool(dpVect, dpVect, lCount, FIRRingDouble);
}

void clDSPOp::FIRFilterMT(float *fpVect, int32_t lCount)
{
    if (lCount <= 0)
        return;
    FIRCheckType(clFIRType::Float, "FIRFilterMT");
    FIRRunPool(fpVect, fpVect, lCount, FIRRingFloat);
}

// ---- Decimation on the calling thread -----------------------------------------

template <class T>
int32_t clDSPOp::FIRRunDecimate(T *tpDst, const T *tpSrc, int32_t lFactor, int32_t lCount,
                                clItemBuffer<T> &Ring)
{
    const int32_t lTaps = lFIRLength;
    const T *tpRev = static_cast<const T *>(FIRCoeffRevBuf.GetPtr());
    T *tpItems = Ring.tpItems;
    const uint64_t uiTaps = Ring.uiSize;
    uint64_t uiPos = Ring.uiPosition;
    int32_t lPhase = lFIRDecPhase % lFactor;
    int32_t lKept = 0;
    for (int32_t i = 0; i < lCount; i++)
    {
        // Read the input before an output may replace it (in place, lKept <= i).
        const T tInput = tpSrc[i];
        T tOutput = T(0);
        if (lTaps > 0)
        {
            tpItems[uiPos] = tInput;
            tpItems[uiPos + uiTaps] = tInput;
            if (++uiPos == uiTaps)
                uiPos = 0;
            if (lPhase == 0)
                DSP_LEVEL_CALL(FIRRun, &tOutput, tpItems + uiPos, tpRev, lTaps, 1);
        }
        if (lPhase == 0)
            tpDst[lKept++] = tOutput;
        if (++lPhase == lFactor)
            lPhase = 0;
    }
    Ring.uiPosition = uiPos;
    lFIRDecPhase = lPhase;
    return lKept;
}

int32_t clDSPOp::FIRDecimate(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    CheckFactor(lFactor, "FIRDecimate");
    FIRCheckType(clFIRType::Double, "FIRDecimate");
    return FIRRunDecimate(dpDst, dpSrc, lFactor, lCount, FIRRingDouble);
}

int32_t clDSPOp::FIRDecimate(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    CheckFactor(lFactor, "FIRDecimate");
    FIRCheckType(clFIRType::Float, "FIRDecimate");
    return FIRRunDecimate(fpDst, fpSrc, lFactor, lCount, FIRRingFloat);
}

int32_t clDSPOp::FIRDecimate(double *dpVect, int32_t lFactor, int32_t lCount)
{
    return clDSPOp::FIRDecimate(dpVect, dpVect, lFactor, lCount);
}

int32_t clDSPOp::FIRDecimate(float *fpVect, int32_t lFactor, int32_t lCount)
{
    return clDSPOp::FIRDecimate(fpVect, fpVect, lFactor, lCount);
}

// ---- Decimation in an OpenMP team -------------------------------------------------

// The work block is the n inputs before the block (FIRHistBuf) followed by
// the block. The window of position i is work[i] ... work[i + n - 1], the n
// inputs before input i: every output belongs to the input just before its
// position, so this form lags FIRDecimate by one input. Callers that mix it
// with other forms compensate that lag themselves.
template <class T>
int32_t clDSPOp::FIRRunDecimateP(T *tpDst, const T *tpSrc, int32_t lFactor, int32_t lCount)
{
    const int32_t lTaps = lFIRLength > 0 ? lFIRLength : 0;
    const int32_t lPhase = lFIRDecPhase % lFactor;
    T *tpWork = FIRWorkBlock<T>(int64_t(lCount) + lTaps);
    T *tpHist = static_cast<T *>(FIRHistBuf.GetPtr());
    if (lTaps > 0)
        std::memcpy(tpWork, tpHist, size_t(lTaps) * sizeof(T));
    std::memcpy(tpWork + lTaps, tpSrc, size_t(lCount) * sizeof(T));

    // Kept positions: i with (i + phase) mod factor = 0, output i / factor.
    const int32_t lFirst = (lFactor - lPhase) % lFactor;
    const int32_t lKept = lFirst < lCount ? (lCount - 1 - lFirst) / lFactor + 1 : 0;
    const T *tpRev = static_cast<const T *>(FIRCoeffRevBuf.GetPtr());
    // Team threads compute with the caller's flush-to-zero and rounding mode.
    const unsigned int uiCallerCsr = _mm_getcsr();
#pragma omp parallel num_threads(lParallelThreads) proc_bind(close) \
    if (lKept > 1 && int64_t(lKept) * lTaps >= llDecimateParallelMin)
    {
        const unsigned int uiOwnCsr = _mm_getcsr();
        _mm_setcsr(uiCallerCsr);
#pragma omp for schedule(static)
        for (int32_t k = 0; k < lKept; k++)
            tpDst[k] = dsp_dot_product(tpWork + lFirst + int64_t(k) * lFactor, tpRev, lTaps);
        _mm_setcsr(uiOwnCsr);
    }

    lFIRDecPhase = int32_t((int64_t(lPhase) + lCount) % lFactor);
    if (lTaps > 0)
        std::memcpy(tpHist, tpWork + lCount, size_t(lTaps) * sizeof(T));
    return lKept;
}

int32_t clDSPOp::FIRDecimate_p(double *dpDst, const double *dpSrc, int32_t lFactor,
                               int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    CheckFactor(lFactor, "FIRDecimate_p");
    FIRCheckType(clFIRType::Double, "FIRDecimate_p");
    return FIRRunDecimateP(dpDst, dpSrc, lFactor, lCount);
}

int32_t clDSPOp::FIRDecimate_p(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    CheckFactor(lFactor, "FIRDecimate_p");
    FIRCheckType(clFIRType::Float, "FIRDecimate_p");
    return FIRRunDecimateP(fpDst, fpSrc, lFactor, lCount);
}

int32_t clDSPOp::FIRDecimate_p(double *dpVect, int32_t lFactor, int32_t lCount)
{
    return clDSPOp::FIRDecimate_p(dpVect, dpVect, lFactor, lCount);
}

int32_t clDSPOp::FIRDecimate_p(float *fpVect, int32_t lFactor, int32_t lCount)
{
    return clDSPOp::FIRDecimate_p(fpVect, fpVect, lFactor, lCount);
}
