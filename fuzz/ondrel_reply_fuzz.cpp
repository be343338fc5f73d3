// Reads arbitrary text as an adapter's reply line, then checks its result
// and takes its format list as the back-end does after "getformats". The
// first byte picks the direction (its low bit set: input, which also takes
// the initial format); its second bit set reads the line as the "start" reply
// instead (the third: a DoP stream), whose rate, channels and bits are applied.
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
    void Start(bool bDoP, const clString &strLine)
    {
        clXmlElement Reply;
        Reply.ParseString(strLine);
        ApplyStartReply(Reply, bDoP);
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
        if ((pData[0] & 2) != 0)
            pReader->Start((pData[0] & 4) != 0, strLine);
        else
            pReader->Take((pData[0] & 1) != 0, strLine);
    }
    catch (const clException &)
    {
    }
    return 0;
}
