#include "platform/Directory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform
{

namespace
{

PathKind KindOf(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return PathKind::Directory;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    return PathKind::Device;
}

}  // namespace

PathKind QueryPath(const char *cpPath)
{
    struct stat st;
    if (stat(cpPath, &st) != 0)
        return PathKind::Missing;
    return KindOf(st);
}

DirectoryReader::~DirectoryReader()
{
    Close();
}

int DirectoryReader::Open(const char *cpPath)
{
    Close();
    pDir = opendir(cpPath);
    return pDir != nullptr ? 0 : errno;
}

int DirectoryReader::Identity(DirectoryId &id) const
{
    if (pDir == nullptr)
        return EBADF;
    struct stat st;
    if (fstat(dirfd(pDir), &st) != 0)
        return errno;
    id.uDevice = st.st_dev;
    id.uInode = st.st_ino;
    return 0;
}

bool DirectoryReader::Next(DirectoryItem &item)
{
    if (pDir == nullptr)
        return false;
    for (;;)
    {
        struct dirent *pEntry = readdir(pDir);
        if (pEntry == nullptr)
            return false;
        const char *cpName = pEntry->d_name;
        if (strcmp(cpName, ".") == 0 || strcmp(cpName, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(dirfd(pDir), cpName, &st, 0) != 0)
            continue;
        item.strName = cpName;
        item.kind = KindOf(st);
        item.sizeFile = static_cast<uint64_t>(st.st_size);
        item.id.uDevice = st.st_dev;
        item.id.uInode = st.st_ino;
        return true;
    }
}

int DirectoryReader::Close()
{
    if (pDir == nullptr)
        return 0;
    int iRet = closedir(pDir);
    pDir = nullptr;
    return iRet == 0 ? 0 : errno;
}

}  // namespace platform
