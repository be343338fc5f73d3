// Bodies of the transform kernels, written once over a complex pack P
// (TransformPacks.h) and compiled once per processor level inside namespace
// DSP_LEVEL_NS. Every length counts reals; complex point p sits at 2p, 2p + 1.
// All factors have positive exponents; the backward pass conjugates.
//
// The kernels run along the points of a block K at a time (split steps, first
// stage) or over K blocks at a time (fixed networks); the scalar pack of the
// same type takes the points a vector step does not fill.
#pragma once

#ifndef DSP_LEVEL_NS
#error "define DSP_LEVEL_NS before including clTransformKernels_body.h"
#endif

#include "dsp/fft/clTransformKernels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace DSP_LEVEL_NS
{
#include "dsp/fft/TransformPacks.h"
#if defined(__AVX__)
#include "dsp/fft/TransformPacksAVX.h"
#endif

namespace
{

template <class P>
using Vec = typename P::V;

// u * (fr + i fi)
template <class P>
inline Vec<P> CMul(Vec<P> u, Vec<P> fr, Vec<P> fi)
{
    return P::CMul(u, fr, fi);
}

// v * (gr - i gi)
template <class P>
inline Vec<P> CMulC(Vec<P> v, Vec<P> gr, Vec<P> gi)
{
    return P::CMulC(v, gr, gi);
}

// u * c (1 + i), with vc = Dup(c)
template <class P>
inline Vec<P> MulE1(Vec<P> u, Vec<P> vc)
{
    return P::Scale(P::Add(u, P::MulI(u)), vc);
}

// v * c (-1 + i), with vnc = Dup(-c)
template <class P>
inline Vec<P> MulE3(Vec<P> v, Vec<P> vnc)
{
    return P::Scale(P::Add(v, P::MulNegI(v)), vnc);
}

template <class P, bool bRev, bool bConj = false>
inline Vec<P> Ld(const typename P::Real *p)
{
    const Vec<P> x = bRev ? P::LoadRev(p) : P::Load(p);
    return bConj ? P::Conj(x) : x;
}

template <class P, bool bRev>
inline void St(typename P::Real *p, Vec<P> v)
{
    if (bRev)
        P::StoreRev(p, v);
    else
        P::Store(p, v);
}

// ---------------------------------------------------------------------------
// Split steps. a: block, q: reals per quarter, j: real offset of the points in
// their quarter; K points (reversed lanes when bRev).

// First form: sums to quarters 0 and 1, W^p u and W^3p v to quarters 2 and 3.
template <class P, bool bRev, bool bConj = false>
inline void Step1(typename P::Real *a, int32_t q, int32_t j, Vec<P> wr, Vec<P> wi, Vec<P> gr, Vec<P> gi)
{
    const Vec<P> A0 = Ld<P, bRev, bConj>(a + j), A1 = Ld<P, bRev, bConj>(a + q + j);
    const Vec<P> A2 = Ld<P, bRev, bConj>(a + 2 * q + j), A3 = Ld<P, bRev, bConj>(a + 3 * q + j);
    const Vec<P> s02 = P::Add(A0, A2), d02 = P::Sub(A0, A2);
    const Vec<P> s13 = P::Add(A1, A3), d13 = P::Sub(A1, A3);
    St<P, bRev>(a + j, P::Add(s02, s13));
    St<P, bRev>(a + q + j, P::Sub(s02, s13));
    const Vec<P> u = P::Add(d02, P::MulI(d13)), v = P::Sub(d02, P::MulI(d13));
    St<P, bRev>(a + 2 * q + j, CMul<P>(u, wr, wi));
    St<P, bRev>(a + 3 * q + j, CMulC<P>(v, gr, gi));
}

// First form, point 0 (no factors) and the middle point (e^(i pi/4), e^(3i pi/4)).
template <class P, bool bConj = false>
inline void Step1Ends(typename P::Real *a, int32_t q, int32_t jMid, typename P::Real c)
{
    using One = typename P::One;
    {
        const Vec<One> A0 = Ld<One, false, bConj>(a), A1 = Ld<One, false, bConj>(a + q);
        const Vec<One> A2 = Ld<One, false, bConj>(a + 2 * q), A3 = Ld<One, false, bConj>(a + 3 * q);
        const Vec<One> s02 = One::Add(A0, A2), d02 = One::Sub(A0, A2);
        const Vec<One> s13 = One::Add(A1, A3), d13 = One::Sub(A1, A3);
        One::Store(a, One::Add(s02, s13));
        One::Store(a + q, One::Sub(s02, s13));
        One::Store(a + 2 * q, One::Add(d02, One::MulI(d13)));
        One::Store(a + 3 * q, One::Sub(d02, One::MulI(d13)));
    }
    {
        typename P::Real *b = a + jMid;
        const Vec<One> A0 = Ld<One, false, bConj>(b), A1 = Ld<One, false, bConj>(b + q);
        const Vec<One> A2 = Ld<One, false, bConj>(b + 2 * q), A3 = Ld<One, false, bConj>(b + 3 * q);
        const Vec<One> s02 = One::Add(A0, A2), d02 = One::Sub(A0, A2);
        const Vec<One> s13 = One::Add(A1, A3), d13 = One::Sub(A1, A3);
        One::Store(b, One::Add(s02, s13));
        One::Store(b + q, One::Sub(s02, s13));
        const Vec<One> u = One::Add(d02, One::MulI(d13)), v = One::Sub(d02, One::MulI(d13));
        One::Store(b + 2 * q, MulE1<One>(u, One::Dup(c)));
        One::Store(b + 3 * q, MulE3<One>(v, One::Dup(-c)));
    }
}

// Second form: x0 = A0 + i A2, x1 = A0 - i A2, x2 = A1 + i A3, x3 = A1 - i A3;
// quarters 0, 1 get V^p x0 +- (E1 V^p) x2, quarters 2, 3 get
// conj-form products (f3, f3i) x1 +- (e3, e3i) x3.
template <class P, bool bRev>
inline void Step2(typename P::Real *a, int32_t q, int32_t j, Vec<P> f1r, Vec<P> f1i, Vec<P> e1r, Vec<P> e1i,
                  Vec<P> f3r, Vec<P> f3i, Vec<P> e3r, Vec<P> e3i)
{
    const Vec<P> A0 = Ld<P, bRev>(a + j), A1 = Ld<P, bRev>(a + q + j);
    const Vec<P> A2 = Ld<P, bRev>(a + 2 * q + j), A3 = Ld<P, bRev>(a + 3 * q + j);
    const Vec<P> x0 = P::Add(A0, P::MulI(A2)), x1 = P::Sub(A0, P::MulI(A2));
    const Vec<P> x2 = P::Add(A1, P::MulI(A3)), x3 = P::Sub(A1, P::MulI(A3));
    const Vec<P> y0 = CMul<P>(x0, f1r, f1i), y2 = CMul<P>(x2, e1r, e1i);
    St<P, bRev>(a + j, P::Add(y0, y2));
    St<P, bRev>(a + q + j, P::Sub(y0, y2));
    const Vec<P> y1 = CMulC<P>(x1, f3r, f3i), y3 = CMulC<P>(x3, e3r, e3i);
    St<P, bRev>(a + 2 * q + j, P::Add(y1, y3));
    St<P, bRev>(a + 3 * q + j, P::Sub(y1, y3));
}

// Second form, point 0 and the middle point (cos(pi/8), sin(pi/8) = c8, s8).
template <class P>
inline void Step2Ends(typename P::Real *a, int32_t q, int32_t jMid, typename P::Real c, typename P::Real c8,
                      typename P::Real s8)
{
    using One = typename P::One;
    {
        const Vec<One> A0 = One::Load(a), A1 = One::Load(a + q), A2 = One::Load(a + 2 * q), A3 = One::Load(a + 3 * q);
        const Vec<One> x0 = One::Add(A0, One::MulI(A2)), x1 = One::Sub(A0, One::MulI(A2));
        const Vec<One> x2 = One::Add(A1, One::MulI(A3)), x3 = One::Sub(A1, One::MulI(A3));
        const Vec<One> y2 = MulE1<One>(x2, One::Dup(c)), y3 = MulE3<One>(x3, One::Dup(-c));
        One::Store(a, One::Add(x0, y2));
        One::Store(a + q, One::Sub(x0, y2));
        One::Store(a + 2 * q, One::Add(x1, y3));
        One::Store(a + 3 * q, One::Sub(x1, y3));
    }
    {
        typename P::Real *b = a + jMid;
        const Vec<One> A0 = One::Load(b), A1 = One::Load(b + q), A2 = One::Load(b + 2 * q), A3 = One::Load(b + 3 * q);
        const Vec<One> x0 = One::Add(A0, One::MulI(A2)), x1 = One::Sub(A0, One::MulI(A2));
        const Vec<One> x2 = One::Add(A1, One::MulI(A3)), x3 = One::Sub(A1, One::MulI(A3));
        const Vec<One> vc8 = One::Dup(c8), vs8 = One::Dup(s8);
        const Vec<One> y0 = CMul<One>(x0, vc8, vs8), y2 = CMul<One>(x2, vs8, vc8);
        One::Store(b, One::Add(y0, y2));
        One::Store(b + q, One::Sub(y0, y2));
        // e^(3i pi/4) V^3p = -(c8 + i s8): subtract instead of add.
        const Vec<One> y1 = CMul<One>(x1, vs8, vc8), z3 = CMul<One>(x3, vc8, vs8);
        One::Store(b + 2 * q, One::Sub(y1, z3));
        One::Store(b + 3 * q, One::Add(y1, z3));
    }
}

// ---------------------------------------------------------------------------
// Sweeps over points p .. lEnd - 1 and their mirrors Q - p, K points at a
// time, handing what is left to the narrower pack.

template <class P>
void Sweep1(typename P::Real *a, int32_t q, int32_t nQ, const typename P::Real *w, int32_t p, int32_t lEnd)
{
    for (; p + P::K <= lEnd; p += P::K)
    {
        const typename P::Quad4 F = P::Quad(w + 4 * p, 4);
        Step1<P, false>(a, q, 2 * p, F.c, F.s, F.g, F.h);
        Step1<P, true>(a, q, 2 * (nQ - p - P::K + 1), F.s, F.c, F.h, F.g);
    }
    if constexpr (P::K > 1)
        Sweep1<typename P::Half>(a, q, nQ, w, p, lEnd);
}

template <class P>
void Sweep2(typename P::Real *a, int32_t q, int32_t nQ, const typename P::Real *w, int32_t nS, int32_t p,
            int32_t lEnd)
{
    for (; p + P::K <= lEnd; p += P::K)
    {
        const typename P::Quad4 F = P::Quad(w + 4 * p, 4);
        const typename P::Quad4 M = P::Quad(w + nS - 4 * p, -4);
        Step2<P, false>(a, q, 2 * p, F.c, F.s, M.s, M.c, F.g, F.h, M.h, M.g);
        Step2<P, true>(a, q, 2 * (nQ - p - P::K + 1), M.c, M.s, F.s, F.c, M.g, M.h, F.h, F.g);
    }
    if constexpr (P::K > 1)
        Sweep2<typename P::Half>(a, q, nQ, w, nS, p, lEnd);
}

// MiddleStage1: first-form split step over n reals; w is the block of n/4
// entries. Point p and its mirror Q - p share one quadruple.
template <class P>
void MiddleStage1(int32_t n, typename P::Real *a, const typename P::Real *w)
{
    const int32_t q = n >> 2, nQ = n >> 3, nHalf = nQ >> 1;
    Step1Ends<P>(a, q, 2 * nHalf, w[1]);
    Sweep1<P>(a, q, nQ, w, 1, nHalf);
}

// MiddleStage2: second-form split step over n reals; w is the block of n/2
// entries. Point p reads the quadruple at 4p and the mirrored one at S - 4p.
template <class P>
void MiddleStage2(int32_t n, typename P::Real *a, const typename P::Real *w)
{
    const int32_t q = n >> 2, nQ = n >> 3, nHalf = nQ >> 1, nS = n >> 1;
    Step2Ends<P>(a, q, 2 * nHalf, w[1], w[nS >> 1], w[(nS >> 1) + 1]);
    Sweep2<P>(a, q, nQ, w, nS, 1, nHalf);
}

// ---------------------------------------------------------------------------
// First stage over n >= 64 reals: the first-form split step with factors from
// a half-density block; odd points interpolate between their even neighbours.

// Factors of point p, 1 <= p < Q/2 - 1: W^p = (wr, wi), W^3p = (gr, -gi) as stored.
template <class T>
inline void FirstStageFactors(const T *w, int32_t p, T c1, T c3, T *pTw)
{
    const int32_t k = (p + 1) >> 1;
    const T *t = w + 4 * k;
    if (p & 1)
    {
        T pr = 1, pi = 0, gr = 1, gi = 0;
        if (k > 1)
        {
            pr = t[-4];
            pi = t[-3];
            gr = t[-2];
            gi = t[-1];
        }
        pTw[0] = c1 * (pr + t[0]);
        pTw[1] = c1 * (pi + t[1]);
        pTw[2] = c3 * (gr + t[2]);
        pTw[3] = c3 * (gi + t[3]);
    }
    else
    {
        pTw[0] = t[0];
        pTw[1] = t[1];
        pTw[2] = t[2];
        pTw[3] = t[3];
    }
}

template <class P, bool bConj>
void SweepFirst(typename P::Real *a, int32_t q, int32_t nQ, const typename P::Real *w, int32_t p, int32_t lEnd)
{
    using T = typename P::Real;
    constexpr int K = P::K;
    const T c1 = w[2], c3 = w[3];
    for (; p + K <= lEnd; p += K)
    {
        T tw[4 * K];
        for (int l = 0; l < K; ++l)
            FirstStageFactors(w, p + l, c1, c3, tw + 4 * l);
        const typename P::Quad4 F = P::Quad(tw, 4);
        Step1<P, false, bConj>(a, q, 2 * p, F.c, F.s, F.g, F.h);
        Step1<P, true, bConj>(a, q, 2 * (nQ - p - K + 1), F.s, F.c, F.h, F.g);
    }
    if constexpr (K > 1)
        SweepFirst<typename P::Half, bConj>(a, q, nQ, w, p, lEnd);
}

template <class P, bool bConj>
void FirstStage(int32_t n, typename P::Real *a, const typename P::Real *w)
{
    using T = typename P::Real;
    using One = typename P::One;
    const int32_t q = n >> 2, nQ = n >> 3, nHalf = nQ >> 1;
    const T c = w[1], c1 = w[2], c3 = w[3];
    Step1Ends<P, bConj>(a, q, 2 * nHalf, c);
    // Points 1 .. Q/2 - 2 with their mirrors.
    SweepFirst<P, bConj>(a, q, nQ, w, 1, nHalf - 1);
    // Point Q/2 - 1 between the last even point and e^(i pi/4), and its mirror.
    {
        const T *t = w + nQ - 4;
        const T wr = c1 * (t[0] + c), wi = c1 * (t[1] + c);
        const T gr = c3 * (t[2] - c), gi = c3 * (t[3] - c);
        Step1<One, false, bConj>(a, q, 2 * (nHalf - 1), One::Dup(wr), One::Dup(wi), One::Dup(gr), One::Dup(gi));
        Step1<One, false, bConj>(a, q, 2 * (nHalf + 1), One::Dup(wi), One::Dup(wr), One::Dup(gi), One::Dup(gr));
    }
}

// ---------------------------------------------------------------------------
// Fixed networks over K blocks at once (pp[l] is block l).

// Four points, first form, bit-reversed: (y0+y2)+(y1+y3), (y0+y2)-(y1+y3),
// (y0-y2)+i(y1-y3), (y0-y2)-i(y1-y3).
template <class P>
inline void First4(Vec<P> &y0, Vec<P> &y1, Vec<P> &y2, Vec<P> &y3)
{
    const Vec<P> t0 = P::Add(y0, y2), t1 = P::Sub(y0, y2), t2 = P::Add(y1, y3), t3 = P::Sub(y1, y3);
    y0 = P::Add(t0, t2);
    y1 = P::Sub(t0, t2);
    y2 = P::Add(t1, P::MulI(t3));
    y3 = P::Sub(t1, P::MulI(t3));
}

// Four points, second form, bit-reversed.
template <class P>
inline void Second4(Vec<P> &y0, Vec<P> &y1, Vec<P> &y2, Vec<P> &y3, Vec<P> vc, Vec<P> vnc)
{
    const Vec<P> x0 = P::Add(y0, P::MulI(y2)), x1 = P::Sub(y0, P::MulI(y2));
    const Vec<P> x2 = P::Add(y1, P::MulI(y3)), x3 = P::Sub(y1, P::MulI(y3));
    const Vec<P> e2 = MulE1<P>(x2, vc), e3 = MulE3<P>(x3, vnc);
    y0 = P::Add(x0, e2);
    y1 = P::Sub(x0, e2);
    y2 = P::Add(x1, e3);
    y3 = P::Sub(x1, e3);
}

// Radix-4 first-form step on points (i0, i1, i2, i3) of y with factors for the
// third and fourth: (wr, wi) and (vr, vi), both plain products.
template <class P>
inline void Split1(Vec<P> *y, int i0, int i1, int i2, int i3, Vec<P> wr, Vec<P> wi, Vec<P> vr, Vec<P> vi)
{
    const Vec<P> s02 = P::Add(y[i0], y[i2]), d02 = P::Sub(y[i0], y[i2]);
    const Vec<P> s13 = P::Add(y[i1], y[i3]), d13 = P::Sub(y[i1], y[i3]);
    y[i0] = P::Add(s02, s13);
    y[i1] = P::Sub(s02, s13);
    y[i2] = CMul<P>(P::Add(d02, P::MulI(d13)), wr, wi);
    y[i3] = CMul<P>(P::Sub(d02, P::MulI(d13)), vr, vi);
}

template <class P>
inline void Split1Ends(Vec<P> *y, int i0, int i1, int i2, int i3, bool bMiddle, Vec<P> vc, Vec<P> vnc)
{
    const Vec<P> s02 = P::Add(y[i0], y[i2]), d02 = P::Sub(y[i0], y[i2]);
    const Vec<P> s13 = P::Add(y[i1], y[i3]), d13 = P::Sub(y[i1], y[i3]);
    y[i0] = P::Add(s02, s13);
    y[i1] = P::Sub(s02, s13);
    const Vec<P> u = P::Add(d02, P::MulI(d13)), v = P::Sub(d02, P::MulI(d13));
    y[i2] = bMiddle ? MulE1<P>(u, vc) : u;
    y[i3] = bMiddle ? MulE3<P>(v, vnc) : v;
}

// Radix-4 second-form step: y0 +- y2' from (f, e) and y1 +- y3' from (g, h),
// all plain products; bSubFirst swaps the signs of the second pair.
template <class P>
inline void Split2(Vec<P> *y, int i0, int i1, int i2, int i3, Vec<P> fr, Vec<P> fi, Vec<P> er, Vec<P> ei, Vec<P> gr,
                   Vec<P> gi, Vec<P> hr, Vec<P> hi, bool bSubFirst)
{
    const Vec<P> x0 = P::Add(y[i0], P::MulI(y[i2])), x1 = P::Sub(y[i0], P::MulI(y[i2]));
    const Vec<P> x2 = P::Add(y[i1], P::MulI(y[i3])), x3 = P::Sub(y[i1], P::MulI(y[i3]));
    const Vec<P> z0 = CMul<P>(x0, fr, fi), z2 = CMul<P>(x2, er, ei);
    const Vec<P> z1 = CMul<P>(x1, gr, gi), z3 = CMul<P>(x3, hr, hi);
    y[i0] = P::Add(z0, z2);
    y[i1] = P::Sub(z0, z2);
    y[i2] = bSubFirst ? P::Sub(z1, z3) : P::Add(z1, z3);
    y[i3] = bSubFirst ? P::Add(z1, z3) : P::Sub(z1, z3);
}

template <class P>
inline void Split2Zero(Vec<P> *y, int i0, int i1, int i2, int i3, Vec<P> vc, Vec<P> vnc)
{
    const Vec<P> x0 = P::Add(y[i0], P::MulI(y[i2])), x1 = P::Sub(y[i0], P::MulI(y[i2]));
    const Vec<P> x2 = P::Add(y[i1], P::MulI(y[i3])), x3 = P::Sub(y[i1], P::MulI(y[i3]));
    const Vec<P> e2 = MulE1<P>(x2, vc), e3 = MulE3<P>(x3, vnc);
    y[i0] = P::Add(x0, e2);
    y[i1] = P::Sub(x0, e2);
    y[i2] = P::Add(x1, e3);
    y[i3] = P::Sub(x1, e3);
}

// 16 points, first form, bit-reversed; w: block of 4 (cos(pi/4), cos(pi/8), sin(pi/8)).
template <class P>
inline void Net16A(typename P::Real *const *pp, const typename P::Real *w)
{
    const Vec<P> vc = P::Dup(w[1]), vnc = P::Dup(-w[1]);
    const Vec<P> c8 = P::Dup(w[2]), s8 = P::Dup(w[3]), nc8 = P::Dup(-w[2]), ns8 = P::Dup(-w[3]);
    Vec<P> y[16];
    P::LoadBlocks(pp, 16, y);
    Split1Ends<P>(y, 0, 4, 8, 12, false, vc, vnc);
    Split1<P>(y, 1, 5, 9, 13, c8, s8, s8, c8);
    Split1Ends<P>(y, 2, 6, 10, 14, true, vc, vnc);
    Split1<P>(y, 3, 7, 11, 15, s8, c8, nc8, ns8);
    First4<P>(y[0], y[1], y[2], y[3]);
    Second4<P>(y[4], y[5], y[6], y[7], vc, vnc);
    First4<P>(y[8], y[9], y[10], y[11]);
    First4<P>(y[12], y[13], y[14], y[15]);
    P::StoreBlocks(pp, 16, y);
}

// 16 points, second form, bit-reversed; w: block of 16 (entries 1, 4 .. 9).
template <class P>
inline void Net16B(typename P::Real *const *pp, const typename P::Real *w)
{
    const Vec<P> vc = P::Dup(w[1]), vnc = P::Dup(-w[1]);
    const Vec<P> a1 = P::Dup(w[4]), b1 = P::Dup(w[5]), a3 = P::Dup(w[6]), b3 = P::Dup(-w[7]);
    const Vec<P> na1 = P::Dup(-w[4]), nb1 = P::Dup(-w[5]), na3 = P::Dup(-w[6]), nb3 = P::Dup(w[7]);
    const Vec<P> c8 = P::Dup(w[8]), s8 = P::Dup(w[9]);
    Vec<P> y[16];
    P::LoadBlocks(pp, 16, y);
    Split2Zero<P>(y, 0, 4, 8, 12, vc, vnc);
    // V = e^(i pi/16): V, e^(5i pi/16), V^3, e^(15i pi/16)
    Split2<P>(y, 1, 5, 9, 13, a1, b1, b3, a3, a3, b3, na1, b1, false);
    Split2<P>(y, 2, 6, 10, 14, c8, s8, s8, c8, s8, c8, c8, s8, true);
    // V^3, e^(7i pi/16), V^9, e^(21i pi/16)
    Split2<P>(y, 3, 7, 11, 15, a3, b3, b1, a1, nb1, a1, nb3, na3, false);
    First4<P>(y[0], y[1], y[2], y[3]);
    Second4<P>(y[4], y[5], y[6], y[7], vc, vnc);
    First4<P>(y[8], y[9], y[10], y[11]);
    Second4<P>(y[12], y[13], y[14], y[15], vc, vnc);
    P::StoreBlocks(pp, 16, y);
}

// 8 points, first form, bit-reversed; w[1] = cos(pi/4).
template <class P>
inline void Net8A(typename P::Real *const *pp, const typename P::Real *w)
{
    const Vec<P> vc = P::Dup(w[1]), vnc = P::Dup(-w[1]);
    Vec<P> y[8];
    P::LoadBlocks(pp, 8, y);
    Split1Ends<P>(y, 0, 2, 4, 6, false, vc, vnc);
    Split1Ends<P>(y, 1, 3, 5, 7, true, vc, vnc);
    for (int j = 0; j < 8; j += 2)
    {
        const Vec<P> t = y[j];
        if (j == 2)
        {
            y[j] = P::Add(t, P::MulI(y[j + 1]));
            y[j + 1] = P::Sub(t, P::MulI(y[j + 1]));
        }
        else
        {
            y[j] = P::Add(t, y[j + 1]);
            y[j + 1] = P::Sub(t, y[j + 1]);
        }
    }
    P::StoreBlocks(pp, 8, y);
}

// 8 points, second form, bit-reversed; w: block of 4.
template <class P>
inline void Net8B(typename P::Real *const *pp, const typename P::Real *w)
{
    const Vec<P> vc = P::Dup(w[1]), vnc = P::Dup(-w[1]);
    const Vec<P> c8 = P::Dup(w[2]), s8 = P::Dup(w[3]);
    Vec<P> y[8];
    P::LoadBlocks(pp, 8, y);
    Split2Zero<P>(y, 0, 2, 4, 6, vc, vnc);
    Split2<P>(y, 1, 3, 5, 7, c8, s8, s8, c8, s8, c8, c8, s8, true);
    for (int j = 0; j < 8; j += 2)
    {
        const Vec<P> t = y[j];
        if (j == 2 || j == 6)
        {
            y[j] = P::Add(t, P::MulI(y[j + 1]));
            y[j + 1] = P::Sub(t, P::MulI(y[j + 1]));
        }
        else
        {
            y[j] = P::Add(t, y[j + 1]);
            y[j + 1] = P::Sub(t, y[j + 1]);
        }
    }
    P::StoreBlocks(pp, 8, y);
}

// Runs Net over the blocks in pp[0 .. lCount-1], K at a time; a short last
// group repeats its last block, which then computes the same values twice.
template <class P, void (*Net)(typename P::Real *const *, const typename P::Real *)>
inline void NetBlocks(typename P::Real *const *pp, int lCount, const typename P::Real *w)
{
    for (int i = 0; i < lCount; i += P::K)
    {
        typename P::Real *lanes[P::K];
        for (int l = 0; l < P::K; ++l)
            lanes[l] = pp[i + l < lCount ? i + l : lCount - 1];
        Net(lanes, w);
    }
}

// ---------------------------------------------------------------------------
// Leaf: a block of 512 or 256 reals whose top split step is done. Quarters 0
// and 2 are first form, quarter 1 second form, quarter 3 first form when
// lFirstFormLast is non-zero.
template <class P>
void LeafTransform(int32_t n, int32_t lFirstFormLast, typename P::Real *a, int32_t nw, const typename P::Real *w)
{
    using T = typename P::Real;
    const bool bFirst = lFirstFormLast != 0;
    if (n == 512)
    {
        MiddleStage1<P>(128, a, w + nw - 64);
        MiddleStage2<P>(128, a + 128, w + nw - 128);
        MiddleStage1<P>(128, a + 256, w + nw - 64);
        if (bFirst)
            MiddleStage1<P>(128, a + 384, w + nw - 64);
        else
            MiddleStage2<P>(128, a + 384, w + nw - 128);
        T *pA[11] = {a, a + 64, a + 96, a + 128, a + 192, a + 256, a + 320, a + 352, a + 384, a + 448, a + 480};
        T *pB[6] = {a + 32, a + 160, a + 224, a + 288, a + 416, a + 480};
        NetBlocks<P, Net16A<P>>(pA, bFirst ? 11 : 10, w + nw - 8);
        NetBlocks<P, Net16B<P>>(pB, bFirst ? 5 : 6, w + nw - 32);
    }
    else
    {
        MiddleStage1<P>(64, a, w + nw - 32);
        MiddleStage2<P>(64, a + 64, w + nw - 64);
        MiddleStage1<P>(64, a + 128, w + nw - 32);
        if (bFirst)
            MiddleStage1<P>(64, a + 192, w + nw - 32);
        else
            MiddleStage2<P>(64, a + 192, w + nw - 64);
        T *pA[11] = {a, a + 32, a + 48, a + 64, a + 96, a + 128, a + 160, a + 176, a + 192, a + 224, a + 240};
        T *pB[6] = {a + 16, a + 80, a + 112, a + 144, a + 208, a + 240};
        NetBlocks<P, Net8A<P>>(pA, bFirst ? 11 : 10, w + nw - 8);
        NetBlocks<P, Net8B<P>>(pB, bFirst ? 5 : 6, w + nw - 8);
    }
}

// After the first stage of 128 (64) reals: 16A (8A) on quarters 0, 2, 3 and
// 16B (8B) on quarter 1.
template <class P>
void ShortStages(int32_t n, typename P::Real *a, int32_t nw, const typename P::Real *w)
{
    using T = typename P::Real;
    if (n == 128)
    {
        T *pA[3] = {a, a + 64, a + 96};
        NetBlocks<P, Net16A<P>>(pA, 3, w + nw - 8);
        T *pB[1] = {a + 32};
        NetBlocks<typename P::One, Net16B<typename P::One>>(pB, 1, w + nw - 32);
    }
    else
    {
        T *pA[3] = {a, a + 32, a + 48};
        NetBlocks<P, Net8A<P>>(pA, 3, w + nw - 8);
        T *pB[1] = {a + 16};
        NetBlocks<typename P::One, Net8B<typename P::One>>(pB, 1, w + nw - 8);
    }
}

template <class P>
void Butterfly16A(typename P::Real *a, const typename P::Real *w)
{
    Net16A<typename P::One>(&a, w);
}

template <class P>
void Butterfly16B(typename P::Real *a, const typename P::Real *w)
{
    Net16B<typename P::One>(&a, w);
}

template <class P>
void Butterfly8A(typename P::Real *a, const typename P::Real *w)
{
    Net8A<typename P::One>(&a, w);
}

template <class P>
void Butterfly8B(typename P::Real *a, const typename P::Real *w)
{
    Net8B<typename P::One>(&a, w);
}

// ---------------------------------------------------------------------------
// Schedules.

// Finishes the split steps above the next leaf at j - m; returns its flag.
template <class P>
int32_t TreeStep(int32_t m, int32_t j, int32_t k, typename P::Real *a, int32_t nw, const typename P::Real *w)
{
    if ((k & 3) != 0)
    {
        const int32_t s = k & 1;
        if (s != 0)
            MiddleStage1<P>(m, a + j - m, w + nw - (m >> 1));
        else
            MiddleStage2<P>(m, a + j - m, w + nw - m);
        return s;
    }
    int32_t i = k, mm = m;
    do
    {
        i >>= 2;
        mm <<= 2;
    } while ((i & 3) == 0);
    const int32_t s = i & 1;
    for (; mm > 128; mm >>= 2)
    {
        if (s != 0)
            MiddleStage1<P>(mm, a + j - mm, w + nw - (mm >> 1));
        else
            MiddleStage2<P>(mm, a + j - mm, w + nw - mm);
    }
    return s;
}

template <class P>
void Leaves(int32_t m, int32_t k, int32_t n, typename P::Real *a, int32_t nw, const typename P::Real *w)
{
    for (int32_t j = n - m; j > 0; j -= m)
    {
        ++k;
        const int32_t s = TreeStep<P>(m, j, k, a, nw, w);
        LeafTransform<P>(m, s, a + j - m, nw, w);
    }
}

template <class P>
void FirstKind(int32_t lTotal, int32_t n, typename P::Real *a, int32_t nw, const typename P::Real *w)
{
    int32_t m = lTotal;
    while (m > 512)
    {
        m >>= 2;
        MiddleStage1<P>(m, a + n - m, w + nw - (m >> 1));
    }
    LeafTransform<P>(m, 1, a + n - m, nw, w);
    Leaves<P>(m, 0, n, a, nw, w);
}

template <class P>
void SecondKind(int32_t lTotal, int32_t n, typename P::Real *a, int32_t nw, const typename P::Real *w)
{
    int32_t m = lTotal, k = 1;
    while (m > 512)
    {
        m >>= 2;
        k <<= 2;
        MiddleStage2<P>(m, a + n - m, w + nw - m);
    }
    LeafTransform<P>(m, 0, a + n - m, nw, w);
    Leaves<P>(m, k >> 1, n, a, nw, w);
}

// ---------------------------------------------------------------------------
// Bit reversal driven by the index table: the low and high log2(m)-bit fields
// are looked up, the 4 (l = 8) or 3 (l = 4) single bits at the ends and in
// the middle are written out as offsets.
template <class T>
struct clPoint
{
    T re, im;
};

template <class T, bool bConj>
inline void SwapPoints(T *a, int32_t i, int32_t j)
{
    clPoint<T> x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, a + j, sizeof y);
    if (bConj)
    {
        x.im = -x.im;
        y.im = -y.im;
    }
    std::memcpy(a + i, &y, sizeof y);
    std::memcpy(a + j, &x, sizeof x);
}

template <class T, bool bConj>
void BitReverse(int32_t n, const int32_t *ip, T *a)
{
    int32_t m = 1, l = n >> 2;
    while (l > 8)
    {
        m <<= 1;
        l >>= 2;
    }
    const int32_t nh = n >> 1;
    const int32_t *iq = ip + m;
    if (l == 8)
    {
        // Single bits: bottom (2 reals), middle low (4m), middle high (8m), top (n/2).
        int32_t off[16], roff[16];
        for (int s = 0; s < 16; ++s)
        {
            const int b0 = s & 1, b1 = (s >> 1) & 1, b2 = (s >> 2) & 1, b3 = (s >> 3) & 1;
            off[s] = 2 * b0 + 4 * m * b1 + 8 * m * b2 + nh * b3;
            roff[s] = 2 * b3 + 4 * m * b2 + 8 * m * b1 + nh * b0;
        }
        for (int32_t k = 0; k < m; ++k)
        {
            for (int32_t j = 0; j < k; ++j)
            {
                const int32_t j1 = 4 * j + 2 * iq[k], k1 = 4 * k + 2 * iq[j];
                for (int s = 0; s < 16; ++s)
                    SwapPoints<T, bConj>(a, j1 + off[s], k1 + roff[s]);
            }
            const int32_t j1 = 4 * k + 2 * iq[k];
            for (int s = 0; s < 16; ++s)
            {
                if (off[s] < roff[s])
                    SwapPoints<T, bConj>(a, j1 + off[s], j1 + roff[s]);
                else if (bConj && off[s] == roff[s])
                    a[j1 + off[s] + 1] = -a[j1 + off[s] + 1];
            }
        }
    }
    else
    {
        // Single bits: bottom (2 reals), middle (4m), top (n/2).
        int32_t off[8], roff[8];
        for (int s = 0; s < 8; ++s)
        {
            const int b0 = s & 1, b1 = (s >> 1) & 1, b2 = (s >> 2) & 1;
            off[s] = 2 * b0 + 4 * m * b1 + nh * b2;
            roff[s] = 2 * b2 + 4 * m * b1 + nh * b0;
        }
        for (int32_t k = 0; k < m; ++k)
        {
            for (int32_t j = 0; j < k; ++j)
            {
                const int32_t j1 = 4 * j + iq[k], k1 = 4 * k + iq[j];
                for (int s = 0; s < 8; ++s)
                    SwapPoints<T, bConj>(a, j1 + off[s], k1 + roff[s]);
            }
            const int32_t j1 = 4 * k + iq[k];
            for (int s = 0; s < 8; ++s)
            {
                if (off[s] < roff[s])
                    SwapPoints<T, bConj>(a, j1 + off[s], j1 + roff[s]);
                else if (bConj && off[s] == roff[s])
                    a[j1 + off[s] + 1] = -a[j1 + off[s] + 1];
            }
        }
    }
}

template <class P>
clTransformKernels<typename P::Real> MakeKernels()
{
    using T = typename P::Real;
    return {&MiddleStage1<P>,
            &MiddleStage2<P>,
            &LeafTransform<P>,
            &Butterfly16A<P>,
            &Butterfly16B<P>,
            &Butterfly8A<P>,
            &Butterfly8B<P>,
            &ShortStages<P>,
            &FirstStage<P, false>,
            &FirstStage<P, true>,
            &BitReverse<T, false>,
            &BitReverse<T, true>,
            &FirstKind<P>,
            &SecondKind<P>};
}

}  // namespace

// The level's kernels: AVX packs where the level has AVX, SSE2 packs at the
// baseline, which also holds the portable kernels of the extended type.
#if defined(__AVX__)
using clPackFLevel = clPackF4;
using clPackDLevel = clPackD2;
#else
using clPackFLevel = clPackF2;
using clPackDLevel = clPackD1;
#endif

const clTransformKernels<float> &TransformKernelsF()
{
    static const clTransformKernels<float> Kernels = MakeKernels<clPackFLevel>();
    return Kernels;
}

const clTransformKernels<double> &TransformKernelsD()
{
    static const clTransformKernels<double> Kernels = MakeKernels<clPackDLevel>();
    return Kernels;
}

#if !defined(__AVX__)
const clTransformKernels<long double> &TransformKernelsLD()
{
    static const clTransformKernels<long double> Kernels = MakeKernels<clPackScalar<long double>>();
    return Kernels;
}
#endif

}  // namespace DSP_LEVEL_NS
