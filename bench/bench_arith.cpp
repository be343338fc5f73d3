// Element-wise multiply, the channel-mix multiply-add, the dot product and
// the block copy of clDSPOp at 588, 4096 and 1M float samples, at every
// processor level this machine has, beside VOLK doing the same work (VOLK
// picks its own best kernel; it has no multiply-add and no copy, so those
// rows run its scalar multiply followed by its add, and memcpy). After the
// usual report a table gives both times and their ratio per level.
#include <benchmark/benchmark.h>
#include <volk/volk.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/clBenchObject.h"
#include "platform/ProcessorLevel.h"
#include "dsp/primitives/clDSPOp.h"

namespace
{

const int32_t lSizes[] = {588, 4096, 1 << 20};
constexpr float fGain = 0.7071f;

// A VOLK-aligned float block.
class clVolkBlock
{
public:
    explicit clVolkBlock(int32_t lCount, float fValue)
        : fpData(static_cast<float *>(volk_malloc(sizeof(float) * lCount, volk_get_alignment())))
    {
        for (int32_t i = 0; i < lCount; i++)
            fpData[i] = fValue + 0.001f * static_cast<float>(i % 97);
    }
    ~clVolkBlock() { volk_free(fpData); }
    clVolkBlock(const clVolkBlock &) = delete;
    clVolkBlock &operator=(const clVolkBlock &) = delete;
    float *Data() { return fpData; }

private:
    float *fpData;
};

struct clBlocks
{
    explicit clBlocks(int32_t lCount) : A(lCount, 0.5f), B(lCount, -0.25f), D(lCount, 0.0f) {}
    clVolkBlock A, B, D;
};

enum class clKernel
{
    Mul,
    MulAdd,
    DotProduct,
    Copy
};

const char *KernelName(clKernel eKernel)
{
    switch (eKernel)
    {
        case clKernel::Mul: return "Mul";
        case clKernel::MulAdd: return "MulAdd";
        case clKernel::DotProduct: return "DotProduct";
        default: return "Copy";
    }
}

void Ours(benchmark::State &State, clKernel eKernel, clDSPLevel eLevel, int32_t lCount)
{
    std::unique_ptr<clDSPOp> spDSP = MakeBenchObject(false);
    clBlocks Blk(lCount);
    DSPForceLevel(eLevel);
    for (auto _ : State)
    {
        switch (eKernel)
        {
            case clKernel::Mul: spDSP->Mul(Blk.D.Data(), Blk.A.Data(), Blk.B.Data(), lCount); break;
            case clKernel::MulAdd: spDSP->MulAdd(Blk.D.Data(), Blk.A.Data(), fGain, lCount); break;
            case clKernel::DotProduct:
                benchmark::DoNotOptimize(spDSP->DotProduct(Blk.A.Data(), Blk.B.Data(), lCount));
                break;
            case clKernel::Copy: spDSP->Copy(Blk.D.Data(), Blk.A.Data(), lCount); break;
        }
        benchmark::ClobberMemory();
    }
    DSPReleaseLevel();
    State.SetItemsProcessed(State.iterations() * lCount);
}

void Volk(benchmark::State &State, clKernel eKernel, int32_t lCount)
{
    clBlocks Blk(lCount);
    clVolkBlock Tmp(lCount, 0.0f);
    const unsigned int uiCount = static_cast<unsigned int>(lCount);
    for (auto _ : State)
    {
        switch (eKernel)
        {
            case clKernel::Mul:
                volk_32f_x2_multiply_32f(Blk.D.Data(), Blk.A.Data(), Blk.B.Data(), uiCount);
                break;
            case clKernel::MulAdd:
                volk_32f_s32f_multiply_32f(Tmp.Data(), Blk.A.Data(), fGain, uiCount);
                volk_32f_x2_add_32f(Blk.D.Data(), Blk.D.Data(), Tmp.Data(), uiCount);
                break;
            case clKernel::DotProduct:
            {
                float fResult;
                volk_32f_x2_dot_prod_32f(&fResult, Blk.A.Data(), Blk.B.Data(), uiCount);
                benchmark::DoNotOptimize(fResult);
                break;
            }
            case clKernel::Copy:
                std::memcpy(Blk.D.Data(), Blk.A.Data(), sizeof(float) * uiCount);
                break;
        }
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * lCount);
}

// Names read "<kernel>/<level or VOLK>/<samples>".
class clRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &Runs) override
    {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run &R : Runs)
        {
            if (R.run_type != Run::RT_Iteration || R.error_occurred)
                continue;
            const std::string sName = R.benchmark_name();
            const size_t uiFirst = sName.find('/');
            const size_t uiSecond = sName.find('/', uiFirst + 1);
            if (uiFirst == std::string::npos || uiSecond == std::string::npos)
                continue;
            const std::string sKernel = sName.substr(0, uiFirst);
            const std::string sWho = sName.substr(uiFirst + 1, uiSecond - uiFirst - 1);
            const long lSize = std::stol(sName.substr(uiSecond + 1));
            const double dNs = R.GetAdjustedRealTime();
            if (sWho == "VOLK")
                Volk[{sKernel, lSize}] = dNs;
            else
                Times[{sKernel, lSize, sWho}] = dNs;
        }
    }

    void PrintTable() const
    {
        std::printf("\n%-11s %8s %-9s %14s %14s %8s\n", "kernel", "samples", "level", "clDSPOp ns",
                    "VOLK ns", "ratio");
        for (const auto &[Key, dOurs] : Times)
        {
            const auto &[sKernel, lSize, sLevel] = Key;
            const auto It = Volk.find({sKernel, lSize});
            if (It == Volk.end())
                continue;
            std::printf("%-11s %8ld %-9s %14.1f %14.1f %8.2f\n", sKernel.c_str(), lSize,
                        sLevel.c_str(), dOurs, It->second, dOurs / It->second);
        }
        std::printf("ratio = clDSPOp time / VOLK time (below 1: clDSPOp is faster)\n");
    }

private:
    std::map<std::tuple<std::string, long, std::string>, double> Times;
    std::map<std::tuple<std::string, long>, double> Volk;
};

void Register()
{
    for (clKernel eKernel : {clKernel::Mul, clKernel::MulAdd, clKernel::DotProduct, clKernel::Copy})
        for (int32_t lCount : lSizes)
        {
            const std::string sSize = std::to_string(lCount);
            for (clDSPLevel eLevel : DSPLevelAll)
            {
                if (!DSPLevelSupported(eLevel))
                    continue;
                std::string sName = KernelName(eKernel);
                sName += '/';
                sName += DSPLevelName(eLevel);
                sName += '/';
                sName += sSize;
                benchmark::RegisterBenchmark(sName.c_str(), Ours, eKernel, eLevel, lCount);
            }
            std::string sName = KernelName(eKernel);
            sName += "/VOLK/";
            sName += sSize;
            benchmark::RegisterBenchmark(sName.c_str(), Volk, eKernel, lCount);
        }
}

}  // namespace

int main(int argc, char **argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
