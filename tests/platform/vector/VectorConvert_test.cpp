// Scaled conversions at scale exponents where a float product would no
// longer be exact: the results stay those of the exact product.
#include "platform/vector/VectorConvert.h"
#include "tests/platform/vector/VectorConvertReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

TEST(VectorConvert, ExtremeScalesGiveTheExactProductsResult)
{
    // The magnitudes run from the smallest subnormal to near the largest float, so large exponents
    // of either sign still meet a source that lands inside the integer range: 0x1p-120f at iExp
    // 126 is 2^6 = 64, while 0x1p-149f at 200 is 2^51 and saturates to 32767.
    const std::vector<float> Src = {0x1p-120f, -0x1.8p-125f, 0x1p-149f, 0x1.fffffep127f, 0x1.8p100f,
                                    -0x1p126f, 0.75f, 1.0f, 0x1.000002p-10f, 3e-39f};
    // 16777217 is 2^24 + 1 and lies halfway between two floats, so it rounds to the even one,
    // 16777216; 16777219 goes up to 16777220.
    const std::vector<int32_t> Ints = {1, 3, -5, 16777217, 16777219, 2147483647, INT32_MIN, 123456789};
    for (int iExp : {-1000, -200, -127, -126, -97, -96, 0, 126, 127, 128, 200, 1000})
    {
        SCOPED_TRACE(iExp);
        std::vector<int16_t> D16(Src.size());
        platform::VectorToInt16(D16.data(), Src.data(), iExp, int32_t(Src.size()));
        for (size_t i = 0; i < Src.size(); ++i)
            EXPECT_EQ(D16[i], NearestSaturated<int16_t>(Src[i], iExp)) << Src[i];
        std::vector<float> F(Ints.size());
        std::vector<float> F16(Ints.size());
        // The narrowing keeps the low 16 bits: 16777219 becomes 3, 2147483647 becomes -1.
        std::vector<int16_t> Shorts(Ints.begin(), Ints.end());
        platform::VectorFromInt(F.data(), Ints.data(), iExp, int32_t(Ints.size()));
        platform::VectorFromInt(F16.data(), Shorts.data(), iExp, int32_t(Shorts.size()));
        for (size_t i = 0; i < Ints.size(); ++i)
        {
            // From integers the scale divides, hence -iExp.
            EXPECT_EQ(F[i], float(std::ldexp(static_cast<long double>(Ints[i]), -iExp))) << Ints[i];
            EXPECT_EQ(F16[i], float(std::ldexp(static_cast<long double>(Shorts[i]), -iExp))) << Shorts[i];
        }
    }
}

}  // namespace
