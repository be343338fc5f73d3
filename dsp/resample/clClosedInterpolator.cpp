/*
 * Raises a sample rate on the host, block by block between two queues, and picks the host or the
 * GPU class for new objects. Initialize sizes the buffers, windows and two transforms, and must
 * run before samples are fed. Both Process overloads go through the Run template, which takes one
 * hop at a time from the input queue, windows and transforms the block, transforms it back at the
 * longer length and queues the part to keep. The overlap, spectrum and saved-quarter buffers carry
 * state between hops, so Reset clears them.
 */
#include "dsp/resample/clClosedInterpolator.h"

#include <stdexcept>

#include "dsp/resample/clClosedInterpolatorCuda.h"

namespace
{

// The block's sample type and the queue calls that carry it.
template <class T>
struct QueueOf;

template <>
struct QueueOf<double>
{
    using Cplx = CplxD;
    static void Put(clReBuffer &q, const double *p, int32_t n) { q.PutDouble(p, n); }
    static bool Get(clReBuffer &q, double *p, int32_t n) { return q.GetDouble(p, n); }
    // Both windows are passed in and each specialisation picks its own, so Run needs no branch on
    // the type.
    static double *Window(clDSPAlloc &, clDSPAlloc &d) { return static_cast<double *>(d.GetPtr()); }
};

template <>
struct QueueOf<float>
{
    using Cplx = CplxF;
    static void Put(clReBuffer &q, const float *p, int32_t n) { q.Put(p, n); }
    static bool Get(clReBuffer &q, float *p, int32_t n) { return q.Get(p, n); }
    static float *Window(clDSPAlloc &f, clDSPAlloc &) { return static_cast<float *>(f.GetPtr()); }
};

}  // namespace

bool IsPowerOfTwo(int32_t n)
{
    // n & (n - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 is 8. The n >= 1 test rejects
    // 0, which would pass the bit test.
    return n >= 1 && (n & (n - 1)) == 0;
}

clClosedInterpolator *clClosedInterpolator::Create()
{
    if (clClosedInterpolatorCuda::SelectDevice() >= 0)
        return new clClosedInterpolatorCuda();
    return new clClosedInterpolator();
}

clClosedInterpolator::clClosedInterpolator()
    : DSP(dspop_new()), InTransform(dspop_new()), OutTransform(dspop_new())
{
}

clClosedInterpolator::~clClosedInterpolator() = default;

bool clClosedInterpolator::IsAccelerated()
{
    return false;
}

void clClosedInterpolator::Initialize(int32_t lFactor, int32_t lNewN, int32_t lNewNormal)
{
    if (lFactor < 1)
        throw std::range_error("clClosedInterpolator::Initialize(): lFactor <= 0");
    if (!DSP || !InTransform || !OutTransform)
        throw std::runtime_error("clClosedInterpolator::Initialize(): internal state error");
    lNormal = lNewNormal;
    bPrimed = false;
    lN = lNewN;
    lM = lFactor * lNewN;
    // With lN = 1024 and lFactor = 4, normal mode overlaps 768 samples and takes 256 new ones per
    // hop; fast mode uses 512 and 512. lM >> lShift is the output per hop, 1024 or 2048, which is
    // lFactor times the hop.
    lOverlap = lNormal ? (lN / 4) * 3 : lN / 2;
    lShift = lNormal ? 2 : 1;
    lBins = lM / 2 + 1;

    // Sized for doubles; the float path uses the front of each block.
    double *dpTime = static_cast<double *>(TimeBuffer.SetSize(int64_t(lM) * 8));
    double *dpOverlap = static_cast<double *>(OverlapBuffer.SetSize(int64_t(lOverlap) * 8));
    CplxD *spSpectrum = static_cast<CplxD *>(Spectrum.SetSize(int64_t(lBins) * 16));
    double *dpSaved = static_cast<double *>(SavedQuarter.SetSize(int64_t(lM >> lShift) * 8));
    float *fpWindow = static_cast<float *>(WindowF.SetSize(int64_t(lN) * 4));
    double *dpWindow = static_cast<double *>(WindowD.SetSize(int64_t(lN) * 8));
    DSP->Zero(dpTime, lM);
    DSP->Zero(spSpectrum, lBins);
    DSP->Zero(dpOverlap, lOverlap);
    DSP->Zero(dpSaved, lM >> lShift);

    // Forward into the spectrum and inverse over it: no work copies.
    InTransform->FFTInitializeNoCopy(lN, true);
    OutTransform->FFTInitializeNoCopy(lM, true);
    DSP->WinCosine(dpWindow, 0.5, lN);
    DSP->WinCosine(fpWindow, 0.5f, lN);
    InQueue.Reset();
    OutQueue.Reset();
}

void clClosedInterpolator::Reset()
{
    InQueue.Reset();
    OutQueue.Reset();
    // Before Initialize the buffers have no size, so emptying the queues is enough.
    if (lN == 0)
        return;
    DSP->Zero(static_cast<CplxD *>(Spectrum.GetPtr()), lBins);
    DSP->Zero(static_cast<double *>(OverlapBuffer.GetPtr()), lOverlap);
    DSP->Zero(static_cast<double *>(SavedQuarter.GetPtr()), lM >> lShift);
}

template <class T>
bool clClosedInterpolator::Run(T *tpDst, int32_t lDstLen, const T *tpSrc, int32_t lSrcLen)
{
    using Q = QueueOf<T>;
    using Cplx = typename Q::Cplx;
    if (lN == 0)
        throw std::runtime_error("clClosedInterpolator::Process(): not initialized");
    const int32_t lHop = lN - lOverlap;
    // Zeros go ahead of the first samples so that the first call already completes a hop: with a
    // hop of 256 and 100 samples fed, 156 zeros go in first.
    if (!bPrimed)
    {
        // The time buffer is still all zeros from Initialize.
        const int32_t lPad = lHop - lSrcLen;
        if (lPad > 0)
            Q::Put(InQueue, static_cast<const T *>(TimeBuffer.GetPtr()), lPad);
        bPrimed = true;
    }
    if (lSrcLen > 0)
        Q::Put(InQueue, tpSrc, lSrcLen);

    T *tpTime = static_cast<T *>(TimeBuffer.GetPtr());
    T *tpOverlap = static_cast<T *>(OverlapBuffer.GetPtr());
    T *tpSaved = static_cast<T *>(SavedQuarter.GetPtr());
    Cplx *spSpectrum = static_cast<Cplx *>(Spectrum.GetPtr());
    const T *tpWindow = Q::Window(WindowF, WindowD);
    const int32_t lQuarter = lM / 4;
    while (Q::Get(InQueue, tpTime + lOverlap, lHop))
    {
        // The new hop already sits behind the overlap, and the old samples in front complete the
        // block. The next overlap must be saved now, because the window and the transforms
        // overwrite tpTime.
        DSP->Copy(tpTime, tpOverlap, lOverlap);
        DSP->Copy(tpOverlap, tpTime + lHop, lOverlap);
        DSP->Mul(tpTime, tpWindow, lN);
        InTransform->FFT(spSpectrum, tpTime);
        // The inverse overwrites the spectrum; the bins above the input's
        // are zeroed again for the next block.
        OutTransform->IFFTOverwrite(tpTime, spSpectrum);
        DSP->Zero(spSpectrum + lN / 2 + 1, lBins - (lN / 2 + 1));
        if (lNormal)
        {
            // This block's second quarter covers the same time as the previous block's third
            // quarter, held in tpSaved. The two are combined and queued before the new third
            // quarter replaces it.
            DSP->AddMul(tpSaved, tpTime + lQuarter, T(0.5), lQuarter);
            Q::Put(OutQueue, tpSaved, lQuarter);
            DSP->Copy(tpSaved, tpTime + 2 * lQuarter, lQuarter);
        }
        else
        {
            Q::Put(OutQueue, tpTime + lQuarter, lM / 2);
        }
    }
    // A call that only feeds succeeds, and its outputs stay queued.
    if (lDstLen <= 0)
        return true;
    return Q::Get(OutQueue, tpDst, lDstLen);
}

bool clClosedInterpolator::Process(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcLen)
{
    return Run(dpDst, lDstLen, dpSrc, lSrcLen);
}

bool clClosedInterpolator::Process(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcLen)
{
    return Run(fpDst, lDstLen, fpSrc, lSrcLen);
}
