// The program's entry, each run in a forked child: exit codes, the process
// state, styles, the splash timer, translations, identity, the settings
// file that cannot be read and the slot that throws.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QSettings>
#include <QSplashScreen>
#include <QStyle>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>
#include <fpu_control.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xmmintrin.h>

#include "core/clException.h"
#include "gui/ProgramEntry.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "platform/ProcessSetup.h"

namespace
{

const char cpNullSettings[] = "<settings>\n\t<engine type=\"null\"/>\n\t<log enabled=\"1\"/>\n</settings>\n";

QString dataFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tarvanel/");
}

QString reportPath()
{
    return qEnvironmentVariable("HOME") + QStringLiteral("/report.txt");
}

QString logPath()
{
    return dataFolder() + QStringLiteral("Tarvanel4Vantor.log");
}

// A fresh data folder holding settings.xml of cpSettings (none for null).
void freshDataFolder(const char *cpSettings)
{
    QDir(dataFolder()).removeRecursively();
    QDir().mkpath(dataFolder());
    QFile::remove(reportPath());
    if (cpSettings == nullptr)
        return;
    QFile File(dataFolder() + QStringLiteral("settings.xml"));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(cpSettings);
}

int runWith(std::vector<std::string> Args)
{
    Args.insert(Args.begin(), "Tarvanel4Vantor");
    std::vector<char *> Argv;
    for (std::string &strArg : Args)
        Argv.push_back(strArg.data());
    Argv.push_back(nullptr);
    return runProgram(int(Args.size()), Argv.data());
}

// The file's lines without the log's level and time stamp: "<level> <text>".
std::vector<std::string> logTexts()
{
    std::vector<std::string> Lines;
    QFile File(logPath());
    if (!File.open(QIODevice::ReadOnly))
        return Lines;
    for (const QByteArray &Line : File.readAll().split('\n'))
    {
        // "L YYYY/MM/DD HH:MM:SS text"
        if (Line.size() >= 22)
            Lines.push_back(std::string(1, Line[0]) + " " + Line.mid(22).toStdString());
    }
    return Lines;
}

long countOf(const std::vector<std::string> &Lines, const std::string &strLine)
{
    return std::count(Lines.begin(), Lines.end(), strLine);
}

// What the window and the application show once the loop is about to run,
// as "key=value" lines; then the application quits.
void reportAndQuit(clMainWindow &Window)
{
    QFile File(reportPath());
    if (!File.open(QIODevice::WriteOnly))
        return;
    QTextStream Out(&File);
    Out << "style=" << QApplication::style()->objectName() << "\n";
    if (const auto *pTimer = Window.findChild<QTimer *>(QStringLiteral("splashTimer")))
        Out << "splash timer=" << pTimer->interval() << (pTimer->isSingleShot() ? " once" : "")
            << (pTimer->isActive() ? " armed" : "") << "\n";
    Out << "splash shown=" << (pSplashScreen != nullptr && pSplashScreen->isVisible() ? "yes" : "no") << "\n";
    Out << "window shown=" << (Window.isVisible() ? "yes" : "no") << "\n";
    Out << "exit=" << Window.actionExit->text() << "\n";
    Out << "play=" << Window.toolBar->actions().value(0)->text() << "\n";
    Out << "identity=" << QCoreApplication::organizationDomain() << "|" << QCoreApplication::organizationName()
        << "|" << QCoreApplication::applicationName() << "|" << QCoreApplication::applicationVersion() << "\n";
    const QStringList Paths = QCoreApplication::libraryPaths();
    QStringList Added;
    for (const char *cpSub : {"/generic", "/platforms", "/styles", "/imageformats", "/iconengines"})
        Added << (Paths.contains(QCoreApplication::applicationDirPath() + QLatin1String(cpSub)) ? "1" : "0");
    Out << "paths=" << Added.join(QString()) << "\n";
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

QMap<QString, QString> readReport()
{
    QMap<QString, QString> Report;
    QFile File(reportPath());
    if (!File.open(QIODevice::ReadOnly))
        return Report;
    for (const QString &strLine : QString::fromUtf8(File.readAll()).split('\n', Qt::SkipEmptyParts))
        Report[strLine.section('=', 0, 0)] = strLine.section('=', 1);
    return Report;
}

int failStep()
{
    return 1;
}

}  // namespace

class ProgramEntryDeathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        // Qt takes only plug-in folders that exist.
        const QString strProgramFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
        for (const char *cpSub : {"generic", "platforms", "styles", "imageformats", "iconengines"})
            QDir(strProgramFolder).mkpath(QString::fromLatin1(cpSub));
    }
};

// Both steps fail before Qt or the log exist: no message, no log, the
// floating-point state already set.
TEST_F(ProgramEntryDeathTest, PreparationStepsFailWithTheirCodes)
{
    struct StepCase
    {
        const char *cpTitle;
        void (*fnArm)();
        int iCode;
    };
    const StepCase Cases[] = {
        {"component runtime", [] { platform::SetComInitializeHook(&failStep); }, 1},
        {"memory lock", [] { platform::SetLockMemoryHook(&failStep); }, 2},
    };
    for (const StepCase &Case : Cases)
    {
        SCOPED_TRACE(Case.cpTitle);
        freshDataFolder(cpNullSettings);
        EXPECT_EXIT(
            {
                Case.fnArm();
                const int iCode = runWith({});
                fpu_control_t uWord = 0;
                _FPU_GETCW(uWord);
                const bool bFloatState = (_mm_getcsr() & 0x8040) == 0x8040 && (uWord & 0x1F3F) == (0x137F & 0x1F3F);
                exit(bFloatState ? iCode : 99);
            },
            testing::ExitedWithCode(Case.iCode), "^$");
        EXPECT_FALSE(QFile::exists(logPath()));
    }
}

TEST(ProgramEntry, MemoryLockLimitRaisedToTheHardOne)
{
    ASSERT_EQ(platform::EnableLockMemory(), 0);
    rlimit Limit{};
    ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &Limit), 0);
    EXPECT_EQ(Limit.rlim_cur, Limit.rlim_max);
}

// A normal run up to the event loop, quit at once: the style by environment
// and arguments, the splash timer, identity, plug-in folders, and the log.
TEST_F(ProgramEntryDeathTest, StyleSplashTimerIdentityAndLog)
{
    struct RunCase
    {
        const char *cpTitle;
        const char *cpStyleOverride;  // QT_STYLE_OVERRIDE, null: unset
        bool bNoStyleEnv;             // TARVANEL_NOSTYLE=0
        std::vector<std::string> Args;
        const char *cpStyle;
        const char *cpTimer;
    };
    const RunCase Cases[] = {
        {"plain", nullptr, false, {}, "fusion", "4000 once armed"},
        {"TARVANEL_NOSTYLE=0", "Windows", true, {}, "windows", "4000 once armed"},
        {"--nostyle", "Windows", false, {"--nostyle"}, "windows", "4000 once armed"},
        {"--NOSTYLE is no option", "Windows", false, {"--NOSTYLE"}, "fusion", "4000 once armed"},
        {"-nostyle is no option", "Windows", false, {"-nostyle"}, "fusion", "4000 once armed"},
        {"one file", nullptr, false, {"a.flac"}, "fusion", "1000 once armed"},
    };
    for (const RunCase &Case : Cases)
    {
        SCOPED_TRACE(Case.cpTitle);
        freshDataFolder(cpNullSettings);
        EXPECT_EXIT(
            {
                if (Case.cpStyleOverride != nullptr)
                    setenv("QT_STYLE_OVERRIDE", Case.cpStyleOverride, 1);
                if (Case.bNoStyleEnv)
                    setenv("TARVANEL_NOSTYLE", "0", 1);
                setProgramLoopHook(&reportAndQuit);
                exit(runWith(Case.Args));
            },
            testing::ExitedWithCode(0), "found style: Fusion");
        const QMap<QString, QString> Report = readReport();
        EXPECT_EQ(Report.value("style"), Case.cpStyle);
        EXPECT_EQ(Report.value("splash timer"), Case.cpTimer);
        EXPECT_EQ(Report.value("splash shown"), "yes");
        EXPECT_EQ(Report.value("window shown"), "no");
        EXPECT_EQ(Report.value("identity"), "calderwyn.example|Calderwyn|Tarvanel 4 Vantor|4.22.2");
        EXPECT_EQ(Report.value("paths"), "11111");

        const std::vector<std::string> Lines = logTexts();
        ASSERT_GE(Lines.size(), 4u);
        EXPECT_EQ(Lines.front(), "* Starting...");
        EXPECT_EQ(countOf(Lines, "  CoInitializeEx(): not available on this system"), 1);
        EXPECT_EQ(countOf(Lines, "  Shutting down..."), 1);
        EXPECT_EQ(Lines.back(), "* Exit");
    }
}

// The test catalogue translates the form's texts and the window's own; with
// no "translations" folder in the working folder nothing is translated.
TEST_F(ProgramEntryDeathTest, TranslationsFromTheWorkingFolder)
{
    struct CatalogueCase
    {
        const char *cpTitle;
        QString strFolder;
        const char *cpExit;
        const char *cpPlay;
        const char *cpStderr;
    };
    const CatalogueCase Cases[] = {
        {"catalogue", QStringLiteral(TARVANEL_TEST_CATALOGUE_DIR), "B&eenden", "Wiedergabe",
         "locale=de_DE, country=Germany, language=German.*application translation loaded"},
        {"no catalogue", qEnvironmentVariable("HOME"), "E&xit", "Play", "locale=de_DE, country=Germany"},
    };
    for (const CatalogueCase &Case : Cases)
    {
        SCOPED_TRACE(Case.cpTitle);
        freshDataFolder(cpNullSettings);
        EXPECT_EXIT(
            {
                setenv("LC_ALL", "de_DE.UTF-8", 1);
                if (chdir(Case.strFolder.toLocal8Bit().constData()) != 0)
                    _exit(98);
                setProgramLoopHook(&reportAndQuit);
                exit(runWith({}));
            },
            testing::ExitedWithCode(0), Case.cpStderr);
        const QMap<QString, QString> Report = readReport();
        EXPECT_EQ(Report.value("exit"), Case.cpExit);
        EXPECT_EQ(Report.value("play"), Case.cpPlay);
    }
}

// Once the application exists: each message box shown is written to the
// report ("box=<title>|<text>") and answered with Return.
void answerBoxesWithReturn()
{
    auto *pTimer = new QTimer(QCoreApplication::instance());
    QObject::connect(pTimer, &QTimer::timeout, [] {
        QWidget *pModal = QApplication::activeModalWidget();
        auto *pBox = qobject_cast<QMessageBox *>(pModal);
        if (pBox == nullptr || !pBox->isVisible())
            return;
        QFile File(reportPath());
        if (File.open(QIODevice::Append))
            File.write(("box=" + pBox->windowTitle() + "|" + pBox->text() + "\n").toUtf8());
        QTest::keyClick(pBox, Qt::Key_Return);
    });
    pTimer->start(50);
}

// Ends the start-up with -1 and both warnings after a box naming the file,
// answered with a key; the log file stays as it was.
TEST_F(ProgramEntryDeathTest, SettingsFileThatCannotBeParsed)
{
    freshDataFolder("<settings>\n\t<log enabled=\"1\"/>\n\t<engine");
    {
        QFile Log(logPath());
        ASSERT_TRUE(Log.open(QIODevice::WriteOnly));
        Log.write("earlier line\n");
    }
    EXPECT_EXIT(
        {
            qAddPreRoutine(&answerBoxesWithReturn);
            exit(runWith({}));
        },
        testing::ExitedWithCode(255), "Failed to open or create config: .+exception: main\\(\\): .+");
    QFile Report(reportPath());
    ASSERT_TRUE(Report.open(QIODevice::ReadOnly));
    const QString strReport = QString::fromUtf8(Report.readAll());
    EXPECT_TRUE(strReport.startsWith(QStringLiteral("box=Error|The settings file ") + dataFolder() +
                                     QStringLiteral("settings.xml cannot be read:\n")))
        << strReport.toStdString();
    EXPECT_EQ(strReport.count(QStringLiteral("box=")), 1);
    QFile Log(logPath());
    ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
    EXPECT_EQ(Log.readAll(), QByteArray("earlier line\n"));
}

namespace
{

// Completes the start-up, then throws from a slot run by the loop.
void throwAfterStartUp(clMainWindow &Window)
{
    QTimer::singleShot(0, &Window, [&Window] { Window.splashDone(); });
    QTimer::singleShot(0, &Window, [] { throw clException("slot failure"); });
}

}  // namespace

// The loop ends with -1 and the warning; the shutdown still deletes the
// engine, once, and the log ends with "Exit".
TEST_F(ProgramEntryDeathTest, SlotThatThrowsEndsTheLoop)
{
    freshDataFolder(cpNullSettings);
    EXPECT_EXIT(
        {
            setProgramLoopHook(&throwAfterStartUp);
            exit(runWith({"--nostate"}));
        },
        testing::ExitedWithCode(255), "exception: main\\(\\): slot failure");
    const std::vector<std::string> Lines = logTexts();
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(countOf(Lines, "  Shutting down..."), 1);
    const auto itCreated = std::find(Lines.begin(), Lines.end(), "  Engine selected: ");
    const auto itShutdown = std::find(Lines.begin(), Lines.end(), "  Shutting down...");
    EXPECT_LT(itCreated, itShutdown);
    EXPECT_EQ(Lines.back(), "* Exit");
}

// Without a display the run command says in one line how to run it and
// fails, before it installs or builds anything.
TEST(ProgramRunCommand, WithoutDisplayOneLineAndFailure)
{
    const char *cpSource = std::getenv("TARVANEL_SOURCE_DIR");
    if (cpSource == nullptr)
        GTEST_SKIP() << "TARVANEL_SOURCE_DIR names the source tree (set by ctest)";
    const std::string strCommand =
        "env -u DISPLAY -u WAYLAND_DISPLAY '" + std::string(cpSource) + "/scripts/run' --flac 2>&1";
    FILE *pPipe = popen(strCommand.c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    std::string strOutput;
    char cBuffer[256];
    while (size_t sizeRead = fread(cBuffer, 1, sizeof cBuffer, pPipe))
        strOutput.append(cBuffer, sizeRead);
    const int iStatus = pclose(pPipe);
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_NE(WEXITSTATUS(iStatus), 0);
    EXPECT_EQ(std::count(strOutput.begin(), strOutput.end(), '\n'), 1) << strOutput;
    EXPECT_NE(strOutput.find("xvfb-run"), std::string::npos) << strOutput;
}

namespace
{

QString storePath()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Calderwyn/Tarvanel 4 Vantor.conf");
}

void writeStore(const QByteArray &Text)
{
    QDir().mkpath(QFileInfo(storePath()).path());
    QFile::remove(storePath() + QStringLiteral(".damaged"));
    QFile File(storePath());
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Text);
}

QByteArray fileBytes(const QString &strPath)
{
    QFile File(strPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Completes the start-up, writes what the front panel shows, then closes the
// window (which stores the state) and quits.
void reportPanelAndClose(clMainWindow &Window)
{
    QTimer::singleShot(0, &Window, [&Window] {
        Window.splashDone();
        QFile File(reportPath());
        if (File.open(QIODevice::WriteOnly))
        {
            QTextStream Out(&File);
            bool bMeter = false;
            for (const QAction *pAction : Window.toolBar->actions())
                if (pAction->text() == QLatin1String("Metering display"))
                    bMeter = pAction->isChecked();
            Out << "meter=" << bMeter << "\n";
            Out << "volume=" << Window.dialVolume->value() << "\n";
            Out << "mode=" << Window.comboBoxMode->currentIndex() << "\n";
            Out << "display=" << Window.radioButtonTime->isChecked() << Window.radioButtonRemain->isChecked()
                << Window.radioButtonTotalRemain->isChecked() << "\n";
            Out << "format=" << Window.comboBoxFormat->currentIndex() << "\n";
            Out << "source=" << Window.comboBoxSource->currentText() << "\n";
            Out << "destination=" << Window.comboBoxDestination->currentText() << "\n";
        }
        // After the line edits' clear buttons have faded in: an animation
        // still running at the exit is left to the sanitizer as a leak.
        QTimer::singleShot(500, &Window, [&Window] {
            Window.close();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
    });
}

// One run of the program over the store's text; its report.
QMap<QString, QString> runOverStore(const QByteArray &Store, const std::vector<std::string> &Args)
{
    freshDataFolder(cpNullSettings);
    writeStore(Store);
    EXPECT_EXIT(
        {
            setProgramLoopHook(&reportPanelAndClose);
            exit(runWith(Args));
        },
        testing::ExitedWithCode(0), "");
    return readReport();
}

std::vector<std::string> stateLines(const std::vector<std::string> &Lines)
{
    std::vector<std::string> Found;
    for (const std::string &strLine : Lines)
        if (strLine.rfind("# Window state", 0) == 0)
            Found.push_back(strLine);
    return Found;
}

}  // namespace

// A stored value Qt cannot parse (a list of some 1e9 items: std::bad_alloc;
// a type whose reader crashes), of another type or out of range never stops
// the program: it is dropped
// with a '#' line and the window starts as over an empty store. A group Qt
// cannot parse is dropped from the file, which keeps the other groups and is
// written again at the end; the damaged text stays beside it.
TEST_F(ProgramEntryDeathTest, DamagedWindowStateIsDroppedAndTheProgramStarts)
{
    const QByteArray Huge = "@Variant(\\0\\0\\0\\t@Vx7)";
    const QByteArray Kept = "[ConvolutionDialog]\nImpulseDir=/kept\n";
    const QMap<QString, QString> Fresh = runOverStore(Kept, {});
    ASSERT_FALSE(Fresh.isEmpty());
    EXPECT_EQ(Fresh.value("meter"), "1");
    EXPECT_EQ(Fresh.value("source"), "");
    struct Case
    {
        const char *cpKey;
        QByteArray Value;
        bool bUnparsable;     // the whole group is dropped from the file
        const char *cpLine;  // what the '#' line holds
    };
    const Case Cases[] = {
        {"meter", Huge, true, "group MainWindow dropped: it cannot be read"},
        {"volume", Huge, true, "group MainWindow dropped: it cannot be read"},
        {"mode", Huge, true, "group MainWindow dropped: it cannot be read"},
        {"display", Huge, true, "group MainWindow dropped: it cannot be read"},
        {"source", Huge, true, "group MainWindow dropped: it cannot be read"},
        {"destination", Huge, true, "group MainWindow dropped: it cannot be read"},
        {"format", Huge, true, "group MainWindow dropped: it cannot be read"},
        {"transport", Huge, true, "group MainWindow dropped: it cannot be read"},
        {"geometry", Huge, true, "group MainWindow dropped: it cannot be read"},
        {"PlaylistDir", Huge, true, "group MainWindow dropped: it cannot be read"},
        // A type whose reader crashes on it.
        {"source", "@Variant(\\0\\0\\0\xa8t\\0\\0\\0\\0)", true, "group MainWindow dropped: it cannot be read"},
        {"meter", "maybe", false, "value meter dropped: maybe (QString) is not true or false"},
        {"volume", "loud", false, "value volume dropped: loud (QString) is not a number"},
        {"volume", "nan", false, "value volume dropped: nan (QString) is not a number"},
        {"mode", "@Variant(\\0\\0\\0\\t\\0\\0\\0\\0)", false, "value mode dropped:  (QVariantList) is not a whole number"},
        {"source", "@Variant(\\0\\0\\0\\t\\0\\0\\0\\0)", false, "value source dropped:  (QVariantList) is not a text"},
        {"display", "4", false, "value display dropped: 4 is not within 0 to 2"},
        {"mode", "-1", false, "value mode dropped: -1 is not within 0 to"},
        {"mode", "5", false, "value mode dropped: 5 is not within 0 to"},
        {"format", "99", false, "value format dropped: 99 is no output format"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::string(C.cpKey) + "=" + C.Value.toStdString());
        const QByteArray Store = Kept + "[MainWindow]\n" + C.cpKey + "=" + C.Value + "\n";
        const QMap<QString, QString> Report = runOverStore(Store, {});
        EXPECT_EQ(Report, Fresh);
        const std::vector<std::string> Lines = stateLines(logTexts());
        ASSERT_FALSE(Lines.empty());
        EXPECT_NE(Lines.front().find(C.cpLine), std::string::npos) << Lines.front();

        // The file Qt reads whole again, with the other group and the state
        // stored at the end; the damaged text beside it.
        QSettings After(storePath(), QSettings::IniFormat);
        EXPECT_NO_THROW(After.childGroups());
        EXPECT_EQ(After.value("ConvolutionDialog/ImpulseDir").toString(), QStringLiteral("/kept"));
        EXPECT_EQ(After.value("MainWindow/source", "absent").toString(), QString());
        EXPECT_EQ(fileBytes(storePath() + QStringLiteral(".damaged")), C.bUnparsable ? Store : QByteArray());
    }
}

// "--nostate" reads no stored value: the panel shows what an empty store
// gives, also over a store Qt cannot parse.
TEST_F(ProgramEntryDeathTest, NoStateReadsNoStoredValue)
{
    const QMap<QString, QString> Fresh = runOverStore(QByteArray(), {});
    const QByteArray Stored = "[MainWindow]\nmeter=false\nvolume=-12\nmode=1\ndisplay=2\nsource=/music\n";
    const QMap<QString, QString> Restored = runOverStore(Stored, {});
    EXPECT_EQ(Restored.value("meter"), "0");
    EXPECT_EQ(Restored.value("source"), "/music");
    EXPECT_EQ(runOverStore(Stored, {"--nostate"}), Fresh);
    EXPECT_EQ(runOverStore("[MainWindow]\nmeter=@Variant(\\0\\0\\0\\t@Vx7)\n", {"--nostate"}), Fresh);
}
