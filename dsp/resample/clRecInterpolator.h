// clRecInterpolator, clRecDecimator: integer-factor rate changes as a chain
// of up to 32 stages of 2x or 3x, all of one kind: FFT convolution (kind 0),
// linear-phase FIR (1), elliptic IIR (2) or FIR towards minimum phase (3).
// Split mode factors the ratio into 3s (at the input side) and 2s; pattern
// mode chains 2x stages whose band flags are the Gray code of the pattern's
// binary digits. Samples put into the chain run through every stage in
// transfer blocks as far as each stage can deliver; the output is taken from
// the last stage. Stages are made on their first set-up and kept. Double
// samples; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "core/clAlignedAlloc.h"
#include "dsp/resample/clFFTMultiRate.h"
#include "dsp/resample/clFIRMultiRate.h"
#include "dsp/resample/clIIRMultiRate.h"

// The chain; bDecimator picks the stage classes and the transfer rules.
template <bool bDecimator>
class clRecMultiRate
{
public:
    static constexpr int32_t lMaxStages = 32;

    clRecMultiRate() = default;
    clRecMultiRate(const clRecMultiRate &) = delete;
    clRecMultiRate &operator=(const clRecMultiRate &) = delete;
    virtual ~clRecMultiRate();

    // Sets the chain up (uninitialising first). lLength: the FFT stages'
    // length (its sign kept) or the FIR taps (made odd: 256 gives 255);
    // dpResponse goes to the FFT stages' set-up; dPattern below 2^-52 in
    // magnitude selects split mode, else pattern mode; dParam is the phase of
    // kind 3. Returns false, not initialised, for lFactor < 2, a kind outside
    // 0 .. 3, in split mode a factor that is odd or has a prime other than 2
    // and 3, more than 32 stages, or a stage that refuses its set-up. The
    // stages' errors pass.
    bool Initialize(int32_t lFactor, int32_t lLength, const double *dpResponse, double dPattern, int32_t lKind,
                    double dParam);
    // Feeds lCount samples through the chain; nothing for lCount < 1.
    // std::runtime_error "clRecInterpolator::Put(): !bInitialized" (or
    // clRecDecimator) when not set up; the stages' errors pass.
    void Put(const double *dpSrc, int32_t lCount);
    // lCount samples of the last stage and true, or false with nothing
    // written while it has fewer. std::runtime_error
    // "clRecInterpolator::Get(): !bInitialized" (or clRecDecimator).
    bool Get(double *dpDst, int32_t lCount);
    // Sum over the stages i of length / (i + 2).
    int32_t GetDelay() const;
    // Clears every stage's history and queue; the set-up stays.
    void Reset();
    // Kind 0: the first FFT stage's answer; false otherwise.
    bool IsAccelerated();
    // Releases the stages in use and the transfer buffer; not initialised.
    void Uninitialize();

protected:
    using FFTStage = std::conditional_t<bDecimator, clFFTDecimator, clFFTInterpolator>;
    using FIRStage = std::conditional_t<bDecimator, clFIRDecimator, clFIRInterpolator>;
    using IIRStage = std::conditional_t<bDecimator, clIIRDecimator, clIIRInterpolator>;

    // Sets up stage lStage with factor lStageFactor and band flag bFlag,
    // making it first if it was never made.
    bool SetUpStage(int32_t lStage, int32_t lStageFactor, bool bFlag, int32_t lSignedLength,
                    const double *dpResponse, double dParam);
    // Moves blocks from each stage to the next while it delivers them.
    template <class Stage>
    void Pump(std::unique_ptr<Stage> *Stages, const double *dpSrc, int32_t lCount);
    // Calls fn with the stage array of the chain's kind.
    template <class tFn>
    void WithStages(tFn &&fn);

    bool bInitialized = false;
    int32_t lKind = 0;
    int32_t lFactor = 1;
    int32_t lLength = 0;
    int32_t lStages = 0;
    int32_t lBlock = 0;
    bool StageFlags[lMaxStages] = {};
    clDSPAlloc WorkBuffer;
    // Made on demand: an engine holds two chains per channel, most never set up.
    std::unique_ptr<FFTStage> FFTStages[lMaxStages];
    std::unique_ptr<FIRStage> FIRStages[lMaxStages];
    std::unique_ptr<IIRStage> IIRStages[lMaxStages];
};

class clRecInterpolator : public clRecMultiRate<false>
{
};

class clRecDecimator : public clRecMultiRate<true>
{
};

extern template class clRecMultiRate<false>;
extern template class clRecMultiRate<true>;
