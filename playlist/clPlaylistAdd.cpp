// Adding entries to the playlist: files, folders and addresses.
#include "playlist/clPlaylist.h"

bool clPlaylist::AddFile(const char *)
{
    return false;
}

bool clPlaylist::AddDirectory(const char *, bool)
{
    return false;
}

bool clPlaylist::AddURI(const char *, bool, bool, const clXmlElement *, bool, bool)
{
    return false;
}
