// Diagnostic text meant for a developer rather than for the program log.
#pragma once

namespace platform
{

// Writes cpText and a line break to the standard error stream in one write.
void DebugOutput(const char *cpText);

}  // namespace platform
