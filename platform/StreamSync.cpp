/*
 * Flushes the C library's buffer before fsync, which covers only data already handed to the
 * kernel.
 */
#include "platform/StreamSync.h"

#include <cerrno>

#include <unistd.h>

namespace platform
{

int SyncStream(FILE *fp)
{
    if (std::fflush(fp) != 0)
        return errno;
    if (::fsync(::fileno(fp)) != 0)
        return errno;
    return 0;
}

}  // namespace platform
