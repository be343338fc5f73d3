// clPolyphase: bank, history, pool and the phase-accumulator walk.

#include "dsp/resample/clPolyphase.h"

#include <immintrin.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "core/clString.h"
#include "dsp/resample/PolyphaseBank.h"
#include "dsp/resample/clPolyphaseCuda.h"
#include "dsp/resample/clPolyphaseWalk.h"
#include "system/clEnvironment.h"
#include "platform/ProcessorLevel.h"

namespace
{

// lTaps rounded up to a multiple of 8 doubles: one bank row.
int64_t RowStride(int32_t lTaps)
{
    // Adding 7 before the truncating division rounds up: 0 taps give 0, 1 and 8 give 8, 9 gives
    // 16.
    return (int64_t(lTaps) + 7) / 8 * 8;
}

// Whether the design interpolates by an integer factor the transposed bank serves.
bool HasPhaseRuns(const clPolyphaseDesign &Design)
{
    // Both conditions on P matter: the transposed bank holds one run of GetPhases() values per
    // tap, and RunPhases steps through it P outputs at a time. 8/1 and 16/1 qualify; 12/1 and 8/3
    // stay with the row form.
    int32_t lP = 1, lQ = 1;
    Design.GetRatio(&lP, &lQ);
    return !Design.IsDecimator() && lQ == 1 && lP == Design.GetPhases() && lP % 8 == 0;
}

// The kernels' destination pair: the float or the double one set.
template <class T>
void Destinations(T *tpDst, float *&fpDst, double *&dpDst)
{
    fpDst = nullptr;
    dpDst = nullptr;
    // The choice must be made at compile time, since a T pointer does not convert to the other
    // sample type and the branch not taken would fail to compile.
    if constexpr (sizeof(T) == sizeof(float))
        fpDst = tpDst;
    else
        dpDst = tpDst;
}

}  // namespace

clPolyphase *clPolyphase::Create()
{
    if (clPolyphaseCuda::SelectDevice() >= 0)
        return new clPolyphaseCuda();
    return new clPolyphase();
}

clPolyphase::clPolyphase()
{
    DSP.reset(dspop_new());
    // Read into a string (which allocates) only when set: objects are made by the hundred.
    if (clEnvironment::IsSet("DSP_USE_THREADPOOLS"))
    {
        const clString strThreads = clEnvironment::GetValue("DSP_USE_THREADPOOLS");
        if (strThreads.GetLength() != 0)
        {
            // 0 leaves the pool off, 1 and -1 turn it on with 2 workers, 6 turns it on with 6.
            const int32_t lValue = strThreads.ToInt();
            bThreadPool = lValue != 0;
            lThreadCount = lValue > 2 ? lValue : 2;
        }
    }
    // The count is fixed from here on, so the job records and the pointers to them are made once
    // and Run only refills the records. With the pool off they exist for the default of 2 but stay
    // unused.
    Jobs.reset(new PolyphaseJob[size_t(lThreadCount)]);
    JobArgs.reset(new void *[size_t(lThreadCount)]);
    for (int32_t w = 0; w < lThreadCount; w++)
        JobArgs[size_t(w)] = &Jobs[size_t(w)];
}

clPolyphase::~clPolyphase()
{
    // An exception leaving a destructor would end the program, so a failure to stop the workers is
    // only reported. The workers are stopped before the bank is released because their jobs read
    // its rows.
    try
    {
        ThreadPoolDestroy();
    }
    catch (const std::exception &e)
    {
        std::fprintf(stderr, "clPolyphase::~clPolyphase(): %s\n", e.what());
    }
    ReleaseBank();
}

// Gives up this instance's reference only; channels sharing the block keep it. BankRows is left
// pointing into the old block, so each caller that goes on using the object resets or rebuilds it.
void clPolyphase::ReleaseBank() noexcept
{
    if (BankBlock != nullptr)
        BankBlock->Release();
    BankBlock = nullptr;
    dpBank = nullptr;
    dpPhaseBank = nullptr;
}

// Checks the design first, then replaces the bank. A fresh block is made each time instead of
// refilling the old one, because other channels may still be filtering with that one.
void clPolyphase::LoadCoefficients(const clPolyphaseDesign &Design)
{
    const int32_t lNewTaps = Design.GetTaps();
    const int32_t lNewPhases = Design.GetPhases();
    const int64_t llStride = RowStride(lNewTaps);
    const int64_t llBank = int64_t(lNewPhases) * llStride;
    const bool bPhaseRuns = HasPhaseRuns(Design);
    // With 12 taps and 8 phases the rows take 8 x 16 = 128 doubles and the transposed copy, which
    // has no padding, another 96: 224 doubles or 1792 bytes in all, with dpPhaseBank starting at
    // double 128.
    const int64_t llBlock = llBank + (bPhaseRuns ? int64_t(lNewPhases) * lNewTaps : 0);
    // The last condition keeps the loaders from reading past the end of the design's coefficients.
    if (lNewTaps < 0 || lNewPhases < 0 || llBlock * int64_t(sizeof(double)) > INT32_MAX ||
        int64_t(Design.GetLength()) < int64_t(lNewTaps) * lNewPhases)
        throw std::range_error("clPolyphase::LoadCoefficients(): bank too large");

    const double *dpCoeffs = Design.GetCoefficients();
    lTaps = lNewTaps;
    lPhases = lNewPhases;
    lBankSize = int32_t(llBank);
    // From here until the new block is in place dpBank is null, so if the allocation throws, Run
    // refuses to work instead of reading a released bank.
    ReleaseBank();
    BankRows.reset();

    auto *spBlock = new clWeakAlignedAlloc();
    try
    {
        spBlock->SetSize(int32_t(llBlock * 8));
    }
    catch (...)
    {
        // The block is not yet held by BankBlock, so its only reference must be dropped here or it
        // would leak.
        spBlock->Release();
        throw;
    }
    BankBlock = spBlock;
    dpBank = static_cast<double *>(spBlock->GetPtr());
    // Clears the row part so that the padding behind each row's lTaps coefficients is zero. The
    // transposed part needs no clearing, as the copy below fills all of it.
    if (dpBank != nullptr)
        std::memset(dpBank, 0, size_t(llBank) * sizeof(double));
    if (bPhaseRuns && dpBank != nullptr)
        dpPhaseBank = dpBank + llBank;

    BankRows.reset(new const double *[size_t(lPhases)]);
    for (int32_t i = 0; i < lPhases; i++)
        BankRows[size_t(i)] = dpBank + i * llStride;
    if (dpBank == nullptr)
        return;
    LoadReversedRows(dpBank, llStride, dpCoeffs, lTaps, lPhases);
    // The transposed bank: tap j of every phase in one run, the taps reversed.
    if (dpPhaseBank != nullptr)
        for (int32_t j = 0; j < lTaps; j++)
            std::memcpy(dpPhaseBank + int64_t(j) * lPhases, dpCoeffs + int64_t(lTaps - 1 - j) * lPhases,
                        size_t(lPhases) * sizeof(double));
}

// Relies on lTaps, bDecimate and the ratio being set already, which is why Initialize and
// operator= call it after them.
void clPolyphase::IntInit()
{
    auto *dpNew = static_cast<double *>(HistoryBuffer.SetSize(int32_t(lTaps) * int32_t(sizeof(double))));
    // Clearing is skipped only when the buffer is the same one and all lTaps values are known to
    // be zero. Run and RunPhases set lZeroHistory to 0 as soon as they store samples, which forces
    // the next clear.
    if (dpNew != nullptr && (dpNew != dpHistory || lZeroHistory != lTaps))
        std::memset(dpNew, 0, size_t(lTaps) * sizeof(double));
    dpHistory = dpNew;
    lZeroHistory = lTaps;
    // Starting at P means no output falls due before the first input: in RunPhases the window
    // ahead of the block then gives P - P = 0 outputs.
    lPhase = bDecimate ? lRatioQ : lRatioP;
}

void clPolyphase::RestartPool()
{
    if (!bThreadPool)
        return;
    // Workers already pinned as asked serve a new bank as they are.
    if (bPoolRunning && PoolAffinity.iGroup == Affinity.iGroup && PoolAffinity.Mask == Affinity.Mask)
        return;
    // Marked as stopped before anything can throw, so that a failed restart is tried again by the
    // next set-up call. Affinity must already hold the wanted processors, as the new workers read
    // it when they start.
    bPoolRunning = false;
    ThreadPoolDestroy();
    ThreadPoolCreate(lThreadCount);
    PoolAffinity = Affinity;
    bPoolRunning = true;
}

// The order matters: IntInit needs the tap count from LoadCoefficients and the ratio and direction
// set before it.
void clPolyphase::Initialize(const clPolyphaseDesign &Design)
{
    Design.GetRatio(&lRatioP, &lRatioQ);
    bDecimate = Design.IsDecimator();
    LoadCoefficients(Design);
    IntInit();
    RestartPool();
}

clPolyphase &clPolyphase::operator=(const clPolyphase &Src)
{
    if (&Src == this)
        return *this;
    bDecimate = Src.bDecimate;
    lBankSize = Src.lBankSize;
    lTaps = Src.lTaps;
    lPhases = Src.lPhases;
    lRatioP = Src.lRatioP;
    lRatioQ = Src.lRatioQ;
    ReleaseBank();
    if (Src.BankBlock != nullptr)
    {
        // The reference is taken before the pointers are copied, so the block outlives Src if Src
        // is released or given a new bank.
        Src.BankBlock->AddRef();
        BankBlock = Src.BankBlock;
        dpBank = static_cast<double *>(BankBlock->GetPtr());
        if (Src.dpPhaseBank != nullptr)
            dpPhaseBank = dpBank + (Src.dpPhaseBank - Src.dpBank);
    }
    BankRows.reset();
    if (lPhases > 0)
    {
        BankRows.reset(new const double *[size_t(lPhases)]);
        // The row addresses can be copied as they are, since both instances use the same block.
        for (int32_t i = 0; i < lPhases; i++)
            BankRows[size_t(i)] = Src.BankRows ? Src.BankRows[size_t(i)] : nullptr;
    }
    IntInit();
    RestartPool();
    return *this;
}

void clPolyphase::Reset()
{
    IntInit();
}

void clPolyphase::SetAffinityMask(uint64_t ui64Mask)
{
    // Starting from an empty record drops processors chosen earlier. A mask of 5 selects
    // processors 0 and 2. Running workers are not moved; RestartPool compares the masks at the
    // next Initialize or assignment.
    Affinity = ProcessorMask();
    for (size_t i = 0; i < 64; i++)
        if ((ui64Mask >> i) & 1u)
            Affinity.Mask.set(i);
}

void clPolyphase::SetProcessorMask(const ProcessorMask &Mask)
{
    Affinity = Mask;
}

int32_t clPolyphase::Process(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount)
{
    if (lSrcCount < 1)
        return 0;
    return bDecimate ? Decimate(dpDst, lDstLen, dpSrc, lSrcCount)
                     : Interpolate(dpDst, lDstLen, dpSrc, lSrcCount);
}

int32_t clPolyphase::Process(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount)
{
    if (lSrcCount < 1)
        return 0;
    return bDecimate ? Decimate(fpDst, lDstLen, fpSrc, lSrcCount)
                     : Interpolate(fpDst, lDstLen, fpSrc, lSrcCount);
}

int32_t clPolyphase::Interpolate(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount)
{
    return Run(dpDst, lDstLen, dpSrc, lSrcCount, false);
}

int32_t clPolyphase::Interpolate(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount)
{
    return Run(fpDst, lDstLen, fpSrc, lSrcCount, false);
}

int32_t clPolyphase::Decimate(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcCount)
{
    return Run(dpDst, lDstLen, dpSrc, lSrcCount, true);
}

int32_t clPolyphase::Decimate(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcCount)
{
    return Run(fpDst, lDstLen, fpSrc, lSrcCount, true);
}

// Lays the history and the new samples end to end as doubles, lets the walk list one item per
// output, then computes the dot products from that list, on this thread or split over the workers.
// Filters with a transposed bank leave for RunPhases before any list is made.
template <class T>
int32_t clPolyphase::Run(T *tpDst, int32_t lDstLen, const T *tpSrc, int32_t lSrcCount,
                         bool bDecimateWalk)
{
    const char *cpCapacity = bDecimateWalk ? "clPolyphase::Decimate(): lDstCount >= lDstLen"
                                           : "clPolyphase::Interpolate(): lDstCount >= lDstLen";
    const char *cpWindow = bDecimateWalk ? "clPolyphase::Decimate(): fpProc > fpEnd"
                                         : "clPolyphase::Interpolate(): fpProc > fpEnd";
    if (lSrcCount <= 0)
        return 0;
    if (lPhases <= 0 || !BankRows || dpBank == nullptr)
        throw std::runtime_error(bDecimateWalk ? "clPolyphase::Decimate(): no coefficient bank"
                                               : "clPolyphase::Interpolate(): no coefficient bank");

    // Scratch byte sizes are 32-bit: refuse what does not fit before allocating.
    const int64_t llWork = (int64_t(lTaps) + lSrcCount) * int64_t(sizeof(double));
    const int64_t llItems = int64_t(lDstLen > 0 ? lDstLen : 0) * int64_t(sizeof(_item));
    if (llWork > INT32_MAX || llItems > INT32_MAX)
        throw std::range_error(bDecimateWalk ? "clPolyphase::Decimate(): block too large"
                                             : "clPolyphase::Interpolate(): block too large");
    // The scratch buffers only grow, so a stream of equal blocks allocates on its first block
    // alone.
    if (llWork > WorkBuffer.GetSize())
        WorkBuffer.SetSize(int32_t(llWork));

    double *dpWork = static_cast<double *>(WorkBuffer.GetPtr());
    // With the lTaps history values in front, windows reaching back before this block need no
    // special case. The input is converted to double here, so both sample types share the same
    // bank and kernels.
    DSP->Copy(dpWork, dpHistory, lTaps);
    DSP->Convert(dpWork + lTaps, tpSrc, lSrcCount);
    // RunPhases can only start from a phase in 1 .. P. It leaves phase 1 and a restart gives P, so
    // a stream that begins there stays there.
    if (dpPhaseBank != nullptr && !bDecimateWalk && !bThreadPool && lPhase >= 1 && lPhase <= lRatioP)
        return RunPhases(tpDst, lDstLen, dpWork, lSrcCount, cpCapacity);
    if (llItems > ItemBuffer.GetSize())
        ItemBuffer.SetSize(int32_t(llItems));
    auto *spItems = static_cast<_item *>(ItemBuffer.GetPtr());

    // The accumulator walk: A advances by Q per output and by -P per input.
    const double *dpProc = dpWork;
    // The walk works on copies of the phase and the window position, which keeps the members
    // untouched if it throws.
    int32_t lA = lPhase;
    const int32_t lDstCount = PolyphaseWalk(dpProc, dpProc + lSrcCount, lSrcCount, lDstLen, lA, lRatioP, lRatioQ,
                                            bDecimateWalk, BankRows.get(), lPhases, spItems, cpCapacity, cpWindow);
    // Only a completed walk moves the stream on: a refused block leaves the
    // phase and the history as they were, so the caller can retry it.
    lPhase = lA;
    lZeroHistory = 0;
    DSP->Copy(dpHistory, dpProc, lTaps);

    float *fpDst;
    double *dpDst;
    Destinations(tpDst, fpDst, dpDst);
    // Interpolating by four or more, runs of outputs share a window (period
    // 0); else outputs this far apart fall on the same phase.
    const int32_t lPeriod =
        !bDecimateWalk && lRatioP >= 4 * int64_t(lRatioQ) ? 0 : lRatioP / std::gcd(lRatioP, lRatioQ);
    // With fewer outputs than workers the share would be 0, so such blocks are computed here.
    if (bThreadPool && lDstCount >= lThreadCount)
    {
        const int32_t lShare = lDstCount / lThreadCount;
        for (int32_t w = 0; w < lThreadCount; w++)
        {
            PolyphaseJob &Job = Jobs[size_t(w)];
            Job.Items = spItems;
            Job.fpDst = fpDst;
            Job.dpDst = dpDst;
            Job.lStart = w * lShare;
            // The last worker also takes the remainder: 10 outputs over 4 workers give 0-1, 2-3,
            // 4-5 and 6-9.
            Job.lEnd = w == lThreadCount - 1 ? lDstCount : (w + 1) * lShare;
            Job.lTaps = lTaps;
            Job.lPeriod = lPeriod;
        }
        ThreadPoolSubmit(lThreadCount, JobArgs.get());
    }
    else
    {
        DSP_LEVEL_CALL(PolyphaseDots, spItems, dpDst, fpDst, 0, lDstCount, lTaps, lPeriod);
    }
    return lDstCount;
}

template <class T>
int32_t clPolyphase::RunPhases(T *tpDst, int32_t lDstLen, const double *dpWork, int32_t lSrcCount,
                               const char *cpCapacity)
{
    // The walk's outputs by an integer factor P from phase A: phases A .. P - 1
    // on the window before the block, all P on the windows ending at each
    // input but the last, phase 0 on the last; then phase 1. Window w of
    // dpWork gives outputs w P - A .. w P - A + P - 1 of the call.
    const int32_t lP = lRatioP;
    // For P = 8 and 3 inputs, a fresh stream (phase 8) gives 0 + 16 + 1 = 17 outputs; later blocks
    // start at phase 1 and give 7 + 16 + 1 = 24, which is P per input.
    const int64_t llOutputs = int64_t(lP - lPhase) + int64_t(lP) * (lSrcCount - 1) + 1;
    // Checked before the kernel writes or the state changes, so a refused block can be given
    // again.
    if (llOutputs > lDstLen)
        throw std::range_error(cpCapacity);
    float *fpDst;
    double *dpDst;
    Destinations(tpDst, fpDst, dpDst);
    DSP_LEVEL_CALL(PolyphasePhaseRuns, dpWork, dpPhaseBank, dpDst, fpDst, lSrcCount + 1, lPhase,
                   int32_t(llOutputs), lTaps, lP);
    lPhase = 1;
    lZeroHistory = 0;
    // dpWork holds lTaps + lSrcCount values, so this copies the last lTaps of them. For blocks
    // shorter than the filter that includes part of the old history.
    DSP->Copy(dpHistory, dpWork + lSrcCount, lTaps);
    return int32_t(llOutputs);
}

template int32_t clPolyphase::Run(double *, int32_t, const double *, int32_t, bool);
template int32_t clPolyphase::Run(float *, int32_t, const float *, int32_t, bool);

int32_t clPolyphase::GetHistoryLength() const
{
    return lTaps;
}

bool clPolyphase::IsAccelerated() const
{
    return false;
}

void clPolyphase::ThreadPoolInitThread(int32_t lIndex)
{
    // These control bits belong to each thread, so every worker has to set them for itself.
    _mm_setcsr(_mm_getcsr() | 0x8000u);  // flush-to-zero
    _mm_setcsr(_mm_getcsr() | 0x0040u);  // denormals-are-zero
    try
    {
        const size_t sizeCount = Affinity.Mask.count();
        if (sizeCount == 0)
            return;
        // With too few processors for one each, every worker may run on the whole set.
        if (sizeCount < size_t(lThreadCount))
        {
            clProcessorSet::SetAffinity(Affinity);
            return;
        }
        // Worker i runs on the (i + 1)-th processor of the set.
        ProcessorMask Single;
        Single.iGroup = Affinity.iGroup;
        size_t sizeSeen = 0;
        for (size_t i = 0; i < Affinity.Mask.size(); i++)
        {
            // The counter moves only on processors in the set, because the bit test comes first.
            // For processors 2, 3 and 6, worker 1 passes over 2 and gets 3.
            if (Affinity.Mask.test(i) && sizeSeen++ == size_t(lIndex))
            {
                Single.Mask.set(i);
                break;
            }
        }
        clProcessorSet::SetAffinity(Single);
    }
    catch (const std::exception &e)
    {
        std::fprintf(stderr, "clPolyphase::ThreadPoolInitThread(): %s\n", e.what());
    }
}

void clPolyphase::ThreadPoolJob(int32_t, void *vpArg)
{
    // The record carries everything the kernel needs, so the worker index is not used. Shares do
    // not overlap, so workers write to separate parts of the destination.
    const auto *spJob = static_cast<const PolyphaseJob *>(vpArg);
    if (spJob == nullptr || spJob->lStart >= spJob->lEnd)
        return;
    DSP_LEVEL_CALL(PolyphaseDots, spJob->Items, spJob->dpDst, spJob->fpDst, spJob->lStart,
                   spJob->lEnd, spJob->lTaps, spJob->lPeriod);
}
