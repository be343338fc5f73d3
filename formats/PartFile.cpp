/*
 * Puts a dot before the last path component and ".part" behind it, keeping the folder.
 */
#include "formats/PartFile.h"

std::string PartFileName(const std::string &strFinal)
{
    const size_t sizeSlash = strFinal.find_last_of('/');
    const size_t sizeName = sizeSlash == std::string::npos ? 0 : sizeSlash + 1;
    return strFinal.substr(0, sizeName) + "." + strFinal.substr(sizeName) + ".part";
}
