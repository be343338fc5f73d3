/*
 * Converts zero-terminated text by decoding one code point at a time and encoding it into a Sink.
 * The Sink hides whether the call measures or writes, so one loop serves both: a caller can pass a
 * null output to learn the size, then call again with a buffer. The terminator goes through the
 * Sink too, so it is counted and checked against the capacity like other output.
 */
#include "platform/TextCodec.h"

#include <cstdint>

namespace platform
{

namespace
{

constexpr char32_t cReplacement = 0xFFFD;

// Collects output units; counts only when there is no output buffer.
template <class U>
class Sink
{
public:
    Sink(U *upOut, size_t uiSize) : upOut(upOut), uiSize(uiSize) {}

    void Put(U u)
    {
        if (upOut != nullptr)
        {
            // uiCount stops growing once the buffer is full, so later calls fail here as well and
            // Result reports 0. Without a buffer, uiSize is ignored.
            if (uiCount >= uiSize)
            {
                bOverflow = true;
                return;
            }
            upOut[uiCount] = u;
        }
        uiCount++;
    }

    size_t Result() const { return bOverflow ? 0 : uiCount; }

private:
    U *upOut;
    size_t uiSize;
    size_t uiCount = 0;
    bool bOverflow = false;
};

void PutUtf16(Sink<char16_t> &sink, char32_t c)
{
    if (c < 0x10000)
    {
        sink.Put(char16_t(c));
        return;
    }
    // The 20 bits left after the subtraction are split ten and ten: U+1F600 leaves 0xF600, which
    // gives 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    c -= 0x10000;
    sink.Put(char16_t(0xD800 + (c >> 10)));
    sink.Put(char16_t(0xDC00 + (c & 0x3FF)));
}

void PutUtf8(Sink<char> &sink, char32_t c)
{
    if (c < 0x80)
    {
        sink.Put(char(c));
    }
    else if (c < 0x800)
    {
        sink.Put(char(0xC0 | (c >> 6)));
        sink.Put(char(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        // U+20AC, for example, becomes E2 82 AC: the top 4 bits go into the lead byte and 6 bits
        // into each trailing byte.
        sink.Put(char(0xE0 | (c >> 12)));
        sink.Put(char(0x80 | ((c >> 6) & 0x3F)));
        sink.Put(char(0x80 | (c & 0x3F)));
    }
    else
    {
        sink.Put(char(0xF0 | (c >> 18)));
        sink.Put(char(0x80 | ((c >> 12) & 0x3F)));
        sink.Put(char(0x80 | ((c >> 6) & 0x3F)));
        sink.Put(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace

size_t Utf8ToUtf16(const char *cpSrc, char16_t *wcpOut, size_t uiOutSize)
{
    Sink<char16_t> sink(wcpOut, uiOutSize);
    const auto *ucp = reinterpret_cast<const unsigned char *>(cpSrc);
    while (*ucp != 0)
    {
        const unsigned char ucLead = *ucp;
        if (ucLead < 0x80)
        {
            sink.Put(char16_t(ucLead));
            ucp++;
            continue;
        }
        // Trailing byte count and the range of the first trailing byte, which
        // excludes overlong forms, surrogates and values above U+10FFFF.
        int iTrail = 0;
        unsigned char ucLow = 0x80, ucHigh = 0xBF;
        char32_t c = 0;
        if (ucLead >= 0xC2 && ucLead <= 0xDF)
        {
            iTrail = 1;
            c = ucLead & 0x1F;
        }
        else if (ucLead >= 0xE0 && ucLead <= 0xEF)
        {
            iTrail = 2;
            c = ucLead & 0x0F;
            if (ucLead == 0xE0)
                ucLow = 0xA0;
            else if (ucLead == 0xED)
                ucHigh = 0x9F;
        }
        else if (ucLead >= 0xF0 && ucLead <= 0xF4)
        {
            iTrail = 3;
            c = ucLead & 0x07;
            if (ucLead == 0xF0)
                ucLow = 0x90;
            else if (ucLead == 0xF4)
                ucHigh = 0x8F;
        }
        else
        {
            // A stray trailing byte, or one that can start no valid sequence (C0, C1, F5 to FF),
            // is replaced on its own.
            sink.Put(char16_t(cReplacement));
            ucp++;
            continue;
        }
        ucp++;
        bool bComplete = true;
        for (int i = 0; i < iTrail; i++, ucp++)
        {
            // The terminator is outside every range, so this stops at it.
            if (*ucp < ucLow || *ucp > ucHigh)
            {
                // The offending byte is not consumed; the outer loop reads it again as a lead. E2
                // 82 41 thus gives U+FFFD followed by 'A'.
                bComplete = false;
                break;
            }
            c = (c << 6) | (*ucp & 0x3F);
            // Only the first trailing byte has a narrowed range; the rest may be anything from 80
            // to BF.
            ucLow = 0x80;
            ucHigh = 0xBF;
        }
        PutUtf16(sink, bComplete ? c : cReplacement);
    }
    sink.Put(0);
    return sink.Result();
}

size_t Utf16ToUtf8(const char16_t *wcpSrc, char *cpOut, size_t uiOutSize)
{
    Sink<char> sink(cpOut, uiOutSize);
    while (*wcpSrc != 0)
    {
        char32_t c = *wcpSrc++;
        // Looking at the next unit stays within the string, because at worst it is the terminator,
        // which is no low surrogate. The low half is consumed only when the pair is complete, so a
        // lone high surrogate leaves the following unit for the next pass.
        if (c >= 0xD800 && c <= 0xDBFF && *wcpSrc >= 0xDC00 && *wcpSrc <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*wcpSrc++ - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = cReplacement;
        PutUtf8(sink, c);
    }
    sink.Put(0);
    return sink.Result();
}

size_t Latin1ToUtf16(const char *cpSrc, char16_t *wcpOut, size_t uiOutSize)
{
    Sink<char16_t> sink(wcpOut, uiOutSize);
    // Reading the bytes as unsigned keeps 0xE9 at U+00E9; a signed char would be sign-extended to
    // 0xFFE9.
    for (const auto *ucp = reinterpret_cast<const unsigned char *>(cpSrc); *ucp != 0; ucp++)
        sink.Put(char16_t(*ucp));
    sink.Put(0);
    return sink.Result();
}

}  // namespace platform
