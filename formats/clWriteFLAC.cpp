/*
 * Encodes interleaved 32-bit samples into a FLAC file through libFLAC's stream encoder. Create
 * configures the encoder, hands it the metadata and starts it; Write reduces the samples and feeds
 * them in; Close finishes the stream and prepares a fresh encoder. The encoder reaches the file
 * only through the write, seek and tell callbacks, which turn exceptions into status codes and
 * keep the first failure's text for Write to report. Finish must run before Reset, because
 * finishing still writes to the open file and uses the metadata blocks that Reset releases.
 */
#include "formats/clWriteFLAC.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <string>

#include "formats/WriterSamples.h"
#include "system/clLogFile.h"

namespace
{

// The callbacks log a failure under the writer's prefix, or under their own
// when that logging throws; nothing escapes into the encoder.
void LogCallbackFailure(const char *cpPrefix, const char *cpOwnPrefix, const char *cpText)
{
    try
    {
        Log.Add('!', (std::string(cpPrefix) + cpText).c_str());
    }
    catch (...)
    {
        try
        {
            Log.Add('!', (std::string(cpOwnPrefix) + cpText).c_str());
        }
        catch (...)
        {
        }
    }
}

// The client pointer is the writer that Create passed to init_stream. WriteCB returns 0 for
// success, and other results become the fatal status that stops the encoder.
FLAC__StreamEncoderWriteStatus _flac_encoder_write_callback(const FLAC__StreamEncoder *, const FLAC__byte ucpBuffer[],
                                                            size_t sizeBytes, uint32_t, uint32_t, void *vpClient)
{
    return static_cast<clWriteFLAC *>(vpClient)->WriteCB(ucpBuffer, sizeBytes) == 0
               ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
               : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

// Seeking lets the encoder go back when it finishes and fill in the stream information block at
// the start, whose totals and checksum are known only then.
FLAC__StreamEncoderSeekStatus _flac_encoder_seek_callback(const FLAC__StreamEncoder *, FLAC__uint64 uiOffset,
                                                          void *vpClient)
{
    return static_cast<clWriteFLAC *>(vpClient)->SeekCB(uiOffset) == 0 ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                                       : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus _flac_encoder_tell_callback(const FLAC__StreamEncoder *, FLAC__uint64 *uipOffset,
                                                          void *vpClient)
{
    return static_cast<clWriteFLAC *>(vpClient)->TellCB(uipOffset) == 0 ? FLAC__STREAM_ENCODER_TELL_STATUS_OK
                                                                         : FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
}

} // namespace

clWriteFLAC::clWriteFLAC()
{
    Encoder = FLAC__stream_encoder_new();
    if (Encoder == nullptr)
        throw clXWriteFLAC("clWriteFLAC::clWriteFLAC(): FLAC__stream_encoder_new()");
}

clWriteFLAC::~clWriteFLAC()
{
    try
    {
        // A destructor must not throw, so failures of both steps are logged instead. An encoder
        // that was never started gives an empty text here.
        std::string strFinish = Encoder != nullptr ? Finish() : std::string();
        if (!strFinish.empty())
            Log.Add('#', ("clWriteFLAC::~clWriteFLAC(): " + strFinish).c_str());
        std::string strClose = Reset();
        if (!strClose.empty())
            Log.Add('#', ("clWriteFLAC::~clWriteFLAC(): " + strClose).c_str());
    }
    catch (...)
    {
    }
    // Deletion stands outside the try block so that the encoder is released even when finishing or
    // logging throws.
    if (Encoder != nullptr)
        FLAC__stream_encoder_delete(Encoder);
}

int clWriteFLAC::WriteCB(const uint8_t *ucpBuffer, size_t sizeBytes)
{
    try
    {
        File.Write(ucpBuffer, sizeBytes);
        return 0;
    }
    catch (const std::exception &e)
    {
        LogCallbackFailure("clWriteFLAC::WriteCB(): ", "_flac_encoder_write_callback(): ", e.what());
        // The encoder learns only that the callback failed, so the actual reason is kept here for
        // Write to throw.
        NoteCallbackFailure(e.what());
    }
    catch (...)
    {
    }
    return 1;
}

int clWriteFLAC::SeekCB(uint64_t uiOffset)
{
    try
    {
        File.Seek(clFileIO::SEEKPOINT_BEGIN, static_cast<int64_t>(uiOffset));
        return 0;
    }
    catch (const std::exception &e)
    {
        LogCallbackFailure("clWriteFLAC::SeekCB(): ", "_flac_encoder_seek_callback(): ", e.what());
        NoteCallbackFailure(e.what());
    }
    catch (...)
    {
    }
    return 1;
}

int clWriteFLAC::TellCB(uint64_t *uipOffset)
{
    try
    {
        *uipOffset = static_cast<uint64_t>(File.Tell());
        return 0;
    }
    catch (const std::exception &e)
    {
        LogCallbackFailure("clWriteFLAC::TellCB(): ", "_flac_encoder_tell_callback(): ", e.what());
        NoteCallbackFailure(e.what());
    }
    catch (...)
    {
    }
    return 1;
}

void clWriteFLAC::NoteCallbackFailure(const char *cpText) noexcept
{
    try
    {
        // Only the first text is kept, since later failures are often just consequences of it.
        // Reset empties it for the next file.
        if (CallbackFailure.empty())
            CallbackFailure = cpText;
    }
    catch (...)
    {
    }
}

void clWriteFLAC::AddComment(const char *cpName, const char *cpValue)
{
    // Null values are skipped, so Create can pass each track field without testing whether it is
    // set.
    if (cpName == nullptr || cpValue == nullptr)
        return;
    FLAC__StreamMetadata_VorbisComment_Entry Entry;
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&Entry, cpName, cpValue))
        throw clXWriteFLAC(std::string("FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(") + cpName +
                           ")");
    // With the copy flag false, the block takes over the entry's memory on success. After a
    // failure it still belongs to this method and has to be freed here.
    if (!FLAC__metadata_object_vorbiscomment_append_comment(CommentBlock, Entry, false))
    {
        free(Entry.entry);
        throw clXWriteFLAC("FLAC__metadata_object_vorbiscomment_append_comment()");
    }
}

void clWriteFLAC::Create(const char *cpFileName, uint32_t uRate, uint32_t uBits, uint32_t uChannels,
                         const clTrackInfo &Track)
{
    try
    {
        // Closing first also replaces the encoder, so no setting of an earlier file carries over.
        // The setters below work only before init_stream; on a running encoder they return false.
        Close();
        AssignTrack(TrackInfo, Track, uRate, uBits, uChannels);
        File.Open(cpFileName, clFileIO::ACCESS_READWRITE, clFileIO::FLAG_CREATE | clFileIO::FLAG_TRUNCATE);

        // The encoder starts with the streamable subset enforced and would refuse to start with
        // settings outside it, so the limit is lifted for these rates and widths.
        if ((uRate > 384000 || uBits > 24) && !FLAC__stream_encoder_set_streamable_subset(Encoder, false))
            throw clXWriteFLAC("FLAC__stream_encoder_set_streamable_subset()");
        if (!FLAC__stream_encoder_set_sample_rate(Encoder, TrackInfo.uSampleRate))
            throw clXWriteFLAC("FLAC__stream_encoder_set_sample_rate()");
        // OutputBits is kept in a member because Write derives its shift from it; the encoder and
        // the samples must agree on the width.
        OutputBits = GetOutputBits(TrackInfo.uBits);
        if (!FLAC__stream_encoder_set_bits_per_sample(Encoder, OutputBits))
            throw clXWriteFLAC("FLAC__stream_encoder_set_bits_per_sample()");
        if (!FLAC__stream_encoder_set_channels(Encoder, TrackInfo.uChannels))
            throw clXWriteFLAC("FLAC__stream_encoder_set_channels()");
        if (!FLAC__stream_encoder_set_compression_level(Encoder, 8))
            throw clXWriteFLAC("FLAC__stream_encoder_set_compression_level()");

        // A FLAC source hands over its own comment block (raw metadata of
        // count 0) and picture blocks; they pass unchanged.
        bool bSourceComment = TrackInfo.spMetadata && TrackInfo.uiMetadataSize == 0;
        // A source comment with two picture blocks gives an array of three; with neither, the
        // count is 0 and the blocks are built from the track fields below.
        size_t sizeBlocks = TrackInfo.listMetadata.size() + (bSourceComment ? 1 : 0);
        if (sizeBlocks > 0)
        {
            MetadataArray = new FLAC__StreamMetadata *[sizeBlocks];
            size_t i = 0;
            if (bSourceComment)
                MetadataArray[i++] = static_cast<FLAC__StreamMetadata *>(TrackInfo.spMetadata.get());
            // The array only borrows these blocks. The encoder refers to them until it finishes,
            // so TrackInfo must keep them alive until then.
            for (const clSharedFLACMetadata &spBlock : TrackInfo.listMetadata)
                MetadataArray[i++] = spBlock.get();
        }
        else
        {
            // New blocks go straight into members, so Reset can free them even if a later step of
            // Create throws.
            CommentBlock = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
            if (CommentBlock == nullptr)
                throw clXWriteFLAC("FLAC__metadata_object_new()");
            std::string strTrack = std::to_string(TrackInfo.uTrack);
            // Track number 0 counts as unset and is passed as null, which AddComment skips.
            AddComment("TRACKNUMBER", TrackInfo.uTrack > 0 ? strTrack.c_str() : nullptr);
            AddComment("ARTIST", TrackInfo.spArtist.get());
            AddComment("PERFORMER", TrackInfo.spPerformer.get());
            AddComment("ALBUM", TrackInfo.spAlbum.get());
            AddComment("TITLE", TrackInfo.spTitle.get());
            AddComment("GENRE", TrackInfo.spGenre.get());
            AddComment("DATE", TrackInfo.spDate.get());
            AddComment("ALBUMARTIST", TrackInfo.spAlbumArtist.get());
            AddComment("COMPOSER", TrackInfo.spComposer.get());
            sizeBlocks = 1;
            if (TrackInfo.iPictureType != clTrackInfo::PICTURE_NONE && TrackInfo.uPictureSize > 0 &&
                TrackInfo.spPicture)
            {
                PictureBlock = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
                if (PictureBlock == nullptr)
                    throw clXWriteFLAC("FLAC__metadata_object_new()");
                PictureBlock->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
                if (!FLAC__metadata_object_picture_set_mime_type(
                        PictureBlock, const_cast<char *>(clTrackInfo::GetPictureMimeType(TrackInfo.iPictureType)),
                        true))
                    throw clXWriteFLAC("FLAC__metadata_object_picture_set_mime_type()");
                // The copy flag is true here and for the MIME type, so the block has its own
                // memory and deleting it leaves the track's picture alone.
                if (!FLAC__metadata_object_picture_set_data(PictureBlock, TrackInfo.spPicture.get(),
                                                            TrackInfo.uPictureSize, true))
                    throw clXWriteFLAC("FLAC__metadata_object_picture_set_data()");
                sizeBlocks = 2;
            }
            MetadataArray = new FLAC__StreamMetadata *[sizeBlocks];
            MetadataArray[0] = CommentBlock;
            if (PictureBlock != nullptr)
                MetadataArray[1] = PictureBlock;
        }
        if (!FLAC__stream_encoder_set_metadata(Encoder, MetadataArray, static_cast<uint32_t>(sizeBlocks)))
            throw clXWriteFLAC("FLAC__stream_encoder_set_metadata()");

        // Starting the encoder already writes the stream marker and metadata through the
        // callbacks, so the file must be open by now and the settings complete. The null argument
        // is the optional metadata callback.
        FLAC__StreamEncoderInitStatus Status =
            FLAC__stream_encoder_init_stream(Encoder, _flac_encoder_write_callback, _flac_encoder_seek_callback,
                                             _flac_encoder_tell_callback, nullptr, this);
        if (Status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            throw clXWriteFLAC(std::string("FLAC__stream_encoder_init_stream(): ") +
                               FLAC__StreamEncoderInitStatusString[Status]);
    }
    catch (const clException &e)
    {
        // Nothing is undone here: the open file and any blocks stay in the members until the next
        // Close or the destructor releases them.
        throw clXWriteFLAC(std::string("clWriteFLAC::Create(): ") + e.what(), e.GetErrorCode());
    }
}

uint64_t clWriteFLAC::Write(const int32_t *ipSamples, uint64_t sizeCount)
{
    try
    {
        auto *ipBuffer = static_cast<int32_t *>(SampleBuffer.SetSize(sizeCount * sizeof(int32_t)));
        // The encoder expects values that fit OutputBits, so the full 32-bit samples are reduced
        // by the difference, 8 bits for 24-bit output.
        ReduceSamples(ipBuffer, ipSamples, sizeCount, 32 - OutputBits);
        // The encoder counts frames rather than single values: 8192 stereo values are 4096 frames.
        // With no whole frame the encoder is not called.
        uint64_t uiFrames = TrackInfo.uChannels ? sizeCount / TrackInfo.uChannels : 0;
        if (uiFrames > 0 && !FLAC__stream_encoder_process_interleaved(Encoder, ipBuffer, static_cast<uint32_t>(uiFrames)))
        {
            // The file's own failure says more than the encoder's state.
            if (!CallbackFailure.empty())
                throw clXWriteFLAC(CallbackFailure);
            throw clXWriteFLAC(std::string("FLAC__stream_encoder_process_interleaved(): ") +
                               FLAC__stream_encoder_get_resolved_state_string(Encoder));
        }
        return sizeCount;
    }
    catch (const std::exception &e)
    {
        clRethrow<clXWriteFLAC>("clWriteFLAC::Write(): ", e);
    }
}

std::string clWriteFLAC::Finish()
{
    // The state is taken before finishing, because the finish returns the encoder to its
    // uninitialized state. An encoder in that state has no stream, so Close can be called at any
    // time, also twice.
    FLAC__StreamEncoderState State = FLAC__stream_encoder_get_state(Encoder);
    if (State == FLAC__STREAM_ENCODER_UNINITIALIZED)
        return std::string();
    // An encoder already in error (a failed write, say) still finishes, but
    // the stream it leaves is broken; the finish resets the state text.
    std::string strState = FLAC__stream_encoder_get_resolved_state_string(Encoder);
    // Finishing encodes the samples still buffered and updates the header through the callbacks,
    // so the file must still be open.
    bool bFinished = FLAC__stream_encoder_finish(Encoder);
    if (State != FLAC__STREAM_ENCODER_OK)
        return "FLAC__stream_encoder_finish(): " + strState;
    if (!bFinished)
        return std::string("FLAC__stream_encoder_finish(): ") + FLAC__stream_encoder_get_resolved_state_string(Encoder);
    return std::string();
}

std::string clWriteFLAC::Reset()
{
    std::string strClose;
    try
    {
        // A close failure is held back as text so that the releases below still take place; the
        // caller decides whether to log or throw it.
        File.Close();
    }
    catch (const std::exception &e)
    {
        strClose = e.what();
    }
    SampleBuffer.Free();
    // This frees only the array of pointers. Blocks built by Create are deleted next, while those
    // of a FLAC source are left to TrackInfo.
    delete[] MetadataArray;
    MetadataArray = nullptr;
    if (CommentBlock != nullptr)
        FLAC__metadata_object_delete(CommentBlock);
    if (PictureBlock != nullptr)
        FLAC__metadata_object_delete(PictureBlock);
    // Clearing both pointers keeps a second Reset, such as the destructor's after a Close, from
    // deleting the blocks again.
    CommentBlock = PictureBlock = nullptr;
    TrackInfo.Clear();
    CallbackFailure.clear();
    return strClose;
}

void clWriteFLAC::Close()
{
    if (Encoder == nullptr)
        return;
    // A stream that cannot be finished, or a file that cannot be closed, is
    // broken: the writer resets all the same and then reports it.
    std::string strFailure = Finish();
    if (!strFailure.empty())
        Log.Add('#', ("clWriteFLAC::Close(): " + strFailure).c_str());
    std::string strClose = Reset();
    // The finish failure comes first and is the one thrown; a close failure is reported only when
    // the stream itself finished well.
    if (strFailure.empty())
        strFailure = strClose;
    // A new encoder brings back the default settings for the next Create. If none can be made,
    // Encoder stays null, and later calls of Close return at once.
    FLAC__stream_encoder_delete(Encoder);
    Encoder = FLAC__stream_encoder_new();
    if (Encoder == nullptr)
        throw clXWriteFLAC("clWriteFLAC::Close(): FLAC__stream_encoder_new()");
    // The throw comes last, when the writer is already reset and can be used for another file.
    if (!strFailure.empty())
        throw clXWriteFLAC("clWriteFLAC::Close(): " + strFailure);
}
