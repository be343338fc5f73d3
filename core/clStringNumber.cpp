// clString: numbers, hexadecimal and Base64 text.
#include "core/clString.h"

#include "core/clException.h"
#include "platform/CLocale.h"

#include <array>
#include <charconv>
#include <cstring>
#include <locale>
#include <sstream>

namespace
{

constexpr char cpLowerDigits[] = "0123456789abcdef";
constexpr char cpUpperDigits[] = "0123456789ABCDEF";

// Value of each byte as a digit of base 16, 255 for a non-digit.
constexpr std::array<unsigned char, 256> HexTable()
{
    std::array<unsigned char, 256> a{};
    for (auto &uc : a)
        uc = 255;
    for (int i = 0; i < 10; i++)
        a['0' + i] = static_cast<unsigned char>(i);
    for (int i = 0; i < 6; i++)
    {
        a['a' + i] = static_cast<unsigned char>(10 + i);
        a['A' + i] = static_cast<unsigned char>(10 + i);
    }
    return a;
}

// 6-bit value of each character of the standard Base64 alphabet, 255 for
// any other byte.
constexpr std::array<unsigned char, 256> Base64Table()
{
    std::array<unsigned char, 256> a{};
    for (auto &uc : a)
        uc = 255;
    const char cpAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; i++)
        a[static_cast<unsigned char>(cpAlphabet[i])] = static_cast<unsigned char>(i);
    return a;
}

constexpr auto ucHex = HexTable();
constexpr auto ucBase64 = Base64Table();

inline bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The whole text as one integer with automatic base, as strtoul reads it:
// white space, an optional sign, "0x" hexadecimal or "0" octal or decimal
// digits, and nothing after them. bOverflow tells a magnitude beyond 64 bits.
bool ParseInteger(const char *cp, bool &bNegative, uint64_t &uiMagnitude, bool &bOverflow)
{
    while (IsCSpace(*cp))
        cp++;
    bNegative = *cp == '-';
    if (*cp == '-' || *cp == '+')
        cp++;
    unsigned uBase = 10;
    if (cp[0] == '0' && (cp[1] == 'x' || cp[1] == 'X') && ucHex[static_cast<unsigned char>(cp[2])] < 16)
    {
        uBase = 16;
        cp += 2;
    }
    else if (cp[0] == '0')
    {
        uBase = 8;
    }
    uiMagnitude = 0;
    bOverflow = false;
    const char *cpDigits = cp;
    for (unsigned uDigit; (uDigit = ucHex[static_cast<unsigned char>(*cp)]) < uBase; cp++)
    {
        if (bOverflow || uiMagnitude > (UINT64_MAX - uDigit) / uBase)
            bOverflow = true;
        else
            uiMagnitude = uiMagnitude * uBase + uDigit;
    }
    return cp != cpDigits && *cp == 0;
}

// Shortest "%.*g" text of a double in the "C" locale.
std::to_chars_result FormatG(char *cpOut, size_t sizeOut, double dValue, int iPrecision)
{
    return std::to_chars(cpOut, cpOut + sizeOut, dValue, std::chars_format::general, iPrecision);
}

}  // namespace

clString::clString(int32_t iValue) : clString(NoStorage())
{
    SetInt64(iValue);
}

clString::clString(uint32_t uiValue) : clString(NoStorage())
{
    SetUInt64(uiValue);
}

clString::clString(uint16_t usValue) : clString(NoStorage())
{
    SetUInt64(usValue);
}

clString::clString(uint64_t uiValue) : clString(NoStorage())
{
    SetUInt64(uiValue);
}

clString::clString(float fValue) : clString(NoStorage())
{
    SetDouble(double(fValue));
}

clString::clString(double dValue) : clString(NoStorage())
{
    SetDouble(dValue);
}

clString::clString(const std::string &strSrc) : clString(NoStorage())
{
    *this = strSrc.c_str();
}

clString::clString(const unsigned char *ucpBytes, uint64_t sizeCount, bool bUpper) : clString()
{
    Reserve(2 * sizeCount);
    const char *cpDigits = bUpper ? cpUpperDigits : cpLowerDigits;
    for (uint64_t i = 0; i < sizeCount; i++)
    {
        cpStr[2 * i] = cpDigits[ucpBytes[i] >> 4];
        cpStr[2 * i + 1] = cpDigits[ucpBytes[i] & 0x0F];
    }
    sizeStr = 2 * sizeCount;
    cpStr[sizeStr] = 0;
}

void clString::SetInt64(int64_t lValue)
{
    FOW();
    SetSizeI(32);
    const auto res = std::to_chars(cpStr, cpStr + 31, lValue);
    *res.ptr = 0;
    sizeStr = uint64_t(res.ptr - cpStr);
}

void clString::SetUInt64(uint64_t uiValue)
{
    FOW();
    SetSizeI(32);
    const auto res = std::to_chars(cpStr, cpStr + 31, uiValue);
    *res.ptr = 0;
    sizeStr = uint64_t(res.ptr - cpStr);
}

void clString::SetDouble(double dValue)
{
    FOW();
    SetSizeI(64);
    const auto res = FormatG(cpStr, 63, dValue, 6);
    *res.ptr = 0;
    sizeStr = uint64_t(res.ptr - cpStr);
}

void clString::FloatC(double dValue)
{
    char cpBuf[64];
    *FormatG(cpBuf, sizeof(cpBuf) - 1, dValue, 17).ptr = 0;
    *this = static_cast<const char *>(cpBuf);
}

clString clString::FromFloat(double dValue)
{
    char cpBuf[64];
    *FormatG(cpBuf, sizeof(cpBuf) - 1, dValue, 17).ptr = 0;
    return clString(std::string(cpBuf));
}

int32_t clString::ToInt() const
{
    bool bNegative, bOverflow;
    uint64_t uiMag;
    if (!ParseInteger(c_str(), bNegative, uiMag, bOverflow))
        throw clXString("clString::ToInt(): not an integer");
    if (bOverflow)
        return bNegative ? INT32_MIN : INT32_MAX;
    if (bNegative)
        return uiMag >= uint64_t(1) << 31 ? INT32_MIN : -int32_t(uiMag);
    return uiMag > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(uiMag);
}

uint32_t clString::ToUInt() const
{
    bool bNegative, bOverflow;
    uint64_t uiMag;
    if (!ParseInteger(c_str(), bNegative, uiMag, bOverflow))
        throw clXString("clString::ToUInt(): not an integer");
    if (bOverflow || uiMag > UINT32_MAX)
        return UINT32_MAX;
    return bNegative ? uint32_t(0) - uint32_t(uiMag) : uint32_t(uiMag);
}

uint64_t clString::ToUInt64() const
{
    bool bNegative, bOverflow;
    uint64_t uiMag;
    if (!ParseInteger(c_str(), bNegative, uiMag, bOverflow))
        throw clXString("clString::ToUInt64(): not an integer");
    if (bOverflow)
        return UINT64_MAX;
    return bNegative ? uint64_t(0) - uiMag : uiMag;
}

double clString::ToDouble() const
{
    char *cpEnd = nullptr;
    const double dValue = platform::StrtodC(c_str(), &cpEnd);
    if (cpEnd != c_str() && *cpEnd == 0)
        return dValue;
    // Not one number as a whole: a leading number will do.
    std::istringstream is(c_str());
    is.imbue(std::locale::classic());
    double dLeading = 0.0;
    is >> dLeading;
    if (is.fail())
        throw clXString("clString::ToDouble(): not a double");
    return dLeading;
}

void clString::FromHex(clAlloc &Block) const
{
    if (sizeStr == 0)
    {
        Block.Free();
        return;
    }
    if (sizeStr % 2 != 0)
        throw clXString("clString::FromHex(): string has odd length");
    const auto *ucp = reinterpret_cast<const unsigned char *>(c_str());
    // A byte that is not a hexadecimal digit counts as 0.
    const auto Digit = [](unsigned char c) { return ucHex[c] < 16 ? ucHex[c] : 0; };
    auto *ucpOut = static_cast<unsigned char *>(Block.SetSize(int64_t(sizeStr / 2)));
    Block.Clear();
    for (uint64_t i = 0; i < sizeStr / 2 && ucp[2 * i] != 0; i++)
        ucpOut[i] = static_cast<unsigned char>(Digit(ucp[2 * i]) * 16 + Digit(ucp[2 * i + 1]));
}

std::vector<unsigned char> clString::FromBase64() const
{
    if (sizeStr == 0)
        return {};
    clAlloc Scratch;
    auto *ucpOut = static_cast<unsigned char *>(Scratch.SetSize(int64_t((sizeStr + 4) / 4 * 3)));
    Scratch.Clear();
    uint64_t sizeOut = 0;
    uint32_t uiBits = 0;
    int iChars = 0;
    for (const auto *ucp = reinterpret_cast<const unsigned char *>(c_str()); *ucp != 0 && *ucp != '='; ucp++)
    {
        const unsigned char ucValue = ucBase64[*ucp];
        if (ucValue & 0xC0)
            throw clXString("clString::FromBase64(): invalid input");
        uiBits = (uiBits << 6) | ucValue;
        if (++iChars == 4)
        {
            ucpOut[sizeOut++] = static_cast<unsigned char>(uiBits >> 16);
            ucpOut[sizeOut++] = static_cast<unsigned char>(uiBits >> 8);
            ucpOut[sizeOut++] = static_cast<unsigned char>(uiBits);
            uiBits = 0;
            iChars = 0;
        }
    }
    switch (iChars)
    {
    case 1:
        throw clXString("clString::FromBase64(): invalid input");
    case 2:
        ucpOut[sizeOut++] = static_cast<unsigned char>(uiBits >> 4);
        break;
    case 3:
        ucpOut[sizeOut++] = static_cast<unsigned char>(uiBits >> 10);
        ucpOut[sizeOut++] = static_cast<unsigned char>(uiBits >> 2);
        break;
    default:
        break;
    }
    if (sizeOut < uint64_t(Scratch.GetSize()))
        ucpOut = static_cast<unsigned char *>(Scratch.Resize(int64_t(sizeOut)));
    return std::vector<unsigned char>(ucpOut, ucpOut + sizeOut);
}
