/*
 * Turns stop signals into bytes on a pipe, so that an event loop can handle them outside signal
 * context. RouteStopSignals makes the pipe, installs the handler and hands out the read end; the
 * handler writes the signal's number, and ReadStopSignal takes one number off per call.
 */
#include "platform/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{
namespace
{

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

int iPipeRead = -1;
int iPipeWrite = -1;
volatile sig_atomic_t iCaught = 0;

// Async-signal-safe: a flag, a write and, for the second signal, the
// default action.
void OnStopSignal(int iSignal)
{
    const int iSavedErrno = errno;
    if (iCaught != 0)
    {
        // The signal is blocked while its own handler runs, so the raised one takes its default
        // action when this handler returns.
        std::signal(iSignal, SIG_DFL);
        std::raise(iSignal);
    }
    iCaught = iSignal;
    const unsigned char ucSignal = static_cast<unsigned char>(iSignal);
    if (write(iPipeWrite, &ucSignal, 1) < 0)
    {
        // A full pipe already holds a signal for the reader.
    }
    errno = iSavedErrno;
}

}  // namespace

int RouteStopSignals(int &iReadFD)
{
    if (iPipeRead < 0)
    {
        int iaPipe[2];
        if (pipe2(iaPipe, O_NONBLOCK | O_CLOEXEC) != 0)
            return errno;
        iPipeRead = iaPipe[0];
        iPipeWrite = iaPipe[1];
        struct sigaction Action = {};
        Action.sa_handler = OnStopSignal;
        sigemptyset(&Action.sa_mask);
        // Blocking all three keeps a different stop signal from interrupting the handler between
        // its test and its update of iCaught.
        for (const int iSignal : kStopSignals)
            sigaddset(&Action.sa_mask, iSignal);
        Action.sa_flags = SA_RESTART;
        for (const int iSignal : kStopSignals)
            if (sigaction(iSignal, &Action, nullptr) != 0)
                return errno;
    }
    iReadFD = iPipeRead;
    return 0;
}

int ReadStopSignal(int iReadFD)
{
    unsigned char ucSignal = 0;
    return read(iReadFD, &ucSignal, 1) == 1 ? int(ucSignal) : 0;
}

}  // namespace platform
