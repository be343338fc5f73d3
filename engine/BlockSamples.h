// The block loops' sample moves: a source block to doubles, one channel out
// of an interleaved block, one channel into an interleaved block. Each runs
// the active processor level's loop.
#pragma once

#include <cstdint>

// Converts uiCount interleaved samples of uiSampleSize bytes at ucpSrc into
// doubles at full scale +-1: 16-bit x 2^-15, packed 24-bit x 2^-23, 32-bit
// integers holding uBits valid bits x 2^-(uBits - 1), 32-bit floats
// (bFloat) and doubles as they are. With bMQA, 24-bit samples and 32-bit
// ones of 24 or 32 valid bits keep their top 20 bits at the same full scale.
// Returns false, writing zeros, for a size other than 2, 3, 4 or 8.
bool SamplesToDouble(double *dpDst, const uint8_t *ucpSrc, uint64_t uiCount, uint64_t uiSampleSize, bool bFloat,
                     uint32_t uBits, bool bMQA);
// dpDst[i] = dpSrc[uiChannel + uiChannels * i] for i < uiFrames.
void DeinterleaveChannel(double *dpDst, const double *dpSrc, uint64_t uiFrames, uint64_t uiChannel,
                         uint64_t uiChannels);
// ipDst[uiChannel + uiChannels * i] = ipSrc[i] for i < uiFrames.
void InterleaveChannel(int32_t *ipDst, const int32_t *ipSrc, uint64_t uiFrames, uint64_t uiChannel,
                       uint64_t uiChannels);
