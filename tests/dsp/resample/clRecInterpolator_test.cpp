#include "dsp/resample/clRecInterpolator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/resample/ResponseTestSupport.h"

namespace
{

// Reads the chain's set-up.
template <class Chain>
struct ChainProbe : public Chain
{
    std::vector<int32_t> StageFactors() const
    {
        std::vector<int32_t> vec;
        for (int32_t i = 0; i < this->lStages; i++)
        {
            switch (this->lKind)
            {
            case 0: vec.push_back(this->FFTStages[i]->GetFactor()); break;
            case 2: vec.push_back(this->IIRStages[i]->GetFactor()); break;
            default: vec.push_back(this->FIRStages[i]->GetFactor()); break;
            }
        }
        return vec;
    }
    std::vector<bool> Flags() const { return std::vector<bool>(this->StageFlags, this->StageFlags + this->lStages); }
    int32_t FIRTaps(int32_t i) const { return this->FIRStages[i]->GetLength(); }
    int32_t Block() const { return this->lBlock; }
    int32_t WorkDoubles() const { return this->WorkBuffer.GetSize() / int32_t(sizeof(double)); }
};

struct SplitCase
{
    int32_t lFactor;
    int32_t lKind;
    int32_t lLength;
    std::vector<int32_t> vecStages;  // from the input side
    int32_t lBlock;
    int32_t lWorkUp;
    int32_t lWorkDown;
    int32_t lDelay;
};

// Split mode puts the 3x stages first; the transfer block, the transfer
// buffer and the delay figure follow the length.
TEST(clRecMultiRate, SplitModeStages)
{
    const std::vector<SplitCase> Cases = {
        {12, 1, 256, {3, 2, 2}, 256, 1024, 256, 128 + 85 + 64},
        {8, 0, 4096, {2, 2, 2}, 1024, 4096, 1024, 2048 + 1365 + 1024},
        {18, 2, 64, {3, 3, 2}, 64, 256, 64, 32 + 21 + 16},
        {2, 3, 31, {2}, 31, 31, 31, 15},
    };
    // One chain of each class set up again for every case, as the engine does.
    ChainProbe<clRecInterpolator> Up;
    ChainProbe<clRecDecimator> Down;
    for (const SplitCase &c : Cases)
    {
        ASSERT_TRUE(Up.Initialize(c.lFactor, c.lLength, nullptr, 0.0, c.lKind, 0.5)) << c.lFactor;
        ASSERT_TRUE(Down.Initialize(c.lFactor, c.lLength, nullptr, 0.0, c.lKind, 0.5)) << c.lFactor;
        EXPECT_EQ(Up.StageFactors(), c.vecStages) << c.lFactor;
        EXPECT_EQ(Down.StageFactors(), c.vecStages) << c.lFactor;
        EXPECT_EQ(Up.Block(), c.lBlock);
        EXPECT_EQ(Up.WorkDoubles(), c.lWorkUp);
        EXPECT_EQ(Down.WorkDoubles(), c.lWorkDown);
        EXPECT_EQ(Up.GetDelay(), c.lDelay);
        EXPECT_EQ(Down.GetDelay(), c.lDelay);
        EXPECT_EQ(Up.Flags(), std::vector<bool>(c.vecStages.size(), false));
        if (c.lKind == 1)
        {
            for (int32_t i = 0; i < int32_t(c.vecStages.size()); i++)
                EXPECT_EQ(Up.FIRTaps(i), 255) << i;
        }
    }
}

// Refused set-ups leave the chain unusable: every Put and Get throws.
TEST(clRecMultiRate, RefusedSetUps)
{
    struct Refusal
    {
        int32_t lFactor;
        double dPattern;
        int32_t lKind;
    };
    // Factor below 2; split mode: odd, or a prime other than 2 and 3; a kind
    // outside 0 .. 3.
    const std::vector<Refusal> Cases = {{1, 0.0, 1}, {0, 0.5, 1}, {3, 0.0, 1}, {9, 0.0, 2}, {10, 0.0, 1},
                                        {20, 0.0, 2}, {14, 0.0, 0}, {4, 0.0, 4}, {4, 0.5, -1}};
    const double dSample = 1.0;
    clRecInterpolator Up;
    clRecDecimator Down;
    // Never set up, so no stage made yet.
    Down.Reset();
    EXPECT_FALSE(Down.IsAccelerated());
    for (const Refusal &c : Cases)
    {
        ASSERT_TRUE(Up.Initialize(4, 256, nullptr, 0.0, 2, 0.0));
        EXPECT_FALSE(Up.Initialize(c.lFactor, 256, nullptr, c.dPattern, c.lKind, 0.0)) << c.lFactor;
        EXPECT_FALSE(Down.Initialize(c.lFactor, 256, nullptr, c.dPattern, c.lKind, 0.0)) << c.lFactor;
        ExpectMessage<std::runtime_error>([&] { Up.Put(&dSample, 1); }, "clRecInterpolator::Put(): !bInitialized");
        ExpectMessage<std::runtime_error>([&] { Down.Put(&dSample, 1); }, "clRecDecimator::Put(): !bInitialized");
        double dOut = 0.0;
        ExpectMessage<std::runtime_error>([&] { Up.Get(&dOut, 1); }, "clRecInterpolator::Get(): !bInitialized");
        ExpectMessage<std::runtime_error>([&] { Down.Get(&dOut, 1); }, "clRecDecimator::Get(): !bInitialized");
    }
}

// Extreme lengths fail as their stages or the transfer buffer do, without
// overflowing on the way.
TEST(clRecMultiRate, ExtremeLengthsThrow)
{
    clRecInterpolator Up;
    ExpectMessage<std::runtime_error>([&] { Up.Initialize(1 << 20, INT32_MAX, nullptr, 0.0, 2, 0.0); },
                                      "clAlignedAlloc::SetSize(): lAllocSize < 0");
    ExpectMessage<std::range_error>([&] { Up.Initialize(2, INT32_MIN, nullptr, 0.0, 1, 0.0); },
                                    "clDSPOp::FIRDesign(): lTaps <= 0");
    const double dSample = 1.0;
    ExpectMessage<std::runtime_error>([&] { Up.Put(&dSample, 1); }, "clRecInterpolator::Put(): !bInitialized");
    EXPECT_TRUE(Up.Initialize(4, 64, nullptr, 0.0, 2, 0.0));
}

// Pattern mode: log2 of the factor rounded stages of 2x, flagged by the Gray
// code of the pattern's binary digits.
TEST(clRecMultiRate, PatternFlags)
{
    struct PatternCase
    {
        int32_t lFactor;
        double dPattern;
        std::vector<bool> vecFlags;
    };
    const std::vector<PatternCase> Cases = {
        {8, 0.75, {true, true, true}},         {8, 0.5, {false, true, false}},
        {16, 0.1, {false, false, false, true}}, {6, 0.75, {true, true, true}},
        {12, 0.3, {false, true, true, false}},  {2, -0.5, {false}},
    };
    ChainProbe<clRecInterpolator> Up;
    for (const PatternCase &c : Cases)
    {
        ASSERT_TRUE(Up.Initialize(c.lFactor, 64, nullptr, c.dPattern, 2, 0.0)) << c.lFactor;
        EXPECT_EQ(Up.Flags(), c.vecFlags) << c.lFactor << " " << c.dPattern;
        EXPECT_EQ(Up.StageFactors(), std::vector<int32_t>(c.vecFlags.size(), 2));
    }
}

// x2 chains of one stage, in pattern mode on the upper band and in split mode
// on the lower band, measured on tones at exact bins of the 8192-sample
// window read after the filters have settled. Interpolators: the 0.05 tone
// of the low rate (bin 410 of the high rate) and its image (bin 3686) are
// kept or stopped by the band; decimators: of a tone in each band (bins 410
// and 3277 of the high rate), the one of the band comes out (at bin 410 or
// bin 819, 4096 - 3277, of the low rate) and the other is stopped.
TEST(clRecMultiRate, BandFlagPicksTheBandOfTheOutput)
{
    struct BandCase
    {
        int32_t lKind;
        int32_t lLength;
        double dPattern;
        double dStopDb;  // the other band's largest level
    };
    const std::vector<BandCase> Cases = {
        {1, 255, 0.75, -150.0}, {1, 255, 0.0, -150.0}, {2, 64, 0.75, -120.0},
        {2, 64, 0.0, -120.0},   {3, 255, 0.75, -120.0}, {3, 255, 0.0, -120.0},
    };
    const int32_t lWindow = 8192;
    const size_t sizeSettle = 65536;  // high-rate samples
    for (const BandCase &c : Cases)
    {
        const bool bUpper = c.dPattern != 0.0;
        const std::string strCase = "kind " + std::to_string(c.lKind) + (bUpper ? ", upper band" : ", lower band");
        ChainProbe<clRecInterpolator> Up;
        ChainProbe<clRecDecimator> Down;
        ASSERT_TRUE(Up.Initialize(2, c.lLength, nullptr, c.dPattern, c.lKind, 0.0)) << strCase;
        ASSERT_TRUE(Down.Initialize(2, c.lLength, nullptr, c.dPattern, c.lKind, 0.0)) << strCase;
        ASSERT_EQ(Up.Flags(), std::vector<bool>{bUpper}) << strCase;
        ASSERT_EQ(Down.Flags(), std::vector<bool>{bUpper}) << strCase;

        const size_t sizeLow = (sizeSettle + size_t(lWindow)) / 2;
        const std::vector<double> vecLowTone = Sine(sizeLow, 2.0 * 410.0 / lWindow, 0.3);
        std::vector<double> vecUp(sizeLow * 2);
        for (size_t i = 0; i < sizeLow; i += 512)
        {
            Up.Put(vecLowTone.data() + i, 512);
            ASSERT_TRUE(Up.Get(vecUp.data() + 2 * i, 1024)) << strCase;
        }
        const double dBase = BinDb(vecUp, sizeSettle, lWindow, 410);
        const double dImage = BinDb(vecUp, sizeSettle, lWindow, lWindow / 2 - 410);
        const double dUpPass = bUpper ? dImage : dBase;
        const double dUpStop = bUpper ? dBase : dImage;

        const std::vector<double> vecLowBand = Sine(sizeLow * 2, 410.0 / lWindow, 0.1);
        const std::vector<double> vecHighBand = Sine(sizeLow * 2, 3277.0 / lWindow, 0.2);
        std::vector<double> vecTwo(sizeLow * 2);
        for (size_t n = 0; n < vecTwo.size(); n++)
            vecTwo[n] = 0.5 * (vecLowBand[n] + vecHighBand[n]);
        std::vector<double> vecDown(sizeLow);
        for (size_t i = 0; i < sizeLow; i += 512)
        {
            Down.Put(vecTwo.data() + 2 * i, 1024);
            ASSERT_TRUE(Down.Get(vecDown.data() + i, 512)) << strCase;
        }
        const double dLow = BinDb(vecDown, sizeSettle / 2, lWindow / 2, 410);
        const double dHigh = BinDb(vecDown, sizeSettle / 2, lWindow / 2, lWindow / 2 - 3277);
        const double dDownPass = bUpper ? dHigh : dLow;
        const double dDownStop = bUpper ? dLow : dHigh;
        std::printf("%s: x2 passes %.3f dB, stops to %.1f dB; /2 passes %.3f dB, stops to %.1f dB\n",
                    strCase.c_str(), dUpPass, dUpStop, dDownPass - Db(0.5), dDownStop - Db(0.5));
        EXPECT_NEAR(dUpPass, 0.0, 0.1) << strCase;
        EXPECT_LT(dUpStop, c.dStopDb) << strCase;
        EXPECT_NEAR(dDownPass, Db(0.5), 0.1) << strCase;
        EXPECT_LT(dDownStop, Db(0.5) + c.dStopDb) << strCase;
    }
}

// Stage 0 of a 4x IIR chain fed 100 samples passes its 200 to stage 1 in one
// transfer: 400 are ready, not one more.
TEST(clRecMultiRate, InterpolatorTransfersWholePuts)
{
    clRecInterpolator Up;
    ASSERT_TRUE(Up.Initialize(4, 64, nullptr, 0.0, 2, 0.0));
    const std::vector<double> vecIn = RandomVector<double>(100, 3);
    Up.Put(vecIn.data(), 100);
    std::vector<double> vecOut(401);
    EXPECT_FALSE(Up.Get(vecOut.data(), 401));
    EXPECT_TRUE(Up.Get(vecOut.data(), 400));
    EXPECT_FALSE(Up.Get(vecOut.data(), 1));
    EXPECT_FALSE(Up.IsAccelerated());
}

struct KindCase
{
    int32_t lKind;
    int32_t lLength;
    double dLimit;  // dB
};

// Runs a sine up by 4 (or a sine and a stop-band tone down by 4) through a
// chain in blocks, takes the output in blocks, and returns what is left after
// the best-fitting sine, in dB of that sine.
template <class Chain>
double ChainResidualDb(Chain &Link, bool bDecimator)
{
    const size_t sizeCount = 32768;
    std::vector<double> vecIn = Sine(sizeCount, bDecimator ? 0.01 : 0.04, 0.2);
    if (bDecimator)
    {
        // Passed by the first 2x stage, stopped by the second.
        const std::vector<double> vecTone = Sine(sizeCount, 0.2, 1.0);
        for (size_t n = 0; n < sizeCount; n++)
            vecIn[n] = 0.5 * vecIn[n] + 0.5 * vecTone[n];
    }
    std::vector<double> vecOut;
    std::vector<double> vecBlock(64);
    for (size_t i = 0; i < sizeCount; i += 256)
    {
        Link.Put(vecIn.data() + i, 256);
        while (Link.Get(vecBlock.data(), 64))
            vecOut.insert(vecOut.end(), vecBlock.begin(), vecBlock.end());
    }
    EXPECT_GT(vecOut.size(), (bDecimator ? sizeCount / 4 : sizeCount * 4) / 2);
    // The second half: past the longest chain's delay (6144 high-rate samples).
    return SineResidualDb(vecOut, vecOut.size() / 2, 0.04 / 4.0 * (bDecimator ? 4.0 : 1.0));
}

// Every kind changes the rate of a sine cleanly: the images of an
// interpolation and a tone above the new Nyquist frequency of a decimation
// are gone to the stages' stop bands. Reset starts the same stream again.
TEST(clRecMultiRate, EveryKindKeepsTheSineClean)
{
    const std::vector<KindCase> Cases = {{0, 4096, -120.0}, {1, 256, -120.0}, {2, 64, -120.0}, {3, 256, -120.0}};
    clRecInterpolator Up;
    clRecDecimator Down;
    for (const KindCase &c : Cases)
    {
        ASSERT_TRUE(Up.Initialize(4, c.lLength, nullptr, 0.0, c.lKind, 0.0));
        ASSERT_TRUE(Down.Initialize(4, c.lLength, nullptr, 0.0, c.lKind, 0.0));
        const double dUp = ChainResidualDb(Up, false);
        const double dDown = ChainResidualDb(Down, true);
        std::printf("kind %d: x4 residual %.1f dB, /4 residual %.1f dB\n", c.lKind, dUp, dDown);
        EXPECT_LT(dUp, c.dLimit) << c.lKind;
        EXPECT_LT(dDown, c.dLimit) << c.lKind;
        EXPECT_EQ(Up.IsAccelerated(), false);
        Up.Reset();
        EXPECT_DOUBLE_EQ(ChainResidualDb(Up, false), dUp) << c.lKind;
    }
}

// A chain never waits on a stage that cannot deliver: puts of 0, 1 and odd
// counts (and a chain whose transfer block is 0) return at once, and Get
// answers false until whole blocks are there.
TEST(clRecMultiRate, ShortPutsReturn)
{
    const std::vector<KindCase> Cases = {{0, 4096, 0}, {0, 0, 0}, {1, 255, 0}, {2, 64, 0}, {3, 255, 0}};
    const std::vector<double> vecIn = RandomVector<double>(8, 4);
    std::vector<double> vecOut(64);
    clRecInterpolator Up;
    clRecDecimator Down;
    for (const KindCase &c : Cases)
    {
        ASSERT_TRUE(Up.Initialize(8, c.lLength, nullptr, 0.0, c.lKind, 0.0)) << c.lKind;
        ASSERT_TRUE(Down.Initialize(8, c.lLength, nullptr, 0.0, c.lKind, 0.0)) << c.lKind;
        for (int32_t lCount : {0, 1, 3, -5, 1})
        {
            Up.Put(vecIn.data(), lCount);
            Down.Put(vecIn.data(), lCount);
        }
        EXPECT_FALSE(Down.Get(vecOut.data(), 64)) << c.lKind;
        if (c.lKind == 0)
        {
            EXPECT_FALSE(Up.Get(vecOut.data(), 64)) << c.lKind;
        }
    }
}

}  // namespace
