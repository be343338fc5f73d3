/*
 * Makes the shared blocks that track records point to, and maps picture media types to codes and
 * back. Each maker copies its input into a new block, so the caller may reuse its buffer, and
 * records sharing an older block never see a change. Both text makers clean their input through
 * Fold, whose output is as long as its input, so they can size the block before folding.
 */
#include "track/clTrackInfo.h"

#include <FLAC/metadata.h>

#include <cstring>
#include <new>

namespace
{

bool IsControl(unsigned char ucChar)
{
    // Bytes of multi-byte UTF-8 characters are 128 or more, so none matches and folding can't
    // split a character.
    return (ucChar >= 1 && ucChar <= 31) || ucChar == 127;
}

// Writes the folded form of the sizeText bytes at cpText to cpDst (same length).
void Fold(char *cpDst, const char *cpText, size_t sizeText)
{
    for (size_t i = 0; i < sizeText; i++)
    {
        const unsigned char ucChar = static_cast<unsigned char>(cpText[i]);
        if (ucChar == '\n')
        {
            cpDst[i] = ',';
        }
        else if (ucChar == '\r')
        {
            cpDst[i] = ',';
            // Takes the LF together with its CR, or it would give a second comma: "a", CR, LF, "b"
            // becomes "a, b", four bytes before and after.
            if (i + 1 < sizeText && cpText[i + 1] == '\n')
                cpDst[++i] = ' ';
        }
        else
        {
            cpDst[i] = IsControl(ucChar) ? ' ' : static_cast<char>(ucChar);
        }
    }
}

}  // namespace

void clTrackInfo::Clear()
{
    *this = clTrackInfo();
}

void clTrackInfo::SetLinkPicture(const char *cpURL)
{
    if (cpURL == nullptr || *cpURL == '\0')
    {
        iPictureType = PICTURE_NONE;
        uPictureSize = 0;
        spPicture.reset();
        return;
    }
    const size_t sizeURL = strlen(cpURL) + 1;
    // Copied before type and size change: if the allocation throws, the old picture stays whole.
    spPicture = MakeSharedBytes(cpURL, sizeURL);
    uPictureSize = static_cast<uint32_t>(sizeURL);
    iPictureType = PICTURE_LINK;
}

int32_t clTrackInfo::GetPictureType(const char *cpMimeType)
{
    if (cpMimeType == nullptr)
        return PICTURE_NONE;
    // Relies on the codes from PICTURE_LINK to PICTURE_GIF being consecutive; a code added after
    // them needs a new bound here as well as a case in GetPictureMimeType.
    for (int32_t iType = PICTURE_LINK; iType <= PICTURE_GIF; iType++)
    {
        if (strcmp(cpMimeType, GetPictureMimeType(iType)) == 0)
            return iType;
    }
    return PICTURE_NONE;
}

const char *clTrackInfo::GetPictureMimeType(int32_t iType)
{
    switch (iType)
    {
        case PICTURE_LINK: return "-->";
        case PICTURE_JPEG: return "image/jpeg";
        case PICTURE_PNG: return "image/png";
        case PICTURE_GIF: return "image/gif";
        default: return "application/octet-stream";
    }
}

clSharedText MakeSharedText(const char *cpText)
{
    if (cpText == nullptr || *cpText == '\0')
        return {};
    const size_t sizeText = strlen(cpText);
    std::shared_ptr<char[]> spText(new char[sizeText + 1]);
    Fold(spText.get(), cpText, sizeText);
    spText[sizeText] = '\0';
    return spText;
}

void AppendSharedText(clSharedText &spField, const char *cpText)
{
    if (cpText == nullptr)
        return;
    const size_t sizeOld = spField ? strlen(spField.get()) : 0;
    const size_t sizeText = strlen(cpText);
    // The 2 is for the ", ": old "AB" and new "C" give 1 + 2 + 2 = 5, "AB, C".
    const size_t sizeNew = sizeText + (sizeOld > 0 ? sizeOld + 2 : 0);
    if (sizeNew == 0)
    {
        spField.reset();
        return;
    }
    std::shared_ptr<char[]> spNew(new char[sizeNew + 1]);
    char *cpDst = spNew.get();
    if (sizeOld > 0)
    {
        // The old value is already folded.
        memcpy(cpDst, spField.get(), sizeOld);
        cpDst[sizeOld] = ',';
        cpDst[sizeOld + 1] = ' ';
        cpDst += sizeOld + 2;
    }
    Fold(cpDst, cpText, sizeText);
    spNew[sizeNew] = '\0';
    // The old block is let go only here, so cpText may point into the field's own text.
    spField = std::move(spNew);
}

clSharedBytes MakeSharedBytes(const void *vpData, uint64_t sizeData)
{
    if (vpData == nullptr)
        return {};
    clSharedBytes spBytes(new unsigned char[sizeData]);
    if (sizeData > 0)
        memcpy(spBytes.get(), vpData, sizeData);
    return spBytes;
}

clSharedFLACMetadata MakeSharedFLACMetadata(const FLAC__StreamMetadata *pMetadata)
{
    if (pMetadata == nullptr)
        return {};
    FLAC__StreamMetadata *pClone = FLAC__metadata_object_clone(pMetadata);
    if (pClone == nullptr)
        throw std::bad_alloc();
    // If shared_ptr can't allocate its count, it calls the deleter itself, so the clone doesn't
    // leak.
    return clSharedFLACMetadata(pClone, FLAC__metadata_object_delete);
}
