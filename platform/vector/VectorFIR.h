// Single-rate FIR filter of the vector library in float or double:
// y[k] = sum over j < L of h[j] x[k - j], the L - 1 inputs before a block
// coming from the history the filter keeps or from a delay line that the
// caller keeps. Short filters run as vectorised dot products over a contiguous
// [history | chunk] window that slides along the work area (the history moves
// back to its start only when a chunk no longer fits after it), long
// ones by FFT overlap-save on platform::VectorFFT (up to three transform
// sizes, the smallest that takes a chunk, or the direct form where a short
// chunk costs less so); long blocks go through in fixed chunks, so filtering
// allocates nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vector/VectorFFT.h"

namespace platform
{

template <class T>
class VectorFIR
{
public:
    // Auto picks the direct form below a tap count measured per processor
    // level (VectorFIR.cpp); Direct and Transform force a form for every
    // chunk.
    enum class Form
    {
        Auto,
        Direct,
        Transform
    };

    VectorFIR() = default;
    VectorFIR(VectorFIR &&Other) noexcept;
    VectorFIR &operator=(VectorFIR &&Other) noexcept;
    ~VectorFIR();

    // Loads taps h[0..lTaps-1] (copied) and takes all memory; the old set-up
    // is released first, also when this fails (BadSize for lTaps < 1 or
    // above 2^25, BadArgument for null taps, NoMemory, PlanFailed). Not for the audio path.
    VectorStatus Init(const T *tpTaps, int32_t lTaps, Form eForm = Form::Auto);
    // Replaces the taps by tpTaps[0..Taps()-1] in the same set-up, keeping
    // the history (NoState without a set-up, BadArgument for null taps).
    // Allocates nothing.
    VectorStatus SetTaps(const T *tpTaps) noexcept;
    void Release() noexcept;
    bool Ready() const { return lTaps > 0; }
    int32_t Taps() const { return lTaps; }
    bool Transform() const { return iPasses > 0; }

    // Filters lCount samples of tpSrc into tpDst (tpDst may be tpSrc). The
    // delay line holds Taps() - 1 values, oldest first: read before, and
    // afterwards the last Taps() - 1 inputs (it may be null for one tap); it
    // also replaces the kept history. A count of 0 does nothing; NoState
    // without a set-up, BadSize for a negative count, and then nothing is
    // written. Allocates nothing.
    VectorStatus Filter(T *tpDst, const T *tpSrc, int32_t lCount, T *tpDelay);
    // The same on the history the filter keeps (zeros after Init and Reset),
    // without copying it per call: the same outputs as the delay-line form
    // for the same calls.
    VectorStatus Filter(T *tpDst, const T *tpSrc, int32_t lCount);
    // The outputs of lCount one-sample calls of the form above, bit for bit,
    // in one call (a block call sums in another order); the same statuses.
    VectorStatus FilterSingly(T *tpDst, const T *tpSrc, int32_t lCount);
    // Zeroes the kept history; nothing without a set-up.
    void Reset() noexcept;

private:
    struct clFree
    {
        void operator()(T *tpBlock) const noexcept;
    };

    // One transform size: its FFT, the spectrum of h zero-padded to its N
    // (with the 1/N of the inverse), and the new samples one pass takes.
    struct clPass
    {
        std::unique_ptr<VectorFFT<T>> FFT;
        T *tpResponse = nullptr;  // N + 2
        int32_t lChunk = 0;
        double dCost = 0.0;       // model cost of a pass
    };
    static constexpr int iMaxPasses = 3;

    void LoadTaps(const T *tpTaps) noexcept;
    void TransformChunk(const clPass &Pass, T *tpDst, int32_t lCount);
    // Filters lCount > 0 samples on the history at tpWork + lPos.
    void Run(T *tpDst, const T *tpSrc, int32_t lCount);
    // Puts lCount new samples after the history, moving it back first when
    // they would run past the work area; returns the window's start.
    T *Place(const T *tpSrc, int32_t lCount, bool bToStart);

    int32_t lTaps = 0;
    int32_t lChunk = 0;        // new samples per pass through the work area
    int iPasses = 0;           // transform form: sizes, smallest first
    bool bChoose = false;      // transform form: direct where it costs less
    double dDirectCost = 0.0;  // model cost of one output of the direct form
    std::unique_ptr<T[], clFree> Block;  // all buffers below
    T *tpRev = nullptr;       // taps reversed, lTaps
    T *tpWork = nullptr;      // lTaps - 1 + lChunk: lTaps - 1 history from lPos, then new samples
    int32_t lPos = 0;         // start of the history in tpWork, 0..lChunk
    T *tpSpectrum = nullptr;  // transform form: N + 2 of the largest size
    T *tpOut = nullptr;       // transform form: N of the largest size
    clPass Passes[iMaxPasses];
};

extern template class VectorFIR<float>;
extern template class VectorFIR<double>;

}  // namespace platform
