// The per-track chain: block geometry, buffers, analysis, input ramps, the
// rate ratio, the PCM chain and its dither.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>

#include "dsp/primitives/clDSPOp.h"
#include "engine/ChainSizes.h"
#include "engine/ParallelSteps.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"
#include "sources/clAudioTransport.h"

namespace
{
// Prepares the engine for a track: it checks the rates and the sample format, derives the block
// geometry, sizes the buffers and sets up the analysis and input ramps. Init then hands over to
// the 1-bit or the PCM set-up, depending on the output. The PCM side fixes the rate ratio first,
// because the filter and the buffer sizes depend on it, and applies the volume last. Bad
// preconditions end in an exception whose text starts with the Init prefix.
[[noreturn]] void InitError(const char *cpDetail)
{
    throw clXTarvanelEngine(std::string("clTarvanelEngine::Init(): ") + cpDetail);
}

// The family base of a rate: 44100, 48000 or 32000 when it is a multiple of
// one, else 50000.
uint32_t RateFamily(uint32_t uRate)
{
    // The order matters: 96000 is a multiple of both 48000 and 32000, and has to give 48000 so
    // that Init sees a multiple of 2 and not 3.
    for (uint32_t uBase : {44100u, 48000u, 32000u})
        if (uRate % uBase == 0)
            return uBase;
    return 50000;
}

// iType goes to the dither object, while cpName is used for the log line.
struct DitherChoice
{
    int32_t iType;
    const char *cpName;
};

// InitDither indexes this table with the setting itself, so every entry must stay at the position
// equal to its iType.
const DitherChoice Dithers[] = {{0, "none"},
                                {1, "1st order noise shaping"},
                                {2, "4th order noise shaping"},
                                {3, "9th order noise shaping"},
                                {4, "rectangular probability density function"},
                                {5, "triangular probability density function"},
                                {6, "frequency shaped dither"},
                                {7, "5th order noise shaping"},
                                {8, "gaussian probability density function"},
                                {9, "15th order linear noise shaping"}};
}  // namespace

// Runs before the first block of a track and may run again for the next one: the operator objects
// are kept once created, while sizes and filters are set anew.
void clTarvanelEngine::Init()
{
    if (Transport == nullptr)
        InitError("Transport == NULL");
    if (AEngine == nullptr)
        InitError("AEngine == NULL");
    if (uBaseRate == 0)
        InitError("uBaseRate == 0");
    if (AEngine->GetSampleRate() == 0)
        InitError("AEngine rate == 0");
    const uint64_t uiSampleSize = Transport->GetSampleSize();
    const uint64_t uiChannels = Transport->GetChannels();
    if (uiSampleSize == 0)
        InitError("sample size == 0");
    if (uiChannels == 0)
        InitError("channels == 0");
    const bool bOneBitInput = Transport->IsSDM();
    const uint64_t uiBlockBytes = Transport->GetBlockSize();
    // A byte of 1-bit input carries eight samples. A 4096-byte stereo block with a sample size of
    // 1 gives 32768 samples, or 16384 frames.
    const uint64_t uiBlockSamples = (uiBlockBytes / uiSampleSize) * (bOneBitInput ? 8u : 1u);

    bPreEmphasis = false;
    // Cleared before the set-up calls below, since SetUpConvolution only ever raises it.
    lLongestFilter = 0;
    lBlockBytes = int64_t(uiBlockBytes);
    lBlockSamples = int64_t(uiBlockSamples);
    lBlockFrames = int64_t(uiBlockSamples / uiChannels);
    Log.Add(' ', ("Block size: " + std::to_string(uiBlockBytes) + " (sample: " + std::to_string(uiSampleSize) + ")")
                     .c_str());

    const uint64_t uiBlocks = uint64_t(lBlocksPerRead);
    InputBuffer.SetSize(SizeOf({uiBlockBytes, uiBlocks}));
    // Sized for the widest spread: one input channel may go out on ENGINE_CHANNELS outputs, which
    // needs that many output bytes for each input byte.
    DirectSdmBuffer.SetSize(SizeOf({uiBlockBytes, ENGINE_CHANNELS, uiBlocks}));
    SampleBuffer.SetSize(SizeOf({uiBlockSamples, sizeof(double), uiBlocks}));

    // The analysis transform takes powers of two: an odd multiple of the
    // family (144000 Hz) rounds up.
    const uint32_t uMultiple = uBaseRate / RateFamily(uBaseRate);
    // At 192000 Hz the multiple is 4, giving a frame of 2048, a hop of 1024 and 1025 bins. The
    // lower bound of 1 covers rates below their family base, such as 22050, where the division
    // gives 0.
    uAnalysisSize = uint32_t(clDSPOp::ToPowerOfTwo(int32_t(std::max(uMultiple, 1u)))) * 512;
    uAnalysisHop = uAnalysisSize / 2;
    uAnalysisBins = uAnalysisSize / 2 + 1;
    auto *dpWindow = static_cast<double *>(AnalysisWindow.SetSize(SizeOf({uAnalysisSize, sizeof(double)})));
    EngineOp->WinHFT116D(dpWindow, int32_t(uAnalysisSize), true);

    // The 20 kHz low-pass: its corner at 21025 Hz whatever the rate.
    const double dScale = double(uBaseRate) / 88200.0;
    // The length grows with the rate to keep the transition equally steep in Hz. At 176400 Hz it
    // is 1536, made odd to 1535 so that the filter has a centre tap.
    int32_t lTaps20k = int32_t(std::lround(768.0 * dScale));
    if (lTaps20k % 2 == 0)
        lTaps20k--;
    // A single 1.0 at the centre passes samples unchanged. It keeps the filter object valid for
    // rates under twice their family base.
    static const double dPassThrough[3] = {0.0, 1.0, 0.0};
    // Ramps for 1-bit input are 64 times as long as the PCM ones, in both modes.
    const int32_t lRampSize = bVantor ? (bOneBitInput ? 4096 : 64) : (bOneBitInput ? 262144 : 4096);
    ParallelSteps(ENGINE_CHANNELS, [&](int32_t i) {
        if (AnalysisOp[i] == nullptr)
            AnalysisOp[i] = dspop_new();
        AnalysisOp[i]->FFTInitialize(int32_t(uAnalysisSize), true);
        AnalysisFrame[i].SetSize(SizeOf({uAnalysisSize, sizeof(double)}));
        // Cleared, unlike its neighbours, because the first frame reads it before anything is
        // written; old contents would leak into the first spectrum.
        AnalysisOverlap[i].SetSizeClear(SizeOf({uAnalysisHop, sizeof(double)}));
        AnalysisBins[i].SetSize(SizeOf({uAnalysisBins, 2 * sizeof(double)}));
        Spectrum[i].SetSize(SizeOf({uAnalysisBins, sizeof(double)}));
        if (Filter20kOp[i] == nullptr)
            Filter20kOp[i] = dspop_new();
        // The cutoff is a fraction of half the rate, so dividing by dScale holds it at the same
        // frequency: 0.4768 * 44100 and 0.2384 * 88200 are both about 21025 Hz.
        if (uMultiple >= 2)
            Filter20kOp[i]->FIRAllocateGaussian(0.4767573696145125 / dScale, lTaps20k, false);
        else
            Filter20kOp[i]->FIRAllocate(dPassThrough, 3);
        RampIn[i].SetSize(lRampSize);
    });

    if (AEngine->IsSDM())
        InitSDM();
    else
        InitPCM();
    // A new chain's first sample enters at full gain; the matrix set-up's
    // fade-in is for a chain that plays on.
    ParallelSteps(ENGINE_CHANNELS, [this](int32_t i) {
        RampIn[i].SetGain(1.0);
        RampIn[i].Reset();
    });
}

// Sets direction and ratio from the two rates. An iIntRatio of 0 marks a ratio that isn't a whole
// number: 44100 to 176400 gives direction 1 and 4, while 96000 to 44100 gives direction -1 and 0.
void clTarvanelEngine::SetRateRatio()
{
    const int32_t iIn = int32_t(uBaseRate);
    const int32_t iOut = int32_t(AEngine->GetSampleRate());
    // This counts the samples of all channels in a read and serves for sizing; the block loops
    // later overwrite it with frames per channel.
    lInputFrames = int64_t(SizeOf({uint64_t(lBlockSamples), uint64_t(lBlocksPerRead)}));
    dRatio = double(iOut) / double(iIn);
    if (iOut == iIn)
    {
        iDirection = 0;
        iIntRatio = 1;
    }
    else if (dRatio > 1.0)
    {
        iDirection = 1;
        iIntRatio = iOut % iIn == 0 ? iOut / iIn : 0;
    }
    else
    {
        iDirection = -1;
        iIntRatio = iIn % iOut == 0 ? iIn / iOut : 0;
    }
}

void clTarvanelEngine::LogRatio()
{
    char cRatio[32];
    std::snprintf(cRatio, sizeof(cRatio), "%g", dRatio);
    Log.Add(' ', (std::string("Playback engine ratio: ") + cRatio).c_str());
}

namespace
{
// Output frames of the PCM chain for uiFrames input frames.
uint64_t PcmOutputFrames(uint64_t uiFrames, int32_t iDirection, int32_t iIntRatio, double dRatio)
{
    if (iIntRatio != 0)
        return iDirection < 0 ? uiFrames / uint64_t(iIntRatio) : SizeOf({uiFrames, uint64_t(iIntRatio)});
    // Rounded up so that the buffers cover a partial frame: 4096 frames from 96000 to 44100 Hz
    // come to 1881.6 and give 1882.
    return uint64_t(std::ceil(dRatio * double(uiFrames)));
}
}  // namespace

// Follows a fixed order: ratio, filter, dither and speakers, then the buffers, then convolution,
// matrix and volume.
void clTarvanelEngine::InitPCM()
{
    SetRateRatio();
    lOutputFrames = int64_t(PcmOutputFrames(uint64_t(lInputFrames), iDirection, iIntRatio, dRatio));
    LogRatio();
    InitFilter(int32_t(uBaseRate), int32_t(AEngine->GetSampleRate()));
    InitDither();
    InitSpeakers(false);

    // One channel's frames of a read, before and after the rate change.
    const uint64_t uiChannelFrames = SizeOf({uint64_t(lBlockFrames), uint64_t(lBlocksPerRead)});
    // Channel buffers are sized from frames per channel, unlike lOutputFrames above, which covers
    // the samples of all channels.
    const uint64_t uiChannelOut = PcmOutputFrames(uiChannelFrames, iDirection, iIntRatio, dRatio);
    for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        ChannelBuffer[i].SetSize(SizeOf({uiChannelFrames, sizeof(double)}));
        MixBuffer[i].SetSize(SizeOf({uiChannelFrames, sizeof(double)}));
        ChannelOutBuffer[i].SetSize(SizeOf({uiChannelOut, sizeof(double)}));
        ChannelIntBuffer[i].SetSize(SizeOf({uiChannelOut, sizeof(int32_t)}));
    }
    OutputBuffer.SetSize(SizeOf({AEngine->GetChannels(), uint64_t(lOutputFrames), sizeof(int32_t)}));
    OutputBuffer.Clear();

    InitConvolution();
    InitMatrix(nullptr);
    ResetOutputChannels(64);
    // Comes after ResetOutputChannels, which puts the volume ramps at 0.0 and would undo a volume
    // set earlier.
    ApplyVolume(dVolume, bInvertPhase, true);
}

// Clears what the output channels carry over from earlier playback. The two delay lines need
// different idle values: 0.0 for samples and 0xAA for packed 1-bit data.
void clTarvanelEngine::ResetOutputChannels(int32_t lRampSize)
{
    const uint32_t uOutputChannels = std::min<uint32_t>(AEngine->GetChannels(), ENGINE_CHANNELS);
    for (uint32_t i = 0; i < uOutputChannels; i++)
    {
        Limiter[i].SetSize(lRampSize);
        Limiter[i].Reset();
        VolumeRamp[i].SetSize(lRampSize);
        VolumeRamp[i].ResetTo(0.0);
        DelayLine[i].Reset(0.0);
        DelayLineSDM[i].Reset(0xAA);
    }
}

void clTarvanelEngine::InitDither()
{
    const uint32_t uSeed = static_cast<uint32_t>(std::time(nullptr));
    // A setting outside 0 to 9 falls back to entry 5, so the table is never read out of bounds.
    const DitherChoice &Choice = Dithers[iDither >= 0 && iDither <= 9 ? iDither : 5];
    const uint32_t uBits = AEngine->GetBits();
    const uint32_t uOutputChannels = std::min<uint32_t>(AEngine->GetChannels(), ENGINE_CHANNELS);
    // Each channel gets its own seed, so the channels don't share one noise sequence.
    for (uint32_t i = 0; i < uOutputChannels; i++)
        Dither[i].Initialize(Choice.iType, int32_t(uBits), uSeed + i);
    Log.Add(' ', (std::string("Dither: ") + Choice.cpName + " for " + std::to_string(uBits) + "-bit").c_str());
}
