// The same-type conversions copy through the object's own Copy, and the
// float-to-integer conversions round with the object's own Round.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

// Counts the copies that reach the table and marks their destinations.
struct CopyProbe : clDSPOp
{
    using clDSPOp::clDSPOp;
    using clDSPOp::Copy;
    int iCalls = 0;
    int32_t lLastCount = 0;
    void Copy(long double *ldpDst, const long double *ldpSrc, int32_t lCount) override
    {
        Record(lCount);
        clDSPOp::Copy(ldpDst, ldpSrc, lCount);
    }
    void Copy(double *dpDst, const double *dpSrc, int32_t lCount) override
    {
        Record(lCount);
        clDSPOp::Copy(dpDst, dpSrc, lCount);
    }
    void Copy(float *fpDst, const float *fpSrc, int32_t lCount) override
    {
        Record(lCount);
        clDSPOp::Copy(fpDst, fpSrc, lCount);
    }
    void Record(int32_t lCount)
    {
        iCalls++;
        lLastCount = lCount;
    }
};

TEST(clDSPOpConvertCopyTest, SameTypeGoesThroughCopy)
{
    ASSERT_EQ(dsp_init(), 0);
    CopyProbe Probe(dspop_magic);
    clDSPOp &DSP = Probe;

    const long double ldSrc[] = {1.0L / 3, -0.0L, 5};
    long double ldDst[3] = {};
    DSP.Convert(ldDst, ldSrc, 3);
    EXPECT_EQ(Probe.iCalls, 1);
    EXPECT_EQ(Probe.lLastCount, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(std::memcmp(&ldDst[i], &ldSrc[i], 10), 0) << i;

    const uint64_t uiPayload = 0x7FF4000000000123ull;
    double dSrc[2] = {0, -2.5};
    std::memcpy(dSrc, &uiPayload, 8);
    double dDst[2] = {};
    DSP.Convert(dDst, dSrc, 2);
    EXPECT_EQ(Probe.iCalls, 2);
    EXPECT_EQ(std::memcmp(dDst, dSrc, sizeof(dSrc)), 0);

    const float fSrc[] = {0.1f, -7};
    float fDst[2] = {9, 9};
    DSP.Convert(fDst, fSrc, -1);
    EXPECT_EQ(Probe.iCalls, 3);
    EXPECT_EQ(Probe.lLastCount, -1);
    EXPECT_EQ(fDst[0], 9);
    DSP.Convert(fDst, fSrc, 2);
    EXPECT_EQ(fDst[0], 0.1f);
    EXPECT_EQ(fDst[1], -7);
}

// The conversions round through the object's Round: at two bits (full
// scale 1) the halves show which rounding the object has.
TEST(clDSPOpConvertCopyTest, ConversionsRoundThroughTheVariantsRound)
{
    auto spSSE = MakeDSPOp(clDSPVariant::SSE);
    auto spPortable = MakeDSPOp(clDSPVariant::Portable);
    const double dSrc[] = {0.5, -0.5};
    int32_t iDst[2] = {7, 7};
    spSSE->ConvertBits(iDst, dSrc, 1, 2);
    spSSE->ConvertBits(iDst + 1, dSrc + 1, 1, 2);
    EXPECT_EQ(iDst[0], 0);
    EXPECT_EQ(iDst[1], 0);
    spPortable->ConvertBits(iDst, dSrc, 1, 2);
    spPortable->ConvertBits(iDst + 1, dSrc + 1, 1, 2);
    EXPECT_EQ(iDst[0], 1);
    EXPECT_EQ(iDst[1], -1);
}

}  // namespace
