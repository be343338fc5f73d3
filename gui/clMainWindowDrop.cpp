// Files, folders, playlists and addresses dropped onto the window.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <exception>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/DroppedItem.h"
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
    // Written before the item is classified, so one that turns out to be Nothing still leaves a
    // trace in the log.
    Log.Add(' ', ("Drop event: " + Url.toString().toUtf8().toStdString()).c_str());
    const clDroppedItem Item = droppedItem(Url);
    // Kept in a named variable because constData() points into it and has to stay valid during the
    // engine call.
    const QByteArray Utf8 = Item.strItem.toUtf8();
    // A failed item is only logged and the function returns normally, so the loop in dropEvent
    // goes on to the next one.
    switch (Item.eWhat)
    {
    case clDroppedItem::Address:
        logDropResult(Engine.PlaylistAddURI(Utf8.constData(), 0, 0, nullptr, false, false), "Playlist add URI: ",
                      "Playlist add URI failed: ", Item.strItem);
        break;
    case clDroppedItem::Directory:
        logDropResult(Engine.PlaylistAddDirectory(Utf8.constData()), "Playlist add directory: ",
                      "Playlist add directory failed: ", Item.strItem);
        break;
    case clDroppedItem::Playlist:
        logDropResult(Engine.PlaylistLoad(Utf8.constData()), "Load playlist: ", "Load playlist failed: ",
                      Item.strItem);
        break;
    case clDroppedItem::File:
        logDropResult(Engine.PlaylistAddFile(Utf8.constData()), "Playlist add file: ", "Playlist add file failed: ",
                      Item.strItem);
        break;
    case clDroppedItem::Nothing:
        break;
    }
}

}  // namespace

void clMainWindow::dragEnterEvent(QDragEnterEvent *pEvent)
{
    // Qt delivers a drop only if the drag was accepted on entry, so dropEvent depends on this.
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
        // With a playlist already active the dropped items are added to it. Otherwise the list is
        // emptied and the transport reset, which has to happen before the loop or the new items
        // would be lost.
        if (!pEngine->IsPlaylistTransport())
        {
            pEngine->PlaylistClear();
            setTransport(clString(""));
        }
        for (const QUrl &Url : pEvent->mimeData()->urls())
            addDroppedUrl(*pEngine, Url);
        // Once for the whole drop, after the last item, including when some items failed. An
        // exception from an item skips it.
        updateTrackListMissing();
    }
    catch (const std::exception &X)
    {
        Log.Add('!', (std::string("clMainWindow::dropEvent(): ") + X.what()).c_str());
    }
}
