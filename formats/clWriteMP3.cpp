/*
 * Feeds PCM to LAME and writes the MP3 bytes it returns. Create finishes the previous file, opens
 * the next, sets up an encoder if none is kept and passes the tags before LAME is initialised;
 * Write then encodes into EncodeBuffer and appends the result to File. The size of EncodeBuffer
 * also serves as state: it is above zero only from a Write until the file is finished, and Close
 * flushes only then. Close runs Finish while encoder and file are both still open, then releases
 * the encoder unless it is kept for the next Create.
 */
#include "formats/clWriteMP3.h"

#include <lame/lame.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/TextCodec.h"

namespace
{

// Largest embedded picture in bytes. Write adds the same amount to its buffer, so both uses depend
// on this value.
constexpr uint32_t kMaxPicture = 131072;

// cpText as UTF-16 with a byte order mark, as LAME's text calls take it.
std::vector<unsigned short> ToUtf16(const char *cpText)
{
    size_t sizeUnits = platform::Utf8ToUtf16(cpText, nullptr, 0);
    std::vector<char16_t> vecText(sizeUnits + 1);
    platform::Utf8ToUtf16(cpText, vecText.data(), vecText.size());
    std::vector<unsigned short> vecOut(sizeUnits + 1);
    vecOut[0] = 0xFEFF;
    for (size_t i = 0; i < sizeUnits; i++)
        vecOut[i + 1] = static_cast<unsigned short>(vecText[i]);
    return vecOut;
}

void SetText(lame_t Encoder, const char *cpId, const char *cpText)
{
    // A text the track does not have arrives as null and gets no frame.
    if (cpText == nullptr)
        return;
    id3tag_set_textinfo_utf16(Encoder, cpId, ToUtf16(cpText).data());
}

} // namespace

clWriteMP3::~clWriteMP3()
{
    if (Encoder != nullptr)
        lame_close(Encoder);
}

// Only sets parameters; they take effect when Create calls lame_init_params, after the tags. An
// iQuality above 320 is a preset whatever bVbr says.
void clWriteMP3::CreateEncoder(uint32_t uRate, uint32_t uChannels, bool bVbr, int32_t iQuality)
{
    Encoder = lame_init();
    if (Encoder == nullptr)
        throw clXWriteMP3("lame_init()");
    if (lame_set_in_samplerate(Encoder, static_cast<int>(uRate)) != 0)
        throw clXWriteMP3("lame_set_in_samplerate()");
    // Pinned to the input rate, because LAME otherwise picks the output rate itself and may
    // resample at low bit rates.
    if (lame_set_out_samplerate(Encoder, static_cast<int>(uRate)) != 0)
        throw clXWriteMP3("lame_set_out_samplerate()");
    if (lame_set_num_channels(Encoder, static_cast<int>(uChannels)) != 0)
        throw clXWriteMP3("lame_set_num_channels()");
    if (iQuality > 320)
    {
        // LAME applies a V0 to V9 preset's quality only to a VBR stream, and
        // answers a named preset (1000 and up) with the code it stands for
        // (a V code or a bit rate).
        bool bVPreset = iQuality >= V9 && iQuality <= V0;
        if (bVPreset && lame_set_VBR(Encoder, vbr_default) != 0)
            throw clXWriteMP3("lame_set_VBR()");
        int iPreset = lame_set_preset(Encoder, iQuality);
        if (iPreset != iQuality && !(iQuality >= R3MIX && iPreset > 0))
            throw clXWriteMP3("lame_set_preset()");
        // A preset brings its own quality settings, so the explicit ones below are skipped.
        return;
    }
    // With bVbr, 192 asks for ABR around 192 kbps, while 4 falls through to VBR quality 4. Without
    // bVbr, 192 is a constant 192 kbps and 4 becomes 128.
    if (bVbr && iQuality >= 10)
    {
        if (lame_set_VBR(Encoder, vbr_abr) != 0)
            throw clXWriteMP3("lame_set_VBR()");
        if (lame_set_VBR_mean_bitrate_kbps(Encoder, iQuality) != 0)
            throw clXWriteMP3("lame_set_VBR_mean_bitrate_kbps()");
    }
    else if (bVbr)
    {
        if (lame_set_VBR(Encoder, vbr_mtrh) != 0)
            throw clXWriteMP3("lame_set_VBR()");
        if (lame_set_VBR_q(Encoder, iQuality) != 0)
            throw clXWriteMP3("lame_set_VBR_q()");
    }
    else if (lame_set_brate(Encoder, iQuality < 32 ? 128 : iQuality) != 0)
        throw clXWriteMP3("lame_set_brate()");
    if (lame_set_quality(Encoder, 0) != 0)
        throw clXWriteMP3("lame_set_quality()");
}

// Has to run before LAME's initialisation in Create, which puts the ID3v2 tag at the head of the
// stream.
void clWriteMP3::SetTags()
{
    // Clears the tags a kept encoder still holds from the previous file.
    id3tag_init(Encoder);
    // An ID3v1 tag cannot hold the UTF-8 texts: it would only be empty.
    id3tag_v2_only(Encoder);
    SetText(Encoder, "TIT2", TrackInfo.spTitle.get());
    SetText(Encoder, "TPE1", TrackInfo.spArtist.get());
    SetText(Encoder, "TALB", TrackInfo.spAlbum.get());
    SetText(Encoder, "TYER", TrackInfo.spDate.get());
    SetText(Encoder, "TPE2", TrackInfo.spAlbumArtist.get());
    if (TrackInfo.uTrack != 0)
        SetText(Encoder, "TRCK", std::to_string(TrackInfo.uTrack).c_str());
    SetText(Encoder, "TCON", TrackInfo.spGenre.get());
    // A picture that is missing, empty or over the limit is left out without an error.
    if (TrackInfo.spPicture && TrackInfo.uPictureSize >= 1 && TrackInfo.uPictureSize <= kMaxPicture)
        id3tag_set_albumart(Encoder, reinterpret_cast<const char *>(TrackInfo.spPicture.get()),
                            TrackInfo.uPictureSize);
}

int clWriteMP3::Create(const char *cpPath, uint32_t uRate, uint32_t uChannels, bool bVbr, int32_t iQuality,
                       const clTrackInfo &Track)
{
    try
    {
        // The arguments are checked before Close, so a bad one leaves the previous file as it was.
        if (uRate != 32000 && uRate != 44100 && uRate != 48000)
            throw clXWriteMP3("invalid sampling rate: " + std::to_string(uRate));
        if (uChannels != 1 && uChannels != 2)
            throw clXWriteMP3("invalid number of channels: " + std::to_string(uChannels));
        // If the previous file cannot be finished, this throws and the new file is not opened.
        Close(true);
        TrackInfo = Track;
        // Write divides by this count, so it has to follow the argument and not the track record.
        TrackInfo.uChannels = uChannels;
        // Read access is needed because Finish reads the tag header back from the start of the
        // file.
        File.Open(cpPath, clFileIO::ACCESS_READWRITE, clFileIO::FLAG_CREATE | clFileIO::FLAG_TRUNCATE);
        // A kept encoder ignores the rate, channel and quality arguments, so they have to match
        // those it was made with.
        bool bNew = Encoder == nullptr;
        if (bNew)
            CreateEncoder(uRate, uChannels, bVbr, iQuality);
        SetTags();
        int iResult = bNew ? lame_init_params(Encoder) : lame_init_bitstream(Encoder);
        if (iResult < 0)
            throw clXWriteMP3(bNew ? "lame_init_params()" : "lame_init_bitstream()");
        return iResult;
    }
    catch (const std::exception &e)
    {
        clRethrow<clXWriteMP3>("clWriteMP3::Create(): ", e);
    }
}

int clWriteMP3::Write(const int32_t *ipSamples, uint64_t sizeCount)
{
    try
    {
        // No Create yet, the encoder released, or a Create that failed early.
        if (Encoder == nullptr || TrackInfo.uChannels == 0)
            throw clXWriteMP3("no file open");
        // The division drops an incomplete last frame: 5 stereo samples give 2 frames.
        uint64_t uiFrames = sizeCount / TrackInfo.uChannels;
        // LAME's worst case is 1.25 bytes per frame plus 7200. The picture allowance is added
        // because the ID3v2 tag comes out through the same buffer: 1152 frames give 1440 + 7200 +
        // 131072 = 139712 bytes.
        auto iSize = static_cast<int64_t>(std::lround(1.25 * static_cast<double>(uiFrames) + 7200.0)) + kMaxPicture;
        auto *ucpBuffer = static_cast<unsigned char *>(EncodeBuffer.SetSize(iSize));
        int iBytes = lame_encode_buffer_interleaved_int(Encoder, ipSamples, static_cast<int>(uiFrames), ucpBuffer,
                                                        static_cast<int>(iSize));
        if (iBytes < 0)
            throw clXWriteMP3("lame_encode_buffer_interleaved_int()");
        // LAME holds samples back until it has a full frame, so 0 bytes is a normal result.
        if (iBytes > 0)
            File.Write(ucpBuffer, static_cast<uint64_t>(iBytes));
        return iBytes;
    }
    catch (const std::exception &e)
    {
        clRethrow<clXWriteMP3>("clWriteMP3::Write(): ", e);
    }
}

void clWriteMP3::Finish()
{
    // Re-uses the buffer of the last Write, which has room for the flush because even 0 frames
    // reserve 7200 bytes and the picture allowance.
    auto *ucpBuffer = static_cast<unsigned char *>(EncodeBuffer.GetPtr());
    int iBytes = lame_encode_flush(Encoder, ucpBuffer, EncodeBuffer.GetSize());
    if (iBytes < 0)
        throw clXWriteMP3("lame_encode_flush()");
    if (iBytes > 0)
        File.Write(ucpBuffer, static_cast<uint64_t>(iBytes));
    EncodeBuffer.Free();

    // Without a buffer the call returns the size needed; 0 means there is no tag frame to write.
    size_t sizeFrame = lame_get_lametag_frame(Encoder, nullptr, 0);
    if (sizeFrame == 0)
        return;
    std::vector<unsigned char> vecFrame(sizeFrame);
    size_t sizeCopied = lame_get_lametag_frame(Encoder, vecFrame.data(), sizeFrame);
    if (sizeCopied == 0 || sizeCopied > sizeFrame)
        return;
    // The placeholder frame follows the ID3v2 tag LAME put first, if any.
    unsigned char ucaHeader[10] = {};
    File.Seek(clFileIO::SEEKPOINT_BEGIN, 0);
    int64_t iOffset = 0;
    if (File.Read(ucaHeader, sizeof(ucaHeader)) == sizeof(ucaHeader) && ucaHeader[0] == 'I' &&
        ucaHeader[1] == 'D' && ucaHeader[2] == '3')
    {
        // The tag size is stored in four 7-bit groups and leaves out the 10 header bytes. Size
        // bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the frame starts at offset 267.
        iOffset = 10 + ((ucaHeader[6] & 0x7F) << 21 | (ucaHeader[7] & 0x7F) << 14 | (ucaHeader[8] & 0x7F) << 7 |
                        (ucaHeader[9] & 0x7F));
        // This flag marks a 10-byte footer, which the stored size leaves out as well.
        if (ucaHeader[5] & 0x10)
            iOffset += 10;
    }
    File.Seek(clFileIO::SEEKPOINT_BEGIN, iOffset);
    File.Write(vecFrame.data(), sizeCopied);
}

void clWriteMP3::Close(bool bKeep)
{
    // A file that could not be finished is reported after the file is closed
    // and the encoder released as asked.
    std::string strFailure;
    try
    {
        if (Encoder != nullptr && EncodeBuffer.GetSize() > 0)
            Finish();
    }
    catch (const std::exception &e)
    {
        strFailure = e.what();
    }
    EncodeBuffer.Free();
    // Comes after Finish, which needs the encoder for the flush and the tag frame.
    if (!bKeep && Encoder != nullptr)
    {
        lame_close(Encoder);
        Encoder = nullptr;
    }
    try
    {
        File.Close();
    }
    catch (const std::exception &e)
    {
        // An earlier failure from Finish takes precedence over the close error.
        if (strFailure.empty())
            strFailure = e.what();
    }
    if (!strFailure.empty())
        throw clXWriteMP3("clWriteMP3::Close(): " + strFailure);
}
