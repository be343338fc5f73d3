// The table-driven bit reversal and the twiddle table it comes with.
#include "TransformTestSupport.h"

using namespace transform_test;

namespace
{

class BitReverseLevels : public clLevelTest
{
};

// Against the plain permutation, for both layouts of the single bits (an
// even and an odd number of index bits).
template <class T>
void CheckPermutation()
{
    // Doubling n adds one index bit each time, from 5 bits at 64 reals to 16 at 131072, so odd and
    // even widths alternate.
    for (int32_t n = 64; n <= (1 << 17); n *= 2)
    {
        const clTables<T> Tables(n);
        const std::vector<T> x = RandomVector<T>(n, 71 + n);
        const int32_t N = n / 2;
        int32_t lBits = 0;
        while ((1 << lBits) < N)
            ++lBits;
        std::vector<T> a = x, b = x;
        clTransformS::BitReverse(n, Tables.Index.data(), a.data());
        clTransformS::BitReverseConj(n, Tables.Index.data(), b.data());
        // Mismatches are counted and checked once per length, so a broken permutation gives one
        // failure per length and not thousands. Negation is exact, so the conjugated copy can be
        // compared without a tolerance too.
        int32_t lWrong = 0;
        for (int32_t p = 0; p < N; ++p)
        {
            const int32_t r = Reverse(p, lBits);
            lWrong += a[2 * r] != x[2 * p] || a[2 * r + 1] != x[2 * p + 1];
            lWrong += b[2 * r] != x[2 * p] || b[2 * r + 1] != -x[2 * p + 1];
        }
        EXPECT_EQ(lWrong, 0) << "n " << n;
    }
}

TEST_P(BitReverseLevels, PermutesByReversedIndex)
{
    CheckPermutation<float>();
    CheckPermutation<double>();
}

INSTANTIATE_TEST_SUITE_P(Levels, BitReverseLevels, testing::ValuesIn(DSPLevelAll), LevelName);

TEST(BitReverse, SixtyFourReals)
{
    const clTables<double> Tables(64);
    std::vector<double> a(64);
    // Each point carries its own index, p in the real part and 100 + p in the imaginary part, so a
    // value found later names the point it came from.
    for (int32_t p = 0; p < 32; ++p)
    {
        a[2 * p] = p;
        a[2 * p + 1] = 100 + p;
    }
    std::vector<double> b = a;
    clTransformS::BitReverse(64, Tables.Index.data(), a.data());
    // With 5 index bits, 00001 reverses to 10000 and 00010 to 01000, so points 1 and 16 swap, as
    // do 2 and 8. Point 31 is all ones and stays put.
    EXPECT_EQ(a[2 * 1], 16);
    EXPECT_EQ(a[2 * 16], 1);
    EXPECT_EQ(a[2 * 2], 8);
    EXPECT_EQ(a[2 * 8], 2);
    EXPECT_EQ(a[2 * 31 + 1], 131);
    clTransformS::BitReverseConj(64, Tables.Index.data(), b.data());
    // A point that maps to itself must still have its imaginary part negated, as points 0 and 31
    // show.
    EXPECT_EQ(b[1], -100);
    EXPECT_EQ(b[2 * 31 + 1], -131);
    EXPECT_EQ(b[2 * 16 + 1], -101);
}

// Index words and twiddle blocks for a complex pass of 256 reals (nw = 64).
TEST(TwiddleTable, LayoutForSixtyFourEntries)
{
    std::vector<int32_t> Index(16, -1);
    // The fill value -7 lies outside the range of every expected entry, so an entry left unwritten
    // shows up.
    std::vector<double> w(64, -7);
    clTransformS::MakeTwiddleTable(64, Index.data(), w.data());
    EXPECT_EQ(Index[0], 64);
    EXPECT_EQ(Index[1], 1);
    EXPECT_EQ(std::vector<int32_t>(Index.begin() + 2, Index.begin() + 8), (std::vector<int32_t>{0, 16, 0, 64, 32, 96}));
    const long double ldPi = 3.14159265358979323846264338327950288L;
    // Blocks of h = 32, 16, 8, 4, 2 entries at 0, 32, 48, 56, 60.
    int32_t b = 0;
    for (int32_t h = 32; h >= 2; b += h, h /= 2)
    {
        // The angle step depends on the block: for h = 8 it is pi/32, so the group at j = 4 starts
        // with cos(pi/8).
        const long double d = ldPi / (4 * h);
        EXPECT_EQ(w[b], 1.0) << "block " << h;
        EXPECT_NEAR(w[b + 1], cosl(ldPi / 4), 1e-16) << "block " << h;
        // The block of two holds only 1 and cos(pi/4); reading on would run into the unwritten
        // tail.
        if (h == 2)
            break;
        // Entries 2 and 3 change meaning with the block size: a cosine and sine pair for h = 4,
        // halved reciprocals of cosines for the larger blocks.
        EXPECT_NEAR(w[b + 2], h == 4 ? cosl(2 * d) : 0.5L / cosl(2 * d), 2e-16) << "block " << h;
        EXPECT_NEAR(w[b + 3], h == 4 ? sinl(2 * d) : 0.5L / cosl(6 * d), 2e-16) << "block " << h;
        for (int32_t j = 4; j < h; j += 4)
        {
            EXPECT_NEAR(w[b + j], cosl(j * d), 1e-16) << "block " << h << " entry " << j;
            EXPECT_NEAR(w[b + j + 1], sinl(j * d), 1e-16) << "block " << h << " entry " << j;
            EXPECT_NEAR(w[b + j + 2], cosl(3 * j * d), 1e-16) << "block " << h << " entry " << j;
            EXPECT_NEAR(w[b + j + 3], -sinl(3 * j * d), 1e-16) << "block " << h << " entry " << j;
        }
    }
    EXPECT_EQ(w[62], -7);  // the last two entries are never written
    EXPECT_EQ(w[63], -7);
}

}  // namespace
