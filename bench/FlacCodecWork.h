// The libFLAC work of a conversion on its own: decoding a FLAC file to
// interleaved 32-bit samples, and encoding such samples into a FLAC file as
// the converter's FLAC writer sets the encoder up (level 8, the streamable
// subset up to 384 kHz and 24 bits). Both return false when libFLAC fails.
#pragma once

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <string>
#include <vector>

// Reads a whole FLAC file into memory and writes such samples back out, with FlacSamples carrying
// format and data between the two directions. DecodeFlac hands the struct to libFLAC as client
// data; Write gets it back for each decoded frame and appends to it, so the caller passes one that
// holds no samples yet. EncodeFlac takes rate, bits and channel count from the same struct.
struct FlacSamples
{
    uint32_t uRate = 0;
    uint32_t uBits = 0;
    uint32_t uChannels = 0;
    std::vector<int32_t> vecInterleaved;
};

namespace FlacCodecWork
{
inline FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder *, const FLAC__Frame *spFrame,
                                            const FLAC__int32 *const ipChannels[], void *vpSamples)
{
    auto &Samples = *static_cast<FlacSamples *>(vpSamples);
    const uint32_t uFrames = spFrame->header.blocksize;
    // The format is set anew with each frame, so after decoding it is that of the last one.
    Samples.uRate = spFrame->header.sample_rate;
    Samples.uBits = spFrame->header.bits_per_sample;
    Samples.uChannels = spFrame->header.channels;
    // libFLAC gives one array per channel; with the frames in the outer loop, stereo is stored as
    // L0 R0 L1 R1.
    for (uint32_t i = 0; i < uFrames; i++)
        for (uint32_t c = 0; c < Samples.uChannels; c++)
            Samples.vecInterleaved.push_back(ipChannels[c][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC does not initialise a decoder without an error callback, so an empty one stands in.
inline void Error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}
}  // namespace FlacCodecWork

inline bool DecodeFlac(const std::string &strPath, FlacSamples &Samples)
{
    FLAC__StreamDecoder *spDecoder = FLAC__stream_decoder_new();
    if (spDecoder == nullptr)
        return false;
    const bool bOk = FLAC__stream_decoder_init_file(spDecoder, strPath.c_str(), FlacCodecWork::Write, nullptr,
                                                    FlacCodecWork::Error,
                                                    &Samples) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
                     FLAC__stream_decoder_process_until_end_of_stream(spDecoder);
    FLAC__stream_decoder_delete(spDecoder);
    return bOk && !Samples.vecInterleaved.empty();
}

inline bool EncodeFlac(const std::string &strPath, const FlacSamples &Samples)
{
    FLAC__StreamEncoder *spEncoder = FLAC__stream_encoder_new();
    if (spEncoder == nullptr)
        return false;
    // The encoder takes settings only before its init call, hence this order. 44100 Hz at 16 bits
    // leaves the subset on, while 32 bits at any rate turns it off.
    bool bOk = ((Samples.uRate <= 384000 && Samples.uBits <= 24) ||
                FLAC__stream_encoder_set_streamable_subset(spEncoder, false)) &&
               FLAC__stream_encoder_set_sample_rate(spEncoder, Samples.uRate) &&
               FLAC__stream_encoder_set_bits_per_sample(spEncoder, Samples.uBits) &&
               FLAC__stream_encoder_set_channels(spEncoder, Samples.uChannels) &&
               FLAC__stream_encoder_set_compression_level(spEncoder, 8) &&
               FLAC__stream_encoder_init_file(spEncoder, strPath.c_str(), nullptr, nullptr) ==
                   FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    // libFLAC counts samples per channel here: 1176 stereo values are 588 frames.
    const auto uFrames = uint32_t(Samples.vecInterleaved.size() / Samples.uChannels);
    bOk = bOk && FLAC__stream_encoder_process_interleaved(spEncoder, Samples.vecInterleaved.data(), uFrames);
    // The call stands left of bOk so that it runs after a failure too; it flushes the last partial
    // block.
    bOk = FLAC__stream_encoder_finish(spEncoder) && bOk;
    FLAC__stream_encoder_delete(spEncoder);
    return bOk;
}
