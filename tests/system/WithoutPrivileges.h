// Runs a function where file permissions bind, also for root.
#pragma once

#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Runs fn where file permissions bind: as root, in a child process that has
// become the unprivileged user "nobody". Returns fn's result.
inline std::string WithoutPrivileges(const std::function<std::string()> &fn)
{
    if (geteuid() != 0)
        return fn();
    int ipPipe[2];
    if (pipe(ipPipe) != 0)
        return "pipe failed";
    pid_t pid = fork();
    if (pid == 0)
    {
        close(ipPipe[0]);
        std::string strResult;
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            strResult = "cannot drop privileges";
        else
            strResult = fn();
        ssize_t iPut = write(ipPipe[1], strResult.data(), strResult.size());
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
