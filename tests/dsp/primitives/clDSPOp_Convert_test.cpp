/*
 * Checks how clDSPOp converts samples between integers of several widths, packed 24-bit triples
 * and floating point, and which scale each form uses. Convert reads an integer as x / 2^N but
 * writes 1.0 as full scale, so a value read and written again is halved, while ConvertBits and
 * ConvertBitsMSB use 2^(N-1) - 1 in both directions and round-trip. The tables run once per
 * processor level through a shared fixture that owns the portable object. Plain tests cover
 * refused bit depths and TwosPower. The last suite needs the sox program and a writable /tmp, and
 * compares against sox's own reading of the same file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/TestFiles.h"

namespace
{

using Packed24 = clDSPOp::Packed24;

// Bytes go from least to most significant: P(0, 0, 0x40) is the sample 0x400000.
Packed24 P(uint8_t uc0, uint8_t uc1, uint8_t uc2)
{
    return Packed24{{uc0, uc1, uc2}};
}

bool SameBytes(const Packed24 &a, const Packed24 &b)
{
    return std::memcmp(a.ucBytes, b.ucBytes, 3) == 0;
}

// Every table here runs at each processor level the machine has.
class clDSPOpConvertTest : public clDSPLevelTest
{
protected:
    // A member initializer runs after the base class constructor and anew for each test, so no
    // object is shared between tests or levels.
    std::unique_ptr<clDSPOp> spDSP = MakeDSPOp(clDSPVariant::Portable);
    // Relies on the order of the clDSPLevel values: a level added above AVX2 counts as fused.
    bool Fused() const { return GetParam() >= clDSPLevel::AVX2; }
};

TEST_P(clDSPOpConvertTest, IntegersToFloatingPoint)
{
    // 16-bit, plain and 12-bit.
    const int16_t sSrc[] = {32767, -32768, 2047};
    float fDst[3];
    double dDst[3];
    spDSP->Convert(fDst, sSrc, 3, false);
    spDSP->Convert(dDst, sSrc, 3, false);
    EXPECT_EQ(fDst[0], 32767.0f / 65536.0f);
    EXPECT_EQ(fDst[1], -0.5f);
    EXPECT_EQ(dDst[1], -0.5);
    // The flag selects the 12-bit scale: 2047 / 4096 = 0.49975586, where the plain 16-bit scale
    // would divide by 65536.
    spDSP->Convert(fDst, sSrc + 2, 1, true);
    EXPECT_EQ(fDst[0], 0.49975586f);

    // 32-bit, plain and 24-bit.
    const int32_t iSrc[] = {2147483647, 0x7FFFFF00, -1};
    spDSP->Convert(fDst, iSrc, 1, false);
    spDSP->Convert(dDst, iSrc, 1, false);
    // 2147483647 / 2^32 lies just below one half. Double keeps the difference, but float has too
    // few bits and rounds to 0.5.
    EXPECT_EQ(fDst[0], 0.5f);
    EXPECT_EQ(dDst[0], 0.49999999976716936);
    // The 24-bit form drops the low eight bits first, so 0x7FFFFFFF and 0x7FFFFF00 both read as
    // 8388607 / 2^24. -1 keeps its sign through the shift and gives -1 / 2^24.
    spDSP->Convert(fDst, iSrc, 3, true);
    EXPECT_EQ(fDst[0], 0.49999994f);
    EXPECT_EQ(fDst[1], 0.49999994f);
    EXPECT_EQ(fDst[2], -1.0f / 16777216.0f);

    // 8-bit: the AVX2 and AVX-512 forms fuse x * c - 0.5.
    const uint8_t ucSrc[] = {0, 255, 128};
    spDSP->Convert(fDst, ucSrc, 3);
    spDSP->Convert(dDst, ucSrc, 3);
    EXPECT_EQ(fDst[0], -1.0f);
    // Without fusing, 255 * c is rounded to 1 before 0.5 is taken off, which hides the error in
    // the float constant c. The fused form keeps the exact product, so that error survives as one
    // step above 1.
    EXPECT_EQ(fDst[1], Fused() ? 1.0000001f : 1.0f);
    EXPECT_NEAR(fDst[2], 0.0039215686, 1e-7);
    EXPECT_EQ(dDst[0], -1.0);
    EXPECT_NEAR(dDst[1], 1.0, 1e-15);
    EXPECT_NEAR(dDst[2], 0.0039215686274509803, 1e-16);
}

TEST_P(clDSPOpConvertTest, FloatingPointToIntegers)
{
    const double dSrc[] = {1.0, -1.0, 0.0};
    const float fSrc[] = {1.0f, -1.0f, 0.0f};
    int32_t iDst[3];
    int16_t sDst[3];
    uint8_t ucDst[3];

    spDSP->Convert(iDst, dSrc, 3, false);
    // Double precision scales by 2^31 - 1, so 1.0 and -1.0 give values of equal size and -2^31 is
    // not reached from -1.0.
    EXPECT_EQ(iDst[0], 2147483647);
    EXPECT_EQ(iDst[1], -2147483647);
    spDSP->Convert(iDst, dSrc, 2, true);
    // The 24-bit sample is stored left-justified: 8388607 << 8 is 0x7FFFFF00, and -8388607 shifted
    // the same way is 0x80000100.
    EXPECT_EQ(iDst[0], 0x7FFFFF00);
    EXPECT_EQ(static_cast<uint32_t>(iDst[1]), 0x80000100u);
    // Single precision scales by 2^31: +1.0 saturates instead of wrapping.
    spDSP->Convert(iDst, fSrc, 2, false);
    EXPECT_EQ(iDst[0], 2147483647);
    EXPECT_EQ(iDst[1], -2147483647 - 1);

    spDSP->Convert(sDst, dSrc, 2, false);
    EXPECT_EQ(sDst[0], 32767);
    EXPECT_EQ(sDst[1], -32767);
    spDSP->Convert(sDst, fSrc, 2, true);
    EXPECT_EQ(sDst[0], 2047);
    EXPECT_EQ(sDst[1], -2047);

    spDSP->Convert(ucDst, dSrc, 3);
    EXPECT_EQ(ucDst[0], 255);
    EXPECT_EQ(ucDst[1], 0);
    // Zero falls in the middle of 0 to 255, at 127.5, and is expected as 128.
    EXPECT_EQ(ucDst[2], 128);
    spDSP->Convert(ucDst, fSrc, 3);
    EXPECT_EQ(ucDst[0], 255);
    EXPECT_EQ(ucDst[2], 128);
}

TEST_P(clDSPOpConvertTest, OutOfRangeSaturates)
{
    // One input with the expected limit for each output width. i24 is left-justified in 32 bits,
    // and i16 serves both the 16-bit Convert and the bit-depth forms at 16 bits.
    struct Case
    {
        double dIn;
        int32_t i32, i24, i16, i12, iU8;
    };
    // Negative overflow stops at the true minimum, one step below what -1.0 gives: -2.0 becomes
    // -32768 in 16 bits, while -1.0 becomes -32767.
    const Case aCases[] = {
        {2.0, 2147483647, 0x7FFFFF00, 32767, 2047, 255},
        {-2.0, -2147483647 - 1, static_cast<int32_t>(0x80000000u), -32768, -2048, 0},
        {1e30, 2147483647, 0x7FFFFF00, 32767, 2047, 255},
        {-INFINITY, -2147483647 - 1, static_cast<int32_t>(0x80000000u), -32768, -2048, 0},
    };
    for (const Case &c : aCases)
    {
        SCOPED_TRACE(c.dIn);
        int32_t i;
        int16_t s;
        uint8_t uc;
        const float f = static_cast<float>(c.dIn);
        spDSP->Convert(&i, &c.dIn, 1, false);
        EXPECT_EQ(i, c.i32);
        spDSP->Convert(&i, &f, 1, false);
        EXPECT_EQ(i, c.i32);
        spDSP->Convert(&i, &c.dIn, 1, true);
        EXPECT_EQ(i, c.i24);
        spDSP->Convert(&s, &c.dIn, 1, false);
        EXPECT_EQ(s, c.i16);
        spDSP->Convert(&s, &f, 1, true);
        EXPECT_EQ(s, c.i12);
        spDSP->Convert(&uc, &c.dIn, 1);
        EXPECT_EQ(uc, c.iU8);
        spDSP->ConvertBits(&i, &c.dIn, 1, 16);
        EXPECT_EQ(i, c.i16);
        spDSP->ConvertBitsMSB(&i, &f, 1, 16);
        // The shift is done on the unsigned value because shifting a negative int left is
        // undefined before C++20. For -32768 it gives 0x80000000.
        EXPECT_EQ(i, static_cast<int32_t>(static_cast<uint32_t>(c.i16) << 16));
        Packed24 p;
        spDSP->Convert(&p, &c.dIn, 1);
        EXPECT_TRUE(SameBytes(p, c.dIn > 0 ? P(0xFF, 0xFF, 0x7F) : P(0x00, 0x00, 0x80)));
    }
}

TEST_P(clDSPOpConvertTest, PackedSamples)
{
    // The top bit of the third byte is the sign, so P(0xFF, 0xFF, 0xFF) must read as -1 and not as
    // 16777215.
    const Packed24 aSrc[] = {P(0, 0, 0x80), P(0xFF, 0xFF, 0x7F), P(1, 0, 0), P(0xFF, 0xFF, 0xFF)};
    const double dExpect[] = {-0.5, 8388607.0 / 16777216.0, 1.0 / 16777216.0, -1.0 / 16777216.0};
    double dDst[4];
    float fDst[4];
    spDSP->Convert(dDst, aSrc, 4);
    spDSP->Convert(fDst, aSrc, 4);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(dDst[i], dExpect[i]);
        // Each expected value has at most 24 significant bits, so the cast to float is exact and
        // equality can be asked for.
        EXPECT_EQ(fDst[i], static_cast<float>(dExpect[i]));
    }

    const double dSrc[] = {1.0, -1.0, 0.0, 0.25};
    // Writing scales by 8388607: -1.0 becomes -8388607, with the bytes 01 00 80, and 0.25 becomes
    // 2097151.75, which rounds to 0x200000.
    const Packed24 aExpect[] = {P(0xFF, 0xFF, 0x7F), P(1, 0, 0x80), P(0, 0, 0), P(0, 0, 0x20)};
    Packed24 aDst[4];
    spDSP->Convert(aDst, dSrc, 4);
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(SameBytes(aDst[i], aExpect[i])) << i;
    // Full scale differs by direction: 0x400000 -> 0.25 -> 0x200000.
    const Packed24 aQuarter = P(0, 0, 0x40);
    float fQuarter;
    spDSP->Convert(&fQuarter, &aQuarter, 1);
    EXPECT_EQ(fQuarter, 0.25f);
    spDSP->Convert(aDst, &fQuarter, 1);
    EXPECT_TRUE(SameBytes(aDst[0], P(0, 0, 0x20)));
}

TEST_P(clDSPOpConvertTest, BitDepthTable)
{
    struct Case
    {
        int32_t lBits;
        int32_t iIn;
        float fOut;
        double dOut;
    };
    // The divisor is 2^(lBits-1) - 1, so the most negative code falls slightly below -1: -32768 /
    // 32767 is about -1.0000305. At 32 bits the excess is too small for float, which gives exactly
    // -1.
    const Case aCases[] = {
        {16, 32767, 1.0f, 1.0},
        {16, -32767, -1.0f, -1.0},
        {16, -32768, -1.000030517578125f, -1.000030518509476},
        {16, 1, 3.0518509e-05f, 1.0 / 32767.0},
        {24, 8388607, 1.0f, 1.0},
        {24, -8388608, -1.0000001f, -1.0000001192093038},
        {32, 2147483647, 1.0f, 1.0},
        {32, -2147483647 - 1, -1.0f, -1.0000000004656613},
    };
    for (const Case &c : aCases)
    {
        SCOPED_TRACE(testing::Message() << c.lBits << " bits, " << c.iIn);
        float f;
        double d;
        spDSP->ConvertBits(&f, &c.iIn, 1, c.lBits);
        spDSP->ConvertBits(&d, &c.iIn, 1, c.lBits);
        EXPECT_EQ(f, c.fOut);
        EXPECT_NEAR(d, c.dOut, 1e-15);
        // The left-justified form of the same sample gives the same value.
        const int32_t iLeft =
            static_cast<int32_t>(static_cast<uint32_t>(c.iIn) << ((32 - c.lBits) & 31));
        spDSP->ConvertBitsMSB(&f, &iLeft, 1, c.lBits);
        spDSP->ConvertBitsMSB(&d, &iLeft, 1, c.lBits);
        EXPECT_EQ(f, c.fOut);
        EXPECT_NEAR(d, c.dOut, 1e-15);
    }

    // Left-justified reading ignores the bits below the sample.
    const int32_t iLow[] = {0x7FFFFFFF, 0x00000100};
    float f[2];
    // 0x7FFFFFFF loses its low byte and reads as 8388607 / 8388607 = 1. 0x00000100 is the sample 1
    // and gives 1 / 8388607.
    spDSP->ConvertBitsMSB(f, iLow, 2, 24);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 1.1920930e-07f);

    // To integers.
    const double dOne[] = {1.0, -1.0};
    int32_t i[2];
    spDSP->ConvertBitsMSB(i, dOne, 2, 24);
    EXPECT_EQ(i[0], 0x7FFFFF00);
    EXPECT_EQ(static_cast<uint32_t>(i[1]), 0x80000100u);
    spDSP->ConvertBitsMSB(i, dOne, 1, 16);
    EXPECT_EQ(i[0], 0x7FFF0000);
    const double dHalf[] = {0.5, -0.5};
    // At two bits full scale is 1, so 0.5 and -0.5 stay exact halves, and the portable rounding
    // takes them away from zero.
    spDSP->ConvertBits(i, dHalf, 2, 2);
    EXPECT_EQ(i[0], 1);
    EXPECT_EQ(i[1], -1);
}

TEST_P(clDSPOpConvertTest, BitDepthPackedForms)
{
    const uint8_t ucSrc[] = {0x56, 0x34, 0x12, 0x00, 0x00, 0x80};
    int32_t i[2];
    // Three bytes are read low byte first and sign-extended, so 00 00 80 becomes -8388608.
    spDSP->ConvertBits(i, ucSrc, 2, 24);
    EXPECT_EQ(i[0], 0x00123456);
    EXPECT_EQ(i[1], -8388608);
    // The packed slot holds the sample at its top end. At 16 bits the low byte 0x56 is dropped,
    // and at 32 bits the three bytes move up with a zero byte below them.
    spDSP->ConvertBits(i, ucSrc, 1, 16);
    EXPECT_EQ(i[0], 0x1234);
    spDSP->ConvertBits(i, ucSrc, 1, 32);
    EXPECT_EQ(i[0], 0x12345600);
    spDSP->ConvertBitsMSB(i, ucSrc, 1);
    EXPECT_EQ(i[0], 0x12345600);

    uint8_t ucDst[3];
    const int32_t i24 = 0x00123456, i16 = 0x1234, i32 = 0x12345678, iMSB = 0x123456FF;
    spDSP->ConvertBits(ucDst, &i24, 1, 24);
    EXPECT_EQ(std::vector<uint8_t>(ucDst, ucDst + 3), (std::vector<uint8_t>{0x56, 0x34, 0x12}));
    // In the other direction a 16-bit sample fills the two upper bytes and the lowest byte is set
    // to 0.
    spDSP->ConvertBits(ucDst, &i16, 1, 16);
    EXPECT_EQ(std::vector<uint8_t>(ucDst, ucDst + 3), (std::vector<uint8_t>{0x00, 0x34, 0x12}));
    spDSP->ConvertBits(ucDst, &i32, 1, 32);
    EXPECT_EQ(std::vector<uint8_t>(ucDst, ucDst + 3), (std::vector<uint8_t>{0x56, 0x34, 0x12}));
    // The low byte 0xFF is cut off, not rounded: rounding would turn 0x123456 into 0x123457.
    spDSP->ConvertBitsMSB(ucDst, &iMSB, 1, 24);
    EXPECT_EQ(std::vector<uint8_t>(ucDst, ucDst + 3), (std::vector<uint8_t>{0x56, 0x34, 0x12}));
}

TEST_P(clDSPOpConvertTest, BitDepthRoundTripIsIdentity)
{
    std::mt19937 Rng(7);
    // 257 is one more than a power of two, so a loop over two or more elements at a time leaves a
    // remainder.
    std::vector<int32_t> vIn(257), vOut(257);
    std::vector<double> vD(257);
    std::vector<float> vF(257);
    for (int32_t lBits = 2; lBits <= 32; lBits++)
    {
        SCOPED_TRACE(lBits);
        // Computed in 64 bits, since at 32 bits the shift by 31 would overflow a 32-bit one. For
        // lBits 2 the range is -2 to 1.
        const int64_t llMin = -(int64_t(1) << (lBits - 1));
        const int64_t llMax = (int64_t(1) << (lBits - 1)) - 1;
        std::uniform_int_distribution<int64_t> Dist(llMin, llMax);
        for (auto &x : vIn)
            x = static_cast<int32_t>(Dist(Rng));
        // The extremes are set by hand because random draws would seldom hit them at large depths.
        // The minimum converts to slightly below -1.0 and must come back unchanged, not pulled up
        // to the negative of the maximum.
        vIn[0] = static_cast<int32_t>(llMin);
        vIn[1] = static_cast<int32_t>(llMax);
        const int32_t lCount = static_cast<int32_t>(vIn.size());
        spDSP->ConvertBits(vD.data(), vIn.data(), lCount, lBits);
        spDSP->ConvertBits(vOut.data(), vD.data(), lCount, lBits);
        EXPECT_EQ(vOut, vIn);
        // A float has 24 significant bits, so wider samples cannot all survive the trip through it
        // and are checked in double alone.
        if (lBits <= 24)
        {
            spDSP->ConvertBits(vF.data(), vIn.data(), lCount, lBits);
            spDSP->ConvertBits(vOut.data(), vF.data(), lCount, lBits);
            EXPECT_EQ(vOut, vIn);
        }
        std::vector<int32_t> vLeft(vIn.size());
        for (size_t k = 0; k < vIn.size(); k++)
            vLeft[k] = static_cast<int32_t>(static_cast<uint32_t>(vIn[k]) << ((32 - lBits) & 31));
        spDSP->ConvertBitsMSB(vD.data(), vLeft.data(), lCount, lBits);
        spDSP->ConvertBitsMSB(vOut.data(), vD.data(), lCount, lBits);
        // The left-justified input has zeros below the sample, so the output must match in all 32
        // bits, including those zeros.
        EXPECT_EQ(vOut, vLeft);
    }
}

TEST_P(clDSPOpConvertTest, FloatingPointTypes)
{
    // Widening is exact, narrowing rounds to nearest; long vectors cover
    // the vector bodies and their tails.
    std::vector<float> vF(1001);
    std::vector<double> vD(1001), vBack(1001);
    std::mt19937 Rng(3);
    std::normal_distribution<double> Dist;
    for (auto &d : vD)
        d = Dist(Rng);
    spDSP->Convert(vF.data(), vD.data(), 1001);
    for (size_t i = 0; i < vD.size(); i++)
        EXPECT_EQ(vF[i], static_cast<float>(vD[i]));
    spDSP->Convert(vBack.data(), vF.data(), 1001);
    for (size_t i = 0; i < vD.size(); i++)
        EXPECT_EQ(vBack[i], static_cast<double>(vF[i]));

    // Extended elements: 10 value bytes of each 16-byte slot are written.
    long double ld[2];
    // The fill pattern makes stray writes visible: the check below expects bytes 10 to 15 of the
    // first slot to be 0xAB still.
    std::memset(ld, 0xAB, sizeof(ld));
    spDSP->Convert(ld, vD.data(), 2);
    const uint8_t *ucp = reinterpret_cast<const uint8_t *>(ld);
    EXPECT_EQ(ld[0], static_cast<long double>(vD[0]));
    for (int k = 10; k < 16; k++)
        EXPECT_EQ(ucp[k], 0xAB) << k;
    double dBack[2];
    float fBack[2];
    spDSP->Convert(dBack, ld, 2);
    spDSP->Convert(fBack, ld, 2);
    // Extended precision holds each double exactly, so the way back to double must restore the
    // value, and the way to float rounds as a direct cast does.
    EXPECT_EQ(dBack[1], vD[1]);
    EXPECT_EQ(fBack[1], static_cast<float>(vD[1]));
    spDSP->Convert(ld, vF.data(), 1);
    EXPECT_EQ(ld[0], static_cast<long double>(vF[0]));
}

TEST_P(clDSPOpConvertTest, NonPositiveCountWritesNothing)
{
    const double dSrc[2] = {0.5, 0.5};
    const int32_t iSrc[2] = {5, 5};
    for (int32_t lCount : {0, -1})
    {
        // Each destination is filled with a value that the conversion of the sources would not
        // produce. The bit depths passed below are valid, so the count alone is what stops the
        // calls from writing.
        int32_t iDst[2] = {77, 77};
        double dDst[2] = {7.0, 7.0};
        uint8_t ucDst[6] = {9, 9, 9, 9, 9, 9};
        spDSP->Convert(iDst, dSrc, lCount, false);
        spDSP->Convert(dDst, iSrc, lCount, true);
        spDSP->ConvertBits(dDst, iSrc, lCount, 16);
        spDSP->ConvertBits(ucDst, iSrc, lCount, 24);
        spDSP->ConvertBitsMSB(iDst, dSrc, lCount, 24);
        EXPECT_EQ(iDst[0], 77);
        EXPECT_EQ(dDst[0], 7.0);
        EXPECT_EQ(ucDst[0], 9);
    }
}

DSP_LEVEL_TEST_SUITE(clDSPOpConvertTest);

TEST(clDSPOpConvert, BadBitDepthIsRefusedBeforeWriting)
{
    auto spDSP = MakeDSPOp(clDSPVariant::Portable);
    const int32_t iSrc[1] = {1};
    const double dSrc[1] = {0.5};
    // The depths lie just outside the accepted range of 2 to 32 on both sides.
    for (int32_t lBits : {-1, 0, 1, 33, 34})
    {
        SCOPED_TRACE(lBits);
        double dDst[1] = {7.0};
        int32_t iDst[1] = {7};
        uint8_t ucDst[3] = {7, 7, 7};
        // Passes if the call throws std::range_error with exactly the given text, so changing a
        // message breaks this test. An exception of another type leaves the lambda and fails the
        // test through GoogleTest.
        auto Expect = [&](auto fnCall, const char *cpText) {
            try
            {
                fnCall();
                ADD_FAILURE() << "no exception";
            }
            catch (const std::range_error &e)
            {
                EXPECT_STREQ(e.what(), cpText);
            }
        };
        const char *cpBits = "clDSPOp::ConvertBits(): lBits < 2 || lBits > 32";
        const char *cpMSB = "clDSPOp::ConvertBitsMSB(): lBits < 2 || lBits > 32";
        Expect([&] { spDSP->ConvertBits(dDst, iSrc, 1, lBits); }, cpBits);
        // The count is 0 here: the depth is checked even when there is nothing to convert.
        Expect([&] { spDSP->ConvertBits(iDst, dSrc, 0, lBits); }, cpBits);
        Expect([&] { spDSP->ConvertBits(ucDst, iSrc, 1, lBits); }, cpBits);
        Expect([&] { spDSP->ConvertBits(iDst, ucDst, 1, lBits); }, cpBits);
        Expect([&] { spDSP->ConvertBitsMSB(dDst, iSrc, 1, lBits); }, cpMSB);
        Expect([&] { spDSP->ConvertBitsMSB(iDst, dSrc, 1, lBits); }, cpMSB);
        EXPECT_EQ(dDst[0], 7.0);
        EXPECT_EQ(iDst[0], 7);
        EXPECT_EQ(ucDst[0], 7);
    }
}

TEST(clDSPOpConvert, TwosPower)
{
    // The result is 2^lExp - 1, a mask of lExp ones: 7 gives 127. At 32 all bits are set, which
    // reads as -1 in an int32_t.
    const std::pair<int32_t, int32_t> aCases[] = {
        {0, 0}, {1, 1}, {7, 127}, {15, 32767}, {23, 8388607}, {31, 2147483647}, {32, -1}};
    for (auto [lExp, lValue] : aCases)
        EXPECT_EQ(clDSPOp::TwosPower(lExp), lValue) << lExp;
    for (int32_t lExp : {-1, 33})
    {
        try
        {
            clDSPOp::TwosPower(lExp);
            ADD_FAILURE() << lExp;
        }
        catch (const std::range_error &e)
        {
            EXPECT_STREQ(e.what(), "clDSPOp::TwosPower(): overflow");
        }
    }
}

// WAV files written by sox: our conversions give what the scale rules
// predict from sox's own floating-point reading of the same file.
class clDSPOpConvertSox : public ::testing::TestWithParam<int>
{
protected:
    static std::vector<uint8_t> ReadFile(const std::string &strPath)
    {
        return ReadFileBytes(strPath);
    }

    // The bytes of the "data" chunk of a RIFF WAVE file.
    static std::vector<uint8_t> DataChunk(const std::vector<uint8_t> &vFile)
    {
        // Skips the RIFF tag, the file size and the WAVE tag, four bytes each, to reach the first
        // chunk header.
        size_t uiPos = 12;
        while (uiPos + 8 <= vFile.size())
        {
            uint32_t uiSize;
            std::memcpy(&uiSize, &vFile[uiPos + 4], 4);
            if (std::memcmp(&vFile[uiPos], "data", 4) == 0)
                return std::vector<uint8_t>(vFile.begin() + uiPos + 8,
                                            vFile.begin() + uiPos + 8 + uiSize);
            // Chunks are padded to an even length and the size field leaves the pad byte out: a
            // chunk of 5 bytes takes 8 + 5 + 1 = 14.
            uiPos += 8 + uiSize + (uiSize & 1);
        }
        // Without a data chunk the result is empty, which the test turns into a failure by asking
        // for more than 500 samples.
        return {};
    }

    static void Run(const std::string &strCommand)
    {
        ASSERT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
    }
};

TEST_P(clDSPOpConvertSox, WavSamplesMatchScaleRules)
{
    const int iBits = GetParam();
    // A writable array and not a string literal, because mkdtemp replaces the six X characters in
    // place.
    char cpDir[] = "/tmp/tvconvXXXXXX";
    ASSERT_NE(mkdtemp(cpDir), nullptr);
    const std::string strDir = cpDir;
    const std::string strWav = strDir + "/t.wav", strRaw = strDir + "/t.f64";
    // A sweep at -0.5 dBFS with dither off, so every code is exact.
    Run("sox -n -D -b " + std::to_string(iBits) + (iBits == 8 ? " -e unsigned" : " -e signed") +
        " -r 8000 -c 1 " + strWav + " synth 0.1 sine 100:3000 gain -0.5 2>/dev/null");
    Run("sox -D " + strWav + " -t f64 " + strRaw + " 2>/dev/null");
    const std::vector<uint8_t> vData = DataChunk(ReadFile(strWav));
    const std::vector<uint8_t> vRaw = ReadFile(strRaw);
    // Both files are in memory by now. Removing the directory before the assertions below keeps a
    // failed one from leaving it behind.
    std::system(("rm -rf " + strDir).c_str());

    // 0.1 s at 8000 Hz is about 800 samples, so the limit of 500 catches a cut or empty file.
    const int32_t lCount = static_cast<int32_t>(vData.size() / (iBits / 8));
    ASSERT_GT(lCount, 500);
    ASSERT_EQ(vRaw.size(), size_t(lCount) * 8);
    std::vector<double> vSox(lCount), vOurs(lCount);
    std::memcpy(vSox.data(), vRaw.data(), vRaw.size());

    auto spDSP = MakeDSPOp(clDSPVariant::Portable);
    const double dFull = std::ldexp(1.0, iBits - 1);  // sox reads x / 2^(N-1)
    std::vector<double> vExpect(lCount);
    switch (iBits)
    {
        case 8:  // (x / 255 - 0.5) * 2 with x = 128 s + 128
            spDSP->Convert(vOurs.data(), vData.data(), lCount);
            // With s the value sox reads, ((128 s + 128) / 255 - 0.5) * 2 simplifies to (256 s +
            // 1) / 255.
            for (int32_t i = 0; i < lCount; i++)
                vExpect[i] = (256.0 * vSox[i] + 1.0) / 255.0;
            break;
        case 16:  // x * 2^-16
        {
            std::vector<int16_t> vS(lCount);
            std::memcpy(vS.data(), vData.data(), vData.size());
            spDSP->Convert(vOurs.data(), vS.data(), lCount, false);
            // sox divides by 2^15 and Convert by 2^16, so our value is half of the one from sox.
            for (int32_t i = 0; i < lCount; i++)
                vExpect[i] = vSox[i] * 0.5;
            break;
        }
        default:  // 24 and 32 bits through the bit-depth forms: x / (2^(N-1) - 1)
        {
            // ConvertBits to floating point takes 32-bit integers, so packed 24-bit data is
            // widened first. 32-bit data already has that layout and is copied.
            std::vector<int32_t> vI(lCount);
            if (iBits == 24)
                spDSP->ConvertBits(vI.data(), vData.data(), lCount, 24);
            else
                std::memcpy(vI.data(), vData.data(), vData.size());
            spDSP->ConvertBits(vOurs.data(), vI.data(), lCount, iBits);
            // Multiplying by dFull gives back the integer sample, which is then divided by the
            // full scale of ConvertBits.
            for (int32_t i = 0; i < lCount; i++)
                vExpect[i] = vSox[i] * dFull / (dFull - 1.0);
            break;
        }
    }
    double dPeak = 0.0;
    for (int32_t i = 0; i < lCount; i++)
    {
        ASSERT_NEAR(vOurs[i], vExpect[i], 1e-14) << i;
        dPeak = std::max(dPeak, std::fabs(vOurs[i]));
    }
    // Guards against a silent file, for which the comparisons would mean little. The sweep peaks
    // near 0.94, and the 16-bit form halves that to about 0.47, still above 0.4.
    EXPECT_GT(dPeak, 0.4);
}

// The four depths cover each branch of the switch, with 24 and 32 sharing the default one.
INSTANTIATE_TEST_SUITE_P(Depths, clDSPOpConvertSox, ::testing::Values(8, 16, 24, 32));

}  // namespace
