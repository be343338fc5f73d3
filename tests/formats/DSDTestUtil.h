// Helpers of the DSD container tests: a byte stream over memory, a scratch
// folder, file bytes, numbers in either byte order and test signals.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <algorithm>
#include <string>
#include <vector>

#include "core/clException.h"
#include "formats/clContentDSD.h"
#include "net/stream/clStreamReader.h"
#include "tests/formats/ID3Bytes.h"
#include "tests/formats/MemoryStreamReader.h"
#include "tests/TestFiles.h"

// A namespace of their own: other suites of this program have helpers of
// the same names.
namespace dsdtest
{

using namespace id3bytes;

// A stream over a copy of the bytes with the options of MemoryStreamReader.
inline MemoryStreamReader *Memory(const Bytes &Data, bool bRemote = false, bool bSeekable = true,
                                  bool bKnowsSize = true, uint64_t uChunk = 0)
{
    auto *pStream = new MemoryStreamReader(Data.data(), Data.size(), bRemote);
    pStream->bSeekable = bSeekable;
    pStream->bKnowsSize = bKnowsSize;
    pStream->uChunk = uChunk;
    return pStream;
}

// A fresh folder under /tmp, removed with its files at the end.
class TempDir
{
public:
    TempDir()
    {
        char cpTemplate[] = "/tmp/tvDSDXXXXXX";
        const char *cpDir = mkdtemp(cpTemplate);
        strDir = cpDir ? cpDir : "/tmp";
    }
    ~TempDir() { std::system(("rm -rf '" + strDir + "'").c_str()); }
    std::string Path(const std::string &strName) const { return strDir + "/" + strName; }

    std::string strDir;
};

inline Bytes ReadBytes(const std::string &strPath)
{
    return ReadFileBytes(strPath);
}

inline void WriteBytes(const std::string &strPath, const Bytes &Data)
{
    std::ofstream Out(strPath, std::ios::binary);
    Out.write(reinterpret_cast<const char *>(Data.data()), std::streamsize(Data.size()));
}

inline uint64_t LE(const Bytes &Data, size_t uAt, int iBytes)
{
    uint64_t u = 0;
    for (int i = iBytes - 1; i >= 0; i--)
        u = (u << 8) | Data.at(uAt + size_t(i));
    return u;
}

inline uint64_t BE(const Bytes &Data, size_t uAt, int iBytes)
{
    uint64_t u = 0;
    for (int i = 0; i < iBytes; i++)
        u = (u << 8) | Data.at(uAt + size_t(i));
    return u;
}

inline Bytes LEBytes(uint64_t v, int n)
{
    Bytes out;
    for (int i = 0; i < n; i++)
        out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

inline Bytes BE64(uint64_t v)
{
    Bytes out;
    for (int i = 7; i >= 0; i--)
        out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// Interleaved test bytes that differ per channel and byte time.
inline Bytes Signal(uint64_t uBytes, uint32_t uSeed = 1)
{
    Bytes out(static_cast<size_t>(uBytes));
    uint32_t x = uSeed * 2654435761u + 12345;
    for (auto &b : out)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return out;
}

// Byte b with its bits in reverse order.
inline uint8_t Reversed(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1 << i))
            r |= uint8_t(0x80 >> i);
    return r;
}

// Runs a shell command; true when it exits with 0.
inline bool RunTool(const std::string &strCommand)
{
    return std::system((strCommand + " >/dev/null 2>&1").c_str()) == 0;
}

// A small ID3v2.4 tag with a title.
inline Bytes TitleTag(const char *cpTitle)
{
    clID3tag tag;
    tag.SetTitle(cpTitle);
    tag.Serialize();
    return Bytes(tag.GetBuffer(), tag.GetBuffer() + tag.GetBufferSize());
}

// Everything Read delivers, uBlock bytes at a time, up to the end of the data.
inline Bytes ReadAll(clContentDSD &dsd, uint64_t uBlock)
{
    Bytes out;
    Bytes Block(static_cast<size_t>(uBlock));
    for (;;)
    {
        const uint64_t uGot = dsd.Read(Block.data(), Block.size());
        out.insert(out.end(), Block.begin(), Block.begin() + long(uGot));
        if (uGot < Block.size())
            return out;
    }
}

// The text Open fails with, "" when it opens.
template <class T>
std::string OpenError(const Bytes &File, bool bKnowsSize = true)
{
    T dsd;
    try
    {
        dsd.Open(Memory(File, false, true, bKnowsSize));
    }
    catch (const clXContentDSD &e)
    {
        return e.what();
    }
    return "";
}

// Writes the interleaved bytes as one file of the container T in pieces of
// uPiece bytes (all at once for 0).
template <class T>
void WriteDSD(const std::string &strPath, uint32_t uChannels, const Bytes &Data, const clTrackInfo &Track,
              uint64_t uPiece = 0)
{
    T dsd;
    dsd.Create(strPath.c_str(), 2822400, uChannels, Track);
    if (uPiece == 0)
        uPiece = Data.size() ? Data.size() : 1;
    for (uint64_t u = 0; u < Data.size(); u += uPiece)
    {
        const uint64_t uLen = std::min<uint64_t>(uPiece, Data.size() - u);
        if (dsd.Write(Data.data() + u, uLen) != uLen)
            throw std::runtime_error("WriteDSD: short write");
    }
    dsd.Close();
}

}  // namespace dsdtest
