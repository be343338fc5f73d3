// The per-track chain for 1-bit output: the converters' filter, modulator and
// integrator choices with their log lines, the set-up order across channels,
// processor sets, latencies, and the buffers of a real chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"

namespace
{
// Inherits the constructor that takes the settings element and opens the chain's internals, so
// tests can run Init or InitOversampling alone and read the sizes they leave behind.
class SdmChainEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::ChannelBuffer;
    using clTarvanelEngine::ChannelOutBuffer;
    using clTarvanelEngine::dRatio;
    using clTarvanelEngine::Filter20kOp;
    using clTarvanelEngine::iDirection;
    using clTarvanelEngine::iIntRatio;
    using clTarvanelEngine::iMeterMode;
    using clTarvanelEngine::iModulator;
    using clTarvanelEngine::Init;
    using clTarvanelEngine::InitOversampling;
    using clTarvanelEngine::iSdmFilter;
    using clTarvanelEngine::lBlockFrames;
    using clTarvanelEngine::lBlockSamples;
    using clTarvanelEngine::Limiter;
    using clTarvanelEngine::lInputFrames;
    using clTarvanelEngine::lLatencyIn;
    using clTarvanelEngine::lLatencyOut;
    using clTarvanelEngine::lOutputFrames;
    using clTarvanelEngine::MixBuffer;
    using clTarvanelEngine::OutputBuffer;
    using clTarvanelEngine::uAnalysisSize;
    using clTarvanelEngine::uBaseRate;
    using clTarvanelEngine::uOffloadFlags;
    using clTarvanelEngine::VolumeRamp;
};

// What one channel's converter was told, in order.
struct ConverterRecord
{
    std::vector<ProcessorMask> vecSets;  // one: the general set; two: oversampling, modulation
    int32_t lInRate = 0, lOutRate = 0;
    uint32_t uiFilter = 0, uiModulator = 0;
    // The starting value -1 is no valid choice, so an integrator that was never passed on cannot
    // be mistaken for 0, which is IIR.
    int32_t lIntegrator = -1;
    const clDeltaSigma *pShared = nullptr;
    bool bInitialized = false;
    // Taken at the moment Initialize runs. The sets are never emptied between runs, so this proves
    // the order only for a recorder's first set-up.
    bool bSetsBeforeInitialize = false;
    bool bConvolutionCleared = false;
    bool bMetering = false;
};

// A converter that records its set-up instead of building stages; all of
// them append their channel to one order list.
class RecordingConverter : public clTarvanelDeltaSigma
{
public:
    RecordingConverter(int32_t iChannel, std::vector<int32_t> *pvecOrder) : iChannel(iChannel), pvecOrder(pvecOrder)
    {
    }
    // Each setter replaces the whole list, so its length tells which of the two the engine called
    // last.
    void SetWorkerProcessors(const ProcessorMask &Oversampling, const ProcessorMask &Modulation) override
    {
        Record.vecSets = {Oversampling, Modulation};
    }
    void SetProcessors(const ProcessorMask &General) override { Record.vecSets = {General}; }
    // The base version is not called, so no filter or modulator stage is built and the set-up can
    // be repeated cheaply for many cases.
    void Initialize(int32_t lInRate, int32_t lOutRate, uint32_t uiFilter, uint32_t uiModulator, int32_t lIntegrator,
                    clDeltaSigma *Shared) override
    {
        Record.bSetsBeforeInitialize = !Record.vecSets.empty();
        Record.lInRate = lInRate;
        Record.lOutRate = lOutRate;
        Record.uiFilter = uiFilter;
        Record.uiModulator = uiModulator;
        Record.lIntegrator = lIntegrator;
        Record.pShared = Shared;
        Record.bInitialized = true;
        pvecOrder->push_back(iChannel);
    }
    // The test picks the latency, so the engine's conversion to output samples can be checked with
    // exact numbers.
    int32_t GetLatency() override { return lLatency; }
    bool IsAccelerated() override { return bAccelerated; }
    void SetConvolutionFilter(clFilter *pFilter) override { Record.bConvolutionCleared = pFilter == nullptr; }
    void SetMetering(bool bOn) override { Record.bMetering = bOn; }

    ConverterRecord Record;
    int32_t lLatency = 0;
    bool bAccelerated = false;

private:
    int32_t iChannel;
    std::vector<int32_t> *pvecOrder;
};

// An engine over an SDM null back-end of uChannels at uOutRate; uInRate is
// the source rate.
struct SdmChainFixture
{
    // The null back-end gets its channels, its 1-bit mode and its rate before the engine takes it
    // over. The source rate is written straight into the engine, so no track has to be opened.
    SdmChainFixture(uint32_t uInRate, uint32_t uOutRate, uint32_t uChannels)
        : upElement(std::make_unique<clXmlElement>("engine"))
    {
        upElement->ParseString(clString("<engine/>"));
        upEngine = std::make_unique<SdmChainEngine>(upElement.get());
        auto *pBackEnd = new clNullEngine();
        pBackEnd->Initialize(clString(), uChannels, 0, 0, nullptr);
        pBackEnd->SetChannels(uChannels);
        pBackEnd->SetSDM(true);
        pBackEnd->SetSampleRate(uOutRate);
        upEngine->InitializeWith(pBackEnd, new clNullEngine());
        upEngine->uBaseRate = uInRate;
    }
    // E-> reaches the engine, while E. reaches the fixture's own recorders and order list.
    SdmChainEngine *operator->() { return upEngine.get(); }
    // Channels 0 .. uCount - 1 get recording converters.
    void RecordConverters(uint32_t uCount)
    {
        for (uint32_t c = 0; c < uCount; c++)
        {
            // The slot is about to be overwritten, so the converter it holds must be freed first;
            // deleting a null pointer does nothing.
            delete upEngine->DeltaSigma[c];
            auto *pConverter = new RecordingConverter(int32_t(c), &vecOrder);
            upEngine->DeltaSigma[c] = pConverter;
            vecRecorders.push_back(pConverter);
        }
    }

    // Declared before the engine so that it is destroyed after it, because the engine was built on
    // a plain pointer to this element.
    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<SdmChainEngine> upEngine;
    std::vector<int32_t> vecOrder;
    std::vector<RecordingConverter *> vecRecorders;  // owned by the engine
};

// 0xAA is the silence byte of the 1-bit stream. An empty block also passes, which is why the
// callers check the buffer's size as well.
bool AllIdle(const clAlignedAlloc &Block)
{
    const auto *ucpBytes = static_cast<const uint8_t *>(Block.GetPtr());
    return std::all_of(ucpBytes, ucpBytes + Block.GetSize(), [](uint8_t ucByte) { return ucByte == 0xAA; });
}
}  // namespace

TEST(EngineSdmChain, ChoicesAndTheirLogLines)
{
    struct Case
    {
        bool bOneBit;
        int32_t iConversion, iFilter, iModulator, iIntegrator;
        uint32_t uiFilter, uiModulator;
        int32_t lIntegrator;
        std::vector<std::string> vecLog;
    };
    // Fields run from the source kind and the four settings to the values the converter must
    // receive and the log. The third row has conversion 2 with a PCM source and still gets filter
    // 48: the conversion setting counts for 1-bit sources only.
    const Case Cases[] = {
        {false, 0, 40, 13, 5, 40, 13, 5,
         {"Oversampling: long Gaussian poly", "Modulator: adaptive fifth order 1-bit ec v2", "Integrator: FIR2"}},
        {false, 0, 0, 0, 0, 0, 0, 0,
         {"Oversampling: poly", "Modulator: fifth order 1-bit", "Integrator: IIR"}},
        {false, 2, 48, 14, 7, 48, 14, 7,
         {"Oversampling: sinc (long low)", "Modulator: adaptive seventh order 1-bit ec v2", "Integrator: FIR4"}},
        {false, 0, 25, 9, 3, 25, 9, 3,
         {"Oversampling: long im phase poly", "Modulator: fifth order 1-bit ec", "Integrator: IIR2"}},
        {false, 0, 43, 7, 6, 43, 7, 6,
         {"Oversampling: linear phase apodizing Gaussian poly sinc for HiRes",
          "Modulator: adaptive seventh order m-bit", "Integrator: FIR3"}},
        // Out of range: the defaults.
        {false, 0, 60, 8, 8, 27, 13, 5, {"Oversampling: default", "Modulator: default", "Integrator: default"}},
        {false, 0, -1, 15, -1, 27, 13, 5, {"Oversampling: default", "Modulator: default", "Integrator: default"}},
        // 1-bit sources: the conversion decides, whatever the filter holds.
        {true, 0, 40, 13, 5, 255, 13, 5,
         {"SDM rate conversion: wide (default)", "Modulator: adaptive fifth order 1-bit ec v2", "Integrator: FIR2"}},
        {true, 1, 60, 2, 1, 254, 2, 1,
         {"SDM rate conversion: narrow", "Modulator: seventh order 1-bit", "Integrator: FIR"}},
        {true, 2, 3, 10, 2, 253, 10, 2,
         {"SDM rate conversion: XFi", "Modulator: adaptive fifth order 1-bit ec", "Integrator: CIC"}},
        {true, 7, 3, 10, 4, 255, 10, 4,
         {"SDM rate conversion: wide (default)", "Modulator: adaptive fifth order 1-bit ec", "Integrator: IIR3"}},
    };
    SdmChainFixture E(44100, 2822400, 2);
    E.RecordConverters(2);
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.vecLog[0] + " " + C.vecLog[1] + " " + C.vecLog[2]);
        clBlockFormatTransport Source(4704, C.bOneBit ? 1 : 2, 2, C.bOneBit);
        E->Transport = &Source;
        E->iSdmConversion = C.iConversion;
        E->iSdmFilter = C.iFilter;
        E->iModulator = C.iModulator;
        E->iSdmIntegrator = C.iIntegrator;
        EngineLog Lines;
        // The rates stay the same for the 1-bit rows too, so the change from a filter id to a
        // conversion code follows from the source's kind alone.
        E->InitOversampling(44100, 2822400);
        // The whole log is compared: three lines for two channels, so the choices are logged once
        // and not per channel.
        EXPECT_EQ(Lines.Texts(' '), C.vecLog);
        for (RecordingConverter *pConverter : E.vecRecorders)
        {
            const ConverterRecord &R = pConverter->Record;
            EXPECT_EQ(R.lInRate, 44100);
            EXPECT_EQ(R.lOutRate, 2822400);
            EXPECT_EQ(R.uiFilter, C.uiFilter);
            EXPECT_EQ(R.uiModulator, C.uiModulator);
            EXPECT_EQ(R.lIntegrator, C.lIntegrator);
        }
    }
}

TEST(EngineSdmChain, ChannelZeroFirstTheOthersShareIt)
{
    SdmChainFixture E(44100, 2822400, 3);
    E.RecordConverters(4);  // one more than the back-end's channels
    clBlockFormatTransport Source(3528, 2, 3, false);
    E->Transport = &Source;
    // InitOversampling is called without Init, so the ratio it multiplies the latency by has to be
    // set by hand: 1001 * 64 = 64064.
    E->dRatio = 64.0;
    E->iMeterMode = 1;
    // Bits 0 and 1 are both set, so the checks below can tell clearing one bit from clearing the
    // whole value.
    E->uOffloadFlags = 3;
    E.vecRecorders[0]->lLatency = 1001;
    E.vecRecorders[0]->bAccelerated = true;
    E.vecRecorders[1]->lLatency = 7;  // channels above 0 are never asked

    E->InitOversampling(44100, 2822400);
    EXPECT_EQ(E.vecOrder, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(E.vecRecorders[0]->Record.pShared, nullptr);
    // The others receive channel 0's converter itself, so it must be initialized before any of
    // them; the order list above confirms that.
    for (int32_t c : {1, 2})
        EXPECT_EQ(E.vecRecorders[size_t(c)]->Record.pShared, E->DeltaSigma[0]);
    EXPECT_FALSE(E.vecRecorders[3]->Record.bInitialized);
    for (int32_t c : {0, 1, 2})
    {
        EXPECT_TRUE(E.vecRecorders[size_t(c)]->Record.bConvolutionCleared);
        EXPECT_TRUE(E.vecRecorders[size_t(c)]->Record.bMetering);
    }
    EXPECT_EQ(E->lLatencyIn, 1001);
    EXPECT_EQ(E->lLatencyOut, 64064);
    EXPECT_EQ(E->uOffloadFlags, 3u);

    // Channel 0 on the processor: bit 0 clears; a ratio's half rounds away
    // from zero; metering off.
    E.vecRecorders[0]->bAccelerated = false;
    // 3 * 2.5 = 7.5 must give 8, where plain truncation would give 7.
    E.vecRecorders[0]->lLatency = 3;
    E->dRatio = 2.5;
    E->iMeterMode = 0;
    E->InitOversampling(44100, 2822400);
    EXPECT_EQ(E->uOffloadFlags, 2u);
    EXPECT_EQ(E->lLatencyOut, 8);
    // The first run left this record true, so false shows that the engine passes the off state on
    // instead of skipping the call.
    EXPECT_FALSE(E.vecRecorders[2]->Record.bMetering);
}

TEST(EngineSdmChain, ProcessorSetsOfEachChannel)
{
    SdmChainFixture E(44100, 2822400, 2);
    E.RecordConverters(2);
    clBlockFormatTransport Source(2352, 2, 2, false);
    E->Transport = &Source;
    // Channel 0: processors 4-7, its modulator on 6 and 7. Channel 1: 8-9,
    // no modulator set.
    for (size_t i : {4, 5, 6, 7})
        E->ChannelMask[0].Mask.set(i);
    // The group and the efficiency flag must survive when the modulator's processors are taken out
    // of the channel's set.
    E->ChannelMask[0].iGroup = 1;
    E->ChannelMask[0].bEfficiency = true;
    E->ModulatorMask[0].iGroup = 1;
    for (size_t i : {6, 7})
        E->ModulatorMask[0].Mask.set(i);
    for (size_t i : {8, 9})
        E->ChannelMask[1].Mask.set(i);

    E->InitOversampling(44100, 2822400);
    const ConverterRecord &First = E.vecRecorders[0]->Record;
    // Stops the test here on failure, since the checks below index both sets.
    ASSERT_EQ(First.vecSets.size(), 2u);
    EXPECT_TRUE(First.bSetsBeforeInitialize);
    // Processors 4-7 are 0xF0; without the modulator's 0xC0, 0x30 remains, processors 4 and 5.
    // Oversampling and modulation thus never share a processor.
    EXPECT_EQ(First.vecSets[0].Mask, std::bitset<256>(0x30));
    EXPECT_EQ(First.vecSets[0].iGroup, 1);
    EXPECT_TRUE(First.vecSets[0].bEfficiency);
    EXPECT_TRUE((First.vecSets[0].Mask & First.vecSets[1].Mask).none());
    EXPECT_EQ(First.vecSets[1].Mask, std::bitset<256>(0xC0));

    const ConverterRecord &Second = E.vecRecorders[1]->Record;
    // With an empty modulator mask the converter gets the channel's set whole, through the setter
    // for a single set.
    ASSERT_EQ(Second.vecSets.size(), 1u);
    EXPECT_TRUE(Second.bSetsBeforeInitialize);
    EXPECT_EQ(Second.vecSets[0].Mask, std::bitset<256>(0x300));
}

TEST(EngineSdmChain, KeptOneBitSourceCountsBits)
{
    // A stereo DSD64 source kept at its rate: 1/75 s blocks of 4704 bytes.
    SdmChainFixture E(2822400, 2822400, 2);
    clBlockFormatTransport Source(9408, 1, 2, true);
    E->Transport = &Source;
    E->lBlocksPerRead = 2;
    EngineLog Lines;
    E->Init();

    // Samples are bits here: 9408 bytes * 8 = 75264 over both channels, or 37632 for each, which
    // is 2822400 / 75. Two blocks per read then give the 150528 of lInputFrames.
    EXPECT_EQ(E->lBlockSamples, 75264);
    EXPECT_EQ(E->lBlockFrames, 37632);
    EXPECT_EQ(E->lInputFrames, 150528);
    EXPECT_EQ(E->uAnalysisSize, 32768u);
    EXPECT_EQ(E->Filter20kOp[0]->FIRGetLength(), 24575);
    EXPECT_EQ(E->iDirection, 0);
    EXPECT_EQ(E->iIntRatio, 1);
    // One output bit per input bit.
    EXPECT_EQ(E->lOutputFrames, 150528 / 8);
    // Room for twice the 18816 bytes that one read produces.
    EXPECT_EQ(E->OutputBuffer.GetSize(), 2 * 150528 / 8);
    EXPECT_TRUE(AllIdle(E->OutputBuffer));
    // The back-end has two channels, yet the buffers of channel 127 are sized too. Each takes half
    // of the 150528 bits: 9408 bytes as a bit stream, or 75264 values of 8 bytes.
    EXPECT_EQ(E->ChannelOutBuffer[127].GetSize(), 75264 / 8);
    EXPECT_EQ(E->ChannelBuffer[127].GetSize(), 75264 * 8);
    // The conversion of the settings' default, XFi.
    EXPECT_EQ(Lines.Texts(' '),
              (std::vector<std::string>{"Block size: 9408 (sample: 1)", "SDM rate conversion: XFi",
                                        "Modulator: adaptive fifth order 1-bit ec v2", "Integrator: FIR2",
                                        "Playback engine ratio: 1", "Set volume: 0 +"}));
}

TEST(EngineSdmChain, PcmSourceToDsd64)
{
    SdmChainFixture E(44100, 2822400, 2);
    clBlockFormatTransport Source(2352, 2, 2, false);
    E->Transport = &Source;
    E->iSdmFilter = 40;
    E->iModulator = 13;
    EngineLog Lines;
    E->Init();

    // 2822400 / 44100 = 64, an upward conversion by a whole number, hence direction 1 and the same
    // integer ratio.
    EXPECT_EQ(E->dRatio, 64.0);
    EXPECT_EQ(E->iDirection, 1);
    EXPECT_EQ(E->iIntRatio, 64);
    // 2352 bytes are 1176 samples of 16 bits over both channels, and a read takes eight blocks:
    // 9408.
    EXPECT_EQ(E->lInputFrames, 1176 * 8);
    // Each sample becomes 64 bits, so 8 bytes, and the count is in bytes: 9408 * 8 = 75264. The
    // output buffer again holds twice that.
    EXPECT_EQ(E->lOutputFrames, 1176 * 8 * 64 / 8);
    EXPECT_EQ(E->OutputBuffer.GetSize(), 2 * 1176 * 8 * 8);
    EXPECT_TRUE(AllIdle(E->OutputBuffer));
    EXPECT_EQ(E->ChannelOutBuffer[0].GetSize(), 588 * 8 * 8);
    EXPECT_EQ(E->MixBuffer[0].GetSize(), 588 * 8 * 8);
    // A real converter runs here, so only the sign and the factor of 64 are checked; an exact
    // figure would tie the test to one filter's design.
    EXPECT_GT(E->lLatencyIn, 0);
    EXPECT_EQ(E->lLatencyOut, 64 * E->lLatencyIn);
    EXPECT_EQ(Lines.Count(' ', "Oversampling: long Gaussian poly"), 1u);
    EXPECT_EQ(Lines.Count(' ', "Playback engine ratio: 64"), 1u);

    // Limiter and volume ramp of 4096 samples on the output channels.
    for (int32_t c : {0, 1})
    {
        // The constant input is longer than the look-ahead. The first 4095 outputs are silence and
        // the first 0.25 leaves at index 4095, unchanged in level.
        std::vector<double> vecStep(4200, 0.25);
        E->Limiter[c].Process(vecStep.data(), vecStep.data(), int32_t(vecStep.size()));
        EXPECT_EQ(vecStep[4094], 0.0);
        EXPECT_EQ(vecStep[4095], 0.25);
    }

    // Each channel's converter takes blocks of one channel (the first may
    // go into a modulator pipeline the environment switched on).
    std::vector<double> vecTone(588 * 8);
    // A 1 kHz sine at half scale, 588 * 8 = 4704 samples long, which is one channel's share of a
    // read.
    for (size_t i = 0; i < vecTone.size(); i++)
        vecTone[i] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 44100.0);
    for (int32_t c : {0, 1})
    {
        std::vector<uint8_t> vecOut(size_t(E->ChannelOutBuffer[c].GetSize()));
        const auto Convert = [&] {
            return E->DeltaSigma[c]->Convert(vecOut.data(), int32_t(vecOut.size()), vecTone.data(),
                                             int32_t(vecTone.size()), nullptr);
        };
        // A full block is 4704 samples * 64 bits / 8 = 37632 bytes, exactly the size of the output
        // buffer. Nothing in between is accepted, and the second call must deliver the full amount
        // in either case.
        const int32_t lFirst = Convert();
        EXPECT_TRUE(lFirst == 0 || lFirst == 588 * 8 * 8) << lFirst;
        EXPECT_EQ(Convert(), 588 * 8 * 8);
    }
}
