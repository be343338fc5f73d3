/*
 * Sends each event to the hook and then, as one line, to a file or the standard error stream. The
 * Add forms build the text, call Hook without holding Mutex, and end in WriteLine, which locks and
 * picks the line's form. OpenStderr and Open call Close while they hold Mutex, so it must allow
 * the same thread to lock it again.
 */
#include "system/clLogFile.h"

#include "platform/ErrorText.h"
#include "platform/LogStream.h"

#include <ctime>

std::atomic<clLogFile::HookFunc> clLogFile::pHookFunc{nullptr};

clLogFile Log;

namespace
{

// A null text is written as the C library writes it.
const char *Text(const char *cpText)
{
    return cpText ? cpText : "(null)";
}

// The system's text up to its first control character.
std::string CutAtControl(const std::string &strText)
{
    size_t sizeEnd = 0;
    // The cast matters where char is signed: the UTF-8 byte 0xc3 would be -61, less than 0x20, and
    // cut the text.
    while (sizeEnd < strText.size() && static_cast<unsigned char>(strText[sizeEnd]) >= 0x20 &&
           strText[sizeEnd] != 0x7f)
        sizeEnd++;
    return strText.substr(0, sizeEnd);
}

}  // namespace

clLogFile::clLogFile() = default;

clLogFile::~clLogFile()
{
    clLogFile::Close();
}

bool clLogFile::OpenStderr(const char *cpName, int32_t iId)
{
    // Tested before Close, so a failure leaves the present destination in use.
    if (!platform::HasStderr())
        return false;
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    // An open file would otherwise stay open, and locked, until the exit.
    Close();
    strConsoleName = cpName ? cpName : "";
    pStream = stderr;
    bConsole = true;
    iConsoleId = iId;
    return true;
}

bool clLogFile::Open(const char *cpPath)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    Close();
    if (cpPath == nullptr)
        return false;
    int iOpenErrno = 0;
    FILE *pFile = platform::OpenAppendExclusive(cpPath, iOpenErrno);
    if (pFile == nullptr)
    {
        iErrno = iOpenErrno;
        return false;
    }
    pStream = pFile;
    // Separates this run's lines from the previous run's.
    fputs("\n", pStream);
    fflush(pStream);
    return true;
}

void clLogFile::Close()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    // The standard error stream belongs to the process and is only let go, not closed.
    if (pStream != nullptr && !bConsole)
        fclose(pStream);
    pStream = nullptr;
    bConsole = false;
    strConsoleName.clear();
    strConsoleName.shrink_to_fit();
}

bool clLogFile::HasDestination()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    return pStream != nullptr;
}

bool clLogFile::WriteLine(char cLevel, const std::string &strText)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    if (pStream == nullptr)
        return false;
    if (bConsole)
        return fprintf(pStream, "[%s] (%d): %s\n", strConsoleName.c_str(), iConsoleId,
                       strText.c_str()) > 0;
    time_t tNow = time(nullptr);
    tm tmLocal{};
    localtime_r(&tNow, &tmLocal);
    char cpStamp[20];
    // The stamp takes 19 characters and the terminator. If it does not fit, strftime returns 0 and
    // leaves the array undefined, hence the empty text.
    if (strftime(cpStamp, sizeof(cpStamp), "%Y/%m/%d %H:%M:%S", &tmLocal) == 0)
        cpStamp[0] = '\0';
    if (fprintf(pStream, "%c %s %s\n", cLevel, cpStamp, strText.c_str()) <= 0)
        return false;
    fflush(pStream);
    return true;
}

bool clLogFile::Add(char cLevel, const char *cpText)
{
    // The hook gets the line even when there is no destination, and a null cpText as it is.
    Hook(cLevel, cpText, nullptr);
    return WriteLine(cLevel, Text(cpText));
}

bool clLogFile::AddWithSource(char cLevel, const char *cpText, const char *cpDetail)
{
    Hook(cLevel, cpText, cpDetail);
    return WriteLine(cLevel, std::string(Text(cpText)) + ": " + Text(cpDetail));
}

bool clLogFile::AddWin32Error(char cLevel, const char *cpText, uint32_t uCode)
{
    // The lock is released again after this test; WriteLine repeats it in case the log is closed
    // in between.
    if (!HasDestination())
        return false;
    std::string strSystem;
    bool bHasText = platform::SystemErrorText(static_cast<int>(uCode), strSystem);
    strSystem = CutAtControl(strSystem);
    Hook(cLevel, cpText, bHasText ? strSystem.c_str() : nullptr);
    char cpCode[16];
    // Hexadecimal without a prefix: code 1450 is written as "(5aa)".
    snprintf(cpCode, sizeof(cpCode), "%x", uCode);
    return WriteLine(cLevel, std::string(Text(cpText)) + ": (" + cpCode + ") " + strSystem);
}

bool clLogFile::AddErrno(char cLevel, const char *cpText, int32_t iError)
{
    if (!HasDestination())
        return false;
    std::string strError = platform::ErrnoText(iError);
    Hook(cLevel, cpText, strError.c_str());
    return WriteLine(cLevel, std::string(Text(cpText)) + ": (" + std::to_string(iError) + ") " + strError);
}

void clLogFile::Hook(char cLevel, const char *cpText, const char *cpDetail)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread changes the
    // hook. The context is loaded separately: set it before the hook.
    HookFunc pFunc = pHookFunc.load();
    if (pFunc != nullptr)
        pFunc(pHookContext.load(), cLevel, cpText, cpDetail);
}
