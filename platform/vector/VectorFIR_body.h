// The direct form of platform::VectorFIR, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace). Outputs go in groups of four
// vectors, each tap broadcast once per group; the last outputs of a block
// that fill no vector are dot products over the taps. The FMA levels fuse
// the products.

#include <immintrin.h>

#include "platform/vector/VectorFIR_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

// Sum folds the lanes of one vector; SumAcross folds W vectors in the same
// order, lane l of each sum in vLane[l], for W sums at once.
template <class T>
struct clPack;

#if defined(__AVX512F__)

// Lanes and folds of the AVX-512 level in double. The kernels take their step from W, so W must
// equal the lane count of V. Dots matches Dot bit for bit only while Sum and SumAcross group their
// additions alike and both MulAdd overloads round alike.
template <>
struct clPack<double>
{
    using V = __m512d;
    static constexpr int32_t W = 8;
    static V Zero() { return _mm512_setzero_pd(); }
    static V Set(double d) { return _mm512_set1_pd(d); }
    static V Load(const double *dp) { return _mm512_loadu_pd(dp); }
    static void Store(double *dp, V v) { _mm512_storeu_pd(dp, v); }
    static V Add(V vA, V vB) { return _mm512_add_pd(vA, vB); }
    static V MulAdd(V vA, V vB, V vSum) { return _mm512_fmadd_pd(vA, vB, vSum); }
    // Through memory: g++ 12 warns on the 512-bit extracts.
    static double Sum(V v)
    {
        // The aligned store below faults on an address that is not a multiple of 64, hence the
        // alignas.
        alignas(64) double dLane[8];
        _mm512_store_pd(dLane, v);
        // Lanes four apart are added first, then pairs two apart, then the even half to the odd
        // half. Floating-point addition is not associative, so a regrouping here must be made in
        // SumAcross too.
        return ((dLane[0] + dLane[4]) + (dLane[2] + dLane[6])) + ((dLane[1] + dLane[5]) + (dLane[3] + dLane[7]));
    }
    static V SumAcross(const V *vLane)
    {
        return Add(Add(Add(vLane[0], vLane[4]), Add(vLane[2], vLane[6])),
                   Add(Add(vLane[1], vLane[5]), Add(vLane[3], vLane[7])));
    }
    // Fused like the vector overload, because Dot takes its last taps with this one where Dots
    // takes the same taps with the vector one. A separate multiply and add would round twice and
    // change the last bits.
    static double MulAdd(double dA, double dB, double dSum) { return __builtin_fma(dA, dB, dSum); }
};

template <>
struct clPack<float>
{
    using V = __m512;
    static constexpr int32_t W = 16;
    static V Zero() { return _mm512_setzero_ps(); }
    static V Set(float f) { return _mm512_set1_ps(f); }
    static V Load(const float *fp) { return _mm512_loadu_ps(fp); }
    static void Store(float *fp, V v) { _mm512_storeu_ps(fp, v); }
    static V Add(V vA, V vB) { return _mm512_add_ps(vA, vB); }
    static V MulAdd(V vA, V vB, V vSum) { return _mm512_fmadd_ps(vA, vB, vSum); }
    static float Sum(V v)
    {
        alignas(64) float fLane[16];
        _mm512_store_ps(fLane, v);
        float fPart[8];
        // Lanes eight apart are added first, for instance 3 with 11, which leaves eight partial
        // sums to fold as in the double version.
        for (int i = 0; i < 8; i++)
            fPart[i] = fLane[i] + fLane[i + 8];
        return ((fPart[0] + fPart[4]) + (fPart[2] + fPart[6])) + ((fPart[1] + fPart[5]) + (fPart[3] + fPart[7]));
    }
    // Reads sixteen vectors, vLane[0] to vLane[15], and applies the additions of Sum to whole
    // vectors, so lane n of the result is the Sum of the sixteen values found in lane n of the
    // inputs.
    static V SumAcross(const V *vLane)
    {
        V vPart[8];
        for (int i = 0; i < 8; i++)
            vPart[i] = Add(vLane[i], vLane[i + 8]);
        return Add(Add(Add(vPart[0], vPart[4]), Add(vPart[2], vPart[6])),
                   Add(Add(vPart[1], vPart[5]), Add(vPart[3], vPart[7])));
    }
    static float MulAdd(float fA, float fB, float fSum) { return __builtin_fmaf(fA, fB, fSum); }
};

#elif defined(__AVX__)

// Four double lanes. AVX does not imply FMA, so this branch serves processors with and without it,
// and the vector and scalar MulAdd change together under the one condition.
template <>
struct clPack<double>
{
    using V = __m256d;
    static constexpr int32_t W = 4;
    static V Zero() { return _mm256_setzero_pd(); }
    static V Set(double d) { return _mm256_set1_pd(d); }
    static V Load(const double *dp) { return _mm256_loadu_pd(dp); }
    static void Store(double *dp, V v) { _mm256_storeu_pd(dp, v); }
    static V Add(V vA, V vB) { return _mm256_add_pd(vA, vB); }
#if defined(__FMA__)
    static V MulAdd(V vA, V vB, V vSum) { return _mm256_fmadd_pd(vA, vB, vSum); }
    static double MulAdd(double dA, double dB, double dSum) { return __builtin_fma(dA, dB, dSum); }
#else
    // Without FMA the product is rounded before the addition, in the vector and the scalar
    // overload alike.
    static V MulAdd(V vA, V vB, V vSum) { return _mm256_add_pd(_mm256_mul_pd(vA, vB), vSum); }
    static double MulAdd(double dA, double dB, double dSum) { return dA * dB + dSum; }
#endif
    static double Sum(V v)
    {
        // Adding the upper half to the lower gives lanes 0 + 2 and 1 + 3, and the last addition
        // joins these two, which is the grouping of SumAcross below.
        const __m128d vHalf = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return _mm_cvtsd_f64(_mm_add_sd(vHalf, _mm_unpackhi_pd(vHalf, vHalf)));
    }
    static V SumAcross(const V *vLane) { return Add(Add(vLane[0], vLane[2]), Add(vLane[1], vLane[3])); }
};

template <>
struct clPack<float>
{
    using V = __m256;
    static constexpr int32_t W = 8;
    static V Zero() { return _mm256_setzero_ps(); }
    static V Set(float f) { return _mm256_set1_ps(f); }
    static V Load(const float *fp) { return _mm256_loadu_ps(fp); }
    static void Store(float *fp, V v) { _mm256_storeu_ps(fp, v); }
    static V Add(V vA, V vB) { return _mm256_add_ps(vA, vB); }
#if defined(__FMA__)
    static V MulAdd(V vA, V vB, V vSum) { return _mm256_fmadd_ps(vA, vB, vSum); }
    static float MulAdd(float fA, float fB, float fSum) { return __builtin_fmaf(fA, fB, fSum); }
#else
    static V MulAdd(V vA, V vB, V vSum) { return _mm256_add_ps(_mm256_mul_ps(vA, vB), vSum); }
    static float MulAdd(float fA, float fB, float fSum) { return fA * fB + fSum; }
#endif
    static float Sum(V v)
    {
        // The halves give 0 + 4, 1 + 5, 2 + 6 and 3 + 7. The movehl step then puts (0 + 4) + (2 +
        // 6) in lane 0 and (1 + 5) + (3 + 7) in lane 1, and the final scalar addition joins those
        // two.
        __m128 vHalf = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        vHalf = _mm_add_ps(vHalf, _mm_movehl_ps(vHalf, vHalf));
        return _mm_cvtss_f32(_mm_add_ss(vHalf, _mm_shuffle_ps(vHalf, vHalf, 1)));
    }
    static V SumAcross(const V *vLane)
    {
        return Add(Add(Add(vLane[0], vLane[4]), Add(vLane[2], vLane[6])),
                   Add(Add(vLane[1], vLane[5]), Add(vLane[3], vLane[7])));
    }
};

#else

// The fallback on two double lanes when neither AVX-512 nor AVX is enabled. Products are rounded
// before they are added, in both overloads of MulAdd.
template <>
struct clPack<double>
{
    using V = __m128d;
    static constexpr int32_t W = 2;
    static V Zero() { return _mm_setzero_pd(); }
    static V Set(double d) { return _mm_set1_pd(d); }
    static V Load(const double *dp) { return _mm_loadu_pd(dp); }
    static void Store(double *dp, V v) { _mm_storeu_pd(dp, v); }
    static V Add(V vA, V vB) { return _mm_add_pd(vA, vB); }
    static V MulAdd(V vA, V vB, V vSum) { return _mm_add_pd(_mm_mul_pd(vA, vB), vSum); }
    static double MulAdd(double dA, double dB, double dSum) { return dA * dB + dSum; }
    static double Sum(V v) { return _mm_cvtsd_f64(_mm_add_sd(v, _mm_unpackhi_pd(v, v))); }
    static V SumAcross(const V *vLane) { return Add(vLane[0], vLane[1]); }
};

template <>
struct clPack<float>
{
    using V = __m128;
    static constexpr int32_t W = 4;
    static V Zero() { return _mm_setzero_ps(); }
    static V Set(float f) { return _mm_set1_ps(f); }
    static V Load(const float *fp) { return _mm_loadu_ps(fp); }
    static void Store(float *fp, V v) { _mm_storeu_ps(fp, v); }
    static V Add(V vA, V vB) { return _mm_add_ps(vA, vB); }
    static V MulAdd(V vA, V vB, V vSum) { return _mm_add_ps(_mm_mul_ps(vA, vB), vSum); }
    static float MulAdd(float fA, float fB, float fSum) { return fA * fB + fSum; }
    static float Sum(V v)
    {
        // Lane 0 becomes 0 + 2 and lane 1 becomes 1 + 3. The shuffle in the next line brings lane
        // 1 down for the last addition.
        v = _mm_add_ps(v, _mm_movehl_ps(v, v));
        return _mm_cvtss_f32(_mm_add_ss(v, _mm_shuffle_ps(v, v, 1)));
    }
    static V SumAcross(const V *vLane) { return Add(Add(vLane[0], vLane[2]), Add(vLane[1], vLane[3])); }
};

#endif

// One output: the window tpWork[0..lTaps-1] against the reversed taps.
template <class T>
inline T Dot(const T *tpRev, const T *tpWork, int32_t lTaps)
{
    using P = clPack<T>;
    constexpr int32_t W = P::W;
    typename P::V vSum0 = P::Zero();
    typename P::V vSum1 = P::Zero();
    int32_t k = 0;
    // Two accumulators take alternate vectors, so successive multiply-adds need not wait for each
    // other. With W = 4 and 15 taps this loop covers taps 0 to 7, the lone vector below 8 to 11,
    // and the scalar loop 12 to 14.
    for (; k + 2 * W <= lTaps; k += 2 * W)
    {
        vSum0 = P::MulAdd(P::Load(tpRev + k), P::Load(tpWork + k), vSum0);
        vSum1 = P::MulAdd(P::Load(tpRev + k + W), P::Load(tpWork + k + W), vSum1);
    }
    // Fewer than 2 W taps are left, so at most one more vector fits. It goes to the first
    // accumulator, a choice that Dots repeats.
    if (k + W <= lTaps)
    {
        vSum0 = P::MulAdd(P::Load(tpRev + k), P::Load(tpWork + k), vSum0);
        k += W;
    }
    T tSum = P::Sum(P::Add(vSum0, vSum1));
    // The remaining taps, fewer than W, are chained onto the folded sum in ascending order rather
    // than summed apart, and Dots keeps the same order.
    for (; k < lTaps; k++)
        tSum = P::MulAdd(tpRev[k], tpWork[k], tSum);
    return tSum;
}

// Outputs go through three loops: groups of 4 W, then single vectors, then Dot. Each loop adds the
// products in its own order, so the last bits of an output depend on its place in the block and on
// the block length. Where that matters, Singles is the one to use.
template <class T>
inline void Direct(T *tpDst, const T *tpWork, const T *tpRev, int32_t lTaps, int32_t lCount)
{
    using P = clPack<T>;
    constexpr int32_t W = P::W;
    int32_t i = 0;
    // Taps k and k + W meet the same window vectors one place apart: for
    // each k mod W the four windows slide by one vector per step, so a step
    // loads one vector for four products.
    for (; i + 4 * W <= lCount; i += 4 * W)
    {
        typename P::V v0 = P::Zero(), v1 = P::Zero(), v2 = P::Zero(), v3 = P::Zero();
        // Each pass handles the taps with one remainder k0 modulo W. With W = 4 and 10 taps, k0 =
        // 1 takes taps 1, 5 and 9. With fewer taps than W, the second condition stops before
        // windows are loaded for remainders that have no tap.
        for (int32_t k0 = 0; k0 < W && k0 < lTaps; k0++)
        {
            const T *tpWindow = tpWork + i + k0;
            typename P::V x0 = P::Load(tpWindow), x1 = P::Load(tpWindow + W);
            typename P::V x2 = P::Load(tpWindow + 2 * W), x3 = P::Load(tpWindow + 3 * W);
            for (int32_t k = k0; k < lTaps; k += W)
            {
                const typename P::V vTap = P::Set(tpRev[k]);
                v0 = P::MulAdd(vTap, x0, v0);
                v1 = P::MulAdd(vTap, x1, v1);
                v2 = P::MulAdd(vTap, x2, v2);
                v3 = P::MulAdd(vTap, x3, v3);
                x0 = x1;
                x1 = x2;
                x2 = x3;
                // This loads the vector that the next tap needs for v3. After the last tap it is
                // not used, but it is still read: with i + 4 W = lCount and k = lTaps - 1 it ends
                // W values past the last input needed, so the work area must have that room.
                x3 = P::Load(tpWindow + (k - k0) + 4 * W);
            }
        }
        P::Store(tpDst + i, v0);
        P::Store(tpDst + i + W, v1);
        P::Store(tpDst + i + 2 * W, v2);
        P::Store(tpDst + i + 3 * W, v3);
    }
    // At most three whole vectors of outputs remain. The taps run in plain ascending order here,
    // and the loads stay within the inputs these outputs need.
    for (; i + W <= lCount; i += W)
    {
        typename P::V v0 = P::Zero();
        const T *tpWindow = tpWork + i;
        for (int32_t k = 0; k < lTaps; k++)
            v0 = P::MulAdd(P::Set(tpRev[k]), P::Load(tpWindow + k), v0);
        P::Store(tpDst + i, v0);
    }
    for (; i < lCount; i++)
        tpDst[i] = Dot(tpRev, tpWork + i, lTaps);
}

// Outputs i to i + G W - 1 (G vectors of them), each summed exactly as Dot
// sums it: lane l of Dot's first (second) accumulator is the chain over taps
// l + 2 W m (W + l + 2 W m); here one chain runs for G W outputs at once, each
// tap broadcast, and the window vectors of a step serve the next one.
template <class T, int32_t G>
inline void Dots(T *tpDst, const T *tpWork, const T *tpRev, int32_t lTaps)
{
    using P = clPack<T>;
    using V = typename P::V;
    constexpr int32_t W = P::W;
    // The split of Dot, worked out once for all outputs. With W = 4 and 15 taps, lPairs is 1,
    // lTail is 8, the tail vector fits since 12 <= 15, and lRest is 12, leaving taps 12 to 14 for
    // the end.
    const int32_t lPairs = lTaps / (2 * W);
    const int32_t lTail = 2 * W * lPairs;  // a lone vector of taps from here, when it fits
    const bool bTailVector = lTail + W <= lTaps;
    const int32_t lRest = lTail + (bTailVector ? W : 0);
    // vLane[l][g] holds, for the W outputs of vector g, what lane l of Dot's combined accumulator
    // would hold for each of them. Lanes that mean taps in Dot mean outputs here.
    V vLane[W][G];
    for (int32_t l = 0; l < W; l++)
    {
        V vAcc0[G], vAcc1[G];
        for (int32_t g = 0; g < G; g++)
            vAcc0[g] = vAcc1[g] = P::Zero();
        // X[j] is the window vector j W + l on from this step's first tap.
        V X[G + 1];
        const T *tpWindow = tpWork + l;
        // Only the paired loop uses these vectors, so they are not loaded when there are no pairs.
        for (int32_t j = 0; j < G - 1 && lPairs > 0; j++)
            X[j] = P::Load(tpWindow + j * W);
        for (int32_t m = 0; m < lPairs; m++)
        {
            const int32_t k = 2 * W * m + l;
            X[G - 1] = P::Load(tpWindow + 2 * W * m + (G - 1) * W);
            // The furthest read comes at l = W - 1 in the last step and ends at tpWork[G W + 2 W
            // lPairs - 2]. As 2 W lPairs <= lTaps, that is no further than the newest input of the
            // last output.
            X[G] = P::Load(tpWindow + 2 * W * m + G * W);
            const V vTap0 = P::Set(tpRev[k]);
            const V vTap1 = P::Set(tpRev[k + W]);
            for (int32_t g = 0; g < G; g++)
            {
                vAcc0[g] = P::MulAdd(vTap0, X[g], vAcc0[g]);
                // Tap k + W meets inputs one vector further on than tap k, hence X[g + 1] beside
                // X[g].
                vAcc1[g] = P::MulAdd(vTap1, X[g + 1], vAcc1[g]);
            }
            // A step moves on by 2 W taps, which is two window vectors. For G = 4, X[2] to X[4]
            // become X[0] to X[2] and the next step loads X[3] and X[4]; for G = 1 nothing carries
            // over and both are loaded anew.
            for (int32_t j = 0; j + 2 < G + 1; j++)
                X[j] = X[j + 2];
        }
        if (bTailVector)
        {
            const V vTap = P::Set(tpRev[lTail + l]);
            for (int32_t g = 0; g < G; g++)
                vAcc0[g] = P::MulAdd(vTap, P::Load(tpWindow + lTail + g * W), vAcc0[g]);
        }
        for (int32_t g = 0; g < G; g++)
            vLane[l][g] = P::Add(vAcc0[g], vAcc1[g]);
    }
    for (int32_t g = 0; g < G; g++)
    {
        V vFold[W];
        for (int32_t l = 0; l < W; l++)
            vFold[l] = vLane[l][g];
        // Folding the W lane sums of output vector g gives each output the additions that Sum
        // makes in Dot. The leftover taps may only be added after this.
        V vSum = P::SumAcross(vFold);
        for (int32_t k = lRest; k < lTaps; k++)
            vSum = P::MulAdd(P::Set(tpRev[k]), P::Load(tpWork + g * W + k), vSum);
        P::Store(tpDst + g * W, vSum);
    }
}

// Each output as Direct computes a block of one output.
template <class T>
inline void Singles(T *tpDst, const T *tpWork, const T *tpRev, int32_t lTaps, int32_t lCount)
{
    // The split into sizes affects speed only: Dots with four vectors, Dots with one and Dot make
    // the same additions for an output, so the result does not depend on lCount or on its
    // position.
    constexpr int32_t W = clPack<T>::W;
    int32_t i = 0;
    for (; i + 4 * W <= lCount; i += 4 * W)
        Dots<T, 4>(tpDst + i, tpWork + i, tpRev, lTaps);
    for (; i + W <= lCount; i += W)
        Dots<T, 1>(tpDst + i, tpWork + i, tpRev, lTaps);
    for (; i < lCount; i++)
        tpDst[i] = Dot(tpRev, tpWork + i, lTaps);
}

// Vectors of whole complex values from the AVX level: a times c's real
// parts, plus or minus the swapped a times c's imaginary parts, which gives
// the scalar loop's products and sums (addition commutes).
template <class T>
inline void Spectrum(T *tpSpectrum, const T *tpResponse, int32_t lSize)
{
    // Shared by the vector and scalar loops, so the scalar loop picks up where the vectors stop.
    // For lSize = 8 there are ten values: the vector loops take eight, and the last complex value
    // at index 8 is left.
    int32_t i = 0;
#if defined(__AVX__)
    if constexpr (sizeof(T) == sizeof(double))
        for (; i + 4 <= lSize + 2; i += 4)
        {
            const __m256d vA = _mm256_loadu_pd(tpSpectrum + i);
            const __m256d vC = _mm256_loadu_pd(tpResponse + i);
            const __m256d vReal = _mm256_mul_pd(vA, _mm256_movedup_pd(vC));
            const __m256d vImag = _mm256_mul_pd(_mm256_permute_pd(vA, 0x5), _mm256_permute_pd(vC, 0xF));
            // The addsub subtracts in even lanes and adds in odd ones. For (1 + 2i)(3 + 4i), vReal
            // holds 3 and 6, vImag holds 8 and 4, and the result is -5 and 10.
            _mm256_storeu_pd(tpSpectrum + i, _mm256_addsub_pd(vReal, vImag));
        }
    else
        for (; i + 8 <= lSize + 2; i += 8)
        {
            const __m256 vA = _mm256_loadu_ps(tpSpectrum + i);
            const __m256 vC = _mm256_loadu_ps(tpResponse + i);
            const __m256 vReal = _mm256_mul_ps(vA, _mm256_moveldup_ps(vC));
            const __m256 vImag = _mm256_mul_ps(_mm256_permute_ps(vA, 0xB1), _mm256_movehdup_ps(vC));
            _mm256_storeu_ps(tpSpectrum + i, _mm256_addsub_ps(vReal, vImag));
        }
#endif
    // The bound includes i = lSize, because the spectrum has a last complex value at lSize and
    // lSize + 1.
    for (; i <= lSize; i += 2)
    {
        // Both parts are copied first: the product is stored in place, and the imaginary part
        // still needs the old real part.
        const T tRe = tpSpectrum[i];
        const T tIm = tpSpectrum[i + 1];
        tpSpectrum[i] = tRe * tpResponse[i] - tIm * tpResponse[i + 1];
        tpSpectrum[i + 1] = tRe * tpResponse[i + 1] + tIm * tpResponse[i];
    }
}

}  // namespace

// The templates above have internal linkage, so these plain overloads are what other translation
// units can call in the level's namespace. lSize is the transform size N, not the count of values,
// which is N + 2.
void VectorFIRSpectrum(double *dpSpectrum, const double *dpResponse, int32_t lSize)
{
    Spectrum(dpSpectrum, dpResponse, lSize);
}

void VectorFIRSpectrum(float *fpSpectrum, const float *fpResponse, int32_t lSize)
{
    Spectrum(fpSpectrum, fpResponse, lSize);
}

void VectorFIRDirect(double *dpDst, const double *dpWork, const double *dpRev, int32_t lTaps,
                     int32_t lCount)
{
    Direct(dpDst, dpWork, dpRev, lTaps, lCount);
}

void VectorFIRDirect(float *fpDst, const float *fpWork, const float *fpRev, int32_t lTaps,
                     int32_t lCount)
{
    Direct(fpDst, fpWork, fpRev, lTaps, lCount);
}

// Takes the arguments of VectorFIRDirect, but no output's bits depend on how the caller cuts the
// signal into blocks.
void VectorFIRSingles(double *dpDst, const double *dpWork, const double *dpRev, int32_t lTaps,
                      int32_t lCount)
{
    Singles(dpDst, dpWork, dpRev, lTaps, lCount);
}

void VectorFIRSingles(float *fpDst, const float *fpWork, const float *fpRev, int32_t lTaps,
                      int32_t lCount)
{
    Singles(fpDst, fpWork, fpRev, lTaps, lCount);
}

}  // namespace DSP_LEVEL_NS
