// AVX packs: two complex doubles, four complex floats. Included like
// TransformPacks.h, after it, in the AVX level only.

struct clPackD2
{
    using Real = double;
    // Load and Store move 2 * K = 4 doubles at a time, and a ppBlocks argument must hold K = 2
    // block pointers, one for each lane.
    static constexpr int K = 2;
    using V = __m256d;
    TRANSFORM_PACK_QUAD;
    using One = clPackD1;
    using Half = clPackD1;

    static V Load(const double *p) { return _mm256_loadu_pd(p); }
    static void Store(double *p, V v) { _mm256_storeu_pd(p, v); }
    static V LoadRev(const double *p)
    {
        const V x = _mm256_loadu_pd(p);
        // Swapping the 128-bit halves reverses the order of the complex values but keeps each one
        // as (re, im): (r0, i0, r1, i1) becomes (r1, i1, r0, i0). p is the lowest address read,
        // not the end of the run.
        return _mm256_permute2f128_pd(x, x, 1);
    }
    // The half swap is its own inverse, so storing what LoadRev gave back to the same p leaves
    // memory unchanged.
    static void StoreRev(double *p, V v) { _mm256_storeu_pd(p, _mm256_permute2f128_pd(v, v, 1)); }
    static V LoadB(double *const *ppBlocks, int32_t j)
    {
        // Lane 0 comes from block 0 and lane 1 from block 1. The cast leaves the upper half
        // undefined, and the insert then fills it.
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(ppBlocks[0] + 2 * j)),
                                    _mm_loadu_pd(ppBlocks[1] + 2 * j), 1);
    }
    static void StoreB(double *const *ppBlocks, int32_t j, V v)
    {
        _mm_storeu_pd(ppBlocks[0] + 2 * j, _mm256_castpd256_pd128(v));
        _mm_storeu_pd(ppBlocks[1] + 2 * j, _mm256_extractf128_pd(v, 1));
    }
    static void LoadBlocks(double *const *ppBlocks, int32_t lCount, V *pv)
    {
        for (int32_t j = 0; j < lCount; j += 2)
        {
            // Each turn takes values j and j + 1 of both blocks, so an odd lCount would read and
            // write one value too far.
            const V r0 = _mm256_loadu_pd(ppBlocks[0] + 2 * j), r1 = _mm256_loadu_pd(ppBlocks[1] + 2 * j);
            // Selector 0x20 joins the two low halves, which is value j of both blocks; 0x31 joins
            // the high halves, value j + 1. After the loop pv[j] equals LoadB(ppBlocks, j).
            pv[j] = _mm256_permute2f128_pd(r0, r1, 0x20);
            pv[j + 1] = _mm256_permute2f128_pd(r0, r1, 0x31);
        }
    }
    static void StoreBlocks(double *const *ppBlocks, int32_t lCount, const V *pv)
    {
        for (int32_t j = 0; j < lCount; j += 2)
        {
            // The same 2 x 2 transpose undoes the one in LoadBlocks.
            _mm256_storeu_pd(ppBlocks[0] + 2 * j, _mm256_permute2f128_pd(pv[j], pv[j + 1], 0x20));
            _mm256_storeu_pd(ppBlocks[1] + 2 * j, _mm256_permute2f128_pd(pv[j], pv[j + 1], 0x31));
        }
    }

    static V Add(V a, V b) { return _mm256_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
    // Selector 5 swaps re and im inside each half, and the xor with -0.0 flips only the sign bit
    // of the real slots. That is an exact negation, for zeros too.
    static V MulI(V a) { return _mm256_xor_pd(_mm256_permute_pd(a, 5), _mm256_setr_pd(-0.0, 0.0, -0.0, 0.0)); }
    static V MulNegI(V a) { return _mm256_xor_pd(_mm256_permute_pd(a, 5), _mm256_setr_pd(0.0, -0.0, 0.0, -0.0)); }
    static V Conj(V a) { return _mm256_xor_pd(a, _mm256_setr_pd(0.0, -0.0, 0.0, -0.0)); }
    static V Scale(V a, V s) { return _mm256_mul_pd(a, s); }
    static V Dup(double x) { return _mm256_set1_pd(x); }
    static Quad4 Quad(const double *t, ptrdiff_t lStride)
    {
        const V x = _mm256_loadu_pd(t), y = _mm256_loadu_pd(t + lStride);
        // With quadruples 0 and 1 in x and y, lo is (c0, s0, c1, s1) and hi is (g0, h0, g1, h1).
        // The unpacks work within each half, so unpacklo of lo with itself gives (c0, c0, c1, c1).
        // lStride counts reals, not quadruples.
        const V lo = _mm256_permute2f128_pd(x, y, 0x20), hi = _mm256_permute2f128_pd(x, y, 0x31);
        return {_mm256_unpacklo_pd(lo, lo), _mm256_unpackhi_pd(lo, lo), _mm256_unpacklo_pd(hi, hi),
                _mm256_unpackhi_pd(hi, hi)};
    }
    // addsub subtracts in the real slots and adds in the imaginary ones, giving (re fr - im fi, im
    // fr + re fi). For u = 1 + 2i and f = 3 + 4i that is (3 - 8, 6 + 4) = -5 + 10i. Fusing a
    // product into the sum would round once less and could break bit equality with the scalar
    // pack.
    static V CMul(V u, V fr, V fi) { return _mm256_addsub_pd(_mm256_mul_pd(u, fr), _mm256_mul_pd(_mm256_permute_pd(u, 5), fi)); }
    // The conjugate product needs the opposite sign pattern to addsub, so the signs come from
    // MulNegI: v = 1 + 2i and g = 3 + 4i give (3 + 8, 6 - 4) = 11 + 2i.
    static V CMulC(V v, V gr, V gi) { return Add(Scale(v, gr), Scale(MulNegI(v), gi)); }
};

struct clPackF4
{
    using Real = float;
    static constexpr int K = 4;
    using V = __m256;
    TRANSFORM_PACK_QUAD;
    using One = clPackF1;
    using Half = clPackF2;

    static V Load(const float *p) { return _mm256_loadu_ps(p); }
    static void Store(float *p, V v) { _mm256_storeu_ps(p, v); }
    // Reverses four complex values in two swaps, first the 128-bit halves and then the 64-bit
    // pairs within each: (0, 1, 2, 3) to (2, 3, 0, 1) to (3, 2, 1, 0).
    static V Reverse(V x)
    {
        const V h = _mm256_permute2f128_ps(x, x, 1);
        return _mm256_permute_ps(h, _MM_SHUFFLE(1, 0, 3, 2));
    }
    static V LoadRev(const float *p) { return Reverse(_mm256_loadu_ps(p)); }
    static void StoreRev(float *p, V v) { _mm256_storeu_ps(p, Reverse(v)); }
    // Reads exactly one complex float from each address, so it is usable on the last value of a
    // block.
    static __m128 Load2(const float *p0, const float *p1)
    {
        const __m128 lo = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(p0));
        return _mm_loadh_pi(lo, reinterpret_cast<const __m64 *>(p1));
    }
    static V LoadB(float *const *ppBlocks, int32_t j)
    {
        const __m128 lo = Load2(ppBlocks[0] + 2 * j, ppBlocks[1] + 2 * j);
        const __m128 hi = Load2(ppBlocks[2] + 2 * j, ppBlocks[3] + 2 * j);
        return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
    }
    static void StoreB(float *const *ppBlocks, int32_t j, V v)
    {
        const __m128 lo = _mm256_castps256_ps128(v), hi = _mm256_extractf128_ps(v, 1);
        _mm_storel_pi(reinterpret_cast<__m64 *>(ppBlocks[0] + 2 * j), lo);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(ppBlocks[1] + 2 * j), lo);
        _mm_storel_pi(reinterpret_cast<__m64 *>(ppBlocks[2] + 2 * j), hi);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(ppBlocks[3] + 2 * j), hi);
    }
    // Four values of four blocks: a 4 x 4 transpose of 64-bit complex values.
    static void Transpose(V &r0, V &r1, V &r2, V &r3)
    {
        // Viewing each complex float as one double lets the unpacks move (re, im) as a unit; no
        // arithmetic touches the bits. With rows a, b, c, d, t0 is (a0, b0, a2, b2) and t2 is (c0,
        // d0, c2, d2); their low halves form (a0, b0, c0, d0) and their high halves row 2.
        const __m256d t0 = _mm256_unpacklo_pd(_mm256_castps_pd(r0), _mm256_castps_pd(r1));
        const __m256d t1 = _mm256_unpackhi_pd(_mm256_castps_pd(r0), _mm256_castps_pd(r1));
        const __m256d t2 = _mm256_unpacklo_pd(_mm256_castps_pd(r2), _mm256_castps_pd(r3));
        const __m256d t3 = _mm256_unpackhi_pd(_mm256_castps_pd(r2), _mm256_castps_pd(r3));
        r0 = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x20));
        r1 = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x20));
        r2 = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x31));
        r3 = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x31));
    }
    static void LoadBlocks(float *const *ppBlocks, int32_t lCount, V *pv)
    {
        // lCount must be a multiple of 4, since each turn fills four entries of pv from four
        // values of every block.
        for (int32_t j = 0; j < lCount; j += 4)
        {
            V r0 = _mm256_loadu_ps(ppBlocks[0] + 2 * j), r1 = _mm256_loadu_ps(ppBlocks[1] + 2 * j);
            V r2 = _mm256_loadu_ps(ppBlocks[2] + 2 * j), r3 = _mm256_loadu_ps(ppBlocks[3] + 2 * j);
            Transpose(r0, r1, r2, r3);
            pv[j] = r0;
            pv[j + 1] = r1;
            pv[j + 2] = r2;
            pv[j + 3] = r3;
        }
    }
    static void StoreBlocks(float *const *ppBlocks, int32_t lCount, const V *pv)
    {
        for (int32_t j = 0; j < lCount; j += 4)
        {
            // Transpose works in place, so the rows are copied out of the const pv first.
            V r0 = pv[j], r1 = pv[j + 1], r2 = pv[j + 2], r3 = pv[j + 3];
            Transpose(r0, r1, r2, r3);
            _mm256_storeu_ps(ppBlocks[0] + 2 * j, r0);
            _mm256_storeu_ps(ppBlocks[1] + 2 * j, r1);
            _mm256_storeu_ps(ppBlocks[2] + 2 * j, r2);
            _mm256_storeu_ps(ppBlocks[3] + 2 * j, r3);
        }
    }

    static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V MulI(V a)
    {
        return _mm256_xor_ps(_mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1)),
                             _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f));
    }
    static V MulNegI(V a)
    {
        return _mm256_xor_ps(_mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1)),
                             _mm256_setr_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f));
    }
    static V Conj(V a) { return _mm256_xor_ps(a, _mm256_setr_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f)); }
    static V Scale(V a, V s) { return _mm256_mul_ps(a, s); }
    static V Dup(float x) { return _mm256_set1_ps(x); }
    // Doubles each float into neighbouring slots: (x0, x1, x2, x3) becomes (x0, x0, x1, x1, x2,
    // x2, x3, x3), the layout Scale expects of a factor.
    static V Spread(__m128 x)
    {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(x, x)), _mm_unpackhi_ps(x, x), 1);
    }
    static Quad4 Quad(const float *t, ptrdiff_t lStride)
    {
        __m128 r0 = _mm_loadu_ps(t), r1 = _mm_loadu_ps(t + lStride);
        __m128 r2 = _mm_loadu_ps(t + 2 * lStride), r3 = _mm_loadu_ps(t + 3 * lStride);
        // Turns four rows (c, s, g, h) into one register per letter, so r0 holds c of quadruples 0
        // to 3.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        return {Spread(r0), Spread(r1), Spread(r2), Spread(r3)};
    }
    static V CMul(V u, V fr, V fi)
    {
        return _mm256_addsub_ps(_mm256_mul_ps(u, fr), _mm256_mul_ps(_mm256_permute_ps(u, _MM_SHUFFLE(2, 3, 0, 1)), fi));
    }
    static V CMulC(V v, V gr, V gi) { return Add(Scale(v, gr), Scale(MulNegI(v), gi)); }
};
