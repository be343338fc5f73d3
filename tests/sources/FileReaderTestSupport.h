// Helpers of the file-reader tests: fixtures made by sox, flac and metaflac,
// reference decodes by the same tools, whole-track reads and log capture.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sources/clAudioTransport.h"
#include "system/clLogFile.h"
#include "tests/formats/LogCapture.h"
#include "tests/formats/MemoryStreamReader.h"
#include "tests/formats/WriterTestSupport.h"
#include "tests/sources/TestTransport.h"

namespace readertest
{

using writertest::ReadBytes;
using writertest::RunTool;

// Runs strCommand and fails the test when it does not succeed.
inline void Tool(const std::string &strCommand)
{
    const writertest::ToolResult Result = RunTool(strCommand);
    ASSERT_EQ(Result.iStatus, 0) << strCommand << "\n" << Result.strOutput;
}

// sox synth types for uChannels channels, a different signal in each.
inline std::string SynthChannels(uint32_t uChannels)
{
    static const char *const kTypes[] = {"whitenoise", "pinknoise", "sine 300", "brownnoise",
                                         "square 500", "sine 700",  "triangle 900", "sawtooth 1100"};
    std::string strTypes;
    for (uint32_t c = 0; c < uChannels; c++)
        strTypes += std::string(" ") + kTypes[c % 8];
    return strTypes;
}

// Little-endian signed 32-bit samples of the file strRaw, shifted right by
// uShift (sox's left-justified 32-bit output down to the valid bits).
inline std::vector<int32_t> RawInts(const std::string &strRaw, uint32_t uShift = 0)
{
    std::vector<int32_t> vecOut = writertest::DecodeLE(ReadBytes(strRaw), 4);
    for (int32_t &iValue : vecOut)
        iValue >>= uShift;
    return vecOut;
}

// Every sample of the current track, read uBlocks blocks at a time. With
// bZeroTail, the short read at the end must have zeroed the rest of its
// buffer.
template <class T>
std::vector<T> ReadAll(clAudioTransport &Reader, uint64_t uBlocks, bool bZeroTail)
{
    const uint64_t uBlockSamples = Reader.GetBlockSize() / sizeof(T);
    std::vector<T> vecAll;
    std::vector<T> vecBuffer(uBlockSamples * uBlocks);
    for (;;)
    {
        std::fill(vecBuffer.begin(), vecBuffer.end(), T(0x5A));
        const uint64_t uGot = Reader.Read(vecBuffer.data(), uBlocks);
        EXPECT_LE(uGot, vecBuffer.size());
        vecAll.insert(vecAll.end(), vecBuffer.begin(), vecBuffer.begin() + std::ptrdiff_t(uGot));
        if (uGot < vecBuffer.size() || uGot == 0)
        {
            if (bZeroTail)
                for (uint64_t i = uGot; i < vecBuffer.size(); i++)
                    if (vecBuffer[i] != T(0))
                    {
                        ADD_FAILURE() << "sample " << i << " of the last read is not zero";
                        break;
                    }
            break;
        }
    }
    return vecAll;
}

// One seek by kind: 't' SeekTo, 'f' SeekForward, 'b' SeekBackward.
inline void SeekBy(clAudioTransport &Reader, char cKind, int32_t iSeconds)
{
    if (cKind == 't')
        Reader.SeekTo(iSeconds);
    else if (cKind == 'f')
        Reader.SeekForward(iSeconds);
    else
        Reader.SeekBackward(iSeconds);
}

using formatlog::LogCapture;

// A memory stream with a content type of the test's choice.
class TypedStream : public MemoryStreamReader
{
public:
    TypedStream(const std::vector<uint8_t> &vecData, const char *cpType) :
        MemoryStreamReader(vecData.data(), vecData.size()), strType(cpType)
    {
    }
    const char *GetContentType() override { return strType.c_str(); }

private:
    std::string strType;
};

}  // namespace readertest
