// Helpers of the file reader tests: the reference tools run through the
// shell, the sample data of the WAV files they write, and everything a
// transport delivers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sources/clAudioTransport.h"
#include "tests/formats/WriterTestSupport.h"

// A namespace of their own: other suites of this program have helpers of
// the same names.
namespace readertest
{

using Bytes = std::vector<uint8_t>;

// Runs strCommand through the shell; true on exit status 0. The output goes
// to the test's log when the command fails.
inline bool Run(const std::string &strCommand)
{
    const writertest::ToolResult Result = writertest::RunTool(strCommand);
    if (Result.iStatus != 0)
        ADD_FAILURE() << strCommand << "\n" << Result.strOutput;
    return Result.iStatus == 0;
}

inline Bytes ReadFile(const std::string &strPath)
{
    return writertest::ReadBytes(strPath);
}

// A record's text, "" for none.
inline std::string Text(const char *cpText)
{
    return cpText != nullptr ? cpText : "";
}

inline void WriteFile(const std::string &strPath, const Bytes &Data)
{
    std::ofstream(strPath, std::ios::binary).write(reinterpret_cast<const char *>(Data.data()), std::streamsize(Data.size()));
}

// The sound of a RIFF WAVE file: format fields and the data chunk's bytes.
struct WavSound
{
    uint16_t uFormat = 0;  // 1 integer, 3 float (the extensible form's subformat)
    uint16_t uChannels = 0;
    uint32_t uRate = 0;
    uint16_t uContainerBits = 0;
    Bytes Data;

    uint64_t Frames() const { return uChannels ? Data.size() / (uContainerBits / 8) / uChannels : 0; }
    // Sample i as a signed integer (integer formats) or its float bits.
    int32_t Sample(uint64_t i) const
    {
        const uint32_t uBytes = uContainerBits / 8;
        uint32_t uValue = 0;
        for (uint32_t b = 0; b < uBytes; b++)
            uValue |= uint32_t(Data[i * uBytes + b]) << (8 * b);
        if (uFormat == 3)
            return int32_t(uValue);
        const uint32_t uShift = 32 - 8 * uBytes;
        return int32_t(uValue << uShift) >> uShift;
    }
};

inline WavSound ReadWav(const std::string &strPath)
{
    const Bytes File = ReadFile(strPath);
    WavSound Sound;
    auto LE = [&](size_t sizeAt, int iBytes) {
        uint32_t u = 0;
        for (int i = 0; i < iBytes; i++)
            u |= uint32_t(File[sizeAt + i]) << (8 * i);
        return u;
    };
    if (File.size() < 12 || std::memcmp(File.data(), "RIFF", 4) != 0)
        return Sound;
    for (size_t sizeAt = 12; sizeAt + 8 <= File.size();)
    {
        const uint32_t uSize = LE(sizeAt + 4, 4);
        const size_t sizeBody = sizeAt + 8;
        if (std::memcmp(&File[sizeAt], "fmt ", 4) == 0)
        {
            Sound.uFormat = uint16_t(LE(sizeBody, 2));
            Sound.uChannels = uint16_t(LE(sizeBody + 2, 2));
            Sound.uRate = LE(sizeBody + 4, 4);
            Sound.uContainerBits = uint16_t(LE(sizeBody + 14, 2));
            if (Sound.uFormat == 0xFFFE)
                Sound.uFormat = uint16_t(LE(sizeBody + 24, 2));
        }
        else if (std::memcmp(&File[sizeAt], "data", 4) == 0)
        {
            const size_t sizeData = std::min<size_t>(uSize, File.size() - sizeBody);
            Sound.Data.assign(File.begin() + long(sizeBody), File.begin() + long(sizeBody + sizeData));
        }
        sizeAt = sizeBody + uSize + (uSize & 1);
    }
    return Sound;
}

// Everything Read delivers from the current position, uBlocks blocks at a
// time, as samples of T.
template <class T>
std::vector<T> ReadAll(clAudioTransport &Reader, uint64_t uBlocks = 3)
{
    std::vector<T> vecOut;
    for (;;)
    {
        const uint64_t uSamples = Reader.GetBlockSize() * uBlocks / sizeof(T);
        const size_t sizeAt = vecOut.size();
        vecOut.resize(sizeAt + uSamples);
        const uint64_t uGot = Reader.Read(vecOut.data() + sizeAt, uBlocks);
        vecOut.resize(sizeAt + uGot);
        if (uGot == 0)
            return vecOut;
    }
}

}  // namespace readertest
