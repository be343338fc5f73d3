// Decoding a FLAC file to interleaved 32-bit integers: clReadFLAC (blocks of
// 1/75 s through its FIFO) against libFLAC's file decoder with a minimal
// interleaving write callback, on the same page-cached flac-made file. The
// ratio shows the reader's own cost on top of the decoding.
#include <benchmark/benchmark.h>

#include <FLAC/stream_decoder.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/clTimeReporter.h"
#include "sources/clReadFLAC.h"

namespace
{

// A 20 s stereo noise file of uBits at 44100 Hz, made by sox and flac.
std::string MakeFile(uint32_t uBits)
{
    const std::string strPath = "/tmp/tarvanel_bench_readflac_" + std::to_string(uBits) + ".flac";
    const std::string strWave = strPath + ".wav";
    // The && runs flac only when sox succeeded, and the shell returns the status of the last
    // command run, so a failure in either tool reaches iStatus.
    const std::string strCommand = "sox -n -r 44100 -e signed -b " + std::to_string(uBits) + " -c 2 " + strWave +
                                   " synth 20 whitenoise pinknoise vol 0.5 && flac -s -f -o " + strPath + " " +
                                   strWave + " 2>/dev/null";
    const int iStatus = std::system(strCommand.c_str());
    std::remove(strWave.c_str());
    return iStatus == 0 ? strPath : std::string();
}

// Both files are made on the first call, whichever depth is asked for, and kept for the process. A
// failed build stays an empty string and is not retried. Any depth other than 16 selects the
// 24-bit file.
const std::string &FileFor(uint32_t uBits)
{
    static const std::string Files[2] = {MakeFile(16), MakeFile(24)};
    return Files[uBits == 16 ? 0 : 1];
}

void SetBytes(benchmark::State &State)
{
    // Counts decoded output, not file size: 44100 x 20 frames x 2 channels x 4 bytes = 7056000
    // bytes a pass, the same for both depths.
    State.SetBytesProcessed(int64_t(State.iterations()) * 44100 * 20 * 2 * 4);
}

void ReaderDecode(benchmark::State &State)
{
    const std::string &strPath = FileFor(uint32_t(State.range(0)));
    clReadFLAC Reader;
    if (strPath.empty() || !Reader.Open(strPath.c_str(), false))
    {
        State.SkipWithError("no test file");
        return;
    }
    // Bytes to 32-bit values: 1/75 s at 44100 Hz is 588 frames, so 1176 values in stereo.
    std::vector<int32_t> Out(Reader.GetBlockSize() / 4);
    for (auto _ : State)
    {
        // The reader is opened once, outside the timing, so each pass must select the track again
        // to start from its beginning.
        Reader.SetTrack(1);
        // The first short read ends the pass.
        while (Reader.Read(Out.data(), 1) == Out.size())
            benchmark::DoNotOptimize(Out.data());
    }
    SetBytes(State);
}

// The direct consumer: interleaves each frame into one buffer.
struct DirectSink
{
    std::vector<int32_t> Out;
};

FLAC__StreamDecoderWriteStatus DirectWrite(const FLAC__StreamDecoder *, const FLAC__Frame *pFrame,
                                           const FLAC__int32 *const ipBuffer[], void *vpSink)
{
    auto &Out = static_cast<DirectSink *>(vpSink)->Out;
    const uint32_t uFrames = pFrame->header.blocksize;
    const uint32_t uChannels = pFrame->header.channels;
    // Equal-sized frames leave the size unchanged, so the buffer is rarely reallocated.
    Out.resize(size_t(uFrames) * uChannels);
    for (uint32_t c = 0; c < uChannels; c++)
        for (uint32_t j = 0; j < uFrames; j++)
            Out[size_t(j) * uChannels + c] = ipBuffer[c][j];
    benchmark::DoNotOptimize(Out.data());
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC refuses to initialise without an error callback.
void DirectError(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}

void LibFLACDecode(benchmark::State &State)
{
    const std::string &strPath = FileFor(uint32_t(State.range(0)));
    FLAC__StreamDecoder *pDecoder = FLAC__stream_decoder_new();
    DirectSink Sink;
    for (auto _ : State)
    {
        // Finishing the decoder closes the file and resets it, so every pass initialises again,
        // inside the timing. An empty path fails here and skips the benchmark.
        if (FLAC__stream_decoder_init_file(pDecoder, strPath.c_str(), DirectWrite, nullptr, DirectError, &Sink) !=
            FLAC__STREAM_DECODER_INIT_STATUS_OK)
        {
            State.SkipWithError("init failed");
            break;
        }
        FLAC__stream_decoder_process_until_end_of_stream(pDecoder);
        FLAC__stream_decoder_finish(pDecoder);
    }
    FLAC__stream_decoder_delete(pDecoder);
    SetBytes(State);
}

// The names must match the registered function plus its argument, as in ReaderDecode/16, with the
// reference before the reader.
const clTimeReporter::RatioRow Rows[] = {
    {"16-bit stereo", "LibFLACDecode/16", "ReaderDecode/16"},
    {"24-bit stereo", "LibFLACDecode/24", "ReaderDecode/24"},
};

}  // namespace

BENCHMARK(ReaderDecode)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(LibFLACDecode)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatios("FLAC decoding, the reader's speed over libFLAC's direct decode (above 1: we are faster):",
                         Rows);
    benchmark::Shutdown();
    // FileFor returns the cached paths, so this deletes the files the benchmarks used.
    for (uint32_t uBits : {16u, 24u})
        std::remove(FileFor(uBits).c_str());
    return 0;
}
