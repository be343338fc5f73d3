// clDelayLine<T>: delays a stream by a whole number of samples. A line of
// size n returns the sample written n - 1 calls earlier (size 0 and 1 pass
// the input through); after SetSize and Reset the first n - 1 outputs are the
// fill value. T is double for PCM and unsigned char (bytes of eight 1-bit
// samples, fill 0xAA) for packed 1-bit data. Not synchronised; not copied.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

template <class T>
class clDelayLine
{
public:
    clDelayLine() = default;
    clDelayLine(const clDelayLine &) = delete;
    clDelayLine &operator=(const clDelayLine &) = delete;
    virtual ~clDelayLine() = default;

    // Sets the size (0: no buffer) and fills the line with tFill; a negative
    // size throws std::runtime_error "clDelayLine::SetSize(): lNewSize < 0"
    // and changes nothing. An allocation failure leaves the line empty.
    virtual void SetSize(int32_t lNewSize, T tFill)
    {
        if (lNewSize < 0)
            throw std::runtime_error("clDelayLine::SetSize(): lNewSize < 0");
        upHistory.reset();
        lSize = 0;
        lDelay = 0;
        if (lNewSize > 1)
            upHistory.reset(new T[lNewSize - 1]);
        lSize = lNewSize;
        lDelay = lNewSize > 0 ? lNewSize - 1 : 0;
        Reset(tFill);
    }

    // Every stored sample becomes tFill.
    virtual void Reset(T tFill)
    {
        lPos = 0;
        std::fill_n(upHistory.get(), lDelay, tFill);
    }

    // Delays lCount samples from tpSrc into tpDst (the same buffer or
    // disjoint ones); lCount below 1 throws std::range_error
    // "clDelayLine::Process(): lCount <= 0".
    virtual void Process(T *tpDst, const T *tpSrc, int32_t lCount)
    {
        CheckCount(lCount);
        if (tpDst == tpSrc)
        {
            Process(tpDst, lCount);
            return;
        }
        int32_t lDone = 0;
        while (lDone < lCount && lDelay > 0)
        {
            const int32_t lPart = std::min(lCount - lDone, lDelay - lPos);
            T *tpHistory = upHistory.get() + lPos;
            std::copy_n(tpHistory, lPart, tpDst + lDone);
            std::copy_n(tpSrc + lDone, lPart, tpHistory);
            Advance(lPart);
            lDone += lPart;
        }
        std::copy_n(tpSrc + lDone, lCount - lDone, tpDst + lDone);
    }

    // Delays lCount samples in place; the same check as above.
    virtual void Process(T *tpBuffer, int32_t lCount)
    {
        CheckCount(lCount);
        int32_t lDone = 0;
        while (lDone < lCount && lDelay > 0)
        {
            // The oldest samples go out as the new ones go in.
            const int32_t lPart = std::min(lCount - lDone, lDelay - lPos);
            std::swap_ranges(tpBuffer + lDone, tpBuffer + lDone + lPart, upHistory.get() + lPos);
            Advance(lPart);
            lDone += lPart;
        }
    }

    // Copies the next min(lCount, size - 1) samples to leave, oldest first,
    // and returns how many; the line is unchanged.
    int32_t Peek(T *tpDst, int32_t lCount) const
    {
        const int32_t lN = std::clamp(lCount, 0, lDelay);
        const int32_t lFirst = std::min(lN, lDelay - lPos);
        std::copy_n(upHistory.get() + lPos, lFirst, tpDst);
        std::copy_n(upHistory.get(), lN - lFirst, tpDst + lFirst);
        return lN;
    }

    // Takes lCount samples (0 or more) from tpSrc as Process would, dropping
    // what leaves.
    void Push(const T *tpSrc, int32_t lCount)
    {
        if (lDelay == 0 || lCount <= 0)
            return;
        if (lCount >= lDelay)
        {
            std::copy_n(tpSrc + (lCount - lDelay), lDelay, upHistory.get());
            lPos = 0;
            return;
        }
        for (int32_t lDone = 0; lDone < lCount;)
        {
            const int32_t lPart = std::min(lCount - lDone, lDelay - lPos);
            std::copy_n(tpSrc + lDone, lPart, upHistory.get() + lPos);
            Advance(lPart);
            lDone += lPart;
        }
    }

    // One sample from *tpSrc to *tpDst (which may be the same).
    virtual void ProcessSample(T *tpDst, const T *tpSrc)
    {
        const T tIn = *tpSrc;
        if (lDelay == 0)
        {
            *tpDst = tIn;
            return;
        }
        *tpDst = upHistory[lPos];
        upHistory[lPos] = tIn;
        Advance(1);
    }

    // One sample in place.
    virtual void ProcessSample(T *tpSample) { ProcessSample(tpSample, tpSample); }

    int32_t GetSize() const { return lSize; }

private:
    static void CheckCount(int32_t lCount)
    {
        if (lCount <= 0)
            throw std::range_error("clDelayLine::Process(): lCount <= 0");
    }

    void Advance(int32_t lCount)
    {
        lPos += lCount;
        if (lPos == lDelay)
            lPos = 0;
    }

    // The line keeps only the size - 1 samples still to come out.
    int32_t lPos = 0;  // oldest stored sample, the next to leave
    int32_t lSize = 0;
    int32_t lDelay = 0;  // size - 1, or 0
    std::unique_ptr<T[]> upHistory;
};
