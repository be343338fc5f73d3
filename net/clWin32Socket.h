// clWin32Socket: a share in the process-wide socket start-up. Holders may be
// made and destroyed on any thread; the socket classes expect one alive.
// This system's sockets need no start-up, so a holder only counts.
#pragma once

#include <cstdint>

class clWin32Socket
{
public:
    // Raises the holder count.
    clWin32Socket();
    // Lowers the holder count.
    virtual ~clWin32Socket();
    clWin32Socket(const clWin32Socket &) = delete;
    clWin32Socket &operator=(const clWin32Socket &) = delete;

    // Holders alive in the process.
    static int32_t GetHolderCount();
};
