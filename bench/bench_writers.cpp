// The FLAC, WavPack and MP3 writers beside their libraries called directly
// with the same settings (libFLAC level 8 into its own file, WavPack default
// lossless through a block callback into stdio, LAME into a buffer written
// with stdio), each caller reducing the samples itself. One file per
// iteration, fed in 10 ms blocks, written to the temporary folder. Prints
// each run's real-time factor and our speed over the direct call (above 1:
// we are faster; the wrapper's cost is 1 minus that).
// lame.h first: wavpack.h defines macros that clash with its enumerators.
#include <lame/lame.h>

#include "bench/clTimeReporter.h"
#include "formats/clWriteFLAC.h"
#include "formats/clWriteMP3.h"
#include "formats/clWriteWV.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <benchmark/benchmark.h>
#include <wavpack/wavpack.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Encodes synthetic audio to files through the project's writers and through the codec libraries,
// and compares the times. A Format sets the shape of the signal; MakeSignal builds it before the
// timed loop and ForEachBlock feeds it to either side in the same pieces. The benchmarks come in
// pairs, one per writer and one per library, and both halves must keep equal encoder settings or
// the ratio means nothing. Report attaches the real-time factor, and main prints the ratios by
// benchmark name and then deletes the output files.
struct Format
{
    const char *cpName;
    // Samples are held in 32 bits whatever uBits is; uBits tells how many of the top bits carry
    // signal.
    uint32_t uRate, uBits, uChannels;
    double dSeconds;  // audio per file
};

// Benchmarks pick an entry by index through their argument, and the MP3 pair uses entry 0, so the
// order is tied to the registrations and to the row labels in main.
const Format Formats[] = {
    {"44k1/16/2", 44100, 16, 2, 4.0},
    {"384k/32/8", 384000, 32, 8, 0.5},
};

std::string OutputPath(const char *cpName)
{
    return (std::filesystem::temp_directory_path() / cpName).string();
}

// Interleaved full-scale samples quantised to uBits: a sine per channel
// with a little noise.
std::vector<int32_t> MakeSignal(const Format &f)
{
    const size_t sizeFrames = size_t(f.dSeconds * f.uRate);
    std::vector<int32_t> vecSamples(sizeFrames * f.uChannels);
    uint32_t uSeed = 1;
    for (size_t i = 0; i < sizeFrames; i++)
        for (uint32_t c = 0; c < f.uChannels; c++)
        {
            // Unsigned arithmetic wraps, which gives a repeatable pseudo-random sequence. Its top
            // 24 bits divided by 2^24 lie in 0 to just under 1, so the noise added below stays
            // within 0.00005 either way, and with the 0.4 sine the sum cannot overflow the
            // conversion to 32 bits.
            uSeed = uSeed * 1664525u + 1013904223u;
            double d = 0.4 * std::sin(2.0 * M_PI * (300.0 + 97.0 * c) * double(i) / f.uRate) +
                       1e-4 * (double(uSeed >> 8) / 16777216.0 - 0.5);
            // The mask clears the bits below the format's width: for 16 bits it is 0xFFFF0000, for
            // 32 bits it keeps everything. A width of 0 would shift by 32, which is undefined.
            vecSamples[i * f.uChannels + c] =
                int32_t(std::lrint(d * 2147483647.0)) & int32_t(~0u << (32 - f.uBits));
        }
    return vecSamples;
}

// Calls fnBlock(samples, count) for every 10 ms block of the signal.
template <class Fn>
void ForEachBlock(const Format &f, const std::vector<int32_t> &vecSignal, Fn fnBlock)
{
    // Counts samples, not frames: 44100 Hz stereo gives 441 * 2 = 882, and 384000 Hz with 8
    // channels gives 30720. The rate must be at least 100, or the step is 0 and the loop never
    // ends. The min() below shortens a last block that is not full.
    const size_t sizeBlock = size_t(f.uRate / 100) * f.uChannels;
    for (size_t i = 0; i < vecSignal.size(); i += sizeBlock)
        fnBlock(vecSignal.data() + i, std::min(sizeBlock, vecSignal.size() - i));
}

void Report(benchmark::State &state, const Format &f)
{
    state.SetLabel(f.cpName);
    // Seconds of audio encoded, divided by elapsed time: ten 4 s files in 2 s show as 20.
    state.counters["x_realtime"] =
        benchmark::Counter(f.dSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WriteFLAC(benchmark::State &state)
{
    const Format &f = Formats[state.range(0)];
    const std::vector<int32_t> vecSignal = MakeSignal(f);
    const std::string strPath = OutputPath("bench_writers.flac");
    // One writer serves all iterations, with Create and Close inside the timed loop, so the cost
    // of starting and finishing a file is measured on both sides.
    clWriteFLAC Writer;
    for (auto _ : state)
    {
        Writer.Create(strPath.c_str(), f.uRate, f.uBits, f.uChannels, clTrackInfo());
        ForEachBlock(f, vecSignal, [&](const int32_t *ip, size_t n) { Writer.Write(ip, n); });
        Writer.Close();
    }
    Report(state, f);
}

void BM_LibFLAC(benchmark::State &state)
{
    const Format &f = Formats[state.range(0)];
    const std::vector<int32_t> vecSignal = MakeSignal(f);
    const std::string strPath = OutputPath("bench_writers_lib.flac");
    // Rounds the width up to a whole number of bytes, so 20 bits would be stored as 24.
    const uint32_t uStreamBits = f.uBits <= 16 ? 16 : f.uBits <= 24 ? 24 : 32;
    std::vector<int32_t> vecBuffer;
    for (auto _ : state)
    {
        FLAC__StreamEncoder *pEncoder = FLAC__stream_encoder_new();
        FLAC__StreamMetadata *pComment = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        // The encoder starts out restricted to the streamable subset. Of the two formats the
        // second lifts this, by its 32 bits; its rate of 384000 does not exceed the limit tested
        // here.
        if (f.uRate > 384000 || f.uBits > 24)
            FLAC__stream_encoder_set_streamable_subset(pEncoder, false);
        FLAC__stream_encoder_set_sample_rate(pEncoder, f.uRate);
        FLAC__stream_encoder_set_bits_per_sample(pEncoder, uStreamBits);
        FLAC__stream_encoder_set_channels(pEncoder, f.uChannels);
        FLAC__stream_encoder_set_compression_level(pEncoder, 8);
        // The encoder keeps the pointer and does not take ownership, so the block has to live
        // until the encoder has finished and is deleted separately below. This and the other
        // settings must come before the init call, after which they are refused.
        FLAC__stream_encoder_set_metadata(pEncoder, &pComment, 1);
        if (FLAC__stream_encoder_init_file(pEncoder, strPath.c_str(), nullptr, nullptr) !=
            FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        {
            state.SkipWithError("FLAC__stream_encoder_init_file");
            break;
        }
        ForEachBlock(f, vecSignal, [&](const int32_t *ip, size_t n) {
            vecBuffer.resize(n);
            // libFLAC expects values at the low end of the integer, so the top-aligned samples
            // move down: by 16 for a 16-bit stream, by 0 for 32.
            for (size_t i = 0; i < n; i++)
                vecBuffer[i] = ip[i] >> (32 - uStreamBits);
            FLAC__stream_encoder_process_interleaved(pEncoder, vecBuffer.data(), uint32_t(n / f.uChannels));
        });
        // Encodes what is still buffered and completes the file; it must precede the delete.
        FLAC__stream_encoder_finish(pEncoder);
        FLAC__stream_encoder_delete(pEncoder);
        FLAC__metadata_object_delete(pComment);
    }
    Report(state, f);
}

void BM_WriteWV(benchmark::State &state)
{
    const Format &f = Formats[state.range(0)];
    const std::vector<int32_t> vecSignal = MakeSignal(f);
    const std::string strPath = OutputPath("bench_writers.wv");
    clWriteWV Writer;
    for (auto _ : state)
    {
        Writer.Create(strPath.c_str(), f.uRate, f.uBits, f.uChannels, clTrackInfo());
        ForEachBlock(f, vecSignal, [&](const int32_t *ip, size_t n) { Writer.Write(ip, n); });
        Writer.Close();
    }
    Report(state, f);
}

int WriteBlock(void *vpFile, void *vpData, int32_t iBytes)
{
    // WavPack takes a nonzero result as success, so a short write reports failure.
    return fwrite(vpData, 1, size_t(iBytes), static_cast<FILE *>(vpFile)) == size_t(iBytes);
}

void BM_LibWavPack(benchmark::State &state)
{
    const Format &f = Formats[state.range(0)];
    const std::vector<int32_t> vecSignal = MakeSignal(f);
    const std::string strPath = OutputPath("bench_writers_lib.wv");
    const uint32_t uStreamBits = f.uBits <= 16 ? 16 : f.uBits <= 24 ? 24 : 32;
    // Speaker masks indexed by channel count, with as many bits set as there are channels: 0x3 for
    // 2, 0x63F for 8. Counts without a layout here have 0.
    const uint32_t uMasks[9] = {0, 0, 0x3, 0x7, 0x33, 0x37, 0x3F, 0, 0x63F};
    std::vector<int32_t> vecBuffer;
    for (auto _ : state)
    {
        FILE *pFile = fopen(strPath.c_str(), "wb");
        WavpackContext *pContext = WavpackOpenFileOutput(WriteBlock, pFile, nullptr);
        WavpackConfig Config = {};
        Config.bits_per_sample = int(f.uBits);
        Config.bytes_per_sample = int(uStreamBits / 8);
        Config.qmode = QMODE_RAW_PCM;
        Config.num_channels = int(f.uChannels);
        Config.channel_mask = int32_t(uMasks[f.uChannels]);
        Config.sample_rate = int32_t(f.uRate);
        // -1 declares the total length unknown, as the samples arrive block by block. The
        // configuration has to be set before WavpackPackInit, and that has to run before any
        // samples are packed.
        WavpackSetConfiguration64(pContext, &Config, -1, nullptr);
        WavpackPackInit(pContext);
        ForEachBlock(f, vecSignal, [&](const int32_t *ip, size_t n) {
            vecBuffer.resize(n);
            for (size_t i = 0; i < n; i++)
                vecBuffer[i] = ip[i] >> (32 - uStreamBits);
            WavpackPackSamples(pContext, vecBuffer.data(), uint32_t(n / f.uChannels));
        });
        // Writes out the samples of the last, incomplete block. It calls WriteBlock, so the file
        // must stay open until after this.
        WavpackFlushSamples(pContext);
        WavpackCloseFile(pContext);
        fclose(pFile);
    }
    Report(state, f);
}

// MP3: LAME takes 32, 44.1 and 48 kHz and 1 or 2 channels only, so the
// 44.1 kHz stereo format, as CBR 128 kbps (0) and VBR quality 2 (1).
void BM_WriteMP3(benchmark::State &state)
{
    const Format &f = Formats[0];
    const bool bVbr = state.range(0) == 1;
    // The one number has two meanings: a quality step for VBR, kbps for CBR.
    const int32_t iQuality = bVbr ? 2 : 128;
    const std::vector<int32_t> vecSignal = MakeSignal(f);
    const std::string strPath = OutputPath("bench_writers.mp3");
    clWriteMP3 Writer;
    for (auto _ : state)
    {
        Writer.Create(strPath.c_str(), f.uRate, f.uChannels, bVbr, iQuality, clTrackInfo());
        ForEachBlock(f, vecSignal, [&](const int32_t *ip, size_t n) { Writer.Write(ip, n); });
        Writer.Close(false);
    }
    Report(state, f);
    // Replaces the label that Report has just set, so it must come after that call.
    state.SetLabel(bVbr ? "44k1/2 VBR q2" : "44k1/2 CBR 128");
}

void BM_LibLAME(benchmark::State &state)
{
    const Format &f = Formats[0];
    const bool bVbr = state.range(0) == 1;
    const std::vector<int32_t> vecSignal = MakeSignal(f);
    const std::string strPath = OutputPath("bench_writers_lib.mp3");
    std::vector<unsigned char> vecOut;
    for (auto _ : state)
    {
        FILE *pFile = fopen(strPath.c_str(), "w+b");  // the LAME tag is read back
        lame_t pLame = lame_init();
        lame_set_in_samplerate(pLame, int(f.uRate));
        // Fixing the output rate to the input rate keeps LAME from choosing a lower one and
        // resampling.
        lame_set_out_samplerate(pLame, int(f.uRate));
        lame_set_num_channels(pLame, int(f.uChannels));
        if (bVbr)
        {
            lame_set_VBR(pLame, vbr_mtrh);
            lame_set_VBR_q(pLame, 2);
        }
        else
            lame_set_brate(pLame, 128);
        lame_set_quality(pLame, 0);
        id3tag_init(pLame);
        id3tag_v2_only(pLame);
        // Applies the settings made above, so they all have to come first, the ID3 ones included.
        lame_init_params(pLame);
        ForEachBlock(f, vecSignal, [&](const int32_t *ip, size_t n) {
            const int iFrames = int(n / f.uChannels);
            // LAME's worst-case output size for a call: 441 frames give 551.25 + 7200, cut to 7751
            // bytes. The int entry point used below takes samples scaled to the full 32-bit range,
            // so no shift is needed here.
            vecOut.resize(size_t(1.25 * iFrames + 7200));
            int iBytes = lame_encode_buffer_interleaved_int(pLame, ip, iFrames, vecOut.data(), int(vecOut.size()));
            // 0 is normal while LAME gathers a full MP3 frame of 1152 samples, more than the 441
            // fed at a time; negative values are errors. Neither is written.
            if (iBytes > 0)
                fwrite(vecOut.data(), 1, size_t(iBytes), pFile);
        });
        vecOut.resize(7200);
        int iBytes = lame_encode_flush(pLame, vecOut.data(), int(vecOut.size()));
        if (iBytes > 0)
            fwrite(vecOut.data(), 1, size_t(iBytes), pFile);
        // The tag describes the finished stream and goes near the start of the file, so this has
        // to follow the flush and precede lame_close.
        lame_mp3_tags_fid(pLame, pFile);
        lame_close(pLame);
        fclose(pFile);
    }
    Report(state, f);
    state.SetLabel(bVbr ? "44k1/2 VBR q2" : "44k1/2 CBR 128");
}

// Real time is used so that waiting for the disk counts. UseRealTime and MinTime both add to the
// benchmark name, so changing either means changing the strings in main.
BENCHMARK(BM_WriteFLAC)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LibFLAC)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WriteWV)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LibWavPack)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// For the MP3 pair the argument selects the mode, 0 for CBR and 1 for VBR, not an entry of
// Formats.
BENCHMARK(BM_WriteMP3)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LibLAME)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const clTimeReporter::RatioRow Rows[] = {
        {"FLAC 44k1/16/2", "BM_LibFLAC/0/min_time:2.000/real_time", "BM_WriteFLAC/0/min_time:2.000/real_time"},
        {"FLAC 384k/32/8", "BM_LibFLAC/1/min_time:2.000/real_time", "BM_WriteFLAC/1/min_time:2.000/real_time"},
        {"WavPack 44k1/16/2", "BM_LibWavPack/0/min_time:2.000/real_time", "BM_WriteWV/0/min_time:2.000/real_time"},
        {"WavPack 384k/32/8", "BM_LibWavPack/1/min_time:2.000/real_time", "BM_WriteWV/1/min_time:2.000/real_time"},
        {"MP3 44k1/2 CBR 128", "BM_LibLAME/0/min_time:2.000/real_time", "BM_WriteMP3/0/min_time:2.000/real_time"},
        {"MP3 44k1/2 VBR q2", "BM_LibLAME/1/min_time:2.000/real_time", "BM_WriteMP3/1/min_time:2.000/real_time"},
    };
    Reporter.PrintRatios("speed over the library called directly (above 1: we are faster):", Rows);
    // Removing a file that does not exist is not an error, so a run limited to some benchmarks
    // passes through here as well.
    for (const char *cpName : {"bench_writers.flac", "bench_writers_lib.flac", "bench_writers.wv",
                               "bench_writers_lib.wv", "bench_writers.mp3", "bench_writers_lib.mp3"})
        std::filesystem::remove(OutputPath(cpName));
    benchmark::Shutdown();
    return 0;
}
