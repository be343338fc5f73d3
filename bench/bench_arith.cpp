// Element-wise multiply, the channel-mix multiply-add, the dot product and
// the block copy of clDSPOp at 588, 4096 and 1M samples, at every processor
// level this machine has, beside a reference doing the same work in one run:
// VOLK for the float multiply and dot product (the dot product with the
// fastest of VOLK's kernels for this machine, timed at start-up), a plain
// AVX2 FMA loop for the multiply-add (float and double) and the double dot
// product (VOLK has neither), memcpy for the copy. After the usual report a
// table gives both times and our speed over the reference's.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <volk/volk.h>

#include <chrono>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/clBenchObject.h"
#include "bench/clPlainKernels.h"
#include "platform/ProcessorLevel.h"
#include "dsp/primitives/clDSPOp.h"

namespace
{

// Times each clDSPOp kernel against a reference on equal data and prints the two side by side.
// Register creates one Ours benchmark per kernel, size and supported level, and one Reference
// benchmark per kernel and size. The benchmark's name is the only link between a run and its table
// row: Register builds it, and ReportRuns takes it apart again to file the time. PrintTable
// therefore has to come after the run.
const int32_t lSizes[] = {588, 4096, 1 << 20};
constexpr float fGain = 0.7071f;

// A VOLK-aligned block.
template <class T>
class clVolkBlock
{
public:
    explicit clVolkBlock(int32_t lCount, T tValue)
        : tpData(static_cast<T *>(volk_malloc(sizeof(T) * size_t(lCount), volk_get_alignment())))
    {
        // Filling the block also touches its memory before any timing starts. The values repeat
        // every 97 elements and stay within 0.096 of tValue, so a block started at 0.5 runs from
        // 0.5 to 0.596.
        for (int32_t i = 0; i < lCount; i++)
            tpData[i] = tValue + T(0.001) * static_cast<T>(i % 97);
    }
    ~clVolkBlock() { volk_free(tpData); }
    // The block owns its volk_malloc memory, and a copy would free it a second time.
    clVolkBlock(const clVolkBlock &) = delete;
    clVolkBlock &operator=(const clVolkBlock &) = delete;
    T *Data() { return tpData; }

private:
    T *tpData;
};

// Two inputs, A and B, and the destination D; the dot products leave D alone.
template <class T>
struct clBlocks
{
    explicit clBlocks(int32_t lCount) : A(lCount, T(0.5)), B(lCount, T(-0.25)), D(lCount, T(0)) {}
    clVolkBlock<T> A, B, D;
};

enum class clKernel
{
    Mul,
    MulAdd,
    DotProduct,
    Copy,
    MulAddDouble,
    DotProductDouble
};

// The name becomes the first part of a benchmark name and the key of Refs, so it must be unique
// and hold no slash.
const char *KernelName(clKernel eKernel)
{
    switch (eKernel)
    {
        case clKernel::Mul: return "Mul";
        case clKernel::MulAdd: return "MulAdd";
        case clKernel::DotProduct: return "DotProduct";
        case clKernel::MulAddDouble: return "MulAdd(double)";
        case clKernel::DotProductDouble: return "DotProduct(double)";
        default: return "Copy";
    }
}

std::string ReferenceName(clKernel eKernel)
{
    switch (eKernel)
    {
        case clKernel::Mul: return "VOLK";
        case clKernel::DotProduct: return std::string("VOLK ") + VolkBestDot();
        case clKernel::Copy: return "memcpy";
        // Covers MulAdd in both precisions and the double dot product.
        default: return "FMA loop";
    }
}

// The switch sits inside the timed loop, as it does in Reference, so both sides carry its cost.
void Ours(benchmark::State &State, clKernel eKernel, clDSPLevel eLevel, int32_t lCount)
{
    std::unique_ptr<clDSPOp> spDSP = MakeBenchObject(false);
    clBlocks<float> Blk(lCount);
    clBlocks<double> BlkD(lCount);
    // The level is not tied to spDSP, so it is forced just before the loop and released after it,
    // or it would carry over into the next benchmark.
    DSPForceLevel(eLevel);
    for (auto _ : State)
    {
        switch (eKernel)
        {
            case clKernel::Mul: spDSP->Mul(Blk.D.Data(), Blk.A.Data(), Blk.B.Data(), lCount); break;
            case clKernel::MulAdd: spDSP->MulAdd(Blk.D.Data(), Blk.A.Data(), fGain, lCount); break;
            case clKernel::DotProduct:
                // The result is otherwise unused; without this the compiler could drop the work.
                benchmark::DoNotOptimize(spDSP->DotProduct(Blk.A.Data(), Blk.B.Data(), lCount));
                break;
            case clKernel::Copy: spDSP->Copy(Blk.D.Data(), Blk.A.Data(), lCount); break;
            case clKernel::MulAddDouble: spDSP->MulAdd(BlkD.D.Data(), BlkD.A.Data(), double(fGain), lCount); break;
            case clKernel::DotProductDouble:
                benchmark::DoNotOptimize(spDSP->DotProduct(BlkD.A.Data(), BlkD.B.Data(), lCount));
                break;
        }
        // Makes the compiler treat the stores to D as seen, so that no iteration is optimised
        // away.
        benchmark::ClobberMemory();
    }
    DSPReleaseLevel();
    State.SetItemsProcessed(State.iterations() * lCount);
}

void Reference(benchmark::State &State, clKernel eKernel, int32_t lCount)
{
    clBlocks<float> Blk(lCount);
    clBlocks<double> BlkD(lCount);
    // The check comes before the switch and so covers the VOLK and memcpy kernels too. On a
    // processor without these features no reference gets a time, and PrintTable then has no rows
    // to print.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
    {
        State.SkipWithError("processor lacks AVX2 with FMA");
        return;
    }
    const unsigned int uiCount = static_cast<unsigned int>(lCount);
    for (auto _ : State)
    {
        switch (eKernel)
        {
            case clKernel::Mul:
                volk_32f_x2_multiply_32f(Blk.D.Data(), Blk.A.Data(), Blk.B.Data(), uiCount);
                break;
            case clKernel::MulAdd: PlainMulAdd(Blk.D.Data(), Blk.A.Data(), fGain, lCount); break;
            case clKernel::DotProduct:
            {
                float fResult;
                volk_32f_x2_dot_prod_32f(&fResult, Blk.A.Data(), Blk.B.Data(), uiCount);
                benchmark::DoNotOptimize(fResult);
                break;
            }
            case clKernel::MulAddDouble: PlainMulAdd(BlkD.D.Data(), BlkD.A.Data(), double(fGain), lCount); break;
            case clKernel::DotProductDouble:
                benchmark::DoNotOptimize(PlainDot(BlkD.A.Data(), BlkD.B.Data(), lCount));
                break;
            case clKernel::Copy:
                std::memcpy(Blk.D.Data(), Blk.A.Data(), sizeof(float) * uiCount);
                break;
        }
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * lCount);
}

// Names read "<kernel>/<level or ref>/<samples>".
class clRatioReporter : public benchmark::ConsoleReporter
{
public:
    // Prints the usual report first, then files each run's time per iteration under the parts of
    // its name. With repetitions, a later run overwrites the earlier one of the same name.
    void ReportRuns(const std::vector<Run> &Runs) override
    {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run &R : Runs)
        {
            // Aggregates such as mean and median are left out, as are runs that ended in
            // SkipWithError.
            if (R.run_type != Run::RT_Iteration || R.error_occurred)
                continue;
            const std::string sName = R.benchmark_name();
            const size_t uiFirst = sName.find('/');
            const size_t uiSecond = sName.find('/', uiFirst + 1);
            // A name without two slashes is none of Register's and gets no table row.
            if (uiFirst == std::string::npos || uiSecond == std::string::npos)
                continue;
            const std::string sKernel = sName.substr(0, uiFirst);
            // In "Mul/ref/4096" the slashes are at 3 and 7, so this takes the 3 characters from
            // position 4, "ref", and the size is read from position 8.
            const std::string sWho = sName.substr(uiFirst + 1, uiSecond - uiFirst - 1);
            const long lSize = std::stol(sName.substr(uiSecond + 1));
            // Nanoseconds, the library's default unit, since Register sets no other.
            const double dNs = R.GetAdjustedRealTime();
            if (sWho == "ref")
                Volk[{sKernel, lSize}] = dNs;
            else
                Times[{sKernel, lSize, sWho}] = dNs;
        }
    }

    void PrintTable() const
    {
        std::printf("\n%-19s %8s %-9s %14s %-22s %14s %8s\n", "kernel", "samples", "level", "clDSPOp ns",
                    "reference", "reference ns", "speed");
        // The map's order groups the rows by kernel name, then by size as a number, then by level
        // name.
        for (const auto &[Key, dOurs] : Times)
        {
            const auto &[sKernel, lSize, sLevel] = Key;
            const auto It = Volk.find({sKernel, lSize});
            // A command-line filter can leave a level without its reference; such a row is
            // dropped.
            if (It == Volk.end())
                continue;
            // A reference time of 200 ns against 100 ns of ours prints as 2.00. Refs.at throws for
            // an unknown kernel, so Register must have entered every one it registers.
            std::printf("%-19s %8ld %-9s %14.1f %-22s %14.1f %8.2f\n", sKernel.c_str(), lSize, sLevel.c_str(),
                        dOurs, Refs.at(sKernel).c_str(), It->second, It->second / dOurs);
        }
        std::printf("speed = reference time / clDSPOp time (above 1: clDSPOp is faster)\n");
    }

private:
    std::map<std::tuple<std::string, long, std::string>, double> Times;
    // Times of all the references, the FMA loops and memcpy included, by kernel and samples.
    std::map<std::tuple<std::string, long>, double> Volk;

public:
    std::map<std::string, std::string> Refs;  // kernel name -> reference
};

void Register(clRatioReporter &Reporter)
{
    for (clKernel eKernel : {clKernel::Mul, clKernel::MulAdd, clKernel::DotProduct, clKernel::Copy,
                             clKernel::MulAddDouble, clKernel::DotProductDouble})
        for (int32_t lCount : lSizes)
        {
            const std::string sSize = std::to_string(lCount);
            for (clDSPLevel eLevel : DSPLevelAll)
            {
                // Unsupported levels are not registered at all, so they show up in neither the
                // report nor the table.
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
            sName += "/ref/";
            sName += sSize;
            benchmark::RegisterBenchmark(sName.c_str(), Reference, eKernel, lCount);
            Reporter.Refs[KernelName(eKernel)] = ReferenceName(eKernel);
        }
}

}  // namespace

int main(int argc, char **argv)
{
    // Called ahead of everything else so that its work falls outside the timed loops;
    // ReferenceName calls it again for the name.
    VolkBestDot();
    clRatioReporter Reporter;
    Register(Reporter);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
