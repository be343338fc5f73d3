// Device sample-format conversions on 4096 samples, each against a plain
// scalar loop of the same rule (compiled without vectorisation): the
// vectorised forms at every processor level this machine has, the others
// once. Prints ns per sample and our speed over the plain loop (above 1: we
// are faster).
#include "bench/clTimeReporter.h"
#include "platform/ProcessorLevel.h"
#include "output/DeviceConvert.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// Measures how fast 32-bit engine samples are converted to and from device formats, and checks the
// results against simple reference loops. Each row of the conversion table pairs one function with
// its plain loop, and main registers both as benchmarks that go through the same runner. The
// runner fills fresh buffers from a fixed seed, forces a processor level if asked, times whole
// blocks and then releases the level. The final report finds the times by benchmark name, so the
// names built at registration and at lookup must agree.
constexpr size_t sizeCount = 4096;

// The plain loops: one sample at a time through typed buffers.
#define PLAIN __attribute__((noinline, optimize("no-tree-vectorize")))

// Reverses the bytes of a value of any width; the width comes from the argument's type, so callers
// must pass exactly the device's type. As a 16-bit value 0x1234 becomes 0x3412.
template <class T> T Swap(T v)
{
    unsigned char ucp[sizeof(T)];
    std::memcpy(ucp, &v, sizeof(T));
    for (size_t b = 0; b < sizeof(T) / 2; ++b)
        std::swap(ucp[b], ucp[sizeof(T) - 1 - b]);
    std::memcpy(&v, ucp, sizeof(T));
    return v;
}

// Turns a scaled sample into an integer, cutting any fraction off towards zero and clamping what
// doesn't fit. An input of 1.0 scales to 2147483648.0, one more than int32_t can hold, and gives
// INT32_MAX; -1.0 scales to -2147483648.0, which passes both limits and converts exactly.
int32_t Saturate(double d)
{
    // NaN fails both range tests below and would reach the cast, whose result is then undefined;
    // here it becomes silence.
    if (d != d)
        return 0;
    if (d >= 2147483648.0)
        return INT32_MAX;
    if (d < -2147483648.0)
        return INT32_MIN;
    return int32_t(d);
}

// Keeps the high half and drops the rest without rounding, so 0x12345678 gives 0x1234. The shift
// is arithmetic and rounds down: -1 stays -1, while 0x0000FFFF gives 0. Like the other typed LE
// loops, it stores in the host's byte order and so needs a little-endian host.
PLAIN void PlainToInt16LE(void *d, const int32_t *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        static_cast<int16_t *>(d)[i] = int16_t(s[i] >> 16);
}

PLAIN void PlainToInt16BE(void *d, const int32_t *s, size_t n)
{
    // The cast to int16_t must come before Swap: the shift yields a 32-bit int, and Swap would
    // otherwise reverse four bytes.
    for (size_t i = 0; i < n; ++i)
        static_cast<int16_t *>(d)[i] = Swap(int16_t(s[i] >> 16));
}

PLAIN void PlainFromInt16LE(int32_t *d, const void *s, size_t n)
{
    // Read as unsigned and widened before the shift, so the sample's sign bit lands in bit 31:
    // 0xFFFE becomes 0xFFFE0000, which is -131072.
    for (size_t i = 0; i < n; ++i)
        d[i] = int32_t(uint32_t(static_cast<const uint16_t *>(s)[i]) << 16);
}

PLAIN void PlainFromInt16BE(int32_t *d, const void *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = int32_t(uint32_t(Swap(static_cast<const uint16_t *>(s)[i])) << 16);
}

// Packs three bytes per sample with no padding and drops the lowest byte: 0x12345678 is stored as
// 56 34 12. Writing bytes avoids unaligned wider stores and doesn't depend on the host's byte
// order.
PLAIN void PlainToInt24LE(void *d, const int32_t *s, size_t n)
{
    auto *uc = static_cast<unsigned char *>(d);
    for (size_t i = 0; i < n; ++i)
    {
        uc[3 * i] = (unsigned char)(s[i] >> 8);
        uc[3 * i + 1] = (unsigned char)(s[i] >> 16);
        uc[3 * i + 2] = (unsigned char)(s[i] >> 24);
    }
}

PLAIN void PlainToInt24BE(void *d, const int32_t *s, size_t n)
{
    auto *uc = static_cast<unsigned char *>(d);
    for (size_t i = 0; i < n; ++i)
    {
        uc[3 * i] = (unsigned char)(s[i] >> 24);
        uc[3 * i + 1] = (unsigned char)(s[i] >> 16);
        uc[3 * i + 2] = (unsigned char)(s[i] >> 8);
    }
}

// Puts the three bytes in the upper 24 bits and leaves the low byte zero, so 56 34 12 gives
// 0x12345600. No sign extension is needed, as the top device byte already fills bits 24 to 31.
PLAIN void PlainFromInt24LE(int32_t *d, const void *s, size_t n)
{
    const auto *uc = static_cast<const unsigned char *>(s);
    for (size_t i = 0; i < n; ++i)
        d[i] = int32_t(uint32_t(uc[3 * i]) << 8 | uint32_t(uc[3 * i + 1]) << 16 | uint32_t(uc[3 * i + 2]) << 24);
}

PLAIN void PlainFromInt24BE(int32_t *d, const void *s, size_t n)
{
    const auto *uc = static_cast<const unsigned char *>(s);
    for (size_t i = 0; i < n; ++i)
        d[i] = int32_t(uint32_t(uc[3 * i]) << 24 | uint32_t(uc[3 * i + 1]) << 16 | uint32_t(uc[3 * i + 2]) << 8);
}

PLAIN void PlainToInt32LE(void *d, const int32_t *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        static_cast<int32_t *>(d)[i] = s[i];
}

PLAIN void PlainToInt32BE(void *d, const int32_t *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        static_cast<int32_t *>(d)[i] = Swap(s[i]);
}

PLAIN void PlainFromInt32LE(int32_t *d, const void *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<const int32_t *>(s)[i];
}

PLAIN void PlainFromInt32BE(int32_t *d, const void *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = Swap(static_cast<const int32_t *>(s)[i]);
}

// The 24-bit value sits in the low end of its 32-bit container with the sign copied into the top
// byte: 0x80000000 becomes 0xFF800000.
PLAIN void PlainToInt24In32LE(void *d, const int32_t *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        static_cast<int32_t *>(d)[i] = s[i] >> 8;
}

PLAIN void PlainToInt24In32BE(void *d, const int32_t *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        static_cast<int32_t *>(d)[i] = Swap(s[i] >> 8);
}

// The left shift pushes out the container's top byte, so its content doesn't matter: 0xFF800000
// and 0x00800000 both give 0x80000000.
PLAIN void PlainFromInt24In32LE(int32_t *d, const void *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = int32_t(static_cast<const uint32_t *>(s)[i] << 8);
}

PLAIN void PlainFromInt24In32BE(int32_t *d, const void *s, size_t n)
{
    // Bytes are put in host order before the shift; shifting first would discard a byte of the
    // sample instead of the padding.
    for (size_t i = 0; i < n; ++i)
        d[i] = int32_t(Swap(static_cast<const uint32_t *>(s)[i]) << 8);
}

// The conversion to float rounds to 24 significant bits, after which the power of two scales
// exactly. INT32_MAX therefore rounds up to 2147483648 and gives 1.0, and INT32_MIN gives -1.0.
PLAIN void PlainToFloat32LE(void *d, const int32_t *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        static_cast<float *>(d)[i] = float(s[i]) * 0x1p-31f;
}

PLAIN void PlainToFloat32BE(void *d, const int32_t *s, size_t n)
{
    // The reversed pattern is kept as an integer, because as a float it could be a NaN, whose bits
    // may change when it is moved.
    for (size_t i = 0; i < n; ++i)
        static_cast<uint32_t *>(d)[i] = Swap(std::bit_cast<uint32_t>(float(s[i]) * 0x1p-31f));
}

PLAIN void PlainFromFloat32LE(int32_t *d, const void *s, size_t n)
{
    // Scaled in double, where the product is exact; 0.5 gives 1073741824.
    for (size_t i = 0; i < n; ++i)
        d[i] = Saturate(double(static_cast<const float *>(s)[i]) * 0x1p31);
}

PLAIN void PlainFromFloat32BE(int32_t *d, const void *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = Saturate(double(std::bit_cast<float>(Swap(static_cast<const uint32_t *>(s)[i]))) * 0x1p31);
}

PLAIN void PlainToFloat64LE(void *d, const int32_t *s, size_t n)
{
    // A double holds each int32_t exactly, so this conversion loses nothing and the matching input
    // loop returns the same integer.
    for (size_t i = 0; i < n; ++i)
        static_cast<double *>(d)[i] = double(s[i]) * 0x1p-31;
}

PLAIN void PlainToFloat64BE(void *d, const int32_t *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        static_cast<uint64_t *>(d)[i] = Swap(std::bit_cast<uint64_t>(double(s[i]) * 0x1p-31));
}

PLAIN void PlainFromFloat64LE(int32_t *d, const void *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = Saturate(static_cast<const double *>(s)[i] * 0x1p31);
}

PLAIN void PlainFromFloat64BE(int32_t *d, const void *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = Saturate(std::bit_cast<double>(Swap(static_cast<const uint64_t *>(s)[i])) * 0x1p31);
}

using OutFn = void (*)(void *, const int32_t *, size_t);
using InFn = void (*)(int32_t *, const void *, size_t);

// Device format of a conversion: its width and, for input, what its
// samples hold (float input gets values in range).
enum class Kind
{
    // Any bit pattern is a valid integer sample, so random bytes will do. Output conversions use
    // this kind too, since they overwrite the device buffer.
    Int,
    // Random bytes could form NaNs, infinities or huge values here, so Fill draws real numbers in
    // range instead.
    Float,
    Double
};

// One row of the table. A row serves a single direction: either the two output pointers or the two
// input pointers are set, and a null fnOut tells Run and SameResults to take the input pair.
struct Conversion
{
    // Part of the benchmark names, and more than a label: Fill reads the BE ending to decide on
    // reversed storage.
    const char *cpName;
    // Bytes per device sample, 3 for packed 24-bit.
    size_t sizeWidth;
    Kind eKind;
    // True registers the conversion once per supported processor level, false once with no level
    // forced.
    bool bVector;
    OutFn fnOut, fnPlainOut;
    InFn fnIn, fnPlainIn;
};

using namespace deviceconvert;

const Conversion Conversions[] = {
    {"ToInt16LE", 2, Kind::Int, true, ToInt16LE, PlainToInt16LE, nullptr, nullptr},
    {"ToInt16BE", 2, Kind::Int, false, ToInt16BE, PlainToInt16BE, nullptr, nullptr},
    {"ToInt24LE", 3, Kind::Int, false, ToInt24LE, PlainToInt24LE, nullptr, nullptr},
    {"ToInt24BE", 3, Kind::Int, false, ToInt24BE, PlainToInt24BE, nullptr, nullptr},
    {"ToInt32LE", 4, Kind::Int, false, ToInt32LE, PlainToInt32LE, nullptr, nullptr},
    {"ToInt32BE", 4, Kind::Int, false, ToInt32BE, PlainToInt32BE, nullptr, nullptr},
    {"ToInt24In32LE", 4, Kind::Int, true, ToInt24In32LE, PlainToInt24In32LE, nullptr, nullptr},
    {"ToInt24In32BE", 4, Kind::Int, false, ToInt24In32BE, PlainToInt24In32BE, nullptr, nullptr},
    {"ToFloat32LE", 4, Kind::Int, true, ToFloat32LE, PlainToFloat32LE, nullptr, nullptr},
    {"ToFloat32BE", 4, Kind::Int, false, ToFloat32BE, PlainToFloat32BE, nullptr, nullptr},
    {"ToFloat64LE", 8, Kind::Int, true, ToFloat64LE, PlainToFloat64LE, nullptr, nullptr},
    {"ToFloat64BE", 8, Kind::Int, false, ToFloat64BE, PlainToFloat64BE, nullptr, nullptr},
    {"FromInt16LE", 2, Kind::Int, true, nullptr, nullptr, FromInt16LE, PlainFromInt16LE},
    {"FromInt16BE", 2, Kind::Int, false, nullptr, nullptr, FromInt16BE, PlainFromInt16BE},
    {"FromInt24LE", 3, Kind::Int, false, nullptr, nullptr, FromInt24LE, PlainFromInt24LE},
    {"FromInt24BE", 3, Kind::Int, false, nullptr, nullptr, FromInt24BE, PlainFromInt24BE},
    {"FromInt32LE", 4, Kind::Int, false, nullptr, nullptr, FromInt32LE, PlainFromInt32LE},
    {"FromInt32BE", 4, Kind::Int, false, nullptr, nullptr, FromInt32BE, PlainFromInt32BE},
    {"FromInt24In32LE", 4, Kind::Int, true, nullptr, nullptr, FromInt24In32LE, PlainFromInt24In32LE},
    {"FromInt24In32BE", 4, Kind::Int, false, nullptr, nullptr, FromInt24In32BE, PlainFromInt24In32BE},
    {"FromFloat32LE", 4, Kind::Float, true, nullptr, nullptr, FromFloat32LE, PlainFromFloat32LE},
    {"FromFloat32BE", 4, Kind::Float, false, nullptr, nullptr, FromFloat32BE, PlainFromFloat32BE},
    {"FromFloat64LE", 8, Kind::Double, true, nullptr, nullptr, FromFloat64LE, PlainFromFloat64LE},
    {"FromFloat64BE", 8, Kind::Double, false, nullptr, nullptr, FromFloat64BE, PlainFromFloat64BE},
};

// 64-byte aligned storage for the largest width.
struct alignas(64) Buffers
{
    // Takes 4 * 4096 = 16384 bytes, a multiple of 64, so the device buffer behind it is 64-byte
    // aligned as well.
    unsigned char ucpEngine[4 * sizeCount];
    unsigned char ucpDevice[8 * sizeCount];
};

// Random engine samples, or device samples of the conversion's kind (float
// and double in range, big-endian forms stored reversed).
void Fill(Buffers &b, const Conversion &c)
{
    // The seed is fixed so that each call for the same row writes the same bytes; SameResults
    // depends on this when it fills two buffers separately.
    std::mt19937 Gen(5);
    for (unsigned char &uc : b.ucpEngine)
        uc = (unsigned char)Gen();
    std::uniform_real_distribution<double> Dist(-1.0, 1.0);
    const bool bBig = std::string(c.cpName).ends_with("BE");
    for (size_t i = 0; i < sizeCount; ++i)
    {
        unsigned char *ucp = b.ucpDevice + c.sizeWidth * i;
        if (c.eKind == Kind::Int)
            for (size_t k = 0; k < c.sizeWidth; ++k)
                ucp[k] = (unsigned char)Gen();
        else if (c.eKind == Kind::Float)
        {
            const float f = float(Dist(Gen));
            std::memcpy(ucp, &f, 4);
        }
        else
        {
            const double d = Dist(Gen);
            std::memcpy(ucp, &d, 8);
        }
        // Integer samples are skipped, as random bytes are just as random in either order.
        if (bBig && c.eKind != Kind::Int)
            std::reverse(ucp, ucp + c.sizeWidth);
    }
}

// Body of each benchmark here. An iLevel of -1 forces nothing. Allocation and filling come before
// the loop and aren't timed.
void Run(benchmark::State &State, const Conversion &c, bool bPlain, int iLevel)
{
    if (iLevel >= 0)
        DSPForceLevel(static_cast<clDSPLevel>(iLevel));
    auto upBuffers = std::make_unique<Buffers>();
    Fill(*upBuffers, c);
    auto *ipEngine = reinterpret_cast<int32_t *>(upBuffers->ucpEngine);
    void *pDevice = upBuffers->ucpDevice;
    for (auto _ : State)
    {
        // The choice of function is made once per 4096 samples and in the same way for both sides,
        // so it hardly affects the comparison.
        if (c.fnOut != nullptr)
            (bPlain ? c.fnPlainOut : c.fnOut)(pDevice, ipEngine, sizeCount);
        else
            (bPlain ? c.fnPlainIn : c.fnIn)(ipEngine, pDevice, sizeCount);
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * int64_t(sizeCount));
    // Ends a forced level, so that it doesn't carry over into the benchmarks that follow.
    DSPReleaseLevel();
}

// Both ways agree on the same data.
bool SameResults(const Conversion &c)
{
    // make_unique zeroes the storage. A 16-bit conversion uses just 8192 of the 32768 device
    // bytes, and the rest must match too when the whole structures are compared.
    auto upOurs = std::make_unique<Buffers>();
    auto upPlain = std::make_unique<Buffers>();
    Fill(*upOurs, c);
    Fill(*upPlain, c);
    if (c.fnOut != nullptr)
    {
        c.fnOut(upOurs->ucpDevice, reinterpret_cast<int32_t *>(upOurs->ucpEngine), sizeCount);
        c.fnPlainOut(upPlain->ucpDevice, reinterpret_cast<int32_t *>(upPlain->ucpEngine), sizeCount);
    }
    else
    {
        c.fnIn(reinterpret_cast<int32_t *>(upOurs->ucpEngine), upOurs->ucpDevice, sizeCount);
        c.fnPlainIn(reinterpret_cast<int32_t *>(upPlain->ucpEngine), upPlain->ucpDevice, sizeCount);
    }
    // Compares input and output buffers bit for bit, so a changed source also counts as a
    // difference. The structure has no padding: 16384 + 32768 = 49152 is a multiple of 64.
    return std::memcmp(upOurs.get(), upPlain.get(), sizeof(Buffers)) == 0;
}

// Builds the key for both registration and lookup: Ours/ToInt16BE without a level, or with the
// level's name as a third part.
std::string OursName(const Conversion &c, int iLevel)
{
    return std::string("Ours/") + c.cpName + (iLevel >= 0 ? std::string("/") + DSPLevelName(clDSPLevel(iLevel)) : "");
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    for (const Conversion &c : Conversions)
    {
        // The lambdas run after this loop has ended; capturing c by reference works because the
        // row lives in the static table.
        benchmark::RegisterBenchmark((std::string("Plain/") + c.cpName).c_str(),
                                     [&c](benchmark::State &s) { Run(s, c, true, -1); });
        if (!c.bVector)
            benchmark::RegisterBenchmark(OursName(c, -1).c_str(), [&c](benchmark::State &s) { Run(s, c, false, -1); });
        else
            for (clDSPLevel eLevel : DSPLevelAll)
                if (DSPLevelSupported(eLevel))
                    benchmark::RegisterBenchmark(OursName(c, int(eLevel)).c_str(),
                                                 [&c, eLevel](benchmark::State &s) { Run(s, c, false, int(eLevel)); });
    }
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);

    std::printf("\n%u samples; ns per sample, ours and the plain scalar loop, and our speed over it (above 1: "
                "we are faster):\n",
                unsigned(sizeCount));
    std::printf("  %-16s %-9s %10s %10s %8s %s\n", "conversion", "level", "ours", "plain", "speed", "same");
    for (const Conversion &c : Conversions)
    {
        // A benchmark left out by a filter on the command line has no time, and its row is
        // skipped.
        const auto Plain = Reporter.Times.find(std::string("Plain/") + c.cpName);
        if (Plain == Reporter.Times.end())
            continue;
        // Checked once per conversion with no level forced here, so all level rows of a conversion
        // repeat the same answer.
        const bool bSame = SameResults(c);
        // Vector forms go through levels 0 to 3, the others make a single pass with -1. Levels
        // this processor lacks were not registered, so the lookup below passes over them.
        for (int iLevel = c.bVector ? 0 : -1; iLevel < (c.bVector ? 4 : 0); ++iLevel)
        {
            const auto Ours = Reporter.Times.find(OursName(c, iLevel));
            if (Ours == Reporter.Times.end())
                continue;
            // Times are per iteration of 4096 samples: 2048 ns for ours and 8192 ns for the plain
            // loop print as 0.5000, 2.0000 and a speed of 4.00.
            std::printf("  %-16s %-9s %10.4f %10.4f %8.2f %s\n", c.cpName,
                        iLevel >= 0 ? DSPLevelName(clDSPLevel(iLevel)) : "scalar", Ours->second / sizeCount,
                        Plain->second / sizeCount, Plain->second / Ours->second, bSame ? "yes" : "NO");
        }
    }
    benchmark::Shutdown();
    return 0;
}
