/*
 * Exercises the helpers that build shared texts, bytes and FLAC blocks, then the clTrackInfo
 * record that holds them. Many checks compare raw pointers and use_count() to prove that copying a
 * record shares its payload and that every share is given back. FullRecord supplies a filled
 * record whose payloads have one holder each, and the exact counts in the later tests start from
 * that. ExpectEmpty is the matching picture of a new or cleared record.
 */
#include "track/clTrackInfo.h"

#include <FLAC/metadata.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Constructing std::string from a null pointer is undefined, so an empty field is turned into a
// visible marker that a failed check can print.
std::string Text(const clSharedText &spText)
{
    return spText ? std::string(spText.get()) : std::string("<null>");
}

TEST(clTrackInfoText, FoldingKeepsLengthAndReplacesControls)
{
    struct Case
    {
        const char *cpIn;
        const char *cpOut;
    };
    // CR LF is folded as a pair into comma and blank, while a lone CR or LF becomes a single
    // comma. In "\r\r\n" the first CR has no LF after it and gives ",", then the pair gives ", ",
    // together ",, ". "\n\r" is not a pair and gives two commas.
    const Case cases[] = {
        {"a\r\nb", "a, b"},
        {"a\nb", "a,b"},
        {"a\rb", "a,b"},
        {"a\r\n\r\nb", "a, , b"},
        {"\r\r\n", ",, "},
        {"\n\r", ",,"},
        {"tab\there", "tab here"},
        {"\x01\x1f\x7f", "   "},
        {"end\r", "end,"},
        // UTF-8 letters (bytes 128 and above) pass unchanged.
        {"Caf\xc3\xa9 \xc3\x9c\xe2\x82\xac", "Caf\xc3\xa9 \xc3\x9c\xe2\x82\xac"},
        {"plain text", "plain text"},
    };
    for (const Case &c : cases)
    {
        clSharedText spText = MakeSharedText(c.cpIn);
        ASSERT_TRUE(spText) << c.cpIn;
        EXPECT_EQ(Text(spText), c.cpOut);
        // Folding swaps byte for byte: "a\r\nb" and "a, b" are both 4 bytes long. Dropping the LF
        // of a pair would fail here.
        EXPECT_EQ(strlen(spText.get()), strlen(c.cpIn));
    }
}

// Null and "" both yield a null pointer, so an absent text has just one representation to test
// for.
TEST(clTrackInfoText, EmptyTextIsNull)
{
    EXPECT_FALSE(MakeSharedText(nullptr));
    EXPECT_FALSE(MakeSharedText(""));
}

TEST(clTrackInfoText, AppendJoinsWithCommaAndBlank)
{
    struct Case
    {
        const char *cpOld;  // null: empty field
        const char *cpAppend;
        const char *cpResult;  // null: empty field
    };
    // The separator depends on the old field, not on the new text: "Alpha" plus "" still gains ",
    // ", while an empty field takes the text without a separator and stays null if that is empty
    // too. Appended text is folded as well, as "B\r\nC" shows.
    const Case cases[] = {
        {nullptr, "Solo\nist", "Solo,ist"},
        {"Alpha", "Beta", "Alpha, Beta"},
        {"Alpha", "B\r\nC", "Alpha, B, C"},
        {"Alpha", "", "Alpha, "},
        {nullptr, "", nullptr},
    };
    for (const Case &c : cases)
    {
        clSharedText spField = MakeSharedText(c.cpOld);
        AppendSharedText(spField, c.cpAppend);
        EXPECT_EQ(Text(spField), c.cpResult ? c.cpResult : "<null>") << c.cpAppend;
    }

    // Repeated tags gather in order.
    clSharedText spGenre;
    for (const char *cpTag : {"Jazz", "Blues", "Soul"})
        AppendSharedText(spGenre, cpTag);
    EXPECT_EQ(Text(spGenre), "Jazz, Blues, Soul");
}

TEST(clTrackInfoText, AppendNullChangesNothingAndLeavesCopiesAlone)
{
    clSharedText spField = MakeSharedText("Kept");
    const char *cpBefore = spField.get();
    AppendSharedText(spField, nullptr);
    // The same pointer, not merely equal text: appending null must not even reallocate.
    EXPECT_EQ(spField.get(), cpBefore);

    // A record that shares the old text keeps it when the field is replaced.
    clSharedText spShared = spField;
    // The append has to build a new buffer instead of writing into the shared one. spField then
    // moves to the new text, which leaves spShared as the sole holder of "Kept".
    AppendSharedText(spField, "More");
    EXPECT_EQ(Text(spShared), "Kept");
    EXPECT_EQ(Text(spField), "Kept, More");
    EXPECT_EQ(spShared.use_count(), 1);
}

TEST(clTrackInfoBytes, CopiesDataAndTellsNullFromNoBytes)
{
    // The leading zero byte shows that the length comes from the argument and not from a
    // terminator.
    const unsigned char data[] = {0x00, 0xff, 0x10, 0x80};
    clSharedBytes spBytes = MakeSharedBytes(data, sizeof(data));
    ASSERT_TRUE(spBytes);
    EXPECT_NE(spBytes.get(), data);
    EXPECT_EQ(memcmp(spBytes.get(), data, sizeof(data)), 0);

    EXPECT_FALSE(MakeSharedBytes(nullptr, 16));
    // Zero bytes from a real source still give a non-null pointer; null is kept for a missing
    // source, whatever size is passed.
    EXPECT_TRUE(MakeSharedBytes(data, 0));
}

TEST(clTrackInfoPicture, LinkPictureHoldsUrlAndTerminator)
{
    const std::string strURL = "http://example.test/cover.jpg";
    clTrackInfo info;
    info.SetLinkPicture(strURL.c_str());
    EXPECT_EQ(info.iPictureType, clTrackInfo::PICTURE_LINK);
    // The stored size counts the terminating zero: 29 characters give 30 bytes.
    ASSERT_EQ(info.uPictureSize, strURL.size() + 1);
    EXPECT_EQ(memcmp(info.spPicture.get(), strURL.c_str(), strURL.size() + 1), 0);

    // An empty address also removes the picture set before; type, size and bytes have to be reset
    // together.
    info.SetLinkPicture("");
    EXPECT_EQ(info.iPictureType, clTrackInfo::PICTURE_NONE);
    EXPECT_EQ(info.uPictureSize, 0u);
    EXPECT_FALSE(info.spPicture);
}

TEST(clTrackInfoPicture, MediaTypesMapExactly)
{
    struct Case
    {
        const char *cpMime;
        int32_t iType;
    };
    // The match is on the whole string and case-sensitive, so a capitalised subtype, a trailing
    // blank or the "jpg" spelling falls to PICTURE_NONE, as does null.
    const Case cases[] = {
        {"image/jpeg", clTrackInfo::PICTURE_JPEG}, {"image/png", clTrackInfo::PICTURE_PNG},
        {"image/gif", clTrackInfo::PICTURE_GIF},   {"-->", clTrackInfo::PICTURE_LINK},
        {"image/JPEG", clTrackInfo::PICTURE_NONE}, {"image/jpg", clTrackInfo::PICTURE_NONE},
        {"image/png ", clTrackInfo::PICTURE_NONE}, {"", clTrackInfo::PICTURE_NONE},
        {nullptr, clTrackInfo::PICTURE_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clTrackInfo::GetPictureType(c.cpMime), c.iType) << (c.cpMime ? c.cpMime : "null");

    // The round trip relies on the constants from PICTURE_LINK to PICTURE_GIF being consecutive; a
    // type numbered outside that range would not be visited.
    for (int32_t iType = clTrackInfo::PICTURE_LINK; iType <= clTrackInfo::PICTURE_GIF; iType++)
        EXPECT_EQ(clTrackInfo::GetPictureType(clTrackInfo::GetPictureMimeType(iType)), iType);
    EXPECT_STREQ(clTrackInfo::GetPictureMimeType(clTrackInfo::PICTURE_NONE), "application/octet-stream");
    EXPECT_STREQ(clTrackInfo::GetPictureMimeType(9), "application/octet-stream");
}

// A FLAC Vorbis-comment block with one comment, owned by the caller.
FLAC__StreamMetadata *NewComment(const char *cpEntry)
{
    FLAC__StreamMetadata *pBlock = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    entry.length = static_cast<FLAC__uint32>(strlen(cpEntry));
    entry.entry = reinterpret_cast<FLAC__byte *>(const_cast<char *>(cpEntry));
    // The final true makes libFLAC copy the entry. With false the block would take ownership of
    // the caller's string and free it on deletion.
    FLAC__metadata_object_vorbiscomment_append_comment(pBlock, entry, true);
    return pBlock;
}

// Each returned block is a clone held only by the vector, so its count starts at 1. The index
// doubles as the picture type, so iCount must stay within the FLAC enum.
std::vector<clSharedFLACMetadata> Pictures(int iCount)
{
    std::vector<clSharedFLACMetadata> vecPictures;
    for (int i = 0; i < iCount; i++)
    {
        FLAC__StreamMetadata *pBlock = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
        pBlock->data.picture.type = static_cast<FLAC__StreamMetadata_Picture_Type>(i);
        vecPictures.push_back(MakeSharedFLACMetadata(pBlock));
        FLAC__metadata_object_delete(pBlock);
    }
    return vecPictures;
}

// A record with every field set and every shared member present.
clTrackInfo FullRecord()
{
    clTrackInfo info;
    info.bFloat = true;
    info.bSDM = true;
    info.bLayout = true;
    info.uSampleRate = 2822400;
    info.uChannels = 6;
    info.uBits = 1;
    info.uBitRate = 320000;
    info.uBlockSize = 4096;
    // Needs more than 32 bits: a copy that truncated it would hold 1 and fail the comparison with
    // the source.
    info.uiFrames = 0x1'0000'0001ULL;
    info.uTrack = 1203;
    info.uiFeatures = 1;
    info.uiExtraInfo = 352800;
    info.dTrackGain = -6.5;
    info.dAlbumGain = 1.25;
    // Every field gets its own allocation; one text shared by all nine would start with a count of
    // 9 and upset the later checks.
    for (clSharedText *pField : {&info.spArtist, &info.spComposer, &info.spPerformer, &info.spAlbum, &info.spTitle,
                                 &info.spGenre, &info.spDate, &info.spAlbumArtist, &info.spId})
        *pField = MakeSharedText("text");
    const unsigned char png[] = {0x89, 'P', 'N', 'G'};
    info.iPictureType = clTrackInfo::PICTURE_PNG;
    info.uPictureSize = sizeof(png);
    info.spPicture = MakeSharedBytes(png, sizeof(png));
    FLAC__StreamMetadata *pComment = NewComment("TITLE=Song");
    info.spMetadata = MakeSharedFLACMetadata(pComment);
    FLAC__metadata_object_delete(pComment);
    // The temporary vector lives until the loop ends and then drops its shares, leaving the list
    // as the only holder.
    for (const clSharedFLACMetadata &sp : Pictures(2))
        info.listMetadata.push_back(sp);
    return info;
}

void ExpectEmpty(const clTrackInfo &info)
{
    EXPECT_FALSE(info.bFloat || info.bSDM || info.bLayout);
    // The OR is zero only if every operand is zero, so one check covers them all, though a failure
    // does not tell which field was set.
    EXPECT_EQ(info.uSampleRate | info.uChannels | info.uBits | info.uBitRate | info.uBlockSize | info.uTrack, 0u);
    EXPECT_EQ(info.uiFrames | info.uiFeatures | info.uiExtraInfo | info.uiMetadataSize, 0u);
    EXPECT_EQ(info.dTrackGain, 0.0);
    EXPECT_EQ(info.dAlbumGain, 0.0);
    for (const clSharedText *pField : {&info.spArtist, &info.spComposer, &info.spPerformer, &info.spAlbum,
                                       &info.spTitle, &info.spGenre, &info.spDate, &info.spAlbumArtist, &info.spId})
        EXPECT_FALSE(*pField);
    EXPECT_EQ(info.iPictureType, 0);
    EXPECT_EQ(info.uPictureSize, 0u);
    EXPECT_FALSE(info.spPicture);
    EXPECT_FALSE(info.spMetadata);
    EXPECT_TRUE(info.listMetadata.empty());
}

TEST(clTrackInfoRecord, ConstructedAndClearedRecordsAreEmpty)
{
    ExpectEmpty(clTrackInfo());
    clTrackInfo info = FullRecord();
    // Weak pointers watch the objects without adding to the count, so they expire as soon as Clear
    // drops the last share.
    std::weak_ptr<void> wpMetadata = info.spMetadata;
    std::weak_ptr<FLAC__StreamMetadata> wpListItem = info.listMetadata.front();
    info.Clear();
    ExpectEmpty(info);
    // The last holder let go: the FLAC objects are deleted.
    EXPECT_TRUE(wpMetadata.expired());
    EXPECT_TRUE(wpListItem.expired());
}

TEST(clTrackInfoRecord, CopiesShareLargeMembers)
{
    clTrackInfo info = FullRecord();
    {
        // The inner block ends the copy's life before the counts are read again below.
        clTrackInfo copy(info);
        EXPECT_EQ(copy.uiFrames, info.uiFrames);
        EXPECT_EQ(copy.dTrackGain, info.dTrackGain);
        EXPECT_EQ(copy.spTitle.get(), info.spTitle.get());
        EXPECT_EQ(copy.spPicture.get(), info.spPicture.get());
        EXPECT_EQ(copy.spMetadata.get(), info.spMetadata.get());
        EXPECT_EQ(info.spTitle.use_count(), 2);
        EXPECT_EQ(info.spPicture.use_count(), 2);
        ASSERT_EQ(copy.listMetadata.size(), 2u);
        EXPECT_EQ(copy.listMetadata.front().get(), info.listMetadata.front().get());
        // The list nodes belong to each record, while the FLAC blocks they point to are shared.
        EXPECT_NE(&copy.listMetadata.front(), &info.listMetadata.front());
        EXPECT_EQ(info.listMetadata.front().use_count(), 2);
    }
    // After the copy is gone every count is back where it was.
    EXPECT_EQ(info.spTitle.use_count(), 1);
    EXPECT_EQ(info.spPicture.use_count(), 1);
    EXPECT_EQ(info.spMetadata.use_count(), 1);
    EXPECT_EQ(info.listMetadata.back().use_count(), 1);
}

TEST(clTrackInfoRecord, SharedTextsOutliveTheRecordTheyCameFrom)
{
    auto pFirst = std::make_unique<clTrackInfo>();
    pFirst->spTitle = MakeSharedText("Title");
    clTrackInfo copy(*pFirst);
    pFirst.reset();
    EXPECT_EQ(Text(copy.spTitle), "Title");

    clTrackInfo other(copy);
    // Clearing one copy gives up only its own shares; the text stays alive through the other
    // record.
    other.Clear();
    EXPECT_EQ(Text(copy.spTitle), "Title");
    copy.Clear();
    clTrackInfo third = FullRecord();
    clTrackInfo fourth(third);
    third.Clear();
    EXPECT_EQ(Text(fourth.spArtist), "text");
}

TEST(clTrackInfoRecord, SelfAssignmentChangesNothing)
{
    clTrackInfo info = FullRecord();
    const char *cpTitle = info.spTitle.get();
    // Assigning through a reference makes source and target the same object. An assignment that
    // released its members before reading the source would lose the title and empty the list here.
    clTrackInfo &alias = info;
    info = alias;
    EXPECT_EQ(info.spTitle.get(), cpTitle);
    EXPECT_EQ(info.spTitle.use_count(), 1);
    EXPECT_EQ(info.spPicture.use_count(), 1);
    EXPECT_EQ(info.listMetadata.size(), 2u);
    EXPECT_EQ(info.listMetadata.front().use_count(), 1);
}

TEST(clTrackInfoRecord, AssignmentResizesTheListAndBalancesCounts)
{
    const std::vector<clSharedFLACMetadata> vecTwo = Pictures(2);
    const std::vector<clSharedFLACMetadata> vecFive = Pictures(5);
    clTrackInfo two;
    clTrackInfo five;
    two.listMetadata.assign(vecTwo.begin(), vecTwo.end());
    five.listMetadata.assign(vecFive.begin(), vecFive.end());

    // Each block of five now has three holders: vecFive, five and target. Assigning two shrinks
    // the list from 5 entries to 2 and must release all five old shares, not just the surplus
    // three.
    clTrackInfo target(five);
    target = two;
    ASSERT_EQ(target.listMetadata.size(), 2u);
    EXPECT_EQ(target.listMetadata.back().get(), vecTwo[1].get());
    for (const clSharedFLACMetadata &sp : vecFive)
        EXPECT_EQ(sp.use_count(), 2);  // vecFive and five: target let go of all
    for (const clSharedFLACMetadata &sp : vecTwo)
        EXPECT_EQ(sp.use_count(), 3);

    // The opposite direction, growing from 2 to 5: order is kept, the blocks of five go back to 3
    // holders and those of two fall to 2.
    target = five;
    ASSERT_EQ(target.listMetadata.size(), 5u);
    auto it = target.listMetadata.begin();
    for (const clSharedFLACMetadata &sp : vecFive)
    {
        EXPECT_EQ(it++->get(), sp.get());
        EXPECT_EQ(sp.use_count(), 3);
    }
    for (const clSharedFLACMetadata &sp : vecTwo)
        EXPECT_EQ(sp.use_count(), 2);
}

TEST(clTrackInfoRecord, RawTagBytesAndFlacObjectsAreKeptAsMade)
{
    // The data contains zero bytes, so strlen would stop at 4; sizeof gives 11, including the
    // literal's own terminator.
    const char tag[] = "ID3\x04\x00\x00\x00\x00\x00\x00";
    clTrackInfo info;
    info.spMetadata = MakeSharedBytes(tag, sizeof(tag));
    info.uiMetadataSize = sizeof(tag);
    clTrackInfo copy(info);
    info.Clear();
    EXPECT_EQ(memcmp(copy.spMetadata.get(), tag, sizeof(tag)), 0);

    // The clone is deep: the source block may go at once.
    FLAC__StreamMetadata *pComment = NewComment("ARTIST=Someone");
    // The same untyped member now takes a FLAC block in place of raw bytes. shared_ptr keeps the
    // deleter given at creation, so each kind is released in its own way.
    copy.spMetadata = MakeSharedFLACMetadata(pComment);
    copy.uiMetadataSize = 0;
    FLAC__metadata_object_delete(pComment);
    // The member's type does not tell what it holds; this cast is valid only because a FLAC block
    // was stored just above.
    const auto *pClone = static_cast<const FLAC__StreamMetadata *>(copy.spMetadata.get());
    ASSERT_EQ(pClone->type, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    ASSERT_EQ(pClone->data.vorbis_comment.num_comments, 1u);
    const FLAC__StreamMetadata_VorbisComment_Entry &entry = pClone->data.vorbis_comment.comments[0];
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(entry.entry), entry.length), "ARTIST=Someone");
    EXPECT_FALSE(MakeSharedFLACMetadata(nullptr));
}

TEST(clTrackInfoRecord, CopiesMayBeMadeAndReleasedOnSeveralThreads)
{
    // The threads only read this record and write to copies of their own. shared_ptr counts are
    // atomic, but changing one shared_ptr object from several threads would need a lock.
    const clTrackInfo info = FullRecord();
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < 4; t++)
    {
        vecThreads.emplace_back([&info] {
            // Each round takes two more shares of every payload and returns them, 16,000 per
            // payload over 4 threads. A single lost update would leave a final count other than 1.
            for (int i = 0; i < 2000; i++)
            {
                clTrackInfo copy(info);
                clTrackInfo other;
                other = copy;
            }
        });
    }
    // Joining first makes the counts below exact, since use_count() is only approximate while
    // other threads change it. Destroying an unjoined std::thread would also end the program.
    for (std::thread &thread : vecThreads)
        thread.join();
    EXPECT_EQ(info.spTitle.use_count(), 1);
    EXPECT_EQ(info.spPicture.use_count(), 1);
    EXPECT_EQ(info.listMetadata.front().use_count(), 1);
}

}  // namespace
