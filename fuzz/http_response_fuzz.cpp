// Reads arbitrary bytes as what an HTTP server answers and where it
// redirects: the first line as the status line, the others as header
// lines, Content-Range values as ranges and sizes, Location values and
// every line as URLs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/clException.h"
#include "net/http/clStreamReaderHTTP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (1u << 16))
        return 0;
    const std::string strInput(reinterpret_cast<const char *>(pData), sizeData);
    size_t sizePos = 0;
    for (bool bFirst = true; sizePos <= strInput.size(); bFirst = false)
    {
        size_t sizeEnd = strInput.find('\n', sizePos);
        if (sizeEnd == std::string::npos)
            sizeEnd = strInput.size();
        // As the socket's line reader hands lines out: no NUL, no CR.
        std::string strLine = strInput.substr(sizePos, sizeEnd - sizePos);
        strLine = strLine.substr(0, strLine.find('\0'));
        std::erase(strLine, '\r');
        sizePos = sizeEnd + 1;
        const clString Line(strLine);
        try
        {
            if (bFirst)
            {
                clString Reason;
                clStreamReaderHTTP::ParseStatusLine(Line, Reason);
                continue;
            }
            clString Name, Value;
            clStreamReaderHTTP::ParseHeaderLine(Line, Name, Value);
            if (Value.BeginsWith("bytes"))
            {
                clString First, Last, Size;
                clStreamReaderHTTP::ParseContentRange(Value, First, Last, Size);
                if (!Size.IsEmpty() && !Size.Equals("*"))
                    Size.ToUInt64();
            }
            bool bHTTPS;
            clString HostPort, Path;
            clStreamReaderHTTP::SplitURL(Value, bHTTPS, HostPort, Path);
            if (HostPort.IsEmpty() || Path.c_str()[0] != '/')
                __builtin_trap();
        }
        catch (const clXStreamReader &)
        {
        }
        catch (const clXString &)
        {
        }
    }
    return 0;
}
