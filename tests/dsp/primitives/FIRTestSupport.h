// Helpers of the FIR design tests: the taps an object holds, and their
// response by FFTW.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include <fftw3.h>

#include "dsp/primitives/clDSPOp.h"

// The taps loaded into Op, of type T, as doubles.
template <class T>
std::vector<double> LoadedTaps(clDSPOp &Op)
{
    const T *tpTaps = static_cast<const T *>(Op.FIRGetCoeffs());
    return std::vector<double>(tpTaps, tpTaps + Op.FIRGetLength());
}

// |H| at the 2^16 / 2 + 1 frequencies 0 ... Nyquist, by FFTW.
inline std::vector<double> Magnitudes(const std::vector<double> &vecTaps)
{
    constexpr int iSize = 1 << 16;
    double *dpIn = fftw_alloc_real(iSize);
    fftw_complex *spOut = fftw_alloc_complex(iSize / 2 + 1);
    fftw_plan Plan = fftw_plan_dft_r2c_1d(iSize, dpIn, spOut, FFTW_ESTIMATE);
    for (int i = 0; i < iSize; i++)
        dpIn[i] = size_t(i) < vecTaps.size() ? vecTaps[size_t(i)] : 0.0;
    fftw_execute(Plan);
    std::vector<double> vecMagn(iSize / 2 + 1);
    for (size_t k = 0; k < vecMagn.size(); k++)
        vecMagn[k] = std::hypot(spOut[k][0], spOut[k][1]);
    fftw_destroy_plan(Plan);
    fftw_free(spOut);
    fftw_free(dpIn);
    return vecMagn;
}
