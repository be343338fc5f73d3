// The pinned worker pool of clDSPOp: the free-processor set of a topology,
// processor allocation and give-back, real pins, a failed start, and the FIR
// job at every processor level.

#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/clException.h"
#include "dsp/primitives/clDSPOp.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace fs = std::filesystem;

namespace
{

// Opens the pool and filter state to the tests, so that taps can be placed directly and jobs run
// with or without worker threads.
struct clPoolProbe : clDSPOp
{
    using clDSPOp::clDSPOp;
    using clDSPOp::FIRCoeffRevBuf;
    using clDSPOp::Jobs;
    using clDSPOp::lFIRLength;
    using clDSPOp::TakenProcessors;
    using clDSPOp::ThreadMasks;

    // Puts taps into the object in the order the job reads them, so tap k multiplies source[i +
    // k]. The buffer carries no type: T must match the pointer pair the job uses, or the bytes are
    // read as the wrong kind of number.
    template <class T>
    void LoadReversedTaps(const std::vector<T> &vecRev)
    {
        lFIRLength = int32_t(vecRev.size());
        // SetSize takes bytes, whereas lFIRLength counts taps: 3 double taps give a length of 3
        // and a size of 24.
        T *tpRev = static_cast<T *>(FIRCoeffRevBuf.SetSize(int32_t(vecRev.size() * sizeof(T))));
        for (size_t k = 0; k < vecRev.size(); k++)
            tpRev[k] = vecRev[k];
    }
};

ProcessorBits Bits(std::initializer_list<size_t> Positions)
{
    ProcessorBits Result;
    for (size_t sizePos : Positions)
        Result.set(sizePos);
    return Result;
}

// Replaces the free-processor set for one test and puts the old one back.
class clFreeSetGuard
{
public:
    // The start-up comes first because it fills the free set itself; running later, it would
    // overwrite the set chosen here.
    explicit clFreeSetGuard(const ProcessorBits &Bits)
    {
        EXPECT_EQ(dsp_init(), 0);
        Saved = Exchange(Bits);
    }
    // Tests declare this guard before their clDSPOp objects. Objects are destroyed in reverse
    // order, so they return their processors to the test's set before the old set comes back. The
    // other order would mix test processors into the real set.
    ~clFreeSetGuard() { Exchange(Saved); }

    // Returns a copy taken under the mutex, so the caller can compare it without holding the lock.
    static ProcessorBits Current()
    {
        clSafeMutex Guard(&dsp_mutex);
        Guard.Lock();
        return dsp_free_processors.Mask;
    }

private:
    // Reads the old set and stores the new one under a single lock, so no allocation can fall
    // between the two.
    static ProcessorBits Exchange(const ProcessorBits &Bits)
    {
        clSafeMutex Guard(&dsp_mutex);
        Guard.Lock();
        ProcessorBits Old = dsp_free_processors.Mask;
        dsp_free_processors.Mask = Bits;
        return Old;
    }

    ProcessorBits Saved;
};

// A sysfs tree of processors in a temporary folder, in memory where it can.
class clFakeSysfs
{
public:
    clFakeSysfs()
    {
        const fs::path Base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                            : fs::path(testing::TempDir());
        std::string strTemplate = (Base / "dspsysfsXXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer;
        // Root is taken from that buffer afterwards.
        EXPECT_NE(mkdtemp(strTemplate.data()), nullptr);
        Root = strTemplate;
    }
    ~clFakeSysfs() { fs::remove_all(Root); }

    // uCores cores of uThreads hardware threads, threads of a core adjacent;
    // with uBigCores > 0, the first uBigCores cores are performance cores.
    void Build(uint32_t uCores, uint32_t uThreads, uint32_t uBigCores = 0)
    {
        // The range includes its end: 4 cores of 2 threads give "0-7".
        Write("devices/system/cpu/online", "0-" + std::to_string(uCores * uThreads - 1));
        for (uint32_t uCore = 0; uCore < uCores; uCore++)
        {
            const uint32_t uFirst = uCore * uThreads;
            // Siblings are numbered next to each other, so core 2 with two threads has the list
            // "4-5". A core with one thread lists just itself.
            const std::string strSiblings =
                uThreads == 1 ? std::to_string(uFirst)
                              : std::to_string(uFirst) + "-" + std::to_string(uFirst + uThreads - 1);
            for (uint32_t uCpu = uFirst; uCpu < uFirst + uThreads; uCpu++)
            {
                const std::string strDir = "devices/system/cpu/cpu" + std::to_string(uCpu);
                Write(strDir + "/topology/thread_siblings_list", strSiblings);
                Write(strDir + "/topology/physical_package_id", "0");
            }
        }
        // The file exists just for mixed processors. 2 big cores of 2 threads give "0-3", and the
        // remaining cores count as the smaller kind.
        if (uBigCores > 0)
            Write("devices/cpu_core/cpus", "0-" + std::to_string(uBigCores * uThreads - 1));
    }

    std::string Path() const { return Root.string(); }

private:
    void Write(const std::string &strRel, const std::string &strText)
    {
        const fs::path File = Root / strRel;
        fs::create_directories(File.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // file before a clProcessorSet reads it.
        std::ofstream(File) << strText << "\n";
    }

    fs::path Root;
};

TEST(clDSPOpPool, FreeProcessorsOfTopology)
{
    struct Case
    {
        const char *cpName;
        uint32_t uCores, uThreads, uBigCores;
        ProcessorBits Expected;
    };
    ProcessorBits All130;
    for (size_t i = 0; i < 130; i++)
        All130.set(i);
    // Each usable core offers one processor, and with two threads per core it is the second one: 4
    // cores give 1, 3, 5 and 7. When big cores are named, the others are left out, so 2 big cores
    // of 2 threads leave 1 and 3.
    const Case Cases[] = {
        {"4 cores, 1 thread", 4, 1, 0, Bits({0, 1, 2, 3})},
        {"4 cores, 2 threads", 4, 2, 0, Bits({1, 3, 5, 7})},
        {"2 of 6 cores big, 2 threads", 6, 2, 2, Bits({1, 3})},
        {"2 of 6 cores big, 1 thread", 6, 1, 2, Bits({0, 1})},
        {"130 cores in three groups", 130, 1, 0, All130},
    };
    for (const Case &c : Cases)
    {
        clFakeSysfs Tree;
        Tree.Build(c.uCores, c.uThreads, c.uBigCores);
        const clProcessorSet Topology(Tree.Path().c_str(), nullptr);
        const ProcessorMask Free = DSPFreeProcessorsOf(Topology);
        EXPECT_EQ(Free.Mask, c.Expected) << c.cpName;
        // Positions in the free set run on across groups of 64, so processor 129 is bit 129 and
        // the group stays 0.
        EXPECT_EQ(Free.iGroup, 0) << c.cpName;
    }
}

TEST(clDSPOpPool, MoreThan256ProcessorsDoNotThrow)
{
    // Processors past the set's 256 bits are left unused.
    clFakeSysfs Tree;
    // 300 processors reach past the 256 bits, so the positions from 256 on must be dropped before
    // they are set.
    Tree.Build(300, 1);
    ProcessorMask Free;
    EXPECT_NO_THROW({
        const clProcessorSet Topology(Tree.Path().c_str(), nullptr);
        Free = DSPFreeProcessorsOf(Topology);
    });
    EXPECT_TRUE(Free.Mask.any());

    // 320 processors in five groups of 64, two threads per core: only the
    // second threads below 256 are free.
    clFakeSysfs Small;
    // A tree with one core is enough to construct a valid object; its core list is then replaced
    // by hand with a layout that Build() does not describe.
    Small.Build(1, 1);
    clProcessorSet Large(Small.Path().c_str(), nullptr);
    Large.vecPerformanceCores.clear();
    for (int32_t iGroup = 0; iGroup < 5; iGroup++)
        for (size_t sizeCore = 0; sizeCore < 32; sizeCore++)
        {
            ProcessorMask Core;
            Core.ucSMT = 1;
            Core.iGroup = iGroup;
            // Bits here count within the group, and the flat position is 64 * iGroup + bit. Core
            // 31 of group 3 ends at 192 + 63 = 255, the last position that fits; group 4 starts at
            // 256 and drops out entirely.
            Core.Mask.set(2 * sizeCore);
            Core.Mask.set(2 * sizeCore + 1);
            Large.vecPerformanceCores.push_back(Core);
        }
    Free = DSPFreeProcessorsOf(Large);
    ProcessorBits Expected;
    for (size_t sizePos = 1; sizePos < 256; sizePos += 2)
        Expected.set(sizePos);
    EXPECT_EQ(Free.Mask, Expected);
}

TEST(clDSPOpPool, AllocationTakesLowestFreeForLastWorker)
{
    clFreeSetGuard FreeSet(Bits({4, 5, 7}));
    {
        clPoolProbe Op(dspop_magic);
        Op.AllocateProcessors(2);
        ASSERT_NE(Op.Jobs, nullptr);
        ASSERT_NE(Op.ThreadMasks, nullptr);
        // Workers are served from the last to the first, each taking the lowest processor still
        // free: worker 1 gets 4, then worker 0 gets 5.
        EXPECT_EQ(Op.ThreadMasks[1].Mask, Bits({4}));
        EXPECT_EQ(Op.ThreadMasks[0].Mask, Bits({5}));
        EXPECT_EQ(Op.TakenProcessors.Mask, Bits({4, 5}));
        EXPECT_EQ(clFreeSetGuard::Current(), Bits({7}));

        // Only the first call does anything.
        Op.AllocateProcessors(2);
        EXPECT_EQ(clFreeSetGuard::Current(), Bits({7}));

        // A second object finds only the rest: too few, so it takes nothing.
        clPoolProbe Second(dspop_magic);
        // Two processors are wanted and one is free. Pinning is all or nothing, so the pool starts
        // unpinned: Jobs exists, ThreadMasks stays null, and processor 7 remains for others.
        Second.AllocateProcessors(2);
        EXPECT_NE(Second.Jobs, nullptr);
        EXPECT_EQ(Second.ThreadMasks, nullptr);
        EXPECT_TRUE(Second.TakenProcessors.Mask.none());
        EXPECT_EQ(clFreeSetGuard::Current(), Bits({7}));
    }
    // Both objects are gone here. Just what the first one took has come back, and the second had
    // nothing to return.
    EXPECT_EQ(clFreeSetGuard::Current(), Bits({4, 5, 7}));
}

TEST(clDSPOpPool, GiveBackMakesProcessorsFreeForTheNext)
{
    clFreeSetGuard FreeSet(Bits({1, 2, 3, 6}));
    // Held by pointers so that the test can choose the order in which the objects are deleted.
    auto spFirst = std::make_unique<clPoolProbe>(dspop_magic);
    spFirst->AllocateProcessors(3);
    EXPECT_EQ(spFirst->TakenProcessors.Mask, Bits({1, 2, 3}));
    auto spSecond = std::make_unique<clPoolProbe>(dspop_magic);
    // The first object holds three of the four processors, so one is left and the second object
    // runs unpinned. It does not pick up processors that become free later.
    spSecond->AllocateProcessors(2);
    EXPECT_EQ(spSecond->ThreadMasks, nullptr);
    spFirst.reset();
    EXPECT_EQ(clFreeSetGuard::Current(), Bits({1, 2, 3, 6}));
    auto spThird = std::make_unique<clPoolProbe>(dspop_magic);
    spThird->AllocateProcessors(2);
    // The returned processors are handed out again, lowest first.
    EXPECT_EQ(spThird->TakenProcessors.Mask, Bits({1, 2}));
    EXPECT_EQ(clFreeSetGuard::Current(), Bits({3, 6}));
    // The second object never pinned: deleting it gives nothing back.
    spSecond.reset();
    EXPECT_EQ(clFreeSetGuard::Current(), Bits({3, 6}));
    spThird.reset();
    EXPECT_EQ(clFreeSetGuard::Current(), Bits({1, 2, 3, 6}));
}

TEST(clDSPOpPool, ObjectWithoutPoolLeavesFreeSetAlone)
{
    clFreeSetGuard FreeSet(Bits({0, 9}));
    for (int i = 0; i < 3; i++)
    {
        clPoolProbe Op(dspop_magic);
        // A count of 0 starts no pool. Doing this several times shows that creating and deleting
        // such objects neither takes processors nor adds any.
        Op.AllocateProcessors(0);
        EXPECT_EQ(Op.Jobs, nullptr);
    }
    EXPECT_EQ(clFreeSetGuard::Current(), Bits({0, 9}));
}

TEST(clDSPOpPool, HighProcessorsNamedByGroup)
{
    // Processors that do not exist here: the workers report the refused pin
    // and run on unpinned.
    clFreeSetGuard FreeSet(Bits({70, 130, 200}));
    testing::internal::CaptureStderr();
    {
        clPoolProbe Op(dspop_magic);
        Op.AllocateProcessors(2);
        ASSERT_NE(Op.ThreadMasks, nullptr);
        // The flat position is split for the pin: 70 = 64 + 6 is bit 6 of group 1, and 130 = 2 *
        // 64 + 2 is bit 2 of group 2. TakenProcessors keeps the flat positions, because they go
        // back into the free set in that form.
        EXPECT_EQ(Op.ThreadMasks[1].iGroup, 1);
        EXPECT_EQ(Op.ThreadMasks[1].Mask, Bits({6}));
        EXPECT_EQ(Op.ThreadMasks[0].iGroup, 2);
        EXPECT_EQ(Op.ThreadMasks[0].Mask, Bits({2}));
        EXPECT_EQ(Op.TakenProcessors.Mask, Bits({70, 130}));
    }
    // Read after the block has ended, so the object and its workers are finished and their
    // messages are complete.
    const std::string strErr = testing::internal::GetCapturedStderr();
    const std::string strLine =
        "clDSPOp::ThreadPoolInitThread(): clProcessorSet::SetAffinity(): SetThreadGroupAffinity()";
    size_t sizeCount = 0;
    // Counts the message by searching again one character past each hit; one refusal per worker
    // makes 2.
    for (size_t sizePos = strErr.find(strLine); sizePos != std::string::npos;
         sizePos = strErr.find(strLine, sizePos + 1))
        sizeCount++;
    EXPECT_EQ(sizeCount, 2u) << strErr;
    EXPECT_EQ(clFreeSetGuard::Current(), Bits({70, 130, 200}));
}

// Linux lists the threads of a process as numbered folders under /proc/self/task, which also shows
// threads whose handles the test does not have.
std::set<pid_t> Tasks()
{
    std::set<pid_t> setTasks;
    for (const auto &Entry : fs::directory_iterator("/proc/self/task"))
        setTasks.insert(pid_t(std::stol(Entry.path().filename().string())));
    return setTasks;
}

// Task 0 means the calling thread. The processors come out in ascending order, so back() is the
// highest one allowed.
std::vector<int> AllowedCpus(pid_t iTask)
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    EXPECT_EQ(sched_getaffinity(iTask, sizeof(Set), &Set), 0);
    std::vector<int> vecCpus;
    for (int i = 0; i < CPU_SETSIZE; i++)
        if (CPU_ISSET(i, &Set))
            vecCpus.push_back(i);
    return vecCpus;
}

// The affinities of the threads that AllocateProcessors starts.
std::multiset<std::vector<int>> WorkerAffinities(clPoolProbe &Op, int32_t lThreads)
{
    // Threads that were not there before the call are taken to be the workers, so no other code
    // may start threads in between. The affinities are read as soon as the call returns, which
    // relies on the workers having pinned themselves by then.
    const std::set<pid_t> setBefore = Tasks();
    Op.AllocateProcessors(lThreads);
    // Task numbers do not tell which worker is which, so the results are compared without order. A
    // multiset keeps equal affinities apart, as when three workers share one mask.
    std::multiset<std::vector<int>> setAffinities;
    for (pid_t iTask : Tasks())
        if (!setBefore.count(iTask))
            setAffinities.insert(AllowedCpus(iTask));
    return setAffinities;
}

TEST(clDSPOpPool, WorkersArePinnedToTheirProcessors)
{
    const std::vector<int> vecAllowed = AllowedCpus(0);
    // The test needs real processors that this process may use, and the free set holds positions
    // below 256.
    if (vecAllowed.size() < 2 || vecAllowed.back() >= 256)
        GTEST_SKIP() << "needs two allowed processors below 256";
    const int iLow = vecAllowed[vecAllowed.size() - 2];
    const int iHigh = vecAllowed.back();
    clFreeSetGuard FreeSet(Bits({size_t(iLow), size_t(iHigh)}));
    clPoolProbe Op(dspop_magic);
    const auto setAffinities = WorkerAffinities(Op, 2);
    const std::multiset<std::vector<int>> setExpected = {{iLow}, {iHigh}};
    EXPECT_EQ(setAffinities, setExpected);
}

TEST(clDSPOpPool, WorkersWithoutProcessorsUsePoolMask)
{
    const std::vector<int> vecAllowed = AllowedCpus(0);
    // The limit is 64 here because the mask is used in group 0, which covers the first 64
    // processors.
    if (vecAllowed.size() < 2 || vecAllowed.back() >= 64)
        GTEST_SKIP() << "needs two allowed processors below 64";
    const int iCpu = vecAllowed.back();
    // The rightmost character is processor 0, so a 1 followed by iCpu zeros selects iCpu: for
    // processor 3 the text is "1000".
    std::string strMask(size_t(iCpu + 1), '0');
    strMask[0] = '1';
    const char *cpOld = getenv("DSP_POOL_MASK");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string strOld = cpOld ? cpOld : "";
    setenv("DSP_POOL_MASK", strMask.c_str(), 1);
    // The empty set leaves no processor to pin to, so the mask is used instead. The braces matter:
    // with round brackets this line would declare a function.
    clFreeSetGuard FreeSet {ProcessorBits()};
    clPoolProbe Op(dspop_magic);
    // The constructor has already read the mask, so the variable can be put back before the
    // workers start. The object built later sees the original environment.
    if (cpOld)
        setenv("DSP_POOL_MASK", strOld.c_str(), 1);
    else
        unsetenv("DSP_POOL_MASK");
    const auto setAffinities = WorkerAffinities(Op, 3);
    const std::multiset<std::vector<int>> setExpected = {{iCpu}, {iCpu}, {iCpu}};
    EXPECT_EQ(setAffinities, setExpected);
    EXPECT_EQ(Op.ThreadMasks, nullptr);

    // Without a mask the workers keep the process's affinity.
    clPoolProbe Plain(dspop_magic);
    // A new thread inherits the affinity of the thread that creates it, so unpinned workers show
    // the same list as this one.
    for (const auto &vecCpus : WorkerAffinities(Plain, 2))
        EXPECT_EQ(vecCpus, vecAllowed);
}

TEST(clDSPOpPool, FailedStartGivesProcessorsBackAndMayRetry)
{
    clFreeSetGuard FreeSet(Bits({2, 3, 5}));
    clPoolProbe Op(dspop_magic);

    // Thread stacks larger than the address space make thread creation fail.
    pthread_attr_t Default;
    ASSERT_EQ(pthread_getattr_default_np(&Default), 0);
    pthread_attr_t Huge;
    ASSERT_EQ(pthread_attr_init(&Huge), 0);
    // 2^47 bytes is 128 TiB, more than can be mapped for a stack here, so creation fails without
    // using up memory or changing process limits.
    ASSERT_EQ(pthread_attr_setstacksize(&Huge, size_t(1) << 47), 0);
    ASSERT_EQ(pthread_setattr_default_np(&Huge), 0);
    bool bThrew = false;
    try
    {
        Op.AllocateProcessors(2);
    }
    catch (const clXThreadPool &e)
    {
        bThrew = true;
        // Just the start of the text is compared; what follows may depend on the system's own
        // error message.
        EXPECT_EQ(std::string(e.what()).rfind("clThreadPool::ThreadPoolCreate(): CreateThread()", 0), 0u)
            << e.what();
    }
    // The default attributes apply to every thread the process creates, so they are put back
    // before the first check that can leave the test early.
    ASSERT_EQ(pthread_setattr_default_np(&Default), 0);
    pthread_attr_destroy(&Huge);
    pthread_attr_destroy(&Default);
    ASSERT_TRUE(bThrew);
    // After a failed start the object looks as if the call had never been made, and the processors
    // reserved for it are free again.
    EXPECT_EQ(Op.Jobs, nullptr);
    EXPECT_EQ(Op.ThreadMasks, nullptr);
    EXPECT_TRUE(Op.TakenProcessors.Mask.none());
    EXPECT_EQ(clFreeSetGuard::Current(), Bits({2, 3, 5}));

    // An earlier successful call turns later ones into no-ops, but a failed one does not: the
    // retry starts the pool and takes the two lowest processors.
    Op.AllocateProcessors(2);
    EXPECT_NE(Op.Jobs, nullptr);
    EXPECT_EQ(Op.TakenProcessors.Mask, Bits({2, 3}));
}

// Reference: output i of the reversed taps over source[i ...], in long double.
template <class T>
std::vector<long double> Reference(const std::vector<T> &vecRev, const std::vector<T> &vecSrc,
                                   size_t sizeCount, std::vector<long double> *pvecBound)
{
    std::vector<long double> vecOut(sizeCount, 0.0L);
    // Collects the sum of the absolute products beside each output. Rounding error grows with this
    // sum, not with the result, which may be close to 0 when large terms cancel.
    pvecBound->assign(sizeCount, 0.0L);
    for (size_t i = 0; i < sizeCount; i++)
        for (size_t k = 0; k < vecRev.size(); k++)
        {
            vecOut[i] += (long double)vecRev[k] * vecSrc[i + k];
            (*pvecBound)[i] += std::fabs((long double)vecRev[k] * vecSrc[i + k]);
        }
    return vecOut;
}

class clDSPOpJobTest : public clDSPLevelTest
{
};

template <class T>
void CheckJobs(clPoolProbe &Op, int32_t lTaps, int32_t lCount, std::mt19937 &Random)
{
    std::uniform_real_distribution<double> Dist(-1.0, 1.0);
    std::vector<T> vecRev(static_cast<size_t>(lTaps));
    for (T &t : vecRev)
        t = T(Dist(Random));
    // lCount outputs read lCount + lTaps - 1 source values, and one more allows for the shifted
    // start: 5 outputs with 3 taps need 5 + 2 + 1 = 8.
    std::vector<T> vecSrc(size_t(lCount + std::max(lTaps, 1) - 1) + 1);
    for (T &t : vecSrc)
        t = T(Dist(Random));
    Op.LoadReversedTaps(vecRev);

    // Unaligned source and destination: one element in.
    std::vector<T> vecDst(size_t(lCount) + 2, T(99));
    FIRJob Job;
    // The pointer pair that is filled in selects the number type. The other pair keeps its initial
    // value and must not look complete.
    if constexpr (std::is_same_v<T, double>)
    {
        Job.dpSrc = vecSrc.data() + 1;
        Job.dpDst = vecDst.data() + 1;
    }
    else
    {
        Job.fpSrc = vecSrc.data() + 1;
        Job.fpDst = vecDst.data() + 1;
    }
    Job.lCount = lCount;
    // Calls the worker's routine directly on this thread, so the kernel is tested without a pool.
    Op.ThreadPoolWork(0, &Job);

    // Drops the element skipped by the shifted start, so index i means the same for the job and
    // for the reference.
    std::vector<T> vecShifted(vecSrc.begin() + 1, vecSrc.end());
    std::vector<long double> vecBound;
    const std::vector<long double> vecRef = Reference(vecRev, vecShifted, size_t(lCount), &vecBound);
    const long double ldEps = std::numeric_limits<T>::epsilon();
    // The bound allows about one rounding per tap plus one. It holds for any order of summation,
    // fused or not, so levels of different vector width pass the same test.
    for (int32_t i = 0; i < lCount; i++)
        EXPECT_LE(std::fabs(vecDst[size_t(i) + 1] - vecRef[size_t(i)]),
                  (lTaps + 1) * ldEps * vecBound[size_t(i)])
            << "taps " << lTaps << " output " << i;
    EXPECT_EQ(vecDst.front(), T(99));
    EXPECT_EQ(vecDst.back(), T(99));
}

TEST_P(clDSPOpJobTest, DotProductsMatchReference)
{
    // A fixed seed gives each level the same data, so a failure can be repeated.
    std::mt19937 Random(42);
    clPoolProbe Op(dspop_magic);
    // The lengths lie on and next to multiples of 8 and 16, where a vector loop hands over to its
    // remainder, and include filters shorter than one vector.
    for (int32_t lTaps : {1, 2, 3, 7, 8, 15, 16, 17, 31, 33, 64, 255})
        for (int32_t lCount : {1, 5, 40})
        {
            CheckJobs<double>(Op, lTaps, lCount, Random);
            CheckJobs<float>(Op, lTaps, lCount, Random);
        }
}

TEST_P(clDSPOpJobTest, FusedLevelsFuseTheProducts)
{
    // (1 + 2^-30)^2 - (1 + 2^-29) is 2^-60 when fused, 0 when rounded first.
    clPoolProbe Op(dspop_magic);
    const double dA = 1.0 + std::ldexp(1.0, -30);
    // The product with tap 1.0 is exact, so the one rounding in question is that of dA * dA = 1 +
    // 2^-29 + 2^-60. Rounded to a double it loses the last term and the sum is 0.
    Op.LoadReversedTaps(std::vector<double>{1.0, dA});
    const double dSrc[2] = {-(1.0 + std::ldexp(1.0, -29)), dA};
    double dOut = -1.0;
    FIRJob Job;
    Job.dpSrc = dSrc;
    Job.dpDst = &dOut;
    Job.lCount = 1;
    Op.ThreadPoolWork(0, &Job);
    // The AVX2 level requires FMA, so it and AVX512 fuse; the lower levels round each product
    // first.
    const bool bFused = GetParam() == clDSPLevel::AVX2 || GetParam() == clDSPLevel::AVX512;
    EXPECT_EQ(dOut, bFused ? std::ldexp(1.0, -60) : 0.0);
}

TEST_P(clDSPOpJobTest, SkippedEmptyAndTaplessJobs)
{
    clPoolProbe Op(dspop_magic);
    Op.LoadReversedTaps(std::vector<float>{1.0f, 2.0f});
    const float fSrc[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    float fOut[3] = {7.0f, 7.0f, 7.0f};
    FIRJob Job;
    Job.fpSrc = fSrc;
    Job.fpDst = fOut;
    Job.lCount = 3;
    // A nonzero lSkip makes the job return without writing, although its pointers and count are
    // valid.
    Job.lSkip = 1;
    Op.ThreadPoolWork(0, &Job);
    EXPECT_EQ(fOut[0], 7.0f);
    Job.lSkip = 0;
    Job.dpSrc = nullptr;  // half a double pair: the float pair runs
    double dOut = 5.0;
    Job.dpDst = &dOut;
    // The double pair has a destination but no source, so the complete float pair is used: 1 * 1 +
    // 2 * 2 = 5 for the first output and 1 * 3 + 2 * 4 = 11 for the last.
    Op.ThreadPoolWork(0, &Job);
    EXPECT_EQ(dOut, 5.0);
    EXPECT_EQ(fOut[0], 5.0f);
    EXPECT_EQ(fOut[2], 11.0f);

    Job.fpSrc = nullptr;  // neither pair complete: nothing
    fOut[0] = 7.0f;
    Op.ThreadPoolWork(0, &Job);
    EXPECT_EQ(fOut[0], 7.0f);

    Op.lFIRLength = 0;  // no taps: zeros
    Job.fpSrc = fSrc;
    // A sum over no taps is 0, and the job must write it; leaving the outputs alone would hand old
    // data to the caller.
    Op.ThreadPoolWork(0, &Job);
    EXPECT_EQ(fOut[0], 0.0f);
    EXPECT_EQ(fOut[2], 0.0f);
}

TEST_P(clDSPOpJobTest, PoolRunsSplitBlock)
{
    // A block of 10 outputs over 4 workers: runs of 2, 2, 2 and 4.
    clFreeSetGuard FreeSet {ProcessorBits()};
    clPoolProbe Op(dspop_magic);
    const std::vector<double> vecRev = {0.5, -0.25, 2.0};
    Op.LoadReversedTaps(vecRev);
    // 10 outputs with 3 taps read 10 + 3 - 1 = 12 source values.
    std::vector<double> vecSrc(12);
    for (size_t i = 0; i < vecSrc.size(); i++)
        vecSrc[i] = double(i * i) - 3.0;
    std::vector<double> vecDst(10, 0.0);
    Op.AllocateProcessors(4);
    void *vpArgs[4];
    for (int32_t i = 0; i < 4; i++)
    {
        FIRJob &Job = Op.Jobs[size_t(i)];
        // Resets the job first, so that nothing remains in the fields not set below, such as the
        // float pair or lSkip.
        Job = FIRJob();
        // Worker i starts at element 2 * i of both arrays. The source ranges overlap by the filter
        // length, which is harmless for reading; the output ranges do not meet, so the workers
        // need no lock.
        Job.dpSrc = vecSrc.data() + i * 2;
        Job.dpDst = vecDst.data() + i * 2;
        Job.lCount = i == 3 ? 4 : 2;
        vpArgs[i] = &Job;
    }
    // The outputs are read right after this call, so it must not return before the four jobs are
    // done.
    Op.ThreadPoolSubmit(4, vpArgs);
    // Equality can be exact at each level: the source values are small integers and the taps
    // multiples of 1/4, so no step rounds.
    for (size_t i = 0; i < 10; i++)
        EXPECT_EQ(vecDst[i], 0.5 * vecSrc[i] - 0.25 * vecSrc[i + 1] + 2.0 * vecSrc[i + 2]) << i;
}

TEST_P(clDSPOpJobTest, WorkersFlushSubnormals)
{
    // The submitting thread keeps subnormals; the workers set their own mode.
    const unsigned uiCsr = _mm_getcsr();
    // The mode belongs to the thread. New threads start with a copy of their creator's register,
    // so with the bits cleared here the workers must set them themselves.
    _mm_setcsr(uiCsr & ~0x8040u);
    clFreeSetGuard FreeSet {ProcessorBits()};
    clPoolProbe Op(dspop_magic);
    Op.LoadReversedTaps(std::vector<double>{1.0});
    const double dSubnormal = std::numeric_limits<double>::denorm_min() * 12345.0;
    double dDirect = 0.0;
    FIRJob Job;
    Job.dpSrc = &dSubnormal;
    Job.dpDst = &dDirect;
    Job.lCount = 1;
    Op.ThreadPoolWork(0, &Job);
    // Compared while this thread still keeps subnormals. With subnormal inputs read as zero, a
    // flushed result of 0 would compare equal and the check would show nothing.
    EXPECT_EQ(dDirect, dSubnormal);

    // -1 is neither the subnormal nor 0, so a worker that never wrote its output is told apart
    // from one that flushed it.
    double dPooled[2] = {-1.0, -1.0};
    Op.AllocateProcessors(2);
    void *vpArgs[2];
    for (int32_t i = 0; i < 2; i++)
    {
        // Both workers get the same input and filter and differ in the destination, so each
        // worker's own mode is seen.
        Op.Jobs[size_t(i)] = Job;
        Op.Jobs[size_t(i)].dpDst = &dPooled[i];
        vpArgs[i] = &Op.Jobs[size_t(i)];
    }
    Op.ThreadPoolSubmit(2, vpArgs);
    // Restored before the final checks, so the thread leaves the test with the mode it came with.
    _mm_setcsr(uiCsr);
    EXPECT_EQ(dPooled[0], 0.0);
    EXPECT_EQ(dPooled[1], 0.0);
}

DSP_LEVEL_TEST_SUITE(clDSPOpJobTest);

}  // namespace
