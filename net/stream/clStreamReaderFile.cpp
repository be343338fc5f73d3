/*
 * Serves a local file either as copies out of a view of the whole file or through direct file
 * reads, with a null cpMap selecting the direct way. uPos counts the position in mapped mode only;
 * in direct mode the file handle's own position counts. The size taken at open bounds Seek and
 * Skip in both modes, and Stop returns the object to a null view and size 0.
 */
#include "net/stream/clStreamReaderFile.h"

#include <algorithm>
#include <cstring>

namespace
{

// clFileIO moves at most this many bytes per call.
constexpr uint64_t kMaxTransfer = 0xffffffffULL;

}  // namespace

clStreamReaderFile::clStreamReaderFile(const char *cpURI, bool bDirect) : clStreamReader(cpURI)
{
    try
    {
        File.Open(GetPath(URI.c_str()), clFileIO::ACCESS_READ, clFileIO::FLAG_SEQUENTIAL);
        uSize = static_cast<uint64_t>(File.Size());
        // A file of no bytes cannot be mapped.
        if (!bDirect && uSize > 0)
            cpMap = static_cast<const unsigned char *>(File.Map(0, uSize, clFileIO::ACCESS_READ));
        uPos.store(0);
    }
    catch (const std::exception &e)
    {
        clRethrow<clXStreamReader>("clStreamReaderFile::clStreamReaderFile(): ", e);
    }
}

clStreamReaderFile::~clStreamReaderFile()
{
    cpMap = nullptr;
    uPos.store(0);
    try
    {
        // An exception leaving a destructor would end the process, so a failed close is swallowed
        // here, while Stop lets it through.
        File.Close();
    }
    catch (...)
    {
    }
    uSize = 0;
}

// The result points into cpURI and lives as long as that text.
const char *clStreamReaderFile::GetPath(const char *cpURI)
{
    if (strncmp(cpURI, "file://", 7) == 0)
        return cpURI + 7;
    if (strncmp(cpURI, "file:", 5) == 0)
        return cpURI + 5;
    return cpURI;
}

void clStreamReaderFile::Stop()
{
    cpMap = nullptr;
    uPos.store(0);
    File.Close();
    uSize = 0;
}

uint64_t clStreamReaderFile::Read(void *vpBuffer, uint64_t uCount)
{
    if (cpMap == nullptr)
    {
        uint64_t uDone = 0;
        while (uDone < uCount)
        {
            // A request of 5368709120 bytes is read as parts of 4294967295 and 1073741825.
            const uint64_t uPart = std::min(uCount - uDone, kMaxTransfer);
            const uint64_t uGot = File.Read(static_cast<unsigned char *>(vpBuffer) + uDone, uPart);
            uDone += uGot;
            // A short part is taken as the end of the file and ends the loop.
            if (uGot < uPart)
                break;
        }
        return uDone;
    }
    const uint64_t uFrom = uPos.load();
    if (uFrom >= uSize)
        return 0;
    // The check above keeps the subtraction from wrapping. With a size of 100, a position of 90
    // and 20 bytes asked, 10 are copied.
    const uint64_t uCopy = std::min(uCount, uSize - uFrom);
    memcpy(vpBuffer, cpMap + uFrom, uCopy);
    uPos.fetch_add(uCopy);
    return uCopy;
}

// Both modes refuse positions past the size taken at open, so that a file
// reads the same whichever mode opened it.
void clStreamReaderFile::Seek(uint64_t uSeekOffset)
{
    if (uSeekOffset > uSize)
        throw clXStreamReader("clStreamReaderFile::Seek(): uSeekOffset > uSize");
    if (cpMap == nullptr)
    {
        File.Seek(clFileIO::SEEKPOINT_BEGIN, static_cast<int64_t>(uSeekOffset));
        return;
    }
    uPos.exchange(uSeekOffset);
}

void clStreamReaderFile::Skip(uint64_t uCount)
{
    const uint64_t uFrom = Tell();
    // Compared without the sum, which could wrap.
    if (uFrom > uSize || uCount > uSize - uFrom)
        throw clXStreamReader("clStreamReaderFile::Skip(): > EOF");
    if (cpMap == nullptr)
    {
        File.Seek(clFileIO::SEEKPOINT_CURRENT, static_cast<int64_t>(uCount));
        return;
    }
    uPos.fetch_add(uCount);
}

uint64_t clStreamReaderFile::Tell()
{
    if (cpMap == nullptr)
        return static_cast<uint64_t>(File.Seek(clFileIO::SEEKPOINT_CURRENT, 0));
    return uPos.load();
}

uint64_t clStreamReaderFile::GetSize()
{
    return uSize;
}

bool clStreamReaderFile::IsEOF()
{
    return Tell() >= GetSize();
}
