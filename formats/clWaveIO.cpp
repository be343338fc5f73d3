/*
 * Opens an existing WAVE or AIFF file for reading or creates one for writing, and takes either
 * down again. Both Open and Create first call Close, then build the chunk tree in MainChunk and
 * cache plain pointers to its format, data and tag chunks. These pointers belong to the tree, so
 * Close clears them together with it. File is open just on the writing side and Reader is set just
 * on the reading side, and Close uses this to decide whether headers must be rewritten.
 */
#include "formats/clWaveIO.h"

#include <string>

namespace
{

// Rethrows a failure of the family as clXWave with the method's prefix and
// the caught error number's text.
[[noreturn]] void Rethrow(const char *cpPrefix, const clException &e)
{
    // The error number travels on with the text, so a stream or file error can still be told apart
    // after it becomes a clXWave.
    throw clXWave(std::string(cpPrefix) + e.what(), e.GetErrorCode());
}

}  // namespace

clWaveIO::clWaveIO() : DSP(dspop_new()) {}

clWaveIO::~clWaveIO()
{
    try
    {
        Close();
    }
    catch (...)
    {
    }
}

clWaveMainChunk &clWaveIO::GetMainChunk() const
{
    if (!MainChunk)
        throw clXWave("clWaveIO::GetMainChunk(): MainChunk == NULL");
    return *MainChunk;
}

void clWaveIO::RequireOpen() const
{
    GetMainChunk();
}

clWaveFormatChunk &clWaveIO::GetFormatChunk() const
{
    const WaveKind eKind = GetMainChunk().GetKind();
    clWaveChunk *pChunk = eKind == WaveKindWave ? MainChunk->GetSubChunkById("fmt ")
                          : eKind == WaveKindAiff ? MainChunk->GetSubChunkById("COMM") : nullptr;
    // The id alone is not enough: a chunk found under the right id but built as another type gives
    // null here and is reported like an absent one.
    auto *pFormat = dynamic_cast<clWaveFormatChunk *>(pChunk);
    if (pFormat == nullptr)
        throw clXWave("clWaveIO::GetFormatChunk(): clWaveChunk::GetSubChunkById()");
    return *pFormat;
}

clWaveDataChunk &clWaveIO::GetDataChunk() const
{
    const WaveKind eKind = GetMainChunk().GetKind();
    clWaveChunk *pChunk = eKind == WaveKindWave ? MainChunk->GetSubChunkById("data")
                          : eKind == WaveKindAiff ? MainChunk->GetSubChunkById("SSND") : nullptr;
    auto *pData = dynamic_cast<clWaveDataChunk *>(pChunk);
    if (pData == nullptr)
        throw clXWave("clWaveIO::GetDataChunk(): clWaveChunk::GetSubChunkById()");
    return *pData;
}

clWaveTagChunk *clWaveIO::GetTagChunk() const
{
    if (!MainChunk)
        return nullptr;
    const WaveKind eKind = MainChunk->GetKind();
    const char *cpIds[2] = {nullptr, nullptr};
    if (eKind == WaveKindWave)
        cpIds[0] = "id3 ", cpIds[1] = "ID3 ";
    else if (eKind == WaveKindAiff)
        cpIds[0] = "ID3 ";
    // A dropped tag stays in the tree as a plain chunk of the same id.
    for (const char *cpId : cpIds)
        if (cpId != nullptr)
            for (const auto &pChunk : MainChunk->SubChunks)
                if (pChunk->Id.Equals(cpId))
                    if (auto *pTag = dynamic_cast<clWaveTagChunk *>(pChunk.get()))
                        return pTag;
    return nullptr;
}

void clWaveIO::Open(clStreamReader *pReader)
{
    // Ownership is taken before Close runs, so the new reader is deleted even when closing the
    // previous file throws.
    std::unique_ptr<clStreamReader> NewReader(pReader);
    try
    {
        Close();
        Reader = std::move(NewReader);
        MainChunk = std::make_unique<clWaveMainChunk>(*Reader);
        FormatChunk = &GetFormatChunk();
        DataChunk = &GetDataChunk();
        TagChunk = GetTagChunk();
    }
    catch (const clException &e)
    {
        Rethrow("clWaveIO::Open(): ", e);
    }
}

void clWaveIO::Create(const char *cpPath, uint32_t uRate, uint32_t uBits, uint32_t uChannels, bool bAiff,
                      const clTrackInfo &Track)
{
    try
    {
        Close();
        TrackInfo = Track;
        // Tag must live until the tree is built, because ucpTag may point into its buffer.
        clID3tag Tag;
        const uint8_t *ucpTag = nullptr;
        uint64_t uiTagSize = 0;
        if (TrackInfo.uiMetadataSize != 0)
        {
            ucpTag = static_cast<const uint8_t *>(TrackInfo.spMetadata.get());
            uiTagSize = TrackInfo.uiMetadataSize;
        }
        else
        {
            Tag.SetFromTrackInfo(TrackInfo);
            ucpTag = Tag.GetBuffer();
            uiTagSize = uint64_t(Tag.GetBufferSize());
        }
        File.Open(cpPath, clFileIO::ACCESS_READWRITE, clFileIO::FLAG_CREATE | clFileIO::FLAG_TRUNCATE);
        MainChunk = std::make_unique<clWaveMainChunk>(bAiff ? WaveKindAiff : WaveKindWave, uRate, uBits, uChannels,
                                                      ucpTag, uiTagSize);
        FormatChunk = &GetFormatChunk();
        DataChunk = &GetDataChunk();
        TagChunk = GetTagChunk();
        MainChunk->WriteHeader(File);
    }
    catch (const clException &e)
    {
        Rethrow("clWaveIO::Create(): ", e);
    }
}

void clWaveIO::Close()
{
    try
    {
        if (File.IsOpen() && MainChunk)
        {
            const uint64_t uiBytes = DataChunk->DataEnd != 0 ? DataChunk->DataEnd - DataChunk->DataStart : 0;
            if (FormatChunk->CommData)
            {
                const uint64_t uiDivisor = uint64_t(FormatChunk->GetBytesPerSample()) * FormatChunk->GetChannels();
                const uint64_t uiFrames = uiDivisor != 0 ? uiBytes / uiDivisor : 0;
                // Bytes 2 to 5 of "COMM" hold the frame count, highest byte first: 44100 frames
                // (0xAC44) are stored as 00 00 AC 44.
                uint8_t *p = FormatChunk->CommData->data() + 2;
                for (int i = 0; i < 4; i++)
                    p[i] = uint8_t(uiFrames >> (24 - 8 * i));
            }
            // The tree is released only after this and the file's close succeed; a throw leaves it
            // in place for another Close.
            MainChunk->WriteHeader(File);
            File.Close();
        }
        else if (File.IsOpen())
            File.Close();
    }
    catch (const clException &e)
    {
        Rethrow("clWaveIO::Close(): ", e);
    }
    MainChunk.reset();
    FormatChunk = nullptr;
    DataChunk = nullptr;
    TagChunk = nullptr;
    if (Reader)
    {
        // Moving the reader out first leaves the member empty even if Stop throws, and the local
        // pointer then deletes it.
        std::unique_ptr<clStreamReader> Old = std::move(Reader);
        try
        {
            Old->Stop();
        }
        catch (const clException &e)
        {
            Rethrow("clWaveIO::Close(): ", e);
        }
    }
}

uint64_t clWaveIO::GetSampleCount() const
{
    RequireOpen();
    // Samples are counted over all channels: 1764000 bytes of 16-bit data are 882000 samples,
    // which GetFrameCount turns into 441000 stereo frames.
    const uint64_t uiBytes = GetDataChunk().GetDataSize();
    const uint32_t uB = GetFormatChunk().GetBytesPerSample();
    return uB != 0 ? uiBytes / uB : 0;
}

uint64_t clWaveIO::GetFrameCount() const
{
    RequireOpen();
    const uint32_t uC = GetFormatChunk().GetChannels();
    return uC != 0 ? GetSampleCount() / uC : 0;
}

void clWaveIO::Seek(uint64_t uiFrame)
{
    RequireOpen();
    clWaveDataChunk &Data = GetDataChunk();
    if (Data.DataEnd == 0)
        return;
    const clWaveFormatChunk &Format = GetFormatChunk();
    // Frames become bytes here: frame 100 of a stereo 24-bit file lies 100 * 2 * 3 = 600 bytes
    // into the sample data.
    Data.Seek(uiFrame * Format.GetChannels() * Format.GetBytesPerSample());
}
