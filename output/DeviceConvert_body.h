// The vectorised device conversions, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace): the shared rules as plain
// loops the compiler vectorises.

#include "output/DeviceConvert_kernels.h"
#include "output/DeviceConvert_rules.h"

namespace deviceconvert::DSP_LEVEL_NS
{

void ToInt16LE(unsigned char *ucpDst, const int32_t *ipSrc, size_t sizeCount)
{
    rules::OutLoop<rules::Int16>(ucpDst, ipSrc, sizeCount);
}

void FromInt16LE(int32_t *ipDst, const unsigned char *ucpSrc, size_t sizeCount)
{
    rules::InLoop<rules::Int16>(ipDst, ucpSrc, sizeCount);
}

void ToInt24In32LE(unsigned char *ucpDst, const int32_t *ipSrc, size_t sizeCount)
{
    rules::OutLoop<rules::Int24In32>(ucpDst, ipSrc, sizeCount);
}

void FromInt24In32LE(int32_t *ipDst, const unsigned char *ucpSrc, size_t sizeCount)
{
    rules::InLoop<rules::Int24In32>(ipDst, ucpSrc, sizeCount);
}

void FromFloat32LE(int32_t *ipDst, const unsigned char *ucpSrc, size_t sizeCount)
{
    rules::InLoop<rules::Float32>(ipDst, ucpSrc, sizeCount);
}

void FromFloat64LE(int32_t *ipDst, const unsigned char *ucpSrc, size_t sizeCount)
{
    rules::InLoop<rules::Float64>(ipDst, ucpSrc, sizeCount);
}

}  // namespace deviceconvert::DSP_LEVEL_NS
