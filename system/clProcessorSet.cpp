/*
 * Turns the platform's topology records into lists of cores, packages, caches, nodes and groups,
 * each entry a ProcessorMask whose bits name its processors. The constructors call Read, which
 * falls back to one core per hardware thread when there are no records or a standard exception
 * occurs. The counts and the mask functions then work on the lists without asking the system
 * again. SetAffinity takes one such mask back to the platform.
 */
#include "system/clProcessorSet.h"

#include "core/clException.h"
#include "platform/DebugOutput.h"
#include "platform/ProcessorTopology.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{

constexpr size_t sizeBits = 256;

void CheckPosition(size_t sizePos)
{
    if (sizePos >= sizeBits)
        throw std::out_of_range("invalid bitset position");
}

// The processors of a core or package: group-affinity entry j at bits 64 * j.
ProcessorMask GroupedRecord(const platform::ProcessorRecord &Record, uint8_t ucHighestClass)
{
    ProcessorMask Mask;
    Mask.ucSMT = Record.bSMT ? 1 : 0;
    // Relative to the best class found: with classes 0 and 1 the cores of class 0 are efficiency
    // cores, while with a single class there are none.
    Mask.bEfficiency = Record.ucEfficiencyClass != ucHighestClass;
    if (!Record.vecAffinity.empty())
        Mask.iGroup = Record.vecAffinity.front().usGroup;
    // Positions follow the entry's index, not its group number: bit 3 of entry 1 becomes 1 * 64 +
    // 3 = 67, but a core with one entry in group 1 uses bits 0 to 63 and has iGroup 1. A set bit
    // in a fifth entry would be position 256 or more, and set throws.
    for (size_t sizeEntry = 0; sizeEntry < Record.vecAffinity.size(); sizeEntry++)
        for (size_t sizeBit = 0; sizeBit < 64; sizeBit++)
            if (Record.vecAffinity[sizeEntry].ui64Mask & (uint64_t(1) << sizeBit))
                Mask.Mask.set(sizeEntry * 64 + sizeBit);
    return Mask;
}

ProcessorBits Bits64(uint64_t ui64Mask)
{
    ProcessorBits Bits;
    // The 1 must be 64 bits wide before the shift; shifting a 32-bit int by 32 or more is
    // undefined.
    for (size_t sizeBit = 0; sizeBit < 64; sizeBit++)
        if (ui64Mask & (uint64_t(1) << sizeBit))
            Bits.set(sizeBit);
    return Bits;
}

// Position of the lowest set bit, or sizeBits for an empty set.
size_t LowestBit(const ProcessorBits &Bits)
{
    for (size_t sizePos = 0; sizePos < sizeBits; sizePos++)
        if (Bits[sizePos])
            return sizePos;
    // Not a valid position: callers must compare with sizeBits before they pass the result to set
    // or reset, which would throw.
    return sizeBits;
}

}  // namespace

ProcessorBits &ProcessorBits::set(size_t sizePos, bool bValue)
{
    CheckPosition(sizePos);
    Base::set(sizePos, bValue);
    return *this;
}

ProcessorBits &ProcessorBits::reset(size_t sizePos)
{
    CheckPosition(sizePos);
    Base::reset(sizePos);
    return *this;
}

ProcessorBits &ProcessorBits::flip(size_t sizePos)
{
    CheckPosition(sizePos);
    Base::flip(sizePos);
    return *this;
}

bool ProcessorBits::test(size_t sizePos) const
{
    CheckPosition(sizePos);
    return Base::test(sizePos);
}

clProcessorSet::clProcessorSet()
{
    const std::vector<uint32_t> &vecAllowed = platform::ProcessAffinity();
    Read("/sys", vecAllowed.empty() ? nullptr : &vecAllowed);
}

clProcessorSet::clProcessorSet(const char *cpSysRoot, const std::vector<uint32_t> *pvecAllowed)
{
    Read(cpSysRoot, pvecAllowed);
}

void clProcessorSet::Read(const char *cpSysRoot, const std::vector<uint32_t> *pvecAllowed)
{
    try
    {
        std::vector<platform::ProcessorRecord> vecRecords;
        std::string strFailedPath;
        int iErrno = 0;
        if (!platform::ReadProcessorInformation(cpSysRoot ? cpSysRoot : "/sys", pvecAllowed,
                                                vecRecords, strFailedPath, iErrno))
            throw clWinException("GetLogicalProcessorInformationEx(): " + strFailedPath, iErrno);
        if (vecRecords.empty())
        {
            InitFallback();
            return;
        }

        // A pass of its own, because no core can be classed before the highest class among all
        // cores is known.
        uint8_t ucHighestClass = 0;
        for (const platform::ProcessorRecord &Record : vecRecords)
            if (Record.eRelation == platform::ProcessorRelation::Core)
                ucHighestClass = std::max(ucHighestClass, Record.ucEfficiencyClass);

        for (const platform::ProcessorRecord &Record : vecRecords)
        {
            switch (Record.eRelation)
            {
                case platform::ProcessorRelation::Core:
                {
                    ProcessorMask Core = GroupedRecord(Record, ucHighestClass);
                    vecCores.push_back(Core);
                    if (Core.bEfficiency)
                        vecEfficiencyCores.push_back(Core);
                    else
                        vecPerformanceCores.push_back(Core);
                    // The first core of a group creates its entry; further cores add their bits to
                    // it.
                    ProcessorMask &Group = mapGroups[Core.iGroup];
                    Group.iGroup = Core.iGroup;
                    Group.bEfficiency = Core.bEfficiency;
                    Group.Mask |= Core.Mask;
                    break;
                }
                case platform::ProcessorRelation::Package:
                    vecPackages.push_back(GroupedRecord(Record, ucHighestClass));
                    break;
                case platform::ProcessorRelation::Cache:
                {
                    ProcessorMask Cache;
                    // Caches reuse the general fields: ucSMT holds the cache level and uValue the
                    // size. The mask comes from the first affinity entry alone, so its bits count
                    // within group iGroup.
                    Cache.ucSMT = Record.ucCacheLevel;
                    Cache.iGroup = Record.vecAffinity.empty() ? 0 : Record.vecAffinity[0].usGroup;
                    Cache.uValue = Record.uCacheSize;
                    if (!Record.vecAffinity.empty())
                        Cache.Mask = Bits64(Record.vecAffinity[0].ui64Mask);
                    vecCaches.push_back(Cache);
                    break;
                }
                case platform::ProcessorRelation::NumaNode:
                {
                    // The index in vecNodes is the node number. With nodes 0 and 2 the list grows
                    // to 3, entry 1 stays a default record, and GetNodeCount returns 3. The cast
                    // makes the addition run in size_t.
                    if (vecNodes.size() < size_t(Record.uNode) + 1)
                        vecNodes.resize(size_t(Record.uNode) + 1);
                    ProcessorMask &Node = vecNodes[Record.uNode];
                    // Starting from a fresh record, a second record for the same node replaces the
                    // first instead of merging with it.
                    Node = ProcessorMask();
                    Node.iGroup = Record.vecAffinity.empty() ? 0 : Record.vecAffinity[0].usGroup;
                    Node.uValue = Record.uNode;
                    if (!Record.vecAffinity.empty())
                        Node.Mask = Bits64(Record.vecAffinity[0].ui64Mask);
                    break;
                }
                case platform::ProcessorRelation::Group:
                    for (const platform::GroupAffinity &Active : Record.vecAffinity)
                    {
                        ProcessorMask &Group = mapGroups[Active.usGroup];
                        Group.iGroup = Active.usGroup;
                        // Assigned, not added: the active mask replaces the bits gathered so far
                        // from the group's cores.
                        Group.Mask = Bits64(Active.ui64Mask);
                    }
                    break;
            }
        }
    }
    catch (const std::exception &e)
    {
        platform::DebugOutput((std::string("clProcessorSet::clProcessorSet(): ") + e.what()).c_str());
        InitFallback();
    }
}

void clProcessorSet::InitFallback()
{
    // hardware_concurrency may return 0 when the number is unknown. The core lists are then empty,
    // while the package and node lists still get one record each, with no bits set.
    FillFallback(std::thread::hardware_concurrency());
}

void clProcessorSet::FillFallback(uint32_t uThreads)
{
    // Records gathered before a failure are dropped: the lists describe the
    // fallback alone.
    vecCores.clear();
    vecPerformanceCores.clear();
    vecEfficiencyCores.clear();
    mapGroups.clear();
    vecCaches.clear();
    vecPackages.clear();
    vecNodes.clear();

    ProcessorMask Package;
    // Without this limit a 257th thread would make set throw, and here, outside Read's try block,
    // the exception would leave the constructor.
    uThreads = std::min<uint32_t>(uThreads, sizeBits);
    for (uint32_t uThread = 0; uThread < uThreads; uThread++)
    {
        ProcessorMask Core;
        Core.Mask.set(uThread);
        vecCores.push_back(Core);
        vecPerformanceCores.push_back(Core);
        Package.Mask.set(uThread);
    }
    // One package and one node cover all threads: 4 threads give four cores of one bit each and a
    // package mask of binary 1111. Groups and caches stay empty, so GetGroupCount returns 0.
    vecPackages.push_back(Package);
    vecNodes.push_back(Package);
}

uint32_t clProcessorSet::GetCoreCount() const
{
    return static_cast<uint32_t>(vecCores.size());
}

uint32_t clProcessorSet::GetProcessorCount() const
{
    uint32_t uCount = 0;
    // Counts bits, not records: 8 cores with two threads each give 16, where GetCoreCount gives 8.
    for (const ProcessorMask &Core : vecCores)
        uCount += static_cast<uint32_t>(Core.Mask.count());
    return uCount;
}

uint32_t clProcessorSet::GetPerformanceCoreCount() const
{
    return static_cast<uint32_t>(vecPerformanceCores.size());
}

uint32_t clProcessorSet::GetEfficiencyCoreCount() const
{
    return static_cast<uint32_t>(vecEfficiencyCores.size());
}

uint32_t clProcessorSet::GetGroupCount() const
{
    return static_cast<uint32_t>(mapGroups.size());
}

uint32_t clProcessorSet::GetPackageCount() const
{
    return static_cast<uint32_t>(vecPackages.size());
}

uint32_t clProcessorSet::GetNodeCount() const
{
    return static_cast<uint32_t>(vecNodes.size());
}

ProcessorBits clProcessorSet::PrimaryThreadMask(const std::vector<ProcessorMask> &vecList)
{
    ProcessorBits Bits;
    // Takes the lowest processor of each record: core masks 0011 and 1100 give 0101. A record with
    // an empty mask adds nothing.
    for (const ProcessorMask &Record : vecList)
    {
        size_t sizeLowest = LowestBit(Record.Mask);
        if (sizeLowest < sizeBits)
            Bits.set(sizeLowest);
    }
    return Bits;
}

ProcessorBits clProcessorSet::SecondaryThreadMask(const std::vector<ProcessorMask> &vecList)
{
    ProcessorBits Bits;
    for (const ProcessorMask &Record : vecList)
        Bits |= Record.Mask;
    // A second loop, because with overlapping masks a later record could set again a bit already
    // cleared. Masks 0011 and 1100 join to 1111 and leave 1010, so the result is ListMask without
    // the bits of PrimaryThreadMask.
    for (const ProcessorMask &Record : vecList)
    {
        size_t sizeLowest = LowestBit(Record.Mask);
        if (sizeLowest < sizeBits)
            Bits.reset(sizeLowest);
    }
    return Bits;
}

ProcessorBits clProcessorSet::ListMask(const std::vector<ProcessorMask> &vecList)
{
    ProcessorBits Bits;
    for (const ProcessorMask &Record : vecList)
        Bits |= Record.Mask;
    return Bits;
}

ProcessorBits clProcessorSet::MaskFromString(const char *cpText)
{
    ProcessorBits Bits;
    if (cpText == nullptr)
        return Bits;
    for (const char *cpChar = cpText; *cpChar != '\0'; cpChar++)
    {
        // Each character moves the earlier ones up, so the last one ends at bit 0: "110" sets bits
        // 2 and 1. A character other than '1' counts as 0, a blank too, so "1 1" sets bits 2 and
        // 0.
        Bits <<= 1;
        if (*cpChar == '1')
            Bits.set(0);
    }
    return Bits;
}

void clProcessorSet::SetAffinity(const ProcessorMask &Mask)
{
    // An empty mask leaves the affinity as it is; the system is not called.
    if (Mask.Mask.none())
        return;
    uint64_t ui64Mask = 0;
    // Bits 0 to 63 are passed on, together with iGroup as their group. This fits records built
    // from one affinity entry; higher bits are not used.
    for (size_t sizeBit = 0; sizeBit < 64; sizeBit++)
        if (Mask.Mask[sizeBit])
            ui64Mask |= uint64_t(1) << sizeBit;
    int iErrno = 0;
    if (!platform::SetThreadAffinity(static_cast<uint16_t>(Mask.iGroup), ui64Mask, iErrno))
        throw clWinException("clProcessorSet::SetAffinity(): SetThreadGroupAffinity()", iErrno);
}
