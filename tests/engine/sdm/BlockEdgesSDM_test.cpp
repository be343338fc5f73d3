// The 1-bit block loop's edges: the form each way hands to the converters,
// blocks without output, idle blocks, the MQA rule of the input conversion,
// a refused push, and the byte moves at every processor level.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/BlockBytes.h"
#include "tests/engine/jobs/JobTestSupport.h"
#include "tests/engine/sdm/SdmBlockSupport.h"

namespace
{
// Scripted converters on channels 0 .. uCount - 1, each answering lAnswer.
std::vector<clScriptedConverter *> ScriptConverters(clSdmBlockEngine &E, uint32_t uCount, int32_t lAnswer)
{
    std::vector<clScriptedConverter *> vecConverters;
    for (uint32_t c = 0; c < uCount; c++)
    {
        // The slot's present converter is deleted before the pointer is overwritten, since nothing
        // else here would still hold it. The returned pointers are for inspection only: the
        // engine's slots keep the converters, so a test must not delete them.
        delete E.DeltaSigma[c];
        auto *pConverter = new clScriptedConverter;
        // The answer is a byte count per channel: 40 on three channels makes the first test's 120
        // pushed bytes, and 0 stands for a converter that has nothing to give yet.
        pConverter->lAnswer = lAnswer;
        E.DeltaSigma[c] = pConverter;
        vecConverters.push_back(pConverter);
    }
    return vecConverters;
}

// Counts samples over all channels, not frames: 200 samples are 100 stereo frames in 400 bytes.
std::vector<uint8_t> Pcm16Block(size_t sizeSamples)
{
    std::vector<uint8_t> vecBytes(sizeSamples * 2);
    for (size_t i = 0; i < sizeSamples; i++)
    {
        // The remainder keeps values within -15000 .. 14999, well inside 16 bits. Sample 33 gives
        // 30063, which wraps to 63 and becomes -14937.
        const auto iSample = int16_t(int32_t(i * 911) % 30000 - 15000);
        std::memcpy(&vecBytes[2 * i], &iSample, 2);
    }
    return vecBytes;
}

// Sums the job counters of all four kinds, so a zero proves that no stage of any kind ran.
int JobsRun(clSdmBlockEngine &E)
{
    return E.JobsRun[0] + E.JobsRun[1] + E.JobsRun[2] + E.JobsRun[3];
}
}  // namespace

// Swaps in scripted converters that record which overload was called and with what count, then
// runs one block for each combination of source form and matrix.
TEST(SdmBlockEdges, EachWayHandsItsFormToTheConverters)
{
    struct Case
    {
        const char *cpName;
        bool bOneBit, bMatrix;
        const char *cpForm;
        // Counted in the unit of the form. 200 one-bit bytes over two channels are 100 bytes each;
        // re-modulated they stay 100, but as doubles they become 800, eight to a byte.
        int32_t lCount;  // per channel
        bool bSdmInput;
    };
    // Blocks of 100 frames of two channels.
    const Case Cases[] = {
        {"1-bit re-modulated", true, false, "Convert(1-bit)", 100, true},
        {"PCM", false, false, "Convert(double)", 100, false},
        {"PCM matrixed", false, true, "Convert(double)", 100, false},
        {"1-bit matrixed", true, true, "Convert(double)", 800, false},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFixedSource Source(C.bOneBit ? 2822400 : 44100, 2, C.bOneBit ? 1 : 2, C.bOneBit);
        // Three outputs on a two-channel source leave output 2 without a source of its own, which
        // only the matrix can fill.
        SdmBlockFixture F(&Source, 2822400, 3);
        clSdmBlockEngine &E = *F.upEngine;
        const std::vector<clScriptedConverter *> vecConverters = ScriptConverters(E, 3, 40);
        E.bMatrix = C.bMatrix;  // the identity pipelines of the set-up
        // Preset to the opposite of the expected value, so the check after the block can pass only
        // if the block set the flag itself.
        E.bSdmInput = !C.bSdmInput;
        F.RunBytes(C.bOneBit ? std::vector<uint8_t>(200, 0x69) : Pcm16Block(200), 2, C.bOneBit ? 1 : 2, C.bOneBit,
                   16);
        EXPECT_EQ(E.bSdmInput, C.bSdmInput);
        for (uint32_t c = 0; c < (C.bMatrix ? 3u : 2u); c++)
        {
            EXPECT_EQ(vecConverters[c]->strCalled, C.cpForm) << c;
            EXPECT_EQ(vecConverters[c]->lLastCount, C.lCount) << c;
        }
        if (!C.bMatrix)
        {
            // An empty name means the converter was never called: an output without a source must
            // not reach its modulator.
            EXPECT_EQ(vecConverters[2]->strCalled, "");
        }

        // Channel 0's 40 bytes a channel, byte i = i + 1; the third output
        // channel has no source without the matrix.
        ASSERT_EQ(F.pBackend->vecSDM.size(), 120u);
        // 40 bytes on each of 3 channels are the 120 bytes checked above. A channel that no
        // converter served must hold the idle pattern 0xAA instead of the counting bytes.
        for (uint32_t c = 0; c < 3; c++)
        {
            std::vector<uint8_t> vecWant(40, 0xAA);
            if (c < 2 || C.bMatrix)
                for (size_t i = 0; i < 40; i++)
                    vecWant[i] = uint8_t(i + 1);
            EXPECT_EQ(ByteChannel(F.pBackend->vecSDM, c, 3), vecWant) << c;
        }
    }
}

// The first part follows an empty block and a filled one through back-end and file; the table then
// covers blocks that must end early or push idle bytes.
TEST(SdmBlockEdges, BlocksWithoutOutputAndIdleBlocks)
{
    clBlockTempDir Dir;
    // Channel 0's converter filling its pipeline: no push, no file; the next
    // block reaches both.
    {
        clFixedSource Source(44100, 2, 2, false);
        SdmBlockFixture F(&Source, 2822400, 2);
        clSdmBlockEngine &E = *F.upEngine;
        const std::vector<clScriptedConverter *> vecConverters = ScriptConverters(E, 2, 0);
        // Channel 1 answers 64 while channel 0 still answers 0, so the missing push shows that
        // output from one channel does not carry the block.
        vecConverters[1]->lAnswer = 64;
        E.WriterList.SetFormat(clStreamWriterList::TYPE_DSF, 2822400, 1, 2, false, 0);
        clSplice Splice;
        // Kept in a named string because the splice takes only a pointer to its characters, which
        // must stay valid while the splice is in use.
        const std::string strPath = Dir.Path("pipeline.dsf");
        Splice.path = strPath.c_str();
        E.WriterList.AddSplice(Splice);
        // The file is begun before the empty block, so anything that block wrote by mistake would
        // show up in the comparison below.
        E.WriterList.Begin(0);
        F.RunBytes(Pcm16Block(200), 2, 2, false, 16);
        EXPECT_EQ(F.pBackend->iPushes, 0);
        EXPECT_EQ(E.lOutputFrames, 0);
        vecConverters[0]->lAnswer = 64;
        F.RunBytes(Pcm16Block(200), 2, 2, false, 16);
        EXPECT_EQ(F.pBackend->iPushes, 1);
        // The splice is ended before wavpack reads the file back. Only the second block may be in
        // it: 64 bytes on 2 channels, 128 in all.
        E.WriterList.EndSplice();
        EXPECT_EQ(WavpackBytes(strPath), F.pBackend->vecSDM);
        EXPECT_EQ(F.pBackend->vecSDM.size(), 128u);
    }

    struct Case
    {
        const char *cpName;
        bool bOneBit, bMatrix;
        uint64_t uiSampleSize;
        size_t sizeBytes;    // of the block
        bool bNoSource;      // every pipeline's source missing
        // With equal source and output rates, 400 one-bit bytes on two channels idle for 200 bytes
        // each. The 5-byte samples make 40 frames, and 40 x 64 bits are 320 bytes each.
        size_t sizeIdle;     // 0xAA bytes a channel pushed; 0: no push
    };
    const Case Cases[] = {
        // DSD-to-PCM stages without a sample: the block ends before any
        // later stage.
        {"1-bit matrixed, no sample", true, true, 1, 1, false, 0},
        {"1-bit matrixed, no pipeline", true, true, 1, 400, true, 200},
        // 400 bytes of 5-byte samples: 40 frames, 40 x 64 bits a channel.
        {"unknown sample size", false, false, 5, 400, false, 320},
        {"unknown sample size, matrixed", false, true, 5, 400, false, 320},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFixedSource Source(C.bOneBit ? 2822400 : 44100, 2, C.bOneBit ? 1 : 2, C.bOneBit);
        SdmBlockFixture F(&Source, 2822400, 2);
        clSdmBlockEngine &E = *F.upEngine;
        E.bMatrix = C.bMatrix;
        // The source channels are 0 and 1, so index 2 points every pipeline past the last of them.
        if (C.bNoSource)
            for (auto &Pipeline : E.ChannelMap)
                Pipeline.uSource = 2;
        F.RunBytes(std::vector<uint8_t>(C.sizeBytes, 0x5A), 2, C.uiSampleSize, C.bOneBit, 16);
        // One byte shared by two channels is less than a frame, yet the DSD stage still runs once
        // per channel, giving 2. The other cases must settle on idle output without starting a
        // job.
        EXPECT_EQ(JobsRun(E), C.sizeBytes == 1 ? 2 : 0);  // only the DSD stages of the empty block
        EXPECT_EQ(E.JobsRun[1], C.sizeBytes == 1 ? 2 : 0);
        EXPECT_EQ(F.pBackend->iPushes, C.sizeIdle != 0 ? 1 : 0);
        EXPECT_EQ(F.pBackend->vecSDM, std::vector<uint8_t>(2 * C.sizeIdle, 0xAA));
    }
}

// Feeds one sample value per format and compares the converted doubles exactly. Integer scales are
// powers of two, so no rounding tolerance is needed.
TEST(SdmBlockEdges, InputConversionTakesTheMqaBitAlone)
{
    struct Case
    {
        const char *cpName;
        uint64_t uiSampleSize;
        uint32_t uBits;
        bool bFloat;
        uint64_t uiFeatures;
        std::vector<uint8_t> vecSample;  // one sample, little-endian
        // With the MQA bit, integers wider than 20 bits are cut to their top 20 and scaled by
        // 2^19: 0x12345F becomes 0x12345 / 524288, about 0.1422215, against 0.1422232 uncut. The
        // shift rounds down, so -0x7FFFFF becomes -524288 and reads exactly -1.0. 20-bit, 16-bit
        // and floating-point samples lose nothing.
        double dWant;
    };
    // The float widened to double, not the literal 0.3: the two differ, and the comparison is
    // exact.
    const double dFloat = double(0.3f);
    // Raw bytes of both values; the pointer pairs in the table choose the vector's iterator
    // constructor and so copy 4 or 8 of them.
    uint8_t ucFloat[4], ucDouble[8];
    const float fValue = 0.3f;
    const double dValue = -0.123456789012345;
    std::memcpy(ucFloat, &fValue, 4);
    std::memcpy(ucDouble, &dValue, 8);
    const Case Cases[] = {
        {"24-bit MQA", 3, 24, false, 1, {0x5F, 0x34, 0x12}, double(0x12345F >> 4) / 524288.0},
        {"24-bit", 3, 24, false, 0, {0x5F, 0x34, 0x12}, double(0x12345F) / 8388608.0},
        {"24-bit MQA negative", 3, 24, false, 1, {0x01, 0x00, 0x80}, double((-0x7FFFFF) >> 4) / 524288.0},
        {"32-bit MQA", 4, 32, false, 1, {0xFF, 0x5F, 0x34, 0x12}, double(0x12345FFF >> 12) / 524288.0},
        {"32-bit holding 24 MQA", 4, 24, false, 1, {0x5F, 0x34, 0x12, 0x00}, double(0x12345F >> 4) / 524288.0},
        {"32-bit holding 20 MQA", 4, 20, false, 1, {0x5F, 0x34, 0x02, 0x00}, double(0x2345F) / 524288.0},
        {"16-bit MQA", 2, 16, false, 1, {0x39, 0x30}, 12345.0 / 32768.0},
        {"float MQA", 4, 32, true, 1, {ucFloat, ucFloat + 4}, dFloat},
        {"double MQA", 8, 64, false, 1, {ucDouble, ucDouble + 8}, dValue},
    };
    clFixedSource Source(44100, 1, 8, false);
    SdmBlockFixture F(&Source, 2822400, 1);
    clSdmBlockEngine &E = *F.upEngine;
    E.iPcmFilter = 0;  // "none" keeps every bit on the PCM path, not here
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        std::vector<uint8_t> vecBlock;
        // Four copies on one channel make four frames, and each must convert alike.
        for (int i = 0; i < 4; i++)
            vecBlock.insert(vecBlock.end(), C.vecSample.begin(), C.vecSample.end());
        F.RunBytes(vecBlock, 1, C.uiSampleSize, false, C.uBits, C.bFloat, C.uiFeatures);
        EXPECT_EQ(E.lInputFrames, 4);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(E.Converted()[i], C.dWant);
    }
}

// Refuses the push on each of the three ways to the back-end and checks that the error leaves the
// block with nothing still locked.
TEST(SdmBlockEdges, ARefusedPushEndsTheBlock)
{
    struct Case
    {
        const char *cpName;
        bool bOneBit, bDirect;
    };
    const Case Cases[] = {{"PCM", false, false}, {"1-bit re-modulated", true, false}, {"pass-through", true, true}};
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFixedSource Source(C.bOneBit ? 2822400 : 44100, 2, C.bOneBit ? 1 : 2, C.bOneBit);
        // The pass-through setting goes in by the callback because the fixture calls it before
        // Init builds the chain.
        SdmBlockFixture F(&Source, 2822400, 2, [&](clSdmBlockEngine &E) { E.bDirectSDM = C.bDirect; });
        clSdmBlockEngine &E = *F.upEngine;
        ScriptConverters(E, 2, 16);
        F.pBackend->bRefuse = true;
        EXPECT_EQ(EngineErrorText([&] {
                      F.RunBytes(C.bOneBit ? std::vector<uint8_t>(64, 0x96) : Pcm16Block(64), 2, C.bOneBit ? 1 : 2,
                                 C.bOneBit, 16);
                  }),
                  "push to FIFO failed");
        // The back-end counts the refused attempt too, so 1 means that the block tried once and
        // did not retry.
        EXPECT_EQ(F.pBackend->iPushes, 1);
        // TryLock succeeds only if the failed block released the gain mutex on its way out. The
        // lock taken here is given back at once.
        ASSERT_TRUE(E.GainMutex.TryLock());
        E.GainMutex.Unlock();
    }
}

// The frame counts lie around 16 and its multiples (33 is 2 x 16 + 1), so whole vector steps and
// the leftover bytes are both covered; 0 frames must touch nothing.
TEST(SdmBlockEdges, ByteMovesAtEveryLevel)
{
    ForEachLevel([] {
        for (uint64_t uiStride : {1u, 2u, 3u, 4u, 6u})
            for (uint64_t uiChannels = 1; uiChannels <= uiStride; uiChannels++)
                for (uint64_t uiFrames : {0u, 1u, 15u, 16u, 17u, 33u, 100u})
                {
                    SCOPED_TRACE(std::to_string(uiStride) + " " + std::to_string(uiChannels) + " " +
                                 std::to_string(uiFrames));
                    std::vector<uint8_t> vecBlock(uiStride * uiFrames);
                    for (size_t i = 0; i < vecBlock.size(); i++)
                        vecBlock[i] = uint8_t(i * 37 + 11);
                    // One byte more than the frames need: the 0x11 at the end is a guard that
                    // exposes a write past the channel.
                    std::vector<std::vector<uint8_t>> vecChannels(uiChannels, std::vector<uint8_t>(uiFrames + 1, 0x11));
                    std::vector<uint8_t *> vecPointers;
                    for (auto &vecChannel : vecChannels)
                        vecPointers.push_back(vecChannel.data());
                    // Frame i of channel c comes from byte c + stride x i. With a stride of 6 and
                    // 2 channels, bytes 0, 1, 6 and 7 are the first two frames, and bytes 2 to 5
                    // are skipped.
                    DeinterleaveBytes(vecPointers.data(), uiChannels, vecBlock.data(), uiStride, uiFrames);
                    for (uint64_t c = 0; c < uiChannels; c++)
                    {
                        for (uint64_t i = 0; i < uiFrames; i++)
                            ASSERT_EQ(vecChannels[c][i], vecBlock[c + uiStride * i]) << c << " " << i;
                        ASSERT_EQ(vecChannels[c][uiFrames], 0x11);
                    }

                    // Back into a block of 0xAA: the channels without a
                    // source keep it.
                    std::vector<uint8_t> vecOut(uiStride * uiFrames, 0xAA);
                    InterleaveBytes(vecOut.data(), uiStride, vecPointers.data(), uiChannels, uiFrames);
                    std::vector<uint8_t> vecRestrided(uiStride * uiFrames, 0xAA);
                    RestrideBytes(vecRestrided.data(), uiStride, vecBlock.data(), uiStride, uiChannels, uiFrames);
                    for (size_t i = 0; i < vecOut.size(); i++)
                    {
                        // With a stride of 3 and 2 channels, bytes 2, 5, 8 and so on must stay
                        // 0xAA, so neither move may write whole frames.
                        const uint8_t ucWant = i % uiStride < uiChannels ? vecBlock[i] : 0xAA;
                        ASSERT_EQ(vecOut[i], ucWant) << i;
                        ASSERT_EQ(vecRestrided[i], ucWant) << i;
                    }
                }
    });
}
