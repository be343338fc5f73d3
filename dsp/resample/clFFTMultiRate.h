// clFFTMultiRate, clFFTInterpolator, clFFTDecimator: integer-factor rate
// changes around one block FFT convolution filter (clFilter) that band-limits
// to the low rate. The base sets the filter up, either as a low-pass (or
// high-pass) of the filter's own making with its corner at 0.95 of the low
// rate's Nyquist, or from the taps of a polyphase design scaled by 1/L and
// zero-padded to a power of two. The interpolator zero-stuffs by L, filters
// and multiplies by L; the decimator filters and keeps every L-th sample.
// Taps from a design whose padded length splits into L power-of-two
// components run on the processor as a clFFTPhaseBank (the same outputs,
// the transforms at the low rate); the others, and every set-up on a GPU
// filter, run through the filter.
// Input goes in with Put in any count; Get hands out a block once the filter
// has produced it. Each object carries one precision (that of its set-up);
// one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clFFTPhaseBank.h"
#include "dsp/resample/clFilter.h"
#include "dsp/resample/clPolyphaseDesign.h"

class clFFTMultiRate
{
public:
    // Not initialised; the filter from clFilter::Create. Their errors pass.
    clFFTMultiRate();
    clFFTMultiRate(const clFFTMultiRate &) = delete;
    clFFTMultiRate &operator=(const clFFTMultiRate &) = delete;
    virtual ~clFFTMultiRate();

    // Band-limit filter for factor lFactor (uninitialising first). lLength >
    // 0: a sized filter of lLength taps (a power of two) with the Kaiser
    // window (alpha 7), overlap-add, cut at 0.95 / L by the caller's gains
    // dpResponse (may be null) replaced by a brick wall; lLength <= 0: the
    // Kaiser design of the filter (pass edge 0.95 / L, stop edge 1.05 / L,
    // 144.49 dB), whose length the filter chooses. bHighPass keeps the band
    // above the corner instead. Returns false, not initialised, for lFactor <
    // 2 or when the filter refuses the set-up (a length that is not a power
    // of two, say); filter and allocation errors pass.
    virtual bool Initialize(int32_t lFactor, int32_t lLength, const double *dpResponse, bool bHighPass);
    virtual bool Initialize(int32_t lFactor, int32_t lLength, const float *fpResponse, bool bHighPass);
    // Filter from the taps of Design (uninitialising first): the taps times
    // 1 / |lFactor|, zero-padded to the next power of two, the largest one
    // negated when bNegatePeak, loaded as an overlap-add impulse response in
    // double (or float) precision. Returns false, not initialised, for an
    // empty design or when the filter refuses it. Throws std::range_error
    // "clFFTMultiRate::InitializeFromDesign(): lFactor == 0" for a factor 0
    // (or one without a 32-bit magnitude) and "clDSPOp::ToPowerOfTwo():
    // overflow" for a design above 2^30 taps; not initialised then.
    virtual bool InitializeFromDesign(int32_t lFactor, const clPolyphaseDesign &Design, bool bNegatePeak);
    virtual bool InitializeFromDesignFloat(int32_t lFactor, const clPolyphaseDesign &Design, bool bNegatePeak);
    // The same from the design these arguments name, for m = |lFactor|: with
    // bLanczos a Lanczos kernel of ratio m and order lSize (as unsigned 16
    // bits; 65535 for 0), else the shared extended design of type 2, ratio m
    // and length lSize (m x 4096 for 0). The third argument is not used.
    // The design's errors pass (its range error for a factor 0), and
    // std::range_error "clFFTMultiRate::InitializeFromDesign(): design too
    // long" when m x 4096 does not fit 32 bits; not initialised then.
    virtual bool InitializeFromDesign(int32_t lFactor, int32_t lSize, int32_t, bool bNegatePeak, bool bLanczos);
    virtual bool InitializeFromDesignFloat(int32_t lFactor, int32_t lSize, int32_t, bool bNegatePeak,
                                           bool bLanczos);
    // Releases the filter's buffers; not initialised.
    virtual void Uninitialize();
    // Clears the filter's history; the set-up stays.
    virtual void Reset();
    // Length of the filter's response: the requested length, or the design
    // length rounded up to a power of two.
    virtual int32_t GetFilterLength();
    // The requested length, or the design's length.
    virtual int32_t GetDesignLength();
    virtual bool IsAccelerated();
    int32_t GetFactor() const { return lFactor; }

    virtual void Put(const double *dpSrc, int32_t lCount) = 0;
    virtual void Put(const float *fpSrc, int32_t lCount) = 0;
    virtual bool Get(double *dpDst, int32_t lCount) = 0;
    virtual bool Get(float *fpDst, int32_t lCount) = 0;

protected:
    bool bInitialized = false;
    int32_t lFactor = 1;
    int32_t lFilterLength = 0;
    int32_t lDesignLength = 0;
    std::unique_ptr<clDSPOp> DSP;
    std::unique_ptr<clFilter> Filter;
    // Set by the decimator: the phase bank's direction.
    bool bDecimator = false;
    // The phase bank of a design set-up in its precision, else null.
    std::unique_ptr<clFFTPhaseBank<double>> BankDouble;
    std::unique_ptr<clFFTPhaseBank<float>> BankFloat;

    // The set-up's phase bank of precision T, null without one; throws
    // clXFilter "clFilter::<cpMethod>(): precision differs from the set-up"
    // when the bank has the other precision.
    template <class T>
    clFFTPhaseBank<T> *Bank(const char *cpMethod);

private:
    template <class T>
    bool InitializeT(int32_t lNewFactor, int32_t lLength, const T *tpResponse, bool bHighPass);
    template <class T>
    bool InitializeFromDesignT(int32_t lNewFactor, const clPolyphaseDesign &Design, bool bNegatePeak);
    template <class T>
    bool InitializeFromNamedDesign(int32_t lNewFactor, int32_t lSize, bool bNegatePeak, bool bLanczos);
};

class clFFTInterpolator : public clFFTMultiRate
{
public:
    clFFTInterpolator() = default;
    ~clFFTInterpolator() override;

    // Frees the scratch block, then uninitialises the filter.
    void Uninitialize() override;
    // Zero-stuffs lCount samples by the factor and hands the lCount x factor
    // samples to the filter; nothing for lCount < 1. std::runtime_error
    // "clFFTInterpolator::Put(): !bInitialized" before a set-up,
    // std::range_error "clFFTInterpolator::Put(): size overflow" beyond 32
    // bits, and the filter's errors (a precision other than the set-up's).
    void Put(const double *dpSrc, int32_t lCount) override;
    void Put(const float *fpSrc, int32_t lCount) override;
    // lCount filtered samples times the factor and true, or false with
    // nothing written while the filter has fewer. std::runtime_error
    // "clFFTInterpolator::Get(): !bInitialized" before a set-up.
    bool Get(double *dpDst, int32_t lCount) override;
    bool Get(float *fpDst, int32_t lCount) override;
    // (design length + 2 x filter length) / factor, in input samples.
    virtual int32_t GetDelay();

protected:
    clDSPAlloc WorkBuffer;

private:
    template <class T>
    void PutT(const T *tpSrc, int32_t lCount);
    template <class T>
    bool GetT(T *tpDst, int32_t lCount);
};

class clFFTDecimator : public clFFTMultiRate
{
public:
    clFFTDecimator() { bDecimator = true; }
    ~clFFTDecimator() override;

    void Uninitialize() override;
    // Hands lCount samples to the filter; std::runtime_error
    // "clFFTDecimator::Put(): !bInitialized" before a set-up.
    void Put(const double *dpSrc, int32_t lCount) override;
    void Put(const float *fpSrc, int32_t lCount) override;
    // Takes lCount x factor filtered samples and writes every factor-th (the
    // first included), true; false with nothing written while the filter has
    // fewer or lCount < 1. std::runtime_error "clFFTDecimator::Get():
    // !bInitialized" before a set-up, std::range_error "clFFTDecimator::Get():
    // size overflow" beyond 32 bits.
    bool Get(double *dpDst, int32_t lCount) override;
    bool Get(float *fpDst, int32_t lCount) override;
    // Design length + 2 x filter length.
    virtual int32_t GetDelay();

protected:
    clDSPAlloc WorkBuffer;

private:
    template <class T>
    bool GetT(T *tpDst, int32_t lCount);
};
