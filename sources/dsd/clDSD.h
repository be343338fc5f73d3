// clDSD: the DSD-to-PCM stage of one channel. Convert unpacks byte-interleaved
// 1-bit data (earliest sample in the most significant bit, a 1 bit positive)
// into interleaved doubles of -1/+1 (-2/+2 with the 6 dB option); Process
// low-passes one channel's samples at the 1-bit rate, decimates them by 16
// and filters the result, in place, returning the new count.
//
// Decimator kinds: 0 four FIR stages by 2; 1, 2 FFT decimator (filters of
// 4096 and 2048 taps); 3 to 6 polyphase (linear or minimum phase, long or
// short design); 7, 11 polyphase on the long and short Xtr designs; 8 on
// the extended design of type 1; 9, 10 FFT decimator on the extended design
// of type 2 (2^20 and 65536 taps); 12 polyphase on the Gauss design of kind
// 2; 254 none; others are set up as 0 and give silence. Filter kinds, before
// decimation:
// 0, 1 Butterworth IIR (50, 25 kHz at DSD64), 6 FIR (35 kHz), 7 moving
// average of 32 and IIR, 8, 11 flat-top FIR, 9 comb (8 sums of 8), 10
// 8th-order IIR in extended precision; after it: 2 to 5 FIR (linear or
// minimum phase, 33 or 40 kHz), 12, 13 windowed sinc (25, 22.05 kHz; run
// at the 1-bit rate without decimation); 254 none.
//
// One object per channel, one thread at a time; Initialize, Reset and
// Uninitialize never overlap Process of the same object.
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clFFTMultiRate.h"
#include "dsp/resample/clPolyphase.h"
#include "dsp/resample/clPolyphaseDesign.h"
#include "dsp/signal/clCombFilter.h"

class clDSD
{
public:
    static constexpr uint32_t uiNone = 254;

    // Kinds none, flags clear; dspop_new() errors pass through.
    clDSD();
    clDSD(const clDSD &) = delete;
    clDSD &operator=(const clDSD &) = delete;
    // Uninitialize, its exceptions ignored.
    virtual ~clDSD();

    // Uninitialize, then sets up the decimator and the filter of the two
    // kinds. The decimation flag is stored false for decimator kind 254. A
    // clException on the way becomes clXDSD "clDSD::Initialize(): " + its
    // text; standard exceptions of the designs pass unchanged. After a throw
    // the object is uninitialised.
    virtual void Initialize(uint32_t uiDecimator, uint32_t uiFilter, bool b6dB, bool bDecimate,
                            bool bParallel);
    // Releases every stage; both kinds back to 254. The flags stay.
    virtual void Uninitialize();
    // Clears the history of every decimator and filter, so the next block
    // starts as on a fresh set-up. No allocation.
    virtual void Reset();

    // Unpacks sizeSrc bytes, groups of one byte per channel, into 8 x sizeSrc
    // interleaved samples; returns that count (a trailing part of a group is
    // left out and not counted). clXDSD "clDSD::Convert(): sizeDst < (sizeSrc
    // << 3)" when the destination is too small, "clDSD::Convert(): no
    // channels" for a channel count of 0; nothing is written then.
    uint32_t Convert(double *dpDst, uint32_t sizeDst, const uint8_t *ucpSrc, uint32_t sizeSrc,
                     uint32_t uiChannels);
    // Filters and decimates lCount samples of one channel in place; returns
    // the samples left. Without decimation the count stays: the pre-filter
    // runs, filter kinds 2 to 5 pass the samples through, and an object with
    // no filter (never initialised, or kind 254) zeroes them. A standard
    // exception becomes clXDSD "clDSD::Process(): " + its text.
    int32_t Process(double *dpData, int32_t lCount);

    uint32_t GetDecimator() const { return uiDecimator; }
    uint32_t GetFilter() const { return uiFilter; }
    // The decimation and 6 dB gain flags of the last set-up.
    bool IsDecimating() const { return bDecimate; }
    bool Is6dB() const { return b6dB; }

private:
    void SetupDecimator();
    void SetupFilter();
    void PreFilter(double *dpData, int32_t lCount);
    void PostFilter(double *dpData, int32_t lCount);
    void RunFIR(double *dpData, int32_t lCount);
    int32_t DecimateStages(double *dpData, int32_t lCount);
    int32_t DecimateFFT(double *dpData, int32_t lCount);
    int32_t DecimatePolyphase(double *dpData, int32_t lCount);
    void ResetFFT();
    // Grows a buffer to hold lCount doubles; returns its data.
    static double *Reserve(clDSPAlloc &Buffer, int64_t lCount);

    bool bParallel = false;
    bool bDecimate = false;
    bool b6dB = false;
    uint32_t uiMovingLength = 32;
    uint32_t uiDecimator = uiNone;
    uint32_t uiFilter = uiNone;
    double dMovingScale = 1.0 / 32.0;
    uint32_t uiMovingIndex = 0;
    clDSPAlloc DecimationScratch;
    clDSPAlloc MovingRing;
    std::unique_ptr<clDSPOp> DSP;
    std::unique_ptr<clDSPOp> Stages[4];
    std::unique_ptr<clDSPOp> IIR;
    std::unique_ptr<clDSPOp> FIR;
    std::unique_ptr<clPolyphase> Polyphase;
    clCombFilter<double> Comb;

    // FFT decimation: the decimator, and a queue of its outputs that starts
    // with one filter block's worth of silence (its latency), so every
    // Process finds its outputs ready and the stream never pauses.
    std::unique_ptr<clFFTDecimator> FFT;
    clDSPAlloc FFTQueue;
    int32_t lFFTQueued = 0;
    int32_t lFFTCarry = 0;  // inputs of the current output period already put
};
