// Native 1-bit WavPack: wavpack packs a DSF file, and the reader must give
// back the very bytes the DSF container reads from that file.
#include <gtest/gtest.h>

#include <string>

#include "formats/clDSF.h"
#include "net/stream/clStreamReaderFile.h"
#include "sources/clReadWV.h"
#include "tests/formats/DSDTestUtil.h"
#include "tests/sources/ReaderTestSupport.h"

namespace read_wvdsd_test
{

using namespace dsdtest;

TEST(clReadWV, OneBitFilesGiveTheBytesOfTheirDSF)
{
    TempDir Dir;
    clTrackInfo Track;
    for (uint32_t uChannels : {1u, 2u})
    {
        SCOPED_TRACE(uChannels);
        const uint64_t uPerChannel = 2822400 / 8 * 2 + 1234;  // 2 s and a part
        WriteDSD<clDSF>(Dir.Path("a.dsf"), uChannels, Signal(uChannels * uPerChannel, uChannels), Track);
        ASSERT_TRUE(RunTool("wavpack -q -y '" + Dir.Path("a.dsf") + "' -o '" + Dir.Path("a.wv") + "'"));
        clDSF DSF;
        DSF.Open(new clStreamReaderFile(Dir.Path("a.dsf").c_str(), false));
        const Bytes Sound = ReadAll(DSF, uint64_t(DSF.GetBlockSize()) * uChannels);

        clReadWV Reader;
        ASSERT_TRUE(Reader.Open(Dir.Path("a.wv").c_str(), false));
        ASSERT_TRUE(Reader.SetTrack(1));
        EXPECT_TRUE(Reader.IsSDM());
        EXPECT_EQ(Reader.GetSampleSize(), 1u);
        EXPECT_EQ(Reader.GetSampleBits(), 1u);
        EXPECT_EQ(Reader.GetSampleRate(), 2822400u);
        EXPECT_EQ(Reader.GetChannels(), uChannels);
        EXPECT_EQ(Reader.GetTrackFrames(1), DSF.GetFrameCount());
        EXPECT_EQ(Reader.GetBlockSize(), 2822400 / 8 / 75 * uChannels);
        EXPECT_EQ(readertest::ReadAll<uint8_t>(Reader), Sound);

        // Seconds count 1-bit samples; the library is told bytes.
        Reader.SeekTo(1);
        EXPECT_DOUBLE_EQ(Reader.GetPosition(), 1.0);
        const Bytes Tail = readertest::ReadAll<uint8_t>(Reader);
        EXPECT_EQ(Tail, Bytes(Sound.begin() + 2822400 / 8 * uChannels, Sound.end()));
    }
}

}  // namespace read_wvdsd_test
