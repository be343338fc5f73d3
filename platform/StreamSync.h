// Bringing a C stream's data onto the storage device.
#pragma once

#include <cstdio>

namespace platform
{

// Writes the stream's buffer to its file and waits until the file's data has
// reached the device. Returns 0 or the errno value of the failed call.
int SyncStream(FILE *fp);

}  // namespace platform
