/*
 * Builds the coefficients of a rational resampling filter. Both Initialize forms derive the tap
 * count, phase count and sinc scale, then hand over to Design, which windows a sinc, optionally
 * makes it minimum phase and normalises it. Lengths are worked out in 64 bits and checked before
 * they are stored, because buffer sizes are 32-bit byte counts. The getters read whatever the last
 * Initialize left, with no locking. The two window kinds share one buffer, kept for a following
 * design of the same kind and length.
 */
#include "dsp/resample/clPolyphaseDesign.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "dsp/fft/clTransformST.h"

namespace
{

constexpr double dCutOff = 0.953514739229025;
constexpr double dCutOffShort = 0.9302721088435374;
constexpr int32_t lInterpTaps = 117;
constexpr int32_t lInterpTapsShort = 71;
constexpr double dDecimTaps = 191.0;
constexpr double dDecimTapsShort = 127.0;
constexpr double dKaiserAlpha = 7.0;
constexpr double dChebyshevLevel = 0x1p-32;
constexpr long double ldMagnitudeFloor = 0x1p-63L;
constexpr double dMixEpsilon = 0x1p-52;
// Transform sizes whose element-wise loops are worth a thread team.
constexpr int32_t lParallelSize = 1 << 17;

// ceil(dTaps * dInvRatio) made odd, refused when it does not fit 32 bits.
int64_t DecimationTaps(double dTaps, double dInvRatio)
{
    // With 191 taps and 48000 to 44100 Hz the product is about 207.9, the ceiling 208 and the
    // result 209.
    const double dCeil = std::ceil(dTaps * dInvRatio);
    // The limit is one below INT32_MAX so that the increment to an odd count still fits. The
    // negated comparison also refuses NaN, which must not reach the integer cast.
    if (!(dCeil <= double(INT32_MAX - 1)))
        throw std::range_error("clPolyphaseDesign::Initialize(): lTaps > INT32_MAX");
    int64_t llTaps = int64_t(dCeil);
    if (llTaps % 2 == 0)
        llTaps++;
    return llTaps;
}

// The minimum-phase transform size for llLength coefficients: 32 times the
// smallest power of two above llLength.
int64_t MinimumPhaseSize(int64_t llLength)
{
    // One doubling per significant bit of the length: 117 has seven bits and gives 32 * 128 =
    // 4096, while 128 has eight and gives 8192. The ample zero padding keeps the time aliasing of
    // the cepstrum small.
    int64_t llN = 32;
    for (int64_t llBits = llLength; llBits > 0; llBits >>= 1)
        llN *= 2;
    return llN;
}

// The extended transform holds N values in a 32-bit byte count.
bool MinimumPhaseFits(int64_t llLength)
{
    // With a 16-byte long double the largest size that passes is 2^26 values, which allows at most
    // 2^21 - 1 coefficients.
    return MinimumPhaseSize(llLength) * int64_t(sizeof(long double)) <= INT32_MAX;
}

// The transform stores N / 2 + 1 bins in N values. Bins 0 and N / 2 of a real signal have no
// imaginary part, so slot 1 carries the real part of bin N / 2.
void Unpack(CplxLD *spX, const long double *ldpT, int32_t lN)
{
    const int32_t lHalf = lN / 2;
    spX[0] = {ldpT[0], 0.0L};
    spX[lHalf] = {ldpT[1], 0.0L};
    for (int32_t k = 1; k < lHalf; k++)
        spX[k] = {ldpT[2 * k], ldpT[2 * k + 1]};
}

// The reverse of Unpack. The imaginary parts of bins 0 and N / 2 have no slot and are dropped,
// even when phase mixing has given bin N / 2 one.
void Pack(long double *ldpT, const CplxLD *spX, int32_t lN)
{
    const int32_t lHalf = lN / 2;
    ldpT[0] = spX[0].R;
    ldpT[1] = spX[lHalf].R;
    for (int32_t k = 1; k < lHalf; k++)
    {
        ldpT[2 * k] = spX[k].R;
        ldpT[2 * k + 1] = spX[k].I;
    }
}

void Scale(long double *ldpT, long double ldScale, int32_t lN)
{
#pragma omp parallel for schedule(static) if (lN >= lParallelSize)
    for (int32_t j = 0; j < lN; j++)
        ldpT[j] *= ldScale;
}

}  // namespace

clPolyphaseDesign::clPolyphaseDesign() : DSP(dspop_new())
{
}

clPolyphaseDesign::~clPolyphaseDesign()
{
    WindowBuffer.Free();
    CoeffBuffer.Free();
}

void clPolyphaseDesign::CheckLength(int64_t llPhases, int64_t llTaps, bool bMinPhase)
{
    const int64_t llLength = llPhases * llTaps;
    // The limit works out at 268435455 coefficients of eight bytes.
    if (llLength * int64_t(sizeof(double)) > INT32_MAX)
        throw std::range_error("clPolyphaseDesign::Initialize(): lPhases * lTaps * sizeof(double) > INT32_MAX");
    if (bMinPhase && !MinimumPhaseFits(llLength))
        throw std::range_error("clPolyphaseDesign::MinimumPhase(): lLength too large");
}

void clPolyphaseDesign::SetLength(int64_t llPhases, int64_t llTaps)
{
    CheckLength(llPhases, llTaps, false);
    const int64_t llLength = llPhases * llTaps;
    lTaps = int32_t(llTaps);
    lLength = int32_t(llLength);
    // Cleared first so that a throwing SetSize leaves a null pointer, not one into the former
    // block.
    dpCoeffs = nullptr;
    dpCoeffs = static_cast<double *>(CoeffBuffer.SetSize(int32_t(llLength * int64_t(sizeof(double)))));
}

void clPolyphaseDesign::Initialize(int32_t lInRate, int32_t lOutRate, bool bShort, bool bMinPhase)
{
    if (lInRate == 0 || lOutRate == 0)
        throw std::range_error("lInRate == 0 || lOutRate == 0");
    // Every check comes before the first field changes.
    const double dNewRatio = double(lOutRate) / double(lInRate);
    const double dNewInvRatio = double(lInRate) / double(lOutRate);
    const bool bNewDecimate = lOutRate < lInRate;
    int32_t lP = 1;
    int32_t lQ = 1;
    clDSPOp::SmallestCommonMultiple(lInRate, lOutRate, &lP, &lQ);
    const double dC0 = bShort ? dCutOffShort : dCutOff;
    int64_t llTaps;
    double dScale;
    if (bNewDecimate)
    {
        llTaps = DecimationTaps(bShort ? dDecimTapsShort : dDecimTaps, dNewInvRatio);
        // As the ratio is P / Q, this equals dC0 / Q: for 48000 to 44100 Hz (147 / 160) the scale
        // is dC0 / 160. The cut-off thus follows the lower of the two rates, as it does with dC0 /
        // P when interpolating.
        dScale = dC0 / double(lP) * dNewRatio;
    }
    else
    {
        llTaps = bShort ? lInterpTapsShort : lInterpTaps;
        dScale = dC0 / double(lP);
    }
    CheckLength(lP, llTaps, bMinPhase);
    dRatio = dNewRatio;
    dInvRatio = dNewInvRatio;
    bDecimate = bNewDecimate;
    // Design only asks whether this is zero: 44100 to 48000 Hz leaves 3900 and selects the Kaiser
    // window, 48000 to 96000 Hz leaves 0 and selects Dolph-Chebyshev.
    lRemainder = int32_t(bDecimate ? int64_t(lInRate) % int64_t(lOutRate) : int64_t(lOutRate) % int64_t(lInRate));
    SetLength(lP, llTaps);
    lRatioP = lP;
    lRatioQ = lQ;
    lPhases = lP;
    Design(dScale, bMinPhase);
}

void clPolyphaseDesign::Initialize(int32_t lRatio, bool bShort, bool bMinPhase)
{
    if (lRatio == 0)
        throw std::range_error("lRatioP == 0");
    // Widened before negating, since -INT32_MIN does not fit 32 bits.
    const int64_t llR = lRatio < 0 ? -int64_t(lRatio) : int64_t(lRatio);
    const double dC0 = bShort ? dCutOffShort : dCutOff;
    const double dR = double(llR);
    double dScale;
    if (lRatio > 0)
    {
        CheckLength(llR, bShort ? lInterpTapsShort : lInterpTaps, bMinPhase);
        SetLength(llR, bShort ? lInterpTapsShort : lInterpTaps);
        bDecimate = false;
        dRatio = dR;
        dInvRatio = 1.0 / dR;
        lRatioP = int32_t(llR);
        lRatioQ = 1;
        lPhases = int32_t(llR);
        dScale = dC0 / dR;
    }
    else
    {
        // Q = 2^31 (a ratio of INT32_MIN) does not fit either.
        if (llR > INT32_MAX)
            throw std::range_error("clPolyphaseDesign::Initialize(): lRatioQ > INT32_MAX");
        // The double reciprocal is not always exactly dR, and the ceiling in DecimationTaps can
        // turn a last-bit excess into a longer filter, so simplifying it may change the design.
        const double dInv = 1.0 / (1.0 / dR);
        const int64_t llTaps = DecimationTaps(bShort ? dDecimTapsShort : dDecimTaps, dInv);
        CheckLength(1, llTaps, bMinPhase);
        SetLength(1, llTaps);
        bDecimate = true;
        dRatio = 1.0 / dR;
        dInvRatio = dInv;
        lRatioP = 1;
        lRatioQ = int32_t(llR);
        lPhases = 1;
        dScale = dC0 * (1.0 / dR);
    }
    lRemainder = 0;
    Design(dScale, bMinPhase);
}

void clPolyphaseDesign::Design(double dScale, bool bMinPhase)
{
    double *dpH = dpCoeffs;
    const int32_t lMid = lLength / 2;
    for (int32_t j = 0; j < lLength; j++)
        dpH[j] = clDSPOp::Sinc(dScale * double(j - lMid));
    // The peak is set to the sinc's limit at zero directly, whatever the loop stored there.
    dpH[lMid] = 1.0;

    const bool bKaiser = lRemainder != 0 || bDecimate;
    double *dpWindow = bKaiser ? dpKaiserWindow : dpChebyshevWindow;
    // Kind and length identify a window fully, as its shape parameter is a constant per kind. At
    // most one of the two pointers is set, because filling the buffer for one kind overwrites the
    // other.
    if (dpWindow == nullptr || lWindowLen != lLength)
    {
        dpKaiserWindow = nullptr;
        dpChebyshevWindow = nullptr;
        lWindowLen = 0;
        dpWindow = static_cast<double *>(WindowBuffer.SetSize(int32_t(int64_t(lLength) * int64_t(sizeof(double)))));
        if (bKaiser)
            DSP->WinKaiserSym(dpWindow, dKaiserAlpha, lLength);
        else
            DSP->WinDolphChebyshev(dpWindow, dChebyshevLevel, lLength);
        lWindowLen = lLength;
        (bKaiser ? dpKaiserWindow : dpChebyshevWindow) = dpWindow;
    }
    DSP->Mul(dpH, dpWindow, lLength);

    if (bMinPhase)
        MinimumPhase(0.0);
    // Comes last because windowing and the minimum-phase step both change the sum of the middle
    // phase.
    Normalize();
}

void clPolyphaseDesign::Normalize()
{
    if (lPhases <= 0 || lTaps <= 0)
        return;
    const double *dpPhase = dpCoeffs + lPhases / 2;
    double dSum[4] = {0.0, 0.0, 0.0, 0.0};
    int32_t k = 0;
    // Four partial sums take the taps in turn and the tail goes to the first: 117 taps make 29
    // rounds and one leftover. Another summation order may round differently and alter the last
    // bits of every coefficient.
    for (; k + 4 <= lTaps; k += 4)
    {
        for (int32_t i = 0; i < 4; i++)
            dSum[i] += dpPhase[int64_t(k + i) * lPhases];
    }
    for (; k < lTaps; k++)
        dSum[0] += dpPhase[int64_t(k) * lPhases];
    const double dTotal = (dSum[0] + dSum[1]) + (dSum[2] + dSum[3]);
    if (!std::isfinite(dTotal))
        throw std::range_error("clPolyphaseDesign::Normalize(): middle phase sum is not finite");
    const double dScale = 1.0 / dTotal;
    // Catches a zero sum and also one so tiny that its inverse overflows. Both checks precede the
    // multiplication, so a refusal leaves the coefficients as they were.
    if (std::isinf(dScale))
        throw std::range_error("clPolyphaseDesign::Normalize(): middle phase sums to 0");
    DSP->Mul(dpCoeffs, dScale, lLength);
}

void clPolyphaseDesign::MinimumPhase(double dMix)
{
    const bool bMix = std::fabs(dMix) > dMixEpsilon;
    const int64_t llN = MinimumPhaseSize(lLength);
    // The intermediate phase needs four times the coefficients.
    if (!MinimumPhaseFits(lLength) ||
        (bMix && int64_t(lLength) * 4 * int64_t(sizeof(double)) > INT32_MAX))
        throw std::range_error("clPolyphaseDesign::MinimumPhase(): lLength too large");
    const int32_t lN = int32_t(llN);
    const int32_t lHalf = lN / 2;

    clTransformST<long double> Transform(lN);
    std::vector<CplxLD> X(size_t(lHalf) + 1, CplxLD {0.0L, 0.0L});
    CplxLD *spX = X.data();
    long double *ldpT = Transform.ldpWork;
    // A forward and inverse pair multiplies the data by N / 2, so each inverse is followed by this
    // factor.
    const long double ldScale = 2.0L / static_cast<long double>(lN);
    auto Forward = [&] { Transform.RealTransform(lN, 1, ldpT, Transform.lpIndex, Transform.ldpTable); };
    auto Inverse = [&] { Transform.RealTransform(lN, -1, ldpT, Transform.lpIndex, Transform.ldpTable); };

    for (int32_t j = 0; j < lN; j++)
        ldpT[j] = j < lLength ? static_cast<long double>(dpCoeffs[j]) : 0.0L;
    Forward();
    Unpack(spX, ldpT, lN);

    // Log-magnitude; a bin at or below the floor (or NaN) takes the floor's
    // logarithm, so a stop-band null stays a null.
    const long double ldLogFloor = logl(ldMagnitudeFloor);
#pragma omp parallel for schedule(static) if (lN >= lParallelSize)
    for (int32_t k = 0; k <= lHalf; k++)
    {
        const long double ldMag = clDSPOp::AbsLD(&spX[k]);
        // Dropping the phase here is what makes the inverse transform yield the real cepstrum.
        spX[k] = {ldMag > ldMagnitudeFloor ? logl(ldMag) : ldLogFloor, 0.0L};
    }
    Pack(ldpT, spX, lN);
    Inverse();
    Scale(ldpT, ldScale, lN);

    // Fold the real cepstrum onto its causal half.
#pragma omp parallel for schedule(static) if (lN >= lParallelSize)
    for (int32_t n = 1; n < lHalf; n++)
    {
        // Entries 0 and N / 2 stay as they are, being their own mirror images. Doubling the rest
        // of the lower half and clearing the upper keeps the log-magnitude, while the next forward
        // transform delivers the minimum phase as the imaginary part.
        ldpT[n] *= 2.0L;
        ldpT[lHalf + n] = 0.0L;
    }
    Forward();
    Unpack(spX, ldpT, lN);

    if (bMix)
    {
        const long double ldMix = dMix;
        // A slope of pi / 2 per bin is a delay of N / 4 samples, so the linear-phase share moves
        // the response by dMix * N / 4.
        const long double ldSlope = ldMix * (3.14159265358979323846264338327950288L / 2.0L);
#pragma omp parallel for schedule(static) if (lN >= lParallelSize)
        for (int32_t k = 0; k <= lHalf; k++)
            spX[k].I = ldSlope * static_cast<long double>(k) + (1.0L - ldMix) * spX[k].I;
    }
#pragma omp parallel for schedule(static) if (lN >= lParallelSize)
    for (int32_t k = 0; k <= lHalf; k++)
        clDSPOp::ExpLD(&spX[k], &spX[k]);
    Pack(ldpT, spX, lN);
    Inverse();
    Scale(ldpT, ldScale, lN);

    if (!bMix)
    {
        for (int32_t j = 0; j < lLength; j++)
            dpCoeffs[j] = static_cast<double>(ldpT[j]);
        return;
    }
    // The old coefficients may go now: the result is in the transform's work array, and the size
    // was checked at the top.
    SetLength(lPhases, int64_t(lTaps) * 4);
    const long double ldShift = static_cast<long double>(dMix) / 2.0L * static_cast<long double>(lHalf) -
                                static_cast<long double>(dMix) * static_cast<long double>(lLength / 2);
    // Centres the longer filter on the delayed peak. With dMix = 1 and 117 coefficients in one
    // phase, N is 4096, the new length 468 and the shift 1024 - 234 = 790, so j = 234 reads index
    // 1024.
    const int64_t llShift = llroundl(ldShift);
    for (int32_t j = 0; j < lLength; j++)
    {
        // The response is circular, and the remainder of a negative index is negative in C++,
        // hence the correction by N.
        int64_t llIndex = (llShift + j) % llN;
        if (llIndex < 0)
            llIndex += llN;
        dpCoeffs[j] = static_cast<double>(ldpT[llIndex]);
    }
}

int32_t clPolyphaseDesign::GetDelay() const
{
    if (lPhases <= 0)
        return 0;
    // For a linear-phase 44100 to 48000 Hz design of 160 * 117 = 18720 coefficients the peak is at
    // 9360, giving 58 after rounding down.
    return DSP->AbsMaxIndex(dpCoeffs, lLength) / lPhases;
}

int32_t clPolyphaseDesign::GetTaps() const
{
    return lTaps;
}

int32_t clPolyphaseDesign::GetPhases() const
{
    return lPhases;
}

int32_t clPolyphaseDesign::GetLength() const
{
    return lLength;
}

void clPolyphaseDesign::GetRatio(int32_t *lpRatioP, int32_t *lpRatioQ) const
{
    *lpRatioP = lRatioP;
    *lpRatioQ = lRatioQ;
}

void clPolyphaseDesign::GetPhase(double *dpDst, int32_t lPhase) const
{
    const double *dpSrc = dpCoeffs + lPhase;
    for (int32_t k = 0; k < lTaps; k++)
        dpDst[k] = dpSrc[int64_t(k) * lPhases];
}

double *clPolyphaseDesign::GetCoefficients() const
{
    return dpCoeffs;
}

bool clPolyphaseDesign::IsDecimator() const
{
    return bDecimate;
}

bool clPolyphaseDesign::CanConvert(int32_t lInRate, int32_t lOutRate)
{
    if (lInRate <= 0 || lOutRate <= 0)
        return false;
    try
    {
        // Only the rate pair is tried, not the filter's size, so Initialize can still refuse a
        // pair accepted here.
        int32_t lP;
        int32_t lQ;
        clDSPOp::SmallestCommonMultiple(lInRate, lOutRate, &lP, &lQ);
        return true;
    }
    catch (const std::range_error &)
    {
        return false;
    }
}
