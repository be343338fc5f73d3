/*
 * Tests what clContentDSD gives to its containers: the bit reversal, the spreading and gathering
 * of channels, the default bodies and the copying of a tag. The first three need no file format,
 * so they use a minimal subclass or the static functions directly. The tag copy goes through
 * clDSF, a real container.
 */
#include "formats/clContentDSD.h"

#include <gtest/gtest.h>

#include "formats/clDSF.h"
#include "tests/formats/DSDTestUtil.h"

namespace content_dsd_test
{

using namespace dsdtest;

namespace
{

// A container that keeps every body of the base.
class clBareDSD : public clContentDSD
{
public:
    // Open() stores the reader and parses nothing, and Close() leaves it to the base's
    // DropStream(). The other overrides return 0 or do nothing.
    void Open(clStreamReader *pStream) override { Stream = pStream; }
    void Close() override { DropStream(); }
    uint64_t Read(void *, uint64_t) override { return 0; }
    uint64_t Read_5_1(void *, uint64_t) override { return 0; }
    uint32_t GetBlockSize() override { return 0; }
    uint32_t GetSampleRate() override { return 0; }
    uint32_t GetChannels() override { return 0; }
    uint64_t GetSampleCount() override { return 0; }
    uint64_t GetFrameCount() override { return 0; }
    void SeekSample(uint64_t) override {}
    void SeekFrame(uint64_t) override {}
    uint64_t GetPosition() override { return 0; }
    uint64_t GetDataSize() override { return 0; }
};

}  // namespace

TEST(clContentDSD, BitReverseTable)
{
    clBareDSD dsd;
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(dsd.BitReverse[i], Reversed(uint8_t(i))) << i;
    EXPECT_EQ(dsd.BitReverse[0x01], 0x80);
    EXPECT_EQ(dsd.BitReverse[0x0F], 0xF0);
    EXPECT_EQ(dsd.BitReverse[0x69], 0x96);
    EXPECT_EQ(dsd.BitReverse[0xAA], 0x55);
    EXPECT_EQ(dsd.BitReverse[0xFF], 0xFF);
    const Bytes Data = Signal(1000);
    Bytes Work = Data;
    dsd.ReverseBits(Work.data(), Work.size());
    // One byte is checked between the two calls because a ReverseBits() that did nothing would
    // also pass the round trip below.
    EXPECT_EQ(Work[7], Reversed(Data[7]));
    dsd.ReverseBits(Work.data(), Work.size());
    EXPECT_EQ(Work, Data);
}

TEST(clContentDSD, SpreadAndGatherChannels)
{
    const Bytes Src = Signal(4 * 3);
    Bytes Dst(6 * 3, 0x11);
    // Source channel i goes to slot Map4[i] of a six-byte frame, so channel 2 lands in slot 4 and
    // channel 3 in slot 5. Slots 2 and 3 appear in no entry and must keep their 0x11.
    const uint32_t Map4[] = {0, 1, 4, 5};
    clContentDSD::SpreadChannels(Dst.data(), Src.data(), 3, Map4, 6, 4);
    for (int j = 0; j < 3; j++)
    {
        EXPECT_EQ(Dst[j * 6 + 0], Src[j * 4 + 0]);
        EXPECT_EQ(Dst[j * 6 + 1], Src[j * 4 + 1]);
        EXPECT_EQ(Dst[j * 6 + 2], 0x11);
        EXPECT_EQ(Dst[j * 6 + 3], 0x11);
        EXPECT_EQ(Dst[j * 6 + 4], Src[j * 4 + 2]);
        EXPECT_EQ(Dst[j * 6 + 5], Src[j * 4 + 3]);
    }
    const Bytes Six = Signal(6 * 4, 2);
    Bytes Three(3 * 4, 0);
    // Gathering works the other way: output channel i comes from slot Map3[i], so slots 3 to 5 of
    // each six-byte frame are dropped.
    const uint32_t Map3[] = {0, 1, 2};
    clContentDSD::GatherChannels(Three.data(), Six.data(), 4, Map3, 3, 6);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(Three[j * 3 + i], Six[j * 6 + i]);
    // No frames: nothing is touched.
    Bytes Keep(6, 0x22);
    clContentDSD::SpreadChannels(Keep.data(), Src.data(), 0, Map4, 6, 4);
    clContentDSD::GatherChannels(Keep.data(), Six.data(), 0, Map3, 3, 6);
    EXPECT_EQ(Keep, Bytes(6, 0x22));
}

TEST(clContentDSD, BaseBodies)
{
    clBareDSD dsd;
    const Bytes Data = Signal(12);
    // The base takes none of the 12 bytes and reports 0 instead of throwing.
    EXPECT_EQ(dsd.Write(Data.data(), Data.size()), 0u);
    EXPECT_EQ(dsd.Write_5_1(Data.data(), Data.size()), 0u);
    EXPECT_EQ(dsd.GetCompression(), 0);
    EXPECT_TRUE(dsd.HasSpeakerLayout());
    clTrackInfo Track;
    Track.spTitle = MakeSharedText("Kept");
    dsd.Create("/nonexistent/never-made.dsf", 1, 1, Track);
    auto *pStream = Memory(Data);
    dsd.Open(pStream);
    // The tag must outlive the stream: the same pointer is expected after Close().
    clID3tag *pTag = dsd.GetTag();
    ASSERT_NE(pTag, nullptr);
    dsd.Close();
    EXPECT_EQ(dsd.GetTag(), pTag);
}

TEST(clContentDSD, SetTagCopiesFramesOfItsOwn)
{
    clDSF dsf;
    {
        clID3tag Src;
        Src.SetTitle("Copied");
        Src.SetArtist("Someone");
        Src.Serialize();
        dsf.SetTag(Src);
        // The sizes must agree before the loop starts, because it tests only b against its end and
        // steps a along unchecked.
        ASSERT_EQ(dsf.GetTag()->GetFrames().size(), Src.GetFrames().size());
        auto a = dsf.GetTag()->GetFrames().begin();
        for (auto b = Src.GetFrames().begin(); b != Src.GetFrames().end(); ++a, ++b)
        {
            EXPECT_EQ(a->first.Compare(b->first.c_str()), 0);
            // Equal keys but different frame objects: a shared frame would tie the copy to the
            // source's lifetime.
            EXPECT_NE(a->second.get(), b->second.get());
        }
        EXPECT_EQ(dsf.GetTag()->GetBufferSize(), Src.GetBufferSize());
    }  // the source's frames are gone; the copy keeps its own
    EXPECT_STREQ(dsf.GetTag()->GetTitle().c_str(), "Copied");
    EXPECT_STREQ(dsf.GetTag()->GetArtist().c_str(), "Someone");
}

}  // namespace content_dsd_test
