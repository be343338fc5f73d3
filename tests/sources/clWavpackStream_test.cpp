// The WavPack stream adapter: pushed-back bytes come first and move the
// position, seeks drop them, and stream failures become failure answers.
#include <gtest/gtest.h>

#include <memory>

#include "sources/clWavpackStream.h"
#include "tests/formats/MemoryStreamReader.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/sources/ReaderTestSupport.h"

namespace wavpack_stream_test
{

namespace
{

// A stream whose every question fails.
class FailingStream : public MemoryStreamReader
{
public:
    // The base reader gets an empty buffer, and the three overrides throw before that content
    // could matter.
    FailingStream() : MemoryStreamReader("", 0) {}
    uint64_t Read(void *, uint64_t) override { throw clXStreamReader("FailingStream::Read(): broken"); }
    uint64_t GetSize() override { throw clXStreamReader("FailingStream::GetSize(): broken"); }
    uint64_t Tell() override { throw clXStreamReader("FailingStream::Tell(): broken"); }
};

}  // namespace

TEST(clWavpackStream, PushedBackBytesComeFirst)
{
    const uint8_t ucData[] = {10, 11, 12, 13, 14};
    clWavpackStream Stream(std::make_unique<MemoryStreamReader>(ucData, sizeof(ucData)));
    const WavpackStreamReader64 Table = ReadWVStreamCallbacks();
    uint8_t ucOut[8] = {};
    // This read leaves the position at 2, so the two push-backs below have room to step it down to
    // 1 and then to 0.
    ASSERT_EQ(Table.read_bytes(&Stream, ucOut, 2), 2);
    EXPECT_EQ(Table.push_back_byte(&Stream, 1), 0);
    EXPECT_EQ(Table.get_pos(&Stream), 1);
    EXPECT_EQ(Table.push_back_byte(&Stream, 2), 0);
    // The last byte pushed comes out first: 2, then 1. The third byte, 12, comes from the stream
    // at offset 2, where the first read stopped. The position goes from 0 to 3.
    ASSERT_EQ(Table.read_bytes(&Stream, ucOut, 3), 3);
    EXPECT_EQ(ucOut[0], 2);
    EXPECT_EQ(ucOut[1], 1);
    EXPECT_EQ(ucOut[2], 12);
    EXPECT_EQ(Table.get_pos(&Stream), 3);

    // If this 9 survived the seek, the read after it would return 9 instead of the 11 stored at
    // offset 1.
    Table.push_back_byte(&Stream, 9);
    EXPECT_EQ(Table.set_pos_abs(&Stream, 1), 0);
    ASSERT_EQ(Table.read_bytes(&Stream, ucOut, 1), 1);
    EXPECT_EQ(ucOut[0], 11);
    Table.push_back_byte(&Stream, 9);
    EXPECT_EQ(Table.set_pos_rel(&Stream, -2, SEEK_END), 0);
    // Two back from the end of five bytes is offset 3, so a request for eight gets only 13 and 14.
    // A short count is a normal answer at the end, not an error.
    EXPECT_EQ(Table.read_bytes(&Stream, ucOut, 8), 2);
    EXPECT_EQ(ucOut[0], 13);
    EXPECT_EQ(Table.set_pos_rel(&Stream, -1, SEEK_CUR), 0);
    EXPECT_EQ(Table.get_pos(&Stream), 4);
    // A target before the start is refused with -1.
    EXPECT_EQ(Table.set_pos_rel(&Stream, -1, SEEK_SET), -1);
    EXPECT_EQ(Table.get_length(&Stream), 5);
    EXPECT_EQ(Table.can_seek(&Stream), 1);
    EXPECT_EQ(Table.write_bytes, nullptr);
    EXPECT_EQ(Table.truncate_here, nullptr);
    EXPECT_EQ(Table.close, nullptr);
}

TEST(clWavpackStream, FailuresBecomeAnswers)
{
    LogLines Lines;
    clWavpackStream Stream(std::make_unique<FailingStream>());
    const WavpackStreamReader64 Table = ReadWVStreamCallbacks();
    uint8_t ucOut[4];
    // A failed read answers -1, which keeps it apart from the short counts that a read near the
    // end returns.
    EXPECT_EQ(Table.read_bytes(&Stream, ucOut, 4), -1);
    // The logged line puts the adapter method's name in front of the exception's own text, so both
    // layers can be traced.
    EXPECT_TRUE(Lines.Has("#clWavpackStream::ReadStream(): FailingStream::Read(): broken"));
    // A failed length query answers 0, while the other failures here answer -1.
    EXPECT_EQ(Table.get_length(&Stream), 0);
    EXPECT_TRUE(Lines.Has("#clWavpackStream::GetLength(): FailingStream::GetSize(): broken"));
    EXPECT_EQ(Table.get_pos(&Stream), -1);
    EXPECT_EQ(Table.set_pos_rel(&Stream, 0, SEEK_CUR), -1);
}

}  // namespace wavpack_stream_test
