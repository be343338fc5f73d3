#include "output/DeviceConvert.h"

#include <algorithm>
#include <cstring>

#include "platform/vector/VectorConvert.h"
#include "output/DeviceConvert_kernels.h"
#include "platform/ProcessorLevel.h"
#include "output/DeviceConvert_rules.h"

namespace deviceconvert
{
namespace
{

using namespace rules;

constexpr size_t sizeMinVector = 7;
constexpr size_t sizeAlign = 32;

bool Overlap(const void *pA, size_t sizeA, const void *pB, size_t sizeB)
{
    const uintptr_t uA = reinterpret_cast<uintptr_t>(pA), uB = reinterpret_cast<uintptr_t>(pB);
    return uA < uB + sizeB && uB < uA + sizeA;
}

// Samples before the destination reaches a 32-byte boundary, when its
// samples can reach one at all.
size_t HeadCount(const void *pDst, size_t sizeWidth, size_t sizeCount)
{
    const size_t sizeMisalign = reinterpret_cast<uintptr_t>(pDst) % sizeAlign;
    if (sizeMisalign == 0 || sizeMisalign % sizeWidth != 0)
        return 0;
    return std::min(sizeCount, (sizeAlign - sizeMisalign) / sizeWidth);
}

// Short or overlapping ranges: the scalar loop; else a scalar head up to an
// aligned destination and the level's body for the rest.
template <class R, class Body> void Output(void *pDst, const int32_t *ipSrc, size_t sizeCount, Body fnBody)
{
    auto *ucpDst = static_cast<unsigned char *>(pDst);
    if (sizeCount < sizeMinVector || Overlap(pDst, R::Width * sizeCount, ipSrc, 4 * sizeCount))
        return OutLoop<R>(ucpDst, ipSrc, sizeCount);
    const size_t sizeHead = HeadCount(pDst, R::Width, sizeCount);
    OutLoop<R>(ucpDst, ipSrc, sizeHead);
    fnBody(ucpDst + R::Width * sizeHead, ipSrc + sizeHead, sizeCount - sizeHead);
}

template <class R, class Body> void Input(int32_t *ipDst, const void *pSrc, size_t sizeCount, Body fnBody)
{
    const auto *ucpSrc = static_cast<const unsigned char *>(pSrc);
    if (sizeCount < sizeMinVector || Overlap(ipDst, 4 * sizeCount, pSrc, R::Width * sizeCount))
        return InLoop<R>(ipDst, ucpSrc, sizeCount);
    const size_t sizeHead = HeadCount(ipDst, 4, sizeCount);
    InLoop<R>(ipDst, ucpSrc, sizeHead);
    fnBody(ipDst + sizeHead, ucpSrc + R::Width * sizeHead, sizeCount - sizeHead);
}

// The vector library's conversion from integers, which has the float and
// double output rules bit for bit, where the destination holds aligned
// values of T; its counts are 32-bit.
template <class R, class T> void OutputThroughVectorLibrary(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    if (sizeCount < sizeMinVector || Overlap(pDst, sizeof(T) * sizeCount, ipSrc, 4 * sizeCount) ||
        reinterpret_cast<uintptr_t>(pDst) % alignof(T) != 0 ||
        reinterpret_cast<uintptr_t>(ipSrc) % alignof(int32_t) != 0)
        return OutLoop<R>(static_cast<unsigned char *>(pDst), ipSrc, sizeCount);
    T *tpDst = static_cast<T *>(pDst);
    constexpr size_t sizeChunk = size_t(1) << 30;
    for (size_t sizeDone = 0; sizeDone < sizeCount; sizeDone += sizeChunk)
        platform::VectorFromInt(tpDst + sizeDone, ipSrc + sizeDone, 31,
                                int32_t(std::min(sizeChunk, sizeCount - sizeDone)));
}

template <class R> void ScalarOut(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    OutLoop<R>(static_cast<unsigned char *>(pDst), ipSrc, sizeCount);
}

template <class R> void ScalarIn(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    InLoop<R>(ipDst, static_cast<const unsigned char *>(pSrc), sizeCount);
}

// Whole samples of W bytes: single[k] = interleaved[i + k s].
template <size_t W>
void Gather(void *pSingle, const void *pInterleaved, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    auto *ucpSingle = static_cast<unsigned char *>(pSingle);
    const auto *ucpInter = static_cast<const unsigned char *>(pInterleaved);
    for (size_t k = 0; k < sizeCount; ++k)
        std::memcpy(ucpSingle + W * k, ucpInter + W * (sizeIndex + k * sizeStride), W);
}

// interleaved[i + k s] = single[k].
template <size_t W>
void Scatter(void *pInterleaved, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    auto *ucpInter = static_cast<unsigned char *>(pInterleaved);
    const auto *ucpSingle = static_cast<const unsigned char *>(pSingle);
    for (size_t k = 0; k < sizeCount; ++k)
        std::memcpy(ucpInter + W * (sizeIndex + k * sizeStride), ucpSingle + W * k, W);
}

// Dual wire: the pair single[2f], single[2f + 1] is device[2i + f s] and the
// device sample after it.
template <size_t W>
void DualPlace(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    auto *ucpDevice = static_cast<unsigned char *>(pDevice);
    const auto *ucpSingle = static_cast<const unsigned char *>(pSingle);
    for (size_t f = 0; f < sizeCount / 2; ++f)
        std::memcpy(ucpDevice + W * (2 * sizeIndex + f * sizeStride), ucpSingle + W * 2 * f, 2 * W);
}

template <size_t W>
void DualTake(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    auto *ucpSingle = static_cast<unsigned char *>(pSingle);
    const auto *ucpDevice = static_cast<const unsigned char *>(pDevice);
    for (size_t f = 0; f < sizeCount / 2; ++f)
        std::memcpy(ucpSingle + W * 2 * f, ucpDevice + W * (2 * sizeIndex + f * sizeStride), 2 * W);
}

}  // namespace

void ToInt16LE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    Output<Int16>(pDst, ipSrc, sizeCount,
                  [](unsigned char *d, const int32_t *s, size_t n) { DSP_LEVEL_CALL(ToInt16LE, d, s, n); });
}

void FromInt16LE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    Input<Int16>(ipDst, pSrc, sizeCount,
                 [](int32_t *d, const unsigned char *s, size_t n) { DSP_LEVEL_CALL(FromInt16LE, d, s, n); });
}

void ToInt24In32LE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    Output<Int24In32>(pDst, ipSrc, sizeCount,
                      [](unsigned char *d, const int32_t *s, size_t n) { DSP_LEVEL_CALL(ToInt24In32LE, d, s, n); });
}

void FromInt24In32LE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    Input<Int24In32>(ipDst, pSrc, sizeCount,
                     [](int32_t *d, const unsigned char *s, size_t n) { DSP_LEVEL_CALL(FromInt24In32LE, d, s, n); });
}

void FromFloat32LE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    Input<Float32>(ipDst, pSrc, sizeCount,
                   [](int32_t *d, const unsigned char *s, size_t n) { DSP_LEVEL_CALL(FromFloat32LE, d, s, n); });
}

void FromFloat64LE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    Input<Float64>(ipDst, pSrc, sizeCount,
                   [](int32_t *d, const unsigned char *s, size_t n) { DSP_LEVEL_CALL(FromFloat64LE, d, s, n); });
}

void ToFloat32LE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    OutputThroughVectorLibrary<Float32, float>(pDst, ipSrc, sizeCount);
}

void ToFloat64LE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    OutputThroughVectorLibrary<Float64, double>(pDst, ipSrc, sizeCount);
}

void ToInt32LE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    if (sizeCount != 0)
        std::memmove(pDst, ipSrc, 4 * sizeCount);
}

void FromInt32LE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    if (sizeCount != 0)
        std::memmove(ipDst, pSrc, 4 * sizeCount);
}

void ToInt16BE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    ScalarOut<Reversed<Int16>>(pDst, ipSrc, sizeCount);
}

void FromInt16BE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    ScalarIn<Reversed<Int16>>(ipDst, pSrc, sizeCount);
}

void ToInt24LE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    ScalarOut<Int24>(pDst, ipSrc, sizeCount);
}

void ToInt24BE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    ScalarOut<Int24BE>(pDst, ipSrc, sizeCount);
}

void FromInt24LE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    ScalarIn<Int24>(ipDst, pSrc, sizeCount);
}

void FromInt24BE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    ScalarIn<Int24BE>(ipDst, pSrc, sizeCount);
}

void ToInt32BE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    ScalarOut<Reversed<Int32>>(pDst, ipSrc, sizeCount);
}

void FromInt32BE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    ScalarIn<Reversed<Int32>>(ipDst, pSrc, sizeCount);
}

void ToInt24In32BE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    ScalarOut<Reversed<Int24In32>>(pDst, ipSrc, sizeCount);
}

void FromInt24In32BE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    ScalarIn<Reversed<Int24In32>>(ipDst, pSrc, sizeCount);
}

void ToFloat32BE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    ScalarOut<Reversed<Float32>>(pDst, ipSrc, sizeCount);
}

void FromFloat32BE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    ScalarIn<Reversed<Float32>>(ipDst, pSrc, sizeCount);
}

void ToFloat64BE(void *pDst, const int32_t *ipSrc, size_t sizeCount)
{
    ScalarOut<Reversed<Float64>>(pDst, ipSrc, sizeCount);
}

void FromFloat64BE(int32_t *ipDst, const void *pSrc, size_t sizeCount)
{
    ScalarIn<Reversed<Float64>>(ipDst, pSrc, sizeCount);
}

void ExtractChannel(int32_t *ipSingle, const int32_t *ipInterleaved, size_t sizeIndex, size_t sizeStride,
                    size_t sizeCount)
{
    Gather<4>(ipSingle, ipInterleaved, sizeIndex, sizeStride, sizeCount);
}

void ExtractChannel(unsigned char *ucpSingle, const unsigned char *ucpInterleaved, size_t sizeIndex, size_t sizeStride,
                    size_t sizeCount)
{
    Gather<1>(ucpSingle, ucpInterleaved, sizeIndex, sizeStride, sizeCount);
}

void InsertChannel(int32_t *ipInterleaved, const int32_t *ipSingle, size_t sizeIndex, size_t sizeStride,
                   size_t sizeCount)
{
    Scatter<4>(ipInterleaved, ipSingle, sizeIndex, sizeStride, sizeCount);
}

void InsertChannel(unsigned char *ucpInterleaved, const unsigned char *ucpSingle, size_t sizeIndex, size_t sizeStride,
                   size_t sizeCount)
{
    Scatter<1>(ucpInterleaved, ucpSingle, sizeIndex, sizeStride, sizeCount);
}

void PlaceChannel16(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    Scatter<2>(pDevice, pSingle, sizeIndex, sizeStride, sizeCount);
}

void PlaceChannel24(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    Scatter<3>(pDevice, pSingle, sizeIndex, sizeStride, sizeCount);
}

void PlaceChannel32(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    Scatter<4>(pDevice, pSingle, sizeIndex, sizeStride, sizeCount);
}

void TakeChannel16(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    Gather<2>(pSingle, pDevice, sizeIndex, sizeStride, sizeCount);
}

void TakeChannel24(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    Gather<3>(pSingle, pDevice, sizeIndex, sizeStride, sizeCount);
}

void TakeChannel32(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    Gather<4>(pSingle, pDevice, sizeIndex, sizeStride, sizeCount);
}

void TakeChannel64(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    Gather<8>(pSingle, pDevice, sizeIndex, sizeStride, sizeCount);
}

void PlaceDualWire16(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    DualPlace<2>(pDevice, pSingle, sizeIndex, sizeStride, sizeCount);
}

void PlaceDualWire24(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    DualPlace<3>(pDevice, pSingle, sizeIndex, sizeStride, sizeCount);
}

void PlaceDualWire32(void *pDevice, const void *pSingle, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    DualPlace<4>(pDevice, pSingle, sizeIndex, sizeStride, sizeCount);
}

void TakeDualWire16(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    DualTake<2>(pSingle, pDevice, sizeIndex, sizeStride, sizeCount);
}

void TakeDualWire24(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    DualTake<3>(pSingle, pDevice, sizeIndex, sizeStride, sizeCount);
}

void TakeDualWire32(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    DualTake<4>(pSingle, pDevice, sizeIndex, sizeStride, sizeCount);
}

void TakeDualWire64(void *pSingle, const void *pDevice, size_t sizeIndex, size_t sizeStride, size_t sizeCount)
{
    DualTake<8>(pSingle, pDevice, sizeIndex, sizeStride, sizeCount);
}

}  // namespace deviceconvert
