#include "formats/clWriteWV.h"

#include <gtest/gtest.h>
#include <wavpack/wavpack.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/formats/WriterTestSupport.h"

namespace write_wv_test
{

using namespace writertest;

namespace
{

ToolResult Wvunpack(const std::string &strArgs, const std::string &strPath)
{
    return RunTool("wvunpack -q -y " + strArgs + " '" + strPath + "'");
}

// The raw bytes wvunpack decodes from strPath.
std::vector<uint8_t> DecodeRaw(const TempFolder &Folder, const std::string &strPath)
{
    std::string strRaw = Folder.Path("decoded.raw");
    ToolResult Result = Wvunpack("-r -o '" + strRaw + "'", strPath);
    EXPECT_EQ(Result.iStatus, 0) << Result.strOutput;
    return ReadBytes(strRaw);
}

// Format, channel mask and sample count as the WavPack library reads them.
struct StreamInfo
{
    int iBits = 0, iBytes = 0, iChannels = 0, iMask = 0, iMode = 0, iQualifyMode = 0;
    uint32_t uRate = 0;
    int64_t iSamples = -1;
};

StreamInfo ReadInfo(const std::string &strPath)
{
    StreamInfo Info;
    char caError[80] = {};
    WavpackContext *pContext = WavpackOpenFileInput(strPath.c_str(), caError, OPEN_TAGS | OPEN_DSD_NATIVE, 0);
    EXPECT_NE(pContext, nullptr) << caError;
    if (pContext == nullptr)
        return Info;
    Info.iBits = WavpackGetBitsPerSample(pContext);
    Info.iBytes = WavpackGetBytesPerSample(pContext);
    Info.iChannels = WavpackGetNumChannels(pContext);
    Info.iMask = WavpackGetChannelMask(pContext);
    Info.iMode = WavpackGetMode(pContext);
    Info.iQualifyMode = WavpackGetQualifyMode(pContext);
    Info.uRate = WavpackGetNativeSampleRate(pContext);
    Info.iSamples = WavpackGetNumSamples64(pContext);
    WavpackCloseFile(pContext);
    return Info;
}

}  // namespace

// Each width and layout: wvunpack verifies the file, the library reads the
// declared format and mask, and the decoded samples are the input shifted.
// Three seconds of audio span several blocks, so the rewritten first block
// must carry the final count.
TEST(clWriteWV, PCMWidthsAndLayouts)
{
    struct Case
    {
        uint32_t uRate, uBits, uChannels;
        int iBytes, iMask;
    } const Cases[] = {
        {44100, 16, 2, 2, 0x3}, {48000, 20, 3, 3, 0x7}, {96000, 24, 4, 3, 0x33},
        {44100, 12, 5, 2, 0x37}, {48000, 24, 6, 3, 0x3F}, {384000, 32, 8, 4, 0x63F},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(std::to_string(c.uBits) + " bits, " + std::to_string(c.uChannels) + " channels");
        TempFolder Folder;
        std::string strPath = Folder.Path("out.wv");
        uint64_t uiFrames = c.uChannels <= 2 ? 3 * c.uRate + 11 : 30011;
        std::vector<int32_t> vecIn = MakeSignal(uiFrames + 1, c.uChannels, c.uRate);
        const uint64_t uiTotal = uiFrames * c.uChannels;
        // The engine hands over samples quantised to the output width; the
        // library keeps only the declared bits of the container.
        for (int32_t &iSample : vecIn)
            iSample &= int32_t(~0u << (32 - c.uBits));
        clWriteWV Writer;
        EXPECT_NE(Writer.Create(strPath.c_str(), c.uRate, c.uBits, c.uChannels, clTrackInfo()), 0);
        uint64_t uiHalf = (uiFrames / 2) * c.uChannels;
        EXPECT_EQ(Writer.Write(vecIn.data(), uiHalf), uiHalf);
        // A partial frame at the end is left out.
        EXPECT_EQ(Writer.Write(vecIn.data() + uiHalf, uiTotal - uiHalf + 1), uiTotal - uiHalf + 1);
        Writer.Close();

        ToolResult Verify = Wvunpack("-v", strPath);
        EXPECT_EQ(Verify.iStatus, 0) << Verify.strOutput;
        StreamInfo Info = ReadInfo(strPath);
        EXPECT_EQ(Info.iBits, int(c.uBits));
        EXPECT_EQ(Info.iBytes, c.iBytes);
        EXPECT_EQ(Info.iChannels, int(c.uChannels));
        EXPECT_EQ(Info.iMask, c.iMask);
        EXPECT_EQ(Info.uRate, c.uRate);
        EXPECT_EQ(Info.iSamples, int64_t(uiFrames));
        std::vector<int32_t> vecOut = DecodeLE(DecodeRaw(Folder, strPath), uint32_t(c.iBytes));
        ASSERT_EQ(vecOut.size(), uiTotal);
        size_t sizeWrong = 0;
        for (size_t i = 0; i < uiTotal; i++)
            sizeWrong += vecOut[i] != (vecIn[i] >> (32 - 8 * c.iBytes));
        EXPECT_EQ(sizeWrong, 0u);
    }
}

// 1-bit output is native DSD at the byte rate, and the bytes come back.
TEST(clWriteWV, DSDBytesRoundTrip)
{
    TempFolder Folder;
    std::string strPath = Folder.Path("dsd.wv");
    const uint32_t uChannels = 2;
    std::vector<uint8_t> vecIn(2 * 352800 * uChannels + 2 * 7 * uChannels);
    uint32_t uSeed = 99;
    for (uint8_t &b : vecIn)
    {
        uSeed = uSeed * 1664525u + 1013904223u;
        b = uint8_t(uSeed >> 24);
    }
    clWriteWV Writer;
    Writer.Create(strPath.c_str(), 2822400, 1, uChannels, clTrackInfo());
    EXPECT_EQ(Writer.Write(vecIn.data(), vecIn.size() / 2), vecIn.size() / 2);
    EXPECT_EQ(Writer.Write(vecIn.data() + vecIn.size() / 2, vecIn.size() / 2), vecIn.size() / 2);
    Writer.Close();

    ToolResult Verify = Wvunpack("-v", strPath);
    EXPECT_EQ(Verify.iStatus, 0) << Verify.strOutput;
    ToolResult Summary = Wvunpack("-ss", strPath);
    EXPECT_NE(Summary.strOutput.find("2822400 Hz"), std::string::npos) << Summary.strOutput;
    StreamInfo Info = ReadInfo(strPath);
    EXPECT_TRUE(Info.iQualifyMode & QMODE_DSD_AUDIO);
    EXPECT_EQ(Info.uRate, 2822400u);
    EXPECT_EQ(Info.iSamples, int64_t(vecIn.size() / uChannels));
    EXPECT_EQ(DecodeRaw(Folder, strPath), vecIn);
}

namespace
{

// The size field of the APEv2 item strKey in the file's bytes, -1 without
// one (an item reads: value size, flags, key, zero byte, value).
int64_t ApeItemSize(const std::vector<uint8_t> &vecFile, const std::string &strKey)
{
    std::string strNeedle = strKey + '\0';
    auto it = std::search(vecFile.begin(), vecFile.end(), strNeedle.begin(), strNeedle.end());
    if (it == vecFile.end() || it - vecFile.begin() < 8)
        return -1;
    size_t sizeAt = size_t(it - vecFile.begin()) - 8;
    return int64_t(DecodeLE({vecFile.begin() + sizeAt, vecFile.begin() + sizeAt + 4}, 4)[0]);
}

}  // namespace

// The record's texts become APEv2 items under their keys, without a
// terminating zero; the picture a binary item of a file name and the bytes.
TEST(clWriteWV, TagItemsAndCoverArt)
{
    TempFolder Folder;
    std::string strPath = Folder.Path("tags.wv");
    clTrackInfo Track;
    Track.spArtist = MakeSharedText("Art\xC3\xA9");
    Track.spComposer = MakeSharedText("Comp");
    Track.spPerformer = MakeSharedText("Perf");
    Track.spAlbum = MakeSharedText("Alb");
    Track.spTitle = MakeSharedText("Title");
    Track.spGenre = MakeSharedText("Jazz");
    Track.spDate = MakeSharedText("1999-12-31");
    Track.uTrack = 7;
    Track.spAlbumArtist = MakeSharedText("Various");
    const std::vector<uint8_t> vecJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 2, 0, 3};
    Track.iPictureType = clTrackInfo::PICTURE_JPEG;
    Track.uPictureSize = uint32_t(vecJpeg.size());
    Track.spPicture = MakeSharedBytes(vecJpeg.data(), vecJpeg.size());
    std::vector<int32_t> vecIn = MakeSignal(44100, 2, 44100);
    clWriteWV Writer;
    Writer.Create(strPath.c_str(), 44100, 16, 2, Track);
    Writer.Write(vecIn.data(), vecIn.size());
    Writer.Close();

    EXPECT_EQ(Wvunpack("-v", strPath).iStatus, 0);
    struct Item
    {
        const char *cpKey, *cpValue;
    } const Items[] = {
        {"Artist", "Art\xC3\xA9"}, {"Composer", "Comp"}, {"Conductor", "Perf"}, {"Album", "Alb"},
        {"Title", "Title"}, {"Genre", "Jazz"}, {"Record Date", "1999-12-31"}, {"Track number text", "7"},
        {"Album Artist", "Various"},
    };
    std::vector<uint8_t> vecFile = ReadBytes(strPath);
    for (const Item &i : Items)
    {
        SCOPED_TRACE(i.cpKey);
        ToolResult Value = Wvunpack(std::string("--no-utf8-convert -x '") + i.cpKey + "'", strPath);
        EXPECT_EQ(Value.strOutput, i.cpValue);
        EXPECT_EQ(ApeItemSize(vecFile, i.cpKey), int64_t(strlen(i.cpValue)));
    }
    // wvunpack extracts into the current folder only.
    std::string strCover = Folder.Path("cover.out");
    ToolResult Extract =
        RunTool("cd '" + Folder.Root() + "' && wvunpack -q -y -xx 'Cover Art (Front)=cover.out' '" + strPath + "'");
    EXPECT_EQ(Extract.iStatus, 0) << Extract.strOutput;
    EXPECT_EQ(ReadBytes(strCover), vecJpeg);
    std::string strName = "Cover Art (Front).jpg";
    EXPECT_NE(std::search(vecFile.begin(), vecFile.end(), strName.begin(), strName.end()), vecFile.end());
    // The tag follows the last block.
    std::string strFooter = "APETAGEX";
    auto itFooter = std::find_end(vecFile.begin(), vecFile.end(), strFooter.begin(), strFooter.end());
    EXPECT_EQ(vecFile.end() - itFooter, 32);
}

// Which pictures give an item, under which file name; a record without
// anything gives no item at all.
TEST(clWriteWV, CoverArtByTypeCode)
{
    struct Case
    {
        int32_t iType;
        uint32_t uSize;
        const char *cpName;  // null: no picture item
    } const Cases[] = {
        {clTrackInfo::PICTURE_LINK, 4, "Cover Art (Front).bin"},
        {clTrackInfo::PICTURE_PNG, 4, "Cover Art (Front).png"},
        {clTrackInfo::PICTURE_GIF, 4, "Cover Art (Front).gif"},
        {clTrackInfo::PICTURE_NONE, 4, nullptr},
        {clTrackInfo::PICTURE_PNG, 0, nullptr},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.iType);
        TempFolder Folder;
        std::string strPath = Folder.Path("p.wv");
        clTrackInfo Track;
        Track.iPictureType = c.iType;
        Track.uPictureSize = c.uSize;
        Track.spPicture = MakeSharedBytes("abcd", 4);
        std::vector<int32_t> vecIn = MakeSignal(100, 2, 44100);
        clWriteWV Writer;
        Writer.Create(strPath.c_str(), 44100, 16, 2, Track);
        Writer.Write(vecIn.data(), vecIn.size());
        Writer.Close();
        std::vector<uint8_t> vecFile = ReadBytes(strPath);
        std::string strName = c.cpName ? c.cpName : "Cover Art (Front)";
        bool bFound =
            std::search(vecFile.begin(), vecFile.end(), strName.begin(), strName.end()) != vecFile.end();
        EXPECT_EQ(bFound, c.cpName != nullptr);
        ToolResult Summary = Wvunpack("-ss", strPath);
        EXPECT_EQ(Summary.strOutput.find("APEv2 tag items") != std::string::npos, c.cpName != nullptr)
            << Summary.strOutput;
    }
}

// Layouts without a mask are refused; the writer stays usable.
TEST(clWriteWV, CreateFailures)
{
    TempFolder Folder;
    clWriteWV Writer;
    Writer.Close();
    for (uint32_t uChannels : {1u, 7u, 9u})
    {
        SCOPED_TRACE(uChannels);
        try
        {
            Writer.Create(Folder.Path("bad.wv").c_str(), 44100, 16, uChannels, clTrackInfo());
            FAIL() << "accepted";
        }
        catch (const clXWriteWV &e)
        {
            EXPECT_STREQ(e.what(), "clWriteWV::Create(): unknown channel layout");
        }
        EXPECT_NO_THROW(Writer.Close());
    }
    try
    {
        Writer.Create(Folder.Path("missing/x.wv").c_str(), 44100, 16, 2, clTrackInfo());
        FAIL() << "a file in a missing folder was created";
    }
    catch (const clXWriteWV &e)
    {
        EXPECT_EQ(e.GetErrorCode(), ENOENT);
    }
    std::string strPath = Folder.Path("after.wv");
    std::vector<int32_t> vecIn = MakeSignal(1000, 2, 44100);
    Writer.Create(strPath.c_str(), 44100, 16, 2, clTrackInfo());
    Writer.Write(vecIn.data(), vecIn.size());
    Writer.Close();
    Writer.Close();
    EXPECT_EQ(Wvunpack("-v", strPath).iStatus, 0);
    EXPECT_EQ(ReadInfo(strPath).iSamples, 1000);
}

// A file that cannot be completed on a full file system is never reported
// as written: Close throws after closing, and the writer is ready again.
TEST(clWriteWV, CloseOnFullTargetThrows)
{
    FullTarget Target;
    if (!Target.IsMounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    std::vector<int32_t> vecIn = MakeSignal(96000, 2, 48000);
    clWriteWV Writer;
    Writer.Create(Target.Path("full.wv").c_str(), 48000, 24, 2, clTrackInfo());
    try
    {
        Writer.Write(vecIn.data(), vecIn.size());
    }
    catch (const clXWriteWV &)
    {
    }
    EXPECT_THROW(Writer.Close(), clXWriteWV);
    TempFolder Folder;
    std::string strPath = Folder.Path("after.wv");
    Writer.Create(strPath.c_str(), 48000, 24, 2, clTrackInfo());
    Writer.Write(vecIn.data(), 2000);
    Writer.Close();
    EXPECT_EQ(Wvunpack("-v", strPath).iStatus, 0);
}

}  // namespace write_wv_test
