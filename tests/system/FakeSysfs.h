// A sysfs tree of processors in a temporary folder, for the topology tests.
#pragma once

#include "system/clProcessorSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;


// The numbers are joined in the given order and never folded into ranges: {0, 2, 4} becomes
// "0,2,4". An empty vector gives an empty text.
inline std::string CpuList(const std::vector<uint32_t> &vecCpus)
{
    std::string strList;
    for (uint32_t uCpu : vecCpus)
    {
        if (!strList.empty())
            strList += ',';
        strList += std::to_string(uCpu);
    }
    return strList;
}

// Both ends are included: Range(12, 15) gives 12, 13, 14, 15, and a uFirst above uLast gives an
// empty vector. uLast must lie below the largest uint32_t, because the loop ends only when uCpu
// exceeds it.
inline std::vector<uint32_t> Range(uint32_t uFirst, uint32_t uLast)
{
    std::vector<uint32_t> vecCpus;
    for (uint32_t uCpu = uFirst; uCpu <= uLast; uCpu++)
        vecCpus.push_back(uCpu);
    return vecCpus;
}

// Takes positions rather than a mask, so it combines with Range: Bits(Range(0, 3)) sets positions
// 0 to 3.
inline ProcessorBits Bits(const std::vector<uint32_t> &vecPositions)
{
    ProcessorBits Result;
    for (uint32_t uPos : vecPositions)
        Result.set(uPos);
    return Result;
}

// A sysfs tree in a temporary folder, removed with the object.
class FakeSysfs
{
public:
    FakeSysfs()
    {
        // mkdtemp replaces the six X in place, so strTemplate holds the name of the created folder
        // only after the call; Root is taken from it then.
        std::string strTemplate = (fs::path(testing::TempDir()) / "sysfsXXXXXX").string();
        char *cpRoot = mkdtemp(strTemplate.data());
        EXPECT_NE(cpRoot, nullptr);
        Root = strTemplate;
    }
    ~FakeSysfs() { fs::remove_all(Root); }

    // strRel must not begin with a slash, since joining an absolute path would replace Root. The
    // parent folders are made first because ofstream does not create them. An existing file is
    // overwritten.
    void Write(const std::string &strRel, const std::string &strText)
    {
        fs::path File = Root / strRel;
        fs::create_directories(File.parent_path());
        std::ofstream(File) << strText << "\n";
    }

    // vecSiblings lists all processors of the core; the builders below include uCpu itself.
    void Cpu(uint32_t uCpu, const std::vector<uint32_t> &vecSiblings, int iPackage)
    {
        std::string strTopo = CpuDir(uCpu) + "/topology/";
        Write(strTopo + "thread_siblings_list", CpuList(vecSiblings));
        Write(strTopo + "physical_package_id", std::to_string(iPackage));
    }

    // iIndex only names the folder, while the level comes from iLevel. The two need not match:
    // BuildHybrid puts a level 2 cache at index 0.
    void Cache(uint32_t uCpu, int iIndex, int iLevel, const char *cpType, const char *cpSize,
               const std::vector<uint32_t> &vecShared)
    {
        std::string strDir = CpuDir(uCpu) + "/cache/index" + std::to_string(iIndex) + "/";
        Write(strDir + "level", std::to_string(iLevel));
        Write(strDir + "type", cpType);
        Write(strDir + "size", cpSize);
        Write(strDir + "shared_cpu_list", CpuList(vecShared));
    }

    // uCount must be at least 1, because uCount - 1 is unsigned and would wrap at 0. A count of 8
    // writes "0-7".
    void Online(uint32_t uCount) { Write("devices/system/cpu/online", std::string("0-") + std::to_string(uCount - 1)); }

    void Node(uint32_t uNode, const std::vector<uint32_t> &vecCpus)
    {
        Write(std::string("devices/system/node/node") + std::to_string(uNode) + "/cpulist", CpuList(vecCpus));
    }

    std::string Path() const { return Root.string(); }

private:
    static std::string CpuDir(uint32_t uCpu) { return std::string("devices/system/cpu/cpu") + std::to_string(uCpu); }

    fs::path Root;
};

// A symmetric machine: each package has its cores, its node and an L3; each
// core has its L1 data, L1 instruction and L2 caches. With bSiblingsApart the
// kernel numbers all first threads before all second threads (as on most
// servers); otherwise the threads of a core are adjacent.
inline void BuildSymmetric(FakeSysfs &Tree, uint32_t uPackages, uint32_t uCoresPerPackage,
                    uint32_t uThreadsPerCore, bool bSiblingsApart, bool bCaches = true)
{
    const uint32_t uCores = uPackages * uCoresPerPackage;
    // With 4 cores of 2 threads, thread 1 of core 1 is processor 1 * 4 + 1 = 5 when siblings are
    // apart, and 1 * 2 + 1 = 3 when they are adjacent.
    auto CpuOf = [&](uint32_t uCore, uint32_t uThread) {
        return bSiblingsApart ? uThread * uCores + uCore : uCore * uThreadsPerCore + uThread;
    };
    Tree.Online(uCores * uThreadsPerCore);
    for (uint32_t uPackage = 0; uPackage < uPackages; uPackage++)
    {
        // The set puts the numbers in ascending order. With siblings apart and 2 packages of 2
        // cores with 2 threads, package 0 is inserted as 0, 4, 1, 5 and listed as 0, 1, 4, 5.
        std::set<uint32_t> setPackage;
        for (uint32_t uCore = uPackage * uCoresPerPackage; uCore < (uPackage + 1) * uCoresPerPackage; uCore++)
            for (uint32_t uThread = 0; uThread < uThreadsPerCore; uThread++)
                setPackage.insert(CpuOf(uCore, uThread));
        std::vector<uint32_t> vecPackage(setPackage.begin(), setPackage.end());
        Tree.Node(uPackage, vecPackage);
        for (uint32_t uCore = uPackage * uCoresPerPackage; uCore < (uPackage + 1) * uCoresPerPackage; uCore++)
        {
            std::set<uint32_t> setCore;
            for (uint32_t uThread = 0; uThread < uThreadsPerCore; uThread++)
                setCore.insert(CpuOf(uCore, uThread));
            std::vector<uint32_t> vecCore(setCore.begin(), setCore.end());
            for (uint32_t uCpu : vecCore)
            {
                Tree.Cpu(uCpu, vecCore, static_cast<int>(uPackage));
                // Without caches the tree still has its topology, node and online files.
                if (!bCaches)
                    continue;
                Tree.Cache(uCpu, 0, 1, "Data", "48K", vecCore);
                Tree.Cache(uCpu, 1, 1, "Instruction", "32K", vecCore);
                Tree.Cache(uCpu, 2, 2, "Unified", "1280K", vecCore);
                // Only this cache is shared by the whole package; the three above belong to one
                // core.
                Tree.Cache(uCpu, 3, 3, "Unified", "30M", vecPackage);
            }
        }
    }
}

// Performance cores with two threads (6: processors 0-11) and efficiency
// cores after them (8: 12-19) whose L2 is shared by groups of four.
inline void BuildHybrid(FakeSysfs &Tree, uint32_t uPerformanceCores = 6, uint32_t uEfficiencyCores = 8)
{
    // The defaults give 2 * 6 = 12 as the first efficiency processor and 12 + 8 = 20 as the end,
    // which is one past the last processor.
    const uint32_t uFirstEfficiency = 2 * uPerformanceCores, uEnd = uFirstEfficiency + uEfficiencyCores;
    Tree.Online(uEnd);
    for (uint32_t uCpu = 0; uCpu < uFirstEfficiency; uCpu++)
    {
        // Clearing and setting the lowest bit gives both threads of a core, whichever one uCpu is:
        // 4 and 5 both give {4, 5}.
        std::vector<uint32_t> vecCore = {uCpu & ~1u, uCpu | 1u};
        Tree.Cpu(uCpu, vecCore, 0);
        Tree.Cache(uCpu, 0, 2, "Unified", "1280K", vecCore);
    }
    for (uint32_t uCpu = uFirstEfficiency; uCpu < uEnd; uCpu++)
    {
        Tree.Cpu(uCpu, {uCpu}, 0);
        // The integer division rounds down to the start of a group of four: processor 17 gives 12
        // + 5 / 4 * 4 = 16. The min below cuts a last group that is not full, so 6 efficiency
        // cores end with the group 16-17.
        uint32_t uCluster = uFirstEfficiency + (uCpu - uFirstEfficiency) / 4 * 4;
        Tree.Cache(uCpu, 0, 2, "Unified", "2048K", Range(uCluster, std::min(uCluster + 3, uEnd - 1)));
    }
    // The defaults write "0-11" here and "12-19" below. Both core counts must be at least 1 for
    // the two ranges to be valid.
    Tree.Write("devices/cpu_core/cpus", "0-" + std::to_string(uFirstEfficiency - 1));
    Tree.Write("devices/cpu_atom/cpus", std::to_string(uFirstEfficiency) + "-" + std::to_string(uEnd - 1));
    Tree.Node(0, Range(0, uEnd - 1));
}
