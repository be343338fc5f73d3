// The generators against plain reference forms written here from their
// definitions (KISS, RC4, xorshift128+), at every processor level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "dsp/sdm/clFastPRNG.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

constexpr uint32_t uiMWC = 698769069u;

// Opens the state for the tests.
class clKissProbe : public clFastPRNG
{
public:
    clKissState Get() const { return State; }
    void Set(const clKissState &S) { State = S; }
};

class clXorshiftProbe : public clFastPRNG2
{
public:
    uint64_t GetS0() const { return S0; }
    uint64_t GetS1() const { return S1; }
    void SetWords(uint64_t uiA, uint64_t uiB)
    {
        S0 = uiA;
        S1 = uiB;
    }
    const uint8_t *TableBytes() const { return Table; }
};

// KISS as its definition reads, one generator after the other.
struct RefKiss
{
    uint32_t x, y, z, c;
    explicit RefKiss(const clKissState &S) : x(S.X), y(S.Y), z(S.Z), c(S.C) {}
    uint32_t Next()
    {
        x = 69069u * x + 12345u;
        y ^= y << 13;
        y ^= y >> 17;
        y ^= y << 5;
        const uint64_t t = 698769069ull * z + c;
        c = uint32_t(t >> 32);
        z = uint32_t(t);
        return x + y + z;
    }
    bool Same(const clKissState &S) const { return S.X == x && S.Y == y && S.Z == z && S.C == c; }
};

bool SameState(const clKissState &A, const clKissState &B)
{
    return A.X == B.X && A.Y == B.Y && A.Z == B.Z && A.C == B.C;
}

clKissState Seeded(uint32_t uiSeed)
{
    clKissProbe Probe;
    Probe.Seed(uiSeed);
    return Probe.Get();
}

// A state from which the next output is uiK: 69069 is odd, so the
// congruential part can be solved for any target.
clKissState StateGiving(uint32_t uiK)
{
    clKissState S = Seeded(7);
    RefKiss Ref(S);
    const uint32_t uiNow = Ref.Next();
    const uint32_t uiWantX = Ref.x + (uiK - uiNow);
    uint32_t uiInv = 69069u;  // Newton's iteration for the inverse modulo 2^32
    for (int n = 0; n < 5; n++)
        uiInv *= 2u - 69069u * uiInv;
    S.X = (uiWantX - 12345u) * uiInv;
    return S;
}

TEST(clFastPRNGTest, ScaleConstantsAreTheNearestDoubles)
{
    EXPECT_EQ(clFastPRNG::FullScale, 4.656612874161595e-10);
    EXPECT_EQ(clFastPRNG::HalfScale, 2.3283064370807974e-10);
    // Nearest: the error is below half an ulp.
    EXPECT_LT(std::fabs(static_cast<long double>(clFastPRNG::FullScale) - 2.0L / 4294967295.0L),
              0.5L * std::nextafter(clFastPRNG::FullScale, 1.0) - 0.5L * clFastPRNG::FullScale);
    EXPECT_LT(std::fabs(static_cast<long double>(clFastPRNG::HalfScale) - 1.0L / 4294967295.0L),
              0.5L * std::nextafter(clFastPRNG::HalfScale, 1.0) - 0.5L * clFastPRNG::HalfScale);
}

TEST(clFastPRNGTest, SeedIsTheSeedOverFixedWords)
{
    const clKissState Zero = Seeded(0);
    for (uint32_t uiSeed : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 0x9E3779B9u, 0x3C6EF372u, 123456u})
    {
        const clKissState S = Seeded(uiSeed);
        EXPECT_EQ(S.X ^ uiSeed, Zero.X) << uiSeed;
        EXPECT_EQ(S.Y ^ uiSeed, Zero.Y) << uiSeed;
        EXPECT_EQ(S.Z ^ uiSeed, Zero.Z) << uiSeed;
        EXPECT_LT(S.C, uiMWC) << uiSeed;
        EXPECT_TRUE(SameState(S, Seeded(uiSeed))) << "one seed, one state";
    }
    // Over many seeds the carry stays reduced.
    for (uint32_t uiSeed = 0; uiSeed < 200000; uiSeed += 7)
        ASSERT_LT(Seeded(uiSeed * 21467u).C, uiMWC);
}

TEST(clFastPRNGTest, SequenceMatchesTheReferenceAndStaysBelowTheCarryBound)
{
    for (uint32_t uiSeed : {1u, 42u, 0xDEADBEEFu})
    {
        clKissProbe Gen;
        Gen.Seed(uiSeed);
        RefKiss Ref(Gen.Get());
        for (int n = 0; n < 20000; n++)
        {
            const uint32_t uiK = Ref.Next();
            if (n % 3 == 0)
                ASSERT_EQ(Gen.NextU32(), uiK) << n;
            else
                ASSERT_EQ(Gen.NextDouble(), double(uiK) * 4.656612874161595e-10 - 1.0) << n;
            ASSERT_LT(Gen.Get().C, uiMWC);
        }
        EXPECT_TRUE(Ref.Same(Gen.Get()));
        // Seed again: the same sequence from the start.
        Gen.Seed(uiSeed);
        RefKiss Again(Seeded(uiSeed));
        for (int n = 0; n < 100; n++)
            ASSERT_EQ(Gen.NextU32(), Again.Next());
    }
}

TEST(clFastPRNGTest, ClockSeedingRepeatsWithinOneSecond)
{
    // Two generators made in the same second share a state; retry across a
    // second boundary.
    for (int iTry = 0; iTry < 3; iTry++)
    {
        const std::time_t tBefore = std::time(nullptr);
        clKissProbe A, B;
        if (std::time(nullptr) != tBefore)
            continue;
        EXPECT_TRUE(SameState(A.Get(), B.Get()));
        EXPECT_LT(A.Get().C, uiMWC);
        clXorshiftProbe X, Y;
        if (std::time(nullptr) != tBefore)
            continue;
        EXPECT_EQ(X.GetS0(), Y.GetS0());
        EXPECT_EQ(X.GetS1(), Y.GetS1());
        return;
    }
}

// The scaling of single outputs at the ends of the range and inside.
TEST(clFastPRNGTest, ScalingOfChosenOutputs)
{
    struct Case
    {
        uint32_t uiK;
        double dFull;   // NextDouble and FillUniform (double)
        float fFull;    // FillUniform (float)
        double dHalf;   // FillUniformHalf
    };
    const Case Cases[] = {
        {0u, -1.0, -1.0f, -0.5},
        {0xFFFFFFFFu, 1.0, 1.0f, 0.5},
        {0xFFFFFF80u, double(0xFFFFFF80u) * clFastPRNG::FullScale - 1.0, 1.0f, double(0xFFFFFF80u) * clFastPRNG::HalfScale - 0.5},
        {0x80000000u, double(0x80000000u) * clFastPRNG::FullScale - 1.0, 0.0f, double(0x80000000u) * clFastPRNG::HalfScale - 0.5},
        {1u, clFastPRNG::FullScale - 1.0, -1.0f, clFastPRNG::HalfScale - 0.5},
    };
    for (const Case &c : Cases)
    {
        clKissProbe Gen;
        Gen.Set(StateGiving(c.uiK));
        clKissProbe Copy = Gen;
        EXPECT_EQ(Copy.NextU32(), c.uiK);
        Copy = Gen;
        const double dValue = Copy.NextDouble();
        EXPECT_EQ(dValue, c.dFull) << c.uiK;
        EXPECT_LE(std::fabs(dValue), 1.0);
        // The exact value K * 2 / (2^32 - 1) - 1 within an ulp.
        EXPECT_NEAR(double(static_cast<long double>(c.uiK) * 2.0L / 4294967295.0L - 1.0L), dValue, 2.3e-16);
        float fValue;
        Copy = Gen;
        Copy.FillUniform(&fValue, 1);
        EXPECT_EQ(fValue, c.fFull) << c.uiK;
        double dHalf;
        Copy = Gen;
        Copy.FillUniformHalf(&dHalf, 1);
        EXPECT_NEAR(dHalf, c.dHalf, 1.2e-16) << c.uiK;
        EXPECT_LE(std::fabs(dHalf), 0.5);
    }
}

class clFastPRNGFillTest : public clDSPLevelTest
{
};

// Every fill equals single steps scaled by the table (within one ulp where a
// level fuses the scaling) and leaves the state n single steps leave.
TEST_P(clFastPRNGFillTest, FillsEqualSingleSteps)
{
    const bool bFused = GetParam() >= clDSPLevel::AVX2;
    // Seeded states, and the corners of the parts: the multiply-with-carry
    // value at its two fixed points (C * 2^32 + Z = 0 and = 698769069 * 2^32
    // - 1) and the xorshift part at its fixed point 0.
    std::vector<clKissState> vStarts;
    for (uint32_t uiSeed : {1000u, 77u})
        vStarts.push_back(Seeded(uiSeed));
    vStarts.push_back(clKissState{5u, 6u, 0xFFFFFFFFu, uiMWC - 1});
    vStarts.push_back(clKissState{5u, 6u, 0u, 0u});
    vStarts.push_back(clKissState{5u, 0u, 7u, 8u});
    // Around the chunk sizes of the lane fills (512 and 1024 values).
    for (int32_t lCount : {-1, 0, 1, 2, 3, 5, 127, 128, 129, 511, 512, 513, 1023, 1024, 1025, 2051, 5000})
    for (const clKissState &Start : vStarts)
    {
        SCOPED_TRACE(testing::Message() << "count " << lCount << " start " << Start.X << " " << Start.Y << " "
                                        << Start.Z << " " << Start.C);
        const size_t sizeArray = size_t(std::max(lCount, 0)) + 1;
        for (int iForm = 0; iForm < 3; iForm++)
        {
            clKissProbe Gen;
            Gen.Set(Start);
            RefKiss Ref(Start);
            std::vector<double> vd(sizeArray, 99.0);
            std::vector<float> vf(sizeArray, 99.0f);
            if (iForm == 0)
                Gen.FillUniform(vd.data(), lCount);
            else if (iForm == 1)
                Gen.FillUniformHalf(vd.data(), lCount);
            else
                Gen.FillUniform(vf.data(), lCount);
            for (int32_t i = 0; i < lCount; i++)
            {
                const uint32_t uiK = Ref.Next();
                if (iForm == 2)
                {
                    ASSERT_EQ(vf[i], float(uiK) * 0x1p-31f - 1.0f) << i;
                    continue;
                }
                const double dProduct = double(uiK) * (iForm == 0 ? clFastPRNG::FullScale : clFastPRNG::HalfScale);
                const double dWant = dProduct - (iForm == 0 ? 1.0 : 0.5);
                // Fusing skips the rounding of the product: the last bit of
                // the product and of the result.
                if (bFused)
                    ASSERT_LE(std::fabs(vd[i] - dWant), (std::nextafter(dProduct, 4.0) - dProduct) +
                                                            std::fabs(std::nextafter(dWant, 4.0) - dWant))
                        << i;
                else
                    ASSERT_EQ(vd[i], dWant) << i;
            }
            // Nothing beyond the count, and the state of the single steps.
            EXPECT_EQ(iForm == 2 ? double(vf[sizeArray - 1]) : vd[sizeArray - 1], 99.0);
            EXPECT_TRUE(Ref.Same(Gen.Get())) << "form " << iForm;
            if (lCount <= 0)
            {
                EXPECT_TRUE(SameState(Gen.Get(), Start));
            }
        }
    }
}

TEST_P(clFastPRNGFillTest, FillsStayInRangeAndAreUniform)
{
    clFastPRNG Gen;
    Gen.Seed(5);
    constexpr int32_t lCount = 1 << 20;
    std::vector<double> vFull(lCount), vHalf(lCount);
    std::vector<float> vFloat(lCount);
    Gen.FillUniform(vFull.data(), lCount);
    Gen.FillUniformHalf(vHalf.data(), lCount);
    Gen.FillUniform(vFloat.data(), lCount);
    double dSum = 0.0, dSumSq = 0.0;
    int32_t lBins[16] = {};
    for (int32_t i = 0; i < lCount; i++)
    {
        ASSERT_LE(std::fabs(vFull[i]), 1.0);
        ASSERT_LE(std::fabs(vHalf[i]), 0.5);
        ASSERT_LE(std::fabs(vFloat[i]), 1.0f);
        dSum += vFull[i];
        dSumSq += vFull[i] * vFull[i];
        lBins[std::min(15, int((vHalf[i] + 0.5) * 16.0))]++;
    }
    // Mean 0 and variance 1/3 within a few standard errors.
    EXPECT_NEAR(dSum / lCount, 0.0, 4.0 * std::sqrt(1.0 / 3.0 / lCount));
    EXPECT_NEAR(dSumSq / lCount, 1.0 / 3.0, 4.0 * std::sqrt(4.0 / 45.0 / lCount));
    // Each sixteenth of the range within 5 sigma of its share.
    const double dShare = lCount / 16.0;
    for (int32_t lBin : lBins)
        EXPECT_NEAR(lBin, dShare, 5.0 * std::sqrt(dShare));
}

DSP_LEVEL_TEST_SUITE(clFastPRNGFillTest);

// RC4 as its definition reads, keyed with the KISS outputs of a seed.
void RefSeedWords(uint32_t uiSeed, uint64_t *upS0, uint64_t *upS1)
{
    RefKiss Kiss(Seeded(uiSeed));
    uint8_t ucKey[256];
    for (int n = 0; n < 64; n++)
    {
        const uint32_t uiK = Kiss.Next();
        std::memcpy(ucKey + 4 * n, &uiK, 4);  // little-endian host
    }
    uint8_t S[256];
    for (int n = 0; n < 256; n++)
        S[n] = uint8_t(n);
    int j = 0;
    for (int n = 0; n < 256; n++)
    {
        j = (j + S[n] + ucKey[n]) % 256;
        std::swap(S[n], S[j]);
    }
    int i = 0;
    j = 0;
    uint8_t ucOut[16];
    for (int n = 0; n < 1024 + 16; n++)
    {
        i = (i + 1) % 256;
        j = (j + S[i]) % 256;
        std::swap(S[i], S[j]);
        if (n >= 1024)
            ucOut[n - 1024] = S[(S[i] + S[j]) % 256];
    }
    std::memcpy(upS0, ucOut, 8);
    std::memcpy(upS1, ucOut + 8, 8);
}

TEST(clFastPRNG2Test, SeedingAndStepsMatchTheReference)
{
    for (uint32_t uiSeed : {1u, 2u, 77u, 0xFFFFFFFFu})
    {
        clXorshiftProbe Gen;
        Gen.Seed(uiSeed);
        uint64_t s0, s1;
        RefSeedWords(uiSeed, &s0, &s1);
        EXPECT_EQ(Gen.GetS0(), s0) << uiSeed;
        EXPECT_EQ(Gen.GetS1(), s1) << uiSeed;
        for (int n = 0; n < 10000; n++)
        {
            uint64_t a = s0;
            const uint64_t b = s1;
            s0 = b;
            a ^= a << 23;
            s1 = a ^ b ^ (a >> 17) ^ (b >> 26);
            const int64_t r = int64_t(s1 + b) >> 10;
            const long double ldWant = (static_cast<long double>(r) + 0.5L) / 9007199254740992.0L;
            const double dGot = Gen.NextRandom();
            ASSERT_EQ(dGot, double(ldWant)) << n;
            ASSERT_NE(dGot, 0.0);
            ASSERT_LE(std::fabs(dGot), 1.0);
        }
        // The same seed again restarts the same sequence; another seed differs.
        clFastPRNG2 A, B;
        A.Seed(uiSeed);
        B.Seed(uiSeed + 1);
        clFastPRNG2 C;
        C.Seed(uiSeed);
        int iDiffer = 0;
        for (int n = 0; n < 64; n++)
        {
            const double dA = A.NextRandom();
            ASSERT_EQ(dA, C.NextRandom());
            iDiffer += dA != B.NextRandom();
        }
        EXPECT_GT(iDiffer, 60);
    }
}

// State words from which the next step gives a chosen R: with S1 = 0 the new
// S1 is A' ^ (A' >> 17) for A' = S0 ^ (S0 << 23), and both maps invert.
void WordsGiving(int64_t iR, clXorshiftProbe &Gen)
{
    const uint64_t uiT = uint64_t(iR) << 10;
    const uint64_t uiA1 = uiT ^ (uiT >> 17) ^ (uiT >> 34) ^ (uiT >> 51);
    const uint64_t uiA = uiA1 ^ (uiA1 << 23) ^ (uiA1 << 46);
    Gen.SetWords(uiA, 0);
}

TEST(clFastPRNG2Test, EndsOfTheRange)
{
    // R + 0.5 rounds to nearest, ties to even: only the two extreme R reach
    // +-1; 2^53 - 2 + 0.5 is a tie that goes down to 2^53 - 2.
    const struct
    {
        int64_t iR;
        double dWant;
    } Cases[] = {
        {(int64_t(1) << 53) - 1, 1.0},
        {-(int64_t(1) << 53), -1.0},
        {(int64_t(1) << 53) - 2, 1.0 - 0x1p-52},
        {-(int64_t(1) << 53) + 1, -1.0 + 0x1p-52},
        {0, 0x1p-54},
        {-1, -0x1p-54},
    };
    for (const auto &c : Cases)
    {
        clXorshiftProbe Gen;
        WordsGiving(c.iR, Gen);
        EXPECT_EQ(Gen.NextRandom(), c.dWant) << c.iR;
    }
}

TEST(clFastPRNG2Test, DestructorClearsTheTable)
{
    alignas(clXorshiftProbe) unsigned char ucStore[sizeof(clXorshiftProbe)];
    auto *pGen = new (ucStore) clXorshiftProbe;
    pGen->Seed(3);
    const size_t sizeTable = size_t(pGen->TableBytes() - ucStore);
    int iNonZero = 0;
    for (int n = 0; n < 256; n++)
        iNonZero += ucStore[sizeTable + n] != 0;
    EXPECT_EQ(iNonZero, 255);  // a permutation has one zero
    const uint64_t uiS0 = pGen->GetS0();
    pGen->~clXorshiftProbe();
    for (int n = 0; n < 258; n++)  // the table, then I and J
        ASSERT_EQ(ucStore[sizeTable + n], 0) << n;
    uint64_t uiKept;
    std::memcpy(&uiKept, ucStore + sizeTable - 16, 8);
    EXPECT_EQ(uiKept, uiS0);  // the state words stay
}

}  // namespace
