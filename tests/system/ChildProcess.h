// Runs a function in a forked child process and brings its text back.
#pragma once

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Runs fn in a forked child and returns the text it returned there; " (child
// failed)" is appended when the child does not end normally.
inline std::string InChildProcess(const std::function<std::string()> &fn)
{
    int ipPipe[2];
    if (pipe(ipPipe) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(ipPipe[0]);
        const std::string strResult = fn();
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
