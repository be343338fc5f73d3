// The endpoints of alsa-lib: the PCM device hints of a direction (a hint
// without a direction serves both), opened by name without blocking; the
// default endpoint is the PCM "default". A format test refines the device's
// hardware configuration space without installing it: containers of 8, 16,
// 24 and 32 bits are U8, S16_LE, S24_3LE and S32_LE, interleaved, at the
// exact rate (no resampling), with no more valid bits than the device's
// significant bits.
#pragma once

#include "platform/audio/Endpoint.h"

namespace platform::audio
{

class AlsaEndpoints : public EndpointProvider
{
public:
    int Enumerate(Flow eFlow, std::vector<EndpointInfo> &vecEndpoints) override;
    // Hands strId to alsa-lib as it is: callers check names they did not
    // enumerate (IsSafeEndpointId).
    int Open(Flow eFlow, const std::string &strId, std::unique_ptr<Endpoint> &upEndpoint) override;
    int OpenDefault(Flow eFlow, std::unique_ptr<Endpoint> &upEndpoint) override;
};

}  // namespace platform::audio
