// Per-level bodies of the phase bank's pair spectra (see clFFTPhaseBank.h).
#pragma once

#include <cstdint>

#include "dsp/primitives/clDSPTypes.h"
#include "platform/ProcessorLevel.h"

// The decimator's sum of a pair's products from its complex transform Z of
// N = 2 lHalf points: spSum[k] = Z[k] G[k] + conj(Z[N - k]) H[k] for k <=
// lHalf (Z[N] is Z[0]), added to spSum unless bFirst.
// The interpolator's complex spectrum of a pair's two outputs from the input
// spectrum X of lHalf + 1 bins: W[k] = X[k] E[k] for k <= lHalf, W[N - k] =
// conj(X[k]) F[k] for 0 < k < lHalf.
DSP_LEVEL_DECLARE(
    void CombinePair(CplxD *spSum, const CplxD *spZ, const CplxD *spG, const CplxD *spH, int32_t lHalf, bool bFirst);
    void CombinePair(CplxF *spSum, const CplxF *spZ, const CplxF *spG, const CplxF *spH, int32_t lHalf, bool bFirst);
    void SpreadPair(CplxD *spW, const CplxD *spX, const CplxD *spE, const CplxD *spF, int32_t lHalf);
    void SpreadPair(CplxF *spW, const CplxF *spX, const CplxF *spE, const CplxF *spF, int32_t lHalf);)
