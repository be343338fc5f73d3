// Stateless sample kernels between the engine's 32-bit samples (full scale
// at the top bit: x stands for x / 2^31) and the sample formats of audio
// devices, plus the per-channel moves between interleaved and single-channel
// buffers. Nothing allocates, checks or reports; a count of 0 does nothing.
// Counts are samples, never bytes. Device buffers are plain bytes in the
// device's byte order and need no alignment.
//
// Output (To*): integer narrowing keeps the top bits (rounds toward minus
// infinity); to float the sample is rounded to the nearest float and scaled
// by 2^-31, to double exactly. Input (From*): integers are widened into the
// top bits, low bits 0; float and double are scaled by 2^31 and truncated
// toward zero, saturating: +1.0 and above give 0x7FFFFFFF, below -1.0
// 0x80000000, NaN 0. Each big-endian form is its little-endian form with the
// bytes of every device sample reversed.
//
// The little-endian 16-bit, 24-in-32, float and double forms run vectorised
// at the processor level in force (platform/ProcessorLevel.h), with results
// identical to the scalar loop, which takes counts below 7 and overlapping
// ranges.
#pragma once

#include <cstddef>
#include <cstdint>

namespace deviceconvert
{

// 16-bit: x >> 16. From: v << 16.
void ToInt16LE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void ToInt16BE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void FromInt16LE(int32_t *ipDst, const void *pSrc, size_t sizeCount);
void FromInt16BE(int32_t *ipDst, const void *pSrc, size_t sizeCount);
// 24-bit packed in 3 bytes: the top three bytes of x. From: low byte 0.
void ToInt24LE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void ToInt24BE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void FromInt24LE(int32_t *ipDst, const void *pSrc, size_t sizeCount);
void FromInt24BE(int32_t *ipDst, const void *pSrc, size_t sizeCount);
// 32-bit: x unchanged.
void ToInt32LE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void ToInt32BE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void FromInt32LE(int32_t *ipDst, const void *pSrc, size_t sizeCount);
void FromInt32BE(int32_t *ipDst, const void *pSrc, size_t sizeCount);
// 32-bit container with 24 significant low bits: x >> 8, sign kept. From: v << 8.
void ToInt24In32LE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void ToInt24In32BE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void FromInt24In32LE(int32_t *ipDst, const void *pSrc, size_t sizeCount);
void FromInt24In32BE(int32_t *ipDst, const void *pSrc, size_t sizeCount);
// IEEE float and double.
void ToFloat32LE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void ToFloat32BE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void FromFloat32LE(int32_t *ipDst, const void *pSrc, size_t sizeCount);
void FromFloat32BE(int32_t *ipDst, const void *pSrc, size_t sizeCount);
void ToFloat64LE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void ToFloat64BE(void *pDst, const int32_t *ipSrc, size_t sizeCount);
void FromFloat64LE(int32_t *ipDst, const void *pSrc, size_t sizeCount);
void FromFloat64BE(int32_t *ipDst, const void *pSrc, size_t sizeCount);

// Moves of whole samples, never converting. i is the channel on the
// interleaved side, s its channels per frame, n the samples of the single
// channel; the interleaved buffer holds every frame that i and s reach.
// Extract: single[k] = interleaved[i + k s]; insert: the reverse (k < n).
void ExtractChannel(int32_t *ipSingle, const int32_t *ipInterleaved, size_t sizeIndex, size_t sizeStride,
                    size_t sizeCount);
void ExtractChannel(unsigned char *ucpSingle, const unsigned char *ucpInterleaved, size_t sizeIndex,
                    size_t sizeStride, size_t sizeCount);
void InsertChannel(int32_t *ipInterleaved, const int32_t *ipSingle, size_t sizeIndex, size_t sizeStride,
                   size_t sizeCount);
void InsertChannel(unsigned char *ucpInterleaved, const unsigned char *ucpSingle, size_t sizeIndex,
                   size_t sizeStride, size_t sizeCount);
// Place: device[i + k s] = single[k]; take: single[k] = device[i + k s]; the
// number is the sample width in bits (24: 3 bytes).
void PlaceChannel16(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void PlaceChannel24(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void PlaceChannel32(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void TakeChannel16(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void TakeChannel24(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void TakeChannel32(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void TakeChannel64(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
// Dual wire: stream channel i on device channels 2i and 2i + 1 of s device
// channels; for device frame f < n / 2, device[2i + f s] = single[2f] and
// device[2i + 1 + f s] = single[2f + 1] (take: the reverse). An odd last
// sample is left out.
void PlaceDualWire16(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void PlaceDualWire24(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void PlaceDualWire32(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void TakeDualWire16(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void TakeDualWire24(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void TakeDualWire32(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount);
void TakeDualWire64(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount);

}  // namespace deviceconvert
