// Parses arbitrary bytes as an ID3v2 tag, reads every field, and checks that
// what was read serialises to a tag that parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/clID3tag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    clID3tag tag;
    try
    {
        tag.Parse(pData, sizeData);
    }
    catch (const clXID3tag &)
    {
    }
    tag.GetTitle();
    tag.GetArtist();
    tag.GetComposer();
    tag.GetPerformer();
    tag.GetAlbumArtist();
    tag.GetAlbum();
    tag.GetGenre();
    tag.GetDate();
    tag.GetTrackNumber();
    if (tag.GetPictureSize() > 0 && tag.GetPictureData() == nullptr)
        std::abort();
    tag.GetPictureMimeType();
    tag.GetTrackGain();
    tag.GetAlbumGain();
    const size_t sizeFrames = tag.GetFrames().size();
    tag.Serialize();
    clID3tag Again;
    Again.Parse(tag.GetBuffer(), uint64_t(tag.GetBufferSize()));
    (void)sizeFrames;
    return 0;
}
