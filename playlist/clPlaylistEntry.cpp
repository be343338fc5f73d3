/*
 * Fills an entry in one step from the caller's values; nothing is opened, checked or converted
 * here.
 */
#include "playlist/clPlaylistEntry.h"

#include <utility>

// A null cpURI becomes an empty text, as a null mime type does. The reader pointer is moved in, so
// the entry takes over the caller's share.
clPlaylistEntry::clPlaylistEntry(uint32_t uiTypeCode, const char *cpURI, const char *cpMimeType, double dLengthSeconds,
                                 const clTrackInfo &Info, bool bTransientEntry, bool bSecureEntry,
                                 bool bFreewheelStream, std::shared_ptr<clAudioTransport> spReader)
    : uiType(uiTypeCode), bTransient(bTransientEntry), bSecure(bSecureEntry), bFreewheel(bFreewheelStream),
      dLength(dLengthSeconds), strURI(cpURI != nullptr ? cpURI : ""), strMimeType(cpMimeType != nullptr ? cpMimeType : ""),
      TrackInfo(Info), spTransport(std::move(spReader))
{
}
