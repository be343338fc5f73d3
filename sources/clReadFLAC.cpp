// The FLAC and Ogg FLAC reader.
#include "sources/clReadFLAC.h"

#include <FLAC/metadata.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/http/clStreamReaderHTTP.h"
#include "sources/StreamReaderFactory.h"
#include "system/clLogFile.h"

namespace
{

// Output positions of source channels while mapping is on; a row per source
// channel count 3 to 5 (the others map straight through).
constexpr uint32_t kMap3[] = {0, 1, 2};
// FLAC orders four channels as front left, front right, back left, back right. The back pair goes
// to positions 4 and 5 of a 5.1 frame, leaving centre and LFE silent.
constexpr uint32_t kMap4[] = {0, 1, 4, 5};
// Five channels have a centre but no LFE, so position 3 is the one skipped.
constexpr uint32_t kMap5[] = {0, 1, 2, 4, 5};

// Channels delivered for uSource source channels.
uint32_t MappedChannels(uint32_t uSource, bool bNoMap)
{
    if (bNoMap || uSource < 3)
        return uSource;
    // Three to six source channels are delivered in a 6-channel frame, seven or eight in an
    // 8-channel one. Eight is the most FLAC can store.
    return uSource <= 6 ? 6 : 8;
}

// The C library's integer of the leading digits, in 32 bits.
int32_t LeadingInt(const char *cpText)
{
    // Text without leading digits gives 0, and "7/12" gives 7. strtoll itself saturates, so the
    // two range checks below cover numbers of any length.
    const long long llValue = std::strtoll(cpText, nullptr, 10);
    if (llValue > INT32_MAX)
        return INT32_MAX;
    if (llValue < INT32_MIN)
        return INT32_MIN;
    return int32_t(llValue);
}

// A callback's guard: logs a standard exception at '!' under cpName.
template <class T, class Fn>
T Guard(const char *cpName, T Failed, Fn fnBody)
{
    // libFLAC is C code, so no exception may unwind through it. The failure is turned into the
    // status the callback has to return instead.
    try
    {
        return fnBody();
    }
    catch (const std::exception &e)
    {
        Log.Add('!', (clString(cpName) + e.what()).c_str());
    }
    catch (...)
    {
    }
    // Reached after a caught exception; one that does not derive from std::exception arrives here
    // without a log line.
    return Failed;
}

}  // namespace

clReadFLAC::clReadFLAC()
{
    uCurrent = 0;
    // One decoder lives as long as the object and is finished and initialised again for each
    // stream. The other methods pass pDecoder to the library unchecked, so construction must not
    // succeed without it.
    pDecoder = FLAC__stream_decoder_new();
    if (pDecoder == nullptr)
        throw clXReadFLAC("clReadFLAC::clReadFLAC(): FLAC__stream_decoder_new()");
}

clReadFLAC::clReadFLAC(std::unique_ptr<clStreamReader> upStream) : clReadFLAC()
{
    // The delegated constructor is complete at this point, so the throw below runs the destructor,
    // and that frees the decoder.
    if (!OpenURI(upStream.release(), false))
        throw clXReadFLAC("clReadFLAC::clReadFLAC()");
}

clReadFLAC::~clReadFLAC()
{
    try
    {
        // Close needs a live decoder, so it comes before the delete. The delete stands outside the
        // try block and runs even when Close throws.
        Close();
    }
    catch (const std::exception &e)
    {
        Log.Add('!', (clString("clReadFLAC::~clReadFLAC(): ") + e.what()).c_str());
    }
    catch (...)
    {
    }
    FLAC__stream_decoder_delete(pDecoder);
}

bool clReadFLAC::IsSupportedFile(const clString &, const clString &strName)
{
    // Ogg names are not accepted here; OpenURI recognises Ogg FLAC by its content type.
    return strName.CaseEndsWith(".flac");
}

void clReadFLAC::LeaveStream()
{
    // Finishing returns the decoder to its uninitialised state, without which the next init would
    // be refused. It also puts settings such as the metadata filter back to their defaults. The
    // stream is released after this, when the decoder no longer uses it.
    if (FLAC__stream_decoder_get_state(pDecoder) != FLAC__STREAM_DECODER_UNINITIALIZED)
        FLAC__stream_decoder_finish(pDecoder);
    if (spStream)
    {
        // Moving the reader into a local leaves spStream empty even if Stop throws, and the local
        // still deletes it.
        std::unique_ptr<clStreamReader> spOld(std::move(spStream));
        spOld->Stop();
    }
    bSeekable = false;
}

bool clReadFLAC::Open(const char *cpPath, bool bDirectRead)
{
    try
    {
        bDirect = bDirectRead;
        Close();
        ScanTracks(cpPath);
        uCurrent = 0;
        // uCurrent is more than a loop counter: PutMetadata writes into the row it names, so it
        // has to stand on the file being read while the decoder runs.
        while (uCurrent < vecTracks.size())
        {
            const clString strFile = strPath + vecTracks[uCurrent].strFile;
            LeaveStream();
            spStream = CreateStreamReader(strFile.c_str(), true, false);
            bSeekable = spStream->IsSeekable();
            // A clXReadFLAC from this block costs just the one file. Another exception type goes
            // to the outer handler and makes Open return false.
            try
            {
                // Needed before each init, because finish has reset the filter, and by default
                // libFLAC reports STREAMINFO alone, without tags or pictures.
                if (!FLAC__stream_decoder_set_metadata_respond_all(pDecoder))
                    throw clXReadFLAC("FLAC__stream_decoder_set_metadata_respond_all()");
                if (FLAC__stream_decoder_init_stream(pDecoder, ReadCB, SeekCB, TellCB, LengthCB, EofCB, WriteCB,
                                                     MetadataCB, ErrorCB,
                                                     this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
                    throw clXReadFLAC("FLAC__stream_decoder_init_stream()");
                // The metadata callback cannot report failure to the library, so a rate still at 0
                // is the sign that no usable STREAMINFO reached the row.
                if (!FLAC__stream_decoder_process_until_end_of_metadata(pDecoder) ||
                    vecTracks[uCurrent].GetInfo()->uSampleRate == 0)
                    throw clXReadFLAC("FLAC__stream_decoder_process_until_end_of_metadata()");
                LeaveStream();
                uCurrent = uCurrent + 1;
            }
            catch (const clXReadFLAC &e)
            {
                Log.Add('#', (clString("clReadFLAC::Open(") + strFile + "): " + e.what()).c_str());
                LeaveStream();
                // The bad row goes and the scan starts over: if the second of three files fails,
                // the first is read again and then the former third. The records are cleared
                // before that because ProcessTag adds to the track number and appends texts. The
                // list shrinks with each failure, so the loop ends.
                vecTracks.erase(vecTracks.begin() + std::ptrdiff_t(uCurrent.load()));
                ClearTrackInfo();
                uCurrent = 0;
            }
        }
        // The streams used for scanning have been left again, so SetTrack must attach one before
        // Read can decode.
        IndexTracks();
        uCurrent = 0;
        return !vecTracks.empty();
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (clString("clReadFLAC::Open(): ") + e.what()).c_str());
        uCurrent = 0;
        return false;
    }
}

bool clReadFLAC::OpenURI(clStreamReader *pStream, bool bInfoOnly)
{
    // Owned from the first statement, so the stream is deleted even when Close throws. It moves
    // into spStream after Close, which would otherwise stop and delete it as the old one.
    std::unique_ptr<clStreamReader> spNew(pStream);
    try
    {
        Close();
        spStream = std::move(spNew);
        bSeekable = spStream->IsSeekable();
        if (!FLAC__stream_decoder_set_metadata_respond_all(pDecoder))
            throw clXReadFLAC("FLAC__stream_decoder_set_metadata_respond_all()");
        const clString strType(spStream->GetContentType());
        // A type other than these two is tried as native FLAC.
        const bool bOgg =
            std::strcmp(strType.c_str(), "application/ogg") == 0 || std::strcmp(strType.c_str(), "audio/ogg") == 0;
        auto fnInit = bOgg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream;
        // Without a seek callback libFLAC treats the input as a forward-only stream and needs none
        // of the tell, length and end-of-file callbacks either.
        const FLAC__StreamDecoderInitStatus eInit =
            bSeekable ? fnInit(pDecoder, ReadCB, SeekCB, TellCB, LengthCB, EofCB, WriteCB, MetadataCB, ErrorCB, this)
                      : fnInit(pDecoder, ReadCB, nullptr, nullptr, nullptr, nullptr, WriteCB, MetadataCB, ErrorCB,
                               this);
        if (eInit != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            throw clXReadFLAC(bOgg ? "FLAC__stream_decoder_init_ogg_stream()" : "FLAC__stream_decoder_init_stream()");
        // The row has to exist before any metadata is decoded, since PutMetadata throws when
        // uCurrent names no row.
        vecTracks.emplace_back(spStream->URI, strType.c_str());
        uCurrent = 0;
        auto *pHTTP = dynamic_cast<clStreamReaderHTTP *>(spStream.get());
        if (pHTTP != nullptr)
        {
            // Stops after the first metadata block, which FLAC requires to be STREAMINFO, so the
            // buffer can be sized before more is pulled from the network. Tags and pictures that
            // follow are decoded by the later calls in Read and reach the row through the same
            // callback.
            while (FLAC__stream_decoder_get_state(pDecoder) == FLAC__STREAM_DECODER_SEARCH_FOR_METADATA)
                if (!FLAC__stream_decoder_process_single(pDecoder))
                    throw clXReadFLAC("FLAC__stream_decoder_process_single()");
            if (!bInfoOnly)
            {
                const uint32_t uC = GetSourceChannels();
                const uint32_t uB = GetSampleBits() / 8;
                const uint32_t uR = GetSampleRate();
                // For 44100 Hz, stereo, 16 bits the first value is max(524288, 882000) = 882000
                // bytes, five seconds, and the second is max(262144, 8820) = 262144. The floors
                // count 131072 and 65536 frames; a FLAC block has at most 65535, so the smaller
                // floor exceeds even one stored uncompressed.
                pHTTP->SetBufferSize(std::max(131072u * uC * uB, 5u * uR * uC * uB),
                                     std::max(65536u * uC * uB, (uR / 20) * uC * uB));
            }
        }
        else if (!FLAC__stream_decoder_process_until_end_of_metadata(pDecoder))
            throw clXReadFLAC("FLAC__stream_decoder_process_until_end_of_metadata()");
        uiPosition = 0;
        FIFO.Reset();
        uCurrent = 0;
        return true;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (clString("clReadFLAC::OpenURI(): ") + e.what()).c_str());
        return false;
    }
}

void clReadFLAC::Close()
{
    // The decoder is finished while the rows still exist, because its metadata callback writes
    // into them. LeaveStream then finds it uninitialised and just releases the stream.
    if (FLAC__stream_decoder_get_state(pDecoder) != FLAC__STREAM_DECODER_UNINITIALIZED)
        FLAC__stream_decoder_finish(pDecoder);
    ResetTracks();
    LeaveStream();
    // Samples decoded ahead from the old stream must not be played at the start of the next one.
    FIFO.Reset();
    uiPosition = 0;
}

std::shared_ptr<const clTrackInfo> clReadFLAC::Current() const
{
    const uint32_t uIndex = uCurrent;
    // The caller shares ownership of the record, so it stays valid while PutMetadata puts a new
    // one in the row. With no tracks a shared empty record is returned, so the format queries need
    // no null check.
    if (uIndex < vecTracks.size())
        return vecTracks[uIndex].GetInfo();
    static const auto spEmpty = std::make_shared<const clTrackInfo>();
    return spEmpty;
}

uint64_t clReadFLAC::GetBlockSize()
{
    // Samples are delivered as 32-bit integers whatever the file's depth, hence the 4. Stereo at
    // 44100 Hz gives 4 * 2 * 588 = 4704 bytes; five mapped channels at 48000 Hz give 4 * 6 * 640 =
    // 15360.
    return 4ull * GetChannels() * (GetSampleRate() / 75);
}

uint32_t clReadFLAC::GetSampleBits()
{
    // The stored depth, not the width of the delivered integers. PutFrame copies values unscaled,
    // so 16-bit audio stays within the 16-bit range.
    return Current()->uBits;
}

uint32_t clReadFLAC::GetSampleRate()
{
    return Current()->uSampleRate;
}

uint32_t clReadFLAC::GetChannels()
{
    // Derived from the record, so it changes with bNoChannelMap. Read and PutFrame both rely on it
    // for the frame width.
    return MappedChannels(Current()->uChannels, bNoChannelMap);
}

uint32_t clReadFLAC::GetSourceChannels()
{
    return Current()->uChannels;
}

uint32_t clReadFLAC::GetLastTrack()
{
    return static_cast<uint32_t>(vecTracks.size());
}

uint64_t clReadFLAC::Read(void *vpBuffer, uint64_t uBlocks)
{
    clSafeMutex Lock(&Mutex);
    // Counted in samples over all channels, the unit of the queue: two stereo blocks at 44100 Hz
    // are 2 * 4704 / 4 = 2352.
    const uint64_t uWanted = uBlocks * GetBlockSize() / 4;
    bool bEnd = false;
    // Decoded frames arrive in the queue through WriteCB during the call below. A FLAC frame
    // seldom ends on a block boundary, so the surplus stays queued for the next Read.
    while (!bEnd && uint64_t(FIFO.GetCount()) < uWanted)
    {
        // A callback that failed in Guard has handed the library an error status. It shows here as
        // an error state or a false result, and both lead to clXReadFLAC.
        if (FLAC__stream_decoder_process_single(pDecoder))
        {
            switch (FLAC__stream_decoder_get_state(pDecoder))
            {
            case FLAC__STREAM_DECODER_END_OF_STREAM:
                // The end of the stream is no error: what is still queued is delivered, and later
                // calls return 0 once the queue is empty.
                bEnd = true;
                break;
            case FLAC__STREAM_DECODER_OGG_ERROR:
                throw clXReadFLAC("clReadFLAC::Read(): FLAC__STREAM_DECODER_OGG_ERROR");
            case FLAC__STREAM_DECODER_SEEK_ERROR:
                throw clXReadFLAC("clReadFLAC::Read(): FLAC__STREAM_DECODER_SEEK_ERROR");
            case FLAC__STREAM_DECODER_ABORTED:
                throw clXReadFLAC("clReadFLAC::Read(): FLAC__STREAM_DECODER_ABORTED");
            case FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR:
                throw clXReadFLAC("clReadFLAC::Read(): FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR");
            case FLAC__STREAM_DECODER_UNINITIALIZED:
                throw clXReadFLAC("clReadFLAC::Read(): FLAC__STREAM_DECODER_UNINITIALIZED");
            default:
                break;
            }
        }
        else if (FLAC__stream_decoder_get_state(pDecoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            bEnd = true;
        else
            throw clXReadFLAC((clString("clReadFLAC::Read(): FLAC error: ") +
                               FLAC__stream_decoder_get_resolved_state_string(pDecoder))
                                  .c_str());
    }
    // Less than requested at the end of the stream. The return value, in samples, tells the caller
    // how much of the buffer was filled.
    const int32_t lGot = int32_t(std::min<uint64_t>(uint64_t(FIFO.GetCount()), uWanted));
    FIFO.Get(static_cast<int *>(vpBuffer), lGot);
    const uint32_t uChannels = GetChannels();
    if (uChannels != 0)
        uiPosition += uint64_t(lGot) / uChannels;
    return uint64_t(lGot);
}

bool clReadFLAC::SetTrack(uint32_t uTrack)
{
    clSafeMutex Lock(&Mutex);
    if (uTrack < GetFirstTrack() || uTrack > GetLastTrack())
        throw clXReadFLAC("clReadFLAC::SetTrack(): invalid track");
    uCurrent = uTrack - 1;
    try
    {
        // The decoder must be uninitialised before it can be given another stream.
        LeaveStream();
        spStream = CreateStreamReader((strPath + vecTracks[uTrack - 1].strFile).c_str(), bDirect, false);
        bSeekable = spStream->IsSeekable();
        // No metadata callback is passed: Open has already filled the records, and a second pass
        // would add the track number again and append each text twice.
        if (FLAC__stream_decoder_init_stream(pDecoder, ReadCB, SeekCB, TellCB, LengthCB, EofCB, WriteCB, nullptr,
                                             ErrorCB, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            throw clXReadFLAC("FLAC__stream_decoder_init_stream()");
    }
    catch (const std::exception &e)
    {
        const clString strText = clString("clReadFLAC::SetTrack(): ") + e.what();
        Log.Add('#', strText.c_str());
        // Whatever failed is rethrown as clXReadFLAC, so callers have one type to catch. The
        // position and the queue are reset just after success.
        throw clXReadFLAC(strText.c_str());
    }
    uiPosition = 0;
    FIFO.Reset();
    return true;
}

void clReadFLAC::SeekFrame(uint64_t uiTarget)
{
    // The caller holds the mutex. The check comes before the queue is emptied, so on a stream that
    // cannot seek the samples already decoded remain playable.
    if (!spStream || !bSeekable)
        throw clXReadFLAC("clReadFLAC::Seek(): stream not seekable");
    // The frame holding the target arrives through the write callback during
    // the seek, so the queue is emptied first.
    FIFO.Reset();
    if (!FLAC__stream_decoder_seek_absolute(pDecoder, uiTarget))
    {
        // Back to a decodable state; the next Read goes on where the library
        // stands, the position is kept.
        FLAC__stream_decoder_flush(pDecoder);
        FIFO.Reset();
        throw clXReadFLAC("clReadFLAC::Seek(): seek failed");
    }
    // libFLAC trims the frame it delivers to start at the target, so the position is exact and
    // needs no rounding to a block.
    uiPosition = uiTarget;
}

void clReadFLAC::SeekBackward(int32_t iSeconds)
{
    clSafeMutex Lock(&Mutex);
    // Widened before abs, so INT32_MIN has a magnitude too. The sign is ignored: -5 and 5 both go
    // back five seconds.
    const uint64_t uiDelta = uint64_t(std::abs(int64_t(iSeconds))) * Current()->uSampleRate;
    const uint64_t uiPos = uiPosition;
    // At frame 441000, a step of 15 s at 44100 Hz is 661500 frames, more than has been played, so
    // the seek goes to 0 instead of wrapping.
    SeekFrame(uiDelta < uiPos ? uiPos - uiDelta : 0);
}

void clReadFLAC::SeekForward(int32_t iSeconds)
{
    clSafeMutex Lock(&Mutex);
    const auto spInfo = Current();
    const uint64_t uiTarget = uiPosition + uint64_t(std::abs(int64_t(iSeconds))) * spInfo->uSampleRate;
    // STREAMINFO may give 0 frames for an unknown length. The unsigned subtraction then wraps to
    // the largest value, and the target passes unlimited.
    SeekFrame(std::min(uiTarget, spInfo->uiFrames - 1));
}

void clReadFLAC::SeekTo(int32_t iSeconds)
{
    clSafeMutex Lock(&Mutex);
    const auto spInfo = Current();
    // Counted from the start of the track, not from uiPosition: 90 s at 44100 Hz is frame 3969000.
    const uint64_t uiTarget = uint64_t(std::abs(int64_t(iSeconds))) * spInfo->uSampleRate;
    SeekFrame(std::min(uiTarget, spInfo->uiFrames - 1));
}

void clReadFLAC::ProcessTag(clTrackInfo &Info, const char *cpComment, uint32_t uLength)
{
    // The entry is bounded by its length; the copy provides the terminator that strtoll and the
    // text functions need.
    const std::string strComment(cpComment, uLength);
    // The first equals sign separates key and value, so "TITLE=a=b" gives the value "a=b". An
    // entry without one is ignored.
    const size_t sizeEqual = strComment.find('=');
    if (sizeEqual == std::string::npos)
        return;
    const clString strKey(strComment.substr(0, sizeEqual).c_str());
    const char *cpValue = strComment.c_str() + sizeEqual + 1;
    static const struct
    {
        const char *cpKey;
        clSharedText clTrackInfo::*pField;
    } kTexts[] = {{"ARTIST", &clTrackInfo::spArtist},
                  {"COMPOSER", &clTrackInfo::spComposer},
                  {"PERFORMER", &clTrackInfo::spPerformer},
                  {"ALBUMARTIST", &clTrackInfo::spAlbumArtist},
                  {"ALBUM", &clTrackInfo::spAlbum},
                  {"TITLE", &clTrackInfo::spTitle},
                  {"GENRE", &clTrackInfo::spGenre},
                  {"DATE", &clTrackInfo::spDate}};
    // Keys match in any case, as Vorbis comments require. A key may occur more than once, so its
    // values are appended rather than replaced.
    for (const auto &Text : kTexts)
        if (strKey.CaseCompare(Text.cpKey) == 0)
        {
            AppendSharedText(Info.*Text.pField, cpValue);
            return;
        }
    if (strKey.CaseCompare("TRACKNUMBER") == 0)
        Info.uTrack += uint32_t(std::max(0, LeadingInt(cpValue)));
    else if (strKey.CaseCompare("DISCNUMBER") == 0)
    {
        const int32_t iDisc = LeadingInt(cpValue);
        // Track and disc numbers are both added, so their order in the file does not matter: track
        // 5 on disc 2 gives 5 + 100 = 105, and disc 1 adds nothing.
        if (iDisc >= 1)
            Info.uTrack += uint32_t(iDisc - 1) * 100;
    }
    else if (strKey.CaseCompare("REPLAYGAIN_ALBUM_GAIN") == 0 || strKey.CaseCompare("REPLAYGAIN_TRACK_GAIN") == 0)
    {
        const bool bAlbum = strKey.CaseCompare("REPLAYGAIN_ALBUM_GAIN") == 0;
        // Caught here because an exception leaving this method would skip SetInfo in PutMetadata
        // and lose the other tags of the block along with the bad gain.
        try
        {
            (bAlbum ? Info.dAlbumGain : Info.dTrackGain) = clString(cpValue).ToDouble();
        }
        catch (const clException &e)
        {
            Log.Add('#', (clString("clReadFLAC::ProcessTag(): invalid ") + (bAlbum ? "album" : "track") + " gain \"" +
                          cpValue + "\": " + e.what())
                             .c_str());
        }
    }
    else if (strKey.CaseCompare("MQAENCODER") == 0)
        Info.uiFeatures |= 1;
    else if (strKey.CaseCompare("ORIGINALSAMPLERATE") == 0)
        Info.uiExtraInfo = uint64_t(std::max(0, LeadingInt(cpValue)));
}

void clReadFLAC::PutMetadata(const FLAC__StreamMetadata *pMetadata)
{
    // Thrown inside MetadataCB, so it ends as a log line and the block is dropped.
    if (uCurrent >= vecTracks.size())
        throw clXReadFLAC("clReadFLAC::PutMetadata(): invalid track");
    clTrack &Row = vecTracks[uCurrent];
    // The changes go into a copy that replaces the record at the end, so a thread holding the old
    // record never sees one half filled.
    clTrackInfo Info(*Row.GetInfo());
    switch (pMetadata->type)
    {
    case FLAC__METADATA_TYPE_STREAMINFO:
    {
        const FLAC__StreamMetadata_StreamInfo &Stream = pMetadata->data.stream_info;
        Info.uSampleRate = Stream.sample_rate;
        Info.uChannels = Stream.channels;
        Info.uBits = Stream.bits_per_sample;
        Info.uiFrames = Stream.total_samples;
        // FLAC's largest block in frames, which is unrelated to the 1/75 s block of GetBlockSize.
        Info.uBlockSize = Stream.max_blocksize;
        break;
    }
    case FLAC__METADATA_TYPE_VORBIS_COMMENT:
    {
        // pMetadata belongs to libFLAC and is valid just during the callback, so the record must
        // not keep the pointer itself.
        Info.spMetadata = MakeSharedFLACMetadata(pMetadata);
        Info.uiMetadataSize = 0;
        const FLAC__StreamMetadata_VorbisComment &Comments = pMetadata->data.vorbis_comment;
        for (FLAC__uint32 i = 0; i < Comments.num_comments; i++)
            ProcessTag(Info, reinterpret_cast<const char *>(Comments.comments[i].entry), Comments.comments[i].length);
        break;
    }
    case FLAC__METADATA_TYPE_PICTURE:
    {
        // Pictures of every type join the list, but the record's own picture fields are for the
        // front cover.
        Info.listMetadata.push_back(MakeSharedFLACMetadata(pMetadata));
        const FLAC__StreamMetadata_Picture &Picture = pMetadata->data.picture;
        if (Picture.type != FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER)
            break;
        const int32_t iType = clTrackInfo::GetPictureType(Picture.mime_type);
        if (iType == clTrackInfo::PICTURE_LINK)
        {
            // The URL of a link has no terminator of its own.
            const std::string strURL(reinterpret_cast<const char *>(Picture.data), Picture.data_length);
            Info.SetLinkPicture(strURL.c_str());
            break;
        }
        // An unrecognised MIME type leaves the earlier type in place, and the image bytes are
        // still taken below.
        if (iType != clTrackInfo::PICTURE_NONE)
            Info.iPictureType = iType;
        if (Picture.data_length != 0)
        {
            Info.uPictureSize = Picture.data_length;
            Info.spPicture = MakeSharedBytes(Picture.data, Picture.data_length);
        }
        break;
    }
    default:
        // Other block types change nothing, so the record is not replaced.
        return;
    }
    Row.SetInfo(Info);
}

void clReadFLAC::PutFrame(const FLAC__Frame *pFrame, const FLAC__int32 *const ipBuffer[])
{
    const uint32_t uFrames = pFrame->header.blocksize;
    const uint32_t uSource = pFrame->header.channels;
    // The output width comes from the track record and the source count from the frame itself.
    // They can disagree, so the smaller bounds the copy and keeps it inside the output frame.
    const uint32_t uOut = GetChannels();
    const uint32_t uUsed = std::min(uSource, uOut);
    const int64_t lBytes = int64_t(uFrames) * uOut * 4;
    if (Interleave.GetSize() != lBytes)
        Interleave.SetSize(lBytes);
    int *ipDst = static_cast<int *>(Interleave.GetPtr());
    // Output channels without a source, such as centre and LFE of a 4-channel file, are never
    // written below and would otherwise hold old samples.
    std::memset(ipDst, 0, size_t(lBytes));
    const uint32_t *upMap = nullptr;
    // The maps apply to 3, 4 and 5 channels. Six, seven and eight go straight through, and with
    // seven the eighth output stays silent.
    if (!bNoChannelMap && uSource == 3)
        upMap = kMap3;
    else if (!bNoChannelMap && uSource == 4)
        upMap = kMap4;
    else if (!bNoChannelMap && uSource == 5)
        upMap = kMap5;
    for (uint32_t i = 0; i < uUsed; i++)
    {
        const FLAC__int32 *ipSrc = ipBuffer[i];
        // Each source channel is written as a column of the interleaved buffer. With four
        // channels, source 2 starts at offset 4 and steps by 6, filling 4, 10, 16 and so on.
        int *ipOut = ipDst + (upMap != nullptr ? upMap[i] : i);
        for (uint32_t j = 0; j < uFrames; j++)
            ipOut[size_t(j) * uOut] = ipSrc[j];
    }
    // The count is in samples: 4096 frames of six channels are 24576. The largest FLAC block with
    // eight channels gives 524280, well within 32 bits.
    FIFO.Put(ipDst, int32_t(uFrames * uOut));
}

uint64_t clReadFLAC::ReadStream(void *vpBuffer, uint64_t uCount)
{
    // The callbacks reach the stream through this and the next four methods. A missing stream
    // throws, and Guard turns that into the error status of the callback concerned.
    if (!spStream)
        throw clXReadFLAC("clReadFLAC::ReadStream(): not a stream");
    return spStream->Read(vpBuffer, uCount);
}

void clReadFLAC::SeekStream(uint64_t uiOffset)
{
    if (!spStream)
        throw clXReadFLAC("clReadFLAC::SeekStream(): not a stream");
    spStream->Seek(uiOffset);
}

uint64_t clReadFLAC::TellStream()
{
    if (!spStream)
        throw clXReadFLAC("clReadFLAC::TellStream(): not a stream");
    return spStream->Tell();
}

uint64_t clReadFLAC::LengthStream()
{
    if (!spStream)
        throw clXReadFLAC("clReadFLAC::LengthStream(): not a stream");
    // libFLAC uses the length to bound its search when it seeks.
    return spStream->GetSize();
}

bool clReadFLAC::EOFStream()
{
    if (!spStream)
        throw clXReadFLAC("clReadFLAC::EOFStream(): not a stream");
    return spStream->IsEOF();
}

FLAC__StreamDecoderReadStatus clReadFLAC::ReadCB(const FLAC__StreamDecoder *, FLAC__byte *ucpBuffer, size_t *pBytes,
                                                 void *vpThis)
{
    return Guard("ReadFLACReadCB(): ", FLAC__STREAM_DECODER_READ_STATUS_ABORT, [&] {
        // An empty request could not be told from the end of the stream below, so it aborts.
        if (*pBytes == 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        *pBytes = size_t(static_cast<clReadFLAC *>(vpThis)->ReadStream(ucpBuffer, *pBytes));
        // The byte count alone decides: a read that gives 0 bytes ends the stream for the decoder.
        return *pBytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                             : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    });
}

FLAC__StreamDecoderSeekStatus clReadFLAC::SeekCB(const FLAC__StreamDecoder *, FLAC__uint64 uiOffset, void *vpThis)
{
    // A failing stream seek makes the library's seek fail, and SeekFrame then flushes the decoder
    // and throws.
    return Guard("ReadFLACSeekCB(): ", FLAC__STREAM_DECODER_SEEK_STATUS_ERROR, [&] {
        static_cast<clReadFLAC *>(vpThis)->SeekStream(uiOffset);
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    });
}

FLAC__StreamDecoderTellStatus clReadFLAC::TellCB(const FLAC__StreamDecoder *, FLAC__uint64 *pOffset, void *vpThis)
{
    return Guard("ReadFLACTellCB(): ", FLAC__STREAM_DECODER_TELL_STATUS_ERROR, [&] {
        *pOffset = static_cast<clReadFLAC *>(vpThis)->TellStream();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    });
}

FLAC__StreamDecoderLengthStatus clReadFLAC::LengthCB(const FLAC__StreamDecoder *, FLAC__uint64 *pLength,
                                                     void *vpThis)
{
    return Guard("ReadFLACLengthCB(): ", FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR, [&] {
        *pLength = static_cast<clReadFLAC *>(vpThis)->LengthStream();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    });
}

FLAC__bool clReadFLAC::EofCB(const FLAC__StreamDecoder *, void *vpThis)
{
    // A failed query counts as the end of the file, so the decoder stops asking for data.
    return Guard("ReadFLACEofCB(): ", FLAC__bool(true),
                 [&] { return FLAC__bool(static_cast<clReadFLAC *>(vpThis)->EOFStream()); });
}

FLAC__StreamDecoderWriteStatus clReadFLAC::WriteCB(const FLAC__StreamDecoder *, const FLAC__Frame *pFrame,
                                                   const FLAC__int32 *const ipBuffer[], void *vpThis)
{
    // Called during Read and SeekFrame, which hold the mutex, so the queue needs no lock here. A
    // failure in PutFrame aborts decoding.
    return Guard("ReadFLACWriteCB(): ", FLAC__STREAM_DECODER_WRITE_STATUS_ABORT, [&] {
        static_cast<clReadFLAC *>(vpThis)->PutFrame(pFrame, ipBuffer);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    });
}

void clReadFLAC::MetadataCB(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *pMetadata, void *vpThis)
{
    // libFLAC expects no result from this callback; the 0 just gives Guard a type. A failure is
    // logged and decoding continues.
    Guard("ReadFLACMetadataCB(): ", 0, [&] {
        static_cast<clReadFLAC *>(vpThis)->PutMetadata(pMetadata);
        return 0;
    });
}

void clReadFLAC::ErrorCB(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus eStatus, void *)
{
    Guard("ReadFLACErrorCB(): ", 0, [&] {
        // The order follows the numeric values of FLAC__StreamDecoderErrorStatus, which index the
        // table.
        static const char *const kTexts[] = {"ReadFLACErrorCB(): lost sync",
                                             "ReadFLACErrorCB(): bad/corrupted frame header",
                                             "ReadFLACErrorCB(): CRC error", "ReadFLACErrorCB(): unparseable stream"};
        // Unsigned, so one comparison rejects negative as well as too large values. The error is
        // just logged, since the decoder looks for the next frame by itself.
        const unsigned uStatus = unsigned(eStatus);
        Log.Add('#', uStatus < 4 ? kTexts[uStatus] : "ReadFLACErrorCB(): unknown error");
        return 0;
    });
}
