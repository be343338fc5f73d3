// The program log: one text line per event, flushed at once.
//
// A file line reads: level character, blank, local time "%Y/%m/%d %H:%M:%S",
// blank, text, line break. The console form (standard error) reads
// "[name] (id): text". Every line is first handed to the class-wide hook.
//
// Any thread may log at any time; lines never mix, and opening, re-opening
// or closing the log while other threads log is safe.
//
// Level characters: ' ' information, '!' error, '#' caught exception or
// failed call, '?' warning, '&' transport command, '+' started or connected,
// '-' stopped, '%' driver reset or rate change, '*' program start, exit and
// idle tail, '~' volume or gain, '/' splice switch.
#pragma once

#include "core/clMutex.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

class clLogFile
{
public:
    // Receives the context, the level, the text and the detail (null for
    // plain lines), on the thread that logs; must be callable from any thread.
    using HookFunc = void (*)(void *pContext, char cLevel, const char *cpText, const char *cpDetail);

    // One hook for all instances; none initially.
    static std::atomic<HookFunc> pHookFunc;
    // Handed unchanged to the hook; none initially.
    std::atomic<void *> pHookContext{nullptr};

    clLogFile();
    // Closes the log.
    virtual ~clLogFile();
    clLogFile(const clLogFile &) = delete;
    clLogFile &operator=(const clLogFile &) = delete;

    // Closes, then writes console-form lines to the standard error stream,
    // with cpName (null: empty) and iId. False, changing nothing, when there
    // is no such stream.
    virtual bool OpenStderr(const char *cpName, int32_t iId);
    // Closes, then opens cpPath (UTF-8) for appending and writes an empty line
    // as a separator. False on failure, keeping the errno value (GetErrno);
    // no other log may have the file open at the same time.
    virtual bool Open(const char *cpPath);
    // Ends the current destination (the standard error stream stays open).
    virtual void Close();
    // "text: detail".
    virtual bool AddWithSource(char cLevel, const char *cpText, const char *cpDetail);
    // "text: (code in hex) system text", the text cut at its first control
    // character. With no destination: false, and the hook is not called.
    virtual bool AddWin32Error(char cLevel, const char *cpText, uint32_t uCode);
    // "text: (number) error text". With no destination: false, and the hook
    // is not called.
    virtual bool AddErrno(char cLevel, const char *cpText, int32_t iError);
    // A plain line. All Add forms return true when the line was written.
    virtual bool Add(char cLevel, const char *cpText);
    // Calls the hook, when one is set, with pHookContext first.
    virtual void Hook(char cLevel, const char *cpText, const char *cpDetail);

    // The errno value of the last failed Open; 0 initially.
    int32_t GetErrno() const { return iErrno; }

private:
    bool HasDestination();
    // Writes the level, the time stamp (or the console name and id) and
    // strText as one line.
    bool WriteLine(char cLevel, const std::string &strText);

    std::atomic<int32_t> iErrno{0};
    int32_t iConsoleId = 0;
    FILE *pStream = nullptr;
    bool bConsole = false;
    std::string strConsoleName;
    clMutex Mutex;
};

// The program's log.
extern clLogFile Log;
