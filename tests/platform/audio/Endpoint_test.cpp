/*
 * Checks two functions of the endpoint code with fixed tables: which endpoint ids IsSafeEndpointId
 * accepts, and which wave format record MakePCMFormat builds. The tests share no state and open no
 * sound device. The format test checks field values first, then the raw bytes of one record.
 */
#include "platform/audio/Endpoint.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform::audio;

namespace
{

TEST(EndpointId, OnlyPlainNamesAndHardwareAddressesAreSafe)
{
    // The refused ids include near misses of accepted ones: "HW:0" differs from "hw:0" only in
    // case, and "plug:hw:0" only by a prefix.
    const std::pair<const char *, bool> Cases[] = {
        {"default", true},
        {"my_dac", true},
        {"hw:0", true},
        {"hw:0,1", true},
        {"hw:CARD=PCH,DEV=0", true},
        {"plughw:CARD=Dac_2,DEV=1", true},
        {"", false},
        {"hw:", false},
        {"hw:0;touch x", false},
        {"hw:CARD='X'", false},
        {"hw:0 0", false},
        {"plughw:0,0|cat", false},
        {"file:'|touch x',raw", false},
        {"plug:hw:0", false},
        {"dmix:0", false},
        {"HW:0", false},
        {"hw :0", false},
    };
    for (const auto &c : Cases)
        EXPECT_EQ(IsSafeEndpointId(c.first), c.second) << '"' << c.first << '"';
}

TEST(EndpointFormat, PCMRecordMatchesTheExtensibleLayout)
{
    // Block align is channels times container bytes, and the byte rate is that times the sample
    // rate. Valid bits do not enter: 20 valid bits in a 24-bit container, stereo, give 2 * 3 = 6
    // and 6 * 48000 = 288000.
    struct Case
    {
        uint32_t uRate, uContainer, uValid, uChannels;
        // The rows with 3 and 5 channels expect mask 0, so no speaker positions are claimed for
        // them.
        uint32_t uMask, uBlockAlign, uBytesPerSec;
    };
    // Speaker masks: front centre 0x4; front left and right 0x3; plus back
    // left and right 0x33; 5.1 0x3F; 7.1 (with front left and right of centre) 0xFF.
    const Case Cases[] = {
        {44100, 16, 16, 1, 0x4, 2, 88200},      {48000, 24, 20, 2, 0x3, 6, 288000},
        {96000, 32, 24, 3, 0x0, 12, 1152000},   {192000, 32, 32, 4, 0x33, 16, 3072000},
        {44100, 24, 24, 6, 0x3F, 18, 793800},   {1536000, 32, 32, 8, 0xFF, 32, 49152000},
        {8000, 8, 8, 5, 0x0, 5, 40000},
    };
    for (const Case &c : Cases)
    {
        const WaveFormat F = MakePCMFormat(c.uRate, c.uContainer, c.uValid, c.uChannels);
        SCOPED_TRACE(std::to_string(c.uChannels) + " channels " + std::to_string(c.uContainer) + " bits");
        EXPECT_EQ(F.uFormatTag, 0xFFFE);
        EXPECT_EQ(F.uChannels, c.uChannels);
        EXPECT_EQ(F.uSamplesPerSec, c.uRate);
        EXPECT_EQ(F.uAvgBytesPerSec, c.uBytesPerSec);
        EXPECT_EQ(F.uBlockAlign, c.uBlockAlign);
        EXPECT_EQ(F.uBitsPerSample, c.uContainer);
        // The bytes after the size field: 40 in the whole record less the 18 up to and including
        // that field.
        EXPECT_EQ(F.uExtraSize, 22);
        EXPECT_EQ(F.uValidBits, c.uValid);
        EXPECT_EQ(F.uChannelMask, c.uMask);
    }

    // The bytes of the record: the little-endian layout of the platform's
    // structure, sub-format {00000001-0000-0010-8000-00AA00389B71} last.
    const WaveFormat F = MakePCMFormat(44100, 24, 24, 2);
    const unsigned char ucExpected[40] = {0xFE, 0xFF, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x98, 0x09,
                                          0x04, 0x00, 0x06, 0x00, 0x18, 0x00, 0x16, 0x00, 0x18, 0x00,
                                          0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // Comparing raw memory also catches padding or a changed field order, which the checks by name
    // above cannot notice.
    EXPECT_EQ(std::memcmp(&F, ucExpected, sizeof(ucExpected)), 0);
}

}  // namespace
