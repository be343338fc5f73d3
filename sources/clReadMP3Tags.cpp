// The tag and record side of clReadMP3: the direct read of an ID3v2 tag, its
// capture from the bytes the decoder reads, and the track record.
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "sources/TrackTag.h"
#include "sources/clReadMP3.h"
#include "system/clLogFile.h"

namespace
{

// The NUL-separated values of a library text, joined with ", ".
clString JoinValues(const mpg123_string *pText)
{
    // Walks a text that may hold several values separated by NUL bytes. With "A", NUL, "B", NUL
    // and a fill of 4, the first pass takes "A" and moves to 2, the second takes "B" and ends at
    // 4, giving "A, B".
    clString strOut;
    if (pText == nullptr || pText->p == nullptr)
        return strOut;
    size_t sizeAt = 0;
    while (sizeAt < pText->fill)
    {
        const char *cpValue = pText->p + sizeAt;
        // The length is bounded by the bytes left, so a text without a closing NUL is not read
        // past its end.
        const size_t sizeValue = strnlen(cpValue, pText->fill - sizeAt);
        // Empty values are skipped, so doubled or trailing NULs leave no stray ", " in the result.
        if (sizeValue != 0)
        {
            if (!strOut.IsEmpty())
                strOut += ", ";
            strOut += std::string(cpValue, sizeValue).c_str();
        }
        sizeAt += sizeValue + 1;
    }
    return strOut;
}

// A fixed ID3v1 field up to its width or first NUL, Latin-1 to UTF-8.
clString FixedField(const char *cpField, size_t sizeWidth)
{
    // A field that uses its full width has no closing NUL, so the width has to bound the length.
    return clString::FromLatin1(std::string(cpField, strnlen(cpField, sizeWidth)).c_str());
}

}  // namespace

// Reads the header once to learn the tag's size, then rewinds and reads header and body together
// for the parser. eTagState is left alone here, and ReadMeta uses ID3 only in the Complete state.
bool clReadMP3::ReadID3()
{
    try
    {
        std::memset(ucHeader, 0, sizeof(ucHeader));
        if (spStream->Read(ucHeader, sizeof(ucHeader)) < sizeof(ucHeader) || std::memcmp(ucHeader, "ID3", 3) != 0)
        {
            spStream->Seek(0);
            return false;
        }
        ID3.ParseHeader(ucHeader, sizeof(ucHeader));
        const uint64_t uiSize = ID3.GetSize();
        const uint64_t uiStream = spStream->GetSize();
        // Checked before the buffer is allocated, so a size beyond the stream costs no memory. A
        // stream size of 0 skips the check, and the short read below then catches a tag that is
        // cut off.
        if (uiStream != 0 && uiSize > uiStream)
        {
            spStream->Seek(0);
            return false;
        }
        vecTag.assign(uiSize, 0);
        spStream->Seek(0);
        if (spStream->Read(vecTag.data(), uiSize) < uiSize)
        {
            spStream->Seek(0);
            return false;
        }
        // Only the tag parser's own exception is absorbed here. Others reach the outer handler and
        // leave as clXReadMP3.
        try
        {
            ID3.Parse(vecTag.data(), uiSize);
        }
        catch (const clXID3tag &e)
        {
            // A tag that cannot be read costs the tag, not the audio.
            ID3.Clear();
            Log.Add('#', (std::string("clReadMP3::ReadID3(): tag dropped: ") + e.what()).c_str());
        }
        // The stream now stands just behind the tag, also when its frames were dropped: a tag of
        // 4096 bytes in all gives an offset of 4096.
        iDataOffset = int64_t(spStream->Tell());
        return true;
    }
    catch (const std::exception &e)
    {
        throw clXReadMP3(std::string("clReadMP3::ReadID3(): ") + e.what());
    }
}

// The window is zeroed so that an old "ID3" in it cannot match at once, and the buffer's memory is
// given back. ID3 itself is not cleared; a state other than Complete keeps ReadMeta away from it.
void clReadMP3::ResetCapture(eCapture eState)
{
    eTagState = eState;
    std::memset(ucHeader, 0, sizeof(ucHeader));
    vecTag.clear();
    vecTag.shrink_to_fit();
    uiTagSize = 0;
}

void clReadMP3::RestartCapture()
{
    // A partial header or tag is only valid while its bytes arrive in one unbroken run, so it is
    // thrown away. Complete keeps its finished tag, and Idle stays off.
    if (eTagState == eCapture::Seeking || eTagState == eCapture::Collecting)
        ResetCapture(eCapture::Seeking);
}

// Works across calls, since a header or tag may be split over reads at any byte: ucHeader and
// vecTag carry the partial data, eTagState the stage reached. One call can pass from Seeking
// through Collecting to Complete.
void clReadMP3::Capture(const uint8_t *ucpData, size_t sizeData)
{
    size_t sizeAt = 0;
    if (eTagState == eCapture::Seeking)
    {
        // The window slides one byte at a time, and "ID3" counts only at its front, when all ten
        // header bytes are present. For a tag at the very start, the match comes with sizeAt at
        // 10.
        while (sizeAt < sizeData && std::memcmp(ucHeader, "ID3", 3) != 0)
        {
            std::memmove(ucHeader, ucHeader + 1, sizeof(ucHeader) - 1);
            ucHeader[sizeof(ucHeader) - 1] = ucpData[sizeAt++];
        }
        if (std::memcmp(ucHeader, "ID3", 3) != 0)
            return;
        try
        {
            ID3.ParseHeader(ucHeader, sizeof(ucHeader));
            uiTagSize = ID3.GetSize();
        }
        catch (const std::exception &)
        {
            // A refused header is turned into size 0, so the test below handles it like a tag
            // without a body.
            uiTagSize = 0;
        }
        // A header without a body or beyond the limit ends the capture.
        if (uiTagSize <= sizeof(ucHeader) || uiTagSize > CAPTURE_LIMIT)
        {
            // Idle is final for this stream run: RestartCapture does not leave it, so later bytes
            // are not searched.
            ResetCapture(eCapture::Idle);
            return;
        }
        // The header is copied from the window, because part of it may have come with an earlier
        // call.
        vecTag.assign(ucHeader, ucHeader + sizeof(ucHeader));
        vecTag.reserve(uiTagSize);
        eTagState = eCapture::Collecting;
    }
    if (eTagState != eCapture::Collecting)
        return;
    // Takes no more than the tag still lacks. With a tag of 1000 bytes, 10 already held and 4086
    // left in this read, 990 are taken and the rest is ignored.
    const size_t sizeTake = std::min<uint64_t>(sizeData - sizeAt, uiTagSize - vecTag.size());
    vecTag.insert(vecTag.end(), ucpData + sizeAt, ucpData + sizeAt + sizeTake);
    if (vecTag.size() < uiTagSize)
        return;
    // Set before parsing, so a tag that fails to parse still counts as Complete with an empty ID3.
    // ReadMeta then does not fall back on the library's tags.
    eTagState = eCapture::Complete;
    try
    {
        ID3.Parse(vecTag.data(), vecTag.size());
    }
    catch (const std::exception &)
    {
        ID3.Clear();
    }
}

// Needs an open decoder. Format and frame data are required and throw when unavailable, while
// missing tags just leave their fields unset.
void clReadMP3::ReadMeta(clTrackInfo &Info)
{
    long lMetaRate = 0;
    int iMetaChannels = 0, iMetaEncoding = 0;
    if (mpg123_getformat(pDecoder, &lMetaRate, &iMetaChannels, &iMetaEncoding) != MPG123_OK)
        throw clXReadMP3(std::string("clReadMP3::ReadMeta(): mpg123_getformat(): ") + mpg123_strerror(pDecoder));
    const off_t iLength = mpg123_length(pDecoder);
    Info.uSampleRate = uint32_t(std::max(lMetaRate, 0L));
    switch (iMetaEncoding)
    {
        case MPG123_ENC_FLOAT_32:
        case MPG123_ENC_FLOAT_64:
        case MPG123_ENC_SIGNED_16:
        case MPG123_ENC_SIGNED_24:
        case MPG123_ENC_SIGNED_32:
            Info.bFloat = iMetaEncoding == MPG123_ENC_FLOAT_32 || iMetaEncoding == MPG123_ENC_FLOAT_64;
            Info.uBits = GetEncodingSize(iMetaEncoding) * 8;
            break;
        default:
        {
            const int32_t iCode = iMetaEncoding;
            uint8_t ucBytes[4];
            // Splits the code from the lowest byte up whatever the host's byte order; 0x1180
            // becomes 80 11 00 00.
            for (int i = 0; i < 4; i++)
                ucBytes[i] = uint8_t(uint32_t(iCode) >> (8 * i));
            Log.Add('?', (clString("Unknown MP3 encoding: ") + clString(ucBytes, 4, false)).c_str());
            Info.uBits = 0;
        }
    }
    Info.uChannels = uint32_t(std::max(iMetaChannels, 0));
    // The library reports an unknown length as a negative number, which would turn into a huge
    // count if cast directly.
    Info.uiFrames = iLength >= 0 ? uint64_t(iLength) : 0;
    mpg123_frameinfo2 Frame;
    if (mpg123_info2(pDecoder, &Frame) != MPG123_OK)
        throw clXReadMP3(std::string("clReadMP3::ReadMeta(): mpg123_info(): ") + mpg123_strerror(pDecoder));
    // Both rates are in kbit/s, so 128 becomes 128000. The average rate wins when the stream has
    // one.
    Info.uBitRate = uint32_t(Frame.abr_rate != 0 ? Frame.abr_rate : Frame.bitrate) * 1000;

    if (eTagState == eCapture::Complete)
    {
        SetTagText(Info.spTitle, ID3.GetTitle());
        SetTagText(Info.spArtist, ID3.GetArtist());
        SetTagText(Info.spComposer, ID3.GetComposer());
        SetTagText(Info.spPerformer, ID3.GetPerformer());
        SetTagText(Info.spAlbum, ID3.GetAlbum());
        SetTagText(Info.spAlbumArtist, ID3.GetAlbumArtist());
        SetTagText(Info.spGenre, ID3.GetGenre());
        SetTagText(Info.spDate, ID3.GetDate());
        Info.uTrack = uint32_t(std::max(ID3.GetTrackNumber(), 0));
        Info.dTrackGain = ID3.GetTrackGain();
        Info.dAlbumGain = ID3.GetAlbumGain();
        const int64_t iPicture = ID3.GetPictureSize();
        // The record holds the size in 32 bits; a larger picture is left out whole so that size
        // and data agree.
        if (iPicture > 0 && iPicture <= int64_t(UINT32_MAX))
        {
            Info.uPictureSize = uint32_t(iPicture);
            Info.iPictureType = clTrackInfo::GetPictureType(ID3.GetPictureMimeType());
            Info.spPicture = MakeSharedBytes(ID3.GetPictureData(), uint64_t(iPicture));
        }
        if (ID3.GetBufferSize() > 0)
        {
            Info.uiMetadataSize = uint64_t(ID3.GetBufferSize());
            Info.spMetadata = MakeSharedBytes(ID3.GetBuffer(), Info.uiMetadataSize);
        }
        return;
    }
    // Both structures belong to the decoder handle, so their texts are copied into the record.
    mpg123_id3v1 *pV1 = nullptr;
    mpg123_id3v2 *pV2 = nullptr;
    if (mpg123_id3(pDecoder, &pV1, &pV2) != MPG123_OK)
        return;
    // Only one source is used: ID3v1 wins when the library found both kinds.
    if (pV1 != nullptr)
    {
        Info.spTitle = MakeSharedText(FixedField(pV1->title, sizeof(pV1->title)).c_str());
        Info.spArtist = MakeSharedText(FixedField(pV1->artist, sizeof(pV1->artist)).c_str());
        Info.spAlbum = MakeSharedText(FixedField(pV1->album, sizeof(pV1->album)).c_str());
        Info.spDate = MakeSharedText(FixedField(pV1->year, sizeof(pV1->year)).c_str());
    }
    else if (pV2 != nullptr)
    {
        Info.spTitle = MakeSharedText(JoinValues(pV2->title).c_str());
        Info.spArtist = MakeSharedText(JoinValues(pV2->artist).c_str());
        Info.spAlbum = MakeSharedText(JoinValues(pV2->album).c_str());
        Info.spDate = MakeSharedText(JoinValues(pV2->year).c_str());
        Info.spGenre = MakeSharedText(JoinValues(pV2->genre).c_str());
    }
}
