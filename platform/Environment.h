// Process environment and system version.
//
// Every access to the process environment made through these functions is
// serialised by one lock, so threads may read and write it at the same time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform
{

// Looks up cpName. Returns false when the variable is not set (a name that is
// null, empty or holds '=' is never set). When it is set, stores the value's
// byte length in sizeLength and, when cpBuf is not null, copies at most
// sizeBuf - 1 bytes of it and a NUL into cpBuf.
bool GetEnvironment(const char *cpName, char *cpBuf, size_t sizeBuf, size_t &sizeLength);

// Sets cpName to cpValue, or deletes it when cpValue is null; with bOverwrite
// false a variable that is set keeps its value (tested and set as one step).
// Returns false with the errno value when the system refuses (for instance a
// null or empty name or one holding '=').
bool SetEnvironment(const char *cpName, const char *cpValue, bool bOverwrite, int &iErrno);

// Where the writes go: while a writer is set (a toolkit's own locked setter,
// so that its readers on other threads never meet a half-changed
// environment), SetEnvironment sets and deletes through it instead of setenv
// and unsetenv, still under this layer's lock. The writer sets cpName to
// cpValue, or deletes it when cpValue is null, and returns false with errno
// set when it fails. Null restores setenv and unsetenv.
using EnvironmentWriter = bool (*)(const char *cpName, const char *cpValue);
void SetEnvironmentWriter(EnvironmentWriter pWriter);

// The version of the Windows interface this layer stands in for, 10.0, once
// the kernel has answered its version query (uname); false with the errno
// value when it has not.
bool SystemVersion(int32_t &iMajor, int32_t &iMinor, int &iErrno);

// Test seam: while a hook is set, SystemVersion returns its answer instead.
// Null restores the real query.
using SystemVersionHook = bool (*)(int32_t &iMajor, int32_t &iMinor, int &iErrno);
void SetSystemVersionHook(SystemVersionHook pHook);

}  // namespace platform
