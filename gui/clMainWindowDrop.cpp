// Files, folders, playlists and addresses dropped onto the window.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <exception>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "system/clLogFile.h"

namespace
{

// Logs ' ' strDone or '#' strFailed, each followed by strItem.
void logDropResult(bool bOk, const char *cpDone, const char *cpFailed, const QString &strItem)
{
    const std::string strUtf8 = strItem.toUtf8().toStdString();
    if (bOk)
        Log.Add(' ', (cpDone + strUtf8).c_str());
    else
        Log.Add('#', (cpFailed + strUtf8).c_str());
}

// Adds one dropped item to the engine's playlist.
void addDroppedUrl(QTarvanelEngine &Engine, const QUrl &Url)
{
    const QString strUrl = Url.toString();
    Log.Add(' ', ("Drop event: " + strUrl.toUtf8().toStdString()).c_str());
    if (Url.scheme() != QLatin1String("file"))
    {
        logDropResult(Engine.PlaylistAddURI(strUrl.toUtf8().constData(), 0, 0, nullptr, false, false),
                      "Playlist add URI: ", "Playlist add URI failed: ", strUrl);
        return;
    }
    const QString strPath = QDir::toNativeSeparators(Url.toLocalFile());
    const QByteArray Path = strPath.toUtf8();
    const QFileInfo Info(strPath);
    if (Info.isDir())
        logDropResult(Engine.PlaylistAddDirectory(Path.constData()), "Playlist add directory: ",
                      "Playlist add directory failed: ", strPath);
    else if (!Info.isFile())
        return;
    else if (clMainWindow::isPlaylistName(strPath))
        logDropResult(Engine.PlaylistLoad(Path.constData()), "Load playlist: ", "Load playlist failed: ", strPath);
    else
        logDropResult(Engine.PlaylistAddFile(Path.constData()), "Playlist add file: ", "Playlist add file failed: ",
                      strPath);
}

}  // namespace

void clMainWindow::dragEnterEvent(QDragEnterEvent *pEvent)
{
    if (pEvent->mimeData()->hasUrls())
        pEvent->acceptProposedAction();
}

void clMainWindow::dropEvent(QDropEvent *pEvent)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (pEngine == nullptr || !pEvent->mimeData()->hasUrls())
        return;
    try
    {
        comboBoxSource->lineEdit()->clear();
        if (!pEngine->IsPlaylistTransport())
        {
            pEngine->PlaylistClear();
            setTransport(clString(""));
        }
        for (const QUrl &Url : pEvent->mimeData()->urls())
            addDroppedUrl(*pEngine, Url);
        updateTrackListMissing();
    }
    catch (const std::exception &X)
    {
        Log.Add('!', (std::string("clMainWindow::dropEvent(): ") + X.what()).c_str());
    }
}
