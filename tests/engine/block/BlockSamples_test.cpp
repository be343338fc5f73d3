// The sample moves of the block loops at every processor level: each source
// format to doubles (with and without the 20-bit MQA core), one channel out
// of an interleaved block and one into it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/BlockSamples.h"
#include "tests/engine/block/BlockTestSupport.h"

namespace
{
// Little-endian bytes of each value, iBytes of them.
std::vector<uint8_t> Bytes(const std::vector<int64_t> &vecValues, int iBytes)
{
    std::vector<uint8_t> vecBytes;
    // The cast to unsigned makes the shift well defined for negative values and leaves their two's
    // complement bytes: -32768 in 2 bytes gives 00 80, and -1 in 3 bytes gives FF FF FF.
    for (int64_t lValue : vecValues)
        for (int b = 0; b < iBytes; b++)
            vecBytes.push_back(uint8_t(uint64_t(lValue) >> (8 * b)));
    return vecBytes;
}

// 37 copies of the list, so that every level runs its vector body and tail.
template <class T>
std::vector<T> Repeated(const std::vector<T> &vecList)
{
    std::vector<T> vecOut;
    // The odd factor leaves a remainder for the tail: 5 values become 185, which is 23 groups of 8
    // and 1 over.
    for (int i = 0; i < 37; i++)
        vecOut.insert(vecOut.end(), vecList.begin(), vecList.end());
    return vecOut;
}

// One source format with raw values and the doubles they must become. Both lists need the same
// length, because the expected list sets how many samples are read from the packed bytes.
struct FormatCase
{
    const char *cpName;
    // Bytes a sample occupies in the block, which may be more than its valid bits need.
    uint64_t uiSize;
    bool bFloat;
    // Valid bits, right-aligned in the container. They set the scale: 8388607 in 4 bytes with 24
    // bits is 8388607 / 2^23, not / 2^31.
    uint32_t uBits;
    bool bMQA;
    std::vector<int64_t> vecValues;
    std::vector<double> vecExpected;
};
}  // namespace

TEST(BlockSamples, EveryFormatToDoubleAtEveryLevel)
{
    // Negative powers of two, so the products below are exact in a double and can be compared
    // without a tolerance.
    const double d15 = 1.0 / 32768.0, d23 = 1.0 / 8388608.0, d19 = 1.0 / 524288.0, d31 = 1.0 / 2147483648.0;
    // With MQA a 32-bit sample loses its low 12 bits and a 24-bit one its low 4, leaving 20 either
    // way: 0x00000FFF becomes 0 and 0x00001000 becomes one step of d19.
    const FormatCase Cases[] = {
        {"16-bit", 2, false, 16, false, {32767, -32768, 1, -1, 0}, {32767 * d15, -1.0, d15, -d15, 0.0}},
        {"16-bit MQA untouched", 2, false, 16, true, {32767, -32768, 1}, {32767 * d15, -1.0, d15}},
        {"24-bit", 3, false, 24, false, {8388607, -8388608, 1, -1, 0x00000F}, {8388607 * d23, -1.0, d23, -d23, 15 * d23}},
        // The low 4 bits go, rounding towards minus infinity; full scale stays.
        {"24-bit MQA", 3, false, 24, true, {8388607, -8388608, 0x00000F, -1, 0x000010},
         {524287 * d19, -1.0, 0.0, -d19, d19}},
        {"32-bit of 24 bits", 4, false, 24, false, {8388607, -8388608, 1}, {8388607 * d23, -1.0, d23}},
        {"32-bit of 24 bits MQA", 4, false, 24, true, {8388607, -8388608, 0x00000F, 0x000010},
         {524287 * d19, -1.0, 0.0, d19}},
        {"32-bit of 32 bits", 4, false, 32, false, {2147483647, -2147483648LL, 1}, {2147483647 * d31, -1.0, d31}},
        {"32-bit of 32 bits MQA", 4, false, 32, true, {2147483647, -2147483648LL, 0x00000FFF, 0x00001000},
         {524287 * d19, -1.0, 0.0, d19}},
        // Any other depth keeps all its bits with or without MQA.
        {"32-bit of 20 bits", 4, false, 20, false, {524287, -524288, 1}, {524287 * d19, -1.0, d19}},
        {"32-bit of 20 bits MQA", 4, false, 20, true, {524287, -524288, 1}, {524287 * d19, -1.0, d19}},
    };
    for (const FormatCase &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        // Whole samples are packed before repeating, so the bytes stay in step with the repeated
        // expected values.
        const std::vector<uint8_t> vecIn = Repeated(Bytes(C.vecValues, int(C.uiSize)));
        const std::vector<double> vecWant = Repeated(C.vecExpected);
        ForEachLevel([&] {
            // 99.0 is no expected value, so an element left unwritten fails the comparison.
            std::vector<double> vecOut(vecWant.size(), 99.0);
            EXPECT_TRUE(
                SamplesToDouble(vecOut.data(), vecIn.data(), vecOut.size(), C.uiSize, C.bFloat, C.uBits, C.bMQA));
            EXPECT_EQ(vecOut, vecWant);
        });
    }
}

TEST(BlockSamples, FloatAndDoubleAsTheyAreAndUnknownSizesSilent)
{
    // 1.5, 3.0 and -7.0 exceed full scale and would reveal clipping, while 1e-30 and -1e-300 would
    // reveal a detour through integers.
    const std::vector<float> vecFloats = Repeated(std::vector<float>{1.5f, -0.25f, 1e-30f, 3.0f});
    const std::vector<double> vecDoubles = Repeated(std::vector<double>{2.5, -1e-300, 0.1, -7.0});
    ForEachLevel([&] {
        for (bool bMQA : {false, true})
        {
            std::vector<double> vecOut(vecFloats.size());
            SamplesToDouble(vecOut.data(), reinterpret_cast<const uint8_t *>(vecFloats.data()), vecOut.size(), 4,
                            true, 32, bMQA);
            EXPECT_EQ(vecOut, std::vector<double>(vecFloats.begin(), vecFloats.end()));
            // Eight bytes mean double even though bFloat is false here. Both lists repeat to 148
            // values, so vecOut fits again.
            SamplesToDouble(vecOut.data(), reinterpret_cast<const uint8_t *>(vecDoubles.data()), vecOut.size(), 8,
                            false, 64, bMQA);
            EXPECT_EQ(vecOut, vecDoubles);
        }
        for (uint64_t uiSize : {0u, 5u, 6u, 16u})
        {
            // Sized for the largest case, 37 samples of 16 bytes. The nonzero fill shows that the
            // zeros come from the refusal and not from the input.
            std::vector<uint8_t> vecIn(16 * 37, 0x55);
            std::vector<double> vecOut(37, 99.0);
            EXPECT_FALSE(SamplesToDouble(vecOut.data(), vecIn.data(), vecOut.size(), uiSize, false, 24, false));
            EXPECT_EQ(vecOut, std::vector<double>(37, 0.0));
        }
    });
}

TEST(BlockSamples, ChannelsOutOfAndIntoInterleavedBlocks)
{
    ForEachLevel([&] {
        for (uint64_t uiChannels : {1u, 2u, 3u, 6u, 8u})
        {
            SCOPED_TRACE(uiChannels);
            // 101 is odd, so vector loops over pairs, fours or eights leave a tail.
            const uint64_t uiFrames = 101;
            std::vector<double> vecBlock(uiFrames * uiChannels);
            // Each element holds its own index, so frame i of channel c must read c + uiChannels *
            // i.
            for (size_t i = 0; i < vecBlock.size(); i++)
                vecBlock[i] = double(i);
            std::vector<int32_t> vecOutput(uiFrames * uiChannels, -1);
            for (uint64_t c = 0; c < uiChannels; c++)
            {
                std::vector<double> vecChannel(uiFrames + 1, -5.0);
                DeinterleaveChannel(vecChannel.data(), vecBlock.data(), uiFrames, c, uiChannels);
                for (uint64_t i = 0; i < uiFrames; i++)
                    ASSERT_EQ(vecChannel[i], double(c + uiChannels * i));
                EXPECT_EQ(vecChannel[uiFrames], -5.0);  // nothing beyond the frames

                std::vector<int32_t> vecInts(uiFrames);
                // Frames stay below 1000, so no two channels share a value: channel 2, frame 5 is
                // 2005 and belongs at index 17 of a 3-channel block.
                for (uint64_t i = 0; i < uiFrames; i++)
                    vecInts[i] = int32_t(1000 * c + i);
                InterleaveChannel(vecOutput.data(), vecInts.data(), uiFrames, c, uiChannels);
            }
            // Checked only after the last channel is in, so a pass that overwrote its neighbours'
            // slots shows up here.
            for (uint64_t i = 0; i < uiFrames; i++)
                for (uint64_t c = 0; c < uiChannels; c++)
                    ASSERT_EQ(vecOutput[c + uiChannels * i], int32_t(1000 * c + i));
        }
    });
}
