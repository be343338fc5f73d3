// Runs a piece of code in a child process whose address space may grow by
// no more than a given number of bytes (RLIMIT_AS above what it already
// maps), so that a test can show a claim in a file never reaches the
// allocator. Works alike in plain and sanitizer builds.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <string>

namespace memceiling
{

// The process's present address-space size in bytes, from /proc.
inline uint64_t MappedBytes()
{
    std::ifstream Status("/proc/self/status");
    std::string strLine;
    while (std::getline(Status, strLine))
        if (strLine.rfind("VmSize:", 0) == 0)
            return std::stoull(strLine.substr(7)) * 1024;
    return 0;
}

struct Outcome
{
    bool bFinished = false;  // the child ran to its end and reported
    std::string strText;     // what fn returned, or the allocation failure
};

// fn's text as a child returns it with at most uiGrowth more bytes mapped;
// an allocation past the ceiling gives "std::bad_alloc" (or, under a
// sanitizer, a child that dies: bFinished false).
inline Outcome RunUnderCeiling(uint64_t uiGrowth, const std::function<std::string()> &fn)
{
    int iPipe[2];
    if (pipe(iPipe) != 0)
        return {};
    const pid_t Pid = fork();
    if (Pid == 0)
    {
        close(iPipe[0]);
        // The sanitizer's report of a refused allocation is expected here.
        if (FILE *pNull = std::freopen("/dev/null", "w", stderr); pNull == nullptr)
            _exit(1);
        std::string strText;
        const rlim_t uCeiling = rlim_t(MappedBytes() + uiGrowth);
        const rlimit Limit = {uCeiling, uCeiling};
        if (setrlimit(RLIMIT_AS, &Limit) != 0)
            strText = "setrlimit failed";
        else
        {
            try
            {
                strText = fn();
            }
            catch (const std::bad_alloc &)
            {
                strText = "std::bad_alloc";
            }
            catch (const std::exception &e)
            {
                strText = std::string("exception: ") + e.what();
            }
        }
        const ssize_t iDone = write(iPipe[1], strText.data(), strText.size());
        _exit(iDone == ssize_t(strText.size()) ? 0 : 1);
    }
    close(iPipe[1]);
    Outcome Result;
    char cBuffer[4096];
    ssize_t iGot;
    while ((iGot = read(iPipe[0], cBuffer, sizeof cBuffer)) > 0)
        Result.strText.append(cBuffer, size_t(iGot));
    close(iPipe[0]);
    int iStatus = 0;
    if (Pid > 0 && waitpid(Pid, &iStatus, 0) == Pid)
        Result.bFinished = WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
    return Result;
}

}  // namespace memceiling
