// Runs a function over a small tmpfs of its own: a child process in a mount
// namespace of its own, so that nothing outside sees the mount.
#pragma once

#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>

#include "tests/system/ChildProcess.h"

// The text a run returns when the machine allows no mount namespace.
inline const std::string strNoTmpfs = "no tmpfs of its own";

// Mounts a tmpfs of uSizeKiB KiB on the empty folder strFolder in a child
// process of a mount namespace of its own and returns fn's result there, or
// strNoTmpfs when the namespace or the mount is refused.
inline std::string InSmallTmpfs(const std::string &strFolder, unsigned uSizeKiB,
                                const std::function<std::string()> &fn)
{
    return InChildProcess([&]() -> std::string {
        const std::string strOptions = "size=" + std::to_string(uSizeKiB) + "k";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", strFolder.c_str(), "tmpfs", 0, strOptions.c_str()) != 0)
            return strNoTmpfs;
        return fn();
    });
}
