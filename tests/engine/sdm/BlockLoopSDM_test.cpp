// The block loop for 1-bit output: pass-through of a DSF file, tones from PCM
// and from 1-bit sources written as DSF files and read back by wavpack, the
// input conversion's MQA rule, blocks without output, idle blocks and a
// refused push.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sources/clReadDSD.h"
#include "sources/clReadWAV.h"
#include "tests/engine/sdm/SdmBlockSupport.h"

namespace
{
// Sets the format, adds the splice and begins, in that order. The caller must write next and
// finish with EndSplice before the file is read.
void BeginDsf(clStreamWriterList &List, const std::string &strPath, uint32_t uRate, uint32_t uChannels)
{
    List.SetFormat(clStreamWriterList::TYPE_DSF, uRate, 1, uChannels, false, 0);
    clSplice Splice;
    Splice.path = strPath.c_str();
    List.AddSplice(Splice);
    List.Begin(0);
}

// A DSF file of random bytes, byte-interleaved; returns the bytes.
std::vector<uint8_t> RandomDsf(const std::string &strPath, uint32_t uChannels, size_t sizeFrames)
{
    std::vector<uint8_t> vecBytes(sizeFrames * uChannels);
    // The seed depends on the channel count alone, so each count gives the same bytes on every
    // run.
    std::mt19937 Random(uChannels * 977);
    for (uint8_t &ucByte : vecBytes)
        ucByte = uint8_t(Random());
    clStreamWriterList List;
    BeginDsf(List, strPath, 2822400, uChannels);
    // A frame here is one byte, eight 1-bit samples, from every channel.
    List.WriteSDM(vecBytes.data(), sizeFrames);
    List.EndSplice();
    return vecBytes;
}
}  // namespace

// With pass-through on, the back-end must receive the file's own bytes, rearranged for the output
// channel count and shifted by the speaker delays.
TEST(SdmBlockLoop, DirectPassThroughOfADsfFile)
{
    struct Case
    {
        uint32_t uSource, uOutput;
        std::vector<int32_t> vecDelays;  // bytes per output channel, empty: no speakers
    };
    // An extra output must idle, a surplus source channel is dropped, and the last case delays
    // each channel differently.
    const Case Cases[] = {{2, 3, {}}, {3, 2, {}}, {2, 2, {}}, {3, 3, {17, 0, 2}}};
    clBlockTempDir Dir;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.uSource) + " to " + std::to_string(C.uOutput) +
                     (C.vecDelays.empty() ? "" : " with speakers"));
        const std::string strPath = Dir.Path("random" + std::to_string(C.uSource) + ".dsf");
        // 23643 bytes a channel is no multiple of the 4096-byte blocks a DSF file stores, so
        // padding in the last block must not be played as data.
        const size_t sizeFrames = 4704 * 5 + 123;
        const std::vector<uint8_t> vecSource = RandomDsf(strPath, C.uSource, sizeFrames);
        clReadDSD Reader;
        ASSERT_TRUE(Reader.Open(strPath.c_str(), false));
        ASSERT_TRUE(Reader.SetTrack(1));
        SdmBlockFixture F(&Reader, 2822400, C.uOutput, [](clSdmBlockEngine &E) { E.bDirectSDM = true; });
        clSdmBlockEngine &E = *F.upEngine;
        // A delay of n bytes needs a line of n + 1, prefilled with the idle pattern: 17 gives a
        // size of 18, and 0 still needs 1.
        for (size_t c = 0; c < C.vecDelays.size(); c++)
            E.DelayLineSDM[c].SetSize(C.vecDelays[c] + 1, 0xAA);
        E.bSpeakers = !C.vecDelays.empty();
        F.RunSource(Reader);
        // Bytes that are only moved need no stage from the thread pool.
        EXPECT_EQ(E.JobsRun[0] + E.JobsRun[1] + E.JobsRun[2] + E.JobsRun[3], 0);

        ASSERT_EQ(F.pBackend->vecSDM.size(), sizeFrames * C.uOutput);
        for (uint32_t c = 0; c < C.uOutput; c++)
        {
            const std::vector<uint8_t> vecGot = ByteChannel(F.pBackend->vecSDM, c, C.uOutput);
            std::vector<uint8_t> vecWant(sizeFrames, 0xAA);
            if (c < C.uSource)
            {
                const std::vector<uint8_t> vecIn = ByteChannel(vecSource, c, C.uSource);
                const size_t sizeDelay = C.vecDelays.empty() ? 0 : size_t(C.vecDelays[c]);
                // The output is no longer than the source, so a delay of 17 puts 17 idle bytes in
                // front and the source's last 17 bytes never come out.
                std::copy(vecIn.begin(), vecIn.end() - long(sizeDelay), vecWant.begin() + long(sizeDelay));
            }
            EXPECT_EQ(vecGot, vecWant) << "channel " << c;
        }
    }
}

namespace
{
// 0.25 s of a stereo 1 kHz sine at dGainDb from sox, 24-bit.
std::string SoxTone(const clBlockTempDir &Dir, double dGainDb)
{
    const std::string strPath = Dir.Path("tone" + std::to_string(int(-dGainDb)) + ".wav");
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(RunCommand("sox -n -r 44100 -c 2 -b 24 '" + strPath + "' synth 0.25 sine 1000 gain " +
                           std::to_string(dGainDb)));
    return strPath;
}

// Source through the 1-bit loop to uOutRate, written as the DSF file
// strOut; returns the bytes wavpack gives back.
std::vector<uint8_t> ToDsf(clAudioTransport &Source, uint32_t uOutRate, const std::string &strOut,
                           const std::function<void(clSdmBlockEngine &)> &fSettings)
{
    SdmBlockFixture F(&Source, uOutRate, 2, fSettings);
    // The file is begun once the fixture has built the engine and before the first block, so it
    // receives every pushed byte.
    BeginDsf(F->WriterList, strOut, uOutRate, 2);
    F.RunSource(Source);
    F->WriterList.EndSplice();
    // What is returned are the bytes pushed to the back-end; this check ties them to the file's
    // contents.
    EXPECT_EQ(WavpackBytes(strOut), F.pBackend->vecSDM);
    return F.pBackend->vecSDM;
}

struct ToneRun
{
    ToneMeasure Left, Right;
    size_t sizeBytes;  // per channel
};

ToneRun Measure(const std::vector<uint8_t> &vecBytes, uint32_t uRate)
{
    // A quarter of a second decimates to 11025 samples less the filters' overlaps, still above the
    // 8192 that MeasureTone needs; below that it returns a level of -400 dB.
    return {MeasureTone(DecimateBits(ByteChannel(vecBytes, 0, 2), uRate)),
            MeasureTone(DecimateBits(ByteChannel(vecBytes, 1, 2), uRate)), vecBytes.size() / 2};
}

// A 1 kHz tone within dTolerance dB of dLevelDb, at least dMinSnrDb above
// the rest of the band in both channels.
void ExpectTone(const ToneRun &Run, double dLevelDb, double dTolerance, double dMinSnrDb)
{
    for (const ToneMeasure &M : {Run.Left, Run.Right})
    {
        // The frequency is that of the strongest bin, and bins are 44100 / 8192 = 5.38 Hz apart.
        // Bin 186 lies at 1001.3 Hz, so 6 Hz allows for the grid.
        EXPECT_NEAR(M.dFrequency, 1000.0, 6.0);
        EXPECT_NEAR(M.dLevelDb, dLevelDb, dTolerance);
        EXPECT_GE(M.dSnrDb, dMinSnrDb);
    }
    std::printf("    %.2f dBFS tone: level %.3f / %.3f dB, SNR %.1f / %.1f dB, %zu bytes a channel\n", dLevelDb,
                Run.Left.dLevelDb, Run.Right.dLevelDb, Run.Left.dSnrDb, Run.Right.dSnrDb, Run.sizeBytes);
}

// Handed to the fixture as its settings callback, so both values are in place before Init.
void DefaultChain(clSdmBlockEngine &E)
{
    E.iSdmFilter = 40;
    E.iModulator = 13;
}
}  // namespace

// Converts two PCM levels at two rates, then feeds one of the resulting files back in as a 1-bit
// source.
TEST(SdmBlockLoop, PcmTonesToDsd64AndDsd256ThenOneBitToDsd128)
{
    clBlockTempDir Dir;
    const uint32_t uFrames = 11025;  // 0.25 s
    for (uint32_t uRate : {2822400u, 11289600u})
    {
        SCOPED_TRACE(uRate);
        ToneRun Runs[2];
        for (int i = 0; i < 2; i++)
        {
            const double dGain = i == 0 ? -6.0 : -12.0;
            clReadWAV Wave;
            ASSERT_TRUE(Wave.Open(SoxTone(Dir, dGain).c_str(), false));
            ASSERT_TRUE(Wave.SetTrack(1));
            const std::string strOut = Dir.Path("pcm" + std::to_string(uRate) + "_" + std::to_string(i) + ".dsf");
            Runs[i] = Measure(ToDsf(Wave, uRate, strOut, DefaultChain), uRate);
            // 11025 frames x 64 bits / 8 are 88200 bytes a channel at 2822400 Hz, and four times
            // that at 11289600 Hz.
            EXPECT_EQ(Runs[i].sizeBytes, size_t(uFrames) * (uRate / 44100) / 8);
            ExpectTone(Runs[i], dGain, 0.5, 100.0);
        }
        // Comparing the two runs cancels any constant gain error, so this tests that the level
        // follows the input more tightly than the 0.5 dB allowed above.
        EXPECT_NEAR(Runs[0].Left.dLevelDb - Runs[1].Left.dLevelDb, 6.02, 0.1);
        EXPECT_NEAR(Runs[0].Right.dLevelDb - Runs[1].Right.dLevelDb, 6.02, 0.1);
    }

    // The DSD64 file of the -6 dBFS tone raised to DSD128 by each conversion.
    const std::string strDsd64 = Dir.Path("pcm2822400_0.dsf");
    // Reads the file that the first loop left in Dir, so that loop has to run first.
    for (int32_t iConversion : {2, 1, 0})
    {
        SCOPED_TRACE(iConversion);
        clReadDSD Reader;
        ASSERT_TRUE(Reader.Open(strDsd64.c_str(), false));
        ASSERT_TRUE(Reader.SetTrack(1));
        const std::string strOut = Dir.Path("sdm" + std::to_string(iConversion) + ".dsf");
        const ToneRun Run = Measure(ToDsf(Reader, 5644800, strOut,
                                          [&](clSdmBlockEngine &E) {
                                              DefaultChain(E);
                                              E.iSdmConversion = iConversion;
                                          }),
                                    5644800);
        // Twice the bytes of the source file for the same duration: 176400 against 88200 a
        // channel.
        EXPECT_EQ(Run.sizeBytes, size_t(uFrames) * 128 / 8);
        ExpectTone(Run, -6.0, 0.5, 100.0);
    }
}
