#include "formats/clID3tag.h"
#include "track/clTrackInfo.h"

void clID3tag::SetFromTrackInfo(const clTrackInfo &Track)
{
    const struct
    {
        const clSharedText &spText;
        void (clID3tag::*pSetter)(const clString &);
    } Texts[] = {{Track.spArtist, &clID3tag::SetArtist}, {Track.spComposer, &clID3tag::SetComposer},
                 {Track.spAlbumArtist, &clID3tag::SetAlbumArtist}, {Track.spAlbum, &clID3tag::SetAlbum},
                 {Track.spTitle, &clID3tag::SetTitle}, {Track.spGenre, &clID3tag::SetGenre},
                 {Track.spDate, &clID3tag::SetDate}};
    for (const auto &t : Texts)
        if (t.spText)
            (this->*t.pSetter)(clString(t.spText.get()));
    if (Track.uTrack != 0)
        SetTrackNumber(int32_t(Track.uTrack));
    if (Track.iPictureType != clTrackInfo::PICTURE_NONE && Track.uPictureSize != 0 && Track.spPicture)
        SetPicture(clTrackInfo::GetPictureMimeType(Track.iPictureType), Track.spPicture.get(), Track.uPictureSize);
    Serialize();
}
