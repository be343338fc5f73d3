/*
 * Turns clTrackInfo records into ID3 tags with SetFromTrackInfo and parses the resulting bytes
 * into a second tag, whose getters and frame map show what was written. SetFromTrackInfo adds the
 * frames and also builds the buffer, so no Serialize call is needed in between. It does not clear
 * what the tag already holds.
 */
#include "formats/clID3tag.h"

#include <gtest/gtest.h>

#include <string>

#include "track/clTrackInfo.h"

namespace id3tag_track_test
{

namespace
{

// The tag made from the record, read back.
void RoundTrip(const clTrackInfo &Track, clID3tag &Back)
{
    // This tag and its buffer are gone when the function returns, so Back has to keep its own copy
    // of everything it parsed.
    clID3tag tag;
    tag.SetFromTrackInfo(Track);
    Back.Parse(tag.GetBuffer(), uint64_t(tag.GetBufferSize()));
}

}  // namespace

TEST(clID3tagTrack, RecordToTagToGetters)
{
    clTrackInfo Track;
    Track.spArtist = MakeSharedText("Art\xC3\xA9");
    Track.spComposer = MakeSharedText("Comp");
    Track.spAlbumArtist = MakeSharedText("Various");
    Track.spAlbum = MakeSharedText("Album");
    Track.spTitle = MakeSharedText("Title");
    Track.spGenre = MakeSharedText("Jazz");
    Track.spDate = MakeSharedText("1999-12-31T23:59");
    // The performer is left out of the tag: the getter below returns an empty text and the list of
    // keys has no TOPE.
    Track.spPerformer = MakeSharedText("not written");
    // The number goes out whole in TRCK; no TPOS frame is made from the hundreds, as the list of
    // keys shows.
    Track.uTrack = 105;
    const unsigned char Png[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    Track.iPictureType = clTrackInfo::PICTURE_PNG;
    Track.uPictureSize = sizeof Png;
    Track.spPicture = MakeSharedBytes(Png, sizeof Png);
    clID3tag Back;
    RoundTrip(Track, Back);
    EXPECT_STREQ(Back.GetArtist().c_str(), "Art\xC3\xA9");
    EXPECT_STREQ(Back.GetComposer().c_str(), "Comp");
    EXPECT_STREQ(Back.GetAlbumArtist().c_str(), "Various");
    EXPECT_STREQ(Back.GetAlbum().c_str(), "Album");
    EXPECT_STREQ(Back.GetTitle().c_str(), "Title");
    EXPECT_STREQ(Back.GetGenre().c_str(), "Jazz");
    EXPECT_STREQ(Back.GetDate().c_str(), "1999-12-31T23:59");
    EXPECT_TRUE(Back.GetPerformer().IsEmpty());
    EXPECT_EQ(Back.GetTrackNumber(), 105);
    EXPECT_STREQ(Back.GetPictureMimeType(), "image/png");
    ASSERT_EQ(Back.GetPictureSize(), int64_t(sizeof Png));
    // Compared with an explicit length because picture bytes have no terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(Back.GetPictureData()), sizeof Png),
              std::string(reinterpret_cast<const char *>(Png), sizeof Png));
    // Frames in key order.
    std::string strKeys;
    for (const auto &Entry : Back.GetFrames())
        strKeys += std::string(Entry.first.c_str()) + " ";
    // The date is written as TDRL, and each field that was set gives exactly one frame.
    EXPECT_EQ(strKeys, "APIC TALB TCOM TCON TDRL TIT2 TPE1 TPE2 TRCK ");
}

TEST(clID3tagTrack, WhatIsWritten)
{
    const unsigned char Bytes[] = {1, 2, 3};
    // A picture frame needs all three: a type other than 0, a size other than 0, and the bytes. An
    // unknown type such as 9 does not suppress the picture, it only gets the general MIME type.
    const struct
    {
        const char *cpName;
        int32_t iPictureType;
        uint32_t uPictureSize;
        bool bBytes;
        const char *cpMime;  // null: no picture frame
    } Cases[] = {{"jpeg", 2, 3, true, "image/jpeg"},  {"link", 1, 3, true, "-->"},
                 {"gif", 4, 3, true, "image/gif"},    {"unknown code", 9, 3, true, "application/octet-stream"},
                 {"size 0", 2, 0, true, nullptr},     {"no bytes", 2, 3, false, nullptr},
                 {"type 0", 0, 3, true, nullptr}};
    for (const auto &c : Cases)
    {
        clTrackInfo Track;
        Track.iPictureType = c.iPictureType;
        Track.uPictureSize = c.uPictureSize;
        if (c.bBytes)
            Track.spPicture = MakeSharedBytes(Bytes, sizeof Bytes);
        clID3tag Back;
        RoundTrip(Track, Back);
        EXPECT_EQ(Back.GetFrames().count(clString("APIC")), c.cpMime ? 1u : 0u) << c.cpName;
        if (c.cpMime)
        {
            EXPECT_STREQ(Back.GetPictureMimeType(), c.cpMime) << c.cpName;
        }
    }
    // Nothing set: a tag of header and footer only.
    clID3tag Empty;
    Empty.SetFromTrackInfo(clTrackInfo());
    // Ten bytes of header and ten of footer.
    EXPECT_EQ(Empty.GetBufferSize(), 20);
    // A present but empty title still gives a frame; track 0 gives none.
    clTrackInfo Track;
    Track.spTitle = clSharedText(new char[1]{0});  // present, empty
    clID3tag Back;
    RoundTrip(Track, Back);
    EXPECT_EQ(Back.GetFrames().count(clString("TIT2")), 1u);
    EXPECT_EQ(Back.GetFrames().count(clString("TRCK")), 0u);
    // Twice without Clear: every frame twice.
    clID3tag Twice;
    Track.uTrack = 3;
    // The second call adds its frames to those of the first and builds the buffer again. Parsing
    // that buffer, rather than looking at the frames in memory, shows that both sets are really
    // written.
    Twice.SetFromTrackInfo(Track);
    Twice.SetFromTrackInfo(Track);
    clID3tag Read;
    Read.Parse(Twice.GetBuffer(), uint64_t(Twice.GetBufferSize()));
    EXPECT_EQ(Read.GetFrames().count(clString("TIT2")), 2u);
    EXPECT_EQ(Read.GetFrames().count(clString("TRCK")), 2u);
}

}  // namespace id3tag_track_test
