// Reads arbitrary bytes as a raw stream's HTTP response: the first line as
// the content type, the others as header lines. A format read without
// refusal is then used as the reader uses it: one to three blocks placed
// into the delivered frame and turned little-endian.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/clException.h"
#include "net/http/clStreamReaderHTTP.h"
#include "sources/clRawFormat.h"

namespace
{
// The input is split into a content type and a header map, which the format reads through a
// map-backed lookup. A refused header line is skipped, while a refused format ends the input. An
// accepted format supplies the sizes of the buffers it is then run over, and the byte-order step
// works on whichever buffer holds the delivered samples.
class MapHeaders : public clRawFormat::clHeaders
{
public:
    bool HasHeader(const clString &Name) override { return Headers.count(Name) != 0; }
    const clString &GetHeader(const clString &Name) override
    {
        const auto It = Headers.find(Name);
        // Throwing the type caught around Read makes a required but absent header count as a
        // refused format.
        if (It == Headers.end())
            throw clXReadRAW("header not found");
        return It->second;
    }
    std::map<clString, clString> Headers;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (1u << 14))
        return 0;
    const std::string strInput(reinterpret_cast<const char *>(pData), sizeData);
    MapHeaders Headers;
    clString ContentType;
    size_t sizePos = 0;
    // With <=, empty input still runs once and sets an empty content type. A last line without a
    // newline moves the position to size + 1, which ends the loop.
    for (bool bFirst = true; sizePos <= strInput.size(); bFirst = false)
    {
        size_t sizeEnd = strInput.find('\n', sizePos);
        if (sizeEnd == std::string::npos)
            sizeEnd = strInput.size();
        std::string strLine = strInput.substr(sizePos, sizeEnd - sizePos);
        strLine = strLine.substr(0, strLine.find('\0'));
        sizePos = sizeEnd + 1;
        if (bFirst)
        {
            ContentType = clString(strLine);
            continue;
        }
        // The content type has already been taken, so it keeps any carriage return.
        std::erase(strLine, '\r');
        clString Name, Value;
        try
        {
            clStreamReaderHTTP::ParseHeaderLine(clString(strLine), Name, Value);
        }
        catch (const clXStreamReader &)
        {
            continue;
        }
        // A repeated name keeps its last value.
        Headers.Headers[Name] = Value;
    }
    clRawFormat Format;
    try
    {
        Format.Read(Headers, ContentType);
    }
    catch (const clXReadRAW &)
    {
        return 0;
    }
    catch (const clXString &)
    {
        return 0;
    }
    if (Format.IsPlaced() && Format.GetChannels() != clRawFormat::MappedChannels)
        __builtin_trap();
    const uint64_t uiSource = Format.GetSourceBlockSize();
    const uint64_t uiBlock = Format.GetBlockSize();
    // The limit of 4 MiB a block holds the output to 12 MiB at three blocks.
    if (uiSource == 0 || uiBlock > (1u << 22))
        return 0;
    // The input length picks the count: 7 bytes give 1 + 7 % 3 = 2 blocks.
    const uint64_t uiBlocks = 1 + sizeData % 3;
    // Source frames use uChannels, while delivered ones use GetChannels(), which can differ once
    // samples are placed.
    const uint64_t uiFrameBytes = uint64_t(Format.uChannels) * Format.GetSampleSize();
    std::vector<unsigned char> vecSource(uiBlocks * uiSource, 0x5A);
    std::vector<unsigned char> vecOut(uiBlocks * uiBlock, 0);
    const uint64_t uiFrames = vecSource.size() / uiFrameBytes;
    unsigned char *ucpSamples = vecSource.data();
    if (Format.IsPlaced())
    {
        Format.Place(vecSource.data(), uiFrames, vecOut.data());
        ucpSamples = vecOut.data();
    }
    Format.ToLittleEndian(ucpSamples, uiFrames * Format.GetChannels());
    return 0;
}
