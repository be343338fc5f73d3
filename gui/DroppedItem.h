// What one URL dropped onto the main window adds to the playlist.
#pragma once

#include <QString>

class QUrl;

struct clDroppedItem
{
    enum eKind
    {
        Address,    // an address of another scheme than "file", added as a URI
        Directory,  // a local folder, added whole
        Playlist,   // a local ".m3u", ".m3u8" or ".pls" file, loaded
        File,       // any other local file, added
        Nothing,    // a local path that is neither folder nor file
    };
    eKind eWhat;
    QString strItem;  // the address as text, or the local path with native separators
};

// Looks at the local file system for "file" URLs. Never throws.
clDroppedItem droppedItem(const QUrl &Url);
