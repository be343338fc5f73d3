// Where the engine's work runs: the processor listing, the DSP thread layout
// published to the DSP classes through the environment, and the core pinning
// of the channel workers and modulators.
#include "engine/EngineInfo.h"
#include "engine/clTarvanelEngine.h"

#include <omp.h>

#include "system/clEnvironment.h"

namespace
{
std::string Text(const ProcessorBits &Set)
{
    return Set.to_string();
}

std::string Number(uint64_t uValue)
{
    return std::to_string(uValue);
}

void SetEnvironment(const char *cpName, const std::string &strValue, bool bOverwrite)
{
    clEnvironment::SetValue(cpName, strValue.c_str(), bOverwrite);
}

// Moves the uCount lowest members of Source into Destination (and into
// pAlso when given).
void TakeLowest(ProcessorBits &Source, uint32_t uCount, ProcessorBits &Destination, ProcessorBits *pAlso = nullptr)
{
    // Taking 2 from {0, 2, 4, 6} moves 0 and 2 and leaves {4, 6}. If Source runs out, fewer are
    // moved and nothing is reported, so callers check the counts first where it matters.
    for (size_t sizePos = 0; sizePos < Source.size() && uCount > 0; sizePos++)
    {
        if (!Source.test(sizePos))
            continue;
        // Removing the bit makes the next call on the same Source pick other processors, which
        // keeps the channels apart.
        Source.reset(sizePos);
        Destination.set(sizePos);
        if (pAlso != nullptr)
            pAlso->set(sizePos);
        uCount--;
    }
}

// The OpenMP places of the pool: per package "{" and its share of the pool
// processors, ascending.
std::string PoolPlaces(const ProcessorBits &Pool, uint32_t uThreads, uint32_t uPackages)
{
    // Pool {8, 9, 10, 11} with 4 threads gives "{8,9,10,11}" for one package and "{8,9},{10,11}"
    // for two. sizePos carries on from one package to the next. Zero packages give an empty
    // string, and the division is never reached.
    std::string strPlaces;
    size_t sizePos = 0;
    for (uint32_t uPackage = 0; uPackage < uPackages; uPackage++)
    {
        strPlaces += uPackage == 0 ? "{" : ",{";
        uint32_t uTaken = 0;
        for (; sizePos < Pool.size() && uTaken < uThreads / uPackages; sizePos++)
        {
            if (!Pool.test(sizePos))
                continue;
            if (uTaken++ > 0)
                strPlaces += ',';
            strPlaces += Number(sizePos);
        }
        strPlaces += "}";
    }
    return strPlaces;
}

// Core pinning is on unless TARVANEL_COREPINNING reads 0.
bool CorePinningOn()
{
    return !clEnvironment::IsSet("TARVANEL_COREPINNING") ||
           clEnvironment::GetValue("TARVANEL_COREPINNING").ToUInt() != 0;
}
}  // namespace

// Works in stages that build on each other: processor counts and masks, the OpenMP pool, the
// multicore mode, then core pinning. uChannels is used as a divisor and must not be 0. An
// iMulticore of 0 turns the thread pools off, 1 turns them on, and other values decide by the
// processor counts.
void clTarvanelEngine::LayoutThreads(const char *cpVendor, int32_t iMulticore, uint32_t uChannels, bool bGpu,
                                     bool bAutoBlocks)
{
    const uint32_t ch = uChannels;
    const bool V = bVantor;
    // Only mode 1 sets this variable, so a value left by an earlier call has to go first.
    clEnvironment::Remove("DSP_SDM_NOMERGE");

    // The listing.
    const uint32_t P = Processors.GetCoreCount(), L = Processors.GetProcessorCount();
    const uint32_t Pf = Processors.GetPerformanceCoreCount(), E = Processors.GetEfficiencyCoreCount();
    const uint32_t uPackages = Processors.GetPackageCount(), uGroups = Processors.GetGroupCount();
    Info("Processors physical=" + Number(P) + " logical=" + Number(L) + " performance=" + Number(Pf) +
         " efficiency=" + Number(E) + " groups=" + Number(uGroups) + " packages=" + Number(uPackages) +
         " nodes=" + Number(Processors.GetNodeCount()));
    Info("Processor caches:");
    for (const ProcessorMask &Cache : Processors.vecCaches)
    {
        Info("\tlevel=" + Number(Cache.ucSMT) + " group=" + std::to_string(Cache.iGroup) +
             " size=" + Number(Cache.uValue / 1024) + "kB");
        // For cache entries ucSMT holds the level and uValue the size in bytes. The limit is 16
        // MiB: a 12 MiB cache gives 4 blocks per read and a 32 MiB one gives 8. With several level
        // 3 caches, the last one listed decides.
        if (bAutoBlocks && Cache.ucSMT == 3)
        {
            const bool bSmall = Cache.uValue < 16777216;
            lBlocksPerRead = bSmall ? 4 : 8;
            Info(bSmall ? "Small cache, using small block size" : "Large cache, using large block size");
        }
    }
    // Reached with 0 when no block count was given and no level 3 cache has chosen one.
    if (lBlocksPerRead == 0)
        lBlocksPerRead = 8;
    uLogicalProcessors = L;
    uPhysicalCores = P;
    uPerformanceCores = Pf;
    uEfficiencyCores = E;
    vecPerformanceGroups.clear();
    for (const auto &Group : Processors.mapGroups)
    {
        if (!Group.second.bEfficiency)
            vecPerformanceGroups.push_back(Group.second);
    }
    // AvailableMask covers the listed performance processors, while CoreMask keeps the primary
    // threads. The difference between the two gives the second threads in SetupCorePinning.
    AvailableMask = clProcessorSet::ListMask(Processors.vecPerformanceCores);
    CoreMask = clProcessorSet::PrimaryThreadMask(Processors.vecPerformanceCores);
    // t is the number of threads per channel and g the part of them meant for efficiency cores.
    uint32_t t = 1, g = 0;
    uPoolThreads = t;
    uEfficiencyThreads = g;
    // SetupCorePinning mostly adds bits to these masks, so bits from an earlier layout would
    // otherwise remain.
    for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
        ChannelMask[i] = ModulatorMask[i] = ProcessorMask();
    Info("Number of processor cores: " + Number(P));
    Info("Number of performance core groups: " + Number(vecPerformanceGroups.size()));
    Info("Core mask: " + Text(CoreMask));
    Info(std::string("CPU brand name: ") + cpVendor);
    if (std::string(cpVendor) == "AuthenticAMD")
        SetEnvironment("DSP_USE_IPP", "0", true);
    else
        clEnvironment::Remove("DSP_USE_IPP");
    const bool bPinning = CorePinningOn();
    Info(bPinning ? "Core pinning enabled" : "Core pinning disabled");
    if (bPinning && clEnvironment::IsSet("TARVANEL_RESERVED_CORES"))
    {
        ReservedMask = clProcessorSet::MaskFromString(clEnvironment::GetValue("TARVANEL_RESERVED_CORES").c_str());
        if (ReservedMask.any())
            Info("Reserved mask: " + Text(ReservedMask));
    }

    // The OpenMP places and the pool thread count l.
    uint32_t l = 0;
    // An OpenMP runtime reads its environment when it starts, so the call is what changes the
    // count in this process. The variable is written only when the caller asks for it.
    auto SetPoolThreads = [&](bool bEnvironment) {
        if (bEnvironment)
            SetEnvironment("OMP_NUM_THREADS", Number(l), true);
        omp_set_num_threads(static_cast<int>(l));
        Info("Pool threads: " + Number(l));
    };
    // One package with more logical than physical processors: the pool gets the secondary threads,
    // which leaves the primary ones to the channel workers. Eight performance cores with two
    // threads each and no reservation give l = 8.
    if (L > P && uPackages <= 1 && uGroups <= 1 && bPinning)
    {
        PoolMask = clProcessorSet::SecondaryThreadMask(Processors.vecPerformanceCores) & ~ReservedMask;
        uPoolGroup = 0;
        DspPoolMask = PoolMask;
        Info("Pool mask: " + Text(PoolMask) + " / [" + Number(uPoolGroup) + "] " + Text(DspPoolMask));
        l = static_cast<uint32_t>(PoolMask.count());
        // With fewer than two threads the OpenMP settings stay as they are, but l keeps its value
        // for the divisions at the end.
        if (l > 1)
        {
            const std::string strPlaces = PoolPlaces(PoolMask, l, uPackages);
            Info("Pool: " + strPlaces);
            SetEnvironment("OMP_PLACES", strPlaces, false);
            SetEnvironment("DSP_POOL_MASK", Text(DspPoolMask), false);
            SetPoolThreads(true);
        }
    }
    else if (uPackages > 1 && bPinning)
    {
        Info("Pool: sockets");
        SetEnvironment("OMP_PLACES", "sockets", false);
        // Falls back to the physical count when the listing reports no performance cores.
        l = Pf != 0 ? Pf : P;
        if (l > 0)
            SetPoolThreads(true);
    }
    else
    {
        // The efficiency cores carry the pool when there are at least two per channel. For 2
        // channels, 8 of them give l = 8, while 2 of them give l = Pf.
        l = E >= 2 * ch ? E : Pf;
        if (l == 0)
            l = P;
        if (l > 0)
            SetPoolThreads(false);
    }
    Info("Initial parallel threads: " + Number(omp_get_max_threads()));
    Info("Number of logical cores: " + Number(omp_get_num_procs()));
    // Reserved processors leave the masks before C is counted, so neither the thread budget nor
    // the pinning below can use them.
    if (ReservedMask.any())
    {
        CoreMask &= ~ReservedMask;
        AvailableMask &= ~ReservedMask;
        Info("Available cores: " + Text(CoreMask));
        Info("Available processors: " + Text(AvailableMask));
    }
    const uint32_t C = static_cast<uint32_t>(CoreMask.count());

    // The multicore mode.
    bool bPipelinesOn = false;
    // With 8 efficiency cores and 2 channels, g becomes 4 and t grows by 4. With fewer cores than
    // channels the share is 0 and nothing changes.
    auto AddEfficiencyShare = [&] {
        g = E / ch;
        t += g;
    };
    if (iMulticore == 0)
    {
        bPipelines = !V && bGpu;
        bThreadPools = false;
        SetEnvironment("DSP_USE_THREADPOOLS", "0", true);
        SetEnvironment("DSP_USE_PIPELINES", "0", true);
    }
    else if (iMulticore == 1)
    {
        bThreadPools = true;
        bPipelinesOn = bPipelines = !V;
        // One core per channel is held back, which SetupCorePinning shares with the modulator.
        // With C = 16 and 2 channels, t = (16 - 2) / 2 = 7. The condition keeps t at 1 or more.
        if (C >= 2 * ch)
            t = (C - ch) / ch;
        else if (E >= 2 * ch)
            t = g = E / ch;
        if (V && g == 0)
            AddEfficiencyShare();
    }
    else
    {
        // bPipelines selects the engine's own pipelined path, while bPipelinesOn is what the DSP
        // classes are told. The two can differ, as when a GPU alone turns on the first.
        bPipelines = !V && (bGpu || 2 * ch <= L);
        // Three cores per channel guarantee at least two threads each after one core per channel
        // is held back.
        if (C >= 3 * ch)
        {
            bThreadPools = true;
            t = (C - ch) / ch;
            bPipelinesOn = !V && P >= 2 * ch;
            if (V && g == 0)
                AddEfficiencyShare();
        }
        else if (V)
        {
            bThreadPools = true;
            if (C >= 2 * ch)
                t = (C - ch) / ch;
            if (g == 0)
                AddEfficiencyShare();
        }
        else
        {
            // Too few cores for pools of their own, so pipelines are published instead. Pools
            // return only if the efficiency cores can supply at least two threads per channel.
            bPipelinesOn = true;
            bThreadPools = false;
            if (bPipelines && E >= 2 * ch)
            {
                bThreadPools = true;
                t = g = E / ch;
            }
        }
    }
    // d is the part of t outside the efficiency share: t = 11 and g = 4 give 7. When t equals g,
    // the threads are all efficiency threads and d is t itself.
    const uint32_t d = iMulticore == 0 ? 0 : (t > g ? t - g : t);
    // Both members must be set before SetupCorePinning, which takes its core counts per channel
    // from them.
    uPoolThreads = t;
    uEfficiencyThreads = g;
    if (iMulticore != 0)
    {
        if (iMulticore == 1)
            SetEnvironment("DSP_USE_IPP", "0", true);
        SetEnvironment("DSP_USE_THREADPOOLS", Number(d), true);
        SetEnvironment("DSP_USE_PIPELINES", bPipelinesOn ? "1" : "0", true);
        if (iMulticore == 1)
            SetEnvironment("DSP_SDM_NOMERGE", "1", true);
        SetupCorePinning(ch, bPipelinesOn, true);
    }
    // With a pool of 8 threads and 2 channels each channel is told 4. If the pool is empty, d is
    // used instead.
    SetEnvironment("DSP_PARALLEL_THREADS", Number(l > 0 ? l / ch : d), true);
    Info(bThreadPools ? "DSP thread pools enabled (" + Number(d) + " / " + Number(l / ch) + ")"
                      : std::string("DSP thread pools disabled"));
    Info(bPipelinesOn ? "DSP pipelines enabled" : "DSP pipelines disabled");
    Info(bPipelines ? "Pipelined engine enabled" : "Pipelined engine disabled");
}

// Tries the placements from the roomiest to the tightest and uses the first that fits. It fills
// ChannelMask and ModulatorMask and does not bind a thread itself. LayoutThreads must have set the
// masks and thread counts before.
void clTarvanelEngine::SetupCorePinning(uint32_t uChannels, bool bWithPipelines, bool bSingleModulatorCore)
{
    if (!CorePinningOn())
        return;
    const uint32_t uPinned = std::min<uint32_t>(uChannels, ENGINE_CHANNELS);
    const uint32_t C = static_cast<uint32_t>(CoreMask.count());
    // With enough performance groups a channel gets a whole group, and the modulator masks stay
    // empty.
    if (vecPerformanceGroups.size() >= uChannels)
    {
        uint32_t u = 0;
        for (auto itGroup = Processors.mapGroups.begin(); itGroup != Processors.mapGroups.end() && u < ENGINE_CHANNELS;
             ++itGroup)
            ChannelMask[u++] = itGroup->second;
    }
    else if (C >= 2 * uChannels)
    {
        ProcessorBits Free = CoreMask;
        // LayoutThreads asks for a single modulator core. Otherwise pipelines would get two.
        const uint32_t uShared = bSingleModulatorCore ? 1 : (bWithPipelines ? 2 : 1);
        // With 16 cores, 2 channels and 7 own threads, channel 0 takes the lowest core as shared
        // plus the next 7, and channel 1 takes the remaining 8.
        const uint32_t uOwn = uPoolThreads - uEfficiencyThreads;
        for (uint32_t k = 0; k < uPinned; k++)
        {
            // The shared core enters both masks, so the channel worker and its modulator may both
            // run there.
            TakeLowest(Free, uShared, ChannelMask[k].Mask, &ModulatorMask[k].Mask);
            TakeLowest(Free, uOwn, ChannelMask[k].Mask);
        }
    }
    else if (AvailableMask.count() >= 2 * uChannels)
    {
        // There are too few whole cores for two per channel, but enough threads. Each channel
        // takes the lowest one left in each set.
        ProcessorBits Firsts = CoreMask, Seconds = AvailableMask & ~CoreMask;
        for (uint32_t k = 0; k < uPinned; k++)
        {
            TakeLowest(Firsts, 1, ChannelMask[k].Mask);
            TakeLowest(Seconds, 1, ChannelMask[k].Mask);
        }
    }
    else if (C >= uChannels)
    {
        ProcessorBits Free = CoreMask;
        for (uint32_t k = 0; k < uPinned; k++)
            TakeLowest(Free, 1, ChannelMask[k].Mask);
    }
    else
    {
        Info("Not enough CPU cores for core pinning");
        // The channel and modulator masks are left as they were, which is empty after
        // LayoutThreads.
        return;
    }
    if ((3 * uChannels > uPerformanceCores && uChannels <= uEfficiencyCores) || uEfficiencyThreads > 0)
    {
        ProcessorBits Efficiency = clProcessorSet::PrimaryThreadMask(Processors.vecEfficiencyCores);
        Info("Efficiency core mask: " + Text(Efficiency));
        // Efficiency cores are added to what the channel already has. With a share of 4, channel 0
        // gets the lowest four and channel 1 the next four. A share of 0 adds nothing.
        for (uint32_t k = 0; k < uPinned; k++)
            TakeLowest(Efficiency, uEfficiencyThreads, ChannelMask[k].Mask);
    }
    Info("Core pinning:");
    for (uint32_t k = 0; k < uPinned; k++)
    {
        const std::string strPlace =
            std::string(": [") + Number(ChannelMask[k].uValue) + ":" + std::to_string(ChannelMask[k].iGroup) + "] ";
        const std::string strChannel = std::string("\t") + Number(k);
        Info(strChannel + strPlace + Text(ChannelMask[k].Mask));
        Info(strChannel + "m" + strPlace + Text(ModulatorMask[k].Mask));
    }
}
