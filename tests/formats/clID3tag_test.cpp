/*
 * Feeds hand-built ID3v2 tags of versions 2, 3 and 4 to clID3tag and checks the frames, getters
 * and error texts that result. Parse replaces the tag's contents and stores frames in a map that
 * allows equal keys; getters look frames up there by key. Setters add frames to the same map, and
 * Serialize writes them in key order between a header and a footer, which GetBuffer then exposes.
 * The static integer helpers of clID3base, used for sizes with seven bits per byte, are tested by
 * themselves first.
 */
#include "formats/clID3tag.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "system/clLogFile.h"
#include "tests/formats/ID3Bytes.h"

namespace id3tag_test
{

using namespace id3bytes;

namespace
{

// Turns the outcome into a text so that tables can list it: empty for success, else the error.
// Exceptions of other types pass through and fail the test. The tag stays with the caller, who can
// check which frames were kept after an error.
std::string Parsed(clID3tag &tag, const Bytes &In)
{
    try
    {
        tag.Parse(In.data(), In.size());
        return "";
    }
    catch (const clXID3tag &e)
    {
        return e.what();
    }
}

// Expects a tag with exactly one frame. The reference points into the tag and ends with the next
// Parse or Clear.
const clID3frame &Only(const clID3tag &tag)
{
    EXPECT_EQ(tag.GetFrames().size(), 1u);
    return *tag.GetFrames().begin()->second;
}

// Shows text as byte values, so that a failed comparison of UTF-8 can be read.
std::string Hex(const clString &str)
{
    std::string out;
    char buf[4];
    for (uint64_t i = 0; i < str.GetLength(); i++)
    {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed: 0xE9
        // would print as FFFFFFE9 and be cut to fit. The buffer has room for two digits, a blank
        // and the terminator.
        std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(str.c_str()[i]));
        out += buf;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

}  // namespace

TEST(clID3base, SyncSafeIntegers)
{
    // Each byte carries seven bits, the first being the highest: 2 * 128 + 1 = 257.
    const uint8_t Bytes4[] = {0x00, 0x00, 0x02, 0x01};
    EXPECT_EQ(clID3base::SS2Int(Bytes4, 4), 257u);
    // Five bytes hold 35 bits, so the first may be at most 0x0F for the value to fit in 32: four
    // bits and four times seven.
    const uint8_t Bytes5[] = {0x0F, 0x7F, 0x7F, 0x7F, 0x7F};
    EXPECT_EQ(clID3base::SS2Int(Bytes5, 5), 0xFFFFFFFFu);
    // A set top bit cannot occur in this encoding, so the value is refused rather than masked.
    const uint8_t Bad[] = {0x00, 0x80, 0x00, 0x00};
    try
    {
        clID3base::SS2Int(Bad, 4);
        ADD_FAILURE();
    }
    catch (const clXID3tag &e)
    {
        EXPECT_STREQ(e.what(), "clID3base::SS2Int(): invalid data");
    }
    // 300 is 2 * 128 + 44, hence 02 2C. Values too large for the count lose their high bits
    // without an error: 200 in one byte leaves 72, or 0x48, and 0x10000000 in four bytes leaves
    // zeros.
    const struct
    {
        uint32_t uiValue;
        int32_t iCount;
        Bytes Want;
    } Cases[] = {{300, 4, {0x00, 0x00, 0x02, 0x2C}}, {200, 4, {0x00, 0x00, 0x01, 0x48}}, {200, 1, {0x48}},
                 {0xFFFFFFFF, 5, {0x0F, 0x7F, 0x7F, 0x7F, 0x7F}}, {0x10000000, 4, {0, 0, 0, 0}}};
    for (const auto &c : Cases)
    {
        Bytes Out;
        clID3base::Int2SS(Out, c.uiValue, c.iCount);
        EXPECT_EQ(Out, c.Want) << c.uiValue;
    }
    for (int32_t iBad : {0, 6})
    {
        Bytes Out;
        try
        {
            clID3base::Int2SS(Out, 1, iBad);
            ADD_FAILURE();
        }
        catch (const clXID3tag &e)
        {
            EXPECT_STREQ(e.what(), "clID3base::Int2SS(): invalid length");
        }
    }
}

// Inputs that end the parse, with an error text or quietly, and what stays.
TEST(clID3tag, ParseOutcomes)
{
    const Bytes Title = Frame(4, "TIT2", Cat({{3}, Str("Title")}));
    // Tags of unknown versions and unsynchronised ones end quietly without frames, while damaged
    // ones give an error. GetSize adds 10 for the header and 10 more for a footer: a stated 257
    // gives 267. Frames read before an error stay, so the bad footer still leaves one.
    const struct
    {
        const char *cpName;
        Bytes In;
        const char *cpError;
        size_t sizeFrames;
        // 0 means that the size is not checked in this row.
        uint32_t uiSize;  // GetSize after the parse
    } Cases[] = {
        {"empty", {}, "clID3base::ReadBytes(): not enough data left", 0, 10},
        {"magic only", Cat({Str("ID3"), {4}}), "clID3base::ReadWord(): not enough data left", 0, 10},
        {"not id3", Str("RIFF0000000000"), "clID3tag::Parse(): not an ID3v2 tag", 0, 10},
        {"2.4.1", Cat({Str("ID3"), {4, 1, 0x10}, SyncSafe(100), Title}), "", 0, 10},
        {"2.5.0", Cat({Str("ID3"), {5, 0, 0x10}, SyncSafe(100)}), "", 0, 10},
        {"major 1 with footer", Cat({Str("ID3"), {1, 0, 0x10}, SyncSafe(0), Str("3DI"), {1, 0, 0x10}, SyncSafe(0)}), "", 0, 20},
        {"unsynchronised", Tag(4, 0x80, Title), "", 0, uint32_t(10 + Title.size())},
        {"size 257", Cat({Str("ID3"), {4, 0, 0}, {0, 0, 2, 1}}), "clID3tag::Parse(): incomplete data", 0, 267},
        {"footer tag of 15 bytes", Cat({Str("ID3"), {4, 0, 0x10}, SyncSafe(0), {0, 0, 0, 0, 0}}),
         "clID3tag::Parse(): no footer, incomplete data", 0, 20},
        {"bad footer", Cat({Tag(4, 0x10, Cat({Title, Bytes(4, 0)})), Str("XDI"), {4, 0, 0x10}, SyncSafe(uint32_t(Title.size() + 4))}),
         "clID3tag::Parse(): invalid footer", 1, uint32_t(24 + Title.size())},
        {"ext header too small", Tag(4, 0x40, Cat({SyncSafe(5), {1, 0}, Title})), "clID3tag::Parse(): invalid extended header", 0, 0},
        {"ext header two flag bytes", Tag(4, 0x40, Cat({SyncSafe(6), {2, 0}, Title})), "clID3tag::Parse(): invalid extended header", 0, 0},
        {"update size", Tag(4, 0x40, Cat({SyncSafe(7), {1, 0x40, 1}, Title})), "clID3tag::Parse(): update size != 0", 0, 0},
        {"crc size", Tag(4, 0x40, Cat({SyncSafe(12), {1, 0x20, 4}, {0, 0, 0, 0, 1}, Title})), "clID3tag::Parse(): CRC32 size != 5", 0, 0},
        {"restrictions size", Tag(4, 0x40, Cat({SyncSafe(8), {1, 0x10, 2, 0}, Title})), "clID3tag::Parse(): restrictions size != 1", 0, 0},
        {"ext header with all", Tag(4, 0x40, Cat({SyncSafe(15), {1, 0x70, 0, 5, 0, 0, 0, 1, 2, 1, 0x55}, Title})), "", 1, 0},
        {"zero fill ends", Tag(4, 0, Cat({Title, Bytes(20, 0)})), "", 1, 0},
        {"short tail ends", Tag(4, 0, Cat({Title, Str("TIT2xyzab")})), "", 1, 0},
        {"frame too large", Tag(4, 0, Cat({Str("TIT2"), SyncSafe(50), {0, 0}, {3, 'x'}})), "clID3frame::clID3frame(): insufficient data", 0, 0},
        {"v3 frame too large", Tag(3, 0, Cat({Str("TIT2"), BigEndian(50, 4), {0, 0}, {3, 'x'}})), "clID3frame3::clID3frame3(): insufficient data", 0, 0},
        {"v2 frame too large", Tag(2, 0, Cat({Str("TT2"), BigEndian(50, 3), {3, 'x'}})), "clID3frame2::clID3frame2(): insufficient data", 0, 0},
        {"v4 size not sync-safe", Tag(4, 0, Cat({Str("TIT2"), {0, 0, 0, 0x85}, {0, 0}, {3, 'x'}})), "clID3base::SS2Int(): invalid data", 0, 0},
        // A text frame of size 0 has no encoding byte: refused, never read.
        {"text of size 0", Tag(4, 0, Cat({Frame(4, "TIT2", {}), Title})), "clID3base::ReadBytes(): not enough data left", 0, 0},
        {"text of size 0 at the end", Cat({Str("ID3"), {3, 0, 0}, SyncSafe(10), Str("TIT2"), {0, 0, 0, 0, 0, 0}}),
         "clID3base::ReadBytes(): not enough data left", 0, 0},
        {"picture strings past the frame", Tag(4, 0, Cat({Frame(4, "APIC", {0, 'i', 'm', 'a'}), Str("abcdefgh"), {0, 3, 'd', 0, 0, 0}})),
         "clID3frame::clID3frame(): header size mismatch", 0, 0},
        {"picture without description", Tag(3, 0, Frame(3, "APIC", Cat({{0}, Str("image/png"), {0, 3}}))),
         "clID3base::ReadString(): not enough data left", 0, 0},
        {"v2 picture strings past the frame", Tag(2, 0, Cat({Frame(2, "PIC", Cat({{0}, Str("PNG"), {3}})), Str("desc"), {0}})),
         "clID3frame2::clID3frame2(): header size mismatch", 0, 0},
    };
    for (const auto &c : Cases)
    {
        clID3tag tag;
        EXPECT_EQ(Parsed(tag, c.In), c.cpError) << c.cpName;
        EXPECT_EQ(tag.GetFrames().size(), c.sizeFrames) << c.cpName;
        if (c.uiSize != 0)
        {
            EXPECT_EQ(tag.GetSize(), c.uiSize) << c.cpName;
        }
    }
    // ParseHeader reads ten bytes only; a later version gives GetSize 10.
    clID3tag tag;
    // With a later version neither the stated 100 nor the footer flag is used, so only the ten
    // header bytes count.
    const Bytes Later = Cat({Str("ID3"), {4, 1, 0x10}, SyncSafe(100)});
    tag.ParseHeader(Later.data(), Later.size());
    EXPECT_EQ(tag.GetSize(), 10u);
    // The same tag object takes a second header, which replaces the first: 300 + 10 + 10 for the
    // footer.
    const Bytes Header = Cat({Str("ID3"), {4, 0, 0x10}, SyncSafe(300)});
    tag.ParseHeader(Header.data(), Header.size());
    EXPECT_EQ(tag.GetSize(), 320u);
}

// Frame bodies and what they decode to, over the three versions.
TEST(clID3tag, FrameContents)
{
    // The first body byte of a text frame selects the encoding: 0 Latin-1, 1 UTF-16 with a byte
    // order mark, 2 big-endian UTF-16, 3 UTF-8. Without a mark, encoding 1 is read as
    // little-endian. Zeros separate pieces, which are joined by ", "; an empty first piece is
    // kept, zeros at the end are dropped.
    const struct
    {
        const char *cpName;
        int iMajor;
        std::string strId;
        Bytes Body;
        // The key in the map, which is the frame id except for TXXX: that is stored under its
        // description, even an empty one. The version 2 form TXX keeps its id and gets neither
        // description nor value.
        const char *cpKey;
        std::string strText, strDescription, strValue, strMime;
    } Cases[] = {
        {"utf-8", 4, "TIT2", {3, 'T', 'i', 't', 'l', 'e'}, "TIT2", "Title", "", "", ""},
        {"latin-1 pieces", 4, "TIT2", {0, 0x41, 0x00, 0x42}, "TIT2", "A, B", "", "", ""},
        {"empty first piece", 4, "TIT2", {0, 0x00, 0x00, 0x41}, "TIT2", ", A", "", "", ""},
        {"trailing zeros", 4, "TIT2", {0, 0x41, 0x00, 0x00}, "TIT2", "A", "", "", ""},
        {"latin-1 e9", 3, "TPE1", {0, 0xE9}, "TPE1", "\xC3\xA9", "", "", ""},
        {"utf-16 le bom", 3, "TALB", {1, 0xFF, 0xFE, 0x41, 0x00}, "TALB", "A", "", "", ""},
        {"utf-16 be bom", 3, "TALB", {1, 0xFE, 0xFF, 0x00, 0x41}, "TALB", "A", "", "", ""},
        {"utf-16 no bom", 3, "TALB", {1, 0x41, 0x00, 0x42, 0x00}, "TALB", "AB", "", "", ""},
        {"utf-16 be", 4, "TALB", {2, 0x00, 0x41}, "TALB", "A", "", "", ""},
        {"utf-16 pieces with boms", 3, "TCON", {1, 0xFF, 0xFE, 'R', 0, 0, 0, 0xFE, 0xFF, 0, 'J'}, "TCON", "R, J", "", "", ""},
        {"utf-16 surrogate pair", 4, "TIT2", {1, 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, "TIT2", "\xF0\x9F\x98\x80", "", "", ""},
        {"txxx", 4, "TXXX", Cat({{0}, Str("REPLAYGAIN_TRACK_GAIN"), {0}, Str("-6.50 dB")}), "REPLAYGAIN_TRACK_GAIN", "", "REPLAYGAIN_TRACK_GAIN", "-6.50 dB", ""},
        {"txxx empty description", 3, "TXXX", {0, 0, 0x78}, "", "", "", "x", ""},
        {"txx keeps its id", 2, "TXX", Cat({{0}, Str("REPLAYGAIN_TRACK_GAIN"), {0}, Str("-1 dB")}), "TXX", "", "", "", ""},
        {"v2 title", 2, "TT2", {0, 'a', 'b', 'c', 'd', 'e'}, "TT2", "abcde", "", "", ""},
        {"url", 4, "WOAR", Str("http://a.example/"), "WOAR", "http://a.example/", "", "", ""},
        {"wxxx is raw", 4, "WXXX", {0, 'd', 0, 'u'}, "WXXX", "", "", "", ""},
        {"apic", 3, "APIC", Cat({{0}, Str("image/png"), {0, 3}, Str("cover"), {0}, Bytes(100, 0x5A)}), "APIC", "cover", "", "", "image/png"},
        {"pic png", 2, "PIC", Cat({{0}, Str("PNG"), {3, 0}, Bytes(7, 1)}), "PIC", "", "", "", "image/png"},
        {"pic jpg", 2, "PIC", Cat({{0}, Str("JPG"), {3, 0}, Bytes(7, 1)}), "PIC", "", "", "", "image/jpeg"},
        {"pic gif", 2, "PIC", Cat({{0}, Str("GIF"), {3, 0}, Bytes(7, 1)}), "PIC", "", "", "", ""},
    };
    for (const auto &c : Cases)
    {
        clID3tag tag;
        ASSERT_EQ(Parsed(tag, Tag(uint8_t(c.iMajor), 0, Frame(c.iMajor, c.strId, c.Body))), "") << c.cpName;
        ASSERT_EQ(tag.GetFrames().size(), 1u) << c.cpName;
        EXPECT_STREQ(tag.GetFrames().begin()->first.c_str(), c.cpKey) << c.cpName;
        const clID3frame &f = Only(tag);
        EXPECT_STREQ(f.GetId().c_str(), c.strId.c_str()) << c.cpName;
        // Compared as byte values because several rows decode to characters outside ASCII.
        EXPECT_EQ(Hex(f.GetText()), Hex(clString(c.strText.c_str()))) << c.cpName;
        EXPECT_STREQ(f.GetDescription().c_str(), c.strDescription.c_str()) << c.cpName;
        EXPECT_STREQ(f.GetValue().c_str(), c.strValue.c_str()) << c.cpName;
        EXPECT_STREQ(f.GetMimeType().c_str(), c.strMime.c_str()) << c.cpName;
    }
    // The text block holds the body after the encoding and two zero bytes;
    // a picture's block holds only the picture.
    clID3tag tag;
    ASSERT_EQ(Parsed(tag, Tag(4, 0, Frame(4, "TIT2", {3, 'T', 'i', 't', 'l', 'e'}))), "");
    // Refers to memory of the current frame, so it is used only before the tag is parsed again
    // below.
    const clAlloc &Data = Only(tag).GetData();
    // Five letters and two zero bytes; two are needed to end the text even when it is UTF-16.
    ASSERT_EQ(Data.GetSize(), 7);
    EXPECT_EQ(std::memcmp(Data.GetPtr(), "Title\0\0", 7), 0);
    // 1 byte of encoding, 9 of MIME type and its zero, the picture type, an empty description's
    // zero and 100 of picture make 113. Only the last 100 are kept as data.
    const Bytes Apic = Cat({{0}, Str("image/png"), {0, 3, 0}, Bytes(100, 0x5A)});
    ASSERT_EQ(Apic.size(), 113u);
    ASSERT_EQ(Parsed(tag, Tag(4, 0, Frame(4, "APIC", Apic))), "");
    EXPECT_EQ(Only(tag).GetData().GetSize(), 100);
    EXPECT_EQ(tag.GetPictureSize(), 100);
}

// ID3v2.3 extended headers are read in their own form and skipped.
TEST(clID3tag, Version3ExtendedHeader)
{
    const Bytes Title = Frame(3, "TIT2", Cat({{0}, Str("Three")}));
    // In version 3 the size is a plain big-endian number that leaves out its own four bytes: 6
    // covers two flag bytes and four of padding size, and 10 adds a checksum. Skipping by the
    // version 4 rule, where the size includes itself, would stop four bytes short of the title.
    for (const Bytes &Ext : {Cat({BigEndian(6, 4), {0, 0}, BigEndian(0, 4)}),
                             Cat({BigEndian(10, 4), {0x80, 0}, BigEndian(0, 4), BigEndian(0xDEADBEEF, 4)})})
    {
        clID3tag tag;
        ASSERT_EQ(Parsed(tag, Tag(3, 0x40, Cat({Ext, Title, Bytes(16, 0)}))), "");
        EXPECT_STREQ(tag.GetTitle().c_str(), "Three");
    }
    clID3tag tag;
    // The stated 200 bytes reach beyond the end of the tag.
    EXPECT_EQ(Parsed(tag, Tag(3, 0x40, Cat({BigEndian(200, 4), {0, 0}, Title}))), "clID3tag::Parse(): invalid extended header");
}

TEST(clID3tag, SerializeIsByteExact)
{
    clID3tag tag;
    // Serialize works on a tag without frames too: header and footer, both with size 0.
    tag.Serialize();
    const Bytes Empty = Cat({Str("ID3"), {4, 0, 0x10, 0, 0, 0, 0}, Str("3DI"), {4, 0, 0x10, 0, 0, 0, 0}});
    EXPECT_EQ(Bytes(tag.GetBuffer(), tag.GetBuffer() + tag.GetBufferSize()), Empty);

    clID3tag Title;
    Title.SetTitle("Hi");
    Title.Serialize();
    // The frame size 4 covers the encoding byte, "Hi" and a final zero. With ten bytes of frame
    // header that makes 14, and header and footer bring the tag to 34.
    const Bytes Frame14 = {0x54, 0x49, 0x54, 0x32, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03, 0x48, 0x69, 0x00};
    EXPECT_EQ(Bytes(Title.GetBuffer() + 10, Title.GetBuffer() + 24), Frame14);
    EXPECT_EQ(Title.GetBufferSize(), 34);

    // The picture's description is its type's name; frames go in key order.
    clID3tag Pic;
    // The setters are called in another order than the frames are expected in, so the order below
    // comes from the keys and not from the calls.
    Pic.SetTrackNumber(-5);
    Pic.SetTitle("B");
    // The vector is destroyed at the end of this statement, so SetPicture has to copy the bytes at
    // once.
    Pic.SetPicture("image/png", Bytes(100, 7).data(), 100);
    Pic.SetAlbum("A");
    Pic.Serialize();
    const uint8_t *p = Pic.GetBuffer() + 10;
    // The size 0x7C is 124: encoding 1, MIME type with zero 10, picture type 1, "Front cover" with
    // zero 12, and 100 bytes of picture.
    const Bytes ApicStart = Cat({Str("APIC"), {0, 0, 0, 0x7C, 0, 0, 3}, Str("image/png"), {0, 3}, Str("Front cover"), {0}});
    EXPECT_EQ(Bytes(p, p + ApicStart.size()), ApicStart);
    // Steps over the ten-byte frame header and its body; the one-letter texts that follow have
    // bodies of three bytes: encoding, letter and zero.
    p += 10 + 124;
    EXPECT_EQ(std::memcmp(p, "TALB", 4), 0);
    p += 10 + 3;
    EXPECT_EQ(std::memcmp(p, "TIT2", 4), 0);
    p += 10 + 3;
    const Bytes Track = Cat({Str("TRCK"), {0, 0, 0, 4, 0, 0, 3}, Str("-5"), {0}});
    EXPECT_EQ(Bytes(p, p + Track.size()), Track);

    // Reading our tag back gives what was set.
    clID3tag Back;
    ASSERT_EQ(Parsed(Back, Bytes(Pic.GetBuffer(), Pic.GetBuffer() + Pic.GetBufferSize())), "");
    EXPECT_STREQ(Back.GetTitle().c_str(), "B");
    EXPECT_STREQ(Back.GetAlbum().c_str(), "A");
    // -5 is written as it was given, but the getter returns 0 for a negative track.
    EXPECT_EQ(Back.GetTrackNumber(), 0);
    EXPECT_STREQ(Back.GetPictureMimeType(), "image/png");
    ASSERT_EQ(Back.GetPictureSize(), 100);
    EXPECT_EQ(Back.GetPictureData()[99], 7);
    for (uint8_t ucType : {uint8_t(17), uint8_t(200)})
        EXPECT_STREQ(clID3frame::PictureTypeName(ucType), "Unknown");
}

TEST(clID3tag, TextGettersAndDates)
{
    const auto T4 = [](const std::string &id, const std::string &text) { return Frame(4, id, Cat({{3}, Str(text)})); };
    const auto T2 = [](const std::string &id, const std::string &text) { return Frame(2, id, Cat({{0}, Str(text)})); };
    // Getters take the first frame under a key, so a TXXX described as "TIT2" hides the real title
    // and yields an empty text. Version 2 dates are put together from year, day with month, and
    // time: "3112" becomes 12-31. If the day part is malformed the time is dropped as well, and
    // without a year there is no date.
    const struct
    {
        const char *cpName;
        Bytes In;
        // Pointers to member functions fit in here and are called with the tag as their argument,
        // so one loop can test every getter.
        std::function<clString(const clID3tag &)> Get;
        const char *cpWant;
    } Cases[] = {
        {"first of two titles", Tag(4, 0, Cat({T4("TIT2", "One"), T4("TIT2", "Two")})), &clID3tag::GetTitle, "One"},
        {"v2 title", Tag(2, 0, T2("TT2", "Old")), &clID3tag::GetTitle, "Old"},
        {"txxx named TIT2 first", Tag(4, 0, Cat({Frame(4, "TXXX", Cat({{0}, Str("TIT2"), {0}, Str("v")})), T4("TIT2", "Real")})), &clID3tag::GetTitle, ""},
        {"composer from TOLY", Tag(4, 0, T4("TOLY", "Lyricist")), &clID3tag::GetComposer, "Lyricist"},
        {"TOL not consulted", Tag(2, 0, T2("TOL", "x")), &clID3tag::GetComposer, ""},
        {"performer", Tag(4, 0, T4("TOPE", "Orig")), &clID3tag::GetPerformer, "Orig"},
        {"album artist v2", Tag(2, 0, T2("TP2", "AA")), &clID3tag::GetAlbumArtist, "AA"},
        {"genre kept as is", Tag(4, 0, T4("TCON", "(17)")), &clID3tag::GetGenre, "(17)"},
        {"TDRC over TYER", Tag(4, 0, Cat({T4("TYER", "1990"), T4("TDRC", "2001-05-03T12:00")})), &clID3tag::GetDate, "2001-05-03T12:00"},
        {"v2 date assembled", Tag(2, 0, Cat({T2("TYE", "1999"), T2("TDA", "3112"), T2("TIM", "2359")})), &clID3tag::GetDate, "1999-12-31T23:59"},
        {"v2 year and day", Tag(2, 0, Cat({T2("TYE", "1999"), T2("TDA", "0102")})), &clID3tag::GetDate, "1999-02-01"},
        {"v2 year alone", Tag(2, 0, T2("TYE", "1999")), &clID3tag::GetDate, "1999"},
        {"v2 malformed day", Tag(2, 0, Cat({T2("TYE", "1999"), T2("TDA", "31"), T2("TIM", "2359")})), &clID3tag::GetDate, "1999"},
        {"v2 day without year", Tag(2, 0, Cat({T2("TDA", "3112"), T2("TIM", "2359")})), &clID3tag::GetDate, ""},
        {"v3 year alone", Tag(3, 0, Cat({Frame(3, "TYER", Cat({{0}, Str("1987")})), Frame(3, "TDAT", Cat({{0}, Str("0101")}))})), &clID3tag::GetDate, "1987"},
    };
    for (const auto &c : Cases)
    {
        clID3tag tag;
        ASSERT_EQ(Parsed(tag, c.In), "") << c.cpName;
        EXPECT_STREQ(c.Get(tag).c_str(), c.cpWant) << c.cpName;
    }
    clID3tag Empty;
    // A tag without frames answers every getter: texts are empty, numbers 0 and pointers null. A
    // gain of 0.0 therefore does not tell whether a gain was stored.
    EXPECT_TRUE(Empty.GetTitle().IsEmpty());
    EXPECT_EQ(Empty.GetTrackNumber(), 0);
    EXPECT_EQ(Empty.GetPictureSize(), 0);
    EXPECT_EQ(Empty.GetPictureMimeType(), nullptr);
    EXPECT_EQ(Empty.GetPictureData(), nullptr);
    EXPECT_EQ(Empty.GetTrackGain(), 0.0);
    EXPECT_EQ(Empty.GetAlbumGain(), 0.0);
    EXPECT_EQ(Empty.GetBuffer(), nullptr);
    EXPECT_EQ(Empty.GetBufferSize(), 0);
}

TEST(clID3tag, TrackNumberFoldsTheDisc)
{
    // The disc adds 100 for each one after the first: disc 2, track 7 is 107, and 3/12 with 3/12
    // is 203. Discs below 1 add nothing, and without a valid track the result is 0 whatever the
    // disc. Numbers may follow a blank and a plus sign, and reading stops at the first other
    // character.
    const struct
    {
        const char *cpDisc, *cpTrack;
        int32_t iWant;
    } Cases[] = {{nullptr, "7/12", 7}, {"2/2", "7", 107}, {"1", "7", 7}, {"2", nullptr, 0}, {nullptr, "-3", 0},
                 {nullptr, "abc", 0}, {"0", "4", 4}, {"-2", "4", 4}, {nullptr, " +9x", 9}, {"3/12", "3/12", 203}};
    for (const auto &c : Cases)
    {
        Bytes Body;
        // A null entry leaves the frame out altogether, which is not the same as a frame with
        // empty text.
        if (c.cpDisc)
            Body = Cat({Body, Frame(4, "TPOS", Cat({{3}, Str(c.cpDisc)}))});
        if (c.cpTrack)
            Body = Cat({Body, Frame(4, "TRCK", Cat({{3}, Str(c.cpTrack)}))});
        clID3tag tag;
        ASSERT_EQ(Parsed(tag, Tag(4, 0, Body)), "");
        EXPECT_EQ(tag.GetTrackNumber(), c.iWant) << (c.cpDisc ? c.cpDisc : "-") << " " << (c.cpTrack ? c.cpTrack : "-");
    }
    // The version 2 ids follow the same rule: (3 - 1) * 100 + 5.
    clID3tag v2;
    ASSERT_EQ(Parsed(v2, Tag(2, 0, Cat({Frame(2, "TPA", {0, '3'}), Frame(2, "TRK", {0, '5'})}))), "");
    EXPECT_EQ(v2.GetTrackNumber(), 205);
}

TEST(clID3tag, Gains)
{
    const auto Gain = [](const std::string &key, const std::string &value) {
        return Frame(4, "TXXX", Cat({{0}, Str(key), {0}, Str(value)}));
    };
    std::vector<std::string> vecLog;
    // The hook is a plain function pointer and cannot capture the vector, which reaches it through
    // the context instead. Level and text are stored as one line, so "#" is the level in the text
    // checked below.
    clLogFile::pHookFunc = [](void *pContext, char cLevel, const char *cpText, const char *) {
        static_cast<std::vector<std::string> *>(pContext)->push_back(std::string(1, cLevel) + cpText);
    };
    Log.pHookContext = &vecLog;
    // Keys match in either case, and an invalid value is logged and passed over, so a later valid
    // one still counts. An empty value is silent for the track gain but logged for the album gain.
    const struct
    {
        const char *cpName;
        Bytes In;
        double dTrack, dAlbum;
        size_t sizeLogLines;
    } Cases[] = {
        {"with unit", Gain("REPLAYGAIN_TRACK_GAIN", "-6.54 dB"), -6.54, 0, 0},
        {"plus sign", Gain("REPLAYGAIN_TRACK_GAIN", "+2.10 dB"), 2.1, 0, 0},
        {"no blank", Gain("REPLAYGAIN_TRACK_GAIN", "-6.54dB"), -6.54, 0, 0},
        {"lower-case key", Gain("replaygain_album_gain", "-1.5 dB"), 0, -1.5, 0},
        {"invalid then valid", Cat({Gain("REPLAYGAIN_TRACK_GAIN", "loud"), Gain("replaygain_track_gain", "-3 dB")}), -3, 0, 1},
        {"only invalid", Gain("REPLAYGAIN_ALBUM_GAIN", "x dB"), 0, 0, 1},
        {"empty track value", Gain("REPLAYGAIN_TRACK_GAIN", ""), 0, 0, 0},
        {"empty album value", Gain("REPLAYGAIN_ALBUM_GAIN", ""), 0, 0, 1},
    };
    for (const auto &c : Cases)
    {
        clID3tag tag;
        ASSERT_EQ(Parsed(tag, Tag(4, 0, c.In)), "") << c.cpName;
        // Cleared after the parse, so that only lines from the two getters are counted.
        vecLog.clear();
        EXPECT_DOUBLE_EQ(tag.GetTrackGain(), c.dTrack) << c.cpName;
        EXPECT_DOUBLE_EQ(tag.GetAlbumGain(), c.dAlbum) << c.cpName;
        EXPECT_EQ(vecLog.size(), c.sizeLogLines) << c.cpName;
    }
    clID3tag tag;
    ASSERT_EQ(Parsed(tag, Tag(4, 0, Gain("REPLAYGAIN_TRACK_GAIN", "loud dB"))), "");
    vecLog.clear();
    // Called for its log line; the returned gain is not looked at.
    tag.GetTrackGain();
    ASSERT_EQ(vecLog.size(), 1u);
    // The quoted value is "loud", not "loud dB": the unit is taken off before the conversion.
    EXPECT_EQ(vecLog[0], "#clID3tag::GetTrackGain(): invalid gain data: \"loud\": clString::ToDouble(): not a double");
    clID3tag v2;
    ASSERT_EQ(Parsed(v2, Tag(2, 0, Frame(2, "TXX", Cat({{0}, Str("REPLAYGAIN_TRACK_GAIN"), {0}, Str("-1 dB")})))), "");
    // The version 2 TXX frame is stored under its own id without a value, so the gain lookup does
    // not find it.
    EXPECT_EQ(v2.GetTrackGain(), 0.0);
    // Hook and context outlive the test while vecLog does not, so both are reset before it goes
    // out of scope.
    clLogFile::pHookFunc = nullptr;
    Log.pHookContext = nullptr;
}

TEST(clID3tag, PictureChoice)
{
    // The fill value is also the length of the picture, so the size alone tells which picture was
    // chosen.
    const auto Apic = [](uint8_t ucType, uint8_t ucFill) {
        return Frame(3, "APIC", Cat({{0}, Str("image/jpeg"), {0, ucType, 0}, Bytes(size_t(ucFill), ucFill)}));
    };
    // A front cover, type 3, wins over a back cover that comes before it. A back cover alone is
    // not offered at all, while a picture of type 0 is.
    const struct
    {
        const char *cpName;
        Bytes In;
        int64_t lWantSize;
    } Cases[] = {{"back then front", Tag(3, 0, Cat({Apic(4, 4), Apic(3, 3)})), 3},
                 {"only back", Tag(3, 0, Apic(4, 4)), 0},
                 {"other", Tag(3, 0, Apic(0, 5)), 5}};
    for (const auto &c : Cases)
    {
        clID3tag tag;
        ASSERT_EQ(Parsed(tag, c.In), "") << c.cpName;
        EXPECT_EQ(tag.GetPictureSize(), c.lWantSize) << c.cpName;
        EXPECT_EQ(tag.GetPictureData() != nullptr, c.lWantSize != 0) << c.cpName;
    }
    // An "APIC" back cover and a "PIC" front cover (no real tag mixes
    // versions, but a store may hold both keys): the "PIC" is chosen.
    clID3tag Mixed;
    ASSERT_EQ(Parsed(Mixed, Tag(3, 0, Apic(4, 4))), "");
    clID3tag v2;
    ASSERT_EQ(Parsed(v2, Tag(2, 0, Frame(2, "PIC", Cat({{0}, Str("PNG"), {3, 0}, Bytes(9, 9)})))), "");
    EXPECT_EQ(v2.GetPictureSize(), 9);
    // The three letters "PNG" of a version 2 frame are turned into a full MIME type.
    EXPECT_STREQ(v2.GetPictureMimeType(), "image/png");
}

TEST(clID3tag, SettersAddFramesAndParseReplaces)
{
    clID3tag tag;
    const Bytes In = Tag(4, 0, Frame(4, "TIT2", Cat({{3}, Str("Old")})));
    ASSERT_EQ(Parsed(tag, In), "");
    // Adds a second title behind the parsed one; GetTitle goes on returning the first. To replace
    // a title the tag has to be cleared before setting it.
    tag.SetTitle("New");
    // Unlike SetFromTrackInfo, which leaves out track 0, this setter writes a frame with the text
    // "0".
    tag.SetTrackNumber(0);
    EXPECT_STREQ(tag.GetTitle().c_str(), "Old");
    EXPECT_EQ(tag.GetFrames().count(clString("TIT2")), 2u);
    // Setters change the frames only. The buffer has to be built again before it can be read back
    // with the new ones.
    tag.Serialize();
    clID3tag Back;
    ASSERT_EQ(Parsed(Back, Bytes(tag.GetBuffer(), tag.GetBuffer() + tag.GetBufferSize())), "");
    EXPECT_EQ(Back.GetFrames().count(clString("TIT2")), 2u);
    // Frames with equal keys keep the order in which they were added, through writing and parsing
    // alike.
    const auto Range = Back.GetFrames().equal_range(clString("TIT2"));
    EXPECT_STREQ(Range.first->second->GetText().c_str(), "Old");
    EXPECT_STREQ(std::next(Range.first)->second->GetText().c_str(), "New");
    EXPECT_STREQ(Back.GetFrames().find(clString("TRCK"))->second->GetText().c_str(), "0");
    // A new parse starts from nothing; the input may be released at once.
    size_t sizeTemp = 0;
    {
        // Lives in this block only: the checks after it show that the tag does not refer to the
        // caller's memory.
        Bytes Temp = Tag(4, 0, Frame(4, "TALB", Cat({{3}, Str("Album")})));
        sizeTemp = Temp.size();
        tag.Parse(Temp.data(), Temp.size());
    }
    EXPECT_EQ(tag.GetFrames().size(), 1u);
    EXPECT_STREQ(tag.GetAlbum().c_str(), "Album");
    // After a parse the buffer is as long as the input, in place of what Serialize had built
    // before.
    EXPECT_EQ(tag.GetBufferSize(), int64_t(sizeTemp));
    // Drops the frames and the buffer together.
    tag.Clear();
    EXPECT_EQ(tag.GetFrames().size(), 0u);
    EXPECT_EQ(tag.GetBufferSize(), 0);
}

}  // namespace id3tag_test
