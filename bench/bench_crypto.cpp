// Cost of the handshake's crypto: Whirlpool beside Botan's on 64-byte and
// 16 KiB messages, Anubis key set-up and block encipherment beside
// libtomcrypt's (its tweaked cipher, the same work per block), and one
// 16-byte request of the random generator. After the usual report, our
// speed over the reference's (above 1: we are faster).
#include <benchmark/benchmark.h>
#include <botan/hash.h>
#include <tomcrypt.h>

#include <vector>

#include "bench/clTimeReporter.h"
#include "ondrel/crypto/Anubis.h"
#include "ondrel/crypto/Cprng.h"
#include "ondrel/crypto/Whirlpool.h"

namespace
{

// Times the handshake's primitives with Google Benchmark, pairing our Whirlpool and Anubis
// functions with library ones that do the same work on the same bytes. Hash and cipher inputs come
// from a fixed-seed linear congruential generator, so both sides of a pair see identical data.
// Objects are created before the timing loop, which leaves the operation itself in the measured
// time. main runs the benchmarks through the reporter, then matches their names against the
// comparison table to print the ratios.
std::vector<uint8_t> Message(size_t uiSize)
{
    std::vector<uint8_t> v(uiSize);
    uint32_t uiState = 12345;
    for (auto &uc : v)
    {
        uiState = uiState * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat with short periods.
        // The first step from 12345 gives 87628868, whose top byte is 5.
        uc = uint8_t(uiState >> 24);
    }
    return v;
}

void OurWhirlpool(benchmark::State &State)
{
    const std::vector<uint8_t> vData = Message(size_t(State.range(0)));
    WhirlpoolState *pHash = WhirlpoolCreate();
    uint8_t ucDigest[64];
    for (auto _ : State)
    {
        WhirlpoolHash(pHash, ucDigest, vData.data(), uint32_t(vData.size()));
        benchmark::DoNotOptimize(ucDigest);
    }
    WhirlpoolDestroy(pHash);
    State.SetBytesProcessed(int64_t(State.iterations()) * State.range(0));
}

void BotanWhirlpool(benchmark::State &State)
{
    const std::vector<uint8_t> vData = Message(size_t(State.range(0)));
    auto pHash = Botan::HashFunction::create_or_throw("Whirlpool");
    uint8_t ucDigest[64];
    for (auto _ : State)
    {
        pHash->update(vData.data(), vData.size());
        // final also resets the hash object, so the next iteration starts a new message on the
        // same object.
        pHash->final(ucDigest);
        benchmark::DoNotOptimize(ucDigest);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * State.range(0));
}

void OurAnubisKeySetup(benchmark::State &State)
{
    const std::vector<uint8_t> vKey = Message(16);
    AnubisContext *pContext = AnubisCreate(128);
    for (auto _ : State)
    {
        AnubisKeySetup(pContext, vKey.data());
        benchmark::ClobberMemory();
    }
    AnubisDestroy(pContext);
}

void TomcryptAnubisKeySetup(benchmark::State &State)
{
    const std::vector<uint8_t> vKey = Message(16);
    symmetric_key Key;
    for (auto _ : State)
    {
        // The 0 asks libtomcrypt for its default number of rounds for this key length.
        anubis_setup(vKey.data(), 16, 0, &Key);
        benchmark::ClobberMemory();
    }
}

// One iteration covers 16 * 256 = 4096 bytes, which spreads the loop's own overhead over many
// blocks.
constexpr int iBlocks = 256;

void OurAnubisEncrypt(benchmark::State &State)
{
    const std::vector<uint8_t> vKey = Message(16);
    std::vector<uint8_t> vData = Message(16 * iBlocks);
    AnubisContext *pContext = AnubisCreate(128);
    AnubisKeySetup(pContext, vKey.data());
    for (auto _ : State)
    {
        // Encrypts in place: each iteration takes the previous one's ciphertext as input, so no
        // copy enters the measured time.
        for (int i = 0; i < iBlocks; i++)
            AnubisEncrypt(pContext, vData.data() + 16 * i, vData.data() + 16 * i);
        benchmark::ClobberMemory();
    }
    AnubisDestroy(pContext);
    State.SetBytesProcessed(int64_t(State.iterations()) * 16 * iBlocks);
}

void TomcryptAnubisEncrypt(benchmark::State &State)
{
    const std::vector<uint8_t> vKey = Message(16);
    std::vector<uint8_t> vData = Message(16 * iBlocks);
    symmetric_key Key;
    anubis_setup(vKey.data(), 16, 0, &Key);
    for (auto _ : State)
    {
        for (int i = 0; i < iBlocks; i++)
            anubis_ecb_encrypt(vData.data() + 16 * i, vData.data() + 16 * i, &Key);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * 16 * iBlocks);
}

void GeneratorRequest(benchmark::State &State)
{
    CprngState *pRandom = CprngCreate();
    // Seeded before the loop, so this call isn't part of the time per request.
    CprngSeed(pRandom);
    uint8_t ucOut[16];
    for (auto _ : State)
    {
        CprngRandomBytes(pRandom, ucOut, sizeof(ucOut));
        benchmark::DoNotOptimize(ucOut);
    }
    CprngDestroy(pRandom);
}

// Our speed over the reference's: the reference's time over ours.
const clTimeReporter::RatioRow CompareRows[] = {
    {"OurWhirlpool/64", "BotanWhirlpool/64", "OurWhirlpool/64"},
    {"OurWhirlpool/16384", "BotanWhirlpool/16384", "OurWhirlpool/16384"},
    {"OurAnubisKeySetup", "TomcryptAnubisKeySetup", "OurAnubisKeySetup"},
    {"OurAnubisEncrypt", "TomcryptAnubisEncrypt", "OurAnubisEncrypt"},
};

}  // namespace

// The sizes become part of the names that the comparison table looks up, such as OurWhirlpool/64.
// With padding, 64 bytes take 2 compressions and 16384 bytes take 257, so the short message shows
// the finishing cost and the long one the bulk speed.
BENCHMARK(OurWhirlpool)->Arg(64)->Arg(16384);
BENCHMARK(BotanWhirlpool)->Arg(64)->Arg(16384);
BENCHMARK(OurAnubisKeySetup);
BENCHMARK(TomcryptAnubisKeySetup);
BENCHMARK(OurAnubisEncrypt);
BENCHMARK(TomcryptAnubisEncrypt);
BENCHMARK(GeneratorRequest);

// Initialize comes first because it takes the library's own flags out of the arguments; the ratios
// need the times that the run leaves in the reporter.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatios("Our speed over the reference's (above 1: we are faster):", CompareRows);
    benchmark::Shutdown();
    return 0;
}
