// The playlist's editing front: the tool bar's four playlist actions and the
// slots that add, remove, move and clear entries by name or row.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTableWidget>

#include "engine/QTarvanelEngine.h"
#include "gui/LoggedSlot.h"
#include "gui/ShellValues.h"
#include "gui/StateStore.h"
#include "gui/clMainWindow.h"
#include "system/clDirEntry.h"

namespace
{

// Opening and saving share this key, so each starts in the folder the other used last.
const char cpPlaylistDirKey[] = "PlaylistDir";

clString nativePath(const QString &strPath)
{
    return clString(QDir::toNativeSeparators(strPath).toUtf8().constData());
}

}  // namespace

// Falls back to the home folder while nothing is stored under cpKey. The settings export and
// import use it too, with a key of their own.
QString clMainWindow::rememberedFolder(const char *cpKey) const
{
    return storedText(*pSettings, cpKey, QDir::homePath());
}

void clMainWindow::refreshClearedTable()
{
    // Rebuilding the rows can move the current cell; with signals blocked, that does not pass for
    // a selection by the user.
    tableTracks->blockSignals(true);
    setTrackTableHeaders();
    updateTrackList();
    tableTracks->blockSignals(false);
}

void clMainWindow::activatePlaylistTriggered(bool)
{
    runLogged("clMainWindow::activatePlaylistTriggered(): ", [this] {
        if (pTarvanelEngine != nullptr)
            setTransport(clString(""));
    });
}

// Empties the playlist, then brings the window in line. If the playlist is the current transport,
// redrawing the table is enough; otherwise the window switches over to it.
void clMainWindow::clearPlaylistTriggered(bool)
{
    runLogged("clMainWindow::clearPlaylistTriggered(): ", [this] {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        pEngine->PlaylistClear();
        if (pEngine->IsPlaylistTransport())
            refreshClearedTable();
        else
            activatePlaylistTriggered();
    });
}

void clMainWindow::openPlaylistTriggered(bool)
{
    runLogged("clMainWindow::openPlaylistTriggered(): ", [this] {
        if (pTarvanelEngine == nullptr)
            return;
        const QString strFile =
            QFileDialog::getOpenFileName(this, tr("Open playlist"), rememberedFolder(cpPlaylistDirKey),
                                         tr("Playlists (*.pls *.m3u *.m3u8);;All files (*)"));
        const QFileInfo Info(strFile);
        // An empty name means the dialog was cancelled. The isFile() test also means the file
        // exists, which canonicalPath() below needs to give a folder.
        if (strFile.isEmpty() || !Info.isFile())
            return;
        pSettings->setValue(QString::fromUtf8(cpPlaylistDirKey), Info.canonicalPath());
        // The old entries go before the chosen list is opened, so the two don't mix.
        clearPlaylistTriggered();
        setTransport(nativePath(strFile));
    });
}

void clMainWindow::savePlaylistTriggered(bool)
{
    runLogged("clMainWindow::savePlaylistTriggered(): ", [this] {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        QString strFile = QFileDialog::getSaveFileName(this, tr("Save playlist"), rememberedFolder(cpPlaylistDirKey),
                                                       tr("M3U8 files (*.m3u8)"));
        if (strFile.isEmpty())
            return;
        // "list" becomes "list.m3u8" and "list.txt" becomes "list.txt.m3u8", while "list.M3U8"
        // stays as typed.
        if (!strFile.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive))
            strFile += QLatin1String(".m3u8");
        // absolutePath() works for a file that is yet to be written, where canonicalPath() would
        // be empty.
        pSettings->setValue(QString::fromUtf8(cpPlaylistDirKey), QFileInfo(strFile).absolutePath());
        // A failed save is reported by the return value, so it needs its own message here.
        if (!pEngine->PlaylistSave(nativePath(strFile).c_str()))
            QMessageBox::warning(this, tr("Error"), tr("Playlist save error!"), QMessageBox::Ok);
    });
}

// Adds one source, which may be a URI, a directory or a file. bTransient matters for URIs only.
void clMainWindow::playlistAdd(const QString &strSource, bool bTransient)
{
    runLogged("clMainWindow::playlistAdd(): ", [&] {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        // Coming from another transport, the playlist is emptied and made current first, so the
        // new entry does not join leftovers from earlier use.
        if (!pEngine->IsPlaylistTransport())
        {
            pEngine->PlaylistClear();
            setTransport(clString(""));
        }
        const clString strText(strSource.toUtf8().constData());
        // URIs are sorted out first, as they are not paths to look up on disk. Whatever is neither
        // a URI nor a directory is taken as a file.
        if (isURI(strSource))
            pEngine->PlaylistAddURI(strText.c_str(), bTransient ? 1 : 0, 0, nullptr, false, false);
        else if (clDirEntry::IsDirectory(strText))
            pEngine->PlaylistAddDirectory(strText.c_str());
        else
            pEngine->PlaylistAddFile(strText.c_str());
        updateTrackListMissing();
    });
}

namespace
{

// The playlist command on the entry of a table row, then the table rebuilt.
template <class Command>
void editRow(clMainWindow &Window, int iRow, Command &&fnCommand)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (pEngine == nullptr)
        return;
    // The offset comes from the playlist itself, not from the current transport. With a first
    // track of 1, row 2 becomes track 3.
    const uint32_t uFirst = pEngine->GetPlaylist()->GetFirstTrack();
    fnCommand(*pEngine, iRow + static_cast<int32_t>(uFirst));
    Window.setTrackTableHeaders();
    Window.updateTrackList();
}

}  // namespace

void clMainWindow::playlistRemove(int iRow)
{
    // The three row commands differ only in the engine call; editRow() supplies the null check,
    // the track number and the table refresh.
    runLogged("clMainWindow::playlistRemove(): ", [&] {
        editRow(*this, iRow, [](QTarvanelEngine &Engine, int32_t iTrack) { Engine.PlaylistRemove(iTrack); });
    });
}

void clMainWindow::playlistMoveUp(int iRow)
{
    runLogged("clMainWindow::playlistMoveUp(): ", [&] {
        editRow(*this, iRow, [](QTarvanelEngine &Engine, int32_t iTrack) { Engine.PlaylistMoveUp(iTrack); });
    });
}

void clMainWindow::playlistMoveDown(int iRow)
{
    runLogged("clMainWindow::playlistMoveDown(): ", [&] {
        editRow(*this, iRow, [](QTarvanelEngine &Engine, int32_t iTrack) { Engine.PlaylistMoveDown(iTrack); });
    });
}

void clMainWindow::playlistClear()
{
    // Goes through the tool bar's action, so both ways of clearing follow the same rule for the
    // current transport.
    runLogged("clMainWindow::playlistClear(): ", [this] { clearPlaylistTriggered(); });
}
