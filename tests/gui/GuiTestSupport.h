// Helpers of the GUI tests: environment changes undone at scope end, a
// translator that marks one context, the main window as the process entry
// builds it, and Qt messages and log lines captured while a test runs.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QTranslator>
#include <QtGlobal>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "tests/FileSizeLimit.h"
#include "gui/clMainWindow.h"
#include "system/clLogFile.h"

// Sets (or with a null value removes) an environment variable; restores the
// previous state on destruction.
class clScopedEnv
{
public:
    clScopedEnv(const char *cpName, const QByteArray &Value, bool bSet = true)
        : cpVar(cpName), bWasSet(qEnvironmentVariableIsSet(cpName)), Old(qgetenv(cpName))
    {
        if (bSet)
            qputenv(cpVar, Value);
        else
            qunsetenv(cpVar);
    }
    ~clScopedEnv()
    {
        if (bWasSet)
            qputenv(cpVar, Old);
        else
            qunsetenv(cpVar);
    }
    clScopedEnv(const clScopedEnv &) = delete;
    clScopedEnv &operator=(const clScopedEnv &) = delete;

private:
    const char *cpVar;
    bool bWasSet;
    QByteArray Old;
};

// Makes strDir the working directory; the former one comes back at scope
// end.
class clScopedCurrentDir
{
public:
    explicit clScopedCurrentDir(const QString &strDir) : strOld(QDir::currentPath()) { QDir::setCurrent(strDir); }
    ~clScopedCurrentDir() { QDir::setCurrent(strOld); }
    clScopedCurrentDir(const clScopedCurrentDir &) = delete;
    clScopedCurrentDir &operator=(const clScopedCurrentDir &) = delete;

private:
    QString strOld;
};

// Replaces every text of one translation context by "<" text ">".
class clMarkingTranslator : public QTranslator
{
public:
    explicit clMarkingTranslator(const char *cpContext) : cpMarked(cpContext) {}
    bool isEmpty() const override { return false; }
    QString translate(const char *cpContext, const char *cpSource, const char *, int) const override
    {
        if (qstrcmp(cpContext, cpMarked) != 0)
            return QString();
        return QStringLiteral("<") + QString::fromUtf8(cpSource) + QStringLiteral(">");
    }

private:
    const char *cpMarked;
};

// The window built from ArgList (program path first) with setupActions().
inline std::unique_ptr<clMainWindow> makeMainWindow(const QStringList &ArgList = {QStringLiteral("tarvanel")})
{
    auto pWindow = std::make_unique<clMainWindow>(ArgList);
    pWindow->setupActions();
    return pWindow;
}

// Qt warnings and debug messages, while it lives.
class clQtWarnings
{
public:
    clQtWarnings()
    {
        pActive = this;
        Previous = qInstallMessageHandler(&Handler);
    }
    ~clQtWarnings()
    {
        qInstallMessageHandler(Previous);
        pActive = nullptr;
    }
    QStringList Warnings;
    QStringList Debug;

private:
    static void Handler(QtMsgType eType, const QMessageLogContext &, const QString &strText)
    {
        if (pActive == nullptr)
            return;
        if (eType == QtWarningMsg)
            pActive->Warnings << strText;
        else if (eType == QtDebugMsg)
            pActive->Debug << strText;
    }
    inline static clQtWarnings *pActive = nullptr;
    QtMessageHandler Previous = nullptr;
};

// Log lines as "<level> <text>", while it lives.
class clLogLines
{
public:
    clLogLines()
    {
        Log.pHookContext = this;
        clLogFile::pHookFunc = &Hook;
    }
    ~clLogLines()
    {
        clLogFile::pHookFunc = nullptr;
        Log.pHookContext = nullptr;
    }
    clLogLines(const clLogLines &) = delete;
    clLogLines &operator=(const clLogLines &) = delete;

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        return Lines;
    }
    // The lines of level cLevel.
    std::vector<std::string> lines(char cLevel)
    {
        std::vector<std::string> vecLevel;
        for (const std::string &strLine : lines())
            if (strLine[0] == cLevel)
                vecLevel.push_back(strLine);
        return vecLevel;
    }

private:
    static void Hook(void *pContext, char cLevel, const char *cpText, const char *)
    {
        auto *pThis = static_cast<clLogLines *>(pContext);
        std::lock_guard<std::mutex> Lock(pThis->Mutex);
        pThis->Lines.push_back(std::string(1, cLevel) + " " + cpText);
    }
    std::mutex Mutex;
    std::vector<std::string> Lines;
};

// A shown message box as the user saw it.
struct ShownBox
{
    QString strTitle, strText;
    QMessageBox::Icon eIcon;
    QMessageBox::StandardButtons Buttons;
    QWidget *pParent;
};

// Answers every message box with OK as soon as it shows, while it lives.
class clBoxAnswerer
{
public:
    clBoxAnswerer()
    {
        QObject::connect(&Timer, &QTimer::timeout, [this] { answer(); });
        Timer.start(5);
    }
    std::vector<ShownBox> Boxes;

private:
    void answer()
    {
        for (QWidget *pWidget : QApplication::allWidgets())
        {
            auto *pBox = qobject_cast<QMessageBox *>(pWidget);
            if (pBox == nullptr || !pBox->isVisible())
                continue;
            Boxes.push_back({pBox->windowTitle(), pBox->text(), pBox->icon(), pBox->standardButtons(),
                             pBox->parentWidget()});
            pBox->button(QMessageBox::Ok)->click();
        }
    }
    QTimer Timer;
};

// The widget's window as the screen shows it, saved as screenshots/cpName
// (below the working folder) for a person to look at; false when the save
// failed.
inline bool saveShownWindow(const QWidget &Widget, const char *cpName, QImage &Shot)
{
    Shot = QGuiApplication::primaryScreen()->grabWindow(Widget.winId()).toImage();
    return QDir().mkpath(QStringLiteral("screenshots")) &&
           Shot.save(QStringLiteral("screenshots/") + QString::fromUtf8(cpName));
}

// The colours of every second pixel of every second row: a drawn window
// has many, a blank one a few.
inline int sampledColours(const QImage &Shot)
{
    QSet<QRgb> Colours;
    for (int y = 0; y < Shot.height(); y += 2)
        for (int x = 0; x < Shot.width(); x += 2)
            Colours.insert(Shot.pixel(x, y));
    return int(Colours.size());
}
