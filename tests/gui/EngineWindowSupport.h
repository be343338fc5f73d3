// The main window over a settings file of a given text, for the tests that
// let it make its own engines; the window's engine and meter go with it.
#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "tests/gui/FrontPanelSupport.h"

class clEngineWindow
{
public:
    explicit clEngineWindow(const std::string &strSettingsXml)
    {
        clFrontPanel::clearStore();
        const QString strPath = Folder.path() + QStringLiteral("/engine.xml");
        {
            clXmlElement Root;
            Root.ParseString(strSettingsXml.c_str());
            Root.WriteFile(strPath.toUtf8().constData());
        }
        pWindow = makeMainWindow(QStringList{QStringLiteral("tarvanel"), strPath});
        pWindow->loadConfig();
    }
    ~clEngineWindow()
    {
        pWindow->deleteEngine();
        pWindow.reset();
        clFrontPanel::clearStore();
    }
    clEngineWindow(const clEngineWindow &) = delete;
    clEngineWindow &operator=(const clEngineWindow &) = delete;

    clMainWindow &Window() { return *pWindow; }
    clMainWindowTestPeer Peer() { return clMainWindowTestPeer(*pWindow); }

private:
    QTemporaryDir Folder;
    std::unique_ptr<clMainWindow> pWindow;
};
