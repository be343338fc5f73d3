#include "platform/CLocale.h"

#include <clocale>
#include <cstdlib>

namespace platform
{

double StrtodC(const char *cpText, char **cppEnd)
{
    static const locale_t locC = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(cpText, cppEnd, locC);
}

}  // namespace platform
