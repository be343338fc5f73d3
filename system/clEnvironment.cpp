#include "system/clEnvironment.h"

#include "core/clException.h"
#include "platform/Environment.h"

#include <cerrno>
#include <string>

namespace
{

// Values of this length or longer are refused, as the system call's buffer
// of this size would.
constexpr size_t sizeValueBuf = 32768;

}  // namespace

bool clEnvironment::IsSet(const char *cpName)
{
    size_t sizeLength = 0;
    return platform::GetEnvironment(cpName, nullptr, 0, sizeLength);
}

clString clEnvironment::GetValue(const char *cpName)
{
    // The length first, then the value into a string of that size (a value
    // changed in between is read again).
    for (;;)
    {
        size_t sizeLength = 0;
        if (!platform::GetEnvironment(cpName, nullptr, 0, sizeLength))
            return clString();
        if (sizeLength >= sizeValueBuf)
            throw clXEnvironment("clEnvironment::GetValue(): GetEnvironmentVariable()", ERANGE);
        std::string strValue(sizeLength, '\0');
        size_t sizeRead = 0;
        if (!platform::GetEnvironment(cpName, strValue.data(), sizeLength + 1, sizeRead))
            return clString();
        if (sizeRead == sizeLength)
            return clString(strValue.c_str());
    }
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
