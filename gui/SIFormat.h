// Short texts of sample rates and other quantities: a number with an SI
// prefix, or a rate as a multiple of a base rate. Pure functions; never throw
// but for allocation failures.
#pragma once

#include <QString>
#include <cstdint>

// dValue scaled into its prefix's range, written by QString::number in format
// 'g' with precision 6, the prefix ("p" to "T", the micro sign one character)
// directly after it; no unit. Values of magnitude 1 to below 1000, exactly
// 1e12, and NaN go without prefix; an infinity takes "T".
QString formatSIValue(double dValue);

// "48k x<n>", "44.1k x<n>" or "32k x<n>" for a whole multiple of the first
// base rate that divides uiRate (0 gives "48k x0"), else formatSIValue(uiRate).
QString formatRateMultiple(uint32_t uiRate);
