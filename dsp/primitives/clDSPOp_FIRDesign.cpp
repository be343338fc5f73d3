// Minimum-phase, emphasis, Lanczos, flat-top and Gaussian FIR designs of clDSPOp.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "dsp/primitives/clDSPOp.h"

namespace
{

constexpr double dEps52 = 2.220446049250313e-16;     // 2^-52
constexpr double dEps32 = 2.3283064365386963e-10;    // 2^-32
constexpr double dPiD = 3.141592653589793;

// Sizes Block for llCount values of T, whichever type T is. The returned pointer is the block's
// own memory, so it is usable only while Block lives.
template <class T>
T *DoubleBlock(clDSPAlloc &Block, int64_t llCount)
{
    // The 64-bit size refuses counts beyond a 32-bit byte size as negative.
    return static_cast<T *>(Block.SetSize(llCount * int64_t(sizeof(T))));
}

}  // namespace

// ---- Minimum phase ----------------------------------------------------------

void clDSPOp::FIRDesignMinimumPhase(double dCutoff, int32_t lTaps, double dPhase, bool bKaiser)
{
    // The design borrows the object's own FFT, so the current set-up is recorded before anything
    // else and put back by FFTRestore on both the normal and the throwing path.
    const bool bHad = lFFTSize > 0;
    const bool bOldCosine = bFFTCosine, bOldReal = bFFTReal;
    const int32_t lOldSize = lFFTSize;
    const float fOldScale = fFFTScale;
    const double dOldScale = dFFTScale;

    // The prototype becomes the current filter, and its length is read back from lFIRLength rather
    // than assumed to be lTaps.
    FIRDesign(dCutoff, lTaps, bKaiser);
    const int32_t lLength = lFIRLength;
    // Lengths below 2^22 keep the transform size computed next at or below 2^26 points.
    if (lLength >= 0x400000)
        throw std::range_error("clDSPOp::FIRDesignMinimumPhase(): prototype too long");
    // The size is 32 times the largest power of two not above lLength, so more than 16 times the
    // length. With 101 taps the loop doubles six times (101, 50, 25, 12, 6, 3) and gives 2048. The
    // generous padding limits time aliasing of the cepstrum, which does not end after lLength
    // points.
    int32_t n = 32;
    for (int32_t lCounter = lLength; lCounter > 1; lCounter /= 2)
        n *= 2;

    // These blocks are declared outside the try because the time data and the extraction buffer
    // are still used after the FFT set-up has been restored.
    clDSPAlloc TimeBuf, ExtractBuf, SpectrumBuf;
    double *A = nullptr;
    try
    {
        FFTInitialize(n, true);
        A = DoubleBlock<double>(TimeBuf, n);
        DoubleBlock<double>(ExtractBuf, int64_t(n) + 1);
        CplxD *C = DoubleBlock<CplxD>(SpectrumBuf, n / 2 + 1);

        Zero(A, n);
        Copy(A, static_cast<const double *>(FIRCoeffBuf.GetPtr()), lLength);
        FFTRaw(C, A);
        // A null bin keeps a deep null: its log magnitude is that of the floor.
        const double dLogFloor = std::log(dEps52);
        for (int32_t k = 0; k <= n / 2; k++)
        {
            const double dMagn = std::sqrt(C[k].R * C[k].R + C[k].I * C[k].I);
            C[k].R = dMagn > dEps52 ? std::log(dMagn) : dLogFloor;
            // A zero imaginary part drops the prototype's own phase. The inverse transform of
            // these logarithms is then the real cepstrum, symmetric around index 0.
            C[k].I = 0.0;
        }
        IFFTRaw(A, C);
        // The scale cannot be postponed to the end: the result goes through an exponential later,
        // where a leftover factor would act as a power on the magnitude and not as a plain gain.
        Mul(A, FFTGetScale(), n);
        // Folding the cepstrum makes it causal: the first half is doubled, the mirrored half
        // cleared, and the self-mirrored points 0 and n/2 stay as they are. With n = 32, indices 1
        // to 15 are doubled and 17 to 31 zeroed.
        for (int32_t j = 1; j < n / 2; j++)
        {
            A[j] *= 2.0;
            A[n / 2 + j] = 0.0;
        }
        // After the fold, the real part is again the log magnitude and the imaginary part is the
        // minimum phase belonging to it.
        FFTRaw(C, A);
        // dPhase blends two phases. At 0 only the minimum phase remains; at 1 each bin turns by a
        // further pi/2, a pure circular shift by n/4 points; at 0.5 the step is pi/4 a bin plus
        // half the minimum phase.
        const double dLinear = 1.5707963267948966 * dPhase;
        const double dMinimum = 1.0 - dPhase;
        for (int32_t k = 0; k <= n / 2; k++)
        {
            const double dAngle = double(k) * dLinear + dMinimum * C[k].I;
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
    FFTRestore(bHad, bOldCosine, bOldReal, lOldSize, fOldScale, dOldScale);

    if (dPhase < dEps52)
        FIRAllocate(A, lLength);

    // Neighbouring taps that differ by no more than 2^-32 count as flat, which is where the
    // response is taken to have died out.
    const double dFlat = dEps32;
    // The centre is the largest positive tap; on a tie the first one wins. Negative peaks are
    // ignored, and c stays -1 when no tap is above zero.
    int32_t c = -1;
    double dMax = 0.0;
    for (int32_t i = 0; i < n; i++)
    {
        if (A[i] > dMax)
        {
            dMax = A[i];
            c = i;
        }
    }
    if (c < 0)
        throw std::runtime_error("clDSPOp::FIRDesignMinimumPhase(): center not found");
    // The phase shift is circular, so the response may run across the end of the buffer.
    // Neighbours therefore wrap: with n = 2048, Prev(0) is 2047 and Next(2047) is 0.
    const auto Prev = [n](int32_t i) { return i == 0 ? n - 1 : i - 1; };
    const auto Next = [n](int32_t i) { return i == n - 1 ? 0 : i + 1; };
    // Walks back from the peak until two neighbours are flat. Going back over 1.0, 0.5, 0.1, 0, 0
    // it stops on the first 0, which is kept as the first tap. The negated comparison also stops
    // on a NaN difference, and arriving back at the peak means that no flat place exists.
    int32_t lBegin = Prev(c);
    while (true)
    {
        if (lBegin == c)
            throw std::runtime_error("clDSPOp::FIRDesignMinimumPhase(): begin not found");
        const int32_t j = Prev(lBegin);
        if (!(std::fabs(A[lBegin] - A[j]) > dFlat))
            break;
        lBegin = j;
    }
    // The same walk forwards; the end is found independently of the beginning.
    int32_t lEnd = Next(c);
    while (true)
    {
        if (lEnd == c)
            throw std::runtime_error("clDSPOp::FIRDesignMinimumPhase(): end not found");
        const int32_t j = Next(lEnd);
        if (!(std::fabs(A[lEnd] - A[j]) > dFlat))
            break;
        lEnd = j;
    }
    double *B = static_cast<double *>(ExtractBuf.GetPtr());
    int32_t m = 0;
    // lStop is one past the last tap kept. When the range covers the whole circle it equals
    // lBegin, and testing after the copy then takes all n taps instead of none.
    const int32_t lStop = Next(lEnd);
    int32_t i = lBegin;
    do
    {
        B[m++] = A[i];
        i = Next(i);
    } while (i != lStop);
    FIRAllocate(B, m);
}

// Runs the whole double design, which leaves its taps in FIRCoeffBuf, then narrows them into a
// separate block and loads them again through the float overload of FIRAllocate.
void clDSPOp::FIRDesignMinimumPhase(float fCutoff, int32_t lTaps, float fPhase, bool bKaiser)
{
    FIRDesignMinimumPhase(double(fCutoff), lTaps, double(fPhase), bKaiser);
    clDSPAlloc TapsFloat;
    float *fpTaps = DoubleBlock<float>(TapsFloat, lFIRLength);
    Convert(fpTaps, static_cast<const double *>(FIRCoeffBuf.GetPtr()), lFIRLength);
    FIRAllocate(fpTaps, lFIRLength);
}

// ---- Emphasis ---------------------------------------------------------------

void clDSPOp::FIREmphasisTaps(clDSPAlloc &Taps, double dSampleRate, int32_t lCount, bool bDe,
                              const char *cpMethod)
{
    // Shared by the four emphasis loaders: samples the wanted gain curve in frequency, transforms
    // it to time, centres it and windows it. The taps stay in the caller's block. Zero is refused
    // because lCount is a divisor below.
    if (lCount == 0)
        throw std::range_error(std::string("clDSPOp::") + cpMethod + "(): lCount == 0");
    double *h = DoubleBlock<double>(Taps, lCount);
    clDSPAlloc WindowBuf, TimeBuf, SpectrumBuf;
    double *w = DoubleBlock<double>(WindowBuf, lCount);
    double *t = DoubleBlock<double>(TimeBuf, lCount);
    // The spectrum is real and even: one gain per bin 0 ... n/2, bin n - i
    // being the mirror of bin i.
    double *S = DoubleBlock<double>(SpectrumBuf, lCount / 2 + 1);

    const double dSpacing = dSampleRate / double(lCount);
    // The gain at 0 Hz is set by hand, since the formula below would divide by p * p = 0 there. 1
    // is also the limit the curve tends to.
    S[0] = 1.0;
    for (int32_t i = 1; i <= lCount / 2; i++)
    {
        const double f = double(i) * dSpacing;
        const double p = f * 9.42477796076938e-05;   // w * 15 us
        const double q = f * 0.0003141592653589793;  // w * 50 us
        // R falls from (50/15)^2 = 11.11 at low frequencies to 1 at high ones, or from 10.4576 dB
        // to 0 dB. Taking off 10.4576 gives de-emphasis 0 dB at the bottom and -10.4576 dB at the
        // top, an amplitude of 0.3; pre-emphasis is the same curve with the sign turned.
        const double R = (1.0 / (p * p) + 1.0) / (1.0 / (q * q) + 1.0);
        const double G = bDe ? std::log10(R) * 10.0 - 10.4576 : std::log10(R) * (-10.0) + 10.4576;
        S[i] = std::pow(10.0, G / 20.0);
    }

    // Inverse DFT of the even spectrum, summed directly: the bins i and n - i
    // contribute 2 S[i] cos(theta), the self-mirrored bin n/2 (even n) once.
    const double dScale = 1.0 / double(lCount);
    // With 8 taps there are 3 pairs plus the lone bin 4; with 7 taps there are 3 pairs and no lone
    // bin.
    const int32_t lPairs = (lCount - 1) / 2;
    const bool bNyquist = lCount % 2 == 0;
    // The cost grows with the square of lCount, as every tap sums all pairs.
    for (int32_t g = 0; g < lCount; g++)
    {
        const double dStep = (6.283185307179586 * double(g)) / double(lCount);
        double dSum = S[0];
        for (int32_t i = 1; i <= lPairs; i++)
            dSum += 2.0 * S[i] * std::cos(double(i) * dStep);
        // At bin n/2 the cosine is cos(pi * g), which is exactly 1 for even g and -1 for odd g.
        if (bNyquist)
            dSum += S[lCount / 2] * ((g % 2 == 0) ? 1.0 : -1.0);
        t[g] = dScale * dSum;
    }

    // The inverse transform has its peak at index 0, so the halves are swapped to bring it to
    // index m. With 5 taps, t[0..2] goes to h[2..4] and t[3..4] to h[0..1].
    const int32_t m = lCount / 2;
    Copy(h + m, t, lCount - m);
    Copy(h, t + (lCount - m), m);

    // The window is centred on the block, so it may only be applied after the swap.
    WinKaiser(w, 14.96454265, lCount);
    Mul(h, w, lCount);
}

void clDSPOp::FIRAllocatePreEmphasis(double dSampleRate, int32_t lCount)
{
    clDSPAlloc Taps;
    FIREmphasisTaps(Taps, dSampleRate, lCount, false, "FIRAllocatePreEmphasis");
    FIRAllocate(static_cast<const double *>(Taps.GetPtr()), lCount);
}

// The taps are computed in double and narrowed only at the end, so both precisions share one
// design.
void clDSPOp::FIRAllocatePreEmphasis(float fSampleRate, int32_t lCount)
{
    clDSPAlloc Taps, TapsFloat;
    FIREmphasisTaps(Taps, double(fSampleRate), lCount, false, "FIRAllocatePreEmphasis");
    float *fpTaps = DoubleBlock<float>(TapsFloat, lCount);
    Convert(fpTaps, static_cast<const double *>(Taps.GetPtr()), lCount);
    FIRAllocate(fpTaps, lCount);
}

// Differs from pre-emphasis only in the flag that picks the sign of the dB curve.
void clDSPOp::FIRAllocateDeEmphasis(double dSampleRate, int32_t lCount)
{
    clDSPAlloc Taps;
    FIREmphasisTaps(Taps, dSampleRate, lCount, true, "FIRAllocateDeEmphasis");
    FIRAllocate(static_cast<const double *>(Taps.GetPtr()), lCount);
}

void clDSPOp::FIRAllocateDeEmphasis(float fSampleRate, int32_t lCount)
{
    clDSPAlloc Taps, TapsFloat;
    FIREmphasisTaps(Taps, double(fSampleRate), lCount, true, "FIRAllocateDeEmphasis");
    float *fpTaps = DoubleBlock<float>(TapsFloat, lCount);
    Convert(fpTaps, static_cast<const double *>(Taps.GetPtr()), lCount);
    FIRAllocate(fpTaps, lCount);
}

// ---- Lanczos ----------------------------------------------------------------

int32_t clDSPOp::FIRLanczosTaps(clDSPAlloc &Taps, int32_t lOrder, int32_t lFactor)
{
    // Samples the Lanczos kernel, a sinc windowed by a wider sinc, from -lOrder to lOrder with
    // lFactor taps per unit. Order 3 and factor 4 give 25 taps, centre 12 and a step of 0.25.
    if (lOrder < 1 || lFactor < 1)
        throw std::range_error("clDSPOp::FIRAllocateLanczos(): lOrder < 1 || lFactor < 1");
    // The product is formed in 64 bits and narrowed only after the block has been sized from it.
    const int64_t llCount = 2 * int64_t(lOrder) * int64_t(lFactor) + 1;
    double *h = DoubleBlock<double>(Taps, llCount);
    const int32_t n = int32_t(llCount);
    const int32_t m = n / 2;
    const double a = double(lOrder);
    const double s = a / double(m);
    for (int32_t i = 0; i < n; i++)
    {
        const double x = double(i - m) * s;
        // At the centre the formula would be 0/0, so its limit 1 is stored.
        if (x == 0.0)
            h[i] = 1.0;
        else if (std::fabs(x) >= a)
            h[i] = 0.0;
        else
        {
            // This is sinc(x) * sinc(x / a) over a common denominator. For x = 0.5 and a = 3, u is
            // 1.5708 and the tap is 3 * 1 * 0.5 / 2.4674 = 0.608.
            const double u = x * dPiD;
            h[i] = ((std::sin(u) * a) * std::sin(u / a)) / (u * u);
        }
    }
    // The taps are not normalised to unit sum: the centre stays 1.
    return n;
}

// The unnamed first argument only selects the precision; its value is not used.
void clDSPOp::FIRAllocateLanczos(double, int32_t lOrder, int32_t lFactor)
{
    clDSPAlloc Taps;
    const int32_t n = FIRLanczosTaps(Taps, lOrder, lFactor);
    FIRAllocate(static_cast<const double *>(Taps.GetPtr()), n);
}

void clDSPOp::FIRAllocateLanczos(float, int32_t lOrder, int32_t lFactor)
{
    clDSPAlloc Taps, TapsFloat;
    const int32_t n = FIRLanczosTaps(Taps, lOrder, lFactor);
    float *fpTaps = DoubleBlock<float>(TapsFloat, n);
    Convert(fpTaps, static_cast<const double *>(Taps.GetPtr()), n);
    FIRAllocate(fpTaps, n);
}

// ---- Flat-top and Gaussian windowed sinc ------------------------------------

int32_t clDSPOp::FIRWindowedTaps(clDSPAlloc &Taps, double dCutoff, bool bHighPass, int32_t lTaps,
                                 clFIRWindow eWindow, const char *cpMethod)
{
    if (lTaps < 1)
        throw std::range_error("clDSPOp::FIRDesign(): lTaps <= 0");
    // A corner at 0 or not finite gives no filter (every tap 0/0).
    if (!(std::isfinite(dCutoff) && dCutoff != 0.0))
        throw std::range_error(std::string("clDSPOp::") + cpMethod + "(): cutoff is 0 or not finite");
    // An even count is lowered by one, 64 to 63, so that there is a true centre tap M. The
    // high-pass step below depends on it.
    const int32_t n = (lTaps % 2 != 0) ? lTaps : lTaps - 1;
    const int32_t M = (n - 1) / 2;
    double *c = DoubleBlock<double>(Taps, n);
    clDSPAlloc WindowBuf;
    double *w = DoubleBlock<double>(WindowBuf, n);

    // Only the size of the cutoff counts here; the callers turn its sign into bHighPass. A cutoff
    // of 1 is half the sample rate. For 0.5, the taps beside the centre start at sin(1.5708) /
    // 1.5708 = 0.637 and the next ones are practically 0.
    const double d = dPiD * std::fabs(dCutoff);
    for (int32_t i = 0; i < n; i++)
    {
        const int32_t k = i - M;
        if (k == 0)
            c[i] = 1.0;
        else
        {
            const double t = double(k) * d;
            c[i] = std::sin(t) / t;
        }
    }

    // A single point has no window shape: the one tap stays as the sinc's centre.
    if (n > 1)
    {
        switch (eWindow)
        {
            case clFIRWindow::FlatTop144: WinFlatTop144(w, n, true); break;
            case clFIRWindow::FlatTop196: WinFlatTop196(w, n, true); break;
            case clFIRWindow::FlatTop248: WinFlatTop248(w, n, true); break;
            case clFIRWindow::Gaussian125: WinGaussian(w, 0.125, n); break;
            case clFIRWindow::Gaussian175: WinGaussian(w, 0.175, n); break;
        }
        Mul(c, w, n);
    }

    // Unit sum means unit gain at 0 Hz, whatever the window did to the level. It has to precede
    // the inversion, which subtracts this response from a gain of exactly 1.
    Mul(c, 1.0 / Sum(c, n), n);
    if (bHighPass)
    {
        // Subtracting the low pass from a unit impulse at M leaves the high pass. Taps 0.25, 0.5,
        // 0.25 become -0.25, 0.5, -0.25, whose sum is 0.
        Negate(c, n);
        c[M] += 1.0;
    }
    return n;
}

namespace
{

// Loads the taps of the design between the first and the last above the
// threshold, or all of them when none is.
template <class T>
void LoadTrimmed(clDSPOp &Op, const T *tpTaps, int32_t lCount)
{
    const int32_t lFirst = Op.FindFirstNonZero(tpTaps, lCount);
    if (lFirst < 0)
    {
        Op.FIRAllocate(tpTaps, lCount);
        return;
    }
    const int32_t lLast = Op.FindLastNonZero(tpTaps, lCount);
    // Both ends are inclusive: first 2 and last 60 load 59 taps. Leading taps that are dropped
    // also shorten the filter's delay by lFirst samples.
    Op.FIRAllocate(tpTaps + lFirst, lLast - lFirst + 1);
}

}  // namespace

// A negative cutoff asks for a high pass: -0.25 is a high pass at 0.25. The count returned is used
// from here on, as it can be one less than lTaps.
void clDSPOp::FIRAllocateWindowed(double dCutoff, int32_t lTaps, bool bWindow)
{
    clDSPAlloc Taps;
    const int32_t n = FIRWindowedTaps(Taps, dCutoff, dCutoff < 0.0, lTaps,
                                      bWindow ? clFIRWindow::FlatTop248 : clFIRWindow::FlatTop144,
                                      "FIRAllocateWindowed");
    LoadTrimmed(*this, static_cast<const double *>(Taps.GetPtr()), n);
}

void clDSPOp::FIRAllocateWindowed(float fCutoff, int32_t lTaps, bool bWindow)
{
    clDSPAlloc Taps, TapsFloat;
    const int32_t n = FIRWindowedTaps(Taps, double(fCutoff), fCutoff < 0.0f, lTaps,
                                      bWindow ? clFIRWindow::FlatTop196 : clFIRWindow::FlatTop144,
                                      "FIRAllocateWindowed");
    float *fpTaps = DoubleBlock<float>(TapsFloat, n);
    // Narrowing comes before trimming, so the search for the first and last tap judges the float
    // values that are really loaded.
    Convert(fpTaps, static_cast<const double *>(Taps.GetPtr()), n);
    LoadTrimmed(*this, static_cast<const float *>(fpTaps), n);
}

// Same path as FIRAllocateWindowed, with bWindow choosing between the two Gaussian widths.
void clDSPOp::FIRAllocateGaussian(double dCutoff, int32_t lTaps, bool bWindow)
{
    clDSPAlloc Taps;
    const int32_t n = FIRWindowedTaps(Taps, dCutoff, dCutoff < 0.0, lTaps,
                                      bWindow ? clFIRWindow::Gaussian125 : clFIRWindow::Gaussian175,
                                      "FIRAllocateGaussian");
    LoadTrimmed(*this, static_cast<const double *>(Taps.GetPtr()), n);
}

void clDSPOp::FIRAllocateGaussian(float fCutoff, int32_t lTaps, bool bWindow)
{
    clDSPAlloc Taps, TapsFloat;
    const int32_t n = FIRWindowedTaps(Taps, double(fCutoff), fCutoff < 0.0f, lTaps,
                                      bWindow ? clFIRWindow::Gaussian125 : clFIRWindow::Gaussian175,
                                      "FIRAllocateGaussian");
    float *fpTaps = DoubleBlock<float>(TapsFloat, n);
    Convert(fpTaps, static_cast<const double *>(Taps.GetPtr()), n);
    LoadTrimmed(*this, static_cast<const float *>(fpTaps), n);
}
