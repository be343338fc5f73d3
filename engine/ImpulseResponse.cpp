/*
 * Prepares impulse responses for convolution filters, from the WAVE file to the finished block of
 * samples. A caller opens the file first, since the count and rate it learns there decide the
 * buffer length and the resampling ratio, and then reads, which also closes the file. The later
 * steps work in place on the caller's buffer and report the new length separately, because a block
 * may be larger than the response in it. Results are built in local blocks and copied back at the
 * end, so an early exit leaves the caller's samples as they were.
 */
#include "engine/ImpulseResponse.h"

#include <algorithm>
#include <cmath>

#include "dsp/primitives/clDSPTypes.h"
#include "sources/StreamReaderFactory.h"
#include "system/clLogFile.h"

namespace
{
double *Doubles(clAlignedAlloc &Block, int64_t lCount)
{
    return static_cast<double *>(Block.SetSize(lCount * int64_t(sizeof(double))));
}

// The real transform of the first lSize samples of dpSrc (raw, N/2 + 1 bins).
void RawSpectrum(clDSPOp &Fft, clAlignedAlloc &Bins, const double *dpSrc, int32_t lSize)
{
    auto *spBins = static_cast<CplxD *>(Bins.SetSize(int64_t(lSize / 2 + 1) * int64_t(sizeof(CplxD))));
    // Fft must already be initialised for a real transform of lSize samples, and dpSrc must hold
    // that many, padding included.
    Fft.FFTRaw(spBins, dpSrc);
}

// At least 2: the smallest real transform.
int32_t TransformSize(int32_t lLength)
{
    return std::max(clDSPOp::ToPowerOfTwo(lLength), 2);
}
}  // namespace

uint64_t OpenImpulse(clWaveIO &Wave, const clString &strName, uint32_t &uRate)
{
    return OpenImpulse(Wave, CreateStreamReader(strName.c_str(), false, false), uRate);
}

uint64_t OpenImpulse(clWaveIO &Wave, std::unique_ptr<clStreamReader> upReader, uint32_t &uRate)
{
    // release() gives up ownership here, so the unique_ptr no longer frees the reader, even if the
    // channel test below throws.
    Wave.Open(upReader.release());
    if (Wave.GetFormatChunk().GetChannels() > 1)
        throw clXImpulse("channels > 1");
    uRate = Wave.GetFormatChunk().GetSampleRate();
    return Wave.GetSampleCount();
}

void ReadImpulse(clWaveIO &Wave, uint64_t uiCount, uint64_t uiLength, clDSPAlloc &Buffer)
{
    if (uiCount > IMPULSE_MAX_SAMPLES || uiLength > IMPULSE_MAX_SAMPLES)
        throw clXImpulse("impulse response too long");
    double *dpBuffer = Doubles(Buffer, int64_t(uiLength));
    // Clears the whole length, since a short file fills only the start: with uiLength 8 and
    // uiCount 5, the last three samples stay 0.
    std::fill_n(dpBuffer, uiLength, 0.0);
    const uint64_t uiWanted = std::min(uiLength, uiCount);
    uint64_t uiRead = 0;
    // A read may deliver less than asked, so it repeats from where the last one ended; a read of 0
    // samples ends the loop and leads to the error below.
    while (uiRead < uiWanted)
    {
        const uint64_t uiGot = Wave.Read(dpBuffer + uiRead, uiWanted - uiRead);
        if (uiGot == 0)
            break;
        uiRead += uiGot;
    }
    if (uiRead < uiWanted)
        throw clXImpulse("clWaveIO::Read()");
    Wave.Close();
}

float ImpulseDcGain(clDSPOp &Op, const double *dpResponse, int32_t lLength)
{
    // A sum of 1 gives 0 dB and 0.5 about -6.02 dB; a sum of 0 gives minus infinity and a negative
    // one NaN.
    return 20.0f * std::log10(float(Op.Sum(dpResponse, lLength)));
}

void ResampleImpulse(clDSPOp &Op, clPolyphase &Resampler, clDSPAlloc &Buffer, int32_t &lLength, double dRatio)
{
    const int32_t lHistory = Resampler.GetHistoryLength();
    // Leaves room for the response and for the zeros that flush it: 1000 samples with a history of
    // 48 at ratio 2 need 2096.
    const double dCapacity = std::ceil((double(lLength) + double(lHistory)) * dRatio);
    // Written as a negated comparison so that NaN is refused too, and done in double before the
    // value is narrowed to 32 bits.
    if (!(dCapacity <= double(IMPULSE_MAX_RESAMPLED)))
        throw clXImpulse("impulse response too long");
    const auto lCapacity = int32_t(dCapacity);
    clDSPAlloc Output;
    clDSPAlloc Tail;
    double *dpOut = Doubles(Output, lCapacity);
    double *dpTail = Doubles(Tail, std::max(lHistory, 1));
    Op.Zero(dpOut, lCapacity);
    Op.Zero(dpTail, std::max(lHistory, 1));
    Resampler.Reset();
    const int32_t lFirst = Resampler.Process(dpOut, lCapacity, static_cast<const double *>(Buffer.GetPtr()), lLength);
    // The first call leaves the end of the response inside the resampler's history; feeding that
    // many zeros pushes it out, directly behind the first part.
    const int32_t lSecond = Resampler.Process(dpOut + lFirst, lCapacity - lFirst, dpTail, lHistory);
    lLength = lFirst + lSecond;
    // Ratio 2 yields about twice as many samples of the same height, which doubles their sum;
    // halving them restores the DC gain.
    Op.Mul(dpOut, 1.0 / dRatio, lLength);
    Buffer.Copy(Output);
}

int32_t ExpandHF(clDSPOp &Op, clDSPAlloc &Buffer, int32_t lLength, double dRatio)
{
    const int32_t lSize = TransformSize(lLength);
    const int32_t lBins = lSize / 2 + 1;
    std::unique_ptr<clDSPOp> Private(dspop_new());
    // The tap count grows with the ratio and is rounded: ratio 2 asks for 510. The count actually
    // used below is the one the design returns.
    Private->FIRDesign(-1.0 / dRatio, int32_t(255.0 * dRatio + 0.5), true);
    clAlignedAlloc Taps;
    const int32_t lTaps = Private->FIRGetTo(&Taps);
    auto *dpTaps = static_cast<double *>(Taps.GetPtr());

    // Must hold the whole transform as well as the response followed by all taps: 1000 samples and
    // 510 taps give 1510, more than the transform's 1024.
    const int32_t lWork = std::max(lSize, lLength + lTaps);
    clDSPAlloc Work;
    double *dpWork = Doubles(Work, lWork);
    Op.Zero(dpWork, lWork);
    Op.Copy(dpWork, static_cast<const double *>(Buffer.GetPtr()), lLength);
    const int32_t lPeak = Op.AbsMaxIndex(dpWork, lLength);
    const double dPeak = dpWork[lPeak];

    Private->FFTInitialize(lSize, true);
    clAlignedAlloc Bins;
    RawSpectrum(*Private, Bins, dpWork, lSize);
    // Picks a bin at about 93% of the old Nyquist frequency, just below the band edge, as the
    // level to continue. With lSize 1024 and ratio 2, 513 bins give 239, where the old Nyquist is
    // bin 256.
    const auto lBin = int32_t(std::floor((double(lBins) * 0.9333333333333333) * (1.0 / dRatio)));
    double dMagnitude = 0.0;
    double dPhase = 0.0;
    clDSPOp::CartToPolarOne(&dMagnitude, &dPhase, static_cast<const CplxD *>(Bins.GetPtr()) + lBin);

    Op.Mul(dpTaps, dMagnitude, lTaps);
    // The extension takes the polarity of the response's main peak, so that the two add up instead
    // of cancelling.
    if (dPeak < 0.0)
        Op.Negate(dpTaps, lTaps);
    // Lines up the largest tap with the response's peak: a peak at 600 and a largest tap at 255
    // give a shift of 345. Buffer is still untouched, so both exits below can return the old
    // length.
    const int32_t lShift = lPeak - Op.AbsMaxIndex(dpTaps, lTaps);
    if (lShift < 0)
    {
        Log.Add('?', (clString("warning: negative shift, would wrap - ") + clString(lShift)).c_str());
        return lLength;
    }
    // The sum is formed in 64 bits so that it cannot overflow before the comparison.
    if (int64_t(lShift) + lTaps > lWork)
    {
        Log.Add('?', (clString("warning: too long shift, would wrap - ") + clString(lShift)).c_str());
        return lLength;
    }
    Op.Add(dpWork + lShift, dpTaps, lTaps);
    Buffer.Copy(Work);
    return lWork;
}

void CombineImpulses(clDSPOp &Op, clDSPAlloc &Accumulated, int32_t &lAccumulated, const double *dpResponse,
                     int32_t lLength)
{
    if (lAccumulated < 1)
    {
        Op.Copy(Doubles(Accumulated, lLength), dpResponse, lLength);
        lAccumulated = lLength;
        return;
    }
    // Doubling the power of two keeps the circular convolution from wrapping: lengths 5 and 3 give
    // a size of 16 for a result of 7 samples.
    const int32_t lSize = 2 * clDSPOp::ToPowerOfTwo(std::max(lAccumulated, lLength));
    clDSPAlloc PadA;
    clDSPAlloc PadB;
    double *dpA = Doubles(PadA, lSize);
    double *dpB = Doubles(PadB, lSize);
    Op.Zero(dpA, lSize);
    Op.Zero(dpB, lSize);
    Op.Copy(dpA, static_cast<const double *>(Accumulated.GetPtr()), lAccumulated);
    Op.Copy(dpB, dpResponse, lLength);

    std::unique_ptr<clDSPOp> Private(dspop_new());
    Private->FFTInitialize(lSize, true);
    clAlignedAlloc BinsA;
    clAlignedAlloc BinsB;
    RawSpectrum(*Private, BinsA, dpA, lSize);
    RawSpectrum(*Private, BinsB, dpB, lSize);
    auto *spA = static_cast<CplxD *>(BinsA.GetPtr());
    Op.Mul(spA, static_cast<const CplxD *>(BinsB.GetPtr()), lSize / 2 + 1);
    // The raw product times the forward scale 2/N is the spectrum of the
    // convolution as the inverse expects it.
    Op.Mul(spA, Private->FFTGetScale(), lSize / 2 + 1);
    Private->IFFT(dpA, spA);

    const int32_t lFull = lAccumulated + lLength - 1;
    // The index of the last sample that counts, plus one, is the length; when none is found this
    // becomes 0 and the block is freed below.
    lAccumulated = Op.FindLastNonZero(dpA, lFull) + 1;
    if (lAccumulated > 0)
        Op.Copy(Doubles(Accumulated, lAccumulated), dpA, lAccumulated);
    else
        Accumulated.Free();
}

void PrimeImpulseFilter(clFilter &Filter)
{
    constexpr int32_t lChunk = 4096;
    // Static, so that no call allocates the zeros or puts 32 KB on the stack. An overlap of 10000
    // goes in as 4096, 4096 and 1808.
    static const double dZeros[lChunk] = {};
    for (int32_t lLeft = Filter.GetOverlapLength(); lLeft > 0; lLeft -= lChunk)
        Filter.Put(dZeros, std::min(lLeft, lChunk));
}

double GetPeakGain(const double *dpResponse, int32_t lLength)
{
    const int32_t lSize = TransformSize(lLength);
    clDSPAlloc Padded;
    double *dpPadded = Doubles(Padded, lSize);
    std::fill_n(dpPadded, lSize, 0.0);
    std::copy_n(dpResponse, lLength, dpPadded);
    std::unique_ptr<clDSPOp> Private(dspop_new());
    Private->FFTInitialize(lSize, true);
    clAlignedAlloc Bins;
    RawSpectrum(*Private, Bins, dpPadded, lSize);
    const auto *spBins = static_cast<const CplxD *>(Bins.GetPtr());
    double dPeak = 0.0;
    // Only the bins are examined, so a maximum lying between two of them is seen slightly low.
    for (int32_t i = 0; i < lSize / 2 + 1; i++)
    {
        double dMagnitude = 0.0;
        double dPhase = 0.0;
        clDSPOp::CartToPolarOne(&dMagnitude, &dPhase, spBins + i);
        dPeak = std::max(dPeak, dMagnitude);
    }
    // A response of zeros leaves dPeak at 0 and returns minus infinity.
    return 20.0 * std::log10(dPeak);
}

void PrimeFilter(clFilter &Filter)
{
    constexpr int32_t lChunk = 4096;
    static const double dZeros[lChunk] = {};
    // Works like PrimeImpulseFilter: an overlap of 5000 goes in as 4096 and 904 zeros, and an
    // overlap of 0 feeds nothing.
    for (int32_t lLeft = Filter.GetOverlapLength(); lLeft > 0; lLeft -= lChunk)
        Filter.Put(dZeros, std::min(lLeft, lChunk));
}
