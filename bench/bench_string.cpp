// clString beside std::string doing the same work on texts of 8 bytes to
// 64 KiB: copying (a shared buffer against a byte copy), copying and then
// editing one byte (which makes the clString copy private), appending 16-byte
// pieces up to the length, and comparing two texts that differ in the last
// byte. After the usual report a table gives both times and their ratio.
#include "core/clString.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace
{

// The letters repeat with period 26, so 28 bytes end in "ab". No byte is zero, so the text keeps
// its full length when clOurs::Make passes it on as a C string.
std::string Text(size_t sizeLen)
{
    std::string str(sizeLen, 'a');
    for (size_t i = 0; i < sizeLen; i++)
        str[i] = static_cast<char>('a' + i % 26);
    return str;
}

// The same operations on both types.
struct clOurs
{
    using String = clString;
    static String Make(const std::string &str) { return clString(str.c_str()); }
    static void Append(String &s, const char *cp) { s += cp; }
    // clString gets its right side as a bare C string, while clStd below compares two objects that
    // both know their length.
    static int Compare(const String &a, const String &b) { return a.Compare(b.c_str()); }
    static void Edit(String &s) { s[0] = 'z'; }
    static const char *Data(const String &s) { return s.c_str(); }
};

struct clStd
{
    using String = std::string;
    static String Make(const std::string &str) { return str; }
    static void Append(String &s, const char *cp) { s += cp; }
    static int Compare(const String &a, const String &b) { return a.compare(b); }
    static void Edit(String &s) { s[0] = 'z'; }
    static const char *Data(const String &s) { return s.c_str(); }
};

template <class S>
void BM_Copy(benchmark::State &State)
{
    const typename S::String Src = S::Make(Text(size_t(State.range(0))));
    for (auto _ : State)
    {
        // The copy is built and destroyed inside the loop, so its destructor is part of the
        // measured time.
        typename S::String Copy(Src);
        benchmark::DoNotOptimize(S::Data(Copy));
    }
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

template <class S>
void BM_CopyEdit(benchmark::State &State)
{
    const typename S::String Src = S::Make(Text(size_t(State.range(0))));
    for (auto _ : State)
    {
        typename S::String Copy(Src);
        S::Edit(Copy);
        benchmark::DoNotOptimize(S::Data(Copy));
    }
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

template <class S>
void BM_Append(benchmark::State &State)
{
    // Whole pieces only: 1024 bytes make 64 appends, 65536 make 4096. The byte count at the end
    // uses lPieces * 16, the bytes really appended.
    const int64_t lPieces = State.range(0) / 16;
    for (auto _ : State)
    {
        typename S::String s = S::Make("");
        for (int64_t l = 0; l < lPieces; l++)
            S::Append(s, "0123456789abcdef");
        benchmark::DoNotOptimize(S::Data(s));
    }
    State.SetBytesProcessed(State.iterations() * lPieces * 16);
}

template <class S>
void BM_Compare(benchmark::State &State)
{
    std::string strText = Text(size_t(State.range(0)));
    const typename S::String a = S::Make(strText);
    // Text yields only lower-case letters, so '#' is sure to differ, and only at the last
    // position. The equal bytes before it must be passed first. back() needs a non-empty text; the
    // smallest size is 8.
    strText.back() = '#';
    const typename S::String b = S::Make(strText);
    for (auto _ : State)
        benchmark::DoNotOptimize(S::Compare(a, b));
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

void Sizes(benchmark::internal::Benchmark *b)
{
    for (int64_t l : {8, 64, 1024, 65536})
        b->Arg(l);
    // The argument name puts "/bytes:N" into the benchmark's name, where
    // clRatioReporter::ReportRuns looks for it.
    b->ArgName("bytes");
}

BENCHMARK_TEMPLATE(BM_Copy, clOurs)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Copy, clStd)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_CopyEdit, clOurs)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_CopyEdit, clStd)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Append, clOurs)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Append, clStd)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Compare, clOurs)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Compare, clStd)->Apply(Sizes);

// Console output as usual, and the times kept for the closing table.
class clRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &vecRuns) override
    {
        // The base class prints first; the loop only collects. A later run with the same name
        // replaces the earlier time, so under repetitions the last one stays.
        ConsoleReporter::ReportRuns(vecRuns);
        for (const Run &r : vecRuns)
        {
            // Aggregates such as mean or median are no single runs, and a failed run has no usable
            // time.
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            // Names read "BM_<operation><clOurs|clStd>/bytes:N".
            const std::string strName = r.benchmark_name();
            const size_t sizeOpen = strName.find('<');
            // Skips "BM_" and stops before '<'. In "BM_CopyEdit<clStd>/bytes:64" the '<' is at 11,
            // so 8 characters from 3 give "CopyEdit".
            const std::string strOp = strName.substr(3, sizeOpen - 3);
            const bool bOurs = strName.find("<clOurs>") != std::string::npos;
            long long llBytes = 0;
            std::sscanf(strName.c_str() + strName.find("/bytes:"), "/bytes:%lld", &llBytes);
            // The adjusted time is per iteration in the run's own unit. For 2.5 microseconds the
            // multiplier is 1e6, and 2.5 * 1e9 / 1e6 gives 2500 ns.
            const double dNs = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            (bOurs ? mapOurs : mapStd)[{strOp, llBytes}] = dNs;
        }
    }

    void PrintTable() const
    {
        std::printf("\n%-10s %8s %14s %14s %8s\n", "operation", "bytes", "clString ns", "std::string ns", "ratio");
        for (const auto &[Key, dOurs] : mapOurs)
        {
            // A benchmark filter may have run only one of the two types; such a row has no ratio
            // and is left out. A ratio below 1 means clString took less time.
            const auto it = mapStd.find(Key);
            if (it == mapStd.end())
                continue;
            std::printf("%-10s %8lld %14.1f %14.1f %8.2f\n", Key.first.c_str(), Key.second, dOurs, it->second,
                        dOurs / it->second);
        }
    }

private:
    using Key = std::pair<std::string, long long>;
    // Sorted by operation, then by size as a number, so 64 comes before 1024 in the table.
    std::map<Key, double> mapOurs, mapStd;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    clRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
