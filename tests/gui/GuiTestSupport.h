// Helpers of the GUI tests: environment changes undone at scope end, a
// translator that marks one context, and the main window as the process
// entry builds it.
#pragma once

#include <QStringList>
#include <QTranslator>
#include <QtGlobal>
#include <memory>

#include "gui/clMainWindow.h"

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

// Qt warnings, while it lives.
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

private:
    static void Handler(QtMsgType eType, const QMessageLogContext &, const QString &strText)
    {
        if (eType == QtWarningMsg && pActive != nullptr)
            pActive->Warnings << strText;
    }
    inline static clQtWarnings *pActive = nullptr;
    QtMessageHandler Previous = nullptr;
};
