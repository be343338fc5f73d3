// Running a check whose failure may be a crash in a library's own code: in
// a forked child process, so that only the child ends.
#pragma once

namespace platform
{

// Runs fnProbe(pContext) in a forked child that leaves by _exit (no exit
// handlers, no buffers flushed) and tells how it ended: true when fnProbe
// returned true, false when it returned false, the child died by a signal or
// it was still running after iTimeoutSeconds (it is then killed). False too
// when no child can be made. The child runs only fnProbe: it must take no
// lock another thread may hold.
bool ProbeInChild(bool (*fnProbe)(void *pContext), void *pContext, int iTimeoutSeconds);

}  // namespace platform
