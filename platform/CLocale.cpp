#include "platform/CLocale.h"

#include <clocale>
#include <cstdlib>
#include <ctype.h>
#include <wctype.h>

namespace platform
{

namespace
{

locale_t LocaleC()
{
    static const locale_t locC = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locC;
}

}  // namespace

double StrtodC(const char *cpText, char **cppEnd)
{
    return strtod_l(cpText, cppEnd, LocaleC());
}

int ToLowerC(int iChar)
{
    return tolower_l(iChar, LocaleC());
}

wint_t ToWLowerC(wint_t wiChar)
{
    return towlower_l(wiChar, LocaleC());
}

}  // namespace platform
