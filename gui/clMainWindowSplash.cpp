// The start-up's end after the splash screen: the saved layout, the engine
// and the command line's files.
#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QSplashScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <exception>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "gui/StartupEntry.h"
#include "gui/StateStore.h"
#include "gui/clMainWindow.h"
#include "system/clDirEntry.h"
#include "system/clLogFile.h"

namespace
{

// A local path of the command line as an absolute one, taken from the
// current folder as the shell meant it; addresses as they are.
clString fromCurrentFolder(const clString &strEntry)
{
    // With D:/Music as the current folder, "a.flac" becomes "D:/Music/a.flac". A path that is
    // already absolute keeps its place.
    const QString strText = QString::fromUtf8(strEntry.c_str());
    if (clMainWindow::isURI(strText))
        return strEntry;
    return clString(QDir::current().absoluteFilePath(strText).toUtf8().constData());
}

}  // namespace

// Runs each stored value through its restore function. A value that Qt refuses is logged and
// removed from the store, so it is not tried again at the next start; a missing key reads as an
// empty array and is refused in the same way.
void clMainWindow::restoreLayout()
{
    Log.Add(' ', "Restore GUI state");
    struct LayoutKey
    {
        const char *cpKey;
        const char *cpFailure;
        bool (*fnRestore)(clMainWindow &W, const QByteArray &Value);
    };
    // The lambdas capture nothing and so fit the plain function pointer. The 1 passed to
    // restoreState() is a version number: Qt refuses a state saved under a different one.
    static const LayoutKey Keys[] = {
        {"geometry", "Failed to restore main window geometry",
         [](clMainWindow &W, const QByteArray &Value) { return W.restoreGeometry(Value); }},
        {"state", "Failed to restore main window state",
         [](clMainWindow &W, const QByteArray &Value) { return W.restoreState(Value, 1); }},
        {"splitter", "Failed to restore splitter state",
         [](clMainWindow &W, const QByteArray &Value) { return W.splitterTransport->restoreState(Value); }},
        {"tracksgeo", "Failed to restore tracks geometry",
         [](clMainWindow &W, const QByteArray &Value) { return W.tableTracks->restoreGeometry(Value); }},
    };
    for (const LayoutKey &Key : Keys)
    {
        const QString strKey = QString::fromLatin1(Key.cpKey);
        if (!Key.fnRestore(*this, pSettings->value(strKey).toByteArray()))
        {
            Log.Add('#', Key.cpFailure);
            pSettings->remove(strKey);
        }
    }
    // The restored window state can include a hidden toolbar, so this has to follow the loop.
    toolBar->setVisible(true);
}

// The layout is restored before the window is shown, so that it does not appear in one place and
// jump to another. The engine comes next, then the stored state, and the command line's files
// last, because they override the stored choice.
void clMainWindow::splashDone()
{
    if (!bNoState)
        restoreLayout();
    setDialPalette(dialVolume->value());
    setTrackTableHeaders();
    if (iMaximized == 1)
        showMaximized();
    else
        show();
    // "--nostate" reads nothing stored: the meter shows, as over an empty store.
    pActionMeter->setChecked(bNoState || storedBool(*pSettings, "meter", true));
    if (pSplashScreen != nullptr)
        pSplashScreen->finish(this);

    try
    {
        createEngine();
        // Defaults first, stored values over them; restoreUIState() returns at once under
        // bNoState, which leaves the defaults standing.
        setDefaults(false);
        restoreUIState();
        switchConvolutionOn();
    }
    catch (const std::exception &e)
    {
        Log.Add('!', (std::string("createEngine(): ") + e.what()).c_str());
        // Only noted here, so that the warning and the settings dialog it opens run outside the
        // handler.
        bDeviceFailed = true;
    }
    catch (...)
    {
        Log.Add('!', "createEngine(): unknown exception");
        bDeviceFailed = true;
    }
    if (bDeviceFailed)
        showDeviceWarning();

    // One entry is not enough: the first names the destination and the rest are sources. The
    // engine is tested after the warning, since the settings dialog deletes and recreates it.
    if (StartupFileList.size() >= 2 && pTarvanelEngine != nullptr)
        takeStartupFiles();
    // What the line shows now is the start's choice, not an edit.
    showSource(comboBoxSource->currentText());
}

// Needs at least two entries and an engine, both checked by splashDone(). An empty playlist is
// selected first, so the entries do not mix with an earlier transport.
void clMainWindow::takeStartupFiles()
{
    try
    {
        setTransport(clString(""));
        QTarvanelEngine *pEngine = pTarvanelEngine;
        for (clString &strEntry : StartupFileList)
            strEntry = fromCurrentFolder(strEntry);
        comboBoxDestination->lineEdit()->setText(QString::fromUtf8(StartupFileList.front().c_str()));
        // setText() does not emit editingFinished, so it is emitted by hand to run the same slots
        // as a typed destination.
        Q_EMIT comboBoxDestination->lineEdit()->editingFinished();
        // Removed once used; from here on the list holds sources only. For "out a.flac b.flac",
        // a.flac and b.flac are left.
        StartupFileList.erase(StartupFileList.begin());

        // A single folder is opened as the source itself, as if typed; a folder among several
        // entries is added to the playlist instead.
        if (StartupFileList.size() == 1 && clDirEntry::IsDirectory(StartupFileList.front()))
        {
            comboBoxSource->lineEdit()->setText(QString::fromUtf8(StartupFileList.front().c_str()));
            Q_EMIT comboBoxSource->lineEdit()->editingFinished();
            StartupFileList.clear();
        }
        else
        {
            // An empty line stands for the playlist.
            showSource(QString());
            for (const clString &strEntry : StartupFileList)
            {
                switch (startupEntryKind(strEntry))
                {
                case eStartupEntry::Address:
                    pEngine->PlaylistAddURI(strEntry.c_str(), 0, 0, nullptr, false, false);
                    break;
                case eStartupEntry::Directory:
                    pEngine->PlaylistAddDirectory(strEntry.c_str());
                    break;
                case eStartupEntry::Playlist:
                    pEngine->PlaylistLoad(strEntry.c_str());
                    break;
                case eStartupEntry::File:
                    pEngine->PlaylistAddFile(strEntry.c_str());
                    break;
                }
            }
        }

        // One refresh after the loop covers the added entries, however many there were.
        if (pEngine->GetTransport() != nullptr)
        {
            setTrackTableHeaders();
            updateTrackList();
        }
        if (iFormatOverride > 0)
            selectFormatOverride();
    }
    catch (const clException &e)
    {
        Log.Add('#', e.what());
    }
    catch (...)
    {
        Log.Add('#', "unknown exception");
    }
}
