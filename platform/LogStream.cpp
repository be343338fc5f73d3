/*
 * Opens a log file under a non-blocking advisory lock and tells whether standard error is usable.
 */
#include "platform/LogStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{

FILE *OpenAppendExclusive(const char *cpPath, int &iErrno)
{
    int iFd = open(cpPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (iFd < 0)
    {
        iErrno = errno;
        return nullptr;
    }
    // Writers of the same file keep out of each other's way.
    if (flock(iFd, LOCK_EX | LOCK_NB) != 0)
    {
        iErrno = errno;
        close(iFd);
        return nullptr;
    }
    // On success the stream owns the descriptor, so fclose also closes it and drops the lock.
    FILE *pFile = fdopen(iFd, "a");
    if (pFile == nullptr)
    {
        iErrno = errno;
        close(iFd);
    }
    return pFile;
}

bool HasStderr()
{
    // stderr can be non-null while descriptor 2 is closed; F_GETFD then fails.
    return stderr != nullptr && fcntl(STDERR_FILENO, F_GETFD) != -1;
}

}  // namespace platform
