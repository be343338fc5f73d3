// Text services in the "C" locale, whatever locale the process has set.
#pragma once

#include <cwctype>

namespace platform
{

// strtod in the "C" locale ("." is the decimal point).
double StrtodC(const char *cpText, char **cppEnd);

// tolower and towlower in the "C" locale (only A to Z change).
int ToLowerC(int iChar);
wint_t ToWLowerC(wint_t wiChar);

}  // namespace platform
