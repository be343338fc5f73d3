/*
 * Checks which pool workers ask for the real-time class and which processors they run on. A test
 * engine runs one batch in which each worker stores its own thread and affinity under its index,
 * while a recorder collects the thread and affinity of each real-time request. The tests match the
 * two by thread. The recorder must exist before the workers start, and results are read after the
 * pool has ended.
 */
#include "EngineTestSupport.h"

#include "engine/clTarvanelDeltaSigma.h"
#include "platform/ErrorText.h"
#include "tests/platform/ProAudioRecorder.h"

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <set>

namespace
{
// Processors the calling thread may run on, numbers 0 to 63 only. Tests pin to these alone, since
// binding to a processor outside the allowed set can fail.
std::vector<uint32_t> AllowedCpus()
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    sched_getaffinity(0, sizeof(Set), &Set);
    std::vector<uint32_t> vecCpus;
    for (uint32_t uCpu = 0; uCpu < 64; uCpu++)
        if (CPU_ISSET(uCpu, &Set))
            vecCpus.push_back(uCpu);
    return vecCpus;
}

ProcessorMask CpuMask(uint32_t uCpu)
{
    ProcessorMask Mask;
    Mask.Mask.set(uCpu);
    return Mask;
}

cpu_set_t CpuSet(uint32_t uCpu)
{
    cpu_set_t Set;
    // CPU_EQUAL compares the whole set, so bits left over from the stack would spoil the
    // comparison.
    CPU_ZERO(&Set);
    CPU_SET(uCpu, &Set);
    return Set;
}

// The engine pool with a job that notes each worker's thread and binding.
class clPoolEngine : public clTestEngine
{
public:
    // Each job writes only the slot of its own index, so no lock is needed. A slot still zero
    // after RunPool() means that worker never ran its job.
    pthread_t Workers[ENGINE_CHANNELS] = {};
    cpu_set_t Affinity[ENGINE_CHANNELS] = {};

    // Starts the 128 workers, runs one batch and ends them; uChannels is the
    // back-end's channel count.
    void RunPool(uint32_t uChannels)
    {
        auto *pBackEnd = new clNullEngine();
        pBackEnd->Initialize(clString(), uChannels, 0, 0, nullptr);
        InitializeWith(pBackEnd, new clNullEngine());
        ThreadPoolCreate(ENGINE_CHANNELS);
        ThreadPoolSubmit(ENGINE_CHANNELS, nullptr);
        ThreadPoolDestroy();
    }
    // Index of a worker thread, -1 for another thread.
    int WorkerOf(pthread_t Thread) const
    {
        for (int i = 0; i < ENGINE_CHANNELS; i++)
            if (pthread_equal(Workers[i], Thread))
                return i;
        return -1;
    }

protected:
    void ThreadPoolJob(int32_t lIndex, void *) override
    {
        Workers[lIndex] = pthread_self();
        // Process id 0 means the calling thread, so this has to run inside the worker.
        sched_getaffinity(0, sizeof(cpu_set_t), &Affinity[lIndex]);
    }
};

// A request from a thread outside the pool adds -1, which makes the comparison with Indices()
// fail.
std::set<int> ProAudioWorkers(ProAudioRecorder &Recorder, const clPoolEngine &E)
{
    std::set<int> setWorkers;
    for (const ProAudioRecorder::Call &Made : Recorder.Recorded())
        setWorkers.insert(E.WorkerOf(Made.Thread));
    return setWorkers;
}

std::set<int> Indices(int iCount)
{
    std::set<int> setIndices;
    for (int i = 0; i < iCount; i++)
        setIndices.insert(i);
    return setIndices;
}
}  // namespace

TEST(TarvanelEngineWorkers, FirstWorkersJoinTheRealTimeClass)
{
    struct Case
    {
        uint32_t uChannels;
        int iJoining;
    };
    // At least eight workers join, more when there are more channels: 2 gives 8, 12 gives 12.
    for (const Case &C : {Case{2, 8}, Case{8, 8}, Case{12, 12}})
    {
        SCOPED_TRACE(C.uChannels);
        ProAudioRecorder Recorder(0);
        clPoolEngine E;
        E.RunPool(C.uChannels);
        EXPECT_EQ(ProAudioWorkers(Recorder, E), Indices(C.iJoining));
    }
}

TEST(TarvanelEngineWorkers, RefusedRealTimeClassIsLoggedAndWorkersGoOn)
{
    EngineLogFile LogFile;
    EngineLog Lines;
    ProAudioRecorder Recorder(EPERM);
    clPoolEngine E;
    E.RunPool(2);
    for (int i = 0; i < ENGINE_CHANNELS; i++)
        EXPECT_NE(E.Workers[i], pthread_t()) << i;
    const std::string strErrno = platform::ErrnoText(EPERM);
    for (int i = 0; i < 8; i++)
    {
        const std::string strText =
            "clTarvanelEngine::ThreadPoolInitThread(" + std::to_string(i) + "): AvSetMmThreadCharacteristics()";
        EXPECT_EQ(Lines.Details('#', strText), std::vector<std::string>{strErrno}) << i;
    }
    // Worker 8 is the first past the eight that join for 2 channels; it never asks, so it logs no
    // refusal.
    EXPECT_EQ(Lines.Count('#', "clTarvanelEngine::ThreadPoolInitThread(8): AvSetMmThreadCharacteristics()"), 0u);
}

TEST(TarvanelEngineWorkers, ConverterWorkersJoinTheRealTimeClassOnTheirMasks)
{
    const std::vector<uint32_t> vecCpus = AllowedCpus();
    // With one processor both masks would be equal, and each count below would be 2 instead of 1.
    if (vecCpus.size() < 2)
        GTEST_SKIP() << "fewer than 2 allowed processors";
    EngineLogFile LogFile;
    EngineLog Lines;
    ProAudioRecorder Recorder(EPERM);
    {
        clTarvanelDeltaSigma Converter;
        Converter.SetWorkerProcessors(CpuMask(vecCpus[0]), CpuMask(vecCpus.back()));
        Converter.ThreadPoolCreate(2);
        Converter.ThreadPoolDestroy();
    }
    const auto vecCalls = Recorder.Recorded();
    ASSERT_EQ(vecCalls.size(), 2u);
    const cpu_set_t First = CpuSet(vecCpus[0]), Last = CpuSet(vecCpus.back());
    int iFirst = 0, iLast = 0;
    // The workers may start in either order, so matches are counted rather than looked up by
    // position.
    for (const ProAudioRecorder::Call &Made : vecCalls)
    {
        iFirst += CPU_EQUAL(&Made.Affinity, &First);
        iLast += CPU_EQUAL(&Made.Affinity, &Last);
    }
    EXPECT_EQ(iFirst, 1);
    EXPECT_EQ(iLast, 1);
    EXPECT_EQ(Lines.Details('#', "clTarvanelDeltaSigma::ThreadPoolInitThread(): AvSetMmThreadCharacteristics()"),
              (std::vector<std::string>{platform::ErrnoText(EPERM), platform::ErrnoText(EPERM)}));
}

TEST(TarvanelEngineWorkers, PinnedWorkersRunOnTheirMasks)
{
    const std::vector<uint32_t> vecCpus = AllowedCpus();
    if (vecCpus.size() < 2)
        GTEST_SKIP() << "fewer than 2 allowed processors";
    ProAudioRecorder Recorder(0);
    clPoolEngine E;
    // Masks wrap around: with three allowed processors, workers 0 to 7 get entries 0, 1, 2, 0, 1,
    // 2, 0, 1.
    for (int i = 0; i < 8; i++)
        E.ChannelMask[i] = CpuMask(vecCpus[i % vecCpus.size()]);
    E.RunPool(2);
    cpu_set_t Unpinned;
    // New threads inherit their creator's affinity, so workers 8 and up, without a mask, must
    // match this test thread.
    sched_getaffinity(0, sizeof(Unpinned), &Unpinned);
    for (int i = 0; i < ENGINE_CHANNELS; i++)
    {
        const cpu_set_t Expected = i < 8 ? CpuSet(vecCpus[i % vecCpus.size()]) : Unpinned;
        EXPECT_TRUE(CPU_EQUAL(&E.Affinity[i], &Expected)) << i;
    }
}
