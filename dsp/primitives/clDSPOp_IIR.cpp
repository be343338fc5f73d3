// IIR state and set-up, delay-line access, and the direct-form and cascade
// filters: the float and double loops per processor level
// (clDSPOp_IIR_body.h), the extended ones here on the x87 unit.

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOp_IIR_kernels.h"
#include "platform/ProcessorLevel.h"

namespace
{

// The output history of a double (float) cascade is kept in the wider type
// of the Ext forms, so either form continues where the other stopped. The
// plain forms narrow it in place for the block and widen it afterwards;
// narrowing runs forwards and widening backwards, so no value is
// overwritten before it is read.
template <class T, class TWide>
T *NarrowHistory(void *vpHist, int32_t lValues)
{
    // In the float and double pairing, value 3 is read from bytes 24 to 31 and written to bytes 12
    // to 15, so a write stays at or behind the read. The copies through memcpy let the same bytes
    // be used as two types. With no values the pointer is not touched and may be null.
    unsigned char *ucpHist = static_cast<unsigned char *>(vpHist);
    for (int32_t i = 0; i < lValues; i++)
    {
        TWide tWide;
        std::memcpy(&tWide, ucpHist + i * sizeof(TWide), sizeof(TWide));
        const T tValue = static_cast<T>(tWide);
        std::memcpy(ucpHist + i * sizeof(T), &tValue, sizeof(T));
    }
    // The result is the same address seen as the narrow type. Until WidenHistory has run, the
    // block must not be read as the wide type.
    return static_cast<T *>(vpHist);
}

// Must be given the same count as the narrowing before it. Going forwards, the 8 bytes written for
// value 0 would destroy the narrow value 1 before it was read.
template <class T, class TWide>
void WidenHistory(void *vpHist, int32_t lValues)
{
    unsigned char *ucpHist = static_cast<unsigned char *>(vpHist);
    for (int32_t i = lValues - 1; i >= 0; i--)
    {
        T tValue;
        std::memcpy(&tValue, ucpHist + i * sizeof(T), sizeof(T));
        const TWide tWide = tValue;
        std::memcpy(ucpHist + i * sizeof(TWide), &tWide, sizeof(TWide));
    }
}

// A block of llBytes: the current one when it already has that size, else
// a new one (null for 0 bytes).
std::unique_ptr<clDSPAlloc> SizedBlock(const std::unique_ptr<clDSPAlloc> &spOld, int64_t llBytes,
                                       bool *bpKeep)
{
    // A negative size means keep. A null result therefore has two meanings, which *bpKeep tells
    // apart: keep the old block, or replace it with none. A kept block also keeps its contents, so
    // the set-ups have to clear the histories themselves.
    const int32_t lOld = spOld ? spOld->GetSize() : 0;
    *bpKeep = llBytes < 0 || llBytes == lOld;
    if (*bpKeep || llBytes == 0)
        return nullptr;
    return std::make_unique<clDSPAlloc>(static_cast<int32_t>(llBytes));
}

// A missing block becomes a null pointer, which the filters and delay-line methods test for.
template <class T>
T *BlockOf(const std::unique_ptr<clDSPAlloc> &spBlock)
{
    return spBlock ? static_cast<T *>(spBlock->GetPtr()) : nullptr;
}

void ClearBlock(const std::unique_ptr<clDSPAlloc> &spBlock)
{
    if (spBlock)
        spBlock->Clear();
}

// The extended direct form: x87 arithmetic, four partial sums a product.
long double DotReversedLD(const long double *ldpA, const long double *ldpRev, int32_t lTerms)
{
    // ldpA is read forwards and ldpRev backwards from the newest value. Six terms put k = 0 to 3
    // into the four sums and k = 4 and 5 into ldSum0. The grouping determines the rounding, so
    // changing it changes the last bits of the output.
    long double ldSum0 = 0.0L, ldSum1 = 0.0L, ldSum2 = 0.0L, ldSum3 = 0.0L;
    int32_t k = 0;
    for (; k + 4 <= lTerms; k += 4)
    {
        ldSum0 += ldpA[k] * ldpRev[-k];
        ldSum1 += ldpA[k + 1] * ldpRev[-k - 1];
        ldSum2 += ldpA[k + 2] * ldpRev[-k - 2];
        ldSum3 += ldpA[k + 3] * ldpRev[-k - 3];
    }
    for (; k < lTerms; k++)
        ldSum0 += ldpA[k] * ldpRev[-k];
    return (ldSum0 + ldSum1) + (ldSum2 + ldSum3);
}

// Both histories run from oldest to newest and are shifted by one place per sample: lOrder + 1
// inputs ending at ldpIn[lOrder], and lOrder outputs ending at ldpOut[lOrder - 1].
void DirectLD(double *dpDst, const double *dpSrc, int32_t lCount, int32_t lOrder,
              const long double *ldpNum, const long double *ldpDen, long double *ldpIn,
              long double *ldpOut)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        // The input is taken before dpDst[i] is written, which is what lets source and destination
        // be the same array.
        const long double ldX = dpSrc[i];
        for (int32_t k = 0; k < lOrder; k++)
            ldpIn[k] = ldpIn[k + 1];
        ldpIn[lOrder] = ldX;
        long double ldAcc = DotReversedLD(ldpNum, ldpIn + lOrder, lOrder + 1);
        // Order 0 has no output history, and its pointer is null then, so both feedback steps are
        // skipped.
        if (lOrder >= 1)
            ldAcc -= DotReversedLD(ldpDen + 1, ldpOut + lOrder - 1, lOrder);
        // The factor applies to the whole sum, feedback included, and the scaled value is what
        // enters the output history.
        const long double ldY = ldAcc * ldpDen[0];
        if (lOrder >= 1)
        {
            for (int32_t k = 0; k < lOrder - 1; k++)
                ldpOut[k] = ldpOut[k + 1];
            // The history keeps the full extended value; only the sample handed out is rounded to
            // double.
            ldpOut[lOrder - 1] = ldY;
        }
        dpDst[i] = static_cast<double>(ldY);
    }
}

// One section's output on the x87 unit: extended sums from the section's
// coefficients (T), inputs and extended output history.
template <int32_t W, class T>
long double SectionLD(const T *tpC, long double ldX0, long double ldX1, long double ldX2,
                      long double ldY1, long double ldY2)
{
    // Sections of 5 hold three input coefficients and two feedback ones; sections of 6 have an
    // output factor in slot 3 and the feedback in slots 4 and 5. Feedback is added, not
    // subtracted, so these coefficients must be stored with their sign already turned.
    const long double ldF1 = tpC[W == 5 ? 3 : 4];
    const long double ldF2 = tpC[W == 5 ? 4 : 5];
    long double ldY = (((ldF1 * ldY1 + ldF2 * ldY2) + static_cast<long double>(tpC[2]) * ldX2) +
                       static_cast<long double>(tpC[1]) * ldX1) +
                      static_cast<long double>(tpC[0]) * ldX0;
    if constexpr (W == 6)
        ldY *= static_cast<long double>(tpC[3]);
    return ldY;
}

// One section with its histories in registers for the whole block; leaves
// them as the sample-by-sample loop does. lCount >= 1.
template <int32_t W, class T>
void SingleLD(T *tpDst, const T *tpSrc, int32_t lCount, const T *tpC, T *tpIn,
              long double *ldpOut)
{
    // The coefficients are copied because tpDst has the same type: after a store to it, the
    // compiler would otherwise have to assume that they might have changed.
    T tC[W];
    for (int32_t k = 0; k < W; k++)
        tC[k] = tpC[k];
    // The outputs need only two past inputs; tDropped exists to refill slot 0 as CascadeLD would.
    // With slots p, q, r and new inputs a, b, the loop ends with tDropped = r, tX2 = a and tX1 =
    // b, so the slots become r, a, b.
    T tX1 = tpIn[2], tX2 = tpIn[1], tDropped = tpIn[1];
    long double ldY1 = ldpOut[1], ldY2 = ldpOut[0];
    for (int32_t i = 0; i < lCount; i++)
    {
        const T tX0 = tpSrc[i];
        const long double ldY = SectionLD<W>(tC, tX0, tX1, tX2, ldY1, ldY2);
        tDropped = tX2;
        tX2 = tX1;
        tX1 = tX0;
        ldY2 = ldY1;
        ldY1 = ldY;
        tpDst[i] = static_cast<T>(ldY);
    }
    tpIn[0] = tDropped;
    tpIn[1] = tX2;
    tpIn[2] = tX1;
    ldpOut[0] = ldY2;
    ldpOut[1] = ldY1;
}

// Cascade with extended sums and output history: T is the data,
// coefficient and input-history type (long double or double).
template <int32_t W, class T>
void CascadeLD(T *tpDst, const T *tpSrc, int32_t lCount, int32_t lSections, const T *tpCoeffs,
               T *tpIn, long double *ldpOut)
{
    // A single section gives the same result either way, but here its state need not go through
    // memory for every sample.
    if (lSections == 1)
    {
        SingleLD<W>(tpDst, tpSrc, lCount, tpCoeffs, tpIn, ldpOut);
        return;
    }
    // Each sample passes through all sections before the next one is read, since a section's
    // output is the next section's input.
    for (int32_t i = 0; i < lCount; i++)
    {
        T tV = tpSrc[i];
        const T *tpC = tpCoeffs;
        T *tpX = tpIn;
        long double *ldpY = ldpOut;
        for (int32_t s = 0; s < lSections; s++)
        {
            // The two past inputs must be read before the shift below moves them. Slot 0 takes no
            // part in the sum.
            const long double ldX2 = tpX[1];
            const long double ldX1 = tpX[2];
            const long double ldX0 = tV;
            tpX[0] = tpX[1];
            tpX[1] = tpX[2];
            tpX[2] = tV;
            const long double ldY1 = ldpY[1];
            const long double ldY2 = ldpY[0];
            const long double ldY = SectionLD<W>(tpC, ldX0, ldX1, ldX2, ldY1, ldY2);
            ldpY[0] = ldY1;
            ldpY[1] = ldY;
            // The next section sees the output rounded to T, while this section's own feedback
            // keeps the extended value.
            tV = static_cast<T>(ldY);
            // Each section owns W coefficients, 3 input slots and 2 output slots, and the three
            // pointers must advance together.
            tpC += W;
            tpX += 3;
            ldpY += 2;
        }
        tpDst[i] = tV;
    }
}

template <class T>
void CascadeLDOf(T *tpDst, const T *tpSrc, int32_t lCount, int32_t lWidth, int32_t lSections,
                 const T *tpCoeffs, T *tpIn, long double *ldpOut)
{
    // Turns the run-time width into the template argument. With any other width nothing is
    // filtered and tpDst stays as it was.
    if (lWidth == 5)
        CascadeLD<5>(tpDst, tpSrc, lCount, lSections, tpCoeffs, tpIn, ldpOut);
    else if (lWidth == 6)
        CascadeLD<6>(tpDst, tpSrc, lCount, lSections, tpCoeffs, tpIn, ldpOut);
}

}  // namespace

// ---- State and set-up --------------------------------------------------------

void clDSPOp::IIRResize(int64_t llCascade, int64_t llDen, int64_t llNum, int64_t llInHist,
                        int64_t llOutHist)
{
    // Replaces the five blocks as one step for both kinds of set-up. The sizes are checked before
    // any block is touched.
    const int64_t llSizes[5] = {llCascade, llDen, llNum, llInHist, llOutHist};
    for (int64_t llSize : llSizes)
    {
        // -1 is "keep"; anything else below 0 or past 2 GiB the block refuses.
        if (llSize < -1 || llSize > std::numeric_limits<int32_t>::max())
            throw std::runtime_error("clAlignedAlloc::SetSize(): lAllocSize < 0");
    }
    std::unique_ptr<clDSPAlloc> *spBlocks[5] = {&IIRCascadeBuf, &IIRDenBuf, &IIRNumBuf,
                                                &IIRInHistBuf, &IIROutHistBuf};
    // All new blocks are allocated before an old one is given up, so a failed allocation leaves
    // the previous filter whole.
    std::unique_ptr<clDSPAlloc> spNew[5];
    bool bKeep[5];
    for (int i = 0; i < 5; i++)
        spNew[i] = SizedBlock(*spBlocks[i], llSizes[i], &bKeep[i]);
    for (int i = 0; i < 5; i++)
    {
        // A size of 0 gets here with an empty spNew[i], which releases the old block.
        if (!bKeep[i])
            *spBlocks[i] = std::move(spNew[i]);
    }
    // Every typed pointer is cleared, including those into kept blocks. The set-up then sets only
    // those of its own form and precision, and the filter methods rely on the others being null to
    // refuse a call that does not match.
    fpIIRCascade = fpIIRInHist = fpIIROutHist = fpIIRDen = fpIIRNum = nullptr;
    dpIIRCascade = dpIIRInHist = dpIIROutHist = dpIIRDen = dpIIRNum = nullptr;
    ldpIIRCascade = ldpIIRInHist = ldpIIROutHist = ldpIIRDen = ldpIIRNum = nullptr;
}

template <class T>
void clDSPOp::IIRSetUpDirect(const T *tpCoeffs, int32_t lOrder)
{
    // One more coefficient than the order, computed in 64 bits so that the largest order cannot
    // overflow.
    const int64_t llValues = static_cast<int64_t>(lOrder) + 1;
    const int64_t llBytes = llValues * static_cast<int64_t>(sizeof(T));
    if (llValues < 1)
        throw std::runtime_error("clAlignedAlloc::SetSize(): lAllocSize < 0");
    // The cascade block is kept, though no pointer leads to it any more. For doubles of order 2
    // the numerator, denominator and input history take 24 bytes each and the output history 16;
    // order 0 gives an output history of 0 bytes, so a null pointer.
    IIRResize(-1, llBytes, llBytes, llBytes, llBytes - static_cast<int64_t>(sizeof(T)));
    lIIROrder = lOrder;
    // Zero sections marks the direct form, and the delay-line methods choose their layout by it.
    lIIRSections = 0;
    T *tpNum = BlockOf<T>(IIRNumBuf);
    T *tpDen = BlockOf<T>(IIRDenBuf);
    T *tpInHist = BlockOf<T>(IIRInHistBuf);
    T *tpOutHist = BlockOf<T>(IIROutHistBuf);
    if constexpr (std::is_same_v<T, float>)
    {
        fpIIRNum = tpNum, fpIIRDen = tpDen, fpIIRInHist = tpInHist, fpIIROutHist = tpOutHist;
    }
    else if constexpr (std::is_same_v<T, double>)
    {
        dpIIRNum = tpNum, dpIIRDen = tpDen, dpIIRInHist = tpInHist, dpIIROutHist = tpOutHist;
    }
    else
    {
        ldpIIRNum = tpNum, ldpIIRDen = tpDen, ldpIIRInHist = tpInHist, ldpIIROutHist = tpOutHist;
    }
    // tpCoeffs holds all numerator values first and then all denominator values. For order 2 these
    // are indices 0 to 2 and 3 to 5.
    Copy(tpNum, tpCoeffs, lOrder + 1);
    Copy(tpDen, tpCoeffs + lOrder + 1, lOrder + 1);
    // Needed even after a resize, because a block of unchanged size still holds the state of the
    // previous filter.
    ClearBlock(IIRInHistBuf);
    ClearBlock(IIROutHistBuf);
}

template <class T, class TOut>
void clDSPOp::IIRSetUpCascade(const T *tpCoeffs, int32_t lSectionLength, int32_t lSections)
{
    const int64_t llSections = lSections;
    // Each argument is checked by itself because two negative ones would give a plausible product:
    // -5 * -2 is 10.
    if (lSectionLength < 0 || lSections < 0)
        throw std::runtime_error("clAlignedAlloc::SetSize(): lAllocSize < 0");
    const int64_t llValues = static_cast<int64_t>(lSectionLength) * llSections;
    // Four double sections of 5 take 160 bytes of coefficients, 96 of input history and room for 8
    // outputs of the wider type TOut.
    IIRResize(llValues * static_cast<int64_t>(sizeof(T)), -1, -1,
              3 * llSections * static_cast<int64_t>(sizeof(T)),
              2 * llSections * static_cast<int64_t>(sizeof(TOut)));
    // In a cascade this field holds the coefficients per section, not an order, and the filters
    // pass it on as the width.
    lIIROrder = lSectionLength;
    lIIRSections = lSections;
    T *tpCascade = BlockOf<T>(IIRCascadeBuf);
    T *tpInHist = BlockOf<T>(IIRInHistBuf);
    void *vpOutHist = IIROutHistBuf ? IIROutHistBuf->GetPtr() : nullptr;
    // The output history goes to the pointer of the wider type: double for a float filter,
    // extended for a double one. The narrow output pointer stays null.
    if constexpr (std::is_same_v<T, float>)
    {
        fpIIRCascade = tpCascade, fpIIRInHist = tpInHist;
        dpIIROutHist = static_cast<double *>(vpOutHist);
    }
    else if constexpr (std::is_same_v<T, double>)
    {
        dpIIRCascade = tpCascade, dpIIRInHist = tpInHist;
        ldpIIROutHist = static_cast<long double *>(vpOutHist);
    }
    else
    {
        ldpIIRCascade = tpCascade, ldpIIRInHist = tpInHist;
        ldpIIROutHist = static_cast<long double *>(vpOutHist);
    }
    Copy(tpCascade, tpCoeffs, static_cast<int32_t>(llValues));
    ClearBlock(IIRInHistBuf);
    ClearBlock(IIROutHistBuf);
    // Only sections of 6 are converted to the form the loops use, a reciprocal in slot 3 and
    // turned signs in slots 4 and 5. Values 2, -1, 0.5 there become 0.5, 1, -0.5. Sections of 5
    // are stored as given, so their feedback signs must already be turned by the caller.
    if (lSectionLength == 6)
    {
        for (int32_t s = 0; s < lSections; s++)
        {
            T *tpSection = tpCascade + 6 * s;
            tpSection[3] = T(1) / tpSection[3];
            tpSection[4] = -tpSection[4];
            tpSection[5] = -tpSection[5];
        }
    }
}

void clDSPOp::IIRInitializeDirect(const long double *ldpCoeffs, int32_t lOrder)
{
    IIRSetUpDirect(ldpCoeffs, lOrder);
}

void clDSPOp::IIRInitializeDirect(const double *dpCoeffs, int32_t lOrder)
{
    IIRSetUpDirect(dpCoeffs, lOrder);
}

void clDSPOp::IIRInitializeDirect(const float *fpCoeffs, int32_t lOrder)
{
    IIRSetUpDirect(fpCoeffs, lOrder);
}

void clDSPOp::IIRInitializeCascade(const long double *ldpCoeffs, int32_t lSectionLength,
                                   int32_t lSections)
{
    IIRSetUpCascade<long double, long double>(ldpCoeffs, lSectionLength, lSections);
}

void clDSPOp::IIRInitializeCascade(const double *dpCoeffs, int32_t lSectionLength,
                                   int32_t lSections)
{
    IIRSetUpCascade<double, long double>(dpCoeffs, lSectionLength, lSections);
}

void clDSPOp::IIRInitializeCascade(const float *fpCoeffs, int32_t lSectionLength,
                                   int32_t lSections)
{
    IIRSetUpCascade<float, double>(fpCoeffs, lSectionLength, lSections);
}

template <class T>
void clDSPOp::IIRCascadeOut(std::vector<T> &vCoeffs, const T *tpCascade,
                            int32_t *lpSectionLength, int32_t *lpSections)
{
    // A null pointer means that the filter is not a cascade of this precision. The caller then
    // gets an empty vector and 0 sections, although the section length still reports lIIROrder.
    const int32_t lSections = tpCascade ? lIIRSections : 0;
    const size_t uiValues = static_cast<size_t>(lIIROrder > 0 ? lIIROrder : 0) *
                            static_cast<size_t>(lSections > 0 ? lSections : 0);
    vCoeffs.resize(uiValues);
    for (size_t i = 0; i < uiValues; i++)
        vCoeffs[i] = tpCascade[i];
    if (lIIROrder == 6)
    {
        // Undoes the conversion made at set-up, so the result can be passed to
        // IIRInitializeCascade again. The reciprocal has been rounded twice by then and may differ
        // from the original value in the last bit.
        for (size_t i = 0; i < uiValues; i += 6)
        {
            vCoeffs[i + 3] = T(1) / vCoeffs[i + 3];
            vCoeffs[i + 4] = -vCoeffs[i + 4];
            vCoeffs[i + 5] = -vCoeffs[i + 5];
        }
    }
    *lpSectionLength = lIIROrder;
    *lpSections = lSections;
}

void clDSPOp::IIRGetCascade(std::vector<long double> &vCoeffs, int32_t *lpSectionLength,
                            int32_t *lpSections)
{
    IIRCascadeOut(vCoeffs, ldpIIRCascade, lpSectionLength, lpSections);
}

void clDSPOp::IIRGetCascade(std::vector<double> &vCoeffs, int32_t *lpSectionLength,
                            int32_t *lpSections)
{
    IIRCascadeOut(vCoeffs, dpIIRCascade, lpSectionLength, lpSections);
}

void clDSPOp::IIRGetCascade(std::vector<float> &vCoeffs, int32_t *lpSectionLength,
                            int32_t *lpSections)
{
    IIRCascadeOut(vCoeffs, fpIIRCascade, lpSectionLength, lpSections);
}

namespace
{

template <class T>
void GetDelayLine(T *tpDst, const T *tpInHist, int32_t lOrder, int32_t lSections)
{
    // Without a history of this precision tpDst is left unwritten.
    if (!tpInHist)
        return;
    // The direct form hands out lOrder inputs, oldest first. Slot 0 is left out because the next
    // sample shifts it away before it is used.
    if (lSections <= 0)
    {
        for (int32_t k = 0; k < lOrder; k++)
            tpDst[k] = tpInHist[k + 1];
        return;
    }
    // A cascade hands out two inputs per section, the older one first, so tpDst needs room for 2 *
    // lSections values. Section 1 reads slots 4 and 5 into places 2 and 3.
    for (int32_t s = 0; s < lSections; s++)
    {
        tpDst[2 * s] = tpInHist[3 * s + 1];
        tpDst[2 * s + 1] = tpInHist[3 * s + 2];
    }
}

// Takes the layout GetDelayLine produces and zeroes the slot that it leaves out. Only past inputs
// are set; the output history keeps its values, so this alone does not restore a complete filter
// state.
template <class T>
void SetDelayLine(T *tpInHist, const T *tpSrc, int32_t lOrder, int32_t lSections)
{
    if (!tpInHist)
        return;
    if (lSections <= 0)
    {
        tpInHist[0] = T(0);
        for (int32_t k = 0; k < lOrder; k++)
            tpInHist[k + 1] = tpSrc[k];
        return;
    }
    for (int32_t s = 0; s < lSections; s++)
    {
        tpInHist[3 * s] = T(0);
        tpInHist[3 * s + 1] = tpSrc[2 * s];
        tpInHist[3 * s + 2] = tpSrc[2 * s + 1];
    }
}

}  // namespace

// The overload has to match the precision of the last set-up, as the histories of the other
// precisions are null.
void clDSPOp::IIRGetDelayLine(long double *ldpDst)
{
    GetDelayLine(ldpDst, ldpIIRInHist, lIIROrder, lIIRSections);
}

void clDSPOp::IIRGetDelayLine(double *dpDst)
{
    GetDelayLine(dpDst, dpIIRInHist, lIIROrder, lIIRSections);
}

void clDSPOp::IIRGetDelayLine(float *fpDst)
{
    GetDelayLine(fpDst, fpIIRInHist, lIIROrder, lIIRSections);
}

void clDSPOp::IIRSetDelayLine(const long double *ldpSrc)
{
    SetDelayLine(ldpIIRInHist, ldpSrc, lIIROrder, lIIRSections);
}

void clDSPOp::IIRSetDelayLine(const double *dpSrc)
{
    SetDelayLine(dpIIRInHist, dpSrc, lIIROrder, lIIRSections);
}

void clDSPOp::IIRSetDelayLine(const float *fpSrc)
{
    SetDelayLine(fpIIRInHist, fpSrc, lIIROrder, lIIRSections);
}

// Clears both histories but keeps the coefficients and pointers, so filtering can go on at once
// from silence.
void clDSPOp::IIRReset()
{
    ClearBlock(IIRInHistBuf);
    ClearBlock(IIROutHistBuf);
}

// Nulls the pointers along with releasing their blocks. Filter calls after this find no filter and
// return without touching their output.
void clDSPOp::IIRFree()
{
    lIIROrder = 0;
    lIIRSections = 0;
    fpIIRCascade = fpIIRInHist = fpIIROutHist = fpIIRDen = fpIIRNum = nullptr;
    dpIIRCascade = dpIIRInHist = dpIIROutHist = dpIIRDen = dpIIRNum = nullptr;
    ldpIIRCascade = ldpIIRInHist = ldpIIROutHist = ldpIIRDen = ldpIIRNum = nullptr;
    IIRCascadeBuf.reset();
    IIRDenBuf.reset();
    IIRNumBuf.reset();
    IIRInHistBuf.reset();
    IIROutHistBuf.reset();
}

// ---- Direct-form filtering ---------------------------------------------------
// The numerator pointer of a precision is set only by a direct-form set-up of
// that precision, so it alone tells whether the filter may run.

void clDSPOp::IIRFilter(double *dpDst, const double *dpSrc, int32_t lCount)
{
    // Without a matching direct-form filter the destination is left as it is, neither copied nor
    // cleared.
    if (lCount <= 0 || !dpIIRNum)
        return;
    DSP_LEVEL_CALL(IIRDirect, dpDst, dpSrc, lCount, lIIROrder, dpIIRNum, dpIIRDen, dpIIRInHist,
                   dpIIROutHist);
}

void clDSPOp::IIRFilter(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0 || !fpIIRNum)
        return;
    DSP_LEVEL_CALL(IIRDirect, fpDst, fpSrc, lCount, lIIROrder, fpIIRNum, fpIIRDen, fpIIRInHist,
                   fpIIROutHist);
}

void clDSPOp::IIRFilter(double *dpVect, int32_t lCount)
{
    IIRFilter(dpVect, dpVect, lCount);
}

void clDSPOp::IIRFilter(float *fpVect, int32_t lCount)
{
    IIRFilter(fpVect, fpVect, lCount);
}

// A block of one sample over the same histories, so single samples and blocks can be mixed within
// one signal. Without a matching filter it returns 0.
double clDSPOp::IIRFilter(double dSample)
{
    double dOut = 0.0;
    if (dpIIRNum)
        DSP_LEVEL_CALL(IIRDirect, &dOut, &dSample, 1, lIIROrder, dpIIRNum, dpIIRDen, dpIIRInHist,
                       dpIIROutHist);
    return dOut;
}

float clDSPOp::IIRFilter(float fSample)
{
    float fOut = 0.0f;
    if (fpIIRNum)
        DSP_LEVEL_CALL(IIRDirect, &fOut, &fSample, 1, lIIROrder, fpIIRNum, fpIIRDen, fpIIRInHist,
                       fpIIROutHist);
    return fOut;
}

// Double samples run here on a filter set up with long double coefficients; after a double set-up
// ldpIIRNum is null and the call does nothing.
void clDSPOp::IIRFilterExt(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0 || !ldpIIRNum)
        return;
    DirectLD(dpDst, dpSrc, lCount, lIIROrder, ldpIIRNum, ldpIIRDen, ldpIIRInHist, ldpIIROutHist);
}

// Float samples on a filter set up in double. It shares coefficients and histories with the double
// IIRFilter, so the two continue each other's signal.
void clDSPOp::IIRFilterExt(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0 || !dpIIRNum)
        return;
    DSP_LEVEL_CALL(IIRDirect, fpDst, fpSrc, lCount, lIIROrder, dpIIRNum, dpIIRDen, dpIIRInHist,
                   dpIIROutHist);
}

// Filtering in place is possible because DirectLD reads each input before it stores the output of
// the same index.
void clDSPOp::IIRFilterExt(double *dpVect, int32_t lCount)
{
    IIRFilterExt(dpVect, dpVect, lCount);
}

void clDSPOp::IIRFilterExt(float *fpVect, int32_t lCount)
{
    IIRFilterExt(fpVect, fpVect, lCount);
}

double clDSPOp::IIRFilterExt(double dSample)
{
    double dOut = 0.0;
    if (ldpIIRNum)
        DirectLD(&dOut, &dSample, 1, lIIROrder, ldpIIRNum, ldpIIRDen, ldpIIRInHist, ldpIIROutHist);
    return dOut;
}

float clDSPOp::IIRFilterExt(float fSample)
{
    float fOut = 0.0f;
    if (dpIIRNum)
        DSP_LEVEL_CALL(IIRDirect, &fOut, &fSample, 1, lIIROrder, dpIIRNum, dpIIRDen, dpIIRInHist,
                       dpIIROutHist);
    return fOut;
}

// ---- Cascade filtering -------------------------------------------------------
// The cascade pointer of a precision is set only by a cascade set-up of that
// precision.

void clDSPOp::IIRFilterBiquad(long double *ldpDst, const long double *ldpSrc, int32_t lCount)
{
    // There is no wider type for this precision, so the history is used as it is, without
    // narrowing.
    if (lCount <= 0 || !ldpIIRCascade)
        return;
    CascadeLDOf(ldpDst, ldpSrc, lCount, lIIROrder, lIIRSections, ldpIIRCascade, ldpIIRInHist,
                ldpIIROutHist);
}

void clDSPOp::IIRFilterBiquad(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0 || !dpIIRCascade)
        return;
    // The wide history is narrowed for the block and widened again right after it, so that between
    // calls it is in the wide type the Ext form expects. Extra precision left by an Ext block is
    // rounded away here. Both calls must use the same count, two outputs per section.
    double *dpOutHist = NarrowHistory<double, long double>(ldpIIROutHist, 2 * lIIRSections);
    DSP_LEVEL_CALL(IIRCascade, dpDst, dpSrc, lCount, lIIROrder, lIIRSections, dpIIRCascade,
                   dpIIRInHist, dpOutHist);
    WidenHistory<double, long double>(ldpIIROutHist, 2 * lIIRSections);
}

void clDSPOp::IIRFilterBiquad(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0 || !fpIIRCascade)
        return;
    // The same exchange one precision lower, with a double history narrowed to float.
    float *fpOutHist = NarrowHistory<float, double>(dpIIROutHist, 2 * lIIRSections);
    DSP_LEVEL_CALL(IIRCascade, fpDst, fpSrc, lCount, lIIROrder, lIIRSections, fpIIRCascade,
                   fpIIRInHist, fpOutHist);
    WidenHistory<float, double>(dpIIROutHist, 2 * lIIRSections);
}

void clDSPOp::IIRFilterBiquad(long double *ldpVect, int32_t lCount)
{
    IIRFilterBiquad(ldpVect, ldpVect, lCount);
}

void clDSPOp::IIRFilterBiquad(double *dpVect, int32_t lCount)
{
    IIRFilterBiquad(dpVect, dpVect, lCount);
}

void clDSPOp::IIRFilterBiquad(float *fpVect, int32_t lCount)
{
    IIRFilterBiquad(fpVect, fpVect, lCount);
}

// Unlike the direct Ext form, this runs on a cascade set up in the data's own precision. The gain
// lies in the extended sums and in the output history, which is used in place without narrowing.
void clDSPOp::IIRFilterBiquadExt(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0 || !dpIIRCascade)
        return;
    CascadeLDOf(dpDst, dpSrc, lCount, lIIROrder, lIIRSections, dpIIRCascade, dpIIRInHist,
                ldpIIROutHist);
}

void clDSPOp::IIRFilterBiquadExt(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0 || !fpIIRCascade)
        return;
    // The double history is passed directly, where the plain form passes a float one, so the
    // feedback keeps its precision from block to block.
    DSP_LEVEL_CALL(IIRCascade, fpDst, fpSrc, lCount, lIIROrder, lIIRSections, fpIIRCascade,
                   fpIIRInHist, dpIIROutHist);
}

void clDSPOp::IIRFilterBiquadExt(double *dpVect, int32_t lCount)
{
    IIRFilterBiquadExt(dpVect, dpVect, lCount);
}

void clDSPOp::IIRFilterBiquadExt(float *fpVect, int32_t lCount)
{
    IIRFilterBiquadExt(fpVect, fpVect, lCount);
}
