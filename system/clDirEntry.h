// clDirEntry: a sorted listing of one directory (ReadDir) or a whole tree
// (ReadTree), plus the path operations every file class goes through.
// clFileEntry: one file of such a listing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/clException.h"
#include "core/clString.h"

class clFileEntry
{
public:
    clFileEntry(const clString &strFileName, uint64_t sizeFileBytes);
    clFileEntry(const clFileEntry &) = delete;
    clFileEntry &operator=(const clFileEntry &) = delete;
    virtual ~clFileEntry() = default;

    clString strName;   // name without the directory part
    uint64_t sizeFile;  // size in bytes
};

class clDirEntry
{
public:
    clDirEntry() = default;
    clDirEntry(const clDirEntry &) = delete;
    clDirEntry &operator=(const clDirEntry &) = delete;
    // Deletes the listing; never throws.
    virtual ~clDirEntry();

    // Replaces the listing with the entries of the directory path; strPath
    // becomes path and one '/'. Subdirectories are entered but not read;
    // devices are left out. An empty path gives an empty listing. Throws
    // clXDirTree when the directory cannot be read or closed.
    void ReadDir(const clString &path);
    // As ReadDir, and reads every subdirectory the same way, depth first. A
    // directory that cannot be read, or that is its own ancestor through a
    // link, stays with empty maps. Throws clXDirTree only when closing fails.
    void ReadTree(const clString &path);
    // Deletes every entry of both maps.
    void Clear();

    // The form in which paths go to the system: a path here is used as it
    // is. Throws clXDirTree for a null cpPath.
    static clString TransformPath(const char *cpPath);
    // True when path names an existing regular file (links followed).
    static bool IsFile(const clString &path);
    // True when path names an existing directory (links followed).
    static bool IsDirectory(const clString &path);

    clString strName;  // a listed subdirectory's own name
    clString strPath;  // the path read, with '/' appended
    // Both ordered by clString's byte-wise comparison.
    std::map<clString, std::unique_ptr<clDirEntry>> mapDirectories;
    std::map<clString, std::unique_ptr<clFileEntry>> mapFiles;
};
