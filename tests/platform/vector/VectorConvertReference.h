// Reference of the vector library's scaled conversions to integers.
#pragma once

#include <cmath>
#include <limits>

// nearest(s * 2^iExp) with ties to even, saturated to I, NaN 0: the product
// is exact in long double, nearbyint rounds in the default mode.
template <class I>
I NearestSaturated(long double ldSrc, int iExp)
{
    if (std::isnan(ldSrc))
        return 0;
    const long double v = std::nearbyint(std::ldexp(ldSrc, iExp));
    if (v <= std::numeric_limits<I>::min())
        return std::numeric_limits<I>::min();
    if (v >= std::numeric_limits<I>::max())
        return std::numeric_limits<I>::max();
    return I(v);
}
