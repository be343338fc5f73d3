#include "platform/DebugOutput.h"

#include <cstdio>
#include <string>

namespace platform
{

void DebugOutput(const char *cpText)
{
    std::string strLine = cpText ? cpText : "";
    strLine += '\n';
    fwrite(strLine.data(), 1, strLine.size(), stderr);
}

}  // namespace platform
