/*
 * Checks how clAudioTransport scans a path, orders its tracks, picks a folder picture and resets,
 * using TestTransport on real files in temporary folders. Track numbers must be in mapNumbers
 * before Open, which looks them up between the scan and IndexTracks. The results are then read
 * back through the track getters, which count from 1, and through the cover fields. A folder
 * without tracks makes Open return false, while a path that is refused throws clXDirTree. One test
 * fills the table with Add instead and calls IndexTracks itself.
 */
#include "sources/clAudioTransport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sources/TestTransport.h"
#include "tests/system/TempFolder.h"

namespace audio_transport_scan_test
{

namespace
{

std::vector<std::string> Files(TestTransport &T)
{
    std::vector<std::string> vecFiles;
    for (uint32_t n = 1; n <= T.GetLastTrack(); n++)
        vecFiles.push_back(T.GetTrackFile(n));
    return vecFiles;
}

std::string Cover(const TestTransport &T)
{
    return T.cpCover ? std::string(reinterpret_cast<const char *>(T.cpCover.get()), T.uCoverSize) : std::string("<none>");
}

}  // namespace

TEST(clAudioTransportScan, FolderOrderAndTrackNumbers)
{
    struct Case
    {
        std::vector<std::pair<std::string, uint32_t>> vecFiles;  // name, track number
        std::vector<std::string> vecOrder;
    };
    // Number 0, meaning none, sorts ahead of the rest, and 9 comes before 10 because numbers are
    // not compared as text. A hidden .flac file is still a track, unlike a hidden picture.
    const Case Cases[] = {
        // Names compare byte by byte: capitals first.
        {{{"b.flac", 0}, {"C.flac", 0}, {"a.flac", 0}}, {"C.flac", "a.flac", "b.flac"}},
        {{{"x.flac", 10}, {"y.flac", 9}, {"z.flac", 0}}, {"z.flac", "y.flac", "x.flac"}},
        // Disc x 100 + track: disc 1 before disc 2, numbers above 0xff too.
        {{{"a.flac", 201}, {"b.flac", 102}, {"c.flac", 101}, {"d.flac", 1001}, {"e.flac", 202}},
         {"c.flac", "b.flac", "a.flac", "e.flac", "d.flac"}},
        // Equal numbers keep the name order; other files are no tracks.
        {{{"2 two.flac", 5}, {"1 one.flac", 5}, {"notes.txt", 0}, {"cover.flac.txt", 0}, {".hidden.flac", 7}},
         {"1 one.flac", "2 two.flac", ".hidden.flac"}},
        {{}, {}},
        {{{"readme.txt", 0}}, {}},
    };
    for (const Case &C : Cases)
    {
        TempFolder Temp;
        TestTransport T;
        for (const auto &[strName, uTrack] : C.vecFiles)
        {
            Temp.WriteFile(strName, "audio");
            T.mapNumbers[strName] = uTrack;
        }
        EXPECT_EQ(T.Open(Temp.Root().c_str(), true), !C.vecOrder.empty());
        EXPECT_EQ(Files(T), C.vecOrder);
        EXPECT_STREQ(T.strPath.c_str(), (Temp.Root() + "/").c_str());
        EXPECT_EQ(T.iCoverType, 0);
        EXPECT_EQ(T.cpCover, nullptr);
        if (!C.vecOrder.empty())
        {
            EXPECT_EQ(T.GetTrackURI(1).c_str(), "file://" + Temp.Root() + "/" + C.vecOrder[0]);
        }
    }
}

TEST(clAudioTransportScan, SubfoldersAreNotEntered)
{
    TempFolder Temp;
    Temp.WriteFile("top.flac", "");
    // The folder's own name ends in .flac and so passes IsSupportedFile; it must be left out for
    // being a folder.
    std::filesystem::create_directory(Temp.Path("disc2.flac"));
    Temp.WriteFile("disc2.flac/inner.flac", "");
    TestTransport T;
    ASSERT_TRUE(T.Open(Temp.Root().c_str(), false));
    EXPECT_EQ(Files(T), std::vector<std::string>{"top.flac"});
}

// The first candidate in name order wins, whatever its format; hidden files
// and supported files never count.
TEST(clAudioTransportScan, FolderPictureChoice)
{
    struct Case
    {
        std::vector<std::string> vecFiles;  // each file holds its own name
        int32_t iType;
        std::string strBytes;
    };
    // Discover.gif shows that the word may stand inside a name, and Cover.JPG and FOLDER.JPEG that
    // case does not matter. "._cover.jpg" sorts first but is hidden, cover.jpg.txt has the wrong
    // ending, and coverart.bmp is passed over for the GIF that follows it.
    const Case Cases[] = {
        {{"Cover.JPG", "folder.png"}, clTrackInfo::PICTURE_JPEG, "Cover.JPG"},
        {{"folder.png", "zcover.jpeg"}, clTrackInfo::PICTURE_PNG, "folder.png"},
        {{"Discover.gif", "cover.jpg.txt"}, clTrackInfo::PICTURE_GIF, "Discover.gif"},
        {{"cover.jpg.txt", "FOLDER.JPEG"}, clTrackInfo::PICTURE_JPEG, "FOLDER.JPEG"},
        {{"._cover.jpg", "cover.png"}, clTrackInfo::PICTURE_PNG, "cover.png"},
        {{"._cover.jpg", ".folder.gif"}, clTrackInfo::PICTURE_NONE, "<none>"},
        {{"cover.flac", "front.jpg", "art.png"}, clTrackInfo::PICTURE_NONE, "<none>"},
        {{"coverart.bmp", "the folder.gif"}, clTrackInfo::PICTURE_GIF, "the folder.gif"},
    };
    for (const Case &C : Cases)
    {
        TempFolder Temp;
        for (const std::string &strName : C.vecFiles)
            Temp.WriteFile(strName, strName);
        Temp.WriteFile("song.flac", "audio");
        TestTransport T;
        ASSERT_TRUE(T.Open(Temp.Root().c_str(), true));
        EXPECT_EQ(T.iCoverType, C.iType) << C.vecFiles[0];
        EXPECT_EQ(Cover(T), C.strBytes) << C.vecFiles[0];
        EXPECT_EQ(T.GetPictureType(), C.iType);
        EXPECT_EQ(T.GetPictureSize(), C.iType != 0 ? C.strBytes.size() : 0u);
        EXPECT_EQ(T.GetPicture(), T.cpCover.get());
        // cover.flac is a supported file, so it counts as a track next to song.flac and not as a
        // picture.
        const bool bFlacTrack = C.vecFiles[0] == "cover.flac";
        EXPECT_EQ(T.GetLastTrack(), bFlacTrack ? 2u : 1u);
    }
}

TEST(clAudioTransportScan, EmptyPictureIsHeldAndWins)
{
    TempFolder Temp;
    Temp.WriteFile("a_cover.jpg", "");
    Temp.WriteFile("b_cover.png", "png bytes");
    TestTransport T;
    // No track is found, so Open returns false, yet the picture fields stay filled. The empty
    // a_cover.jpg comes first by name and is not given up for the PNG that has bytes.
    EXPECT_FALSE(T.Open(Temp.Root().c_str(), true));
    EXPECT_EQ(T.iCoverType, clTrackInfo::PICTURE_JPEG);
    EXPECT_EQ(T.uCoverSize, 0u);
}

// A picture far larger than anything else read here comes back byte for byte.
TEST(clAudioTransportScan, LargePictureBytesArriveWhole)
{
    TempFolder Temp;
    std::string strPicture(3 * 1024 * 1024 + 17, '\0');
    // Each byte is bits 13 to 20 of the product, a pattern that repeats only after 2097152 bytes,
    // so lost or swapped blocks show up.
    for (size_t i = 0; i < strPicture.size(); i++)
        strPicture[i] = static_cast<char>((i * 2654435761u) >> 13);
    Temp.WriteFile("folder.jpg", strPicture);
    TestTransport T;
    T.Open(Temp.Root().c_str(), true);
    EXPECT_EQ(T.uCoverSize, strPicture.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of picture.
    EXPECT_TRUE(Cover(T) == strPicture);
}

TEST(clAudioTransportScan, SingleFileAndRefusedPaths)
{
    TempFolder Temp;
    Temp.WriteFile("one.flac", "audio");
    Temp.WriteFile("cover.jpg", "jpeg");
    Temp.WriteFile("notes.txt", "text");

    TestTransport T;
    ASSERT_TRUE(T.Open(Temp.Path("one.flac").c_str(), true));
    EXPECT_EQ(Files(T), std::vector<std::string>{Temp.Path("one.flac")});
    EXPECT_TRUE(T.strPath.IsEmpty());
    EXPECT_EQ(T.iCoverType, 0);  // no folder scan, no picture
    EXPECT_EQ(T.GetTrackURI(1).c_str(), "file://" + Temp.Path("one.flac"));

    for (const std::string &strPath : {Temp.Path("notes.txt"), Temp.Path("missing"), Temp.Path("missing.flac")})
    {
        // Opening the folder first gives the refused path tracks, a path and a picture to clear.
        T.Open(Temp.Root().c_str(), true);
        ASSERT_FALSE(T.IsEmpty());
        // An existing file of an unsupported type fails with the same text as a missing one, and a
        // .flac ending does not help a file that is not there.
        EXPECT_EQ(Thrown<clXDirTree>([&] { T.Open(strPath.c_str(), true); }), "clDirEntry::ReadDir(): FindFirstFileW()")
            << strPath;
        EXPECT_TRUE(T.IsEmpty());
        EXPECT_TRUE(T.strPath.IsEmpty());
        EXPECT_EQ(T.cpCover, nullptr);
    }
    // The cast gives both list elements one type; a bare nullptr beside "" would not compile.
    // Neither path throws.
    for (const char *cpPath : {static_cast<const char *>(nullptr), ""})
    {
        EXPECT_FALSE(T.Open(cpPath, true));
        EXPECT_TRUE(T.strPath.IsEmpty());
    }
}

TEST(clAudioTransportScan, IndexKeepsTheFirstOfEqualKeys)
{
    TestTransport T;
    clTrackInfo First, Second, Other;
    First.uTrack = Second.uTrack = 3;
    First.spTitle = MakeSharedText("first");
    Second.spTitle = MakeSharedText("second");
    // 0x100 has a low byte of 0, so a key cut to 8 bits would wrongly put zz.flac ahead of number
    // 3.
    Other.uTrack = 0x100;
    T.Add("same.flac", First);
    T.Add("zz.flac", Other);
    T.Add("same.flac", Second);
    T.IndexTracks();
    ASSERT_EQ(T.vecTracks.size(), 2u);
    EXPECT_STREQ(T.GetTrackName(1), "first");
    EXPECT_STREQ(T.GetTrackFile(2), "zz.flac");
}

TEST(clAudioTransportScan, ClearAndReset)
{
    TempFolder Temp;
    Temp.WriteFile("a.flac", "");
    Temp.WriteFile("b.flac", "");
    Temp.WriteFile("folder.gif", "GIF89a");
    TestTransport T;
    // The numbers reverse the name order, so b.flac coming first can only be due to them.
    T.mapNumbers = {{"a.flac", 2}, {"b.flac", 1}};
    ASSERT_TRUE(T.Open(Temp.Root().c_str(), true));
    EXPECT_EQ(T.GetTrackNumber(1), 1u);
    T.ClearTrackInfo();
    // Clearing wipes the numbers but does not sort again: the rows keep their places, and the
    // picture stays until Close.
    EXPECT_EQ(Files(T), (std::vector<std::string>{"b.flac", "a.flac"}));
    EXPECT_EQ(T.GetTrackNumber(1), 0u);
    EXPECT_EQ(T.iCoverType, clTrackInfo::PICTURE_GIF);

    T.uCurrent = 1;
    T.uiPosition = 1234;
    T.Close();
    EXPECT_TRUE(T.IsEmpty());
    EXPECT_EQ(T.uCurrent, 0u);
    EXPECT_EQ(T.uiPosition, 0u);
    EXPECT_TRUE(T.strPath.IsEmpty());
    EXPECT_EQ(T.iCoverType, 0);
    EXPECT_EQ(T.uCoverSize, 0u);
    EXPECT_EQ(T.cpCover, nullptr);
    EXPECT_EQ(T.GetPictureType(), 0);
}

}  // namespace audio_transport_scan_test
