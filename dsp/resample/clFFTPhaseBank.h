// clFFTPhaseBank: an integer-factor rate change by L with a long FIR h, run
// as block FFT convolutions of its L polyphase components at the low rate.
// Each block of S = M / L low-rate samples (M: the length of h, a multiple of
// L) is transformed in a window of 2S points with the block before it
// (overlap-save); the interpolator multiplies that spectrum by each
// component's and transforms L blocks back, interleaving them into M outputs;
// the decimator transforms the L phase streams of M inputs, sums their
// products with the components' spectra and transforms once back into S
// outputs. The windows take each new block in the half the block before last
// held, so nothing moves: a window that holds its halves swapped is the
// window turned by S, and so is its result. An even L takes its components
// in pairs, two real streams as the real and imaginary parts of one complex
// transform; the decimator then sums the pairs' products in the form whose
// complex inverse of S points is the real inverse of 2S. Outputs are those
// of convolving the zero-stuffed input with h (interpolation), or of
// convolving the input with h and keeping samples 0, L, 2L, ...
// (decimation), times the set-up's gain, handed out as each block completes.
// T is double or float; one thread at a time.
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
    // Takes the M = lTaps taps (CanSplit must hold) for factor lFactor, the
    // outputs scaled by tGain; bDecimate chooses the direction. Starts an
    // empty stream. Transform and allocation errors pass.
    void Initialize(const T *tpTaps, int32_t lTaps, int32_t lFactor, bool bDecimate, T tGain = T(1));
    // Queues lCount inputs (low rate when interpolating, high rate when
    // decimating). The decimator runs every whole block at once, reading it
    // from the source where it lies there whole; the interpolator runs its
    // blocks as their outputs are taken.
    void Put(const T *tpSrc, int32_t lCount);
    // Moves the lCount oldest outputs of the whole blocks in to tpDst and
    // returns true when there are that many; else false, nothing changed.
    // The interpolator writes whole blocks straight to tpDst.
    bool Get(T *tpDst, int32_t lCount);
    // Empties the stream; the taps stay.
    void Reset();

private:
    // The next S queued inputs into M outputs at tpOut.
    void InterpolateBlock(T *tpOut);
    // The M inputs at tpInputs (Lead holds the L - 1 before them) into S
    // outputs queued in OutFifo.
    void DecimateBlock(const T *tpInputs);
    // The decimator's pair rows and turns from PhaseSpectra, and HalfComplex.
    void MakePairRows();

    std::unique_ptr<clDSPOp> DSP;
    std::unique_ptr<clDSPOp> Complex;  // complex transforms of 2S points for an even L
    std::unique_ptr<clDSPOp> HalfComplex;  // decimation, even L: complex inverse of S points
    bool bDecimate = false;
    bool bPairs = false;  // even L: components in pairs
    int32_t lFactor = 0;
    int32_t lStep = 0;    // S: low-rate samples per block
    int32_t lStride = 0;  // distance of the decimator's windows, 2S rounded up to 64 bytes
    int32_t lHalf = 0;    // the half of the windows the next block goes to
    clDSPAlloc PhaseSpectra;  // L spectra of S + 1 bins
    clDSPAlloc Spectrum;      // S + 1 bins (even L, decimation: the half-length inverse's input)
    clDSPAlloc Product;       // S + 3 bins (even L, decimation: the pairs' running sums)
    clDSPAlloc Mixed;         // an even L: 2S bins of a pair's complex transform, then bin 0 again
    clDSPAlloc PairRows;      // decimation, even L: each pair's factors, bins k and S - k side by side
    clDSPAlloc Turns;         // decimation, even L: the turns of the half-length inverse
    clDSPAlloc Windows;       // interpolation: one window of 2S; decimation: one per phase stream
    clDSPAlloc Planes;        // inverse transforms: decimation 2S, interpolation (L + 2) S
    clDSPAlloc Lead;          // decimation: the L - 1 inputs before the next block
    clDSPAlloc Inputs;        // decimation: the inputs of an unfinished block (M)
    clDSPAlloc Outputs;       // interpolation: one block of outputs (M)
    clReBuffer InFifo;        // interpolation: inputs of the blocks not yet run
    clReBuffer OutFifo;       // decimation: outputs not yet taken
    int32_t lQueued = 0;      // interpolation: inputs in InFifo
    int32_t lLeft = 0;        // interpolation: outputs of the last block not yet taken, at the end of Outputs
    int32_t lFill = 0;        // decimation: inputs in Inputs
};
