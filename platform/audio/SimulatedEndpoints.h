// A provider of endpoints that exist only in memory, for tests: each has an
// identifier, a name, a direction, a rule for the formats it accepts and
// chosen failure codes. Every format test is recorded in call order.
#pragma once

#include "platform/audio/Endpoint.h"

#include <functional>
#include <mutex>

namespace platform::audio
{

class SimulatedEndpoints : public EndpointProvider
{
public:
    struct Device
    {
        std::string strId;
        std::string strName;
        Flow eFlow = Flow::Render;
        // Enumerated; an unlisted device still opens by its identifier.
        bool bListed = true;
        // Formats accepted; none when empty.
        std::function<bool(const WaveFormat &)> fnAccepts;
        int iOpenError = 0;
        int iActivateError = 0;
    };

    // Adds or replaces (by identifier and direction) a device.
    void Add(const Device &NewDevice);
    // The identifier OpenDefault opens for eFlow; empty: it fails with ENOENT.
    void SetDefault(Flow eFlow, const std::string &strId);
    // Enumerate fails with iError (0: succeeds).
    void SetEnumerateError(int iError);

    struct Probe
    {
        std::string strId;
        WaveFormat Format;
    };
    std::vector<Probe> Probes() const;
    void ClearProbes();
    uint32_t Enumerations() const;

    int Enumerate(Flow eFlow, std::vector<EndpointInfo> &vecEndpoints) override;
    // An unknown identifier fails with ENOENT.
    int Open(Flow eFlow, const std::string &strId, std::unique_ptr<Endpoint> &upEndpoint) override;
    int OpenDefault(Flow eFlow, std::unique_ptr<Endpoint> &upEndpoint) override;

private:
    class SimEndpoint;
    class SimClient;
    void Record(const std::string &strId, const WaveFormat &Format);

    mutable std::mutex Mtx;
    std::vector<Device> vecDevices;
    std::string strDefault[2];
    int iEnumerateError = 0;
    uint32_t uEnumerations = 0;
    std::vector<Probe> vecProbes;
};

}  // namespace platform::audio
