// Running a check whose failure may be a crash in a library's own code: in
// a forked child process, so that only the child ends.
#pragma once

namespace platform
{

enum class ProbeResult
{
    Passed,  // fnProbe returned true
    Failed,  // it returned false, the child died by a signal or did not end in time
    NotRun   // no child could be made
};

// Runs fnProbe(pContext) in a forked child that leaves by _exit (no exit
// handlers, no buffers flushed) and tells how it ended; a child still running
// after iTimeoutSeconds is killed. The child runs only fnProbe: it must take
// no lock another thread may hold.
ProbeResult ProbeInChild(bool (*fnProbe)(void *pContext), void *pContext, int iTimeoutSeconds);

}  // namespace platform
