// Process environment access and the system version.
//
// clEnvironment reads and writes variables of the process environment, the
// switch board between the application shell, the engine and the DSP
// classes. Names and values are 8-bit texts passed as they are. All access is
// serialised, so any thread may call these at any time.
#pragma once

#include "core/clString.h"

#include <cstdint>

class clEnvironment
{
public:
    clEnvironment() = delete;

    // True when the variable exists, also when its value is empty.
    static bool IsSet(const char *cpName);
    // The variable's value; the empty text when it does not exist. Throws
    // clXEnvironment "clEnvironment::GetValue(): GetEnvironmentVariable()" for
    // a value of 32768 bytes or more.
    static clString GetValue(const char *cpName);
    // Sets the variable; with bOverwrite false an existing variable keeps its
    // value. A null cpValue deletes the variable. Throws clXEnvironment
    // "clEnvironment::SetValue(): SetEnvironmentVariable()" when refused.
    static void SetValue(const char *cpName, const char *cpValue, bool bOverwrite);
    // Deletes the variable; a missing one is no error. Throws clXEnvironment
    // "clEnvironment::Remove(): SetEnvironmentVariable()" when refused.
    static void Remove(const char *cpName);
};

// The operating system's major and minor version. Returns 0 on success, -1
// with both set to 0 on failure; never throws.
int32_t GetWin32Version(int32_t &iMajor, int32_t &iMinor);
