// clSplice: one output file of the converter: its path, the output frames
// that go into it (0: everything until the output ends), the source
// track's record, whose tags the file writer writes, and the transport's
// number of that track. Copies share the texts of path and record.
#pragma once

#include <cstdint>

#include "core/clString.h"
#include "track/clTrackInfo.h"

class clSplice
{
public:
    clString path;  // full path, extension included
    int64_t frames = 0;
    clTrackInfo track;
    uint32_t source = 0;  // the transport's track it was made for; 0: none
};
