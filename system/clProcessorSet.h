// Processor topology and thread affinity.
//
// clProcessorSet reads the machine's processor topology once, when it is
// constructed, and keeps it as lists of ProcessorMask records: the cores (split
// into performance and efficiency cores), the processor groups, the caches,
// the packages and the NUMA nodes. Only the processors this process may run
// on are listed.
//
// Processors are numbered within processor groups of 64: processor n of the
// machine is bit n % 64 of group n / 64. A record's set holds, for the j-th
// group it touches (ascending), its processors at bits 64 * j + i.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// A set of 256 processors, bit 0 first. Single-bit access by position
// refuses positions of 256 and above with std::out_of_range
// "invalid bitset position".
class ProcessorBits : public std::bitset<256>
{
public:
    using Base = std::bitset<256>;

    ProcessorBits() = default;
    ProcessorBits(const Base &Bits) : Base(Bits) {}

    using Base::flip;
    using Base::reset;
    using Base::set;
    ProcessorBits &set(size_t sizePos, bool bValue = true);
    ProcessorBits &reset(size_t sizePos);
    ProcessorBits &flip(size_t sizePos);
    bool test(size_t sizePos) const;
};

// One topology record; a fresh record is all zero.
struct ProcessorMask
{
    // Cores: 1 when the core runs more than one hardware thread; caches: the
    // cache level (1, 2, 3); otherwise 0.
    uint8_t ucSMT = 0;
    // Cores and packages: the efficiency class differs from the highest one
    // among all cores. Groups: the flag of the group's last core.
    bool bEfficiency = false;
    // The processor group the set refers to.
    int32_t iGroup = 0;
    // Caches: the size in bytes; NUMA nodes: the node number; otherwise 0.
    uint32_t uValue = 0;
    ProcessorBits Mask;
};

class clProcessorSet
{
public:
    // Reads the topology of the host. Never throws: when the topology cannot
    // be read, a note goes to the debug output and InitFallback fills the lists.
    clProcessorSet();
    // Reads the topology from the sysfs tree at cpSysRoot (null: the host's,
    // "/sys"), listing the online processors in pvecAllowed (ascending kernel
    // processor numbers), or every online processor when it is null.
    clProcessorSet(const char *cpSysRoot, const std::vector<uint32_t> *pvecAllowed);

    // Fills the lists from the hardware thread count of the run-time library:
    // one single-processor core each, all in group 0, one package, one node.
    virtual void InitFallback();
    virtual uint32_t GetCoreCount() const;
    // Logical processors: the bits set over all cores.
    virtual uint32_t GetProcessorCount() const;
    virtual uint32_t GetPerformanceCoreCount() const;
    virtual uint32_t GetEfficiencyCoreCount() const;
    virtual uint32_t GetGroupCount() const;
    virtual uint32_t GetPackageCount() const;
    // Highest node number + 1.
    virtual uint32_t GetNodeCount() const;

    // The lowest processor of each record.
    static ProcessorBits PrimaryThreadMask(const std::vector<ProcessorMask> &vecList);
    // The union of the records' sets without the lowest processor of each.
    static ProcessorBits SecondaryThreadMask(const std::vector<ProcessorMask> &vecList);
    // The union of the records' sets.
    static ProcessorBits ListMask(const std::vector<ProcessorMask> &vecList);
    // A set from '0'/'1' text, last character bit 0; any character but '1'
    // is a 0 bit; only the last 256 characters count; null gives the empty set.
    static ProcessorBits MaskFromString(const char *cpText);
    // Pins the calling thread to bits 0 to 63 of Mask within group iGroup; an
    // empty set does nothing. Throws clWinException
    // "clProcessorSet::SetAffinity(): SetThreadGroupAffinity()" when refused.
    static void SetAffinity(const ProcessorMask &Mask);

    std::vector<ProcessorMask> vecCores;
    std::vector<ProcessorMask> vecPerformanceCores;
    std::vector<ProcessorMask> vecEfficiencyCores;
    std::map<int32_t, ProcessorMask> mapGroups;
    std::vector<ProcessorMask> vecCaches;
    std::vector<ProcessorMask> vecPackages;
    // Indexed by node number; numbers without a node hold zero records.
    std::vector<ProcessorMask> vecNodes;

protected:
    // InitFallback for uThreads hardware threads; at most 256 are listed.
    void FillFallback(uint32_t uThreads);

private:
    void Read(const char *cpSysRoot, const std::vector<uint32_t> *pvecAllowed);
};
