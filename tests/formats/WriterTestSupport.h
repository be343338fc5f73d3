// Helpers of the writer tests: the reference tools run through the shell,
// files read back, a test signal, and a tiny full file system.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/PrivateTmpfs.h"
#include "tests/system/TempFolder.h"
#include "tests/TestFiles.h"

// A namespace of their own: other suites of this program have helpers of
// the same names.
namespace writertest
{

struct ToolResult
{
    int iStatus = -1;  // the command's exit status, -1 when it did not run
    std::string strOutput;  // standard output and standard error
};

// Runs strCommand through the shell, standard error joined to its output.
inline ToolResult RunTool(const std::string &strCommand)
{
    ToolResult Result;
    FILE *pPipe = popen((strCommand + " 2>&1").c_str(), "r");
    if (pPipe == nullptr)
        return Result;
    char caBuffer[4096];
    size_t sizeRead;
    while ((sizeRead = fread(caBuffer, 1, sizeof caBuffer, pPipe)) > 0)
        Result.strOutput.append(caBuffer, sizeRead);
    int iWait = pclose(pPipe);
    Result.iStatus = WIFEXITED(iWait) ? WEXITSTATUS(iWait) : -1;
    return Result;
}

inline std::vector<uint8_t> ReadBytes(const std::string &strPath)
{
    return ReadFileBytes(strPath);
}

// Interleaved full-scale 32-bit samples: a different sine per channel at
// -6 dB plus a little pseudo-random noise in every bit.
inline std::vector<int32_t> MakeSignal(uint64_t uiFrames, uint32_t uChannels, double dRate)
{
    std::vector<int32_t> vecSamples(uiFrames * uChannels);
    uint32_t uSeed = 12345;
    for (uint64_t i = 0; i < uiFrames; i++)
        for (uint32_t c = 0; c < uChannels; c++)
        {
            uSeed = uSeed * 1664525u + 1013904223u;
            double dSine = 0.5 * std::sin(2.0 * M_PI * (440.0 + 110.0 * c) * double(i) / dRate);
            vecSamples[i * uChannels + c] =
                int32_t(std::lrint(dSine * 2147483647.0)) + (int32_t(uSeed >> 16) - 32768);
        }
    return vecSamples;
}

// Little-endian signed samples of uBytes bytes each, widened to 32 bits.
inline std::vector<int32_t> DecodeLE(const std::vector<uint8_t> &vecBytes, uint32_t uBytes)
{
    std::vector<int32_t> vecOut(vecBytes.size() / uBytes);
    for (size_t i = 0; i < vecOut.size(); i++)
    {
        uint32_t uValue = 0;
        for (uint32_t b = 0; b < uBytes; b++)
            uValue |= uint32_t(vecBytes[i * uBytes + b]) << (8 * b);
        uint32_t uShift = 32 - 8 * uBytes;
        vecOut[i] = int32_t(uValue << uShift) >> uShift;
    }
    return vecOut;
}

// A 64 KiB tmpfs in a mount namespace of the test thread's own while the
// object lives; IsMounted() is false where mounting is not allowed.
class FullTarget
{
public:
    bool IsMounted() const { return Disk.Mounted(); }
    std::string Path(const std::string &strName) const { return Disk.Path(strName); }

private:
    clPrivateTmpfs Disk{64};
};

}  // namespace writertest
