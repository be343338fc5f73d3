/*
 * Wraps one platform file descriptor and reports failed steps as clXFileIO with the name of the
 * step. Open stores the descriptor in hFD, and the methods that use the file check it through
 * IsOpen first. Map creates one mapping on first use and records every view in mapViews, where
 * Unmap finds the real length and Close finds what is still mapped. Close releases views, then the
 * mapping, then the descriptor. The static path functions need no open object.
 */
#include "system/clFileIO.h"

#include "system/clDirEntry.h"

namespace
{

// Largest count for one Read or Write. 4294967295 bytes still pass, 4294967296 throw before
// anything is transferred.
constexpr uint64_t kMaxTransfer = 0xffffffffu;

}  // namespace

clFileIO::clFileIO() :
    hFD(platform::InvalidFile)
{
}

clFileIO::clFileIO(const char *cpFileName, access_t access, uint32_t uiFlags) :
    hFD(platform::InvalidFile)
{
    // During construction a virtual call stays in this class, so a derived class's Open is not
    // used here.
    Open(cpFileName, access, uiFlags);
}

clFileIO::~clFileIO()
{
    // A destructor is noexcept by default: an exception from Close that got out would end the
    // program.
    try
    {
        Close();
    }
    catch (...)
    {
    }
}

void clFileIO::Open(const char *cpFileName, access_t access, uint32_t uiFlags)
{
    // The old file goes before the arguments are checked, so a call with a null or empty name also
    // leaves the object closed.
    Close();
    if (cpFileName == nullptr)
        throw clXFileIO("clFileIO::Open(): cpFileName == NULL");
    if (cpFileName[0] == '\0')
        throw clXFileIO("clFileIO::Open(): zero-length filename");

    platform::FileAccess fileAccess;
    switch (access)
    {
        case ACCESS_READ: fileAccess = platform::FileAccess::Read; break;
        case ACCESS_WRITE: fileAccess = platform::FileAccess::Write; break;
        case ACCESS_READWRITE: fileAccess = platform::FileAccess::ReadWrite; break;
        default: throw clXFileIO("clFileIO::Open(): BUG: unknown access_t");
    }

    platform::FileHint hint = platform::FileHint::None;
    if (uiFlags & FLAG_RANDOM)
        hint = platform::FileHint::Random;
    else if (uiFlags & FLAG_SEQUENTIAL)
        hint = platform::FileHint::Sequential;

    // The pair create and truncate is tested first, so FLAG_EXCLUSIVE counts only without
    // FLAG_TRUNCATE: flags 0x05 give CreateNew, 0x0d give CreateAlways, and 0x01 alone gives
    // OpenExisting.
    platform::FileDisposition disposition;
    if ((uiFlags & FLAG_CREATE) && (uiFlags & FLAG_TRUNCATE))
        disposition = platform::FileDisposition::CreateAlways;
    else if (uiFlags & FLAG_CREATE)
        disposition = (uiFlags & FLAG_EXCLUSIVE) ? platform::FileDisposition::CreateNew
                                                 : platform::FileDisposition::OpenAlways;
    else if (uiFlags & FLAG_TRUNCATE)
        disposition = platform::FileDisposition::TruncateExisting;
    else
        disposition = platform::FileDisposition::OpenExisting;

    clString strPath = clDirEntry::TransformPath(cpFileName);
    int iErr = platform::OpenFile(strPath.c_str(), fileAccess, disposition,
                                  (uiFlags & FLAG_WRITETHROUGH) != 0, hint, hFD);
    if (iErr != 0)
        throw clXFileIO("clFileIO::Open(): CreateFile()", iErr);
}

void clFileIO::Close()
{
    if (!IsOpen())
        return;
    // A record is erased only after its view is unmapped. If unmapping fails, that view and the
    // remaining ones stay recorded and hFD stays open, so another Close resumes there.
    while (!mapViews.empty())
    {
        auto itView = mapViews.begin();
        int iErr = platform::UnmapView(itView->first, itView->second.sizeMapped);
        if (iErr != 0)
            throw clXFileIO("clFileIO::Unmap(): UnmapViewOfFile()", iErr);
        mapViews.erase(itView);
    }
    hMap = platform::FileMapping();
    // The descriptor is gone even when closing reports an error.
    int iErr = platform::CloseFile(hFD);
    hFD = platform::InvalidFile;
    // hFD is already reset when this throws, so the object counts as closed and a further Close
    // returns at once.
    if (iErr != 0)
        throw clXFileIO("clFileIO::Close(): CloseHandle(hFD)", iErr);
}

int64_t clFileIO::Size()
{
    if (!IsOpen())
        throw clXFileIO("clFileIO::Size(): invalid handle");
    int64_t iSize = 0;
    int iErr = platform::FileSize(hFD, iSize);
    if (iErr != 0)
        throw clXFileIO("clFileIO::Size(): GetFileSizeEx()", iErr);
    return iSize;
}

void clFileIO::SetSize(int64_t size)
{
    if (!IsOpen())
        throw clXFileIO("clFileIO::SetSize(): invalid handle");
    int iErr = platform::SetValidDataLength(hFD, size);
    if (iErr != 0)
        throw clXFileIO("clFileIO::SetSize(): SetFileValidData()", iErr);
}

void *clFileIO::Map(uint64_t uOffset, uint64_t sizeMap, access_t access)
{
    if (!IsOpen())
        throw clXFileIO("clFileIO::Map(): invalid handle");
    bool bWritable;
    switch (access)
    {
        case ACCESS_READ: bWritable = false; break;
        case ACCESS_WRITE:
        case ACCESS_READWRITE: bWritable = true; break;
        default: throw clXFileIO("clFileIO::Map(): BUG: unknown access_t");
    }
    // Only the first Map after Open creates the mapping, with this call's bWritable. Later calls
    // reuse it, and their access reaches MapView alone.
    if (!hMap.bValid)
    {
        int iErr = platform::CreateMapping(hFD, bWritable, hMap);
        if (iErr != 0)
            throw clXFileIO("clFileIO::Map(): CreateFileMapping()", iErr);
    }
    void *pView = nullptr;
    uint64_t sizeMapped = 0;
    int iErr = platform::MapView(hFD, hMap, uOffset, sizeMap, bWritable, pView, sizeMapped);
    if (iErr != 0)
        throw clXFileIO("clFileIO::Map(): MapViewOfFileEx()", iErr);
    // The insertion can run out of memory. Without a record neither Unmap nor Close could find the
    // view, so it is released here before the exception goes on.
    try
    {
        // Both sizes are kept because they can differ: Map(0, 0, ACCESS_READ) records 0 as asked,
        // which Unmap must be given again, while sizeMapped holds the length the system call
        // needs.
        mapViews.emplace(pView, View{sizeMap, sizeMapped});
    }
    catch (...)
    {
        platform::UnmapView(pView, sizeMapped);
        throw;
    }
    return pView;
}

// Needs no IsOpen check: a closed object has no recorded views, so the lookup itself fails. The
// record is erased last and survives a failed unmapping.
void clFileIO::Unmap(void *pView, uint64_t sizeMap)
{
    auto itView = mapViews.find(pView);
    if (itView == mapViews.end())
        throw clXFileIO("clFileIO::Unmap(): mapping not found");
    if (itView->second.sizeAsked != sizeMap)
        throw clXFileIO("clFileIO::Unmap(): mapping size mismatch");
    int iErr = platform::UnmapView(pView, itView->second.sizeMapped);
    if (iErr != 0)
        throw clXFileIO("clFileIO::Unmap(): UnmapViewOfFile()", iErr);
    mapViews.erase(itView);
}

uint64_t clFileIO::Read(void *pBuffer, uint64_t sizeRead)
{
    if (!IsOpen())
        throw clXFileIO("clFileIO::Read(): invalid handle");
    if (sizeRead > kMaxTransfer)
        throw clXFileIO("clFileIO::Read(): sizeRead > 0xffffffff");
    uint64_t sizeDone = 0;
    int iErr = platform::ReadFull(hFD, pBuffer, sizeRead, sizeDone);
    if (iErr != 0)
        throw clXFileIO("clFileIO::Read(): ReadFile()", iErr);
    return sizeDone;
}

void clFileIO::Write(const void *pBuffer, uint64_t sizeWrite)
{
    if (!IsOpen())
        throw clXFileIO("clFileIO::Write(): invalid handle");
    if (sizeWrite > kMaxTransfer)
        throw clXFileIO("clFileIO::Write(): sizeWrite > 0xffffffff");
    uint64_t sizeDone = 0;
    int iErr = platform::WriteFull(hFD, pBuffer, sizeWrite, sizeDone);
    if (iErr != 0)
        throw clXFileIO("clFileIO::Write(): WriteFile()", iErr);
    // A short count without an error code is a failure too; Read, in contrast, hands a short count
    // to its caller.
    if (sizeDone != sizeWrite)
        throw clXFileIO("clFileIO::Write(): BUG: dwWriteSize != dwSizeWritten");
}

int64_t clFileIO::Seek(seekpoint_t point, int64_t iOffset)
{
    if (!IsOpen())
        throw clXFileIO("clFileIO::Seek(): invalid handle");
    platform::SeekOrigin origin;
    switch (point)
    {
        case SEEKPOINT_BEGIN: origin = platform::SeekOrigin::Begin; break;
        case SEEKPOINT_CURRENT: origin = platform::SeekOrigin::Current; break;
        case SEEKPOINT_END: origin = platform::SeekOrigin::End; break;
        default: throw clXFileIO("clFileIO::Seek(): BUG: unknown seekpoint_t");
    }
    int64_t iPosition = 0;
    int iErr = platform::SeekFile(hFD, origin, iOffset, iPosition);
    if (iErr != 0)
        throw clXFileIO("clFileIO::Seek(): SetFilePointerEx()", iErr);
    return iPosition;
}

int64_t clFileIO::Tell()
{
    // An offset of 0 from the current position moves nothing. On a closed object the exception
    // therefore carries Seek's text.
    return Seek(SEEKPOINT_CURRENT, 0);
}

bool clFileIO::Exists(const char *cpPath)
{
    if (cpPath == nullptr || cpPath[0] == '\0')
        return false;
    // TransformPath can throw, for example when memory runs out. False thus means either that
    // nothing was found or that the test could not be made.
    try
    {
        return platform::PathExists(clDirEntry::TransformPath(cpPath).c_str());
    }
    catch (...)
    {
        return false;
    }
}

bool clFileIO::Delete(const char *cpPath)
{
    if (cpPath == nullptr || cpPath[0] == '\0')
        return false;
    try
    {
        // DeleteFile returns an error code, 0 for success; the reason for a failure is lost here.
        return platform::DeleteFile(clDirEntry::TransformPath(cpPath).c_str()) == 0;
    }
    catch (...)
    {
        return false;
    }
}

void clFileIO::Rename(const char *cpFrom, const char *cpTo)
{
    // A null name makes TransformPath throw clXDirTree, not clXFileIO, before anything is renamed.
    // Both temporary strings live until the call has returned.
    const int iErr = platform::RenameFile(clDirEntry::TransformPath(cpFrom).c_str(),
                                          clDirEntry::TransformPath(cpTo).c_str());
    if (iErr != 0)
        throw clXFileIO("clFileIO::Rename(): rename()", iErr);
}
