// Conversions of the vector-library variant: scales, ties to even,
// saturation, flags not read, and the overloads kept portable.
#include "tests/dsp/primitives/DSPTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

TEST(IPPConvert, ToIntegersRoundToEvenAndSaturate)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> Src = {1.0, 0.5, -1.0, -2.0, 2.0, 0.25, 1.5 / 2147483648.0, 2.5 / 2147483648.0, dNaN};
    const std::vector<int32_t> Want32 = {2147483647, 1073741824, INT32_MIN, INT32_MIN, 2147483647, 536870912, 2, 2, 0};
    const int32_t n = int32_t(Src.size());
    for (bool bFlag : {false, true})
    {
        std::vector<int32_t> D(n), F(n);
        std::vector<float> SrcF(Src.begin(), Src.end());
        spOp->Convert(D.data(), Src.data(), n, bFlag);
        spOp->Convert(F.data(), SrcF.data(), n, bFlag);
        EXPECT_EQ(D, Want32) << "from double, flag " << bFlag;
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(F[i], Want32[i]) << "from float " << i << ", flag " << bFlag;
        EXPECT_EQ(F[n - 1], 0);
    }
    const std::vector<float> S16 = {1.0f, 0.5f, -1.0f, 3.0f, 0.5f / 32768.0f, 1.5f / 32768.0f, -2.5f / 32768.0f};
    struct Row
    {
        bool b12Bit;
        std::vector<int16_t> Want;
    };
    const Row Rows[] = {
        {false, {32767, 16384, -32768, 32767, 0, 2, -2}},
        {true, {2048, 1024, -2048, 6144, 0, 0, 0}},
    };
    for (const Row &r : Rows)
    {
        std::vector<int16_t> D(S16.size());
        spOp->Convert(D.data(), S16.data(), int32_t(S16.size()), r.b12Bit);
        EXPECT_EQ(D, r.Want) << "12-bit flag " << r.b12Bit;
    }
}

TEST(IPPConvert, FromIntegersScaleByPowersOfTwo)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    const std::vector<int32_t> I32 = {INT32_MIN, -1, 0, 255, 1073741824};
    const std::vector<int16_t> I16 = {-32768, -1, 0, 2048, 16384};
    for (bool bFlag : {false, true})
    {
        std::vector<double> D(5);
        std::vector<float> F(5);
        spOp->Convert(D.data(), I32.data(), 5, bFlag);
        spOp->Convert(F.data(), I32.data(), 5, bFlag);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(D[i], std::ldexp(double(I32[i]), -31)) << i;
            EXPECT_EQ(F[i], float(std::ldexp(double(I32[i]), -31))) << i;
        }
        const int iExp = bFlag ? 11 : 15;
        spOp->Convert(D.data(), I16.data(), 5, bFlag);
        spOp->Convert(F.data(), I16.data(), 5, bFlag);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(D[i], std::ldexp(double(I16[i]), -iExp)) << i;
            EXPECT_EQ(F[i], float(std::ldexp(double(I16[i]), -iExp))) << i;
        }
    }
    // Widening and narrowing, and empty counts.
    const std::vector<double> Wide = {0.1, -1e-40, 3.0};
    std::vector<float> Narrow(3);
    std::vector<double> Back(3, 9.0);
    spOp->Convert(Narrow.data(), Wide.data(), 3);
    spOp->Convert(Back.data(), Narrow.data(), 0);
    EXPECT_EQ(Back[0], 9.0);
    spOp->Convert(Back.data(), Narrow.data(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Narrow[i], float(Wide[i]));
        EXPECT_EQ(Back[i], double(Narrow[i]));
    }
}

// The overloads the variant does not replace give the portable results.
TEST(IPPConvert, KeptOverloadsMatchThePortableOnes)
{
    auto spP = MakeDSPOp(clDSPVariant::Portable);
    auto spV = MakeDSPOp(clDSPVariant::IPP);
    const std::vector<double> Src = {0.9, -0.3, 0.0, 0.61, -0.99};
    std::vector<int16_t> P16(5), V16(5);
    spP->Convert(P16.data(), Src.data(), 5, false);
    spV->Convert(V16.data(), Src.data(), 5, false);
    EXPECT_EQ(P16, V16);
    std::vector<uint8_t> P8(5), V8(5);
    spP->Convert(P8.data(), Src.data(), 5);
    spV->Convert(V8.data(), Src.data(), 5);
    EXPECT_EQ(P8, V8);
}

}  // namespace
