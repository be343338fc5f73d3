// Fork-join round trip of clThreadPool (one empty job on each of n workers,
// back to the caller) for 2 to 64 workers, beside an empty OpenMP parallel
// region of n threads; prints the time ratios at the end.
#include "bench/clTimeReporter.h"
#include "system/clThreadPool.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <omp.h>
#include <string>
#include <vector>

namespace
{

class clEmptyPool : public clThreadPool
{
};

void BM_clThreadPool(benchmark::State &state)
{
    const int32_t lWorkers = int32_t(state.range(0));
    clEmptyPool Pool;
    Pool.ThreadPoolCreate(lWorkers);
    for (auto _ : state)
        Pool.ThreadPoolSubmit(lWorkers, nullptr);
    Pool.ThreadPoolDestroy();
}

void BM_OpenMP(benchmark::State &state)
{
    const int iThreads = int(state.range(0));
    for (auto _ : state)
    {
#pragma omp parallel num_threads(iThreads)
        {
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK(BM_clThreadPool)->RangeMultiplier(2)->Range(2, 64)->UseRealTime();
BENCHMARK(BM_OpenMP)->RangeMultiplier(2)->Range(2, 64)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    printf("\nround trip relative to an empty OpenMP parallel region (lower is faster):\n");
    for (int iWorkers = 2; iWorkers <= 64; iWorkers *= 2)
    {
        const std::string strSuffix = std::string("/").append(std::to_string(iWorkers)).append("/real_time");
        const auto Pool = Reporter.Times.find("BM_clThreadPool" + strSuffix);
        const auto Omp = Reporter.Times.find("BM_OpenMP" + strSuffix);
        if (Pool != Reporter.Times.end() && Omp != Reporter.Times.end())
            printf("  %2d workers  %.2f\n", iWorkers, Pool->second / Omp->second);
    }
    benchmark::Shutdown();
    return 0;
}
