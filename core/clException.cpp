/*
 * Builds error texts while an exception is being constructed: the caller's message comes first,
 * then, where the code has a text, ": " and that text. The base class looks codes up as errno
 * values, while the derived class passes WinTag to skip that step and appends the system's text
 * itself. what() hands out the finished string.
 */
#include "core/clException.h"

#include "platform/ErrorText.h"

clException::clException(const char *cpMessage) :
    iErrorCode(0), strMessage(cpMessage)
{
}

clException::clException(const std::string &strMsg) :
    iErrorCode(0), strMessage(strMsg)
{
}

clException::clException(const char *cpMessage, int iErrno) :
    iErrorCode(iErrno), strMessage(cpMessage)
{
    if (iErrno != 0)
        clException::AppendErrnoText();
}

clException::clException(const std::string &strMsg, int iErrno) :
    iErrorCode(iErrno), strMessage(strMsg)
{
    if (iErrno != 0)
        clException::AppendErrnoText();
}

clException::clException(const std::string &strMsg, int iCode, const char *cpCodeText) :
    iErrorCode(iCode), strMessage(strMsg)
{
    if (cpCodeText == nullptr)
        return;
    strMessage += ": ";
    strMessage += cpCodeText;
}

// Stores the code without a text: the untagged overload would read a system code as an errno value
// and append the wrong words.
clException::clException(WinTag, const std::string &strMsg, int iCode) :
    iErrorCode(iCode), strMessage(strMsg)
{
}

const char *clException::what() const noexcept
{
    // The pointer holds only while this object lives and its message is not appended to.
    return strMessage.c_str();
}

void clException::AppendErrnoText()
{
    // Code 0 is not filtered here; the constructors test for it before calling.
    strMessage += ": ";
    strMessage += platform::ErrnoText(iErrorCode);
}

clWinException::clWinException(const char *cpMessage) :
    clException(cpMessage)
{
}

clWinException::clWinException(const std::string &strMsg) :
    clException(strMsg)
{
}

clWinException::clWinException(const char *cpMessage, int iSysCode) :
    clException(WinTag(), cpMessage, iSysCode)
{
    clWinException::AppendWin32Text(iSysCode);
}

clWinException::clWinException(const std::string &strMsg, int iSysCode) :
    clException(WinTag(), strMsg, iSysCode)
{
    clWinException::AppendWin32Text(iSysCode);
}

void clWinException::AppendWin32Text(int iSysCode)
{
    std::string strText;
    if (iSysCode == 0 || !platform::SystemErrorText(iSysCode, strText))
        return;
    strMessage += ": ";
    strMessage += strText;
}
