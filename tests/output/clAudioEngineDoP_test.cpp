// DoP packing and detection of the back-end base, against words built here
// from the DoP framing: marker in bits 31-24, the earlier SDM byte of the
// channel in bits 23-16, the next in bits 15-8, zero in bits 7-0.
#include "tests/output/ProbeEngine.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

// A started SDM engine of uCh channels (output, or input for uDir 1).
void FormatSDM(clProbeEngine &Engine, uint32_t uDir, uint32_t uCh, uint32_t uRate = 2822400, double dSeconds = 0.01)
{
    Engine.bAcceptSDM = true;
    Engine.Initialize("", uCh, 0, uDir, nullptr);
    Engine.SetFormat({1, uRate, 1, uCh}, dSeconds);
    Engine.Start();
}

std::vector<unsigned char> RandomSdmBytes(size_t sizeCount, uint32_t uSeed)
{
    std::mt19937 Gen(uSeed);
    std::vector<unsigned char> vecBytes(sizeCount);
    for (unsigned char &uc : vecBytes)
        uc = (unsigned char)Gen();
    return vecBytes;
}

// The DoP words of byte-frames ucpBytes (uCh bytes each) with the markers
// taken in turn from vecMarkers starting at uPhase.
std::vector<int32_t> Words(const std::vector<unsigned char> &vecBytes, uint32_t uCh,
                           const std::vector<uint32_t> &vecMarkers, uint32_t uPhase)
{
    const size_t sizeFrames = vecBytes.size() / (2 * uCh);
    std::vector<int32_t> vecWords;
    for (size_t f = 0; f < sizeFrames; f++)
    {
        const uint32_t uMarker = vecMarkers[(uPhase + f) % vecMarkers.size()];
        for (uint32_t c = 0; c < uCh; c++)
            vecWords.push_back(int32_t(uMarker << 24 | uint32_t(vecBytes[2 * f * uCh + c]) << 16 |
                                       uint32_t(vecBytes[(2 * f + 1) * uCh + c]) << 8));
    }
    return vecWords;
}

const std::vector<uint32_t> vecSingle = {0x05, 0xFA};
const std::vector<uint32_t> vecDual = {0x06, 0x06, 0xF9, 0xF9};

TEST(clAudioEngineDoP, FirstFramesOfAFreshEngine)
{
    clProbeEngine Engine;
    FormatSDM(Engine, 0, 2);
    // Byte-frames 0 to 3: (0x11, 0x21), (0x12, 0x22), (0x13, 0x23), (0x14, 0x24).
    const unsigned char ucpBytes[8] = {0x11, 0x21, 0x12, 0x22, 0x13, 0x23, 0x14, 0x24};
    ASSERT_EQ(Engine.SDMQueue.TryPushStatus(ucpBytes, 8), 0);
    int32_t ipWords[4] = {};
    EXPECT_TRUE(Engine.ReadDoP(ipWords, 2));
    EXPECT_EQ(uint32_t(ipWords[0]), 0x05111200u);
    EXPECT_EQ(uint32_t(ipWords[1]), 0x05212200u);
    EXPECT_EQ(uint32_t(ipWords[2]), 0xFA131400u);
    EXPECT_EQ(uint32_t(ipWords[3]), 0xFA232400u);

    // The next call starts with 0x05 again; an empty active queue gives
    // DoP silence with the markers running on.
    int32_t ipSilence[6] = {};
    EXPECT_TRUE(Engine.ReadDoP(ipSilence, 3));
    const uint32_t upExpected[6] = {0x05AAAA00, 0x05AAAA00, 0xFAAAAA00, 0xFAAAAA00, 0x05AAAA00, 0x05AAAA00};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(uint32_t(ipSilence[i]), upExpected[i]) << i;
}

// Every channel count (the common ones and others), across calls of odd and
// even lengths, single and dual wire, equals the framing built here.
TEST(clAudioEngineDoP, PackingMatchesTheFramingAcrossCalls)
{
    for (bool bDual : {false, true})
        for (uint32_t uCh : {1u, 2u, 3u, 4u, 6u, 8u, 10u})
        {
            SCOPED_TRACE(testing::Message() << (bDual ? "dual " : "single ") << uCh);
            clProbeEngine Engine;
            FormatSDM(Engine, 0, uCh);
            const std::vector<uint64_t> vecCalls = {3, 1, 4, 5, 2};
            uint32_t uPhase = 0;
            for (uint64_t uFrames : vecCalls)
            {
                const auto vecBytes = RandomSdmBytes(size_t(uFrames) * 2 * uCh, uint32_t(uCh * 100 + uFrames));
                ASSERT_EQ(Engine.SDMQueue.TryPushStatus(vecBytes.data(), vecBytes.size()), 0);
                std::vector<int32_t> vecOut(size_t(uFrames) * uCh);
                EXPECT_TRUE(bDual ? Engine.ReadDoPDualWire(vecOut.data(), uFrames)
                                  : Engine.ReadDoP(vecOut.data(), uFrames));
                const auto &vecMarkers = bDual ? vecDual : vecSingle;
                EXPECT_EQ(vecOut, Words(vecBytes, uCh, vecMarkers, uPhase));
                uPhase = uint32_t((uPhase + uFrames) % vecMarkers.size());
            }
        }
}

TEST(clAudioEngineDoP, DualWireMarkerSequence)
{
    clProbeEngine Engine;
    FormatSDM(Engine, 0, 1);
    int32_t ipWords[5] = {};
    EXPECT_TRUE(Engine.ReadDoPDualWire(ipWords, 5));
    const uint32_t upMarkers[5] = {0x06, 0x06, 0xF9, 0xF9, 0x06};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(uint32_t(ipWords[i]), upMarkers[i] << 24 | 0xAAAA00u) << i;
}

TEST(clAudioEngineDoP, ReadFromAnInactiveQueueIsSilentAndFalse)
{
    clProbeEngine Engine;
    FormatSDM(Engine, 0, 2);
    Engine.Stop();
    int32_t ipWords[4] = {};
    EXPECT_FALSE(Engine.ReadDoP(ipWords, 2));
    EXPECT_EQ(uint32_t(ipWords[0]), 0x05AAAA00u);
    EXPECT_EQ(uint32_t(ipWords[3]), 0xFAAAAA00u);
}

// Packed words written back by a capturing engine give the bytes again,
// single and dual wire, with the phase carried across blocks.
TEST(clAudioEngineDoP, ReadThenWriteRoundTrip)
{
    for (bool bDual : {false, true})
    {
        SCOPED_TRACE(bDual ? "dual" : "single");
        constexpr uint32_t uCh = 3;
        clProbeEngine Output, Input;
        FormatSDM(Output, 0, uCh);
        FormatSDM(Input, 1, uCh);
        for (uint64_t uFrames : {6u, 7u, 4u})
        {
            const auto vecBytes = RandomSdmBytes(size_t(uFrames) * 2 * uCh, uint32_t(uFrames));
            ASSERT_EQ(Output.SDMQueue.TryPushStatus(vecBytes.data(), vecBytes.size()), 0);
            std::vector<int32_t> vecWords(size_t(uFrames) * uCh);
            ASSERT_TRUE(bDual ? Output.ReadDoPDualWire(vecWords.data(), uFrames)
                              : Output.ReadDoP(vecWords.data(), uFrames));
            EXPECT_TRUE(bDual ? Input.WriteDoPDualWire(vecWords.data(), uFrames)
                              : Input.WriteDoP(vecWords.data(), uFrames));
            EXPECT_TRUE(Input.bDoPDetected);
            std::vector<unsigned char> vecBack(vecBytes.size());
            ASSERT_TRUE(Input.PullSDM(vecBack.data(), 2 * uFrames));
            EXPECT_EQ(vecBack, vecBytes);
            EXPECT_EQ(Input.uDoPPhase, Output.uDoPPhase);
        }
        EXPECT_EQ(Input.TakeStatusWord(), 0u);
    }
}

// Words of uFrames frames on uCh channels carrying the given markers.
std::vector<int32_t> MarkedWords(const std::vector<uint32_t> &vecFrameMarkers, uint32_t uCh)
{
    std::vector<int32_t> vecWords;
    for (uint32_t uMarker : vecFrameMarkers)
        for (uint32_t c = 0; c < uCh; c++)
            vecWords.push_back(int32_t(uMarker << 24 | (0x40 + c) << 16 | (0x80 + c) << 8));
    return vecWords;
}

TEST(clAudioEngineDoP, MarkerTestAndResynchronisation)
{
    struct Case
    {
        const char *cpName;
        bool bDual;
        uint32_t uPhaseBefore;
        std::vector<uint32_t> vecMarkers;
        bool bDoP;
        uint32_t uPhaseAfter;
    };
    const Case Cases[] = {
        {"in step", false, 0, {0x05, 0xFA, 0x05}, true, 1},
        {"resync on 0xFA", false, 0, {0xFA, 0x05, 0xFA, 0x05}, true, 1},
        {"resync on 0x05", false, 1, {0x05, 0xFA, 0x05}, true, 1},
        {"bad last marker", false, 1, {0xFA, 0x05, 0x05}, false, 1},
        {"not a marker", false, 0, {0x00, 0xFA}, false, 0},
        {"single markers repeat", false, 0, {0x05, 0x05}, false, 0},
        {"dual in step", true, 0, {0x06, 0x06, 0xF9, 0xF9, 0x06}, true, 1},
        {"dual mid pair", true, 1, {0x06, 0xF9, 0xF9}, true, 0},
        {"dual resync on 0xF9", true, 0, {0xF9, 0xF9, 0x06}, true, 1},
        {"dual resync on 0x06", true, 2, {0x06, 0x06}, true, 2},
        {"dual bad last", true, 0, {0x06, 0x06, 0xF9, 0x06}, false, 0},
        {"dual single markers", true, 0, {0x05, 0xFA}, false, 0},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        constexpr uint32_t uCh = 2;
        clProbeEngine Engine;
        FormatSDM(Engine, 1, uCh);
        Engine.uDoPPhase = c.uPhaseBefore;
        const auto vecWords = MarkedWords(c.vecMarkers, uCh);
        const uint64_t uFrames = c.vecMarkers.size();
        EXPECT_EQ(c.bDual ? Engine.WriteDoPDualWire(vecWords.data(), uFrames) : Engine.WriteDoP(vecWords.data(), uFrames),
                  c.bDoP);
        EXPECT_EQ(Engine.bDoPDetected, c.bDoP);
        EXPECT_EQ(Engine.uDoPPhase, c.uPhaseAfter);
        EXPECT_EQ(Engine.SDMQueue.GetCount(), c.bDoP ? size_t(2 * uFrames * uCh) : 0u);
        if (c.bDoP)
        {
            std::vector<unsigned char> vecBytes(size_t(2 * uFrames * uCh));
            ASSERT_TRUE(Engine.PullSDM(vecBytes.data(), 2 * uFrames));
            EXPECT_EQ(vecBytes[0], 0x40);
            EXPECT_EQ(vecBytes[1], 0x41);
            EXPECT_EQ(vecBytes[2], 0x80);
            EXPECT_EQ(vecBytes[3], 0x81);
        }
        // A wrong marker in the last channel of a frame spoils the block too.
        if (c.bDoP)
        {
            auto vecSpoilt = vecWords;
            vecSpoilt.back() ^= int32_t(0x01000000);
            Engine.uDoPPhase = c.uPhaseBefore;
            EXPECT_FALSE(c.bDual ? Engine.WriteDoPDualWire(vecSpoilt.data(), uFrames)
                                 : Engine.WriteDoP(vecSpoilt.data(), uFrames));
            EXPECT_EQ(Engine.uDoPPhase, c.uPhaseBefore);
        }
    }
}

TEST(clAudioEngineDoP, StatusWordFollowsAChangeOfFormat)
{
    constexpr uint32_t uCh = 2;
    const auto vecDoP = MarkedWords({0x05, 0xFA, 0x05, 0xFA}, uCh);
    const auto vecPlain = MarkedWords({0x12, 0x34, 0x56, 0x78}, uCh);

    // PCM capture of DoP: 16 x the rate, and the words still go in unchanged.
    clProbeEngine Pcm;
    Pcm.Initialize("", uCh, 0, 1, nullptr);
    Pcm.SetFormat({0, 176400, 24, uCh}, 0.01);
    for (int i = 0; i < 2; i++)
    {
        EXPECT_TRUE(Pcm.WriteDoP(vecDoP.data(), 4));
        EXPECT_EQ(Pcm.TakeStatusWord(), 2822400u);
        std::vector<int32_t> vecBack(vecDoP.size());
        ASSERT_TRUE(Pcm.PullPCM(vecBack.data(), 4));
        EXPECT_EQ(vecBack, vecDoP);
    }
    EXPECT_TRUE(Pcm.WriteDoP(vecPlain.data(), 4));
    EXPECT_EQ(Pcm.TakeStatusWord(), 0u);
    EXPECT_EQ(Pcm.PCMQueue.GetCount(), vecPlain.size());

    // 1-bit capture of plain PCM: the rate / 16, and the block is dropped.
    clProbeEngine Sdm;
    FormatSDM(Sdm, 1, uCh);
    EXPECT_FALSE(Sdm.WriteDoP(vecPlain.data(), 4));
    EXPECT_EQ(Sdm.TakeStatusWord(), 176400u);
    EXPECT_EQ(Sdm.SDMQueue.GetCount(), 0u);
    EXPECT_FALSE(Sdm.WriteDoPDualWire(vecPlain.data(), 4));
    EXPECT_EQ(Sdm.TakeStatusWord(), 176400u);

    // Blocks too short to test.
    EXPECT_FALSE(Sdm.WriteDoP(vecDoP.data(), 0));
    EXPECT_FALSE(Sdm.WriteDoPDualWire(MarkedWords({0x06}, uCh).data(), 1));
}

}  // namespace
