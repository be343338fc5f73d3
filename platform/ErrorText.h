// Texts the operating system gives for its error numbers.
#pragma once

#include <string>

namespace platform
{

// The run-time library's text for an error number, whatever the number is
// ("Unknown error 9999" for one it does not know).
std::string ErrnoText(int iErrno);

// The system's own text for an error code, as the system words it. Returns
// false and leaves strText alone when the system has no text for the code.
bool SystemErrorText(int iCode, std::string &strText);

}  // namespace platform
