// clFilter: block FFT convolution of an unbounded stream with one fixed
// response. The whole response sits in one transform block of N points
// (no partitions); each block costs one forward and one inverse real
// transform and one complex product of N/2 + 1 bins. Two convolution types:
// overlap-add (N = 2P for a response of up to P taps, no added delay) and
// overlap-save (N = 4P, output taken from the middle of the block, V/2
// samples of added delay). Samples go in with Put in any count and come out
// with Get once a whole block has been filtered.
//
// A filter works in the precision of its last set-up (double or float); Put,
// Get and the response operations of the other precision throw clXFilter.
// Set-ups allocate; Put and Get do not, unless a call moves more than the
// FIFOs were sized for (two blocks each). One thread at a time.
//
// The filter spectrum is the raw forward transform H of the effective
// response, in the bin order and sign convention of the DSP object's real
// transform, stored times the transform's scale (2/N or 1/N, a power of two,
// so that the blocks need only the raw forward transform); the designed
// responses (InitializeSized and the operations after it) have M taps at
// positions 0 .. M - 1 of the N-point block.
#pragma once

#include <cstdint>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPTypes.h"
#include "dsp/resample/rebuffer/clReBuffer.h"

enum ConvolutionType : int32_t
{
    OverlapSave = 1,
    OverlapAdd = 2
};

class clFilter
{
public:
    // Windows of the designed responses.
    enum WindowKind : int32_t
    {
        Rectangular = 0,
        Kaiser = 1,           // periodic, parameter beta
        KaiserSymmetric = 2,  // symmetric, parameter alpha (beta = pi alpha)
        DolphChebyshev = 3    // parameter the sidelobe level, linear (2^-24: -144.5 dB)
    };

    // A new clFilterCuda when clFilterCuda::SelectDevice chooses a device,
    // else a new clFilter; the selection's errors pass through. Owned by the
    // caller.
    static clFilter *Create();

    // Empty: type overlap-add, sizes 0, not ready. dspop_new() errors pass.
    clFilter();
    clFilter(const clFilter &) = delete;
    clFilter &operator=(const clFilter &) = delete;

    // H := forward transform of the N samples of the block: raw when bRaw,
    // else scaled (the effective response is then the block times the
    // transform's scale). The block is not changed.
    virtual void SetImpulseResponse(const double *dpBlock, bool bRaw);
    virtual void SetImpulseResponse(const float *fpBlock, bool bRaw);
    virtual ~clFilter();

    // Set-up from an impulse response of lLength taps, convolved at unity
    // gain. Returns false (filter not ready) for a null response or a length
    // whose block size does not fit 32 bits; an unknown type is stored and
    // makes Put throw. Lengths above 2^30 throw std::range_error
    // "clDSPOp::ToPowerOfTwo(): overflow"; transform and allocation errors
    // pass through and leave the filter not ready.
    virtual bool Initialize(const double *dpImpulse, int32_t lLength, int32_t iType);
    virtual bool InitializeFloat(const float *fpImpulse, int32_t lLength, int32_t iType);

    // Sized set-up for a designed response of lLength (M, a power of two)
    // taps: N = 2M for overlap-add, else 4M with the overlap V = N x dOverlap
    // rounded (exact output needs dOverlap >= 1/2). The window of the kind
    // (see WindowKind) with its parameter shapes every later response. Sets
    // the magnitude response of the gains (M/2 + 1 of them), or a flat one
    // (a delay of M/2) without. Returns false, filter not ready, for a kind
    // outside 0 .. 3, an M that is not a power of two of at least 2, an N
    // beyond 32 bits, or an overlap that leaves no new sample per block.
    virtual bool InitializeSized(int32_t lLength, const double *dpMagnitude, double dOverlap,
                                 double dWindowParameter, int32_t iWindowKind, int32_t iType);
    virtual bool InitializeSized(int32_t lLength, const float *fpMagnitude, float fOverlap,
                                 float fWindowParameter, int32_t iWindowKind, int32_t iType);
    // InitializeSized with a flat response, overlap 0.75, the Dolph-Chebyshev
    // window of level 2^-24, overlap-add.
    virtual bool InitializeDefaultFloat(int32_t lLength);
    virtual bool InitializeDefault(int32_t lLength);
    // Kaiser-windowed brick-wall designs between the pass and stop edges
    // (fractions of the Nyquist frequency) with an attenuation of dAttenuation
    // dB, overlap-add, M = 2^round(log2((A - 8) / (2.285 |stop - pass|))).
    // False, filter untouched, when the edges are in the wrong order, A <= 8
    // or the length estimate is below sqrt(2) or beyond 2^30.
    virtual bool DesignLowpass(double dPassEdge, double dStopEdge, double dAttenuation, double dOverlap);
    virtual bool DesignLowpass(float fPassEdge, float fStopEdge, float fAttenuation, float fOverlap);
    virtual bool DesignHighpass(double dPassEdge, double dStopEdge, double dAttenuation, double dOverlap);
    virtual bool DesignHighpass(float fPassEdge, float fStopEdge, float fAttenuation, float fOverlap);
    // Releases the transforms and buffers; type and sizes 0, not ready.
    virtual void Uninitialize();

    // The response operations below need a sized set-up of their precision
    // (else clXFilter "clFilter::<Method>(): no sized set-up"); they replace
    // the response without touching the stream (Reset restarts it).
    // Response from M/2 + 1 complex bins of an M-point spectrum, windowed
    // when bWindow (else scaled by M/N).
    virtual void SetComplexResponse(const CplxD *spSpectrum, bool bWindow);
    virtual void SetComplexResponse(const CplxF *spSpectrum, bool bWindow);
    // Linear-phase response of M taps centred on M/2 from M/2 + 1 real gains.
    virtual void SetMagnitudeResponse(const double *dpGains);
    virtual void SetMagnitudeResponse(const float *fpGains);
    // N/M times the raw M-point transform of the first M taps of the
    // effective response: M/2 + 1 bins, and their real parts.
    virtual void GetComplexResponse(CplxD *spSpectrum);
    virtual void GetComplexResponse(CplxF *spSpectrum);
    virtual void GetRealResponse(double *dpValues);
    virtual void GetRealResponse(float *fpValues);

    // New samples per block, which each block appends to the output: N/2 for
    // overlap-add, N - V otherwise; 0 when not set up.
    virtual int32_t GetBlockSize();
    // N minus the new samples per block (V): the zeros that prime the stream;
    // 0 when not set up.
    virtual int32_t GetOverlapLength();
    // Restarts the stream with the same response: overlap zero, FIFOs empty
    // (their storage stays, so the stream goes on without allocating).
    virtual void Reset();

    // Overlap-save with the caller's N/2 + 1 bins in place of H. clXFilter
    // "clFilter::Put(): unsupported convolution type" for any other type.
    virtual void Put(const double *dpSrc, int32_t lCount, const CplxD *spSpectrum);
    virtual void Put(const float *fpSrc, int32_t lCount, const CplxF *spSpectrum);
    // Queues lCount samples and filters every whole block. clXFilter
    // "clFilter::Put(): unsupported convolution type" for a type other than
    // 1 and 2, "clFilter::Put(): not initialized" on a filter not ready,
    // "clFilter::Put(): precision differs from the set-up"; nothing is queued.
    virtual void Put(const double *dpSrc, int32_t lCount);
    virtual void Put(const float *fpSrc, int32_t lCount);
    // Moves the oldest lCount filtered samples to the destination and returns
    // true when that many are ready; else false, nothing changed. False also
    // on a filter not ready; clXFilter "clFilter::Get(): precision differs
    // from the set-up" for the other precision.
    virtual bool Get(double *dpDst, int32_t lCount);
    virtual bool Get(float *fpDst, int32_t lCount);
    // False: the processor does the work.
    virtual bool IsAccelerated();

    // Cutoff responses on the sized set-up: bins below k = floor(cutoff x
    // (M/2 + 1)) pass (bin 0 stopped with bZeroDc), or bins from k =
    // ceil(cutoff x (M/2 + 1)) on; the cutoff becomes k / (M/2 + 1).
    void SetLowpassResponse(float *fpCutoff, bool bZeroDc);
    void SetLowpassResponse(double *dpCutoff, bool bZeroDc);
    void SetHighpassResponse(float *fpCutoff);
    void SetHighpassResponse(double *dpCutoff);
    // Float sized set-up only: flat below 20 Hz, falling 3 dB per octave
    // (gain sqrt(20 / f)) above, for the sample rate in Hz.
    void SetPinkResponse(float fSampleRate);

protected:
    // The FIFOs; the filter sizes their storage at set-up and frees it.
    class clFifo : public clReBuffer
    {
    public:
        void Reserve(int32_t lItems, int32_t lItemSize);
        void Release();
        int32_t Count() const { return lCount; }
    };

    int32_t iType = OverlapAdd;
    int32_t lDesignLength = 0;  // M
    int32_t lFFTSize = 0;       // N
    int32_t lHalfSize = 0;      // N/2
    int32_t lOverlap = 0;       // V
    int32_t lHop = 0;           // S = N - V
    int32_t lDesignBins = 0;    // M/2 + 1
    int32_t lFilterBins = 0;    // N/2 + 1
    clDSPOp *DSP = nullptr;        // the N-point transform and the vector work
    clDSPOp *DesignDSP = nullptr;  // the M-point transform of the designs
    clDSPAlloc Window;             // M points of the window times N/M
    clDSPAlloc OverlapBuf;         // V samples
    clDSPAlloc Block;              // N samples
    clDSPAlloc Spectrum;           // H, N/2 + 1 bins
    clDSPAlloc WorkSpectrum;       // N/2 + 1 bins
    clFifo InFifo;
    clFifo OutFifo;
    int32_t lElementSize = 0;  // sample size of the set-up's buffers, 0 without
    bool bReady = false;       // a set-up succeeded
    bool bSized = false;       // the M-point transform and the window exist

private:
    template <class T, class C>
    void SetImpulseResponseT(const T *tpBlock, bool bRaw);
    template <class T>
    bool InitializeT(const T *tpImpulse, int32_t lLength, int32_t iNewType);
    template <class T>
    bool InitializeSizedT(int32_t lLength, const T *tpMagnitude, T tOverlap, T tParameter,
                          int32_t iWindowKind, int32_t iNewType);
    template <class T>
    bool DesignT(T tPass, T tStop, T tAttenuation, T tOverlap, bool bHighpass);
    template <class T, class C>
    void SetComplexResponseT(const C *spSpectrum, bool bWindow);
    template <class T, class C>
    void SetMagnitudeResponseT(const T *tpGains);
    template <class T, class C>
    void GetComplexResponseT(C *spSpectrum, const char *cpMethod);
    template <class T, class C>
    void GetRealResponseT(T *tpValues);
    template <class T>
    void SetCutoffT(T *tpCutoff, bool bHighpass, bool bZeroDc, const char *cpMethod);
    template <class T, class C>
    void PutT(const T *tpSrc, int32_t lCount, const C *spSpectrum);
    // Filters the block whose new samples are in place, with the caller's
    // raw spectrum or (null) the stored one, and queues its output.
    template <class T, class C>
    void FilterBlock(const C *spSpectrum);
    template <class T>
    bool GetT(T *tpDst, int32_t lCount);

    // Frees every buffer, releases both transforms, empties the FIFOs.
    void Release();
    // Sizes of a set-up; false when N does not fit 32 bits or S < 1.
    bool SetSizes(int64_t lLengthM, int64_t lSizeN, int64_t lOverlapV, int32_t iNewType);
    template <class T>
    void Allocate(int32_t lWindowItems);
    template <class T>
    void StartStream();
    template <class T>
    void NeedSized(const char *cpMethod) const;
};
