// Fork-join round trip of clThreadPool (one empty job on each of n workers,
// back to the caller) for 2 workers up to the number of hardware threads,
// beside an empty OpenMP parallel region of n threads under both
// OMP_WAIT_POLICY=active and passive. The policy is read once when OpenMP
// starts, so each policy's rows run in a child copy of this program started
// with it; the children report their times back through a pipe. Prints our
// speed over OpenMP's at the end.
#include "bench/clTimeReporter.h"
#include "system/clThreadPool.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <thread>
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

int MaxThreads()
{
    return int(std::max(2u, std::thread::hardware_concurrency()));
}

BENCHMARK(BM_clThreadPool)->RangeMultiplier(2)->Range(2, MaxThreads())->UseRealTime();
BENCHMARK(BM_OpenMP)->RangeMultiplier(2)->Range(2, MaxThreads())->UseRealTime();

const char *const cpChildFlag = "--omp-child";

std::string Quote(const std::string &str)
{
    std::string strOut(1, '\'');
    for (char c : str)
    {
        if (c == '\'')
            strOut.append("'\\''");
        else
            strOut.push_back(c);
    }
    strOut.push_back('\'');
    return strOut;
}

// Runs this program's OpenMP rows under cpPolicy; returns their times by
// benchmark name.
std::map<std::string, double> RunChild(const char *cpPolicy, const std::vector<std::string> &vecArgs)
{
    char cPath[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", cPath, sizeof(cPath) - 1);
    std::map<std::string, double> mapTimes;
    if (n <= 0)
        return mapTimes;
    std::string strCommand = std::string("OMP_WAIT_POLICY=") + cpPolicy + " " + Quote(cPath) + " " + cpChildFlag;
    for (const std::string &str : vecArgs)
    {
        strCommand.push_back(' ');
        strCommand.append(Quote(str));
    }
    FILE *pPipe = popen(strCommand.c_str(), "r");
    if (pPipe == nullptr)
        return mapTimes;
    char cName[512];
    double dTime;
    while (std::fscanf(pPipe, "%511s %lf", cName, &dTime) == 2)
        mapTimes[cName] = dTime;
    pclose(pPipe);
    return mapTimes;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool bChild = argc > 1 && std::strcmp(argv[1], cpChildFlag) == 0;
    std::vector<std::string> vecArgs(argv + (bChild ? 2 : 1), argv + argc);
    std::vector<std::string> vecOwn = {argv[0]};
    vecOwn.insert(vecOwn.end(), vecArgs.begin(), vecArgs.end());
    vecOwn.push_back(bChild ? "--benchmark_filter=BM_OpenMP" : "--benchmark_filter=BM_clThreadPool");
    std::vector<char *> vecArgv;
    for (std::string &str : vecOwn)
        vecArgv.push_back(str.data());
    int iArgc = int(vecArgv.size());
    benchmark::Initialize(&iArgc, vecArgv.data());
    if (benchmark::ReportUnrecognizedArguments(iArgc, vecArgv.data()))
        return 1;
    clTimeReporter Reporter;
    if (bChild)
    {
        // The usual report goes to stderr, the times to the parent.
        Reporter.SetOutputStream(&std::cerr);
        Reporter.SetErrorStream(&std::cerr);
        benchmark::RunSpecifiedBenchmarks(&Reporter);
        for (const auto &[strName, dTime] : Reporter.Times)
            std::printf("%s %.17g\n", strName.c_str(), dTime);
        benchmark::Shutdown();
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const char *const Policies[] = {"active", "passive"};
    std::map<std::string, double> mapOmp[2];
    for (int i = 0; i < 2; i++)
    {
        std::fprintf(stderr, "\nOpenMP, OMP_WAIT_POLICY=%s:\n", Policies[i]);
        std::fflush(stderr);
        mapOmp[i] = RunChild(Policies[i], vecArgs);
    }
    std::printf("\nspeed = OpenMP round trip / clThreadPool round trip (above 1: we are faster):\n");
    std::printf("  %8s %14s %14s %14s %8s %8s\n", "workers", "pool ns", "omp active ns", "omp passive ns", "active",
                "passive");
    for (int iWorkers = 2; iWorkers <= MaxThreads(); iWorkers *= 2)
    {
        const std::string strSuffix = std::string("/").append(std::to_string(iWorkers)).append("/real_time");
        const auto Pool = Reporter.Times.find("BM_clThreadPool" + strSuffix);
        const auto Active = mapOmp[0].find("BM_OpenMP" + strSuffix);
        const auto Passive = mapOmp[1].find("BM_OpenMP" + strSuffix);
        if (Pool == Reporter.Times.end() || Active == mapOmp[0].end() || Passive == mapOmp[1].end())
            continue;
        std::printf("  %8d %14.0f %14.0f %14.0f %8.2f %8.2f\n", iWorkers, Pool->second, Active->second,
                    Passive->second, Active->second / Pool->second, Passive->second / Pool->second);
    }
    benchmark::Shutdown();
    return 0;
}
