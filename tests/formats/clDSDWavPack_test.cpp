// The DSD files we write against WavPack's command-line tools: wavpack must
// take them, plain wvunpack must give them back byte for byte, and the files
// wvunpack writes itself (--dsf, --dff) must read as the same sound.
#include <gtest/gtest.h>

#include <string>

#include "formats/clDSDIFF.h"
#include "formats/clDSF.h"
#include "net/stream/clStreamReaderFile.h"
#include "tests/formats/DSDTestUtil.h"

namespace dsd_wavpack_test
{

using namespace dsdtest;

namespace
{

template <class T>
Bytes ReadSound(const std::string &strPath)
{
    T dsd;
    dsd.Open(new clStreamReaderFile(strPath.c_str(), false));
    return ReadAll(dsd, uint64_t(dsd.GetBlockSize()) * dsd.GetChannels());
}

}  // namespace

TEST(clDSDWavPack, ToolsTakeAndRestoreOurFiles)
{
    TempDir Dir;
    clTrackInfo Track;
    Track.spTitle = MakeSharedText("WavPack");
    Track.spArtist = MakeSharedText("Tester");
    Track.bLayout = true;
    const struct
    {
        uint32_t uChannels;
        uint64_t uPerChannel;
    } Cases[] = {{1, 5001}, {2, 10000}, {5, 4096}, {6, 12345}};
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.uChannels);
        const Bytes Data = Signal(c.uChannels * c.uPerChannel, c.uChannels);
        const std::string strDsf = Dir.Path("a.dsf"), strDff = Dir.Path("a.dff");
        WriteDSD<clDSF>(strDsf, c.uChannels, Data, Track);
        WriteDSD<clDSDIFF>(strDff, c.uChannels, Data, Track);
        for (const std::string &strOurs : {strDsf, strDff})
        {
            SCOPED_TRACE(strOurs);
            const std::string strExt = strOurs.substr(strOurs.size() - 4);
            const std::string strWv = Dir.Path("a.wv"), strBack = Dir.Path("back" + strExt);
            ASSERT_TRUE(RunTool("wavpack -q -y '" + strOurs + "' -o '" + strWv + "'"));
            ASSERT_TRUE(RunTool("wvunpack -q -y '" + strWv + "' -o '" + strBack + "'"));
            EXPECT_EQ(ReadBytes(strBack), ReadBytes(strOurs));
        }
        // wvunpack's own headers around the sound of our files.
        ASSERT_TRUE(RunTool("wavpack -q -y '" + strDff + "' -o '" + Dir.Path("d.wv") + "'"));
        ASSERT_TRUE(RunTool("wvunpack -q -y --dsf '" + Dir.Path("d.wv") + "' -o '" + Dir.Path("theirs.dsf") + "'"));
        ASSERT_TRUE(RunTool("wvunpack -q -y --dff '" + Dir.Path("d.wv") + "' -o '" + Dir.Path("theirs.dff") + "'"));
        EXPECT_EQ(ReadSound<clDSF>(Dir.Path("theirs.dsf")), Data);
        EXPECT_EQ(ReadSound<clDSDIFF>(Dir.Path("theirs.dff")), Data);
    }
}

}  // namespace dsd_wavpack_test
