/*
 * Supplies the steps from which the derived designs are built: a clShape from RatioShape or
 * RateShape, then SetShape, WindowedSinc, ConvertPhase and finally the base's Normalize. SetShape
 * has to come first, because CutOff, WindowedSinc and MakeWindow read the members it writes. The
 * window survives from one design to the next and is rebuilt when its kind, parameter or length
 * changes.
 */
#include "dsp/resample/clPolyphaseVariant.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace
{

[[noreturn]] void Refuse(const char *cpWho, const char *cpWhat)
{
    throw std::range_error(std::string(cpWho) + ": " + cpWhat);
}

}  // namespace

// Zero would reach the decimating branch and be divided by, which is why callers test for it
// first. A ratio of -4 gives lP 1, lQ 4 and dRatio 0.25.
clPolyphaseVariant::clShape clPolyphaseVariant::RatioShape(const char *cpWho, int32_t lRatio)
{
    clShape Shape;
    if (lRatio > 0)
    {
        Shape.lP = lRatio;
        Shape.dRatio = double(lRatio);
        Shape.dInvRatio = 1.0 / double(lRatio);
        return Shape;
    }
    // M = 2^31 does not fit the down factor.
    if (lRatio == INT32_MIN)
        Refuse(cpWho, "lRatioP out of range");
    const double dM = double(-lRatio);
    Shape.bDecimate = true;
    Shape.lQ = -lRatio;
    Shape.dRatio = 1.0 / dM;
    Shape.dInvRatio = 1.0 / (1.0 / dM);
    return Shape;
}

clPolyphaseVariant::clShape clPolyphaseVariant::RateShape(int32_t lInRate, int32_t lOutRate)
{
    clShape Shape;
    // Runs first so that its range errors stop a zero rate before the divisions below.
    clDSPOp::SmallestCommonMultiple(lInRate, lOutRate, &Shape.lP, &Shape.lQ);
    Shape.bDecimate = lOutRate < lInRate;
    Shape.dRatio = double(lOutRate) / double(lInRate);
    Shape.dInvRatio = double(lInRate) / double(lOutRate);
    return Shape;
}

int64_t clPolyphaseVariant::Ceil64(double dX)
{
    const double dCeil = std::ceil(dX);
    // The negated comparison is also true for NaN, so neither NaN nor a huge value reaches the
    // integer conversion, where the result would be undefined.
    if (!(dCeil <= 0x1p62))
        return INT64_MAX;
    return int64_t(dCeil);
}

void clPolyphaseVariant::SetShape(const char *cpWho, const clShape &Shape, int64_t llTaps, ePhase Phase)
{
    if (llTaps < 1 || llTaps > INT32_MAX)
        Refuse(cpWho, "lTaps out of range");
    // The intermediate phase's four-fold length fits whenever the transform
    // does.
    CheckLength(Shape.lP, llTaps, Phase != ePhase::Linear);
    // Both factors are below 2^31, so the 64-bit product cannot overflow.
    const int64_t llLength = int64_t(Shape.lP) * llTaps;

    // An allocation failure leaves an empty design of the new shape.
    dpCoeffs = nullptr;
    lTaps = 0;
    lLength = 0;
    bDecimate = Shape.bDecimate;
    lRatioP = Shape.lP;
    lRatioQ = Shape.lQ;
    lPhases = Shape.lP;
    dRatio = Shape.dRatio;
    dInvRatio = Shape.dInvRatio;
    lRemainder = 0;
    dpCoeffs = static_cast<double *>(CoeffBuffer.SetSize(int32_t(llLength * int64_t(sizeof(double)))));
    lTaps = int32_t(llTaps);
    lLength = int32_t(llLength);
}

void clPolyphaseVariant::MakeWindow(eWindow Window, double dParam)
{
    if (dpWindow != nullptr && ulWindowLen == uint32_t(lLength) && WindowKind == Window && dWindowParam == dParam)
        return;
    // The old window is forgotten before its block is resized and the new one recorded last, so a
    // throw in between cannot leave a key that matches unfinished data.
    dpWindow = nullptr;
    ulWindowLen = 0;
    WindowKind = eWindow::None;
    double *dpNew = static_cast<double *>(VariantWindow.SetSize(int32_t(int64_t(lLength) * int64_t(sizeof(double)))));
    switch (Window)
    {
        case eWindow::Gaussian:
            DSP->WinGaussian(dpNew, dParam, lLength);
            break;
        case eWindow::KaiserSym:
            DSP->WinKaiserSym(dpNew, dParam, lLength);
            break;
        case eWindow::Nuttall:
            DSP->WinNuttall(dpNew, lLength);
            break;
        case eWindow::HFT248D:
            DSP->WinHFT248D(dpNew, lLength, true);
            break;
        case eWindow::DolphChebyshev:
            DSP->WinDolphChebyshev(dpNew, dParam, lLength);
            break;
        case eWindow::None:
            return;
    }
    dpWindow = dpNew;
    ulWindowLen = uint32_t(lLength);
    WindowKind = Window;
    dWindowParam = dParam;
}

void clPolyphaseVariant::WindowedSinc(double dCutOff, eWindow Window, double dParam)
{
    // An even length has no middle sample: with 20 coefficients the offsets j - lMid run from -10
    // to 9.
    const int32_t lMid = lLength / 2;
    for (int32_t j = 0; j < lLength; j++)
        dpCoeffs[j] = clDSPOp::Sinc(dCutOff * double(j - lMid));
    dpCoeffs[lMid] = 1.0;
    MakeWindow(Window, dParam);
    if (dpWindow != nullptr)
        DSP->Mul(dpCoeffs, dpWindow, lLength);
}

void clPolyphaseVariant::ConvertPhase(ePhase Phase)
{
    if (Phase == ePhase::Minimum)
        MinimumPhase(0.0);
    else if (Phase == ePhase::Intermediate)
        MinimumPhase(0.75);
}
