// A small tmpfs for the faults of a full disk, mounted in a mount namespace
// of the calling thread's own: the thread leaves the program's namespace
// (unshare) with private propagation, so the mount is seen only by it and
// by the threads and processes it starts afterwards, and nothing of it
// reaches the machine's namespace. Mounted() is false where that is not
// allowed (no privilege, no namespaces).
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <string>

#include "tests/system/TempFolder.h"

class clPrivateTmpfs
{
public:
    // A tmpfs of sizeKiB KiB on a temporary folder.
    explicit clPrivateTmpfs(unsigned uSizeKiB)
    {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return;
        bMounted = mount("tmpfs", Folder.Root().c_str(), "tmpfs", 0,
                         ("size=" + std::to_string(uSizeKiB) + "k").c_str()) == 0;
    }
    ~clPrivateTmpfs()
    {
        if (bMounted)
            umount2(Folder.Root().c_str(), MNT_DETACH);
    }
    clPrivateTmpfs(const clPrivateTmpfs &) = delete;
    clPrivateTmpfs &operator=(const clPrivateTmpfs &) = delete;

    bool Mounted() const { return bMounted; }
    const std::string &Root() const { return Folder.Root(); }
    std::string Path(const std::string &strName) const { return Folder.Path(strName); }

private:
    TempFolder Folder;
    bool bMounted = false;
};
