#include "formats/clWriteFLAC.h"

#include <FLAC/metadata.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/formats/WriterTestSupport.h"

namespace write_flac_test
{

using namespace writertest;

namespace
{

// The samples flac decodes from strPath, as little-endian signed integers of
// uBytes bytes.
std::vector<int32_t> DecodeFLAC(const TempFolder &Folder, const std::string &strPath, uint32_t uBytes)
{
    std::string strRaw = Folder.Path("decoded.raw");
    ToolResult Result = RunTool("flac -d -s -f --force-raw-format --endian=little --sign=signed -o '" + strRaw +
                                "' '" + strPath + "'");
    EXPECT_EQ(Result.iStatus, 0) << Result.strOutput;
    return DecodeLE(ReadBytes(strRaw), uBytes);
}

std::string Metaflac(const std::string &strArgs, const std::string &strPath)
{
    ToolResult Result = RunTool("metaflac " + strArgs + " '" + strPath + "'");
    EXPECT_EQ(Result.iStatus, 0) << Result.strOutput;
    return Result.strOutput;
}

}  // namespace

// Each width: flac verifies the stream, metaflac reports the declared format,
// and the decoded samples are the input shifted right without rounding.
TEST(clWriteFLAC, WidthsDecodeToTheShiftedInput)
{
    struct Case
    {
        uint32_t uRate, uBits, uChannels, uStreamBits;
    } const Cases[] = {
        {44100, 16, 2, 16}, {48000, 20, 1, 24}, {96000, 24, 6, 24}, {384000, 32, 8, 32},
        {705600, 24, 2, 24},  // above the subset's rates
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(std::to_string(c.uRate) + "/" + std::to_string(c.uBits) + "/" + std::to_string(c.uChannels));
        TempFolder Folder;
        std::string strPath = Folder.Path("out.flac");
        std::vector<int32_t> vecIn = MakeSignal(10007, c.uChannels, c.uRate);
        // Values that show the shift: full scale, +1 and -1 below the stream's step.
        vecIn[0] = 32767 * 65536;
        vecIn[1 % vecIn.size()] = 1;
        vecIn[2 % vecIn.size()] = -1;
        clWriteFLAC Writer;
        Writer.Create(strPath.c_str(), c.uRate, c.uBits, c.uChannels, clTrackInfo());
        // Two blocks, the second with a partial frame that is left out.
        EXPECT_EQ(Writer.Write(vecIn.data(), 4000 * c.uChannels), 4000u * c.uChannels);
        uint64_t uiRest = vecIn.size() - 4000 * c.uChannels;
        EXPECT_EQ(Writer.Write(vecIn.data() + 4000 * c.uChannels, uiRest), uiRest);
        Writer.Close();

        ToolResult Test = RunTool("flac -t -s '" + strPath + "'");
        EXPECT_EQ(Test.iStatus, 0) << Test.strOutput;
        EXPECT_EQ(Metaflac("--show-bps --show-sample-rate --show-channels --show-total-samples", strPath),
                  std::to_string(c.uStreamBits) + "\n" + std::to_string(c.uRate) + "\n" +
                      std::to_string(c.uChannels) + "\n10007\n");
        std::vector<int32_t> vecOut = DecodeFLAC(Folder, strPath, c.uStreamBits / 8);
        ASSERT_EQ(vecOut.size(), vecIn.size());
        size_t sizeWrong = 0;
        for (size_t i = 0; i < vecIn.size(); i++)
            sizeWrong += vecOut[i] != (vecIn[i] >> (32 - c.uStreamBits));
        EXPECT_EQ(sizeWrong, 0u);
        if (c.uStreamBits == 16)
        {
            EXPECT_EQ(vecOut[0], 32767);
        }
        if (c.uStreamBits < 32)
        {
            EXPECT_EQ(vecOut[1 % vecOut.size()], 0);
        }
        EXPECT_EQ(vecOut[2 % vecOut.size()], -1);
    }
}

// A count that is not a whole number of frames encodes the whole frames only.
TEST(clWriteFLAC, PartialFrameIsLeftOut)
{
    TempFolder Folder;
    std::string strPath = Folder.Path("odd.flac");
    std::vector<int32_t> vecIn = MakeSignal(1000, 2, 44100);
    clWriteFLAC Writer;
    Writer.Create(strPath.c_str(), 44100, 16, 2, clTrackInfo());
    EXPECT_EQ(Writer.Write(vecIn.data(), 1999), 1999u);
    EXPECT_EQ(Writer.Write(vecIn.data(), 0), 0u);
    Writer.Close();
    EXPECT_EQ(Metaflac("--show-total-samples", strPath), "999\n");
}

// Texts become Vorbis comments in their fixed order, the picture a front-cover block with the MIME type of its code.
TEST(clWriteFLAC, TagsAndPictureFromTheRecord)
{
    TempFolder Folder;
    std::string strPath = Folder.Path("tags.flac");
    clTrackInfo Track;
    Track.uTrack = 7;
    Track.spArtist = MakeSharedText("Art\xC3\xA9");
    Track.spPerformer = MakeSharedText("Perf");
    Track.spAlbum = MakeSharedText("Alb");
    Track.spGenre = MakeSharedText("Jazz");
    Track.spDate = MakeSharedText("1999-12-31");
    Track.spAlbumArtist = MakeSharedText("Various");
    Track.spComposer = MakeSharedText("Comp");
    const std::vector<uint8_t> vecPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 0, 4};
    Track.iPictureType = clTrackInfo::PICTURE_PNG;
    Track.uPictureSize = uint32_t(vecPng.size());
    Track.spPicture = MakeSharedBytes(vecPng.data(), vecPng.size());
    Track.uSampleRate = 48000;
    Track.uBits = 24;
    Track.uChannels = 2;
    std::vector<int32_t> vecIn = MakeSignal(4800, 2, 48000);

    clWriteFLAC Writer;
    Writer.Create(strPath.c_str(), 0, 0, 0, Track);  // format from the record
    Writer.Write(vecIn.data(), vecIn.size());
    Writer.Close();

    EXPECT_EQ(RunTool("flac -t -s '" + strPath + "'").iStatus, 0);
    EXPECT_EQ(Metaflac("--show-bps --show-sample-rate", strPath), "24\n48000\n");
    EXPECT_EQ(Metaflac("--export-tags-to=-", strPath),
              "TRACKNUMBER=7\nARTIST=Art\xC3\xA9\nPERFORMER=Perf\nALBUM=Alb\nGENRE=Jazz\n"
              "DATE=1999-12-31\nALBUMARTIST=Various\nCOMPOSER=Comp\n");
    std::string strList = Metaflac("--list --block-type=PICTURE", strPath);
    EXPECT_NE(strList.find("type: 3 (Cover (front))"), std::string::npos) << strList;
    EXPECT_NE(strList.find("MIME type: image/png"), std::string::npos) << strList;
    std::string strPicture = Folder.Path("picture.bin");
    Metaflac("--export-picture-to='" + strPicture + "'", strPath);
    EXPECT_EQ(ReadBytes(strPicture), vecPng);
}

// Which records give a picture block and with which MIME type; a record
// without anything still gives an (empty) comment block.
TEST(clWriteFLAC, PictureBlockByTypeCode)
{
    struct Case
    {
        int32_t iType;
        uint32_t uSize;
        const char *cpMime;  // null: no picture block
    } const Cases[] = {
        {clTrackInfo::PICTURE_LINK, 5, "-->"},
        {clTrackInfo::PICTURE_JPEG, 5, "image/jpeg"},
        {clTrackInfo::PICTURE_GIF, 5, "image/gif"},
        {clTrackInfo::PICTURE_NONE, 5, nullptr},
        {clTrackInfo::PICTURE_PNG, 0, nullptr},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.iType);
        TempFolder Folder;
        std::string strPath = Folder.Path("p.flac");
        clTrackInfo Track;
        Track.iPictureType = c.iType;
        Track.uPictureSize = c.uSize;
        Track.spPicture = MakeSharedBytes("x.jpg", 5);
        clWriteFLAC Writer;
        Writer.Create(strPath.c_str(), 44100, 16, 1, Track);
        Writer.Close();
        std::string strList = Metaflac("--list", strPath);
        EXPECT_NE(strList.find("type: 4 (VORBIS_COMMENT)"), std::string::npos);
        EXPECT_NE(strList.find("comments: 0"), std::string::npos);
        EXPECT_EQ(strList.find("type: 6 (PICTURE)") != std::string::npos, c.cpMime != nullptr);
        if (c.cpMime)
        {
            EXPECT_NE(strList.find(std::string("MIME type: ") + c.cpMime + "\n"), std::string::npos) << strList;
        }
    }
}

// A FLAC source's own comment and picture blocks pass unchanged; the
// record's texts are then not used.
TEST(clWriteFLAC, SourceBlocksPassUnchanged)
{
    TempFolder Folder;
    std::string strPath = Folder.Path("src.flac");
    FLAC__StreamMetadata *pComment = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__StreamMetadata_VorbisComment_Entry Entry;
    ASSERT_TRUE(FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&Entry, "TITLE", "From source"));
    ASSERT_TRUE(FLAC__metadata_object_vorbiscomment_append_comment(pComment, Entry, false));
    FLAC__StreamMetadata *pPicture = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
    pPicture->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_BACK_COVER;
    char caMime[] = "image/gif";
    ASSERT_TRUE(FLAC__metadata_object_picture_set_mime_type(pPicture, caMime, true));
    FLAC__byte caData[] = {'G', 'I', 'F', '8', '9', 'a'};
    ASSERT_TRUE(FLAC__metadata_object_picture_set_data(pPicture, caData, sizeof caData, true));

    clTrackInfo Track;
    Track.spTitle = MakeSharedText("Not used");
    Track.spMetadata = MakeSharedFLACMetadata(pComment);
    Track.listMetadata.push_back(MakeSharedFLACMetadata(pPicture));
    FLAC__metadata_object_delete(pComment);
    FLAC__metadata_object_delete(pPicture);

    clWriteFLAC Writer;
    Writer.Create(strPath.c_str(), 44100, 16, 2, Track);
    Writer.Close();
    EXPECT_EQ(Metaflac("--export-tags-to=-", strPath), "TITLE=From source\n");
    std::string strList = Metaflac("--list --block-type=PICTURE", strPath);
    EXPECT_NE(strList.find("type: 4 (Cover (back))"), std::string::npos) << strList;
    EXPECT_NE(strList.find("MIME type: image/gif"), std::string::npos);
}

// A Create while a file is open finishes it; both files are complete.
TEST(clWriteFLAC, ReuseFinishesTheOpenFile)
{
    TempFolder Folder;
    std::vector<int32_t> vecIn = MakeSignal(3000, 2, 44100);
    clWriteFLAC Writer;
    Writer.Close();  // never created: nothing to do
    for (int i = 0; i < 2; i++)
    {
        std::string strPath = Folder.Path("f" + std::to_string(i) + ".flac");
        clTrackInfo Track;
        Track.spTitle = MakeSharedText(("Title " + std::to_string(i)).c_str());
        Writer.Create(strPath.c_str(), 44100, 16, 2, Track);
        Writer.Write(vecIn.data(), (i + 1) * 2000);
    }
    Writer.Close();
    Writer.Close();
    for (int i = 0; i < 2; i++)
    {
        std::string strPath = Folder.Path("f" + std::to_string(i) + ".flac");
        EXPECT_EQ(RunTool("flac -t -s '" + strPath + "'").iStatus, 0);
        EXPECT_EQ(Metaflac("--show-total-samples --show-tag=TITLE", strPath),
                  std::to_string((i + 1) * 1000) + "\nTITLE=Title " + std::to_string(i) + "\n");
    }
}

// A format the encoder refuses fails at its initialisation, leaving the new
// file open until Close; a file that cannot be opened fails with its errno.
TEST(clWriteFLAC, CreateFailures)
{
    TempFolder Folder;
    std::string strPath = Folder.Path("bad.flac");
    clWriteFLAC Writer;
    try
    {
        Writer.Create(strPath.c_str(), 44100, 16, 9, clTrackInfo());
        FAIL() << "9 channels accepted";
    }
    catch (const clXWriteFLAC &e)
    {
        EXPECT_STREQ(e.what(), "clWriteFLAC::Create(): FLAC__stream_encoder_init_stream(): "
                               "FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS");
    }
    EXPECT_TRUE(Folder.Has("bad.flac"));
    EXPECT_NO_THROW(Writer.Close());
    EXPECT_TRUE(ReadBytes(strPath).empty());

    try
    {
        Writer.Create(Folder.Path("missing/x.flac").c_str(), 44100, 16, 2, clTrackInfo());
        FAIL() << "a file in a missing folder was created";
    }
    catch (const clXWriteFLAC &e)
    {
        EXPECT_EQ(e.GetErrorCode(), ENOENT);
        EXPECT_EQ(std::string(e.what()).rfind("clWriteFLAC::Create(): clFileIO::", 0), 0u) << e.what();
    }
    Writer.Close();
}

// A file that cannot be completed on a full file system is never reported
// as written: Close throws after closing, and the writer is ready again.
TEST(clWriteFLAC, CloseOnFullTargetThrows)
{
    FullTarget Target;
    if (!Target.IsMounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    std::vector<int32_t> vecIn = MakeSignal(48000, 2, 48000);
    clWriteFLAC Writer;
    Writer.Create(Target.Path("full.flac").c_str(), 48000, 24, 2, clTrackInfo());
    try
    {
        Writer.Write(vecIn.data(), vecIn.size());
    }
    catch (const clXWriteFLAC &)
    {
    }
    EXPECT_THROW(Writer.Close(), clXWriteFLAC);
    TempFolder Folder;
    std::string strPath = Folder.Path("after.flac");
    Writer.Create(strPath.c_str(), 48000, 24, 2, clTrackInfo());
    Writer.Write(vecIn.data(), 2000);
    Writer.Close();
    EXPECT_EQ(RunTool("flac -t -s '" + strPath + "'").iStatus, 0);
}

}  // namespace write_flac_test
