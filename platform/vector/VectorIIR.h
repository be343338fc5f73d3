// IIR filters of the vector library in float or double, transposed direct
// form II, coefficients normalised by a0:
// - direct form of order N from b0..bN followed by a0..aN; delay line of N
//   values d[0..N-1]: y = b0 x + d[0], d[k] = (b[k+1] x + d[k+1]) - a[k+1] y,
//   d[N-1] = b[N] x - a[N] y;
// - cascade of B second-order sections from b0 b1 b2 a0 a1 a2 per section,
//   run in the given order; delay line of 2 values per section, d0 d1 of
//   section 0 first: y = b0 x + d0, d0 = (b1 x + d1) - a1 y, d1 = b2 x - a2 y.
// Set-ups allocate; filtering and delay-line access allocate nothing.
#pragma once

#include <cstdint>

#include "platform/vector/VectorStatus.h"

namespace platform
{

template <class T>
class VectorIIR
{
public:
    VectorIIR() = default;
    VectorIIR(const VectorIIR &) = delete;
    VectorIIR &operator=(const VectorIIR &) = delete;
    // Moving hands the state over; the source is left without one.
    VectorIIR(VectorIIR &&Other) noexcept;
    VectorIIR &operator=(VectorIIR &&Other) noexcept;
    ~VectorIIR();

    // Byte size of the state of a direct form of order lOrder or of a cascade
    // of lSections sections; -1 when the size is refused (BadSize).
    static int64_t DirectBytes(int32_t lOrder);
    static int64_t CascadeBytes(int32_t lSections);

    // Set up from 2 (lOrder + 1) or 6 lSections coefficients with a zero
    // delay line. The old set-up is released first: after a failure there is
    // no state. BadSize for an order or section count below 1 or a state
    // past 2^31 - 1 bytes, NoMemory, BadArgument for a0 = 0 or a coefficient
    // (or its normalised value) that is not finite.
    VectorStatus InitDirect(const T *tpTaps, int32_t lOrder);
    VectorStatus InitCascade(const T *tpTaps, int32_t lSections);
    void Release();
    bool Ready() const { return tpDelay != nullptr; }
    // Values of the delay line: N, or 2 per section; 0 without a state.
    int32_t DelayLength() const { return lDelay; }

    // Read-out and load of the delay line in the layout above; NoState
    // without a state or with a null buffer.
    VectorStatus GetDelayLine(T *tpDst) const;
    VectorStatus SetDelayLine(const T *tpSrc);
    // Zeroes the delay line (nothing without a state).
    void Reset();

    // Filters lCount samples from tpSrc into tpDst (the same array for in
    // place, else not overlapping) and carries the delay line on. A count of 0
    // or below does nothing; NoState without a state.
    VectorStatus Filter(T *tpDst, const T *tpSrc, int32_t lCount);

private:
    int32_t lOrder = 0;     // direct form; 0 for a cascade
    int32_t lSections = 0;  // cascade; 0 for a direct form
    int32_t lDelay = 0;
    // One 64-byte aligned block. Direct form: b0..bN, 1, a1..aN, delay line.
    // Cascade: b0 b1 b2 a1 a2 per section, delay line.
    T *tpBlock = nullptr;
    T *tpDelay = nullptr;
};

extern template class VectorIIR<float>;
extern template class VectorIIR<double>;

}  // namespace platform
