/*
 * Holds the one handle variable, 0 before any constructor runs.
 */
#include "platform/MainWindow.h"

std::atomic<std::uintptr_t> hMainWindow{0};
