/*
 * Loads directory listings into a tree of owned entries and answers what kind of thing a path
 * names. ReadDir and ReadTree share ReadLevel and differ in the chain pointer, which switches on
 * recursion and decides whether a failed open throws. IsFile and IsDirectory ask the platform
 * directly and leave the tree alone.
 */
#include "system/clDirEntry.h"

#include <algorithm>
#include <vector>

#include "platform/Directory.h"

namespace
{

// Reads the directory path into entry. With pChain (the directories from the
// top of a tree down to this one's parent) every subdirectory is read too; a
// directory that cannot be opened, or that is already on the chain, stays
// empty. Without pChain a directory that cannot be opened throws.
void ReadLevel(clDirEntry &entry, const clString &path,
               std::vector<platform::DirectoryId> *pChain)
{
    // The path is set before any early return, so an unreadable directory still knows its place.
    // An empty path would become "/" and list the root, hence the return below.
    entry.Clear();
    entry.strPath = path + "/";
    if (path.GetLength() == 0)
        return;

    platform::DirectoryReader reader;
    if (reader.Open(clDirEntry::TransformPath(entry.strPath.c_str()).c_str()) != 0)
    {
        if (pChain == nullptr)
            throw clXDirTree("clDirEntry::ReadDir(): FindFirstFileW()");
        return;
    }
    // Identities are compared, not paths, since a link back to a parent has a new path each time
    // round and would recurse without end.
    if (pChain != nullptr)
    {
        platform::DirectoryId id;
        if (reader.Identity(id) != 0 ||
            std::find(pChain->begin(), pChain->end(), id) != pChain->end())
        {
            reader.Close();
            return;
        }
        pChain->push_back(id);
    }

    platform::DirectoryItem item;
    while (reader.Next(item))
    {
        clString strItem(item.strName.c_str());
        if (item.kind == platform::PathKind::Directory)
        {
            // The first of two equal names wins; the second is neither stored nor entered.
            auto [itDir, bNew] = entry.mapDirectories.try_emplace(strItem);
            if (!bNew)
                continue;
            itDir->second = std::make_unique<clDirEntry>();
            itDir->second->strName = strItem;
            if (pChain != nullptr)
                ReadLevel(*itDir->second, entry.strPath + strItem, pChain);
        }
        else if (item.kind == platform::PathKind::File)
        {
            auto [itFile, bNew] = entry.mapFiles.try_emplace(strItem);
            if (bNew)
                itFile->second = std::make_unique<clFileEntry>(strItem, item.sizeFile);
        }
    }

    // Matches the push above, so siblings see only their own ancestors; the returns before the
    // push need no pop.
    if (pChain != nullptr)
        pChain->pop_back();
    if (reader.Close() != 0)
        throw clXDirTree(pChain != nullptr ? "clDirEntry::ReadTree(): FindClose()"
                                           : "clDirEntry::ReadDir(): FindClose()");
}

}  // namespace

clFileEntry::clFileEntry(const clString &strFileName, uint64_t sizeFileBytes) :
    strName(strFileName), sizeFile(sizeFileBytes)
{
}

clDirEntry::~clDirEntry()
{
    try
    {
        Clear();
    }
    catch (...)
    {
    }
}

void clDirEntry::ReadDir(const clString &path)
{
    ReadLevel(*this, path, nullptr);
}

void clDirEntry::ReadTree(const clString &path)
{
    std::vector<platform::DirectoryId> chain;
    ReadLevel(*this, path, &chain);
}

void clDirEntry::Clear()
{
    // Deletes the whole subtree through the owning pointers. The names stay, which ReadLevel
    // needs: it clears a child whose strName is already set.
    mapDirectories.clear();
    mapFiles.clear();
}

clString clDirEntry::TransformPath(const char *cpPath)
{
    if (cpPath == nullptr)
        throw clXDirTree("clDirEntry::TransformPath(): cpPath == NULL");
    return clString(cpPath);
}

bool clDirEntry::IsFile(const clString &path)
{
    if (path.GetLength() == 0)
        return false;
    return platform::QueryPath(TransformPath(path.c_str()).c_str()) == platform::PathKind::File;
}

bool clDirEntry::IsDirectory(const clString &path)
{
    if (path.GetLength() == 0)
        return false;
    return platform::QueryPath(TransformPath(path.c_str()).c_str()) ==
           platform::PathKind::Directory;
}
