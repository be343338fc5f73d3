// Reads arbitrary text as an XML element and writes back what was read.
#include <cstddef>
#include <cstdint>

#include "core/clException.h"
#include "core/clString.h"
#include "system/clXmlElement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    clString strXml(reinterpret_cast<const char *>(pData), uint64_t(sizeData), 0);
    clXmlElement element;
    try
    {
        element.ParseString(strXml);
        clString strOut;
        element.ToString(strOut);
    }
    catch (const clException &)
    {
    }
    return 0;
}
