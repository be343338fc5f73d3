/*
 * Checks that designs are cached per parameter set: equal requests return the same pointer,
 * different ones return distinct objects, and the library mutex is free again after both
 * successful and failing requests. Most requests go through the static getters of
 * clPolyphaseDesign, whose designs stay shared between tests, while local clSharedDesignCache
 * objects take a builder callback so that builds can be counted or made to fail. The last test
 * needs a process in which dsp_lock is still null, so it runs its request in a child process.
 */
#include "dsp/resample/clSharedDesignCache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dsp/primitives/clDSPOp.h"

namespace
{

// True when a thread other than the caller can take the library mutex.
bool LockIsFree()
{
    // Dereferences dsp_lock, so the library must already be started when this is called.
    bool bTaken = false;
    std::thread Other([&] {
        bTaken = dsp_lock->TryLock();
        if (bTaken)
            dsp_lock->Unlock();
    });
    // The join also orders the other thread's write to bTaken before the read below, so a plain
    // bool is enough.
    Other.join();
    return bTaken;
}

TEST(SharedDesignCache, OneDesignPerParameterSet)
{
    clPolyphaseDesign *pRates = clPolyphaseDesign::GetShared(44100, 88200, false, false);
    EXPECT_EQ(clPolyphaseDesign::GetShared(44100, 88200, false, false), pRates);
    // The first three differ from pRates in one flag or in the direction of the rates; the others
    // are keyed by ratio.
    std::vector<clPolyphaseDesign *> Others = {
        clPolyphaseDesign::GetShared(44100, 88200, true, false),
        clPolyphaseDesign::GetShared(44100, 88200, false, true),
        clPolyphaseDesign::GetShared(88200, 44100, false, false),
        clPolyphaseDesign::GetSharedByRatio(2, false, false),
        clPolyphaseDesign::GetSharedByRatio(-2, false, false),
        clPolyphaseDesign::GetSharedByRatio(2, true, false),
    };
    Others.push_back(pRates);
    // adjacent_find sees only neighbouring duplicates, so the pointers are sorted first.
    std::vector<clPolyphaseDesign *> Sorted = Others;
    std::sort(Sorted.begin(), Sorted.end());
    EXPECT_EQ(std::adjacent_find(Sorted.begin(), Sorted.end()), Sorted.end()) << "two requests shared a design";

    // By rates and by ratio: different keys, one filter.
    clPolyphaseDesign *pRatio = clPolyphaseDesign::GetSharedByRatio(2, false, false);
    // Must stop the test on a mismatch: the comparison below reads as many coefficients from
    // pRatio as pRates has.
    ASSERT_EQ(pRatio->GetLength(), pRates->GetLength());
    EXPECT_TRUE(std::equal(pRates->GetCoefficients(), pRates->GetCoefficients() + pRates->GetLength(),
                           pRatio->GetCoefficients()));
    // The decimating ratio is a design of its own.
    EXPECT_TRUE(clPolyphaseDesign::GetSharedByRatio(-4, false, false)->IsDecimator());
    EXPECT_FALSE(clPolyphaseDesign::GetSharedByRatio(4, false, false)->IsDecimator());

    // Earlier designs are unchanged by later requests.
    const std::vector<double> Before(pRates->GetCoefficients(), pRates->GetCoefficients() + pRates->GetLength());
    // Adds another key, after which the old pointer and its coefficients must still hold.
    clPolyphaseDesign::GetShared(44100, 96000, false, false);
    EXPECT_EQ(clPolyphaseDesign::GetShared(44100, 88200, false, false), pRates);
    EXPECT_TRUE(std::equal(Before.begin(), Before.end(), pRates->GetCoefficients()));
    EXPECT_TRUE(LockIsFree());
}

TEST(SharedDesignCache, RacingThreadsBuildOnceAndShare)
{
    constexpr int iThreads = 8;
    clSharedDesignCache Cache;
    clXmlElement Key("polyphase");
    Key.SetAttribute("ratio", "3");
    std::atomic<int> iBuilds {0};
    std::latch Start(iThreads);
    std::vector<clPolyphaseDesign *> Got(iThreads, nullptr);
    std::vector<clPolyphaseDesign *> GotShared(iThreads, nullptr);
    std::vector<std::thread> Threads;
    for (int i = 0; i < iThreads; i++)
        Threads.emplace_back([&, i] {
            // Holds every thread until all eight have arrived, so that the requests overlap.
            Start.arrive_and_wait();
            // Each thread writes only its own element, so the result vectors need no lock.
            Got[i] = Cache.Get(Key, [&] {
                iBuilds++;
                // Give the others time to arrive while the build runs.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                auto spDesign = std::make_unique<clPolyphaseDesign>();
                spDesign->Initialize(3, false, false);
                return spDesign;
            });
            GotShared[i] = clPolyphaseDesign::GetShared(32000, 48000, true, false);
        });
    for (std::thread &Thread : Threads)
        Thread.join();
    EXPECT_EQ(iBuilds.load(), 1);
    for (int i = 0; i < iThreads; i++)
    {
        EXPECT_EQ(Got[i], Got[0]);
        EXPECT_EQ(GotShared[i], GotShared[0]);
    }
    ASSERT_NE(GotShared[0], nullptr);
    // 48000 / 32000 reduces to 3 / 2, hence three phases.
    EXPECT_EQ(GotShared[0]->GetPhases(), 3);
    EXPECT_EQ(GotShared[0]->GetTaps(), 71);
    EXPECT_EQ(Got[0]->GetPhases(), 3);
    // This cache's designs would outlive it; the test owns the one it made.
    delete Got[0];
}

TEST(SharedDesignCache, FailingDesignCachesNothingAndLeavesTheLockFree)
{
    // The second round repeats the same failing requests, so a remnant cached by the first or a
    // lock still held would show.
    for (int iTry = 0; iTry < 2; iTry++)
    {
        try
        {
            clPolyphaseDesign::GetShared(0, 48000, false, false);
            ADD_FAILURE() << "no error";
        }
        catch (const std::range_error &e)
        {
            EXPECT_STREQ(e.what(), "lInRate == 0 || lOutRate == 0");
        }
        EXPECT_TRUE(LockIsFree());
        EXPECT_THROW(clPolyphaseDesign::GetSharedByRatio(0, false, false), std::range_error);
        EXPECT_THROW(clPolyphaseDesign::GetShared(1, 1048577, false, false), std::range_error);
        EXPECT_TRUE(LockIsFree());
    }
    EXPECT_EQ(clPolyphaseDesign::GetShared(48000, 96000, true, false)->GetPhases(), 2);

    // A builder's own exception passes unchanged, and the key is tried again.
    clSharedDesignCache Cache;
    clXmlElement Key("polyphase");
    Key.SetAttribute("ratio", "5");
    int iBuilds = 0;
    // The return type is spelled out because a body that only throws would deduce void.
    auto Failing = [&]() -> std::unique_ptr<clPolyphaseDesign> {
        iBuilds++;
        throw std::runtime_error("no memory");
    };
    EXPECT_THROW(Cache.Get(Key, Failing), std::runtime_error);
    EXPECT_THROW(Cache.Get(Key, Failing), std::runtime_error);
    // A count of 1 would mean that the first failure had been remembered instead of built again.
    EXPECT_EQ(iBuilds, 2);
    EXPECT_TRUE(LockIsFree());
}

// In a fresh process, before anything started the DSP library.
TEST(SharedDesignCache, GetSharedStartsTheLibraryOnDemand)
{
    // This style runs the test binary anew for the child, so a library started by earlier tests is
    // not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 2 means the library was already running, 1 that the request failed or left
    // dsp_lock null, and 0 success.
    EXPECT_EXIT(
        {
            if (dsp_lock != nullptr)
                _exit(2);
            const clPolyphaseDesign *pDesign = clPolyphaseDesign::GetShared(44100, 88200, true, false);
            _exit(pDesign != nullptr && pDesign->GetPhases() == 2 && dsp_lock != nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
