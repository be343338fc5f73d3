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

    int64_t sizeWcReserve = 0;
    clAllocT<char16_t> WcCopy;
    uint64_t sizeCapacity = 0;
    uint64_t sizeStr = 0;
    int32_t iByteText = 0;
    char *cpStr = nullptr;
    char *cpTokCopy = nullptr;
    char *cpTokPos = nullptr;
    clWeakAlloc *pBuffer = nullptr;
};
