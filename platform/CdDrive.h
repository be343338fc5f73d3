// The compact-disc drive named in the settings as a device path.
#pragma once

#include <string>

namespace platform
{

// "D:" to "Z:" (a letter, either case, and a colon, as the settings dialog
// writes them) map to /dev/sr0 to /dev/sr22 in letter order; any other text
// is the device path itself.
std::string CdDevicePath(const std::string &strDrive);

}  // namespace platform
