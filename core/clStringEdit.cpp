// clString: comparison, search, tokens and editing.
#include "core/clString.h"

#include "core/clException.h"
#include "platform/CLocale.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

inline unsigned char Fold(unsigned char uc)
{
    return (uc >= 'A' && uc <= 'Z') ? static_cast<unsigned char>(uc + 0x20) : uc;
}

// Whether the first n bytes of cpA and cpB agree under folding; a mismatch
// at either NUL ends the comparison.
bool FoldedPrefix(const char *cpA, const char *cpB, size_t n)
{
    const auto *ucpA = reinterpret_cast<const unsigned char *>(cpA);
    const auto *ucpB = reinterpret_cast<const unsigned char *>(cpB);
    for (size_t i = 0; i < n; i++)
    {
        if (Fold(ucpA[i]) != Fold(ucpB[i]))
            return false;
        if (ucpA[i] == 0)
            return true;
    }
    return true;
}

// White space as the "C" locale's isspace: blank and 0x09 to 0x0D.
inline bool IsSpace(unsigned char uc)
{
    return uc == ' ' || (uc >= 0x09 && uc <= 0x0D);
}

// Control bytes as the "C" locale's iscntrl: 0x00 to 0x1F and 0x7F.
inline bool IsControl(unsigned char uc)
{
    return uc < 0x20 || uc == 0x7F;
}

}  // namespace

int clString::Compare(const char *cpText) const
{
    const int i = strcmp(c_str(), cpText);  // compares bytes as unsigned
    return i < 0 ? -1 : (i > 0 ? 1 : 0);
}

bool clString::Equals(const clString &Other) const
{
    return Compare(Other.c_str()) == 0;
}

bool clString::Equals(const char *cpText) const
{
    return Compare(cpText) == 0;
}

bool clString::Differs(const clString &Other) const
{
    return Compare(Other.c_str()) != 0;
}

bool clString::DiffersText(const char *cpText) const
{
    return Compare(cpText) != 0;
}

int clString::CaseCompare(const char *cpText) const
{
    const auto *ucpA = reinterpret_cast<const unsigned char *>(c_str());
    const auto *ucpB = reinterpret_cast<const unsigned char *>(cpText);
    for (;; ucpA++, ucpB++)
    {
        const int iDiff = Fold(*ucpA) - Fold(*ucpB);
        if (iDiff != 0 || *ucpA == 0)
            return iDiff;
    }
}

bool clString::BeginsWith(const char *cpText) const
{
    return strncmp(c_str(), cpText, strlen(cpText)) == 0;
}

bool clString::CaseBeginsWith(const char *cpText) const
{
    return FoldedPrefix(c_str(), cpText, strlen(cpText));
}

bool clString::EndsWith(const char *cpText) const
{
    const size_t n = strlen(cpText);
    return n <= sizeStr && memcmp(c_str() + (sizeStr - n), cpText, n) == 0;
}

bool clString::CaseEndsWith(const char *cpText) const
{
    const size_t n = strlen(cpText);
    return n <= sizeStr && FoldedPrefix(c_str() + (sizeStr - n), cpText, n);
}

bool clString::EndsWithChar(char cChar) const
{
    return sizeStr != 0 && c_str()[sizeStr - 1] == cChar;
}

int32_t clString::Find(char cChar) const
{
    const char *cp = strchr(c_str(), cChar);
    return cp != nullptr ? int32_t(cp - c_str()) : -1;
}

int32_t clString::RFind(char cChar) const
{
    const char *cp = strrchr(c_str(), cChar);
    return cp != nullptr ? int32_t(cp - c_str()) : -1;
}

int32_t clString::FindString(const char *cpText) const
{
    const char *cp = strstr(c_str(), cpText);
    return cp != nullptr ? int32_t(cp - c_str()) : -1;
}

const char *clString::PosPtr(const char *cpText, uint32_t uiStart) const
{
    if (sizeStr == 0)
        return nullptr;
    if (uiStart >= sizeStr)
        throw clXString("clString::PosPtr(): uiStart >= sizeStr");
    return strstr(c_str() + uiStart, cpText);
}

const char *clString::CasePosPtr(const char *cpText, uint32_t uiStart) const
{
    if (sizeStr == 0)
        return nullptr;
    if (uiStart >= sizeStr)
        throw clXString("clString::CasePosPtr(): uiStart >= sizeStr");
    const size_t n = strlen(cpText);
    for (const char *cp = c_str() + uiStart; *cp != 0; cp++)
        if (FoldedPrefix(cp, cpText, n))
            return cp;
    return nullptr;
}

bool clString::Tok(clString &Token, const char *cpDelimiters, bool bFirst)
{
    char *cpFound = nullptr;
    Scratch &Tokens = GetScratch();
    if (bFirst || Tokens.cpTokCopy == nullptr)
    {
        EndTokens();
        Tokens.cpTokCopy = strdup(c_str());
        if (Tokens.cpTokCopy == nullptr)
            throw clXString("clString::Tok(): strdup()", errno);
        cpFound = strtok_r(Tokens.cpTokCopy, cpDelimiters, &Tokens.cpTokPos);
    }
    else
    {
        cpFound = strtok_r(nullptr, cpDelimiters, &Tokens.cpTokPos);
    }
    if (cpFound == nullptr)
    {
        Token.Clear();
        return false;
    }
    Token = static_cast<const char *>(cpFound);
    Token.iByteText = iByteText;
    return true;
}

clString clString::Tok(const char *cpDelimiters, bool bFirst)
{
    clString Token;
    Tok(Token, cpDelimiters, bFirst);
    return Token;
}

void clString::TokEnd()
{
    EndTokens();
}

std::vector<clString> clString::Split(const char *cpDelimiters)
{
    std::vector<clString> vTokens;
    clString Token;
    for (bool bFirst = true; Tok(Token, cpDelimiters, bFirst); bFirst = false)
        vTokens.push_back(Token);
    TokEnd();
    return vTokens;
}

std::vector<clString> clString::SplitLines(clAlloc &Block)
{
    std::vector<clString> vLines;
    auto *cp = static_cast<char *>(Block.GetPtr());
    uint64_t n = Block.GetSize() > 0 ? uint64_t(Block.GetSize()) : 0;
    if (n >= 3 && memcmp(cp, "\xEF\xBB\xBF", 3) == 0)
    {
        cp += 3;
        n -= 3;
    }
    // Each line is taken with its byte count, so a last line without an end
    // is never read past the block.
    auto AddLine = [&vLines](const char *cpLine, uint64_t sizeLine) {
        if (sizeLine == 0)
            return;
        clString Line(cpLine, sizeLine, 0);
        Line.Clean();
        if (!Line.IsEmpty())
            vLines.push_back(Line);
    };
    uint64_t sizeStart = 0;
    for (uint64_t i = 0; i < n; i++)
    {
        if (cp[i] == 0 || cp[i] == '\n' || cp[i] == '\r')
        {
            cp[i] = 0;
            AddLine(cp + sizeStart, i - sizeStart);
            sizeStart = i + 1;
        }
    }
    if (sizeStart < n)
        AddLine(cp + sizeStart, n - sizeStart);
    return vLines;
}

void clString::TruncateAtChar(char cChar)
{
    COW();
    const int32_t iIdx = Find(cChar);
    if (iIdx >= 0)
    {
        sizeStr = uint64_t(iIdx);
        cpStr[iIdx] = 0;
    }
}

void clString::TruncateAtString(const char *cpText)
{
    COW();
    const int32_t iIdx = FindString(cpText);
    if (iIdx >= 0)
    {
        sizeStr = uint64_t(iIdx);
        cpStr[iIdx] = 0;
    }
}

clString clString::SubString(uint32_t uIdx) const
{
    if (uIdx >= sizeStr)
        throw clXString("clString::SubString(): uIdx >= sizeStr");
    return SubString(uIdx, uint32_t(sizeStr - uIdx));
}

clString clString::SubString(uint32_t uIdx, uint32_t uCount) const
{
    clString Result;
    if (uIdx >= sizeStr)
        throw clXString("clString::SubString(): uIdx >= sizeStr");
    if (uint64_t(uIdx) + uCount > sizeStr)
        throw clXString("clString::SubString(): (uIdx + uCount) > sizeStr");
    Result.Reserve(uCount);
    memcpy(Result.cpStr, c_str() + uIdx, uCount);
    Result.cpStr[uCount] = 0;
    Result.sizeStr = uCount;
    Result.iByteText = iByteText;
    return Result;
}

void clString::Delete(uint32_t uIdx, uint32_t uCount)
{
    COW();
    if (uIdx >= sizeStr)
        throw clXString("clString::Delete(): uIdx >= sizeStr");
    if (uint64_t(uIdx) + uCount > sizeStr)
        throw clXString("clString::Delete(): (uIdx + uCount) > sizeStr");
    memmove(cpStr + uIdx, cpStr + uIdx + uCount, sizeStr - uIdx - uCount + 1);
    sizeStr -= uCount;
    Reserve(sizeStr);
}

void clString::AppendChar(char cChar)
{
    COW();
    if (sizeStr + 2 >= sizeCapacity)
        SetSizeI(sizeCapacity != 0 ? sizeCapacity * 2 : 8);
    cpStr[sizeStr] = cChar;
    cpStr[sizeStr + 1] = 0;
    sizeStr++;
}

void clString::ToLower()
{
    COW();
    if (iByteText == 1)
    {
        for (char *cp = cpStr; *cp != 0; cp++)
            *cp = static_cast<char>(platform::ToLowerC(static_cast<unsigned char>(*cp)));
        return;
    }
    std::u16string strUnits(wc_str());
    for (char16_t &u : strUnits)
        u = static_cast<char16_t>(platform::ToWLowerC(u));
    *this = strUnits.c_str();
}

void clString::Clean()
{
    COW();
    const auto *ucp = reinterpret_cast<const unsigned char *>(cpStr);
    uint64_t sizeBegin = 0;
    while (ucp[sizeBegin] != 0 && IsSpace(ucp[sizeBegin]))
        sizeBegin++;
    uint64_t sizeEnd = sizeStr;
    while (sizeEnd > sizeBegin && (IsSpace(ucp[sizeEnd - 1]) || IsControl(ucp[sizeEnd - 1])))
        sizeEnd--;
    const uint64_t sizeRes = sizeEnd - sizeBegin;
    memmove(cpStr, cpStr + sizeBegin, sizeRes);
    cpStr[sizeRes] = 0;
    sizeStr = sizeRes;
    Reserve(sizeRes);
}
