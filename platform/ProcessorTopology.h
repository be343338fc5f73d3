// Processor topology and thread affinity of the host, read from sysfs.
//
// Logical processors are numbered as the kernel numbers them and split into
// processor groups of 64: processor n is index n % 64 of group n / 64. The
// topology is reported as relationship records (cores, NUMA nodes, caches,
// packages and the groups themselves), each naming its processors as one
// 64-bit mask per group it touches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

// The processors of one group: bit i is processor group * 64 + i.
struct GroupAffinity
{
    uint16_t usGroup = 0;
    uint64_t ui64Mask = 0;
};

enum class ProcessorRelation
{
    Core,
    NumaNode,
    Cache,
    Package,
    Group
};

struct ProcessorRecord
{
    ProcessorRelation eRelation = ProcessorRelation::Core;
    // Core: more than one of its hardware threads is listed. Packages: false.
    bool bSMT = false;
    // Core: 1 for a performance core of a hybrid processor, else 0.
    // Packages: 0.
    uint8_t ucEfficiencyClass = 0;
    // Cache: level (1, 2, 3) and size in bytes.
    uint8_t ucCacheLevel = 0;
    uint32_t uCacheSize = 0;
    // NUMA node: the node number.
    uint32_t uNode = 0;
    // Core, package: one entry per group touched, ascending. Cache, NUMA
    // node: one entry, the lowest group touched (a node without listed
    // processors has group 0 and an empty mask). Group: one entry per group
    // holding listed processors, ascending.
    std::vector<GroupAffinity> vecAffinity;
};

// Parses a kernel CPU list ("0-3,8,10-11", blanks and a trailing line break
// allowed, empty for none) into ascending, distinct processor numbers.
// Returns false on malformed text.
bool ParseCpuList(const std::string &strText, std::vector<uint32_t> &vecCpus);

// Reads the topology of the online processors that are also in pvecAllowed
// (ascending numbers; null for all online processors) from the sysfs tree
// mounted at strSysRoot (normally "/sys"). Records come in the order: cores,
// NUMA nodes, caches, packages, groups; no processor to list gives no records.
// Returns false, with the file concerned and an errno value, when a required
// file cannot be read or parsed.
bool ReadProcessorInformation(const std::string &strSysRoot,
                              const std::vector<uint32_t> *pvecAllowed,
                              std::vector<ProcessorRecord> &vecRecords,
                              std::string &strFailedPath, int &iErrno);

// The processors this process may run on: the affinity its main thread had
// when the program started, ascending. Empty when it could not be read.
const std::vector<uint32_t> &ProcessAffinity();

// Restricts the calling thread to the processors of ui64Mask in group
// usGroup. Returns false with the errno value when the kernel refuses (for
// instance when no processor of the mask is usable).
bool SetThreadAffinity(uint16_t usGroup, uint64_t ui64Mask, int &iErrno);

}  // namespace platform
