// The clFastPRNG fills, compiled once per processor level (DSP_LEVEL_NS
// names the level's namespace). A full chunk runs one stretch of
// KissJumpLength steps per vector lane, side by side (each lane starts a jump
// further on), and is put back in sequence order; a short one steps
// serially. The scaling of the chunk the compiler vectorises for the level.

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "dsp/sdm/clFastPRNG_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

#if defined(__AVX2__)
constexpr int kBytes = 32;
#else
constexpr int kBytes = 16;
#endif
constexpr int32_t kLanes = kBytes / 4;
constexpr int32_t kChunk = kLanes * KissJumpLength;

typedef uint32_t VecU32 __attribute__((vector_size(kBytes)));
typedef uint64_t VecU64 __attribute__((vector_size(kBytes)));

// Low 32 bits times low 32 bits of each 64-bit lane.
[[gnu::always_inline]] inline VecU64 MulLow(VecU64 uiA, VecU64 uiB)
{
#if defined(__AVX2__)
    return VecU64(_mm256_mul_epu32(__m256i(uiA), __m256i(uiB)));
#else
    return VecU64(_mm_mul_epu32(__m128i(uiA), __m128i(uiB)));
#endif
}

// Rows become columns.
[[gnu::always_inline]] inline void Transpose(VecU32 (&uiRows)[kLanes])
{
#if defined(__AVX2__)
    __m256i r[8], t[8], u[8];
    for (int i = 0; i < 8; i++)
        r[i] = __m256i(uiRows[i]);
    for (int i = 0; i < 8; i += 2)
    {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4)
    {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int i = 0; i < 4; i++)
    {
        uiRows[i] = VecU32(_mm256_permute2x128_si256(u[i], u[i + 4], 0x20));
        uiRows[i + 4] = VecU32(_mm256_permute2x128_si256(u[i], u[i + 4], 0x31));
    }
#else
    __m128 r0 = _mm_castsi128_ps(__m128i(uiRows[0])), r1 = _mm_castsi128_ps(__m128i(uiRows[1]));
    __m128 r2 = _mm_castsi128_ps(__m128i(uiRows[2])), r3 = _mm_castsi128_ps(__m128i(uiRows[3]));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    uiRows[0] = VecU32(_mm_castps_si128(r0));
    uiRows[1] = VecU32(_mm_castps_si128(r1));
    uiRows[2] = VecU32(_mm_castps_si128(r2));
    uiRows[3] = VecU32(_mm_castps_si128(r3));
#endif
}

// kChunk steps into upDst in sequence order: lane j makes steps
// j * KissJumpLength + 1 onwards. The multiply-with-carry words of the even
// and the odd lanes sit in two vectors of 64-bit lanes.
void KissChunk(clKissState &State, uint32_t *upDst)
{
    clKissState Lane[kLanes];
    Lane[0] = State;
    for (int32_t j = 1; j < kLanes; j++)
        Lane[j] = KissJumpAhead(Lane[j - 1]);
    VecU32 uiX, uiY;
    VecU64 uiTe, uiTo;  // C * 2^32 + Z of the even and the odd lanes
    for (int32_t j = 0; j < kLanes; j++)
    {
        uiX[j] = Lane[j].X;
        uiY[j] = Lane[j].Y;
    }
    for (int32_t j = 0; j < kLanes / 2; j++)
    {
        uiTe[j] = uint64_t(Lane[2 * j].C) << 32 | Lane[2 * j].Z;
        uiTo[j] = uint64_t(Lane[2 * j + 1].C) << 32 | Lane[2 * j + 1].Z;
    }
    constexpr uint64_t uiLow = 0xFFFFFFFFu;
    for (int32_t t0 = 0; t0 < KissJumpLength; t0 += kLanes)
    {
        // kLanes steps, then a transpose: row j becomes lane j's run.
        VecU32 uiK[kLanes];
        for (int32_t t = 0; t < kLanes; t++)
        {
            uiX = uiX * 69069u + 12345u;
            uiY ^= uiY << 13;
            uiY ^= uiY >> 17;
            uiY ^= uiY << 5;
            // The product reads only the low halves: Z = T mod 2^32 and
            // C = T >> 32 need no mask on the loop's path.
            uiTe = MulLow(uiTe, VecU64{} + KissMWCFactor) + (uiTe >> 32);
            uiTo = MulLow(uiTo, VecU64{} + KissMWCFactor) + (uiTo >> 32);
            uiK[t] = uiX + uiY + VecU32((uiTe & uiLow) | (uiTo << 32));
        }
        Transpose(uiK);
        for (int32_t j = 0; j < kLanes; j++)
            __builtin_memcpy(upDst + j * KissJumpLength + t0, &uiK[j], sizeof(VecU32));
    }
    constexpr int32_t jLast = kLanes - 1;  // odd
    State = clKissState{uiX[jLast], uiY[jLast], uint32_t(uiTo[jLast / 2]), uint32_t(uiTo[jLast / 2] >> 32)};
}

// Steps a chunk into a buffer, then scales it with fnScale.
template <class T, class Fn>
[[gnu::always_inline]] inline void ChunkedFill(clKissState &State, T *tpDst, int32_t lCount, Fn fnScale)
{
    alignas(64) uint32_t uiBuf[kChunk];
    for (int32_t lDone = 0; lDone < lCount; lDone += kChunk)
    {
        const int32_t lRun = std::min(kChunk, lCount - lDone);
        if (lRun == kChunk)
            KissChunk(State, uiBuf);
        else
            KissSteps(State, uiBuf, lRun);
        T *tpOut = tpDst + lDone;
        for (int32_t i = 0; i < lRun; i++)
            tpOut[i] = fnScale(uiBuf[i]);
    }
}

}  // namespace

void KissFillK(clKissState &State, double *dpDst, double dMul, double dAdd, int32_t lCount)
{
    ChunkedFill(State, dpDst, lCount, [dMul, dAdd](uint32_t uiK) {
#if defined(__FMA__)
        return std::fma(double(uiK), dMul, dAdd);
#else
        return double(uiK) * dMul + dAdd;
#endif
    });
}

void KissFillK(clKissState &State, float *fpDst, int32_t lCount)
{
    // The product with 2^-31 is exact, so fusing would change nothing.
    ChunkedFill(State, fpDst, lCount, [](uint32_t uiK) { return float(uiK) * 0x1p-31f - 1.0f; });
}

}  // namespace DSP_LEVEL_NS
