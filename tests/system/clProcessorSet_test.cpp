#include "system/clProcessorSet.h"

#include "core/clException.h"
#include "tests/system/FakeSysfs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::vector<uint32_t> CurrentAffinity()
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    EXPECT_EQ(sched_getaffinity(0, sizeof(Set), &Set), 0);
    std::vector<uint32_t> vecCpus;
    for (uint32_t uCpu = 0; uCpu < CPU_SETSIZE; uCpu++)
        if (CPU_ISSET(uCpu, &Set))
            vecCpus.push_back(uCpu);
    return vecCpus;
}

struct Counts
{
    uint32_t uCores, uProcessors, uPerformance, uEfficiency, uGroups, uPackages, uNodes;
};

void ExpectCounts(const clProcessorSet &Set, const Counts &Expected)
{
    EXPECT_EQ(Set.GetCoreCount(), Expected.uCores);
    EXPECT_EQ(Set.GetProcessorCount(), Expected.uProcessors);
    EXPECT_EQ(Set.GetPerformanceCoreCount(), Expected.uPerformance);
    EXPECT_EQ(Set.GetEfficiencyCoreCount(), Expected.uEfficiency);
    EXPECT_EQ(Set.GetGroupCount(), Expected.uGroups);
    EXPECT_EQ(Set.GetPackageCount(), Expected.uPackages);
    EXPECT_EQ(Set.GetNodeCount(), Expected.uNodes);
}

class FallbackSet : public clProcessorSet
{
public:
    using clProcessorSet::clProcessorSet;
    using clProcessorSet::FillFallback;
};

}  // namespace

TEST(clProcessorSet, SmtMachineWithoutEfficiencyClasses)
{
    FakeSysfs Tree;
    BuildSymmetric(Tree, 1, 6, 2, false);
    clProcessorSet Set(Tree.Path().c_str(), nullptr);

    ExpectCounts(Set, {6, 12, 6, 0, 1, 1, 1});
    ProcessorBits Even, Odd;
    for (uint32_t uCpu = 0; uCpu < 12; uCpu++)
        (uCpu % 2 ? Odd : Even).set(uCpu);
    for (size_t sizeCore = 0; sizeCore < Set.vecCores.size(); sizeCore++)
    {
        const ProcessorMask &Core = Set.vecCores[sizeCore];
        EXPECT_EQ(Core.ucSMT, 1);
        EXPECT_FALSE(Core.bEfficiency);
        EXPECT_EQ(Core.iGroup, 0);
        EXPECT_EQ(Core.Mask, Bits({uint32_t(2 * sizeCore), uint32_t(2 * sizeCore + 1)}));
    }
    ProcessorBits All = clProcessorSet::ListMask(Set.vecCores);
    EXPECT_EQ(clProcessorSet::PrimaryThreadMask(Set.vecCores), Even);
    EXPECT_EQ(clProcessorSet::SecondaryThreadMask(Set.vecCores), Odd);
    EXPECT_EQ(Even | Odd, All);
    EXPECT_EQ(Set.mapGroups.at(0).Mask, All);
    EXPECT_EQ(Set.vecNodes[0].Mask, All);
    EXPECT_EQ(Set.vecPackages[0].Mask, All);

    // Per core L1 data, L1 instruction and L2, plus the shared L3.
    ASSERT_EQ(Set.vecCaches.size(), 6u * 3 + 1);
    EXPECT_EQ(Set.vecCaches[0].ucSMT, 1);
    EXPECT_EQ(Set.vecCaches[0].uValue, 48u * 1024);
    EXPECT_EQ(Set.vecCaches[0].Mask, Bits({0, 1}));
    const ProcessorMask &L3 = Set.vecCaches[3];
    EXPECT_EQ(L3.ucSMT, 3);
    EXPECT_EQ(L3.uValue, 30u << 20);
    EXPECT_EQ(L3.Mask, All);
}

TEST(clProcessorSet, HybridMachineSplitsPerformanceAndEfficiencyCores)
{
    FakeSysfs Tree;
    BuildHybrid(Tree);
    clProcessorSet Set(Tree.Path().c_str(), nullptr);

    ExpectCounts(Set, {14, 20, 6, 8, 1, 1, 1});
    EXPECT_EQ(Set.GetCoreCount(), Set.GetPerformanceCoreCount() + Set.GetEfficiencyCoreCount());
    for (const ProcessorMask &Core : Set.vecPerformanceCores)
    {
        EXPECT_FALSE(Core.bEfficiency);
        EXPECT_EQ(Core.ucSMT, 1);
    }
    for (const ProcessorMask &Core : Set.vecEfficiencyCores)
    {
        EXPECT_TRUE(Core.bEfficiency);
        EXPECT_EQ(Core.ucSMT, 0);
        EXPECT_EQ(Core.Mask.count(), 1u);
    }
    EXPECT_EQ(clProcessorSet::ListMask(Set.vecPerformanceCores), Bits(Range(0, 11)));
    EXPECT_EQ(clProcessorSet::ListMask(Set.vecEfficiencyCores), Bits(Range(12, 19)));
    EXPECT_EQ(clProcessorSet::PrimaryThreadMask(Set.vecPerformanceCores), Bits({0, 2, 4, 6, 8, 10}));
    // The group carries the flag of its last core, an efficiency core here.
    EXPECT_TRUE(Set.mapGroups.at(0).bEfficiency);

    ASSERT_EQ(Set.vecCaches.size(), 6u + 2);
    EXPECT_EQ(Set.vecCaches[6].Mask, Bits(Range(12, 15)));
    EXPECT_EQ(Set.vecCaches[7].Mask, Bits(Range(16, 19)));
    EXPECT_EQ(Set.vecCaches[7].uValue, 2048u * 1024);
}

TEST(clProcessorSet, NumaNodesWithGapsLeaveZeroRecords)
{
    FakeSysfs Tree;
    BuildSymmetric(Tree, 2, 4, 1, false, false);
    fs::remove_all(fs::path(Tree.Path()) / "devices/system/node/node1");
    Tree.Node(2, Range(4, 7));
    clProcessorSet Set(Tree.Path().c_str(), nullptr);

    ExpectCounts(Set, {8, 8, 8, 0, 1, 2, 3});
    EXPECT_EQ(Set.vecNodes[0].Mask, Bits(Range(0, 3)));
    EXPECT_EQ(Set.vecNodes[1].Mask.count(), 0u);
    EXPECT_EQ(Set.vecNodes[1].uValue, 0u);
    EXPECT_EQ(Set.vecNodes[2].uValue, 2u);
    EXPECT_EQ(Set.vecNodes[2].Mask, Bits(Range(4, 7)));
    EXPECT_EQ(Set.vecPackages[1].Mask, Bits(Range(4, 7)));
    EXPECT_TRUE(Set.vecCaches.empty());
}

TEST(clProcessorSet, MachineWithoutNodeFolderHasOneNode)
{
    FakeSysfs Tree;
    BuildSymmetric(Tree, 1, 4, 1, false, false);
    fs::remove_all(fs::path(Tree.Path()) / "devices/system/node");
    clProcessorSet Set(Tree.Path().c_str(), nullptr);
    ExpectCounts(Set, {4, 4, 4, 0, 1, 1, 1});
    EXPECT_EQ(Set.vecNodes[0].Mask, Bits(Range(0, 3)));
}

TEST(clProcessorSet, ProcessorGroupsOfSixtyFour)
{
    // 160 processors, second threads numbered 80 apart: groups 0, 1 and 2.
    FakeSysfs Tree;
    BuildSymmetric(Tree, 2, 40, 2, true, false);
    clProcessorSet Set(Tree.Path().c_str(), nullptr);

    ExpectCounts(Set, {80, 160, 80, 0, 3, 2, 2});
    EXPECT_EQ(Set.mapGroups.at(0).Mask, Bits(Range(0, 63)));
    EXPECT_EQ(Set.mapGroups.at(1).Mask, Bits(Range(0, 63)));
    EXPECT_EQ(Set.mapGroups.at(2).Mask, Bits(Range(0, 31)));
    EXPECT_EQ(Set.mapGroups.at(2).iGroup, 2);
    // Core 0 is processors 0 and 80: bit 0 of group 0 and bit 16 of group 1.
    EXPECT_EQ(Set.vecCores[0].iGroup, 0);
    EXPECT_EQ(Set.vecCores[0].Mask, Bits({0, 64 + 16}));
    // Core 64 is processors 64 and 144: bit 0 of group 1 and bit 16 of group 2.
    EXPECT_EQ(Set.vecCores[64].iGroup, 1);
    EXPECT_EQ(Set.vecCores[64].Mask, Bits({0, 64 + 16}));
    // NUMA node 1 (processors 40-79, 120-159) is recorded in its lowest group.
    EXPECT_EQ(Set.vecNodes[1].iGroup, 0);
    EXPECT_EQ(Set.vecNodes[1].Mask, Bits(Range(40, 63)));
}

TEST(clProcessorSet, ThreeHundredProcessorsInFiveGroups)
{
    FakeSysfs Tree;
    BuildSymmetric(Tree, 2, 150, 1, false, false);
    clProcessorSet Set(Tree.Path().c_str(), nullptr);

    ExpectCounts(Set, {300, 300, 300, 0, 5, 2, 2});
    EXPECT_EQ(Set.mapGroups.at(4).Mask, Bits(Range(0, 43)));
    EXPECT_EQ(Set.vecCores[299].iGroup, 4);
    EXPECT_EQ(Set.vecCores[299].Mask, Bits({43}));
    // Package 1 holds processors 150-299: group 2 from bit 22 on, then
    // groups 3 and 4 in the following 64-bit entries.
    EXPECT_EQ(Set.vecPackages[1].iGroup, 2);
    EXPECT_EQ(Set.vecPackages[1].Mask, Bits(Range(22, 171)));
}

TEST(clProcessorSet, RecordBeyondTheSetFallsBack)
{
    // One 320-processor package touches five groups: bit positions beyond
    // 255, so the reader gives up and the fallback fills the lists.
    FakeSysfs Tree;
    BuildSymmetric(Tree, 1, 320, 1, false, false);
    clProcessorSet Set(Tree.Path().c_str(), nullptr);
    uint32_t uThreads = std::min(std::thread::hardware_concurrency(), 256u);
    ExpectCounts(Set, {uThreads, uThreads, uThreads, 0, 0, 1, 1});
    EXPECT_TRUE(Set.vecCaches.empty());
}

TEST(clProcessorSet, ListsOnlyAllowedOnlineProcessors)
{
    FakeSysfs Tree;
    BuildSymmetric(Tree, 1, 6, 2, false);
    std::vector<uint32_t> vecAllowed = {2, 3, 4, 9, 100};
    clProcessorSet Set(Tree.Path().c_str(), &vecAllowed);

    ExpectCounts(Set, {3, 4, 3, 0, 1, 1, 1});
    EXPECT_EQ(Set.vecCores[0].Mask, Bits({2, 3}));
    EXPECT_EQ(Set.vecCores[0].ucSMT, 1);
    EXPECT_EQ(Set.vecCores[1].Mask, Bits({4}));
    EXPECT_EQ(Set.vecCores[1].ucSMT, 0);
    EXPECT_EQ(Set.vecCores[2].Mask, Bits({9}));
    EXPECT_EQ(Set.mapGroups.at(0).Mask, Bits({2, 3, 4, 9}));
    EXPECT_EQ(Set.vecNodes[0].Mask, Bits({2, 3, 4, 9}));
    ASSERT_EQ(Set.vecCaches.size(), 3u * 3 + 1);
    EXPECT_EQ(Set.vecCaches[3].Mask, Bits({2, 3, 4, 9}));

    Tree.Write("devices/system/cpu/online", "0-5");
    clProcessorSet Online(Tree.Path().c_str(), &vecAllowed);
    EXPECT_EQ(clProcessorSet::ListMask(Online.vecCores), Bits({2, 3, 4}));
}

TEST(clProcessorSet, UnreadableTopologyFallsBack)
{
    struct Case
    {
        const char *cpName;
        const char *cpFile;
        const char *cpText;  // null: remove the file
    } Cases[] = {
        {"no online list", "devices/system/cpu/online", nullptr},
        {"malformed online list", "devices/system/cpu/online", "0-x"},
        {"descending range", "devices/system/cpu/online", "3-1"},
        {"malformed siblings", "devices/system/cpu/cpu1/topology/thread_siblings_list", "one"},
        {"no package", "devices/system/cpu/cpu2/topology/physical_package_id", nullptr},
        {"malformed cache size", "devices/system/cpu/cpu0/cache/index3/size", "big"},
        {"malformed hybrid list", "devices/cpu_core/cpus", "0-"},
        {"no allowed online processor", "devices/system/cpu/online", "11"},
    };
    uint32_t uThreads = std::min(std::thread::hardware_concurrency(), 256u);
    std::vector<uint32_t> vecAllowed = Range(0, 10);
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        FakeSysfs Tree;
        BuildSymmetric(Tree, 1, 6, 2, false);
        if (c.cpText)
            Tree.Write(c.cpFile, c.cpText);
        else
            fs::remove(fs::path(Tree.Path()) / c.cpFile);
        clProcessorSet Set(Tree.Path().c_str(), &vecAllowed);
        ExpectCounts(Set, {uThreads, uThreads, uThreads, 0, 0, 1, 1});
        EXPECT_EQ(clProcessorSet::ListMask(Set.vecCores), Set.vecPackages[0].Mask);
        EXPECT_TRUE(Set.vecCaches.empty());
    }
}

TEST(clProcessorSet, FallbackListsAtMostTheSetSize)
{
    struct Case
    {
        uint32_t uThreads, uCores;
    } Cases[] = {{0, 0}, {1, 1}, {12, 12}, {256, 256}, {300, 256}};
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.uThreads);
        FallbackSet Set(nullptr, nullptr);
        Set.FillFallback(c.uThreads);
        ExpectCounts(Set, {c.uCores, c.uCores, c.uCores, 0, 0, 1, 1});
        EXPECT_EQ(Set.vecPackages[0].Mask.count(), c.uCores);
        EXPECT_EQ(Set.vecNodes[0].Mask, Set.vecPackages[0].Mask);
        if (c.uCores)
        {
            EXPECT_EQ(Set.vecCores.back().Mask, Bits({c.uCores - 1}));
        }
    }
}

TEST(clProcessorSet, ThreadMasksOfRecordLists)
{
    std::vector<ProcessorMask> vecList(4);
    vecList[0].Mask = Bits({3, 7});
    vecList[1].Mask = Bits({64, 65, 66});
    // vecList[2] stays empty and adds nothing.
    vecList[3].Mask = Bits({255});
    EXPECT_EQ(clProcessorSet::PrimaryThreadMask(vecList), Bits({3, 64, 255}));
    EXPECT_EQ(clProcessorSet::SecondaryThreadMask(vecList), Bits({7, 65, 66}));
    EXPECT_EQ(clProcessorSet::ListMask(vecList), Bits({3, 7, 64, 65, 66, 255}));
    EXPECT_EQ(clProcessorSet::ListMask({}).count(), 0u);
}

TEST(clProcessorSet, MaskFromString)
{
    struct Case
    {
        const char *cpText;
        std::vector<uint32_t> vecBits;
    } Cases[] = {
        {nullptr, {}}, {"", {}}, {"1", {0}}, {"10", {1}}, {"0011", {0, 1}},
        {"x1", {0}}, {"101", {0, 2}}, {"1 1", {0, 2}},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpText ? c.cpText : "(null)");
        EXPECT_EQ(clProcessorSet::MaskFromString(c.cpText), Bits(c.vecBits));
    }
    std::string strLong = std::string("1") + std::string(255, '0');
    EXPECT_EQ(clProcessorSet::MaskFromString(strLong.c_str()), Bits({255}));
    // Only the last 256 characters count.
    strLong = "1" + strLong;
    EXPECT_EQ(clProcessorSet::MaskFromString(strLong.c_str()), Bits({255}));
    strLong = std::string("1") + std::string(256, '0');
    EXPECT_EQ(clProcessorSet::MaskFromString(strLong.c_str()).count(), 0u);
    EXPECT_EQ(clProcessorSet::MaskFromString(std::string(300, '1').c_str()).count(), 256u);
}

TEST(clProcessorSet, BitPositionsBeyondTheSetAreRefused)
{
    ProcessorBits Set;
    Set.set(255);
    EXPECT_TRUE(Set.test(255));
    for (size_t sizePos : {size_t(256), size_t(1000)})
    {
        try
        {
            Set.set(sizePos);
            FAIL() << "set(" << sizePos << ") accepted";
        }
        catch (const std::out_of_range &e)
        {
            EXPECT_STREQ(e.what(), "invalid bitset position");
        }
        EXPECT_THROW(Set.test(sizePos), std::out_of_range);
        EXPECT_THROW(Set.reset(sizePos), std::out_of_range);
        EXPECT_THROW(Set.flip(sizePos), std::out_of_range);
    }
    EXPECT_EQ(Set, Bits({255}));
}

TEST(clProcessorSet, HostTopologyAgreesWithLscpu)
{
    FILE *pPipe = popen("lscpu -p=CPU,CORE,SOCKET 2>/dev/null", "r");
    ASSERT_NE(pPipe, nullptr);
    std::vector<uint32_t> vecAllowed = CurrentAffinity();
    std::set<uint32_t> setAllowed(vecAllowed.begin(), vecAllowed.end());
    std::set<std::pair<long, long>> setCores;
    std::set<long> setSockets;
    uint32_t uThreads = 0;
    char cpLine[256];
    while (fgets(cpLine, sizeof(cpLine), pPipe))
    {
        long lCpu = 0, lCore = 0, lSocket = 0;
        if (cpLine[0] == '#' || sscanf(cpLine, "%ld,%ld,%ld", &lCpu, &lCore, &lSocket) != 3)
            continue;
        if (!setAllowed.count(static_cast<uint32_t>(lCpu)))
            continue;
        uThreads++;
        setCores.insert({lSocket, lCore});
        setSockets.insert(lSocket);
    }
    if (pclose(pPipe) != 0 || uThreads == 0)
        GTEST_SKIP() << "lscpu gives no processor list here";

    clProcessorSet Set;
    EXPECT_EQ(Set.GetProcessorCount(), uThreads);
    EXPECT_EQ(Set.GetCoreCount(), setCores.size());
    EXPECT_EQ(Set.GetPackageCount(), setSockets.size());
    EXPECT_EQ(Set.GetCoreCount(), Set.GetPerformanceCoreCount() + Set.GetEfficiencyCoreCount());
    if (vecAllowed.back() < 64)
    {
        ProcessorBits Allowed;
        for (uint32_t uCpu : vecAllowed)
            Allowed.set(uCpu);
        EXPECT_EQ(clProcessorSet::ListMask(Set.vecCores), Allowed);
        EXPECT_EQ(Set.mapGroups.at(0).Mask, Allowed);
    }
}

TEST(clProcessorSet, SetAffinityPinsTheCallingThread)
{
    std::vector<uint32_t> vecAllowed = CurrentAffinity();
    ASSERT_FALSE(vecAllowed.empty());
    uint32_t uHostProcessors = clProcessorSet().GetProcessorCount();
    std::thread Worker([&] {
        for (uint32_t uCpu : {vecAllowed.front(), vecAllowed.back()})
        {
            ProcessorMask Mask;
            Mask.iGroup = static_cast<int32_t>(uCpu / 64);
            Mask.Mask.set(uCpu % 64);
            clProcessorSet::SetAffinity(Mask);
            EXPECT_EQ(CurrentAffinity(), std::vector<uint32_t>{uCpu});
        }
        if (vecAllowed.size() >= 2 && vecAllowed[1] < 64)
        {
            ProcessorMask Mask;
            Mask.Mask = Bits({vecAllowed[0], vecAllowed[1]});
            // Bits 64 and above are not applied.
            Mask.Mask.set(200);
            clProcessorSet::SetAffinity(Mask);
            EXPECT_EQ(CurrentAffinity(), (std::vector<uint32_t>{vecAllowed[0], vecAllowed[1]}));
        }
        // An empty set changes nothing.
        std::vector<uint32_t> vecBefore = CurrentAffinity();
        clProcessorSet::SetAffinity(ProcessorMask());
        EXPECT_EQ(CurrentAffinity(), vecBefore);
        // A pinned thread still sees every processor of the process.
        EXPECT_EQ(clProcessorSet().GetProcessorCount(), uHostProcessors);
    });
    Worker.join();
    // The test thread kept its own affinity.
    EXPECT_EQ(CurrentAffinity(), vecAllowed);
}

TEST(clProcessorSet, SetAffinityRefusalThrows)
{
    struct Case
    {
        const char *cpName;
        int32_t iGroup;
        std::vector<uint32_t> vecBits;
    } Cases[] = {
        {"bits above 63 only", 0, {64, 100}},
        {"group without processors", 1000, {0}},
    };
    std::thread Worker([&] {
        std::vector<uint32_t> vecBefore = CurrentAffinity();
        for (const Case &c : Cases)
        {
            SCOPED_TRACE(c.cpName);
            ProcessorMask Mask;
            Mask.iGroup = c.iGroup;
            Mask.Mask = Bits(c.vecBits);
            try
            {
                clProcessorSet::SetAffinity(Mask);
                ADD_FAILURE() << "SetAffinity accepted";
            }
            catch (const clWinException &e)
            {
                EXPECT_EQ(e.GetErrorCode(), EINVAL);
                EXPECT_STREQ(e.what(),
                             "clProcessorSet::SetAffinity(): SetThreadGroupAffinity(): Invalid argument");
            }
            EXPECT_EQ(CurrentAffinity(), vecBefore);
        }
    });
    Worker.join();
}
