// Fast Fourier transforms of 2^order points in float or double on FFTW:
// real (spectrum packed as N/2 + 1 interleaved complex values, bin 0 first,
// bin N/2 last) or complex (N interleaved values). The forward transform is
// X[k] = sum x[j] e^(-2 pi i jk/N), optionally times 1/N; the inverse is
// x[j] = sum X[k] e^(+2 pi i jk/N), unscaled. Plans are made once per size
// and kept for the process; a transform allocates nothing.
#pragma once

#include <cstdint>

#include "platform/vector/VectorStatus.h"

namespace platform
{


template <class T>
class VectorFFT
{
public:
    VectorFFT() = default;
    VectorFFT(const VectorFFT &) = delete;
    VectorFFT &operator=(const VectorFFT &) = delete;
    ~VectorFFT();

    // Sets up transforms of 2^iOrder points; the old set-up is released first.
    // BadSize for an order outside 1 .. 26, NoMemory, PlanFailed.
    // Not for the audio path: may plan and allocate.
    VectorStatus Init(int iOrder, bool bReal, bool bScaleForward);
    void Release();
    bool Ready() const { return lSize > 0; }
    bool Real() const { return bReal; }
    int32_t Size() const { return lSize; }

    // Entries of the wrong kind, or without a set-up, write nothing. The
    // source is left unchanged; the destination may be the source.
    void ForwardReal(T *tpDst, const T *tpSrc);   // N reals -> N + 2 (N/2 + 1 complex)
    void InverseReal(T *tpDst, const T *tpSrc);   // N/2 + 1 complex -> N reals
    void ForwardComplex(T *tpDst, const T *tpSrc);  // 2N -> 2N
    void InverseComplex(T *tpDst, const T *tpSrc);

private:
    void Scale(T *tpData, int32_t lValues) const;

    int32_t lSize = 0;
    bool bReal = false;
    bool bScale = false;
    T tScale = 1;
    // Plans for arrays at FFTW's SIMD alignment (fftw_alignment_of 0) and for
    // any arrays.
    void *vpForward = nullptr;
    void *vpInverse = nullptr;
    void *vpForwardU = nullptr;
    void *vpInverseU = nullptr;
    T *tpWork = nullptr;  // 2N + 2 values
};

extern template class VectorFFT<float>;
extern template class VectorFFT<double>;

}  // namespace platform
