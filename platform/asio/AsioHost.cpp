#include "platform/asio/AsioHost.h"

#include <algorithm>
#include <cstring>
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

struct HostState
{
    std::mutex Mtx;
    std::vector<Installed> vecDrivers;
    std::unique_ptr<AsioDriver> upLoaded;
    bool bInitialised = false;
};

HostState &State()
{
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
            Entry.fnFactory = std::move(fnFactory);
            return;
        }
    S.vecDrivers.push_back({strName, std::move(fnFactory)});
}

void AsioDrivers::UninstallAll()
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    S.upLoaded.reset();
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
        if (iFilled >= iMaxDrivers || cpNames == nullptr)
            break;
        char *cpName = cpNames[iFilled];
        if (cpName == nullptr)
            break;
        const size_t sizeCopy = std::min<size_t>(Entry.strName.size(), 127);
        std::memcpy(cpName, Entry.strName.data(), sizeCopy);
        cpName[sizeCopy] = '\0';
        iFilled++;
    }
    return iFilled;
}

bool AsioDrivers::loadDriver(const char *cpName)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    S.upLoaded.reset();
    S.bInitialised = false;
    if (cpName == nullptr)
        return false;
    for (const Installed &Entry : S.vecDrivers)
        if (Entry.strName == cpName)
        {
            S.upLoaded = Entry.fnFactory ? Entry.fnFactory() : nullptr;
            return S.upLoaded != nullptr;
        }
    return false;
}

void AsioDrivers::removeCurrentDriver()
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    S.upLoaded.reset();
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
    pInfo->cErrorMessage[0] = '\0';
    const ASIOError iResult = S.upLoaded->Init(*pInfo);
    pInfo->cErrorMessage[sizeof(pInfo->cErrorMessage) - 1] = '\0';
    pInfo->cName[sizeof(pInfo->cName) - 1] = '\0';
    S.bInitialised = iResult == AsioOk;
    return iResult;
}

ASIOError ASIOExit()
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    if (!S.upLoaded)
        return AsioNotPresent;
    S.upLoaded.reset();
    S.bInitialised = false;
    return AsioOk;
}

ASIOError ASIOGetChannels(int32_t *ipInputs, int32_t *ipOutputs)
{
    HostState &S = State();
    std::lock_guard<std::mutex> Lock(S.Mtx);
    AsioDriver *pDriver = Ready(S);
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
    return pDriver == nullptr ? AsioNotPresent : pDriver->Future(iSelector, vpParam);
}
