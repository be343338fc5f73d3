// Reads arbitrary bytes as a discovery reply datagram (first byte's low bit
// clear) or as an adapter's "getdevices" reply line (set), as discovery does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/clException.h"
#include "core/clString.h"
#include "net/clSocketAddr.h"
#include "ondrel/clNetEngine.h"
#include "system/clXmlElement.h"

namespace
{

struct DiscoReader : clNetEngine
{
    void Reply(const std::vector<char> &vecText)
    {
        mapAdapters.clear();
        ParseDisco(vecText.data(), std::make_shared<clSocketAddrIPv4>("127.0.0.1", 43210));
    }
    void Devices(const std::vector<char> &vecText)
    {
        vecDevices.clear();
        mapDevices.clear();
        clXmlElement Reply;
        Reply.ParseString(clString(vecText.data()));
        ReadDevices(Reply, "adapter");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    static DiscoReader *pReader = new DiscoReader;
    if (sizeData == 0)
        return 0;
    // The text ends at the first zero byte, as a received datagram does.
    std::vector<char> vecText(pData + 1, pData + sizeData);
    vecText.push_back('\0');
    try
    {
        if ((pData[0] & 1) != 0)
            pReader->Devices(vecText);
        else
            pReader->Reply(vecText);
    }
    catch (const clException &)
    {
    }
    return 0;
}
