// clPolyphaseDesign: the prototype low-pass FIR of a rational rate change
// P/Q, a windowed sinc (Kaiser for decimation and non-integer ratios,
// Dolph-Chebyshev for integer interpolation), optionally made minimum phase,
// held as lPhases = P interleaved polyphase components: tap k of phase p is
// h[k * lPhases + p]. The middle phase lPhases / 2 sums to 1.
//
// Shared designs come from GetShared / GetSharedByRatio: built once per
// parameter set for the whole process under the DSP library mutex, owned by
// the cache and read-only afterwards. A design has no lock of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"

class clPolyphaseDesign
{
public:
    // Empty design (ratio 1/1, no coefficients) with its own clDSPOp from
    // dspop_new(), whose exceptions pass through.
    clPolyphaseDesign();
    clPolyphaseDesign(const clPolyphaseDesign &) = delete;
    clPolyphaseDesign &operator=(const clPolyphaseDesign &) = delete;
    virtual ~clPolyphaseDesign();

    // Design for an integer ratio: lRatioP > 0 interpolates by lRatioP,
    // lRatioP < 0 decimates by -lRatioP. Throws std::range_error "lRatioP ==
    // 0", std::range_error "clPolyphaseDesign::Initialize(): ..." when the
    // ratio gives a filter too long to hold, and the MinimumPhase size error;
    // a refused design changes nothing.
    virtual void Initialize(int32_t lRatioP, bool bShort, bool bMinPhase);
    // Design for two rates in Hz. Throws std::range_error "lInRate == 0 ||
    // lOutRate == 0" (nothing changed), the range errors of
    // clDSPOp::SmallestCommonMultiple (negative rate, up factor above
    // 1048576), std::range_error "clPolyphaseDesign::Initialize(): ..." when
    // the rates give a filter too long to hold, and the MinimumPhase size
    // error; a refused design changes nothing.
    virtual void Initialize(int32_t lInRate, int32_t lOutRate, bool bShort, bool bMinPhase);
    // Index of the largest coefficient divided by lPhases: the peak's delay
    // in input samples (0 for an empty design).
    virtual int32_t GetDelay() const;
    virtual int32_t GetTaps() const;
    virtual int32_t GetPhases() const;
    // lPhases * lTaps.
    virtual int32_t GetLength() const;
    // Up factor P and down factor Q.
    virtual void GetRatio(int32_t *lpRatioP, int32_t *lpRatioQ) const;
    // Copies the lTaps taps of phase lPhase (0 <= lPhase < lPhases, not
    // checked) in time order: dpDst[k] = h[lPhase + k * lPhases].
    virtual void GetPhase(double *dpDst, int32_t lPhase) const;
    // The lLength coefficients, valid until the next Initialize.
    virtual double *GetCoefficients() const;
    // True when the output rate is below the input rate.
    virtual bool IsDecimator() const;

    // Replaces h by its minimum-phase version (dMix = 0) through the real
    // cepstrum in extended precision, or by an intermediate phase (0 < dMix
    // <= 1) four times as long. Does not normalise. Throws std::range_error
    // "clPolyphaseDesign::MinimumPhase(): lLength too large" when the
    // transform would not fit, before allocating; allocation errors pass
    // through with the scratch released.
    void MinimumPhase(double dMix);
    // Scales every coefficient so that the middle phase sums to 1. Throws
    // std::range_error, coefficients untouched: "clPolyphaseDesign::
    // Normalize(): middle phase sum is not finite" for a NaN or infinite sum,
    // "clPolyphaseDesign::Normalize(): middle phase sums to 0" when the sum
    // has no finite inverse.
    void Normalize();

    // True when both rates are positive and their up factor is at most
    // 1048576; never throws.
    static bool CanConvert(int32_t lInRate, int32_t lOutRate);

    // The process-wide design of Initialize by rates / by ratio for these
    // arguments, built on the first request and never null. Starts the DSP
    // library when needed (std::runtime_error
    // "clPolyphaseDesign::GetShared(): dsp_init()" when that fails). A
    // failing build throws the design's exception, caches nothing and
    // leaves the lock free.
    static clPolyphaseDesign *GetShared(int32_t lInRate, int32_t lOutRate, bool bShort, bool bMinPhase);
    static clPolyphaseDesign *GetSharedByRatio(int32_t lRatioP, bool bShort, bool bMinPhase);

protected:
    double *dpKaiserWindow = nullptr;
    double *dpChebyshevWindow = nullptr;
    bool bDecimate = false;
    int32_t lWindowLen = 0;
    int32_t lLength = 0;
    int32_t lTaps = 0;
    int32_t lRatioP = 1;
    int32_t lRatioQ = 1;
    int32_t lRemainder = 0;
    int32_t lPhases = 0;
    double dRatio = 1.0;
    double dInvRatio = 1.0;
    double *dpCoeffs = nullptr;
    std::unique_ptr<clDSPOp> DSP;
    clDSPAlloc CoeffBuffer;
    clDSPAlloc WindowBuffer;
    // Refuses (std::range_error) a length of llPhases * llTaps doubles that
    // does not fit a block, or with bMinPhase the minimum-phase transform.
    static void CheckLength(int64_t llPhases, int64_t llTaps, bool bMinPhase);

private:
    // Steps shared by both Initialize forms once the parameters are set:
    // sinc with scale dScale, window, optional minimum phase, Normalize.
    void Design(double dScale, bool bMinPhase);
    // Sets lTaps, lLength and the coefficient buffer after CheckLength.
    void SetLength(int64_t llPhases, int64_t llTaps);
};
