// clFIRMultiRate, clFIRInterpolator, clFIRDecimator: 2x, 3x, 4x and 8x
// rate-change stages with windowed-sinc FIR filters (linear phase, or towards
// minimum phase). The lower-band filter has its corner at 0.95351 of the low
// rate's Nyquist (cutoff 0.95351 / L of the high rate's) and gain 1 at DC.
// The upper-band filter is the mirror image of the lower-band design
// (tap k times (-1)^k, z -> -z): it keeps the band above the low rate's
// Nyquist and has gain 1 at the high rate's Nyquist (the alternating sum of
// its taps is 1).
//
// The interpolator zero-stuffs, filters and scales when samples are put and
// queues the result; the decimator queues what is put and computes only the
// kept outputs when output is taken. Double samples; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clReBuffer.h"

class clFIRMultiRate
{
public:
    // Factor 1, no filter; dspop_new() errors pass.
    clFIRMultiRate();
    clFIRMultiRate(const clFIRMultiRate &) = delete;
    clFIRMultiRate &operator=(const clFIRMultiRate &) = delete;
    virtual ~clFIRMultiRate();

    // Clears the filter history; the taps stay.
    virtual void Reset();

    // Stores lFactor; for 2, 3, 4 or 8 designs the filter of that factor and
    // band with lTaps taps (0: the factor's default, see GetDefaultTaps) and
    // returns true; any other factor returns false, filter unchanged. lSpare
    // is not used. The design's errors pass (std::range_error
    // "clDSPOp::FIRDesign(): lTaps <= 0" for a negative count).
    bool Initialize(int32_t lFactor, int32_t lSpare, bool bUpperBand, int32_t lTaps);
    // The same designed towards minimum phase by dPhase (0: minimum phase,
    // 1: linear phase); the errors of clDSPOp::FIRDesignMinimumPhase pass.
    bool InitializeMinimumPhase(int32_t lFactor, int32_t lSpare, bool bUpperBand, int32_t lTaps, double dPhase);
    // Releases the taps and the history.
    void Uninitialize();
    int32_t GetFactor() const { return lFactor; }
    // Taps of the loaded filter, 0 without.
    int32_t GetLength() const { return FilterDSP->FIRGetLength(); }

    // Lower-band cutoff of the factor as a fraction of the high rate's
    // Nyquist, 0 for an unsupported factor.
    static double GetCutoff(int32_t lFactor);
    // Default tap count of the factor and band, 0 for an unsupported factor.
    static int32_t GetDefaultTaps(int32_t lFactor, bool bUpperBand);

protected:
    int32_t lFactor = 1;
    std::unique_ptr<clDSPOp> FilterDSP;

private:
    // Turns the loaded lower-band taps into their mirror image.
    void Mirror();
};

class clFIRInterpolator : public clFIRMultiRate
{
public:
    clFIRInterpolator();
    ~clFIRInterpolator() override;

    // Filter history cleared and the queue emptied.
    void Reset() override;
    // Zero-stuffs lCount samples by the factor, filters them, multiplies them
    // by the factor and queues the lCount x factor results. Nothing for
    // lCount < 1; std::range_error "clFIRInterpolator::Put(): size overflow"
    // when the stretched block would not fit 32 bits.
    void Put(const double *dpSrc, int32_t lCount);
    // Moves lCount queued samples to dpDst and returns true; false, nothing
    // taken, when fewer are queued or lCount < 1.
    bool Get(double *dpDst, int32_t lCount);
    // Frees the scratch block and the filter; the queue keeps its content.
    void Uninitialize();

protected:
    clDSPAlloc Scratch;
    std::unique_ptr<clDSPOp> VectorDSP;
    clReBuffer Queue;
};

class clFIRDecimator : public clFIRMultiRate
{
public:
    clFIRDecimator();
    ~clFIRDecimator() override;

    void Reset() override;
    // Queues lCount samples (nothing for lCount < 1).
    void Put(const double *dpSrc, int32_t lCount);
    // With lCount x factor samples queued: filters them, writes every
    // factor-th output (the first included) to dpDst and returns true. False,
    // nothing taken, when fewer are queued or lCount < 1; std::range_error
    // "clFIRDecimator::Get(): size overflow" beyond 32 bits and
    // std::runtime_error "clFIRDecimator::Get(): result size mismatch" when
    // the filter does not deliver lCount outputs.
    bool Get(double *dpDst, int32_t lCount);
    void Uninitialize();

protected:
    clDSPAlloc Scratch;
    std::unique_ptr<clDSPOp> VectorDSP;
    clReBuffer Queue;
};
