// clDSPOp_IPP: the clDSPOp that dspop_new() makes by default, whose
// conversion, window, tone, statistics, FIR, IIR and FFT operations run on
// the vector library of platform/. An operation not replaced here runs the
// portable per-level body it inherits. The operations of each family are
// declared in a fragment of their own (clDSPOp_IPP_<Family>.inc) and defined
// in clDSPOp_IPP_<Family>.cpp.
#pragma once

#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "platform/vector/VectorFFT.h"
#include "platform/vector/VectorFIR.h"
#include "platform/vector/VectorIIR.h"

class clDSPOp_IPP : public clDSPOp
{
public:
    // Builds the clDSPOp part first, with the same magic check.
    explicit clDSPOp_IPP(uint32_t uiMagic);
    ~clDSPOp_IPP() override;

    // Transforms (clDSPOp_IPP_FFT.cpp). Forward X[k] = sum x[j] e^(-2 pi i jk/N),
    // inverse x[j] = sum X[k] e^(+2 pi i jk/N) unscaled; the scaled forward
    // forms apply 1/N. Sources stay unchanged (FFTOverwrite too). A transform
    // of the other kind than the set-up, or after a release, writes nothing.

    // Sets up the vector transforms in both precisions, not the portable
    // tables. The first set-up of a size in the process plans its transforms,
    // seconds for large sizes (platform/vector/VectorFFT.h). Throws
    // std::range_error "clDSPOp::FFTInitialize(): lSize is not a power of
    // two" (or the portable refusal) before the old set-up is touched,
    // std::runtime_error "Failed to get sizes!", "Out of memory!" or
    // "Initialization failed", leaving the object released.
    void FFTInitialize(int32_t lSize, bool bReal) override;
    // The same without the vector set-ups' work copies.
    void FFTInitializeNoCopy(int32_t lSize, bool bReal) override;
    void FFTUninitialize() override;
    // 1/N after any set-up, 1 after a release.
    double FFTGetScale() override;
    void FFTOverwrite(CplxD *spDst, double *dpSrc) override;
    void FFTOverwrite(CplxF *spDst, float *fpSrc) override;
    void FFTComplex(CplxD *spDst, const CplxD *spSrc) override;
    void FFTComplex(CplxF *spDst, const CplxF *spSrc) override;
    void FFT(CplxD *spDst, const double *dpSrc) override;
    void FFT(CplxF *spDst, const float *fpSrc) override;
    void IFFTComplex(CplxD *spDst, const CplxD *spSrc) override;
    void IFFTComplex(CplxF *spDst, const CplxF *spSrc) override;
    void IFFT(double *dpDst, const CplxD *spSrc) override;
    void IFFT(float *fpDst, const CplxF *spSrc) override;
    void IFFTOverwrite(double *dpDst, CplxD *spSrc) override;
    void IFFTOverwrite(float *fpDst, CplxF *spSrc) override;
    void FFTComplexRaw(CplxD *spDst, const CplxD *spSrc) override;
    void FFTComplexRaw(CplxF *spDst, const CplxF *spSrc) override;
    void FFTRaw(CplxD *spDst, const double *dpSrc) override;
    void FFTRaw(CplxF *spDst, const float *fpSrc) override;
    void IFFTComplexRaw(CplxD *spDst, const CplxD *spSrc) override;
    void IFFTComplexRaw(CplxF *spDst, const CplxF *spSrc) override;
    void IFFTRaw(double *dpDst, const CplxD *spSrc) override;
    void IFFTRaw(float *fpDst, const CplxF *spSrc) override;
    // The portable rebuild, on transforms of its own: its cepstral steps
    // assume the portable sign and scale. Leaves this object's set-up alone.
    void ImpulsePhase(double *dpDst, const double *dpSrc, double dPhase, int32_t lCount) override;
    void ImpulsePhase(float *fpDst, const float *fpSrc, float fPhase, int32_t lCount) override;

    // Conversions (clDSPOp_IPP_Convert.cpp): to integers rounded to nearest
    // (ties to even) and saturated, scaled by 2^31 (the 24-bit flag is not
    // read) or 2^15 (2^11 with the 12-bit flag); from integers scaled by
    // 2^-31, 2^-15 or 2^-11. Throw nothing.
    void Convert(int32_t *ipDst, const double *dpSrc, int32_t lCount, bool b24Bit) override;
    void Convert(int32_t *ipDst, const float *fpSrc, int32_t lCount, bool b24Bit) override;
    void Convert(int16_t *ipDst, const float *fpSrc, int32_t lCount, bool b12Bit) override;
    void Convert(double *dpDst, const float *fpSrc, int32_t lCount) override;
    void Convert(double *dpDst, const int32_t *ipSrc, int32_t lCount, bool b24Bit) override;
    void Convert(double *dpDst, const int16_t *ipSrc, int32_t lCount, bool b12Bit) override;
    void Convert(float *fpDst, const double *dpSrc, int32_t lCount) override;
    void Convert(float *fpDst, const int32_t *ipSrc, int32_t lCount, bool b24Bit) override;
    void Convert(float *fpDst, const int16_t *ipSrc, int32_t lCount, bool b12Bit) override;
    // The other Convert overloads stay the portable ones.
    using clDSPOp::Convert;

public:
#include "dsp/primitives/clDSPOp_IPP_Ops.inc"
public:
#include "dsp/primitives/clDSPOp_IPP_FIR.inc"
public:
#include "dsp/primitives/clDSPOp_IPP_IIR.inc"

protected:
    void SetUpTransforms(int32_t lSize, bool bReal, bool bCopies);
    // The set-ups in float and double; each serves the scaled and the
    // unscaled operations.
    platform::VectorFFT<float> FFTFloat;
    platform::VectorFFT<double> FFTDouble;
};
