/*
 * Stores text in reference-counted buffers and separates them before a write. Replacing the text
 * goes through FOW, which drops a shared buffer unread, and then Reserve; editing goes through
 * COW, which copies it first. Both lead to SetSizeI, which may move the block and therefore resets
 * cpStr, so a pointer into the text must be recomputed afterwards. cpStr, sizeCapacity and sizeStr
 * are each string's own view of the shared block and have to change together with pBuffer. UTF-16
 * and Latin-1 input is converted to UTF-8 and then takes the plain assignment path.
 */
#include "core/clString.h"

#include "core/clException.h"
#include "platform/TextCodec.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace
{

// The smallest power of two above n.
uint64_t PowerAbove(uint64_t n)
{
    uint64_t p = 1;
    // Shifting out of the top bit gives 0, which ends the loop and tells the caller that no such
    // power exists. For n = 7 the result is 8, for n = 8 it is 16, so a terminator always fits
    // behind n bytes.
    while (p <= n && p != 0)
        p <<= 1;
    return p;
}

uint64_t CapacityFor(uint64_t sizeLen)
{
    const uint64_t p = PowerAbove(sizeLen);
    // Beyond 2^63 there is no power of two; the buffer refuses the size.
    return p == 0 ? UINT64_MAX : (p < 8 ? 8 : p);
}

// Whether cp points into the sizeLen bytes at cpBase.
bool Inside(const char *cp, const char *cpBase, uint64_t sizeLen)
{
    // Compared as integers, because ordering pointers into unrelated blocks is not defined.
    const auto uiP = reinterpret_cast<uintptr_t>(cp), uiBase = reinterpret_cast<uintptr_t>(cpBase);
    return cpBase != nullptr && uiP >= uiBase && uiP - uiBase < sizeLen;
}

}  // namespace

clString::clString(NoStorage)
{
    try
    {
        pBuffer = new clWeakAlloc;
    }
    catch (const std::exception &e)
    {
        clRethrow<clXString>("clString::clString(): ", e);
    }
}

// Delegating first makes the object count as constructed, so a throw from this body still runs the
// destructor and releases the buffer.
clString::clString() : clString(NoStorage())
{
    try
    {
        cpStr = static_cast<char *>(pBuffer->SetSize(int64_t(8)));
    }
    catch (const std::exception &e)
    {
        clRethrow<clXString>("clString::clString(): ", e);
    }
    sizeCapacity = 8;
    cpStr[0] = 0;
}

clString::clString(const clString &Src)
{
    *this = Src;
}

clString::clString(const char *cpSrc, int32_t iByteText) : clString(NoStorage())
{
    *this = cpSrc;
    this->iByteText = iByteText;
}

clString::clString(const char *cpBuf, uint64_t sizeCount, int32_t iByteText) : clString(NoStorage())
{
    // The largest count is passed on as it is, since adding 1 would wrap to 0 and ask for a tiny
    // buffer. A count of 7 reserves CapacityFor(8) = 16 bytes.
    SetSizeI(sizeCount == UINT64_MAX ? UINT64_MAX : CapacityFor(sizeCount + 1));
    if (cpBuf != nullptr)
    {
        const size_t sizeCopy = strnlen(cpBuf, sizeCount);
        memcpy(cpStr, cpBuf, sizeCopy);
        memset(cpStr + sizeCopy, 0, sizeCount + 1 - sizeCopy);
        sizeStr = sizeCopy;
    }
    else
    {
        // The room is reserved but the length stays 0; operator+ relies on this and fills in the
        // bytes and the length itself.
        cpStr[0] = 0;
    }
    this->iByteText = iByteText;
}

clString::clString(const char16_t *wcpSrc) : clString(NoStorage())
{
    *this = wcpSrc;
}

clString::~clString()
{
    // Must precede the delete: Scratch holds the token copy as a raw pointer and does not free it.
    EndTokens();
    delete pScratch;
    ReleaseBuffer();
}

void clString::ReleaseBuffer()
{
    if (pBuffer != nullptr)
        pBuffer->Release();
    pBuffer = nullptr;
}

void clString::EndTokens()
{
    if (pScratch == nullptr)
        return;
    free(pScratch->cpTokCopy);
    pScratch->cpTokCopy = nullptr;
    pScratch->cpTokPos = nullptr;
}

clString::Scratch &clString::GetScratch()
{
    if (pScratch == nullptr)
        pScratch = new Scratch;
    return *pScratch;
}

// The new buffer is made before the old one is let go, so a failed allocation leaves the text
// intact. A null cpStr and capacity 0 then make the next Reserve allocate instead of resize.
void clString::FOW()
{
    if (pBuffer->GetRefCount() == 1)
        return;
    clWeakAlloc *pFresh = nullptr;
    try
    {
        pFresh = new clWeakAlloc;
    }
    catch (const std::exception &e)
    {
        clRethrow<clXString>("clString::FOW(): ", e);
    }
    ReleaseBuffer();
    EndTokens();
    cpStr = nullptr;
    sizeCapacity = 0;
    sizeStr = 0;
    iByteText = 0;
    pBuffer = pFresh;
}

void clString::COW()
{
    if (pBuffer->GetRefCount() == 1)
        return;
    clWeakAlloc *pCopy = nullptr;
    try
    {
        pCopy = new clWeakAlloc;
        pCopy->Assign(*pBuffer);
    }
    catch (const std::exception &e)
    {
        if (pCopy != nullptr)
            pCopy->Release();
        clRethrow<clXString>("clString::COW(): ", e);
    }
    ReleaseBuffer();
    pBuffer = pCopy;
    // Length and capacity still apply to the copy; only the address differs.
    cpStr = static_cast<char *>(pBuffer->GetPtr());
}

void clString::SetSizeI(uint64_t sizeNew)
{
    const uint64_t sizeCap = sizeNew != 0 ? sizeNew : 8;
    // Sizes beyond the signed 64-bit range are refused by the buffer.
    const int64_t lCap = sizeCap > uint64_t(INT64_MAX) ? int64_t(-1) : int64_t(sizeCap);
    try
    {
        if (lCap > INT32_MAX)
        {
            // Beyond what a block holds: a scratch block gives the buffer's
            // own refusal, and this text stays as it is.
            clAlloc Scratch;
            cpStr != nullptr ? Scratch.Resize(lCap) : Scratch.SetSize(lCap);
        }
        if (cpStr != nullptr)
            cpStr = static_cast<char *>(pBuffer->Resize(lCap));
        else
            cpStr = static_cast<char *>(pBuffer->SetSize(lCap));
    }
    catch (const std::exception &e)
    {
        // The fields must match the buffer again before the exception leaves, as the caller may go
        // on using the string.
        ResyncAfterFailure();
        clRethrow<clXString>("clString::SetSizeI(): ", e);
    }
    sizeCapacity = sizeCap;
}

// After a failed capacity step: a refused reallocation keeps the old block;
// a failed first allocation leaves none, and the string falls back to the
// empty text.
void clString::ResyncAfterFailure()
{
    cpStr = static_cast<char *>(pBuffer->GetPtr());
    sizeCapacity = uint64_t(pBuffer->GetSize());
    if (cpStr != nullptr)
        return;
    sizeStr = 0;
    try
    {
        cpStr = static_cast<char *>(pBuffer->SetSize(int64_t(8)));
        sizeCapacity = 8;
        cpStr[0] = 0;
    }
    catch (const std::exception &)
    {
        // Out of memory even for the empty text: c_str() still gives "".
        sizeCapacity = 0;
    }
}

void clString::Reserve(uint64_t sizeLen)
{
    // The gap between the two limits avoids reallocating on small changes. With capacity 64,
    // lengths 32 to 63 keep the block, 64 moves to 128 and 31 shrinks to 32.
    if (sizeLen >= sizeCapacity || sizeLen < sizeCapacity / 2)
        SetSizeI(CapacityFor(sizeLen));
}

// Writes to the buffer directly, so the caller must have made it private.
void clString::SetEmpty()
{
    SetSizeI(8);
    sizeStr = 0;
    cpStr[0] = 0;
}

void clString::AssignText(const char *cpSrc, uint64_t sizeLen)
{
    if (Inside(cpSrc, cpStr, sizeCapacity))
    {
        // A part of this very text: move it to the front before the buffer
        // may move.
        memmove(cpStr, cpSrc, sizeLen + 1);
        sizeStr = sizeLen;
        Reserve(sizeLen);
        return;
    }
    Reserve(sizeLen);
    memcpy(cpStr, cpSrc, sizeLen + 1);
    sizeStr = sizeLen;
}

// Takes over the buffer and the fields describing it, but not pScratch, which stays with each
// string. ReleaseBuffer accepts the null buffer that the copy constructor starts with.
clString &clString::operator=(const clString &Src)
{
    if (&Src == this)
        return *this;
    Src.pBuffer->AddRef();
    ReleaseBuffer();
    pBuffer = Src.pBuffer;
    sizeCapacity = Src.sizeCapacity;
    sizeStr = Src.sizeStr;
    iByteText = Src.iByteText;
    cpStr = Src.cpStr;
    return *this;
}

clString &clString::operator=(const char *cpSrc)
{
    FOW();
    if (cpSrc == nullptr)
        SetEmpty();
    else
        AssignText(cpSrc, strlen(cpSrc));
    return *this;
}

clString &clString::operator=(const char16_t *wcpSrc)
{
    iByteText = 0;
    if (wcpSrc == nullptr)
        return *this = static_cast<const char *>(nullptr);
    // The call without a target returns the length that sizes the string; the second call fills
    // it.
    std::string strUtf8(platform::Utf16ToUtf8(wcpSrc, nullptr, 0), '\0');
    platform::Utf16ToUtf8(wcpSrc, strUtf8.data(), strUtf8.size());
    return *this = strUtf8.c_str();
}

clString &clString::SetUTF16(const void *vpSrc)
{
    iByteText = 0;
    const auto *ucp = static_cast<const unsigned char *>(vpSrc);
    std::u16string strUnits;
    if (ucp != nullptr)
    {
        // Joining single bytes, low byte first, works at odd addresses and on any byte order: AC
        // 20 becomes 0x20AC. The source must end with a zero unit.
        for (char16_t u; (u = char16_t(ucp[0] | (ucp[1] << 8))) != 0; ucp += 2)
            strUnits.push_back(u);
    }
    if (strUnits.empty())
        return *this = static_cast<const char *>(nullptr);
    return *this = strUnits.c_str();
}

clString &clString::operator+=(const char *cpSrc)
{
    if (cpSrc == nullptr)
        return *this;
    COW();
    const uint64_t sizeAdd = strlen(cpSrc);
    // The appended text may lie in this buffer, which may move.
    const bool bOwnBytes = Inside(cpSrc, cpStr, sizeCapacity);
    const uint64_t sizeOffset = bOwnBytes ? uint64_t(cpSrc - cpStr) : 0;
    // Length 6 plus 2 bytes reaches capacity 8, so the block grows to 16 and may move.
    Reserve(sizeStr + sizeAdd);
    if (bOwnBytes)
        cpSrc = cpStr + sizeOffset;
    // Appending a string to itself overlaps by one byte: for "ab" the source covers bytes 0 to 2
    // and the target 2 to 4. memcpy would not be allowed here.
    memmove(cpStr + sizeStr, cpSrc, sizeAdd + 1);
    sizeStr += sizeAdd;
    return *this;
}

clString &clString::operator+=(const clString &Src)
{
    COW();
    const uint64_t sizeAdd = Src.sizeStr;
    Reserve(sizeStr + sizeAdd);
    // Src may be this string, whose buffer may just have moved.
    memmove(cpStr + sizeStr, Src.c_str(), sizeAdd + 1);
    sizeStr += sizeAdd;
    return *this;
}

clString clString::operator+(const char *cpSrc) const
{
    if (cpSrc == nullptr)
        return *this;
    const uint64_t sizeAdd = strlen(cpSrc);
    // Reserves the joined length up front, so the copies below need no further resizing; the
    // second one brings the terminator along.
    clString Result(nullptr, sizeStr + sizeAdd, 0);
    memcpy(Result.cpStr, c_str(), sizeStr);
    memcpy(Result.cpStr + sizeStr, cpSrc, sizeAdd + 1);
    Result.sizeStr = sizeStr + sizeAdd;
    return Result;
}

clString clString::operator+(const clString &Src) const
{
    clString Result(nullptr, sizeStr + Src.sizeStr, 0);
    memcpy(Result.cpStr, c_str(), sizeStr);
    memcpy(Result.cpStr + sizeStr, Src.c_str(), Src.sizeStr + 1);
    Result.sizeStr = sizeStr + Src.sizeStr;
    return Result;
}

char &clString::operator[](uint64_t sizeIdx)
{
    // Unsharing comes before the range check, so even a refused index leaves the buffer private.
    // Do not keep the reference across a copy of the string: both would then share the byte it
    // writes to.
    COW();
    if (sizeIdx >= sizeStr)
        throw clXString("clString::operator[](): sizeIdx >= sizeStr");
    return cpStr[sizeIdx];
}

void clString::Clear()
{
    FOW();
    SetEmpty();
}

uint64_t clString::CharLength() const
{
    if (iByteText == 1)
        return sizeStr;
    uint64_t sizeChars = 0;
    // Counts lead bytes only: in C3 A9, C3 masks to C0 and counts, A9 masks to 80 and does not,
    // giving one character.
    for (const char *cp = c_str(); *cp != 0; cp++)
        if ((static_cast<unsigned char>(*cp) & 0xC0) != 0x80)
            sizeChars++;
    return sizeChars;
}

const char16_t *clString::wc_str()
{
    const size_t sizeUnits = platform::Utf8ToUtf16(c_str(), nullptr, 0);
    // One unit more than the measured length leaves room for the terminator.
    char16_t *wcp = GetScratch().WcCopy.SetSize(uint64_t(sizeUnits + 1));
    platform::Utf8ToUtf16(c_str(), wcp, sizeUnits + 1);
    return wcp;
}

clString clString::FromLatin1(const char *cpSrc)
{
    if (cpSrc == nullptr)
        throw clXString("clString::FromLatin1(): MultiByteToWideChar()");
    // Goes through UTF-16 so that the UTF-16 constructor can produce the UTF-8 form.
    std::u16string strUnits(platform::Latin1ToUtf16(cpSrc, nullptr, 0), u'\0');
    platform::Latin1ToUtf16(cpSrc, strUnits.data(), strUnits.size());
    return clString(strUnits.c_str());
}
