// The 1-bit block loop's byte moves, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace). One channel is a copy; a
// stereo block splits into and joins from two channels 16 frames per step
// (SSE2 packs and unpacks); other layouts move frame by frame.

#include <cstring>
#include <emmintrin.h>

#include "engine/BlockBytes_kernels.h"

namespace DSP_LEVEL_NS
{

void DeinterleaveBytes(uint8_t *const *ucppDst, uint64_t uiChannels, const uint8_t *ucpSrc, uint64_t uiStride,
                       uint64_t uiFrames)
{
    if (uiChannels == 0 || uiFrames == 0)
        return;
    // A stride of 1 leaves room for channel 0 alone, so only ucppDst[0] is filled.
    if (uiStride == 1)
    {
        std::memcpy(ucppDst[0], ucpSrc, uiFrames);
        return;
    }
    uint64_t i = 0;
    if (uiStride == 2)
    {
        // Each 16-bit lane holds one frame, the first channel in its low byte. The mask is needed
        // because the pack saturates signed lanes: 0xABCD unmasked is negative and would become 0,
        // masked it gives 0xCD.
        const __m128i vLow = _mm_set1_epi16(0x00FF);
        uint8_t *ucpFirst = ucppDst[0];
        // A caller may want only the first channel of a stereo block; ucppDst[1] is then not read.
        uint8_t *ucpSecond = uiChannels > 1 ? ucppDst[1] : nullptr;
        for (; i + 16 <= uiFrames; i += 16)
        {
            const __m128i vA = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ucpSrc + 2 * i));
            const __m128i vB = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ucpSrc + 2 * i + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(ucpFirst + i),
                             _mm_packus_epi16(_mm_and_si128(vA, vLow), _mm_and_si128(vB, vLow)));
            if (ucpSecond != nullptr)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(ucpSecond + i),
                                 _mm_packus_epi16(_mm_srli_epi16(vA, 8), _mm_srli_epi16(vB, 8)));
        }
    }
    // Takes the frames the vector loop left, or all of them for other strides: of 37 stereo
    // frames, 0 to 31 go by vector and 32 to 36 here.
    for (; i < uiFrames; i++)
        for (uint64_t c = 0; c < uiChannels; c++)
            ucppDst[c][i] = ucpSrc[c + uiStride * i];
}

void InterleaveBytes(uint8_t *ucpDst, uint64_t uiStride, const uint8_t *const *ucppSrc, uint64_t uiChannels,
                     uint64_t uiFrames)
{
    if (uiChannels == 0 || uiFrames == 0)
        return;
    if (uiStride == 1)
    {
        std::memcpy(ucpDst, ucppSrc[0], uiFrames);
        return;
    }
    uint64_t i = 0;
    // Both channels must be present, since a vector store writes every byte of a frame; with one
    // channel at stride 2 the other byte has to keep its value.
    if (uiStride == 2 && uiChannels == 2)
    {
        const uint8_t *ucpFirst = ucppSrc[0];
        const uint8_t *ucpSecond = ucppSrc[1];
        for (; i + 16 <= uiFrames; i += 16)
        {
            const __m128i vA = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ucpFirst + i));
            const __m128i vB = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ucpSecond + i));
            // The low unpack yields frames 0 to 7 of this step as first, second, first, second;
            // the high unpack yields frames 8 to 15, stored 16 bytes on.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(ucpDst + 2 * i), _mm_unpacklo_epi8(vA, vB));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(ucpDst + 2 * i + 16), _mm_unpackhi_epi8(vA, vB));
        }
    }
    for (; i < uiFrames; i++)
        for (uint64_t c = 0; c < uiChannels; c++)
            ucpDst[c + uiStride * i] = ucppSrc[c][i];
}

}  // namespace DSP_LEVEL_NS
