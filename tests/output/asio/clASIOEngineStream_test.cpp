/*
 * Drives the ASIO back-end against a fake driver whose state the fixture holds, so a test can set
 * the driver's limits and read its buffers directly. A test opens an engine with settings and a
 * format, starts it for output, and then calls Switch on the fake state to play the driver's
 * buffer callback. Output data enters through PushPCM or PushSDM and must appear in the driver's
 * half after a switch; input goes the other way, from a filled half through a switch to PullPCM or
 * PullSDM. The expected driver bytes are worked out here, apart from the engine's own conversion.
 * The later tests cover driver messages, failed driver calls, and Start, Stop and callbacks
 * meeting on different threads.
 */
#include "output/asio/clASIOEngine.h"

#include "platform/MainWindow.h"
#include "platform/asio/FakeAsioDriver.h"
#include "system/clEnvironment.h"
#include "tests/core/Watchdog.h"
#include "tests/output/ProbeEngine.h"
#include "tests/output/RunTogether.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// The back-end without the start and stop waits, its members reachable.
class clStepASIOEngine : public clASIOEngine
{
public:
    // The poll time sets how long a Stop may wait for a driver that has gone quiet: 25 polls, so 1
    // ms gives about 25 ms and 100 ms about 2.5 s. Tests that time the Stop or race it against
    // another thread pass a larger value.
    explicit clStepASIOEngine(uint32_t uPollMs = 1)
    {
        uSettleMs = 0;
        uStopPollMs = uPollMs;
    }
    // Stops while the object is still of this type: the driver's thread may
    // be calling into it.
    ~clStepASIOEngine() override { Stop(); }
    using clASIOEngine::bBuffersCreated;
    using clASIOEngine::bResetRequest;
    using clASIOEngine::bRunning;
    using clASIOEngine::iASIOChannelOffset;
    using clASIOEngine::iBufferSize;
    using clASIOEngine::uSettleMs;
    using clASIOEngine::uStatusWord;
    using clASIOEngine::vecBufferInfo;
};

// The driver bytes of engine sample x in sample type iType, from the
// definition of each format.
std::vector<unsigned char> DriverBytes(ASIOSampleType iType, int32_t x)
{
    // Holds the bytes of one sample only, which is why reversing the whole vector at the end is a
    // correct byte swap. Callers append the results sample by sample.
    std::vector<unsigned char> vecBytes;
    // Writes the low sizeBytes bytes of the value, lowest byte first, whatever the byte order of
    // the host.
    auto PutInt = [&](uint64_t uValue, size_t sizeBytes)
    {
        for (size_t uByte = 0; uByte < sizeBytes; uByte++)
            vecBytes.push_back(static_cast<unsigned char>(uValue >> (8 * uByte)));
    };
    // Types 16 and up are the little-endian twins of the types 16 below them, so 18 and 2 share
    // one case and differ only in the reversal at the end.
    const int iBase = iType >= 16 ? iType - 16 : iType;
    // For x = 0x01020304, type 17 becomes case 1: x >> 8 is 0x00010203, stored in three bytes as
    // 03 02 01. Type 1 takes the same case and is then reversed to 01 02 03.
    switch (iBase)
    {
    case 0: PutInt(uint64_t(int64_t(x >> 16)), 2); break;
    case 1: PutInt(uint64_t(int64_t(x >> 8)), 3); break;
    case 2: PutInt(uint32_t(x), 4); break;
    case 3:
    {
        // Scales by 2^-31, so INT32_MIN becomes exactly -1.0. INT32_MAX has more bits than a float
        // can hold and rounds up to 1.0.
        const auto f = static_cast<float>(std::ldexp(double(x), -31));
        uint32_t uBits = 0;
        // Copies the bit pattern into an integer, so that PutInt can lay out the float in the same
        // way as the integer formats.
        std::memcpy(&uBits, &f, 4);
        PutInt(uBits, 4);
        break;
    }
    case 4:
    {
        const double d = std::ldexp(double(x), -31);
        uint64_t uBits = 0;
        std::memcpy(&uBits, &d, 8);
        PutInt(uBits, 8);
        break;
    }
    // Cases 8 to 11 keep 16, 18, 20 or 24 significant bits at the low end of a 32-bit word. The
    // shift is done on the signed value, so the upper bits repeat the sign: INT32_MIN in case 8
    // gives 0xFFFF8000.
    case 8: PutInt(uint32_t(x >> 16), 4); break;
    case 9: PutInt(uint32_t(x >> 14), 4); break;
    case 10: PutInt(uint32_t(x >> 12), 4); break;
    case 11: PutInt(uint32_t(x >> 8), 4); break;
    default: break;
    }
    // The big-endian types need the highest byte first.
    if (iType < 16)
        std::reverse(vecBytes.begin(), vecBytes.end());
    // Empty for a type without a case above, so a type added to the list below needs a case here
    // as well.
    return vecBytes;
}

// The integer and float types that DriverBytes can build, in both byte orders. The 1-bit types 32,
// 33 and 40 are tested on their own further down.
const ASIOSampleType ipPCMTypes[] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 16, 17, 18, 19, 20, 24, 25, 26, 27};

// Depends on nothing but its arguments, so a test can call it once to fill a block and again to
// work out the expected value without keeping a copy.
int32_t TestSample(size_t uIndex, uint32_t uChannel)
{
    // Full-range values with low bits set, both signs, full scale included.
    if (uIndex == 0)
        return INT32_MIN;
    if (uIndex == 1)
        return INT32_MAX;
    // Unsigned arithmetic, because the products wrap and signed overflow would be undefined. Index
    // 2 gives 1013904226 on channel 0 and 1013944729 on channel 1, so swapped channels show up
    // from the third frame on.
    return int32_t(uint32_t(uIndex * 2654435761u + uChannel * 40503u));
}

class clASIOStreamTest : public ::testing::Test
{
protected:
    // Installed drivers and environment variables belong to the whole process, so what an earlier
    // test left behind is cleared before the new driver goes in.
    void SetUp() override
    {
        AsioDrivers::UninstallAll();
        clEnvironment::Remove("ASIO_SDMDIV");
        hMainWindow.store(0);
        spState = std::make_shared<FakeAsioState>();
        // Tests that set no period time run with this size, hence halves of 64 frames. Expected
        // byte counts and sample positions further down rely on it.
        spState->iPreferredSize = 64;
        spState->iMinSize = 16;
        FakeAsioDriver::Install("Fake", spState);
    }
    // Engines are locals of the test body, so their destructors have already stopped them when the
    // driver is removed here.
    void TearDown() override { AsioDrivers::UninstallAll(); }

    // Initialises for uDir with the keys, then sets the format.
    void Open(clStepASIOEngine &Engine, const clXmlElement &El, uint32_t uDir, uint32_t uChannels, uint32_t uRate,
              bool bSDM = false)
    {
        // Initialize comes first because it brings the direction and the settings that SetFormat
        // works with. An input engine has its driver buffers after this call, and the input tests
        // go on without Start; an output engine gets them in Start.
        Engine.Initialize("", uChannels, 0, uDir, &El);
        Engine.SetFormat({bSDM ? 1u : 0u, uRate, bSDM ? 1u : 24u, uChannels}, 0.5);
    }

    // Returns a copy, so a later switch cannot change what is being compared. The caller must keep
    // sizeBytes within one half.
    std::vector<unsigned char> HalfBytes(size_t sizeRecord, int32_t iHalf, size_t sizeBytes)
    {
        const unsigned char *ucpHalf = spState->Half(sizeRecord, iHalf);
        return {ucpHalf, ucpHalf + sizeBytes};
    }

    // Pushes one half of stereo samples 0x01020304 and switches half iHalf:
    // ASIO channel sizeRecord plays them.
    void ExpectHalfPlays(clStepASIOEngine &Engine, size_t sizeRecord, int32_t iHalf)
    {
        // The four bytes of the sample all differ, so a wrong byte order or a shifted value cannot
        // pass.
        std::vector<int32_t> vecBlock(2 * size_t(spState->iBufferSize), 0x01020304);
        bool bPrefill = true;
        // A failed ASSERT leaves only this helper, not the test that called it; the test is still
        // marked as failed.
        ASSERT_TRUE(Engine.PushPCM(vecBlock.data(), size_t(spState->iBufferSize), bPrefill));
        spState->Switch(iHalf);
        int32_t iFirst = 0;
        std::memcpy(&iFirst, spState->Half(sizeRecord, iHalf), 4);
        EXPECT_EQ(iFirst, 0x01020304);
    }

    // Shared with the installed driver, so a test can still read counters and buffers after the
    // engine has been stopped or deleted.
    std::shared_ptr<FakeAsioState> spState;
    LogCapture Logs;
};

TEST(clASIOEngineSizes, ToPowerOfTwo)
{
    // Rounds up: 3 becomes 4 and 441 becomes 512, an exact power stays as it is, and 0 becomes 1.
    // 2^30 is the largest result, since 2^31 would not fit the int32_t used for buffer sizes.
    const std::pair<uint32_t, uint32_t> Cases[] = {{0, 1},      {1, 1},         {2, 2},         {3, 4},
                                                   {441, 512},  {512, 512},     {1u << 30, 1u << 30}};
    for (const auto &C : Cases)
        EXPECT_EQ(clASIOEngine::_ToPowerOfTwo(C.first), C.second) << C.first;
    try
    {
        clASIOEngine::_ToPowerOfTwo((1u << 30) + 1);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::range_error &e)
    {
        EXPECT_STREQ(e.what(), "_ToPowerOfTwo(): overflow");
    }
}

TEST_F(clASIOStreamTest, BufferSizeFromPeriodAndDriverLimits)
{
    struct Case
    {
        const char *cpPeriod;
        uint32_t uRate;
        int32_t iMin, iMax, iPreferred, iGranularity;
        bool bDoP;
        int32_t iExpected;
    };
    // The period in frames is rate times milliseconds: 10 ms at 44100 is 441. Granularity -1
    // rounds up to a power of two, while a positive one rounds down to a multiple, so 480 stays 32
    // x 15. The 2000 ms rows end at 44100 and not 88200, because the period is held to one second;
    // with -1 that becomes 65536. Period 0 takes the preferred 333 unrounded. DoP divides 2822400
    // by 16, so 10 ms is 1764 frames and becomes 2048.
    const Case Cases[] = {
        {"10", 44100, 64, 8192, 1024, -1, false, 512},    // 441 to a power of two
        {"10", 44100, 64, 256, 1024, 0, false, 256},      // limited to the maximum
        {"10", 44100, 1024, 8192, 256, -1, false, 1024},  // raised to the minimum
        {"10", 48000, 32, 8192, 1024, 32, false, 480},    // 32 x 15
        {"10", 44100, 32, 8192, 1024, 1000, false, 1000}, // quotient at least 1
        {"2000", 44100, 1, 1 << 20, 1024, 1, false, 44100},
        {"2000", 44100, 1, 1 << 20, 1024, -1, false, 65536},
        {"0", 44100, 16, 8192, 333, -1, false, 333},
        {"10", 2822400, 64, 8192, 1024, -1, true, 2048},  // DoP: the driver runs at 176400
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::string(C.cpPeriod) + " ms at " + std::to_string(C.uRate));
        spState->iMinSize = C.iMin;
        spState->iMaxSize = C.iMax;
        spState->iPreferredSize = C.iPreferred;
        spState->iGranularity = C.iGranularity;
        // The capture lives for the whole test, so without this a line from an earlier row could
        // satisfy the checks below.
        Logs.Clear();
        clXmlElement El = MakeKeys("asio", {{"period_time", C.cpPeriod}});
        if (C.bDoP)
            El.SetAttribute("pack_sdm", "1");
        // A new engine for each row: its destructor stops the driver, so the next row can set new
        // limits and create buffers again.
        clStepASIOEngine Engine;
        Open(Engine, El, 0, 2, C.uRate, C.bDoP);
        Engine.Start();
        EXPECT_EQ(spState->iBufferSize, C.iExpected);
        EXPECT_TRUE(Logs.Has(' ', "ASIO output using ASIO buffer size: " + std::to_string(C.iExpected)));
        // The line about the default size must appear for period 0 and must be absent for the
        // other periods.
        EXPECT_EQ(Logs.Has(' ', "ASIO output using ASIO default buffer size"), std::string(C.cpPeriod) == "0");
        // Under DoP the driver's rate is a sixteenth of the stream's. That is the intended state
        // and must not be reported as a mismatch.
        EXPECT_FALSE(Logs.Has('#', "ASIO output warning: sample rate mismatch 176400 vs 2822400"));
    }
}

TEST_F(clASIOStreamTest, RoutesAndRefusedChannelSettings)
{
    struct Case
    {
        int32_t iOutputs;
        uint32_t uStreamChannels;
        int32_t iOffset;
        std::vector<std::pair<const char *, const char *>> vecMap;  // empty: map off
        std::vector<int32_t> vecDeviceChannels;                     // of the buffer records
        const char *cpError;
    };
    // Only stream channels with a device channel to go to get a buffer record. With two outputs
    // and offset 1, stream channel 0 goes to output 1 and stream channel 1 has nowhere to go, so
    // one record is left. The map row keeps records 0 and 1 and exchanges what they carry. An
    // offset equal to the number of outputs is already too high.
    const Case Cases[] = {
        {8, 2, 2, {}, {2, 3}, nullptr},
        {2, 8, 0, {}, {0, 1}, nullptr},
        {2, 2, 1, {}, {1}, nullptr},
        {2, 2, 0, {{"0", "1"}, {"1", "0"}}, {0, 1}, nullptr},
        {2, 2, 2, {}, {}, "clASIOEngine::StartAudioClient(): channel offset too high"},
        {2, 2, -1, {}, {}, "clASIOEngine::StartAudioClient(): channel offset too high"},
        {2, 2, 0, {{"1", "5"}}, {}, "clASIOEngine::StartAudioClient(): channel map entry out of range"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.iOutputs) + " outputs, offset " + std::to_string(C.iOffset));
        spState->iOutputs = C.iOutputs;
        clXmlElement El = MakeKeys("asio", {});
        if (!C.vecMap.empty())
        {
            El.SetAttribute("use_map", "1");
            for (const auto &Entry : C.vecMap)
            {
                auto *pChild = new clXmlElement("channel");
                pChild->SetAttribute("src", Entry.first);
                pChild->SetAttribute("dst", Entry.second);
                El.AppendElement(pChild);
            }
        }
        clStepASIOEngine Engine;
        Open(Engine, El, 0, C.uStreamChannels, 44100);
        // Written after Open and before Start, which checks it, so that the value under test, -1
        // included, is the one Start sees.
        Engine.iASIOChannelOffset = C.iOffset;
        if (C.cpError != nullptr)
        {
            // A refused Start must leave a state that Stop can clean up, with no buffers held in
            // the driver afterwards.
            ExpectThrowText<clXASIOEngine>([&] { Engine.Start(); }, C.cpError);
            Engine.Stop();
            EXPECT_FALSE(spState->bBuffers);
            continue;
        }
        Engine.Start();
        std::vector<int32_t> vecChannels;
        for (const ASIOBufferInfo &Info : spState->vecBufferInfo)
            vecChannels.push_back(Info.iChannelNum);
        EXPECT_EQ(vecChannels, C.vecDeviceChannels);

        // One block of distinct channels: each record carries its route's channel.
        const size_t sizeFrames = size_t(spState->iBufferSize);
        // The top byte holds the channel number plus one and the low bits the frame. Channel 1 at
        // frame 63 is 0x0200003F, so a failed comparison shows both the channel and the frame that
        // arrived.
        std::vector<int32_t> vecBlock(sizeFrames * C.uStreamChannels);
        for (size_t uFrame = 0; uFrame < sizeFrames; uFrame++)
            for (uint32_t uChannel = 0; uChannel < C.uStreamChannels; uChannel++)
                vecBlock[uFrame * C.uStreamChannels + uChannel] = int32_t((uChannel + 1) << 24) + int32_t(uFrame);
        bool bPrefill = true;
        ASSERT_TRUE(Engine.PushPCM(vecBlock.data(), sizeFrames, bPrefill));
        spState->Switch(1);
        const bool bSwapped = !C.vecMap.empty();
        for (size_t uRecord = 0; uRecord < vecChannels.size(); uRecord++)
        {
            // With the map on, record 0 carries engine channel 1 and record 1 carries engine
            // channel 0.
            const size_t uEngine = bSwapped ? 1 - uRecord : uRecord;
            int32_t iLast = 0;
            // Looks at the last frame of the half, which is right only if the whole half was
            // filled and the step from frame to frame was correct.
            std::memcpy(&iLast, spState->Half(uRecord, 1) + 4 * (sizeFrames - 1), 4);
            EXPECT_EQ(iLast, int32_t((uEngine + 1) << 24) + int32_t(sizeFrames - 1)) << uRecord;
        }
        // The whole block was taken, dropped channels included.
        EXPECT_TRUE(Engine.StopClient());
    }
}

TEST_F(clASIOStreamTest, OutputHalvesOfEveryPCMType)
{
    for (const ASIOSampleType iType : ipPCMTypes)
    {
        SCOPED_TRACE("type " + std::to_string(iType));
        // The second channel stays at type 18, so in most rounds the two channels differ in format
        // and sample size. The conversion has to be chosen for each channel, not once for the
        // stream.
        spState->vecPCMTypes = {iType, 18};
        // The driver state outlives the loop round, so the counter has to start from zero for the
        // check at the end.
        spState->iOutputReadyCalls = 0;
        clStepASIOEngine Engine;
        Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
        Engine.Start();
        const size_t sizeFrames = size_t(spState->iBufferSize);
        std::vector<int32_t> vecBlock(2 * sizeFrames);
        for (size_t uFrame = 0; uFrame < sizeFrames; uFrame++)
            for (uint32_t uChannel = 0; uChannel < 2; uChannel++)
                vecBlock[2 * uFrame + uChannel] = TestSample(uFrame, uChannel);
        bool bPrefill = true;
        ASSERT_TRUE(Engine.PushPCM(vecBlock.data(), sizeFrames, bPrefill));
        spState->Switch(0);
        for (uint32_t uChannel = 0; uChannel < 2; uChannel++)
        {
            std::vector<unsigned char> vecExpected;
            for (size_t uFrame = 0; uFrame < sizeFrames; uFrame++)
            {
                const auto vecOne = DriverBytes(uChannel == 0 ? iType : 18, TestSample(uFrame, uChannel));
                vecExpected.insert(vecExpected.end(), vecOne.begin(), vecOne.end());
            }
            EXPECT_EQ(HalfBytes(uChannel, 0, vecExpected.size()), vecExpected) << "channel " << uChannel;
        }
        EXPECT_EQ(spState->iOutputReadyCalls, 2);  // the probe and one switch
    }
}

TEST_F(clASIOStreamTest, InputHalvesOfEveryPCMType)
{
    for (const ASIOSampleType iType : ipPCMTypes)
    {
        SCOPED_TRACE("type " + std::to_string(iType));
        spState->vecPCMTypes = {iType, iType};
        spState->iInputs = 2;  // the third stream channel has no route
        clStepASIOEngine Engine;
        Open(Engine, MakeKeys("asio", {}), 1, 3, 44100);
        const size_t sizeFrames = size_t(spState->iBufferSize);
        // Three stream channels but two inputs give two records. The third channel exists only in
        // what PullPCM returns.
        ASSERT_EQ(spState->vecBufferInfo.size(), 2u);
        // Samples every format holds exactly: 16 significant bits.
        for (uint32_t uChannel = 0; uChannel < 2; uChannel++)
        {
            // The half is filled before the switch, since it is the switch that moves its content
            // into the queue PullPCM reads from.
            unsigned char *ucpHalf = spState->Half(uChannel, 1);
            for (size_t uFrame = 0; uFrame < sizeFrames; uFrame++)
            {
                const auto vecOne = DriverBytes(iType, int32_t(uint32_t(TestSample(uFrame, uChannel)) & 0xFFFF0000u));
                std::memcpy(ucpHalf + uFrame * vecOne.size(), vecOne.data(), vecOne.size());
            }
        }
        spState->Switch(1);
        // Filled with -1, so a zero in the third channel proves that silence was written there and
        // the channel was not merely skipped.
        std::vector<int32_t> vecPulled(3 * sizeFrames, -1);
        ASSERT_TRUE(Engine.PullPCM(vecPulled.data(), sizeFrames));
        for (size_t uFrame = 0; uFrame < sizeFrames; uFrame++)
        {
            for (uint32_t uChannel = 0; uChannel < 2; uChannel++)
                ASSERT_EQ(vecPulled[3 * uFrame + uChannel],
                          int32_t(uint32_t(TestSample(uFrame, uChannel)) & 0xFFFF0000u))
                    << uFrame << "/" << uChannel;
            ASSERT_EQ(vecPulled[3 * uFrame + 2], 0) << uFrame;
        }
    }
}

TEST_F(clASIOStreamTest, NativeDSDOutputAndInput)
{
    struct Case
    {
        ASIOSampleType iType;
        const char *cpDivider;
        size_t sizeBytes;  // SDM bytes per channel and half at buffer size 64
    };
    // A half of 64 samples holds 8 bytes per channel with divider 8, and 64 bytes with divider 1.
    // Type 40 spends a whole byte on each 1-bit sample, so its 64 driver bytes always come from 8
    // SDM bytes and the divider makes no difference.
    const Case Cases[] = {{33, "8", 8}, {32, "8", 8}, {33, "1", 64}, {32, "1", 64}, {40, "8", 8}, {40, "1", 8}};
    spState->bCanDSD = true;
    spState->setDSDRates = {2822400};
    for (const Case &C : Cases)
    {
        for (const uint32_t uDir : {0u, 1u})
        {
            SCOPED_TRACE("type " + std::to_string(C.iType) + " divider " + C.cpDivider + " dir " +
                         std::to_string(uDir));
            spState->iDSDType = C.iType;
            // Put back to PCM, so each round has to switch the driver to DSD itself and cannot
            // profit from the round before.
            spState->iFormat = AsioFormatPCM;
            clStepASIOEngine Engine;
            Open(Engine, MakeKeys("asio", {{"pdm_div", C.cpDivider}}), uDir, 2, 2822400, true);
            ASSERT_TRUE(Engine.IsSDM());
            if (uDir == 0)
                Engine.Start();
            std::vector<unsigned char> vecBlock(2 * C.sizeBytes);
            // 37 is odd, so the values do not repeat within the 128 bytes of the longest block,
            // and a misplaced byte is noticed.
            for (size_t uIndex = 0; uIndex < vecBlock.size(); uIndex++)
                vecBlock[uIndex] = static_cast<unsigned char>(uIndex * 37 + 1);
            // The driver's form of one channel of the block.
            auto DriverForm = [&](uint32_t uChannel)
            {
                std::vector<unsigned char> vecDriver;
                for (size_t uIndex = 0; uIndex < C.sizeBytes; uIndex++)
                {
                    const unsigned char ucByte = vecBlock[2 * uIndex + uChannel];
                    unsigned char ucReversed = 0;
                    for (int iBit = 0; iBit < 8; iBit++)
                    {
                        // Walks from the top bit, the earliest in time, to the lowest. The first
                        // byte of the block is 0x01: type 33 keeps it, type 32 gets 0x80, and type
                        // 40 gets seven bytes of 0x00 followed by one 0xFF.
                        const bool bSet = ((ucByte >> (7 - iBit)) & 1) != 0;
                        if (C.iType == 40)
                            vecDriver.push_back(bSet ? 0xFF : 0x00);
                        ucReversed = static_cast<unsigned char>(ucReversed | (bSet ? 1 << iBit : 0));
                    }
                    if (C.iType == 32)
                        vecDriver.push_back(ucReversed);
                    else if (C.iType == 33)
                        vecDriver.push_back(ucByte);
                }
                return vecDriver;
            };
            if (uDir == 0)
            {
                bool bPrefill = true;
                ASSERT_TRUE(Engine.PushSDM(vecBlock.data(), C.sizeBytes, bPrefill));
                spState->Switch(0);
                for (uint32_t uChannel = 0; uChannel < 2; uChannel++)
                {
                    const auto vecExpected = DriverForm(uChannel);
                    EXPECT_EQ(HalfBytes(uChannel, 0, vecExpected.size()), vecExpected) << uChannel;
                }
            }
            else
            {
                // The reverse of the output path: the driver's form goes into the half, and the
                // pull must give back the original interleaved block.
                for (uint32_t uChannel = 0; uChannel < 2; uChannel++)
                {
                    const auto vecDriver = DriverForm(uChannel);
                    std::memcpy(spState->Half(uChannel, 0), vecDriver.data(), vecDriver.size());
                }
                spState->Switch(0);
                std::vector<unsigned char> vecPulled(vecBlock.size());
                ASSERT_TRUE(Engine.PullSDM(vecPulled.data(), C.sizeBytes));
                EXPECT_EQ(vecPulled, vecBlock);
            }
        }
    }
}

TEST_F(clASIOStreamTest, DoPOutputAndInputWords)
{
    for (const uint32_t uDir : {0u, 1u})
    {
        SCOPED_TRACE(uDir);
        clStepASIOEngine Engine;
        Open(Engine, MakeKeys("asio", {{"pack_sdm", "1"}}), uDir, 2, 2822400, true);
        ASSERT_TRUE(Engine.IsSDM());
        // Each DoP frame carries 16 SDM bits per channel, so the driver runs at 2822400 / 16 =
        // 176400.
        EXPECT_EQ(spState->dRate, 176400);
        if (uDir == 0)
            Engine.Start();
        const size_t sizeFrames = size_t(spState->iBufferSize);
        // Two channels with two SDM bytes each per frame.
        std::vector<unsigned char> vecSDM(2 * 2 * sizeFrames);
        for (size_t uIndex = 0; uIndex < vecSDM.size(); uIndex++)
            vecSDM[uIndex] = static_cast<unsigned char>(uIndex * 11 + 3);
        // DoP word of frame f, channel c: marker, earlier byte, later byte, 0.
        auto Word = [&](size_t uFrame, uint32_t uChannel)
        {
            // The marker alternates from frame to frame. With the bytes filled in above, channel 0
            // gives 0x05031900 in frame 0 and 0xFA2F4500 in frame 1.
            const uint32_t uMarker = uFrame % 2 == 0 ? 0x05 : 0xFA;
            return int32_t((uMarker << 24) | (uint32_t(vecSDM[4 * uFrame + uChannel]) << 16) |
                           (uint32_t(vecSDM[4 * uFrame + 2 + uChannel]) << 8));
        };
        if (uDir == 0)
        {
            bool bPrefill = true;
            // The count is in SDM bytes per channel, two for each driver frame.
            ASSERT_TRUE(Engine.PushSDM(vecSDM.data(), 2 * sizeFrames, bPrefill));
            spState->Switch(0);
            for (uint32_t uChannel = 0; uChannel < 2; uChannel++)
                for (size_t uFrame = 0; uFrame < sizeFrames; uFrame++)
                {
                    int32_t iWord = 0;
                    std::memcpy(&iWord, spState->Half(uChannel, 0) + 4 * uFrame, 4);
                    ASSERT_EQ(iWord, Word(uFrame, uChannel)) << uFrame;
                }
        }
        else
        {
            for (uint32_t uChannel = 0; uChannel < 2; uChannel++)
                for (size_t uFrame = 0; uFrame < sizeFrames; uFrame++)
                {
                    const int32_t iWord = Word(uFrame, uChannel);
                    std::memcpy(spState->Half(uChannel, 0) + 4 * uFrame, &iWord, 4);
                }
            spState->Switch(0);
            std::vector<unsigned char> vecPulled(vecSDM.size());
            ASSERT_TRUE(Engine.PullSDM(vecPulled.data(), 2 * sizeFrames));
            EXPECT_EQ(vecPulled, vecSDM);
        }
    }
}

TEST_F(clASIOStreamTest, UnknownSampleTypeCostsOneLinePerSwitch)
{
    spState->vecPCMTypes = {18, 99};
    clStepASIOEngine Engine;
    Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
    Engine.Start();
    // Written after Start, so the pattern is still there at the end only if the switch leaves the
    // unknown channel's buffer alone.
    std::memset(spState->Half(1, 0), 0x5A, 16);
    spState->Switch(0);
    spState->Switch(1);
    const std::string strLine =
        "ASIOEngine_buffer_switch(): clASIOEngine::ConvertSamples(): unknown or invalid ASIO data format";
    size_t sizeLines = 0;
    for (const std::string &strText : Logs.Texts('!'))
        sizeLines += strText == strLine ? 1 : 0;
    // One line for each failed switch, not one for each sample or frame.
    EXPECT_EQ(sizeLines, 2u);
    EXPECT_EQ(HalfBytes(1, 0, 16), std::vector<unsigned char>(16, 0x5A));
    EXPECT_EQ(spState->iOutputReadyCalls, 1);  // failed switches send none
}

TEST_F(clASIOStreamTest, MessagesAnswerAndAct)
{
    struct Case
    {
        int32_t iSelector, iValue, iAnswer;
        char cLevel;          // 0: no line
        const char *cpLine;
        bool bResetRequest;
    };
    // Selector 1 asks whether the selector given as the value is supported: 7 gets 1, and 8 gets
    // 0, which agrees with the row where message 8 itself is answered with 0. Only message 3 may
    // raise the reset request.
    const Case Cases[] = {
        {1, 1, 1, 0, nullptr, false},
        {1, 7, 1, 0, nullptr, false},
        {1, 8, 0, '%', "ASIO output unknown selector: 8", false},
        {2, 0, 2, 0, nullptr, false},
        {3, 0, 1, '%', "ASIO output reset request", true},
        {4, 512, 1, '%', "ASIO output buffer size changed, accepted", false},
        {5, 0, 1, '%', "ASIO output resync request", false},
        {6, 0, 1, 0, nullptr, false},
        {7, 0, 1, 0, nullptr, false},
        {8, 0, 0, 0, nullptr, false},
        {9, 0, 0, '!', "ASIO output unknown message: 9", false},
    };
    clStepASIOEngine Engine;
    Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
    Engine.Start();
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.iSelector) + "/" + std::to_string(C.iValue));
        Logs.Clear();
        // Cleared for each row, otherwise the request raised by message 3 would still be set in
        // the rows after it.
        Engine.bResetRequest.store(false);
        EXPECT_EQ(spState->Message(C.iSelector, C.iValue), C.iAnswer);
        EXPECT_EQ(Engine.bResetRequest.load(), C.bResetRequest);
        if (C.cpLine != nullptr)
            EXPECT_TRUE(Logs.Has(C.cLevel, C.cpLine));
        else
            EXPECT_TRUE(Logs.Lines().empty());
    }
    // Both engines use the same driver, so the first has to let go of it before the second starts.
    Engine.StopClient();
    // A set period time refuses a new buffer size.
    clStepASIOEngine Fixed;
    Open(Fixed, MakeKeys("asio", {{"period_time", "10"}}), 0, 2, 44100);
    Fixed.Start();
    // The same message was accepted above, where the size came from the driver. Here the size
    // follows from the setting, so the driver is told no.
    EXPECT_EQ(spState->Message(4, 512), 0);
    EXPECT_TRUE(Logs.Has('%', "ASIO output buffer size changed, rejected"));
    spState->RateChanged(96000.5);
    // The status word holds whole hertz, so 96000.5 is cut to 96000, while the log line keeps the
    // fraction.
    EXPECT_EQ(Fixed.uStatusWord.load(), 96000u);
    EXPECT_TRUE(Logs.Has('#', "ASIO output sample rate changed: 96000.5"));
}

TEST_F(clASIOStreamTest, TimeInformationFlagsAndHostRecord)
{
    clStepASIOEngine Engine;
    Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
    Engine.Start();
    ASIOTime Time{};
    Time.TimeInfo.dSampleRate = 44100;
    Time.TimeInfo.uFlags = AsioClockSourceChanged;
    ASIOTime *pHost = spState->Switch(0, &Time);
    // A changed clock source asks for a reset even though the rate is still the stream's own.
    EXPECT_TRUE(Engine.bResetRequest.load());
    ASSERT_NE(pHost, nullptr);
    EXPECT_EQ(pHost->TimeInfo.dSampleRate, 44100);
    EXPECT_EQ(pHost->TimeInfo.uFlags, 3u);
    EXPECT_EQ(pHost->TimeInfo.SamplePosition.uLo, 0u);
    EXPECT_EQ(pHost->TimeInfo.dSpeed, 1.0);

    Logs.Clear();
    // The flag is set but the rate is still 44100: the change is logged as flagged, and the status
    // word stays 0 because there is no new rate to report.
    Time.TimeInfo.uFlags = AsioSampleRateChanged;
    pHost = spState->Switch(1, &Time);
    ASSERT_NE(pHost, nullptr);
    // The position advances by one half per switch: 0 at the first, the buffer size at the second.
    EXPECT_EQ(pHost->TimeInfo.SamplePosition.uLo, uint32_t(spState->iBufferSize));
    EXPECT_EQ(Engine.uStatusWord.load(), 0u);
    EXPECT_TRUE(Logs.Has('%', "ASIO output sample rate change flagged: 44100"));
    EXPECT_FALSE(Logs.Has('%', "ASIO output sample rate change detected: 44100"));

    Time.TimeInfo.uFlags = 0;
    // Now the rate differs without a flag. Two switches report it, yet the list below allows a
    // single line, so a rate already stored is not announced again.
    Time.TimeInfo.dSampleRate = 48000;
    spState->Switch(0, &Time);
    spState->Switch(1, &Time);
    EXPECT_EQ(Engine.uStatusWord.load(), 48000u);
    EXPECT_EQ(Logs.Texts('%'), (std::vector<std::string>{"ASIO output sample rate change flagged: 44100",
                                                         "ASIO output sample rate change detected: 48000"}));
    // A null record still runs the switch.
    EXPECT_NE(spState->Switch(0, nullptr, true), nullptr);
}

TEST_F(clASIOStreamTest, InputRatePollStoresAChangeOnce)
{
    clStepASIOEngine Engine;
    Open(Engine, MakeKeys("asio", {}), 1, 2, 44100);
    spState->Switch(0);
    EXPECT_EQ(Engine.uStatusWord.load(), 0u);
    // No time record is passed in this test, so the engine can only learn of the new rate by
    // asking the driver.
    spState->dRate = 48000;
    for (int iSwitch = 0; iSwitch < 3; iSwitch++)
        spState->Switch(iSwitch % 2);
    EXPECT_EQ(Engine.uStatusWord.load(), 48000u);
    EXPECT_EQ(Logs.Texts('%'), (std::vector<std::string>{"ASIO input sample rate change detected: 48000"}));
}

TEST_F(clASIOStreamTest, SteadyDoPCaptureSetsNoStatusWord)
{
    clStepASIOEngine Engine;
    Open(Engine, MakeKeys("asio", {{"pack_sdm", "1"}}), 1, 2, 2822400, true);
    // The driver's 176400 and the stream's 2822400 describe the same signal here. Comparing the
    // two directly would report a rate change on every check.
    ASSERT_EQ(spState->dRate, 176400);
    ASSERT_TRUE(Engine.IsSDM());
    // The driver captures DoP words: markers alternating by frame.
    for (size_t uRecord = 0; uRecord < 2; uRecord++)
        for (int32_t iHalf = 0; iHalf < 2; iHalf++)
            for (size_t uFrame = 0; uFrame < size_t(spState->iBufferSize); uFrame++)
            {
                // Gives 0x05699600 on even frames and 0xFA699600 on odd ones. The half has an even
                // number of frames, so the markers keep alternating across the border from one
                // half to the next.
                const uint32_t uWord = (uFrame % 2 == 0 ? 0x05u : 0xFAu) << 24 | 0x6996u << 8;
                std::memcpy(spState->Half(uRecord, iHalf) + 4 * uFrame, &uWord, 4);
            }
    ASIOTime Time{};
    Time.TimeInfo.dSampleRate = 176400;
    for (int iSwitch = 0; iSwitch < 1000; iSwitch++)
    {
        // Switches with and without a time record take turns, so the rate is checked both ways:
        // from the record and by asking the driver. 1000 switches of 64 frames are 0.36 s of
        // signal.
        if (iSwitch % 2 == 0)
            spState->Switch(iSwitch % 2);
        else
            spState->Switch(iSwitch % 2, &Time);
    }
    EXPECT_EQ(Engine.uStatusWord.load(), 0u);
    EXPECT_EQ(Logs.Texts('%'), std::vector<std::string>{});
}

TEST_F(clASIOStreamTest, StopStates)
{
    // Never started: nothing to undo.
    {
        clStepASIOEngine Engine;
        Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
        EXPECT_FALSE(Engine.StopClient());
        EXPECT_EQ(spState->iStops + spState->iDisposes, 0);
    }
    // A failed ASIOCreateBuffers, then Stop: nothing created stays.
    {
        // The failure flags sit in the shared driver state, so each block clears its own before
        // the next one opens an engine.
        spState->bFailCreateBuffers = true;
        clStepASIOEngine Engine;
        Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
        ExpectThrowText<clXASIOEngine>([&] { Engine.Start(); },
                                       "clASIOEngine::StartAudioClient(): ASIOCreateBuffers()");
        EXPECT_FALSE(Engine.StopClient());
        EXPECT_FALSE(Engine.bBuffersCreated.load());
        EXPECT_TRUE(Engine.vecBufferInfo.empty());
        // ASIOStop must not be called for a driver that was never started.
        EXPECT_EQ(spState->iStops, 0);
        spState->bFailCreateBuffers = false;
    }
    // A failed ASIOStart: buffers disposed by Stop, no stop line.
    {
        spState->bFailStart = true;
        clStepASIOEngine Engine;
        Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
        ExpectThrowText<clXASIOEngine>([&] { Engine.Start(); }, "clASIOEngine::StartAudioClient(): ASIOStart()");
        EXPECT_FALSE(Engine.bRunning.load());
        // Drops the lines logged by the failed start, so the check for the stop line sees only
        // what StopClient writes.
        Logs.Clear();
        Engine.StopClient();
        EXPECT_FALSE(spState->bBuffers);
        EXPECT_FALSE(Logs.Has('-', "ASIO output engine stopped"));
        spState->bFailStart = false;
    }
    // A failing ASIOStop is logged and the stop goes on.
    {
        spState->bFailStop = true;
        clStepASIOEngine Engine;
        Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
        Engine.Start();
        Engine.StopClient();
        EXPECT_TRUE(Logs.Has('!', "ASIO output ASIOStop()"));
        EXPECT_TRUE(Logs.Has('-', "ASIO output engine stopped"));
        EXPECT_FALSE(spState->bBuffers);
        spState->bFailStop = false;
    }
}

TEST_F(clASIOStreamTest, StopOnAStalledDriverEndsWithinItsWait)
{
    // 25 polls of 100 ms make 2.5 s. The lower bound of 2.4 s allows for timer tolerance, and the
    // upper one leaves room for a busy machine.
    clStepASIOEngine Engine(100);
    Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
    Engine.Start();
    spState->Switch(0);  // the last transfer succeeded; no switch follows
    const auto tStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(Engine.StopClient());
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    EXPECT_GE(dSeconds, 2.4);
    EXPECT_LT(dSeconds, 6.0);
    EXPECT_EQ(spState->iStops, 1);
    EXPECT_FALSE(spState->bBuffers);
}

TEST_F(clASIOStreamTest, StopWhileTheDriverThreadSwitches)
{
    clStepASIOEngine Engine(100);
    Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
    Engine.Start();
    std::atomic<bool> bQuit{false};
    std::atomic<int> iSwitches{0};
    std::thread Driver(
        [&]
        {
            // Plays the driver's thread, switching the halves in turn and only while the driver
            // runs. It goes on trying until told to quit, so the Stop really meets callbacks.
            for (int32_t iHalf = 0; !bQuit.load(); iHalf ^= 1)
            {
                if (spState->SwitchIfRunning(iHalf))
                    iSwitches++;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    while (iSwitches.load() < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The queue ran dry and gave silence; deactivated, the next switch ends the wait.
    const auto tStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(Engine.StopClient());
    // The full wait would take 2.5 s, so less than 2.0 s shows that a switch ended it early.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count(), 2.0);
    bQuit.store(true);
    // The thread has to be joined before its object goes out of scope, or the program is
    // terminated. The checks above are therefore EXPECT, as a failing ASSERT would return before
    // this point.
    Driver.join();
    EXPECT_FALSE(spState->bRunning.load());
}

TEST_F(clASIOStreamTest, LateCallsAfterStopAndDelete)
{
    auto upEngine = std::make_unique<clStepASIOEngine>();
    Open(*upEngine, MakeKeys("asio", {}), 0, 2, 44100);
    upEngine->Start();
    upEngine->StopClient();
    // A pattern in the old buffer shows whether a late switch still writes to it.
    std::memset(spState->Half(0, 0), 0x33, 16);
    Logs.Clear();
    spState->Switch(0);
    // With the buffers gone there is no host record to return. The running engine returns one for
    // this same call.
    EXPECT_EQ(spState->Switch(0, nullptr, true), nullptr);
    EXPECT_EQ(Logs.Texts('#'), (std::vector<std::string>{"ASIO output buffer switch called without buffers!",
                                                          "ASIO output buffer switch called without buffers!"}));
    EXPECT_EQ(HalfBytes(0, 0, 16), std::vector<unsigned char>(16, 0x33));
    upEngine.reset();
    Logs.Clear();
    spState->Switch(0);
    spState->Switch(1, nullptr, true);
    spState->RateChanged(48000);
    // A live engine answers this message with 2. Once it is deleted, the callbacks find no engine,
    // answer 0 and log nothing.
    EXPECT_EQ(spState->Message(2, 0), 0);
    EXPECT_TRUE(Logs.Lines().empty());
}

TEST_F(clASIOStreamTest, DeletingANeverStartedBackEndLeavesTheRunningOne)
{
    clStepASIOEngine Engine;
    Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
    Engine.Start();
    {
        // Its destructor calls Stop although it never started. That must not touch the driver or
        // the callbacks, which belong to the running engine.
        clStepASIOEngine Other;
    }
    ExpectHalfPlays(Engine, 0, 0);
    EXPECT_TRUE(Engine.bRunning.load());
}

TEST_F(clASIOStreamTest, SecondStartIsRefusedAndPlaybackGoesOn)
{
    clStepASIOEngine Engine;
    Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
    Engine.Start();
    // A copy taken before the second Start. Equal pointers afterwards prove that the buffers were
    // not created anew, which would leave the driver playing from memory no longer in use.
    const std::vector<ASIOBufferInfo> vecTable = Engine.vecBufferInfo;
    ExpectThrowText<clXASIOEngine>([&] { Engine.Start(); }, "clASIOEngine::Start(): already running!");
    EXPECT_EQ(spState->iStarts, 1);
    ASSERT_EQ(Engine.vecBufferInfo.size(), vecTable.size());
    for (size_t b = 0; b < vecTable.size(); ++b)
        for (int32_t h = 0; h < 2; ++h)
            EXPECT_EQ(Engine.vecBufferInfo[b].vpBuffers[h], vecTable[b].vpBuffers[h]);
    ExpectHalfPlays(Engine, 1, 1);
    EXPECT_TRUE(Logs.Texts('!').empty());
    Engine.StopClient();
    EXPECT_FALSE(spState->bBuffers);
}

TEST_F(clASIOStreamTest, StopDuringAStartOnAnotherThreadLeavesTheDriverStopped)
{
    Watchdog Dog(kHangSeconds, "Stop during an ASIO Start");
    // The fake driver makes its switches by itself here, so callbacks can arrive in the middle of
    // a Start or a Stop.
    spState->bRealClock = true;
    // A Stop 100 ms into a start sequence with its waits of 250 ms.
    {
        clStepASIOEngine Engine;
        // Overrides the zero set by the constructor, so that the Stop after 100 ms falls inside
        // the start sequence and not behind it.
        Engine.uSettleMs = 250;
        Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
        RunTogether([&] { Engine.Start(); },
                    [&] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        Engine.Stop();
                    });
        EXPECT_FALSE(spState->bRunning.load());
        EXPECT_FALSE(spState->bBuffers);
        EXPECT_EQ(spState->iStops, 1);
    }
    // Start and Stop at once: the driver runs only when the Stop returned
    // before the Start was called; the destructor then stops it.
    for (int iRound = 0; iRound < 250; ++iRound)
    {
        // Created on the heap, so the round can delete the engine and check the driver's state
        // after the destructor has run.
        auto upEngine = std::make_unique<clStepASIOEngine>();
        Open(*upEngine, MakeKeys("asio", {}), 0, 2, 44100);
        RunTogether([&] { upEngine->Start(); }, [&] { upEngine->Stop(); });
        // Either order is allowed, but the parts must agree: the driver runs and holds buffers
        // exactly when the queue is active. A driver running with an inactive queue would mean
        // that the Stop was lost.
        ASSERT_EQ(spState->bRunning.load(), upEngine->IsQueueActive()) << "round " << iRound;
        ASSERT_EQ(spState->bBuffers, upEngine->IsQueueActive()) << "round " << iRound;
        upEngine.reset();
        ASSERT_FALSE(spState->bRunning.load()) << "round " << iRound;
        ASSERT_FALSE(spState->bBuffers) << "round " << iRound;
    }
    EXPECT_FALSE(Logs.Has('#', "ASIO output buffer switch called without buffers!"));
    EXPECT_FALSE(Logs.Has('#', "ASIO output buffer switch called while stopped!"));
    EXPECT_TRUE(Logs.Texts('!').empty());
}

TEST_F(clASIOStreamTest, StartCalledDuringAStopStartsNothingAfterIt)
{
    clStepASIOEngine Engine(10);
    Open(Engine, MakeKeys("asio", {}), 0, 2, 44100);
    Engine.Start();
    spState->Switch(0);
    // No switch follows: the Stop waits its 25 polls of 10 ms, and a Start
    // called meanwhile waits for it and then leaves the driver stopped.
    std::thread Stopper([&Engine] { Engine.Stop(); });
    // The queue goes inactive at the beginning of the Stop, well before its wait of about 250 ms
    // ends, so the Start below is called while the Stop is under way.
    while (Engine.IsQueueActive())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Engine.Start();
    Stopper.join();
    EXPECT_FALSE(spState->bRunning.load());
    EXPECT_FALSE(spState->bBuffers);
    // Still the one start from the beginning of the test: the call made during the Stop returned
    // without starting the driver.
    EXPECT_EQ(spState->iStarts, 1);
    // A Start called after the Stop returned starts again.
    Engine.Start();
    EXPECT_TRUE(spState->bRunning.load());
}

TEST_F(clASIOStreamTest, PlaybackStartsOnDemandAndRunsOnTheDriverClock)
{
    spState->bRealClock = true;
    clStepASIOEngine Engine(100);
    // No settings element at all, so the engine runs on its defaults. The buffer time of 0.02 is
    // short enough for the pushes below to fill the queue, which makes an explicit Start
    // unnecessary.
    Engine.Initialize("", 2, 0, 0, nullptr);
    Engine.SetFormat({0, 44100, 24, 2}, 0.02);
    // 0.15 s of audio in blocks of 10 ms: the first push that finds the
    // queue full starts the driver, whose switches then drain it.
    std::vector<int32_t> vecBlock(2 * 441, 1 << 20);
    // Passed by reference and kept over all pushes. It turns false once the queue has been filled
    // and playback has begun.
    bool bPrefill = true;
    for (int iBlock = 0; iBlock < 15; iBlock++)
        ASSERT_TRUE(Engine.PushPCM(vecBlock.data(), 441, bPrefill));
    EXPECT_FALSE(bPrefill);
    EXPECT_TRUE(Engine.bRunning.load());
    EXPECT_TRUE(Logs.Has('+', "ASIO output engine running at: 44100"));
    EXPECT_FALSE(Engine.StopClient());
    EXPECT_TRUE(Logs.Has('-', "ASIO output engine stopped"));
    // 0.15 s minus the queue still held when stopping, in 64-frame halves.
    EXPECT_GE(spState->lSamplePosition, 64 * 60);
    // 15 blocks of 441 are 6615 frames. The position must have reached at least 3840 of them,
    // which leaves room for what the queue still held at the stop.
    EXPECT_FALSE(spState->bRunning.load());
    EXPECT_TRUE(Logs.Texts('!').empty());
}

}  // namespace
