// clPlaylistEntry: how one playlist track is played: the reader kind, the
// path or URI, the mime type, the length, the track record, three flags and
// a reader already opened when the entry was made. Copies copy the texts and
// share the record's texts, picture and metadata and the reader.
#pragma once

#include <cstdint>
#include <memory>

#include "core/clString.h"
#include "sources/clAudioTransport.h"
#include "track/clTrackInfo.h"

class clPlaylistEntry
{
public:
    // A null cpMimeType leaves the mime type empty; spReader may be empty.
    clPlaylistEntry(uint32_t uiTypeCode, const char *cpURI, const char *cpMimeType, double dLengthSeconds,
                    const clTrackInfo &Info, bool bTransientEntry, bool bSecureEntry, bool bFreewheelStream,
                    std::shared_ptr<clAudioTransport> spReader);
    clPlaylistEntry(const clPlaylistEntry &) = default;
    clPlaylistEntry &operator=(const clPlaylistEntry &) = default;
    virtual ~clPlaylistEntry() = default;

    // clAudioTransport::TRANSPORT_* code of the reader that plays the entry.
    uint32_t uiType;
    // Played once: moving on from it removes the list's first entry.
    bool bTransient;
    // Never written out.
    bool bSecure;
    // The stream factory's freewheel switch.
    bool bFreewheel;
    // Seconds; 0 or negative when unknown.
    double dLength;
    clString strURI;
    clString strMimeType;
    clTrackInfo TrackInfo;
    // A reader opened on the entry already; taken over by its first selection.
    std::shared_ptr<clAudioTransport> spTransport;
};
