/*
 * Keeps the process's list of installable drivers and the one loaded driver, and forwards the
 * ASIO* calls to it. The normal order is Install, loadDriver, ASIOInit, then the other calls,
 * which reach the driver through Ready and answer AsioNotPresent until ASIOInit has succeeded. The
 * state is guarded by one mutex that is not recursive. Most forwarded calls hold it while the
 * driver works, so a driver must not call the host from inside them on the same thread; ASIOStop
 * and the driver's destruction run without it.
 */
#include "platform/asio/AsioHost.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

struct Installed
{
    std::string strName;
    AsioDrivers::Factory fnFactory;
};

// Mtx guards the other members. bInitialised is true only while upLoaded holds a driver whose last
// Init succeeded, so each path that replaces or removes the driver clears it.
struct HostState
{
    std::mutex Mtx;
    std::vector<Installed> vecDrivers;
    std::unique_ptr<AsioDriver> upLoaded;
    bool bInitialised = false;
};

HostState &State()
{
    // Built on first use, so drivers can be installed from static initialisers in other files
    // whatever their order.
    static HostState S;
    return S;
}

// The initialised driver, or null; the caller holds the lock.
AsioDriver *Ready(HostState &S)
{
    return S.bInitialised ? S.upLoaded.get() : nullptr;
}

}  // namespace

void AsioDrivers::Install(const std::string &strName, Factory fnFactory)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    for (Installed &Entry : S.vecDrivers)
        if (Entry.strName == strName)
        {
            // The entry keeps its place in the list, and a driver already created by the old
            // factory stays loaded.
            Entry.fnFactory = std::move(fnFactory);
            return;
        }
    S.vecDrivers.push_back({strName, std::move(fnFactory)});
}

void AsioDrivers::UninstallAll()
{
    HostState &S = State();
    // The old driver goes after the lock: its stop waits for a callback
    // that may be calling the host.
    std::unique_ptr<AsioDriver> upOld;
    // Locals are destroyed in reverse order, so declaring the lock after upOld releases it before
    // the driver's destructor runs. Swapping the two would destroy the driver with the mutex held
    // and could deadlock with a callback waiting for it. removeCurrentDriver and ASIOExit depend
    // on the same order.
    std::lock_guard<std::mutex> Lock(S.Mtx);
    upOld = std::move(S.upLoaded);
    S.bInitialised = false;
    S.vecDrivers.clear();
}

int32_t AsioDrivers::asioGetNumDev() const
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    return int32_t(S.vecDrivers.size());
}

int32_t AsioDrivers::getDriverNames(char **cpNames, int32_t iMaxDrivers) const
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    int32_t iFilled = 0;
    for (const Installed &Entry : S.vecDrivers)
    {
        // A negative iMaxDrivers also ends here, with 0 filled.
        if (iFilled >= iMaxDrivers || cpNames == nullptr)
            break;
        char *cpName = cpNames[iFilled];
        // A null slot ends the copying rather than being skipped, so the returned count describes
        // an unbroken run from the first slot.
        if (cpName == nullptr)
            break;
        // Leaves room for the terminator in a 128-byte buffer: a name of 130 bytes is cut to 127
        // and the zero goes to index 127.
        const size_t sizeCopy = std::min<size_t>(Entry.strName.size(), 127);
        std::memcpy(cpName, Entry.strName.data(), sizeCopy);
        cpName[sizeCopy] = '\0';
        iFilled++;
    }
    return iFilled;
}

bool AsioDrivers::loadDriver(const char *cpName)
{
    // Must come before the lock, because removeCurrentDriver takes the same mutex. The old driver
    // is therefore gone even when cpName is null or unknown.
    removeCurrentDriver();
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    if (cpName == nullptr)
        return false;
    for (const Installed &Entry : S.vecDrivers)
        if (Entry.strName == cpName)
        {
            // The factory runs with the lock held, so it must not call the host. An empty factory,
            // or one that returns null, makes the load fail.
            S.upLoaded = Entry.fnFactory ? Entry.fnFactory() : nullptr;
            S.bInitialised = false;
            return S.upLoaded != nullptr;
        }
    return false;
}

void AsioDrivers::removeCurrentDriver()
{
    HostState &S = State();
    // The old driver goes after the lock: its stop waits for a callback
    // that may be calling the host.
    std::unique_ptr<AsioDriver> upOld;
    std::lock_guard<std::mutex> Lock(S.Mtx);
    upOld = std::move(S.upLoaded);
    S.bInitialised = false;
}

ASIOError ASIOInit(ASIODriverInfo *pInfo)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    if (pInfo == nullptr)
        return AsioNotPresent;
    if (!S.upLoaded)
    {
        std::strcpy(pInfo->cErrorMessage, "No ASIO Driver loaded");
        return AsioNotPresent;
    }
    // Cleared first, so a driver that writes no message leaves an empty text and not the caller's
    // old bytes.
    pInfo->cErrorMessage[0] = '\0';
    const ASIOError iResult = S.upLoaded->Init(*pInfo);
    // Both texts are terminated whatever the driver wrote, at the cost of the last byte of a text
    // that fills its field.
    pInfo->cErrorMessage[sizeof(pInfo->cErrorMessage) - 1] = '\0';
    pInfo->cName[sizeof(pInfo->cName) - 1] = '\0';
    // A failed Init leaves the driver loaded but out of reach of the other calls; ASIOInit may be
    // tried again without loading it anew.
    S.bInitialised = iResult == AsioOk;
    return iResult;
}

ASIOError ASIOExit()
{
    HostState &S = State();
    // The old driver goes after the lock: its stop waits for a callback
    // that may be calling the host.
    std::unique_ptr<AsioDriver> upOld;
    std::lock_guard<std::mutex> Lock(S.Mtx);
    // Tests for a loaded driver and not for Ready, so a driver whose Init failed or never ran can
    // be closed too. Afterwards loadDriver is needed before the next ASIOInit.
    if (!S.upLoaded)
        return AsioNotPresent;
    upOld = std::move(S.upLoaded);
    S.bInitialised = false;
    return AsioOk;
}

ASIOError ASIOGetChannels(int32_t *ipInputs, int32_t *ipOutputs)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    // Null result pointers get the same answer as a missing driver, since the driver takes
    // references and could not detect them.
    if (pDriver == nullptr || ipInputs == nullptr || ipOutputs == nullptr)
        return AsioNotPresent;
    return pDriver->GetChannels(*ipInputs, *ipOutputs);
}

ASIOError ASIOGetChannelInfo(ASIOChannelInfo *pInfo)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    if (pDriver == nullptr || pInfo == nullptr)
        return AsioNotPresent;
    const ASIOError iResult = pDriver->GetChannelInfo(*pInfo);
    // Done on failure as well, so the name can be read as a string whatever the result.
    pInfo->cName[sizeof(pInfo->cName) - 1] = '\0';
    return iResult;
}

ASIOError ASIOCanSampleRate(ASIOSampleRate dRate)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    return pDriver == nullptr ? AsioNotPresent : pDriver->CanSampleRate(dRate);
}

ASIOError ASIOGetSampleRate(ASIOSampleRate *dpRate)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    if (pDriver == nullptr || dpRate == nullptr)
        return AsioNotPresent;
    return pDriver->GetSampleRate(*dpRate);
}

ASIOError ASIOSetSampleRate(ASIOSampleRate dRate)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    return pDriver == nullptr ? AsioNotPresent : pDriver->SetSampleRate(dRate);
}

ASIOError ASIOFuture(int32_t iSelector, void *vpParam)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    // vpParam is passed on unchecked, null included; what it must point to depends on the
    // selector, which the driver judges.
    return pDriver == nullptr ? AsioNotPresent : pDriver->Future(iSelector, vpParam);
}

ASIOError ASIOGetBufferSize(int32_t *ipMin, int32_t *ipMax, int32_t *ipPreferred, int32_t *ipGranularity)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    if (pDriver == nullptr || ipMin == nullptr || ipMax == nullptr || ipPreferred == nullptr ||
        ipGranularity == nullptr)
        return AsioNotPresent;
    return pDriver->GetBufferSize(*ipMin, *ipMax, *ipPreferred, *ipGranularity);
}

ASIOError ASIOCreateBuffers(ASIOBufferInfo *pInfos, int32_t iChannels, int32_t iBufferSize,
                            const ASIOCallbacks *pCallbacks)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    // Empty or negative counts are refused here, so the driver sees at least one record and a
    // positive buffer size.
    if (pDriver == nullptr || pInfos == nullptr || pCallbacks == nullptr || iChannels <= 0 || iBufferSize <= 0)
        return AsioNotPresent;
    return pDriver->CreateBuffers(pInfos, iChannels, iBufferSize, *pCallbacks);
}

ASIOError ASIODisposeBuffers()
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    return pDriver == nullptr ? AsioNotPresent : pDriver->DisposeBuffers();
}

ASIOError ASIOGetLatencies(int32_t *ipInput, int32_t *ipOutput)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    if (pDriver == nullptr || ipInput == nullptr || ipOutput == nullptr)
        return AsioNotPresent;
    return pDriver->GetLatencies(*ipInput, *ipOutput);
}

ASIOError ASIOOutputReady()
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    return pDriver == nullptr ? AsioNotPresent : pDriver->OutputReady();
}

ASIOError ASIOStart()
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    // The lock is held until Start returns, so a callback on another thread that calls the host in
    // the meantime waits for it.
    return pDriver == nullptr ? AsioNotPresent : pDriver->Start();
}

ASIOError ASIOStop()
{
    // Without the lock: a driver's stop waits for a running callback, which
    // may call the host.
    HostState &S = State();
    AsioDriver *pDriver = nullptr;
    {
        std::lock_guard<std::mutex> Lock(S.Mtx);
        pDriver = Ready(S);
    }
    // The pointer does not keep the driver alive: no other thread may unload it until Stop has
    // returned.
    return pDriver == nullptr ? AsioNotPresent : pDriver->Stop();
}

ASIOError ASIOGetSamplePosition(ASIOSamples *pPosition, ASIOTimeStamp *pStamp)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
    if (pDriver == nullptr || pPosition == nullptr || pStamp == nullptr)
        return AsioNotPresent;
    return pDriver->GetSamplePosition(*pPosition, *pStamp);
}

uint32_t timeBeginPeriod(uint32_t)
{
    return 0;
}

uint32_t timeEndPeriod(uint32_t)
{
    return 0;
}

uint32_t timeGetTime()
{
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    // For example, 12 s and 345678901 ns give 12345. The cut to 32 bits wraps after about 49.7
    // days, so intervals should be taken by unsigned subtraction, which stays right across one
    // wrap.
    return uint32_t(uint64_t(Now.tv_sec) * 1000u + uint64_t(Now.tv_nsec) / 1000000u);
}
