// Runs a function over a small tmpfs of its own: a child process in a mount
// namespace of its own, so that nothing outside sees the mount.
#pragma once

#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

// The text a run returns when the machine allows no mount namespace.
inline const std::string strNoTmpfs = "no tmpfs of its own";

// Mounts a tmpfs of uSizeKiB KiB on the empty folder strFolder in a child
// process of a mount namespace of its own and returns fn's result there, or
// strNoTmpfs when the namespace or the mount is refused.
inline std::string InSmallTmpfs(const std::string &strFolder, unsigned uSizeKiB,
                                const std::function<std::string()> &fn)
{
    int ipPipe[2];
    if (pipe(ipPipe) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(ipPipe[0]);
        std::string strResult = strNoTmpfs;
        const std::string strOptions = "size=" + std::to_string(uSizeKiB) + "k";
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("tmpfs", strFolder.c_str(), "tmpfs", 0, strOptions.c_str()) == 0)
            strResult = fn();
        const ssize_t iPut = write(ipPipe[1], strResult.data(), strResult.size());
        _exit(iPut == static_cast<ssize_t>(strResult.size()) ? 0 : 1);
    }
    close(ipPipe[1]);
    std::string strResult;
    char cpBuf[256];
    ssize_t iGot;
    while ((iGot = read(ipPipe[0], cpBuf, sizeof(cpBuf))) > 0)
        strResult.append(cpBuf, static_cast<size_t>(iGot));
    close(ipPipe[0]);
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
        strResult += " (child failed)";
    return strResult;
}
