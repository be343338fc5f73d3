/*
 * Checks the lines that clLogFile writes to a file, to the console and to its hook, alone and from
 * several threads. The helpers read a log back and split its lines into level, time stamp and
 * text, so the tests compare parts and not raw bytes. RecordHook collects what the hook receives
 * in a global list, which the fixture clears before each test that uses it. StderrCapture
 * redirects the standard error stream for the console test. The two thread tests write lines whose
 * content can be rebuilt from their own numbers, which exposes mixed, lost or doubled lines.
 */
#include "system/clLogFile.h"
#include "tests/system/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Binary mode keeps line breaks as they are stored. A file that cannot be opened gives an empty
// string.
std::string ReadAll(const std::string &strPath)
{
    std::ifstream File(strPath, std::ios::binary);
    std::stringstream Text;
    Text << File.rdbuf();
    return Text.str();
}

// The file's lines without their line breaks; the text must end with one.
std::vector<std::string> ReadLines(const std::string &strPath)
{
    std::string strText = ReadAll(strPath);
    std::vector<std::string> vecLines;
    if (strText.empty())
        return vecLines;
    // EXPECT_EQ does not leave the function, so the loop below must still cope with a last line
    // that has no break. The text "\nab\n" gives an empty line and "ab".
    EXPECT_EQ(strText.back(), '\n');
    size_t sizePos = 0;
    while (sizePos < strText.size())
    {
        size_t sizeEnd = strText.find('\n', sizePos);
        if (sizeEnd == std::string::npos)
            sizeEnd = strText.size();
        vecLines.push_back(strText.substr(sizePos, sizeEnd - sizePos));
        sizePos = sizeEnd + 1;
    }
    return vecLines;
}

// Fields run from year to second with leading zeros, so comparing two stamps as strings compares
// their times.
std::string LocalStamp()
{
    time_t tNow = time(nullptr);
    tm tmLocal{};
    localtime_r(&tNow, &tmLocal);
    char cpStamp[32];
    strftime(cpStamp, sizeof(cpStamp), "%Y/%m/%d %H:%M:%S", &tmLocal);
    return cpStamp;
}

// "dddd/dd/dd dd:dd:dd"
bool IsStamp(const std::string &strStamp)
{
    // A 'd' stands for one digit and other characters for themselves. Ranges are not checked, so
    // month 99 would pass.
    const char *cpPattern = "dddd/dd/dd dd:dd:dd";
    if (strStamp.size() != strlen(cpPattern))
        return false;
    for (size_t sizePos = 0; sizePos < strStamp.size(); sizePos++)
    {
        bool bDigit = strStamp[sizePos] >= '0' && strStamp[sizePos] <= '9';
        if (cpPattern[sizePos] == 'd' ? !bDigit : strStamp[sizePos] != cpPattern[sizePos])
            return false;
    }
    return true;
}

// Splits a file line into level, stamp and text; false when it is no line.
bool SplitLine(const std::string &strLine, char &cLevel, std::string &strStamp, std::string &strText)
{
    // The level is at 0, the stamp at 2 to 20 and the text from 22 on, with spaces at 1 and 21.
    // The length is tested before the indexes are used, and a line of exactly 22 characters has an
    // empty text. The outputs are filled even when the stamp then proves wrong.
    if (strLine.size() < 22 || strLine[1] != ' ' || strLine[21] != ' ')
        return false;
    cLevel = strLine[0];
    strStamp = strLine.substr(2, 19);
    strText = strLine.substr(22);
    return IsStamp(strStamp);
}

struct HookLine
{
    void *pContext;
    char cLevel;
    std::string strText;
    // Tells a null detail from an empty one, as strDetail is empty for both.
    bool bDetail;
    std::string strDetail;
};

// Guards vecHookLines while threads are logging. The tests read the list without it once the
// threads are joined.
std::mutex HookLock;
std::vector<HookLine> vecHookLines;

void RecordHook(void *pContext, char cLevel, const char *cpText, const char *cpDetail)
{
    std::lock_guard<std::mutex> Guard(HookLock);
    vecHookLines.push_back({pContext, cLevel, cpText, cpDetail != nullptr, cpDetail ? cpDetail : ""});
}

// Installs RecordHook for one test and removes it afterwards.
class clLogFileHook : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list is global, so lines of an earlier test are dropped before the hook goes in.
        vecHookLines.clear();
        clLogFile::pHookFunc = &RecordHook;
    }
    // The hook pointer belongs to the class, so leaving it set would record the lines of later
    // tests too.
    void TearDown() override { clLogFile::pHookFunc = nullptr; }
};

// Sends the standard error stream to a file while it lives.
class StderrCapture
{
public:
    explicit StderrCapture(const std::string &strPath) : strFile(strPath)
    {
        // Text still buffered belongs to the old target and has to leave before the descriptor
        // changes.
        fflush(stderr);
        // The duplicate keeps the original stream reachable for Restore.
        iSaved = dup(STDERR_FILENO);
        int iFd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(iFd, STDERR_FILENO);
        // The standard error descriptor now refers to the file as well, so the extra one is not
        // needed.
        close(iFd);
    }
    ~StderrCapture() { Restore(); }
    std::string Text()
    {
        // Restoring first flushes what was captured into the file, and only then is it read.
        Restore();
        return ReadAll(strFile);
    }

private:
    void Restore()
    {
        // Text and the destructor both call Restore; the second call ends here.
        if (iSaved < 0)
            return;
        fflush(stderr);
        dup2(iSaved, STDERR_FILENO);
        close(iSaved);
        iSaved = -1;
    }
    std::string strFile;
    int iSaved = -1;
};

}  // namespace

TEST(clLogFile, FileLineFormats)
{
    // AddWin32Error prints its code in hex and AddErrno in decimal: 87 appears as (57) and 123456
    // as (1e240), but errno 9999 as (9999). A system code without a text leaves the line ending in
    // a space.
    struct Case
    {
        const char *cpName;
        std::function<bool(clLogFile &)> Write;
        char cLevel;
        std::string strText;
    } Cases[] = {
        {"plain", [](clLogFile &L) { return L.Add('+', "Playback engine running"); },
         '+', "Playback engine running"},
        {"blank level", [](clLogFile &L) { return L.Add(' ', "Oversampling: sinc (adaptive)"); },
         ' ', "Oversampling: sinc (adaptive)"},
        {"with detail",
         [](clLogFile &L) { return L.AddWithSource('#', "clMainWindow::playTriggered()", "unknown exception"); },
         '#', "clMainWindow::playTriggered(): unknown exception"},
        {"system code 5", [](clLogFile &L) { return L.AddWin32Error('#', "DwmEnableMMCSS()", 5); },
         '#', std::string("DwmEnableMMCSS(): (5) ") + strerror(5)},
        {"system code in hex", [](clLogFile &L) { return L.AddWin32Error('!', "call", 87); },
         '!', std::string("call: (57) ") + strerror(87)},
        {"system code without text", [](clLogFile &L) { return L.AddWin32Error('!', "call", 123456); },
         '!', "call: (1e240) "},
        {"errno", [](clLogFile &L) { return L.AddErrno('?', "open", 2); },
         '?', "open: (2) No such file or directory"},
        {"unknown errno", [](clLogFile &L) { return L.AddErrno('?', "open", 9999); },
         '?', "open: (9999) Unknown error 9999"},
    };
    TempFolder Folder;
    std::string strPath = Folder.Path("Tarvanel4Vantor.log");
    clLogFile Log;
    ASSERT_TRUE(Log.Open(strPath.c_str()));
    // The two stamps bracket the writes, so each line's own stamp must lie between them, ends
    // included.
    std::string strBefore = LocalStamp();
    for (const Case &c : Cases)
        EXPECT_TRUE(c.Write(Log)) << c.cpName;
    std::string strAfter = LocalStamp();

    std::string strText = ReadAll(strPath);
    EXPECT_EQ(strText.find('\r'), std::string::npos);
    std::vector<std::string> vecLines = ReadLines(strPath);
    // One line for each case and one for the separator, which is why the cases start at index 1
    // below.
    ASSERT_EQ(vecLines.size(), std::size(Cases) + 1);
    EXPECT_EQ(vecLines[0], "");  // the separator written by Open
    for (size_t sizeCase = 0; sizeCase < std::size(Cases); sizeCase++)
    {
        const Case &c = Cases[sizeCase];
        SCOPED_TRACE(c.cpName);
        char cLevel = 0;
        std::string strStamp, strLine;
        ASSERT_TRUE(SplitLine(vecLines[sizeCase + 1], cLevel, strStamp, strLine)) << vecLines[sizeCase + 1];
        EXPECT_EQ(cLevel, c.cLevel);
        EXPECT_EQ(strLine, c.strText);
        // Local time, taken while the line was written.
        EXPECT_LE(strBefore, strStamp);
        EXPECT_LE(strStamp, strAfter);
    }

    Log.Close();
    EXPECT_FALSE(Log.Add('+', "after close"));
    EXPECT_FALSE(Log.AddWithSource('+', "after", "close"));
    EXPECT_FALSE(Log.AddErrno('+', "after close", 2));
    EXPECT_FALSE(Log.AddWin32Error('+', "after close", 2));
    // Calls after Close return false and must leave the file as it was.
    EXPECT_EQ(ReadAll(strPath), strText);
}

TEST(clLogFile, OpenAppendsReplacesAndRefuses)
{
    TempFolder Folder;
    std::string strFirst = Folder.Path("first.log");
    std::string strSecond = Folder.Path("second.log");
    clLogFile Log;
    ASSERT_TRUE(Log.Open(strFirst.c_str()));
    EXPECT_TRUE(Log.Add('*', "Starting..."));
    // Re-opening the same file closes it first and appends to it.
    ASSERT_TRUE(Log.Open(strFirst.c_str()));
    EXPECT_TRUE(Log.Add('*', "Starting..."));
    std::vector<std::string> vecLines = ReadLines(strFirst);
    // Each of the two opens wrote an empty separator, and each was followed by one line.
    ASSERT_EQ(vecLines.size(), 4u);
    EXPECT_EQ(vecLines[0], "");
    EXPECT_EQ(vecLines[2], "");
    // Position 21 is the space after the stamp, so this leaves the text with its leading space.
    EXPECT_EQ(vecLines[3].substr(21), " Starting...");

    ASSERT_TRUE(Log.Open(strSecond.c_str()));
    EXPECT_TRUE(Log.Add('*', "Exit"));
    EXPECT_EQ(ReadLines(strFirst).size(), 4u);
    EXPECT_EQ(ReadLines(strSecond).size(), 2u);

    // No second log may write a file that is open; the first one is free again.
    clLogFile Other;
    EXPECT_FALSE(Other.Open(strSecond.c_str()));
    // The refusal comes at once with EWOULDBLOCK; Open does not wait for the other log.
    EXPECT_EQ(Other.GetErrno(), EWOULDBLOCK);
    EXPECT_FALSE(Other.Add('+', "refused"));
    // Log gave up the first file when it moved on to the second.
    EXPECT_TRUE(Other.Open(strFirst.c_str()));
    Log.Close();
    EXPECT_TRUE(Other.Open(strSecond.c_str()));

    // A failed open keeps the error number and leaves the log closed.
    std::string strMissing = Folder.Path("missing/folder.log");
    // Other had the second file open until now. Open does not create the missing folder and does
    // not go back to the earlier file.
    EXPECT_FALSE(Other.Open(strMissing.c_str()));
    EXPECT_EQ(Other.GetErrno(), ENOENT);
    EXPECT_FALSE(Other.Add('+', "closed"));
    EXPECT_FALSE(Other.Open(nullptr));
    // A null name is reported as ENOENT as well.
    EXPECT_EQ(Other.GetErrno(), ENOENT);
    EXPECT_FALSE(fs::exists(strMissing));
}

TEST_F(clLogFileHook, HookSeesEveryLineGivenToTheLog)
{
    TempFolder Folder;
    std::string strPath = Folder.Path("hook.log");
    clLogFile Log;
    int iContext = 0;
    // The context is set for each log, while the hook function is shared. Only the address of
    // iContext is used.
    Log.pHookContext = &iContext;

    // Closed: plain lines reach the hook only, error lines not even that.
    EXPECT_FALSE(Log.Add('!', "closed plain"));
    EXPECT_FALSE(Log.AddWithSource('#', "closed", "detail"));
    EXPECT_FALSE(Log.AddErrno('?', "closed errno", 2));
    EXPECT_FALSE(Log.AddWin32Error('?', "closed code", 5));
    ASSERT_TRUE(Log.Open(strPath.c_str()));
    EXPECT_TRUE(Log.AddErrno('?', "open errno", 2));
    EXPECT_TRUE(Log.AddWin32Error('#', "open code", 5));
    EXPECT_TRUE(Log.AddWin32Error('#', "no text", 123456));

    // Of the seven calls five arrive, because the two error lines given to the closed log are
    // missing. The separator written by Open does not show up either. A system code without a text
    // arrives with a null detail.
    struct Expected
    {
        char cLevel;
        const char *cpText;
        const char *cpDetail;
    } Lines[] = {
        {'!', "closed plain", nullptr},
        {'#', "closed", "detail"},
        {'?', "open errno", "No such file or directory"},
        {'#', "open code", strerror(5)},
        {'#', "no text", nullptr},
    };
    // Stops the test on a wrong count, as the loop below indexes both lists.
    ASSERT_EQ(vecHookLines.size(), std::size(Lines));
    for (size_t sizeLine = 0; sizeLine < std::size(Lines); sizeLine++)
    {
        SCOPED_TRACE(Lines[sizeLine].cpText);
        const HookLine &Line = vecHookLines[sizeLine];
        EXPECT_EQ(Line.pContext, &iContext);
        EXPECT_EQ(Line.cLevel, Lines[sizeLine].cLevel);
        EXPECT_EQ(Line.strText, Lines[sizeLine].cpText);
        EXPECT_EQ(Line.bDetail, Lines[sizeLine].cpDetail != nullptr);
        if (Lines[sizeLine].cpDetail)
        {
            EXPECT_EQ(Line.strDetail, Lines[sizeLine].cpDetail);
        }
    }

    // The hook is class-wide: another log reports to it with its own context.
    clLogFile Other;
    // This log was never opened and its context was never set, so the hook receives a null
    // context.
    Other.Add('-', "other");
    ASSERT_EQ(vecHookLines.size(), std::size(Lines) + 1);
    EXPECT_EQ(vecHookLines.back().pContext, nullptr);
}

TEST(clLogFile, ConsoleForm)
{
    TempFolder Folder;
    std::string strLogPath = Folder.Path("file.log");
    clLogFile Log;
    ASSERT_TRUE(Log.Open(strLogPath.c_str()));
    // Declared outside the scope so that the comparison runs after the stream is restored, where a
    // failure message reaches the real console.
    std::string strText;
    {
        StderrCapture Capture(Folder.Path("stderr.txt"));
        // A null name prints as empty brackets, followed by the number in parentheses.
        ASSERT_TRUE(Log.OpenStderr(nullptr, 3));
        EXPECT_TRUE(Log.Add('+', "text"));
        // A second call replaces both the name and the number.
        ASSERT_TRUE(Log.OpenStderr("dev", -1));
        EXPECT_TRUE(Log.AddWithSource('#', "a", "b"));
        EXPECT_TRUE(Log.AddWin32Error('#', "a", 5));
        EXPECT_TRUE(Log.AddErrno('#', "a", 2));
        Log.Close();
        EXPECT_FALSE(Log.Add('+', "closed"));
        strText = Capture.Text();
    }
    // Console lines carry neither the level nor a stamp.
    EXPECT_EQ(strText, std::string("[] (3): text\n"
                                   "[dev] (-1): a: b\n"
                                   "[dev] (-1): a: (5) ") +
                           strerror(5) +
                           "\n"
                           "[dev] (-1): a: (2) No such file or directory\n");
    // Switching to the console closed the file: nothing went there, and it is
    // free for another log.
    EXPECT_EQ(ReadLines(strLogPath).size(), 1u);
    clLogFile Other;
    EXPECT_TRUE(Other.Open(strLogPath.c_str()));
}

TEST_F(clLogFileHook, EightThreadsNeverMixLines)
{
    TempFolder Folder;
    std::string strPath = Folder.Path("threads.log");
    clLogFile Log;
    ASSERT_TRUE(Log.Open(strPath.c_str()));
    constexpr int iThreads = 8;
    constexpr int iLines = 1000;
    // Long lines make it more likely that a line written in pieces would show.
    const std::string strPayload(300, 'x');
    std::atomic<int> iFailed{0};
    std::vector<std::thread> vecThreads;
    for (int iThread = 0; iThread < iThreads; iThread++)
        vecThreads.emplace_back([&, iThread] {
            for (int iLine = 0; iLine < iLines; iLine++)
            {
                std::string strText = std::string("thread ") + std::to_string(iThread) + " line " +
                                      std::to_string(iLine) + " " + strPayload;
                // Odd lines go through Add and even ones through AddWithSource, so both paths
                // compete. The level and the ending read back later reveal which one wrote the
                // line.
                bool bDone = iLine % 2 ? Log.Add('+', strText.c_str())
                                       : Log.AddWithSource('~', strText.c_str(), "detail");
                if (!bDone)
                    iFailed++;
            }
        });
    for (std::thread &Thread : vecThreads)
        Thread.join();
    EXPECT_EQ(iFailed, 0);
    // 8 threads with 1000 lines each make 8000 hook calls; the file holds one line more, the
    // separator.
    EXPECT_EQ(vecHookLines.size(), size_t(iThreads * iLines));

    std::vector<std::string> vecLines = ReadLines(strPath);
    ASSERT_EQ(vecLines.size(), size_t(iThreads * iLines + 1));
    std::set<std::pair<int, int>> setSeen;
    for (size_t sizeLine = 1; sizeLine < vecLines.size(); sizeLine++)
    {
        char cLevel = 0;
        std::string strStamp, strText;
        ASSERT_TRUE(SplitLine(vecLines[sizeLine], cLevel, strStamp, strText)) << vecLines[sizeLine];
        int iThread = -1, iLine = -1;
        // The two numbers are enough to rebuild the whole line, so a foreign fragment anywhere in
        // it breaks the comparison.
        ASSERT_EQ(sscanf(strText.c_str(), "thread %d line %d ", &iThread, &iLine), 2) << strText;
        std::string strExpected = std::string("thread ") + std::to_string(iThread) + " line " +
                                  std::to_string(iLine) + " " + strPayload +
                                  (iLine % 2 ? "" : ": detail");
        ASSERT_EQ(strText, strExpected);
        EXPECT_EQ(cLevel, iLine % 2 ? '+' : '~');
        // The insert fails for a pair already seen. With the line count checked above, no line can
        // be missing or doubled.
        EXPECT_TRUE(setSeen.insert({iThread, iLine}).second);
    }
    EXPECT_EQ(setSeen.size(), size_t(iThreads * iLines));
}

TEST(clLogFile, ReopenAndCloseWhileOtherThreadsLog)
{
    TempFolder Folder;
    const std::string strPaths[2] = {Folder.Path("a.log"), Folder.Path("b.log")};
    clLogFile Log;
    // Each writer makes a fixed number of calls, so that a loaded machine,
    // which slows the reopening, does not make the writers spin the longer;
    // the reopening goes on for at least 200 rounds and while any writes.
    constexpr int iCallsEach = 4000;
    // Set to 8 before any thread starts, so the reopening loop cannot take writers that have not
    // begun for finished ones.
    std::atomic<int> iWriting{8};
    std::atomic<int> iWritten{0};
    // Open before the writers start: on a loaded machine they may finish
    // every call before the first round.
    ASSERT_TRUE(Log.Open(strPaths[1].c_str()));
    std::vector<std::thread> vecThreads;
    for (int iThread = 0; iThread < 8; iThread++)
        vecThreads.emplace_back([&, iThread] {
            std::string strText = std::string("thread ") + std::to_string(iThread) + " " + std::string(200, 'y');
            for (int iCall = 0; iCall < iCallsEach; iCall++)
            {
                // Even threads use AddErrno, whose lines end with the text for ENOENT.
                bool bDone = iThread % 2 ? Log.Add('+', strText.c_str())
                                         : Log.AddErrno('?', strText.c_str(), ENOENT);
                if (bDone)
                    iWritten++;
            }
            // Counted down after the thread's last call, so zero means that no more calls will
            // come.
            iWriting--;
        });
    for (int iRound = 0; iRound < 200 || iWriting > 0; iRound++)
    {
        // Rounds switch between the two files, and each Open appends to what is there already.
        EXPECT_TRUE(Log.Open(strPaths[iRound % 2].c_str()));
        std::this_thread::yield();
        // After rounds 0, 3, 6 and so on the log stays closed until the next Open. Calls that fall
        // into this gap return false and are not counted.
        if (iRound % 3 == 0)
            Log.Close();
    }
    Log.Close();
    for (std::thread &Thread : vecThreads)
        Thread.join();

    // Every line is whole, and each successful call left exactly one.
    int iLines = 0;
    for (const std::string &strPath : strPaths)
        for (const std::string &strLine : ReadLines(strPath))
        {
            // Empty lines are the separators, one for each Open, and belong to no writer.
            if (strLine.empty())
                continue;
            char cLevel = 0;
            std::string strStamp, strText;
            ASSERT_TRUE(SplitLine(strLine, cLevel, strStamp, strText)) << strLine;
            int iThread = -1;
            ASSERT_EQ(sscanf(strText.c_str(), "thread %d ", &iThread), 1) << strText;
            std::string strExpected = std::string("thread ") + std::to_string(iThread) + " " + std::string(200, 'y');
            if (cLevel == '?')
                strExpected += ": (2) No such file or directory";
            ASSERT_EQ(strText, strExpected);
            EXPECT_EQ(cLevel, iThread % 2 ? '+' : '?');
            iLines++;
        }
    // Rules out a pass in which nothing was written and both counts are zero.
    EXPECT_GT(iLines, 0);
    // A true result without a line, or a line behind a false result, would make the two counts
    // differ.
    EXPECT_EQ(iLines, iWritten.load());
}
