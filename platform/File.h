// File descriptors, whole-count transfers and mapped views of regular files.
// Every function returns 0 on success or the errno value of the failed call.
#pragma once

#include <cstdint>

namespace platform
{

constexpr int InvalidFile = -1;

enum class FileAccess { Read, Write, ReadWrite };

// What an open does with an existing or a missing file.
enum class FileDisposition
{
    CreateAlways,      // create, or truncate an existing file
    CreateNew,         // create; fail if the file exists
    OpenAlways,        // open, or create a missing file
    TruncateExisting,  // truncate an existing file; fail if missing
    OpenExisting       // open; fail if missing
};

enum class FileHint { None, Random, Sequential };

enum class SeekOrigin { Begin, Current, End };

// Opens cpPath and stores the descriptor in iFD (InvalidFile on failure).
// A disposition that truncates is refused with EINVAL for read-only access,
// so a read-only open never truncates; a directory is refused with EISDIR.
int OpenFile(const char *cpPath, FileAccess access, FileDisposition disposition,
             bool bWriteThrough, FileHint hint, int &iFD);

// Closes iFD. The descriptor is released even when the call reports an error.
int CloseFile(int iFD);

// Reads until sizeCount bytes or the end of the file, resuming after short
// reads and interruptions. sizeDone holds the bytes read, also on failure.
int ReadFull(int iFD, void *pBuffer, uint64_t sizeCount, uint64_t &sizeDone);

// Writes sizeCount bytes, resuming after short writes and interruptions.
// Returns 0 with sizeDone < sizeCount when the system accepts no more bytes.
int WriteFull(int iFD, const void *pBuffer, uint64_t sizeCount, uint64_t &sizeDone);

// Moves the file position; iPosition receives the new one.
int SeekFile(int iFD, SeekOrigin origin, int64_t iOffset, int64_t &iPosition);

int FileSize(int iFD, int64_t &iSize);

// Setting a valid data length without writing the data has no counterpart
// here: always fails with ENOTSUP and changes nothing.
int SetValidDataLength(int iFD, int64_t iLength);

// The mapping of one open file: its length and protection are fixed when it
// is created and hold for every view made from it.
struct FileMapping
{
    bool bValid = false;
    bool bWritable = false;
    uint64_t sizeLength = 0;
};

// Creates the mapping of a regular, non-empty file (EINVAL for an empty one,
// ENODEV for anything else). A writable mapping needs read and write access,
// a read-only one read access (EACCES otherwise).
int CreateMapping(int iFD, bool bWritable, FileMapping &mapping);

// Maps sizeView bytes at uOffset (0: up to the end of the mapping). A view
// reaching past the mapping's length or past the file's current end fails
// with ENXIO; a writable view of a read-only mapping with EACCES. On success
// pView is the view and sizeMapped its length in bytes.
int MapView(int iFD, const FileMapping &mapping, uint64_t uOffset, uint64_t sizeView,
            bool bWritable, void *&pView, uint64_t &sizeMapped);

int UnmapView(void *pView, uint64_t sizeMapped);

// True when cpPath names anything, following symbolic links.
bool PathExists(const char *cpPath);

// Removes the file cpPath (not a directory).
int DeleteFile(const char *cpPath);

// Gives the file cpFrom the name cpTo in one step, replacing a file of that
// name; both names on one file system.
int RenameFile(const char *cpFrom, const char *cpTo);

// Sets the length of the file iFD to iLength bytes.
int TruncateFile(int iFD, int64_t iLength);

// Waits until the data written to iFD has reached the device.
int SyncFile(int iFD);

// The permission bits (07777) of what cpPath names, following links.
int QueryFileMode(const char *cpPath, unsigned &uMode);

// Sets the permission bits of cpPath to uMode (07777), following links.
int SetFileMode(const char *cpPath, unsigned uMode);

}  // namespace platform
