// clString: UTF-8 text, always NUL-terminated, in a heap buffer (clWeakAlloc)
// that copies share through an atomic reference count. Copying never copies
// bytes; a writer first makes the buffer private: FOW takes a fresh buffer
// when the text is replaced, COW a private copy when it is edited.
//
// Capacity: the smallest power of two above the length, at least 8; the
// buffer grows when the length reaches the capacity and shrinks when it falls
// below half of it. A text must stay below 2^30 bytes.
//
// Failures of the storage steps are rethrown as clXString with the step's
// prefix ("clString::SetSizeI(): ", "clString::FOW(): ", "clString::COW(): ",
// "clString::clString(): ") before the memory block's text.
//
// One object is used by one thread at a time; strings on different threads
// may share a buffer.
#pragma once

#include "core/clAlloc.h"

#include <cstdint>
#include <string>
#include <vector>

class clString
{
public:
    // The empty text, capacity 8.
    clString();
    // Shares Src's buffer.
    clString(const clString &Src);
    // Copies cpSrc (null: the empty text); iByteText 1 marks single-byte text.
    clString(const char *cpSrc, int32_t iByteText = 0);
    // Room for sizeCount bytes; copies at most sizeCount bytes of cpBuf up to
    // a NUL (null cpBuf: the empty text).
    clString(const char *cpBuf, uint64_t sizeCount, int32_t iByteText);
    // Converts UTF-16 text (null: the empty text).
    clString(const char16_t *wcpSrc);
    // Decimal text of an integer (capacity 32) or "%g" text of a floating-point
    // value (capacity 64), as SetInt64, SetUInt64 and SetDouble write it.
    clString(int32_t iValue);
    clString(uint32_t uiValue);
    clString(uint16_t usValue);
    clString(uint64_t uiValue);
    clString(float fValue);
    clString(double dValue);
    // The characters of strSrc up to its first NUL.
    clString(const std::string &strSrc);
    // Hexadecimal text of sizeCount bytes, two digits a byte, upper-case
    // letters when bUpper is set.
    clString(const unsigned char *ucpBytes, uint64_t sizeCount, bool bUpper);
    // Never throws.
    virtual ~clString();

    // Shares Src's buffer.
    clString &operator=(const clString &Src);
    // Replaces the text by a copy of cpSrc (null: the empty text, capacity 8).
    clString &operator=(const char *cpSrc);
    // Replaces the text by the UTF-8 form of UTF-16 text; unpaired surrogates
    // become U+FFFD.
    clString &operator=(const char16_t *wcpSrc);
    // As the UTF-16 assignment, for little-endian 16-bit units at any address.
    clString &SetUTF16(const void *vpSrc);

    // Appends cpSrc (null: nothing, not even unsharing).
    clString &operator+=(const char *cpSrc);
    clString &operator+=(const clString &Src);
    clString operator+(const char *cpSrc) const;
    clString operator+(const clString &Src) const;

    // Makes the buffer private, then the byte at sizeIdx; throws clXString
    // "clString::operator[](): sizeIdx >= sizeStr" at or past the length.
    char &operator[](uint64_t sizeIdx);

    // The empty text, capacity 8.
    void Clear();
    // Characters: bytes that are not UTF-8 continuation bytes (all bytes for
    // single-byte text).
    uint64_t CharLength() const;
    // A UTF-16 copy of the text, converted anew on every call (malformed UTF-8
    // becomes U+FFFD); valid until the next call or destruction.
    const char16_t *wc_str();
    // UTF-8 text of Latin-1 text; throws clXString
    // "clString::FromLatin1(): MultiByteToWideChar()" for a null text.
    static clString FromLatin1(const char *cpSrc);

    // Comparisons and tests; bytes compare as unsigned values, the Case forms
    // fold the ASCII letters A to Z only. Texts are read up to their NUL, the
    // suffix tests from the stored length.
    // Compare gives -1, 0 or 1; it also orders maps keyed by clString.
    int Compare(const char *cpText) const;
    bool Equals(const clString &Other) const;
    bool Equals(const char *cpText) const;
    bool Differs(const clString &Other) const;
    bool DiffersText(const char *cpText) const;
    bool IsEmpty() const { return sizeStr == 0; }
    // 0 when equal after folding, else the difference of the first differing
    // folded bytes.
    int CaseCompare(const char *cpText) const;
    bool BeginsWith(const char *cpText) const;
    bool CaseBeginsWith(const char *cpText) const;
    bool EndsWith(const char *cpText) const;
    bool CaseEndsWith(const char *cpText) const;
    bool EndsWithChar(char cChar) const;
    bool operator<(const clString &Other) const { return Compare(Other.c_str()) < 0; }

    // Searches: the index of the first or last occurrence, -1 when none (the
    // NUL byte is found at the terminator).
    int32_t Find(char cChar) const;
    int32_t RFind(char cChar) const;
    int32_t FindString(const char *cpText) const;
    // The first occurrence of cpText at or after byte uiStart, null when none
    // or when the string is empty; throws clXString
    // "clString::PosPtr(): uiStart >= sizeStr" ("CasePosPtr" for the folding
    // form) for a start at or past the length.
    const char *PosPtr(const char *cpText, uint32_t uiStart = 0) const;
    const char *CasePosPtr(const char *cpText, uint32_t uiStart = 0) const;

    // The tokenizer runs over a private snapshot of the text taken when a
    // series starts (bFirst, or no series yet): each call stores the next
    // maximal run of bytes outside cpDelimiters in Token (another string) and
    // returns true, or empties Token and returns false when none is left.
    // Throws clXString "clString::Tok(): strdup()" with errno.
    bool Tok(clString &Token, const char *cpDelimiters, bool bFirst);
    clString Tok(const char *cpDelimiters, bool bFirst);
    void TokEnd();
    // All tokens in order; ends a series in progress.
    std::vector<clString> Split(const char *cpDelimiters);
    // The cleaned, non-empty lines of a block of bytes (after a UTF-8 byte
    // order mark). NUL, LF and CR end lines and are overwritten with NUL in
    // the block; the last line may end at the block's end.
    static std::vector<clString> SplitLines(clAlloc &Block);

    // Editing (each makes the buffer private first). The cuts keep the
    // capacity; Delete applies the capacity rule.
    void TruncateAtChar(char cChar);
    void TruncateAtString(const char *cpText);
    // The text from uIdx on, or uCount bytes of it; throw clXString
    // "clString::SubString(): uIdx >= sizeStr" or
    // "clString::SubString(): (uIdx + uCount) > sizeStr".
    clString SubString(uint32_t uIdx) const;
    clString SubString(uint32_t uIdx, uint32_t uCount) const;
    // Removes uCount bytes at uIdx; throws clXString
    // "clString::Delete(): uIdx >= sizeStr" or
    // "clString::Delete(): (uIdx + uCount) > sizeStr".
    void Delete(uint32_t uIdx, uint32_t uCount);
    // Appends one byte; the buffer doubles when the length plus 2 reaches the
    // capacity.
    void AppendChar(char cChar);
    // Lower case in the "C" locale: bytewise tolower for single-byte text,
    // else towlower over the UTF-16 units.
    void ToLower();
    // Trims white space from the start and white space and control bytes from
    // the end.
    void Clean();

    // Numbers in the "C" locale. The setters write "%lld", "%llu" (capacity
    // 32) and "%g" (capacity 64); FloatC and FromFloat write 17 significant
    // digits, which read back to the same double.
    void SetInt64(int64_t lValue);
    void SetUInt64(uint64_t uiValue);
    void SetDouble(double dValue);
    void FloatC(double dValue);
    static clString FromFloat(double dValue);
    // The whole text as an integer with automatic base ("0x" hexadecimal, a
    // leading "0" octal); out-of-range values saturate in 32 bits (ToInt,
    // ToUInt) or 64 bits (ToUInt64), a "-" negates unsigned values modulo
    // the width. Throw clXString "clString::ToInt(): not an integer" (and the
    // like) unless the text is exactly one number.
    int32_t ToInt() const;
    uint32_t ToUInt() const;
    uint64_t ToUInt64() const;
    // The whole text as a double, else a leading number; throws clXString
    // "clString::ToDouble(): not a double" when there is none.
    double ToDouble() const;
    // Decodes hexadecimal text, two digits a byte, either case, into Block
    // (empty text: Block freed); a byte that is not a digit counts as 0.
    // Throws clXString "clString::FromHex(): string has odd length", leaving
    // Block unchanged.
    void FromHex(clAlloc &Block) const;
    // Decodes Base64 text up to the first "=" (padding optional); throws
    // clXString "clString::FromBase64(): invalid input".
    std::vector<unsigned char> FromBase64() const;

    // Private copy of a shared text before editing it.
    void COW();
    // Fresh empty buffer (no storage) in place of a shared one.
    void FOW();
    // Sets the capacity to sizeCapacity (0: 8), keeping the bytes; the caller
    // makes the buffer private and keeps the capacity above the length.
    void SetSizeI(uint64_t sizeCapacity);

    const char *c_str() const { return cpStr != nullptr ? cpStr : ""; }
    uint64_t GetLength() const { return sizeStr; }
    uint64_t GetCapacity() const { return sizeCapacity; }

private:
    struct NoStorage
    {
    };
    // A fresh buffer without storage (capacity 0).
    explicit clString(NoStorage);

    // The capacity rule for a text of sizeLen bytes.
    void Reserve(uint64_t sizeLen);
    void AssignText(const char *cpSrc, uint64_t sizeLen);
    void SetEmpty();
    void ReleaseBuffer();
    void ResyncAfterFailure();
    void EndTokens();

    // What wc_str and Tok keep between calls, made on their first use: a
    // string that needs neither stays small (element trees hold many).
    struct Scratch
    {
        clAllocT<char16_t> WcCopy;
        char *cpTokCopy = nullptr;
        char *cpTokPos = nullptr;
    };
    Scratch &GetScratch();

    Scratch *pScratch = nullptr;
    uint64_t sizeCapacity = 0;
    uint64_t sizeStr = 0;
    int32_t iByteText = 0;
    char *cpStr = nullptr;
    clWeakAlloc *pBuffer = nullptr;
};
