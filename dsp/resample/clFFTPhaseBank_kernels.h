// Per-level bodies of the phase bank's pair spectra (see clFFTPhaseBank.h).
#pragma once

#include <cstdint>

#include "dsp/primitives/clDSPTypes.h"
#include "platform/ProcessorLevelDeclare.h"

// Bins per group of the decimator's pair rows: one 64-byte row of T holds
// that many complex values.
template <class T>
inline constexpr int32_t iPairRowGroup = 64 / int32_t(2 * sizeof(T));

// The decimator's pair q from its complex transform Z of N = 2S points (S =
// lHalf, Z[N] a copy of Z[0]): the sum P over pairs of P[k] = Z[k] G[k] +
// conj(Z[N - k]) H[k] for 0 <= k <= S, kept in spSum (S values, then bins 0,
// S and S / 2 at spSum[S ..]) and started afresh when bFirst. When bLast,
// spOut gets the S points whose complex inverse holds the real inverse of P
// (N outputs, even and odd ones as real and imaginary parts): U[k] = E[k] +
// i O[k], E[k] = P[k] + conj(P[S - k]), O[k] = (P[k] - conj(P[S - k]))
// e^(2 pi i k / N); spOut[S] is scratch. Bins k and S - k are taken together
// for k < S / 2: spRows holds per group of bins the rows G[k], H[k],
// conj(G[S - k]) and conj(H[S - k]), spTurns e^(2 pi i k / N); spG and spH
// are G and H themselves, for the bins 0, S / 2 and S.
// The interpolator's complex spectrum of a pair's two outputs from the input
// spectrum X of lHalf + 1 bins: W[k] = X[k] E[k] for k <= lHalf, W[N - k] =
// conj(X[k]) F[k] for 0 < k < lHalf.
DSP_LEVEL_DECLARE(
    void CombinePair(CplxD *spOut, CplxD *spSum, const CplxD *spZ, const CplxD *spRows, const CplxD *spTurns,
                     const CplxD *spG, const CplxD *spH, int32_t lHalf, bool bFirst, bool bLast);
    void CombinePair(CplxF *spOut, CplxF *spSum, const CplxF *spZ, const CplxF *spRows, const CplxF *spTurns,
                     const CplxF *spG, const CplxF *spH, int32_t lHalf, bool bFirst, bool bLast);
    void SpreadPair(CplxD *spW, const CplxD *spX, const CplxD *spE, const CplxD *spF, int32_t lHalf);
    void SpreadPair(CplxF *spW, const CplxF *spX, const CplxF *spE, const CplxF *spF, int32_t lHalf);)
