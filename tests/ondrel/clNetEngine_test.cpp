/*
 * Drives the network audio engine with its connection state set by hand: a probe subclass opens up
 * inherited fields, so a test can fill the format list and mode flags and look at what the engine
 * derives from them. SetSDM turns the list into vecRates and uDeviceBits, and SelectFormat then
 * picks one entry, so the tests call them in that order. The lifecycle test starts and joins the
 * sender thread. Entropy and heap overrides outlast a test, so the one that installs them puts the
 * defaults back.
 */
#include "ondrel/clNetEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "ondrel/crypto/CryptoHeap.h"
#include "platform/Entropy.h"
#include "system/clLogFile.h"
#include "NetEngineTestSupport.h"

namespace netengine_test
{

namespace
{

// The engine with its format list and connection state set by the test.
struct NetEngineProbe : netenginetest::TestEngine
{
    using TestEngine::TestEngine;
    using clNetEngine::bConnected;
    using clNetEngine::bRun;
    using clNetEngine::pCipher;
    using clNetEngine::pHash;
    using clNetEngine::pRandom;
    using clNetEngine::uAdapterPeriod;
    using clNetEngine::uDoPMarker;
    using clAudioEngine::bAnyDSD;
    using clAudioEngine::bDualWire;
    using clAudioEngine::bSDM;
    using clAudioEngine::dBufferTime;
    using clAudioEngine::strLogName;
    using clAudioEngine::uDeviceBits;
    using clAudioEngine::uPackSDM;
    using clAudioEngine::upInitSemaphore;
    using clAudioEngine::vecFormats;
    using clAudioEngine::vecRates;

    // Puts the engine in the connected state and replaces an earlier format list. vecRates and
    // uDeviceBits are not touched here; they stay as they were until SetSDM is called.
    void Connected(std::vector<clFormat> Formats)
    {
        vecFormats = std::move(Formats);
        bConnected = true;
    }
};

using netenginetest::LogCapture;

// 64 hex digits make 32 key bytes. The second half repeats the first in capitals, so the key
// counts as valid only if both letter cases are read.
const char *kKey = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

clAudioEngine::clFormat Pcm(uint32_t uRate, uint32_t uBits, uint32_t uChannels = 2) { return {0, uRate, uBits, uChannels}; }
clAudioEngine::clFormat Sdm(uint32_t uRate, uint32_t uChannels = 2) { return {1, uRate, 1, uChannels}; }

}  // namespace

TEST(clNetEngine, ConstructedState)
{
    NetEngineProbe Engine;
    EXPECT_EQ(Engine.uAdapterPeriod, 100u);
    EXPECT_EQ(Engine.uDoPMarker, 0u);
    EXPECT_EQ(Engine.dBufferTime, 1.0);
    EXPECT_NE(Engine.pCipher, nullptr);
    EXPECT_NE(Engine.pHash, nullptr);
    EXPECT_NE(Engine.pRandom, nullptr);
    EXPECT_FALSE(Engine.HasHandshakeKey());
    EXPECT_GT(clWin32Socket::GetHolderCount(), 0);
    // Before any connection both modes are offered and SDM is taken as asked.
    EXPECT_TRUE(Engine.SupportsPCM());
    EXPECT_TRUE(Engine.SupportsSDM());
    EXPECT_TRUE(Engine.SetSDM(true));
    EXPECT_TRUE(Engine.vecRates.empty());
    Engine.SetBufferTime(0.25);
    EXPECT_EQ(Engine.dBufferTime, 0.25);
    Engine.SetSampleRate(48000);
    const uint32_t uRate = Engine.GetSampleRate();
    // A rate of 0 is ignored. The value read back after asking for 48000 is the yardstick, so the
    // check holds whatever rate the engine settled on.
    Engine.SetSampleRate(0);
    EXPECT_EQ(Engine.GetSampleRate(), uRate);
}

// A failing seed throws "clNetEngine::Init()" and leaves nothing behind
// (LeakSanitizer); records that cannot be made stay null.
TEST(clNetEngine, SeedFailureAndMissingRecords)
{
    platform::EntropyOverrides Fail;
    Fail.pRandomBytes = [](void *, size_t) { return false; };
    platform::SetEntropyOverridesForTests(Fail);
    try
    {
        NetEngineProbe Engine;
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error &e)
    {
        EXPECT_STREQ(e.what(), "clNetEngine::Init()");
    }
    platform::SetEntropyOverridesForTests({});
    // Entropy works again here and just the crypto allocations fail, which must not throw. The
    // inner scope ends before the heap is put back, so the destructor also meets the three null
    // pointers.
    SetCryptoHeapForTests([](size_t) -> void * { return nullptr; }, nullptr);
    {
        NetEngineProbe Engine;
        EXPECT_EQ(Engine.pCipher, nullptr);
        EXPECT_EQ(Engine.pHash, nullptr);
        EXPECT_EQ(Engine.pRandom, nullptr);
        EXPECT_FALSE(Engine.HasHandshakeKey());
    }
    SetCryptoHeapForTests(nullptr, nullptr);
}

TEST(clNetEngine, RateListTable)
{
    // With uPackSDM 1, SDM travels as DoP, 16 SDM bits in each PCM sample, so 176400 becomes
    // 176400 * 16 = 2822400 and 192000 becomes 3072000. Dual wire doubles the rate: 2822400 turns
    // into 5644800, and PCM 44100 into 88200. Without bAnyDSD the 48000 family is dropped from an
    // SDM list, so 3072000 is missing from the plain dop and native rows. Rates keep the list's
    // order and its duplicates.
    const struct
    {
        const char *cpName;
        std::vector<clAudioEngine::clFormat> Formats;
        bool bConnected;
        uint32_t uPackSDM;
        bool bDualWire, bAnyDSD, bRequest;
        // Both SetSDM's return value and the mode it leaves in bSDM. False after a request for
        // true means that the engine fell back to PCM and listed the PCM rates.
        bool bResult;
        std::vector<uint32_t> Rates;
        uint32_t uBits;
    } Cases[] = {
        {"pcm", {Pcm(44100, 16), Pcm(96000, 24), Pcm(44100, 32)}, true, 0, false, false, false, false, {44100, 96000, 44100}, 32},
        {"pcm only, native sdm asked", {Pcm(44100, 24)}, true, 0, false, false, true, false, {44100}, 24},
        {"dop", {Pcm(176400, 24), Pcm(192000, 24)}, true, 1, false, false, true, true, {2822400}, 24},
        {"dop dual wire", {Pcm(176400, 24)}, true, 1, true, false, true, true, {5644800}, 24},
        {"dop any dsd", {Pcm(176400, 24), Pcm(192000, 24)}, true, 1, false, true, true, true, {2822400, 3072000}, 24},
        {"dop 16-bit only", {Pcm(176400, 16)}, true, 1, false, false, true, false, {176400}, 16},
        {"native", {Sdm(2822400), Sdm(3072000), Pcm(44100, 24)}, true, 0, false, false, true, true, {2822400}, 1},
        {"native any dsd", {Sdm(2822400), Sdm(3072000)}, true, 0, false, true, true, true, {2822400, 3072000}, 1},
        {"pcm dual wire", {Pcm(44100, 24), Pcm(48000, 24)}, true, 0, true, false, false, false, {88200, 96000}, 24},
        {"pcm not filtered by family", {Pcm(48000, 24)}, true, 0, false, false, false, false, {48000}, 24},
        {"nothing taken", {Sdm(2822400)}, true, 0, false, false, false, false, {}, 1},
        {"not connected", {Pcm(44100, 24)}, false, 0, false, false, true, true, {}, 0},
    };
    for (const auto &c : Cases)
    {
        NetEngineProbe Engine;
        Engine.uPackSDM = c.uPackSDM;
        Engine.bDualWire = c.bDualWire;
        Engine.bAnyDSD = c.bAnyDSD;
        if (c.bConnected)
            Engine.Connected(c.Formats);
        // The DoP test asks the device bits of the formats already taken.
        if (c.uPackSDM == 1 && c.bConnected)
            Engine.SetSDM(false);
        EXPECT_EQ(Engine.SetSDM(c.bRequest), c.bResult) << c.cpName;
        EXPECT_EQ(Engine.bSDM, c.bResult) << c.cpName;
        EXPECT_EQ(Engine.vecRates, c.Rates) << c.cpName;
        if (c.bConnected)
        {
            EXPECT_EQ(Engine.uDeviceBits, c.uBits) << c.cpName;
        }
    }
    // Right after connecting to 16-bit PCM only, DoP is refused.
    NetEngineProbe Fresh;
    // Unlike the table rows, no SetSDM(false) comes first, so uDeviceBits has not been filled from
    // the list by an earlier call; the refusal must hold all the same.
    Fresh.uPackSDM = 1;
    Fresh.Connected({Pcm(176400, 16)});
    EXPECT_FALSE(Fresh.SetSDM(true));
    // Connected: the modes follow the format list.
    NetEngineProbe Only;
    Only.Connected({Sdm(2822400)});
    EXPECT_FALSE(Only.SupportsPCM());
    EXPECT_TRUE(Only.SupportsSDM());
    Only.Connected({Pcm(44100, 24)});
    EXPECT_TRUE(Only.SupportsPCM());
    EXPECT_FALSE(Only.SupportsSDM());
}

TEST(clNetEngine, SelectFormatTable)
{
    NetEngineProbe Engine;
    // List order is part of the test: at 44100 the 32-bit entry stands first, so a search that
    // took the first wide enough entry would fail the 20-bit row. The entries with 8 and 6
    // channels check that the channel count must match.
    Engine.Connected({Pcm(44100, 32), Pcm(44100, 24), Pcm(48000, 32), Pcm(96000, 16, 8), Sdm(2822400), Sdm(2822400, 6)});
    Engine.SetSDM(false);  // device bits 32
    const struct
    {
        bool bSDM;
        uint32_t uRate, uChannels, uBits;
        bool bFound;
        clAudioEngine::clFormat Want;
    } Cases[] = {
        {false, 44100, 2, 20, true, Pcm(44100, 24)},  // the container wins over an earlier 32-bit format
        {false, 48000, 2, 20, true, Pcm(48000, 32)},  // no 24-bit one: the first of at least 20
        {false, 44100, 2, 0, true, Pcm(44100, 32)},   // 0: the device bits
        {false, 44100, 2, 16, true, Pcm(44100, 32)},  // no 16-bit container: the first of at least 16
        {false, 96000, 8, 16, true, Pcm(96000, 16, 8)},
        {false, 96000, 2, 16, false, {}},
        {true, 2822400, 6, 0, true, Sdm(2822400, 6)},
        {true, 2822400, 2, 0, true, Sdm(2822400)},
        {true, 5644800, 2, 0, false, {}},
    };
    for (const auto &c : Cases)
    {
        // The nines are a sentinel: when nothing matches, SelectFormat must return false and leave
        // Out untouched, so the wanted value falls back to the same nines.
        clAudioEngine::clFormat Out{9, 9, 9, 9};
        EXPECT_EQ(Engine.SelectFormat(Out, c.bSDM, c.uRate, c.uChannels, c.uBits), c.bFound) << c.uRate << "/" << c.uBits;
        const clAudioEngine::clFormat Want = c.bFound ? c.Want : clAudioEngine::clFormat{9, 9, 9, 9};
        EXPECT_EQ(Out.bSDM, Want.bSDM);
        EXPECT_EQ(Out.uRate, Want.uRate);
        EXPECT_EQ(Out.uBits, Want.uBits);
        EXPECT_EQ(Out.uChannels, Want.uChannels);
    }
}

// Initialize names the back-end by direction, keys the cipher from the
// setting (never logging it), starts the sender thread with fresh
// semaphores; a second Initialize while it runs is refused; Uninitialize
// joins it.
TEST(clNetEngine, LifecycleAndKey)
{
    // In turn: no attribute, too short at 8 digits, valid, and of the right length but starting
    // with two characters that are not hex.
    const struct
    {
        const char *cpKey;  // null: no attribute
        bool bValid;
    } Keys[] = {{nullptr, false}, {"00112233", false}, {kKey, true}, {"zz112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", false}};
    for (const auto &k : Keys)
    {
        LogCapture Capture;
        clXmlElement Settings("network");
        if (k.cpKey != nullptr)
            Settings.SetAttribute("handshake_key", k.cpKey);
        NetEngineProbe Engine(&Settings);
        EXPECT_EQ(Engine.HasHandshakeKey(), k.bValid);
        Engine.Initialize("adapter/dev", 2, 100, 1, nullptr);
        EXPECT_STREQ(Engine.strLogName.c_str(), "Ondrel input");
        EXPECT_EQ(Engine.HasHandshakeKey(), k.bValid);
        const std::string strLog = Capture.All();
        EXPECT_EQ(strLog.find("#Ondrel input handshake_key missing or malformed") != std::string::npos, !k.bValid) << strLog;
        if (k.cpKey != nullptr)
        {
            EXPECT_EQ(strLog.find(k.cpKey), std::string::npos);
        }
        const clSemaphore *pFirst = Engine.upInitSemaphore.get();
        ASSERT_NE(pFirst, nullptr);
        try
        {
            // The refused call asks for the other direction on purpose. If it renamed the engine
            // or replaced the semaphores before noticing the running thread, the name would read
            // "Ondrel output" or the pointer would differ.
            Engine.Initialize("adapter/dev", 2, 100, 0, nullptr);
            ADD_FAILURE() << "second Initialize accepted";
        }
        catch (const clXThread &e)
        {
            EXPECT_STREQ(e.what(), "clThread::Create(): already running!");
        }
        EXPECT_EQ(Engine.upInitSemaphore.get(), pFirst);
        EXPECT_STREQ(Engine.strLogName.c_str(), "Ondrel input");
        // Uninitialize blocks until the thread has ended, so the time limit shows that the thread
        // is told to stop and does not sit out a long wait.
        const auto Start = std::chrono::steady_clock::now();
        Engine.Uninitialize();
        EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
        EXPECT_FALSE(Engine.bRun);
        // Initialize again: a new thread and new semaphores; a key given to
        // Initialize wins over the constructor's element.
        clXmlElement Own("network");
        Own.SetAttribute("handshake_key", kKey);
        // Direction 0 gives the output name. For the three bad keys this call turns
        // HasHandshakeKey from false to true. The semaphore is checked for null and not against
        // pFirst, since a new one may land at the old address.
        Engine.Initialize("adapter/dev", 2, 100, 0, &Own);
        EXPECT_STREQ(Engine.strLogName.c_str(), "Ondrel output");
        EXPECT_TRUE(Engine.HasHandshakeKey());
        EXPECT_NE(Engine.upInitSemaphore.get(), nullptr);
    }  // the destructor joins the running thread
}

}  // namespace netengine_test
