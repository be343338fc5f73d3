// Builders of ID3v2 bytes for the tag tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// A namespace of their own: other suites of this program build bytes too.
namespace id3bytes
{

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> Parts)
{
    Bytes out;
    for (const Bytes &b : Parts)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

inline Bytes Str(const std::string &str)
{
    return Bytes(str.begin(), str.end());
}

inline Bytes SyncSafe(uint32_t v)
{
    return {uint8_t((v >> 21) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t(v & 0x7F)};
}

inline Bytes BigEndian(uint32_t v, int n)
{
    Bytes out;
    for (int i = n - 1; i >= 0; i--)
        out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// A tag header of that major version and flags; the size is the body's.
inline Bytes Tag(uint8_t ucMajor, uint8_t ucFlags, const Bytes &Body)
{
    return Cat({Str("ID3"), {ucMajor, 0, ucFlags}, SyncSafe(uint32_t(Body.size())), Body});
}

// One frame of the major version with that body.
inline Bytes Frame(int iMajor, const std::string &strId, const Bytes &Body)
{
    const uint32_t n = uint32_t(Body.size());
    if (iMajor == 2)
        return Cat({Str(strId), BigEndian(n, 3), Body});
    return Cat({Str(strId), iMajor == 4 ? SyncSafe(n) : BigEndian(n, 4), {0, 0}, Body});
}

}  // namespace id3bytes
