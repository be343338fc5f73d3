// Streams for the program log.
#pragma once

#include <cstdio>

namespace platform
{

// Opens cpPath (UTF-8) for appending text, creating it when missing. While it
// stays open no other such stream, in this or another process, can open the
// same file. Returns null with the errno value on failure.
FILE *OpenAppendExclusive(const char *cpPath, int &iErrno);

// True when the process has a standard error stream to write to.
bool HasStderr();

}  // namespace platform
