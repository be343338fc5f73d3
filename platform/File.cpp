/*
 * Wraps POSIX file calls so that callers receive an errno value as the result; only PathExists
 * answers with a bool. OpenFile hands out a plain descriptor that the caller owns, passes to the
 * transfer, seek, size and mapping functions, and ends with CloseFile. Mapping takes two steps:
 * CreateMapping records length and protection without touching the address space, then MapView
 * checks a request against that record and calls mmap. UnmapView needs the length MapView
 * reported.
 */
#include "platform/File.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

// Largest count handed to one read or write call.
constexpr uint64_t kMaxTransfer = 1u << 30;

}  // namespace

int OpenFile(const char *cpPath, FileAccess access, FileDisposition disposition,
             bool bWriteThrough, FileHint hint, int &iFD)
{
    // Set before the first check, so each early return leaves InvalidFile and not a stale
    // descriptor.
    iFD = InvalidFile;
    int iFlags = O_CLOEXEC;
    switch (access)
    {
        case FileAccess::Read: iFlags |= O_RDONLY; break;
        case FileAccess::Write: iFlags |= O_WRONLY; break;
        case FileAccess::ReadWrite: iFlags |= O_RDWR; break;
        default: return EINVAL;
    }
    switch (disposition)
    {
        case FileDisposition::CreateAlways: iFlags |= O_CREAT | O_TRUNC; break;
        case FileDisposition::CreateNew: iFlags |= O_CREAT | O_EXCL; break;
        case FileDisposition::OpenAlways: iFlags |= O_CREAT; break;
        case FileDisposition::TruncateExisting: iFlags |= O_TRUNC; break;
        case FileDisposition::OpenExisting: break;
        default: return EINVAL;
    }
    // O_RDONLY | O_TRUNC truncates on Linux.
    if ((iFlags & O_TRUNC) && access == FileAccess::Read)
        return EINVAL;
    if (bWriteThrough)
        iFlags |= O_SYNC;

    int iNew;
    // A signal can interrupt a blocking open, for instance of a FIFO, before a descriptor exists,
    // so the call is repeated. The process umask still applies to 0666: a umask of 022 creates the
    // file as 0644.
    do
        iNew = open(cpPath, iFlags, 0666);
    while (iNew < 0 && errno == EINTR);
    if (iNew < 0)
        return errno;

    struct stat st;
    int iErr = 0;
    // open accepts a directory for reading, so the type is checked afterwards, on the descriptor
    // and not the path, to examine the very object that was opened.
    if (fstat(iNew, &st) != 0)
        iErr = errno;
    else if (S_ISDIR(st.st_mode))
        iErr = EISDIR;
    if (iErr != 0)
    {
        // The error already sits in iErr, because close may overwrite errno.
        close(iNew);
        return iErr;
    }
    // Access hints only; descriptors that take none (pipes) ignore them.
    if (hint == FileHint::Random)
        posix_fadvise(iNew, 0, 0, POSIX_FADV_RANDOM);
    else if (hint == FileHint::Sequential)
        posix_fadvise(iNew, 0, 0, POSIX_FADV_SEQUENTIAL);
    iFD = iNew;
    return 0;
}

int CloseFile(int iFD)
{
    // Linux releases the descriptor even when close fails (also on EINTR),
    // so it is never closed a second time.
    return close(iFD) == 0 ? 0 : errno;
}

int ReadFull(int iFD, void *pBuffer, uint64_t sizeCount, uint64_t &sizeDone)
{
    char *cpBuffer = static_cast<char *>(pBuffer);
    sizeDone = 0;
    while (sizeDone < sizeCount)
    {
        // A request of 2.5 GiB goes out as 1 GiB, 1 GiB and 0.5 GiB if each step completes; after
        // a short read the next step starts at the new sizeDone.
        uint64_t sizeStep = sizeCount - sizeDone;
        if (sizeStep > kMaxTransfer)
            sizeStep = kMaxTransfer;
        ssize_t iGot = read(iFD, cpBuffer + sizeDone, static_cast<size_t>(sizeStep));
        if (iGot < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // End of file is no error: the result is 0 with sizeDone below sizeCount, so callers must
        // compare the two.
        if (iGot == 0)
            break;
        sizeDone += static_cast<uint64_t>(iGot);
    }
    return 0;
}

int WriteFull(int iFD, const void *pBuffer, uint64_t sizeCount, uint64_t &sizeDone)
{
    const char *cpBuffer = static_cast<const char *>(pBuffer);
    sizeDone = 0;
    while (sizeDone < sizeCount)
    {
        uint64_t sizeStep = sizeCount - sizeDone;
        if (sizeStep > kMaxTransfer)
            sizeStep = kMaxTransfer;
        ssize_t iPut = write(iFD, cpBuffer + sizeDone, static_cast<size_t>(sizeStep));
        if (iPut < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Without this exit a descriptor that keeps accepting nothing would loop forever.
        if (iPut == 0)
            break;
        sizeDone += static_cast<uint64_t>(iPut);
    }
    return 0;
}

int SeekFile(int iFD, SeekOrigin origin, int64_t iOffset, int64_t &iPosition)
{
    int iWhence;
    switch (origin)
    {
        case SeekOrigin::Begin: iWhence = SEEK_SET; break;
        case SeekOrigin::Current: iWhence = SEEK_CUR; break;
        case SeekOrigin::End: iWhence = SEEK_END; break;
        default: return EINVAL;
    }
    off_t iNew = lseek(iFD, static_cast<off_t>(iOffset), iWhence);
    if (iNew < 0)
        return errno;
    iPosition = static_cast<int64_t>(iNew);
    return 0;
}

int FileSize(int iFD, int64_t &iSize)
{
    struct stat st;
    if (fstat(iFD, &st) != 0)
        return errno;
    iSize = static_cast<int64_t>(st.st_size);
    return 0;
}

int SetValidDataLength(int, int64_t)
{
    return ENOTSUP;
}

int CreateMapping(int iFD, bool bWritable, FileMapping &mapping)
{
    struct stat st;
    if (fstat(iFD, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return ENODEV;
    if (st.st_size <= 0)
        return EINVAL;
    int iMode = fcntl(iFD, F_GETFL);
    if (iMode < 0)
        return errno;
    // The access mode is a field, not single flags, and O_RDONLY is 0, so it is masked out and
    // compared whole. Write-only descriptors are refused because mmap needs a readable file even
    // for a writable view.
    iMode &= O_ACCMODE;
    if (iMode == O_WRONLY || (bWritable && iMode != O_RDWR))
        return EACCES;
    mapping.bValid = true;
    mapping.bWritable = bWritable;
    mapping.sizeLength = static_cast<uint64_t>(st.st_size);
    return 0;
}

int MapView(int iFD, const FileMapping &mapping, uint64_t uOffset, uint64_t sizeView,
            bool bWritable, void *&pView, uint64_t &sizeMapped)
{
    if (!mapping.bValid)
        return EINVAL;
    if (bWritable && !mapping.bWritable)
        return EACCES;
    if (uOffset >= mapping.sizeLength)
        return ENXIO;
    // Comparing with the remaining room avoids a sum that could wrap. With a length of 10000 and
    // an offset of 4096 the room is 5904: a sizeView of 0 becomes 5904, and 5905 gives ENXIO.
    uint64_t sizeRoom = mapping.sizeLength - uOffset;
    if (sizeView == 0)
        sizeView = sizeRoom;
    else if (sizeView > sizeRoom)
        return ENXIO;
    // Pages past the file's current end would fault on access (SIGBUS).
    struct stat st;
    if (fstat(iFD, &st) != 0)
        return errno;
    if (static_cast<uint64_t>(st.st_size) < uOffset + sizeView)
        return ENXIO;

    int iProt = PROT_READ | (bWritable ? PROT_WRITE : 0);
    // mmap fails with EINVAL unless uOffset is a multiple of the page size. The view stays valid
    // after iFD is closed.
    void *pNew = mmap(nullptr, static_cast<size_t>(sizeView), iProt, MAP_SHARED, iFD,
                      static_cast<off_t>(uOffset));
    if (pNew == MAP_FAILED)
        return errno;
    pView = pNew;
    sizeMapped = sizeView;
    return 0;
}

int UnmapView(void *pView, uint64_t sizeMapped)
{
    return munmap(pView, static_cast<size_t>(sizeMapped)) == 0 ? 0 : errno;
}

bool PathExists(const char *cpPath)
{
    struct stat st;
    return stat(cpPath, &st) == 0;
}

int DeleteFile(const char *cpPath)
{
    return unlink(cpPath) == 0 ? 0 : errno;
}

int RenameFile(const char *cpFrom, const char *cpTo)
{
    return rename(cpFrom, cpTo) == 0 ? 0 : errno;
}

int TruncateFile(int iFD, int64_t iLength)
{
    return ftruncate(iFD, off_t(iLength)) == 0 ? 0 : errno;
}

int SyncFile(int iFD)
{
    return fsync(iFD) == 0 ? 0 : errno;
}

int QueryFileMode(const char *cpPath, unsigned &uMode)
{
    struct stat st;
    if (stat(cpPath, &st) != 0)
        return errno;
    // Drops the file type bits: 0100644 of a regular file becomes 0644.
    uMode = unsigned(st.st_mode) & 07777u;
    return 0;
}

int SetFileMode(const char *cpPath, unsigned uMode)
{
    return chmod(cpPath, mode_t(uMode & 07777u)) == 0 ? 0 : errno;
}

}  // namespace platform
