// The per-track chain for 1-bit output: the channels' delta-sigma converters
// with their oversampling filter, modulator and integrator, and the buffers
// of the 1-bit block loop.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/ChainSizes.h"
#include "engine/EngineInfo.h"
#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"
#include "sources/clAudioTransport.h"

namespace
{
// Log texts of the oversampling filters, by id.
const char *const OversamplingTexts[] = {
    "Oversampling: poly",
    "Oversampling: min phase poly",
    "Oversampling: short poly",
    "Oversampling: short min phase poly",
    "Oversampling: minimum ringing FIR",
    "Oversampling: halfband",
    "Oversampling: poly (light)",
    "Oversampling: min phase poly (light)",
    "Oversampling: short poly (light)",
    "Oversampling: short min phase poly (light)",
    "Oversampling: halfband (light)",
    "Oversampling: extended poly",
    "Oversampling: closed form (normal)",
    "Oversampling: closed form (fast)",
    "Oversampling: poly (MQA/HiRes)",
    "Oversampling: poly (MQA/HiRes-mp)",
    "Oversampling: min phase minimum ringing FIR",
    "Oversampling: extreme poly",
    "Oversampling: min phase extreme poly",
    "Oversampling: extreme poly (light)",
    "Oversampling: min phase extreme poly (light)",
    "Oversampling: closed form (16M taps)",
    "Oversampling: extended poly 2",
    "Oversampling: sinc (1M taps)",
    "Oversampling: long poly",
    "Oversampling: long im phase poly",
    "Oversampling: long min phase poly",
    "Oversampling: long poly (light)",
    "Oversampling: long im phase poly (light)",
    "Oversampling: long min phase poly (light)",
    "Oversampling: sinc (adaptive)",
    "Oversampling: sinc (low)",
    "Oversampling: extended poly 3",
    "Oversampling: sinc (constant time M)",
    "Oversampling: short extreme poly",
    "Oversampling: min phase short extreme poly",
    "Oversampling: short extreme poly (light)",
    "Oversampling: min phase short extreme poly (light)",
    "Oversampling: short Gaussian poly",
    "Oversampling: Gaussian poly",
    "Oversampling: long Gaussian poly",
    "Oversampling: extra long Gaussian poly",
    "Oversampling: apodizing extra long Gaussian poly",
    "Oversampling: linear phase apodizing Gaussian poly sinc for HiRes",
    "Oversampling: intermediate phase apodizing Gaussian poly sinc for HiRes",
    "Oversampling: minimum phase apodizing Gaussian poly sinc for HiRes",
    "Oversampling: sinc (short low)",
    "Oversampling: sinc (medium low)",
    "Oversampling: sinc (long low)",
};
// An id is its text's place in the table, 0 to 48, so a new text belongs at the end. CanRateSDM
// has its own upper bound of 48, which has to move along with this count.
constexpr int32_t iOversamplingCount = int32_t(sizeof(OversamplingTexts) / sizeof(OversamplingTexts[0]));

// Log texts of the modulators, by value; null where the value falls back.
const char *const ModulatorTexts[] = {
    "Modulator: fifth order 1-bit",
    "Modulator: fifth order 1-bit (2)",
    "Modulator: seventh order 1-bit",
    "Modulator: fifth order 1-bit 256+fs",
    "Modulator: seventh order 1-bit 256+fs",
    "Modulator: adaptive fifth order 1-bit",
    "Modulator: adaptive seventh order 1-bit",
    "Modulator: adaptive seventh order m-bit",
    nullptr,
    "Modulator: fifth order 1-bit ec",
    "Modulator: adaptive fifth order 1-bit ec",
    "Modulator: adaptive seventh order 1-bit ec",
    "Modulator: adaptive seventh order m-bit ec",
    "Modulator: adaptive fifth order 1-bit ec v2",
    "Modulator: adaptive seventh order 1-bit ec v2",
};
// Covers the values 0 to 14, including the null at 8, which needs its own test. IsModulator, used
// by CanRateSDM, accepts the same set.
constexpr int32_t iModulatorCount = int32_t(sizeof(ModulatorTexts) / sizeof(ModulatorTexts[0]));

const char *const IntegratorTexts[] = {
    "Integrator: IIR",  "Integrator: FIR",  "Integrator: CIC",  "Integrator: IIR2",
    "Integrator: IIR3", "Integrator: FIR2", "Integrator: FIR3", "Integrator: FIR4",
};
constexpr int32_t iIntegratorCount = int32_t(sizeof(IntegratorTexts) / sizeof(IntegratorTexts[0]));

// The fallbacks are places in the tables above: 27 is the light long poly filter, 13 the adaptive
// fifth order ec v2 modulator and 5 the FIR2 integrator. Reordering a table changes what they
// select.
constexpr uint32_t uDefaultOversampler = 27;
constexpr uint32_t uDefaultModulator = 13;
constexpr int32_t iDefaultIntegrator = 5;

// A sample count for the converter's 32-bit interface; the largest when it
// does not fit, which the converter reports back as too large.
int32_t ToCount(uint64_t uiCount)
{
    // Compared in 64 bits before narrowing, so 3000000000 becomes 2147483647 and not a negative
    // count.
    return uiCount > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(uiCount);
}

// Resizes Buffer to uiSize bytes of the 1-bit idle pattern.
void FillIdle(clDSPAlloc &Buffer, uint64_t uiSize)
{
    Buffer.SetSize(uiSize);
    // 0xAA is 10101010 in binary, as many ones as zeros, so the pattern has no offset. The size is
    // read back from the buffer so that all of it is filled.
    std::memset(Buffer.GetPtr(), 0xAA, size_t(Buffer.GetSize()));
}

// The oversampler id of the settings, logged.
uint32_t ChooseOversampler(bool bOneBitSource, int32_t iConversion, int32_t iFilter)
{
    // A 1-bit source ignores iFilter and takes a code beyond the table. OneBitOversampler maps the
    // same ids to the same codes; the two must agree, or CanRateSDM would answer for a different
    // chain than the one built here.
    if (bOneBitSource)
    {
        if (iConversion == 1)
        {
            Info("SDM rate conversion: narrow");
            return 254;
        }
        if (iConversion == 2)
        {
            Info("SDM rate conversion: XFi");
            return 253;
        }
        Info("SDM rate conversion: wide (default)");
        return 255;
    }
    // An unknown id falls back to the default here, although CanRateSDM turns the same id down.
    if (iFilter >= 0 && iFilter < iOversamplingCount)
    {
        Info(OversamplingTexts[iFilter]);
        return uint32_t(iFilter);
    }
    Info("Oversampling: default");
    return uDefaultOversampler;
}

uint32_t ChooseModulator(int32_t iModulator)
{
    // The range is tested before the table is read. Value 8 is within range but has a null text,
    // so it ends up as 13.
    if (iModulator >= 0 && iModulator < iModulatorCount && ModulatorTexts[iModulator] != nullptr)
    {
        Info(ModulatorTexts[iModulator]);
        return uint32_t(iModulator);
    }
    Info("Modulator: default");
    return uDefaultModulator;
}

int32_t ChooseIntegrator(int32_t iIntegrator)
{
    // Accepts 0 to 7; -1 or 8, for example, gives 5.
    if (iIntegrator >= 0 && iIntegrator < iIntegratorCount)
    {
        Info(IntegratorTexts[iIntegrator]);
        return iIntegrator;
    }
    Info("Integrator: default");
    return iDefaultIntegrator;
}
}  // namespace

// Sets up one converter for each output channel in use. Channel 0 goes first because it supplies
// the latency and the offload flag for the whole chain, and the later channels are given it when
// they are initialised. dRatio must already be set.
void clTarvanelEngine::InitOversampling(int32_t iInRate, int32_t iOutRate)
{
    // Clears only the lowest bit, which is set again below if the first converter is accelerated.
    // The other flags are kept.
    uOffloadFlags &= ~1u;
    const uint32_t uOversampler = ChooseOversampler(Transport->IsSDM(), iSdmConversion, iSdmFilter);
    const uint32_t uModulator = ChooseModulator(iModulator);
    const int32_t iIntegrator = ChooseIntegrator(iSdmIntegrator);

    // An output may have more channels than the engine has converters, so the smaller number
    // bounds the loop.
    const uint32_t uOutputChannels = std::min<uint32_t>(AEngine->GetChannels(), ENGINE_CHANNELS);
    for (uint32_t c = 0; c < uOutputChannels; c++)
    {
        clTarvanelDeltaSigma &Converter = *DeltaSigma[c];
        // The oversampling worker keeps off the modulator's processors.
        if (ModulatorMask[c].Mask.any())
        {
            // With processors 0 to 3 for the channel and 2 and 3 for the modulator, the
            // oversampling is left with 0 and 1.
            ProcessorMask Oversampling = ChannelMask[c];
            Oversampling.Mask &= ~ModulatorMask[c].Mask;
            Converter.SetWorkerProcessors(Oversampling, ModulatorMask[c]);
        }
        else
            Converter.SetProcessors(ChannelMask[c]);
        if (c == 0)
        {
            Converter.Initialize(iInRate, iOutRate, uOversampler, uModulator, iIntegrator, nullptr);
            if (Converter.IsAccelerated())
                uOffloadFlags |= 1u;
            lLatencyIn = Converter.GetLatency();
            // The latency in output samples, rounded to the nearest whole one: 100 input samples
            // at a ratio of 64 make 6400.
            lLatencyOut = std::llround(dRatio * double(lLatencyIn));
        }
        else
            Converter.Initialize(iInRate, iOutRate, uOversampler, uModulator, iIntegrator, DeltaSigma[0]);
        Converter.SetConvolutionFilter(nullptr);
        Converter.SetMetering(iMeterMode != 0);
    }
}

// Builds the 1-bit chain for a track in a fixed order: ratio, converters, output sizes, then
// buffers. Each step uses results of the one before, so the block figures, the source rate and the
// output rate must be known on entry.
void clTarvanelEngine::InitSDM()
{
    // Comes first because InitOversampling multiplies the latency by dRatio.
    SetRateRatio();
    InitOversampling(int32_t(uBaseRate), int32_t(AEngine->GetSampleRate()));
    // One channel's samples of a read (the bytes of 1-bit input fit too).
    const uint64_t uiChannelFrames = SizeOf({uint64_t(lBlockFrames), uint64_t(lBlocksPerRead)});
    uint64_t uiChannelOut = 0;
    // Both sizes stay 0 for an output without channels. No converter has been initialised then, so
    // none is asked.
    lOutputFrames = 0;
    if (AEngine->GetChannels() > 0)
    {
        // Two different sizes: lOutputFrames is the yield of lInputFrames samples and sizes
        // OutputBuffer, while uiChannelOut is the yield of a whole read and sizes the channel
        // output buffers.
        lOutputFrames = DeltaSigma[0]->GetOutputBytes(ToCount(uint64_t(lInputFrames)));
        uiChannelOut = uint64_t(DeltaSigma[0]->GetOutputBytes(ToCount(uiChannelFrames)));
    }
    LogRatio();
    InitSpeakers(true);

    // Covers all ENGINE_CHANNELS, not just those of the output. With 1024 frames a block and 4
    // blocks a read, each double buffer holds 4096 samples, or 32768 bytes.
    for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        ChannelBuffer[i].SetSize(SizeOf({uiChannelFrames, sizeof(double)}));
        MixBuffer[i].SetSize(SizeOf({uiChannelFrames, sizeof(double)}));
        ChannelOutBuffer[i].SetSize(uiChannelOut);
    }
    // The output buffer holds all channels together: 2 channels of 4096 bytes make 8192. It starts
    // out as idle pattern, so it holds no stray data before the first block is written.
    FillIdle(OutputBuffer, SizeOf({AEngine->GetChannels(), uint64_t(lOutputFrames)}));

    InitConvolution();
    InitMatrix(nullptr);
    ResetOutputChannels(4096);
    ApplyVolume(dVolume, bInvertPhase, true);
}
