// Runs a function where file permissions bind, also for root.
#pragma once

#include <functional>
#include <grp.h>
#include <string>
#include <unistd.h>

#include "tests/system/ChildProcess.h"

// Runs fn where file permissions bind: as root, in a child process that has
// become the unprivileged user "nobody". Returns fn's result.
inline std::string WithoutPrivileges(const std::function<std::string()> &fn)
{
    if (geteuid() != 0)
        return fn();
    return InChildProcess([&fn]() -> std::string {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            return "cannot drop privileges";
        return fn();
    });
}
