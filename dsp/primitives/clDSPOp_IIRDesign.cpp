// The biquad designs: one second-order section from a frequency and a shape
// parameter, evaluated in the precision of the form, loaded as a cascade of
// one width-6 section.

#include <cmath>
#include <stdexcept>
#include <string>

#include "dsp/primitives/clDSPOp.h"

namespace
{

// Selects the numerator formulas in Design. Peaking replaces a0 and a2 of the shared denominator
// as well, and the two shelves replace all of it.
enum class clShape
{
    Lowpass,
    Highpass,
    Bandpass,
    BandpassQ,
    Allpass,
    Notch,
    Peaking,
    LowShelf,
    HighShelf
};

// How the shape parameter gives alpha.
enum class clWidth
{
    Q,          // quality factor
    Bandwidth,  // octaves
    Slope       // shelf slope
};

// Overloaded on the precision so that the Design template finds the matching library call and the
// float designs never pass through double.
void SinCos(double dX, double *dpSin, double *dpCos)
{
    sincos(dX, dpSin, dpCos);
}

void SinCos(float fX, float *fpSin, float *fpCos)
{
    sincosf(fX, fpSin, fpCos);
}

// ln 2 / 2 in the precision of the design.
template <class T>
constexpr T tHalfLn2 = T(0.34657359027997264);

[[noreturn]] void Refuse(const char *cpMethod, const char *cpWhat)
{
    // cpMethod is the public method's own name, so a caller reads for example
    // "clDSPOp::IIRLowpass(): Q out of range".
    throw std::range_error(std::string("clDSPOp::") + cpMethod + "(): " + cpWhat);
}

// b0, b1, b2, a0, a1, a2 into tpC. Throws std::range_error for parameters
// that give no usable section: f outside (0, 1) (0 and the Nyquist
// frequency included), a shape parameter not above 0, or non-finite
// coefficients (a0 = 0 among them).
template <class T>
void Design(T *tpC, const char *cpMethod, clShape eShape, clWidth eWidth, T tPi, T tF, T tShape,
            T tGain)
{
    // Written as a negated test so that a NaN frequency is refused too. The open interval also
    // keeps the sine positive, which the bandwidth rule below needs as a divisor.
    if (!(tF > T(0) && tF < T(1)))
        Refuse(cpMethod, "frequency out of range");
    // NaN is refused here in the same way. There is no upper limit at this point; a shape so large
    // that it overflows is caught by the finiteness test at the end.
    if (!(tShape > T(0)))
        Refuse(cpMethod, eWidth == clWidth::Q           ? "Q out of range"
                         : eWidth == clWidth::Bandwidth ? "bandwidth out of range"
                                                        : "slope out of range");
    // tGain is a linear amplitude factor, not decibels, and the formulas work with its square
    // root: a gain of 4 gives tA = 2. Designs without a gain pass 1. A negative gain makes tA NaN,
    // which spreads into the peaking and shelf coefficients and is refused at the end.
    const T tA = std::sqrt(tGain);
    // Reduces to tPi * tF, so tF is a fraction of the Nyquist frequency: 0.5 gives a quarter turn
    // per sample, with sine 1 and cosine 0.
    const T tW0 = (T(2) * tPi) * (T(0.5) * tF);
    T tS, tC;
    SinCos(tW0, &tS, &tC);
    T tAlpha;
    switch (eWidth)
    {
        case clWidth::Q: tAlpha = tS / (tShape + tShape); break;
        // The factor tW0 / tS corrects the octave width for the warping of the frequency axis. It
        // grows without bound towards the Nyquist frequency, where sinh can overflow; the infinite
        // alpha then reaches a0 and the design is refused.
        case clWidth::Bandwidth: tAlpha = tS * std::sinh((tW0 / tS) * (tHalfLn2<T> * tShape)); break;
        default:
            // A slope of 1 leaves 2 under the root whatever the gain. Steeper slopes can make it
            // negative: gain 16 gives tA = 4, and slope 2 gives 2 + 4.25 * -0.5 = -0.125, so alpha
            // is NaN and the design is refused at the end.
            tAlpha = (tS * T(0.5)) * std::sqrt(T(2) + (T(1) / tA + tA) * (T(1) / tShape - T(1)));
            break;
    }
    // The common denominator of all but the peaking and shelving designs.
    tpC[3] = T(1) + tAlpha;
    // With alpha above 0 and the cosine between -1 and 1, this denominator has its poles inside
    // the unit circle.
    tpC[4] = T(-2) * tC;
    tpC[5] = T(1) - tAlpha;
    const T tBeta = (std::sqrt(tA) + std::sqrt(tA)) * tAlpha;
    switch (eShape)
    {
        case clShape::Lowpass:
            tpC[0] = T(0.5) * (T(1) - tC);
            tpC[1] = T(1) - tC;
            tpC[2] = T(0.5) * (T(1) - tC);
            break;
        case clShape::Highpass:
            tpC[0] = T(0.5) * (T(1) + tC);
            tpC[1] = T(-1) - tC;
            tpC[2] = T(0.5) * (T(1) + tC);
            break;
        case clShape::Bandpass:
            // Gives a peak gain of 1 at the centre for every bandwidth.
            tpC[0] = tAlpha;
            tpC[1] = T(0);
            tpC[2] = -tAlpha;
            break;
        case clShape::BandpassQ:
            // The product is half the sine whatever Q is, so the peak gain equals Q. At tF = 0.5
            // and Q = 4, alpha is 0.125 and b0 is 0.5; at the centre the numerator is 1 and the
            // denominator 1.125 - 0.875 = 0.25, a gain of 4.
            tpC[0] = tShape * tAlpha;
            tpC[1] = T(0);
            tpC[2] = -(tShape * tAlpha);
            break;
        case clShape::Allpass:
            // The numerator is the denominator in reverse order, which gives magnitude 1 at every
            // frequency and changes only the phase.
            tpC[0] = T(1) - tAlpha;
            tpC[1] = T(-2) * tC;
            tpC[2] = T(1) + tAlpha;
            break;
        case clShape::Notch:
            // Puts the zeros on the unit circle at the centre frequency, so alpha sets only how
            // wide the notch is.
            tpC[0] = T(1);
            tpC[1] = T(-2) * tC;
            tpC[2] = T(1);
            break;
        case clShape::Peaking:
            // At the centre only the alpha terms remain, and their ratio is tA * tA, the requested
            // gain. The shared a1 stays in use. A gain of 0 makes alpha / tA infinite and is
            // refused.
            tpC[0] = T(1) + tA * tAlpha;
            tpC[1] = T(-2) * tC;
            tpC[2] = T(1) - tA * tAlpha;
            tpC[3] = T(1) + tAlpha / tA;
            tpC[5] = T(1) - tAlpha / tA;
            break;
        case clShape::LowShelf:
            // The gain applies at frequency 0 and fades to 1 at Nyquist. With gain 4 and tF = 0.5,
            // tA is 2 and the cosine 0: the numerator coefficients sum to 16 and the denominator's
            // to 4, while with alternating signs both give 8.
            tpC[0] = tA * ((tA + T(1)) - (tA - T(1)) * tC + tBeta);
            tpC[1] = (tA + tA) * ((tA - T(1)) - (tA + T(1)) * tC);
            tpC[2] = tA * ((tA + T(1)) - (tA - T(1)) * tC - tBeta);
            tpC[3] = (tA + T(1)) + (tA - T(1)) * tC + tBeta;
            tpC[4] = ((tA - T(1)) + (tA + T(1)) * tC) * T(-2);
            tpC[5] = (tA + T(1)) + (tA - T(1)) * tC - tBeta;
            break;
        case clShape::HighShelf:
            // The low shelf mirrored in frequency: the cosine changes sign, and so do b1 and a1.
            // The gain now applies at Nyquist.
            tpC[0] = tA * ((tA + T(1)) + (tA - T(1)) * tC + tBeta);
            tpC[1] = (T(-2) * tA) * ((tA - T(1)) + (tA + T(1)) * tC);
            tpC[2] = tA * ((tA + T(1)) + (tA - T(1)) * tC - tBeta);
            tpC[3] = (tA + T(1)) - (tA - T(1)) * tC + tBeta;
            tpC[4] = T(2) * ((tA - T(1)) - (tA + T(1)) * tC);
            tpC[5] = (tA + T(1)) - (tA - T(1)) * tC - tBeta;
            break;
    }
    // The reciprocal catches an a0 of zero, which is itself finite. An infinite a0 has a finite
    // reciprocal, so the loop has to test a0 as well.
    bool bFinite = std::isfinite(T(1) / tpC[3]);
    for (int i = 0; i < 6; i++)
        bFinite = bFinite && std::isfinite(tpC[i]);
    if (!bFinite)
        Refuse(cpMethod, "coefficients not finite");
}

}  // namespace

void clDSPOp::IIRLoadDesign(const double *dpSection, double *dpCoeffs)
{
    // A null dpCoeffs means the caller does not want the coefficients. Otherwise it must have room
    // for six values, which are b0 to a2 as designed, not divided by a0.
    if (dpCoeffs)
        Copy(dpCoeffs, dpSection, 6);
    IIRInitializeCascade(dpSection, 6, 1);
}

void clDSPOp::IIRLoadDesign(const float *fpSection, float *fpCoeffs)
{
    if (fpCoeffs)
        Copy(fpCoeffs, fpSection, 6);
    IIRInitializeCascade(fpSection, 6, 1);
}

// Each design: its name, shape and width rule, in both precisions.
#define IIR_DESIGN(Name, Shape, Width)                                                 \
    void clDSPOp::Name(double dF, double dParam, double *dpCoeffs)                     \
    {                                                                                  \
        double dC[6];                                                                  \
        Design(dC, #Name, clShape::Shape, clWidth::Width, dPi, dF, dParam, 1.0);       \
        IIRLoadDesign(dC, dpCoeffs);                                                   \
    }                                                                                  \
    void clDSPOp::Name(float fF, float fParam, float *fpCoeffs)                        \
    {                                                                                  \
        float fC[6];                                                                   \
        Design(fC, #Name, clShape::Shape, clWidth::Width, fPi, fF, fParam, 1.0f);      \
        IIRLoadDesign(fC, fpCoeffs);                                                   \
    }

// As IIR_DESIGN, with the caller's gain in place of 1. Design fills a local array and throws
// before IIRLoadDesign is reached, so refused parameters leave both the caller's array and the
// loaded cascade as they were.
#define IIR_DESIGN_GAIN(Name, Shape, Width)                                            \
    void clDSPOp::Name(double dF, double dParam, double dGain, double *dpCoeffs)       \
    {                                                                                  \
        double dC[6];                                                                  \
        Design(dC, #Name, clShape::Shape, clWidth::Width, dPi, dF, dParam, dGain);     \
        IIRLoadDesign(dC, dpCoeffs);                                                   \
    }                                                                                  \
    void clDSPOp::Name(float fF, float fParam, float fGain, float *fpCoeffs)           \
    {                                                                                  \
        float fC[6];                                                                   \
        Design(fC, #Name, clShape::Shape, clWidth::Width, fPi, fF, fParam, fGain);     \
        IIRLoadDesign(fC, fpCoeffs);                                                   \
    }

// Paired names such as IIRNotch and IIRNotchQ share one shape and differ only in how alpha is
// found; the bandpass pair also differs in peak gain.
IIR_DESIGN(IIRLowpass, Lowpass, Q)
IIR_DESIGN(IIRHighpass, Highpass, Q)
IIR_DESIGN(IIRBandpass, Bandpass, Bandwidth)
IIR_DESIGN(IIRBandpassQ, BandpassQ, Q)
IIR_DESIGN(IIRAllpass, Allpass, Q)
IIR_DESIGN(IIRNotch, Notch, Bandwidth)
IIR_DESIGN(IIRNotchQ, Notch, Q)
IIR_DESIGN_GAIN(IIRPeaking, Peaking, Bandwidth)
IIR_DESIGN_GAIN(IIRPeakingQ, Peaking, Q)
IIR_DESIGN_GAIN(IIRLowShelf, LowShelf, Slope)
IIR_DESIGN_GAIN(IIRLowShelfQ, LowShelf, Q)
IIR_DESIGN_GAIN(IIRHighShelf, HighShelf, Slope)
IIR_DESIGN_GAIN(IIRHighShelfQ, HighShelf, Q)
