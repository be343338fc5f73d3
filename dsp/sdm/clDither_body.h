// The clDither quantiser loops, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace). Rounding runs in double on
// integer-valued results, so the loops without feedback vectorise; the
// shapers are one recurrence per sample, whose sums add the first
// integrator's output last (only it depends on the previous sample's error),
// which keeps the loop's critical path short. The stored value is held to the
// rails, the feedback always sees the unheld one.

#include <immintrin.h>
#include <sleef.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dsp/sdm/clDither_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

// Where FMA exists the product and the sum round once, otherwise twice, so the last bits of the
// feedback can differ between levels.
[[gnu::always_inline]] inline double MulAdd(double dA, double dB, double dC)
{
#if defined(__FMA__)
    return std::fma(dA, dB, dC);
#else
    return dA * dB + dC;
#endif
}

// Nearest integer of |dValue| < 2^51, as a double.
template <bool bHalfEven>
[[gnu::always_inline]] inline double RoundInt(double dValue)
{
    // Adding 1.5 * 2^52 moves the value to where doubles are one apart, so the addition itself
    // rounds to nearest even and the subtraction restores the size: 2.5 gives 2, 3.5 gives 4. The
    // factor 1.5 keeps negative values in that same range. Math options that fold the two steps
    // together would remove the rounding.
    if constexpr (bHalfEven)
    {
        constexpr double dMagic = 0x1.8p52;
        return (dValue + dMagic) - dMagic;
    }
    else
    {
        // Works on the magnitude so that ties go away from zero for both signs. 2.5 first rounds
        // to 2, the difference is exactly 0.5 and 1 is added, giving 3; 3.5 already went up to 4,
        // the difference is -0.5 and nothing is added. The sign returns last, so -2.5 gives -3.
        const double dAbs = std::fabs(dValue);
        double dR = (dAbs + 0x1p52) - 0x1p52;  // ties went to even
        dR += (dAbs - dR == 0.5) ? 1.0 : 0.0;
        return std::copysign(dR, dValue);
    }
}

// A shaper sum far beyond any rail (a diverging loop, or NaN) is held at
// +-2^50 so that rounding and conversion stay defined.
[[gnu::always_inline]] inline double Bound(double dValue)
{
    // 2^50 stays inside RoundInt's 2^51 range. The operand order matters: NaN fails the first
    // comparison and so becomes -2^50, while the reversed test would let it through.
    constexpr double dLimit = 0x1p50;
    dValue = dValue > -dLimit ? dValue : -dLimit;
    return dValue < dLimit ? dValue : dLimit;
}

// The source sample in [-1, 1]; NaN becomes 0.
template <class TSrc>
[[gnu::always_inline]] inline double Input(TSrc tValue)
{
    // NaN needs its own test because it fails both range comparisons and would pass through them.
    // Infinities end at +-1.
    double dX = double(tValue);
    dX = dX == dX ? dX : 0.0;
    dX = dX < -1.0 ? -1.0 : dX;
    return dX >= 1.0 ? 1.0 : dX;
}

// Stores sample i in the layout fixed at compile time. The shift is done on the unsigned value, so
// negative samples shift without undefined behaviour and bits pushed past the top drop out; lShift
// must lie in 0..31.
template <clDitherStore eStore>
[[gnu::always_inline]] inline void Put(void *vpDst, int32_t i, int32_t iY, int32_t lShift)
{
    const uint32_t uiY = uint32_t(iY);
    if constexpr (eStore == clDitherStore::Int32)
        static_cast<int32_t *>(vpDst)[i] = iY;
    else if constexpr (eStore == clDitherStore::Int16)
        static_cast<int16_t *>(vpDst)[i] = int16_t(uint16_t(uiY));
    else if constexpr (eStore == clDitherStore::Int32MSB)
        static_cast<int32_t *>(vpDst)[i] = int32_t(uiY << lShift);
    else if constexpr (eStore == clDitherStore::Int16MSB)
        static_cast<int16_t *>(vpDst)[i] = int16_t(uint16_t(uiY << lShift));
    else
    {
        // With y = 0x123456 and lShift = 8 the word is 0x12345600 and the bytes written are 56,
        // 34, 12, lowest first. The index is widened before it is multiplied by 3, so large blocks
        // do not overflow 32 bits.
        const uint32_t uiWord = uiY << lShift;
        uint8_t *ucpOut = static_cast<uint8_t *>(vpDst) + 3 * size_t(i);
        ucpOut[0] = uint8_t(uiWord >> 8);
        ucpOut[1] = uint8_t(uiWord >> 16);
        ucpOut[2] = uint8_t(uiWord >> 24);
    }
}

// Quantises one block, choosing the type once outside the sample loops. The shapers copy their
// state into locals and write it back after the last sample, so the next block continues the same
// recurrence and the compiler need not reload state after each byte store, which could alias it.
template <class TSrc, clDitherStore eStore, bool bHalfEven>
void Run(void *vpDst, const TSrc *tpSrc, int32_t lCount, const clDitherLoop &Loop)
{
    const double dScale = Loop.dScale;
    const double dMin = Loop.dMin;
    const double dMax = Loop.dMax;
    const int32_t lShift = Loop.lShift;
    const double *dpNoise = Loop.dpNoise;
    // The hold comes before the conversion, since converting a double outside the int32_t range is
    // undefined. It works on a copy: with dMax 32767, a dY of 32769 stores 32767 while the
    // caller's error still uses 32769.
    auto Emit = [&](int32_t i, double dY) {
        double dHeld = dY < dMin ? dMin : dY;
        dHeld = dHeld > dMax ? dMax : dHeld;
        Put<eStore>(vpDst, i, int32_t(dHeld), lShift);
    };
    switch (Loop.lType)
    {
        // These four differ only in what dpNoise holds. No Bound is needed, because nothing
        // recirculates and the sum cannot grow from sample to sample.
        case 4:  // RPDF
        case 5:  // TPDF
        case 6:  // shaped
        case 8:  // Gauss1
            for (int32_t i = 0; i < lCount; i++)
                Emit(i, RoundInt<bHalfEven>(Input(tpSrc[i]) * dScale + dpNoise[i]));
            break;
        case 1:  // NS1: first-order error feedback
        {
            double dFeedback = *Loop.dpFeedback;
            for (int32_t i = 0; i < lCount; i++)
            {
                const double dU = Input(tpSrc[i]) * dScale;
                const double dY = RoundInt<bHalfEven>(Bound(MulAdd(0.9, dFeedback, dU) + dpNoise[i]));
                // The error is taken against the clean input, so it contains the noise and the
                // correction as well as the rounding. With no noise and a steady dU of 0.4, the
                // first y is 0 and leaves 0.4; the next sum is 0.4 + 0.36 = 0.76, so y is 1 and
                // leaves -0.6; the third is 0.4 - 0.54 = -0.14, giving 0.
                dFeedback = dU - dY;
                Emit(i, dY);
            }
            *Loop.dpFeedback = dFeedback;
            break;
        }
        case 2:  // NS4: five-tap filter on the errors
        {
            double *dpHistory = Loop.dpHistory;
            double dFeedback = *Loop.dpFeedback;
            double dE1 = dpHistory[15], dE2 = dpHistory[14], dE3 = dpHistory[13];
            double dE4 = dpHistory[12], dE5 = dpHistory[11];
            for (int32_t i = 0; i < lCount; i++)
            {
                const double dU = Input(tpSrc[i]) * dScale;
                const double dY = RoundInt<bHalfEven>(Bound(dU + dFeedback + dpNoise[i]));
                // The four older taps first: only the newest error waits on y.
                const double dOlder = MulAdd(0.0625, dE4, MulAdd(0.125, dE3, MulAdd(0.25, dE2, 0.5 * dE1)));
                // The shift runs oldest first so that no error is overwritten before it moves.
                // dOlder was formed before the shift: the old dE1 gets 0.5 there because it is the
                // second newest error when the next sample uses it.
                dE5 = dE4;
                dE4 = dE3;
                dE3 = dE2;
                dE2 = dE1;
                dE1 = dU - dY;
                // Holds the complete filtered sum for the next sample, with weights 1, 0.5, 0.25,
                // 0.125 and 0.0625 from newest to oldest. It is carried between blocks along with
                // the history.
                dFeedback = dE1 + dOlder;
                Emit(i, dY);
            }
            dpHistory[15] = dE1;
            dpHistory[14] = dE2;
            dpHistory[13] = dE3;
            dpHistory[12] = dE4;
            dpHistory[11] = dE5;
            *Loop.dpFeedback = dFeedback;
            break;
        }
        case 3:  // NS9: nine integrators with two local feedbacks
        {
            double *dpS = Loop.dpState;
            const double *dpC = Loop.dpCoefNS9;
            double s0 = dpS[0], s1 = dpS[1], s2 = dpS[2], s3 = dpS[3], s4 = dpS[4];
            double s5 = dpS[5], s6 = dpS[6], s7 = dpS[7], s8 = dpS[8], s9 = dpS[9];
            double dR1 = Loop.dpHistory[1], dR2 = Loop.dpHistory[2];
            const double c0 = dpC[0], c1 = dpC[1], c2 = dpC[2], c3 = dpC[3], c4 = dpC[4];
            const double c5 = dpC[5], c6 = dpC[6], c7 = dpC[7], c8 = dpC[8];
            for (int32_t i = 0; i < lCount; i++)
            {
                const double dU = Input(tpSrc[i]) * dScale;
                // Each t adds a scaled copy of the stage before it to its own previous output. All
                // of them read only the s values of the previous sample, so an error moves one
                // stage per sample.
                const double t1 = MulAdd(c0, s0, s1);
                const double t2 = MulAdd(c1, s1, s2) + dR1;
                const double t3 = MulAdd(c2, s2, s3);
                const double t4 = MulAdd(c3, s3, s4) + dR2;
                const double t5 = MulAdd(c4, s4, s5);
                const double t6 = MulAdd(c5, s5, s6);
                const double t7 = MulAdd(c6, s6, s7);
                const double t8 = MulAdd(c7, s7, s8);
                const double t9 = MulAdd(c8, s8, s9);
                // t1 last: only it waits on the previous sample's error.
                const double dRest = dU + dpNoise[i] + t2 + t3 + t4 + t5 + t6 + t7 + t8 + t9;
                const double dY = RoundInt<bHalfEven>(Bound(dRest + t1));
                s0 = dU - dY;
                s1 = t1, s2 = t2, s3 = t3, s4 = t4, s5 = t5, s6 = t6, s7 = t7, s8 = t8, s9 = t9;
                // The local feedbacks close loops around stages 2-3 and 4-5. They are taken from
                // this sample's outputs but enter t2 and t4 at the next one, so they belong to the
                // state saved after the block.
                dR1 = -0.5 * t3;
                dR2 = -0.0625 * t5;
                Emit(i, dY);
            }
            dpS[0] = s0, dpS[1] = s1, dpS[2] = s2, dpS[3] = s3, dpS[4] = s4;
            dpS[5] = s5, dpS[6] = s6, dpS[7] = s7, dpS[8] = s8, dpS[9] = s9;
            Loop.dpHistory[1] = dR1;
            Loop.dpHistory[2] = dR2;
            break;
        }
        // The same structure as NS9 with fixed gains. A single error of 1 shows as 1 in t1 at the
        // next sample, first reaches t2 as 0.5 one sample later and t3 as 0.125 after that. The
        // local feedbacks come from t3 and t4 and enter t2 and t3.
        case 7:  // NS5: five integrators with two local feedbacks
        {
            double *dpS = Loop.dpState;
            double s0 = dpS[0], s1 = dpS[1], s2 = dpS[2], s3 = dpS[3], s4 = dpS[4], s5 = dpS[5];
            double dR1 = Loop.dpHistory[1], dR2 = Loop.dpHistory[2];
            for (int32_t i = 0; i < lCount; i++)
            {
                const double dU = Input(tpSrc[i]) * dScale;
                const double t1 = s1 + s0;
                const double t2 = MulAdd(0.5, s1, s2) + dR1;
                const double t3 = MulAdd(0.25, s2, s3) + dR2;
                const double t4 = MulAdd(0.125, s3, s4);
                const double t5 = MulAdd(0.0625, s4, s5);
                const double dRest = dU + dpNoise[i] + t2 + t3 + t4 + t5;
                const double dY = RoundInt<bHalfEven>(Bound(dRest + t1));
                s0 = dU - dY;
                s1 = t1, s2 = t2, s3 = t3, s4 = t4, s5 = t5;
                dR1 = -0.0625 * t3;
                dR2 = -0.125 * t4;
                Emit(i, dY);
            }
            dpS[0] = s0, dpS[1] = s1, dpS[2] = s2, dpS[3] = s3, dpS[4] = s4, dpS[5] = s5;
            Loop.dpHistory[1] = dR1;
            Loop.dpHistory[2] = dR2;
            break;
        }
        case 9:  // LNS15: fourteen integrators
        {
            constexpr int kStages = 14;
            double *dpS = Loop.dpState;
            const double *dpD = Loop.dpCoefLNS15;
            // s[0] is the last error and s[1] to s[14] are the stage outputs, hence one entry more
            // than the gains in d.
            double s[kStages + 1], d[kStages];
            for (int k = 0; k <= kStages; k++)
                s[k] = dpS[k];
            for (int k = 0; k < kStages; k++)
                d[k] = dpD[k];
            for (int32_t i = 0; i < lCount; i++)
            {
                const double dU = Input(tpSrc[i]) * dScale;
                // A separate array keeps the previous outputs intact until every stage has read
                // them; updating s in place would carry an error through several stages within one
                // sample.
                double t[kStages + 1];
                for (int k = 0; k < kStages; k++)
                    t[k + 1] = MulAdd(d[k], s[k], s[k + 1]);
                double dRest = dU + dpNoise[i];
                for (int k = 2; k <= kStages; k++)
                    dRest += t[k];
                const double dY = RoundInt<bHalfEven>(Bound(dRest + t[1]));
                s[0] = dU - dY;
                for (int k = 1; k <= kStages; k++)
                    s[k] = t[k];
                Emit(i, dY);
            }
            for (int k = 0; k <= kStages; k++)
                dpS[k] = s[k];
            break;
        }
        default:  // plain rounding: limited first, so the result is a rail or inside
            for (int32_t i = 0; i < lCount; i++)
            {
                // The source is not clamped to +-1 here; the rails do that. NaN is tested after
                // scaling, which also catches infinity times a zero scale. Limiting before
                // rounding keeps RoundInt in its range: with dMax 32767, a value of 32767.8
                // becomes 32767 and never 32768.
                double dV = double(tpSrc[i]) * dScale;
                dV = dV == dV ? dV : 0.0;
                dV = dV < dMin ? dMin : dV;
                dV = dV > dMax ? dMax : dV;
                Put<eStore>(vpDst, i, int32_t(RoundInt<bHalfEven>(dV)), lShift);
            }
            break;
    }
}

// Turns the run-time store kind into a template argument, so the sample loops hold no branch on
// it. A value outside the enum matches no case and leaves both output and state untouched.
template <class TSrc, bool bHalfEven>
void RunStore(void *vpDst, clDitherStore eStore, const TSrc *tpSrc, int32_t lCount,
              const clDitherLoop &Loop)
{
    switch (eStore)
    {
        case clDitherStore::Int32: Run<TSrc, clDitherStore::Int32, bHalfEven>(vpDst, tpSrc, lCount, Loop); break;
        case clDitherStore::Int16: Run<TSrc, clDitherStore::Int16, bHalfEven>(vpDst, tpSrc, lCount, Loop); break;
        case clDitherStore::Int32MSB: Run<TSrc, clDitherStore::Int32MSB, bHalfEven>(vpDst, tpSrc, lCount, Loop); break;
        case clDitherStore::Int16MSB: Run<TSrc, clDitherStore::Int16MSB, bHalfEven>(vpDst, tpSrc, lCount, Loop); break;
        case clDitherStore::Packed24: Run<TSrc, clDitherStore::Packed24, bHalfEven>(vpDst, tpSrc, lCount, Loop); break;
    }
}

template <class TSrc>
void Quantize(void *vpDst, clDitherStore eStore, const TSrc *tpSrc, int32_t lCount,
              const clDitherLoop &Loop)
{
    if (lCount <= 0)
        return;
    // The tie rule is also fixed once per block, as a template argument.
    if (Loop.bHalfEven)
        RunStore<TSrc, true>(vpDst, eStore, tpSrc, lCount, Loop);
    else
        RunStore<TSrc, false>(vpDst, eStore, tpSrc, lCount, Loop);
}

// g = r1 / 3 * sqrt(-2 ln(e) / e) for one vector of the level.
#if defined(__AVX__)
constexpr int32_t kLogWidth = 4;
// Handles four pairs at a time with unaligned loads and stores. Every e must lie strictly between
// 0 and 1, or the root is not real and finite. For r1 = r2 = 0.5, e is 0.5, the root is about
// 1.665 and g about 0.278; the factor 1/3 sets the deviation.
inline void Candidates(double *dpG, const double *dpR1, const double *dpE)
{
    const __m256d vE = _mm256_loadu_pd(dpE);
#if defined(__AVX2__)
    const __m256d vLog = Sleef_logd4_u10avx2(vE);
#else
    const __m256d vLog = Sleef_logd4_u10avx(vE);
#endif
    const __m256d vRoot = _mm256_sqrt_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(-2.0), vLog), vE));
    _mm256_storeu_pd(dpG, _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(dpR1), _mm256_set1_pd(1.0 / 3.0)), vRoot));
}
#else
constexpr int32_t kLogWidth = 2;
// The same formula for two pairs at a time, with the same demand on e.
inline void Candidates(double *dpG, const double *dpR1, const double *dpE)
{
    const __m128d vE = _mm_loadu_pd(dpE);
    const __m128d vLog = Sleef_logd2_u10sse2(vE);
    const __m128d vRoot = _mm_sqrt_pd(_mm_div_pd(_mm_mul_pd(_mm_set1_pd(-2.0), vLog), vE));
    _mm_storeu_pd(dpG, _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(dpR1), _mm_set1_pd(1.0 / 3.0)), vRoot));
}
#endif

}  // namespace

// Goes through the pairs in blocks of up to 256 on stack buffers: it marks the usable pairs,
// computes all vectors without branches, then replaces the results of the unusable ones. dpPairs
// holds r1 and r2 interleaved, 2 * lPairs values; lPairs of 0 or less writes nothing.
void GaussCandidatesK(double *dpDst, const double *dpPairs, int32_t lPairs)
{
    constexpr int32_t kBlock = 256;  // a multiple of every level's width
    alignas(64) double dR1[kBlock], dE[kBlock], dG[kBlock];
    alignas(64) bool bValid[kBlock];
    for (int32_t p0 = 0; p0 < lPairs; p0 += kBlock)
    {
        const int32_t lRun = std::min(kBlock, lPairs - p0);
        // Rounds up to whole vectors: 5 pairs at width 4 give 8. As kBlock is a multiple of the
        // width, the padded count never passes the end of the buffers.
        const int32_t lPadded = (lRun + kLogWidth - 1) / kLogWidth * kLogWidth;
        const double *dpIn = dpPairs + 2 * p0;
        for (int32_t k = 0; k < lRun; k++)
        {
            dR1[k] = dpIn[2 * k];
            const double dE0 = dR1[k] * dR1[k] + dpIn[2 * k + 1] * dpIn[2 * k + 1];
            // A pair drawn again gets e = 0.5, which keeps the root real.
            bValid[k] = dE0 < 1.0 && dE0 != 0.0;
            dE[k] = bValid[k] ? dE0 : 0.5;
        }
        // Gives the spare lanes of the last vector defined, harmless inputs. Their results stay in
        // dG, since the output loop stops at lRun.
        for (int32_t k = lRun; k < lPadded; k++)
            dR1[k] = 0.0, dE[k] = 0.5;
        for (int32_t k = 0; k < lPadded; k += kLogWidth)
            Candidates(dG + k, dR1 + k, dE + k);
        double *dpOut = dpDst + p0;
        // 2.0 lies outside the +-1 LSB cut of the Gaussian noise, so it cannot be mistaken for a
        // value to keep.
        for (int32_t k = 0; k < lRun; k++)
            dpOut[k] = bValid[k] ? dG[k] : 2.0;
    }
}

// The two overloads give the templates above, which are local to each level's translation unit,
// their callable entry points in the level's namespace.
void QuantizeK(void *vpDst, clDitherStore eStore, const double *dpSrc, int32_t lCount,
               const clDitherLoop &Loop)
{
    Quantize(vpDst, eStore, dpSrc, lCount, Loop);
}

void QuantizeK(void *vpDst, clDitherStore eStore, const float *fpSrc, int32_t lCount,
               const clDitherLoop &Loop)
{
    Quantize(vpDst, eStore, fpSrc, lCount, Loop);
}

}  // namespace DSP_LEVEL_NS
