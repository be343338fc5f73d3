// clDSPOp_IPP transforms on the FFT of platform/vector/VectorFFT.

#include "dsp/primitives/clDSPOp_IPP.h"
#include "dsp/primitives/clDSPOpLibrary.h"

#include <stdexcept>

namespace
{

template <class T>
void SetUp(platform::VectorFFT<T> &Setup, int iOrder, bool bReal, bool bScale)
{
    switch (Setup.Init(iOrder, bReal, bScale))
    {
        case platform::VectorStatus::Ok: return;
        case platform::VectorStatus::BadSize: throw std::runtime_error("Failed to get sizes!");
        case platform::VectorStatus::NoMemory: throw std::runtime_error("Out of memory!");
        default: throw std::runtime_error("Initialization failed");
    }
}

template <class C>
auto *Flat(C *spData)
{
    return reinterpret_cast<decltype(spData->R) *>(spData);
}

template <class C>
auto *Flat(const C *spData)
{
    return reinterpret_cast<const decltype(spData->R) *>(spData);
}

}  // namespace

void clDSPOp_IPP::FFTInitialize(int32_t lSize, bool bReal)
{
    // Refusals before the old set-up is touched.
    if (lSize < 2 || int64_t(lSize) * 16 > INT32_MAX)
        throw std::range_error("clDSPOp::FFTInitialize(): lSize < 2 || 16 * lSize > INT32_MAX");
    if ((lSize & (lSize - 1)) != 0)
        throw std::range_error("clDSPOp::FFTInitialize(): lSize is not a power of two");
    FFTUninitialize();
    clDSPOp::FFTInitialize(lSize, bReal);
    int iOrder = 0;
    while ((int32_t(1) << iOrder) < lSize)
        ++iOrder;
    SetUp(FFTSetup0, iOrder, bReal, true);
    SetUp(FFTSetup1, iOrder, bReal, false);
    SetUp(FFTSetup2, iOrder, bReal, true);
    SetUp(FFTSetup3, iOrder, bReal, false);
}

void clDSPOp_IPP::FFTUninitialize()
{
    FFTSetup0.Release();
    FFTSetup1.Release();
    FFTSetup2.Release();
    FFTSetup3.Release();
    clDSPOp::FFTUninitialize();
}

double clDSPOp_IPP::FFTGetScale()
{
    return lFFTSize > 0 ? 1.0 / double(lFFTSize) : 1.0;
}

void clDSPOp_IPP::FFTOverwrite(CplxD *spDst, double *dpSrc)
{
    FFTSetup2.ForwardReal(Flat(spDst), dpSrc);
}

void clDSPOp_IPP::FFTOverwrite(CplxF *spDst, float *fpSrc)
{
    FFTSetup0.ForwardReal(Flat(spDst), fpSrc);
}

void clDSPOp_IPP::FFTComplex(CplxD *spDst, const CplxD *spSrc)
{
    FFTSetup2.ForwardComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::FFTComplex(CplxF *spDst, const CplxF *spSrc)
{
    FFTSetup0.ForwardComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::FFT(CplxD *spDst, const double *dpSrc)
{
    FFTSetup2.ForwardReal(Flat(spDst), dpSrc);
}

void clDSPOp_IPP::FFT(CplxF *spDst, const float *fpSrc)
{
    FFTSetup0.ForwardReal(Flat(spDst), fpSrc);
}

void clDSPOp_IPP::IFFTComplex(CplxD *spDst, const CplxD *spSrc)
{
    FFTSetup2.InverseComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::IFFTComplex(CplxF *spDst, const CplxF *spSrc)
{
    FFTSetup0.InverseComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::IFFT(double *dpDst, const CplxD *spSrc)
{
    FFTSetup2.InverseReal(dpDst, Flat(spSrc));
}

void clDSPOp_IPP::IFFT(float *fpDst, const CplxF *spSrc)
{
    FFTSetup0.InverseReal(fpDst, Flat(spSrc));
}

void clDSPOp_IPP::FFTComplexRaw(CplxD *spDst, const CplxD *spSrc)
{
    FFTSetup3.ForwardComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::FFTComplexRaw(CplxF *spDst, const CplxF *spSrc)
{
    FFTSetup1.ForwardComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::FFTRaw(CplxD *spDst, const double *dpSrc)
{
    FFTSetup3.ForwardReal(Flat(spDst), dpSrc);
}

void clDSPOp_IPP::FFTRaw(CplxF *spDst, const float *fpSrc)
{
    FFTSetup1.ForwardReal(Flat(spDst), fpSrc);
}

void clDSPOp_IPP::IFFTComplexRaw(CplxD *spDst, const CplxD *spSrc)
{
    FFTSetup3.InverseComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::IFFTComplexRaw(CplxF *spDst, const CplxF *spSrc)
{
    FFTSetup1.InverseComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::IFFTRaw(double *dpDst, const CplxD *spSrc)
{
    FFTSetup3.InverseReal(dpDst, Flat(spSrc));
}

void clDSPOp_IPP::IFFTRaw(float *fpDst, const CplxF *spSrc)
{
    FFTSetup1.InverseReal(fpDst, Flat(spSrc));
}

void clDSPOp_IPP::ImpulsePhase(double *dpDst, const double *dpSrc, double dPhase, int32_t lCount)
{
    if (lCount <= 0)
        return;
    clDSPOp Portable(dspop_magic);
    Portable.ImpulsePhase(dpDst, dpSrc, dPhase, lCount);
}

void clDSPOp_IPP::ImpulsePhase(float *fpDst, const float *fpSrc, float fPhase, int32_t lCount)
{
    if (lCount <= 0)
        return;
    clDSPOp Portable(dspop_magic);
    Portable.ImpulsePhase(fpDst, fpSrc, fPhase, lCount);
}
