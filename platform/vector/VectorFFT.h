// Fast Fourier transforms of 2^order points in float or double on FFTW:
// real (spectrum packed as N/2 + 1 interleaved complex values, bin 0 first,
// bin N/2 last) or complex (N interleaved values). The forward transform is
// X[k] = sum x[j] e^(-2 pi i jk/N), optionally times 1/N; the inverse is
// x[j] = sum X[k] e^(+2 pi i jk/N), unscaled.
//
// Plans are made once per precision, size and kind and kept for the process;
// every set-up of that size and kind shares them. Arrays at FFTW's SIMD
// alignment (fftw_alignment_of 0: any block of malloc, new or std::vector)
// run on FFTW_MEASURE plans, each plan's search bounded as PlanSeconds says;
// other arrays on FFTW_ESTIMATE plans for any alignment. A transform
// allocates nothing, and set-ups of one size may transform on different
// threads at once.
#pragma once

#include <cstdint>

#include "platform/vector/VectorStatus.h"

namespace platform
{

// The bound of one plan search above lFullSearchSize points when
// DSP_FFT_PLAN_SECONDS is not set or is not a number of seconds from 0 up.
inline constexpr double dDefaultPlanSeconds = 10.0;
// The largest size whose measured plans search in full by default.
inline constexpr int32_t lFullSearchSize = int32_t(1) << 20;

// The bound in seconds of one measured plan search for 2^iOrder points:
// DSP_FFT_PLAN_SECONDS when set to seconds from 0 up (0: FFTW_ESTIMATE
// instead of a search), else none (-1) up to lFullSearchSize and
// dDefaultPlanSeconds above. FFTW plans a bounded search by rising patience
// and keeps its estimated plan when the measured search overruns, so a
// bound that cuts gives the estimated plan.
double PlanSeconds(int iOrder);

template <class T>
class VectorFFT
{
public:
    VectorFFT() = default;
    VectorFFT(const VectorFFT &) = delete;
    VectorFFT &operator=(const VectorFFT &) = delete;
    ~VectorFFT();

    // Sets up transforms of 2^iOrder points; the old set-up is released first.
    // The first set-up of a size and kind in the process plans it (two
    // measured plans, each bounded by PlanSeconds); later ones find the plans
    // made. Without bCopies the set-up keeps no work block: only out-of-place
    // forward transforms and InverseRealOverwrite run, the entries that would
    // copy (a destination that is the source, InverseReal) write nothing.
    // BadSize for an order outside 1 .. 26, NoMemory, PlanFailed.
    // Not for the audio path: may plan and allocate.
    VectorStatus Init(int iOrder, bool bReal, bool bCopies = true);
    void Release();
    bool Ready() const { return lSize > 0; }
    bool Real() const { return bReal; }
    int32_t Size() const { return lSize; }

    // Entries of the wrong kind, or without a set-up, write nothing. The
    // source is left unchanged; the destination may be the source. bScale
    // multiplies the forward result by 1/N.
    void ForwardReal(T *tpDst, const T *tpSrc, bool bScale);  // N reals -> N + 2 (N/2 + 1 complex)
    void InverseReal(T *tpDst, const T *tpSrc);               // N/2 + 1 complex -> N reals
    // InverseReal on the source's own array, which it leaves overwritten,
    // instead of on a copy; a destination that is the source takes the copy.
    void InverseRealOverwrite(T *tpDst, T *tpSrc);
    void ForwardComplex(T *tpDst, const T *tpSrc, bool bScale);  // 2N -> 2N
    void InverseComplex(T *tpDst, const T *tpSrc);

private:
    void Scale(T *tpData, int32_t lValues) const;

    int32_t lSize = 0;
    bool bReal = false;
    T tScale = 1;
    // Plans for arrays at FFTW's SIMD alignment and for any arrays.
    void *vpForward = nullptr;
    void *vpInverse = nullptr;
    void *vpForwardU = nullptr;
    void *vpInverseU = nullptr;
    // The copy of an in-place source or of the spectrum that FFTW's inverse
    // real transform overwrites: N + 2 values (real) or 2N (complex).
    T *tpWork = nullptr;
};

extern template class VectorFFT<float>;
extern template class VectorFFT<double>;

}  // namespace platform
