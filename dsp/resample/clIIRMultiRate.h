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

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clReBuffer.h"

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
    int32_t lFactor = 1;
    std::unique_ptr<clDSPOp> FilterDSP;
};

class clIIRInterpolator : public clIIRMultiRate
{
public:
    clIIRInterpolator();
    ~clIIRInterpolator() override;

    // Filter history cleared and the queue emptied.
    void Reset() override;
    // Zero-stuffs lCount samples by the factor, filters them, multiplies them
    // by the factor and queues the lCount x factor results. Nothing for
    // lCount < 1; std::range_error "clIIRInterpolator::Put(): size overflow"
    // when the stretched block would not fit 32 bits.
    void Put(const double *dpSrc, int32_t lCount);
    // Moves lCount queued samples to dpDst and returns true; false, nothing
    // taken, when fewer are queued or lCount < 1.
    bool Get(double *dpDst, int32_t lCount);
    // Frees the scratch block and the filter state; the queue keeps its
    // content.
    void Uninitialize();

protected:
    clDSPAlloc Scratch;
    std::unique_ptr<clDSPOp> VectorDSP;
    clReBuffer Queue;
};

class clIIRDecimator : public clIIRMultiRate
{
public:
    clIIRDecimator();
    ~clIIRDecimator() override;

    void Reset() override;
    // Queues lCount samples (nothing for lCount < 1).
    void Put(const double *dpSrc, int32_t lCount);
    // With lCount x factor samples queued: filters them and writes every
    // factor-th result (the first included) to dpDst, returns true. False,
    // nothing taken, when fewer are queued or lCount < 1; std::range_error
    // "clIIRDecimator::Get(): size overflow" beyond 32 bits.
    bool Get(double *dpDst, int32_t lCount);
    void Uninitialize();

protected:
    clDSPAlloc Scratch;
    std::unique_ptr<clDSPOp> VectorDSP;
    clReBuffer Queue;
};
