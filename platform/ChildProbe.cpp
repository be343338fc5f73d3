#include "platform/ChildProbe.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform
{

ProbeResult ProbeInChild(bool (*fnProbe)(void *pContext), void *pContext, int iTimeoutSeconds)
{
    const pid_t pid = fork();
    if (pid < 0)
        return ProbeResult::NotRun;
    if (pid == 0)
    {
        // A crash it is there to catch ends the child at once: no handler
        // of the process's runs, no core file is left.
        for (int iSignal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
            std::signal(iSignal, SIG_DFL);
        const rlimit NoCore{0, 0};
        setrlimit(RLIMIT_CORE, &NoCore);
        _exit(fnProbe(pContext) ? 0 : 1);
    }
    // Polled: a handler for SIGCHLD would be the process's, not this call's.
    const timespec Pause{0, 2000000};
    for (long lWaited = 0;; lWaited += 2)
    {
        int iStatus = 0;
        const pid_t Done = waitpid(pid, &iStatus, WNOHANG);
        if (Done == pid)
            return WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0 ? ProbeResult::Passed : ProbeResult::Failed;
        if (Done < 0 && errno != EINTR)
            return ProbeResult::Failed;
        if (lWaited >= long(iTimeoutSeconds) * 1000)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &iStatus, 0);
            return ProbeResult::Failed;
        }
        nanosleep(&Pause, nullptr);
    }
}

}  // namespace platform
