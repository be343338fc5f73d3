/*
 * Plays the part of the sound system from memory: the provider looks up a device description, the
 * endpoint it opens keeps a copy, and each activated client copies that again, so replacing a
 * device affects only endpoints opened afterwards. Endpoints and clients refer back to the
 * provider, which must outlive them, for probes, recorded output, scripted input and the event
 * clock. One mutex guards that shared state, and one condition variable serves both the waiting
 * clients and the test that waits for them. A client has to be initialised before it can stream.
 */
#include "platform/audio/SimulatedEndpoints.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace platform::audio
{

// The format, buffer and counters belong to the client and are used without relying on the
// provider's mutex, so one thread at a time should drive a client.
class SimulatedEndpoints::SimClient : public AudioClient
{
public:
    SimClient(SimulatedEndpoints &Owner, const Device &Dev) : Owner(Owner), Dev(Dev) {}

    int IsFormatSupported(const WaveFormat &Format) override
    {
        // Recorded before the rule is asked, so refused formats appear among the probes too.
        Owner.Record(Dev.strId, Format);
        return Dev.fnAccepts && Dev.fnAccepts(Format) ? 0 : EINVAL;
    }

    int GetDevicePeriod(int64_t &iDefault, int64_t &iMinimum) override
    {
        iDefault = Dev.iDefaultPeriod;
        iMinimum = Dev.iMinimumPeriod;
        return Failure("GetDevicePeriod");
    }

    int GetMixFormat(WaveFormat &Format) override
    {
        Format = MakeFloatFormat(Dev.uMixRate, Dev.uMixChannels);
        return Failure("GetMixFormat");
    }

    int Initialize(bool bExclusive, int64_t iPeriod, const WaveFormat &Format) override
    {
        if (int iError = Failure("Initialize"))
            return iError;
        // A client is set up once. The zero checks matter later: GetCaptureBuffer divides by the
        // block size.
        if (bInitialized || iPeriod <= 0 || Format.uChannels == 0 || Format.uBlockAlign == 0)
            return EINVAL;
        const auto &fnRule = Dev.fnInitializes ? Dev.fnInitializes : Dev.fnAccepts;
        // Only exclusive mode consults a rule; shared mode takes any format that passed the checks
        // above.
        if (bExclusive && !(fnRule && fnRule(Format)))
            return EINVAL;
        bInitialized = true;
        ActiveFormat = Format;
        // Adding half the divisor rounds to the nearest frame: a period of 100000 at 48000 Hz
        // gives 480 frames, and 30000 at 44100 Hz gives 132 (132.3 exactly).
        uBufferFrames = uint32_t((iPeriod * Format.uSamplesPerSec + 5000000) / 10000000);
        vecBuffer.assign(size_t(uBufferFrames) * Format.uBlockAlign, 0);
        std::lock_guard<std::mutex> Lock(Owner.Mtx);
        Output &Out = Owner.mapOutput[Dev.strId];
        // A fresh record drops what an earlier client with this identifier played. A refused
        // Initialize returns before this point and leaves the old record in place.
        Out = Output();
        Out.Format = Format;
        Out.iPeriod = iPeriod;
        Out.bExclusive = bExclusive;
        Out.vecCalls.emplace_back("Initialize");
        return 0;
    }

    int SetEventHandle() override { return bInitialized ? Failure("SetEventHandle") : EINVAL; }

    int GetBufferSize(uint32_t &uFrames) override
    {
        uFrames = uBufferFrames;
        return bInitialized ? Failure("GetBufferSize") : EINVAL;
    }

    // Two periods.
    int GetDeviceBufferSize(uint32_t &uFrames) override
    {
        uFrames = 2 * uBufferFrames;
        return bInitialized ? 0 : EINVAL;
    }

    int GetUnderruns(uint64_t &uCount) override
    {
        // Whole multiples only: with uUnderrunEvery 4, ten released periods report 2 underruns.
        uCount = Dev.uUnderrunEvery != 0 ? uReleased / Dev.uUnderrunEvery : 0;
        return bInitialized ? 0 : EINVAL;
    }

    int GetService(Flow eFlow) override
    {
        return !bInitialized || eFlow != Dev.eFlow ? EINVAL : Failure("GetService");
    }

    int Start() override { return Call("Start"); }
    int Stop() override { return Call("Stop"); }
    int Reset() override { return Call("Reset"); }

    int WaitEvent(uint32_t uMilliseconds) override
    {
        if (int iError = Failure("WaitEvent"))
            return iError;
        std::unique_lock<std::mutex> Lock(Owner.Mtx);
        if (Owner.eClock == Clock::Real && !Owner.bStalled)
        {
            // The mutex is given up before sleeping so that other clients and the test can go on.
            // A period of 480 frames at 48000 Hz sleeps 10000 microseconds.
            Lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(uint64_t(uBufferFrames) * 1000000 /
                                                                  std::max<uint32_t>(1, ActiveFormat.uSamplesPerSec)));
            return 0;
        }
        // A fixed deadline, so that wake-ups meant for others do not lengthen the wait.
        const auto tpEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(uMilliseconds);
        // Announced under the mutex: WaitForWaiter sleeps on the same condition variable and must
        // learn that the count rose.
        ++Owner.uWaiters;
        Owner.EventCond.notify_all();
        bool bEvent = false;
        while (!(bEvent = !Owner.bStalled && Owner.uGranted > 0) &&
               Owner.EventCond.wait_until(Lock, tpEnd) != std::cv_status::timeout)
        {
        }
        // The loop ends on a timeout without testing again, so an event granted just as the
        // deadline passed is picked up here.
        if (!bEvent)
            bEvent = !Owner.bStalled && Owner.uGranted > 0;
        --Owner.uWaiters;
        if (!bEvent)
            return ETIMEDOUT;
        // An unlimited grant is not counted down; taking one from it would turn it into a finite
        // number.
        if (Owner.uGranted != uUnlimited)
            --Owner.uGranted;
        return 0;
    }

    int GetBuffer(uint32_t uFrames, unsigned char *&ucpData) override
    {
        if (int iError = Failure("GetBuffer"))
            return iError;
        if (!bInitialized || uFrames > uBufferFrames)
            return EINVAL;
        ucpData = vecBuffer.data();
        uPending = uFrames;
        return 0;
    }

    int ReleaseBuffer(uint32_t uFrames, uint32_t uFlags) override
    {
        if (int iError = Failure("ReleaseBuffer"))
            return iError;
        // At most the frames handed out by GetBuffer may be released, and fewer are allowed.
        // Clearing uPending then makes a second release of one or more frames fail until the next
        // GetBuffer.
        if (uFrames > uPending)
            return EINVAL;
        uPending = 0;
        const size_t sizeBytes = size_t(uFrames) * ActiveFormat.uBlockAlign;
        // The zeros go into the buffer before it is copied, so the record holds silence whatever
        // the client wrote.
        if (uFlags & uBufferFlagSilent)
            std::fill_n(vecBuffer.begin(), sizeBytes, 0);
        std::lock_guard<std::mutex> Lock(Owner.Mtx);
        Output &Out = Owner.mapOutput[Dev.strId];
        Out.vecBytes.insert(Out.vecBytes.end(), vecBuffer.begin(), vecBuffer.begin() + sizeBytes);
        Out.vecPeriods.push_back({uFrames, uFlags});
        ++uReleased;
        return 0;
    }

    int GetCaptureBuffer(unsigned char *&ucpData, uint32_t &uFrames, uint32_t &uFlags) override
    {
        uFrames = 0;
        uFlags = 0;
        if (int iError = Failure("GetCaptureBuffer"))
            return iError;
        if (!bInitialized)
            return EINVAL;
        std::lock_guard<std::mutex> Lock(Owner.Mtx);
        std::vector<unsigned char> &vecInput = Owner.mapInput[Dev.strId];
        // Only whole frames are handed out: 1000 frames of input with a 480-frame period come as
        // 480, 480 and 40, then EAGAIN. Trailing bytes short of a frame stay in the input.
        const size_t sizeFrames = std::min<size_t>(uBufferFrames, vecInput.size() / ActiveFormat.uBlockAlign);
        if (sizeFrames == 0)
            return EAGAIN;
        const size_t sizeBytes = sizeFrames * ActiveFormat.uBlockAlign;
        std::copy_n(vecInput.begin(), sizeBytes, vecBuffer.begin());
        // Input is consumed here, when it is handed out, so ReleaseCaptureBuffer has nothing to
        // move.
        vecInput.erase(vecInput.begin(), vecInput.begin() + ptrdiff_t(sizeBytes));
        uFrames = uint32_t(sizeFrames);
        ucpData = vecBuffer.data();
        return 0;
    }

    int ReleaseCaptureBuffer(uint32_t) override { return Failure("ReleaseCaptureBuffer"); }

private:
    // Gives the scripted code for a call name, or 0 when the device names none; the name must
    // match the map's key exactly.
    int Failure(const char *cpCall) const
    {
        const auto itFailure = Dev.mapFailures.find(cpCall);
        return itFailure == Dev.mapFailures.end() ? 0 : itFailure->second;
    }

    int Call(const char *cpCall)
    {
        // A scripted failure, or a call before Initialize, returns without an entry in vecCalls.
        if (int iError = Failure(cpCall))
            return iError;
        if (!bInitialized)
            return EINVAL;
        std::lock_guard<std::mutex> Lock(Owner.Mtx);
        Owner.mapOutput[Dev.strId].vecCalls.emplace_back(cpCall);
        return 0;
    }

    SimulatedEndpoints &Owner;
    const Device Dev;
    bool bInitialized = false;
    WaveFormat ActiveFormat{};
    uint32_t uBufferFrames = 0;
    uint32_t uPending = 0;
    uint64_t uReleased = 0;
    std::vector<unsigned char> vecBuffer;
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
            // Replaced in place, so the device keeps its position in the enumeration order.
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
    // Failed enumerations count too; they leave the caller's vector untouched.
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
        // The lock ends with this block because Open takes the same mutex, which is not recursive.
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

namespace platform::audio
{

void SimulatedEndpoints::SetClock(Clock eNewClock)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    eClock = eNewClock;
    // This also ends an unlimited grant.
    uGranted = 0;
    EventCond.notify_all();
}

void SimulatedEndpoints::Step(uint64_t uEvents)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    // The sum saturates: 2 granted plus 3 gives 5, while a sum that would reach or pass uUnlimited
    // becomes uUnlimited. That value is tested first because the subtraction would wrap for it.
    uGranted = uEvents == uUnlimited || uGranted > uUnlimited - 1 - uEvents ? uUnlimited : uGranted + uEvents;
    EventCond.notify_all();
}

void SimulatedEndpoints::SetStalled(bool bStall)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    // Grants are kept during a stall, so a waiting client can take them once it is lifted.
    bStalled = bStall;
    EventCond.notify_all();
}

bool SimulatedEndpoints::WaitForWaiter(uint32_t uMilliseconds)
{
    std::unique_lock<std::mutex> Lock(Mtx);
    // A client that was granted an event still counts as waiting until it wakes, so a non-zero
    // grant does not qualify unless the provider is stalled.
    return EventCond.wait_for(Lock, std::chrono::milliseconds(uMilliseconds),
                              [this] { return uWaiters > 0 && (uGranted == 0 || bStalled); });
}

SimulatedEndpoints::Output SimulatedEndpoints::Played(const std::string &strId) const
{
    std::lock_guard<std::mutex> Lock(Mtx);
    const auto itOut = mapOutput.find(strId);
    // Returned as a copy, so the test can inspect it while clients play on; an identifier with no
    // record gives an empty Output.
    return itOut == mapOutput.end() ? Output() : itOut->second;
}

void SimulatedEndpoints::SetInput(const std::string &strId, std::vector<unsigned char> vecBytes)
{
    std::lock_guard<std::mutex> Lock(Mtx);
    // Replaces input not yet captured rather than adding to it.
    mapInput[strId] = std::move(vecBytes);
}

}  // namespace platform::audio
