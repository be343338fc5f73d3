#include "platform/audio/SimulatedEndpoints.h"

#include <cerrno>

namespace platform::audio
{

class SimulatedEndpoints::SimClient : public AudioClient
{
public:
    SimClient(SimulatedEndpoints &Owner, const Device &Dev) : Owner(Owner), Dev(Dev) {}

    int IsFormatSupported(const WaveFormat &Format) override
    {
        Owner.Record(Dev.strId, Format);
        return Dev.fnAccepts && Dev.fnAccepts(Format) ? 0 : EINVAL;
    }

private:
    SimulatedEndpoints &Owner;
    const Device Dev;
};

class SimulatedEndpoints::SimEndpoint : public Endpoint
{
public:
    SimEndpoint(SimulatedEndpoints &Owner, const Device &Dev) : Owner(Owner), Dev(Dev) {}

    int Activate(std::unique_ptr<AudioClient> &upClient) override
    {
        if (Dev.iActivateError != 0)
            return Dev.iActivateError;
        upClient = std::make_unique<SimClient>(Owner, Dev);
        return 0;
    }

private:
    SimulatedEndpoints &Owner;
    const Device Dev;
};

void SimulatedEndpoints::Add(const Device &NewDevice)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    for (Device &Dev : vecDevices)
        if (Dev.strId == NewDevice.strId && Dev.eFlow == NewDevice.eFlow)
        {
            Dev = NewDevice;
            return;
        }
    vecDevices.push_back(NewDevice);
}

void SimulatedEndpoints::SetDefault(Flow eFlow, const std::string &strId)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    strDefault[uint32_t(eFlow) & 1] = strId;
}

void SimulatedEndpoints::SetEnumerateError(int iError)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    iEnumerateError = iError;
}

std::vector<SimulatedEndpoints::Probe> SimulatedEndpoints::Probes() const
{
    std::lock_guard<std::mutex> Lock(Mtx);
    return vecProbes;
}

void SimulatedEndpoints::ClearProbes()
{
    std::lock_guard<std::mutex> Lock(Mtx);
    vecProbes.clear();
}

uint32_t SimulatedEndpoints::Enumerations() const
{
    std::lock_guard<std::mutex> Lock(Mtx);
    return uEnumerations;
}

int SimulatedEndpoints::Enumerate(Flow eFlow, std::vector<EndpointInfo> &vecEndpoints)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    ++uEnumerations;
    if (iEnumerateError != 0)
        return iEnumerateError;
    vecEndpoints.clear();
    for (const Device &Dev : vecDevices)
        if (Dev.eFlow == eFlow && Dev.bListed)
            vecEndpoints.push_back({Dev.strId, Dev.strName});
    return 0;
}

int SimulatedEndpoints::Open(Flow eFlow, const std::string &strId, std::unique_ptr<Endpoint> &upEndpoint)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    for (const Device &Dev : vecDevices)
        if (Dev.eFlow == eFlow && Dev.strId == strId)
        {
            if (Dev.iOpenError != 0)
                return Dev.iOpenError;
            upEndpoint = std::make_unique<SimEndpoint>(*this, Dev);
            return 0;
        }
    return ENOENT;
}

int SimulatedEndpoints::OpenDefault(Flow eFlow, std::unique_ptr<Endpoint> &upEndpoint)
{
    std::string strId;
    {
        std::lock_guard<std::mutex> Lock(Mtx);
        strId = strDefault[uint32_t(eFlow) & 1];
    }
    return strId.empty() ? ENOENT : Open(eFlow, strId, upEndpoint);
}

void SimulatedEndpoints::Record(const std::string &strId, const WaveFormat &Format)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    vecProbes.push_back({strId, Format});
}

}  // namespace platform::audio
