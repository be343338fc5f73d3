/*
 * Builds the format records that format tests and streams exchange, holds the process-wide choice
 * of provider, and checks endpoint names before they are opened. The float record starts as the
 * 32-bit integer one and changes only the sub-format, so sizes are derived in one place. A
 * provider set here is borrowed and must live as long as it is in use.
 */
#include "platform/audio/Endpoint.h"

#include "platform/audio/AlsaEndpoints.h"

#include <atomic>

namespace platform::audio
{

namespace
{

std::atomic<EndpointProvider *> pCurrentProvider{nullptr};

uint32_t ChannelMask(uint32_t uChannels)
{
    switch (uChannels)
    {
    case 1:
        return 0x4;
    case 2:
        return 0x3;
    case 4:
        return 0x33;
    case 6:
        return 0x3F;
    case 8:
        return 0xFF;
    default:
        return 0;
    }
}

bool IsArgumentChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '=' ||
           c == ',';
}

}  // namespace

WaveFormat MakePCMFormat(uint32_t uRate, uint32_t uContainerBits, uint32_t uValidBits, uint32_t uChannels)
{
    WaveFormat Format{};
    Format.uFormatTag = uFormatTagExtensible;
    Format.uChannels = uint16_t(uChannels);
    Format.uSamplesPerSec = uRate;
    // Multiplied in 64 bits, then narrowed: 48000 Hz, 32-bit containers and 2 channels give 384000
    // bytes a second and 8 bytes a frame.
    Format.uAvgBytesPerSec = uint32_t(uint64_t(uRate) * (uContainerBits / 8) * uChannels);
    Format.uBlockAlign = uint16_t(uContainerBits * uChannels / 8);
    Format.uBitsPerSample = uint16_t(uContainerBits);
    // The bytes after this field: 2 of valid bits, 4 of mask, 16 of sub-format.
    Format.uExtraSize = 22;
    Format.uValidBits = uint16_t(uValidBits);
    Format.uChannelMask = ChannelMask(uChannels);
    Format.SubFormat = SubTypePCM;
    return Format;
}

WaveFormat MakeFloatFormat(uint32_t uRate, uint32_t uChannels)
{
    WaveFormat Format = MakePCMFormat(uRate, 32, 32, uChannels);
    Format.SubFormat = SubTypeFloat;
    return Format;
}

EndpointProvider &CurrentEndpointProvider()
{
    EndpointProvider *pProvider = pCurrentProvider.load();
    if (pProvider != nullptr)
        return *pProvider;
    static AlsaEndpoints Alsa;
    return Alsa;
}

void SetEndpointProvider(EndpointProvider *pProvider)
{
    pCurrentProvider.store(pProvider);
}

bool IsSafeEndpointId(const std::string &strId)
{
    const size_t sizeColon = strId.find(':');
    if (sizeColon == std::string::npos)
        return !strId.empty();
    // "hw:0,0" passes; "hw:" has no arguments and ":0" has an empty prefix, so both fail.
    const std::string strPlugin = strId.substr(0, sizeColon);
    if (strPlugin != "hw" && strPlugin != "plughw")
        return false;
    if (sizeColon + 1 == strId.size())
        return false;
    for (size_t i = sizeColon + 1; i < strId.size(); ++i)
        if (!IsArgumentChar(strId[i]))
            return false;
    return true;
}

}  // namespace platform::audio
