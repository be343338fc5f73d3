// The polyphase design variants beside the plain design: each Initialize
// replaces shape and coefficients; the read operations are the base's.
//   clPolyphaseGauss     windowed sinc, Gaussian window, kinds 0-7
//   clPolyphaseHalfband  windowed sinc cut at the lower rate's Nyquist
//                        frequency, Kaiser window of the caller's alpha
//   clPolyphaseMQA       short windowed sinc, Nuttall window, interpolation
//   clPolyphaseLanczos   Lanczos kernel of a given order, interpolation
//   clPolyphaseOcta      short windowed sinc for two-stage oversampling and
//                        1-bit rate conversion
// Every Initialize by rates passes on the range errors of
// clDSPOp::SmallestCommonMultiple; every Initialize refuses with
// std::range_error a tap count outside 32 bits ("<Class>::Initialize():
// lTaps out of range") and the lengths clPolyphaseDesign::CheckLength
// refuses. A refused call changes nothing. The CanConvert tests never throw.
#pragma once

#include <cstdint>

#include "dsp/resample/clPolyphaseVariant.h"

class clPolyphaseGauss : public clPolyphaseVariant
{
public:
    // Kinds 0-7 (short to extra long; 6 intermediate, 7 minimum phase); any
    // other kind designs as kind 1. Decimation multiplies the taps by M.
    // By ratio, throws std::range_error "clPolyphaseGauss::Initialize():
    // lRatioP == 0".
    virtual void Initialize(int32_t lRatioP, uint32_t uiKind);
    virtual void Initialize(int32_t lInRate, int32_t lOutRate, uint32_t uiKind);
    // Kind 0 needs an integer up-ratio; other kinds any pair the base takes.
    static bool CanConvert(int32_t lInRate, int32_t lOutRate, uint32_t uiKind);

private:
    void Design(const clShape &Shape, uint32_t uiKind);
};

class clPolyphaseHalfband : public clPolyphaseVariant
{
public:
    // Cut-off at the lower rate's Nyquist frequency, 255 taps per phase
    // (ceil(255 * in / out) decimating), WinKaiserSym with dAlpha. By ratio,
    // throws std::range_error "clPolyphaseHalfBand::Initialize(): lRatioP ==
    // 0".
    virtual void Initialize(int32_t lRatioP, double dAlpha);
    virtual void Initialize(int32_t lInRate, int32_t lOutRate, double dAlpha);

private:
    void Design(const clShape &Shape, double dAlpha);
};

class clPolyphaseMQA : public clPolyphaseVariant
{
public:
    // Interpolation only, 47 taps per phase. Throws std::range_error
    // "clPolyphaseMQA::Initialize(): lRatioP == 0", "...: lRatioP < 0" or
    // "...: decimation" before anything changes.
    virtual void Initialize(int32_t lRatioP, bool bMinPhase);
    virtual void Initialize(int32_t lInRate, int32_t lOutRate, bool bMinPhase);
    // out >= in and either an integer ratio or a ratio of at least 8.
    static bool CanConvert(int32_t lInRate, int32_t lOutRate);

private:
    void Design(const clShape &Shape, bool bMinPhase);
};

class clPolyphaseLanczos : public clPolyphaseVariant
{
public:
    // Interpolation only, 2 * uiOrder + 1 taps per phase of the Lanczos
    // kernel spread over the whole prototype. Throws std::range_error
    // "lRatioP <= 0" or "lInRate > lOutRate" before anything changes.
    virtual void Initialize(int32_t lRatioP, uint16_t uiOrder, bool bMinPhase);
    virtual void Initialize(int32_t lInRate, int32_t lOutRate, uint16_t uiOrder, bool bMinPhase);
    // out >= in and out divisible by in.
    static bool CanConvert(int32_t lInRate, int32_t lOutRate);

private:
    void Design(const clShape &Shape, uint16_t uiOrder, bool bMinPhase);
};

class clPolyphaseOcta : public clPolyphaseVariant
{
public:
    // bConversion false: second oversampling stage (variant 1: 39 taps,
    // Gaussian; else 15 taps, Dolph-Chebyshev); true: 1-bit rate conversion
    // (variants 1, 2 and others), the only form that decimates. The cut-off
    // is never scaled by the rate ratio. Throws std::range_error
    // "clPolyphaseOcta::Initialize(): lRatioP == 0", "...: lRatioP < 0" or
    // "...: decimation" before anything changes.
    virtual void Initialize(int32_t lRatioP, bool bConversion, int32_t lVariant);
    virtual void Initialize(int32_t lInRate, int32_t lOutRate, bool bConversion, int32_t lVariant);
    // out >= in and out divisible by in, unless bAnyRatio.
    static bool CanConvert(int32_t lInRate, int32_t lOutRate, bool bAnyRatio);

private:
    void Design(const clShape &Shape, bool bConversion, int32_t lVariant);
};
