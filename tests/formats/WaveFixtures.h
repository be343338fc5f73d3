// Helpers of the WAVE tests: little- and big-endian chunk bytes, files and
// shell commands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "tests/TestFiles.h"

namespace wavefix
{

using Bytes = std::vector<uint8_t>;

inline Bytes LE(uint64_t v, int n)
{
    Bytes b(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i++)
        b[size_t(i)] = i < 8 ? uint8_t(v >> (8 * i)) : 0;
    return b;
}

inline Bytes BE(uint64_t v, int n)
{
    Bytes b(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i++)
        b[size_t(n - 1 - i)] = i < 8 ? uint8_t(v >> (8 * i)) : 0;
    return b;
}

inline Bytes Cat(std::initializer_list<Bytes> Parts)
{
    Bytes out;
    for (const Bytes &b : Parts)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

inline Bytes Str(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A chunk with its pad byte; uSize overrides the stored size when given.
inline Bytes Chunk(const std::string &strId, const Bytes &Payload, bool bBigEndian = false, int64_t lSize = -1)
{
    const uint64_t uSize = lSize >= 0 ? uint64_t(lSize) : Payload.size();
    Bytes out = Cat({Str(strId), bBigEndian ? BE(uSize, 4) : LE(uSize, 4), Payload});
    if (Payload.size() & 1)
        out.push_back(0);
    return out;
}

// A plain "fmt " payload of 16 bytes.
inline Bytes Fmt(uint16_t usTag, uint16_t usChannels, uint32_t uRate, uint16_t usBits)
{
    const uint32_t uAlign = usChannels * (usBits / 8u);
    return Cat({LE(usTag, 2), LE(usChannels, 2), LE(uRate, 4), LE(uRate * uAlign, 4), LE(uAlign, 2), LE(usBits, 2)});
}

// A RIFF file around the chunks, its size field given or computed.
inline Bytes Riff(const Bytes &Chunks, int64_t lSize = -1, const std::string &strId = "RIFF",
                  const std::string &strType = "WAVE")
{
    return Cat({Str(strId), LE(lSize >= 0 ? uint64_t(lSize) : Chunks.size() + 4, 4), Str(strType), Chunks});
}

inline void WriteFile(const std::string &strPath, const Bytes &Data)
{
    std::ofstream out(strPath, std::ios::binary);
    out.write(reinterpret_cast<const char *>(Data.data()), std::streamsize(Data.size()));
}

inline Bytes ReadFile(const std::string &strPath)
{
    return ReadFileBytes(strPath);
}

// The text of what fn throws, empty when it returns.
inline std::string Failure(const std::function<void()> &fn)
{
    try
    {
        fn();
    }
    catch (const std::exception &e)
    {
        return e.what();
    }
    return "";
}

inline int Shell(const std::string &strCommand)
{
    return std::system((strCommand + " 2>/dev/null").c_str());
}

}  // namespace wavefix
