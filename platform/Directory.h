// Directory reading and path queries. Symbolic links are followed: a link
// counts as what it points to.
#pragma once

#include <cstdint>
#include <string>

#include <dirent.h>

namespace platform
{

// What a path names. Device stands for everything that is neither a regular
// file nor a directory (character and block devices, pipes, sockets).
enum class PathKind { Missing, File, Directory, Device };

// The kind of cpPath; Missing when it cannot be queried (absent, refused,
// a dangling link).
PathKind QueryPath(const char *cpPath);

// Identity of a directory, equal for every path that reaches it.
struct DirectoryId
{
    uint64_t uDevice = 0;
    uint64_t uInode = 0;
    bool operator==(const DirectoryId &) const = default;
    auto operator<=>(const DirectoryId &) const = default;
};

struct DirectoryItem
{
    std::string strName;
    PathKind kind = PathKind::Missing;
    uint64_t sizeFile = 0;
    DirectoryId id;  // for a directory
};

// Reads one directory's entries in the order the system reports them.
class DirectoryReader
{
public:
    DirectoryReader() = default;
    DirectoryReader(const DirectoryReader &) = delete;
    DirectoryReader &operator=(const DirectoryReader &) = delete;
    // Closes quietly.
    ~DirectoryReader();

    // Opens cpPath for reading; returns 0 or the errno value.
    int Open(const char *cpPath);
    // The opened directory's identity; returns 0 or the errno value.
    int Identity(DirectoryId &id) const;
    // Stores the next entry in item and returns true; false at the end (a
    // failing read also ends the listing). Skips "." and ".." and names that
    // cannot be queried (dangling links, entries removed meanwhile).
    bool Next(DirectoryItem &item);
    // Closes the directory; returns 0 or the errno value.
    int Close();

private:
    DIR *pDir = nullptr;
};

}  // namespace platform
