/*
 * Computes each output as the dot product of the last 127 stored samples with a windowed-sinc
 * kernel looked up for a fractional position. Initialize must run first: it builds the shared
 * tables once under a mutex, then sets up ratio, filter and history. Process leads through
 * ProcessT to Interpolate (ratio 1 and above) or Decimate. In both, Store takes a sample and dPos
 * drops by 1, while Output yields a value and raises dPos by dStep. History, dPos and lPreload
 * carry over between calls, so a stream can arrive in blocks.
 */
#include "dsp/resample/clReSampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "dsp/resample/clReSampler_kernels.h"

clMutex clReSampler::ReSamplerTableMutex;
clDSPAlloc clReSampler::ReSamplerTable;
clDSPAlloc clReSampler::ReSamplerPhaseTable;
bool clReSampler::bReSamplerTableReady = false;

namespace
{

// One level's output body, called directly.
#define TV_RESAMPLER_LEVEL_OPS(Name, Ns)                            \
    struct Name                                                     \
    {                                                               \
        static constexpr auto Output = &Ns::ReSamplerOutput;        \
    };
TV_RESAMPLER_LEVEL_OPS(clReSamplerOpsBaseline, dsp_level_baseline)
TV_RESAMPLER_LEVEL_OPS(clReSamplerOpsAVX, dsp_level_avx)
TV_RESAMPLER_LEVEL_OPS(clReSamplerOpsAVX2, dsp_level_avx2)
TV_RESAMPLER_LEVEL_OPS(clReSamplerOpsAVX512, dsp_level_avx512)
#undef TV_RESAMPLER_LEVEL_OPS

}  // namespace

clReSampler::clReSampler() : DSP(dspop_new()) {}

// The shared tables are left alone, since other instances keep raw pointers into them.
clReSampler::~clReSampler()
{
    WindowBuffer.Free();
    FilteredBuffer.Free();
    History.Free();
}

void clReSampler::MakeWindow(double *dpWin, int32_t lCount)
{
    DSP->WinKaiser(dpWin, kKaiserBeta, lCount);
}

// Expects the caller to hold ReSamplerTableMutex, as Initialize does. The ready flag is set last,
// so a throw on the way leaves it false and the next Initialize builds again.
void clReSampler::BuildTable()
{
    double *dpT = static_cast<double *>(
        ReSamplerTable.SetSize(int32_t(kTableLength * int32_t(sizeof(double))), 64));
    for (int32_t i = 0; i < kTableLength; i++)
        dpT[i] = (i == kTableCentre) ? 1.0 : clDSPOp::Sinc(0.001 * double(i - kTableCentre));
    try
    {
        dpWindow = static_cast<double *>(
            WindowBuffer.SetSize(int32_t(kTableLength * int32_t(sizeof(double))), 64));
        // A virtual call: the window of whichever instance builds first shapes the kernel that
        // later instances share.
        MakeWindow(dpWindow, kTableLength);
        DSP->Mul(dpT, dpWindow, kTableLength);
    }
    catch (...)
    {
        WindowBuffer.Free();
        dpWindow = nullptr;
        throw;
    }
    WindowBuffer.Free();
    dpWindow = nullptr;
    double *dpRows = static_cast<double *>(
        ReSamplerPhaseTable.SetSize(int64_t(kPhaseRows) * kRowLength * int64_t(sizeof(double)), 64));
    // Puts entries 1000 apart side by side, one row per fractional position. Row 5 holds entries
    // 5, 1005, 2005 and so on; in row 1000 tap 127 would be entry 128000, one past the end, so it
    // becomes 0.
    for (int32_t j = 0; j < kPhaseRows; j++)
    {
        for (int32_t t = 0; t < kRowLength; t++)
        {
            const int32_t lIndex = j + 1000 * t;
            dpRows[j * kRowLength + t] = lIndex < kTableLength ? dpT[lIndex] : 0.0;
        }
    }
    bReSamplerTableReady = true;
}

clReSampler &clReSampler::Initialize(double dNewRatio)
{
    if (!std::isfinite(dNewRatio) || dNewRatio <= 0.0)
        throw std::range_error("clReSampler::Initialize(): dRatio <= 0 || !isfinite(dRatio)");
    // Ratio 0.5 gives 382.5, so 382 taps. The range is tested before any member changes and before
    // the cast to int32_t, which is undefined for values that do not fit.
    const double dAATaps = kAntiAliasLength / dNewRatio + 0.5;
    if (dNewRatio < 1.0 && dAATaps >= double(std::numeric_limits<int32_t>::max()))
        throw std::range_error("clReSampler::Initialize(): lTaps overflow");
    dRatio = dNewRatio;
    dStep = 1.0 / dRatio;
    dPos = 0.0;
    lTaps = kTaps;
    lAntiAliasTaps = 0;
    {
        clSafeMutex Guard(&ReSamplerTableMutex);
        Guard.Lock();
        if (!bReSamplerTableReady)
            BuildTable();
        dpTable = static_cast<const double *>(ReSamplerTable.GetPtr());
        dpPhaseTable = static_cast<const double *>(ReSamplerPhaseTable.GetPtr());
    }
    if (dRatio < 1.0)
    {
        lAntiAliasTaps = int32_t(dAATaps);
        DSP->FIRDesign(dRatio * kAntiAliasCutOff, lAntiAliasTaps, false);
        dpFiltered = static_cast<double *>(FilteredBuffer.SetSize(int32_t(kFilterRun * sizeof(double)), 64));
    }
    History.Free();
    History.tpItems = new double[size_t(2 * lTaps)]();
    History.uiSize = uint64_t(lTaps);
    History.uiPosition = 0;
    lPreload = 1;
    return *this;
}

int32_t clReSampler::GetDelay()
{
    // Below 1 the value is the same for every ratio; GetStreamDelay follows the filter length
    // instead, giving 381 / 2 + 62.5 = 253 at ratio 0.5.
    return (dRatio >= 1.0) ? kCentreTap : 158;
}

double clReSampler::GetStreamDelay() const
{
    if (lAntiAliasTaps == 0)
        return double(kCentreTap);
    return double(lAntiAliasTaps - 1) / 2.0 + double(kCentreTap) - 0.5;
}

void clReSampler::Reset()
{
    if (History.tpItems != nullptr)
    {
        for (uint64_t i = 0; i < 2 * History.uiSize; i++)
            History.tpItems[i] = 0.0;
    }
    History.uiPosition = 0;
    dPos = 0.0;
    lPreload = 1;
    // dpTable can still be null with dRatio below 1 when the table build in Initialize threw; no
    // filter has been designed then.
    if (dpTable != nullptr && dRatio < 1.0)
        DSP->FIRReset();
}

int32_t clReSampler::Process(double *dpDest, int32_t lDestLen, const double *dpSrc, int32_t lSrcCount)
{
    return ProcessT(dpDest, lDestLen, dpSrc, lSrcCount);
}

int32_t clReSampler::Process(float *fpDest, int32_t lDestLen, const float *fpSrc, int32_t lSrcCount)
{
    return ProcessT(fpDest, lDestLen, fpSrc, lSrcCount);
}

// Keeps two copies uiSize apart, so the 127 samples from uiPosition on are contiguous and oldest
// first wherever the ring stands. At position 126 the sample goes to 126 and 253, and the position
// returns to 0.
inline void clReSampler::Store(double dSample)
{
    const uint64_t uiPos = History.uiPosition;
    History.tpItems[uiPos] = dSample;
    History.tpItems[uiPos + History.uiSize] = dSample;
    History.uiPosition = (uiPos + 1 == History.uiSize) ? 0 : uiPos + 1;
}

template <class T>
int32_t clReSampler::ProcessT(T *tpDest, int32_t lDestLen, const T *tpSrc, int32_t lSrcCount)
{
    if (dpTable == nullptr)
        throw std::runtime_error("clReSampler::Process(): not initialized");
    int32_t lSrcIdx = 0;
    // The first input of a stream only fills the history, so a first call with one sample returns
    // 0.
    while (lPreload > 0)
    {
        if (lSrcIdx >= lSrcCount)
            return 0;
        Store(double(tpSrc[lSrcIdx++]));
        lPreload--;
    }
    if (lSrcIdx >= lSrcCount)
        return 0;
    tpSrc += lSrcIdx;
    lSrcCount -= lSrcIdx;
    const bool bUp = dRatio >= 1.0;
    switch (DSPLevelActive())
    {
        case clDSPLevel::AVX512:
            return bUp ? Interpolate<clReSamplerOpsAVX512>(tpDest, lDestLen, tpSrc, lSrcCount)
                       : Decimate<clReSamplerOpsAVX512>(tpDest, lDestLen, tpSrc, lSrcCount);
        case clDSPLevel::AVX2:
            return bUp ? Interpolate<clReSamplerOpsAVX2>(tpDest, lDestLen, tpSrc, lSrcCount)
                       : Decimate<clReSamplerOpsAVX2>(tpDest, lDestLen, tpSrc, lSrcCount);
        case clDSPLevel::AVX:
            return bUp ? Interpolate<clReSamplerOpsAVX>(tpDest, lDestLen, tpSrc, lSrcCount)
                       : Decimate<clReSamplerOpsAVX>(tpDest, lDestLen, tpSrc, lSrcCount);
        default:
            return bUp ? Interpolate<clReSamplerOpsBaseline>(tpDest, lDestLen, tpSrc, lSrcCount)
                       : Decimate<clReSamplerOpsBaseline>(tpDest, lDestLen, tpSrc, lSrcCount);
    }
}

template <class Ops>
inline double clReSampler::Output()
{
    const double dP = dPos;
    if (dP > 1.0)
        throw std::range_error("clReSampler::GetFiltLP(): P > 1");
    const clKernelRows Rows = GetFilt(dP);
    dPos = dP + dStep;
    return Ops::Output(Rows.dpLow, 1.0 - Rows.dF, Rows.dF, Rows.dpHigh, 1.0 - Rows.dF1, Rows.dF1,
                       kRowLength, History.tpItems + History.uiPosition);
}

template <class Ops, class T>
int32_t clReSampler::Interpolate(T *tpDest, int32_t lDestLen, const T *tpSrc, int32_t lSrcCount)
{
    int32_t lDstIdx = 0;
    int32_t lSrcIdx = 0;
    while (lSrcIdx < lSrcCount)
    {
        // dStep is at most 1 here, so one sample is enough to bring the position back into range.
        if (dPos >= 1.0)
        {
            Store(double(tpSrc[lSrcIdx++]));
            dPos -= 1.0;
        }
        if (lDstIdx >= lDestLen)
            throw std::range_error("clReSampler::Interpolate(): lDstIdx > lDestLen");
        // The loop stops once the input is used up, even if the position still allows outputs from
        // the same history; the next call starts with those. At ratio 2 a first call with two
        // samples yields 3 outputs, later one-sample calls 2 each.
        tpDest[lDstIdx++] = T(Output<Ops>());
    }
    return lDstIdx;
}

// The inputs pass the anti-alias filter a run at a time, with the outputs of
// one call per sample.
template <class Ops, class T>
int32_t clReSampler::Decimate(T *tpDest, int32_t lDestLen, const T *tpSrc, int32_t lSrcCount)
{
    int32_t lDstIdx = 0;
    for (int32_t lDone = 0; lDone < lSrcCount;)
    {
        const int32_t lRun = std::min(kFilterRun, lSrcCount - lDone);
        if constexpr (std::is_same_v<T, double>)
            DSP->FIRFilterSamples(dpFiltered, tpSrc + lDone, lRun);
        else
        {
            for (int32_t i = 0; i < lRun; i++)
                dpFiltered[i] = double(tpSrc[lDone + i]);
            // Filtered in place: FIRFilterSamples has to accept the same buffer as source and
            // destination.
            DSP->FIRFilterSamples(dpFiltered, dpFiltered, lRun);
        }
        lDone += lRun;
        int32_t lSrcIdx = 0;
        while (lSrcIdx < lRun)
        {
            while (dPos >= 1.0 && lSrcIdx < lRun)
            {
                Store(dpFiltered[lSrcIdx++]);
                dPos -= 1.0;
            }
            // The run ended before the position fell below 1, and dPos carries the rest over. At
            // ratio 0.5 an output can leave 2; a run of one sample lowers it to 1, and the next
            // sample allows the output.
            if (dPos >= 1.0)
                break;
            if (lDstIdx >= lDestLen)
                throw std::range_error("clReSampler::Decimate(): lDstIdx > lDestLen");
            tpDest[lDstIdx++] = T(Output<Ops>());
        }
    }
    return lDstIdx;
}

// Turns a position into rows and weights. For dP = 0.2503 the lower index is 63749.7, so row 749
// gets weight 0.3 and row 750 weight 0.7; the upper half lands on the same row numbers. dP = 0
// gives row 1000 and dP = 1 row 0, the two ends the checks allow.
clReSampler::clKernelRows clReSampler::GetFilt(double dP) const
{
    const double dX = double(kTableCentre) - kTableResolution * dP;
    const int32_t lI0 = int32_t(dX);
    const double dF = dX - std::floor(dX);
    if (lI0 - 63000 < 0)
        throw std::range_error("clReSampler::GetFilt(): ni < 0");
    // Rows up to kPhaseRows - 1 are read, the one after the position's too.
    if (lI0 - 63000 > kPhaseRows - 2)
        throw std::range_error("clReSampler::GetFilt(): ni >= L");
    const double dX1 = dX + kTableResolution;
    const int32_t lI1 = int32_t(dX1);
    const double dF1 = dX1 - std::floor(dX1);
    if (lI1 - 64000 < 0 || lI1 - 64000 > kPhaseRows - 2)
        throw std::range_error("clReSampler::GetFilt(): (ni1 + 1) >= L");
    // Tap t weights the history sample t places after the oldest with the
    // windowed sinc at t - 63 - P: T[lI0 - 63000 + 1000 t] for the lower
    // half, T[lI1 + 1000 (t - 64)] for the upper one, each with the entry
    // after it. Those are rows lI0 - 63000 and lI1 - 64000 of the
    // position-major table and the rows after them.
    return {dpPhaseTable + size_t(lI0 - 63000) * kRowLength, dF, dpPhaseTable + size_t(lI1 - 64000) * kRowLength,
            dF1};
}
