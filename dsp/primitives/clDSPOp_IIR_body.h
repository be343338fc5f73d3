// The direct-form and cascade IIR filters, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace). The FMA levels fuse the
// products into the sums; the cascade sections keep a fixed order of
// evaluation per level, so blocks of any size give the same samples.

#include "dsp/primitives/clDSPOp_IIR_kernels.h"
#include "platform/vector/LevelMulAdd.h"

namespace DSP_LEVEL_NS
{

namespace
{

// sum over k < lTerms of tpA[k] * tpRev[-k], in four partial sums.
template <class T>
inline T DotReversed(const T *__restrict tpA, const T *__restrict tpRev, int32_t lTerms)
{
    // Four independent sums let the multiply-adds overlap instead of each waiting for the one
    // before.
    T tSum0 = T(0), tSum1 = T(0), tSum2 = T(0), tSum3 = T(0);
    int32_t k = 0;
    for (; k + 4 <= lTerms; k += 4)
    {
        tSum0 = MulAdd(tpA[k], tpRev[-k], tSum0);
        tSum1 = MulAdd(tpA[k + 1], tpRev[-k - 1], tSum1);
        tSum2 = MulAdd(tpA[k + 2], tpRev[-k - 2], tSum2);
        tSum3 = MulAdd(tpA[k + 3], tpRev[-k - 3], tSum3);
    }
    // The remaining terms all go to the first sum: with six terms, the loop above takes 0 to 3 and
    // this one takes 4 and 5. Regrouping would change the rounding of the results.
    for (; k < lTerms; k++)
        tSum0 = MulAdd(tpA[k], tpRev[-k], tSum0);
    return (tSum0 + tSum1) + (tSum2 + tSum3);
}

// TS is the sample type and T the type of coefficients, histories and sums. Both histories run
// from oldest to newest. With order 1, numerator 1, 0, denominator 1, -0.5 and cleared histories,
// the input 1, 0, 0 gives 1, 0.5, 0.25.
template <class TS, class T>
void Direct(TS *tpDst, const TS *tpSrc, int32_t lCount, int32_t lOrder,
            const T *__restrict tpNum, const T *__restrict tpDen, T *__restrict tpIn,
            T *__restrict tpOut)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        const T tX = static_cast<T>(tpSrc[i]);
        // Moves upwards from the oldest slot, so each value is read before it is overwritten.
        for (int32_t k = 0; k < lOrder; k++)
            tpIn[k] = tpIn[k + 1];
        tpIn[lOrder] = tX;
        T tAcc = DotReversed(tpNum, tpIn + lOrder, lOrder + 1);
        // Order 0 has no feedback; the guard also avoids forming a pointer in front of tpOut.
        if (lOrder >= 1)
            tAcc = tAcc - DotReversed(tpDen + 1, tpOut + lOrder - 1, lOrder);
        // tpDen[0] multiplies the result, so it has to hold the reciprocal of the leading
        // denominator coefficient. The other entries are subtracted before this scaling and must
        // not be divided by it already.
        const T tY = tAcc * tpDen[0];
        if (lOrder >= 1)
        {
            for (int32_t k = 0; k < lOrder - 1; k++)
                tpOut[k] = tpOut[k + 1];
            // The history keeps the value in T; only the stored sample is rounded to TS, so that
            // rounding never enters the feedback.
            tpOut[lOrder - 1] = tY;
        }
        tpDst[i] = static_cast<TS>(tY);
    }
}

// One section's output from x(n), x(n-1), x(n-2), y(n-1), y(n-2).
// Width 5: feedback f1, f2, no gain.
template <class T>
inline T Section5(T tB0, T tB1, T tB2, T tF1, T tF2, T tX0, T tX1, T tX2, T tY1, T tY2)
{
#if defined(__FMA__)
    // The feedback is added, so f1 and f2 carry the opposite sign to the denominator's a1 and a2.
    // The oldest terms go in first and b0 last; this order differs from the branch without FMA, so
    // levels can differ in the last bits.
    T tSum = tF2 * tY2;
    tSum = MulAdd(tF1, tY1, tSum);
    tSum = MulAdd(tB2, tX2, tSum);
    tSum = MulAdd(tB1, tX1, tSum);
    return MulAdd(tB0, tX0, tSum);
#else
    return (((tF1 * tY1 + tF2 * tY2) + tB2 * tX2) + tB1 * tX1) + tB0 * tX0;
#endif
}

// Width 5 in float without FMA: a four-term dot product, then b0.
inline float Section5Dot(float fB0, float fB1, float fB2, float fF1, float fF2, float fX0,
                         float fX1, float fX2, float fY1, float fY2)
{
#if defined(__FMA__)
    return Section5(fB0, fB1, fB2, fF1, fF2, fX0, fX1, fX2, fY1, fY2);
#else
    // Sums the four history terms in pairs, unlike Section5, so the two may round differently.
    return ((fB1 * fX1 + fB2 * fX2) + (fF1 * fY1 + fF2 * fY2)) + fB0 * fX0;
#endif
}

// Width 6: feedback f1, f2, times the gain 1/a0.
template <class T>
inline T Section6(T tB0, T tB1, T tB2, T tGain, T tF1, T tF2, T tX0, T tX1, T tX2, T tY1,
                  T tY2)
{
#if defined(__FMA__)
    // Two separate chains, joined by the b0 term. The gain scales the feedback as well, so f1 and
    // f2 are not divided by a0: for a0 = 2 and a1 = -1, f1 is 1 and the gain 0.5, which feeds back
    // half of y(n-1).
    const T tU = MulAdd(tF2, tY2, tB2 * tX2);
    const T tW = MulAdd(tF1, tY1, tB1 * tX1);
    return MulAdd(tB0, tX0, tU + tW) * tGain;
#else
    return ((((tF1 * tY1 + tF2 * tY2) + tB2 * tX2) + tB1 * tX1) + tB0 * tX0) * tGain;
#endif
}

// W and bDot5 are resolved at compile time, so the sample loop carries no branch for them. bDot5
// matters only for width 5 and needs TH to be float, since Section5Dot works in float.
template <int32_t W, bool bDot5, class T, class TH>
inline TH SectionOf(const T *tpC, T tX0, T tX1, T tX2, TH tY1, TH tY2)
{
    if constexpr (W == 5)
    {
        if constexpr (bDot5)
            return Section5Dot(tpC[0], tpC[1], tpC[2], tpC[3], tpC[4], tX0, tX1, tX2, tY1, tY2);
        else
            return Section5<TH>(tpC[0], tpC[1], tpC[2], tpC[3], tpC[4], tX0, tX1, tX2, tY1, tY2);
    }
    else
    {
        // Naming TH explicitly widens the coefficients and inputs before they are multiplied, so a
        // double history also means double products.
        return Section6<TH>(tpC[0], tpC[1], tpC[2], tpC[3], tpC[4], tpC[5], tX0, tX1, tX2, tY1,
                            tY2);
    }
}

// One section with its histories in registers for the whole block; leaves
// them as the sample-by-sample loop does. lCount >= 1.
template <int32_t W, bool bDot5, class T, class TH>
void Single(T *tpDst, const T *tpSrc, int32_t lCount, const T *__restrict tpC,
            T *__restrict tpIn, TH *__restrict tpOut)
{
    // Writes through tpDst cannot touch a local copy, so the coefficients need not be read again
    // for each sample.
    T tC[W];
    for (int32_t k = 0; k < W; k++)
        tC[k] = tpC[k];
    // tDropped stands for slot 0 of the input history, which the filter never reads but which must
    // end up as the general loop would leave it.
    T tX1 = tpIn[2], tX2 = tpIn[1], tDropped = tpIn[1];
    TH tY1 = tpOut[1], tY2 = tpOut[0];
    for (int32_t i = 0; i < lCount; i++)
    {
        const T tX0 = tpSrc[i];
        const TH tY = SectionOf<W, bDot5, T, TH>(tC, tX0, tX1, tX2, tY1, tY2);
        // Taken before the shift overwrites it. After the inputs 1, 2, 3, 4 the input history
        // holds 2, 3, 4.
        tDropped = tX2;
        tX2 = tX1;
        tX1 = tX0;
        tY2 = tY1;
        tY1 = tY;
        tpDst[i] = static_cast<T>(tY);
    }
    tpIn[0] = tDropped;
    tpIn[1] = tX2;
    tpIn[2] = tX1;
    tpOut[0] = tY2;
    tpOut[1] = tY1;
}

// T: data, coefficients and input history; TH: output history and sums.
// bDot5: width 5 as Section5Dot.
template <int32_t W, bool bDot5, class T, class TH>
void Cascade(T *tpDst, const T *tpSrc, int32_t lCount, int32_t lSections,
             const T *__restrict tpCoeffs, T *__restrict tpIn, TH *__restrict tpOut)
{
    // Both paths compute through SectionOf, so the shortcut changes speed and not the samples.
    if (lSections == 1)
    {
        Single<W, bDot5>(tpDst, tpSrc, lCount, tpCoeffs, tpIn, tpOut);
        return;
    }
    // Each input is read before its output is stored, so filtering in place works. With no
    // sections the input is passed through.
    for (int32_t i = 0; i < lCount; i++)
    {
        T tV = tpSrc[i];
        const T *tpC = tpCoeffs;
        T *tpX = tpIn;
        TH *tpY = tpOut;
        for (int32_t s = 0; s < lSections; s++)
        {
            const T tX2 = tpX[1];
            const T tX1 = tpX[2];
            tpX[0] = tX2;
            tpX[1] = tX1;
            tpX[2] = tV;
            const TH tY1 = tpY[1];
            const TH tY2 = tpY[0];
            const TH tY = SectionOf<W, bDot5, T, TH>(tpC, tV, tX1, tX2, tY1, tY2);
            tpY[0] = tY1;
            tpY[1] = tY;
            // The next section receives the value rounded to T, while this section's own feedback
            // keeps it in TH.
            tV = static_cast<T>(tY);
            // Each section owns W coefficients, three inputs and two outputs. At width 6 the third
            // section starts at coefficient 12, input 6 and output 4.
            tpC += W;
            tpX += 3;
            tpY += 2;
        }
        tpDst[i] = tV;
    }
}

// Turns the run-time width into a template argument. For a width other than 5 or 6 nothing is
// written, neither output nor histories.
template <bool bDot5, class T, class TH>
void CascadeOf(T *tpDst, const T *tpSrc, int32_t lCount, int32_t lWidth, int32_t lSections,
               const T *tpCoeffs, T *tpIn, TH *tpOut)
{
    if (lWidth == 5)
        Cascade<5, bDot5>(tpDst, tpSrc, lCount, lSections, tpCoeffs, tpIn, tpOut);
    else if (lWidth == 6)
        Cascade<6, bDot5>(tpDst, tpSrc, lCount, lSections, tpCoeffs, tpIn, tpOut);
}

}  // namespace

void IIRDirect(double *dpDst, const double *dpSrc, int32_t lCount, int32_t lOrder,
               const double *dpNum, const double *dpDen, double *dpInHist, double *dpOutHist)
{
    Direct(dpDst, dpSrc, lCount, lOrder, dpNum, dpDen, dpInHist, dpOutHist);
}

void IIRDirect(float *fpDst, const float *fpSrc, int32_t lCount, int32_t lOrder,
               const float *fpNum, const float *fpDen, float *fpInHist, float *fpOutHist)
{
    Direct(fpDst, fpSrc, lCount, lOrder, fpNum, fpDen, fpInHist, fpOutHist);
}

// The sample type is float and the state double, so both template types of Direct differ here.
void IIRDirect(float *fpDst, const float *fpSrc, int32_t lCount, int32_t lOrder,
               const double *dpNum, const double *dpDen, double *dpInHist, double *dpOutHist)
{
    Direct(fpDst, fpSrc, lCount, lOrder, dpNum, dpDen, dpInHist, dpOutHist);
}

void IIRCascade(double *dpDst, const double *dpSrc, int32_t lCount, int32_t lWidth,
                int32_t lSections, const double *dpCoeffs, double *dpInHist, double *dpOutHist)
{
    CascadeOf<false>(dpDst, dpSrc, lCount, lWidth, lSections, dpCoeffs, dpInHist, dpOutHist);
}

// The only form that asks for Section5Dot; it has an effect only at width 5 on levels without FMA.
void IIRCascade(float *fpDst, const float *fpSrc, int32_t lCount, int32_t lWidth,
                int32_t lSections, const float *fpCoeffs, float *fpInHist, float *fpOutHist)
{
    CascadeOf<true>(fpDst, fpSrc, lCount, lWidth, lSections, fpCoeffs, fpInHist, fpOutHist);
}

// Selected by the double output history. It must pass false, because Section5Dot would take the
// history as float and lose the added precision.
void IIRCascade(float *fpDst, const float *fpSrc, int32_t lCount, int32_t lWidth,
                int32_t lSections, const float *fpCoeffs, float *fpInHist, double *dpOutHist)
{
    CascadeOf<false>(fpDst, fpSrc, lCount, lWidth, lSections, fpCoeffs, fpInHist, dpOutHist);
}

}  // namespace DSP_LEVEL_NS
