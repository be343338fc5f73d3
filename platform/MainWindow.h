// The native window handle of the application's main window, published by
// the main window when it is built; 0 until then. The ASIO back-end hands it
// to the driver as its system reference.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<std::uintptr_t> hMainWindow;
