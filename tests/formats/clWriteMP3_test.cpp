#include "formats/clWriteMP3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/formats/WriterTestSupport.h"

namespace write_mp3_test
{

using namespace writertest;

namespace
{

// The frame count of the PCM that mpg123 decodes from strPath into a WAVE
// file (the data chunk's size over the frame size).
int64_t DecodedFrames(const TempFolder &Folder, const std::string &strPath, uint32_t uChannels)
{
    std::string strWave = Folder.Path("decoded.wav");
    ToolResult Result = RunTool("mpg123 -q -w '" + strWave + "' '" + strPath + "'");
    EXPECT_EQ(Result.iStatus, 0) << Result.strOutput;
    std::vector<uint8_t> vecWave = ReadBytes(strWave);
    std::string strData = "data";
    auto it = std::search(vecWave.begin(), vecWave.end(), strData.begin(), strData.end());
    if (it == vecWave.end() || vecWave.end() - it < 8)
        return -1;
    uint32_t uSize = uint32_t(DecodeLE({it + 4, it + 8}, 4)[0]);
    return int64_t(uSize / (2 * uChannels));
}

std::string Id3Dump(const std::string &strPath)
{
    ToolResult Result = RunTool("mpg123-id3dump '" + strPath + "'");
    EXPECT_EQ(Result.iStatus, 0) << Result.strOutput;
    return Result.strOutput;
}

bool Contains(const std::vector<uint8_t> &vecFile, const std::string &strText)
{
    return std::search(vecFile.begin(), vecFile.end(), strText.begin(), strText.end()) != vecFile.end();
}

}  // namespace

namespace
{

struct EncodeCase
{
    uint32_t uRate, uChannels;
    bool bVbr;
    int32_t iQuality;
    const char *cpMode;  // as mpg123 reports the stream
    const char *cpTag;  // the LAME tag frame's mark
};

// One file of uiFrames frames through Writer, titled cpTitle (null: no tag).
void Encode(clWriteMP3 &Writer, const std::string &strPath, const EncodeCase &c, uint64_t uiFrames,
            const char *cpTitle)
{
    clTrackInfo Track;
    if (cpTitle != nullptr)
        Track.spTitle = MakeSharedText(cpTitle);
    std::vector<int32_t> vecIn = MakeSignal(uiFrames, c.uChannels, c.uRate);
    EXPECT_GE(Writer.Create(strPath.c_str(), c.uRate, c.uChannels, c.bVbr, c.iQuality, Track), 0);
    // Blocks of 1764 frames, as the engine hands them over, then the rest.
    uint64_t i = 0;
    for (; i + 1764 <= uiFrames; i += 1764)
        EXPECT_GE(Writer.Write(vecIn.data() + i * c.uChannels, 1764 * c.uChannels), 0);
    Writer.Write(vecIn.data() + i * c.uChannels, (uiFrames - i) * c.uChannels);
}

}  // namespace

// Every rate control: mpg123 reads the mode asked for, and the LAME tag frame
// (here at the start of a file without ID3v2 tag) makes it decode to exactly
// the frames written, without the encoder's delay and padding.
TEST(clWriteMP3, RateControlsDecodeGapless)
{
    const EncodeCase Cases[] = {
        {44100, 2, false, 128, "cbr128", "Info"}, {48000, 1, false, 16, "cbr128", "Info"},
        {44100, 2, false, 320, "cbr320", "Info"}, {32000, 2, true, 96, "abr96", "Xing"},
        {44100, 2, true, 2, "vbr", "Xing"},       {48000, 2, true, 9, "vbr", "Xing"},
        // presets: V2, V0, "standard", "insane" (CBR 320)
        {44100, 2, false, 480, "vbr", "Xing"}, {48000, 2, true, 500, "vbr", "Xing"},
        {44100, 2, false, 1001, "vbr", "Xing"}, {44100, 2, true, 1003, "cbr320", "Info"},
    };
    for (const EncodeCase &c : Cases)
    {
        SCOPED_TRACE(std::to_string(c.iQuality) + (c.bVbr ? " vbr" : ""));
        TempFolder Folder;
        std::string strPath = Folder.Path("out.mp3");
        clWriteMP3 Writer;
        Encode(Writer, strPath, c, 50001, nullptr);
        Writer.Close(false);
        std::vector<uint8_t> vecFile = ReadBytes(strPath);
        ASSERT_GT(vecFile.size(), 2u);
        EXPECT_EQ(vecFile[0], 0xFF);  // a frame, no tag
        EXPECT_EQ(DecodedFrames(Folder, strPath, c.uChannels), 50001);
        ToolResult Info = RunTool("mpg123 -t -v '" + strPath + "'");
        EXPECT_NE(Info.strOutput.find(std::string("L III ") + c.cpMode + " " + std::to_string(c.uRate)),
                  std::string::npos)
            << Info.strOutput;
        EXPECT_TRUE(Contains(vecFile, c.cpTag));
    }
}

// A re-used encoder keeps the first file's settings; each file carries its
// own tag and its own exact length.
TEST(clWriteMP3, ReusedEncoderTagsEachFile)
{
    TempFolder Folder;
    const EncodeCase c = {44100, 2, true, 4, "vbr", "Xing"};
    const uint64_t uiaFrames[] = {30001, 7, 44100};
    clWriteMP3 Writer;
    for (int i = 0; i < 3; i++)
        Encode(Writer, Folder.Path("f" + std::to_string(i) + ".mp3"), c, uiaFrames[i],
               ("Title " + std::to_string(i)).c_str());
    Writer.Close(false);
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        std::string strPath = Folder.Path("f" + std::to_string(i) + ".mp3");
        EXPECT_EQ(DecodedFrames(Folder, strPath, 2), int64_t(uiaFrames[i]));
        std::string strDump = Id3Dump(strPath);
        EXPECT_NE(strDump.find("TIT2 language()\n Title " + std::to_string(i) + "\n"), std::string::npos)
            << strDump;
        EXPECT_EQ(strDump.find("Title " + std::to_string((i + 1) % 3)), std::string::npos);
    }
}

// UTF-8 texts arrive intact, the album artist as TPE2, the track number as
// text, and nothing goes into a comment or an ID3v1 tag.
TEST(clWriteMP3, Utf8Tags)
{
    TempFolder Folder;
    std::string strPath = Folder.Path("tags.mp3");
    clTrackInfo Track;
    Track.spTitle = MakeSharedText("Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xB5");
    Track.spArtist = MakeSharedText("Art\xC3\xA9");
    Track.spAlbum = MakeSharedText("\xC3\x85lbum");
    Track.spDate = MakeSharedText("1999");
    Track.spAlbumArtist = MakeSharedText("V\xC3\xA1rious");
    Track.spGenre = MakeSharedText("Jazz");
    Track.spComposer = MakeSharedText("not written");
    Track.uTrack = 7;
    std::vector<int32_t> vecIn = MakeSignal(4410, 2, 44100);
    clWriteMP3 Writer;
    Writer.Create(strPath.c_str(), 44100, 2, false, 128, Track);
    Writer.Write(vecIn.data(), vecIn.size());
    Writer.Close(false);

    std::string strDump = Id3Dump(strPath);
    const char *cpaFrames[] = {
        ("TIT2 language()\n Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xB5\n"),
        "TPE1 language()\n Art\xC3\xA9\n", "TALB language()\n \xC3\x85lbum\n", "TYER language()\n 1999\n",
        "TPE2 language()\n V\xC3\xA1rious\n", "TRCK language()\n 7\n", "TCON language()\n Jazz\n",
    };
    for (const char *cpFrame : cpaFrames)
        EXPECT_NE(strDump.find(cpFrame), std::string::npos) << cpFrame << "\n" << strDump;
    EXPECT_EQ(strDump.find("COMM"), std::string::npos);
    EXPECT_EQ(strDump.find("not written"), std::string::npos);
    std::vector<uint8_t> vecFile = ReadBytes(strPath);
    ASSERT_GT(vecFile.size(), 128u);
    EXPECT_NE(std::string(vecFile.end() - 128, vecFile.end() - 125), "TAG");
    EXPECT_EQ(DecodedFrames(Folder, strPath, 2), 4410);
}

// A picture up to 131072 bytes goes into the tag, a larger one is left out;
// a track number of 0 gives no track frame.
TEST(clWriteMP3, PictureLimitAndNoTrack)
{
    for (uint32_t uSize : {131072u, 131073u})
    {
        SCOPED_TRACE(uSize);
        TempFolder Folder;
        std::string strPath = Folder.Path("pic.mp3");
        std::vector<uint8_t> vecPng(uSize, 0x55);
        const uint8_t ucaMagic[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        std::copy(std::begin(ucaMagic), std::end(ucaMagic), vecPng.begin());
        clTrackInfo Track;
        Track.iPictureType = clTrackInfo::PICTURE_PNG;
        Track.uPictureSize = uSize;
        Track.spPicture = MakeSharedBytes(vecPng.data(), uSize);
        std::vector<int32_t> vecIn = MakeSignal(1152, 2, 44100);
        clWriteMP3 Writer;
        Writer.Create(strPath.c_str(), 44100, 2, false, 128, Track);
        Writer.Write(vecIn.data(), vecIn.size());
        Writer.Close(false);
        ToolResult Pictures = RunTool("cd '" + Folder.Root() + "' && mpg123-id3dump -p '" + strPath + "'");
        EXPECT_EQ(Pictures.iStatus, 0);
        std::vector<std::string> vecStored;
        for (const auto &Entry : std::filesystem::directory_iterator(Folder.Root()))
            if (Entry.path().extension() == ".png")
                vecStored.push_back(Entry.path().string());
        if (uSize <= 131072)
        {
            ASSERT_EQ(vecStored.size(), 1u) << Pictures.strOutput;
            EXPECT_EQ(ReadBytes(vecStored[0]), vecPng);
        }
        else
            EXPECT_TRUE(vecStored.empty());
        EXPECT_EQ(Pictures.strOutput.find("TRCK"), std::string::npos);
        EXPECT_EQ(DecodedFrames(Folder, strPath, 2), 1152);
    }
}

// Rates and channel counts LAME is not set up for fail before anything is
// opened or closed: the open file of the run stays open and complete.
TEST(clWriteMP3, CreateRefusesFormats)
{
    struct Case
    {
        uint32_t uRate, uChannels;
        const char *cpMessage;
    } const Cases[] = {
        {88200, 2, "clWriteMP3::Create(): invalid sampling rate: 88200"},
        {96000, 2, "clWriteMP3::Create(): invalid sampling rate: 96000"},
        {22050, 1, "clWriteMP3::Create(): invalid sampling rate: 22050"},
        {44100, 3, "clWriteMP3::Create(): invalid number of channels: 3"},
        {48000, 0, "clWriteMP3::Create(): invalid number of channels: 0"},
    };
    TempFolder Folder;
    std::string strPath = Folder.Path("open.mp3");
    const EncodeCase Good = {44100, 2, false, 128, "cbr128", "Info"};
    clWriteMP3 Writer;
    Encode(Writer, strPath, Good, 3000, "Open");
    for (const Case &c : Cases)
    {
        try
        {
            Writer.Create(Folder.Path("refused.mp3").c_str(), c.uRate, c.uChannels, false, 128, clTrackInfo());
            ADD_FAILURE() << c.cpMessage;
        }
        catch (const clXWriteMP3 &e)
        {
            EXPECT_STREQ(e.what(), c.cpMessage);
        }
    }
    EXPECT_FALSE(Folder.Has("refused.mp3"));
    std::vector<int32_t> vecIn = MakeSignal(1000, 2, 44100);
    Writer.Write(vecIn.data(), vecIn.size());
    Writer.Close(false);
    EXPECT_EQ(DecodedFrames(Folder, strPath, 2), 4000);
}

// Close right after Create writes nothing (no flush, no tag frame) but
// closes the file; the writer then starts afresh.
TEST(clWriteMP3, CloseWithNothingWritten)
{
    TempFolder Folder;
    clWriteMP3 Writer;
    Writer.Close(false);  // nothing open
    std::string strEmpty = Folder.Path("empty.mp3");
    Writer.Create(strEmpty.c_str(), 48000, 1, true, 5, clTrackInfo());
    Writer.Close(false);
    EXPECT_TRUE(Folder.Has("empty.mp3"));
    EXPECT_TRUE(ReadBytes(strEmpty).empty());
    std::string strPath = Folder.Path("next.mp3");
    Encode(Writer, strPath, {44100, 2, false, 192, "cbr192", "Info"}, 5000, "Next");
    Writer.Close(false);
    EXPECT_EQ(DecodedFrames(Folder, strPath, 2), 5000);
}

// A file that cannot be completed on a full file system is never reported
// as written: Close throws after closing, and the writer is ready again.
TEST(clWriteMP3, CloseOnFullTargetThrows)
{
    FullTarget Target;
    if (!Target.IsMounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    clWriteMP3 Writer;
    const EncodeCase c = {44100, 2, false, 320, "cbr320", "Info"};
    try
    {
        Encode(Writer, Target.Path("full.mp3"), c, 5 * 44100, "Full");
    }
    catch (const clXWriteMP3 &)
    {
    }
    EXPECT_THROW(Writer.Close(false), clXWriteMP3);
    TempFolder Folder;
    std::string strPath = Folder.Path("after.mp3");
    Encode(Writer, strPath, c, 3000, "After");
    Writer.Close(false);
    EXPECT_EQ(DecodedFrames(Folder, strPath, 2), 3000);
}

// Without an encoder (before any Create, after a Create that could not open
// its file, after Close(false)) Write refuses instead of encoding; the
// writer still makes the next file.
TEST(clWriteMP3, WriteWithoutEncoderThrows)
{
    TempFolder Folder;
    const EncodeCase c = {44100, 2, false, 128, "cbr128", "Info"};
    std::vector<int32_t> vecIn = MakeSignal(1000, 2, 44100);
    clWriteMP3 Writer;
    const auto Refused = [&](const char *cpState) {
        try
        {
            Writer.Write(vecIn.data(), vecIn.size());
            ADD_FAILURE() << cpState;
        }
        catch (const clXWriteMP3 &e)
        {
            EXPECT_STREQ(e.what(), "clWriteMP3::Write(): no file open") << cpState;
        }
    };
    Refused("new writer");
    EXPECT_THROW(Writer.Create(Folder.Path("missing/a.mp3").c_str(), 44100, 2, false, 128, clTrackInfo()),
                 clXWriteMP3);
    Refused("failed Create");
    Encode(Writer, Folder.Path("a.mp3"), c, 3000, "A");
    Writer.Close(false);
    Refused("after Close(false)");
    std::string strPath = Folder.Path("b.mp3");
    Encode(Writer, strPath, c, 2000, "B");
    Writer.Close(false);
    EXPECT_EQ(DecodedFrames(Folder, strPath, 2), 2000);
}

}  // namespace write_mp3_test
