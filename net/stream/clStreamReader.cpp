/*
 * Fallbacks for sources that leave the optional calls alone: starting does nothing, the size
 * counts as unknown and the type is generic, while moving or asking for the position throws, so a
 * positioned stream overrides those.
 */
#include "net/stream/clStreamReader.h"

void clStreamReader::Start(bool)
{
}

void clStreamReader::Seek(uint64_t)
{
    throw clXStreamReader("clStreamReader::Seek(): stream not seekable");
}

void clStreamReader::Skip(uint64_t)
{
    throw clXStreamReader("clStreamReader::Skip(): not supported");
}

uint64_t clStreamReader::Tell()
{
    throw clXStreamReader("clStreamReader::Tell(): invalid call");
}

uint64_t clStreamReader::GetSize()
{
    return 0;
}

bool clStreamReader::IsEOF()
{
    throw clXStreamReader("clStreamReader::IsEOF(): invalid call");
}

const char *clStreamReader::GetContentType()
{
    return "application/octet-stream";
}
