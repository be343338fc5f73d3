// Test helper: the measured magnitude response of a polyphase prototype that
// runs at dProtoRate (L times the input rate), relative to its DC gain.
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/resample/clPolyphaseDesign.h"

struct clDesignResponse
{
    double dEdgeDb;   // level at the pass-band edge
    double dFloorDb;  // highest level from the stop-band start to dProtoRate / 2
};

// The edge level is the DFT at exactly dEdgeHz, summed in long double; the
// floor is the peak of an FFTW transform zero-padded to at least 4 N points
// (2 N for designs of a million taps and more).
inline clDesignResponse MeasureDesign(const clPolyphaseDesign &Design, double dProtoRate, double dEdgeHz,
                                      double dStopHz)
{
    const int32_t lLength = Design.GetLength();
    const double *dpH = Design.GetCoefficients();
    long double ldDC = 0.0L;
    long double ldRe = 0.0L;
    long double ldIm = 0.0L;
    const long double ldRate = dProtoRate;
    const long double ldTwoPi = 6.283185307179586476925286766559L;
    for (int32_t j = 0; j < lLength; j++)
    {
        const long double ldTheta = ldTwoPi * (fmodl(static_cast<long double>(dEdgeHz) * j, ldRate) / ldRate);
        ldDC += dpH[j];
        ldRe += dpH[j] * cosl(ldTheta);
        ldIm -= dpH[j] * sinl(ldTheta);
    }
    const double dDC = std::fabs(static_cast<double>(ldDC));
    clDesignResponse Response;
    Response.dEdgeDb = 20.0 * std::log10(static_cast<double>(hypotl(ldRe, ldIm)) / dDC);

    int64_t llSize = 1024;
    while (llSize < int64_t(lLength) * (lLength >= 1000000 ? 2 : 4))
        llSize *= 2;
    double *dpIn = fftw_alloc_real(size_t(llSize));
    fftw_complex *spOut = fftw_alloc_complex(size_t(llSize / 2 + 1));
    fftw_plan Plan = fftw_plan_dft_r2c_1d(int(llSize), dpIn, spOut, FFTW_ESTIMATE);
    std::copy(dpH, dpH + lLength, dpIn);
    std::fill(dpIn + lLength, dpIn + llSize, 0.0);
    fftw_execute(Plan);
    double dPeak = 0.0;
    for (int64_t k = int64_t(std::ceil(dStopHz / dProtoRate * double(llSize))); k <= llSize / 2; k++)
        dPeak = std::max(dPeak, std::hypot(spOut[k][0], spOut[k][1]));
    fftw_destroy_plan(Plan);
    fftw_free(spOut);
    fftw_free(dpIn);
    Response.dFloorDb = 20.0 * std::log10(dPeak / dDC + 1e-300);
    return Response;
}

// True in the sanitizer build, where designs of millions of taps are left to
// the Release build.
constexpr bool bSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif
