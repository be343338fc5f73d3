// The inverse real DFT of any length in extended precision, on FFTW's long
// double transforms: for the spectrum X of a real sequence given by its
// first n/2 + 1 values, x[j] = sum over k < n of X[k] e^(+2 pi i jk/n),
// unscaled (X[n - k] = conj X[k]; the imaginary parts of X[0] and, for an
// even n, X[n/2] are taken as 0).
#pragma once

#include <cstdint>

#include "platform/vector/VectorStatus.h"

namespace platform
{

// ldpSpectrum: lSize / 2 + 1 interleaved (real, imaginary) pairs; ldpDst:
// lSize values. BadSize for lSize < 1, NoMemory, PlanFailed. Plans (by
// estimate) under a lock of its own and allocates: not for the audio path.
VectorStatus InverseRealDFT(long double *ldpDst, const long double *ldpSpectrum, int32_t lSize);

}  // namespace platform
