// The fields of an ID3v2 tag in a track record.
#include "sources/TrackTag.h"

void SetTagText(clSharedText &spField, const clString &strText)
{
    // Skipping empty texts lets a value the record already holds survive a tag that lacks that
    // field.
    if (!strText.IsEmpty())
        spField = MakeSharedText(strText.c_str());
}

void SetTrackTag(clTrackInfo &Info, const clID3tag &Tag)
{
    SetTagText(Info.spTitle, Tag.GetTitle());
    SetTagText(Info.spArtist, Tag.GetArtist());
    SetTagText(Info.spComposer, Tag.GetComposer());
    SetTagText(Info.spPerformer, Tag.GetPerformer());
    SetTagText(Info.spAlbum, Tag.GetAlbum());
    SetTagText(Info.spAlbumArtist, Tag.GetAlbumArtist());
    SetTagText(Info.spGenre, Tag.GetGenre());
    SetTagText(Info.spDate, Tag.GetDate());
    // Unlike the texts, the number and the gains are assigned without a test and replace what the
    // record held.
    Info.uTrack = static_cast<uint32_t>(Tag.GetTrackNumber());
    Info.dTrackGain = Tag.GetTrackGain();
    Info.dAlbumGain = Tag.GetAlbumGain();
    const int64_t iPictureSize = Tag.GetPictureSize();
    Info.uPictureSize = static_cast<uint32_t>(iPictureSize);
    // The signed 64-bit size is tested, not the narrowed copy, so type and bytes are set only for
    // a positive size.
    if (iPictureSize > 0)
    {
        Info.iPictureType = clTrackInfo::GetPictureType(Tag.GetPictureMimeType());
        Info.spPicture = MakeSharedBytes(Tag.GetPictureData(), uint64_t(iPictureSize));
    }
    if (Tag.GetBufferSize() > 0)
    {
        // The stored size is also the length passed for the copy, which keeps the two in step.
        Info.uiMetadataSize = uint64_t(Tag.GetBufferSize());
        Info.spMetadata = MakeSharedBytes(Tag.GetBuffer(), Info.uiMetadataSize);
    }
}
