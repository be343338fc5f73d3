// Reads arbitrary bytes as what an added address brings along: the lines up
// to the first empty line as HTTP response header lines (the ICY headers
// among them), the rest as "name=value" metadata attributes. Both go into
// the gathered record, whose cover then becomes a link picture.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "core/clException.h"
#include "net/http/clStreamReaderHTTP.h"
#include "playlist/clGatheredInfo.h"
#include "system/clXmlElement.h"

// Splits the input into lines in one pass, a flag switching from headers to attributes at the
// first empty line. Headers are read into the record before the attributes, then the length, the
// cover and the texts are checked; a broken rule traps, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (1u << 14))
        return 0;
    const std::string strInput(reinterpret_cast<const char *>(pData), sizeData);
    std::map<clString, clString> mapHeaders;
    clXmlElement Metadata("track");
    bool bHeaders = true;
    // The "<=" gives an empty input one empty line and "a\n" a second, empty one; the last line
    // sets sizePos to size + 1, which ends the loop.
    for (size_t sizePos = 0; sizePos <= strInput.size();)
    {
        size_t sizeEnd = strInput.find('\n', sizePos);
        if (sizeEnd == std::string::npos)
            sizeEnd = strInput.size();
        std::string strLine = strInput.substr(sizePos, sizeEnd - sizePos);
        strLine = strLine.substr(0, strLine.find('\0'));
        sizePos = sizeEnd + 1;
        if (bHeaders)
        {
            // Without this, a line holding just "\r" would not count as the empty one that ends
            // the headers. Attribute lines keep theirs.
            std::erase(strLine, '\r');
            if (strLine.empty())
            {
                bHeaders = false;
                continue;
            }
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
            mapHeaders[Name] = Value;
            continue;
        }
        const size_t sizeEqual = strLine.find('=');
        // Skips lines without a name, such as "=x"; "a=b=c" gives the name "a" and the value
        // "b=c".
        if (sizeEqual == std::string::npos || sizeEqual == 0)
            continue;
        Metadata.SetAttribute(strLine.substr(0, sizeEqual).c_str(), strLine.substr(sizeEqual + 1).c_str());
    }

    clGatheredInfo Gathered;
    try
    {
        // The returned pointers stay valid because mapHeaders no longer changes.
        Gathered.ReadHeaders([&](const char *cpName) -> const clString * {
            const auto It = mapHeaders.find(clString(cpName));
            return It == mapHeaders.end() ? nullptr : &It->second;
        });
        Gathered.ReadMetadata(Metadata);
    }
    catch (const clXString &)
    {
        return 0;
    }
    // Negated so that NaN, which fails every comparison, traps as well as a negative length.
    if (!(Gathered.dLength >= 0.0))
        __builtin_trap();
    clTrackInfo Info;
    Gathered.SetCover(Info);
    if (Info.spPicture)
    {
        // The size must leave out the terminating zero.
        if (Info.iPictureType != clTrackInfo::PICTURE_LINK ||
            std::strlen(reinterpret_cast<const char *>(Info.spPicture.get())) != Info.uPictureSize)
            __builtin_trap();
    }
    else if (Info.uPictureSize != 0 || !Gathered.strCover.IsEmpty())
        __builtin_trap();
    // The record's texts hold no control characters.
    for (const clSharedText *pText : {&Gathered.Info.spTitle, &Gathered.Info.spGenre, &Gathered.Info.spPerformer,
                                      &Gathered.Info.spArtist, &Gathered.Info.spId})
        if (*pText)
            for (const char *cp = pText->get(); *cp != '\0'; cp++)
                if ((unsigned char)*cp < 0x20 || *cp == 0x7F)
                    __builtin_trap();
    return 0;
}
