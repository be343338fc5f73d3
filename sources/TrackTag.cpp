// The fields of an ID3v2 tag in a track record.
#include "sources/TrackTag.h"

namespace
{

// A shared text of strText; none for an empty one.
void SetText(clSharedText &spField, const clString &strText)
{
    if (!strText.IsEmpty())
        spField = MakeSharedText(strText.c_str());
}

}  // namespace

void SetTrackTag(clTrackInfo &Info, const clID3tag &Tag)
{
    SetText(Info.spTitle, Tag.GetTitle());
    SetText(Info.spArtist, Tag.GetArtist());
    SetText(Info.spComposer, Tag.GetComposer());
    SetText(Info.spPerformer, Tag.GetPerformer());
    SetText(Info.spAlbum, Tag.GetAlbum());
    SetText(Info.spAlbumArtist, Tag.GetAlbumArtist());
    SetText(Info.spGenre, Tag.GetGenre());
    SetText(Info.spDate, Tag.GetDate());
    Info.uTrack = static_cast<uint32_t>(Tag.GetTrackNumber());
    Info.dTrackGain = Tag.GetTrackGain();
    Info.dAlbumGain = Tag.GetAlbumGain();
    const int64_t iPictureSize = Tag.GetPictureSize();
    Info.uPictureSize = static_cast<uint32_t>(iPictureSize);
    if (iPictureSize > 0)
    {
        Info.iPictureType = clTrackInfo::GetPictureType(Tag.GetPictureMimeType());
        Info.spPicture = MakeSharedBytes(Tag.GetPictureData(), uint64_t(iPictureSize));
    }
    if (Tag.GetBufferSize() > 0)
    {
        Info.uiMetadataSize = uint64_t(Tag.GetBufferSize());
        Info.spMetadata = MakeSharedBytes(Tag.GetBuffer(), Info.uiMetadataSize);
    }
}
