// clFileIO: one operating-system file with reads and writes at the file
// position, seeking, its size, and mapped views that it records and releases.
// Every failure throws clXFileIO; failed system calls carry errno and its text.
#pragma once

#include <cstdint>
#include <map>

#include "core/clException.h"
#include "platform/File.h"

class clFileIO
{
public:
    enum access_t
    {
        ACCESS_READ = 0,
        ACCESS_WRITE = 1,
        ACCESS_READWRITE = 2
    };

    enum seekpoint_t
    {
        SEEKPOINT_BEGIN = 0,
        SEEKPOINT_CURRENT = 1,
        SEEKPOINT_END = 2
    };

    // Option bits of Open.
    static constexpr uint32_t FLAG_EXCLUSIVE = 0x01;     // with FLAG_CREATE alone: fail if the file exists
    static constexpr uint32_t FLAG_WRITETHROUGH = 0x02;  // writes reach the device before they return
    static constexpr uint32_t FLAG_CREATE = 0x04;        // create a missing file
    static constexpr uint32_t FLAG_TRUNCATE = 0x08;      // truncate an existing file (not with ACCESS_READ)
    static constexpr uint32_t FLAG_RANDOM = 0x10;        // random-access hint
    static constexpr uint32_t FLAG_SEQUENTIAL = 0x20;    // sequential hint, unless FLAG_RANDOM

    // A closed object.
    clFileIO();
    // Opens cpFileName as Open does; its exception propagates.
    clFileIO(const char *cpFileName, access_t access, uint32_t uiFlags);
    clFileIO(const clFileIO &) = delete;
    clFileIO &operator=(const clFileIO &) = delete;
    // Closes; never throws.
    virtual ~clFileIO();

    // Closes what is open, then opens the named file with the access and
    // option bits. A read-only open with FLAG_TRUNCATE is refused.
    virtual void Open(const char *cpFileName, access_t access, uint32_t uiFlags);
    // Releases every view, the mapping and the file; no-op when closed.
    virtual void Close();
    // The file's size in bytes.
    virtual int64_t Size();
    // Setting the valid data length is not supported here: always throws
    // "clFileIO::SetSize(): SetFileValidData()" with ENOTSUP on an open file.
    virtual void SetSize(int64_t size);
    // Maps sizeMap bytes (0: to the end) at uOffset, a multiple of the page
    // size. The first Map fixes the mapping's length and protection until
    // Close; a view past that length or past the current end of the file
    // throws at once.
    virtual void *Map(uint64_t uOffset, uint64_t sizeMap, access_t access);
    // Releases a view; sizeMap must be the count passed to Map.
    virtual void Unmap(void *pView, uint64_t sizeMap);
    // Reads up to sizeRead bytes (at most 0xffffffff) at the file position;
    // returns fewer only at the end of the file, 0 there.
    virtual uint64_t Read(void *pBuffer, uint64_t sizeRead);
    // Writes exactly sizeWrite bytes (at most 0xffffffff) or throws.
    virtual void Write(const void *pBuffer, uint64_t sizeWrite);
    // Moves the file position; returns the new one.
    virtual int64_t Seek(seekpoint_t point, int64_t iOffset);
    // The file position (Seek(SEEKPOINT_CURRENT, 0)).
    virtual int64_t Tell();

    bool IsOpen() const { return hFD != platform::InvalidFile; }

    // True when cpPath names an existing file or directory; never throws.
    static bool Exists(const char *cpPath);
    // Deletes the file cpPath; returns whether it was deleted; never throws.
    static bool Delete(const char *cpPath);
    // Gives the file cpFrom the name cpTo, replacing a file of that name;
    // throws "clFileIO::Rename(): rename()" with the system's error.
    static void Rename(const char *cpFrom, const char *cpTo);

private:
    struct View
    {
        uint64_t sizeAsked;   // the count passed to Map
        uint64_t sizeMapped;  // the bytes actually mapped
    };

    int hFD;
    platform::FileMapping hMap;
    std::map<void *, View> mapViews;
};
