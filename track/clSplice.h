// clSplice: one output file of the converter: its path, the output frames
// that go into it (0: everything until the output ends), the source track's
// number and record, whose tags the file writer writes. Copies share the
// texts of path and record.
#pragma once

#include <cstdint>

#include "core/clString.h"
#include "track/clTrackInfo.h"

class clSplice
{
public:
    clString path;  // full path, extension included
    int64_t frames = 0;
    uint32_t source = 0;  // the source track's number; 0 for no one track
    clTrackInfo track;
};
