// clDSPOp_IPP transforms on the FFT of platform/vector/VectorFFT.

#include "dsp/primitives/clDSPOp_IPP.h"
#include "dsp/primitives/clDSPOpLibrary.h"

#include <stdexcept>

namespace
{

// Turns the status of one set-up into an exception, so that SetUpTransforms() can treat both
// precisions as a single step that succeeds or fails as a whole.
template <class T>
void SetUp(platform::VectorFFT<T> &Setup, int iOrder, bool bReal, bool bCopies)
{
    switch (Setup.Init(iOrder, bReal, bCopies))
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
    // decltype of the member names its declared type without the const of the object, so const is
    // added by hand.
    return reinterpret_cast<const decltype(spData->R) *>(spData);
}

}  // namespace

// Every transform entry runs on the vector set-ups: the portable tables are
// not built, only the size, kind and scales noted.
void clDSPOp_IPP::SetUpTransforms(int32_t lSize, bool bReal, bool bCopies)
{
    // Refusals before the old set-up is touched.
    if (lSize < 2 || int64_t(lSize) * 16 > INT32_MAX)
        throw std::range_error("clDSPOp::FFTInitialize(): lSize < 2 || 16 * lSize > INT32_MAX");
    // A power of two has a single bit set: 1024 & 1023 is 0, while 1000 & 999 is 992 and is
    // refused.
    if ((lSize & (lSize - 1)) != 0)
        throw std::range_error("clDSPOp::FFTInitialize(): lSize is not a power of two");
    FFTUninitialize();
    int iOrder = 0;
    // Finds the order with 2^iOrder equal to lSize, 10 for 1024. The limit above leaves 2^26 as
    // the largest size, so the shift stays in range.
    while ((int32_t(1) << iOrder) < lSize)
        ++iOrder;
    try
    {
        SetUp(FFTFloat, iOrder, bReal, bCopies);
        SetUp(FFTDouble, iOrder, bReal, bCopies);
    }
    catch (...)
    {
        // The float set-up may already stand when the double one throws; releasing both keeps the
        // object from serving one precision only.
        FFTUninitialize();
        throw;
    }
    // Comes last, so that a size is noted only when both set-ups exist.
    FFTSetShape(lSize, bReal);
}

void clDSPOp_IPP::FFTInitialize(int32_t lSize, bool bReal)
{
    SetUpTransforms(lSize, bReal, true);
}

void clDSPOp_IPP::FFTInitializeNoCopy(int32_t lSize, bool bReal)
{
    SetUpTransforms(lSize, bReal, false);
}

// Also runs at the start of each set-up and after a failed one, so it has to work on an object
// that holds no transforms or only one of them.
void clDSPOp_IPP::FFTUninitialize()
{
    FFTFloat.Release();
    FFTDouble.Release();
    clDSPOp::FFTUninitialize();
}

double clDSPOp_IPP::FFTGetScale()
{
    // A size of zero stands for the released state and must not reach the division.
    return lFFTSize > 0 ? 1.0 / double(lFFTSize) : 1.0;
}

void clDSPOp_IPP::FFTOverwrite(CplxD *spDst, double *dpSrc)
{
    // The same call as in FFT(); true asks for the 1/N scale.
    FFTDouble.ForwardReal(Flat(spDst), dpSrc, true);
}

void clDSPOp_IPP::FFTOverwrite(CplxF *spDst, float *fpSrc)
{
    FFTFloat.ForwardReal(Flat(spDst), fpSrc, true);
}

void clDSPOp_IPP::FFTComplex(CplxD *spDst, const CplxD *spSrc)
{
    FFTDouble.ForwardComplex(Flat(spDst), Flat(spSrc), true);
}

void clDSPOp_IPP::FFTComplex(CplxF *spDst, const CplxF *spSrc)
{
    FFTFloat.ForwardComplex(Flat(spDst), Flat(spSrc), true);
}

void clDSPOp_IPP::FFT(CplxD *spDst, const double *dpSrc)
{
    FFTDouble.ForwardReal(Flat(spDst), dpSrc, true);
}

void clDSPOp_IPP::FFT(CplxF *spDst, const float *fpSrc)
{
    FFTFloat.ForwardReal(Flat(spDst), fpSrc, true);
}

void clDSPOp_IPP::IFFTComplex(CplxD *spDst, const CplxD *spSrc)
{
    // The inverse takes no scale argument, so IFFTComplexRaw() makes this same call. After
    // FFTComplex() it gives back the input, after FFTComplexRaw() N times the input.
    FFTDouble.InverseComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::IFFTComplex(CplxF *spDst, const CplxF *spSrc)
{
    FFTFloat.InverseComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::IFFT(double *dpDst, const CplxD *spSrc)
{
    FFTDouble.InverseReal(dpDst, Flat(spSrc));
}

void clDSPOp_IPP::IFFT(float *fpDst, const CplxF *spSrc)
{
    FFTFloat.InverseReal(fpDst, Flat(spSrc));
}

void clDSPOp_IPP::IFFTOverwrite(double *dpDst, CplxD *spSrc)
{
    // Unlike FFTOverwrite(), which shares the call of FFT(), this uses a library entry of its own
    // that takes the spectrum as non-const.
    FFTDouble.InverseRealOverwrite(dpDst, Flat(spSrc));
}

void clDSPOp_IPP::IFFTOverwrite(float *fpDst, CplxF *spSrc)
{
    FFTFloat.InverseRealOverwrite(fpDst, Flat(spSrc));
}

void clDSPOp_IPP::FFTComplexRaw(CplxD *spDst, const CplxD *spSrc)
{
    // Without the 1/N, eight samples of 1.0 give 8 in bin 0, where FFTComplex() gives 1.
    FFTDouble.ForwardComplex(Flat(spDst), Flat(spSrc), false);
}

void clDSPOp_IPP::FFTComplexRaw(CplxF *spDst, const CplxF *spSrc)
{
    FFTFloat.ForwardComplex(Flat(spDst), Flat(spSrc), false);
}

void clDSPOp_IPP::FFTRaw(CplxD *spDst, const double *dpSrc)
{
    FFTDouble.ForwardReal(Flat(spDst), dpSrc, false);
}

void clDSPOp_IPP::FFTRaw(CplxF *spDst, const float *fpSrc)
{
    FFTFloat.ForwardReal(Flat(spDst), fpSrc, false);
}

void clDSPOp_IPP::IFFTComplexRaw(CplxD *spDst, const CplxD *spSrc)
{
    FFTDouble.InverseComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::IFFTComplexRaw(CplxF *spDst, const CplxF *spSrc)
{
    FFTFloat.InverseComplex(Flat(spDst), Flat(spSrc));
}

void clDSPOp_IPP::IFFTRaw(double *dpDst, const CplxD *spSrc)
{
    FFTDouble.InverseReal(dpDst, Flat(spSrc));
}

void clDSPOp_IPP::IFFTRaw(float *fpDst, const CplxF *spSrc)
{
    FFTFloat.InverseReal(fpDst, Flat(spSrc));
}

void clDSPOp_IPP::ImpulsePhase(double *dpDst, const double *dpSrc, double dPhase, int32_t lCount)
{
    if (lCount <= 0)
        return;
    // In an object of exactly the base type, a virtual transform call reaches the portable body.
    // Run on this object, the same call would reach the overrides above.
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
