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

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clMultiRateStage.h"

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
    static constexpr const char *cpInterpolatorPut = "clFIRInterpolator::Put()";
    static constexpr const char *cpDecimatorGet = "clFIRDecimator::Get()";

    // Filters lCount samples in place.
    void FilterBlock(double *dpVect, int32_t lCount);
    // Filters lGathered samples computing only every factor-th output, lCount
    // of them, into dpDst.
    void FilterAndKeep(double *dpDst, double *dpWork, int32_t lGathered, int32_t lCount, clDSPOp &Vector);

    int32_t lFactor = 1;
    std::unique_ptr<clDSPOp> FilterDSP;

private:
    // Turns the loaded lower-band taps into their mirror image.
    void Mirror();
};

// The stages; see clMultiRateStage.h for Put, Get, Reset and Uninitialize.
// The decimator computes only the kept outputs; its Get throws
// std::runtime_error "clFIRDecimator::Get(): result size mismatch" when the
// filter does not deliver the count asked for.
class clFIRInterpolator : public clStageInterpolator<clFIRMultiRate>
{
};

class clFIRDecimator : public clStageDecimator<clFIRMultiRate>
{
};
