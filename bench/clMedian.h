// The median of a benchmark's repetitions (NaN for none).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

inline double Median(std::vector<double> vValues)
{
    if (vValues.empty())
        return std::nan("");
    std::sort(vValues.begin(), vValues.end());
    const size_t uiN = vValues.size();
    return uiN % 2 ? vValues[uiN / 2] : 0.5 * (vValues[uiN / 2 - 1] + vValues[uiN / 2]);
}
