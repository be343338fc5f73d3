/*
 * Compares the texts of formatSIValue and formatRateMultiple with one table each, and checks the
 * encoding of the micro sign separately.
 */
#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "gui/SIFormat.h"

namespace
{

struct SIValueCase
{
    double dValue;
    const char16_t *cpText;
};

// Texts carry at most six significant digits, so 123456789 gives 123.457M. The prefix follows the
// value before rounding: 999.9999 is below 1000, gets no k and reads 1000. Exactly 1e12 takes no
// prefix, while 1e12 + 1 takes T.
const SIValueCase SIValueCases[] = {
    // Rates as the rate lists show them.
    {44100, u"44.1k"},
    {48000, u"48k"},
    {352800, u"352.8k"},
    {705600, u"705.6k"},
    {1411200, u"1.4112M"},
    {2822400, u"2.8224M"},
    {22579200, u"22.5792M"},
    {49152000, u"49.152M"},
    {123456789, u"123.457M"},
    {-44100, u"-44.1k"},
    // The edges of the prefix ranges.
    {999, u"999"},
    {999.9999, u"1000"},
    {1000, u"1k"},
    {1, u"1"},
    {0.5, u"500m"},
    {0.001, u"1m"},
    {0.00025, u"250\u00b5"},
    {1e-6, u"1\u00b5"},
    {5e-7, u"500n"},
    {1e-9, u"1n"},
    {0, u"0p"},
    {1e-13, u"0.1p"},
    {1e9, u"1G"},
    {1e12, u"1e+12"},
    {1e12 + 1, u"1T"},
    {2e12, u"2T"},
    {-2e12, u"-2T"},
    {std::numeric_limits<double>::infinity(), u"infT"},
    {-std::numeric_limits<double>::infinity(), u"-infT"},
    {std::numeric_limits<double>::quiet_NaN(), u"nan"},
};

struct RateCase
{
    uint32_t uiRate;
    const char *cpText;
};

// 48k goes before 32k: 96000 is 48k x2, not 32k x3. The factor need not be a power of two
// (12000000 is 48000 * 250), and a rate that is no whole multiple, such as 11025, gets the plain
// prefix form.
const RateCase RateCases[] = {
    {44100, "44.1k x1"},     {48000, "48k x1"},       {88200, "44.1k x2"},      {96000, "48k x2"},
    {192000, "48k x4"},      {2822400, "44.1k x64"},  {3072000, "48k x64"},     {5644800, "44.1k x128"},
    {45158400, "44.1k x1024"}, {32000, "32k x1"},     {64000, "32k x2"},        {2048000, "32k x64"},
    {12000000, "48k x250"},  {98304000, "48k x2048"}, {8000, "8k"},             {11025, "11.025k"},
    {0, "48k x0"},           {4294967295u, "4.29497G"},
};

}  // namespace

TEST(SIFormat, ValuesWithTheirPrefix)
{
    for (const SIValueCase &Case : SIValueCases)
    {
        // The rows share one expectation, so the trace names the failing value.
        SCOPED_TRACE(Case.dValue);
        EXPECT_EQ(formatSIValue(Case.dValue), QString::fromUtf16(Case.cpText));
    }
}

TEST(SIFormat, MicroSignIsOneCharacter)
{
    const QString strText = formatSIValue(0.00025);
    // A wrong length ends the test here, since at(3) needs a fourth character.
    ASSERT_EQ(strText.size(), 4);
    EXPECT_EQ(strText.at(3).unicode(), 0x00b5);
    EXPECT_EQ(strText.toUtf8(), QByteArray("250\xc2\xb5"));
}

TEST(SIFormat, RatesAsMultiplesOfTheBaseRates)
{
    for (const RateCase &Case : RateCases)
    {
        SCOPED_TRACE(Case.uiRate);
        EXPECT_EQ(formatRateMultiple(Case.uiRate), QString::fromUtf8(Case.cpText));
    }
}
