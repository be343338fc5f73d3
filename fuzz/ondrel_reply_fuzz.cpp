// Reads arbitrary text as an adapter's reply line, then checks its result
// and takes its format list as the back-end does after "getformats". The
// first byte picks the direction (its low bit set: input, which also takes
// the initial format).
#include <cstddef>
#include <cstdint>

#include "core/clException.h"
#include "core/clString.h"
#include "ondrel/clNetEngine.h"
#include "system/clXmlElement.h"

namespace
{

struct ReplyReader : clNetEngine
{
    void Take(bool bInput, const clString &strLine)
    {
        uDirection = bInput ? 1 : 0;
        vecFormats.clear();
        clXmlElement Reply;
        Reply.ParseString(strLine);
        ReadFormats(CheckReply(Reply, "getformats"));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    static ReplyReader *pReader = new ReplyReader;
    if (sizeData == 0)
        return 0;
    const clString strLine(reinterpret_cast<const char *>(pData + 1), uint64_t(sizeData - 1), 0);
    try
    {
        pReader->Take((pData[0] & 1) != 0, strLine);
    }
    catch (const clException &)
    {
    }
    return 0;
}
