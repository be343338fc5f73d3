// Reads arbitrary text as an XML element, rebuilds the playlist from it and
// writes the playlist back as an element.
#include <cstddef>
#include <cstdint>

#include "core/clException.h"
#include "core/clString.h"
#include "playlist/clPlaylist.h"
#include "system/clXmlElement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (1u << 20))
        return 0;
    clString strXml(reinterpret_cast<const char *>(pData), uint64_t(sizeData), 0);
    clXmlElement Element;
    try
    {
        Element.ParseString(strXml);
    }
    catch (const clException &)
    {
        return 0;
    }
    clPlaylist List;
    try
    {
        List.Set(Element);
    }
    catch (const clException &)
    {
    }
    clXmlElement Out;
    List.Get(Out);
    clString strOut;
    Out.ToString(strOut);
    return 0;
}
