/*
 * Builds processor relationship records from a sysfs tree and reads or sets thread affinity
 * through the Linux scheduler calls. ReadProcessorInformation narrows the online processors to the
 * permitted ones, gathers cores, packages and caches in one pass over them, and writes records
 * only after that pass. Its file reads share one SysfsReader, which keeps the first failure for
 * the caller. Processor lists stay ascending and distinct on the way, because the intersection,
 * the binary search and the packing into 64-bit groups depend on that order. The starting affinity
 * is captured once, during static initialisation.
 */
#include "platform/ProcessorTopology.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <sched.h>
#include <tuple>
#include <unistd.h>

namespace platform
{

namespace
{

// Kernel CPU numbers beyond this are taken as a malformed list.
constexpr uint32_t uCpuLimit = 1u << 16;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string Trim(const std::string &strText)
{
    size_t sizeBegin = 0;
    size_t sizeEnd = strText.size();
    while (sizeBegin < sizeEnd && IsBlank(strText[sizeBegin]))
        sizeBegin++;
    while (sizeEnd > sizeBegin && IsBlank(strText[sizeEnd - 1]))
        sizeEnd--;
    return strText.substr(sizeBegin, sizeEnd - sizeBegin);
}

// Digits only, over the whole text. The first character is checked because strtoull would skip
// leading blanks and accept a sign, turning "-1" into a huge value.
bool ParseUnsigned(const std::string &strText, unsigned long long &ullValue)
{
    if (strText.empty() || strText[0] < '0' || strText[0] > '9')
        return false;
    char *cpEnd = nullptr;
    // strtoull reports overflow only through errno and leaves errno alone on success, so an old
    // value has to be cleared first.
    errno = 0;
    ullValue = strtoull(strText.c_str(), &cpEnd, 10);
    // Stopping short of the terminator means trailing characters, so "12x" is refused.
    return errno == 0 && *cpEnd == '\0';
}

// Unlike ParseUnsigned this lets a leading minus through, so an id of -1 parses.
bool ParseSigned(const std::string &strText, long long &llValue)
{
    if (strText.empty())
        return false;
    char *cpEnd = nullptr;
    errno = 0;
    llValue = strtoll(strText.c_str(), &cpEnd, 10);
    return errno == 0 && cpEnd != strText.c_str() && *cpEnd == '\0';
}

// "48K", "2048K", "32M" or a plain byte count; saturates at 32 bits.
bool ParseCacheSize(const std::string &strText, uint32_t &uSize)
{
    // Works on a copy because the unit letter is cut off before the digits are parsed: "48K"
    // becomes "48" with scale 1024, giving 49152.
    std::string strDigits = strText;
    unsigned long long ullScale = 1;
    if (!strDigits.empty())
    {
        switch (strDigits.back())
        {
            case 'K': ullScale = 1ull << 10; break;
            case 'M': ullScale = 1ull << 20; break;
            case 'G': ullScale = 1ull << 30; break;
            default: break;
        }
        if (ullScale != 1)
            strDigits.pop_back();
    }
    unsigned long long ullValue = 0;
    if (!ParseUnsigned(strDigits, ullValue))
        return false;
    // Dividing the limit avoids overflow in the product. With scale 2^30 the quotient is 3, so
    // "3G" gives 3221225472 while "4G" saturates to UINT32_MAX.
    if (ullValue > UINT32_MAX / ullScale)
        uSize = UINT32_MAX;
    else
        uSize = static_cast<uint32_t>(ullValue * ullScale);
    return true;
}

// Reads to end of file in blocks instead of asking for a size first, as sysfs does not report the
// real length of an attribute. iErrno is written only on failure, and strText may then hold a
// partial read.
bool ReadText(const std::string &strPath, std::string &strText, int &iErrno)
{
    int iFd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (iFd < 0)
    {
        iErrno = errno;
        return false;
    }
    strText.clear();
    char cpBuf[4096];
    for (;;)
    {
        ssize_t sRead = read(iFd, cpBuf, sizeof(cpBuf));
        if (sRead < 0)
        {
            if (errno == EINTR)
                continue;
            // Saved before close, which may overwrite errno.
            iErrno = errno;
            close(iFd);
            return false;
        }
        if (sRead == 0)
            break;
        strText.append(cpBuf, static_cast<size_t>(sRead));
    }
    close(iFd);
    return true;
}

// Reads files below one sysfs root and keeps the first failure.
class SysfsReader
{
public:
    explicit SysfsReader(const std::string &strSysRoot) : strRoot(strSysRoot) {}

    // A probe for optional entries: it records no failure, so a missing file does not end up in
    // strFailedPath. An entry that access cannot reach for another reason also counts as absent.
    bool Exists(const std::string &strRel) const
    {
        return access((strRoot + strRel).c_str(), F_OK) == 0;
    }

    bool Text(const std::string &strRel, std::string &strText)
    {
        int iErr = 0;
        if (!ReadText(strRoot + strRel, strText, iErr))
            return Fail(strRel, iErr);
        // Sysfs attributes end in a line break, which the strict number parsers would reject.
        strText = Trim(strText);
        return true;
    }

    bool CpuList(const std::string &strRel, std::vector<uint32_t> &vecCpus)
    {
        std::string strText;
        if (!Text(strRel, strText))
            return false;
        // The file was readable but its text was not a valid list. No system call failed, so
        // EINVAL is supplied as the error; Signed and CacheSize do the same.
        if (!ParseCpuList(strText, vecCpus))
            return Fail(strRel, EINVAL);
        return true;
    }

    bool Signed(const std::string &strRel, long long &llValue)
    {
        std::string strText;
        if (!Text(strRel, strText))
            return false;
        if (!ParseSigned(strText, llValue))
            return Fail(strRel, EINVAL);
        return true;
    }

    bool CacheSize(const std::string &strRel, uint32_t &uSize)
    {
        std::string strText;
        if (!Text(strRel, strText))
            return false;
        if (!ParseCacheSize(strText, uSize))
            return Fail(strRel, EINVAL);
        return true;
    }

    // Numbers of the "node<N>" entries of a folder, ascending; a missing
    // folder has none.
    bool NodeNumbers(const std::string &strRel, std::vector<uint32_t> &vecNodes)
    {
        vecNodes.clear();
        DIR *pDir = opendir((strRoot + strRel).c_str());
        if (pDir == nullptr)
        {
            if (errno == ENOENT)
                return true;
            return Fail(strRel, errno);
        }
        while (const dirent *pEntry = readdir(pDir))
        {
            std::string strName = pEntry->d_name;
            unsigned long long ullNode = 0;
            // The prefix test comes first because substr(4) throws on names shorter than four
            // characters, such as "." and "..". A bare "node" leaves an empty number and is
            // skipped, as are other entries without a pure number.
            if (strName.compare(0, 4, "node") == 0 &&
                ParseUnsigned(strName.substr(4), ullNode) && ullNode < uCpuLimit)
                vecNodes.push_back(static_cast<uint32_t>(ullNode));
        }
        closedir(pDir);
        // readdir returns entries in no particular order.
        std::sort(vecNodes.begin(), vecNodes.end());
        return true;
    }

    // Returns false so that callers can record and return in one statement. Later failures do not
    // replace the first path and its errno value.
    bool Fail(const std::string &strRel, int iErr)
    {
        if (strFailedPath.empty())
        {
            strFailedPath = strRoot + strRel;
            iErrno = iErr;
        }
        return false;
    }

    std::string strFailedPath;
    int iErrno = 0;

private:
    std::string strRoot;
};

// Packs processor numbers into one mask per group. The input must be ascending, since only the
// last group is compared: 1, 3, 64, 70 gives group 0 with mask 0xA and group 1 with mask 0x41.
// Unordered input would produce the same group twice.
std::vector<GroupAffinity> ToGroups(const std::vector<uint32_t> &vecCpus)
{
    std::vector<GroupAffinity> vecGroups;
    for (uint32_t uCpu : vecCpus)
    {
        // Numbers that passed ParseCpuList are below 65536, so the group is at most 1023 and fits
        // 16 bits.
        auto usGroup = static_cast<uint16_t>(uCpu / 64);
        if (vecGroups.empty() || vecGroups.back().usGroup != usGroup)
            vecGroups.push_back(GroupAffinity{usGroup, 0});
        vecGroups.back().ui64Mask |= uint64_t(1) << (uCpu % 64);
    }
    return vecGroups;
}

// The lowest group touched, or group 0 with no processors.
std::vector<GroupAffinity> FirstGroup(const std::vector<uint32_t> &vecCpus)
{
    std::vector<GroupAffinity> vecGroups = ToGroups(vecCpus);
    if (vecGroups.empty())
        vecGroups.push_back(GroupAffinity{});
    // Drops the higher groups: processors 60-70 are reported as 60-63 of group 0 only.
    vecGroups.resize(1);
    return vecGroups;
}

// Both lists must be ascending, as std::set_intersection requires; the result is ascending too.
std::vector<uint32_t> Intersect(const std::vector<uint32_t> &vecA,
                                const std::vector<uint32_t> &vecB)
{
    std::vector<uint32_t> vecBoth;
    std::set_intersection(vecA.begin(), vecA.end(), vecB.begin(), vecB.end(),
                          std::back_inserter(vecBoth));
    return vecBoth;
}

// Lists the calling thread's permitted processors in ascending order. On failure vecCpus is empty
// and iErrno holds the cause.
bool ReadThreadAffinity(std::vector<uint32_t> &vecCpus, int &iErrno)
{
    vecCpus.clear();
    // Doubles the set from 1024 up to 65536 processors, at most seven tries. If the largest is
    // still too small, the loop ends with EINVAL left in iErrno.
    for (size_t sizeCpus = 1024; sizeCpus <= uCpuLimit; sizeCpus *= 2)
    {
        cpu_set_t *pSet = CPU_ALLOC(sizeCpus);
        if (pSet == nullptr)
        {
            iErrno = ENOMEM;
            return false;
        }
        size_t sizeSet = CPU_ALLOC_SIZE(sizeCpus);
        CPU_ZERO_S(sizeSet, pSet);
        if (sched_getaffinity(0, sizeSet, pSet) == 0)
        {
            for (size_t sizeCpu = 0; sizeCpu < sizeCpus; sizeCpu++)
                if (CPU_ISSET_S(sizeCpu, sizeSet, pSet))
                    vecCpus.push_back(static_cast<uint32_t>(sizeCpu));
            CPU_FREE(pSet);
            return true;
        }
        // Read before CPU_FREE, which could change errno.
        iErrno = errno;
        CPU_FREE(pSet);
        // EINVAL: the kernel's set is larger than ours.
        if (iErrno != EINVAL)
            return false;
    }
    return false;
}

}  // namespace

// Expands single numbers and ranges, then sorts and removes duplicates, so "8,0-3,2" gives 0, 1,
// 2, 3, 8. A false return may leave the items before the malformed one in vecCpus.
bool ParseCpuList(const std::string &strText, std::vector<uint32_t> &vecCpus)
{
    vecCpus.clear();
    std::string strList = Trim(strText);
    if (strList.empty())
        return true;
    size_t sizePos = 0;
    for (;;)
    {
        size_t sizeComma = strList.find(',', sizePos);
        // Without a further comma sizeComma is npos; the length is then larger than the rest of
        // the text and substr stops at its end. An empty item, as in "1,,2" or after a trailing
        // comma, fails in ParseUnsigned.
        std::string strItem = Trim(strList.substr(sizePos, sizeComma - sizePos));
        size_t sizeDash = strItem.find('-');
        unsigned long long ullFirst = 0;
        unsigned long long ullLast = 0;
        if (sizeDash == std::string::npos)
        {
            if (!ParseUnsigned(strItem, ullFirst))
                return false;
            ullLast = ullFirst;
        }
        else if (!ParseUnsigned(Trim(strItem.substr(0, sizeDash)), ullFirst) ||
                 !ParseUnsigned(Trim(strItem.substr(sizeDash + 1)), ullLast))
            return false;
        // Checked before the range is expanded, which limits the loop below to 65536 entries per
        // item.
        if (ullFirst > ullLast || ullLast >= uCpuLimit)
            return false;
        for (unsigned long long ullCpu = ullFirst; ullCpu <= ullLast; ullCpu++)
            vecCpus.push_back(static_cast<uint32_t>(ullCpu));
        if (sizeComma == std::string::npos)
            break;
        sizePos = sizeComma + 1;
    }
    std::sort(vecCpus.begin(), vecCpus.end());
    vecCpus.erase(std::unique(vecCpus.begin(), vecCpus.end()), vecCpus.end());
    return true;
}

// Gathers into local tables first, then emits the records relation by relation. A failure during
// gathering leaves vecRecords empty; one while reading the nodes leaves the core records in it, so
// the contents count only when true is returned.
bool ReadProcessorInformation(const std::string &strSysRoot,
                              const std::vector<uint32_t> *pvecAllowed,
                              std::vector<ProcessorRecord> &vecRecords,
                              std::string &strFailedPath, int &iErrno)
{
    vecRecords.clear();
    SysfsReader Reader(strSysRoot);
    // Copies the reader's first failure to the caller's outputs and gives the false to return.
    auto Failed = [&]() {
        strFailedPath = Reader.strFailedPath;
        iErrno = Reader.iErrno;
        return false;
    };
    const std::string strCpuDir = "/devices/system/cpu";

    std::vector<uint32_t> vecOnline;
    if (!Reader.CpuList(strCpuDir + "/online", vecOnline))
        return Failed();
    std::vector<uint32_t> vecCpus =
        pvecAllowed ? Intersect(vecOnline, *pvecAllowed) : vecOnline;
    if (vecCpus.empty())
        return true;

    // Hybrid processors list their performance cores' threads here.
    const std::string strBigCores = "/devices/cpu_core/cpus";
    std::vector<uint32_t> vecBig;
    // The file exists only on hybrid processors. Without it vecBig stays empty and each core gets
    // class 0.
    if (Reader.Exists(strBigCores) && !Reader.CpuList(strBigCores, vecBig))
        return Failed();

    // Holds just the processors being reported, not the full sibling list the kernel gives.
    struct Core
    {
        std::vector<uint32_t> vecCpus;
        uint8_t ucClass;
    };
    struct Cache
    {
        uint8_t ucLevel;
        uint32_t uSize;
        std::vector<uint32_t> vecCpus;
    };
    // Keyed by the full sibling list, so threads of one core meet at the same entry. The maps
    // store indexes, which stay valid while the vectors grow. With siblings "0,4" and only
    // processor 4 permitted, the core holds 4 alone and bSMT is false.
    std::map<std::vector<uint32_t>, size_t> mapCoreIndex;
    std::vector<Core> vecCores;
    std::map<long long, size_t> mapPackageIndex;
    std::vector<std::vector<uint32_t>> vecPackages;
    std::map<std::tuple<long long, std::string, std::vector<uint32_t>>, size_t> mapCacheIndex;
    std::vector<Cache> vecCaches;

    for (uint32_t uCpu : vecCpus)
    {
        const std::string strDir = strCpuDir + "/cpu" + std::to_string(uCpu);

        std::string strSiblings = strDir + "/topology/core_cpus_list";
        // Older kernels offer the sibling list only under the second name.
        if (!Reader.Exists(strSiblings))
            strSiblings = strDir + "/topology/thread_siblings_list";
        std::vector<uint32_t> vecSiblings;
        if (!Reader.CpuList(strSiblings, vecSiblings))
            return Failed();
        auto itCore = mapCoreIndex.find(vecSiblings);
        if (itCore == mapCoreIndex.end())
        {
            // The first processor seen of a core decides the class for the whole core.
            uint8_t ucClass = std::binary_search(vecBig.begin(), vecBig.end(), uCpu) ? 1 : 0;
            mapCoreIndex.emplace(vecSiblings, vecCores.size());
            vecCores.push_back(Core{{uCpu}, ucClass});
        }
        else
            vecCores[itCore->second].vecCpus.push_back(uCpu);

        // An id of -1 is accepted and acts as an ordinary key, so processors reporting it share
        // one package.
        long long llPackage = 0;
        if (!Reader.Signed(strDir + "/topology/physical_package_id", llPackage))
            return Failed();
        auto itPackage = mapPackageIndex.find(llPackage);
        if (itPackage == mapPackageIndex.end())
        {
            mapPackageIndex.emplace(llPackage, vecPackages.size());
            vecPackages.push_back({uCpu});
        }
        else
            vecPackages[itPackage->second].push_back(uCpu);

        // Cache folders are numbered from 0, and the first missing number ends the scan. A
        // processor without cache folders adds no cache.
        for (unsigned uIndex = 0;; uIndex++)
        {
            const std::string strCache = strDir + "/cache/index" + std::to_string(uIndex);
            if (!Reader.Exists(strCache))
                break;
            long long llLevel = 0;
            std::string strType;
            uint32_t uSize = 0;
            std::vector<uint32_t> vecShared;
            if (!Reader.Signed(strCache + "/level", llLevel) ||
                !Reader.Text(strCache + "/type", strType) ||
                !Reader.CacheSize(strCache + "/size", uSize) ||
                !Reader.CpuList(strCache + "/shared_cpu_list", vecShared))
                return Failed();
            // The level is stored in eight bits; without this test 257 would turn into level 1.
            if (llLevel < 0 || llLevel > 255)
            {
                Reader.Fail(strCache + "/level", EINVAL);
                return Failed();
            }
            // The type is part of the key because a core's level 1 data and instruction caches
            // share the same level and processor list. The size is not: the first processor that
            // meets the cache supplies it.
            auto Key = std::make_tuple(llLevel, strType, vecShared);
            auto itCache = mapCacheIndex.find(Key);
            if (itCache == mapCacheIndex.end())
            {
                mapCacheIndex.emplace(Key, vecCaches.size());
                vecCaches.push_back(Cache{static_cast<uint8_t>(llLevel), uSize, {uCpu}});
            }
            else
                vecCaches[itCache->second].vecCpus.push_back(uCpu);
        }
    }

    // Processors were visited in ascending order, so each collected list meets the ordering
    // ToGroups needs.
    for (const Core &core : vecCores)
    {
        ProcessorRecord Record;
        Record.eRelation = ProcessorRelation::Core;
        Record.bSMT = core.vecCpus.size() > 1;
        Record.ucEfficiencyClass = core.ucClass;
        Record.vecAffinity = ToGroups(core.vecCpus);
        vecRecords.push_back(Record);
    }

    const std::string strNodeDir = "/devices/system/node";
    std::vector<uint32_t> vecNodes;
    if (!Reader.NodeNumbers(strNodeDir, vecNodes))
        return Failed();
    if (vecNodes.empty())
    {
        // Without NUMA support every processor sits in node 0.
        ProcessorRecord Record;
        Record.eRelation = ProcessorRelation::NumaNode;
        Record.vecAffinity = FirstGroup(vecCpus);
        vecRecords.push_back(Record);
    }
    // A node with none of the reported processors still gets a record, with group 0 and an empty
    // mask.
    for (uint32_t uNode : vecNodes)
    {
        std::vector<uint32_t> vecNodeCpus;
        if (!Reader.CpuList(strNodeDir + "/node" + std::to_string(uNode) + "/cpulist",
                            vecNodeCpus))
            return Failed();
        ProcessorRecord Record;
        Record.eRelation = ProcessorRelation::NumaNode;
        Record.uNode = uNode;
        Record.vecAffinity = FirstGroup(Intersect(vecNodeCpus, vecCpus));
        vecRecords.push_back(Record);
    }

    for (const Cache &cache : vecCaches)
    {
        ProcessorRecord Record;
        Record.eRelation = ProcessorRelation::Cache;
        Record.ucCacheLevel = cache.ucLevel;
        Record.uCacheSize = cache.uSize;
        Record.vecAffinity = FirstGroup(cache.vecCpus);
        vecRecords.push_back(Record);
    }

    for (const std::vector<uint32_t> &vecPackage : vecPackages)
    {
        ProcessorRecord Record;
        Record.eRelation = ProcessorRelation::Package;
        Record.vecAffinity = ToGroups(vecPackage);
        vecRecords.push_back(Record);
    }

    ProcessorRecord Groups;
    Groups.eRelation = ProcessorRelation::Group;
    Groups.vecAffinity = ToGroups(vecCpus);
    vecRecords.push_back(Groups);
    return true;
}

// The function-local static is initialised exactly once, even with concurrent first calls, and
// later calls return the same list whatever affinity the threads have by then.
const std::vector<uint32_t> &ProcessAffinity()
{
    static const std::vector<uint32_t> vecStart = [] {
        std::vector<uint32_t> vecCpus;
        int iErrno = 0;
        // The result can be ignored because a failed read leaves the list empty, which is how
        // callers learn of it.
        ReadThreadAffinity(vecCpus, iErrno);
        return vecCpus;
    }();
    return vecStart;
}

namespace
{
// Taken while the program starts, before any thread pins itself.
[[maybe_unused]] const bool bAffinityTaken = !ProcessAffinity().empty();
}  // namespace

bool SetThreadAffinity(uint16_t usGroup, uint64_t ui64Mask, int &iErrno)
{
    // Room for each group up to and including usGroup: group 1 needs 128 bits.
    size_t sizeCpus = (size_t(usGroup) + 1) * 64;
    cpu_set_t *pSet = CPU_ALLOC(sizeCpus);
    if (pSet == nullptr)
    {
        iErrno = ENOMEM;
        return false;
    }
    size_t sizeSet = CPU_ALLOC_SIZE(sizeCpus);
    CPU_ZERO_S(sizeSet, pSet);
    // Bit 6 of group 1 becomes processor 70. An empty mask leaves the set empty, which the kernel
    // refuses with EINVAL.
    for (unsigned uBit = 0; uBit < 64; uBit++)
        if (ui64Mask & (uint64_t(1) << uBit))
            CPU_SET_S(size_t(usGroup) * 64 + uBit, sizeSet, pSet);
    bool bDone = sched_setaffinity(0, sizeSet, pSet) == 0;
    if (!bDone)
        iErrno = errno;
    CPU_FREE(pSet);
    return bDone;
}

}  // namespace platform
