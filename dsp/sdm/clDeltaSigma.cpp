/*
 * Converts PCM or packed 1-bit input to delta-sigma codes: an oversampling stage raises the rate
 * and the modulator turns the result into bytes. Initialize chooses the stages from the filter id,
 * and Reset clears their state and primes them with zeros. Bit input is first unpacked to doubles
 * and low-passed by Integrate. The Convert methods do the whole path within one call, in
 * sub-blocks where the modulator allows it. The ConvertPipelined methods let one worker oversample
 * the new block while another modulates the previous one, passing blocks through two alternating
 * slots. Filter histories, buffers, slots and meters are shared state, which the conversion calls
 * guard with one mutex.
 */
#include "dsp/sdm/clDeltaSigma.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "dsp/resample/clPolyphaseExt.h"
#include "dsp/sdm/clDeltaSigma_kernels.h"
#include "platform/ProcessorLevel.h"
#include "system/clEnvironment.h"

namespace
{

// Butterworth low-passes by the bilinear transform at the input bit rate.
const double dTableA[] = {-4.639849709023014, 8.623402248334285, -8.024190604927146, 3.7380257110074884,
                          -0.6973733026284504};
const double dTableB[] = {-4.819904604347874, 9.295729103196358, -8.966876131227872, 4.326212994246403,
                          -0.83516087326839};
const double dTableC[] = {-4.280018837063652, 7.372494351206129, -6.384373063046675, 2.7779424329039264,
                          -0.4856558703284568};
const double dTableD[] = {-7.657675318055046, 25.662052331974778, -49.154716224398584, 58.86192861922227,
                          -45.12293514573146,  21.624793742028565, -5.923502140220635,  0.7100541355146122};
// A row holds the order, the gain and the denominator from a1 on; a0 is 1 and is added by
// SetupIntegrators. The gain times 2^order equals the sum of the denominator, which makes the gain
// at DC 1: in the third row 1.2156677e-05 * 32 = 0.000389, and 1 plus its five coefficients gives
// the same. Changing a coefficient means changing the gain too.
const clDeltaSigma::IntegratorIIR IIRTables[] = {
    {5, 4.482113488447903e-07, dTableA},
    {5, 1.5268707027893402e-08, dTableB},
    {5, 1.2156677227231905e-05, dTableC},
    {8, 1.3066379575543685e-12, dTableD},
};

constexpr uint32_t uiClosed16M = 21;
constexpr uint32_t uiSincMx = 33;
constexpr int32_t lExtLength = 1048576;
constexpr double dTiny = 2.220446049250313e-16;  // 2^-52
// Output samples of a sub-block of the direct form, and the modulator's chunk:
// calls of whole chunks give the bytes of one call.
constexpr int32_t lSubOutputs = 16384;
constexpr int32_t lModulatorChunk = 512;
// Output samples of one stage call of a block the modulator takes whole.
constexpr int32_t lStageOutputs = 131072;

// True when the switch is set to a non-empty value whose integer is not 0.
bool EnvOn(const char *cpName)
{
    // An unset or empty switch counts as off. A value that is not an integer makes ToInt throw,
    // and the exception leaves the constructor that called this.
    const clString strValue = clEnvironment::GetValue(cpName);
    return !strValue.IsEmpty() && strValue.ToInt() != 0;
}

bool IsSetEmpty(const ProcessorMask &Set)
{
    return Set.Mask.none();
}

// Grows only: blocks and sub-blocks of changing length reuse the buffer.
template <class T>
void ResizeTo(clDSPAlloc &Buffer, int32_t lCount)
{
    const int32_t lBytes = lCount * int32_t(sizeof(T));
    if (Buffer.GetSize() < lBytes)
        Buffer.SetSizeClear(lBytes);
}

// Narrows sizes that were computed in 64 bits. 300,000,000 doubles are 2,400,000,000 bytes, which
// throws here instead of wrapping to a negative size.
int32_t ToInt32(int64_t llValue)
{
    if (llValue < 0 || llValue > std::numeric_limits<int32_t>::max())
        throw std::range_error("clDeltaSigma::StageLengths(): block too large");
    return int32_t(llValue);
}

}  // namespace

clDeltaSigma::clDeltaSigma()
    : DSP(dspop_new()), DSPWindowFIR(dspop_new()), DSPSincFIR(dspop_new()), DSPIIR(dspop_new()),
      Modulator(std::make_unique<clDeltaSigmaModulator>())
{
    bPipelines = EnvOn("DSP_USE_PIPELINES");
    bThreadPools = EnvOn("DSP_USE_THREADPOOLS");
    // For the two overriding switches being set is enough: their value is not looked at, so even 0
    // turns the feature off, and they win over the switches read above.
    if (clEnvironment::IsSet("DSP_SDM_NOPIPE"))
        bPipelines = false;
    if (clEnvironment::IsSet("DSP_SDM_NOTP"))
        bThreadPools = false;
}

clDeltaSigma::~clDeltaSigma()
{
    // The workers run jobs on this object, so they have to be stopped before its members are
    // destroyed.
    Uninitialize();
}

// Bit i of the mask stands for processor i, so this form reaches the first 64. Like the other two
// setters it only stores the choice; the next Initialize applies it.
void clDeltaSigma::SetProcessorMask(uint64_t ui64Mask)
{
    GeneralSet = ProcessorMask();
    for (size_t i = 0; i < 64; i++)
        if ((ui64Mask >> i) & 1u)
            GeneralSet.Mask.set(i);
    // Drops sets given through SetWorkerProcessors, so the next Initialize divides GeneralSet
    // again.
    bExplicitSets = false;
}

void clDeltaSigma::SetWorkerProcessors(const ProcessorMask &Oversampling, const ProcessorMask &Modulation)
{
    OversamplingSet = Oversampling;
    ModulationSet = Modulation;
    bExplicitSets = true;
}

void clDeltaSigma::SetProcessors(const ProcessorMask &General)
{
    GeneralSet = General;
    bExplicitSets = false;
}

// Divides GeneralSet between the two workers, lowest numbers to the modulator. With processors 0
// to 3, modulator 9 and pipelines on, 0 and 1 modulate while 2 and 3 oversample; without pipelines
// only 0 modulates. An empty set leaves both results empty, which ThreadPoolInitThread takes as no
// pinning, and a single processor serves both.
void clDeltaSigma::SplitProcessors(uint32_t uiModulator)
{
    OversamplingSet = ProcessorMask();
    ModulationSet = ProcessorMask();
    const size_t sizeCount = GeneralSet.Mask.count();
    if (sizeCount == 0)
        return;
    if (sizeCount == 1)
    {
        OversamplingSet = GeneralSet;
        ModulationSet = GeneralSet;
        return;
    }
    size_t sizeModulation = (uiModulator >= 9 && uiModulator <= 18 && bPipelines) ? 2 : 1;
    OversamplingSet.iGroup = GeneralSet.iGroup;
    ModulationSet.iGroup = GeneralSet.iGroup;
    for (size_t i = 0; i < GeneralSet.Mask.size(); i++)
    {
        if (!GeneralSet.Mask.test(i))
            continue;
        if (sizeModulation > 0)
        {
            ModulationSet.Mask.set(i);
            sizeModulation--;
        }
        else
            OversamplingSet.Mask.set(i);
    }
}

void clDeltaSigma::ThreadPoolInitThread(int32_t lIndex)
{
    // The control register belongs to the thread, so each worker sets it for itself. Decaying
    // filter tails would otherwise reach denormal numbers, which are far slower to compute with.
    _mm_setcsr(_mm_getcsr() | 0x8040u);  // flush-to-zero, denormals-are-zero
    try
    {
        // Index 0 is the oversampling worker and index 1 the modulating one, as in ThreadPoolJob.
        // Failing to pin a thread costs speed but not correctness, so the error is logged and the
        // worker carries on.
        if (lIndex == 0 && !IsSetEmpty(OversamplingSet))
            clProcessorSet::SetAffinity(OversamplingSet);
        else if (lIndex == 1 && !IsSetEmpty(ModulationSet))
            clProcessorSet::SetAffinity(ModulationSet);
    }
    catch (const std::exception &Ex)
    {
        std::fprintf(stderr, "clDeltaSigma::ThreadPoolInitThread(): %s\n", Ex.what());
    }
}

// Halves the output rate until it is below twice lFactor times the input rate. From 44100 to
// 11289600 with factor 8 the limit is 705600: the rate goes through 705600, which is still not
// below it, and ends at 352800, or 8 times the input. The test for a positive rate ends the loop
// when the input rate is 0, where the limit is 0 as well.
int32_t clDeltaSigma::GetMidRate(int32_t lInRate, int32_t lOutRate, int32_t lFactor)
{
    const int64_t llLimit = 2 * int64_t(lFactor) * int64_t(lInRate);
    while (lOutRate > 0 && int64_t(lOutRate) >= llLimit)
        lOutRate >>= 1;
    return lOutRate;
}

// The first stage's target ratio by filter id. BuildStages and CanConvert both take it from here,
// so they agree on where the two stages meet.
int32_t clDeltaSigma::GetMidFactor(uint32_t uiFilter)
{
    switch (uiFilter)
    {
        case 22:
        case 32:
        case 38:
        case 39:
        case 40:
        case 41:
        case 42:
            return 16;
        default:
            return 8;
    }
}

// Doubles the size from 4194304 for each edge passed, up to 32 times that, which still fits 32
// bits. Ratio 256 passes 64 and 128 and stops at its own edge, giving 4 * 4194304 = 16777216. A
// ratio equal to an edge belongs below it, while a rate equal to an edge belongs above.
int64_t clDeltaSigma::GetWideFFTSize(bool bByRatio, int64_t llValue)
{
    static const int64_t llRateEdges[] = {5000000, 10000000, 20000000, 40000000, 80000000};
    static const int64_t llRatioEdges[] = {64, 128, 256, 512, 1024};
    int64_t llClass = 1;
    for (int32_t i = 0; i < 5; i++)
    {
        const bool bBelow = bByRatio ? llValue <= llRatioEdges[i] : llValue < llRateEdges[i];
        if (bBelow)
            break;
        llClass *= 2;
    }
    return llClass * 4194304;
}

const clDeltaSigma::IntegratorIIR &clDeltaSigma::GetIntegratorIIR(int32_t lTable)
{
    if (lTable < 0 || lTable > 3)
        throw std::range_error("clDeltaSigma::GetIntegratorIIR(): no such table");
    return IIRTables[lTable];
}

// Sorts filter ids by the kind of stage BuildStages makes. An id listed as OneStage or TwoStage
// also needs a case in FirstDesign, and a new id needs one in CanConvert too, or it is refused
// there.
clDeltaSigma::eForm clDeltaSigma::FormOf(uint32_t uiFilter)
{
    switch (uiFilter)
    {
        case 0: case 1: case 2: case 3: case 4: case 5: case 11: case 14: case 15: case 16: case 17:
        case 18: case 24: case 25: case 26: case 34: case 35: case 253: case 254: case 255:
            return eForm::OneStage;
        case 6: case 7: case 8: case 9: case 10: case 19: case 20: case 22: case 27: case 28: case 29:
        case 32: case 36: case 37: case 38: case 39: case 40: case 41: case 42: case 43: case 44:
        case 45:
            return eForm::TwoStage;
        case 12: case 13: case 21:
            return eForm::Closed;
        case 23: case 30: case 31: case 33: case 46: case 47: case 48:
            return eForm::FFT;
        default:
            return eForm::None;
    }
}

void clDeltaSigma::Initialize(int32_t lInRate, int32_t lOutRate, uint32_t uiFilter, uint32_t uiModulator,
                              int32_t lIntegrator, clDeltaSigma *Shared)
{
    // The old set-up is torn down before the arguments are checked, so a refused rate leaves the
    // object uninitialised rather than in its former state.
    Uninitialize();
    if (!bExplicitSets)
        SplitProcessors(uiModulator);
    if (lInRate < 1 || lOutRate < 1)
        throw std::range_error("clDeltaSigma::Initialize(): invalid rate");
    InitializeCommon(false, lInRate, lOutRate, uiFilter, uiModulator, lIntegrator, Shared);
}

void clDeltaSigma::Initialize(int32_t lOsRatio, uint32_t uiFilter, uint32_t uiModulator, int32_t lIntegrator,
                              clDeltaSigma *Shared)
{
    Uninitialize();
    if (!bExplicitSets)
        SplitProcessors(uiModulator);
    if (lOsRatio < 1)
        throw std::range_error("clDeltaSigma::Initialize(): lOsRatio <= 0");
    InitializeCommon(true, lOsRatio, 0, uiFilter, uiModulator, lIntegrator, Shared);
}

// The order matters: the ratios come first because the integrators and stages read them, and the
// modulator and stages must exist before the sub-block sizes are worked out. In the ratio form lA
// is the ratio and lB is unused; in the rate form they are the input and output rates.
void clDeltaSigma::InitializeCommon(bool bByRatio, int32_t lA, int32_t lB, uint32_t uiFilter,
                                    uint32_t uiModulator, int32_t lIntegrator, clDeltaSigma *Shared)
{
    bTwoStage = false;
    lSecondFactor = 1;
    lShift = 0;
    int32_t lModRate;
    if (bByRatio)
    {
        // Modulator 8 runs at half the requested ratio, so 128 is treated as 64 from here on. The
        // rate branch below and CanConvert halve in the same way.
        const int32_t lRatio = uiModulator == 8 ? lA / 2 : lA;
        dOverallRatio = dFirstRatio = double(lRatio);
        bEqualRates = lRatio == 1;
        lA = lRatio;
        const int64_t llBase = 2822400;
        // No rate is known in the ratio form, so one is derived for the modulator: the ratio is
        // rounded up to whole multiples of 64, and 100 gives 2 * 2822400 = 5644800. For ids 253 to
        // 255 the ratio multiplies 2822400 directly. The result is capped at the largest 32-bit
        // value.
        const int64_t llRate = (uiFilter >= 253 && uiFilter <= 255) ? lRatio * llBase
                                                                    : ((int64_t(lRatio) + 63) / 64) * llBase;
        lModRate = int32_t(std::min<int64_t>(llRate, std::numeric_limits<int32_t>::max()));
    }
    else
    {
        lB = uiModulator == 8 ? lB / 2 : lB;
        dOverallRatio = dFirstRatio = double(lB) / double(lA);
        bEqualRates = lA == lB;
        lModRate = lB;
    }
    lIntegratorId = lIntegrator;
    SetupIntegrators(bByRatio, lA);
    BuildStages(bByRatio, lA, lB, uiFilter, Shared);
    // Raises the sharing instance's counter and takes the new value: from a parent at 100 the
    // first sharer gets 101 and the next 102, so they do not run on equal seeds. Initialisations
    // that share one parent change that counter without a lock and must not overlap.
    if (Shared != nullptr)
        iSeed = ++Shared->iSeed;
    else
        iSeed = int32_t(uint32_t(uint64_t(std::time(nullptr))));
    Modulator->SetProcessors(ModulationSet);
    Modulator->Initialize(lModRate, uiModulator, iSeed);
    SetupSubBlocks();
    // Has to be set before Reset, which returns at once on an uninitialised object and would leave
    // the stages unprimed. The gain follows because a SetGain made before this point was only
    // stored.
    bInitialized = true;
    Reset();
    Modulator->SetGain(dGain);
    ThreadPoolCreate(2);
}

// Turns the output budgets into input counts. With a first ratio of 8 and a second factor of 32,
// one input gives 256 outputs, so a sub-block is 16384 / 256 = 64 inputs, a stage part 131072 /
// 256 = 512 inputs, and lSubMid 16384 / 32 = 512 mid-rate samples. Rounding the ratio up keeps
// fractional ratios within the budget, and the lower bound of 1 keeps the loops advancing.
void clDeltaSigma::SetupSubBlocks()
{
    lSubBlock = 0;
    lSubMid = 0;
    lStagePart = 0;
    // Closed-form and FFT stages leave the sizes at 0, which SubBlocksOn and RunStagesInParts read
    // as run the block whole.
    if (!FirstStage || bEqualRates)
        return;
    const double dPerInput = bTwoStage ? std::ceil(dFirstRatio) * double(lSecondFactor) : std::ceil(dOverallRatio);
    lSubBlock = int32_t(std::max(1.0, std::floor(double(lSubOutputs) / dPerInput)));
    lStagePart = int32_t(std::max(1.0, std::floor(double(lStageOutputs) / dPerInput)));
    if (bTwoStage && lSecondFactor > 1)
        lSubMid = std::max(1, lSubOutputs / lSecondFactor);
}

// Sub-blocks are used only while the modulator has neither its pipelines nor its block filter on;
// otherwise it is given the block in one piece.
bool clDeltaSigma::SubBlocksOn() const
{
    return lSubBlock > 0 && !Modulator->GetPipelines() && !Modulator->GetBlockFilter();
}

// Sets up the filters for all integrator ids, not just the chosen one, because Reset clears each
// of them without asking which is in use. It reads bEqualRates and dOverallRatio, so those must be
// current.
void clDeltaSigma::SetupIntegrators(bool bByRatio, int32_t lRatio)
{
    // IIR: table by integrator id and rates.
    int32_t lTable;
    // Ids 3 and 4 fix the table. For the others the rates decide: equal rates take the third
    // table, a falling rate the second and a rising rate the first.
    if (lIntegratorId == 3)
        lTable = 1;
    else if (lIntegratorId == 4)
        lTable = 3;
    else if (bByRatio)
        lTable = lRatio == 1 ? 2 : 0;
    else
        lTable = bEqualRates ? 2 : (dOverallRatio < 1.0 ? 1 : 0);
    const IntegratorIIR &Table = IIRTables[lTable];
    const int32_t lOrder = Table.lOrder;
    // The numerator is the gain times (1 + z^-1)^order, so its terms are binomial numbers built
    // one from the other: 1, 5, 10, 10, 5, 1 for order 5. The array holds b0 to bN followed by a0
    // = 1 and a1 to aN.
    long double ldBinomial = 1.0L;
    if (lTable == 3)
    {
        // The order 8 table is set up in long double, and Integrate calls IIRFilterExt for the
        // same integrator id 4. The two choices have to change together.
        std::unique_ptr<long double[]> Coeffs(new long double[2 * (lOrder + 1)]);
        for (int32_t k = 0; k <= lOrder; k++)
        {
            Coeffs[k] = ldBinomial * Table.dGain;
            ldBinomial = ldBinomial * (lOrder - k) / (k + 1);
        }
        Coeffs[lOrder + 1] = 1.0L;
        for (int32_t k = 1; k <= lOrder; k++)
            Coeffs[lOrder + 1 + k] = Table.dpA[k - 1];
        DSPIIR->IIRInitializeDirect(Coeffs.get(), lOrder);
    }
    else
    {
        std::unique_ptr<double[]> Coeffs(new double[2 * (lOrder + 1)]);
        for (int32_t k = 0; k <= lOrder; k++)
        {
            Coeffs[k] = double(ldBinomial) * Table.dGain;
            ldBinomial = ldBinomial * (lOrder - k) / (k + 1);
        }
        Coeffs[lOrder + 1] = 1.0;
        for (int32_t k = 1; k <= lOrder; k++)
            Coeffs[lOrder + 1 + k] = Table.dpA[k - 1];
        DSPIIR->IIRInitializeDirect(Coeffs.get(), lOrder);
    }

    // Windowed-sinc FIR (Gaussian window 0.175).
    if (lIntegratorId == 7)
        DSPSincFIR->FIRAllocateGaussian(0.015625, 4095, false);
    else
        DSPSincFIR->FIRAllocateGaussian(25000.0 / 1411200.0, 1681, false);

    // Flat-top window taps summing to 1.
    const int32_t lTaps = lIntegratorId == 5 ? 151 : 181;
    clDSPAlloc Window(lTaps * int32_t(sizeof(double)));
    double *dpWindow = static_cast<double *>(Window.GetPtr());
    if (lIntegratorId == 5)
        DSPWindowFIR->WinHFT116D(dpWindow, lTaps, false);
    else
        DSPWindowFIR->WinHFT248D(dpWindow, lTaps, false);
    // Dividing by the sum makes the taps add up to 1, so a constant signal passes at its own level
    // whichever window was chosen.
    const double dSum = DSP->Sum(dpWindow, lTaps);
    DSPWindowFIR->Mul(dpWindow, 1.0 / dSum, lTaps);
    DSPWindowFIR->FIRAllocate(dpWindow, lTaps);

    Comb.Initialize(8, 8);
}

std::unique_ptr<clPolyphase> clDeltaSigma::NewStage()
{
    std::unique_ptr<clPolyphase> Stage(clPolyphase::Create());
    Stage->SetProcessorMask(OversamplingSet);
    return Stage;
}

// Finds the design for a first or only stage. The result refers either to a shared design or to a
// member of this object that a later Initialize fills anew. In the ratio form lA is the ratio and
// lB is ignored.
const clPolyphaseDesign &clDeltaSigma::FirstDesign(uint32_t uiFilter, bool bByRatio, int32_t lA, int32_t lB)
{
    // Plain designs: (short, minimum phase) from the low two bits.
    auto Plain = [&](uint32_t uiVariant) -> const clPolyphaseDesign & {
        // For ids 6 to 9 the caller subtracts 6 first: id 7 becomes variant 1, long and minimum
        // phase, and id 9 variant 3, short and minimum phase.
        const bool bShort = (uiVariant & 2) != 0;
        const bool bMinPhase = (uiVariant & 1) != 0;
        return bByRatio ? *clPolyphaseDesign::GetSharedByRatio(lA, bShort, bMinPhase)
                        : *clPolyphaseDesign::GetShared(lA, lB, bShort, bMinPhase);
    };
    auto Ext = [&](uint32_t uiType) -> const clPolyphaseDesign & {
        return bByRatio ? *clPolyphaseExt::GetSharedByRatio(lA, uiType, lExtLength)
                        : *clPolyphaseExt::GetShared(lA, lB, uiType, lExtLength);
    };
    // Runs just one of the two initialisers, by ratio or by rates, on the given member and returns
    // that member, so a case can name both forms in one statement.
    auto Member = [&](clPolyphaseDesign &Design, auto ByRatio, auto ByRates) -> const clPolyphaseDesign & {
        if (bByRatio)
            ByRatio();
        else
            ByRates();
        return Design;
    };
    switch (uiFilter)
    {
        case 0: case 1: case 2: case 3:
            return Plain(uiFilter);
        case 6: case 7: case 8: case 9:
            return Plain(uiFilter - 6);
        case 4:
        case 16:
            return Member(
                DesignLanczos, [&] { DesignLanczos.Initialize(lA, uint16_t(23), uiFilter == 16); },
                [&] { DesignLanczos.Initialize(lA, lB, uint16_t(23), uiFilter == 16); });
        case 5:
        case 10:
            return Member(
                DesignHalfband, [&] { DesignHalfband.Initialize(lA, 7.0); },
                [&] { DesignHalfband.Initialize(lA, lB, 7.0); });
        case 11:
            return Ext(0);
        case 14:
        case 15:
            return Member(
                DesignMQA, [&] { DesignMQA.Initialize(lA, uiFilter == 15); },
                [&] { DesignMQA.Initialize(lA, lB, uiFilter == 15); });
        case 17: case 18: case 19: case 20: case 34: case 35: case 36: case 37:
        {
            const bool bMinPhase = uiFilter == 18 || uiFilter == 20 || uiFilter == 35 || uiFilter == 37;
            const bool bShort = uiFilter >= 34;
            return Member(
                DesignXtr, [&] { DesignXtr.Initialize(lA, bMinPhase, bShort); },
                [&] { DesignXtr.Initialize(lA, lB, bMinPhase, bShort); });
        }
        case 22:
            return Ext(1);
        case 24: case 25: case 26:
            // Ids 24 to 26 give types 9 to 11. Ids 27 to 29 below subtract 18 and land on the same
            // types, aimed at the mid rate.
            return Ext(uiFilter - 15);
        case 27: case 28: case 29:
            return Ext(uiFilter - 18);
        case 32:
            return Ext(16);
        case 38: case 39: case 40: case 41: case 42: case 43: case 44: case 45:
        {
            const uint32_t uiKind = uiFilter - 38;
            return Member(
                DesignGauss, [&] { DesignGauss.Initialize(lA, uiKind); },
                [&] { DesignGauss.Initialize(lA, lB, uiKind); });
        }
        case 253: case 254: case 255:
        {
            // Counts down from the top id: 255 is variant 0, 254 variant 1 and 253 variant 2.
            const int32_t lVariant = int32_t(255 - uiFilter);
            return Member(
                DesignOcta, [&] { DesignOcta.Initialize(lA, true, lVariant); },
                [&] { DesignOcta.Initialize(lA, lB, true, lVariant); });
        }
        default:
            throw std::range_error("clDeltaSigma::Initialize(): invalid oversampler");
    }
}

// For id 21 the length shrinks as the factor grows so that their product stays 16777216: factor
// 256 gives 65536. Other ids use 16384 whatever the factor.
void clDeltaSigma::BuildClosed(uint32_t uiFilter, int32_t lFactor)
{
    int32_t lN = 16384;
    if (uiFilter == uiClosed16M)
        lN = lFactor > 0 ? 16777216 / lFactor : 0;
    Closed.reset(clClosedInterpolator::Create());
    Closed->Initialize(lFactor, lN, uiFilter == 13 ? 0 : 1);
    // RunStages gets the output length by shifting the input count by this exponent, so the factor
    // has to be a power of two, which CanConvert asks for with these ids.
    lShift = clDSPOp::TwosExp(lFactor);
}

void clDeltaSigma::BuildFFT(uint32_t uiFilter, int32_t lFactor, int64_t llSize)
{
    FFTInterpolator = std::make_unique<clFFTInterpolator>();
    if (llSize > std::numeric_limits<int32_t>::max())
        throw std::range_error("clDeltaSigma::Initialize(): filter too long");
    const bool bLanczos = uiFilter == 31 || uiFilter >= 46;
    if (!FFTInterpolator->InitializeFromDesign(lFactor, int32_t(llSize), 0, false, bLanczos))
        throw std::runtime_error("clDeltaSigma::Initialize(): FFT interpolator refused the design");
}

// Creates the stage objects for the filter id. Both ratios were set to the overall ratio by the
// caller, and the two-stage paths replace dFirstRatio and lSecondFactor, from which the buffer
// sizes are later worked out.
void clDeltaSigma::BuildStages(bool bByRatio, int32_t lIn, int32_t lOut, uint32_t uiFilter,
                               clDeltaSigma *Shared)
{
    const int32_t lK = GetMidFactor(uiFilter);
    int32_t lMid = lOut;
    if (!bByRatio)
    {
        lMid = GetMidRate(lIn, lOut, lK);
        // The second stage multiplies by an integer, so the mid rate has to divide the output
        // rate. With a sharing instance the test is skipped, since the polyphase stages are then
        // copied rather than designed.
        if (Shared == nullptr && (lMid < 1 || lOut % lMid != 0))
            throw std::runtime_error("clDeltaSigma::Initialize(): lOutRate % lMidRate != 0");
    }
    const eForm Form = FormOf(uiFilter);
    if (Form == eForm::None)
        throw std::range_error("clDeltaSigma::Initialize(): invalid oversampler");
    // lIn is the ratio by ratio.
    const int32_t lFactor = bByRatio ? lIn : lOut / lIn;
    if (Form == eForm::Closed)
    {
        BuildClosed(uiFilter, lFactor);
        return;
    }
    if (Form == eForm::FFT)
    {
        int64_t llSize = 0;
        switch (uiFilter)
        {
            case 23: llSize = lExtLength; break;
            case uiSincMx: llSize = GetWideFFTSize(bByRatio, bByRatio ? lIn : lOut); break;
            case 46: llSize = 2047; break;
            case 47: llSize = 8191; break;
            case 48: llSize = 32767; break;
            default: break;
        }
        BuildFFT(uiFilter, lFactor, llSize);
        return;
    }
    // Polyphase stages are copied from the sharing instance, so no design is computed again. That
    // instance must already be initialised with a filter of a matching form. Closed-form and FFT
    // filters returned above and are built separately for each instance.
    if (Shared != nullptr)
    {
        if (!Shared->FirstStage || (Form == eForm::TwoStage && !Shared->SecondStage))
            throw std::runtime_error("clDeltaSigma::Initialize(): shared instance has no stages");
        FirstStage = NewStage();
        *FirstStage = *Shared->FirstStage;
        if (Form == eForm::TwoStage)
        {
            // Overwrites the overall ratio stored earlier: StageLengths and GetOutputBytes need
            // the split that belongs to the copied stages.
            dFirstRatio = Shared->dFirstRatio;
            lSecondFactor = Shared->lSecondFactor;
            SecondStage = NewStage();
            *SecondStage = *Shared->SecondStage;
            bTwoStage = true;
        }
        return;
    }
    if (Form == eForm::OneStage)
    {
        const clPolyphaseDesign &Design = FirstDesign(uiFilter, bByRatio, lIn, lOut);
        FirstStage = NewStage();
        FirstStage->Initialize(Design);
        return;
    }
    // Two stages: the first to the mid rate, the short second by an integer
    // factor.
    int32_t lFirst = lIn;
    if (bByRatio)
    {
        const int32_t lJ = lK == 16 ? 4 : 3;
        // Gives the second stage the power of two that leaves about 8, or 16, for the first. Ratio
        // 256 with lJ 3 has log2 8, so dN is 5, the second factor 32 and the first 8. Ratios too
        // small to split keep a second factor of 1.
        const double dN = std::floor(std::log2(double(lIn)) - double(lJ));
        lSecondFactor = dN > 0.0 ? int32_t(1) << int32_t(dN) : 1;
        lFirst = lIn / lSecondFactor;
        dFirstRatio = double(lFirst);
    }
    else
    {
        dFirstRatio = double(lMid) / double(lIn);
        lSecondFactor = lOut / lMid;
    }
    const clPolyphaseDesign &Design = FirstDesign(uiFilter, bByRatio, lFirst, lMid);
    FirstStage = NewStage();
    FirstStage->Initialize(Design);
    if (bByRatio)
        DesignOcta.Initialize(lSecondFactor, false, 0);
    else
        DesignOcta.Initialize(lMid, lOut, false, 0);
    // The second stage is made even when its factor is 1, although RunStages then returns the
    // first stage's output directly.
    SecondStage = NewStage();
    SecondStage->Initialize(DesignOcta);
    bTwoStage = true;
}

// Stops the workers before the stages they use are freed. Clearing bInitialized first makes Reset
// do nothing and SetGain merely store its values until the next Initialize. Calling this twice is
// harmless.
void clDeltaSigma::Uninitialize()
{
    bInitialized = false;
    ThreadPoolDestroy();
    FirstStage.reset();
    SecondStage.reset();
    Closed.reset();
    FFTInterpolator.reset();
    Modulator->ThreadPoolDestroy();
}

// Answers from the rates alone, without building a stage. A zero rate, or a rate too low for the
// modulator, returns false before the filter id is looked at; after that an unknown id throws
// instead of returning false.
bool clDeltaSigma::CanConvert(int32_t lInRate, int32_t lOutRate, uint32_t uiFilter, uint32_t uiModulator)
{
    if (uiModulator == 8)
        lOutRate /= 2;
    if (lInRate == 0 || lOutRate == 0)
        return false;
    switch (uiModulator)
    {
        case 3: case 4: case 7: case 8: case 12:
            // The rate compared here is already halved for modulator 8. An output rate of 11289600
            // therefore passes for modulator 3, but becomes 5644800 and fails for modulator 8.
            if (lOutRate < 10240000)
                return false;
            break;
        default:
            break;
    }
    const int32_t lI = lInRate;
    const int32_t lR = lOutRate;
    const int32_t lM = GetMidRate(lI, lR, GetMidFactor(uiFilter));
    // Checks the first stage up to the mid rate and then the short second stage from there. When
    // the mid rate already equals the output rate, the first test decides alone.
    auto TwoStage = [&](auto First) {
        if (lM < 1)
            return false;
        if (lR / lM == 1)
            return bool(First());
        return First() && clPolyphaseOcta::CanConvert(lM, lR, false);
    };
    auto PowerOfTwo = [&] {
        if (lR % lI != 0)
            return false;
        const double dLog = std::log2(double(lR / lI));
        // The base-2 logarithm of a power of two is whole, so its fractional part must vanish: 256
        // gives 8 and passes, 384 gives about 8.58 and fails. The remainder test before it has
        // already refused output rates below the input rate.
        return dLog - std::floor(dLog) < dTiny;
    };
    switch (uiFilter)
    {
        case 0: case 1: case 2: case 3: case 5: case 17: case 18: case 34: case 35:
            return clPolyphaseDesign::CanConvert(lI, lR);
        case 4:
        case 16:
            return clPolyphaseLanczos::CanConvert(lI, lR);
        case 6: case 7: case 8: case 9: case 10: case 19: case 20: case 36: case 37:
            return TwoStage([&] { return clPolyphaseDesign::CanConvert(lI, lM); });
        case 11:
            return clPolyphaseExt::CanConvert(lI, lR, 0);
        case 12: case 13: case 21:
            return lR % lI == 0 && IsPowerOfTwo(lR / lI);
        case 14:
        case 15:
            return clPolyphaseMQA::CanConvert(lI, lR);
        case 22:
            return TwoStage([&] { return clPolyphaseExt::CanConvert(lI, lM, 1); });
        case 23: case 30: case 31: case 33: case 46: case 47: case 48:
            return PowerOfTwo();
        case 24: case 25: case 26: case 27: case 28: case 29:
            return TwoStage([&] { return clPolyphaseExt::CanConvert(lI, lM, 9); });
        case 32:
            return TwoStage([&] { return clPolyphaseExt::CanConvert(lI, lM, 16); });
        case 38: case 39: case 40:
            return TwoStage([&] { return clPolyphaseGauss::CanConvert(lI, lM, uiFilter - 38); });
        case 41:
        case 42:
            return TwoStage([&] { return clPolyphaseGauss::CanConvert(lI, lM, 3); });
        case 43: case 44: case 45:
            return TwoStage([&] { return clPolyphaseGauss::CanConvert(lI, lM, 5); });
        case 253: case 254: case 255:
            return lI >= 2000000 && clPolyphaseOcta::CanConvert(lI, lR, true);
        default:
            throw std::range_error("clDeltaSigma::CanConvert(): invalid oversampler");
    }
}

void clDeltaSigma::SetGain(double dNewGain, double dNewLevel)
{
    // Waits for a running conversion, so the gain cannot change within a block. dLevel takes
    // effect when the next bit input is unpacked; dGain also scales the meters.
    clSafeMutex Lock(&Mutex);
    dLevel = dNewLevel;
    dGain = dNewGain;
    if (bInitialized)
        Modulator->SetGain(dNewGain);
}

void clDeltaSigma::Reset()
{
    if (!bInitialized)
        return;
    // Held to the end, PrimeStages included, so no conversion can meet half-cleared filters.
    // PrimeStages takes no lock of its own.
    clSafeMutex Lock(&Mutex);
    Modulator->Reset();
    if (FirstStage)
        FirstStage->Reset();
    if (SecondStage)
        SecondStage->Reset();
    DSPIIR->IIRReset();
    DSPSincFIR->FIRReset();
    DSPWindowFIR->FIRReset();
    Comb.Reset();
    if (Closed)
        Closed->Reset();
    if (FFTInterpolator)
        FFTInterpolator->Reset();
    // Makes the next block run in one piece; later blocks may be split into sub-blocks.
    bWholeNext = true;
    lPipeIndex = 0;
    // Empties both slots, so a block that was oversampled but not yet modulated is dropped and the
    // next pipelined call returns no bytes.
    PipeSlots[0] = PipelineSlot();
    PipeSlots[1] = PipelineSlot();
    // Comes last because it pushes zeros through the stages, which must have been cleared by then.
    PrimeStages();
}

// Gives the bytes a destination needs for lCount input samples. With two stages the rounding up
// happens at the mid rate, as in StageLengths: 3 inputs at a first ratio of 2.5 and a factor of 4
// make ceil(7.5) * 4 = 32 codes, where the overall ratio of 10 would say 30.
int32_t clDeltaSigma::GetOutputBytes(int32_t lCount)
{
    double dSamples;
    if (bTwoStage)
        dSamples = std::ceil(double(lCount) * dFirstRatio) * double(lSecondFactor);
    else
        dSamples = std::ceil(double(lCount) * dOverallRatio);
    const double dBytes = (dSamples * double(Modulator->GetBitsPerCode()) + 7.0) / 8.0;
    // Written as a negation so that a NaN is caught too, since comparing it gives false. Sizes
    // beyond 32 bits saturate, and no real destination then passes the callers' length check.
    if (!(dBytes < double(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    if (dBytes < 1.0)
        return 0;
    return int32_t(dBytes);
}

void clDeltaSigma::SetConvolutionFilter(clFilter *pFilter)
{
    clSafeMutex Lock(&Mutex);
    // Only the pointer is kept: the caller owns the filter and must keep it alive until another
    // one or null is set. It is applied in Integrate, so it affects bit input only.
    Convolution = pFilter;
}

void clDeltaSigma::SetMetering(bool bOn)
{
    bMetering = bOn;
}

// Writes three values in decibels, held peak, last peak and last RMS, so the array needs room for
// three. The values are read without the mutex.
void clDeltaSigma::GetMeters(double *dpMeters)
{
    dpMeters[0] = dPeakHold;
    dpMeters[1] = dPeak;
    dpMeters[2] = dRMS;
}

// Counts in input samples. For FFT filters the two uses differ: with bLatency it is an estimate
// from the design and filter lengths, without it the interpolator's own delay, which PrimeStages
// feeds.
int32_t clDeltaSigma::StageDelay(bool bLatency)
{
    int32_t lDelay = 0;
    if (FirstStage)
        lDelay = FirstStage->GetHistoryLength();
    else if (Closed)
        lDelay = Closed->GetLength();
    else if (FFTInterpolator && bLatency)
        lDelay = int32_t(double(int64_t(FFTInterpolator->GetDesignLength()) +
                                4 * int64_t(FFTInterpolator->GetFilterLength())) /
                         dOverallRatio);
    else if (FFTInterpolator)
        lDelay = FFTInterpolator->GetDelay();
    // The second stage's history is counted at the mid rate, so it is divided by the first ratio:
    // 256 samples at ratio 8 are 32 input samples. The test avoids dividing by a ratio of
    // practically zero.
    if (SecondStage && std::fabs(dFirstRatio) > dTiny)
        lDelay += int32_t(std::ceil(double(SecondStage->GetHistoryLength()) / dFirstRatio));
    return lDelay;
}

int32_t clDeltaSigma::GetLatency()
{
    // The modulator's delay is counted in output samples and is brought to input samples by the
    // overall ratio, fractions dropped.
    return StageDelay(true) + int32_t(double(Modulator->GetErrorFilterDelay()) / dOverallRatio);
}

bool clDeltaSigma::IsAccelerated()
{
    return (FirstStage && FirstStage->IsAccelerated()) || (Closed && Closed->IsAccelerated()) ||
           (FFTInterpolator && FFTInterpolator->IsAccelerated());
}

// Works out the mid and output lengths for lCount inputs, stores them in lMidLength and lOutLength
// and makes the buffers large enough. 1000 inputs at a first ratio of 8 and a factor of 32 give
// 8000 and 256000 samples. RunStages relies on these members, so this has to be called for the
// same count first.
template <class T>
void clDeltaSigma::StageLengths(int32_t lCount, clDSPAlloc &Out)
{
    // Every size is checked before any buffer changes.
    const int64_t llSize = int64_t(sizeof(T));
    int32_t lMid = 0;
    int32_t lLength;
    if (bTwoStage)
    {
        lMid = ToInt32(int64_t(std::ceil(double(lCount) * dFirstRatio)));
        ToInt32(int64_t(lMid) * llSize);
        lLength = ToInt32(int64_t(lMid) * lSecondFactor);
    }
    else
        lLength = ToInt32(int64_t(std::ceil(double(lCount) * dOverallRatio)));
    ToInt32(int64_t(lLength) * llSize);
    lOutLength = lLength;
    if (bTwoStage)
    {
        lMidLength = lMid;
        ResizeTo<T>(MidBuffer, lMidLength);
    }
    ResizeTo<T>(Out, lOutLength);
}

// Runs one block through whichever stage exists and returns the samples written. The first
// two-stage step goes into MidBuffer, whose size comes from the preceding StageLengths call.
template <class T>
int32_t clDeltaSigma::RunStages(T *tpDst, int32_t lDstLen, const T *tpSrc, int32_t lCount)
{
    if (bTwoStage)
    {
        if (lSecondFactor == 1)
            return FirstStage->Process(tpDst, lDstLen, tpSrc, lCount);
        T *tpMid = static_cast<T *>(MidBuffer.GetPtr());
        const int32_t lMid = FirstStage->Process(tpMid, lMidLength, tpSrc, lCount);
        return SecondStage->Process(tpDst, lDstLen, tpMid, lMid);
    }
    if (FFTInterpolator)
    {
        FFTInterpolator->Put(tpSrc, lCount);
        // The interpolator may not have a full block queued yet. Zeros then stand in, so the
        // caller gets lDstLen samples either way; lDstLen must therefore be the exact length
        // wanted and not just a capacity.
        if (!FFTInterpolator->Get(tpDst, lDstLen))
            DSP->Zero(tpDst, lDstLen);
        return lDstLen;
    }
    if (Closed)
    {
        const int64_t llWanted = int64_t(lCount) << lShift;
        // The closed form writes exactly lCount shifted by lShift samples, 100 inputs at shift 8
        // giving 25600, so a shorter destination is refused before anything is processed.
        if (int64_t(lDstLen) < llWanted)
            throw std::runtime_error("*lpDstLen < lResLen");
        const int32_t lWanted = int32_t(llWanted);
        if (!Closed->Process(tpDst, lWanted, tpSrc, lCount))
            DSP->Zero(tpDst, lWanted);
        return lWanted;
    }
    return FirstStage->Process(tpDst, lDstLen, tpSrc, lCount);
}

// Splits a long block so that one stage call makes about lStageOutputs samples. With lStagePart
// 512, a block of 1000 inputs runs as 512 and 488.
template <class T>
int32_t clDeltaSigma::RunStagesInParts(T *tpDst, int32_t lDstLen, const T *tpSrc, int32_t lCount)
{
    if (lStagePart <= 0 || lCount <= lStagePart)
        return RunStages(tpDst, lDstLen, tpSrc, lCount);
    // The stages carry their state from call to call, so the parts give
    // the samples of one call over the block.
    int32_t lWritten = 0;
    for (int32_t lDone = 0; lDone < lCount; lDone += lStagePart)
    {
        const int32_t lPart = std::min(lStagePart, lCount - lDone);
        // Sets the lengths for this part. tpDst points into OutBuffer, which was sized for the
        // whole block, and ResizeTo never shrinks, so the buffer does not move here. The caller's
        // lDstLen is a copy, so lowering lOutLength leaves it intact.
        StageLengths<T>(lPart, OutBuffer);
        lWritten += RunStages(tpDst + lWritten, std::min(lOutLength, lDstLen - lWritten), tpSrc + lDone, lPart);
    }
    return lWritten;
}

// Feeds as many zeros as the stages delay and throws the result away, so the first real block
// meets filters with a full history. It also sets the meters, the held peak included, to their
// floor.
void clDeltaSigma::PrimeStages()
{
    const int32_t lDelay = StageDelay(false);
    if (lDelay < 1)
        return;
    // The byte count was rounded up, so eight times it covers the samples written: 10 one-bit
    // codes take 2 bytes and get room for 16 samples.
    const int64_t llOutCount = 8 * int64_t(GetOutputBytes(lDelay));
    const int32_t lOutCount = ToInt32(llOutCount);
    clAlignedAlloc Zeros;
    double *dpZeros = static_cast<double *>(Zeros.SetSizeClear(int64_t(lDelay) * int64_t(sizeof(double))));
    clDSPAlloc Scratch;
    double *dpScratch = static_cast<double *>(Scratch.SetSize(ToInt32(llOutCount * int64_t(sizeof(double)))));
    StageLengths<double>(lDelay, OutBuffer);
    RunStages(dpScratch, lOutCount, dpZeros, lDelay);
    dPeakHold = -386.0;
    dPeak = -386.0;
    dRMS = -386.0;
}

template void clDeltaSigma::StageLengths<double>(int32_t, clDSPAlloc &);
template void clDeltaSigma::StageLengths<float>(int32_t, clDSPAlloc &);
template int32_t clDeltaSigma::RunStages<double>(double *, int32_t, const double *, int32_t);
template int32_t clDeltaSigma::RunStages<float>(float *, int32_t, const float *, int32_t);

// Measures the modulator's input before the gain; SetMeters applies the gain to the results. An
// empty block drops peak and RMS to the floor but leaves the held peak.
template <class T>
void clDeltaSigma::Meter(const T *tpBlock, int32_t lCount)
{
    if (!bMetering)
        return;
    if (lCount < 1)
    {
        dPeak = -386.0;
        dRMS = -386.0;
        return;
    }
    T tMin, tMax;
    const T tRMS = DSP->RMS(tpBlock, lCount);
    DSP->MinMax(&tMin, &tMax, tpBlock, lCount);
    SetMeters(std::max(std::fabs(tMin), std::fabs(tMax)), tRMS);
}

template <class T>
void clDeltaSigma::SetMeters(T tPeak, T tRMS)
{
    // Single precision for float blocks: products rounded to float, floor 2^-23.
    const T tFloor = sizeof(T) == sizeof(float) ? T(1.1920928955078125e-07) : T(dTiny);
    // Applies the gain here because the samples were measured without it. A peak of 0.5 at gain 1
    // reads about -6.02 dB. Values under the floor are given as -386, which also keeps 0 away from
    // the logarithm.
    const T tP = T(tPeak * T(dGain));
    const T tR = T(tRMS * T(dGain));
    dPeak = tP < tFloor ? -386.0 : double(T(20) * std::log10(tP));
    dRMS = tR < tFloor ? -386.0 : double(T(20) * std::log10(tR));
    dPeakHold = std::max(dPeakHold, dPeak);
}

// lpLength goes in as the destination's capacity in bytes and comes back as the bytes written. The
// return value is the modulator's event count, where anything but 0 is reported as overload.
template <class T>
int32_t clDeltaSigma::ModulateOnly(uint8_t *pDst, int32_t *lpLength, const T *tpBlock, int32_t lCount)
{
    Meter(tpBlock, lCount);
    return Modulator->Process(pDst, lpLength, tpBlock, lCount, false);
}

template <class T>
int32_t clDeltaSigma::ModulateBlock(uint8_t *pDst, int32_t lDstLen, const T *tpSrc, int32_t lCount,
                                    bool *bpOverload)
{
    int32_t lLength = lDstLen;
    const int32_t lEvents = ModulateOnly(pDst, &lLength, tpSrc, lCount);
    if (bpOverload != nullptr)
        *bpOverload = lEvents != 0;
    return lLength;
}

// Expands a byte to eight doubles, so 4704 bytes become 37632 samples in 301056 bytes. The result
// lies in UnpackBuffer and lasts until the next call; Integrate then filters it in place.
double *clDeltaSigma::Unpack(const uint8_t *pSrc, int32_t lBytes)
{
    const int32_t lBufBytes = ToInt32(int64_t(lBytes) * 8 * int64_t(sizeof(double)));
    if (UnpackBuffer.GetSize() != lBufBytes)
        UnpackBuffer.SetSize(lBufBytes);
    double *dpSamples = static_cast<double *>(UnpackBuffer.GetPtr());
    DSP_LEVEL_CALL(UnpackBitsK, dpSamples, pSrc, lBytes, 2.0 * dLevel);
    return dpSamples;
}

// Low-passes the unpacked bits in place with the filter of the integrator id, keeping its history
// between calls. Ids without a case of their own use the IIR filter.
void clDeltaSigma::Integrate(double *dpSamples, int32_t lCount)
{
    switch (lIntegratorId)
    {
        case 1:
        case 5:
            if (bThreadPools)
                DSPWindowFIR->FIRFilterMT(dpSamples, lCount);
            else
                DSPWindowFIR->FIRFilter(dpSamples, lCount);
            break;
        case 6:
        case 7:
            if (bThreadPools)
                DSPSincFIR->FIRFilterMT(dpSamples, lCount);
            else
                DSPSincFIR->FIRFilter(dpSamples, lCount);
            break;
        case 2:
            Comb.Process(dpSamples, lCount);
            break;
        case 4:
            DSPIIR->IIRFilterExt(dpSamples, lCount);
            break;
        default:
            DSPIIR->IIRFilter(dpSamples, lCount);
            break;
    }
    if (Convolution != nullptr)
    {
        Convolution->Put(dpSamples, lCount);
        // Until the convolution filter has lCount samples ready the block is silent, which keeps
        // the sample count unchanged for the stages that follow.
        if (!Convolution->Get(dpSamples, lCount))
            DSP->Zero(dpSamples, lCount);
    }
}

template <class T>
int32_t clDeltaSigma::ConvertPCM(uint8_t *pDst, int32_t lDstLen, const T *tpSrc, int32_t lCount, bool *bpOverload)
{
    // Equal rates need no stage. The call is handed on before the lock is taken because Modulate
    // takes it itself.
    if (bEqualRates)
        return Modulate(pDst, lDstLen, tpSrc, lCount, bpOverload);
    clSafeMutex Lock(&Mutex);
    // Nothing has been consumed at this point, so after -1 the same block can be offered again
    // with a larger destination.
    if (lDstLen < GetOutputBytes(lCount))
        return -1;
    if (SubBlocksOn() && !bWholeNext)
        return ConvertSubBlocks(pDst, lDstLen, tpSrc, lCount, bpOverload);
    // The first block after Reset gets here even when sub-blocks are on. From the next block on,
    // the branch above takes over if the modulator allows it.
    bWholeNext = false;
    StageLengths<T>(lCount, OutBuffer);
    T *tpOut = static_cast<T *>(OutBuffer.GetPtr());
    const int32_t lOut = RunStagesInParts(tpOut, lOutLength, tpSrc, lCount);
    return ModulateBlock(pDst, lDstLen, tpOut, lOut, bpOverload);
}

template <class T>
int32_t clDeltaSigma::ConvertSubBlocks(uint8_t *pDst, int32_t lDstLen, const T *tpSrc, int32_t lCount,
                                       bool *bpOverload)
{
    // Sizes SubBuffer for a full sub-block and leaves its output count in lOutLength, which is
    // passed on as the largest output one step can make.
    StageLengths<T>(lSubBlock, SubBuffer);
    int32_t lLength = lDstLen;
    const int32_t lEvents = ModulateSubBlocks<T>(
        pDst, &lLength, lCount, lSubBlock, lOutLength, [&](T *tpOut, int32_t lCap, int32_t lStart, int32_t lPart) {
            // Recomputes the lengths because the last part may be shorter. SubBuffer already has
            // room for a full step plus one chunk, so this cannot move the memory that tpOut
            // points into.
            StageLengths<T>(lPart, SubBuffer);
            return RunStages(tpOut, std::min(lCap, lOutLength), tpSrc + lStart, lPart);
        });
    if (bpOverload != nullptr)
        *bpOverload = lEvents != 0;
    return lLength;
}

// Runs the second stage and the modulator over mid-rate samples left by the other worker. The
// first block after Reset is one step of its full length; later steps of 512 samples at a factor
// of 32 make 16384 outputs. The lower bound of 1 keeps the step positive for an empty block.
template <class T>
int32_t clDeltaSigma::ModulateMid(uint8_t *pDst, int32_t *lpLength, const T *tpMid, int32_t lCount)
{
    const int32_t lStep = bWholeNext ? std::max(lCount, 1) : lSubMid;
    bWholeNext = false;
    const int32_t lMaxOut = ToInt32(int64_t(lStep) * lSecondFactor);
    return ModulateSubBlocks<T>(pDst, lpLength, lCount, lStep, lMaxOut,
                                [&](T *tpOut, int32_t lCap, int32_t lStart, int32_t lPart) {
                                    return SecondStage->Process(tpOut, lCap, tpMid + lStart, lPart);
                                });
}

// Alternates between producing a step of samples with fnStage and modulating the whole chunks
// among them. The carry stays below one chunk, so a buffer of one chunk plus lMaxOut is enough. On
// return lpLength holds the bytes written.
template <class T, class Stage>
int32_t clDeltaSigma::ModulateSubBlocks(uint8_t *pDst, int32_t *lpLength, int32_t lCount, int32_t lStep,
                                        int32_t lMaxOut, Stage &&fnStage)
{
    // The samples past the last whole chunk wait at the buffer's start for
    // the next sub-block; the meters take the whole block's peak and mean
    // square.
    ResizeTo<T>(SubBuffer, lModulatorChunk + lMaxOut);
    T *tpOut = static_cast<T *>(SubBuffer.GetPtr());
    const int32_t lDstLen = *lpLength;
    int32_t lCarry = 0;
    int32_t lWritten = 0;
    int32_t lEvents = 0;
    T tPeak = T(0);
    double dSquares = 0.0;
    int64_t llMetered = 0;
    // Runs once even for an empty block, so the modulator still gets its closing call; counting at
    // least 1 per round then ends the loop.
    for (int32_t lDone = 0; lDone < lCount || lDone == 0;)
    {
        const int32_t lPart = std::min(lStep, lCount - lDone);
        const int32_t lReady = lCarry + (lPart > 0 ? fnStage(tpOut + lCarry, lMaxOut, lDone, lPart) : 0);
        lDone += std::max(lPart, 1);
        const bool bLast = lDone >= lCount;
        // With 16000 samples ready, 31 chunks or 15872 samples are taken and 128 wait for the next
        // step. The last step takes the remainder as well, so nothing stays behind after the call.
        const int32_t lTake = bLast ? lReady : lReady / lModulatorChunk * lModulatorChunk;
        if (bMetering && lTake > 0)
        {
            T tMin, tMax;
            const double dRMS = double(DSP->RMS(tpOut, lTake));
            DSP->MinMax(&tMin, &tMax, tpOut, lTake);
            tPeak = std::max({tPeak, std::fabs(tMin), std::fabs(tMax)});
            // RMS values of parts cannot be averaged directly. Each is turned back into a sum of
            // squares, and one root over the total count gives the RMS of the whole block.
            dSquares += dRMS * dRMS * double(lTake);
            llMetered += lTake;
        }
        // A call without samples would count as the modulator's block.
        if (lTake > 0 || bLast)
        {
            int32_t lLength = lDstLen - lWritten;
            lEvents += Modulator->Process(pDst + lWritten, &lLength, tpOut, lTake, false);
            // Whole chunks of one-bit codes fill whole bytes, 512 codes making 64, so the next
            // output can start at the following byte.
            lWritten += lLength;
        }
        lCarry = lReady - lTake;
        if (lTake > 0 && lCarry > 0)
            std::memmove(tpOut, tpOut + lTake, size_t(lCarry) * sizeof(T));
    }
    if (bMetering)
    {
        if (llMetered > 0)
            SetMeters(tPeak, T(std::sqrt(dSquares / double(llMetered))));
        else
            Meter(tpOut, 0);
    }
    *lpLength = lWritten;
    return lEvents;
}

int32_t clDeltaSigma::Convert(uint8_t *pDst, int32_t lDstLen, const uint8_t *pSrc, int32_t lSrcCount,
                              bool *bpOverload)
{
    clSafeMutex Lock(&Mutex);
    const int32_t lCount = ToInt32(int64_t(lSrcCount) * 8);
    if (lDstLen < GetOutputBytes(lCount))
        return -1;
    // Comes before unpacking and filtering, so a block that is too large throws while the
    // integrator's history is still untouched.
    StageLengths<double>(lCount, OutBuffer);
    double *dpSamples = Unpack(pSrc, lSrcCount);
    Integrate(dpSamples, lCount);
    if (bEqualRates)
        return ModulateBlock(pDst, lDstLen, dpSamples, lCount, bpOverload);
    double *dpOut = static_cast<double *>(OutBuffer.GetPtr());
    const int32_t lOut = FirstStage->Process(dpOut, lOutLength, dpSamples, lCount);
    return ModulateBlock(pDst, lDstLen, dpOut, lOut, bpOverload);
}

int32_t clDeltaSigma::Convert(uint8_t *pDst, int32_t lDstLen, const double *pSrc, int32_t lSrcCount,
                              bool *bpOverload)
{
    return ConvertPCM(pDst, lDstLen, pSrc, lSrcCount, bpOverload);
}

int32_t clDeltaSigma::Convert(uint8_t *pDst, int32_t lDstLen, const float *pSrc, int32_t lSrcCount,
                              bool *bpOverload)
{
    return ConvertPCM(pDst, lDstLen, pSrc, lSrcCount, bpOverload);
}

template <class T>
int32_t clDeltaSigma::ModulatePCM(uint8_t *pDst, int32_t lDstLen, const T *tpSrc, int32_t lCount, bool *bpOverload)
{
    clSafeMutex Lock(&Mutex);
    if (int64_t(lDstLen) * 8 < int64_t(lCount))
        return -1;
    return ModulateBlock(pDst, lDstLen, tpSrc, lCount, bpOverload);
}

int32_t clDeltaSigma::Modulate(uint8_t *pDst, int32_t lDstLen, const double *pSrc, int32_t lSrcCount,
                               bool *bpOverload)
{
    return ModulatePCM(pDst, lDstLen, pSrc, lSrcCount, bpOverload);
}

int32_t clDeltaSigma::Modulate(uint8_t *pDst, int32_t lDstLen, const float *pSrc, int32_t lSrcCount,
                               bool *bpOverload)
{
    return ModulatePCM(pDst, lDstLen, pSrc, lSrcCount, bpOverload);
}

// Bytes the next pipelined call will write. They depend on the block waiting in the other slot,
// not on the one being passed in, so the first call after Reset needs none. 4000 mid-rate samples
// at a factor of 32 and one bit per code need 16000 bytes.
int32_t clDeltaSigma::PendingBytes() const
{
    const PipelineSlot &Slot = PipeSlots[lPipeIndex ^ 1];
    if (Slot.lKind == 0)
        return 0;
    // First-stage outputs: at most lSecondFactor codes each.
    const int64_t llCodes = int64_t(Slot.lCount) * (Slot.bMid ? lSecondFactor : 1);
    const int64_t llBits = llCodes * int64_t(Modulator->GetBitsPerCode());
    return int32_t(std::min<int64_t>((llBits + 7) / 8, std::numeric_limits<int32_t>::max()));
}

// Returns the bytes of the previous call's block and leaves the new one oversampled in its slot,
// so output lags by one call. The last block comes out only when another call follows it.
template <class T>
int32_t clDeltaSigma::PipelineCall(uint8_t *pDst, int32_t lDstLen, T *tpSrc, int32_t lCount, int32_t lKind,
                                   bool *bpOverload)
{
    // The mutex is held by the caller. Worker 0 fills slot i, worker 1
    // drains slot i ^ 1; both are caught here so that neither error is lost.
    ConvertJob Stage = {tpSrc, lCount, 0, lKind};
    ConvertJob Modulation = {pDst, lDstLen, 0, 4};
    void *const vpArgs[2] = {&Stage, &Modulation};
    PipeErrors[0] = nullptr;
    PipeErrors[1] = nullptr;
    // Both jobs live on this stack frame and their results are read right below, so the submit
    // must not return before both workers are done.
    ThreadPoolSubmit(2, vpArgs);
    // The slot just filled becomes the one drained next time. This happens before errors are
    // thrown, so the slots keep alternating after a failure too.
    lPipeIndex ^= 1;
    for (std::exception_ptr &Error : PipeErrors)
        if (Error)
        {
            // Taken out before both entries are cleared, so an old error cannot surface in a later
            // call. If both workers failed, worker 0's error is the one thrown.
            const std::exception_ptr Thrown = Error;
            PipeErrors[0] = nullptr;
            PipeErrors[1] = nullptr;
            std::rethrow_exception(Thrown);
        }
    if (bpOverload != nullptr)
        *bpOverload = Modulation.lResult != 0;
    return Modulation.lLength;
}

// Runs on the pool threads. Kinds 1 and 2 are float and double PCM, kind 3 is unpacked bit input.
// The workers use different slots and buffers, and lPipeIndex changes only between submits, so
// they need no lock against each other.
void clDeltaSigma::ThreadPoolJob(int32_t lIndex, void *vpArg)
{
    ConvertJob &Job = *static_cast<ConvertJob *>(vpArg);
    try
    {
        if (lIndex == 0)
        {
            const int32_t i = lPipeIndex;
            PipelineSlot &Slot = PipeSlots[i];
            // Emptied before the work starts: if a stage throws, the next call finds kind 0 and
            // modulates nothing instead of stale data.
            Slot = PipelineSlot();
            clDSPAlloc &Buffer = PipeBuffers[i];
            int32_t lOut;
            // Here worker 0 runs just the first stage and marks the slot bMid; worker 1 runs the
            // second stage in small steps together with the modulator, through ModulateMid.
            if (Job.lKind != 3 && lSubMid > 0 && SubBlocksOn())
            {
                const int32_t lMid = ToInt32(int64_t(std::ceil(double(Job.lLength) * dFirstRatio)));
                if (Job.lKind == 1)
                {
                    ResizeTo<float>(Buffer, lMid);
                    lOut = FirstStage->Process(static_cast<float *>(Buffer.GetPtr()), lMid,
                                               static_cast<const float *>(Job.vpBuffer), Job.lLength);
                }
                else
                {
                    ResizeTo<double>(Buffer, lMid);
                    lOut = FirstStage->Process(static_cast<double *>(Buffer.GetPtr()), lMid,
                                               static_cast<const double *>(Job.vpBuffer), Job.lLength);
                }
                Slot = {Buffer.GetPtr(), lOut, Job.lKind, true};
                return;
            }
            if (Job.lKind == 1)
            {
                StageLengths<float>(Job.lLength, Buffer);
                lOut = RunStages(static_cast<float *>(Buffer.GetPtr()), lOutLength,
                                 static_cast<const float *>(Job.vpBuffer), Job.lLength);
            }
            else if (Job.lKind == 2)
            {
                StageLengths<double>(Job.lLength, Buffer);
                lOut = RunStages(static_cast<double *>(Buffer.GetPtr()), lOutLength,
                                 static_cast<const double *>(Job.vpBuffer), Job.lLength);
            }
            else
            {
                StageLengths<double>(Job.lLength, Buffer);
                double *dpSamples = static_cast<double *>(Job.vpBuffer);
                double *dpOut = static_cast<double *>(Buffer.GetPtr());
                Integrate(dpSamples, Job.lLength);
                if (bEqualRates)
                {
                    // The samples lie in UnpackBuffer, which the next call overwrites before this
                    // slot has been drained, so they need a copy in the slot's own buffer.
                    DSP->Copy(dpOut, dpSamples, Job.lLength);
                    lOut = Job.lLength;
                }
                else
                    lOut = FirstStage->Process(dpOut, lOutLength, dpSamples, Job.lLength);
            }
            Slot = {Buffer.GetPtr(), lOut, Job.lKind};
            return;
        }
        PipelineSlot &Slot = PipeSlots[lPipeIndex ^ 1];
        const int32_t lKind = Slot.lKind;
        // Marked empty before modulating, so a block whose modulation throws is not tried again.
        // Kind 0 on entry means nothing is pending, and the call reports 0 bytes.
        Slot.lKind = 0;
        if (lKind == 0)
        {
            Job.lLength = 0;
            Job.lResult = 0;
        }
        else if (Slot.bMid && lKind == 1)
            Job.lResult = ModulateMid(static_cast<uint8_t *>(Job.vpBuffer), &Job.lLength,
                                      static_cast<const float *>(Slot.vpData), Slot.lCount);
        else if (Slot.bMid)
            Job.lResult = ModulateMid(static_cast<uint8_t *>(Job.vpBuffer), &Job.lLength,
                                      static_cast<const double *>(Slot.vpData), Slot.lCount);
        else if (lKind == 1)
            Job.lResult = ModulateOnly(static_cast<uint8_t *>(Job.vpBuffer), &Job.lLength,
                                       static_cast<const float *>(Slot.vpData), Slot.lCount);
        else
            Job.lResult = ModulateOnly(static_cast<uint8_t *>(Job.vpBuffer), &Job.lLength,
                                       static_cast<const double *>(Slot.vpData), Slot.lCount);
    }
    catch (...)
    {
        if (lIndex == 1)
            Job.lLength = 0;
        // An exception must not leave a pool thread. It is stored under the worker's index, and
        // PipelineCall throws it again on the calling thread.
        PipeErrors[lIndex & 1] = std::current_exception();
    }
}

int32_t clDeltaSigma::ConvertPipelined(uint8_t *pDst, int32_t lDstLen, const uint8_t *pSrc, int32_t lSrcCount,
                                       bool *bpOverload)
{
    clSafeMutex Lock(&Mutex);
    const int32_t lCount = ToInt32(int64_t(lSrcCount) * 8);
    if (lDstLen < PendingBytes())
        return -1;
    // Unpacking is done on the calling thread; worker 0 then integrates the samples in place, so
    // pSrc is not needed after this line.
    double *dpSamples = Unpack(pSrc, lSrcCount);
    return PipelineCall(pDst, lDstLen, dpSamples, lCount, 3, bpOverload);
}

template <class T>
int32_t clDeltaSigma::PipelinedPCM(uint8_t *pDst, int32_t lDstLen, const T *tpSrc, int32_t lCount, bool *bpOverload)
{
    // With equal rates there is nothing to overlap, so the block is modulated directly and its own
    // bytes come back from this call, without the lag of one block.
    if (bEqualRates)
        return Modulate(pDst, lDstLen, tpSrc, lCount, bpOverload);
    clSafeMutex Lock(&Mutex);
    if (lDstLen < PendingBytes())
        return -1;
    // Worker 0 only reads PCM sources.
    return PipelineCall(pDst, lDstLen, const_cast<T *>(tpSrc), lCount, sizeof(T) == sizeof(float) ? 1 : 2,
                        bpOverload);
}

int32_t clDeltaSigma::ConvertPipelined(uint8_t *pDst, int32_t lDstLen, const double *pSrc, int32_t lSrcCount,
                                       bool *bpOverload)
{
    return PipelinedPCM(pDst, lDstLen, pSrc, lSrcCount, bpOverload);
}

int32_t clDeltaSigma::ConvertPipelined(uint8_t *pDst, int32_t lDstLen, const float *pSrc, int32_t lSrcCount,
                                       bool *bpOverload)
{
    return PipelinedPCM(pDst, lDstLen, pSrc, lSrcCount, bpOverload);
}
