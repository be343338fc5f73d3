// clSplice: one output file of the converter: its path, the output frames
// that go into it (0: everything until the output ends) and the source
// track's record, whose tags the file writer writes. Copies share the texts
// of path and record.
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
};
