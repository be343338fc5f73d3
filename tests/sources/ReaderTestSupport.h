// Helpers of the file reader tests: the reference tools run through the
// shell, the sample data of the WAV files they write, and everything a
// transport delivers.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <mutex>

#include "sources/clAudioTransport.h"
#include "system/clLogFile.h"

// A namespace of their own: other suites of this program have helpers of
// the same names.
namespace readertest
{

using Bytes = std::vector<uint8_t>;

// Runs strCommand through the shell; true on exit status 0. The output goes
// to the test's log when the command fails.
inline bool Run(const std::string &strCommand)
{
    std::string strOutput;
    FILE *pPipe = popen((strCommand + " 2>&1").c_str(), "r");
    if (pPipe == nullptr)
        return false;
    char caBuffer[4096];
    size_t sizeRead;
    while ((sizeRead = fread(caBuffer, 1, sizeof caBuffer, pPipe)) > 0)
        strOutput.append(caBuffer, sizeRead);
    const int iWait = pclose(pPipe);
    const bool bOK = WIFEXITED(iWait) && WEXITSTATUS(iWait) == 0;
    if (!bOK)
        ADD_FAILURE() << strCommand << "\n" << strOutput;
    return bOK;
}

inline Bytes ReadFile(const std::string &strPath)
{
    std::ifstream File(strPath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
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

// The log lines written while it lives, each as its level and text.
class LogLines
{
public:
    LogLines()
    {
        Log.pHookContext.store(this);
        clLogFile::pHookFunc.store(&LogLines::Hook);
    }
    ~LogLines()
    {
        clLogFile::pHookFunc.store(nullptr);
        Log.pHookContext.store(nullptr);
    }
    bool Has(const std::string &strLine) { return Find(strLine, false); }
    bool HasPrefix(const std::string &strStart) { return Find(strStart, true); }

private:
    bool Find(const std::string &strText, bool bPrefix)
    {
        std::lock_guard<std::mutex> Guard(Mutex);
        for (const std::string &strLine : vecLines)
            if (bPrefix ? strLine.compare(0, strText.size(), strText) == 0 : strLine == strText)
                return true;
        return false;
    }
    static void Hook(void *pContext, char cLevel, const char *cpText, const char *)
    {
        auto *pThis = static_cast<LogLines *>(pContext);
        std::lock_guard<std::mutex> Guard(pThis->Mutex);
        pThis->vecLines.push_back(std::string(1, cLevel) + cpText);
    }
    std::mutex Mutex;
    std::vector<std::string> vecLines;
};

}  // namespace readertest
