// The pink-noise source: format, the two tracks, the rotation and the
// spectrum, measured with FFTW.
#include "sources/noise/clNoiseTransport.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace noise_test
{
constexpr uint64_t BlockFrames = 588;

// Sum of squares of channel uChannel in one interleaved block.
double ChannelEnergy(const std::vector<float> &vecBlock, uint32_t uChannel, uint32_t uChannels)
{
    double dSum = 0.0;
    for (size_t i = uChannel; i < vecBlock.size(); i += uChannels)
        dSum += double(vecBlock[i]) * vecBlock[i];
    return dSum;
}

TEST(NoiseTransport, OpenWordsChooseTheChannelsAndBlockSize)
{
    struct Case
    {
        const char *cpWord;
        uint32_t uChannels;
        uint64_t uBlockSize;
    };
    const Case Cases[] = {{"stereo", 2, 4704}, {"5.1", 6, 14112}, {"7.1", 8, 18816}, {"quad", 8, 18816}, {"Stereo", 8, 18816}};
    clNoiseTransport Noise;
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpWord);
        EXPECT_TRUE(Noise.Open(c.cpWord, false));
        EXPECT_EQ(Noise.GetChannels(), c.uChannels);
        EXPECT_EQ(Noise.GetSourceChannels(), c.uChannels);
        EXPECT_EQ(Noise.GetBlockSize(), c.uBlockSize);
        EXPECT_EQ(Noise.GetBlockFrames(), BlockFrames);
        Noise.Close();
    }
    EXPECT_EQ(Noise.GetSampleRate(), 44100u);
    EXPECT_EQ(Noise.GetSampleSize(), 4u);
    EXPECT_EQ(Noise.GetSampleBits(), 32u);
    EXPECT_TRUE(Noise.IsFloat());
    EXPECT_FALSE(Noise.IsSDM());
    EXPECT_FALSE(Noise.IsEmpty());
}

TEST(NoiseTransport, TracksNamesLengthsAndNavigation)
{
    clNoiseTransport Noise;
    ASSERT_TRUE(Noise.Open("stereo", false));
    EXPECT_EQ(Noise.GetCurrentTrack(), 0u);
    struct Refusal
    {
        uint32_t uTrack;
        const char *cpSetTrack;
        const char *cpName;
    };
    const Refusal Refusals[] = {
        {0, "clNoiseTransport::SetTrack(): uTrack == 0", "clNoiseTransport::GetTrackName(): uTrack == 0"},
        {3, "clNoiseTransport::SetTrack(): uTrack >= NOISE_LAST", "clNoiseTransport::GetTrackName(): uTrack >= NOISE_LAST"},
        {100, "clNoiseTransport::SetTrack(): uTrack >= NOISE_LAST", "clNoiseTransport::GetTrackName(): uTrack >= NOISE_LAST"},
    };
    for (const Refusal &r : Refusals)
    {
        try
        {
            Noise.SetTrack(r.uTrack);
            ADD_FAILURE() << "SetTrack(" << r.uTrack << ") accepted";
        }
        catch (const clXTransport &e)
        {
            EXPECT_STREQ(e.what(), r.cpSetTrack);
        }
        try
        {
            Noise.GetTrackName(r.uTrack);
            ADD_FAILURE() << "GetTrackName(" << r.uTrack << ") accepted";
        }
        catch (const clXTransport &e)
        {
            EXPECT_STREQ(e.what(), r.cpName);
        }
    }
    // The name of no track is refused as track 0's.
    EXPECT_THROW(Noise.GetName(), clXTransport);
    EXPECT_EQ(Noise.GetCurrentTrack(), 0u);

    ASSERT_TRUE(Noise.SetTrack(1));
    EXPECT_STREQ(Noise.GetName(), "Pink noise on all channels");
    EXPECT_DOUBLE_EQ(Noise.GetLength(), 5940.0);
    EXPECT_DOUBLE_EQ(Noise.GetTotalRemaining(), 11880.0);
    EXPECT_TRUE(Noise.Next());
    EXPECT_EQ(Noise.GetCurrentTrack(), 2u);
    EXPECT_STREQ(Noise.GetName(), "Rotating pink noise");
    EXPECT_FALSE(Noise.Next());
    EXPECT_EQ(Noise.GetCurrentTrack(), 2u);
    EXPECT_TRUE(Noise.Previous());
    EXPECT_EQ(Noise.GetCurrentTrack(), 1u);
}

TEST(NoiseTransport, ReadCountsPositionsAndSilenceBeforeATrack)
{
    clNoiseTransport Noise;
    ASSERT_TRUE(Noise.Open("stereo", false));
    std::vector<float> vecBuffer(3 * BlockFrames * 2, 1.0f);
    // No track chosen: silence, counted like a track.
    EXPECT_EQ(Noise.Read(vecBuffer.data(), 3), 3528u);
    EXPECT_NEAR(Noise.GetPosition(), 0.04, 1e-12);
    for (float f : vecBuffer)
        ASSERT_EQ(f, 0.0f);

    ASSERT_TRUE(Noise.SetTrack(1));
    EXPECT_EQ(Noise.GetPosition(), 0.0);
    EXPECT_EQ(Noise.Read(vecBuffer.data(), 3), 3528u);
    EXPECT_NEAR(Noise.GetPosition(), 0.04, 1e-12);
    EXPECT_NEAR(Noise.GetRemaining(), 5940.0 - 0.04, 1e-9);
    for (uint32_t uChannel = 0; uChannel < 2; uChannel++)
        EXPECT_GT(ChannelEnergy(vecBuffer, uChannel, 2), 0.0) << uChannel;
    // The two channels carry different noise.
    double dDiff = 0.0;
    for (size_t i = 0; i < vecBuffer.size(); i += 2)
        dDiff += std::fabs(vecBuffer[i] - vecBuffer[i + 1]);
    EXPECT_GT(dDiff, 0.0);
}

// Track 2 on stereo: channel 0 for blocks 1 to 375, channel 1 from block 375
// (the block that moves on already feeds the higher channel) to 749, then
// channel 0 again from block 750 (a wrap takes effect with the next block).
TEST(NoiseTransport, RotatingTrackMovesEveryFiveSeconds)
{
    clNoiseTransport Noise;
    ASSERT_TRUE(Noise.Open("stereo", false));
    std::vector<float> vecBlock(BlockFrames * 2);
    // Reading first and then choosing track 2 starts it afresh on channel 0.
    ASSERT_TRUE(Noise.SetTrack(1));
    Noise.Read(vecBlock.data(), 1);
    ASSERT_TRUE(Noise.SetTrack(2));
    EXPECT_EQ(Noise.GetPosition(), 0.0);
    for (int iBlock = 1; iBlock <= 751; iBlock++)
    {
        Noise.Read(vecBlock.data(), 1);
        const bool bLoud0 = ChannelEnergy(vecBlock, 0, 2) > 0.0;
        const bool bLoud1 = ChannelEnergy(vecBlock, 1, 2) > 0.0;
        const bool bWant0 = iBlock <= 375 || iBlock >= 750;
        const bool bWant1 = iBlock >= 375 && iBlock <= 749;
        ASSERT_EQ(bLoud0, bWant0) << "block " << iBlock;
        ASSERT_EQ(bLoud1, bWant1) << "block " << iBlock;
    }
    EXPECT_NEAR(Noise.GetPosition(), 751 * 588 / 44100.0, 1e-9);
}

// Welch power spectrum of one channel: Hann-windowed segments of iSize
// points transformed by FFTW, averaged.
std::vector<double> PowerSpectrum(const std::vector<float> &vecSignal, int iSize)
{
    std::vector<float> vecIn(static_cast<size_t>(iSize));
    std::vector<fftwf_complex> vecOut(static_cast<size_t>(iSize / 2 + 1));
    fftwf_plan Plan = fftwf_plan_dft_r2c_1d(iSize, vecIn.data(), vecOut.data(), FFTW_ESTIMATE);
    std::vector<double> vecPower(size_t(iSize / 2 + 1), 0.0);
    int iSegments = 0;
    for (size_t sizeStart = 0; sizeStart + size_t(iSize) <= vecSignal.size(); sizeStart += size_t(iSize / 2))
    {
        for (int i = 0; i < iSize; i++)
            vecIn[size_t(i)] = vecSignal[sizeStart + size_t(i)] * float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / iSize));
        fftwf_execute(Plan);
        for (size_t k = 0; k < vecPower.size(); k++)
            vecPower[k] += double(vecOut[k][0]) * vecOut[k][0] + double(vecOut[k][1]) * vecOut[k][1];
        iSegments++;
    }
    fftwf_destroy_plan(Plan);
    for (double &d : vecPower)
        d /= iSegments;
    return vecPower;
}

// The mean power density in the octave band centred on dCentre.
double BandDensity(const std::vector<double> &vecPower, int iSize, double dCentre)
{
    const double dBin = 44100.0 / iSize;
    const size_t sizeLow = size_t(std::ceil(dCentre / std::sqrt(2.0) / dBin));
    const size_t sizeHigh = std::min(size_t(std::floor(dCentre * std::sqrt(2.0) / dBin)), vecPower.size() - 1);
    double dSum = 0.0;
    for (size_t k = sizeLow; k <= sizeHigh; k++)
        dSum += vecPower[k];
    return dSum / double(sizeHigh - sizeLow + 1);
}

// The power density falls 3.01 dB per octave, on every channel of 5.1, from
// 250 Hz (where the 1024-tap response resolves the slope) to 8 kHz. The
// generator is clock-seeded, so the estimate scatters: one channel's lowest
// octave pair (33 and 66 bins) has a spread of 0.12 dB about the response's
// own -0.18 dB there, too close to the bound for 30 checks a run. That pair
// is checked on the six channels' summed spectra (spread 0.03 dB); each
// channel on its own from 500 Hz up (spread 0.09 dB and falling).
TEST(NoiseTransport, SpectrumFallsThreeDecibelsPerOctave)
{
    constexpr uint32_t Channels = 6;
    constexpr int Blocks = 75 * 12;
    constexpr int Size = 8192;
    clNoiseTransport Noise;
    ASSERT_TRUE(Noise.Open("5.1", false));
    ASSERT_TRUE(Noise.SetTrack(1));
    std::vector<float> vecAll(size_t(Blocks) * BlockFrames * Channels);
    constexpr int Step = 15;
    for (int iBlock = 0; iBlock < Blocks; iBlock += Step)
        ASSERT_EQ(Noise.Read(vecAll.data() + size_t(iBlock) * BlockFrames * Channels, Step), Step * BlockFrames * Channels);
    const double dSlope = 10.0 * std::log10(0.5);
    const auto OctaveStep = [](const std::vector<double> &vecPower, double dCentre)
    { return 10.0 * std::log10(BandDensity(vecPower, Size, 2.0 * dCentre) / BandDensity(vecPower, Size, dCentre)); };
    std::vector<double> vecSum(size_t(Size / 2 + 1), 0.0);
    for (uint32_t uChannel = 0; uChannel < Channels; uChannel++)
    {
        std::vector<float> vecChannel;
        for (size_t i = uChannel; i < vecAll.size(); i += Channels)
            vecChannel.push_back(vecAll[i]);
        const std::vector<double> vecPower = PowerSpectrum(vecChannel, Size);
        for (size_t k = 0; k < vecSum.size(); k++)
            vecSum[k] += vecPower[k];
        for (double dCentre = 500.0; dCentre <= 4000.0; dCentre *= 2.0)
            EXPECT_NEAR(OctaveStep(vecPower, dCentre), dSlope, 0.5) << "channel " << uChannel << ", octave from " << dCentre << " Hz";
    }
    EXPECT_NEAR(OctaveStep(vecSum, 250.0), dSlope, 0.5) << "all channels, octave from 250 Hz";
}
}  // namespace noise_test
