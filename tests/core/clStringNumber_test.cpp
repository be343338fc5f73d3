// Numbers, hexadecimal and Base64 text of clString.
#include "core/clString.h"

#include "core/clAlloc.h"
#include "core/clException.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Runs fn and hands back the text of the clXString it throws, so a test can compare the message in
// one EXPECT_EQ. If nothing is thrown the marker text comes back instead, which a caller can also
// expect on purpose. Exceptions of other types are not caught here and fail the test. The check of
// the error code is non-fatal, so the message is still returned when the code differs.
template <class F>
std::string NumberErrorText(F fn)
{
    try
    {
        fn();
    }
    catch (const clXString &e)
    {
        EXPECT_EQ(e.GetErrorCode(), 0);
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(clStringNumber, ToIntReadsTheWholeTextWithAutomaticBase)
{
    // The prefix picks the base: "010" is octal, 8, and "0x1A" is 16 + 10 = 26. Values out of
    // range must stop at the nearest limit. 4294967296 is 2^32, whose low 32 bits are 0, so a
    // reader that merely cut off the high bits would give 0 instead of INT32_MAX.
    const struct
    {
        const char *cpText;
        int32_t iValue;
    } cases[] = {
        {"+5", 5},
        {" 42", 42},
        {"\t\n\v\f\r 7", 7},
        {"0x1A", 26},
        {"0X1a", 26},
        {"010", 8},
        {"0", 0},
        {"-0x10", -16},
        {"-17", -17},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"4294967296", INT32_MAX},
        {"-4294967296", INT32_MIN},
        {"99999999999999999999999999", INT32_MAX},
        {"0x7fffffffffffffffffff", INT32_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clString(c.cpText).ToInt(), c.iValue) << c.cpText;

    // White space may lead but not trail, and the number has to reach the end of the text. In "08"
    // the leading 0 selects octal, reading stops at the 8, and the unread rest makes the text
    // invalid. "0x" and "0xg" have no digit after the prefix.
    for (const char *cp : {"", "   ", "-", "+", "5x", "42 ", "08", "09", "0x", "0xg", "1.5", " - 5", "1e3", "0b1"})
    {
        const clString s(cp);
        EXPECT_EQ(NumberErrorText([&] { s.ToInt(); }), "clString::ToInt(): not an integer") << '"' << cp << '"';
        EXPECT_EQ(NumberErrorText([&] { s.ToUInt(); }), "clString::ToUInt(): not an integer") << cp;
        EXPECT_EQ(NumberErrorText([&] { s.ToUInt64(); }), "clString::ToUInt64(): not an integer") << cp;
    }
}

TEST(clStringNumber, UnsignedReadersWrapTheSignAndSaturate)
{
    // A minus sign negates modulo the width, provided the magnitude fits: "-4294967295" gives 2^32
    // - 4294967295 = 1 in 32 bits and 2^64 - 4294967295 in 64 bits. One step further,
    // "-4294967296" no longer fits 32 bits, so ToUInt saturates to UINT32_MAX rather than wrapping
    // to 0, while ToUInt64 still wraps.
    const struct
    {
        const char *cpText;
        uint32_t uiValue;
        uint64_t uiValue64;
    } cases[] = {
        {"4294967296", UINT32_MAX, 4294967296ull},
        {"4294967295", UINT32_MAX, 4294967295ull},
        {"-1", UINT32_MAX, UINT64_MAX},
        {"-4294967295", 1, 18446744069414584321ull},
        {"-4294967296", UINT32_MAX, 18446744069414584320ull},
        {"0xFFFFFFFF", UINT32_MAX, 0xFFFFFFFFull},
        {"18446744073709551615", UINT32_MAX, UINT64_MAX},
        {"18446744073709551616", UINT32_MAX, UINT64_MAX},
        {"-18446744073709551615", UINT32_MAX, 1},
        {"0777", 511, 511},
        {"+0", 0, 0},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(clString(c.cpText).ToUInt(), c.uiValue) << c.cpText;
        EXPECT_EQ(clString(c.cpText).ToUInt64(), c.uiValue64) << c.cpText;
    }
}

TEST(clStringNumber, ToDoubleIsLenient)
{
    const struct
    {
        const char *cpText;
        double dValue;
    } cases[] = {
        {"1.5", 1.5},       {" 2", 2.0},   {"2 ", 2.0},        {"5x", 5.0},     {"1,5", 1.0},
        {"-0.25e2", -25.0}, {"0x1p3", 8.0}, {"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL}, {"1e-400", 0.0},
        {"inf", HUGE_VAL},  {"+.5", 0.5},  {"12abc", 12.0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clString(c.cpText).ToDouble(), c.dValue) << c.cpText;
    // NaN compares unequal even to itself, so it cannot stand in the table above.
    EXPECT_TRUE(std::isnan(clString("nan").ToDouble()));
    // The one case that throws is a text with no number at its start; "e5" has an exponent but no
    // digit before it.
    for (const char *cp : {"", "abc", "-", " ", "e5"})
        EXPECT_EQ(NumberErrorText([&] { clString(cp).ToDouble(); }), "clString::ToDouble(): not a double") << cp;
}

TEST(clStringNumber, SettersWriteWithFixedCapacities)
{
    clString s;
    s.SetInt64(-5);
    EXPECT_STREQ(s.c_str(), "-5");
    // The setter's capacity is fixed: a two-character text would get 8 through an ordinary
    // assignment.
    EXPECT_EQ(s.GetCapacity(), 32u);
    // The magnitude of INT64_MIN does not fit an int64_t, so code that negates the value before
    // writing its digits would overflow here.
    s.SetInt64(INT64_MIN);
    EXPECT_STREQ(s.c_str(), "-9223372036854775808");
    s.SetUInt64(UINT64_MAX);
    EXPECT_STREQ(s.c_str(), "18446744073709551615");
    // Twenty digits and the nul take 21 bytes, which is why 32 is enough for 64-bit integers.
    EXPECT_EQ(s.GetLength(), 20u);
    EXPECT_EQ(s.GetCapacity(), 32u);

    // Six significant digits, with the exponent deciding the form: 100000 has exponent 5 and stays
    // plain, 1e6 has exponent 6 and turns scientific. At the small end 0.0001 stays plain and
    // 0.00001 becomes 1e-05.
    const struct
    {
        double dValue;
        const char *cpText;
    } cases[] = {
        {0.7071067811865475, "0.707107"}, {44100, "44100"}, {1234567, "1.23457e+06"}, {0.00001, "1e-05"},
        {0.1, "0.1"},                     {1e16, "1e+16"},  {100000, "100000"},       {1e6, "1e+06"},
        {-2.5, "-2.5"},                   {0.0001, "0.0001"}, {-1.23456789e-300, "-1.23457e-300"},
    };
    for (const auto &c : cases)
    {
        s.SetDouble(c.dValue);
        EXPECT_STREQ(s.c_str(), c.cpText);
        EXPECT_EQ(s.GetCapacity(), 64u);
        char cpRef[64];
        // snprintf uses the decimal point of the process locale, so this reference is valid only
        // while that locale writes a dot.
        snprintf(cpRef, sizeof(cpRef), "%g", c.dValue);
        EXPECT_STREQ(s.c_str(), cpRef);
    }

    // A shared buffer is left to its other holders.
    clString a("shared");
    clString b(a);
    b.SetInt64(7);
    EXPECT_STREQ(a.c_str(), "shared");
    EXPECT_STREQ(b.c_str(), "7");
    EXPECT_EQ(b.GetCapacity(), 32u);
    // The next write through the general rule applies it again.
    b = "x";
    EXPECT_EQ(b.GetCapacity(), 8u);
}

TEST(clStringNumber, NumberConstructors)
{
    // Integers reserve 32 and floating-point values 64, whatever the length of the text. A
    // std::string follows the general rule on the text up to its first nul: "std\0tail" has 8
    // characters, which would need 16, yet 3 are kept and 8 is enough.
    const struct
    {
        clString s;
        const char *cpText;
        uint64_t sizeCapacity;
    } cases[] = {
        {clString(int32_t(-1)), "-1", 32},
        {clString(uint32_t(4294967295u)), "4294967295", 32},
        {clString(uint16_t(65535)), "65535", 32},
        {clString(uint64_t(12345678901234ull)), "12345678901234", 32},
        {clString(0.1f), "0.1", 64},
        {clString(2.0 / 3.0), "0.666667", 64},
        {clString(std::string("std\0tail", 8)), "std", 8},
        {clString(std::string(20, 'k')), "kkkkkkkkkkkkkkkkkkkk", 32},
    };
    for (const auto &c : cases)
    {
        EXPECT_STREQ(c.s.c_str(), c.cpText);
        EXPECT_EQ(c.s.GetCapacity(), c.sizeCapacity) << c.cpText;
    }
}

TEST(clStringNumber, FloatCWritesSeventeenDigits)
{
    // Seventeen significant digits identify a double exactly, which shows as 0.10000000000000001
    // for 0.1. The switch to scientific form moves with the precision: 1e16 has exponent 16 and is
    // written out, 1e17 is not. cpShort holds the six-digit text of SetDouble for the same value.
    const struct
    {
        double dValue;
        const char *cpText;
        const char *cpShort;
    } cases[] = {
        {0.1, "0.10000000000000001", "0.1"},
        {1, "1", "1"},
        {0.7071067811865475, "0.70710678118654746", "0.707107"},
        {1e16, "10000000000000000", "1e+16"},
        {1e17, "1e+17", "1e+17"},
        {0.00001, "1.0000000000000001e-05", "1e-05"},
        {-0.0, "-0", "-0"},
    };
    for (const auto &c : cases)
    {
        clString s;
        s.FloatC(c.dValue);
        EXPECT_STREQ(s.c_str(), c.cpText);
        EXPECT_STREQ(clString::FromFloat(c.dValue).c_str(), c.cpText);
        clString t;
        t.SetDouble(c.dValue);
        EXPECT_STREQ(t.c_str(), c.cpShort);
    }

    // Random doubles of every magnitude read back to the same bits, and the
    // text is that of "%.17g".
    std::mt19937_64 rng(20240613);
    for (int i = 0; i < 20000; i++)
    {
        // Random bits rather than a random value in a range: the exponent bits vary as well, so
        // very small and very large numbers turn up alike.
        uint64_t uiBits = rng();
        double d;
        memcpy(&d, &uiBits, sizeof(d));
        // Infinities and NaNs are left out because the text of a NaN does not carry its payload
        // bits, and the bitwise comparison below would fail.
        if (!std::isfinite(d))
            continue;
        clString s;
        s.FloatC(d);
        char cpRef[64];
        snprintf(cpRef, sizeof(cpRef), "%.17g", d);
        ASSERT_STREQ(s.c_str(), cpRef);
        const double dBack = s.ToDouble();
        // Comparing the bytes is stricter than ==, which would accept 0 for -0.
        ASSERT_EQ(memcmp(&dBack, &d, sizeof(d)), 0) << s.c_str();
    }
}

// Sets a locale with a decimal comma: an installed one, else one compiled
// into strDir with localedef. Returns false when neither is possible.
bool SetCommaLocale(std::string &strDir)
{
    // A failed setlocale returns null and leaves the current locale alone, so the names can be
    // tried in turn.
    for (const char *cp : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if (setlocale(LC_ALL, cp) != nullptr)
            return true;
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char cpDir[] = "/tmp/clStringLocaleXXXXXX";
    if (mkdtemp(cpDir) == nullptr)
        return false;
    // Set as soon as the directory exists, so the caller can remove it even if localedef fails
    // below.
    strDir = cpDir;
    const std::string strCmd = "localedef -c -i de_DE -f UTF-8 " + strDir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (system(strCmd.c_str()) != 0)
        return false;
    // glibc searches the directory in LOCPATH, so the variable must be set before setlocale is
    // called.
    setenv("LOCPATH", strDir.c_str(), 1);
    return setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// A locale with a decimal comma must not change stored numbers.
TEST(clStringNumber, NumbersIgnoreTheProcessLocale)
{
    std::string strDir;
    const bool bSet = SetCommaLocale(strDir);
    char cpCheck[16] = "";
    // Records what the C library itself prints while the locale is active. Without this proof the
    // test would also pass under a locale that uses a dot.
    snprintf(cpCheck, sizeof(cpCheck), "%g", 0.5);
    clString s;
    s.SetDouble(0.5);
    const std::string strShort = s.c_str();
    s.FloatC(0.25);
    const std::string strExact = s.c_str();
    // A reader that followed the locale would stop at the dot and return 1 instead of 1.5.
    const double dRead = clString("1.5").ToDouble();
    const double dLeading = clString("2.5 dB").ToDouble();
    // The locale is restored before the first assertion or skip, since both can leave the function
    // early and the snprintf references of other tests depend on it. That is why the results were
    // copied into locals first.
    setlocale(LC_ALL, "C");
    // strDir is empty when an installed locale was found or no directory could be made; then there
    // is nothing to remove.
    if (!strDir.empty())
        std::filesystem::remove_all(strDir);
    if (!bSet)
        GTEST_SKIP() << "no locale with a decimal comma can be had";
    ASSERT_STREQ(cpCheck, "0,5");  // the locale is in force
    EXPECT_EQ(strShort, "0.5");
    EXPECT_EQ(strExact, "0.25");
    EXPECT_EQ(dRead, 1.5);
    EXPECT_EQ(dLeading, 2.5);
}

TEST(clStringHex, BytesToHexText)
{
    // The zero byte at the front shows that the count, not a nul, ends the input.
    const unsigned char ucBytes[] = {0x00, 0xAB, 0x7F};
    EXPECT_STREQ(clString(ucBytes, 3, false).c_str(), "00ab7f");
    EXPECT_STREQ(clString(ucBytes, 3, true).c_str(), "00AB7F");
    const clString e(ucBytes, 0, true);
    EXPECT_STREQ(e.c_str(), "");
    EXPECT_EQ(e.GetCapacity(), 8u);
    const unsigned char ucFour[] = {1, 2, 3, 4};
    // Four bytes make eight digits, and with the nul that no longer fits 8.
    EXPECT_EQ(clString(ucFour, 4, false).GetCapacity(), 16u);

    // Every byte value through both directions.
    std::vector<unsigned char> vAll(256);
    for (int i = 0; i < 256; i++)
        vAll[i] = static_cast<unsigned char>(i);
    for (bool bUpper : {false, true})
    {
        const clString s(vAll.data(), vAll.size(), bUpper);
        EXPECT_EQ(s.GetLength(), 512u);
        clAlloc Block;
        s.FromHex(Block);
        ASSERT_EQ(Block.GetSize(), 256);
        EXPECT_EQ(memcmp(Block.GetPtr(), vAll.data(), 256), 0);
    }
}

TEST(clStringHex, FromHexCountsOtherBytesAsZero)
{
    // Every byte that is not a hexadecimal digit stands for 0.
    const struct
    {
        const char *cpText;
        std::vector<unsigned char> Bytes;
    } decoded[] = {
        {"00ab7F", {0x00, 0xAB, 0x7F}},
        {"zz", {0x00}},
        {"0g", {0x00}},
        {"g1", {0x01}},
        {"00 1", {0x00, 0x01}},
        {"0x12", {0x00, 0x12}},
        {"\xC3\xA9" "ff", {0x00, 0xFF}},  // a non-ASCII letter
    };
    // One block serves all cases, so a later, shorter result must also reduce its size.
    clAlloc Block;
    for (const auto &d : decoded)
    {
        EXPECT_EQ(NumberErrorText([&] { clString(d.cpText).FromHex(Block); }), "(nothing thrown)") << d.cpText;
        ASSERT_EQ(Block.GetSize(), int32_t(d.Bytes.size())) << d.cpText;
        const auto *ucp = static_cast<const unsigned char *>(Block.GetPtr());
        EXPECT_EQ(std::vector<unsigned char>(ucp, ucp + d.Bytes.size()), d.Bytes) << d.cpText;
    }

    // An odd length is refused and leaves the block as it was.
    clString("00ab7F").FromHex(Block);
    // The refusal has to come before the block is resized or written; the three bytes decoded just
    // before are still there.
    EXPECT_EQ(NumberErrorText([&] { clString("abc").FromHex(Block); }), "clString::FromHex(): string has odd length");
    EXPECT_EQ(Block.GetSize(), 3);
    EXPECT_EQ(static_cast<const unsigned char *>(Block.GetPtr())[1], 0xAB);

    clString().FromHex(Block);
    EXPECT_EQ(Block.GetSize(), 0);
    EXPECT_EQ(Block.GetPtr(), nullptr);

    // Into a block of another class: its byte size is set.
    clAllocT<char16_t> Wide;
    // Twelve digits are six bytes, and the size is 6 although that is three char16_t units.
    clString("0102030405ff").FromHex(Wide);
    EXPECT_EQ(Wide.GetSize(), 6);
}

// Copies by range, so zero bytes in the middle are kept and compared as well.
std::string Bytes(const std::vector<unsigned char> &v)
{
    return std::string(v.begin(), v.end());
}

TEST(clStringBase64, KnownVectors)
{
    // Without padding, leftover characters still yield whole bytes: "QUI" carries 18 bits, which
    // give two bytes, and the last two bits are dropped. The 32-byte value needs its explicit
    // length because it starts with a nul.
    const struct
    {
        const char *cpText;
        std::string strBytes;
    } cases[] = {
        // RFC 4648, section 10.
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
        // Optional padding, and nothing read after the first "=".
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QUI", "AB"},
        {"QQ==", "A"},
        {"QQ", "A"},
        {"QUJD=xyz!! \n", "ABC"},
        {"=abc", ""},
        {"+/+/", "\xFB\xFF\xBF"},
        {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=",
         std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
                     "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F",
                     32)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Bytes(clString(c.cpText).FromBase64()), c.strBytes) << c.cpText;

    // A single leftover character, as in "Q" or "QUJDQ", holds 6 bits and cannot form a byte.
    // White space and the URL-safe characters - and _ are refused too. The "\x80" literal is split
    // because the D after it would be read as part of the escape.
    for (const char *cp : {"Q", "QUJDQ", "QU JD", "QUJD\n", "QUJ-", "QUJ_", "QU\x80" "D", " QUJD"})
        EXPECT_EQ(NumberErrorText([&] { clString(cp).FromBase64(); }), "clString::FromBase64(): invalid input") << cp;
}

TEST(clStringBase64, AgreesWithCoreutils)
{
    std::mt19937 rng(7);
    // The lengths leave remainders 1, 2 and 0 modulo 3, so the texts end in two, one and no
    // padding characters.
    for (size_t sizeLen : {1u, 2u, 3u, 57u, 1000u})
    {
        std::vector<unsigned char> vBytes(sizeLen);
        for (auto &uc : vBytes)
            uc = static_cast<unsigned char>(rng());
        char cpPath[] = "/tmp/clStringBase64XXXXXX";
        const int fd = mkstemp(cpPath);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, vBytes.data(), vBytes.size()), ssize_t(vBytes.size()));
        close(fd);
        // -w0 turns off line wrapping, since FromBase64 refuses a line break within the text.
        FILE *fp = popen((std::string("base64 -w0 ") + cpPath).c_str(), "r");
        ASSERT_NE(fp, nullptr);
        char cpBuf[4096] = {};
        // One byte of the zeroed buffer is never read into, so the text stays terminated. 1000
        // bytes encode to 1336 characters and fit.
        const size_t sizeRead = fread(cpBuf, 1, sizeof(cpBuf) - 1, fp);
        pclose(fp);
        unlink(cpPath);
        // popen succeeds even when the shell cannot find the program, so a missing tool shows up
        // as empty output. The file is already unlinked by then.
        if (sizeRead == 0)
            GTEST_SKIP() << "coreutils base64 is not available";
        EXPECT_EQ(clString(cpBuf).FromBase64(), vBytes) << sizeLen;
    }
}

}  // namespace
