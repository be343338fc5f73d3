// Throughput of one 1/75-second block (10240 ints) through the sample FIFOs,
// from a producer thread to the benchmark thread, beside
// boost::lockfree::spsc_queue; prints the time ratios at the end.
#include "core/clQueue.h"
#include "bench/clTimeReporter.h"
#include "core/clSyncQueue.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr size_t sizeBlock = 10240;
// Every queue here is sized to four blocks, 40960 ints, so that the producer can run ahead of the
// reader instead of handing over one block at a time.
constexpr size_t sizeRing = 4 * sizeBlock;

// The engine's way: waiting pushes with a time-out, waiting pulls.
void BM_clSyncQueue(benchmark::State &state)
{
    clSyncQueue<int> Queue;
    Queue.SetSize(sizeRing);
    Queue.SetActive(true);
    // No stop flag is needed here: the loop ends only when Push returns false.
    std::thread Producer([&] {
        std::vector<int> Block(sizeBlock, 1);
        while (Queue.Push(Block.data(), sizeBlock, 10000))
            Block[0]++;
    });
    std::vector<int> Block(sizeBlock);
    for (auto _ : state)
    {
        Queue.Pull(Block.data(), sizeBlock);
        benchmark::DoNotOptimize(Block.data());
    }
    // Must come before the join, since the producer leaves its loop only through a failed Push and
    // nothing drains the queue any more.
    Queue.SetActive(false);
    Producer.join();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizeBlock));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeBlock * sizeof(int)));
}

// The lock-free ring alone, both sides polling.
void BM_clQueue(benchmark::State &state)
{
    clQueue<int> Queue;
    Queue.SetSize(sizeRing);
    // The producer may read this flag with relaxed order because it carries no data; the join is
    // what synchronises the two threads at the end.
    std::atomic<bool> bStop{false};
    std::thread Producer([&] {
        std::vector<int> Block(sizeBlock, 1);
        while (!bStop.load(std::memory_order_relaxed))
        {
            // A failed push goes back to the loop condition, so a full queue cannot keep the
            // producer from seeing bStop once the reader has stopped.
            if (Queue.TryPush(Block.data(), sizeBlock))
                Block[0]++;
            else
                std::this_thread::yield();
        }
    });
    std::vector<int> Block(sizeBlock);
    for (auto _ : state)
    {
        while (!Queue.TryPull(Block.data(), sizeBlock))
            std::this_thread::yield();
        benchmark::DoNotOptimize(Block.data());
    }
    bStop = true;
    Producer.join();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizeBlock));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeBlock * sizeof(int)));
}

// The reference: whole blocks through boost's single-producer ring.
void BM_boost_spsc_queue(benchmark::State &state)
{
    boost::lockfree::spsc_queue<int> Queue(sizeRing);
    std::atomic<bool> bStop{false};
    std::thread Producer([&] {
        std::vector<int> Block(sizeBlock, 1);
        while (!bStop.load(std::memory_order_relaxed))
        {
            // boost's push stores as many elements as fit and returns the count, which is not used
            // here, so room for a whole block is checked first. Only this thread adds elements, so
            // the room cannot shrink before the push.
            if (Queue.write_available() >= sizeBlock)
            {
                Queue.push(Block.data(), sizeBlock);
                Block[0]++;
            }
            else
                std::this_thread::yield();
        }
    });
    std::vector<int> Block(sizeBlock);
    for (auto _ : state)
    {
        // The mirror of the producer's check: only this thread removes elements, so once 10240 are
        // readable the pop fills all of Block.
        while (Queue.read_available() < sizeBlock)
            std::this_thread::yield();
        Queue.pop(Block.data(), sizeBlock);
        benchmark::DoNotOptimize(Block.data());
    }
    bStop = true;
    Producer.join();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizeBlock));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeBlock * sizeof(int)));
}

// UseRealTime also appends "/real_time" to the names, and main looks them up in that form.
BENCHMARK(BM_clSyncQueue)->UseRealTime();
BENCHMARK(BM_clQueue)->UseRealTime();
BENCHMARK(BM_boost_spsc_queue)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    // A benchmark filter may leave out some of the three, so each name is looked up first. The
    // quotient is boost's time over ours: 6 against 3 prints 2.00.
    const auto Ref = Reporter.Times.find("BM_boost_spsc_queue/real_time");
    if (Ref != Reporter.Times.end())
    {
        printf("\nour speed over boost::lockfree::spsc_queue (above 1: we are faster):\n");
        for (const char *cpName : {"BM_clQueue/real_time", "BM_clSyncQueue/real_time"})
        {
            const auto It = Reporter.Times.find(cpName);
            if (It != Reporter.Times.end())
                printf("  %-28s %.2f\n", cpName, Ref->second / It->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
