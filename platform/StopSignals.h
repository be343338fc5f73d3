// The signals that ask the program to end (SIGTERM, SIGINT, SIGHUP), turned
// into bytes on a pipe that the program's event loop reads, so that it can
// end as its own Exit does. The handler only writes to the pipe; any such
// signal after the first ends the process at once.
#pragma once

namespace platform
{

// Routes the three signals to a pipe made once, each as one byte holding the
// signal's number; iReadFD receives its non-blocking read end. 0 or the
// errno value of the failed call.
int RouteStopSignals(int &iReadFD);

// The number of the next signal waiting on the read end, 0 when none.
int ReadStopSignal(int iReadFD);

}  // namespace platform
