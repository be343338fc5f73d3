// The main window over a settings file of a given text, for the tests that
// let it make its own engines (the window's engine and meter go with it),
// and back-end makers registered for a scope.
#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <utility>

#include "output/clAudioEngineFactory.h"
#include "tests/gui/FrontPanelSupport.h"

// Registers the back-end maker of strType while it lives.
class clScopedBackEnd
{
public:
    clScopedBackEnd(const char *cpType, bool bCapture, clAudioEngineFactory::Maker fnMake) : strType(cpType)
    {
        clAudioEngineFactory::Register(strType, bCapture, std::move(fnMake));
    }
    ~clScopedBackEnd() { clAudioEngineFactory::Unregister(strType); }
    clScopedBackEnd(const clScopedBackEnd &) = delete;
    clScopedBackEnd &operator=(const clScopedBackEnd &) = delete;

private:
    clString strType;
};

// The maker of back-end T from its settings element.
template <class T>
clAudioEngineFactory::Maker makerOf()
{
    return [](const clXmlElement *pElement) { return std::unique_ptr<clAudioEngine>(new T(pElement)); };
}

class clEngineWindow
{
public:
    explicit clEngineWindow(const std::string &strSettingsXml, const QStringList &ExtraArgs = {})
    {
        clFrontPanel::clearStore();
        const QString strPath = path();
        {
            clXmlElement Root;
            Root.ParseString(strSettingsXml.c_str());
            Root.WriteFile(strPath.toUtf8().constData());
        }
        pWindow = makeMainWindow(QStringList{QStringLiteral("tarvanel")} << ExtraArgs << strPath);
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
    // The settings file.
    QString path() const { return Folder.path() + QStringLiteral("/engine.xml"); }
    // Lets the line edits' clear-button fades end; a fade frees itself only
    // when it ends, not with its line edit.
    static void settle() { QTest::qWait(300); }
    clMainWindowTestPeer Peer() { return clMainWindowTestPeer(*pWindow); }

private:
    QTemporaryDir Folder;
    std::unique_ptr<clMainWindow> pWindow;
};
