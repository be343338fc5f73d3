/*
 * Turns each variant's settings into tap count, cut-off, window and phase, then builds the
 * prototype through the shared base steps. The Initialize overloads refuse unsupported directions
 * first, convert their arguments to a clShape and hand it to a private Design, so calls by ratio
 * and by rates share one path. Design calls SetShape before anything that reads the new shape, and
 * Normalize last, so that it works on the final coefficients. The CanConvert tests stand apart:
 * Initialize does not consult them and can accept a pair they refuse.
 */
#include "dsp/resample/clPolyphaseVariants.h"

#include <stdexcept>

namespace
{

// The up factor when the out rate is an integer multiple of the in rate.
bool IntegerUpRatio(int32_t lInRate, int32_t lOutRate)
{
    // Needs lInRate above 0, which callers test first, as the remainder would otherwise divide by
    // zero. 44100 to 88200 passes and so do equal rates; 44100 to 48000 leaves 3900 and fails.
    return lOutRate >= lInRate && lOutRate % lInRate == 0;
}

struct GaussKind
{
    int32_t lTaps;
    double dSigma;
    double dCutOff;
};

// Indexed by uiKind. The last three rows are equal because kinds 5, 6 and 7 differ only in the
// phase that Design picks.
constexpr GaussKind GaussKinds[] = {
    {127, 0.175, 841.0 / 882.0}, {255, 0.175, 547.0 / 588.0},  {511, 0.125, 547.0 / 588.0},
    {4095, 0.125, 3487.0 / 3528.0}, {4095, 0.125, 547.0 / 588.0}, {255, 0.128, 27.0 / 32.0},
    {255, 0.128, 27.0 / 32.0}, {255, 0.128, 27.0 / 32.0},
};

// T * M made odd by one less.
int64_t OddDown(int64_t llTaps)
{
    return llTaps % 2 == 0 ? llTaps - 1 : llTaps;
}

int64_t OddUp(int64_t llTaps)
{
    return llTaps % 2 == 0 ? llTaps + 1 : llTaps;
}

}  // namespace

// clPolyphaseGauss

void clPolyphaseGauss::Design(const clShape &Shape, uint32_t uiKind)
{
    const GaussKind &Kind = GaussKinds[uiKind < 8 ? uiKind : 1];
    const ePhase Phase = uiKind == 6 ? ePhase::Intermediate : uiKind == 7 ? ePhase::Minimum : ePhase::Linear;
    // Scales by the whole down factor lQ, not by the rate quotient that Halfband and Octa use:
    // with lQ = 160, kind 1 asks for 255 * 160 = 40800 taps and gets 40799. The cast widens before
    // the multiplication, which could overflow 32 bits.
    const int64_t llTaps = Shape.bDecimate ? OddDown(int64_t(Kind.lTaps) * Shape.lQ) : Kind.lTaps;
    SetShape("clPolyphaseGauss::Initialize()", Shape, llTaps, Phase);
    WindowedSinc(CutOff(Kind.dCutOff), eWindow::Gaussian, Kind.dSigma);
    ConvertPhase(Phase);
    Normalize();
}

void clPolyphaseGauss::Initialize(int32_t lRatio, uint32_t uiKind)
{
    if (lRatio == 0)
        throw std::range_error("clPolyphaseGauss::Initialize(): lRatioP == 0");
    Design(RatioShape("clPolyphaseGauss::Initialize()", lRatio), uiKind);
}

void clPolyphaseGauss::Initialize(int32_t lInRate, int32_t lOutRate, uint32_t uiKind)
{
    Design(RateShape(lInRate, lOutRate), uiKind);
}

bool clPolyphaseGauss::CanConvert(int32_t lInRate, int32_t lOutRate, uint32_t uiKind)
{
    if (lInRate <= 0 || lOutRate <= 0)
        return false;
    if (uiKind == 0 && !IntegerUpRatio(lInRate, lOutRate))
        return false;
    return clPolyphaseDesign::CanConvert(lInRate, lOutRate);
}

// clPolyphaseHalfband

void clPolyphaseHalfband::Design(const clShape &Shape, double dAlpha)
{
    // Decimating by 4 gives 1020 taps; the count may stay even here, unlike in Gauss and Octa.
    // CutOff(1.0) is then 0.25, the same as for interpolation by 4, where lP supplies the division
    // instead of dRatio.
    const int64_t llTaps = Shape.bDecimate ? Ceil64(255.0 * Shape.dInvRatio) : 255;
    SetShape("clPolyphaseHalfBand::Initialize()", Shape, llTaps, ePhase::Linear);
    WindowedSinc(CutOff(1.0), eWindow::KaiserSym, dAlpha);
    Normalize();
}

void clPolyphaseHalfband::Initialize(int32_t lRatio, double dAlpha)
{
    if (lRatio == 0)
        throw std::range_error("clPolyphaseHalfBand::Initialize(): lRatioP == 0");
    Design(RatioShape("clPolyphaseHalfBand::Initialize()", lRatio), dAlpha);
}

void clPolyphaseHalfband::Initialize(int32_t lInRate, int32_t lOutRate, double dAlpha)
{
    Design(RateShape(lInRate, lOutRate), dAlpha);
}

// clPolyphaseMQA

void clPolyphaseMQA::Design(const clShape &Shape, bool bMinPhase)
{
    const ePhase Phase = bMinPhase ? ePhase::Minimum : ePhase::Linear;
    SetShape("clPolyphaseMQA::Initialize()", Shape, 47, Phase);
    WindowedSinc(CutOff(380.0 / 441.0), eWindow::Nuttall, 0.0);
    ConvertPhase(Phase);
    Normalize();
}

void clPolyphaseMQA::Initialize(int32_t lRatio, bool bMinPhase)
{
    if (lRatio == 0)
        throw std::range_error("clPolyphaseMQA::Initialize(): lRatioP == 0");
    if (lRatio < 0)
        throw std::range_error("clPolyphaseMQA::Initialize(): lRatioP < 0");
    Design(RatioShape("clPolyphaseMQA::Initialize()", lRatio), bMinPhase);
}

void clPolyphaseMQA::Initialize(int32_t lInRate, int32_t lOutRate, bool bMinPhase)
{
    // Tested before RateShape, so an output rate of 0 with a positive input rate is reported as
    // decimation, not as a bad rate.
    if (lInRate > lOutRate)
        throw std::range_error("clPolyphaseMQA::Initialize(): decimation");
    Design(RateShape(lInRate, lOutRate), bMinPhase);
}

bool clPolyphaseMQA::CanConvert(int32_t lInRate, int32_t lOutRate)
{
    if (lInRate <= 0 || lOutRate <= 0 || lOutRate < lInRate)
        return false;
    // A non-integer ratio below 8 is refused: 44100 to 192000 (about 4.35) fails, while 44100 to
    // 384000 (about 8.71) goes on to the base's test.
    if (lOutRate % lInRate != 0 && double(lOutRate) / double(lInRate) < 8.0)
        return false;
    return clPolyphaseDesign::CanConvert(lInRate, lOutRate);
}

// clPolyphaseLanczos

void clPolyphaseLanczos::Design(const clShape &Shape, uint16_t uiOrder, bool bMinPhase)
{
    const ePhase Phase = bMinPhase ? ePhase::Minimum : ePhase::Linear;
    SetShape("clPolyphaseLanczos::Initialize()", Shape, 2 * int64_t(uiOrder) + 1, Phase);
    // The kernel is stretched so that its range of plus or minus uiOrder spans the whole
    // prototype; no separate cut-off or window is applied. Order 2 at ratio 4 gives 20
    // coefficients, lMid 10 and a step of 0.2, so the positions run from -2.0 to 1.8.
    const int32_t lMid = lLength / 2;
    const double dOrder = uiOrder;
    // A one-point prototype (order 0, one phase) is the kernel's centre.
    const double dStep = lMid > 0 ? dOrder / double(lMid) : 0.0;
    for (int32_t i = 0; i < lLength; i++)
        dpCoeffs[i] = clDSPOp::LanczosKernel(double(i - lMid) * dStep, dOrder);
    ConvertPhase(Phase);
    Normalize();
}

void clPolyphaseLanczos::Initialize(int32_t lRatio, uint16_t uiOrder, bool bMinPhase)
{
    if (lRatio <= 0)
        throw std::range_error("lRatioP <= 0");
    Design(RatioShape("clPolyphaseLanczos::Initialize()", lRatio), uiOrder, bMinPhase);
}

void clPolyphaseLanczos::Initialize(int32_t lInRate, int32_t lOutRate, uint16_t uiOrder, bool bMinPhase)
{
    if (lInRate > lOutRate)
        throw std::range_error("lInRate > lOutRate");
    Design(RateShape(lInRate, lOutRate), uiOrder, bMinPhase);
}

bool clPolyphaseLanczos::CanConvert(int32_t lInRate, int32_t lOutRate)
{
    if (lInRate <= 0 || lOutRate <= 0 || !IntegerUpRatio(lInRate, lOutRate))
        return false;
    return clPolyphaseDesign::CanConvert(lInRate, lOutRate);
}

// clPolyphaseOcta

void clPolyphaseOcta::Design(const clShape &Shape, bool bConversion, int32_t lVariant)
{
    int32_t lBaseTaps;
    double dCutOff;
    eWindow Window;
    // Stays 0 for the window that takes no parameter, so MakeWindow's comparison can still match
    // on a later call.
    double dParam = 0.0;
    if (!bConversion)
    {
        if (lVariant == 1)
        {
            lBaseTaps = 39;
            dCutOff = 0.75;
            Window = eWindow::Gaussian;
            dParam = 0.125;
        }
        else
        {
            lBaseTaps = 15;
            dCutOff = 0.9;
            Window = eWindow::DolphChebyshev;
            dParam = 0x1p-32;
        }
    }
    else if (lVariant == 1)
    {
        lBaseTaps = 19;
        dCutOff = 0.1125;
        Window = eWindow::KaiserSym;
        dParam = 8.75;
    }
    else if (lVariant == 2)
    {
        lBaseTaps = 95;
        dCutOff = Shape.bDecimate ? 0.125 : 0.25;
        Window = eWindow::Gaussian;
        dParam = 0.128;
    }
    else
    {
        lBaseTaps = 19;
        dCutOff = 0.1125;
        Window = eWindow::HFT248D;
    }
    // Rounding up to odd never falls short of the scaled length: conversion variant 1 decimating
    // by 8 needs 19 * 8 = 152 taps and gets 153.
    const int64_t llTaps = OddUp(Shape.bDecimate ? Ceil64(lBaseTaps * Shape.dInvRatio) : lBaseTaps);
    SetShape("clPolyphaseOcta::Initialize()", Shape, llTaps, ePhase::Linear);
    // Divides by lP directly instead of calling CutOff, so when decimating by ratio (lP = 1) the
    // chosen cut-off is used unchanged, whatever M is.
    WindowedSinc(dCutOff / double(lRatioP), Window, dParam);
    Normalize();
}

void clPolyphaseOcta::Initialize(int32_t lRatio, bool bConversion, int32_t lVariant)
{
    if (lRatio == 0)
        throw std::range_error("clPolyphaseOcta::Initialize(): lRatioP == 0");
    if (lRatio < 0 && !bConversion)
        throw std::range_error("clPolyphaseOcta::Initialize(): lRatioP < 0");
    Design(RatioShape("clPolyphaseOcta::Initialize()", lRatio), bConversion, lVariant);
}

void clPolyphaseOcta::Initialize(int32_t lInRate, int32_t lOutRate, bool bConversion, int32_t lVariant)
{
    if (lInRate > lOutRate && !bConversion)
        throw std::range_error("clPolyphaseOcta::Initialize(): decimation");
    Design(RateShape(lInRate, lOutRate), bConversion, lVariant);
}

bool clPolyphaseOcta::CanConvert(int32_t lInRate, int32_t lOutRate, bool bAnyRatio)
{
    if (lInRate <= 0 || lOutRate <= 0)
        return false;
    if (!bAnyRatio && !IntegerUpRatio(lInRate, lOutRate))
        return false;
    return clPolyphaseDesign::CanConvert(lInRate, lOutRate);
}
