/*
 * Runs real, complex and cosine transforms in float and double on one shared set-up, and rebuilds
 * impulse responses with a chosen phase on top of them. An initialise call must come first: it
 * creates the transform object, the index and twiddle tables for both precisions and one work
 * block, which the later calls then read. Real transforms work on a packed array that is unpacked
 * to, or packed from, N/2 + 1 bins. An FFT and a cosine set-up occupy the same members, so setting
 * up one replaces the other. Methods that go through the work block overwrite it, so calls on one
 * object must not overlap in time.
 */
#include "dsp/primitives/clDSPOp.h"

#include "dsp/fft/clTransformS.h"

#include <cmath>
#include <stdexcept>

namespace
{

// Spectrum of N/2 + 1 bins from the packed real layout.
template <class C, class T>
void Unpack(C *spDst, const T *a, int32_t n)
{
    // The packed array keeps the two purely real bins in its first two slots. With n = 8, a[0] is
    // bin 0, a[1] is bin 4, and a[2], a[3] up to a[6], a[7] are bins 1 to 3. spDst needs n/2 + 1
    // elements and must not overlap a, because clearing spDst[0].I would destroy a[1] before it is
    // read.
    spDst[0].R = a[0];
    spDst[0].I = 0;
    for (int32_t k = 1; k < n / 2; ++k)
    {
        spDst[k].R = a[2 * k];
        spDst[k].I = a[2 * k + 1];
    }
    spDst[n / 2].R = a[1];
    spDst[n / 2].I = 0;
}

// Packed real layout from N/2 + 1 bins; the imaginary parts of the first and
// the last bin are dropped.
template <class C, class T>
void Pack(T *a, const C *spSrc, int32_t n)
{
    // Mirror of Unpack: the real part of the last bin goes into slot 1, where the imaginary part
    // of bin 0 would otherwise sit, so n values are enough.
    a[0] = spSrc[0].R;
    a[1] = spSrc[n / 2].R;
    for (int32_t k = 1; k < n / 2; ++k)
    {
        a[2 * k] = spSrc[k].R;
        a[2 * k + 1] = spSrc[k].I;
    }
}

// Flatness threshold of the cut and the floor of the log magnitude.
constexpr double dFlat = 0x1p-32;
constexpr double dLogFloor = 0x1p-52;
constexpr double dHalfPi = 1.5707963267948966;

}  // namespace

// The delete happens here, where clTransformS is a complete type, so its destructor runs.
void clDSPOp::clFFTTransformDelete::operator()(clTransformS *pTransform) const
{
    delete pTransform;
}

// Builds the tables of both precisions, so float and double methods can be mixed after one call.
// bReal must match the methods used later: it selects the transform that prepares the tables, the
// scale and the size of the work block.
void clDSPOp::FFTInitialize(int32_t lSize, bool bReal)
{
    // The largest block holds 2 * lSize doubles, 16 bytes per point, and must fit a 32-bit byte
    // count. The check precedes the release below, so a refused size leaves the previous set-up
    // working.
    if (lSize < 2 || int64_t(lSize) * 16 > INT32_MAX)
        throw std::range_error("clDSPOp::FFTInitialize(): lSize < 2 || 16 * lSize > INT32_MAX");
    FFTUninitialize();
    try
    {
        pFFTTransform.reset(new clTransformS());
        FFTSetShape(lSize, bReal);
        clDSPAlloc TempF, TempD;
        float *fpTemp = static_cast<float *>(TempF.SetSize(int32_t(lSize * 8)));
        double *dpTemp = static_cast<double *>(TempD.SetSize(int32_t(lSize * 16)));
        const int32_t lExp = TwosExp(lSize);
        const int32_t lWords = 2 + (int32_t(1) << (lExp / 2));
        piFFTIndexF = static_cast<int32_t *>(FFTIndexF.SetSize(int32_t(lWords * sizeof(int32_t))));
        piFFTIndexD = static_cast<int32_t *>(FFTIndexD.SetSize(int32_t(lWords * sizeof(int32_t))));
        pfFFTTwiddle = static_cast<float *>(FFTTwiddleF.SetSize(int32_t((lSize / 2) * sizeof(float))));
        pdFFTTwiddle = static_cast<double *>(FFTTwiddleD.SetSize(int32_t((lSize / 2) * sizeof(double))));
        // Both leading index words are zeroed before the first transform call on the new tables,
        // which would otherwise read whatever the block held.
        piFFTIndexF[0] = piFFTIndexF[1] = 0;
        piFFTIndexD[0] = piFFTIndexD[1] = 0;
        // These runs work on scratch arrays whose results are thrown away; what remains is what
        // they leave in the index and twiddle arrays. Real and complex set-ups each use the
        // transform they will run later, the complex one with a length of 2 * lSize scalars.
        if (bReal)
        {
            pFFTTransform->RealTransform(lSize, 1, fpTemp, piFFTIndexF, pfFFTTwiddle);
            pFFTTransform->RealTransform(lSize, 1, dpTemp, piFFTIndexD, pdFFTTwiddle);
        }
        else
        {
            pFFTTransform->ComplexTransform(2 * lSize, 1, fpTemp, piFFTIndexF, pfFFTTwiddle);
            pFFTTransform->ComplexTransform(2 * lSize, 1, dpTemp, piFFTIndexD, pdFFTTwiddle);
        }
        // The block is sized for doubles, which also covers float: lSize reals, or lSize complex
        // values of 16 bytes. After a real set-up, a complex double transform would run past its
        // end.
        FFTWork.SetSize(int32_t(lSize * (bReal ? 8 : 16)));
    }
    catch (...)
    {
        // No half-built set-up survives: the transforms would read missing tables.
        FFTUninitialize();
        throw;
    }
}

// Does the full set-up of FFTInitialize, work block included.
void clDSPOp::FFTInitializeNoCopy(int32_t lSize, bool bReal)
{
    FFTInitialize(lSize, bReal);
}

// The real scale is 2/N, the complex one 1/N. With N = 8 the real factor is 0.25, so a cosine of
// amplitude 1 on an inner bin, which sums to 4, comes out with magnitude 1, and a constant 1 gives
// 2 in bin 0.
void clDSPOp::FFTSetShape(int32_t lSize, bool bReal)
{
    bFFTReal = bReal;
    bFFTCosine = false;
    lFFTSize = lSize;
    fFFTScale = (bReal ? 2.0f : 1.0f) / static_cast<float>(lSize);
    dFFTScale = (bReal ? 2.0 : 1.0) / static_cast<double>(lSize);
}

// A size of 0 marks the object as having no set-up, which ImpulsePhase tests. The raw table
// pointers point into the freed blocks and are cleared with them. The two scales keep their old
// values.
void clDSPOp::FFTUninitialize()
{
    lFFTSize = 0;
    pFFTTransform.reset();
    FFTIndexF.Free();
    FFTIndexD.Free();
    FFTTwiddleF.Free();
    FFTTwiddleD.Free();
    FFTWork.Free();
    piFFTIndexF = piFFTIndexD = nullptr;
    pfFFTTwiddle = nullptr;
    pdFFTTwiddle = nullptr;
}

double clDSPOp::FFTGetScale()
{
    return dFFTScale;
}

// Scales and transforms inside dpSrc, so the input is destroyed and the work block is not used.
// spDst must be separate and hold lFFTSize/2 + 1 bins.
void clDSPOp::FFTOverwrite(CplxD *spDst, double *dpSrc)
{
    Mul(dpSrc, dFFTScale, lFFTSize);
    pFFTTransform->RealTransform(lFFTSize, 1, dpSrc, piFFTIndexD, pdFFTTwiddle);
    Unpack(spDst, dpSrc, lFFTSize);
}

void clDSPOp::FFTOverwrite(CplxF *spDst, float *fpSrc)
{
    Mul(fpSrc, fFFTScale, lFFTSize);
    pFFTTransform->RealTransform(lFFTSize, 1, fpSrc, piFFTIndexF, pfFFTTwiddle);
    Unpack(spDst, fpSrc, lFFTSize);
}

// The copy into the work block leaves spSrc unchanged and lets spDst be the same array. The
// forward result carries the factor 1/lFFTSize.
void clDSPOp::FFTComplex(CplxD *spDst, const CplxD *spSrc)
{
    CplxD *spWork = static_cast<CplxD *>(FFTWork.GetPtr());
    Copy(spWork, spSrc, lFFTSize);
    Mul(spWork, dFFTScale, lFFTSize);
    pFFTTransform->ComplexTransform(2 * lFFTSize, 1, &spWork->R, piFFTIndexD, pdFFTTwiddle);
    Copy(spDst, spWork, lFFTSize);
}

void clDSPOp::FFTComplex(CplxF *spDst, const CplxF *spSrc)
{
    CplxF *spWork = static_cast<CplxF *>(FFTWork.GetPtr());
    Copy(spWork, spSrc, lFFTSize);
    Mul(spWork, fFFTScale, lFFTSize);
    pFFTTransform->ComplexTransform(2 * lFFTSize, 1, &spWork->R, piFFTIndexF, pfFFTTwiddle);
    Copy(spDst, spWork, lFFTSize);
}

// Scaling writes straight into the work block, so copy and gain take one pass and dpSrc stays
// intact.
void clDSPOp::FFT(CplxD *spDst, const double *dpSrc)
{
    double *dpWork = static_cast<double *>(FFTWork.GetPtr());
    Mul(dpWork, dpSrc, dFFTScale, lFFTSize);
    pFFTTransform->RealTransform(lFFTSize, 1, dpWork, piFFTIndexD, pdFFTTwiddle);
    Unpack(spDst, dpWork, lFFTSize);
}

void clDSPOp::FFT(CplxF *spDst, const float *fpSrc)
{
    float *fpWork = static_cast<float *>(FFTWork.GetPtr());
    Mul(fpWork, fpSrc, fFFTScale, lFFTSize);
    pFFTTransform->RealTransform(lFFTSize, 1, fpWork, piFFTIndexF, pfFFTTwiddle);
    Unpack(spDst, fpWork, lFFTSize);
}

// Applies 1/lFFTSize itself, the same factor FFTComplex applies. FFTComplexRaw followed by this
// call carries it once; FFTComplex followed by this call carries it twice.
void clDSPOp::IFFTComplex(CplxD *spDst, const CplxD *spSrc)
{
    CplxD *spWork = static_cast<CplxD *>(FFTWork.GetPtr());
    Copy(spWork, spSrc, lFFTSize);
    pFFTTransform->ComplexTransform(2 * lFFTSize, -1, &spWork->R, piFFTIndexD, pdFFTTwiddle);
    Mul(spWork, 1.0 / static_cast<double>(lFFTSize), lFFTSize);
    Copy(spDst, spWork, lFFTSize);
}

void clDSPOp::IFFTComplex(CplxF *spDst, const CplxF *spSrc)
{
    CplxF *spWork = static_cast<CplxF *>(FFTWork.GetPtr());
    Copy(spWork, spSrc, lFFTSize);
    pFFTTransform->ComplexTransform(2 * lFFTSize, -1, &spWork->R, piFFTIndexF, pfFFTTwiddle);
    Mul(spWork, 1.0f / static_cast<float>(lFFTSize), lFFTSize);
    Copy(spDst, spWork, lFFTSize);
}

// Uses dpDst as the transform array, so it needs room for lFFTSize values and no work block. No
// scale is applied, because FFT has already put 2/lFFTSize into the spectrum.
void clDSPOp::IFFT(double *dpDst, const CplxD *spSrc)
{
    Pack(dpDst, spSrc, lFFTSize);
    pFFTTransform->RealTransform(lFFTSize, -1, dpDst, piFFTIndexD, pdFFTTwiddle);
}

void clDSPOp::IFFT(float *fpDst, const CplxF *spSrc)
{
    Pack(fpDst, spSrc, lFFTSize);
    pFFTTransform->RealTransform(lFFTSize, -1, fpDst, piFFTIndexF, pfFFTTwiddle);
}

// Forwards to IFFT, which only reads spSrc, so the spectrum survives this call.
void clDSPOp::IFFTOverwrite(double *dpDst, CplxD *spSrc)
{
    IFFT(dpDst, spSrc);
}

void clDSPOp::IFFTOverwrite(float *fpDst, CplxF *spSrc)
{
    IFFT(fpDst, spSrc);
}

// Like FFTComplex but without the 1/lFFTSize factor, which the caller has to apply somewhere
// before or after the inverse.
void clDSPOp::FFTComplexRaw(CplxD *spDst, const CplxD *spSrc)
{
    CplxD *spWork = static_cast<CplxD *>(FFTWork.GetPtr());
    Copy(spWork, spSrc, lFFTSize);
    pFFTTransform->ComplexTransform(2 * lFFTSize, 1, &spWork->R, piFFTIndexD, pdFFTTwiddle);
    Copy(spDst, spWork, lFFTSize);
}

void clDSPOp::FFTComplexRaw(CplxF *spDst, const CplxF *spSrc)
{
    CplxF *spWork = static_cast<CplxF *>(FFTWork.GetPtr());
    Copy(spWork, spSrc, lFFTSize);
    pFFTTransform->ComplexTransform(2 * lFFTSize, 1, &spWork->R, piFFTIndexF, pfFFTTwiddle);
    Copy(spDst, spWork, lFFTSize);
}

// Unscaled forward transform through the work block: bin 0 is the plain sum of the input, so four
// samples of 1 give 4. dpSrc is left unchanged.
void clDSPOp::FFTRaw(CplxD *spDst, const double *dpSrc)
{
    double *dpWork = static_cast<double *>(FFTWork.GetPtr());
    Copy(dpWork, dpSrc, lFFTSize);
    pFFTTransform->RealTransform(lFFTSize, 1, dpWork, piFFTIndexD, pdFFTTwiddle);
    Unpack(spDst, dpWork, lFFTSize);
}

void clDSPOp::FFTRaw(CplxF *spDst, const float *fpSrc)
{
    float *fpWork = static_cast<float *>(FFTWork.GetPtr());
    Copy(fpWork, fpSrc, lFFTSize);
    pFFTTransform->RealTransform(lFFTSize, 1, fpWork, piFFTIndexF, pfFFTTwiddle);
    Unpack(spDst, fpWork, lFFTSize);
}

// Applies no factor, so it is the inverse that fits FFTComplex, whose spectrum is already divided
// by lFFTSize.
void clDSPOp::IFFTComplexRaw(CplxD *spDst, const CplxD *spSrc)
{
    CplxD *spWork = static_cast<CplxD *>(FFTWork.GetPtr());
    Copy(spWork, spSrc, lFFTSize);
    pFFTTransform->ComplexTransform(2 * lFFTSize, -1, &spWork->R, piFFTIndexD, pdFFTTwiddle);
    Copy(spDst, spWork, lFFTSize);
}

void clDSPOp::IFFTComplexRaw(CplxF *spDst, const CplxF *spSrc)
{
    CplxF *spWork = static_cast<CplxF *>(FFTWork.GetPtr());
    Copy(spWork, spSrc, lFFTSize);
    pFFTTransform->ComplexTransform(2 * lFFTSize, -1, &spWork->R, piFFTIndexF, pfFFTTwiddle);
    Copy(spDst, spWork, lFFTSize);
}

// Takes the same steps as IFFT. After FFTRaw the result still has to be multiplied by
// FFTGetScale(), as ImpulsePhase does.
void clDSPOp::IFFTRaw(double *dpDst, const CplxD *spSrc)
{
    Pack(dpDst, spSrc, lFFTSize);
    pFFTTransform->RealTransform(lFFTSize, -1, dpDst, piFFTIndexD, pdFFTTwiddle);
}

void clDSPOp::IFFTRaw(float *fpDst, const CplxF *spSrc)
{
    Pack(fpDst, spSrc, lFFTSize);
    pFFTTransform->RealTransform(lFFTSize, -1, fpDst, piFFTIndexF, pfFFTTwiddle);
}

// Replaces any FFT set-up, since the cosine transform keeps its tables in the same members.
// Afterwards lFFTSize is the number of cosine points.
void clDSPOp::DCTInitialize(int32_t lSize)
{
    // The twiddle table is the largest block, with 5/4 * lSize doubles or 10 bytes per point, and
    // the product is formed in 64 bits so that it cannot wrap before the test.
    if (lSize < 2 || int64_t(lSize) * 5 / 4 * 8 > INT32_MAX)
        throw std::range_error("clDSPOp::DCTInitialize(): lSize < 2 || 10 * lSize > INT32_MAX");
    DCTUninitialize();
    try
    {
        pFFTTransform.reset(new clTransformS());
        bFFTCosine = true;
        lFFTSize = lSize;
        clDSPAlloc TempF, TempD;
        float *fpTemp = static_cast<float *>(TempF.SetSize(int32_t(lSize * sizeof(float))));
        double *dpTemp = static_cast<double *>(TempD.SetSize(int32_t(lSize * sizeof(double))));
        fFFTScale = 2.0f / static_cast<float>(lSize);
        dFFTScale = 2.0 / static_cast<double>(lSize);
        // For lSize = 1024 this gives ceil(2 + 22.6) = 25 index words, and the line below gives
        // 1280 twiddle entries.
        const int32_t lWords = static_cast<int32_t>(std::ceil(2.0 + std::sqrt(static_cast<double>(lSize / 2))));
        const int32_t lEntries = static_cast<int32_t>(int64_t(lSize) * 5 / 4);
        piFFTIndexF = static_cast<int32_t *>(FFTIndexF.SetSize(int32_t(lWords * sizeof(int32_t))));
        piFFTIndexD = static_cast<int32_t *>(FFTIndexD.SetSize(int32_t(lWords * sizeof(int32_t))));
        pfFFTTwiddle = static_cast<float *>(FFTTwiddleF.SetSize(int32_t(lEntries * sizeof(float))));
        pdFFTTwiddle = static_cast<double *>(FFTTwiddleD.SetSize(int32_t(lEntries * sizeof(double))));
        piFFTIndexF[0] = piFFTIndexF[1] = 0;
        piFFTIndexD[0] = piFFTIndexD[1] = 0;
        // As in FFTInitialize, the scratch results are discarded and the calls are made for the
        // tables.
        pFFTTransform->CosineTransform(lSize, 1, fpTemp, piFFTIndexF, pfFFTTwiddle);
        pFFTTransform->CosineTransform(lSize, 1, dpTemp, piFFTIndexD, pdFFTTwiddle);
        FFTWork.SetSize(int32_t(lSize * 8));
    }
    catch (...)
    {
        DCTUninitialize();
        throw;
    }
}

void clDSPOp::DCTUninitialize()
{
    FFTUninitialize();
}

// Transforms in place and without scaling; it needs a set-up made by DCTInitialize.
void clDSPOp::DCT(double *dpVect)
{
    pFFTTransform->CosineTransform(lFFTSize, 1, dpVect, piFFTIndexD, pdFFTTwiddle);
}

void clDSPOp::DCT(float *fpVect)
{
    pFFTTransform->CosineTransform(lFFTSize, 1, fpVect, piFFTIndexF, pfFFTTwiddle);
}

// Copies first and then transforms the copy, so dpSrc is preserved.
void clDSPOp::DCT(double *dpDst, const double *dpSrc)
{
    Copy(dpDst, dpSrc, lFFTSize);
    DCT(dpDst);
}

void clDSPOp::DCT(float *fpDst, const float *fpSrc)
{
    Copy(fpDst, fpSrc, lFFTSize);
    DCT(fpDst);
}

// Runs the cosine transform in direction -1, the opposite of DCT, on the array itself.
void clDSPOp::DCTScaled(double *dpVect)
{
    dpVect[0] *= 0.5;
    Mul(dpVect + 1, dFFTScale, lFFTSize - 1);
    pFFTTransform->CosineTransform(lFFTSize, -1, dpVect, piFFTIndexD, pdFFTTwiddle);
}

void clDSPOp::DCTScaled(float *fpVect)
{
    fpVect[0] *= 0.5f;
    Mul(fpVect + 1, fFFTScale, lFFTSize - 1);
    pFFTTransform->CosineTransform(lFFTSize, -1, fpVect, piFFTIndexF, pfFFTTwiddle);
}

void clDSPOp::DCTScaled(double *dpDst, const double *dpSrc)
{
    dpDst[0] = dpSrc[0] * 0.5;
    Mul(dpDst + 1, dpSrc + 1, dFFTScale, lFFTSize - 1);
    pFFTTransform->CosineTransform(lFFTSize, -1, dpDst, piFFTIndexD, pdFFTTwiddle);
}

void clDSPOp::DCTScaled(float *fpDst, const float *fpSrc)
{
    fpDst[0] = fpSrc[0] * 0.5f;
    Mul(fpDst + 1, fpSrc + 1, fFFTScale, lFFTSize - 1);
    pFFTTransform->CosineTransform(lFFTSize, -1, fpDst, piFFTIndexF, pfFFTTwiddle);
}

// Puts back the set-up that ImpulsePhase displaced by building it again from its parameters,
// because the old tables were freed. It can therefore allocate, and throw, like the initialise
// calls.
void clDSPOp::FFTRestore(bool bHad, bool bCosine, bool bReal, int32_t lSize, float fScale, double dScale)
{
    if (!bHad)
    {
        FFTUninitialize();
        // FFTUninitialize leaves the scales alone, so those of the temporary transform would stay
        // visible through FFTGetScale without these two assignments.
        fFFTScale = fScale;
        dFFTScale = dScale;
    }
    else if (bCosine)
        DCTInitialize(lSize);
    else
        FFTInitialize(lSize, bReal);
    // DCTInitialize and FFTUninitialize do not touch this flag, so on those two paths it would
    // keep the true set by the temporary real transform.
    bFFTReal = bReal;
}

// Rebuilds a response with the same magnitude spectrum but another phase: dPhase 0 gives minimum
// phase, 1 gives linear phase, and values between blend the two angles. The phase comes from the
// folded cepstrum, the inverse transform of the log magnitude. dpSrc is not read after dpDst is
// first written, so both may be the same array.
void clDSPOp::ImpulsePhase(double *dpDst, const double *dpSrc, double dPhase, int32_t lCount)
{
    if (lCount <= 0)
        return;
    // Keeps the transform inside FFTInitialize's limit: 2097151 taps give n = 2^26, while 2097152
    // would give 2^27, whose 16 * n no longer fits in 32 bits.
    if (lCount >= 0x200000)
        throw std::range_error("clDSPOp::ImpulsePhase(): lCount >= 2097152");
    // Polarity from the largest tap; an all-zero input has no response to rebuild.
    int32_t lPeak = 0;
    for (int32_t i = 1; i < lCount; ++i)
        if (std::fabs(dpSrc[i]) > std::fabs(dpSrc[lPeak]))
            lPeak = i;
    // The negated test also catches a NaN in the first tap: no comparison with it succeeds, so
    // lPeak stays 0 and the output is zeros.
    if (!(std::fabs(dpSrc[lPeak]) > 0.0))
    {
        Zero(dpDst, lCount);
        return;
    }
    // The magnitude spectrum loses the sign, so it is kept here and applied again when the segment
    // is copied out.
    const double dSign = dpSrc[lPeak] < 0.0 ? -1.0 : 1.0;

    const bool bHad = lFFTSize > 0;
    const bool bOldCosine = bFFTCosine, bOldReal = bFFTReal;
    const int32_t lOldSize = lFFTSize;
    const float fOldScale = fFFTScale;
    const double dOldScale = dFFTScale;
    // n ends up a power of two above 32 and at most 64 times lCount. For 100 taps, 200 is halved
    // seven times, giving 32 * 128 = 4096. The ample zero padding limits the wrap-around of the
    // cepstrum.
    int32_t n = 32;
    for (int32_t t = 2 * lCount; t > 1; t /= 2)
        n *= 2;

    clDSPAlloc TimeBuf, SegmentBuf, SpectrumBuf;
    double *A = nullptr;
    FFTInitialize(n, true);
    try
    {
        A = static_cast<double *>(TimeBuf.SetSize(int32_t(n * sizeof(double))));
        // Allocated inside the try, although it is filled only after the restore, so a failed
        // allocation still brings back the caller's set-up.
        SegmentBuf.SetSize(int32_t(n * sizeof(double)));
        CplxD *C = static_cast<CplxD *>(SpectrumBuf.SetSize(int32_t((n / 2 + 1) * sizeof(CplxD))));
        Zero(A, n);
        Copy(A, dpSrc, lCount);
        FFTRaw(C, A);
        // A null bin takes the floor's logarithm, so a null stays a null.
        const double dLogOfFloor = std::log(dLogFloor);
        for (int32_t k = 0; k <= n / 2; ++k)
        {
            const double dMagn = std::sqrt(C[k].R * C[k].R + C[k].I * C[k].I);
            C[k].R = dMagn > dLogFloor ? std::log(dMagn) : dLogOfFloor;
            // The log magnitude is treated as a real, even spectrum, so its inverse transform is a
            // real, symmetric cepstrum.
            C[k].I = 0.0;
        }
        IFFTRaw(A, C);
        Mul(A, FFTGetScale(), n);
        // Folds the cepstrum onto its first half: with n = 32, samples 1 to 15 are doubled, 17 to
        // 31 cleared, and 0 and 16 kept. The forward transform then returns the log magnitude in R
        // and the minimum phase in I.
        for (int32_t i = 1; i < n / 2; ++i)
        {
            A[i] *= 2.0;
            A[n / 2 + i] = 0.0;
        }
        FFTRaw(C, A);
        // A step of pi/2 per bin is a circular shift by n/4 samples, since 2 * pi * k * (n/4) / n
        // = k * pi/2. It moves the linear-phase response away from the ends of the buffer.
        const double dLinear = dPhase * dHalfPi, dMinimum = 1.0 - dPhase;
        for (int32_t k = 0; k <= n / 2; ++k)
        {
            const double dAngle = k * dLinear + C[k].I * dMinimum;
            // The exponential turns the log magnitude back into a magnitude before it is joined
            // with the new angle.
            const double dMagn = std::exp(C[k].R);
            C[k].R = dMagn * std::cos(dAngle);
            C[k].I = dMagn * std::sin(dAngle);
        }
        IFFTRaw(A, C);
        Mul(A, FFTGetScale(), n);
    }
    catch (...)
    {
        FFTRestore(bHad, bOldCosine, bOldReal, lOldSize, fOldScale, dOldScale);
        throw;
    }
    // Restored before the cut, so the exceptions thrown below leave the object with the set-up it
    // had on entry.
    FFTRestore(bHad, bOldCosine, bOldReal, lOldSize, fOldScale, dOldScale);

    // The peak, then the flat samples met walking away from it both ways.
    double dMax = 0.0;
    int32_t c = -1;
    // Only positive samples count, and the first of equal maxima wins. c stays -1 when no sample
    // is above 0.
    for (int32_t i = 0; i < n; ++i)
        if (A[i] > dMax)
        {
            dMax = A[i];
            c = i;
        }
    if (c < 0)
        throw std::runtime_error("clDSPOp::ImpulsePhase(): center not found");
    // Neighbours are flat when they differ by at most 2^-32. Because of the negation, a NaN
    // difference also counts as flat and ends the walk.
    const auto Flat = [&](int32_t i, int32_t j) { return !(std::fabs(A[i] - A[j]) > dFlat); };
    // Walks backwards round the circular buffer, index n - 1 following 0, until a sample and its
    // predecessor are flat. Coming back to c means that no flat pair exists.
    int32_t lBegin = c == 0 ? n - 1 : c - 1;
    while (true)
    {
        if (lBegin == c)
            throw std::runtime_error("clDSPOp::ImpulsePhase(): begin not found");
        const int32_t lPrev = lBegin == 0 ? n - 1 : lBegin - 1;
        if (Flat(lBegin, lPrev))
            break;
        lBegin = lPrev;
    }
    int32_t lEnd = c == n - 1 ? 0 : c + 1;
    while (true)
    {
        if (lEnd == c)
            throw std::runtime_error("clDSPOp::ImpulsePhase(): end not found");
        const int32_t lNext = lEnd == n - 1 ? 0 : lEnd + 1;
        if (Flat(lEnd, lNext))
            break;
        lEnd = lNext;
    }
    double *B = static_cast<double *>(SegmentBuf.GetPtr());
    // Adding n handles a segment that wraps: with n = 4096, lBegin = 4090 and lEnd = 10 the length
    // is 16 + 1 = 17. It never exceeds n, the size of SegmentBuf.
    const int32_t lLength = (lEnd - lBegin + n) % n + 1;
    for (int32_t j = 0; j < lLength; ++j)
        B[j] = dSign * A[(lBegin + j) % n];
    // A segment shorter than lCount is followed by zeros; a longer one loses its tail. The output
    // begins at the cut, not at the peak.
    Zero(dpDst, lCount);
    Copy(dpDst, B, lLength < lCount ? lLength : lCount);
}

void clDSPOp::ImpulsePhase(float *fpDst, const float *fpSrc, float fPhase, int32_t lCount)
{
    clDSPAlloc SrcBuf, DstBuf;
    // A byte count beyond INT32_MAX is passed as -1, which SetSize refuses, instead of letting
    // lCount * 8 overflow. The work is done in double and converted to float at the end.
    double *dpSrc = static_cast<double *>(SrcBuf.SetSize(int32_t(int64_t(lCount) * 8 > INT32_MAX ? -1 : lCount * 8)));
    double *dpDst = static_cast<double *>(DstBuf.SetSize(int32_t(int64_t(lCount) * 8 > INT32_MAX ? -1 : lCount * 8)));
    if (lCount <= 0)
        return;
    Convert(dpSrc, fpSrc, lCount);
    ImpulsePhase(dpDst, dpSrc, static_cast<double>(fPhase), lCount);
    Convert(fpDst, dpDst, lCount);
}
