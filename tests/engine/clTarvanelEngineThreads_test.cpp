#include "EngineTestSupport.h"

#include "engine/clTarvanelDeltaSigma.h"
#include "platform/ErrorText.h"
#include "platform/Thread.h"

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <set>

namespace
{
// Which threads asked for the real-time class, and what they were told.
struct ProAudioRecord
{
    std::mutex Mtx;
    std::vector<pthread_t> vecCallers;
    std::vector<cpu_set_t> vecAffinities;  // each caller's binding at the time
    std::atomic<int> iAnswer{0};
} ProAudioCalls;

int RecordProAudio()
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    sched_getaffinity(0, sizeof(Set), &Set);
    std::lock_guard<std::mutex> Lock(ProAudioCalls.Mtx);
    ProAudioCalls.vecCallers.push_back(pthread_self());
    ProAudioCalls.vecAffinities.push_back(Set);
    return ProAudioCalls.iAnswer;
}

// Puts the real-time request under the recorder for the life of a test.
class ProAudioSeam
{
public:
    explicit ProAudioSeam(int iAnswer)
    {
        std::lock_guard<std::mutex> Lock(ProAudioCalls.Mtx);
        ProAudioCalls.vecCallers.clear();
        ProAudioCalls.vecAffinities.clear();
        ProAudioCalls.iAnswer = iAnswer;
        platform::SetProAudioHook(&RecordProAudio);
    }
    ~ProAudioSeam() { platform::SetProAudioHook(nullptr); }
    ProAudioSeam(const ProAudioSeam &) = delete;
    ProAudioSeam &operator=(const ProAudioSeam &) = delete;
};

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
    CPU_ZERO(&Set);
    CPU_SET(uCpu, &Set);
    return Set;
}

// The engine pool with a job that notes each worker's thread and binding.
class clPoolEngine : public clTestEngine
{
public:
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
        sched_getaffinity(0, sizeof(cpu_set_t), &Affinity[lIndex]);
    }
};

std::set<int> ProAudioWorkers(const clPoolEngine &E)
{
    std::lock_guard<std::mutex> Lock(ProAudioCalls.Mtx);
    std::set<int> setWorkers;
    for (pthread_t Caller : ProAudioCalls.vecCallers)
        setWorkers.insert(E.WorkerOf(Caller));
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
    for (const Case &C : {Case{2, 8}, Case{8, 8}, Case{12, 12}})
    {
        SCOPED_TRACE(C.uChannels);
        ProAudioSeam Seam(0);
        clPoolEngine E;
        E.RunPool(C.uChannels);
        EXPECT_EQ(ProAudioWorkers(E), Indices(C.iJoining));
    }
}

TEST(TarvanelEngineWorkers, RefusedRealTimeClassIsLoggedAndWorkersGoOn)
{
    EngineLogFile LogFile;
    EngineLog Lines;
    ProAudioSeam Seam(EPERM);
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
    EXPECT_EQ(Lines.Count('#', "clTarvanelEngine::ThreadPoolInitThread(8): AvSetMmThreadCharacteristics()"), 0u);
}

TEST(TarvanelEngineWorkers, ConverterWorkersJoinTheRealTimeClassOnTheirMasks)
{
    const std::vector<uint32_t> vecCpus = AllowedCpus();
    if (vecCpus.size() < 2)
        GTEST_SKIP() << "fewer than 2 allowed processors";
    EngineLogFile LogFile;
    EngineLog Lines;
    ProAudioSeam Seam(EPERM);
    {
        clTarvanelDeltaSigma Converter;
        Converter.SetWorkerProcessors(CpuMask(vecCpus[0]), CpuMask(vecCpus.back()));
        Converter.ThreadPoolCreate(2);
        Converter.ThreadPoolDestroy();
    }
    std::lock_guard<std::mutex> Lock(ProAudioCalls.Mtx);
    ASSERT_EQ(ProAudioCalls.vecAffinities.size(), 2u);
    const cpu_set_t First = CpuSet(vecCpus[0]), Last = CpuSet(vecCpus.back());
    int iFirst = 0, iLast = 0;
    for (const cpu_set_t &Set : ProAudioCalls.vecAffinities)
    {
        iFirst += CPU_EQUAL(&Set, &First);
        iLast += CPU_EQUAL(&Set, &Last);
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
    ProAudioSeam Seam(0);
    clPoolEngine E;
    for (int i = 0; i < 8; i++)
        E.ChannelMask[i] = CpuMask(vecCpus[i % vecCpus.size()]);
    E.RunPool(2);
    cpu_set_t Unpinned;
    sched_getaffinity(0, sizeof(Unpinned), &Unpinned);
    for (int i = 0; i < ENGINE_CHANNELS; i++)
    {
        const cpu_set_t Expected = i < 8 ? CpuSet(vecCpus[i % vecCpus.size()]) : Unpinned;
        EXPECT_TRUE(CPU_EQUAL(&E.Affinity[i], &Expected)) << i;
    }
}
