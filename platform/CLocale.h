// Number parsing in the "C" locale, whatever locale the process has set.
#pragma once

namespace platform
{

// strtod in the "C" locale ("." is the decimal point).
double StrtodC(const char *cpText, char **cppEnd);

}  // namespace platform
