// How the start-up file list hands one of its entries to the playlist.
#pragma once

#include "core/clString.h"

enum class eStartupEntry
{
    Address,    // an address with a scheme (clMainWindow::isURI)
    Directory,  // an existing folder, added whole
    Playlist,   // a ".m3u", ".m3u8" or ".pls" name, loaded
    File,       // anything else, added as a file
};

// Looks at the file system for an entry that is no address. Never throws.
eStartupEntry startupEntryKind(const clString &strEntry);
