/*
 * Picks a prefix by comparing the value's size with powers of 1000, smallest first, then writes
 * the scaled number with it. The rate form looks for a base rate that divides evenly before it
 * falls back to that.
 */
#include "gui/SIFormat.h"

#include <cmath>

namespace
{

QString withPrefix(double dScaled, char16_t cPrefix)
{
    return QString::number(dScaled, 'g', 6) + QChar(cPrefix);
}

}  // namespace

QString formatSIValue(double dValue)
{
    // Only the comparisons ignore the sign; the text keeps it, so -0.5 gives "-500m".
    const double dMagnitude = std::fabs(dValue);
    // Zero lands here too and reads "0p".
    if (dMagnitude < 1e-9)
        return withPrefix(dValue * 1e12, u'p');
    if (dMagnitude < 1e-6)
        return withPrefix(dValue * 1e9, u'n');
    if (dMagnitude < 1e-3)
        return withPrefix(dValue * 1e6, u'\u00b5');
    if (dMagnitude < 1.0)
        return withPrefix(dValue * 1000.0, u'm');
    if (dMagnitude >= 1000.0 && dMagnitude < 1e6)
        return withPrefix(dValue / 1000.0, u'k');
    if (dMagnitude >= 1e6 && dMagnitude < 1e9)
        return withPrefix(dValue / 1e6, u'M');
    if (dMagnitude >= 1e9 && dMagnitude < 1e12)
        return withPrefix(dValue / 1e9, u'G');
    if (dMagnitude > 1e12)
        return withPrefix(dValue / 1e12, u'T');
    // 1 to below 1000, exactly 1e12, or NaN.
    return QString::number(dValue, 'g', 6);
}

QString formatRateMultiple(uint32_t uiRate)
{
    // The order decides: 96000 is a multiple of 48000 and of 32000, and reads "48k x2".
    for (const uint32_t uiBase : {48000u, 44100u, 32000u})
        if (uiRate % uiBase == 0)
            return formatSIValue(uiBase) + QStringLiteral(" x") + QString::number(uiRate / uiBase);
    return formatSIValue(uiRate);
}
