/*
 * Turns one channel's samples at the 1-bit rate into a filtered stream at a sixteenth of that
 * rate. Initialize stores two kind numbers and builds just the objects they call for; Process
 * later branches on the same numbers, so set-up and processing must agree on which kind owns which
 * object. Inside Process a block passes through PreFilter, one of three Decimate methods and
 * PostFilter, all in the caller's buffer with a shrinking count. Filters, ring and queue carry
 * history between calls, so blocks must arrive in stream order. Convert stands apart and reads no
 * state but the 6 dB flag.
 */
#include "sources/dsd/clDSD.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "core/clException.h"
#include "dsp/resample/clPolyphaseExt.h"
#include "dsp/resample/clPolyphaseVariants.h"
#include "dsp/resample/clPolyphaseXtr.h"

namespace
{

// Equals 2^4, the product of kind 0's four halvings. Those pass a literal 2 to each stage, so a
// change here alone would leave kind 0 at 16.
constexpr int32_t lFactor = 16;

// Butterworth low-pass designs (bilinear transform), b0..bN then a0..aN, cut-
// offs as fractions of the 1-bit rate (kHz at 2822400 Hz).
// A: 5th order, 0.0177154195 (50 kHz).
const double dTableA[] = {4.482113488447903e-07, 2.2410567442239515e-06, 4.482113488447903e-06,
                          4.482113488447903e-06, 2.2410567442239515e-06, 4.482113488447903e-07,
                          1.0, -4.639849709023014, 8.623402248334285, -8.024190604927146,
                          3.7380257110074884, -0.6973733026284504};
// B: 5th order, 0.0088577098 (25 kHz).
const double dTableB[] = {1.5268707027893402e-08, 7.634353513946701e-08, 1.5268707027893402e-07,
                          1.5268707027893402e-07, 7.634353513946701e-08, 1.5268707027893402e-08,
                          1.0, -4.819904604347874, 9.295729103196358, -8.966876131227872,
                          4.326212994246403, -0.83516087326839};
// C: 4th order, 0.0177154195 (50 kHz).
const double dTableC[] = {8.329162701263548e-06, 3.331665080505419e-05, 4.997497620758129e-05,
                          3.331665080505419e-05, 8.329162701263548e-06,
                          1.0, -3.7092073773285055, 5.1691582295246326, -3.207302422454491,
                          0.747484836861584};
// D: 8th order, 0.0106292517 (30 kHz), in extended precision.
const long double ldTableD[] = {
    1.30663795755436851209e-12L, 1.04531036604349480967e-11L, 3.65858628115223183386e-11L,
    7.31717256230446366772e-11L, 9.14646570288057958464e-11L, 7.31717256230446366772e-11L,
    3.65858628115223183386e-11L, 1.04531036604349480967e-11L, 1.30663795755436851209e-12L,
    1.0L, -7.65767531805504564346L, 25.6620523319747775304L, -49.1547162243985837904L,
    58.8619286192222688214L, -45.1229351457314606932L, 21.6247937420285651910L,
    -5.92350214022063514818L, 0.710054135514612161373L};

// The FIR stages of decimator kind 0: cut-off (fraction of Nyquist), taps.
struct StageDesign
{
    double dCutoff;
    int32_t lTaps;
};
// Each stage runs at half the rate of the one before, so the longest filter sits where a tap costs
// least. With 2822400 Hz in, the last stage works at 352800 Hz and cuts off at 0.35 x 176400 =
// 61740 Hz, below the output's Nyquist limit of 88200 Hz.
const StageDesign StageDesigns[4] = {{0.333, 37}, {0.333, 37}, {0.39, 47}, {0.35, 75}};

bool IsPolyphaseKind(uint32_t uiKind)
{
    return (uiKind >= 3 && uiKind <= 8) || uiKind == 11 || uiKind == 12;
}

bool IsFFTKind(uint32_t uiKind)
{
    return uiKind == 1 || uiKind == 2 || uiKind == 9 || uiKind == 10;
}

// Pre-filter kinds, run at the 1-bit rate; 12 and 13 only without decimation.
bool IsPreFilter(uint32_t uiKind, bool bDecimate)
{
    switch (uiKind)
    {
        case 0: case 1: case 6: case 7: case 8: case 9: case 10: case 11: return true;
        case 12: case 13: return !bDecimate;
        default: return false;
    }
}

bool IsPostFilter(uint32_t uiKind)
{
    // Kinds 12 and 13 are listed here and, without decimation, in IsPreFilter too. They still run
    // once: Process calls PostFilter on the decimating path alone, where IsPreFilter refuses them.
    return (uiKind >= 2 && uiKind <= 5) || uiKind == 12 || uiKind == 13;
}

}  // namespace

clDSD::clDSD() : DSP(dspop_new())
{
}

clDSD::~clDSD()
{
    // A destructor is noexcept by default, so an exception leaving it would end the process
    // through std::terminate.
    try
    {
        Uninitialize();
    }
    catch (...)
    {
    }
}

double *clDSD::Reserve(clDSPAlloc &Buffer, int64_t lCount)
{
    // The size is computed in 64 bits and in bytes, as GetSize reports it. The buffer is not
    // shrunk here, so steady block sizes stop allocating after the first call. DecimateFFT calls
    // this with samples still queued and counts on Resize keeping them.
    const int64_t lBytes = lCount * int64_t(sizeof(double));
    if (Buffer.GetSize() < lBytes)
        Buffer.Resize(lBytes);
    return static_cast<double *>(Buffer.GetPtr());
}

void clDSD::Initialize(uint32_t uiNewDecimator, uint32_t uiNewFilter, bool bNew6dB, bool bNewDecimate,
                       bool bNewParallel)
{
    // Has to come before the kinds are stored, because it sets both back to uiNone.
    Uninitialize();
    bParallel = bNewParallel;
    b6dB = bNew6dB;
    uiDecimator = uiNewDecimator;
    uiFilter = uiNewFilter;
    // The flags must be final before SetupFilter runs: filter kinds 12 and 13 choose their design
    // by bDecimate.
    bDecimate = uiNewDecimator == uiNone ? false : bNewDecimate;
    try
    {
        SetupDecimator();
        SetupFilter();
    }
    catch (const clException &e)
    {
        Uninitialize();
        throw clXDSD(std::string("clDSD::Initialize(): ") + e.what());
    }
    catch (...)
    {
        Uninitialize();
        throw;
    }
}

void clDSD::SetupDecimator()
{
    if (uiDecimator == uiNone)
        return;
    if (IsFFTKind(uiDecimator))
    {
        FFT = std::make_unique<clFFTDecimator>();
        bool bReady;
        if (uiDecimator <= 2)
            bReady = FFT->Initialize(lFactor, uiDecimator == 1 ? 4096 : 2048, static_cast<const double *>(nullptr),
                                     false);
        else
        {
            // The extended design of type 2 for the ratio: 2^20 taps (9) or
            // 4096 per output sample (10).
            const clPolyphaseDesign *spDesign =
                clPolyphaseExt::GetSharedByRatio(lFactor, 2, uiDecimator == 9 ? 1048576 : 4096 * lFactor);
            bReady = FFT->InitializeFromDesign(lFactor, *spDesign, false);
        }
        if (!bReady)
            throw clXDSD("clFFTDecimator::Initialize() refused the set-up");
        // ResetFFT writes its silence without checking the size, so the queue must be reserved
        // first. A filter length of 4096 gives 2 x 256 + 1 = 513 doubles.
        Reserve(FFTQueue, 2 * (FFT->GetFilterLength() / lFactor) + 1);
        ResetFFT();
    }
    else if (IsPolyphaseKind(uiDecimator))
    {
        Polyphase = std::make_unique<clPolyphase>();
        if (uiDecimator <= 6)
        {
            // The process-wide design: every channel's object loads the same one.
            const bool bMinPhase = uiDecimator == 4 || uiDecimator == 6;
            // Kinds 3 to 6 are the four pairs of the two flags: 3 sets neither, 4 minimum phase, 5
            // short, 6 both.
            const bool bShort = uiDecimator == 5 || uiDecimator == 6;
            Polyphase->Initialize(*clPolyphaseDesign::GetSharedByRatio(-lFactor, bShort, bMinPhase));
        }
        else if (uiDecimator == 8)
            Polyphase->Initialize(*clPolyphaseExt::GetSharedByRatio(-lFactor, 1, 1048576));
        else if (uiDecimator == 12)
        {
            // Unlike the shared designs above, this one is built anew for each object and
            // destroyed at the end of the block.
            clPolyphaseGauss Gauss;
            Gauss.Initialize(-lFactor, 2);
            Polyphase->Initialize(Gauss);
        }
        else
        {
            clPolyphaseXtr Xtr;
            Xtr.Initialize(-lFactor, false, uiDecimator == 11);
            Polyphase->Initialize(Xtr);
        }
    }
    else
    {
        // Kind 0; unknown kinds are set up alike and silenced by Process.
        for (int i = 0; i < 4; i++)
        {
            Stages[i].reset(dspop_new());
            Stages[i]->FIRDesign(StageDesigns[i].dCutoff, StageDesigns[i].lTaps, false);
        }
    }
}

void clDSD::SetupFilter()
{
    switch (uiFilter)
    {
        case 0:
        case 1:
            IIR.reset(dspop_new());
            // The order has to match the table: order 5 means 6 b and 6 a values, 12 in all.
            // Likewise order 4 goes with the 10 values of dTableC and order 8 with the 18 of
            // ldTableD.
            IIR->IIRInitializeDirect(uiFilter == 0 ? dTableA : dTableB, 5);
            break;
        case 2:
        case 4:
            FIR.reset(dspop_new());
            // These run on decimated samples, so the cut-off is a fraction of the lower Nyquist
            // limit: at 176400 Hz, 0.375 x 88200 = 33075 Hz and 0.453514739 x 88200 = 40000 Hz.
            FIR->FIRDesign(uiFilter == 2 ? 0.375 : 0.453514739, uiFilter == 2 ? 39 : 127, false);
            break;
        case 3:
        case 5:
            FIR.reset(dspop_new());
            FIR->FIRDesignMinimumPhase(uiFilter == 3 ? 0.375 : 0.453514739, uiFilter == 3 ? 39 : 127,
                                       0.0, false);
            break;
        case 6:
            FIR.reset(dspop_new());
            // Runs before decimation, where Nyquist is 1411200 Hz for a 2822400 Hz input:
            // 0.0248015873 x 1411200 = 35000 Hz.
            FIR->FIRDesign(0.0248015873015873, 511, false);
            break;
        case 7:
        {
            // PreFilter sums the whole ring at the start of a block, so it has to hold zeros
            // before the first one.
            double *dpRing = Reserve(MovingRing, uiMovingLength);
            DSP->Zero(dpRing, int32_t(uiMovingLength));
            uiMovingIndex = 0;
            IIR.reset(dspop_new());
            IIR->IIRInitializeDirect(dTableC, 4);
            break;
        }
        case 8:
        case 11:
        {
            // Flat-top window scaled to unity gain at 0 Hz.
            const int32_t lTaps = uiFilter == 8 ? 181 : 151;
            clDSPAlloc Taps;
            double *dpTaps = Reserve(Taps, lTaps);
            if (uiFilter == 8)
                DSP->WinHFT248D(dpTaps, lTaps, false);
            else
                DSP->WinHFT116D(dpTaps, lTaps, false);
            DSP->Mul(dpTaps, 1.0 / DSP->Sum(dpTaps, lTaps), lTaps);
            FIR.reset(dspop_new());
            FIR->FIRAllocate(dpTaps, lTaps);
            break;
        }
        case 9:
            Comb.Initialize(8, 8);
            break;
        case 10:
            IIR.reset(dspop_new());
            IIR->IIRInitializeDirect(ldTableD, 8);
            break;
        case 12:
            FIR.reset(dspop_new());
            // Both branches give the same cut-off in Hz: 0.28344671 x 88200 and 0.01771542 x
            // 1411200 are both 25000. The undecimated filter sees 16 times the rate and so needs
            // about 16 times the taps (16 x 105 + 1 = 1681) to span the same time.
            if (bDecimate)
                FIR->FIRAllocateGaussian(0.2834467120181406, 105, false);
            else
                FIR->FIRAllocateGaussian(0.017715419501133787, 1681, false);
            break;
        case 13:
            FIR.reset(dspop_new());
            if (bDecimate)
                FIR->FIRAllocateGaussian(0.25, 255, false);
            else
                FIR->FIRAllocateGaussian(0.015625, 4095, false);
            break;
        default:
            break;
    }
}

void clDSD::Uninitialize()
{
    // DSP is kept, since Process uses it to zero samples even on an uninitialised object. Setting
    // the kinds back to uiNone is what keeps Process from reaching the objects released here.
    try
    {
        for (auto &Stage : Stages)
            Stage.reset();
        IIR.reset();
        FIR.reset();
        FFT.reset();
        Polyphase.reset();
        Comb.Uninitialize();
        DecimationScratch.Free();
        MovingRing.Free();
        FFTQueue.Free();
        lFFTQueued = 0;
        lFFTCarry = 0;
        uiMovingIndex = 0;
        uiDecimator = uiNone;
        uiFilter = uiNone;
    }
    catch (const clException &e)
    {
        throw clXDSD(std::string("clDSD::Uninitialize(): ") + e.what());
    }
}

void clDSD::ResetFFT()
{
    // One block of the filter's latency (its length, in overlap-add),
    // decimated, as silence up front.
    FFT->Reset();
    lFFTQueued = FFT->GetFilterLength() / lFactor;
    DSP->Zero(static_cast<double *>(FFTQueue.GetPtr()), lFFTQueued);
    lFFTCarry = 0;
}

void clDSD::Reset()
{
    // Only the objects of the current kinds exist, hence the test before each call; with both
    // kinds none, the pointer tests all fail.
    for (auto &Stage : Stages)
        if (Stage)
            Stage->FIRReset();
    if (FFT)
        ResetFFT();
    if (Polyphase)
        Polyphase->Reset();
    if (IIR)
        IIR->IIRReset();
    if (FIR)
        FIR->FIRReset();
    if (MovingRing.GetPtr() != nullptr)
        DSP->Zero(static_cast<double *>(MovingRing.GetPtr()), int32_t(uiMovingLength));
    uiMovingIndex = 0;
    Comb.Reset();
}

uint32_t clDSD::Convert(double *dpDst, uint32_t sizeDst, const uint8_t *ucpSrc, uint32_t sizeSrc,
                        uint32_t uiChannels)
{
    // Compared in 64 bits because sizeSrc << 3 would wrap in 32: 2^29 bytes would seem to need 0
    // samples.
    if (uint64_t(sizeDst) < (uint64_t(sizeSrc) << 3))
        throw clXDSD("clDSD::Convert(): sizeDst < (sizeSrc << 3)");
    // Comes before the channel check, so an empty input returns 0 even with a channel count of 0.
    if (sizeSrc == 0)
        return 0;
    if (uiChannels == 0)
        throw clXDSD("clDSD::Convert(): no channels");
    const double dLevel = b6dB ? 2.0 : 1.0;
    const double dValues[2] = {-dLevel, dLevel};
    const uint32_t uiGroups = sizeSrc / uiChannels;
    // Sample t of channel j in group g lands at (8g + t) x uiChannels + j. With 2 channels, g = 1,
    // j = 1, t = 3 that is index 23. A byte 0xA0 unpacks to +, -, +, then five times -.
    for (uint32_t g = 0; g < uiGroups; g++)
    {
        const uint8_t *ucpGroup = ucpSrc + size_t(g) * uiChannels;
        double *dpFrames = dpDst + size_t(g) * 8 * uiChannels;
        for (uint32_t j = 0; j < uiChannels; j++)
        {
            const uint32_t uiByte = ucpGroup[j];
            double *dpOut = dpFrames + j;
            dpOut[0 * uiChannels] = dValues[(uiByte >> 7) & 1];
            dpOut[1 * uiChannels] = dValues[(uiByte >> 6) & 1];
            dpOut[2 * uiChannels] = dValues[(uiByte >> 5) & 1];
            dpOut[3 * uiChannels] = dValues[(uiByte >> 4) & 1];
            dpOut[4 * uiChannels] = dValues[(uiByte >> 3) & 1];
            dpOut[5 * uiChannels] = dValues[(uiByte >> 2) & 1];
            dpOut[6 * uiChannels] = dValues[(uiByte >> 1) & 1];
            dpOut[7 * uiChannels] = dValues[uiByte & 1];
        }
    }
    // Cannot wrap: the size check has shown that 8 x sizeSrc fits the 32-bit sizeDst. With 7 bytes
    // and 2 channels, 3 groups are converted and 48 is returned.
    return (uiGroups * uiChannels) << 3;
}

void clDSD::RunFIR(double *dpData, int32_t lCount)
{
    // FIR must exist here. Both callers ensure it by coming only with filter kinds for which
    // SetupFilter creates it.
    if (bParallel)
        FIR->FIRFilterMT(dpData, lCount);
    else
        FIR->FIRFilter(dpData, lCount);
}

void clDSD::PreFilter(double *dpData, int32_t lCount)
{
    if (!IsPreFilter(uiFilter, bDecimate))
        return;
    switch (uiFilter)
    {
        case 0:
        case 1:
            IIR->IIRFilter(dpData, lCount);
            break;
        case 7:
        {
            double *dpRing = static_cast<double *>(MovingRing.GetPtr());
            const uint32_t uiMask = uiMovingLength - 1;
            // The sum is taken afresh for each block, so rounding errors of the running update
            // below cannot build up beyond one call.
            double dSum = DSP->Sum(dpRing, int32_t(uiMovingLength));
            uint32_t uiIndex = uiMovingIndex;
            for (int32_t i = 0; i < lCount; i++)
            {
                // The input is saved first because its place receives the output. The slot at
                // uiIndex holds the oldest sample, and the mask wraps 31 to 0, which needs a
                // power-of-two length. With a ring full of -1, an input of +1 moves the sum from
                // -32 to -30 and gives -0.9375.
                const double dIn = dpData[i];
                const double dOld = dpRing[uiIndex];
                dpRing[uiIndex] = dIn;
                uiIndex = (uiIndex + 1) & uiMask;
                dSum = dSum + dIn - dOld;
                dpData[i] = dSum * dMovingScale;
            }
            uiMovingIndex = uiIndex;
            IIR->IIRFilter(dpData, lCount);
            break;
        }
        case 9:
            Comb.Process(dpData, lCount);
            break;
        case 10:
            IIR->IIRFilterExt(dpData, lCount);
            break;
        default:
            // 6, 8, 11, and 12, 13 without decimation.
            RunFIR(dpData, lCount);
            break;
    }
}

void clDSD::PostFilter(double *dpData, int32_t lCount)
{
    if (IsPostFilter(uiFilter))
        RunFIR(dpData, lCount);
}

int32_t clDSD::DecimateStages(double *dpData, int32_t lCount)
{
    // Each stage's output count is the next one's input count, so the order of the array matters:
    // 4096 samples become 2048, 1024, 512 and 256.
    for (auto &Stage : Stages)
        lCount = bParallel ? Stage->FIRDecimate_p(dpData, 2, lCount) : Stage->FIRDecimate(dpData, 2, lCount);
    return lCount;
}

int32_t clDSD::DecimateFFT(double *dpData, int32_t lCount)
{
    // The filter hands out whole blocks of its length, each a multiple of
    // 16, so every block's first output is due. Input goes in a block at a
    // time, which keeps the filter's own queues within their set-up size.
    const int32_t lBlock = FFT->GetFilterLength();
    const int32_t lKept = lBlock / lFactor;
    // The output count follows from the input count alone, not from what the filter has ready.
    // With a carry of 5 and 30 new samples, 35 / 16 gives 2 outputs and a carry of 3.
    const int32_t lOut = (lFFTCarry + lCount) / lFactor;
    lFFTCarry = (lFFTCarry + lCount) % lFactor;
    double *dpQueue = Reserve(FFTQueue, int64_t(lFFTQueued) + int64_t(lCount) / lFactor + 2 * lKept);
    for (int32_t lDone = 0; lDone < lCount; lDone += lBlock)
    {
        FFT->Put(dpData + lDone, std::min(lBlock, lCount - lDone));
        // Outputs come in blocks while they fall due one by one; the silence queued by ResetFFT
        // covers the gap. With a length of 4096, after 4095 inputs 255 outputs are due and the 256
        // zeros suffice.
        while (FFT->Get(dpQueue + lFFTQueued, lKept))
            lFFTQueued += lKept;
    }
    // Only now may dpData be overwritten, as the loop above was still reading its input from
    // there.
    DSP->Copy(dpData, dpQueue, lOut);
    lFFTQueued -= lOut;
    // The rest moves to the front, where the next call appends and reads. Source and target can
    // overlap, so memcpy would not do.
    std::memmove(dpQueue, dpQueue + lOut, size_t(lFFTQueued) * sizeof(double));
    return lOut;
}

int32_t clDSD::DecimatePolyphase(double *dpData, int32_t lCount)
{
    // One more than the quotient, because the phase carried between calls can add an output: two
    // blocks of 24 samples owe 3 outputs together, so one of them has to yield 2.
    const int32_t lCapacity = lCount / lFactor + 1;
    double *dpScratch = Reserve(DecimationScratch, lCapacity);
    const int32_t lOut = Polyphase->Process(dpScratch, lCapacity, dpData, lCount);
    DSP->Copy(dpData, dpScratch, lOut);
    return lOut;
}

int32_t clDSD::Process(double *dpData, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    try
    {
        if (!bDecimate)
        {
            // The pre-filter test comes first so that kinds 12 and 13, which pass both tests here,
            // are run and not skipped.
            if (IsPreFilter(uiFilter, false))
                PreFilter(dpData, lCount);
            else if (!IsPostFilter(uiFilter))
                DSP->Zero(dpData, lCount);
            return lCount;
        }
        // Also catches an object after Uninitialize, whose bDecimate may still be true while its
        // kind is 254. Without this test it would reach DecimatePolyphase with a null Polyphase.
        // The count is returned undivided.
        if (uiDecimator > 12)
        {
            DSP->Zero(dpData, lCount);
            return lCount;
        }
        PreFilter(dpData, lCount);
        // The last branch takes what remains up to 12, namely 3 to 8, 11 and 12, the same set as
        // IsPolyphaseKind. A new kind has to be added in both places.
        if (uiDecimator == 0)
            lCount = DecimateStages(dpData, lCount);
        else if (IsFFTKind(uiDecimator))
            lCount = DecimateFFT(dpData, lCount);
        else
            lCount = DecimatePolyphase(dpData, lCount);
        PostFilter(dpData, lCount);
        return lCount;
    }
    catch (const std::exception &e)
    {
        throw clXDSD(std::string("clDSD::Process(): ") + e.what());
    }
}
