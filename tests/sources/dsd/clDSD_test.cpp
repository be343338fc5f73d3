#include "sources/dsd/clDSD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/clException.h"
#include "dsp/sdm/clDeltaSigmaModulator.h"
#include "tests/dsp/sdm/SDMTestSupport.h"

namespace
{

constexpr double dRate = 2822400.0;
constexpr double dOutRate = dRate / 16;

// The 1-bit stream of the project's seventh-order error-correcting
// modulator (kind 11, input scale 0.5) at DSD64, packed eight samples a
// byte, earliest in bit 7; about 134 dB of in-band SNR. Counts its limited
// samples and stability resets into *lpEvents.
std::vector<uint8_t> Modulate(const std::vector<double> &vecIn, int32_t *lpEvents)
{
    clDeltaSigmaModulator Mod;
    Mod.SetPipelines(false);
    Mod.SetBlockFilter(false);
    Mod.Initialize(int32_t(dRate), uint32_t(ModulatorType::ASDM7EC), 20261217);
    Mod.SetGain(1.0);
    Mod.Reset();
    constexpr size_t sizeBlock = 16384;
    std::vector<uint8_t> vecBytes;
    std::vector<uint8_t> vecBlock(sizeBlock / 8);
    *lpEvents = 0;
    for (size_t i = 0; i + sizeBlock <= vecIn.size(); i += sizeBlock)
    {
        int32_t lBytes = int32_t(vecBlock.size());
        *lpEvents += Mod.Process(vecBlock.data(), &lBytes, vecIn.data() + i, int32_t(sizeBlock), false);
        vecBytes.insert(vecBytes.end(), vecBlock.begin(), vecBlock.begin() + lBytes);
    }
    return vecBytes;
}

// Decoded over modulator input amplitude.
constexpr double dModulatorGain = 0.5;

std::vector<double> Unpack(clDSD &Dsd, const std::vector<uint8_t> &vecBytes)
{
    std::vector<double> vecOut(vecBytes.size() * 8);
    Dsd.Convert(vecOut.data(), uint32_t(vecOut.size()), vecBytes.data(), uint32_t(vecBytes.size()), 1);
    return vecOut;
}

// Runs the samples through Process in blocks of lBlock; returns the outputs.
std::vector<double> Decode(clDSD &Dsd, const std::vector<double> &vecIn, int32_t lBlock)
{
    std::vector<double> vecOut;
    std::vector<double> vecBuf(static_cast<size_t>(lBlock));
    for (size_t i = 0; i < vecIn.size(); i += size_t(lBlock))
    {
        const int32_t lCount = int32_t(std::min<size_t>(size_t(lBlock), vecIn.size() - i));
        std::copy(vecIn.begin() + long(i), vecIn.begin() + long(i) + lCount, vecBuf.begin());
        const int32_t lOut = Dsd.Process(vecBuf.data(), lCount);
        vecOut.insert(vecOut.end(), vecBuf.begin(), vecBuf.begin() + lOut);
    }
    return vecOut;
}

// The sine of the SNR test: 1 kHz at -6 dBFS into the modulator, 8192
// outputs of settling, then 65536 analysed outputs (0.37 s: the band from
// 20 Hz stays clear of the measuring window's main lobe at DC).
constexpr int iSkip = 8192;
constexpr int iLength = 65536;
constexpr double dToneHz = 1000.0;

// Level and in-band SNR of the tone in the last iLength of the outputs.
sdm_test::ToneMeasure MeasureTail(const std::vector<double> &vecOut)
{
    return sdm_test::MeasureTone(vecOut, vecOut.size() - size_t(iLength), iLength, dToneHz, int32_t(dOutRate));
}

struct SineStream
{
    std::vector<uint8_t> vecBytes;
    int32_t lEvents = 0;
    // Of the 1-bit stream itself, decoded by the independent long low-pass
    // of the modulator tests, over the analysed part.
    sdm_test::ToneMeasure Raw{};
};

const SineStream &Sine()
{
    static const SineStream Stream = [] {
        SineStream S;
        const size_t sizeIn = size_t(iSkip + iLength) * 16;
        std::vector<double> vecIn(sizeIn);
        for (size_t i = 0; i < sizeIn; i++)
            vecIn[i] = 0.5 * std::sin(2.0 * M_PI * dToneHz * double(i) / dRate);
        S.vecBytes = Modulate(vecIn, &S.lEvents);
        S.Raw = MeasureTail(sdm_test::Decode(S.vecBytes, dRate));
        return S;
    }();
    return Stream;
}

struct KindCase
{
    uint32_t uiDecimator;
    uint32_t uiFilter;
    bool bParallel;
};

std::string Name(const KindCase &Case)
{
    return "decimator " + std::to_string(Case.uiDecimator) + ", filter " + std::to_string(Case.uiFilter) +
           (Case.bParallel ? ", parallel" : "");
}

// Every decimator kind and every filter kind, each with one partner.
const KindCase Cases[] = {
    {0, 0, false},  {0, 1, false},  {0, 6, false},  {0, 7, false},  {0, 8, false},
    {0, 9, false},  {0, 10, false}, {0, 11, false}, {1, 2, false},  {2, 3, false},
    {3, 4, false},  {4, 5, false},  {5, 12, false}, {6, 13, false}, {7, 2, false},
    {8, 4, false},  {10, 5, false}, {11, 13, false}, {12, 3, false}, {0, 12, true},
    {3, 254, false},
};

// One set-up object per case, shared by the tests (the long designs take a
// while); each use starts from Reset, which its own test checks against a
// fresh object.
clDSD &Configured(size_t sizeCase)
{
    static std::vector<std::unique_ptr<clDSD>> vecObjects(std::size(Cases));
    std::unique_ptr<clDSD> &Object = vecObjects[sizeCase];
    if (!Object)
    {
        Object = std::make_unique<clDSD>();
        Object->Initialize(Cases[sizeCase].uiDecimator, Cases[sizeCase].uiFilter, false, true,
                           Cases[sizeCase].bParallel);
    }
    Object->Reset();
    return *Object;
}

}  // namespace

TEST(clDSD, ConvertUnpacksMostSignificantBitFirst)
{
    struct Case
    {
        std::vector<uint8_t> vecBytes;
        uint32_t uiChannels;
        bool b6dB;
        std::vector<double> vecExpected;
    };
    const Case Table[] = {
        {{0x96}, 1, false, {1, -1, -1, 1, -1, 1, 1, -1}},
        {{0x96}, 1, true, {2, -2, -2, 2, -2, 2, 2, -2}},
        {{0xFF, 0x00}, 2, false, {1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1}},
        // Two groups of three channels: frame 8g + b, channel j holds bit 7 - b of byte 3g + j.
        {{0x80, 0x01, 0xF0, 0x0F, 0x55, 0xAA}, 3, false,
         {1, -1, 1,  -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1,
          -1, -1, 1, -1, 1, -1,  -1, -1, 1,  -1, 1, -1,  1, -1, 1,  1, 1, -1,  1, -1, 1,  1, 1, -1}},
    };
    for (const Case &C : Table)
    {
        clDSD Dsd;
        Dsd.Initialize(0, 0, C.b6dB, true, false);
        std::vector<double> vecOut(C.vecBytes.size() * 8, 99.0);
        EXPECT_EQ(Dsd.Convert(vecOut.data(), uint32_t(vecOut.size()), C.vecBytes.data(),
                              uint32_t(C.vecBytes.size()), C.uiChannels),
                  uint32_t(C.vecBytes.size() * 8));
        EXPECT_EQ(vecOut, C.vecExpected) << "channels " << C.uiChannels << ", 6 dB " << C.b6dB;
    }
}

TEST(clDSD, ConvertRefusesShortDestinationAndIgnoresEmptySource)
{
    clDSD Dsd;
    const uint8_t ucBytes[2] = {0x12, 0x34};
    std::vector<double> vecOut(16, 7.0);
    try
    {
        Dsd.Convert(vecOut.data(), 15, ucBytes, 2, 1);
        FAIL() << "no throw";
    }
    catch (const clXDSD &e)
    {
        EXPECT_STREQ(e.what(), "clDSD::Convert(): sizeDst < (sizeSrc << 3)");
    }
    try
    {
        Dsd.Convert(vecOut.data(), 16, ucBytes, 2, 0);
        FAIL() << "no throw";
    }
    catch (const clXDSD &e)
    {
        EXPECT_STREQ(e.what(), "clDSD::Convert(): no channels");
    }
    EXPECT_EQ(Dsd.Convert(vecOut.data(), 0, ucBytes, 0, 1), 0u);
    EXPECT_EQ(vecOut, std::vector<double>(16, 7.0));

    // Three bytes of two channels: the odd byte is no whole frame group.
    std::vector<double> vecThree(24, 7.0);
    const uint8_t ucThree[3] = {0xFF, 0x00, 0xFF};
    EXPECT_EQ(Dsd.Convert(vecThree.data(), 24, ucThree, 3, 2), 16u);
    EXPECT_EQ(std::vector<double>(vecThree.begin() + 16, vecThree.end()), std::vector<double>(8, 7.0));
}

TEST(clDSD, UnconfiguredObjectReturnsZeros)
{
    clDSD Fresh;
    clDSD Released;
    Released.Initialize(3, 2, false, true, false);
    Released.Uninitialize();
    EXPECT_EQ(Released.GetDecimator(), clDSD::uiNone);
    EXPECT_EQ(Released.GetFilter(), clDSD::uiNone);
    for (clDSD *Dsd : {&Fresh, &Released})
    {
        std::vector<double> vecData(1000, 0.75);
        EXPECT_EQ(Dsd->Process(vecData.data(), 1000), 1000);
        EXPECT_EQ(vecData, std::vector<double>(1000, 0.0));
    }
}

// Decimator kinds outside the table are set up but silenced.
TEST(clDSD, UnknownDecimatorKindsGiveSilence)
{
    for (uint32_t uiKind : {13u, 100u, 253u, 255u})
    {
        clDSD Dsd;
        Dsd.Initialize(uiKind, 0, false, true, false);
        std::vector<double> vecData(64, 1.0);
        EXPECT_EQ(Dsd.Process(vecData.data(), 64), 64) << "kind " << uiKind;
        EXPECT_EQ(vecData, std::vector<double>(64, 0.0)) << "kind " << uiKind;
    }
}

// Each 4096-sample block comes back as 256 samples, whatever the kind.
TEST(clDSD, EveryKindDecimatesBySixteen)
{
    std::vector<double> vecBlock(4096);
    for (size_t c = 0; c < std::size(Cases); c++)
    {
        const KindCase &Case = Cases[c];
        clDSD &Dsd = Configured(c);
        for (int iRound = 0; iRound < 3; iRound++)
        {
            for (size_t i = 0; i < vecBlock.size(); i++)
                vecBlock[i] = (i * 7 + size_t(iRound)) % 5 < 2 ? 1.0 : -1.0;
            EXPECT_EQ(Dsd.Process(vecBlock.data(), 4096), 256) << Name(Case) << ", round " << iRound;
        }
    }
}

// A 1-bit stream of density p decodes to 2p - 1.
TEST(clDSD, EveryKindHasUnityGainAtDc)
{
    struct Density
    {
        uint8_t ucPattern;
        double dLevel;
    };
    const Density Densities[] = {{0xAA, 0.0}, {0x88, -0.5}, {0xEE, 0.5}, {0xFE, 0.75}};
    for (size_t c = 0; c < std::size(Cases); c++)
        for (const Density &D : Densities)
        {
            const KindCase &Case = Cases[c];
            clDSD &Dsd = Configured(c);
            const std::vector<uint8_t> vecBytes(24576, D.ucPattern);
            const std::vector<double> vecOut = Decode(Dsd, Unpack(Dsd, vecBytes), 16384);
            ASSERT_EQ(vecOut.size(), 12288u);
            double dMean = 0.0;
            for (size_t i = 8192; i < vecOut.size(); i++)
                dMean += vecOut[i];
            dMean /= 4096.0;
            EXPECT_NEAR(dMean, D.dLevel, 1e-3) << Name(Case) << ", pattern " << int(D.ucPattern);
        }
}

// The decoded sine keeps the level and the in-band SNR that the 1-bit
// stream itself has (both measured by FFTW up to 20 kHz, the stream after
// the independent decoder): a loss anywhere above the stream's floor shows.
TEST(clDSD, EveryKindKeepsTheStreamsInBandSnr)
{
    const SineStream &S = Sine();
    ASSERT_EQ(S.lEvents, 0) << "limited samples or stability resets";
    ASSERT_GT(S.Raw.dSNR, 130.0);
    ASSERT_NEAR(S.Raw.dLevelDB, 20.0 * std::log10(0.5 * dModulatorGain), 0.01);
    for (size_t c = 0; c < std::size(Cases); c++)
    {
        const KindCase &Case = Cases[c];
        clDSD &Dsd = Configured(c);
        const std::vector<double> vecOut = Decode(Dsd, Unpack(Dsd, S.vecBytes), 37632);
        ASSERT_GE(vecOut.size(), size_t(iSkip + iLength)) << Name(Case);
        const sdm_test::ToneMeasure M = MeasureTail(vecOut);
        std::printf("%-28s level %.3f dB, SNR %.1f dB (1-bit stream %.3f dB, %.1f dB)\n", Name(Case).c_str(),
                    M.dLevelDB, M.dSNR, S.Raw.dLevelDB, S.Raw.dSNR);
        EXPECT_NEAR(M.dLevelDB, S.Raw.dLevelDB, 0.01) << Name(Case);
        EXPECT_GT(M.dSNR, S.Raw.dSNR - 1.0) << Name(Case);
    }
}

TEST(clDSD, ResetForgetsThePreviousStream)
{
    const SineStream &S = Sine();
    const std::vector<uint8_t> vecOther(16384, 0xEE);
    for (size_t c = 0; c < std::size(Cases); c++)
    {
        const KindCase &Case = Cases[c];
        clDSD &Used = Configured(c);
        clDSD Fresh;
        Fresh.Initialize(Case.uiDecimator, Case.uiFilter, false, true, Case.bParallel);
        std::vector<double> vecFirst = Unpack(Used, S.vecBytes);
        vecFirst.resize(3 * 8192 + 1000);
        Decode(Used, vecFirst, 8192);
        Used.Reset();
        const std::vector<double> vecSecond = Unpack(Used, vecOther);
        EXPECT_EQ(Decode(Used, vecSecond, 8192), Decode(Fresh, vecSecond, 8192)) << Name(Case);
    }
}

// Blocks of any length continue one stream: no gaps, no lost samples.
TEST(clDSD, OutputDoesNotDependOnTheBlockLengths)
{
    const SineStream &S = Sine();
    const int32_t lLengths[] = {1000, 3000, 37, 8192, 5000, 16, 4095};
    for (size_t c = 0; c < std::size(Cases); c++)
    {
        clDSD &Dsd = Configured(c);
        std::vector<double> vecIn = Unpack(Dsd, S.vecBytes);
        vecIn.resize(200000);
        const std::vector<double> vecWhole = Decode(Dsd, vecIn, 8192);
        Dsd.Reset();
        std::vector<double> vecCut;
        for (size_t i = 0, k = 0; i < vecIn.size(); k++)
        {
            const size_t sizeCount = std::min<size_t>(size_t(lLengths[k % std::size(lLengths)]), vecIn.size() - i);
            std::vector<double> vecBlock(vecIn.begin() + long(i), vecIn.begin() + long(i + sizeCount));
            const int32_t lOut = Dsd.Process(vecBlock.data(), int32_t(sizeCount));
            vecCut.insert(vecCut.end(), vecBlock.begin(), vecBlock.begin() + lOut);
            i += sizeCount;
        }
        ASSERT_EQ(vecCut.size(), vecWhole.size()) << Name(Cases[c]);
        for (size_t i = 0; i < vecWhole.size(); i++)
            ASSERT_NEAR(vecCut[i], vecWhole[i], 1e-12) << Name(Cases[c]) << ", output " << i;
    }
}

// Without decimation: the count stays; filter kinds 2 to 5 pass the samples
// unchanged, kind 13 runs its 4095-tap low-pass at the 1-bit rate.
TEST(clDSD, WithoutDecimationTheCountStays)
{
    std::vector<double> vecRamp(5000);
    for (size_t i = 0; i < vecRamp.size(); i++)
        vecRamp[i] = std::sin(0.001 * double(i));
    for (uint32_t uiFilter = 2; uiFilter <= 5; uiFilter++)
    {
        clDSD Dsd;
        Dsd.Initialize(clDSD::uiNone, uiFilter, false, true, false);
        std::vector<double> vecData = vecRamp;
        EXPECT_EQ(Dsd.Process(vecData.data(), 5000), 5000);
        EXPECT_EQ(vecData, vecRamp) << "filter " << uiFilter;
    }

    // 1 kHz passes, 100 kHz is stopped (-100 dB or more).
    auto Level = [](double dFreq) {
        clDSD Dsd;
        Dsd.Initialize(0, 13, false, false, false);
        std::vector<double> vecTone(65536);
        for (size_t i = 0; i < vecTone.size(); i++)
            vecTone[i] = std::sin(2.0 * M_PI * dFreq * double(i) / dRate);
        EXPECT_EQ(Dsd.Process(vecTone.data(), 65536), 65536);
        double dPeak = 0.0;
        for (size_t i = 8192; i < vecTone.size(); i++)
            dPeak = std::max(dPeak, std::abs(vecTone[i]));
        return dPeak;
    };
    EXPECT_NEAR(Level(1000.0), 1.0, 1e-3);
    EXPECT_LT(Level(100000.0), 1e-5);
}

namespace
{

// Amplitude of the sine at dFreq in the samples (sizeStart the index of the
// first at dSampleRate), by least squares.
double ToneAmplitude(const double *dpSrc, size_t sizeCount, double dFreq, size_t sizeStart,
                     double dSampleRate = dRate)
{
    long double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = 0; i < sizeCount; i++)
    {
        const long double ph = 2.0L * M_PIl * dFreq * (long double)(sizeStart + i) / dSampleRate;
        const long double s = sinl(ph), c = cosl(ph);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += dpSrc[i] * s;
        yc += dpSrc[i] * c;
    }
    const long double det = ss * cc - sc * sc;
    const long double A = (ys * cc - yc * sc) / det, B = (yc * ss - ys * sc) / det;
    return double(sqrtl(A * A + B * B));
}

// Butterworth low-pass of order N by the bilinear transform.
double Butterworth(double dFreq, double dCutoff, int iOrder)
{
    const double dRatio = std::tan(M_PI * dFreq / dRate) / std::tan(M_PI * dCutoff / dRate);
    return 1.0 / std::sqrt(1.0 + std::pow(dRatio, 2.0 * iOrder));
}

// Running sum of L samples, scaled by 1/L.
double MovingAverage(double dFreq, int iLength)
{
    const double dW = M_PI * dFreq / dRate;
    return std::abs(std::sin(iLength * dW) / (iLength * std::sin(dW)));
}

}  // namespace

// The pre-filters at the 1-bit rate (no decimation) against their closed
// forms, at half, once and twice the corner frequency.
TEST(clDSD, PreFiltersMatchTheirDesigns)
{
    struct Case
    {
        uint32_t uiFilter;
        double dCorner;
        double (*Response)(double dFreq);
    };
    const Case Table[] = {
        {0, 50000.0, [](double f) { return Butterworth(f, 50000.0, 5); }},
        {1, 25000.0, [](double f) { return Butterworth(f, 25000.0, 5); }},
        {7, 50000.0, [](double f) { return MovingAverage(f, 32) * Butterworth(f, 50000.0, 4); }},
        {9, 50000.0, [](double f) { return std::pow(MovingAverage(f, 8), 8); }},
        {10, 30000.0, [](double f) { return Butterworth(f, 30000.0, 8); }},
    };
    constexpr size_t sizeSettle = 32768, sizeLen = 65536;
    for (const Case &C : Table)
        for (double dFactor : {0.5, 1.0, 2.0})
        {
            const double dFreq = C.dCorner * dFactor;
            clDSD Dsd;
            Dsd.Initialize(clDSD::uiNone, C.uiFilter, false, true, false);
            std::vector<double> vecTone(sizeSettle + sizeLen);
            for (size_t i = 0; i < vecTone.size(); i++)
                vecTone[i] = std::sin(2.0 * M_PI * dFreq * double(i) / dRate);
            ASSERT_EQ(Dsd.Process(vecTone.data(), int32_t(vecTone.size())), int32_t(vecTone.size()));
            const double dGain = ToneAmplitude(vecTone.data() + sizeSettle, sizeLen, dFreq, sizeSettle);
            const double dExpected = C.Response(dFreq);
            EXPECT_NEAR(20.0 * std::log10(dGain), 20.0 * std::log10(dExpected), 0.01)
                << "filter " << C.uiFilter << " at " << dFreq << " Hz";
        }
}

// Every decimator alone (no filter) on clean sines at the 1-bit rate: flat
// to 0.001 dB from 20 Hz to 20 kHz (one tone at a time), and every tone that
// decimation folds into that band (within 19 kHz of a multiple of the output
// rate, up to the 1-bit Nyquist frequency; all at once, each folding to a
// frequency of its own) at least 140 dB down, below the modulator's noise
// floor. Least-squares amplitudes after 8192 outputs of settling. Kind 9 is
// the test below.
TEST(clDSD, EveryDecimatorIsFlatAndRejectsAliases)
{
    constexpr size_t sizeSettle = 8192, sizeCount = 4096;
    struct Tone
    {
        double dFreq;     // at the 1-bit rate
        double dOutFreq;  // where it lands after decimation
    };
    std::vector<Tone> vecAliases;
    for (int iFold = 1; iFold <= 8; iFold++)
        for (const double dSign : {-1.0, 1.0})
        {
            const double dOut = 19000.0 - 1200.0 * double(vecAliases.size());
            const double dFreq = iFold * dOutRate + dSign * dOut;
            if (dFreq < dRate / 2)
                vecAliases.push_back({dFreq, dOut});
        }
    // Decodes the tones, each of amplitude dAmplitude; returns each one's
    // level in dB where it lands.
    auto Levels = [&](clDSD &Dsd, const std::vector<Tone> &vecTones, double dAmplitude) {
        Dsd.Reset();
        std::vector<double> vecIn((sizeSettle + sizeCount) * 16, 0.0);
        for (const Tone &T : vecTones)
            for (size_t i = 0; i < vecIn.size(); i++)
                vecIn[i] += dAmplitude * std::sin(2.0 * M_PI * T.dFreq * double(i) / dRate);
        const std::vector<double> vecOut = Decode(Dsd, vecIn, 37632);
        EXPECT_EQ(vecOut.size(), sizeSettle + sizeCount);
        std::vector<double> vecLevels;
        for (const Tone &T : vecTones)
            vecLevels.push_back(20.0 * std::log10(ToneAmplitude(vecOut.data() + sizeSettle, sizeCount, T.dOutFreq, 0,
                                                                dOutRate) /
                                                  dAmplitude));
        return vecLevels;
    };
    for (const uint32_t uiDecimator : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 10u, 11u, 12u})
    {
        clDSD Dsd;
        Dsd.Initialize(uiDecimator, clDSD::uiNone, false, true, false);
        for (const double dFreq : {20.0, 1000.0, 10000.0, 20000.0})
            EXPECT_NEAR(Levels(Dsd, {{dFreq, dFreq}}, 0.5)[0], 0.0, 0.001)
                << "decimator " << uiDecimator << " at " << dFreq << " Hz";
        const std::vector<double> vecLevels = Levels(Dsd, vecAliases, 0.5 / double(vecAliases.size()));
        for (size_t k = 0; k < vecAliases.size(); k++)
            EXPECT_LT(vecLevels[k], -140.0) << "decimator " << uiDecimator << " at " << vecAliases[k].dFreq << " Hz";
        std::printf("decimator %2u: worst alias %.1f dB\n", uiDecimator,
                    *std::max_element(vecLevels.begin(), vecLevels.end()));
    }
}

// The longest design (2^20 taps, one filter block of latency): count, DC and
// the in-band level and SNR of the modulator's stream, long enough to get
// past its start.
TEST(clDSD, LongestFFTDesignDecodes)
{
    clDSD Dsd;
    Dsd.Initialize(9, clDSD::uiNone, false, true, false);
    constexpr size_t sizeSettle = 2 * 65536, sizeOut = sizeSettle + iLength;
    std::vector<double> vecIn(sizeOut * 16);
    for (size_t i = 0; i < vecIn.size(); i++)
        vecIn[i] = 0.25 + 0.45 * std::sin(2.0 * M_PI * dToneHz * double(i) / dRate);
    int32_t lEvents = 0;
    const std::vector<uint8_t> vecBytes = Modulate(vecIn, &lEvents);
    ASSERT_EQ(lEvents, 0);
    const std::vector<double> vecOut = Decode(Dsd, Unpack(Dsd, vecBytes), 37632);
    ASSERT_EQ(vecOut.size(), sizeOut);
    double dMean = 0.0;
    for (size_t i = sizeSettle; i < sizeOut; i++)
        dMean += vecOut[i];
    EXPECT_NEAR(dMean / iLength, 0.25 * dModulatorGain, 1e-3);
    const sdm_test::ToneMeasure Raw = MeasureTail(sdm_test::Decode(vecBytes, dRate));
    const sdm_test::ToneMeasure M = MeasureTail(vecOut);
    std::printf("decimator 9                  level %.3f dB, SNR %.1f dB (1-bit stream %.3f dB, %.1f dB)\n",
                M.dLevelDB, M.dSNR, Raw.dLevelDB, Raw.dSNR);
    EXPECT_GT(Raw.dSNR, 130.0);
    EXPECT_NEAR(M.dLevelDB, Raw.dLevelDB, 0.01);
    EXPECT_GT(M.dSNR, Raw.dSNR - 1.0);
}
