// Conversions between UTF-8, UTF-16 and Latin-1 text, as the system's
// converter does without error flags: malformed input is never refused, each
// maximal ill-formed subsequence becomes one replacement character U+FFFD.
//
// Every function reads its input up to the terminating zero and writes the
// output with its terminator. With a null output it only counts; otherwise it
// writes at most uiOutSize units (or bytes). It returns the count including
// the terminator, or 0 when the output is too small (then nothing is
// guaranteed about the output).
#pragma once

#include <cstddef>

namespace platform
{

size_t Utf8ToUtf16(const char *cpSrc, char16_t *wcpOut, size_t uiOutSize);

size_t Utf16ToUtf8(const char16_t *wcpSrc, char *cpOut, size_t uiOutSize);

// ISO 8859-1: every byte is the code point of the same value.
size_t Latin1ToUtf16(const char *cpSrc, char16_t *wcpOut, size_t uiOutSize);

}  // namespace platform
