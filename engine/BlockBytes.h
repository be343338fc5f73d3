// The 1-bit block loop's byte moves between interleaved blocks and one buffer
// per channel. Each runs the active processor level's loop; stereo moves 16
// bytes of a channel per vector step.
#pragma once

#include <cstdint>

// ucppDst[c][i] = ucpSrc[c + uiStride * i] for c < uiChannels, i < uiFrames.
void DeinterleaveBytes(uint8_t *const *ucppDst, uint64_t uiChannels, const uint8_t *ucpSrc, uint64_t uiStride,
                       uint64_t uiFrames);
// ucpDst[c + uiStride * i] = ucppSrc[c][i] for c < uiChannels, i < uiFrames;
// the bytes of channels from uiChannels to uiStride - 1 stay as they are.
void InterleaveBytes(uint8_t *ucpDst, uint64_t uiStride, const uint8_t *const *ucppSrc, uint64_t uiChannels,
                     uint64_t uiFrames);
// ucpDst[c + uiDstStride * i] = ucpSrc[c + uiSrcStride * i] for c <
// uiChannels, i < uiFrames; the other bytes of ucpDst stay as they are.
void RestrideBytes(uint8_t *ucpDst, uint64_t uiDstStride, const uint8_t *ucpSrc, uint64_t uiSrcStride,
                   uint64_t uiChannels, uint64_t uiFrames);
