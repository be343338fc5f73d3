// The coefficient bank of the polyphase filters, shared by the host and the
// device form.
#pragma once

#include <algorithm>
#include <cstdint>

// Writes phase i's taps (dpCoeffs[i + k * lPhases], k < lTaps) reversed as
// row i of the bank, which starts at dpBank + i * llStride. Phases go in tiles,
// so each tap's phases are read in one run and the rows being written stay in
// the cache.
inline void LoadReversedRows(double *dpBank, int64_t llStride, const double *dpCoeffs, int32_t lTaps,
                             int32_t lPhases)
{
    constexpr int32_t lTile = 16;
    for (int32_t i0 = 0; i0 < lPhases; i0 += lTile)
    {
        const int32_t i1 = std::min(lPhases, i0 + lTile);
        for (int32_t k = 0; k < lTaps; k++)
        {
            const double *dpTap = dpCoeffs + int64_t(k) * lPhases;
            double *dpColumn = dpBank + (lTaps - 1 - k);
            for (int32_t i = i0; i < i1; i++)
                dpColumn[i * llStride] = dpTap[i];
        }
    }
}
