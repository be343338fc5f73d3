#include "platform/Environment.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/utsname.h>

namespace platform
{

namespace
{

std::mutex EnvironmentLock;
std::atomic<SystemVersionHook> pSystemVersionHook{nullptr};
std::atomic<EnvironmentWriter> pEnvironmentWriter{nullptr};

bool IsValidName(const char *cpName)
{
    return cpName != nullptr && *cpName != '\0' && strchr(cpName, '=') == nullptr;
}

}  // namespace

bool GetEnvironment(const char *cpName, char *cpBuf, size_t sizeBuf, size_t &sizeLength)
{
    if (!IsValidName(cpName))
        return false;
    std::lock_guard<std::mutex> Guard(EnvironmentLock);
    const char *cpValue = getenv(cpName);
    if (cpValue == nullptr)
        return false;
    sizeLength = strlen(cpValue);
    if (cpBuf != nullptr && sizeBuf > 0)
    {
        size_t sizeCopy = sizeLength < sizeBuf - 1 ? sizeLength : sizeBuf - 1;
        memcpy(cpBuf, cpValue, sizeCopy);
        cpBuf[sizeCopy] = '\0';
    }
    return true;
}

bool SetEnvironment(const char *cpName, const char *cpValue, bool bOverwrite, int &iErrno)
{
    if (cpName == nullptr)
    {
        iErrno = EINVAL;
        return false;
    }
    std::lock_guard<std::mutex> Guard(EnvironmentLock);
    if (!bOverwrite && IsValidName(cpName) && getenv(cpName) != nullptr)
        return true;
    bool bDone = false;
    if (EnvironmentWriter pWriter = pEnvironmentWriter.load())
        bDone = pWriter(cpName, cpValue);
    else
        bDone = (cpValue ? setenv(cpName, cpValue, 1) : unsetenv(cpName)) == 0;
    if (!bDone)
    {
        iErrno = errno;
        return false;
    }
    return true;
}

bool SystemVersion(int32_t &iMajor, int32_t &iMinor, int &iErrno)
{
    if (SystemVersionHook pHook = pSystemVersionHook.load())
        return pHook(iMajor, iMinor, iErrno);
    utsname Name;
    if (uname(&Name) != 0)
    {
        iErrno = errno;
        return false;
    }
    iMajor = 10;
    iMinor = 0;
    return true;
}

void SetEnvironmentWriter(EnvironmentWriter pWriter)
{
    pEnvironmentWriter.store(pWriter);
}

void SetSystemVersionHook(SystemVersionHook pHook)
{
    pSystemVersionHook.store(pHook);
}

}  // namespace platform
