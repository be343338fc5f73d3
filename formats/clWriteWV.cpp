/*
 * Packs PCM or DSD samples with the WavPack library, which hands finished blocks to a callback
 * that writes them to File. Create opens the file and configures the context with an unknown
 * length; both Write forms convert into SampleBuffer and share Pack. As the length is known only
 * at the end, BlockOutput keeps a copy of the first block, and Finish corrects its sample count
 * and writes it over the start of the file before adding the tags. Close runs Finish, then drops
 * the context and the per-file state; Create and the destructor call it too.
 */
#include "formats/clWriteWV.h"

#include <wavpack/wavpack.h>

#include <cstring>

#include "formats/WriterSamples.h"
#include "system/clLogFile.h"

namespace
{

// WavPack passes back the pointer given to WavpackOpenFileOutput, which is the writer itself.
int _wavpack_block_output(void *vpWriter, void *vpBlock, int32_t iBytes)
{
    return static_cast<clWriteWV *>(vpWriter)->BlockOutput(vpBlock, iBytes);
}

// WAVE speaker mask of a channel count, 0 when there is none.
uint32_t GetChannelMask(uint32_t uChannels)
{
    // Each set bit is one speaker, so a mask has as many bits as channels: 0x37 is the front pair
    // 0x3, the centre 0x4 and the back pair 0x30, five in all.
    switch (uChannels)
    {
    case 2: return 0x3;
    case 3: return 0x7;
    case 4: return 0x33;
    case 5: return 0x37;
    case 6: return 0x3F;
    case 8: return 0x63F;
    default: return 0;
    }
}

const char *GetPictureExtension(int32_t iType)
{
    switch (iType)
    {
    case clTrackInfo::PICTURE_JPEG: return ".jpg";
    case clTrackInfo::PICTURE_PNG: return ".png";
    case clTrackInfo::PICTURE_GIF: return ".gif";
    default: return ".bin";
    }
}

} // namespace

// The type is complete only from here on, so Config has to be created and deleted in this file.
struct clWriteWV::ConfigRecord : WavpackConfig
{
};

clWriteWV::clWriteWV() :
    Config(new ConfigRecord())
{
}

// Close can throw but a destructor must not, so a failure goes to the log. Logging may throw as
// well, hence the inner catch.
clWriteWV::~clWriteWV()
{
    try
    {
        Close();
    }
    catch (const std::exception &e)
    {
        try
        {
            Log.Add('#', (std::string("clWriteWV::~clWriteWV(): ") + e.what()).c_str());
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
    }
    delete Config;
}

// No exception may leave this method, because its caller is the library's C code. A failure
// becomes a result of 0 and is remembered in bBlockFailed for Finish to report.
int clWriteWV::BlockOutput(const void *vpBlock, int32_t iBytes)
{
    try
    {
        // Only a file's first block is copied, which relies on Close having emptied FirstBlock
        // after the previous file.
        if (FirstBlock.GetSize() == 0)
            memcpy(FirstBlock.SetSize(iBytes), vpBlock, static_cast<size_t>(iBytes));
        File.Write(vpBlock, static_cast<uint64_t>(iBytes));
        return 1;
    }
    catch (const std::exception &e)
    {
        bBlockFailed = true;
        try
        {
            Log.Add('!', (std::string("_wavpack_block_output(): ") + e.what()).c_str());
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        bBlockFailed = true;
    }
    return 0;
}

int clWriteWV::Create(const char *cpFileName, uint32_t uRate, uint32_t uBits, uint32_t uChannels,
                      const clTrackInfo &Track)
{
    try
    {
        // If the previous file cannot be completed, this throws and the new file is not opened.
        Close();
        AssignTrack(TrackInfo, Track, uRate, uBits, uChannels);
        File.Open(cpFileName, clFileIO::ACCESS_READWRITE, clFileIO::FLAG_CREATE | clFileIO::FLAG_TRUNCATE);
        bBlockFailed = false;

        // The null third argument means that no correction file is written.
        Context = WavpackOpenFileOutput(_wavpack_block_output, this, nullptr);
        if (Context == nullptr)
            throw clXWriteWV("WavpackOpenFileOutput()");

        *Config = ConfigRecord();
        bool bDSD = TrackInfo.uBits == 1;
        OutputBits = bDSD ? 8 : GetOutputBits(TrackInfo.uBits);
        Config->bits_per_sample = bDSD ? 8 : static_cast<int>(TrackInfo.uBits);
        // The byte count follows the output width, while bits_per_sample keeps the track's own
        // depth for PCM.
        Config->bytes_per_sample = static_cast<int>(OutputBits / 8);
        Config->qmode = QMODE_RAW_PCM | (bDSD ? QMODE_DSD_MSB_FIRST : 0);
        Config->num_channels = static_cast<int>(TrackInfo.uChannels);
        Config->channel_mask = static_cast<int32_t>(GetChannelMask(TrackInfo.uChannels));
        // WavPack counts a DSD byte, eight one-bit samples, as one sample: 2822400 Hz is passed as
        // 352800.
        Config->sample_rate = static_cast<int32_t>(bDSD ? TrackInfo.uSampleRate / 8 : TrackInfo.uSampleRate);
        if (Config->channel_mask == 0)
            throw clXWriteWV("unknown channel layout");

        // A total of -1 declares the length unknown; Finish fills it in later.
        if (!WavpackSetConfiguration64(Context, Config, -1, nullptr))
            throw clXWriteWV(std::string("WavpackSetConfiguration64(): ") + WavpackGetErrorMessage(Context));
        int iResult = WavpackPackInit(Context);
        if (iResult == 0)
            throw clXWriteWV(std::string("WavpackPackInit(): ") + WavpackGetErrorMessage(Context));
        return iResult;
    }
    catch (const clException &e)
    {
        // Carries the error code of the inner failure over to the new exception.
        throw clXWriteWV(std::string("clWriteWV::Create(): ") + e.what(), e.GetErrorCode());
    }
}

void clWriteWV::Pack(int32_t *ipBuffer, uint64_t sizeCount)
{
    // WavPack counts frames, not single samples. An incomplete last frame is dropped, and a
    // channel count of 0 gives no frames, so the library is not called.
    uint64_t uiFrames = TrackInfo.uChannels ? sizeCount / TrackInfo.uChannels : 0;
    if (uiFrames > 0 && !WavpackPackSamples(Context, ipBuffer, static_cast<uint32_t>(uiFrames)))
        throw clXWriteWV(std::string("WavpackPackSamples(): ") + WavpackGetErrorMessage(Context));
}

uint64_t clWriteWV::Write(const int32_t *ipSamples, uint64_t sizeCount)
{
    try
    {
        auto *ipBuffer = static_cast<int32_t *>(SampleBuffer.SetSize(sizeCount * sizeof(int32_t)));
        // Full-scale samples are brought down to the output width in SampleBuffer, leaving the
        // caller's data untouched; for 24 bits the last argument is 8.
        ReduceSamples(ipBuffer, ipSamples, sizeCount, 32 - OutputBits);
        Pack(ipBuffer, sizeCount);
        return sizeCount;
    }
    catch (const std::exception &e)
    {
        clRethrow<clXWriteWV>("clWriteWV::Write(): ", e);
    }
}

uint64_t clWriteWV::Write(const uint8_t *ucpBytes, uint64_t sizeCount)
{
    try
    {
        // Each input byte takes a whole 32-bit slot, so 4096 bytes need a buffer of 16384.
        auto *ipBuffer = static_cast<int32_t *>(SampleBuffer.SetSize(sizeCount * sizeof(int32_t)));
        WidenBytes(ipBuffer, ucpBytes, sizeCount);
        Pack(ipBuffer, sizeCount);
        return sizeCount;
    }
    catch (const std::exception &e)
    {
        clRethrow<clXWriteWV>("clWriteWV::Write(): ", e);
    }
}

void clWriteWV::AppendTag(const char *cpKey, const char *cpValue)
{
    if (cpKey == nullptr || cpValue == nullptr)
        return;
    if (!WavpackAppendTagItem(Context, cpKey, cpValue, static_cast<int>(strlen(cpValue))))
        throw clXWriteWV(std::string("WavpackAppendTagItem(\"") + cpKey + "\", \"" + cpValue +
                         "\"): " + WavpackGetErrorMessage(Context));
}

std::string clWriteWV::Finish()
{
    std::string strFailure;
    // The flush comes first because it can still put out blocks, and the sample count is final
    // only after it. A failure here does not stop the remaining steps, so what was written still
    // gets its header and tags.
    if (!WavpackFlushSamples(Context))
    {
        strFailure = std::string("WavpackFlushSamples(): ") + WavpackGetErrorMessage(Context);
        Log.Add('#', strFailure.c_str());
    }
    try
    {
        if (FirstBlock.GetSize() > 0)
        {
            // Changes the copy in memory only; the seek and write below bring it into the file.
            // The block keeps its size, so nothing after it is overwritten.
            WavpackUpdateNumSamples(Context, FirstBlock.GetPtr());
            File.Seek(clFileIO::SEEKPOINT_BEGIN, 0);
            File.Write(FirstBlock.GetPtr(), static_cast<uint64_t>(FirstBlock.GetSize()));
            // WavpackWriteTag sends the tags through the same block callback, so the position has
            // to be back at the end or they would land on the audio.
            File.Seek(clFileIO::SEEKPOINT_END, 0);
        }
        AppendTag("Artist", TrackInfo.spArtist.get());
        AppendTag("Composer", TrackInfo.spComposer.get());
        AppendTag("Conductor", TrackInfo.spPerformer.get());
        AppendTag("Album", TrackInfo.spAlbum.get());
        AppendTag("Title", TrackInfo.spTitle.get());
        AppendTag("Genre", TrackInfo.spGenre.get());
        AppendTag("Record Date", TrackInfo.spDate.get());
        std::string strTrack = std::to_string(TrackInfo.uTrack);
        // Track number 0 counts as unset: the null makes AppendTag skip the item.
        AppendTag("Track number text", TrackInfo.uTrack > 0 ? strTrack.c_str() : nullptr);
        AppendTag("Album Artist", TrackInfo.spAlbumArtist.get());
        if (TrackInfo.iPictureType != clTrackInfo::PICTURE_NONE && TrackInfo.uPictureSize != 0 &&
            TrackInfo.spPicture)
        {
            // The item value: a file name, a zero byte, the picture bytes.
            std::string strValue = std::string("Cover Art (Front)") + GetPictureExtension(TrackInfo.iPictureType);
            // The zero byte is part of the value, so the item is passed with an explicit size and
            // not as a C string.
            strValue.push_back('\0');
            strValue.append(reinterpret_cast<const char *>(TrackInfo.spPicture.get()), TrackInfo.uPictureSize);
            if (!WavpackAppendBinaryTagItem(Context, "Cover Art (Front)", strValue.data(),
                                            static_cast<int>(strValue.size())))
                throw clXWriteWV(std::string("WavpackAppendBinaryTagItem(): ") + WavpackGetErrorMessage(Context));
        }
        if (!WavpackWriteTag(Context))
            throw clXWriteWV(std::string("WavpackWriteTag(): ") + WavpackGetErrorMessage(Context));
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clWriteWV::Close(): ") + e.what()).c_str());
        if (strFailure.empty())
            strFailure = e.what();
    }
    // Reports a failed block write that no library call above has already turned into an error.
    if (strFailure.empty() && bBlockFailed)
        strFailure = "_wavpack_block_output(): a block was not written";
    return strFailure;
}

void clWriteWV::Close()
{
    // Lets Create and the destructor call Close when no stream is open.
    if (Context == nullptr)
        return;
    // A file that could not be completed is reported after it is closed and
    // the writer reset.
    std::string strFailure = Finish();
    // The library returns null here, so a second Close has nothing to do.
    Context = WavpackCloseFile(Context);
    try
    {
        File.Close();
    }
    catch (const std::exception &e)
    {
        if (strFailure.empty())
            strFailure = e.what();
    }
    // Has to be emptied for each file, or the next one would not record its own first block and
    // would get this one written over its start.
    FirstBlock.Free();
    SampleBuffer.Free();
    // Cleared only now, because Finish takes the tags from it.
    TrackInfo.Clear();
    if (!strFailure.empty())
        throw clXWriteWV("clWriteWV::Close(): " + strFailure);
}
