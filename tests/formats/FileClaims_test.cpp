// Sizes, rates and channel counts read from files: files from the field
// whose claims run past what they hold, or past what can be played, are
// refused with a clear error before their memory is taken; those that can
// play keep the audio they hold.
#include "formats/FileClaims.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "formats/clDSDIFF.h"
#include "formats/clDSF.h"
#include "formats/clWaveIO.h"
#include "net/stream/clStreamReaderFile.h"
#include "tests/formats/DSDIFFBytes.h"
#include "tests/formats/DSFBytes.h"
#include "tests/formats/MemoryCeiling.h"

namespace file_claims_test
{

namespace
{

using dsdtest::Bytes;

std::string FormatFixture(const char *cpName)
{
    return std::string(TARVANEL_TEST_FIXTURES) + "/formats/" + cpName;
}

// The text Open of the file fails with, "" when it opens.
template <class T>
std::string OpenText(const std::string &strPath, bool bDirect)
{
    T File;
    try
    {
        File.Open(new clStreamReaderFile(strPath.c_str(), bDirect));
    }
    catch (const clException &e)
    {
        return e.what();
    }
    return "";
}

}  // namespace

// Far below any of the claims (256 MiB, 1 GiB per block, 15 TB per block).
constexpr uint64_t kCeiling = 32u << 20;

TEST(FileClaims, ClaimsPastTheFileOrThePlayableAreRefusedWithinACeiling)
{
    dsdtest::TempDir Dir;
    // A DSDIFF file of 65535 channels (a block of 308 MB at 2.8 MHz).
    Bytes Channels = {0xFF, 0xFF};
    for (int i = 0; i < 65535; i++)
        Channels.insert(Channels.end(), {'C', '0', '0', '0'});
    const std::string strWide = Dir.Path("wide.dff");
    dsdtest::WriteBytes(strWide, dsdtest::Form(dsdtest::Cat(
                                     {dsdtest::Fver(),
                                      dsdtest::Prop(dsdtest::Cat({dsdtest::Fs(2822400), dsdtest::Chunk("CHNL", Channels),
                                                                  dsdtest::Cmpr("DSD ", "not compressed")})),
                                      dsdtest::Chunk("DSD ", dsdtest::Signal(65535 * 2))})));
    const std::string kDff = "clDSDIFF::Open(): clDSDIFFFormChunk::Read(): ";
    const struct
    {
        std::string strPath;
        std::function<std::string(const std::string &, bool)> Open;
        std::string strError;
    } Cases[] = {
        {FormatFixture("dff_id3_chunk_claims_256MiB.dff"), OpenText<clDSDIFF>, kDff + "read size mismatch, chunk 'ID3 '"},
        {FormatFixture("dsf_block_size_2e29.dsf"), OpenText<clDSF>,
         "clDSF::Open(): clDSF::ReadHeaders(): block size 536870912, not 4096"},
        {FormatFixture("wav_65535ch_4294967295Hz.wav"), OpenText<clWaveIO>,
         "clWaveIO::Open(): clWaveFormatChunk::clWaveFormatChunk(): too many channels: 65535"},
        {strWide, OpenText<clDSDIFF>, kDff + "too many channels: 65535"},
    };
    for (const auto &c : Cases)
        for (const bool bDirect : {false, true})
        {
            SCOPED_TRACE(c.strPath + (bDirect ? " direct" : " mapped"));
            const memceiling::Outcome Result =
                memceiling::RunUnderCeiling(kCeiling, [&] { return c.Open(c.strPath, bDirect); });
            EXPECT_TRUE(Result.bFinished);
            EXPECT_EQ(Result.strText, c.strError);
        }
}

// The ceiling does catch an allocation of the size these files claimed.
TEST(FileClaims, TheCeilingStopsALargeAllocation)
{
    const memceiling::Outcome Result = memceiling::RunUnderCeiling(kCeiling, [] {
        std::vector<uint8_t> vecBlock(256u << 20, 1);
        return std::to_string(vecBlock[12345]);
    });
    EXPECT_NE(Result.strText, "1");
}

// A 65535-channel WAV at 4294967295 Hz and one at rate 0 are refused; the
// limits themselves are accepted.
TEST(FileClaims, FormatLimits)
{
    EXPECT_EQ(FormatClaimError(kMaxFileRate, kMaxFileChannels), "");
    EXPECT_EQ(FormatClaimError(1, 1), "");
    EXPECT_EQ(FormatClaimError(44100, kMaxFileChannels + 1), "too many channels: 129");
    EXPECT_EQ(FormatClaimError(0, 2), "sample rate 0");
    EXPECT_EQ(FormatClaimError(kMaxFileRate + 1, 2), "sample rate too high: 100000001");
    // A DSF block size other than the format's is refused, also when the
    // sound data would hold the blocks.
    dsdtest::DSFImage Image;
    Image.uBlock = 65536;
    Image.uSamples = 8 * 65536;
    Image.Data = dsdtest::Signal(2 * 65536);
    clDSF Dsf;
    EXPECT_THROW(Dsf.Open(dsdtest::Memory(Image.Build())), clXDSF);
}

// Reads and skips stop at the end of what a local stream holds; a stream
// that cannot tell its size is read piece by piece as far as it goes.
TEST(FileClaims, ReadsAndSkipsStopAtWhatTheStreamHolds)
{
    const Bytes Data = dsdtest::Signal(300000);
    for (const bool bKnowsSize : {true, false})
    {
        SCOPED_TRACE(bKnowsSize ? "size known" : "size unknown");
        std::unique_ptr<MemoryStreamReader> spStream(dsdtest::Memory(Data, false, true, bKnowsSize, 7000));
        EXPECT_EQ(HeldBytes(*spStream), bKnowsSize ? Data.size() : UINT64_MAX);
        const std::vector<uint8_t> vecFirst = ReadHeld(*spStream, 1000);
        EXPECT_EQ(vecFirst, Bytes(Data.begin(), Data.begin() + 1000));
        const std::vector<uint8_t> vecRest = ReadHeld(*spStream, uint64_t(1) << 62);
        EXPECT_EQ(vecRest, Bytes(Data.begin() + 1000, Data.end()));
        EXPECT_LE(vecRest.capacity(), 2 * Data.size());
        spStream->Seek(299990);
        if (bKnowsSize)
        {
            EXPECT_EQ(SkipHeld(*spStream, 100), 10u);
            EXPECT_EQ(spStream->Tell(), Data.size());
        }
        else
            EXPECT_THROW(SkipHeld(*spStream, 100), clXStreamReader);
    }
    // A remote stream is never bounded by a size it claims.
    std::unique_ptr<MemoryStreamReader> spRemote(dsdtest::Memory(Data, true));
    EXPECT_EQ(HeldBytes(*spRemote), UINT64_MAX);
    EXPECT_EQ(ReadHeld(*spRemote, 5).size(), 5u);
}

}  // namespace file_claims_test
