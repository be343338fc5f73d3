// The null back-end: its rate tables and formats, the settings keys through
// the base, pushes that drop their block, pulls of silence, its one device
// and its wrapped errors.
#include "tests/output/ProbeEngine.h"
#include "output/clNullEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// Inherits the constructors and makes the named base members public, so the tests can read the
// lists and set a reset request directly.
class clNullProbe : public clNullEngine
{
public:
    using clNullEngine::clNullEngine;
    using clNullEngine::bResetRequest;
    using clNullEngine::mapDevices;
    using clNullEngine::vecDevices;
    using clNullEngine::vecFormats;
};

// The order matters, because ExpectFormats compares by index. These 18 PCM rates all lie below the
// lowest SDM rate, so no rate belongs to both tables.
const std::vector<uint32_t> vecPCM = {32000,  44100,  48000,  64000,  88200,   96000,   128000,  176400,  192000,
                                      256000, 352800, 384000, 512000, 705600, 768000, 1024000, 1411200, 1536000};
const std::vector<uint32_t> vecSDM = {2048000,  2822400,  3072000,  4096000,  5644800,  6144000,
                                      8192000,  11289600, 12000000, 12288000, 16384000, 22579200,
                                      24000000, 24576000, 32768000, 45158400, 49152000};

// Like the helper for the base tests, but with an element named "null".
clXmlElement MakeNullElement(const std::vector<std::pair<const char *, const char *>> &vecKeys)
{
    clXmlElement El("null");
    for (const auto &Key : vecKeys)
        El.SetAttribute(Key.first, Key.second);
    return El;
}

// The format list: every PCM rate with uPCMBits, then every SDM rate with
// 1 bit, all with uChannels.
void ExpectFormats(clNullProbe &Engine, uint32_t uPCMBits, uint32_t uChannels)
{
    // Called several times on one engine by some tests. The count stays 35, so each discovery
    // replaces the list instead of adding to it.
    Engine.DiscoverFormats();
    // Guards the indexing below. A failure returns from this helper, and the calling test goes on.
    ASSERT_EQ(Engine.vecFormats.size(), 35u);
    for (size_t i = 0; i < 35; ++i)
    {
        const clAudioEngine::clFormat &f = Engine.vecFormats[i];
        SCOPED_TRACE(i);
        // The first 18 entries are PCM; entry 18 is the first SDM one and matches vecSDM[0],
        // 2048000.
        const bool bSDM = i >= vecPCM.size();
        EXPECT_EQ(f.bSDM, bSDM ? 1u : 0u);
        EXPECT_EQ(f.uRate, bSDM ? vecSDM[i - vecPCM.size()] : vecPCM[i]);
        EXPECT_EQ(f.uBits, bSDM ? 1u : uPCMBits);
        EXPECT_EQ(f.uChannels, uChannels);
    }
}

// Which of the PCM and SDM rates are available.
void ExpectTable(clNullEngine &Engine, bool bPCM, bool bSDM)
{
    // Every rate of a table has to give the same answer, so one missing or extra entry is reported
    // with its rate.
    for (uint32_t uRate : vecPCM)
        EXPECT_EQ(Engine.IsRateAvailable(uRate), bPCM) << uRate;
    for (uint32_t uRate : vecSDM)
        EXPECT_EQ(Engine.IsRateAvailable(uRate), bSDM) << uRate;
}

// Before Initialize and after Uninitialize no rate is available, but DiscoverFormats still lists
// all 35 formats. It does not depend on the rate list of the current mode.
TEST(clNullEngine, FreshAndUninitialisedState)
{
    clNullProbe Engine;
    EXPECT_FALSE(Engine.IsSDM());
    EXPECT_TRUE(Engine.SupportsSDM());
    EXPECT_TRUE(Engine.SupportsPCM());
    EXPECT_TRUE(Engine.InitializeWait(0));
    ExpectTable(Engine, false, false);
    ExpectFormats(Engine, 0, 2);
    // No rate list: any rate is taken as a virtual one.
    Engine.SetSampleRate(12345);
    EXPECT_EQ(Engine.GetSampleRate(), 12345u);

    Engine.Initialize("", 2, 0, 0, nullptr);
    Engine.Uninitialize();
    ExpectTable(Engine, false, false);
    ExpectFormats(Engine, 0, 2);
    EXPECT_EQ(Engine.GetBits(), 0u);
    // Reported in the PCM entries even though the engine is not initialized; the SDM entries stay
    // at 1 bit.
    Engine.SetBits(20);
    ExpectFormats(Engine, 20, 2);
}

TEST(clNullEngine, RateTablesFollowTheMode)
{
    clNullProbe Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    EXPECT_FALSE(Engine.IsSDM());
    // Without dac_bits the device depth of 32 is what counts.
    EXPECT_EQ(Engine.GetBits(), 32u);
    ExpectTable(Engine, true, false);
    EXPECT_FALSE(Engine.IsRateAvailable(22050));
    // An SDM rate is refused in PCM mode, so the mode has to be switched before the rate is set.
    ExpectThrowText<clXAudioEngine>([&] { Engine.SetSampleRate(2822400); },
                                    "clAudioEngine::SetSampleRate(): requested rate not available");

    // The call returns the mode in force and swaps the rate table along with it.
    EXPECT_TRUE(Engine.SetSDM(true));
    EXPECT_TRUE(Engine.IsSDM());
    EXPECT_EQ(Engine.GetBits(), 1u);
    ExpectTable(Engine, false, true);
    Engine.SetSampleRate(12000000);
    EXPECT_EQ(Engine.GetSampleRate(), 12000000u);

    // False is the new mode here and not a sign of failure.
    EXPECT_FALSE(Engine.SetSDM(false));
    ExpectTable(Engine, true, false);

    // Initialize always leaves PCM mode.
    Engine.SetSDM(true);
    Engine.Initialize("", 2, 0, 0, nullptr);
    EXPECT_FALSE(Engine.IsSDM());
    ExpectTable(Engine, true, false);

    // Reinitialize brings back the mode and rate in force.
    Engine.SetSDM(true);
    Engine.SetSampleRate(2822400);
    // Initialize alone would leave PCM mode, where 2822400 is refused. Reinitialize therefore has
    // to restore the mode before the rate.
    Engine.Reinitialize();
    EXPECT_TRUE(Engine.IsSDM());
    EXPECT_EQ(Engine.GetSampleRate(), 2822400u);
    ExpectTable(Engine, false, true);
}

TEST(clNullEngine, DualWireTestsTheHalvedRate)
{
    const clXmlElement El = MakeNullElement({{"dualwire", "1"}});
    clNullEngine Engine(&El);
    Engine.Initialize("", 2, 0, 0, nullptr);
    struct Case
    {
        uint32_t uRate;
        bool bAvailable;
    };
    // Half of the rate is looked up in the PCM table: 88200 gives 44100 and 3072000 gives 1536000,
    // both listed, while 44100 gives 22050, which is not. So 3072000 passes in PCM mode although
    // it is an SDM rate itself.
    const Case Cases[] = {{88200, true}, {3072000, true}, {44100, false}, {1536000, true}, {64000, true}};
    for (const Case &c : Cases)
        EXPECT_EQ(Engine.IsRateAvailable(c.uRate), c.bAvailable) << c.uRate;
}

TEST(clNullEngine, SettingsKeysShapeTheFormats)
{
    const clXmlElement El = MakeNullElement({{"dac_bits", "24"}, {"channels", "6"}});
    clNullProbe Engine(&El);
    Engine.Initialize("", 2, 0, 0, nullptr);
    // The key wins over the 2 channels passed to Initialize.
    EXPECT_EQ(Engine.GetChannels(), 6u);
    EXPECT_EQ(Engine.GetBits(), 24u);
    ExpectFormats(Engine, 24, 6);
    // A later SetBits replaces the depth taken from dac_bits, in GetBits and in the format list.
    Engine.SetBits(16);
    EXPECT_EQ(Engine.GetBits(), 16u);
    ExpectFormats(Engine, 16, 6);
}

TEST(clNullEngine, PushesDropTheBlockAndStartOnPrefill)
{
    clNullProbe Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    Engine.SetSampleRate(44100);
    // Gives the PCM queue room for 441 frames, or 882 samples.
    Engine.SetBufferTime(0.01);
    const int32_t ipBlock[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    // A clear flag changes nothing, whatever the count.
    bool bPrefill = false;
    EXPECT_TRUE(Engine.PushPCM(ipBlock, 4, bPrefill));
    EXPECT_TRUE(Engine.PushPCM(ipBlock, 0, bPrefill));
    EXPECT_FALSE(bPrefill);
    EXPECT_FALSE(Engine.IsQueueActive());

    // Even a block of 0 frames starts the back-end when the flag is set.
    bPrefill = true;
    EXPECT_TRUE(Engine.PushPCM(ipBlock, 0, bPrefill));
    EXPECT_FALSE(bPrefill);
    EXPECT_TRUE(Engine.IsQueueActive());

    // Nothing was queued: the device side finds the queue short. A pending
    // reset request does not fail a push here.
    int32_t ipRead[8];
    // Set after the engine was started, because starting clears a pending request.
    Engine.bResetRequest.store(true);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(Engine.PushPCM(ipBlock, 4, bPrefill));
    // The 100 pushes of 8 samples would have fitted in the queue, so it is this read that shows
    // they were dropped. It still returns true and fills the missing frames with zeros.
    EXPECT_TRUE(Engine.ReadPCM(ipRead, 4));
    EXPECT_TRUE(std::all_of(std::begin(ipRead), std::end(ipRead), [](int32_t i) { return i == 0; }));
    Engine.Stop();
    EXPECT_FALSE(Engine.IsQueueActive());

    // In SDM mode the SDM queue is the one started.
    Engine.SetSDM(true);
    Engine.SetSampleRate(2822400);
    Engine.SetBufferTime(0.01);
    const unsigned char ucpBlock[4] = {1, 2, 3, 4};
    bPrefill = true;
    EXPECT_TRUE(Engine.PushSDM(ucpBlock, 2, bPrefill));
    EXPECT_FALSE(bPrefill);
    EXPECT_TRUE(Engine.IsQueueActive());
}

TEST(clNullEngine, PullsHandOutSilence)
{
    clNullEngine Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    // Three frames of 2 channels fill 6 values. The seventh keeps its marker, which shows that
    // nothing is written past the block.
    std::vector<int32_t> vecPCMOut(7, 0x11111111);
    EXPECT_TRUE(Engine.PullPCM(vecPCMOut.data(), 3));
    EXPECT_EQ(vecPCMOut, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0x11111111}));
    std::vector<unsigned char> vecSDMOut(9, 0x11);
    EXPECT_TRUE(Engine.PullSDM(vecSDMOut.data(), 4));
    // SDM silence is 0xAA and not 0: its bits alternate between one and zero and average to the
    // middle level, while all zeros would be a full-scale negative signal. Four bytes for each of
    // 2 channels make 8, and the ninth is untouched.
    EXPECT_EQ(vecSDMOut, (std::vector<unsigned char>{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x11}));
    EXPECT_TRUE(Engine.PullPCM(vecPCMOut.data(), 0));
}

TEST(clNullEngine, ListsOneDevice)
{
    clNullProbe Engine;
    // Listing twice, with and without arguments, still leaves one device, so the list does not
    // grow. The id in vecDevices is the key to the display name in mapDevices.
    Engine.ListDevices();
    Engine.ListDevices(1, 2);
    ASSERT_EQ(Engine.vecDevices.size(), 1u);
    EXPECT_STREQ(Engine.vecDevices[0].c_str(), "default");
    ASSERT_EQ(Engine.mapDevices.size(), 1u);
    EXPECT_STREQ(Engine.mapDevices.at("default").c_str(), "Default");
}

TEST(clNullEngine, InitializeWrapsTheFailure)
{
    const clXmlElement El = MakeNullElement({{"dac_bits", "many"}});
    clNullEngine Engine(&El);
    // Caught by hand, because the type, the error code and the base class are checked along with
    // the text.
    try
    {
        Engine.Initialize("", 2, 0, 0, nullptr);
        // Reached when Initialize returns normally; without it the test would pass with no
        // exception at all.
        ADD_FAILURE() << "no exception";
    }
    catch (const clXNullEngine &e)
    {
        // The base lets the clXString out as it is; this back-end turns it into its own type and
        // puts its method name before the original text.
        EXPECT_STREQ(e.what(), "clNullEngine::Initialize(): clString::ToUInt(): not an integer");
        EXPECT_EQ(e.GetErrorCode(), 0);
        // Code that catches clXAudioEngine therefore also gets this back-end's errors.
        EXPECT_NE(dynamic_cast<const clXAudioEngine *>(&e), nullptr);
    }
}

}  // namespace
