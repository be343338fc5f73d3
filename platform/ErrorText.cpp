#include "platform/ErrorText.h"

#include <string.h>

namespace platform
{

std::string ErrnoText(int iErrno)
{
    char cpBuf[256];
    // GNU strerror_r: may return a static text instead of filling the buffer.
    return std::string(strerror_r(iErrno, cpBuf, sizeof(cpBuf)));
}

bool SystemErrorText(int iCode, std::string &strText)
{
    // strerrorname_np names exactly the codes the system has a text for.
    if (strerrorname_np(iCode) == nullptr)
        return false;
    strText = ErrnoText(iCode);
    return true;
}

}  // namespace platform
