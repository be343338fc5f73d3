// A file-size limit for the faults of a full disk where no file system can
// be mounted.
#pragma once

#include <sys/resource.h>

#include <csignal>

// A soft file-size limit with SIGXFSZ ignored, so that a write beyond it
// fails with EFBIG; both are restored at scope end.
class clFileSizeLimit
{
public:
    explicit clFileSizeLimit(rlim_t sizeLimit)
    {
        getrlimit(RLIMIT_FSIZE, &Saved);
        PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit Limit = Saved;
        Limit.rlim_cur = sizeLimit;
        bSet = setrlimit(RLIMIT_FSIZE, &Limit) == 0;
    }
    ~clFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, PreviousHandler);
    }
    bool isSet() const { return bSet; }

private:
    rlimit Saved{};
    void (*PreviousHandler)(int) = SIG_DFL;
    bool bSet = false;
};
