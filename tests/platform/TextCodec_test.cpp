/*
 * Checks the conversions between UTF-8, UTF-16 and Latin-1 against glibc's iconv and against
 * tables of malformed input. The helpers convert in two passes, first asking for the size and then
 * filling a buffer of exactly that size, so nearly every check also tests that both passes agree.
 * The test's own UTF-8 encoder is compared with iconv before its output serves as a reference.
 * Sizes include the terminator, and inputs end at their first NUL.
 */
#include "platform/TextCodec.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <vector>

namespace
{

// The call with a null buffer returns the units needed, terminator included, and the second call
// must report the same number. The terminator is then dropped, so that the result compares equal
// to a plain string.
std::u16string ToUtf16(const std::string &strUtf8)
{
    std::u16string strOut(platform::Utf8ToUtf16(strUtf8.c_str(), nullptr, 0), u'\0');
    EXPECT_EQ(platform::Utf8ToUtf16(strUtf8.c_str(), strOut.data(), strOut.size()), strOut.size());
    strOut.pop_back();
    return strOut;
}

std::string ToUtf8(const std::u16string &str16)
{
    std::string strOut(platform::Utf16ToUtf8(str16.c_str(), nullptr, 0), '\0');
    EXPECT_EQ(platform::Utf16ToUtf8(str16.c_str(), strOut.data(), strOut.size()), strOut.size());
    strOut.pop_back();
    return strOut;
}

// Encodes without the codec under test. U+20AC, for example, takes the three-byte branch and gives
// E2 82 AC. Surrogates are not filtered here; the caller leaves them out.
void AppendUtf8(std::string &str, char32_t c)
{
    if (c < 0x80)
        str += char(c);
    else if (c < 0x800)
        str += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
        str += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else
        str += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                char(0x80 | (c & 0x3F))};
}

// glibc's iconv, converting the whole input or failing the test.
std::string Iconv(const char *cpTo, const char *cpFrom, const std::string &strIn)
{
    iconv_t cd = iconv_open(cpTo, cpFrom);
    EXPECT_NE(cd, iconv_t(-1));
    // Twice the input is enough for the widest growth used here, ASCII to UTF-16 or Latin-1 to
    // UTF-8, where one byte becomes two.
    std::string strOut(strIn.size() * 2 + 16, '\0');
    char *cpIn = const_cast<char *>(strIn.data());
    char *cpOut = strOut.data();
    size_t sizeIn = strIn.size(), sizeOut = strOut.size();
    EXPECT_NE(iconv(cd, &cpIn, &sizeIn, &cpOut, &sizeOut), size_t(-1)) << errno;
    iconv_close(cd);
    // iconv has lowered sizeOut by the bytes it wrote, so what is left of it is the unused tail to
    // cut off.
    strOut.resize(strOut.size() - sizeOut);
    return strOut;
}

}  // namespace

TEST(TextCodec, EveryCodePointRoundTripsAsIconvConvertsIt)
{
    std::string strUtf8, strUtf32;
    // Counting starts at 1 because a zero would end the C string handed to the codec.
    for (char32_t c = 1; c <= 0x10FFFF; c++)
    {
        // Surrogates are not characters of their own and have no valid UTF-8 form.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        AppendUtf8(strUtf8, c);
        // Appends the value as it lies in memory, which matches the UTF-32LE named below on a
        // little-endian machine.
        strUtf32.append(reinterpret_cast<const char *>(&c), 4);
    }
    ASSERT_EQ(Iconv("UTF-8", "UTF-32LE", strUtf32), strUtf8);

    const std::u16string str16 = ToUtf16(strUtf8);
    const std::string strRef = Iconv("UTF-16LE", "UTF-8", strUtf8);
    ASSERT_EQ(str16.size() * 2, strRef.size());
    EXPECT_EQ(memcmp(str16.data(), strRef.data(), strRef.size()), 0);
    EXPECT_EQ(ToUtf8(str16), strUtf8);
}

struct Malformed
{
    const char *cpName;
    std::string strUtf8;
    std::u16string strExpect;
};

TEST(TextCodec, MalformedUtf8BecomesOneReplacementPerMaximalSubpart)
{
    // A sequence cut short counts once as far as it was valid: E2 82 is a proper beginning and
    // gives one replacement. E0 80 80 gives three, because 80 may not follow E0 and so each byte
    // stands alone.
    const Malformed cases[] = {
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"two continuations", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"overlong two-byte", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid bytes", "\xFE\xFF", u"\uFFFD\uFFFD"},
        {"truncated three-byte", "\xE2\x82", u"\uFFFD"},
        {"truncated four-byte then ASCII", "\xF0\x9F\x98z", u"\uFFFDz"},
        {"lead before lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
        // The example of the Unicode standard (maximal subparts).
        {"standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
        {"largest scalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"last before surrogates", "\xED\x9F\xBF", u"\uD7FF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ToUtf16(c.strUtf8), c.strExpect) << c.cpName;
}

TEST(TextCodec, UnpairedSurrogatesBecomeReplacement)
{
    // D83D DE00 is the pair for U+1F600. With two highs in a row only the first is replaced, as
    // the second still pairs with the low that follows.
    const struct
    {
        const char *cpName;
        std::u16string str16;
        std::string strExpect;
    } cases[] = {
        {"lone high at end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"lone low", u"\xDE00z", "\xEF\xBF\xBDz"},
        {"two highs then low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ToUtf8(c.str16), c.strExpect) << c.cpName;
}

TEST(TextCodec, CountsAndBoundedOutput)
{
    EXPECT_EQ(platform::Utf8ToUtf16("", nullptr, 0), 1u);
    EXPECT_EQ(platform::Utf16ToUtf8(u"", nullptr, 0), 1u);
    // One unit for the letter, two for the surrogate pair and one for the terminator.
    EXPECT_EQ(platform::Utf8ToUtf16("a\xF0\x9F\x98\x80", nullptr, 0), 4u);
    char16_t wcBuf[3];
    // A buffer one unit short gives 0 rather than the length of a truncated text.
    EXPECT_EQ(platform::Utf8ToUtf16("a\xF0\x9F\x98\x80", wcBuf, 3), 0u);
    char cBuf[4];
    // The euro sign takes three bytes, so four hold it with its terminator and three do not.
    EXPECT_EQ(platform::Utf16ToUtf8(u"\u20AC", cBuf, 4), 4u);
    EXPECT_EQ(platform::Utf16ToUtf8(u"\u20AC", cBuf, 3), 0u);

    std::string strLatin1;
    for (int i = 1; i < 256; i++)
        strLatin1 += char(i);
    // 255 characters and the terminator fill the buffer exactly.
    std::u16string str16(256, u'\0');
    ASSERT_EQ(platform::Latin1ToUtf16(strLatin1.c_str(), str16.data(), str16.size()), 256u);
    for (int i = 1; i < 256; i++)
        EXPECT_EQ(str16[i - 1], char16_t(i));
    EXPECT_EQ(Iconv("UTF-8", "ISO-8859-1", strLatin1), ToUtf8(str16.c_str()));
}
