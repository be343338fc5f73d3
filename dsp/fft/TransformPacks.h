// Complex-value packs for the transform kernels: a pack holds K complex
// values of one real type, interleaved (re, im), and offers the few complex
// operations the kernels are built from. Every operation maps one to one onto
// the scalar arithmetic, so a pack of any width gives the same bits as the
// scalar pack.
//
// Included only by clTransformKernels_body.h, inside its level namespace, after
// the intrinsics headers: every level gets its own copy of these types.

// Each pack's Quad returns twiddle vectors: lane l holds quadruple l of a run
// of quadruples (c, s, g, h), each value duplicated into the real and
// imaginary slots.
#define TRANSFORM_PACK_QUAD \
    struct Quad4            \
    {                       \
        V c, s, g, h;       \
    }

// Portable pack of one complex value; also the pack of the extended type.
template <class T>
struct clPackScalar
{
    using Real = T;
    static constexpr int K = 1;
    struct V
    {
        T re, im;
    };
    TRANSFORM_PACK_QUAD;
    using One = clPackScalar<T>;
    using Half = clPackScalar<T>;

    static V Load(const T *p) { return {p[0], p[1]}; }
    static void Store(T *p, V v) { p[0] = v.re; p[1] = v.im; }
    static V LoadRev(const T *p) { return Load(p); }
    static void StoreRev(T *p, V v) { Store(p, v); }
    // Value j of each block in ppBlocks (K blocks).
    static V LoadB(T *const *ppBlocks, int32_t j) { return Load(ppBlocks[0] + 2 * j); }
    static void StoreB(T *const *ppBlocks, int32_t j, V v) { Store(ppBlocks[0] + 2 * j, v); }
    // Values 0 .. lCount - 1 of the K blocks, lCount a multiple of K.
    static void LoadBlocks(T *const *ppBlocks, int32_t lCount, V *pv)
    {
        for (int32_t j = 0; j < lCount; ++j)
            pv[j] = LoadB(ppBlocks, j);
    }
    static void StoreBlocks(T *const *ppBlocks, int32_t lCount, const V *pv)
    {
        for (int32_t j = 0; j < lCount; ++j)
            StoreB(ppBlocks, j, pv[j]);
    }

    static V Add(V a, V b) { return {a.re + b.re, a.im + b.im}; }
    static V Sub(V a, V b) { return {a.re - b.re, a.im - b.im}; }
    // (-im, re): multiplication by i.
    static V MulI(V a) { return {-a.im, a.re}; }
    // (im, -re): multiplication by -i.
    static V MulNegI(V a) { return {a.im, -a.re}; }
    static V Conj(V a) { return {a.re, -a.im}; }
    // Component-wise product with a duplicated factor.
    static V Scale(V a, V s) { return {a.re * s.re, a.im * s.im}; }
    static V Dup(T x) { return {x, x}; }
    // Lane l from the quadruple at t + l * lStride.
    static Quad4 Quad(const T *t, ptrdiff_t) { return {Dup(t[0]), Dup(t[1]), Dup(t[2]), Dup(t[3])}; }
    // u (fr + i fi) and v (gr - i gi), with duplicated factors.
    static V CMul(V u, V fr, V fi) { return Add(Scale(u, fr), Scale(MulI(u), fi)); }
    static V CMulC(V v, V gr, V gi) { return Add(Scale(v, gr), Scale(MulNegI(v), gi)); }
};

// SSE2: one complex double.
struct clPackD1
{
    using Real = double;
    static constexpr int K = 1;
    using V = __m128d;
    TRANSFORM_PACK_QUAD;
    using One = clPackD1;
    using Half = clPackD1;

    static V Load(const double *p) { return _mm_loadu_pd(p); }
    static void Store(double *p, V v) { _mm_storeu_pd(p, v); }
    static V LoadRev(const double *p) { return Load(p); }
    static void StoreRev(double *p, V v) { Store(p, v); }
    static V LoadB(double *const *ppBlocks, int32_t j) { return Load(ppBlocks[0] + 2 * j); }
    static void StoreB(double *const *ppBlocks, int32_t j, V v) { Store(ppBlocks[0] + 2 * j, v); }
    // Values 0 .. lCount - 1 of the K blocks, lCount a multiple of K.
    static void LoadBlocks(double *const *ppBlocks, int32_t lCount, V *pv)
    {
        for (int32_t j = 0; j < lCount; ++j)
            pv[j] = LoadB(ppBlocks, j);
    }
    static void StoreBlocks(double *const *ppBlocks, int32_t lCount, const V *pv)
    {
        for (int32_t j = 0; j < lCount; ++j)
            StoreB(ppBlocks, j, pv[j]);
    }

    static V Add(V a, V b) { return _mm_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V MulI(V a) { return _mm_xor_pd(_mm_shuffle_pd(a, a, 1), _mm_set_pd(0.0, -0.0)); }
    static V MulNegI(V a) { return _mm_xor_pd(_mm_shuffle_pd(a, a, 1), _mm_set_pd(-0.0, 0.0)); }
    static V Conj(V a) { return _mm_xor_pd(a, _mm_set_pd(-0.0, 0.0)); }
    static V Scale(V a, V s) { return _mm_mul_pd(a, s); }
    static V Dup(double x) { return _mm_set1_pd(x); }
    static Quad4 Quad(const double *t, ptrdiff_t)
    {
        const V x = _mm_loadu_pd(t), y = _mm_loadu_pd(t + 2);
        return {_mm_unpacklo_pd(x, x), _mm_unpackhi_pd(x, x), _mm_unpacklo_pd(y, y), _mm_unpackhi_pd(y, y)};
    }
#if defined(__SSE3__)
    static V CMul(V u, V fr, V fi) { return _mm_addsub_pd(_mm_mul_pd(u, fr), _mm_mul_pd(_mm_shuffle_pd(u, u, 1), fi)); }
    static V CMulC(V v, V gr, V gi) { return Add(Scale(v, gr), Scale(MulNegI(v), gi)); }
#else
    // u (fr + i fi) and v (gr - i gi), with duplicated factors.
    static V CMul(V u, V fr, V fi) { return Add(Scale(u, fr), Scale(MulI(u), fi)); }
    static V CMulC(V v, V gr, V gi) { return Add(Scale(v, gr), Scale(MulNegI(v), gi)); }
#endif
};

// SSE: one complex float in the low half of a register.
struct clPackF1
{
    using Real = float;
    static constexpr int K = 1;
    using V = __m128;
    TRANSFORM_PACK_QUAD;
    using One = clPackF1;
    using Half = clPackF1;

    static V Load(const float *p) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(p)); }
    static void Store(float *p, V v) { _mm_storel_pi(reinterpret_cast<__m64 *>(p), v); }
    static V LoadRev(const float *p) { return Load(p); }
    static void StoreRev(float *p, V v) { Store(p, v); }
    static V LoadB(float *const *ppBlocks, int32_t j) { return Load(ppBlocks[0] + 2 * j); }
    static void StoreB(float *const *ppBlocks, int32_t j, V v) { Store(ppBlocks[0] + 2 * j, v); }
    // Values 0 .. lCount - 1 of the K blocks, lCount a multiple of K.
    static void LoadBlocks(float *const *ppBlocks, int32_t lCount, V *pv)
    {
        for (int32_t j = 0; j < lCount; ++j)
            pv[j] = LoadB(ppBlocks, j);
    }
    static void StoreBlocks(float *const *ppBlocks, int32_t lCount, const V *pv)
    {
        for (int32_t j = 0; j < lCount; ++j)
            StoreB(ppBlocks, j, pv[j]);
    }

    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V MulI(V a)
    {
        return _mm_xor_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)), _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f));
    }
    static V MulNegI(V a)
    {
        return _mm_xor_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)), _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f));
    }
    static V Conj(V a) { return _mm_xor_ps(a, _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f)); }
    static V Scale(V a, V s) { return _mm_mul_ps(a, s); }
    static V Dup(float x) { return _mm_set1_ps(x); }
    static Quad4 Quad(const float *t, ptrdiff_t)
    {
        const V x = _mm_loadu_ps(t);
        return {_mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)),
                _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 2, 2)), _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3))};
    }
#if defined(__SSE3__)
    static V CMul(V u, V fr, V fi)
    {
        return _mm_addsub_ps(_mm_mul_ps(u, fr), _mm_mul_ps(_mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 3, 0, 1)), fi));
    }
    static V CMulC(V v, V gr, V gi) { return Add(Scale(v, gr), Scale(MulNegI(v), gi)); }
#else
    // u (fr + i fi) and v (gr - i gi), with duplicated factors.
    static V CMul(V u, V fr, V fi) { return Add(Scale(u, fr), Scale(MulI(u), fi)); }
    static V CMulC(V v, V gr, V gi) { return Add(Scale(v, gr), Scale(MulNegI(v), gi)); }
#endif
};

// SSE: two complex floats.
struct clPackF2
{
    using Real = float;
    static constexpr int K = 2;
    using V = __m128;
    TRANSFORM_PACK_QUAD;
    using One = clPackF1;
    using Half = clPackF1;

    static V Load(const float *p) { return _mm_loadu_ps(p); }
    static void Store(float *p, V v) { _mm_storeu_ps(p, v); }
    static V LoadRev(const float *p)
    {
        const V x = _mm_loadu_ps(p);
        return _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 3, 2));
    }
    static void StoreRev(float *p, V v) { _mm_storeu_ps(p, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2))); }
    static V LoadB(float *const *ppBlocks, int32_t j)
    {
        const V lo = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(ppBlocks[0] + 2 * j));
        return _mm_loadh_pi(lo, reinterpret_cast<const __m64 *>(ppBlocks[1] + 2 * j));
    }
    static void StoreB(float *const *ppBlocks, int32_t j, V v)
    {
        _mm_storel_pi(reinterpret_cast<__m64 *>(ppBlocks[0] + 2 * j), v);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(ppBlocks[1] + 2 * j), v);
    }
    static void LoadBlocks(float *const *ppBlocks, int32_t lCount, V *pv)
    {
        for (int32_t j = 0; j < lCount; j += 2)
        {
            const V r0 = _mm_loadu_ps(ppBlocks[0] + 2 * j), r1 = _mm_loadu_ps(ppBlocks[1] + 2 * j);
            pv[j] = _mm_movelh_ps(r0, r1);
            pv[j + 1] = _mm_movehl_ps(r1, r0);
        }
    }
    static void StoreBlocks(float *const *ppBlocks, int32_t lCount, const V *pv)
    {
        for (int32_t j = 0; j < lCount; j += 2)
        {
            _mm_storeu_ps(ppBlocks[0] + 2 * j, _mm_movelh_ps(pv[j], pv[j + 1]));
            _mm_storeu_ps(ppBlocks[1] + 2 * j, _mm_movehl_ps(pv[j + 1], pv[j]));
        }
    }

    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V MulI(V a)
    {
        return _mm_xor_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)), _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f));
    }
    static V MulNegI(V a)
    {
        return _mm_xor_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)), _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f));
    }
    static V Conj(V a) { return _mm_xor_ps(a, _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f)); }
    static V Scale(V a, V s) { return _mm_mul_ps(a, s); }
    static V Dup(float x) { return _mm_set1_ps(x); }
    static Quad4 Quad(const float *t, ptrdiff_t lStride)
    {
        const V x = _mm_loadu_ps(t), y = _mm_loadu_ps(t + lStride);
        return {_mm_shuffle_ps(x, y, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(x, y, _MM_SHUFFLE(1, 1, 1, 1)),
                _mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 2, 2, 2)), _mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 3, 3, 3))};
    }
#if defined(__SSE3__)
    static V CMul(V u, V fr, V fi)
    {
        return _mm_addsub_ps(_mm_mul_ps(u, fr), _mm_mul_ps(_mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 3, 0, 1)), fi));
    }
    static V CMulC(V v, V gr, V gi) { return Add(Scale(v, gr), Scale(MulNegI(v), gi)); }
#else
    // u (fr + i fi) and v (gr - i gi), with duplicated factors.
    static V CMul(V u, V fr, V fi) { return Add(Scale(u, fr), Scale(MulI(u), fi)); }
    static V CMulC(V v, V gr, V gi) { return Add(Scale(v, gr), Scale(MulNegI(v), gi)); }
#endif
};
