/*
 * Filters blocks through a recursive filter, held either as one direct form of any order or as a
 * cascade of second-order sections. The Init functions check the taps, divide them by a0 and place
 * coefficients and delay line in a single aligned block. Filter picks the form by whether lOrder
 * is above zero and hands that block to loops specialised by order or by group of sections. The
 * delay line carries over between calls, so a signal cut into successive blocks is filtered as
 * one. Each Init releases the old set-up first, so a failed one leaves the filter empty.
 */
#include "platform/vector/VectorIIR.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/Memory.h"

namespace platform
{
namespace
{

// Keeping the whole block below 2^31 bytes also keeps the int32_t index arithmetic in range. In
// float a cascade can have at most 76695844 sections, and 6 * s + 3 then still fits.
constexpr int64_t llMaxBytes = std::numeric_limits<int32_t>::max();
constexpr size_t uiAlign = 64;

template <class T>
int64_t Bytes(int64_t llValues)
{
    const int64_t llBytes = llValues * static_cast<int64_t>(sizeof(T));
    return llBytes <= llMaxBytes ? llBytes : -1;
}

template <class T>
bool Finite(const T *tpValues, int64_t llCount)
{
    for (int64_t i = 0; i < llCount; i++)
    {
        if (!std::isfinite(tpValues[i]))
            return false;
    }
    return true;
}

// Direct form of compile-time order N: the delay line stays in registers
// for the whole block.
template <int N, class T>
void DirectFixed(T *tpDst, const T *tpSrc, int32_t lCount, const T *__restrict tpB,
                 const T *__restrict tpA, T *__restrict tpD)
{
    // Local copies cannot alias tpDst, so a stored output does not force coefficients or state to
    // be reloaded.
    T b[N + 1], a[N + 1], d[N];
    for (int k = 0; k <= N; k++)
    {
        b[k] = tpB[k];
        a[k] = tpA[k];
    }
    for (int k = 0; k < N; k++)
        d[k] = tpD[k];
    for (int32_t i = 0; i < lCount; i++)
    {
        const T x = tpSrc[i];
        // The output needs only d[0], as the other delay values already hold sums for later
        // outputs. For N = 1 with b = {1, 0} and a = {1, -0.5}, an input of 1, 0, 0 gives 1, 0.5,
        // 0.25.
        const T y = b[0] * x + d[0];
#pragma GCC unroll 16
        // The order must be ascending: d[k] takes the old d[k + 1], which the next step
        // overwrites. The last entry has no successor and is set after the loop.
        for (int k = 0; k + 1 < N; k++)
            d[k] = (b[k + 1] * x + d[k + 1]) - a[k + 1] * y;
        d[N - 1] = b[N] * x - a[N] * y;
        tpDst[i] = y;
    }
    for (int k = 0; k < N; k++)
        tpD[k] = d[k];
}

// The recursion of DirectFixed for an order known only at run time, updating the delay line in
// memory. The terms are grouped as they are there.
template <class T>
void DirectAny(T *tpDst, const T *tpSrc, int32_t lCount, int32_t lOrder, const T *__restrict tpB,
               const T *__restrict tpA, T *__restrict tpD)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        const T x = tpSrc[i];
        const T y = tpB[0] * x + tpD[0];
        for (int32_t k = 0; k + 1 < lOrder; k++)
            tpD[k] = (tpB[k + 1] * x + tpD[k + 1]) - tpA[k + 1] * y;
        tpD[lOrder - 1] = tpB[lOrder] * x - tpA[lOrder] * y;
        tpDst[i] = y;
    }
}

// Needs lOrder >= 1, which Filter checks: at order 0 the default case would write before the start
// of the delay line.
template <class T>
void Direct(T *tpDst, const T *tpSrc, int32_t lCount, int32_t lOrder, const T *tpB, const T *tpA,
            T *tpD)
{
    switch (lOrder)
    {
        case 1: DirectFixed<1>(tpDst, tpSrc, lCount, tpB, tpA, tpD); return;
        case 2: DirectFixed<2>(tpDst, tpSrc, lCount, tpB, tpA, tpD); return;
        case 3: DirectFixed<3>(tpDst, tpSrc, lCount, tpB, tpA, tpD); return;
        case 4: DirectFixed<4>(tpDst, tpSrc, lCount, tpB, tpA, tpD); return;
        case 5: DirectFixed<5>(tpDst, tpSrc, lCount, tpB, tpA, tpD); return;
        case 6: DirectFixed<6>(tpDst, tpSrc, lCount, tpB, tpA, tpD); return;
        case 7: DirectFixed<7>(tpDst, tpSrc, lCount, tpB, tpA, tpD); return;
        case 8: DirectFixed<8>(tpDst, tpSrc, lCount, tpB, tpA, tpD); return;
        default: DirectAny(tpDst, tpSrc, lCount, lOrder, tpB, tpA, tpD); return;
    }
}

// G consecutive sections over the block, each sample through all G before
// the next: G independent recursions in flight, coefficients and delay
// lines in registers. The arithmetic per sample and section is that of one
// section at a time.
template <int G, class T>
void Sections(T *tpDst, const T *tpSrc, int32_t lCount, const T *__restrict tpC,
              T *__restrict tpD)
{
    T b0[G], b1[G], b2[G], a1[G], a2[G], d0[G], d1[G];
    for (int g = 0; g < G; g++)
    {
        // Five coefficients per section, in the order b0, b1, b2, a1, a2 that InitCascade stores,
        // and two delay values per section.
        b0[g] = tpC[5 * g];
        b1[g] = tpC[5 * g + 1];
        b2[g] = tpC[5 * g + 2];
        a1[g] = tpC[5 * g + 3];
        a2[g] = tpC[5 * g + 4];
        d0[g] = tpD[2 * g];
        d1[g] = tpD[2 * g + 1];
    }
    for (int32_t i = 0; i < lCount; i++)
    {
        T x = tpSrc[i];
#pragma GCC unroll 4
        for (int g = 0; g < G; g++)
        {
            const T y = b0[g] * x + d0[g];
            d0[g] = (b1[g] * x + d1[g]) - a1[g] * y;
            d1[g] = b2[g] * x - a2[g] * y;
            // The output of one section is the input of the next within the same sample.
            x = y;
        }
        tpDst[i] = x;
    }
    for (int g = 0; g < G; g++)
    {
        tpD[2 * g] = d0[g];
        tpD[2 * g + 1] = d1[g];
    }
}

// Runs the sections in groups of up to four, so ten go as 4, 4 and 2. Each group passes over the
// whole block before the next one starts.
template <class T>
void Cascade(T *tpDst, const T *tpSrc, int32_t lCount, int32_t lSections, const T *tpC, T *tpD)
{
    int32_t s = 0;
    while (s < lSections)
    {
        const int32_t lLeft = lSections - s;
        const int32_t lGroup = lLeft >= 4 ? 4 : lLeft;
        switch (lGroup)
        {
            case 4: Sections<4>(tpDst, tpSrc, lCount, tpC + 5 * s, tpD + 2 * s); break;
            case 3: Sections<3>(tpDst, tpSrc, lCount, tpC + 5 * s, tpD + 2 * s); break;
            case 2: Sections<2>(tpDst, tpSrc, lCount, tpC + 5 * s, tpD + 2 * s); break;
            default: Sections<1>(tpDst, tpSrc, lCount, tpC + 5 * s, tpD + 2 * s); break;
        }
        s += lGroup;
        tpSrc = tpDst;  // later groups run in place on the output
    }
}

}  // namespace

template <class T>
VectorIIR<T>::VectorIIR(VectorIIR &&Other) noexcept
    : lOrder(Other.lOrder),
      lSections(Other.lSections),
      lDelay(Other.lDelay),
      tpBlock(Other.tpBlock),
      tpDelay(Other.tpDelay)
{
    // The source must give up its pointers, or both destructors would free the same block.
    Other.lOrder = Other.lSections = Other.lDelay = 0;
    Other.tpBlock = Other.tpDelay = nullptr;
}

template <class T>
VectorIIR<T> &VectorIIR<T>::operator=(VectorIIR &&Other) noexcept
{
    if (this != &Other)
    {
        // After the release this object is empty, so the swaps leave Other empty. Without the self
        // check, a move onto itself would discard its own set-up.
        Release();
        std::swap(lOrder, Other.lOrder);
        std::swap(lSections, Other.lSections);
        std::swap(lDelay, Other.lDelay);
        std::swap(tpBlock, Other.tpBlock);
        std::swap(tpDelay, Other.tpDelay);
    }
    return *this;
}

template <class T>
VectorIIR<T>::~VectorIIR()
{
    Release();
}

template <class T>
int64_t VectorIIR<T>::DirectBytes(int32_t lOrder)
{
    if (lOrder < 1)
        return -1;
    // n + 1 values of b, n + 1 of a and n of delay line: order 2 takes 8 values, or 32 bytes in
    // float. The result is -1 for an order below 1 or a block over the limit.
    return Bytes<T>(3 * int64_t(lOrder) + 2);
}

template <class T>
int64_t VectorIIR<T>::CascadeBytes(int32_t lSections)
{
    if (lSections < 1)
        return -1;
    // Five coefficients and two delay values per section.
    return Bytes<T>(7 * int64_t(lSections));
}

// Expects b[0..n] followed by a[0..n] in tpTaps, 2 n + 2 values in all.
template <class T>
VectorStatus VectorIIR<T>::InitDirect(const T *tpTaps, int32_t lOrderSet)
{
    Release();
    const int64_t llBytes = DirectBytes(lOrderSet);
    if (llBytes < 0)
        return VectorStatus::BadSize;
    const int32_t n = lOrderSet;
    const T a0 = tpTaps[n + 1];
    if (!Finite(tpTaps, 2 * int64_t(n) + 2) || a0 == T(0))
        return VectorStatus::BadArgument;
    T *tpNew = static_cast<T *>(AlignedAlloc(size_t(llBytes), uiAlign));
    if (!tpNew)
        return VectorStatus::NoMemory;
    T *tpB = tpNew;
    T *tpA = tpNew + n + 1;
    for (int32_t k = 0; k <= n; k++)
    {
        tpB[k] = tpTaps[k] / a0;
        tpA[k] = tpTaps[n + 1 + k] / a0;
    }
    tpA[0] = T(1);
    // Finite taps can still overflow when divided by a very small a0, such as 1e30 by 1e-30 in
    // float, so the quotients are checked as well.
    if (!Finite(tpNew, 2 * int64_t(n) + 2))
    {
        AlignedFree(tpNew);
        return VectorStatus::BadArgument;
    }
    // The members are set only once nothing can fail any more.
    tpBlock = tpNew;
    tpDelay = tpNew + 2 * (n + 1);
    lOrder = n;
    lDelay = n;
    Reset();
    return VectorStatus::Ok;
}

// Expects six values per section, b0, b1, b2, a0, a1, a2. Since a0 becomes 1 by the division, it
// is not stored, which leaves five.
template <class T>
VectorStatus VectorIIR<T>::InitCascade(const T *tpTaps, int32_t lSectionsSet)
{
    Release();
    const int64_t llBytes = CascadeBytes(lSectionsSet);
    if (llBytes < 0)
        return VectorStatus::BadSize;
    if (!Finite(tpTaps, 6 * int64_t(lSectionsSet)))
        return VectorStatus::BadArgument;
    for (int32_t s = 0; s < lSectionsSet; s++)
    {
        if (tpTaps[6 * s + 3] == T(0))
            return VectorStatus::BadArgument;
    }
    T *tpNew = static_cast<T *>(AlignedAlloc(size_t(llBytes), uiAlign));
    if (!tpNew)
        return VectorStatus::NoMemory;
    for (int32_t s = 0; s < lSectionsSet; s++)
    {
        const T *tpIn = tpTaps + 6 * s;
        T *tpOut = tpNew + 5 * s;
        const T a0 = tpIn[3];
        tpOut[0] = tpIn[0] / a0;
        tpOut[1] = tpIn[1] / a0;
        tpOut[2] = tpIn[2] / a0;
        tpOut[3] = tpIn[4] / a0;
        tpOut[4] = tpIn[5] / a0;
    }
    if (!Finite(tpNew, 5 * int64_t(lSectionsSet)))
    {
        AlignedFree(tpNew);
        return VectorStatus::BadArgument;
    }
    tpBlock = tpNew;
    tpDelay = tpNew + 5 * lSectionsSet;
    lSections = lSectionsSet;
    lDelay = 2 * lSectionsSet;
    Reset();
    return VectorStatus::Ok;
}

template <class T>
void VectorIIR<T>::Release()
{
    // tpDelay points into the same block, so there is one block to free.
    AlignedFree(tpBlock);
    tpBlock = tpDelay = nullptr;
    lOrder = lSections = lDelay = 0;
}

// Copies lDelay values: the order for a direct form, or two per section for a cascade, in section
// order. A null pointer is also reported as NoState.
template <class T>
VectorStatus VectorIIR<T>::GetDelayLine(T *tpDst) const
{
    if (!Ready() || !tpDst)
        return VectorStatus::NoState;
    std::memcpy(tpDst, tpDelay, size_t(lDelay) * sizeof(T));
    return VectorStatus::Ok;
}

template <class T>
VectorStatus VectorIIR<T>::SetDelayLine(const T *tpSrc)
{
    if (!Ready() || !tpSrc)
        return VectorStatus::NoState;
    std::memcpy(tpDelay, tpSrc, size_t(lDelay) * sizeof(T));
    return VectorStatus::Ok;
}

template <class T>
void VectorIIR<T>::Reset()
{
    for (int32_t k = 0; k < lDelay; k++)
        tpDelay[k] = T(0);
}

template <class T>
VectorStatus VectorIIR<T>::Filter(T *tpDst, const T *tpSrc, int32_t lCount)
{
    // Tested before the set-up, so a zero or negative count returns Ok even on an empty filter.
    if (lCount <= 0)
        return VectorStatus::Ok;
    if (!Ready())
        return VectorStatus::NoState;
    if (lOrder > 0)
        Direct(tpDst, tpSrc, lCount, lOrder, tpBlock, tpBlock + lOrder + 1, tpDelay);
    else
        Cascade(tpDst, tpSrc, lCount, lSections, tpBlock, tpDelay);
    return VectorStatus::Ok;
}

// The member definitions are in this source file, so the types instantiated here are the ones
// other files can link against.
template class VectorIIR<float>;
template class VectorIIR<double>;

}  // namespace platform
