/*
 * Sorts a dropped URL by asking the file system what a local path is, and looks at the playlist
 * name last.
 */
#include "gui/DroppedItem.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "gui/clMainWindow.h"

clDroppedItem droppedItem(const QUrl &Url)
{
    if (Url.scheme() != QLatin1String("file"))
        return {clDroppedItem::Address, Url.toString()};
    const QString strPath = QDir::toNativeSeparators(Url.toLocalFile());
    const QFileInfo Info(strPath);
    if (Info.isDir())
        return {clDroppedItem::Directory, strPath};
    if (!Info.isFile())
        return {clDroppedItem::Nothing, strPath};
    // Reached only for existing files: a folder named "a.m3u" has already been returned as
    // Directory.
    if (clMainWindow::isPlaylistName(strPath))
        return {clDroppedItem::Playlist, strPath};
    return {clDroppedItem::File, strPath};
}
