/*
 * Runs the main window's initialize() and uninitialize() under controlled processor, version and
 * real-time answers, and checks what reaches the log file, the message signal, the status bar and
 * the message boxes. Each start-up sets up the seams first, then a temporary data home with its
 * settings file, then the window, so that the window is destroyed before the folder it uses. The
 * hooks, Log and pTarvanelEngine are shared by the whole process, which is why these helpers are
 * built anew for each case. Tests that read the status bar call setupActions() after initialize();
 * those that only watch the signal do without it.
 */
#include "GuiTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "platform/CpuInfo.h"
#include "platform/Environment.h"
#include "platform/Thread.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

// The text without its level. In logLines() it reads as level ' ', a blank and this text, hence
// the two blanks put before it below.
const char *const cpCompositorLine = "DwmEnableMMCSS(): not available on this system";

// The processor, version and real-time answers the start-up sees, restored
// at scope end. By default: both feature flags, the real version query, and
// a real-time request granted without touching the thread's scheduling.
struct clStartupSeams
{
    // Static, so the hook lambdas need no capture and read the value when they are called: a test
    // may change a flag after constructing the object, as long as it does so before initialize().
    inline static bool bSSE42 = true;
    inline static bool bPOPCNT = true;
    // An errno value: 0 grants the request, EPERM for example refuses it.
    inline static int iProAudioResult = 0;

    clStartupSeams()
    {
        // The statics outlive the object. Without this reset, a case with both flags false would
        // carry over into the next one.
        bSSE42 = bPOPCNT = true;
        iProAudioResult = 0;
        platform::SetCpuInfoHook([] {
            platform::CpuInfo Info;
            Info.bSSE42 = bSSE42;
            Info.bPOPCNT = bPOPCNT;
            return Info;
        });
        platform::SetProAudioHook([] { return iProAudioResult; });
    }
    ~clStartupSeams()
    {
        platform::SetCpuInfoHook(nullptr);
        platform::SetProAudioHook(nullptr);
        // The constructor installs no version hook, but the refusal test does; clearing it here
        // keeps a made-up version out of later tests.
        platform::SetSystemVersionHook(nullptr);
    }
    clStartupSeams(const clStartupSeams &) = delete;
    clStartupSeams &operator=(const clStartupSeams &) = delete;
};

// One start-up's places: the data home in a temporary folder holding the
// settings file, and the log closed at scope end.
class clStartupPlaces
{
public:
    // The environment variable has to point into the temporary folder before a window is
    // initialized, because the settings and the log are looked up below it. SettingsBody goes into
    // the file unparsed, so a test can also pass broken XML.
    explicit clStartupPlaces(const QByteArray &SettingsBody)
        : strData(Temp.path() + "/data/Tarvanel/"),
          DataHome("XDG_DATA_HOME", QFile::encodeName(Temp.path() + "/data"))
    {
        QDir().mkpath(strData);
        QFile File(strData + "settings.xml");
        if (File.open(QIODevice::WriteOnly))
            File.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xml>\n\t<engine type=\"null\"/>\n" +
                       SettingsBody + "</xml>\n");
    }
    // A destructor's body runs before the members are destroyed, so the log is closed before Temp
    // removes the folder that holds it.
    ~clStartupPlaces() { Log.Close(); }
    clStartupPlaces(const clStartupPlaces &) = delete;
    clStartupPlaces &operator=(const clStartupPlaces &) = delete;

    QString logPath() const { return strData + "Tarvanel4Vantor.log"; }
    // The log file's lines as "<level> <text>", without the time stamps and
    // the empty separator lines.
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> Lines;
        QFile File(logPath());
        // A missing file gives an empty list, just as an empty file would; the tests that need to
        // know the difference ask QFile::exists().
        if (!File.open(QIODevice::ReadOnly))
            return Lines;
        // The level is at index 0, the time stamp fills 2 to 20 and the text starts at 22, so a
        // stamped '!' line comes out as "! a failure". A line such as "earlier run", with 11
        // characters, fails the size test and is marked "(unstamped)".
        for (const QByteArray &Line : File.readAll().split('\n'))
        {
            // "L YYYY/MM/DD HH:MM:SS text"
            if (Line.size() >= 22 && Line[1] == ' ' && Line[21] == ' ')
                Lines.push_back(std::string(1, Line[0]) + " " + Line.mid(22).toStdString());
            else if (!Line.isEmpty())
                Lines.push_back("(unstamped) " + Line.toStdString());
        }
        return Lines;
    }

    // Declared first because members are built in this order and destroyed in reverse: strData and
    // DataHome both take their paths from Temp.
    QTemporaryDir Temp;
    const QString strData;

private:
    clScopedEnv DataHome;
};

// What initialize() threw, "" when nothing.
std::string initializeError(clMainWindow &Window)
{
    // Returning the text instead of letting it escape lets a test compare it with "", so an
    // unexpected failure prints its reason.
    try
    {
        Window.initialize();
    }
    catch (const std::exception &e)
    {
        return e.what();
    }
    return "";
}

// The compositor's line is written by the first start-up of a process only. Whether a given test
// sees it depends on which tests ran before, so it is removed before lists are compared.
std::vector<std::string> withoutCompositorLine(std::vector<std::string> Lines)
{
    std::erase(Lines, std::string("  ") + cpCompositorLine);
    return Lines;
}

bool holds(const std::vector<std::string> &Lines, const std::string &strLine)
{
    return std::find(Lines.begin(), Lines.end(), strLine) != Lines.end();
}

// The status bar after the line was logged from the calling thread.
QString statusAfterLogging(clMainWindow &Window, char cLevel, const char *cpText)
{
    // Cleared first, so that a level which is not shown gives "" and not the previous message. The
    // events are processed because the line reaches the status bar through the event loop.
    Window.statusBarW->clearMessage();
    Log.Add(cLevel, cpText);
    QCoreApplication::processEvents();
    return Window.statusBarW->currentMessage();
}

struct LogElementCase
{
    const char *cpTitle;
    const char *cpLogElement;
    bool bLogFile;
};

// Any integer other than 0 turns the file on: "0x10" is read as 16, and -1 counts too. A missing
// element or attribute means off.
const LogElementCase LogElementCases[] = {
    {"no log element", "", false},
    {"enabled 0", "\t<log enabled=\"0\"/>\n", false},
    {"no enabled attribute", "\t<log/>\n", false},
    {"enabled 1", "\t<log enabled=\"1\"/>\n", true},
    {"enabled in hexadecimal", "\t<log enabled=\"0x10\"/>\n", true},
    {"enabled -1", "\t<log enabled=\"-1\"/>\n", true},
};

}  // namespace

TEST(MainWindowStartup, LogFileOnlyWhenEnabledAndTheStatusBarAlways)
{
    for (const LogElementCase &Case : LogElementCases)
    {
        SCOPED_TRACE(Case.cpTitle);
        clStartupSeams Seams;
        clStartupPlaces Places(Case.cpLogElement);
        // A log file is appended to.
        if (Case.bLogFile)
        {
            // Written before the window exists; finding this line first in the log afterwards
            // shows that the file was not truncated.
            QFile Old(Places.logPath());
            ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
            Old.write("earlier run\n");
        }
        // The settings file names the null engine, the command line asio; the log has to show the
        // command line's choice.
        clMainWindow Window({"tarvanel", "--asio"});
        ASSERT_EQ(initializeError(Window), "");
        Window.setupActions();
        ASSERT_NE(Window.settingsRoot(), nullptr);

        if (Case.bLogFile)
        {
            const std::vector<std::string> Expected = {
                "(unstamped) earlier run",
                "* Starting...",
                "  Calderwyn Tarvanel 4 Vantor v4.22.2",
                "  Engine selected: asio",
                "  Windows version: 10.0",
            };
            EXPECT_EQ(withoutCompositorLine(Places.logLines()), Expected);
        }
        else
        {
            EXPECT_FALSE(QFile::exists(Places.logPath()));
        }
        // Checked in both kinds of case, since the status bar must not depend on a log file being
        // open.
        EXPECT_EQ(statusAfterLogging(Window, '!', "a failure"), "! a failure");
        Window.uninitialize();
    }
}

TEST(MainWindowStartup, LogThatCannotBeOpenedIsOnlyAWarning)
{
    clStartupSeams Seams;
    clStartupPlaces Places("\t<log enabled=\"1\"/>\n");
    // A folder in the log file's place: no file can be opened there, also
    // not by root.
    ASSERT_TRUE(QDir().mkpath(Places.logPath()));
    clQtWarnings Warnings;
    clMainWindow Window({"tarvanel"});
    // No exception may escape here: the start-up goes on without a file, and the status bar check
    // below shows that logged lines still arrive.
    EXPECT_EQ(initializeError(Window), "");
    EXPECT_EQ(Warnings.Warnings, QStringList{"Failed to open log file!"});
    Window.setupActions();
    EXPECT_EQ(statusAfterLogging(Window, '#', "caught"), "# caught");
    Window.uninitialize();
}

// A box names the file and the reason; the file stays as it was.
TEST(MainWindowStartup, SettingsThatEndTheStartUpShowABox)
{
    // The second value is the exact exception text. "" means that the text comes from the XML
    // parser and only has to be non-empty. In "1 " the trailing blank alone makes the number
    // invalid.
    const std::pair<const char *, const char *> Cases[] = {
        {"\t<log enabled=\"yes\"/>\n", "clString::ToInt(): not an integer"},
        {"\t<log enabled=\"1 \"/>\n", "clString::ToInt(): not an integer"},
        {"\t<log enabled=\"1\">\n", ""},  // unclosed: the parser's text
        {nullptr, ""},                     // an empty file
    };
    for (const auto &[cpLogElement, cpError] : Cases)
    {
        SCOPED_TRACE(cpLogElement != nullptr ? cpLogElement : "empty");
        clStartupSeams Seams;
        clStartupPlaces Places(cpLogElement != nullptr ? cpLogElement : "");
        const QString strSettings = Places.strData + "settings.xml";
        // The null entry empties the file that Places has just written. The QFile closes at the
        // end of this block, before the content is read back.
        if (cpLogElement == nullptr)
        {
            QFile Empty(strSettings);
            ASSERT_TRUE(Empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        QFile Before(strSettings);
        ASSERT_TRUE(Before.open(QIODevice::ReadOnly));
        // Kept as bytes, to show at the end that the failed start-up did not rewrite the file.
        const QByteArray Content = Before.readAll();
        Before.close();
        clBoxAnswerer Answerer;
        clQtWarnings Warnings;
        clMainWindow Window({"tarvanel"});
        const std::string strError = initializeError(Window);
        if (*cpError != '\0')
        {
            EXPECT_EQ(strError, cpError);
        }
        else
        {
            // value(0) gives an empty string when there was no warning, so a missing one fails the
            // comparison instead of reading past the list.
            EXPECT_NE(strError, "");
            // The offscreen platform's notes on the box follow.
            EXPECT_EQ(Warnings.Warnings.value(0),
                      QString::fromStdString("Failed to open or create config: " + strError));
        }
        // This also holds for the unclosed element with enabled="1": the log is not opened before
        // the settings have been read.
        EXPECT_FALSE(QFile::exists(Places.logPath()));
        ASSERT_EQ(Answerer.Boxes.size(), 1u);
        const ShownBox &Box = Answerer.Boxes.front();
        EXPECT_EQ(Box.strTitle, QStringLiteral("Error"));
        EXPECT_EQ(Box.eIcon, QMessageBox::Critical);
        EXPECT_EQ(Box.strText, QStringLiteral("The settings file ") + strSettings + QStringLiteral(" cannot be read:\n") +
                                   QString::fromStdString(strError));
        QFile After(strSettings);
        ASSERT_TRUE(After.open(QIODevice::ReadOnly));
        EXPECT_EQ(After.readAll(), Content);
    }
}

namespace
{

struct RefusalCase
{
    const char *cpTitle;
    bool bSSE42, bPOPCNT;
    platform::SystemVersionHook pVersion;  // null: the real query
    const char *cpError;                   // "" when the start-up goes on
    // Null when no box is expected; such a start-up goes on, and the test shuts it down again.
    const char *cpBoxText;
    std::vector<std::string> Lines;  // the log file after "Engine selected: "
};

// The failure is told by the return value, with the reason in iErrno; both version numbers stay
// untouched.
bool versionFails(int32_t &, int32_t &, int &iErrno)
{
    iErrno = ENOSYS;
    return false;
}

// Refused on the major number: 6 is less than 10, whatever the minor one is.
bool version63(int32_t &iMajor, int32_t &iMinor, int &)
{
    iMajor = 6;
    iMinor = 3;
    return true;
}

// A newer major version passes, and its two numbers are logged as "11.2".
bool version11(int32_t &iMajor, int32_t &iMinor, int &)
{
    iMajor = 11;
    iMinor = 2;
    return true;
}

// One processor flag is enough: only the row with both false is refused. Its log line has level '
// ', while the two version refusals log at '!', and that decides which rows expect a status
// message.
const RefusalCase RefusalCases[] = {
    {"neither processor flag", false, false, nullptr, "cpuid failure",
     "Required CPU instruction set features not available!", {"  Instruction set features missing"}},
    {"POPCNT alone", false, true, nullptr, "", nullptr, {"  Windows version: 10.0"}},
    {"SSE4.2 alone", true, false, nullptr, "", nullptr, {"  Windows version: 10.0"}},
    {"version query fails", true, true, &versionFails, "GetWin32Version()",
     "Failed to retrieve Windows version info!", {"! GetWin32Version() failed"}},
    {"version 6.3", true, true, &version63, "iWinMajor < 10",
     "Windows version is too old! Windows 10 or newer required!", {"! Windows version is too old: 6.3"}},
    {"version 11.2", true, true, &version11, "", nullptr, {"  Windows version: 11.2"}},
};

}  // namespace

TEST(MainWindowStartup, ProcessorAndVersionRefusals)
{
    // The translator marks the texts of the clMainWindow context with angle brackets, so "<Error>"
    // in a box shows that the text went through translation. The logged lines are expected without
    // the marks.
    clMarkingTranslator Marking("clMainWindow");
    QCoreApplication::installTranslator(&Marking);
    for (const RefusalCase &Case : RefusalCases)
    {
        SCOPED_TRACE(Case.cpTitle);
        clStartupSeams Seams;
        clStartupSeams::bSSE42 = Case.bSSE42;
        clStartupSeams::bPOPCNT = Case.bPOPCNT;
        platform::SetSystemVersionHook(Case.pVersion);
        clStartupPlaces Places("\t<log enabled=\"1\"/>\n");
        clBoxAnswerer Answerer;
        clMainWindow Window({"tarvanel"});
        // Connected before initialize(), because the lines to be caught are logged during that
        // call.
        QSignalSpy Messages(&Window, &clMainWindow::message);

        EXPECT_EQ(initializeError(Window), Case.cpError);

        std::vector<std::string> Lines = withoutCompositorLine(Places.logLines());
        // No engine option is passed, so this line ends right after the colon and blank. What
        // follows it comes from the processor and version checks, and the rows list exactly that
        // part.
        const auto itSelected = std::find(Lines.begin(), Lines.end(), "  Engine selected: ");
        ASSERT_NE(itSelected, Lines.end());
        EXPECT_EQ(std::vector<std::string>(itSelected + 1, Lines.end()), Case.Lines);

        // The '!' lines reach the status bar's signal; nothing else does.
        QStringList ShownLines;
        for (const QList<QVariant> &Arguments : Messages)
        {
            ShownLines << Arguments.at(0).toString();
            // The display time in milliseconds, 10 seconds.
            EXPECT_EQ(Arguments.at(1).toInt(), 10000);
        }
        QStringList Expected;
        for (const std::string &strLine : Case.Lines)
        {
            // The level is the first character: "! GetWin32Version() failed" is expected on the
            // status bar, "  Windows version: 10.0" is not.
            if (strLine[0] == '!')
                Expected << QString::fromStdString(strLine);
        }
        EXPECT_EQ(ShownLines, Expected);

        if (Case.cpBoxText == nullptr)
        {
            EXPECT_TRUE(Answerer.Boxes.empty());
            // Only after the log has been compared, since shutting down adds a line of its own.
            Window.uninitialize();
            continue;
        }
        ASSERT_EQ(Answerer.Boxes.size(), 1u);
        const ShownBox &Box = Answerer.Boxes[0];
        EXPECT_EQ(Box.strTitle, "<Error>");
        EXPECT_EQ(Box.strText, QStringLiteral("<") + Case.cpBoxText + ">");
        EXPECT_EQ(Box.eIcon, QMessageBox::Critical);
        EXPECT_EQ(Box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(Box.pParent, &Window);
    }
    QCoreApplication::removeTranslator(&Marking);
}

TEST(MainWindowStartup, RefusedRealTimeClassIsLoggedAndTheStartUpGoesOn)
{
    clStartupSeams Seams;
    // Set after Seams is constructed, because its constructor puts the value back to 0.
    clStartupSeams::iProAudioResult = EPERM;
    clStartupPlaces Places("\t<log enabled=\"1\"/>\n");
    clMainWindow Window({"tarvanel"});
    QSignalSpy Messages(&Window, &clMainWindow::message);
    EXPECT_EQ(initializeError(Window), "");
    const std::vector<std::string> Lines = withoutCompositorLine(Places.logLines());
    ASSERT_FALSE(Lines.empty());
    // The log file carries the error number before the text, 1 for EPERM on Linux; the signal
    // checked below carries the text alone.
    EXPECT_EQ(Lines.back(), std::string("# AvSetMmThreadCharacteristics(): (1) ") + std::strerror(EPERM));
    ASSERT_EQ(Messages.count(), 1);
    EXPECT_EQ(Messages.at(0).at(0).toString(), QString("# AvSetMmThreadCharacteristics(): ") + std::strerror(EPERM));
    Window.uninitialize();
}

// The real request: granted, the GUI thread runs first-in first-out until
// the shutdown; refused, the log says so. Never neither, never both.
TEST(MainWindowStartup, RealTimeClassOfTheGuiThreadAndItsRevert)
{
    clStartupSeams Seams;
    // Takes out the hook that grants every request, so the system itself decides. The outcome
    // depends on the rights of the user running the test, and both are accepted.
    platform::SetProAudioHook(nullptr);
    clStartupPlaces Places("\t<log enabled=\"1\"/>\n");
    clMainWindow Window({"tarvanel"});
    ASSERT_EQ(initializeError(Window), "");
    const bool bFifo = sched_getscheduler(0) == SCHED_FIFO;
    bool bLogged = false;
    for (const std::string &strLine : Places.logLines())
        bLogged |= strLine.rfind("# AvSetMmThreadCharacteristics(): ", 0) == 0;
    // For two bools, unequal means exactly one is true: either the thread is SCHED_FIFO and
    // nothing was logged, or it is not and the refusal was.
    EXPECT_NE(bFifo, bLogged);
    Window.uninitialize();
    // Holds in both cases: a granted class has been given back, and a refused one never changed
    // the thread.
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    EXPECT_EQ(Places.logLines().back(), "  Shutting down...");
}

namespace
{

// Two start-ups in this process; the exit code 0 when the compositor's line
// was written once at level ' ' and never shown on the status bar.
int compositorLineRuns()
{
    clStartupSeams Seams;
    clStartupPlaces Places("\t<log enabled=\"1\"/>\n");
    int iShown = 0;
    // Places outlives both windows, so the two runs append to the same log and the counts below
    // cover them together.
    for (int iRun = 0; iRun < 2; iRun++)
    {
        clMainWindow Window({"tarvanel"});
        QObject::connect(&Window, &clMainWindow::message, [&iShown](const QString &strText, int) {
            iShown += strText.contains("DwmEnableMMCSS") ? 1 : 0;
        });
        // A code of its own, so that a start-up that failed can be told from a wrong count, which
        // returns 1.
        if (initializeError(Window) != "")
            return 3;
        Window.uninitialize();
    }
    const std::vector<std::string> Lines = Places.logLines();
    const long lCount = std::count(Lines.begin(), Lines.end(), std::string("  ") + cpCompositorLine);
    // Counted a second time by the name alone. With lCount and this both 1, there is no further
    // copy at another level or with different text.
    const long lAnyLevel = std::count_if(Lines.begin(), Lines.end(), [](const std::string &strLine) {
        return strLine.find("DwmEnableMMCSS") != std::string::npos;
    });
    // The death test matches this line on stderr, so its wording has to stay in step with the
    // pattern there.
    fprintf(stderr, "lines %ld, at any level %ld, shown %d\n", lCount, lAnyLevel, iShown);
    return lCount == 1 && lAnyLevel == 1 && iShown == 0 ? 0 : 1;
}

}  // namespace

// In a process of its own, which no start-up has run in before.
TEST(MainWindowStartupDeathTest, CompositorLineOncePerProcess)
{
    // In this style the child runs the test binary again from the start. A plainly forked child
    // would inherit the state of earlier start-ups, and the line might already have been written.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // compositorLineRuns() is evaluated in the child, and its locals are cleaned up before it
    // returns. _exit() then ends the process without exit handlers or static destructors.
    EXPECT_EXIT(_exit(compositorLineRuns()), testing::ExitedWithCode(0), "lines 1, at any level 1, shown 0");
}

TEST(MainWindowStartup, StatusBarLevelsAndLinesFromAnotherThread)
{
    clStartupSeams Seams;
    clStartupPlaces Places("");
    clMainWindow Window({"tarvanel"});
    ASSERT_EQ(initializeError(Window), "");
    Window.setupActions();

    // Only '!', '#' and '?' are shown; for the other levels the cleared status bar has to stay
    // empty.
    const std::pair<char, bool> Levels[] = {{'!', true},  {'#', true},  {'?', true}, {' ', false},
                                            {'*', false}, {'&', false}, {'%', false}, {'~', false}};
    for (const auto &[cLevel, bShown] : Levels)
    {
        SCOPED_TRACE(std::string("level '") + cLevel + "'");
        EXPECT_EQ(statusAfterLogging(Window, cLevel, "level line"),
                  bShown ? QString(QChar::fromLatin1(cLevel)) + " level line" : QString());
    }
    // A system error text follows the line's own.
    Window.statusBarW->clearMessage();
    // Source and error text are passed separately and joined with ": " for the status bar.
    Log.AddWithSource('#', "open()", "No such file or directory");
    QCoreApplication::processEvents();
    EXPECT_EQ(Window.statusBarW->currentMessage(), "# open(): No such file or directory");

    // From a worker: the status bar changes on the GUI thread only, for 10 s.
    Window.statusBarW->clearMessage();
    std::vector<QThread *> Threads;
    // The direct connection runs the lambda in whichever thread changes the status bar, so the
    // recorded thread is the one that made the change.
    QObject::connect(
        Window.statusBarW, &QStatusBar::messageChanged, &Window,
        [&Threads](const QString &) { Threads.push_back(QThread::currentThread()); }, Qt::DirectConnection);
    QSignalSpy Messages(&Window, &clMainWindow::message);
    // After join() the signal has already been emitted, in the worker, and the spy has counted it.
    // Threads is still empty because the status bar's change waits for the GUI thread's event
    // loop, which has not run since.
    std::thread Worker([] { Log.Add('?', "from a worker"); });
    Worker.join();
    ASSERT_EQ(Messages.count(), 1);
    EXPECT_EQ(Messages.at(0).at(1).toInt(), 10000);
    EXPECT_TRUE(Threads.empty());
    // Processes events in short slices until the text appears, for 5 seconds at most, so a lost
    // message fails the check below instead of hanging the test.
    QDeadlineTimer Deadline(5000);
    while (Window.statusBarW->currentMessage() != "? from a worker" && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Window.statusBarW->currentMessage(), "? from a worker");
    ASSERT_FALSE(Threads.empty());
    for (QThread *pThread : Threads)
        EXPECT_EQ(pThread, QCoreApplication::instance()->thread());
    Window.uninitialize();
}

// Through the slot of the application's aboutToQuit(). (One engine: under
// the sanitizers its set-up and teardown take seconds.)
TEST(MainWindowShutdown, DeletesTheEngineAndClearsThePointer)
{
    clStartupSeams Seams;
    clStartupPlaces Places("\t<log enabled=\"1\"/>\n");
    clMainWindow Window({"tarvanel"});
    ASSERT_EQ(initializeError(Window), "");

    clXmlElement EngineElement("engine");
    EngineElement.SetAttribute("type", "null");
    // The global owns the engine from here on; the window's shutdown deletes it, so the test must
    // not.
    pTarvanelEngine = new QTarvanelEngine(&EngineElement);
    pTarvanelEngine->Initialize(clString("null"), false);
    bool bDestroyed = false;
    // A deleted object cannot be asked anything, so its destroyed() signal sets a flag that
    // outlives it.
    QObject::connect(pTarvanelEngine, &QObject::destroyed, [&bDestroyed] { bDestroyed = true; });

    // Invoked by name through the meta-object, the way a slot can be reached whatever its access;
    // the assertion fails if no such slot exists.
    ASSERT_TRUE(QMetaObject::invokeMethod(&Window, "appAboutToQuit"));
    EXPECT_TRUE(bDestroyed);
    EXPECT_EQ(pTarvanelEngine, nullptr);
    EXPECT_TRUE(holds(Places.logLines(), "  Shutting down..."));

    // Without an engine there is nothing to delete.
    Window.uninitialize();
    EXPECT_EQ(pTarvanelEngine, nullptr);
}
