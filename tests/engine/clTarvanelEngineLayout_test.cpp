/*
 * Builds processor trees in a fake sysfs, lets LayoutThreads divide their cores among the
 * channels, and checks the resulting masks, thread counts, environment variables and log lines.
 * The fixture clears the variables before a test and puts them back afterwards together with the
 * OpenMP thread count, because both belong to the whole process and would carry over into later
 * tests. Most tests go through Layout(), which builds the tree, hands its processors to a fresh
 * engine and runs the layout. The tests with their own tree need to act between those steps.
 */
#include "EngineTestSupport.h"

#include "tests/system/FakeSysfs.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <omp.h>
#include <optional>

namespace
{
// The variables the layout reads or writes, restored after each test with
// the OpenMP thread count.
const char *const LayoutVariables[] = {"DSP_SDM_NOMERGE",     "DSP_USE_IPP",        "TARVANEL_COREPINNING",
                                       "TARVANEL_RESERVED_CORES", "OMP_PLACES",     "DSP_POOL_MASK",
                                       "OMP_NUM_THREADS",     "DSP_USE_THREADPOOLS", "DSP_USE_PIPELINES",
                                       "DSP_PARALLEL_THREADS"};

// Copies the value, since a later setenv or unsetenv may invalidate the pointer from getenv. An
// empty value and an absent variable stay distinct.
std::optional<std::string> Variable(const char *cpName)
{
    const char *cpValue = std::getenv(cpName);
    return cpValue != nullptr ? std::optional<std::string>(cpValue) : std::nullopt;
}

using Settings = std::map<std::string, std::optional<std::string>>;

class LayoutTest : public testing::Test
{
protected:
    // The variables are cleared so that the environment of the test run cannot steer a layout.
    // Each one is saved before it is unset; the other way round, TearDown would have nothing to
    // restore.
    void SetUp() override
    {
        iThreads = omp_get_max_threads();
        for (const char *cpName : LayoutVariables)
        {
            mapSaved[cpName] = Variable(cpName);
            unsetenv(cpName);
        }
    }
    // Also called in the middle of a test, between table cases, so it must leave the fixture ready
    // for another SetUp. A variable that was absent before is removed again rather than set to an
    // empty text.
    void TearDown() override
    {
        for (const auto &Saved : mapSaved)
        {
            if (Saved.second)
                setenv(Saved.first.c_str(), Saved.second->c_str(), 1);
            else
                unsetenv(Saved.first.c_str());
        }
        omp_set_num_threads(iThreads);
    }

    // Lays the threads out for a machine built by fBuild.
    std::unique_ptr<clTestEngine> Layout(const std::function<void(FakeSysfs &)> &fBuild, uint32_t uChannels,
                                         int32_t iMulticore, bool bVantorMode,
                                         const char *cpVendor = "GenuineIntel", bool bAutoBlocks = false)
    {
        // The tree ends with this call while the engine lives on, so callers can check only what
        // the engine has taken over by then.
        FakeSysfs Tree;
        fBuild(Tree);
        auto upEngine = std::make_unique<clTestEngine>();
        // Replaces the engine's processors before the layout runs; the layout then divides the
        // cores of the fake tree and not those of the machine running the test.
        upEngine->Processors = clProcessorSet(Tree.Path().c_str(), nullptr);
        upEngine->bVantor = bVantorMode;
        upEngine->LayoutThreads(cpVendor, iMulticore, uChannels, false, bAutoBlocks);
        return upEngine;
    }
    // Each variable has the value given, or is absent for nullopt.
    void ExpectVariables(const Settings &Expected)
    {
        // Only the variables named in Expected are compared; others may have changed unnoticed.
        for (const auto &Entry : Expected)
            EXPECT_EQ(Variable(Entry.first.c_str()), Entry.second) << Entry.first;
    }

    EngineLog Lines;

private:
    int iThreads = 1;
    Settings mapSaved;
};

// Eight cores with two threads each. Siblings are neighbours: core 3 has processors 6 and 7, so
// even numbers are first threads and odd numbers second threads.
void SmtEight(FakeSysfs &Tree)
{
    BuildSymmetric(Tree, 1, 8, 2, false, false);
}

void FourCores(FakeSysfs &Tree)
{
    BuildSymmetric(Tree, 1, 4, 1, false, false);
}

void SmtFour(FakeSysfs &Tree)
{
    BuildSymmetric(Tree, 1, 4, 2, false, false);
}

// The eight performance cores take processors 0 to 15 in pairs, and the sixteen efficiency cores
// follow as 16 to 31.
void HybridEightSixteen(FakeSysfs &Tree)
{
    BuildHybrid(Tree, 8, 16);
}

// Gives the text form in which both the log and DSP_POOL_MASK carry a processor mask.
std::string Set(const std::vector<uint32_t> &vecProcessors)
{
    return Bits(vecProcessors).to_string();
}

std::vector<uint32_t> Join(std::vector<uint32_t> vecFirst, const std::vector<uint32_t> &vecSecond)
{
    vecFirst.insert(vecFirst.end(), vecSecond.begin(), vecSecond.end());
    return vecFirst;
}

bool Logged(EngineLog &Lines, const std::string &strText)
{
    return Lines.Count(' ', strText) > 0;
}
}  // namespace

TEST_F(LayoutTest, EightSmtCoresForTwoChannelsLogLineByLine)
{
    // Does the steps of Layout() by hand, because the log has to be cleared between reading the
    // processors and laying out the threads. The log is compared as a whole, so one additional
    // line would fail the test.
    FakeSysfs Tree;
    SmtEight(Tree);
    auto upEngine = std::make_unique<clTestEngine>();
    upEngine->Processors = clProcessorSet(Tree.Path().c_str(), nullptr);
    Lines.Clear();
    upEngine->LayoutThreads("GenuineIntel", 2, 2, false, false);
    // The pool gets the second thread of each core, while the channels are pinned to the first
    // threads.
    const std::string strPool = Set({1, 3, 5, 7, 9, 11, 13, 15});
    // Order matters here. Eight cores over two channels make four each: 0, 2, 4, 6 and 8, 10, 12,
    // 14, with the modulator on the first core of each share. The number of logical cores is the
    // one figure that comes from the machine running the test, through OpenMP, and so cannot be
    // written as a constant.
    const std::vector<std::string> vecExpected = {
        "Processors physical=8 logical=16 performance=8 efficiency=0 groups=1 packages=1 nodes=1",
        "Processor caches:",
        "Number of processor cores: 8",
        "Number of performance core groups: 1",
        "Core mask: " + Set({0, 2, 4, 6, 8, 10, 12, 14}),
        "CPU brand name: GenuineIntel",
        "Core pinning enabled",
        "Pool mask: " + strPool + " / [0] " + strPool,
        "Pool: {1,3,5,7,9,11,13,15}",
        "Pool threads: 8",
        "Initial parallel threads: 8",
        "Number of logical cores: " + std::to_string(omp_get_num_procs()),
        "Core pinning:",
        "\t0: [0:0] " + Set({0, 2, 4, 6}),
        "\t0m: [0:0] " + Set({0}),
        "\t1: [0:0] " + Set({8, 10, 12, 14}),
        "\t1m: [0:0] " + Set({8}),
        "DSP thread pools enabled (3 / 4)",
        "DSP pipelines enabled",
        "Pipelined engine enabled"};
    std::vector<std::string> vecLogged;
    for (const auto &Line : Lines.Lines())
    {
        EXPECT_EQ(Line.first, ' ') << Line.second;
        vecLogged.push_back(Line.second);
    }
    EXPECT_EQ(vecLogged, vecExpected);
    // Four cores per channel give 4 parallel threads and 3 pool threads. The two entries with
    // nullopt check that the layout leaves those variables absent.
    ExpectVariables({{"OMP_PLACES", "{1,3,5,7,9,11,13,15}"},
                     {"DSP_POOL_MASK", strPool},
                     {"OMP_NUM_THREADS", "8"},
                     {"DSP_USE_THREADPOOLS", "3"},
                     {"DSP_USE_PIPELINES", "1"},
                     {"DSP_PARALLEL_THREADS", "4"},
                     {"DSP_USE_IPP", std::nullopt},
                     {"DSP_SDM_NOMERGE", std::nullopt}});
    clTestEngine &E = *upEngine;
    EXPECT_EQ(E.PoolMask, Bits({1, 3, 5, 7, 9, 11, 13, 15}));
    EXPECT_EQ(E.uPoolThreads, 3u);
    EXPECT_EQ(E.uEfficiencyThreads, 0u);
    EXPECT_TRUE(E.bPipelines);
    EXPECT_TRUE(E.bThreadPools);
    // Channel 2 lies beyond the two in use and stays without a mask.
    EXPECT_EQ(E.ChannelMask[2].Mask.count(), 0u);
}

TEST_F(LayoutTest, MachinesModesAndSwitches)
{
    struct Case
    {
        const char *cpWhat;
        std::function<void(FakeSysfs &)> fBuild;
        uint32_t uChannels;
        int32_t iMulticore;
        bool bVantorMode;
        const char *cpVendor;
        // Variables set before the layout runs, to test which of them it obeys, keeps or
        // overwrites.
        Settings Preset;
        // The engine's own counts can differ from the variables: in the hybrid case with V the
        // engine has 11 pool threads, 3 plus 8 efficiency threads, while DSP_USE_THREADPOOLS is 3.
        uint32_t uPoolThreads, uEfficiencyThreads;
        bool bPipelinedEngine, bThreadPools;
        Settings Expected;
        std::vector<std::vector<uint32_t>> vecChannels, vecModulators;  // empty: none pinned
        // Lines that must appear somewhere in the log; further lines are allowed.
        std::vector<std::string> vecLogged;
    };
    const std::vector<uint32_t> Efficiency0 = Range(16, 23), Efficiency1 = Range(24, 31);
    // Shares are rounded down: with processors 0 and 1 reserved, seven cores remain for two
    // channels, so each gets three, core 14 is pinned to neither, and the counts become 3 parallel
    // and 2 pool threads. Four cores leave two per channel and a single pool thread, which counts
    // as pools disabled although the variable says 1. Of the presets, OMP_PLACES and DSP_POOL_MASK
    // are kept and the thread counts are overwritten. DSP_USE_IPP depends on the vendor text: a
    // preset 1 ends as 0 or is removed.
    const Case Cases[] = {
        {"4 cores without SMT", FourCores, 2, 2, false, "GenuineIntel", {}, 1, 0, true, false,
         {{"DSP_USE_THREADPOOLS", "1"}, {"DSP_USE_PIPELINES", "1"}, {"DSP_PARALLEL_THREADS", "2"},
          {"OMP_NUM_THREADS", std::nullopt}, {"OMP_PLACES", std::nullopt}},
         {{0, 1}, {2, 3}}, {{0}, {2}},
         {"Pool threads: 4", "Initial parallel threads: 4", "DSP thread pools disabled", "DSP pipelines enabled",
          "Pipelined engine enabled"}},
        {"hybrid with V", HybridEightSixteen, 2, 2, true, "GenuineIntel", {}, 11, 8, false, true,
         {{"DSP_USE_THREADPOOLS", "3"}, {"DSP_USE_PIPELINES", "0"}, {"DSP_PARALLEL_THREADS", "4"}},
         {Join({0, 2, 4, 6}, Efficiency0), Join({8, 10, 12, 14}, Efficiency1)}, {{0}, {8}},
         {"Number of performance core groups: 0", "Efficiency core mask: " + Set(Range(16, 31)),
          "DSP thread pools enabled (3 / 4)", "DSP pipelines disabled", "Pipelined engine disabled"}},
        {"hybrid without V", HybridEightSixteen, 2, 2, false, "GenuineIntel", {}, 3, 0, true, true,
         {{"DSP_USE_THREADPOOLS", "3"}, {"DSP_USE_PIPELINES", "1"}, {"DSP_PARALLEL_THREADS", "4"}},
         {{0, 2, 4, 6}, {8, 10, 12, 14}}, {{0}, {8}},
         {"DSP thread pools enabled (3 / 4)", "DSP pipelines enabled", "Pipelined engine enabled"}},
        {"two sockets", [](FakeSysfs &Tree) { BuildSymmetric(Tree, 2, 4, 2, false, false); }, 2, 2, false, "GenuineIntel", {}, 3, 0,
         true, true, {{"OMP_PLACES", "sockets"}, {"OMP_NUM_THREADS", "8"}, {"DSP_PARALLEL_THREADS", "4"}},
         {{0, 2, 4, 6}, {8, 10, 12, 14}}, {{0}, {8}},
         {"Pool: sockets", "Pool threads: 8"}},
        {"mode 0", SmtEight, 2, 0, false, "GenuineIntel", {}, 1, 0, false, false,
         {{"DSP_USE_THREADPOOLS", "0"}, {"DSP_USE_PIPELINES", "0"}, {"DSP_PARALLEL_THREADS", "4"}}, {}, {},
         {"DSP thread pools disabled", "DSP pipelines disabled", "Pipelined engine disabled"}},
        {"pinning off", SmtEight, 2, 2, false, "GenuineIntel", {{"TARVANEL_COREPINNING", "0"}, {"TARVANEL_RESERVED_CORES", "11"}},
         3, 0, true, true,
         {{"OMP_PLACES", std::nullopt}, {"DSP_POOL_MASK", std::nullopt}, {"OMP_NUM_THREADS", std::nullopt}}, {}, {},
         {"Core pinning disabled", "Pool threads: 8"}},
        {"reserved 0 and 1", SmtEight, 2, 2, false, "GenuineIntel", {{"TARVANEL_RESERVED_CORES", "11"}}, 2, 0, true, true,
         {{"OMP_PLACES", "{3,5,7,9,11,13,15}"}, {"OMP_NUM_THREADS", "7"}, {"DSP_PARALLEL_THREADS", "3"}},
         {{2, 4, 6}, {8, 10, 12}}, {{2}, {8}},
         {"Reserved mask: " + Set({0, 1}), "Available cores: " + Set({2, 4, 6, 8, 10, 12, 14}),
          "Available processors: " + Set(Range(2, 15))}},
        {"AMD, mode 2", SmtEight, 2, 2, false, "AuthenticAMD", {{"DSP_USE_IPP", "1"}}, 3, 0, true, true, {{"DSP_USE_IPP", "0"}},
         {{0, 2, 4, 6}, {8, 10, 12, 14}}, {{0}, {8}}, {"CPU brand name: AuthenticAMD"}},
        {"mode 1", SmtEight, 2, 1, false, "HygonGenuine", {}, 3, 0, true, true,
         {{"DSP_USE_IPP", "0"}, {"DSP_SDM_NOMERGE", "1"}, {"DSP_USE_THREADPOOLS", "3"}, {"DSP_USE_PIPELINES", "1"}},
         {{0, 2, 4, 6}, {8, 10, 12, 14}}, {{0}, {8}}, {}},
        {"8 channels on 4 cores", SmtFour, 8, 2, false, "GenuineIntel", {}, 1, 0, false, false, {}, {}, {},
         {"Not enough CPU cores for core pinning"}},
        {"kept and overwritten", SmtEight, 2, 2, false, "GenuineIntel",
         {{"DSP_USE_IPP", "1"}, {"OMP_PLACES", "kept"}, {"DSP_POOL_MASK", "kept"}, {"OMP_NUM_THREADS", "99"},
          {"DSP_USE_THREADPOOLS", "99"}, {"DSP_USE_PIPELINES", "99"}, {"DSP_PARALLEL_THREADS", "99"}},
         3, 0, true, true,
         {{"DSP_USE_IPP", std::nullopt}, {"OMP_PLACES", "kept"}, {"DSP_POOL_MASK", "kept"}, {"OMP_NUM_THREADS", "8"},
          {"DSP_USE_THREADPOOLS", "3"},
          {"DSP_USE_PIPELINES", "1"}, {"DSP_PARALLEL_THREADS", "4"}},
         {{0, 2, 4, 6}, {8, 10, 12, 14}}, {{0}, {8}}, {}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpWhat);
        // Gives each case a clean environment. Without it OMP_PLACES from one case would count as
        // a preset in the next and be kept. TearDown has to come first, or SetUp would save the
        // values of the last case as those to restore at the end.
        TearDown();
        SetUp();
        // Must follow SetUp, which unsets these variables. The value is dereferenced unchecked, so
        // a preset may not be nullopt.
        for (const auto &Preset : C.Preset)
            setenv(Preset.first.c_str(), Preset.second->c_str(), 1);
        // A log for each case, so that a line from an earlier case cannot satisfy this one.
        EngineLog CaseLines;
        auto upEngine = Layout(C.fBuild, C.uChannels, C.iMulticore, C.bVantorMode, C.cpVendor);
        clTestEngine &E = *upEngine;
        EXPECT_EQ(E.uPoolThreads, C.uPoolThreads);
        EXPECT_EQ(E.uEfficiencyThreads, C.uEfficiencyThreads);
        EXPECT_EQ(E.bPipelines, C.bPipelinedEngine);
        EXPECT_EQ(E.bThreadPools, C.bThreadPools);
        ExpectVariables(C.Expected);
        // Goes over all channels of the case and not just the listed ones: a channel without an
        // entry must have an empty mask. With 8 channels on 4 cores both lists are empty, so all
        // eight are checked to be unpinned.
        for (uint32_t k = 0; k < C.uChannels; k++)
        {
            EXPECT_EQ(E.ChannelMask[k].Mask, Bits(k < C.vecChannels.size() ? C.vecChannels[k] : std::vector<uint32_t>()))
                << k;
            EXPECT_EQ(E.ModulatorMask[k].Mask,
                      Bits(k < C.vecModulators.size() ? C.vecModulators[k] : std::vector<uint32_t>()))
                << k;
        }
        // With its colon this is the heading above the masks, distinct from the enabled and
        // disabled lines. It must appear exactly when channels are pinned.
        EXPECT_EQ(Logged(CaseLines, "Core pinning:"), !C.vecChannels.empty());
        for (const std::string &strLine : C.vecLogged)
            EXPECT_TRUE(Logged(CaseLines, strLine)) << strLine;
    }
}

TEST_F(LayoutTest, PinningOffReadsNoReservedCoresAndLeavesTheLayoutToTheRuntime)
{
    setenv("TARVANEL_COREPINNING", "0", 1);
    setenv("TARVANEL_RESERVED_CORES", "11", 1);
    auto upEngine = Layout(SmtEight, 2, 2, false);
    // The reserved cores were given as 11, yet the mask stays empty because pinning is off.
    EXPECT_EQ(upEngine->ReservedMask.count(), 0u);
    EXPECT_EQ(upEngine->PoolMask.count(), 0u);
    // OMP_NUM_THREADS stays unset without pinning, so the count of 8 must have reached the OpenMP
    // runtime directly. This is why the fixture also restores the thread count.
    EXPECT_EQ(omp_get_max_threads(), 8);
    // Searching backwards from position 0 can match only at the start, so a result of 0 would mean
    // that the line begins with the text.
    for (const auto &Line : Lines.Lines())
        EXPECT_NE(Line.second.rfind("Reserved mask", 0), 0u) << Line.second;
}

TEST_F(LayoutTest, TwoPerformanceGroupsPinOneGroupPerChannel)
{
    // 80 processors: group 0 holds 0 .. 63, group 1 holds 64 .. 79.
    auto upEngine = Layout([](FakeSysfs &Tree) { BuildSymmetric(Tree, 1, 80, 1, false, false); }, 2, 2, false);
    clTestEngine &E = *upEngine;
    ASSERT_EQ(E.vecPerformanceGroups.size(), 2u);
    // Masks count from the start of their group: processor 64 is bit 0 of group 1, so processors
    // 64 to 79 appear as 0 to 15. A mask means nothing without its iGroup.
    EXPECT_EQ(E.ChannelMask[0].iGroup, 0);
    EXPECT_EQ(E.ChannelMask[0].Mask, Bits(Range(0, 63)));
    EXPECT_EQ(E.ChannelMask[1].iGroup, 1);
    EXPECT_EQ(E.ChannelMask[1].Mask, Bits(Range(0, 15)));
    // When a channel takes a whole group, no single core is set apart for its modulator.
    EXPECT_EQ(E.ModulatorMask[0].Mask.count(), 0u);
    EXPECT_EQ(E.ChannelMask[2].Mask.count(), 0u);
}

TEST_F(LayoutTest, PinningSwitchThatIsNoNumberFails)
{
    setenv("TARVANEL_COREPINNING", "yes", 1);
    try
    {
        // The exception passes through Layout(), so no engine comes back; TearDown still removes
        // the variable.
        Layout(FourCores, 2, 2, false);
        FAIL() << "no exception";
    }
    catch (const clXString &X)
    {
        EXPECT_STREQ(X.what(), "clString::ToUInt(): not an integer");
    }
}

TEST_F(LayoutTest, LevelThreeCachesChooseTheBlockCount)
{
    struct Case
    {
        const char *cpL3;  // null: no level-3 cache
        bool bAuto;
        int64_t lBefore, lAfter;
        const char *cpLine;  // null: none
    };
    // With the automatic choice on, 12288K lowers 8 blocks to 4 and 32M stays at 8. Without a
    // level-3 cache the count also becomes 8, shown by starting from 0, but nothing is logged. The
    // last case repeats the small cache with the choice off: the 5 has to survive.
    const Case Cases[] = {{"12288K", true, 8, 4, "Small cache, using small block size"},
                          {"32M", true, 8, 8, "Large cache, using large block size"},
                          {nullptr, true, 0, 8, nullptr},
                          {"12288K", false, 5, 5, nullptr}};
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpL3 != nullptr ? C.cpL3 : "none");
        EngineLog CaseLines;
        FakeSysfs Tree;
        BuildSymmetric(Tree, 1, 2, 1, false, false);
        // Both processors describe the same cache, shared by 0 and 1. The entries have to exist
        // before clProcessorSet is built from the tree.
        if (C.cpL3 != nullptr)
            for (uint32_t uCpu = 0; uCpu < 2; uCpu++)
                Tree.Cache(uCpu, 0, 3, "Unified", C.cpL3, {0, 1});
        clTestEngine E;
        E.Processors = clProcessorSet(Tree.Path().c_str(), nullptr);
        E.lBlocksPerRead = C.lBefore;
        E.LayoutThreads("GenuineIntel", 2, 1, false, C.bAuto);
        EXPECT_EQ(E.lBlocksPerRead, C.lAfter);
        // The sum over both messages rules out that the two are logged together; the check below
        // then tells which one it was.
        EXPECT_EQ(CaseLines.Count(' ', "Small cache, using small block size") +
                      CaseLines.Count(' ', "Large cache, using large block size"),
                  C.cpLine != nullptr ? 1u : 0u);
        if (C.cpLine != nullptr)
        {
            EXPECT_EQ(CaseLines.Count(' ', C.cpLine), 1u);
        }
    }
}
