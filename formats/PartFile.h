// The name a converted file is written under until it is whole: hidden in
// the same folder, ".<name>.part", so that the final name only ever names a
// finished file and the rename to it is one step on the same file system.
#pragma once

#include <string>

// "/dir/a.flac" gives "/dir/.a.flac.part"; a name without a folder, ".a.flac.part".
std::string PartFileName(const std::string &strFinal);
