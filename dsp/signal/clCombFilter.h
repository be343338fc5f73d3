// clCombFilter<T>: a cascade of S running sums, each over the last L inputs
// (L a power of two), scaled by 1 / L^S for unit gain at 0 Hz: the integrator
// of the 1-bit paths. Not synchronised; not copied.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "core/clAlignedAlloc.h"

template <class T>
class clCombFilter
{
public:
    // Empty: no stages; Process passes samples through.
    clCombFilter() = default;
    clCombFilter(const clCombFilter &) = delete;
    clCombFilter &operator=(const clCombFilter &) = delete;
    virtual ~clCombFilter() = default;

    // S stages of length L, all cleared; scale 1 / L^S. L must be a power of
    // two and S at least 1, else std::invalid_argument
    // "clCombFilter::Initialize(): bad length or stage count".
    void Initialize(int32_t lNewLength, int32_t lNewStages)
    {
        if (lNewLength < 1 || (lNewLength & (lNewLength - 1)) != 0 || lNewStages < 1)
            throw std::invalid_argument("clCombFilter::Initialize(): bad length or stage count");
        Uninitialize();
        const int64_t lLines = int64_t(lNewStages) * lNewLength;
        lpIndex = static_cast<int32_t *>(IndexBlock.SetSize(int64_t(lNewStages) * int64_t(sizeof(int32_t))));
        tpSum = static_cast<T *>(SumBlock.SetSize(int64_t(lNewStages) * int64_t(sizeof(T))));
        tpLines = static_cast<T *>(LineBlock.SetSize(lLines * int64_t(sizeof(T))));
        lLength = lNewLength;
        lStages = lNewStages;
        tScale = T(1) / std::pow(T(lNewLength), T(lNewStages));
        Reset();
    }

    // Clears the indices, sums and delay lines.
    void Reset()
    {
        for (int32_t s = 0; s < lStages; s++)
        {
            lpIndex[s] = 0;
            tpSum[s] = T(0);
        }
        for (int64_t i = 0; i < int64_t(lStages) * lLength; i++)
            tpLines[i] = T(0);
    }

    // Back to empty, the buffers freed.
    void Uninitialize()
    {
        lLength = 0;
        lStages = 0;
        tScale = T(1);
        IndexBlock.Free();
        SumBlock.Free();
        LineBlock.Free();
        lpIndex = nullptr;
        tpSum = nullptr;
        tpLines = nullptr;
    }

    // Runs lCount samples through the cascade in place.
    void Process(T *tpBuffer, int32_t lCount)
    {
        const int32_t lMask = lLength - 1;
        for (int32_t i = 0; i < lCount; i++)
        {
            T tValue = tpBuffer[i];
            for (int32_t s = 0; s < lStages; s++)
            {
                T *tpLine = tpLines + int64_t(s) * lLength;
                const T tOld = tpLine[lpIndex[s]];
                tpLine[lpIndex[s]] = tValue;
                lpIndex[s] = (lpIndex[s] + 1) & lMask;
                // Two roundings in this order: the sum drops the oldest
                // input, then takes the newest.
                tpSum[s] -= tOld;
                tpSum[s] += tValue;
                tValue = tpSum[s];
            }
            tpBuffer[i] = tValue * tScale;
        }
    }

    int32_t GetLength() const { return lLength; }
    int32_t GetStages() const { return lStages; }
    T GetScale() const { return tScale; }

private:
    int32_t lLength = 0;
    int32_t lStages = 0;
    T tScale = T(1);
    int32_t *lpIndex = nullptr;
    T *tpSum = nullptr;
    T *tpLines = nullptr;  // stage s at s * lLength
    clAlignedAlloc IndexBlock;
    clAlignedAlloc SumBlock;
    clAlignedAlloc LineBlock;
};
