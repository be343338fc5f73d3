// The clDeltaSigmaModulator loop steps and block loops, compiled once per
// processor level (DSP_LEVEL_NS names the level's namespace). Each block
// loop works on local copies of its banks, generator and window so that the
// byte stores cannot force the loop state through memory. In the sum of the
// new integrator states the first integrator, the only one fed by the last
// sample's decision, is added last, which keeps the loop's critical path to
// three additions and the decision.

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/sdm/clDeltaSigmaModulator_kernels.h"
#include "dsp/sdm/clDeltaSigmaModulator_step.h"

namespace DSP_LEVEL_NS
{

namespace
{

using namespace sdm_step;

// The window and packer of one block, held in locals, for codes of Bits
// bits (kind 8: 2, else 1).
template <uint32_t Bits>
struct Window
{
    static constexpr uint32_t uiBits = Bits;
    clBitBucket::clCursor Bucket;
    uint32_t uiLower, uiUpper, uiHoldOff;
    uint8_t ucRegister;
    int32_t iBitsLeft;
    uint8_t *ucpOut;
    int32_t lWritten;
    bool bNoReset;

    explicit Window(const clSDMRun &R)
        : Bucket(R.spBucket->GetCursor()), uiLower(R.uiLower), uiUpper(R.uiUpper), uiHoldOff(R.uiHoldOff),
          ucRegister(R.ucRegister), iBitsLeft(R.iBitsLeft), ucpOut(R.ucpOut),
          lWritten(R.lWritten), bNoReset(R.bNoReset)
    {
    }

    void Store(clSDMRun &R) const
    {
        R.spBucket->Keep(Bucket);
        R.uiHoldOff = uiHoldOff;
        R.ucRegister = ucRegister;
        R.iBitsLeft = iBitsLeft;
        R.lWritten = lWritten;
    }

    // Window steps 1 to 3.
    [[gnu::always_inline]] void Place(uint32_t uiCode) { Bucket.Place<Bits>(uiCode); }

    // The code placed and emitted; false when the count left the bounds.
    [[gnu::always_inline]] bool Emit(uint32_t uiCode)
    {
        Place(uiCode);
        ucRegister = uint8_t(ucRegister | Bucket.ucOldest);
        if (uiHoldOff > 0)
            uiHoldOff--;
        else if ((Bucket.uiOnes < uiLower || Bucket.uiOnes > uiUpper) && !bNoReset)
            return false;
        if (iBitsLeft == int32_t(uiBits))
        {
            ucpOut[lWritten++] = ucRegister;
            iBitsLeft = 8;
        }
        else
            iBitsLeft -= int32_t(uiBits);
        return true;
    }
};

template <uint32_t K>
int32_t SingleLoop(clSDMRun &R, const double *dpIn, int32_t lCount)
{
    Window<K == 8 ? 2 : 1> W(R);
    LoopBank Banks[2] = {R.spBanks[0], R.spBanks[1]};
    const clSDMLoopParams P0 = R.spParams[0];
    const clSDMLoopParams P1 = R.spParams[1];
    clFastPRNG2::clState Random = R.spRandom1->GetState();
    uint32_t uiPhase = *R.upToggle1;
    const bool bHalfEven = R.bHalfEven;
    int32_t i = 0;
    for (; i < lCount; i++)
    {
        W.ucRegister = uint8_t(W.ucRegister << W.uiBits);
        double dLevel;
        uint32_t uiCode;
        if (Kind<K>::TwoPhase && uiPhase)
            uiCode = KindStep<K>(Banks[1], P1, Random, dpIn[i], bHalfEven, dLevel);
        else
            uiCode = KindStep<K>(Banks[0], P0, Random, dpIn[i], bHalfEven, dLevel);
        if constexpr (Kind<K>::TwoPhase)
            uiPhase ^= 1;
        if (!W.Emit(uiCode))
            break;
    }
    R.spBanks[0] = Banks[0];
    R.spBanks[1] = Banks[1];
    *R.upToggle1 = uiPhase;
    R.spRandom1->SetState(Random);
    W.Store(R);
    return i;
}

// The first stage's loop in locals: banks 0 and 1 (two phases for kind 12).
template <uint32_t K>
struct PreState
{
    LoopBank B0, B1;
    clSDMLoopParams P0, P1;
    clFastPRNG2::clState Random;
    uint32_t uiPhase;

    explicit PreState(const clSDMRun &R)
        : B0(R.spBanks[0]), B1(R.spBanks[1]), P0(R.spParams[0]), P1(R.spParams[1]),
          Random(R.spRandom1->GetState()),
          uiPhase(*R.upToggle1)
    {
    }

    // 2 * the output level of the step on dX.
    [[gnu::always_inline]] double Step(double dX)
    {
        double dLevel;
        if (Kind<K>::TwoPhase && uiPhase)
            KindStep<K>(B1, P1, Random, dX, false, dLevel);
        else
            KindStep<K>(B0, P0, Random, dX, false, dLevel);
        if constexpr (Kind<K>::TwoPhase)
            uiPhase ^= 1;
        return 2.0 * dLevel;
    }

    void Store(clSDMRun &R) const
    {
        R.spBanks[0] = B0;
        if constexpr (Kind<K>::TwoPhase)
            R.spBanks[1] = B1;
        *R.upToggle1 = uiPhase;
        R.spRandom1->SetState(Random);
    }
};

// The second stage's loop in locals: bank 1, or 2 and 3 for kind 12.
template <uint32_t K>
struct CorrState
{
    static constexpr int32_t lFirst = Kind<K>::TwoPhase ? 2 : 1;
    static constexpr int32_t lSecond = Kind<K>::TwoPhase ? 3 : 1;
    LoopBank B0, B1;
    clSDMLoopParams P0, P1;
    clFastPRNG2::clState Random;
    uint32_t uiPhase;

    explicit CorrState(const clSDMRun &R)
        : B0(R.spBanks[lFirst]), B1(R.spBanks[lSecond]), P0(R.spParams[lFirst]), P1(R.spParams[lSecond]),
          Random(R.spRandom2->GetState()), uiPhase(*R.upToggle2)
    {
    }

    // The code of the step on u.
    [[gnu::always_inline]] uint32_t Step(double dU)
    {
        double dLevel;
        uint32_t uiCode;
        if (Kind<K>::TwoPhase && uiPhase)
            uiCode = KindStep<K>(B1, P1, Random, dU, false, dLevel);
        else
            uiCode = KindStep<K>(B0, P0, Random, dU, false, dLevel);
        if constexpr (Kind<K>::TwoPhase)
            uiPhase ^= 1;
        return uiCode;
    }

    void Store(clSDMRun &R) const
    {
        R.spBanks[lFirst] = B0;
        if constexpr (Kind<K>::TwoPhase)
            R.spBanks[3] = B1;
        *R.upToggle2 = uiPhase;
        R.spRandom2->SetState(Random);
    }
};

template <uint32_t K>
void PreLoop(clSDMRun &R, double *dpE, const double *dpX, int32_t lCount)
{
    PreState<K> A(R);
    for (int32_t i = 0; i < lCount; i++)
        dpE[i] = A.Step(dpX[i]);
    A.Store(R);
}

template <uint32_t K, bool Prime>
int32_t CorrLoop(clSDMRun &R, const double *dpU, int32_t lCount)
{
    Window<1> W(R);
    CorrState<K> B(R);
    int32_t i = 0;
    for (; i < lCount; i++)
    {
        if constexpr (!Prime)
            W.ucRegister = uint8_t(W.ucRegister << W.uiBits);
        const uint32_t uiCode = B.Step(dpU[i]);
        if constexpr (Prime)
            W.Place(uiCode);
        else if (!W.Emit(uiCode))
            break;
    }
    B.Store(R);
    W.Store(R);
    return i;
}

// A bank of the first stage's loop and one of the second stage's, of a kind
// with the sign decision, side by side in the two lanes of a vector (lane 0
// the first stage, lane 1 the second): each lane takes the operations of
// Step in the same order, so its values are those of Step.
template <uint32_t K>
struct PairState
{
    static constexpr int N = Kind<K>::N;
    // The states as named values, none an array, so that they stay in
    // registers.
    __m128d s0, s1, s2, s3, s4, s5, s6, s7, r0, r1, r2, y;
    __m128d vG0[8], vG1[8], vRes[3], vScale, vDither;

    static __m128d Pair(double dA, double dB) { return _mm_set_pd(dB, dA); }

    PairState(const LoopBank &A, const clSDMLoopParams &PA, const LoopBank &B, const clSDMLoopParams &PB)
        : s0(Pair(A.s[0], B.s[0])), s1(Pair(A.s[1], B.s[1])), s2(Pair(A.s[2], B.s[2])), s3(Pair(A.s[3], B.s[3])),
          s4(Pair(A.s[4], B.s[4])), s5(Pair(A.s[5], B.s[5])), s6(Pair(A.s[6], B.s[6])), s7(Pair(A.s[7], B.s[7])),
          r0(Pair(A.r[0], B.r[0])), r1(Pair(A.r[1], B.r[1])), r2(Pair(A.r[2], B.r[2])), y(Pair(A.y, B.y))
    {
        for (int j = 0; j < 8; j++)
        {
            vG0[j] = Pair(PA.dGain[0][j], PB.dGain[0][j]);
            vG1[j] = Pair(PA.dGain[1][j], PB.dGain[1][j]);
        }
        for (int j = 0; j < 3; j++)
            vRes[j] = Pair(PA.dRes[j], PB.dRes[j]);
        vScale = Pair(PA.dScale, PB.dScale);
        vDither = Pair(PA.dDither, PB.dDither);
    }

    static void Split(__m128d v, double &dA, double &dB)
    {
        _mm_storel_pd(&dA, v);
        _mm_storeh_pd(&dB, v);
    }

    void Unpack(LoopBank &A, LoopBank &B) const
    {
        Split(s0, A.s[0], B.s[0]);
        Split(s1, A.s[1], B.s[1]);
        Split(s2, A.s[2], B.s[2]);
        Split(s3, A.s[3], B.s[3]);
        Split(s4, A.s[4], B.s[4]);
        Split(s5, A.s[5], B.s[5]);
        Split(s6, A.s[6], B.s[6]);
        Split(s7, A.s[7], B.s[7]);
        Split(r0, A.r[0], B.r[0]);
        Split(r1, A.r[1], B.r[1]);
        Split(r2, A.r[2], B.r[2]);
        Split(y, A.y, B.y);
    }

    [[gnu::always_inline]] static __m128d MulAdd(__m128d vA, __m128d vB, __m128d vC)
    {
#if defined(__FMA__)
        return _mm_fmadd_pd(vA, vB, vC);
#else
        return _mm_add_pd(_mm_mul_pd(vA, vB), vC);
#endif
    }

    // Gain j of each lane: the large set where vLarge is set.
    [[gnu::always_inline]] __m128d Gain(int j, __m128d vLarge) const
    {
        if constexpr (Kind<K>::Adaptive)
        {
#if defined(__SSE4_1__)
            return _mm_blendv_pd(vG0[j], vG1[j], vLarge);
#else
            return _mm_or_pd(_mm_and_pd(vLarge, vG1[j]), _mm_andnot_pd(vLarge, vG0[j]));
#endif
        }
        else
            return vG0[j];
    }

    // Both steps on the inputs vU and the generators' values vT; returns the
    // output levels.
    [[gnu::always_inline]] __m128d Step(__m128d vU, __m128d vT)
    {
        const __m128d vSign = _mm_set1_pd(-0.0);
        const __m128d vHalf = _mm_set1_pd(0.5);
        const __m128d vXs = _mm_mul_pd(vScale, vU);
        __m128d vLarge = _mm_setzero_pd();
        __m128d vD = vDither;
        if constexpr (Kind<K>::Adaptive)
        {
            const __m128d vA = _mm_andnot_pd(vSign, vXs);
            vLarge = _mm_cmpgt_pd(vA, vHalf);
            vD = _mm_and_pd(_mm_cmplt_pd(vA, vHalf), _mm_mul_pd(_mm_sub_pd(vHalf, vA), _mm_set1_pd(0.125)));
        }
        const __m128d d1 = _mm_add_pd(s1, s0);
        const __m128d d2 = _mm_add_pd(MulAdd(Gain(2, vLarge), s1, s2), r0);
        const __m128d d3 = MulAdd(Gain(3, vLarge), s2, s3);
        const __m128d d4 = _mm_add_pd(MulAdd(Gain(4, vLarge), s3, s4), r1);
        const __m128d d5 = MulAdd(Gain(5, vLarge), s4, s5);
        __m128d vRest = _mm_add_pd(_mm_add_pd(d2, d3), _mm_add_pd(d4, d5));
        if constexpr (N == 7)
        {
            const __m128d d6 = _mm_add_pd(MulAdd(Gain(6, vLarge), s5, s6), r2);
            const __m128d d7 = MulAdd(Gain(7, vLarge), s6, s7);
            s6 = d6;
            s7 = d7;
            vRest = _mm_add_pd(vRest, _mm_add_pd(d6, d7));
            r2 = _mm_mul_pd(vRes[2], d7);
        }
        s1 = d1;
        s2 = d2;
        s3 = d3;
        s4 = d4;
        s5 = d5;
        r0 = _mm_mul_pd(vRes[0], d3);
        r1 = _mm_mul_pd(vRes[1], d5);
        const __m128d vV = _mm_add_pd(_mm_add_pd(MulAdd(vD, vT, vXs), vRest), d1);
        const __m128d vO = _mm_or_pd(_mm_and_pd(vV, vSign), _mm_set1_pd(1.0));
        y = _mm_xor_pd(vO, vSign);
        s0 = _mm_sub_pd(vXs, vO);
        return vO;
    }
};

// Paired steps per block of the fused loop: the generators' values are made
// for a block at a time, outside the loop's chain.
constexpr int32_t lPairBlock = 128;

// Two generators' NextRandom side by side (lane 0 and lane 1), value for
// value.
struct PairRandom
{
    __m128i S0, S1;

    PairRandom(const clFastPRNG2::clState &A, const clFastPRNG2::clState &B)
        : S0(_mm_set_epi64x(int64_t(B.S0), int64_t(A.S0))), S1(_mm_set_epi64x(int64_t(B.S1), int64_t(A.S1)))
    {
    }

    void Store(clFastPRNG2::clState &A, clFastPRNG2::clState &B) const
    {
        alignas(16) uint64_t uiS0[2], uiS1[2];
        _mm_store_si128(reinterpret_cast<__m128i *>(uiS0), S0);
        _mm_store_si128(reinterpret_cast<__m128i *>(uiS1), S1);
        A = {uiS0[0], uiS1[0]};
        B = {uiS0[1], uiS1[1]};
    }

    // One xorshift128+ step of both; returns the sums.
    [[gnu::always_inline]] __m128i Advance()
    {
        __m128i vA = S0;
        const __m128i vB = S1;
        S0 = vB;
        vA = _mm_xor_si128(vA, _mm_slli_epi64(vA, 23));
        S1 = _mm_xor_si128(_mm_xor_si128(vA, vB), _mm_xor_si128(_mm_srli_epi64(vA, 17), _mm_srli_epi64(vB, 26)));
        return _mm_add_epi64(S1, vB);
    }

    void Skip(int32_t lCount)
    {
        for (int32_t i = 0; i < lCount; i++)
            Advance();
    }

    // The values of the next lCount <= lPairBlock steps, dpT[2 i] lane 0's
    // and dpT[2 i + 1] lane 1's: the sum's top 54 bits as a signed R, (R +
    // 0.5) 2^-53, each step exact. With AVX2 four at a time: R = hi 2^22 +
    // (lo >> 10) of the sum's signed high and unsigned low words, both parts
    // and their sum exact, then the same two operations.
    void Fill(double *dpT, int32_t lCount)
    {
        alignas(64) int64_t iSum[2 * lPairBlock];
        for (int32_t i = 0; i < lCount; i++)
            _mm_store_si128(reinterpret_cast<__m128i *>(iSum + 2 * i), Advance());
        int32_t k = 0;
#if defined(__AVX2__) && !defined(__AVX512DQ__)
        const __m256i vHighWords = _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7);
        const __m256i vLowBits = _mm256_set1_epi64x(0x3FFFFF);
        const __m256i vMagic = _mm256_set1_epi64x(0x4330000000000000);  // 2^52
        for (; k + 4 <= 2 * lCount; k += 4)
        {
            const __m256i vSum = _mm256_load_si256(reinterpret_cast<const __m256i *>(iSum + k));
            const __m256d vHigh =
                _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(vSum, vHighWords)));
            const __m256i vLow = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi64(vSum, 10), vLowBits), vMagic);
            const __m256d vR = _mm256_add_pd(_mm256_mul_pd(vHigh, _mm256_set1_pd(0x1p22)),
                                             _mm256_sub_pd(_mm256_castsi256_pd(vLow), _mm256_set1_pd(0x1p52)));
            _mm256_storeu_pd(dpT + k, _mm256_mul_pd(_mm256_add_pd(vR, _mm256_set1_pd(0.5)), _mm256_set1_pd(0x1p-53)));
        }
#endif
        for (; k < 2 * lCount; k++)
            dpT[k] = (double(iSum[k] >> 10) + 0.5) * 0x1p-53;
    }
};

// The second stage on dpU beside the first stage on the next chunk: the two
// loops do not depend on each other, so their steps overlap. Stops both where
// the second stage stops.
template <uint32_t K>
int32_t FusedLoop(clSDMRun &R, double *dpE, const double *dpX, int32_t lNext, const double *dpU, int32_t lCount)
{
    Window<1> W(R);
    PreState<K> A(R);
    CorrState<K> B(R);
    const int32_t lBoth = std::min(lNext, lCount);
    static_assert(Kind<K>::Q == Quant::Sign);
    PairRandom G(A.Random, B.Random);
    alignas(16) double dT[2 * lPairBlock];
    int32_t i = 0;
    int32_t lBase = 0;  // the sample of dT's first pair
    // Both steps of sample i; false where the second stage stops.
    const auto StepPair = [&](PairState<K> &V) {
        const __m128d vO = V.Step(_mm_set_pd(dpU[i], dpX[i]), _mm_load_pd(dT + 2 * (i - lBase)));
        _mm_store_sd(dpE + i, _mm_mul_pd(_mm_set1_pd(2.0), vO));
        W.ucRegister = uint8_t(W.ucRegister << W.uiBits);
        return W.Emit((_mm_movemask_pd(vO) & 2) != 0 ? 0u : 1u);
    };
    // fnSteps over blocks of up to lPairBlock samples from lBase, dT filled
    // for each; where it stops at sample i, the generators go back to just
    // after that sample's step.
    const auto Block = [&](const auto &fnSteps) {
        bool bGoOn = true;
        for (lBase = 0; bGoOn && lBase < lBoth; lBase += lPairBlock)
        {
            const int32_t lEnd = std::min(lBoth, lBase + lPairBlock);
            const PairRandom Start = G;
            G.Fill(dT, lEnd - lBase);
            bGoOn = fnSteps(lEnd);
            if (!bGoOn)
            {
                G = Start;
                G.Skip(i + 1 - lBase);
            }
        }
    };
    if constexpr (Kind<K>::TwoPhase)
    {
        // V0 pairs the banks each stage steps next, V1 the other two; both
        // stages change phase on every sample, and each block starts on an
        // even sample.
        LoopBank *spA[2] = {&A.B0, &A.B1}, *spB[2] = {&B.B0, &B.B1};
        const clSDMLoopParams *spPA[2] = {&A.P0, &A.P1}, *spPB[2] = {&B.P0, &B.P1};
        if (A.uiPhase)
        {
            std::swap(spA[0], spA[1]);
            std::swap(spPA[0], spPA[1]);
        }
        if (B.uiPhase)
        {
            std::swap(spB[0], spB[1]);
            std::swap(spPB[0], spPB[1]);
        }
        PairState<K> V0(*spA[0], *spPA[0], *spB[0], *spPB[0]);
        PairState<K> V1(*spA[1], *spPA[1], *spB[1], *spPB[1]);
        int32_t lSteps = 0;
        Block([&](int32_t lEnd) {
            while (i < lEnd)
            {
                lSteps++;
                if (!StepPair(V0))
                    return false;
                if (++i == lEnd)
                    break;
                lSteps++;
                if (!StepPair(V1))
                    return false;
                i++;
            }
            return true;
        });
        V0.Unpack(*spA[0], *spB[0]);
        V1.Unpack(*spA[1], *spB[1]);
        A.uiPhase ^= uint32_t(lSteps & 1);
        B.uiPhase ^= uint32_t(lSteps & 1);
    }
    else
    {
        PairState<K> V(A.B0, A.P0, B.B0, B.P0);
        Block([&](int32_t lEnd) {
            for (; i < lEnd; i++)
                if (!StepPair(V))
                    return false;
            return true;
        });
        V.Unpack(A.B0, B.B0);
    }
    G.Store(A.Random, B.Random);
    if (i == lBoth)
    {
        for (int32_t j = lBoth; j < lNext; j++)
            dpE[j] = A.Step(dpX[j]);
        for (; i < lCount; i++)
        {
            W.ucRegister = uint8_t(W.ucRegister << W.uiBits);
            if (!W.Emit(B.Step(dpU[i])))
                break;
        }
    }
    A.Store(R);
    B.Store(R);
    W.Store(R);
    return i;
}

// The flag bytes of a clip's lane mask (lane 0 in the lowest byte) and
// their count.
constexpr uint32_t uiFlagBytes[16] = {0x00000000, 0x00000001, 0x00000100, 0x00000101, 0x00010000, 0x00010001,
                                      0x00010100, 0x00010101, 0x01000000, 0x01000001, 0x01000100, 0x01000101,
                                      0x01010000, 0x01010001, 0x01010100, 0x01010101};
constexpr int32_t lFlagCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

#if defined(__AVX__)
using ClipVec = __m256d;
constexpr int32_t lClipLanes = 4;
[[gnu::always_inline]] inline ClipVec ClipLoad(const double *dp) { return _mm256_loadu_pd(dp); }
[[gnu::always_inline]] inline ClipVec ClipLoad(const float *fp) { return _mm256_cvtps_pd(_mm_loadu_ps(fp)); }
[[gnu::always_inline]] inline ClipVec ClipSet(double d) { return _mm256_set1_pd(d); }
[[gnu::always_inline]] inline ClipVec ClipMul(ClipVec vA, ClipVec vB) { return _mm256_mul_pd(vA, vB); }
[[gnu::always_inline]] inline ClipVec ClipMax(ClipVec vA, ClipVec vB) { return _mm256_max_pd(vA, vB); }
[[gnu::always_inline]] inline ClipVec ClipMin(ClipVec vA, ClipVec vB) { return _mm256_min_pd(vA, vB); }
[[gnu::always_inline]] inline void ClipStore(double *dp, ClipVec v) { _mm256_storeu_pd(dp, v); }
[[gnu::always_inline]] inline int ClipChanged(ClipVec vA, ClipVec vB)
{
    return _mm256_movemask_pd(_mm256_cmp_pd(vA, vB, _CMP_NEQ_UQ));
}
#else
using ClipVec = __m128d;
constexpr int32_t lClipLanes = 2;
[[gnu::always_inline]] inline ClipVec ClipLoad(const double *dp) { return _mm_loadu_pd(dp); }
[[gnu::always_inline]] inline ClipVec ClipLoad(const float *fp)
{
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(fp))));
}
[[gnu::always_inline]] inline ClipVec ClipSet(double d) { return _mm_set1_pd(d); }
[[gnu::always_inline]] inline ClipVec ClipMul(ClipVec vA, ClipVec vB) { return _mm_mul_pd(vA, vB); }
[[gnu::always_inline]] inline ClipVec ClipMax(ClipVec vA, ClipVec vB) { return _mm_max_pd(vA, vB); }
[[gnu::always_inline]] inline ClipVec ClipMin(ClipVec vA, ClipVec vB) { return _mm_min_pd(vA, vB); }
[[gnu::always_inline]] inline void ClipStore(double *dp, ClipVec v) { _mm_storeu_pd(dp, v); }
[[gnu::always_inline]] inline int ClipChanged(ClipVec vA, ClipVec vB) { return _mm_movemask_pd(_mm_cmpneq_pd(vA, vB)); }
#endif

// std::clamp's max with -10/7 and then min with 10/7, compare for compare:
// max_pd(lo, v) is lo > v ? lo : v and min_pd(hi, w) hi < w ? hi : w, each
// passing a NaN in its second operand on; the flags are "!=", true for NaN.
template <class T>
int32_t Clip(double *dpDst, const T *tpSrc, int32_t lCount, double dGain, uint8_t *ucpLimited)
{
    constexpr double dLimit = 10.0 / 7.0;
    const ClipVec vGain = ClipSet(dGain);
    const ClipVec vLow = ClipSet(-dLimit);
    const ClipVec vHigh = ClipSet(dLimit);
    int32_t lLimited = 0;
    int32_t i = 0;
    for (; i + lClipLanes <= lCount; i += lClipLanes)
    {
        const ClipVec vV = ClipMul(ClipLoad(tpSrc + i), vGain);
        const ClipVec vOut = ClipMin(vHigh, ClipMax(vLow, vV));
        ClipStore(dpDst + i, vOut);
        const int iMask = ClipChanged(vOut, vV);
        std::memcpy(ucpLimited + i, &uiFlagBytes[iMask], size_t(lClipLanes));
        lLimited += lFlagCount[iMask];
    }
    for (; i < lCount; i++)
    {
        const double dV = double(tpSrc[i]) * dGain;
        const double dLow = dV < -dLimit ? -dLimit : dV;
        const double dOut = dLimit < dLow ? dLimit : dLow;
        dpDst[i] = dOut;
        const uint8_t ucFlag = dOut != dV ? 1 : 0;
        ucpLimited[i] = ucFlag;
        lLimited += ucFlag;
    }
    return lLimited;
}

template <bool Prime>
int32_t CorrKind(clSDMRun &R, const double *dpU, int32_t lCount)
{
    switch (R.uiKind)
    {
        case 9: return CorrLoop<9, Prime>(R, dpU, lCount);
        case 11:
        case 14:
        case 16:
        case 18: return CorrLoop<11, Prime>(R, dpU, lCount);
        case 12: return CorrLoop<12, Prime>(R, dpU, lCount);
        default: return CorrLoop<10, Prime>(R, dpU, lCount);
    }
}

}  // namespace

int32_t SingleK(clSDMRun &R, const double *dpIn, int32_t lCount)
{
    switch (R.uiKind)
    {
        case 0: return SingleLoop<0>(R, dpIn, lCount);
        case 1:
        case 3: return SingleLoop<1>(R, dpIn, lCount);
        case 2:
        case 4: return SingleLoop<2>(R, dpIn, lCount);
        case 5: return SingleLoop<5>(R, dpIn, lCount);
        case 6: return SingleLoop<6>(R, dpIn, lCount);
        case 7: return SingleLoop<7>(R, dpIn, lCount);
        default: return SingleLoop<8>(R, dpIn, lCount);
    }
}

void PreK(clSDMRun &R, double *dpE, const double *dpX, int32_t lCount)
{
    switch (R.uiKind)
    {
        case 9: PreLoop<9>(R, dpE, dpX, lCount); break;
        case 11:
        case 14:
        case 16:
        case 18: PreLoop<11>(R, dpE, dpX, lCount); break;
        case 12: PreLoop<12>(R, dpE, dpX, lCount); break;
        default: PreLoop<10>(R, dpE, dpX, lCount); break;
    }
}

int32_t CorrK(clSDMRun &R, const double *dpU, int32_t lCount)
{
    return CorrKind<false>(R, dpU, lCount);
}

int32_t FusedK(clSDMRun &R, double *dpE, const double *dpX, int32_t lNext, const double *dpU, int32_t lCount)
{
    switch (R.uiKind)
    {
        case 9: return FusedLoop<9>(R, dpE, dpX, lNext, dpU, lCount);
        case 11:
        case 14:
        case 16:
        case 18: return FusedLoop<11>(R, dpE, dpX, lNext, dpU, lCount);
        case 12: return FusedLoop<12>(R, dpE, dpX, lNext, dpU, lCount);
        default: return FusedLoop<10>(R, dpE, dpX, lNext, dpU, lCount);
    }
}

void PrimeK(clSDMRun &R, const double *dpU, int32_t lCount)
{
    CorrKind<true>(R, dpU, lCount);
}

int32_t ClipK(double *dpDst, const double *dpSrc, int32_t lCount, double dGain, uint8_t *ucpLimited)
{
    return Clip(dpDst, dpSrc, lCount, dGain, ucpLimited);
}

int32_t ClipK(double *dpDst, const float *fpSrc, int32_t lCount, double dGain, uint8_t *ucpLimited)
{
    return Clip(dpDst, fpSrc, lCount, dGain, ucpLimited);
}

}  // namespace DSP_LEVEL_NS
