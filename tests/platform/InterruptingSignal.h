// While it lives, SIGUSR1 has a handler without SA_RESTART, so a thread
// blocked in a system call that gets it returns early: with EINTR, or with
// the part it already moved.
#pragma once

#include <csignal>
#include <cstring>

class InterruptingSignal
{
public:
    InterruptingSignal()
    {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof(sa));
        sa.sa_handler = [](int) {};
        sigemptyset(&sa.sa_mask);
        sigaction(SIGUSR1, &sa, &saOld);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &saOld, nullptr); }
    InterruptingSignal(const InterruptingSignal &) = delete;
    InterruptingSignal &operator=(const InterruptingSignal &) = delete;

private:
    struct sigaction saOld;
};
