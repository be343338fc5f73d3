// FIR state, FIR filtering and windowed-sinc design of clDSPOp.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOp_Pool_kernels.h"
#include "platform/ProcessorLevel.h"

namespace
{

// Exchanges the storage of two blocks (address, size, lock, large pages)
// without allocating, so a load can be prepared aside and put in place by a
// step that cannot fail.
struct clBlockExchange : clAlignedAlloc
{
    // The members are named through the derived struct because access to protected members of the
    // base requires it. All four must move together, since they describe one piece of storage.
    static void Swap(clAlignedAlloc &A, clAlignedAlloc &B) noexcept
    {
        std::swap(A.*(&clBlockExchange::bLocked), B.*(&clBlockExchange::bLocked));
        std::swap(A.*(&clBlockExchange::lSize), B.*(&clBlockExchange::lSize));
        std::swap(A.*(&clBlockExchange::vpPtr), B.*(&clBlockExchange::vpPtr));
        std::swap(A.*(&clBlockExchange::vpLargePages), B.*(&clBlockExchange::vpLargePages));
    }
};

// The byte count of lCount values of T, refused as the blocks refuse it when
// negative or beyond the 32-bit signed range.
template <class T>
int32_t BlockBytes(int32_t lCount)
{
    // The product is formed in 64 bits, so 300000000 doubles show up as 2400000000 bytes and are
    // refused instead of wrapping.
    const int64_t llBytes = int64_t(lCount) * int64_t(sizeof(T));
    if (llBytes < 0 || llBytes > INT32_MAX)
        throw std::runtime_error("clAlignedAlloc::SetSize(): lAllocSize < 0");
    return int32_t(llBytes);
}

// The arrays must not overlap, as the first writes would replace values still to be read. Reversed
// taps line up with a sample window that runs from oldest to newest, which makes a plain dot
// product a convolution.
template <class T>
void ReverseInto(T *tpDst, const T *tpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = tpSrc[lCount - 1 - i];
}

// The ring stores every sample twice, so 2 * uiSize items are cleared. An empty ring only has its
// position reset.
template <class T>
void ClearRing(clItemBuffer<T> &Ring) noexcept
{
    Ring.uiPosition = 0;
    if (Ring.uiSize != 0 && Ring.tpItems != nullptr)
        std::memset(Ring.tpItems, 0, size_t(2 * Ring.uiSize) * sizeof(T));
}

}  // namespace

// ---- State ------------------------------------------------------------------

void clDSPOp::FIRCheckType(clFIRType eType, const char *cpMethod) const
{
    // The coefficient blocks are untyped bytes, so this check is what keeps float taps from being
    // read as doubles and the reverse. With nothing loaded the type is None and both checks throw.
    if (eFIRType != eType)
        throw std::runtime_error(std::string("clDSPOp::") + cpMethod + "(): no " +
                                 (eType == clFIRType::Double ? "double" : "float") +
                                 " filter loaded");
}

// Loads taps and clears the history with a strong guarantee: if an allocation throws, the filter
// loaded before is still complete. Null taps leave a block of unchanged size as it is, while a
// resized block starts at zero.
template <class T>
void clDSPOp::FIRLoad(const T *tpTaps, int32_t lCount, clItemBuffer<T> &Ring, clFIRType eType)
{
    // Everything that may fail happens on blocks of our own first.
    const int32_t lBytes = BlockBytes<T>(lCount);
    clAlignedAlloc *Blocks[3] = {&FIRCoeffBuf, &FIRCoeffRevBuf, &FIRHistBuf};
    clDSPAlloc Fresh[3];
    for (int i = 0; i < 3; i++)
    {
        if (Blocks[i]->GetSize() != lBytes)
        {
            Fresh[i].SetSize(lBytes);
            if (lBytes > 0)
                std::memset(Fresh[i].GetPtr(), 0, size_t(lBytes));
        }
    }
    // Twice the tap count, value-initialised to zero, so the new filter starts from silence.
    std::unique_ptr<T[]> Items(lCount > 0 ? new T[2 * size_t(lCount)]() : nullptr);

    for (int i = 0; i < 3; i++)
    {
        // After the swap, Fresh owns the old storage until the function returns. Taps that point
        // into the old coefficient block therefore stay readable for the memmove below.
        if (Blocks[i]->GetSize() != lBytes)
            clBlockExchange::Swap(*Blocks[i], Fresh[i]);
    }
    T *tpCoeffs = static_cast<T *>(FIRCoeffBuf.GetPtr());
    if (tpTaps != nullptr && lCount > 0)
    {
        // The taps may lie in the old coefficient block: move, then reverse
        // from the block.
        std::memmove(tpCoeffs, tpTaps, size_t(lBytes));
        ReverseInto(static_cast<T *>(FIRCoeffRevBuf.GetPtr()), tpCoeffs, lCount);
    }
    if (lBytes > 0)
        std::memset(FIRHistBuf.GetPtr(), 0, size_t(lBytes));
    // The ring owns its array through a raw pointer. The old one is deleted only now, and
    // release() hands over the new one without a step that can throw.
    delete[] Ring.tpItems;
    Ring.tpItems = Items.release();
    Ring.uiSize = uint64_t(std::max(lCount, 0));
    Ring.uiPosition = 0;
    lFIRLength = lCount;
    lFIRDecPhase = 0;
    eFIRType = eType;
}

void clDSPOp::FIRAllocate(const double *dpTaps, int32_t lCount)
{
    FIRLoad(dpTaps, lCount, FIRRingDouble, clFIRType::Double);
}

void clDSPOp::FIRAllocate(const float *fpTaps, int32_t lCount)
{
    FIRLoad(fpTaps, lCount, FIRRingFloat, clFIRType::Float);
}

// Forgets the signal but keeps the taps, the length and the type, so filtering can start on a new
// stream at once. The work block is freed, not cleared.
void clDSPOp::FIRReset()
{
    lFIRDecPhase = 0;
    FIRHistBuf.Clear();
    FIRWorkBuf.Free();
    ClearRing(FIRRingFloat);
    ClearRing(FIRRingDouble);
}

// Replaces the taps of the loaded filter at its present length and keeps the sample history, so a
// running stream carries on. dpTaps must hold lFIRLength values and may point into the coefficient
// block, which is why memmove is used.
void clDSPOp::FIRSetCoeffs(const double *dpTaps)
{
    FIRCheckType(clFIRType::Double, "FIRSetCoeffs");
    if (lFIRLength <= 0)
        return;
    double *dpCoeffs = static_cast<double *>(FIRCoeffBuf.GetPtr());
    std::memmove(dpCoeffs, dpTaps, size_t(lFIRLength) * sizeof(double));
    ReverseInto(static_cast<double *>(FIRCoeffRevBuf.GetPtr()), dpCoeffs, lFIRLength);
}

void clDSPOp::FIRSetCoeffs(const float *fpTaps)
{
    FIRCheckType(clFIRType::Float, "FIRSetCoeffs");
    if (lFIRLength <= 0)
        return;
    float *fpCoeffs = static_cast<float *>(FIRCoeffBuf.GetPtr());
    std::memmove(fpCoeffs, fpTaps, size_t(lFIRLength) * sizeof(float));
    ReverseInto(static_cast<float *>(FIRCoeffRevBuf.GetPtr()), fpCoeffs, lFIRLength);
}

int32_t clDSPOp::FIRGetLength()
{
    return lFIRLength;
}

// Returns a position counted from 1: an AbsMaxIndex result of 4 comes back as 5. A null vector
// selects the loaded taps and ignores lCount, and the type is then checked only if taps exist.
int32_t clDSPOp::FIRPeakIndex(const double *dpVect, int32_t lCount)
{
    if (dpVect == nullptr)
    {
        if (lFIRLength > 0)
            FIRCheckType(clFIRType::Double, "FIRPeakIndex");
        dpVect = static_cast<const double *>(FIRCoeffBuf.GetPtr());
        lCount = lFIRLength;
    }
    return AbsMaxIndex(dpVect, lCount) + 1;
}

int32_t clDSPOp::FIRPeakIndex(const float *fpVect, int32_t lCount)
{
    if (fpVect == nullptr)
    {
        if (lFIRLength > 0)
            FIRCheckType(clFIRType::Float, "FIRPeakIndex");
        fpVect = static_cast<const float *>(FIRCoeffBuf.GetPtr());
        lCount = lFIRLength;
    }
    return AbsMaxIndex(fpVect, lCount) + 1;
}

// Points at the internal block, with the taps in forward order and in the loaded type. A reload
// with another byte size, or FIRFree, invalidates the pointer.
const void *clDSPOp::FIRGetCoeffs()
{
    return FIRCoeffBuf.GetPtr();
}

// The return value counts taps, not bytes.
int32_t clDSPOp::FIRGetTo(clAlignedAlloc *spDst)
{
    spDst->Copy(FIRCoeffBuf);
    return lFIRLength;
}

// Setting the type to None makes later filter calls throw until a new filter is loaded, instead of
// reading freed blocks.
void clDSPOp::FIRFree()
{
    lFIRLength = 0;
    lFIRDecPhase = 0;
    eFIRType = clFIRType::None;
    FIRCoeffBuf.Free();
    FIRCoeffRevBuf.Free();
    FIRHistBuf.Free();
    FIRWorkBuf.Free();
    FIRRingFloat.Free();
    FIRRingDouble.Free();
}

// ---- Filtering --------------------------------------------------------------

// A run of m inputs that does not pass the ring's end is written to the upper
// copy first: the windows of its m outputs are then one contiguous stretch,
// items[p + 1] to items[p + m + n - 1], and the pool's dot-product kernel
// filters them in one call; the lower copy is brought up to date afterwards.
template <class T>
int32_t clDSPOp::FIRRunRing(T *tpDst, const T *tpSrc, int32_t lCount, clItemBuffer<T> &Ring)
{
    const int32_t lTaps = lFIRLength;
    // A filter loaded with zero taps yields silence. Leaving here also avoids an endless loop, as
    // every run below would have length 0.
    if (lTaps <= 0)
    {
        std::fill(tpDst, tpDst + lCount, T(0));
        return lCount;
    }
    const T *tpRev = static_cast<const T *>(FIRCoeffRevBuf.GetPtr());
    T *tpItems = Ring.tpItems;
    const uint64_t uiTaps = uint64_t(lTaps);
    uint64_t uiPos = Ring.uiPosition;
    int32_t lDone = 0;
    while (lDone < lCount)
    {
        // A run ends at the ring's end at the latest. With 4 taps and position 1, up to 3 inputs
        // go to items 5 to 7; the first window is items 2 to 5 and the last is items 4 to 7.
        const int32_t lRun = int32_t(std::min<uint64_t>(uint64_t(lCount - lDone), uiTaps - uiPos));
        T *tpUpper = tpItems + uiPos + uiTaps;
        // The inputs are in the ring before any output of this run is written, so tpDst may be the
        // same array as tpSrc.
        std::memcpy(tpUpper, tpSrc + lDone, size_t(lRun) * sizeof(T));
        DSP_LEVEL_CALL(FIRRun, tpDst + lDone, tpItems + uiPos + 1, tpRev, lTaps, lRun);
        // This copy must follow the kernel call, because the early windows still read the old
        // samples in the lower half. In the example above, items 2 and 3 are part of the first
        // window.
        std::memcpy(tpItems + uiPos, tpUpper, size_t(lRun) * sizeof(T));
        uiPos += uint64_t(lRun);
        if (uiPos == uiTaps)
            uiPos = 0;
        lDone += lRun;
    }
    Ring.uiPosition = uiPos;
    return lCount;
}

// Writes the sample to both halves and returns a window of uiSize consecutive items, oldest first.
// With 4 taps and position 1 it fills items 1 and 5 and returns items 2 to 5; from position 3 it
// wraps and returns items 0 to 3. The ring must not be empty.
template <class T>
const T *clDSPOp::FIRPush(T tSample, clItemBuffer<T> &Ring)
{
    const uint64_t uiTaps = Ring.uiSize;
    uint64_t uiPos = Ring.uiPosition;
    Ring.tpItems[uiPos] = tSample;
    Ring.tpItems[uiPos + uiTaps] = tSample;
    if (++uiPos == uiTaps)
        uiPos = 0;
    Ring.uiPosition = uiPos;
    return Ring.tpItems + uiPos;
}

// An empty or negative count returns 0 before the type check, so it does not throw even with no
// filter loaded. The history carries over between calls, so a stream may be split into blocks of
// any size.
int32_t clDSPOp::FIRFilter(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    FIRCheckType(clFIRType::Double, "FIRFilter");
    return FIRRunRing(dpDst, dpSrc, lCount, FIRRingDouble);
}

int32_t clDSPOp::FIRFilter(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    FIRCheckType(clFIRType::Float, "FIRFilter");
    return FIRRunRing(fpDst, fpSrc, lCount, FIRRingFloat);
}

// Filters in place by passing the same array as source and target, which FIRRunRing allows.
int32_t clDSPOp::FIRFilter(double *dpVect, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    FIRCheckType(clFIRType::Double, "FIRFilter");
    return FIRRunRing(dpVect, dpVect, lCount, FIRRingDouble);
}

int32_t clDSPOp::FIRFilter(float *fpVect, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    FIRCheckType(clFIRType::Float, "FIRFilter");
    return FIRRunRing(fpVect, fpVect, lCount, FIRRingFloat);
}

// Uses the reversed taps as weights. The clDSPOp:: qualifier calls this class's own version and
// bypasses any virtual override.
double clDSPOp::FIRFilterSample(double dSample)
{
    return clDSPOp::FIRFilterSample(dSample, static_cast<const double *>(FIRCoeffRevBuf.GetPtr()));
}

float clDSPOp::FIRFilterSample(float fSample)
{
    return clDSPOp::FIRFilterSample(fSample, static_cast<const float *>(FIRCoeffRevBuf.GetPtr()));
}

// Shares the ring with FIRFilter, so block and single-sample calls can alternate on one stream.
// dpDst may equal dpSrc, as each input is read before its output is written.
int32_t clDSPOp::FIRFilterSamples(double *dpDst, const double *dpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        dpDst[i] = FIRFilterSample(dpSrc[i]);
    return std::max(lCount, 0);
}

// dpWeights must hold lFIRLength values in reversed order, because element 0 multiplies the oldest
// sample in the window. The sample enters the history whichever weights are used.
double clDSPOp::FIRFilterSample(double dSample, const double *dpWeights)
{
    FIRCheckType(clFIRType::Double, "FIRFilterSample");
    if (lFIRLength <= 0)
        return 0.0;
    const double *dpWindow = FIRPush(dSample, FIRRingDouble);
    double dOut;
    DSP_LEVEL_CALL(FIRRun, &dOut, dpWindow, dpWeights, lFIRLength, 1);
    return dOut;
}

float clDSPOp::FIRFilterSample(float fSample, const float *fpWeights)
{
    FIRCheckType(clFIRType::Float, "FIRFilterSample");
    if (lFIRLength <= 0)
        return 0.0f;
    const float *fpWindow = FIRPush(fSample, FIRRingFloat);
    float fOut;
    DSP_LEVEL_CALL(FIRRun, &fOut, fpWindow, fpWeights, lFIRLength, 1);
    return fOut;
}

// ---- Windowed-sinc design ---------------------------------------------------

// Steps shared by both forms, all in double: the sinc about the centre tap,
// the window, gain 1 at DC and, for a high-pass, the spectral complement.
// Leaves n = lTaps rounded down to odd taps in Taps and returns n.
int32_t clDSPOp::FIRDesignTaps(clDSPAlloc &Taps, double dCutoff, bool bHighPass, int32_t lTaps,
                               bool bKaiser)
{
    if (lTaps <= 0)
        throw std::range_error("clDSPOp::FIRDesign(): lTaps <= 0");
    // A corner at 0 or not finite gives no filter (every tap 0/0).
    if (!(std::isfinite(dCutoff) && dCutoff != 0.0))
        throw std::range_error("clDSPOp::FIRDesign(): cutoff is 0 or not finite");
    // An odd length gives a true centre tap, which the symmetric design and the high-pass step
    // both need: 64 taps become 63 with the centre at 31.
    const int32_t lLength = (lTaps % 2 != 0) ? lTaps : lTaps - 1;
    const int32_t lCentre = (lLength - 1) / 2;
    double *dpTaps = static_cast<double *>(Taps.SetSize(int64_t(lLength) * int64_t(sizeof(double))));
    clDSPAlloc Window;
    double *dpWindow =
        static_cast<double *>(Window.SetSize(int64_t(lLength) * int64_t(sizeof(double))));

    // A cutoff of 1 corresponds to half the sample rate. For 0.5 the tap next to the centre is
    // sin(pi/2) / (pi/2) = 0.637 and the one after it is practically 0. The sign is dropped here,
    // as bHighPass already carries it.
    const double dOmega = 3.141592653589793 * std::fabs(dCutoff);
    for (int32_t i = 0; i < lLength; i++)
    {
        const int32_t k = i - lCentre;
        // The centre would be 0/0, so it takes the limit of sin(x)/x, which is 1.
        if (k == 0)
        {
            dpTaps[i] = 1.0;
            continue;
        }
        const double dX = double(k) * dOmega;
        dpTaps[i] = std::sin(dX) / dX;
    }

    // Lengths are odd at this point, so without bKaiser 1023 is the longest design with the
    // Dolph-Chebyshev window and 1025 the first to use the Kaiser-Bessel window instead.
    if (bKaiser)
        WinKaiserBessel(dpWindow, 7.0, lLength);
    else if (lLength > 1024)
        WinKaiserBessel(dpWindow, 5.0, lLength);
    else
        WinDolphChebyshev(dpWindow, 5.960464477539063e-08, lLength);
    Mul(dpTaps, dpWindow, lLength);

    // Dividing by the sum of the taps makes the gain at DC 1, whatever the window took away.
    Mul(dpTaps, 1.0 / Sum(dpTaps, lLength), lLength);

    // Subtracts the low-pass from a unit impulse at the centre tap. This relies on the
    // normalisation above: the taps summed to 1, so the high-pass sums to 1 - 1 = 0 and blocks DC.
    if (bHighPass)
    {
        Negate(dpTaps, lLength);
        dpTaps[lCentre] += 1.0;
    }
    return lLength;
}

// The sign of dCutoff selects the filter: a negative value gives a high-pass at its magnitude, a
// positive one a low-pass. The result is loaded as the double filter and replaces the current one
// along with its history.
void clDSPOp::FIRDesign(double dCutoff, int32_t lTaps, bool bKaiser)
{
    clDSPAlloc Taps;
    const int32_t lLength = FIRDesignTaps(Taps, dCutoff, dCutoff < 0.0, lTaps, bKaiser);
    const double *dpTaps = static_cast<const double *>(Taps.GetPtr());
    // Trimmed to the taps above the type's epsilon; all of them when none is.
    const int32_t lFirst = FindFirstNonZero(dpTaps, lLength);
    const int32_t lLast = FindLastNonZero(dpTaps, lLength);
    // Trimming shortens the filter and, when leading taps go, its delay: with lFirst = 2 and lLast
    // = 60, 59 taps are loaded starting at index 2. FIRGetLength can therefore be smaller than
    // lTaps.
    if (lFirst >= 0 && lLast >= lFirst)
        FIRAllocate(dpTaps + lFirst, lLast - lFirst + 1);
    else
        FIRAllocate(dpTaps, lLength);
}

// The design runs in double, and the finished taps are rounded to float once, so the errors of the
// single steps do not build up in float.
void clDSPOp::FIRDesign(float fCutoff, int32_t lTaps, bool bKaiser)
{
    clDSPAlloc Taps;
    const int32_t lLength = FIRDesignTaps(Taps, double(fCutoff), fCutoff < 0.0f, lTaps, bKaiser);
    clDSPAlloc TapsFloat;
    float *fpTaps =
        static_cast<float *>(TapsFloat.SetSize(int64_t(lLength) * int64_t(sizeof(float))));
    Convert(fpTaps, static_cast<const double *>(Taps.GetPtr()), lLength);
    // The search runs on the rounded float taps, so the trimmed length can differ from that of the
    // double form for the same cutoff.
    const int32_t lFirst = FindFirstNonZero(fpTaps, lLength);
    const int32_t lLast = FindLastNonZero(fpTaps, lLength);
    if (lFirst >= 0 && lLast >= lFirst)
        FIRAllocate(fpTaps + lFirst, lLast - lFirst + 1);
    else
        FIRAllocate(fpTaps, lLength);
}
