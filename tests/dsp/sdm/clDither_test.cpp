// The quantiser's values: rails, rounding, dither ranges, the stored layouts,
// block continuity and seeding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/sdm/clDither.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

constexpr double dInf = std::numeric_limits<double>::infinity();
constexpr double dNaN = std::numeric_limits<double>::quiet_NaN();

std::unique_ptr<clDither> Make(int32_t iType, int32_t iBits, uint32_t uiSeed = 1)
{
    auto Dither = std::make_unique<clDither>();
    Dither->Initialize(iType, iBits, uiSeed);
    return Dither;
}

std::vector<int32_t> Quantised(clDither &Dither, const std::vector<double> &vSrc)
{
    std::vector<int32_t> v(vSrc.size());
    Dither.Convert(v.data(), vSrc.data(), int32_t(vSrc.size()));
    return v;
}

// A sine of amplitude dAmp and dCycles per sample with a little noise.
std::vector<double> Signal(size_t sizeCount, double dAmp, double dCycles, uint32_t uiSeed = 3)
{
    std::vector<double> v = RandomVector<double>(sizeCount, uiSeed);
    for (size_t i = 0; i < sizeCount; i++)
        v[i] = dAmp * std::sin(2.0 * M_PI * dCycles * double(i)) + 1e-3 * v[i];
    return v;
}

TEST(clDitherTest, WritesZerosBeforeInitialize)
{
    clDither Dither;
    const std::vector<double> vd = {0.5, -1.0, 1.0, 3.0, dNaN, dInf, -dInf, 0.25};
    const std::vector<float> vf(vd.begin(), vd.end());
    const int32_t n = int32_t(vd.size());
    std::vector<int32_t> v32(n + 1, 77);
    std::vector<int16_t> v16(n + 1, 77);
    std::vector<uint8_t> v24(3 * n + 1, 77);
    auto Check = [&](const char *cpWhat) {
        for (int32_t i = 0; i < n; i++)
            ASSERT_TRUE(v32[i] == 0 && v16[i] == 0) << cpWhat << " " << i;
        for (int32_t i = 0; i < 3 * n; i++)
            ASSERT_EQ(v24[i], 0) << cpWhat << " " << i;
        EXPECT_TRUE(v32[n] == 77 && v16[n] == 77 && v24[3 * n] == 77) << cpWhat;
        std::fill(v32.begin(), v32.end() - 1, 77);
        std::fill(v16.begin(), v16.end() - 1, 77);
        std::fill(v24.begin(), v24.end() - 1, 77);
    };
    Dither.Convert(v32.data(), vd.data(), n);
    Dither.Convert(v16.data(), vd.data(), n);
    Dither.Convert(v24.data(), vd.data(), n);
    Check("double");
    Dither.Convert(v32.data(), vf.data(), n);
    Dither.Convert(v16.data(), vf.data(), n);
    Dither.Convert(v24.data(), vf.data(), n);
    Check("float");
    Dither.ConvertMSB(v32.data(), vd.data(), n);
    Dither.ConvertMSB(v16.data(), vd.data(), n);
    Dither.Convert(v24.data(), vd.data(), n);
    Check("MSB double");
    Dither.ConvertMSB(v32.data(), vf.data(), n);
    Dither.ConvertMSB(v16.data(), vf.data(), n);
    Dither.Convert(v24.data(), vf.data(), n);
    Check("MSB float");
}

// Plain rounding (type 0 and every id outside 1..9): rails, limits before
// rounding, halves as the DSP object rounds them.
TEST(clDitherTest, PlainRoundingHoldsTheRails)
{
    const double d16 = 1.0 / 32768.0;
    struct Case
    {
        int32_t iType, iBits;
        double dX;
        int32_t iWant;
    };
    const Case Cases[] = {
        {0, 16, 1.0, 32767},           {0, 16, -1.0, -32768},        {0, 16, 3.0, 32767},
        {0, 16, -3.0, -32768},         {0, 16, dInf, 32767},         {0, 16, -dInf, -32768},
        {0, 16, dNaN, 0},              {0, 16, 1e300, 32767},        {0, 16, -1e300, -32768},
        {0, 16, 0.5 * d16, 1},         {0, 16, -0.5 * d16, -1},      {0, 16, 2.5 * d16, 3},
        {0, 16, 0.49 * d16, 0},        {0, 16, 1234.0 * d16, 1234},  {0, 16, 32767.5 * d16, 32767},
        {0, 32, 1.0, 2147483647},      {0, 32, -1.0, -2147483647 - 1}, {0, 32, 0.25, 536870912},
        {0, 32, dNaN, 0},              {0, 32, -1e30, -2147483647 - 1}, {0, 24, 0x123456 / 8388608.0, 0x123456},
        {0, 2, 1.0, 1},                {0, 2, -1.0, -2},             {0, 2, 0.3, 1},
        {10, 16, 1.0, 32767},          {-1, 16, -1.0, -32768},       {10, 16, 0.5 * d16, 1},
        {-1, 16, dNaN, 0},             {1000, 16, 2.0, 32767},
    };
    for (const Case &c : Cases)
    {
        auto Dither = Make(c.iType, c.iBits);
        int32_t iGot = 0;
        Dither->Convert(&iGot, &c.dX, 1);
        EXPECT_EQ(iGot, c.iWant) << "type " << c.iType << " bits " << c.iBits << " x " << c.dX;
    }
}

TEST(clDitherTest, PlainRoundingFollowsTheObjectsTies)
{
    // The SSE variant rounds halves to even.
    const char *cpOld = std::getenv("DSP_USE_IPP");
    const std::string strOld = cpOld ? cpOld : "";
    setenv("DSP_USE_IPP", "0", 1);
    auto Dither = Make(0, 16);
    auto Dither5 = Make(5, 16);
    if (cpOld)
        setenv("DSP_USE_IPP", strOld.c_str(), 1);
    else
        unsetenv("DSP_USE_IPP");
    const double d16 = 1.0 / 32768.0;
    const std::vector<double> vX = {0.5 * d16, 1.5 * d16, 2.5 * d16, -0.5 * d16, -2.5 * d16};
    EXPECT_EQ(Quantised(*Dither, vX), (std::vector<int32_t>{0, 2, 2, 0, -2}));
    // A dithered type still stays within its noise of the value.
    for (int32_t iY : Quantised(*Dither5, std::vector<double>(1000, 0.0)))
        ASSERT_LE(std::abs(iY), 1);
}

// Where the N-bit value goes in each destination.
TEST(clDitherTest, StoredLayouts)
{
    enum Dst { R32, R16, M32, M16, P24 };
    struct Case
    {
        Dst eDst;
        int32_t iBits;
        int32_t iY;
        std::vector<uint8_t> vWant;  // little-endian bytes of the destination
    };
    auto Le32 = [](uint32_t u) { return std::vector<uint8_t>{uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)}; };
    auto Le16 = [](uint32_t u) { return std::vector<uint8_t>{uint8_t(u), uint8_t(u >> 8)}; };
    const Case Cases[] = {
        {R32, 24, 0x123456, Le32(0x123456)},
        {R32, 24, -2, Le32(0xFFFFFFFE)},
        {R32, 32, -2147483647 - 1, Le32(0x80000000)},
        {M32, 24, 0x123456, Le32(0x12345600)},
        {M32, 24, -2, Le32(0xFFFFFE00)},
        {M32, 16, 0x1234, Le32(0x12340000)},
        {M32, 32, 0x12345600, Le32(0x12345600)},
        {M32, 2, -1, Le32(0xC0000000)},
        {R16, 16, -32768, Le16(0x8000)},
        {R16, 12, 0x123, Le16(0x0123)},
        {M16, 12, 0x123, Le16(0x1230)},
        {M16, 12, -1, Le16(0xFFF0)},
        {M16, 16, 0x1234, Le16(0x1234)},
        {M16, 8, -128, Le16(0x8000)},
        {P24, 24, 0x123456, {0x56, 0x34, 0x12}},
        {P24, 16, 0x1234, {0x00, 0x34, 0x12}},
        {P24, 24, -2, {0xFE, 0xFF, 0xFF}},
        {P24, 20, 0x12345, {0x50, 0x34, 0x12}},
        {P24, 24, -8388608, {0x00, 0x00, 0x80}},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(testing::Message() << "dst " << c.eDst << " bits " << c.iBits << " y " << c.iY);
        auto Dither = Make(0, c.iBits);
        // y / 2^(N-1) is exact in float too.
        const double dX = std::ldexp(double(c.iY), 1 - c.iBits);
        const float fX = float(dX);
        for (int iSrc = 0; iSrc < 2; iSrc++)
        {
            uint8_t ucGot[8];
            std::memset(ucGot, 0xA5, sizeof(ucGot));
            int32_t i32;
            int16_t i16;
            switch (c.eDst)
            {
                case R32:
                    iSrc ? Dither->Convert(&i32, &fX, 1) : Dither->Convert(&i32, &dX, 1);
                    std::memcpy(ucGot, &i32, 4);
                    break;
                case M32:
                    iSrc ? Dither->ConvertMSB(&i32, &fX, 1) : Dither->ConvertMSB(&i32, &dX, 1);
                    std::memcpy(ucGot, &i32, 4);
                    break;
                case R16:
                    iSrc ? Dither->Convert(&i16, &fX, 1) : Dither->Convert(&i16, &dX, 1);
                    std::memcpy(ucGot, &i16, 2);
                    break;
                case M16:
                    iSrc ? Dither->ConvertMSB(&i16, &fX, 1) : Dither->ConvertMSB(&i16, &dX, 1);
                    std::memcpy(ucGot, &i16, 2);
                    break;
                case P24:
                    iSrc ? Dither->Convert(ucGot, &fX, 1) : Dither->Convert(ucGot, &dX, 1);
                    EXPECT_EQ(ucGot[3], 0xA5) << "three bytes a sample";
                    break;
            }
            EXPECT_EQ(std::vector<uint8_t>(ucGot, ucGot + c.vWant.size()), c.vWant) << (iSrc ? "float" : "double");
        }
    }
}

// The noise each dithered type adds: its range, in steps, around a value.
TEST(clDitherTest, DitherRangesAroundChosenValues)
{
    constexpr size_t sizeCount = 100000;
    struct Case
    {
        int32_t iType;
        double dX;  // source sample
        int32_t iLow, iHigh;
        bool bAllSeen;  // every value of the range occurs
    };
    const double d16 = 1.0 / 32766.0;  // one step at the triangular types' scale
    const Case Cases[] = {
        {5, 1.0, 32765, 32767, true},
        {5, -1.0, -32767, -32765, true},
        {5, 1.5, 32765, 32767, true},
        {5, 0.0, -1, 1, true},
        {4, 0.0, -1, 1, true},
        {1, 0.0, -1, 1, false},
        {8, 0.0, -1, 1, true},
        {8, 0.499 * d16, -1, 1, false},  // noise beyond one step would reach 2
        {5, 0.499 * d16, -1, 1, false},
    };
    for (const Case &c : Cases)
    {
        auto Dither = Make(c.iType, 16, 99);
        std::set<int32_t> Seen;
        for (int32_t iY : Quantised(*Dither, std::vector<double>(sizeCount, c.dX)))
        {
            ASSERT_GE(iY, c.iLow) << "type " << c.iType << " x " << c.dX;
            ASSERT_LE(iY, c.iHigh) << "type " << c.iType << " x " << c.dX;
            Seen.insert(iY);
        }
        if (c.bAllSeen)
        {
            EXPECT_EQ(int32_t(Seen.size()), c.iHigh - c.iLow + 1) << "type " << c.iType;
        }
    }
    // 1.5 is taken as 1.0: the same seed gives the same values.
    auto A = Make(5, 16, 4), B = Make(5, 16, 4);
    EXPECT_EQ(Quantised(*A, std::vector<double>(500, 1.5)), Quantised(*B, std::vector<double>(500, 1.0)));
}

TEST(clDitherTest, ScaleKeepsEachTypesHeadroom)
{
    // With a full-scale constant input the mean output sits at M - H.
    const struct
    {
        int32_t iType;
        double dHeadroom;
    } Cases[] = {{1, 4}, {2, 2}, {3, 4}, {4, 1}, {5, 1}, {6, 1}, {7, 4}, {8, 1}, {9, 16}};
    for (const auto &c : Cases)
    {
        auto Dither = Make(c.iType, 16, 5);
        // Half scale: every shaper stays far from the rails.
        const std::vector<int32_t> v = Quantised(*Dither, std::vector<double>(20000, 0.5));
        double dMean = 0.0;
        for (size_t i = 10000; i < v.size(); i++)
            dMean += v[i];
        dMean /= 10000.0;
        EXPECT_NEAR(dMean, 0.5 * (32767.0 - c.dHeadroom), 0.1) << "type " << c.iType;
    }
}

class clDitherBlockTest : public ::testing::TestWithParam<int32_t>
{
};

// One call over a block equals the same block in pieces (with an empty call
// between) at every level; equal seeds repeat, other seeds differ.
TEST_P(clDitherBlockTest, PiecesEqualOneCallAndSeedsRepeat)
{
    const int32_t iType = GetParam();
    const std::vector<double> vX = Signal(3001, 0.9, 0.0123);
    const std::vector<float> vF(vX.begin(), vX.end());
    const int32_t n = int32_t(vX.size());
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        SCOPED_TRACE(DSPLevelName(eLevel));
        DSPForceLevel(eLevel);
        auto Whole = Make(iType, 24, 11), Pieces = Make(iType, 24, 11);
        std::vector<uint8_t> vWhole(3 * n), vPieces(3 * n);
        Whole->Convert(vWhole.data(), vX.data(), n);
        Pieces->Convert(vPieces.data(), vX.data(), 1000);
        Pieces->Convert(vPieces.data() + 3000, vX.data() + 1000, 0);
        Pieces->Convert(vPieces.data() + 3000, vX.data() + 1000, 1);
        Pieces->Convert(vPieces.data() + 3003, vX.data() + 1001, n - 1001);
        EXPECT_EQ(vWhole, vPieces);
        // And on: the float form of the next block, whole and in pieces.
        std::vector<int32_t> vNextWhole(n), vNextPieces(n);
        Whole->ConvertMSB(vNextWhole.data(), vF.data(), n);
        Pieces->ConvertMSB(vNextPieces.data(), vF.data(), 2000);
        Pieces->ConvertMSB(vNextPieces.data() + 2000, vF.data() + 2000, n - 2000);
        EXPECT_EQ(vNextWhole, vNextPieces);
        // Another seed gives other noise.
        auto Other = Make(iType, 24, 12);
        std::vector<uint8_t> vOther(3 * n);
        Other->Convert(vOther.data(), vX.data(), n);
        if (iType >= 1 && iType <= 9)
        {
            EXPECT_NE(vOther, vWhole);
        }
        else
        {
            EXPECT_EQ(vOther, vWhole);
        }
        DSPReleaseLevel();
    }
}

INSTANTIATE_TEST_SUITE_P(Types, clDitherBlockTest, ::testing::Range(0, 11));

// Full-scale and overdriven sines, low and high: the stored values stay on
// the rails and never wrap to the other side.
TEST(clDitherTest, FullScaleSinesNeverWrap)
{
    for (int32_t iType = 0; iType <= 9; iType++)
        for (double dAmp : {1.0, 1.3})
            for (double dCycles : {0.0226, 0.2, 0.45})
            {
                SCOPED_TRACE(testing::Message() << "type " << iType << " amp " << dAmp << " f " << dCycles);
                const std::vector<double> vX = Signal(20000, dAmp, dCycles);
                const int32_t n = int32_t(vX.size());
                auto D16 = Make(iType, 16, 7), D24 = Make(iType, 24, 7);
                std::vector<int16_t> v16(n);
                std::vector<uint8_t> v24(3 * n);
                D16->Convert(v16.data(), vX.data(), n);
                D24->Convert(v24.data(), vX.data(), n);
                for (int32_t i = 0; i < n; i++)
                {
                    const int32_t i24 = int32_t(uint32_t(v24[3 * i]) << 8 | uint32_t(v24[3 * i + 1]) << 16 |
                                                uint32_t(v24[3 * i + 2]) << 24) >> 8;
                    // A wrapped sample would be about 2 off.
                    const double dX = std::clamp(vX[i], -1.0, 1.0);
                    ASSERT_NEAR(v16[i] / 32768.0, dX, 0.05) << i;
                    ASSERT_NEAR(i24 / 8388608.0, dX, 0.05) << i;
                }
            }
}

TEST(clDitherTest, InitializeKeepsTheIntegratorStates)
{
    const std::vector<double> vX = Signal(4000, 0.5, 0.01);
    // NS9 leaves its integrators for the next set-up: NS5 then starts from
    // them and differs from a fresh NS5 with the same seed ...
    auto Used = Make(3, 16, 21);
    Quantised(*Used, vX);
    Used->Initialize(7, 16, 22);
    auto Fresh = Make(7, 16, 22);
    EXPECT_NE(Quantised(*Used, vX), Quantised(*Fresh, vX));
    // ... while a set-up that keeps no integrators is the same as a fresh one.
    Used->Initialize(5, 16, 23);
    auto FreshTPDF = Make(5, 16, 23);
    EXPECT_EQ(Quantised(*Used, vX), Quantised(*FreshTPDF, vX));
    // Seed 0 continues the sequence instead of restarting it.
    auto Cont = Make(5, 16, 31), Again = Make(5, 16, 31);
    const std::vector<int32_t> vFirst = Quantised(*Cont, vX);
    Cont->Initialize(5, 16, 0);
    Again->Initialize(5, 16, 31);
    EXPECT_NE(Quantised(*Cont, vX), vFirst);
    EXPECT_EQ(Quantised(*Again, vX), vFirst);
}

TEST(clDitherTest, BadCountsOfADitheredType)
{
    auto Dither = Make(5, 16);
    std::vector<int32_t> v(4, 55);
    const double dX[4] = {0.1, 0.2, 0.3, 0.4};
    ExpectMessage<std::runtime_error>([&] { Dither->Convert(v.data(), dX, -1); },
                                      "clAlignedAlloc::SetSize(): lAllocSize < 0");
    // 2^28 samples would need a 2^31-byte block: refused before anything runs.
    ExpectMessage<std::runtime_error>([&] { Dither->Convert(v.data(), dX, 1 << 28); },
                                      "clAlignedAlloc::SetSize(): lAllocSize < 0");
    EXPECT_EQ(v, std::vector<int32_t>(4, 55));
    // The object carries on.
    Dither->Convert(v.data(), dX, 4);
    EXPECT_NEAR(v[3], 0.4 * 32766, 1.0);
    // Plain rounding ignores a negative count.
    auto Plain = Make(0, 16);
    Plain->Convert(v.data(), dX, -5);
    EXPECT_NEAR(v[3], 0.4 * 32766, 1.0);
}

}  // namespace
