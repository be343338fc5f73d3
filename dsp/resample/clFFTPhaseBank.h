// clFFTPhaseBank: an integer-factor rate change by L with a long FIR h, run
// as block FFT convolutions of its L polyphase components at the low rate.
// Each block of S = M / L low-rate samples (M: the length of h, a multiple of
// L) is zero-padded to 2S points and transformed once; the interpolator
// multiplies that spectrum by each component's and transforms L blocks back,
// interleaving them into M outputs; the decimator transforms the L phase
// streams of M inputs, sums their products with the components' spectra and
// transforms once back into S outputs. Outputs are those of convolving the
// zero-stuffed input with h (interpolation), or of convolving the input with
// h and keeping samples 0, L, 2L, ... (decimation), handed out as each block
// completes. T is double or float; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/rebuffer/clReBuffer.h"

template <class T>
class clFFTPhaseBank
{
public:
    using C = std::conditional_t<std::is_same_v<T, double>, CplxD, CplxF>;

    // The transform's clDSPOp from dspop_new(); its errors pass.
    clFFTPhaseBank();
    clFFTPhaseBank(const clFFTPhaseBank &) = delete;
    clFFTPhaseBank &operator=(const clFFTPhaseBank &) = delete;

    // Whether M taps can be split into L components of a power-of-two length
    // of at least 2.
    static bool CanSplit(int32_t lTaps, int32_t lFactor);
    // Takes the M = lTaps taps (CanSplit must hold) for factor lFactor;
    // bDecimate chooses the direction. Starts an empty stream. Transform and
    // allocation errors pass.
    void Initialize(const T *tpTaps, int32_t lTaps, int32_t lFactor, bool bDecimate);
    // Queues lCount inputs (low rate when interpolating, high rate when
    // decimating) and runs every whole block.
    void Put(const T *tpSrc, int32_t lCount);
    // Moves the lCount oldest outputs to tpDst and returns true when that
    // many are ready; else false, nothing changed.
    bool Get(T *tpDst, int32_t lCount);
    // Empties the stream; the taps stay.
    void Reset();

private:
    // One block of S inputs at tpInputs.
    void InterpolateBlock(const T *tpInputs);
    void DecimateBlock();

    std::unique_ptr<clDSPOp> DSP;
    bool bDecimate = false;
    int32_t lFactor = 0;
    int32_t lStep = 0;  // S: low-rate samples per block
    clDSPAlloc PhaseSpectra;  // L spectra of S + 1 bins
    clDSPAlloc Spectrum;      // S + 1 bins
    clDSPAlloc Product;       // S + 1 bins
    clDSPAlloc Block;         // 2S samples
    clDSPAlloc Tails;         // interpolation: L tails of S; decimation: one
    clDSPAlloc Inputs;        // one block of inputs (S or M), and the L - 1 before it
    clDSPAlloc Outputs;       // one block of outputs (M or S)
    clReBuffer InFifo;
    clReBuffer OutFifo;
    int32_t lQueued = 0;  // inputs in InFifo
};
