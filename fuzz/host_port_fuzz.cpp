// Splits arbitrary text as "host[:port]", as host:port detection does before
// it asks the resolver (which the target never calls).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/clException.h"
#include "core/clString.h"
#include "net/clSocketAddrDetect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > 4096)
        return 0;
    // The text ends at its first NUL, as a C string does.
    const std::string strText(reinterpret_cast<const char *>(pData), strnlen(reinterpret_cast<const char *>(pData), sizeData));
    clString Host("unchanged");
    uint16_t usPort = 7;
    try
    {
        const clString Service = clSocketAddrDetect::Split(clString(strText.c_str()), Host, usPort);
        // The host is the text before the first colon, the port text after it.
        const size_t sizeColon = strText.find(':');
        const std::string strHost = strText.substr(0, sizeColon);
        const std::string strService = sizeColon == std::string::npos ? "0" : strText.substr(sizeColon + 1);
        if (strHost != Host.c_str() || strService != Service.c_str())
            __builtin_trap();
    }
    catch (const clXSocketAddr &)
    {
    }
    catch (const clXString &)
    {
    }
    return 0;
}
