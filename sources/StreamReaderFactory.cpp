/*
 * Chooses the stream class from the text's prefix and hands the new object to the caller as sole
 * owner. Text without a listed scheme falls through to the file reader, so plain paths work too.
 */
#include "sources/StreamReaderFactory.h"

#include "core/clString.h"
#include "net/http/clStreamReaderHTTP.h"
#include "net/stream/clStreamReaderFile.h"

std::unique_ptr<clStreamReader> CreateStreamReader(const char *cpURI, bool bDirect, bool bFreewheel)
{
    const clString strURI(cpURI);
    if (strURI.BeginsWith("file:"))
        return std::make_unique<clStreamReaderFile>(strURI.c_str(), bDirect);
    if (strURI.BeginsWith("http:") || strURI.BeginsWith("https:"))
        return std::make_unique<clStreamReaderHTTP>(strURI.c_str(), bDirect, bFreewheel);
    return std::make_unique<clStreamReaderFile>(strURI.c_str(), bDirect);
}
