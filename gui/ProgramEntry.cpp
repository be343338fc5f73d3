/*
 * Runs the program from process setup to exit code. runProgram prepares the platform and owns the
 * application, window and splash screen; runApplication fills these owners, so that whatever was
 * built before an exception is still torn down in order by its caller. Display attributes come
 * before the application object, and translations and identity before the window. The loop hook
 * and the note flag are process-wide and outlast a single run.
 */
#include "gui/ProgramEntry.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QSplashScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <QtGlobal>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>

#include "gui/ApplicationSetup.h"
#include "gui/ShellValues.h"
#include "gui/StopSignals.h"
#include "gui/clApplication.h"
#include "gui/clMainWindow.h"
#include "net/clWin32Socket.h"
#include "platform/ProcessSetup.h"
#include "system/clLogFile.h"

namespace
{

std::atomic<ProgramLoopHook> pLoopHook{nullptr};
// The component runtime's note is written once per process.
std::atomic<bool> bComNoted{false};

// The application attributes asked for by the environment and the
// arguments; true when the style is to stay as it is.
bool applyDisplayOptions(int iArgc, char **cppArgv)
{
    // A variable counts as soon as it exists, even when empty. Arguments can only switch an option
    // on, since each is OR-ed in.
    bool bHighDpi = qEnvironmentVariableIsSet("TARVANEL_HIGHDPI");
    bool bFixedDpi = qEnvironmentVariableIsSet("TARVANEL_FIXEDDPI");
    bool bNoStyle = qEnvironmentVariableIsSet("TARVANEL_NOSTYLE");
    for (int i = 0; i < iArgc; i++)
    {
        const QString strArg = QString::fromUtf8(cppArgv[i]);
        bHighDpi |= strArg == QLatin1String("--highdpi");
        bFixedDpi |= strArg == QLatin1String("--fixeddpi");
        bNoStyle |= strArg == QLatin1String("--nostyle");
    }
    if (bHighDpi)
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    if (bFixedDpi)
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    return bNoStyle;
}

// The program's catalogue from "translations" under the working folder and,
// only when it loads, Qt's own.
void loadTranslations(QApplication &App)
{
    const QLocale Locale = QLocale::system();
    qDebug("locale=%s, country=%s, language=%s", Locale.name().toLatin1().constData(),
           QLocale::countryToString(Locale.country()).toLatin1().constData(),
           QLocale::languageToString(Locale.language()).toLatin1().constData());

    auto *pProgram = new QTranslator(&App);
    // The locale's more specific names are tried first, such as tarvanel_de_DE.qm before
    // tarvanel_de.qm.
    if (!pProgram->load(Locale, QStringLiteral("tarvanel"), QStringLiteral("_"), QStringLiteral("translations")))
    {
        delete pProgram;
        return;
    }
    qDebug("application translation loaded");
    App.installTranslator(pProgram);

    auto *pQt = new QTranslator(&App);
    const QString strQtFolder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (pQt->load(Locale, QStringLiteral("qt"), QStringLiteral("_"), strQtFolder))
        qDebug("system translation loaded from: %s", strQtFolder.toLatin1().constData());
    else if (pQt->load(Locale, QStringLiteral("qt"), QStringLiteral("_"), QStringLiteral("translations")))
        qDebug("system translation loaded");
    else
        return;
    // Qt searches the translator installed last first, so its own catalogue is asked before the
    // program's.
    App.installTranslator(pQt);
}

void addLibraryPaths()
{
    // Qt knows this folder only once the application object exists.
    const QString strFolder = QCoreApplication::applicationDirPath();
    for (const char *cpSub : {"/generic", "/platforms", "/styles", "/imageformats", "/iconengines"})
        QCoreApplication::addLibraryPath(strFolder + QLatin1String(cpSub));
}

// The application, the window and the event loop; the caller tears down.
int runApplication(int &iArgc, char **cppArgv, std::unique_ptr<clApplication> &upApp,
                   std::unique_ptr<clMainWindow> &upWindow, std::unique_ptr<QSplashScreen> &upSplash)
{
    registerResources();
    // High-DPI scaling takes effect only when its attribute is set before the application object
    // is constructed.
    const bool bNoStyle = applyDisplayOptions(iArgc, cppArgv);
    // QApplication keeps a reference to the argument count, so iArgc is passed by reference down
    // from runProgram, where it outlives upApp.
    upApp = std::make_unique<clApplication>(iArgc, cppArgv);
    if (!bNoStyle)
        QApplication::setStyle(QStringLiteral("Fusion"));
    for (const QString &strStyle : QStyleFactory::keys())
        qDebug("found style: %s", strStyle.toUtf8().constData());
    addLibraryPaths();
    loadTranslations(*upApp);
    setApplicationIdentity();

    upWindow = std::make_unique<clMainWindow>(QCoreApplication::arguments());
    clWin32Socket Sockets;
    upWindow->initialize();
    // exchange returns the old value, so only the first run in a process sees false and logs.
    if (!bComNoted.exchange(true))
        Log.Add(' ', "CoInitializeEx(): not available on this system");
    upWindow->setupActions();
    // Connected by name at run time: renaming the slot would still compile, but the connection
    // would then fail with just a warning.
    QObject::connect(upApp.get(), SIGNAL(aboutToQuit()), upWindow.get(), SLOT(appAboutToQuit()));
    watchStopSignals(*upWindow);

    const QPixmap Picture(QStringLiteral(":/splash.png"));
    upSplash = std::make_unique<QSplashScreen>(Picture, Qt::SplashScreen);
    pSplashScreen = upSplash.get();
    upSplash->show();

    // Owned by the window, so a pending timeout goes away with it.
    auto *pTimer = new QTimer(upWindow.get());
    pTimer->setObjectName(QStringLiteral("splashTimer"));
    pTimer->setSingleShot(true);
    QObject::connect(pTimer, &QTimer::timeout, upWindow.get(), &clMainWindow::splashDone);
    pTimer->start(StartupFileList.empty() ? 4000 : 1000);

    // Runs when everything is built and the splash timer is started, just before the event loop is
    // entered.
    if (ProgramLoopHook pHook = pLoopHook.load())
        pHook(*upWindow);
    return QApplication::exec();
}

}  // namespace

int runProgram(int iArgc, char **cppArgv)
{
    platform::PrepareFloatingPoint();
    // The returns of 1 and 2 come before anything is built, so they skip the teardown and the
    // "Exit" line.
    if (platform::ComInitialize() != 0)
        return 1;
    if (platform::EnableLockMemory() != 0)
        return 2;

    int iExitCode = -1;
    std::unique_ptr<clApplication> upApp;
    std::unique_ptr<clMainWindow> upWindow;
    std::unique_ptr<QSplashScreen> upSplash;
    try
    {
        iExitCode = runApplication(iArgc, cppArgv, upApp, upWindow, upSplash);
    }
    catch (const std::exception &X)
    {
        qWarning("exception: main(): %s", X.what());
        iExitCode = -1;
    }
    catch (...)
    {
        qWarning("exception: main(): unknown");
        iExitCode = -1;
    }

    // No log line may reach the window once it is gone.
    clLogFile::pHookFunc = nullptr;
    Log.pHookContext = nullptr;
    pSplashScreen = nullptr;
    // Widgets must be destroyed while the QApplication still exists, so the splash screen and
    // window go before upApp.
    upSplash.reset();
    upWindow.reset();
    upApp.reset();
    Log.Add('*', "Exit");
    return iExitCode;
}

// Takes effect in a run that has not yet reached its event loop; null removes the hook.
void setProgramLoopHook(ProgramLoopHook pHook)
{
    pLoopHook = pHook;
}
