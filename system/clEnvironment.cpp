#include "system/clEnvironment.h"

#include "core/clException.h"
#include "platform/Environment.h"

#include <cerrno>

namespace
{

// Values are read into a buffer of this size on the caller's stack.
constexpr size_t sizeValueBuf = 32768;

}  // namespace

bool clEnvironment::IsSet(const char *cpName)
{
    size_t sizeLength = 0;
    return platform::GetEnvironment(cpName, nullptr, 0, sizeLength);
}

clString clEnvironment::GetValue(const char *cpName)
{
    char cpValue[sizeValueBuf];
    size_t sizeLength = 0;
    if (!platform::GetEnvironment(cpName, cpValue, sizeof(cpValue), sizeLength))
        return clString();
    if (sizeLength >= sizeValueBuf)
        throw clXEnvironment("clEnvironment::GetValue(): GetEnvironmentVariable()", ERANGE);
    return clString(cpValue);
}

void clEnvironment::SetValue(const char *cpName, const char *cpValue, bool bOverwrite)
{
    int iErrno = 0;
    if (!platform::SetEnvironment(cpName, cpValue, bOverwrite, iErrno))
        throw clXEnvironment("clEnvironment::SetValue(): SetEnvironmentVariable()", iErrno);
}

void clEnvironment::Remove(const char *cpName)
{
    int iErrno = 0;
    if (!platform::SetEnvironment(cpName, nullptr, true, iErrno))
        throw clXEnvironment("clEnvironment::Remove(): SetEnvironmentVariable()", iErrno);
}

int32_t GetWin32Version(int32_t &iMajor, int32_t &iMinor)
{
    iMajor = 0;
    iMinor = 0;
    int32_t iSysMajor = 0;
    int32_t iSysMinor = 0;
    int iErrno = 0;
    if (!platform::SystemVersion(iSysMajor, iSysMinor, iErrno))
        return -1;
    iMajor = iSysMajor;
    iMinor = iSysMinor;
    return 0;
}
