// A provider of endpoints that exist only in memory, for tests: each has an
// identifier, a name, a direction, a rule for the formats it accepts and
// chosen failure codes. Every format test is recorded in call order.
//
// Streaming runs on the provider's clock: real (one event per period of
// wall time) or stepped (an event only for each step the test grants). A
// stalled provider signals nothing. Each device records what its render
// clients played, period by period (a period released silent as zeros), and
// its capture clients hand out the scripted input bytes, one period at a
// time, then report no data (EAGAIN).
#pragma once

#include "platform/audio/Endpoint.h"

#include <condition_variable>
#include <functional>
#include <map>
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
        // Formats an exclusive Initialize takes; empty: those of fnAccepts.
        std::function<bool(const WaveFormat &)> fnInitializes{};
        int64_t iDefaultPeriod = 100000;
        int64_t iMinimumPeriod = 30000;
        // Failure codes of client calls by name ("Initialize", "Start",
        // "GetBuffer", ...); a call not named succeeds.
        std::map<std::string, int> mapFailures{};
        // Each this many render periods released count one underrun (0: none).
        uint32_t uUnderrunEvery = 0;
        // Rate and channels of the shared-mode format.
        uint32_t uMixRate = 48000;
        uint32_t uMixChannels = 2;
    };

    enum class Clock
    {
        Real,
        Stepped
    };
    // Events without end on a stepped clock.
    static constexpr uint64_t uUnlimited = ~uint64_t(0);

    // Adds or replaces (by identifier and direction) a device.
    void Add(const Device &NewDevice);
    // The identifier OpenDefault opens for eFlow; empty: it fails with ENOENT.
    void SetDefault(Flow eFlow, const std::string &strId);
    // Enumerate fails with iError (0: succeeds).
    void SetEnumerateError(int iError);

    // Also withdraws the events granted and not yet taken.
    void SetClock(Clock eNewClock);
    // Grants uEvents more events (stepped clock; uUnlimited: from now on every wait).
    void Step(uint64_t uEvents);
    void SetStalled(bool bStall);
    // Waits up to uMilliseconds until a client waits for an event that has
    // not been granted; false when none did.
    bool WaitForWaiter(uint32_t uMilliseconds);

    struct Period
    {
        uint32_t uFrames;
        uint32_t uFlags;
    };
    struct Output
    {
        std::vector<unsigned char> vecBytes;
        std::vector<Period> vecPeriods;
        // Client calls in order: "Initialize", "Start", "Stop", "Reset".
        std::vector<std::string> vecCalls;
        WaveFormat Format{};
        int64_t iPeriod = 0;
        bool bExclusive = false;
    };
    // What the device strId played since its last client was initialised
    // (for a capture device: its calls).
    Output Played(const std::string &strId) const;
    void SetInput(const std::string &strId, std::vector<unsigned char> vecBytes);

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
    std::condition_variable EventCond;
    std::vector<Device> vecDevices;
    std::string strDefault[2];
    int iEnumerateError = 0;
    uint32_t uEnumerations = 0;
    std::vector<Probe> vecProbes;
    Clock eClock = Clock::Real;
    uint64_t uGranted = 0;
    uint32_t uWaiters = 0;
    bool bStalled = false;
    std::map<std::string, Output> mapOutput;
    std::map<std::string, std::vector<unsigned char>> mapInput;
};

}  // namespace platform::audio
