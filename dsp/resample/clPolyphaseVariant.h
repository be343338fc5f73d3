// clPolyphaseVariant: what the differently shaped polyphase designs share:
// the ratio set-up (by ratio or by rates), the windowed-sinc prototype with a
// kept window reused for the same function, parameter and length, and the
// phase conversion. Sizes are checked in 64 bits before anything is written,
// so a refused Initialize leaves the previous design (coefficients, shape
// and window) as it was.
#pragma once

#include <cstdint>

#include "core/clAlignedAlloc.h"
#include "dsp/resample/clPolyphaseDesign.h"

class clPolyphaseVariant : public clPolyphaseDesign
{
protected:
    // Direction, factors and both ratios of one rate change.
    struct clShape
    {
        bool bDecimate = false;
        int32_t lP = 1;
        int32_t lQ = 1;
        double dRatio = 1.0;
        double dInvRatio = 1.0;
    };

    enum class eWindow
    {
        None,
        Gaussian,
        KaiserSym,
        Nuttall,
        HFT248D,
        DolphChebyshev
    };

    // Phase conversion after the prototype: none, minimum (mix 0), or
    // intermediate (mix 0.75, four times as many taps).
    enum class ePhase
    {
        Linear,
        Minimum,
        Intermediate
    };

    // lRatio > 0 interpolates by lRatio, lRatio < 0 decimates by -lRatio
    // (inverse ratio 1 / (1 / M) in double); the caller refuses 0. Throws
    // std::range_error "<cpWho>: lRatioP out of range" for INT32_MIN.
    static clShape RatioShape(const char *cpWho, int32_t lRatio);
    // Factors from clDSPOp::SmallestCommonMultiple, whose range errors pass
    // through (a rate below 1, an up factor above 1048576).
    static clShape RateShape(int32_t lInRate, int32_t lOutRate);
    // ceil(dX) for a tap count; INT64_MAX (which SetShape refuses) beyond
    // 2^62 or for NaN.
    static int64_t Ceil64(double dX);

    // Refuses, before changing anything, a tap count below 1 or above
    // INT32_MAX (std::range_error "<cpWho>: lTaps out of range"), and as
    // CheckLength a length of P * llTaps doubles beyond a 32-bit byte count
    // or a phase conversion too large. Then writes the shape, lTaps and
    // lLength and allocates the coefficients (an allocation failure leaves
    // an empty design).
    void SetShape(const char *cpWho, const clShape &Shape, int64_t llTaps, ePhase Phase);
    // The sinc scale of cut-off dF: dF / L, times the rate ratio when
    // decimating, so the pass band ends at dF times the lower Nyquist
    // frequency.
    double CutOff(double dF) const { return bDecimate ? dF / double(lRatioP) * dRatio : dF / double(lRatioP); }
    // Fills the coefficients with sinc((j - N/2) * dCutOff), 1 at the centre,
    // and multiplies them by the window (dParam: sigma, alpha or level).
    void WindowedSinc(double dCutOff, eWindow Window, double dParam);
    // The phase conversion of Phase (none for Linear); does not normalise.
    void ConvertPhase(ePhase Phase);

    // The kept window and its length; null and 0 before the first one.
    uint32_t ulWindowLen = 0;
    double *dpWindow = nullptr;

private:
    void MakeWindow(eWindow Window, double dParam);

    eWindow WindowKind = eWindow::None;
    double dWindowParam = 0.0;
    // Apart from the base's window block, which the base's own Initialize
    // rewrites.
    clDSPAlloc VariantWindow;
};
