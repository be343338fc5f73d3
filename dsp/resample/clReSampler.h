// clReSampler: converts a stream by an arbitrary real ratio (output rate /
// input rate) with a 127-tap windowed-sinc kernel whose fractional position
// moves continuously. The kernel is read by linear interpolation from one
// process-wide table of a Kaiser-windowed sinc, 1000 entries per zero
// crossing, built once by the first Initialize of any instance, and kept a
// second time with the taps of each fractional position side by side. When
// downsampling every input first passes an anti-alias low-pass designed for
// the ratio. An instance serves one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "core/clMutex.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clItemBuffer.h"

class clReSampler
{
public:
    // No table and no kernel yet: Initialize must run before Process.
    clReSampler();
    clReSampler(const clReSampler &) = delete;
    clReSampler &operator=(const clReSampler &) = delete;

    // Fills dpWindow with the table's window: the Kaiser window of parameter
    // 14.96454265 over lCount points.
    virtual void MakeWindow(double *dpWindow, int32_t lCount);
    virtual ~clReSampler();
    // Sets the instance up for dRatio (output rate / input rate), builds the
    // shared table when no instance has yet, and starts a new stream. A ratio
    // that is not a finite number above 0, or so small that the anti-alias
    // filter's length overflows, throws std::range_error; allocation and
    // filter design errors pass through.
    virtual clReSampler &Initialize(double dRatio);
    // Resamples lSrcCount inputs as the continuation of the stream and
    // returns the number of outputs written to dpDest. A block that would
    // yield more than lDestLen outputs throws std::range_error
    // "clReSampler::Interpolate(): lDstIdx > lDestLen" (Decimate when
    // downsampling) before writing past lDestLen; the stream state is then
    // undefined until Reset or Initialize. Throws std::runtime_error
    // "clReSampler::Process(): not initialized" before Initialize. The float
    // form computes in double and rounds its outputs.
    virtual int32_t Process(double *dpDest, int32_t lDestLen, const double *dpSrc, int32_t lSrcCount);
    virtual int32_t Process(float *fpDest, int32_t lDestLen, const float *fpSrc, int32_t lSrcCount);
    // Delay in input samples: 63 when upsampling or at ratio 1, else 158.
    virtual int32_t GetDelay();
    // The stream's delay as measured, in input samples: 63 when upsampling or
    // at ratio 1; when downsampling the anti-alias filter's (length - 1) / 2
    // on top of 62.5.
    double GetStreamDelay() const;
    // Starts a new stream with the same ratio: histories (also the anti-alias
    // filter's) cleared, position 0.
    virtual void Reset();

protected:
    static constexpr int32_t kTableLength = 128000;
    static constexpr int32_t kTableCentre = 64000;
    static constexpr double kTableResolution = 1000.0;
    static constexpr int32_t kTaps = 127;
    static constexpr int32_t kCentreTap = 63;
    static constexpr double kKaiserBeta = 14.96454265;
    static constexpr double kAntiAliasCutOff = 0.95351;
    static constexpr double kAntiAliasLength = 191.0;
    // Rows of the position-major table: row j holds T[j + 1000 t] for t <
    // kRowLength (0 past the table's end), rows 0 to 1001.
    static constexpr int32_t kPhaseRows = 1002;
    static constexpr int32_t kRowLength = 128;
    // Inputs that pass the anti-alias filter in one call.
    static constexpr int32_t kFilterRun = 512;

    int32_t lTaps = 0;
    int32_t lAntiAliasTaps = 0;  // 0 unless downsampling
    int32_t lPreload = 0;
    double dRatio = 1.0;
    double dStep = 1.0;
    double dPos = 0.0;
    const double *dpTable = nullptr;
    const double *dpPhaseTable = nullptr;
    double *dpWindow = nullptr;
    double *dpFiltered = nullptr;
    clItemBuffer<double> History;
    clDSPAlloc WindowBuffer;
    // The anti-alias filter's outputs of one run when downsampling.
    clDSPAlloc FilteredBuffer;
    std::unique_ptr<clDSPOp> DSP;

    // The shared table T[i] = sinc(0.001 (i - 64000)) w[i] and its
    // position-major copy, guarded while they are built; read without a lock
    // once ready.
    static clMutex ReSamplerTableMutex;
    static clDSPAlloc ReSamplerTable;
    static clDSPAlloc ReSamplerPhaseTable;
    static bool bReSamplerTableReady;

private:
    void BuildTable();
    void Store(double dSample);
    template <class T>
    int32_t ProcessT(T *tpDest, int32_t lDestLen, const T *tpSrc, int32_t lSrcCount);
    // Ops: one processor level's output body (Ops::Output), called directly.
    template <class Ops, class T>
    int32_t Interpolate(T *tpDest, int32_t lDestLen, const T *tpSrc, int32_t lSrcCount);
    template <class Ops, class T>
    int32_t Decimate(T *tpDest, int32_t lDestLen, const T *tpSrc, int32_t lSrcCount);
    // The output at the current position from the history; then the
    // position advances by dStep.
    template <class Ops>
    double Output();
    // The table rows and weights of the kernel at position dP.
    struct clKernelRows
    {
        const double *dpLow;
        double dF;
        const double *dpHigh;
        double dF1;
    };
    clKernelRows GetFilt(double dP) const;
};
