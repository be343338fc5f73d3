#include "platform/CdDrive.h"

#include <cctype>

namespace platform
{

std::string CdDevicePath(const std::string &strDrive)
{
    if (strDrive.size() != 2 || strDrive[1] != ':')
        return strDrive;
    const int iLetter = std::toupper(static_cast<unsigned char>(strDrive[0]));
    if (iLetter < 'D' || iLetter > 'Z')
        return strDrive;
    return "/dev/sr" + std::to_string(iLetter - 'D');
}

}  // namespace platform
