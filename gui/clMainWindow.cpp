#include "gui/clMainWindow.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtGlobal>

#include "gui/DataFolder.h"
#include "gui/ShellValues.h"
#include "gui/clCommandLine.h"
#include "platform/Environment.h"
#include "platform/MainWindow.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{
// Environment writes under Qt's own lock: the network manager's bearer
// thread reads variables (qEnvironmentVariableIntValue) while the window and
// the engine set theirs, and a plain setenv may move the table it reads.
bool QtWriteEnvironment(const char *cpName, const char *cpValue)
{
    return cpValue != nullptr ? qputenv(cpName, QByteArray(cpValue)) : qunsetenv(cpName);
}
}  // namespace

clMainWindow::clMainWindow(const QStringList &Args, QWidget *pParent, Qt::WindowFlags Flags)
    : QMainWindow(pParent, Flags)
{
    setAcceptDrops(true);
    try
    {
        ArgList = Args;
        if (!ArgList.isEmpty())
            ArgList.removeFirst();
        pSettingsDoc = nullptr;
        pInterface = nullptr;

        clCommandLine CommandLine;
        CommandLine.Parse(ArgList);
        strBackendOverride = CommandLine.strBackendOverride;
        iMaximized = CommandLine.iMaximized;
        bNoState = CommandLine.bNoState;
        iFormatOverride = CommandLine.iFormatOverride;
        strConfigFile = CommandLine.strConfigFile;
        StartupFileList = CommandLine.FileList;

        hMainWindow = static_cast<std::uintptr_t>(winId());

        strDataFolder = locateDataFolder();
        if (strConfigFile.GetLength() == 0)
            strConfigFile = strDataFolder + "settings.xml";

        platform::SetEnvironmentWriter(&QtWriteEnvironment);
        pNetwork = new QNetworkAccessManager(this);
        connect(pNetwork, &QNetworkAccessManager::finished, this, &clMainWindow::networkReply);
    }
    catch (...)
    {
        qWarning("clMainWindow::clMainWindow(): exception");
    }
}

clMainWindow::~clMainWindow()
{
    if (Log.pHookContext.load() == this)
    {
        clLogFile::pHookFunc = nullptr;
        Log.pHookContext = nullptr;
    }
    try
    {
        delete pSettingsDoc;
    }
    catch (...)
    {
        qWarning("clMainWindow::~clMainWindow(): exception");
    }
}

// The meta-object code, compiled here where QNetworkReply is complete.
#include "moc_clMainWindow.cpp"
