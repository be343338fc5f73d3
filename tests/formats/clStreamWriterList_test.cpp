// The converter's file sink against the reference tools: every file is read
// back by sox, flac, wvunpack or mpg123 (the DSD containers through wavpack
// and wvunpack), and the files of one run, put end to end, must give back
// the stream that went in, without a gap or a repeat.
#include "formats/clStreamWriterList.h"
#include "formats/PartFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "system/clLogFile.h"
#include "tests/formats/LogCapture.h"
#include "tests/FileSizeLimit.h"
#include "tests/PrivateTmpfs.h"
#include "tests/formats/WriterTestSupport.h"

// The tests and their helpers in a namespace of their own: the other suites of
// this program have helpers of the same names.
namespace writerlisttest
{

using writertest::ReadBytes;
using writertest::RunTool;
using writertest::ToolResult;

using Type = int32_t;

// Interleaved samples whose value is their index, in the upper uBits bits.
std::vector<int32_t> Ramp(uint64_t uiSamples, uint32_t uBits)
{
    std::vector<int32_t> vecOut(uiSamples);
    for (uint64_t i = 0; i < uiSamples; i++)
        vecOut[i] = int32_t(uint32_t(i) << (32 - uBits));
    return vecOut;
}

// A byte counter modulo 251: a prime, so that no block or channel shift of
// the sizes used here hides a lost or repeated byte.
std::vector<uint8_t> ByteCounter(uint64_t uiBytes)
{
    std::vector<uint8_t> vecOut(uiBytes);
    for (uint64_t i = 0; i < uiBytes; i++)
        vecOut[i] = uint8_t(i % 251);
    return vecOut;
}

// Little-endian signed raw samples of uBytes each, as full-scale 32-bit.
std::vector<int32_t> FullScale(const std::vector<uint8_t> &vecRaw, uint32_t uBytes)
{
    std::vector<int32_t> vecOut(vecRaw.size() / uBytes);
    for (size_t i = 0; i < vecOut.size(); i++)
    {
        uint32_t uValue = 0;
        for (uint32_t b = 0; b < uBytes; b++)
            uValue |= uint32_t(vecRaw[i * uBytes + b]) << (8 * b + 32 - 8 * uBytes);
        vecOut[i] = int32_t(uValue);
    }
    return vecOut;
}

// The samples of a PCM file as the reference tool of its type decodes them,
// as full-scale 32-bit values.
std::vector<int32_t> DecodePCM(Type iType, const std::string &strPath, uint32_t uBits)
{
    const std::string strRaw = strPath + ".raw";
    std::string strCommand;
    uint32_t uBytes = (uBits + 7) / 8;
    switch (iType)
    {
        case clStreamWriterList::TYPE_WAV:
        case clStreamWriterList::TYPE_AIFF:
            strCommand = "sox '" + strPath + "' -t raw -e signed -b 32 -L '" + strRaw + "'";
            uBytes = 4;
            break;
        case clStreamWriterList::TYPE_FLAC:
            strCommand = "flac -d -s -f --force-raw-format --endian=little --sign=signed -o '" + strRaw + "' '" +
                         strPath + "'";
            break;
        case clStreamWriterList::TYPE_WAVPACK:
            strCommand = "wvunpack -q -y -r '" + strPath + "' -o '" + strRaw + "'";
            break;
        default:
            ADD_FAILURE() << "no decoder for type " << iType;
            return {};
    }
    ToolResult Result = RunTool(strCommand);
    EXPECT_EQ(Result.iStatus, 0) << strCommand << "\n" << Result.strOutput;
    return FullScale(ReadBytes(strRaw), uBytes);
}

// The byte-interleaved 1-bit data of a DSF, DSDIFF or WavPack file as
// wvunpack gives it (the containers packed by wavpack first).
std::vector<uint8_t> DecodeSDM(const std::string &strPath)
{
    std::string strWv = strPath;
    if (strPath.substr(strPath.size() - 3) != ".wv")
    {
        strWv = strPath + ".wv";
        ToolResult Pack = RunTool("wavpack -q -y '" + strPath + "' -o '" + strWv + "'");
        EXPECT_EQ(Pack.iStatus, 0) << Pack.strOutput;
    }
    const std::string strRaw = strPath + ".raw";
    ToolResult Result = RunTool("wvunpack -q -y -r '" + strWv + "' -o '" + strRaw + "'");
    EXPECT_EQ(Result.iStatus, 0) << Result.strOutput;
    return ReadBytes(strRaw);
}

// The sample count per channel of a DSF file's "fmt " chunk.
uint64_t SampleCountDSF(const std::vector<uint8_t> &vecFile)
{
    uint64_t uiCount = 0;
    for (int i = 7; i >= 0 && vecFile.size() >= 72; i--)
        uiCount = uiCount << 8 | vecFile[64 + size_t(i)];
    return vecFile.size() >= 72 ? uiCount : ~0ull;
}

// The size of a DSDIFF file's "DSD " sound data chunk, found by walking the
// chunks of the form.
uint64_t SoundSizeDSDIFF(const std::vector<uint8_t> &vecFile)
{
    const auto Size = [&](size_t sizeAt) {
        uint64_t uiSize = 0;
        for (size_t i = 0; i < 8; i++)
            uiSize = uiSize << 8 | vecFile[sizeAt + i];
        return uiSize;
    };
    for (size_t sizeAt = 16; sizeAt + 12 <= vecFile.size(); sizeAt += 12 + ((Size(sizeAt + 4) + 1) & ~1ull))
        if (std::equal(vecFile.begin() + long(sizeAt), vecFile.begin() + long(sizeAt) + 4, "DSD "))
            return Size(sizeAt + 4);
    return ~0ull;
}

// Feeds uiFrames frames of interleaved data to Write in blocks whose sizes
// run through vecBlocks in turn.
template <class T, class W>
void Feed(const std::vector<T> &vecData, uint32_t uChannels, const std::vector<uint64_t> &vecBlocks, W Write)
{
    const uint64_t uiFrames = vecData.size() / uChannels;
    size_t sizeNext = 0;
    for (uint64_t i = 0; i < uiFrames;)
    {
        uint64_t uiBlock = std::min(vecBlocks[sizeNext++ % vecBlocks.size()], uiFrames - i);
        Write(vecData.data() + i * uChannels, uiBlock);
        i += uiBlock;
    }
}

using formatlog::LogCapture;

clSplice Splice(const std::string &strPath, int64_t iFrames, const char *cpTitle = nullptr)
{
    clSplice Out;
    Out.path = strPath.c_str();
    Out.frames = iFrames;
    if (cpTitle != nullptr)
        Out.track.spTitle = MakeSharedText(cpTitle);
    return Out;
}

size_t FilesIn(const TempFolder &Folder)
{
    size_t sizeFiles = 0;
    for (const auto &Entry : std::filesystem::directory_iterator(Folder.Root()))
        sizeFiles += Entry.is_regular_file() ? 1 : 0;
    return sizeFiles;
}

// Splice lengths, pre-roll and block sizes, with the frames each file must
// hold.
struct RunCase
{
    const char *cpName;
    uint32_t uChannels;
    std::vector<int64_t> vecLengths;
    uint64_t uiPreroll;
    std::vector<uint64_t> vecBlocks;
    uint64_t uiInput;  // frames fed
    std::vector<uint64_t> vecFileFrames;
};

// A ramp through every PCM writer over a table of splice lengths, block sizes
// and pre-rolls: each file holds exactly its frames (the first and the last
// splice grow by the pre-roll), and the files end to end are the ramp.
TEST(clStreamWriterList, PcmFilesJoinToTheInput)
{
    const RunCase Cases[] = {
        {"three splices, odd blocks", 3, {1000, 1, 777}, 37, {1, 2, 3, 500, 64}, 3000, {1037, 1, 814}},
        {"one splice grows twice", 2, {1000}, 50, {256}, 2000, {1100}},
        {"open-ended", 2, {0}, 50, {300, 7}, 2345, {2345}},
        {"three switches in one block", 2, {5, 5, 5, 5}, 3, {4096}, 100, {8, 5, 5, 8}},
        {"blocks end on the cuts", 2, {256, 256}, 0, {256}, 1024, {256, 256}},
        {"open-ended after a cut inside a block", 2, {700, 0}, 20, {100, 33}, 2000, {720, 1280}},
    };
    const struct
    {
        Type iType;
        uint32_t uBits;
        const char *cpExt;
    } Formats[] = {
        {clStreamWriterList::TYPE_WAV, 32, ".wav"},
        {clStreamWriterList::TYPE_FLAC, 24, ".flac"},
        {clStreamWriterList::TYPE_AIFF, 16, ".aiff"},
        {clStreamWriterList::TYPE_WAVPACK, 24, ".wv"},
    };
    for (const auto &f : Formats)
        for (const RunCase &c : Cases)
        {
            SCOPED_TRACE(std::string(f.cpExt) + ": " + c.cpName);
            TempFolder Folder;
            const std::vector<int32_t> vecIn = Ramp(c.uiInput * c.uChannels, f.uBits);
            {
                clStreamWriterList List;
                List.SetFormat(f.iType, 44100, f.uBits, c.uChannels, false, 0);
                for (size_t i = 0; i < c.vecLengths.size(); i++)
                    List.AddSplice(Splice(Folder.Path(std::to_string(i) + f.cpExt), c.vecLengths[i]));
                ASSERT_TRUE(List.IsActive());
                List.Begin(c.uiPreroll);
                // Fed whether or not the list is still active: it ignores
                // what comes after its last file.
                Feed(vecIn, c.uChannels, c.vecBlocks,
                     [&](const int32_t *ipBlock, uint64_t uiFrames) { List.WritePCM(ipBlock, uiFrames); });
                EXPECT_EQ(List.IsActive(), c.vecLengths.back() == 0);
                List.EndSplice();
                EXPECT_FALSE(List.IsActive());
            }
            ASSERT_EQ(FilesIn(Folder), c.vecLengths.size());
            std::vector<int32_t> vecJoined;
            for (size_t i = 0; i < c.vecLengths.size(); i++)
            {
                std::vector<int32_t> vecFile = DecodePCM(f.iType, Folder.Path(std::to_string(i) + f.cpExt), f.uBits);
                EXPECT_EQ(vecFile.size(), c.vecFileFrames[i] * c.uChannels) << "file " << i;
                vecJoined.insert(vecJoined.end(), vecFile.begin(), vecFile.end());
            }
            ASSERT_LE(vecJoined.size(), vecIn.size());
            EXPECT_TRUE(std::equal(vecJoined.begin(), vecJoined.end(), vecIn.begin()));
        }
}

// A byte counter through the 1-bit writers: a splice of 8n + k samples
// holds n bytes per channel, and the next file starts with the byte that
// holds the k samples left over, so the files end to end are the input.
TEST(clStreamWriterList, OneBitFilesJoinToTheInput)
{
    const RunCase Cases[] = {
        // 805 + 16 = 8 * 102 + 5; 400 = 8 * 50; 243 + 16 = 8 * 32 + 3
        {"8n+5, whole bytes, 8n+3", 2, {805, 400, 243}, 16, {7, 64, 1}, 1000, {102, 50, 32}},
        {"one splice grows twice", 6, {8000}, 2048, {4096}, 3000, {1512}},
        {"open-ended", 2, {0}, 64, {1000, 13}, 9000, {9000}},
        {"short splices in one block", 2, {13, 8, 21}, 3, {100}, 100, {2, 1, 3}},
        {"open-ended after a cut inside a block", 2, {1000, 0}, 5, {100}, 700, {125, 575}},
    };
    const struct
    {
        Type iType;
        const char *cpExt;
    } Formats[] = {
        {clStreamWriterList::TYPE_DSF, ".dsf"},
        {clStreamWriterList::TYPE_DSDIFF, ".dff"},
        {clStreamWriterList::TYPE_WAVPACK, ".wv"},
    };
    for (const auto &f : Formats)
        for (const RunCase &c : Cases)
        {
            SCOPED_TRACE(std::string(f.cpExt) + ": " + c.cpName);
            TempFolder Folder;
            const std::vector<uint8_t> vecIn = ByteCounter(c.uiInput * c.uChannels);
            {
                clStreamWriterList List;
                List.SetFormat(f.iType, 2822400, 1, c.uChannels, false, 0);
                for (size_t i = 0; i < c.vecLengths.size(); i++)
                    List.AddSplice(Splice(Folder.Path(std::to_string(i) + f.cpExt), c.vecLengths[i]));
                List.Begin(c.uiPreroll);
                Feed(vecIn, c.uChannels, c.vecBlocks,
                     [&](const uint8_t *ucpBlock, uint64_t uiCount) { List.WriteSDM(ucpBlock, uiCount); });
                EXPECT_EQ(List.IsActive(), c.vecLengths.back() == 0);
                List.EndSplice();
            }
            ASSERT_EQ(FilesIn(Folder), c.vecLengths.size());
            std::vector<uint8_t> vecJoined;
            for (size_t i = 0; i < c.vecLengths.size(); i++)
            {
                std::vector<uint8_t> vecFile = DecodeSDM(Folder.Path(std::to_string(i) + f.cpExt));
                EXPECT_EQ(vecFile.size(), c.vecFileFrames[i] * c.uChannels) << "file " << i;
                vecJoined.insert(vecJoined.end(), vecFile.begin(), vecFile.end());
            }
            ASSERT_LE(vecJoined.size(), vecIn.size());
            EXPECT_TRUE(std::equal(vecJoined.begin(), vecJoined.end(), vecIn.begin()));
        }
}

// MP3: each file decodes to exactly its frames and carries its own splice's
// tag; FLAC files carry theirs too.
TEST(clStreamWriterList, FilesCarryTheirSplicesTags)
{
    TempFolder Folder;
    const std::vector<int32_t> vecIn = writertest::MakeSignal(20000, 2, 44100);
    {
        clStreamWriterList List;
        List.SetFormat(clStreamWriterList::TYPE_MP3, 44100, 16, 2, true, 4);
        List.AddSplice(Splice(Folder.Path("a.mp3"), 5000, "First"));
        List.AddSplice(Splice(Folder.Path("b.mp3"), 7000, "Second"));
        List.Begin(100);
        Feed(vecIn, 2, {1764},
             [&](const int32_t *ipBlock, uint64_t uiFrames) { List.WritePCM(ipBlock, uiFrames); });
        EXPECT_FALSE(List.IsActive());
    }
    const struct
    {
        const char *cpName, *cpTitle;
        int64_t iFrames;
    } Files[] = {{"a.mp3", "First", 5100}, {"b.mp3", "Second", 7100}};
    for (const auto &f : Files)
    {
        SCOPED_TRACE(f.cpName);
        const std::string strPath = Folder.Path(f.cpName), strWave = strPath + ".wav";
        ToolResult Decode = RunTool("mpg123 -q -w '" + strWave + "' '" + strPath + "'");
        ASSERT_EQ(Decode.iStatus, 0) << Decode.strOutput;
        ToolResult Frames = RunTool("soxi -s '" + strWave + "'");
        EXPECT_EQ(Frames.strOutput, std::to_string(f.iFrames) + "\n");
        ToolResult Tags = RunTool("mpg123-id3dump '" + strPath + "'");
        EXPECT_NE(Tags.strOutput.find(f.cpTitle), std::string::npos) << Tags.strOutput;
    }

    clStreamWriterList List;
    List.SetFormat(clStreamWriterList::TYPE_FLAC, 48000, 16, 2, false, 0);
    List.AddSplice(Splice(Folder.Path("a.flac"), 300, "One"));
    List.AddSplice(Splice(Folder.Path("b.flac"), 300, "Two"));
    List.Begin(0);
    List.WritePCM(vecIn.data(), 1000);
    for (const auto &[cpName, cpTitle] : {std::pair{"a.flac", "One"}, std::pair{"b.flac", "Two"}})
    {
        ToolResult Tag = RunTool("metaflac --show-tag=TITLE '" + Folder.Path(cpName) + "'");
        EXPECT_EQ(Tag.strOutput, std::string("TITLE=") + cpTitle + "\n");
    }
}

// The format line and its refusals: a DSF with more than 6 channels before
// logging, an unknown type after it; both keep the format in force, which
// the next file is made with.
TEST(clStreamWriterList, SetFormatLogsAndRefuses)
{
    const struct
    {
        Type iType;
        uint32_t uRate, uBits, uChannels;
        bool bVbr;
        int32_t iQuality;
        const char *cpLine;   // null: nothing logged
        const char *cpThrow;  // null: accepted
    } Cases[] = {
        {2, 96000, 24, 2, false, 0, " Writer set format: 2 96000/24/2", nullptr},
        {7, 44100, 16, 2, true, 2, " Writer set format: 7 44100/16/2 [VBR,2]", nullptr},
        {7, 48000, 16, 1, true, 192, " Writer set format: 7 48000/16/1 [ABR,192]", nullptr},
        {7, 32000, 16, 2, false, 320, " Writer set format: 7 32000/16/2 [CBR,320]", nullptr},
        {5, 2822400, 1, 6, false, 0, " Writer set format: 5 2822400/1/6", nullptr},
        {5, 2822400, 1, 7, false, 0, nullptr, "clStreamWriterList::SetFormat(): uChannelsP > 6"},
        {8, 44100, 16, 2, false, 0, " Writer set format: 8 44100/16/2",
         "clStreamWriterList::SetFormat(): unsupported format 8"},
        {-1, 44100, 16, 2, false, 0, " Writer set format: -1 44100/16/2",
         "clStreamWriterList::SetFormat(): unsupported format -1"},
        {0, 44100, 16, 2, false, 0, " Writer set format: 0 44100/16/2",
         "clStreamWriterList::SetFormat(): unsupported format 0"},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.iType);
        LogCapture Capture;
        clStreamWriterList List;
        const auto ExpectLogged = [&] {
            if (c.cpLine == nullptr)
                EXPECT_TRUE(Capture.vecLines.empty());
            else
                EXPECT_EQ(Capture.vecLines, std::vector<std::string>{c.cpLine});
        };
        if (c.cpThrow == nullptr)
        {
            EXPECT_NO_THROW(List.SetFormat(c.iType, c.uRate, c.uBits, c.uChannels, c.bVbr, c.iQuality));
            ExpectLogged();
        }
        else
        {
            List.SetFormat(clStreamWriterList::TYPE_AIFF, 88200, 16, 1, false, 0);
            Capture.vecLines.clear();
            try
            {
                List.SetFormat(c.iType, c.uRate, c.uBits, c.uChannels, c.bVbr, c.iQuality);
                ADD_FAILURE() << "accepted";
            }
            catch (const clXStreamWriter &e)
            {
                EXPECT_STREQ(e.what(), c.cpThrow);
            }
            ExpectLogged();
            // The AIFF format is still in force.
            TempFolder Folder;
            const std::string strPath = Folder.Path("kept.aiff");
            List.AddSplice(Splice(strPath, 0));
            List.Begin(0);
            List.WritePCM(Ramp(10, 16).data(), 10);
            List.EndSplice();
            for (const auto &[cpOption, cpValue] : {std::pair{"-t", "aiff\n"}, std::pair{"-r", "88200\n"},
                                                    std::pair{"-c", "1\n"}, std::pair{"-b", "16\n"}})
                EXPECT_EQ(RunTool(std::string("soxi ") + cpOption + " '" + strPath + "'").strOutput, cpValue);
        }
    }
}

// The lines of a run: the pre-roll adjustments, start, switch and end with
// the 1-bit samples left over; an end without a current splice logs nothing.
TEST(clStreamWriterList, RunIsLogged)
{
    TempFolder Folder;
    LogCapture Capture;
    clStreamWriterList List;
    List.SetFormat(clStreamWriterList::TYPE_DSDIFF, 2822400, 1, 2, false, 0);
    Capture.vecLines.clear();
    const std::string strA = Folder.Path("a.dff"), strB = Folder.Path("b.dff");
    List.AddSplice(Splice(strA, 100));
    List.AddSplice(Splice(strB, 40));
    List.Begin(3);
    const std::vector<uint8_t> vecIn = ByteCounter(2 * 100);
    List.WriteSDM(vecIn.data(), 100);
    List.EndSplice();
    const std::vector<std::string> vecExpected = {
        " First splice adjusted by 3 to 103",
        " Last splice adjusted by 3 to 43",
        "+Started splice " + strA,
        "/Switched to splice " + strB,
        "-End splice " + strB + " at 3",
    };
    EXPECT_EQ(Capture.vecLines, vecExpected);
    Capture.vecLines.clear();
    List.EndSplice();
    EXPECT_TRUE(Capture.vecLines.empty());
}

// Refusals change nothing: Begin with an empty queue or no type, and blocks
// of the other kind of stream (PCM to a 1-bit writer, 1-bit to a PCM one).
TEST(clStreamWriterList, RefusalsAndForeignBlocks)
{
    TempFolder Folder;
    {
        clStreamWriterList List;
        List.SetFormat(clStreamWriterList::TYPE_WAV, 44100, 16, 2, false, 0);
        EXPECT_FALSE(List.IsActive());
        try
        {
            List.Begin(10);
            ADD_FAILURE() << "began";
        }
        catch (const clXStreamWriter &e)
        {
            EXPECT_STREQ(e.what(), "clStreamWriterList::Begin(): empty splice list");
        }
        // Nothing queued: blocks go nowhere.
        List.WritePCM(Ramp(20, 16).data(), 10);
    }
    {
        clStreamWriterList List;
        List.AddSplice(Splice(Folder.Path("none.wav"), 10));
        EXPECT_FALSE(List.IsActive());
        EXPECT_THROW(List.Begin(0), clXStreamWriter);
    }
    EXPECT_EQ(FilesIn(Folder), 0u);

    const std::vector<int32_t> vecPCM = Ramp(2 * 1000, 32);
    const std::vector<uint8_t> vecSDM = ByteCounter(2 * 1000);
    const struct
    {
        Type iType;
        uint32_t uBits;
        const char *cpExt;
    } Cases[] = {
        {clStreamWriterList::TYPE_DSF, 1, ".dsf"},  {clStreamWriterList::TYPE_DSDIFF, 1, ".dff"},
        {clStreamWriterList::TYPE_FLAC, 16, ".flac"}, {clStreamWriterList::TYPE_WAV, 16, ".wav"},
        {clStreamWriterList::TYPE_MP3, 16, ".mp3"},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpExt);
        const std::string strPath = Folder.Path(std::string("foreign") + c.cpExt);
        clStreamWriterList List;
        List.SetFormat(c.iType, c.uBits == 1 ? 2822400 : 44100, c.uBits, 2, false, 128);
        List.AddSplice(Splice(strPath, 500));
        List.Begin(0);
        if (c.uBits == 1)
            List.WritePCM(vecPCM.data(), 1000);
        else
            List.WriteSDM(vecSDM.data(), 1000);
        EXPECT_TRUE(List.IsActive());
        List.EndSplice();
        // Its track never came: no file takes the name.
        EXPECT_FALSE(Folder.Has(std::string("foreign") + c.cpExt));
    }
    EXPECT_EQ(FilesIn(Folder), 0u);
}

// A file that cannot be created ends the run: the writer's own exception
// reaches the caller once, later blocks touch nothing, and the files made
// before it are complete.
TEST(clStreamWriterList, FailedCreateSurfacesOnce)
{
    const struct
    {
        Type iType;
        uint32_t uBits;
        const char *cpExt;
        const std::type_info &Thrown;
        const char *cpPrefix;
    } Cases[] = {
        {clStreamWriterList::TYPE_WAV, 16, ".wav", typeid(clXWave), "clWaveIO::Create(): "},
        {clStreamWriterList::TYPE_FLAC, 16, ".flac", typeid(clXWriteFLAC), "clWriteFLAC::Create(): "},
        {clStreamWriterList::TYPE_WAVPACK, 16, ".wv", typeid(clXWriteWV), "clWriteWV::Create(): "},
        {clStreamWriterList::TYPE_MP3, 16, ".mp3", typeid(clXWriteMP3), "clWriteMP3::Create(): "},
        {clStreamWriterList::TYPE_DSF, 1, ".dsf", typeid(clXDSF), "clDSF::Create(): "},
        {clStreamWriterList::TYPE_DSDIFF, 1, ".dff", typeid(clXDSDIFF), "clDSDIFF::Create(): "},
    };
    const std::vector<int32_t> vecPCM = writertest::MakeSignal(4000, 2, 44100);
    const std::vector<uint8_t> vecSDM = ByteCounter(2 * 4000);
    for (const auto &c : Cases)
        for (bool bAtBegin : {true, false})
        {
            SCOPED_TRACE(std::string(c.cpExt) + (bAtBegin ? " at Begin" : " at a switch"));
            TempFolder Folder;
            const std::string strGood = Folder.Path(std::string("good") + c.cpExt);
            const std::string strBad = Folder.Path(std::string("missing/bad") + c.cpExt);
            clStreamWriterList List;
            List.SetFormat(c.iType, c.uBits == 1 ? 2822400 : 44100, c.uBits, 2, false, 128);
            if (!bAtBegin)
                List.AddSplice(Splice(strGood, 1000));
            List.AddSplice(Splice(strBad, 1000));
            List.AddSplice(Splice(Folder.Path(std::string("after") + c.cpExt), 1000));
            int iThrown = 0;
            const auto Call = [&](auto Step) {
                try
                {
                    Step();
                }
                catch (const clException &e)
                {
                    iThrown++;
                    EXPECT_TRUE(typeid(e) == c.Thrown) << typeid(e).name();
                    EXPECT_EQ(std::string(e.what()).rfind(c.cpPrefix, 0), 0u) << e.what();
                }
            };
            Call([&] { List.Begin(0); });
            for (int i = 0; i < 4; i++)
                Call([&] {
                    if (c.uBits == 1)
                        List.WriteSDM(vecSDM.data() + i * 2 * 1000, 1000);
                    else
                        List.WritePCM(vecPCM.data() + i * 2 * 1000, 1000);
                });
            EXPECT_EQ(iThrown, 1);
            EXPECT_FALSE(List.IsActive());
            EXPECT_TRUE(List.GetSplices().empty());
            Call([&] { List.EndSplice(); });
            EXPECT_EQ(iThrown, 1);
            EXPECT_FALSE(Folder.Has(std::string("after") + c.cpExt));
            if (bAtBegin)
                continue;
            // The first file was finished by the end of the run.
            if (c.iType == clStreamWriterList::TYPE_MP3)
                EXPECT_EQ(RunTool("mpg123 -q -t '" + strGood + "'").iStatus, 0);
            else if (c.uBits == 1)
                EXPECT_EQ(DecodeSDM(strGood).size(), 2u * 1000 / 8);
            else
                EXPECT_EQ(DecodePCM(c.iType, strGood, c.uBits).size(), 2u * 1000);
        }
}

// The window reads the queue while the playback thread writes
// and switches: every copy it gets is a consistent run of the queued
// splices, front first.
TEST(clStreamWriterList, QueueReadWhileWriting)
{
    TempFolder Folder;
    constexpr int kSplices = 150;
    clStreamWriterList List;
    List.SetFormat(clStreamWriterList::TYPE_WAV, 44100, 16, 1, false, 0);
    for (int i = 0; i < kSplices; i++)
        List.AddSplice(Splice(Folder.Path(std::to_string(i) + ".wav"), 7));
    List.Begin(0);
    std::atomic<bool> bDone{false};
    std::atomic<int> iBad{0};
    std::thread Window([&] {
        while (!bDone)
        {
            std::deque<clSplice> Copy = List.GetSplices();
            if (Copy.empty())
                continue;
            int iFirst = std::stoi(std::filesystem::path(Copy.front().path.c_str()).stem().string());
            for (size_t i = 0; i < Copy.size(); i++)
                if (std::filesystem::path(Copy[i].path.c_str()).stem().string() != std::to_string(iFirst + int(i)))
                    iBad++;
        }
    });
    const std::vector<int32_t> vecIn = Ramp(kSplices * 7, 16);
    Feed(vecIn, 1, {3, 11}, [&](const int32_t *ipBlock, uint64_t uiFrames) { List.WritePCM(ipBlock, uiFrames); });
    bDone = true;
    Window.join();
    EXPECT_EQ(iBad, 0);
    EXPECT_FALSE(List.IsActive());
    EXPECT_EQ(FilesIn(Folder), size_t(kSplices));
    EXPECT_EQ(DecodePCM(clStreamWriterList::TYPE_WAV, Folder.Path("149.wav"), 16),
              std::vector<int32_t>(vecIn.end() - 7, vecIn.end()));
}

// A file that cannot be finished on a full file system: EndSplice throws the
// writer's exception with the list ended, and the destructor, which never
// throws, logs it instead.
TEST(clStreamWriterList, UnfinishedFileOnFullTarget)
{
    writertest::FullTarget Target;
    if (!Target.IsMounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::vector<int32_t> vecIn = writertest::MakeSignal(3 * 44100, 2, 44100);
    for (bool bEnd : {true, false})
    {
        SCOPED_TRACE(bEnd ? "EndSplice" : "destructor");
        LogCapture Capture;
        {
            clStreamWriterList List;
            List.SetFormat(clStreamWriterList::TYPE_MP3, 44100, 16, 2, false, 320);
            List.AddSplice(Splice(Target.Path("full.mp3"), 0));
            List.Begin(0);
            try
            {
                // Writes fail once the 64 KiB are full; the flush and the
                // tag frame of the close then fail too.
                Feed(vecIn, 2, {1764},
                     [&](const int32_t *ipBlock, uint64_t uiFrames) { List.WritePCM(ipBlock, uiFrames); });
            }
            catch (const clXWriteMP3 &)
            {
            }
            Capture.vecLines.clear();
            if (bEnd)
            {
                EXPECT_THROW(List.EndSplice(), clXWriteMP3);
                EXPECT_FALSE(List.IsActive());
                List.WritePCM(vecIn.data(), 1000);
            }
        }
        std::vector<std::string> vecCaught;
        for (const std::string &strLine : Capture.vecLines)
            if (strLine.rfind("#clStreamWriterList::~clStreamWriterList(): clWriteMP3::Close(): ", 0) == 0)
                vecCaught.push_back(strLine);
        EXPECT_EQ(vecCaught.size(), bEnd ? 0u : 1u);
        std::filesystem::remove(Target.Path("full.mp3"));
    }
}

// Runs of one rate, each ended before its chain's tail and started again
// with the next chain's output: the run's last file takes the ring-out, the
// tail after it goes to no file, the next file takes its pre-roll, and the
// last file's end allowance follows the last run. Each step feeds frames of
// the ramp (the stream), ends or starts a run, or shortens the splice of a
// source track that ended early or ends the open-ended splice of a track of
// unknown length (the splices' tracks are numbered from 1): the queued
// splice, or the file being written, ends there, and the next file starts
// with the frame after it.
TEST(clStreamWriterList, RunsDropTheTailBetweenThemAndShortTracksEndEarly)
{
    enum eStep
    {
        FEED,
        END_RUN,
        START_RUN,
        SHORTEN,
        END_OPEN
    };
    struct Step
    {
        eStep Kind;
        uint64_t uiValue;
        uint32_t uSource = 0;  // SHORTEN's and END_OPEN's track
    };
    struct Case
    {
        const char *cpName;
        std::vector<int64_t> vecLengths;
        uint64_t uiPreroll;
        std::vector<Step> vecSteps;
        // Each file's first frame and frame count in the ramp.
        std::vector<std::pair<uint64_t, uint64_t>> vecFiles;
    };
    const Case Cases[] = {
        {"ring-out, tail dropped, pre-roll, last allowance",
         {100, 50, 80},
         10,
         {{FEED, 105}, {END_RUN, 10}, {FEED, 40}, {START_RUN, 7}, {FEED, 200}},
         {{0, 120}, {145, 57}, {202, 87}}},
        {"tail shorter than the ring-out",
         {100, 50},
         10,
         {{FEED, 105}, {END_RUN, 10}, {FEED, 5}, {START_RUN, 3}, {FEED, 100}},
         {{0, 110}, {110, 56}}},
        {"the run's last file already full",
         {100, 50},
         0,
         {{FEED, 100}, {END_RUN, 0}, {FEED, 30}, {START_RUN, 5}, {FEED, 80}},
         {{0, 100}, {130, 60}}},
        {"two runs ended",
         {20, 20, 20},
         4,
         {{FEED, 22}, {END_RUN, 4}, {FEED, 9}, {START_RUN, 6}, {FEED, 24}, {END_RUN, 6}, {FEED, 10},
          {START_RUN, 2}, {FEED, 40}},
         {{0, 28}, {31, 32}, {65, 24}}},
        {"one open-ended file takes everything",
         {0},
         10,
         {{FEED, 50}, {END_RUN, 10}, {FEED, 20}, {START_RUN, 5}, {FEED, 30}},
         {{0, 100}}},
        {"a queued splice shortened", {100, 50, 80}, 10, {{FEED, 60}, {SHORTEN, 20, 2}, {FEED, 300}},
         {{0, 110}, {110, 30}, {140, 90}}},
        {"the file being written shortened", {100, 50}, 0, {{FEED, 40}, {SHORTEN, 30, 1}, {FEED, 200}},
         {{0, 70}, {70, 50}}},
        {"shortened to what it took: the next file starts", {100, 50}, 0,
         {{FEED, 40}, {SHORTEN, 90, 1}, {FEED, 200}}, {{0, 40}, {40, 50}}},
        {"a queued splice keeps a frame", {100, 50, 80}, 0, {{FEED, 10}, {SHORTEN, 500, 2}, {FEED, 300}},
         {{0, 100}, {100, 1}, {101, 80}}},
        {"an open-ended splice and an unknown track stay", {0}, 0,
         {{FEED, 50}, {SHORTEN, 10, 1}, {SHORTEN, 10, 7}, {FEED, 50}}, {{0, 100}}},
        {"shortened after its run ended: the tail waits for the next run", {100, 50}, 10,
         {{FEED, 105}, {END_RUN, 10}, {SHORTEN, 20, 1}, {FEED, 40}, {START_RUN, 3}, {FEED, 100}},
         {{0, 105}, {145, 56}}},
        {"an open-ended splice ends with its track, pre-roll and all", {0, 50}, 10,
         {{FEED, 60}, {END_OPEN, 80, 1}, {FEED, 300}}, {{0, 90}, {90, 60}}},
        {"a queued open-ended splice", {100, 0, 50}, 0, {{FEED, 50}, {END_OPEN, 30, 2}, {FEED, 300}},
         {{0, 100}, {100, 30}, {130, 50}}},
        {"the last open-ended splice takes the rest", {100, 0}, 0, {{FEED, 50}, {END_OPEN, 30, 2}, {FEED, 200}},
         {{0, 100}, {100, 150}}},
        {"an open-ended splice that began a run", {100, 0, 50}, 10,
         {{FEED, 105}, {END_RUN, 10}, {FEED, 20}, {START_RUN, 4}, {FEED, 30}, {END_OPEN, 40, 2}, {FEED, 100}},
         {{0, 120}, {125, 44}, {169, 54}}},
    };
    constexpr uint32_t uChannels = 2;
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        TempFolder Folder;
        const std::vector<int32_t> vecIn = Ramp(1000 * uChannels, 32);
        {
            clStreamWriterList List;
            List.SetFormat(clStreamWriterList::TYPE_WAV, 44100, 32, uChannels, false, 0);
            for (size_t i = 0; i < c.vecLengths.size(); i++)
            {
                clSplice Next = Splice(Folder.Path(std::to_string(i) + ".wav"), c.vecLengths[i]);
                Next.source = uint32_t(i + 1);
                List.AddSplice(Next);
            }
            List.Begin(c.uiPreroll);
            uint64_t uiFed = 0;
            for (const Step &S : c.vecSteps)
                switch (S.Kind)
                {
                    case FEED:
                        List.WritePCM(vecIn.data() + uiFed * uChannels, S.uiValue);
                        uiFed += S.uiValue;
                        break;
                    case END_RUN:
                        List.EndRun(S.uiValue);
                        break;
                    case START_RUN:
                        List.StartRun(S.uiValue);
                        break;
                    case SHORTEN:
                        List.ShortenSplice(S.uSource, S.uiValue);
                        break;
                    case END_OPEN:
                        List.EndOpenSplice(S.uSource, S.uiValue);
                        break;
                }
            List.EndSplice();
        }
        ASSERT_EQ(FilesIn(Folder), c.vecFiles.size());
        for (size_t i = 0; i < c.vecFiles.size(); i++)
        {
            SCOPED_TRACE(i);
            const std::vector<int32_t> vecFile =
                DecodePCM(clStreamWriterList::TYPE_WAV, Folder.Path(std::to_string(i) + ".wav"), 32);
            const auto [uiFirst, uiFrames] = c.vecFiles[i];
            ASSERT_EQ(vecFile.size(), uiFrames * uChannels);
            EXPECT_TRUE(std::equal(vecFile.begin(), vecFile.end(), vecIn.begin() + long(uiFirst * uChannels)));
        }
    }
}

// The files of a folder whose names begin with '.': the temporary ones.
size_t HiddenFilesIn(const std::string &strFolder)
{
    size_t sizeHidden = 0;
    for (const auto &Entry : std::filesystem::directory_iterator(strFolder))
        sizeHidden += Entry.path().filename().string().rfind('.', 0) == 0 ? 1 : 0;
    return sizeHidden;
}

// Three tracks into a 1000 KiB tmpfs of the test's own (where mounting is
// not allowed, a 1000 KiB file-size limit): the short first track fits, the
// second does not. The write failure reaches the caller with its cause; the
// run is then abandoned as the engine does. Under the track names only whole
// files are left: the first, as long as its track by the reference tools, and
// the earlier run's second file, unchanged; no temporary file is left.
TEST(clStreamWriterList, FullDiskLeavesOnlyWholeFilesUnderTrackNames)
{
    const struct
    {
        Type iType;
        uint32_t uRate, uBits;
        const char *cpExt;
        int64_t iaFrames[3];
    } Cases[] = {
        // The noisy 24-bit FLAC takes about 100 KiB a second, 16-bit WAVE
        // 172, 1-bit DSF at 2.8 MHz 689.
        {clStreamWriterList::TYPE_FLAC, 44100, 24, ".flac", {44100, 20 * 44100, 44100}},
        {clStreamWriterList::TYPE_WAV, 44100, 16, ".wav", {66150, 8 * 44100, 44100}},
        {clStreamWriterList::TYPE_DSF, 2822400, 1, ".dsf", {846720, 2 * 2822400, 2822400}},
    };
    constexpr uint32_t uChannels = 2;
    const std::string strEarlier = "an earlier run's whole file";
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpExt);
        clPrivateTmpfs Disk(1000);
        std::unique_ptr<clFileSizeLimit> upLimit;
        TempFolder Plain;
        const std::string strFolder = Disk.Mounted() ? Disk.Root() : Plain.Root();
        if (!Disk.Mounted())
            upLimit = std::make_unique<clFileSizeLimit>(1000 << 10);
        const auto Name = [&](int i) { return strFolder + "/" + std::to_string(i) + c.cpExt; };
        {
            std::ofstream Earlier(Name(1));
            Earlier << strEarlier;
        }
        std::string strCaught;
        {
            clStreamWriterList List;
            List.SetFormat(c.iType, c.uRate, c.uBits, uChannels, false, 0);
            for (int i = 0; i < 3; i++)
                List.AddSplice(Splice(Name(i), c.iaFrames[i]));
            List.Begin(0);
            try
            {
                if (c.uBits == 1)
                {
                    const std::vector<uint8_t> vecIn = ByteCounter(uint64_t(c.iaFrames[0] + c.iaFrames[1]) / 8 * 2);
                    Feed(vecIn, uChannels, {4096},
                         [&](const uint8_t *ucpBlock, uint64_t uiCount) { List.WriteSDM(ucpBlock, uiCount); });
                }
                else
                {
                    const std::vector<int32_t> vecIn =
                        writertest::MakeSignal(uint64_t(c.iaFrames[0] + c.iaFrames[1]), uChannels, c.uRate);
                    Feed(vecIn, uChannels, {4096},
                         [&](const int32_t *ipBlock, uint64_t uiFrames) { List.WritePCM(ipBlock, uiFrames); });
                }
            }
            catch (const clException &e)
            {
                strCaught = e.what();
            }
            EXPECT_EQ(List.GetLastFile(), Name(1));
            // The close of a file that lost its data may fail as well.
            try
            {
                List.AbandonSplice();
            }
            catch (const clException &)
            {
            }
        }
        EXPECT_NE(strCaught.find(Disk.Mounted() ? "No space left on device" : "File too large"), std::string::npos)
            << strCaught;
        upLimit.reset();
        if (c.uBits == 1)
            EXPECT_EQ(DecodeSDM(Name(0)).size(), uint64_t(c.iaFrames[0]) / 8 * uChannels);
        else
        {
            if (c.iType == clStreamWriterList::TYPE_FLAC)
                EXPECT_EQ(RunTool("flac -s -t '" + Name(0) + "'").iStatus, 0);
            EXPECT_EQ(DecodePCM(c.iType, Name(0), c.uBits).size(), uint64_t(c.iaFrames[0]) * uChannels);
        }
        const std::vector<uint8_t> vecKept = ReadBytes(Name(1));
        EXPECT_TRUE(std::string(vecKept.begin(), vecKept.end()) == strEarlier) << vecKept.size() << " bytes";
        EXPECT_FALSE(std::filesystem::exists(Name(2)));
        EXPECT_EQ(HiddenFilesIn(strFolder), 0u);
        std::filesystem::remove(Name(0) + ".raw");
        std::filesystem::remove(Name(0) + ".wv");
    }
}

// A run that ends before a track is whole (the user's stop, a signal), or
// that failed elsewhere: each file takes its name only when its track is
// whole, an open-ended file at a plain end; a file of the same name from an
// earlier run stays as it was, and no temporary file is left.
TEST(clStreamWriterList, EndedRunNamesOnlyWholeFiles)
{
    const struct
    {
        const char *cpName;
        int64_t iaFrames[2];
        uint64_t uiFed;
        bool bAbandon;
        bool baNamed[2];  // which names the run leaves on its own files
    } Cases[] = {
        {"stopped inside the second track", {1000, 1000}, 1500, false, {true, false}},
        {"stopped one frame short", {1000, 1000}, 1999, false, {true, false}},
        {"stopped inside the first track", {1000, 1000}, 400, false, {false, false}},
        {"stopped in an open-ended file", {1000, 0}, 1500, false, {true, true}},
        {"an open-ended file of a failed run", {1000, 0}, 1500, true, {true, false}},
        {"a failed run's file that was whole", {1000, 1000}, 1000, true, {true, false}},
    };
    const struct
    {
        Type iType;
        uint32_t uBits;
        const char *cpExt;
    } Formats[] = {
        {clStreamWriterList::TYPE_FLAC, 16, ".flac"},
        {clStreamWriterList::TYPE_WAV, 16, ".wav"},
        {clStreamWriterList::TYPE_DSF, 1, ".dsf"},
        {clStreamWriterList::TYPE_MP3, 16, ".mp3"},
    };
    constexpr uint32_t uChannels = 2;
    for (const auto &f : Formats)
        for (const auto &c : Cases)
        {
            SCOPED_TRACE(std::string(f.cpExt) + ": " + c.cpName);
            TempFolder Folder;
            const auto Name = [&](int i) { return Folder.Path(std::to_string(i) + f.cpExt); };
            {
                std::ofstream Earlier(Name(1));
                Earlier << "earlier";
            }
            // 1-bit lengths in bytes per channel, as the writer counts them.
            const int64_t iScale = f.uBits == 1 ? 8 : 1;
            {
                clStreamWriterList List;
                List.SetFormat(f.iType, f.uBits == 1 ? 2822400 : 44100, f.uBits, uChannels, false, 128);
                for (int i = 0; i < 2; i++)
                    List.AddSplice(Splice(Name(i), c.iaFrames[i] * iScale));
                List.Begin(0);
                if (f.uBits == 1)
                {
                    const std::vector<uint8_t> vecIn = ByteCounter(c.uiFed * uChannels);
                    List.WriteSDM(vecIn.data(), c.uiFed);
                }
                else
                {
                    const std::vector<int32_t> vecIn = writertest::MakeSignal(c.uiFed, uChannels, 44100);
                    List.WritePCM(vecIn.data(), c.uiFed);
                }
                if (c.bAbandon)
                    List.AbandonSplice();
                else
                    List.EndSplice();
            }
            EXPECT_EQ(Folder.Has(std::string("0") + f.cpExt), c.baNamed[0]);
            const std::vector<uint8_t> vecSecond = ReadBytes(Name(1));
            EXPECT_EQ(std::string(vecSecond.begin(), vecSecond.end()) == "earlier", !c.baNamed[1]);
            EXPECT_EQ(HiddenFilesIn(Folder.Root()), 0u);
            if (c.baNamed[0] && f.iType == clStreamWriterList::TYPE_FLAC)
                EXPECT_EQ(DecodePCM(f.iType, Name(0), f.uBits).size(), uint64_t(c.iaFrames[0]) * uChannels);
            if (c.baNamed[0] && f.iType == clStreamWriterList::TYPE_DSF)
                EXPECT_EQ(DecodeSDM(Name(0)).size(), uint64_t(c.iaFrames[0]) * uChannels);
            if (c.baNamed[1] && f.iType == clStreamWriterList::TYPE_WAV)
                EXPECT_EQ(DecodePCM(f.iType, Name(1), f.uBits).size(), (c.uiFed - 1000) * uChannels);
        }
}

// The temporary name: hidden beside the final one.
TEST(clStreamWriterList, PartFileNames)
{
    EXPECT_EQ(PartFileName("/out/a.flac"), "/out/.a.flac.part");
    EXPECT_EQ(PartFileName("/out/sub dir/01 b.wav"), "/out/sub dir/.01 b.wav.part");
    EXPECT_EQ(PartFileName("a.dsf"), ".a.dsf.part");
}

}  // namespace writerlisttest
