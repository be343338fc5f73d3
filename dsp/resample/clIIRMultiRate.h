// clIIRMultiRate, clIIRInterpolator, clIIRDecimator: 2x and 3x rate-change
// stages built on fixed elliptic IIR cascades (equiripple pass and stop
// bands). The lower-band filters keep the band below the low rate's Nyquist
// with gain 1 at DC; the upper-band filters are their mirror images (z -> -z)
// and keep the band above it with gain 1 at the high rate's Nyquist.
//
// The interpolator zero-stuffs, filters and scales when samples are put and
// queues the result; the decimator queues what is put and filters when output
// is taken. Double samples; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clMultiRateStage.h"

class clIIRMultiRate
{
public:
    // Factor 1, no filter; dspop_new() errors pass.
    clIIRMultiRate();
    clIIRMultiRate(const clIIRMultiRate &) = delete;
    clIIRMultiRate &operator=(const clIIRMultiRate &) = delete;
    virtual ~clIIRMultiRate();

    // Clears the filter history; the filter stays.
    virtual void Reset();

    // Stores lFactor; for 2 or 3 loads the table of that factor and band
    // (clearing the history) and returns true. Any other factor returns false
    // with the filter unchanged. lSpare is not used.
    bool Initialize(int32_t lFactor, int32_t lSpare, bool bUpperBand);
    // Releases the filter state.
    void Uninitialize();
    int32_t GetFactor() const { return lFactor; }

    // The section tables, five values a section (b0, b1, b2, a1, a2 with
    // y = b.x + a1 y(n-1) + a2 y(n-2)); lpSections receives the count.
    static const double *GetTable(int32_t lFactor, bool bUpperBand, int32_t *lpSections);

protected:
    static constexpr const char *cpInterpolatorPut = "clIIRInterpolator::Put()";
    static constexpr const char *cpDecimatorGet = "clIIRDecimator::Get()";

    // Runs the cascade over lCount samples in place.
    void FilterBlock(double *dpVect, int32_t lCount);
    // Filters lGathered samples in place, then keeps every factor-th: lCount
    // outputs to dpDst.
    void FilterAndKeep(double *dpDst, double *dpWork, int32_t lGathered, int32_t lCount, clDSPOp &Vector);

    int32_t lFactor = 1;
    std::unique_ptr<clDSPOp> FilterDSP;
};

// The stages; see clMultiRateStage.h for Put, Get, Reset and Uninitialize.
class clIIRInterpolator : public clStageInterpolator<clIIRMultiRate>
{
};

class clIIRDecimator : public clStageDecimator<clIIRMultiRate>
{
};
