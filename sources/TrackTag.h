// The fields of an ID3v2 tag in a track record, shared by the readers of
// tagged containers (WAV and AIFF, DSF and DSDIFF).
#pragma once

#include "formats/clID3tag.h"
#include "track/clTrackInfo.h"

// A shared text of strText in spField; an empty text leaves spField as it is.
void SetTagText(clSharedText &spField, const clString &strText);

// Sets the texts (only non-empty ones), the track number, the gains, the
// picture (type by media type) and a copy of the whole raw tag in Info.
void SetTrackTag(clTrackInfo &Info, const clID3tag &Tag);
