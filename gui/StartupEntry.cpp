/*
 * Sorts a start-up entry by the first test that matches.
 */
#include "gui/StartupEntry.h"

#include <QString>

#include "gui/clMainWindow.h"
#include "system/clDirEntry.h"

eStartupEntry startupEntryKind(const clString &strEntry)
{
    const QString strText = QString::fromUtf8(strEntry.c_str());
    if (clMainWindow::isURI(strText))
        return eStartupEntry::Address;
    // Tested before the name, so that an existing folder called "mix.m3u" is added as a folder.
    if (clDirEntry::IsDirectory(strEntry))
        return eStartupEntry::Directory;
    if (clMainWindow::isPlaylistName(strText))
        return eStartupEntry::Playlist;
    return eStartupEntry::File;
}
