/*
 * Checks how clDirEntry lists folders, follows links and reports failures, using real files on
 * disk. Most tests build a small tree in the fixture's temporary folder, read it with ReadDir for
 * one level or ReadTree for all levels, and compare the keys of mapFiles and mapDirectories with a
 * list of names. Keys turns a map into such a list and Thrown turns an exception into its message,
 * so both can be compared as plain values. Each test gets a fresh fixture and thus a fresh folder,
 * so the tests do not depend on their order.
 */
#include "system/clDirEntry.h"

#include <dirent.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TempFolder.h"
#include "tests/system/WithoutPrivileges.h"

namespace fs = std::filesystem;

namespace
{

// The names come out in the map's own order, so a comparison with a Names list checks the sorting
// as well as the content. On the way, each key must equal the strName of its entry.
template <class Map>
std::vector<std::string> Keys(const Map &map)
{
    std::vector<std::string> keys;
    for (const auto &[strKey, pEntry] : map)
    {
        EXPECT_STREQ(strKey.c_str(), pEntry->strName.c_str());
        keys.emplace_back(strKey.c_str());
    }
    return keys;
}

// Only clXDirTree is caught; an exception of another type leaves the function and fails the test.
// A call that succeeds gives "nothing thrown", which then differs from the expected message.
std::string Thrown(const std::function<void()> &fn)
{
    try
    {
        fn();
    }
    catch (const clXDirTree &e)
    {
        // The failures tested here carry no system error code, not even a folder that cannot be
        // opened.
        EXPECT_EQ(e.GetErrorCode(), 0);
        return e.what();
    }
    return "nothing thrown";
}

using Names = std::vector<std::string>;


}  // namespace

class DirEntry : public ::testing::Test
{
protected:
    std::string Path(const std::string &strName) const { return folder.Path(strName); }
    clString Str(const std::string &str) const { return clString(str.c_str()); }

    // Its destructor removes the tree even when an ASSERT ends the test early.
    TempFolder folder;
};

TEST_F(DirEntry, TransformPathKeepsPathsAsGiven)
{
    // Doubled and trailing separators, a colon, a drive prefix and UTF-8 bytes must all come back
    // unchanged.
    const char *cpPaths[] = {"/Music/a.flac", "Music/a.flac", "//server/share/a.flac",
                             "dir/x:/y",      "dir//",        "C:a.flac",
                             "\xc3\xa9t\xc3\xa9/b.wav", ""};
    for (const char *cpPath : cpPaths)
        EXPECT_STREQ(clDirEntry::TransformPath(cpPath).c_str(), cpPath);
    EXPECT_EQ(Thrown([] { clDirEntry::TransformPath(nullptr); }),
              "clDirEntry::TransformPath(): cpPath == NULL");
}

TEST_F(DirEntry, ReadDirListsFilesAndFoldersInByteOrder)
{
    // The names are chosen to tell byte order from other orders: "." sorts before capitals, "Z"
    // before "a", and "a.flac" before the longer "a.flac2". The name that starts with byte 0xc3
    // comes last, which holds only if bytes compare as unsigned.
    const std::pair<std::string, size_t> files[] = {
        {"b.wav", 3}, {"Cover.jpg", 10}, {"a.flac", 1}, {"a.flac2", 0}, {".hidden", 2},
        {"\xc3\xa9t\xc3\xa9.flac", 5}, {"Z", 4}};
    for (const auto &[strName, sizeFile] : files)
        folder.WriteFile(strName, std::string(sizeFile, '.'));
    fs::create_directory(Path("Live"));
    folder.WriteFile("Live/inner.wav", "x");
    fs::create_directory(Path("art"));
    // Relative link targets are resolved from the folder that holds the link. Links count as what
    // they lead to, so link.flac is listed as a file and LiveLink as a folder. The dangling link,
    // the device and the pipe are neither and must appear in no map.
    fs::create_symlink("a.flac", Path("link.flac"));
    fs::create_symlink("Live", Path("LiveLink"));
    fs::create_symlink("nowhere", Path("dangling.flac"));
    fs::create_symlink("/dev/null", Path("device"));
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);

    clDirEntry dir;
    dir.ReadDir(Str(folder.Root()));
    EXPECT_STREQ(dir.strPath.c_str(), (folder.Root() + "/").c_str());
    // The entry that was read itself gets a path but no name; names belong to the entries inside
    // its maps.
    EXPECT_EQ(dir.strName.GetLength(), 0u);
    EXPECT_EQ(Keys(dir.mapFiles), (Names{".hidden", "Cover.jpg", "Z", "a.flac", "a.flac2", "b.wav",
                                         "link.flac", "\xc3\xa9t\xc3\xa9.flac"}));
    for (const auto &[strName, sizeFile] : files)
        EXPECT_EQ(dir.mapFiles.at(Str(strName))->sizeFile, sizeFile) << strName;
    // This is the size of a.flac, the target. The link's own size would be 6, the length of the
    // text "a.flac".
    EXPECT_EQ(dir.mapFiles.at(Str("link.flac"))->sizeFile, 1u);

    EXPECT_EQ(Keys(dir.mapDirectories), (Names{"Live", "LiveLink", "art"}));
    // ReadDir stays on one level: Live contains inner.wav, yet its entry has empty maps and no
    // path.
    for (const auto &[strName, pSub] : dir.mapDirectories)
    {
        EXPECT_TRUE(pSub->mapFiles.empty());
        EXPECT_TRUE(pSub->mapDirectories.empty());
        EXPECT_EQ(pSub->strPath.GetLength(), 0u);
    }
}

TEST_F(DirEntry, ReadDirPathsAndFailures)
{
    folder.WriteFile("f", "1");
    fs::create_directory(Path("empty"));

    // One object serves all the reads of this test, so each read also has to replace the result of
    // the one before.
    clDirEntry dir;
    dir.ReadDir(Str(Path("empty")));
    EXPECT_TRUE(dir.mapFiles.empty());
    EXPECT_TRUE(dir.mapDirectories.empty());

    // A trailing separator is kept and gets a second one.
    dir.ReadDir(Str(folder.Root() + "/"));
    EXPECT_STREQ(dir.strPath.c_str(), (folder.Root() + "//").c_str());
    EXPECT_EQ(Keys(dir.mapFiles), Names{"f"});

    // A missing folder and a regular file fail with the same message.
    for (const std::string &strBad : {Path("missing"), Path("f")})
    {
        EXPECT_EQ(Thrown([&] { dir.ReadDir(Str(strBad)); }), "clDirEntry::ReadDir(): FindFirstFileW()");
        // The object held "f" before the failed call, so empty maps show that the old listing is
        // dropped even when the read throws.
        EXPECT_TRUE(dir.mapFiles.empty());
        EXPECT_TRUE(dir.mapDirectories.empty());
        // The path is set before the failure and stays on the object.
        EXPECT_STREQ(dir.strPath.c_str(), (strBad + "/").c_str());
        // Fills the maps again so that the next round can also show them being cleared.
        dir.ReadDir(Str(folder.Root()));
    }

    dir.ReadDir(clString(""));
    EXPECT_STREQ(dir.strPath.c_str(), "/");
    EXPECT_TRUE(dir.mapFiles.empty());
    EXPECT_TRUE(dir.mapDirectories.empty());
}

TEST_F(DirEntry, ReadTreeReadsEveryLevel)
{
    // Creates Live and Live/Disc 1 on the way, so the file below lies three folders deep.
    fs::create_directories(Path("Live/Disc 1/deep"));
    fs::create_directories(Path("Studio"));
    folder.WriteFile("top.wav", "12");
    folder.WriteFile("Live/b.flac", "123");
    folder.WriteFile("Live/a.flac", "1");
    folder.WriteFile("Live/Disc 1/deep/x.dsf", "1234");
    fs::create_symlink("Live/Disc 1", Path("Alias"));

    clDirEntry tree;
    tree.ReadTree(Str(folder.Root()));
    EXPECT_EQ(Keys(tree.mapDirectories), (Names{"Alias", "Live", "Studio"}));
    EXPECT_EQ(Keys(tree.mapFiles), Names{"top.wav"});

    const clDirEntry &live = *tree.mapDirectories.at(Str("Live"));
    EXPECT_STREQ(live.strPath.c_str(), (folder.Root() + "/Live/").c_str());
    EXPECT_EQ(Keys(live.mapFiles), (Names{"a.flac", "b.flac"}));
    const clDirEntry &deep = *live.mapDirectories.at(Str("Disc 1"))->mapDirectories.at(Str("deep"));
    EXPECT_STREQ(deep.strPath.c_str(), (folder.Root() + "/Live/Disc 1/deep/").c_str());
    EXPECT_EQ(deep.mapFiles.at(Str("x.dsf"))->sizeFile, 4u);

    // A link to a folder that is no ancestor is read like the folder itself.
    const clDirEntry &alias = *tree.mapDirectories.at(Str("Alias"));
    EXPECT_EQ(Keys(alias.mapDirectories), Names{"deep"});
    EXPECT_EQ(Keys(alias.mapDirectories.at(Str("deep"))->mapFiles), Names{"x.dsf"});
    EXPECT_TRUE(tree.mapDirectories.at(Str("Studio"))->mapFiles.empty());

    // A new read replaces the old listing.
    tree.ReadTree(Str(Path("Studio")));
    // Studio is empty, so anything found here would be left over from the first read.
    EXPECT_TRUE(tree.mapDirectories.empty());
    EXPECT_TRUE(tree.mapFiles.empty());
    // Unlike ReadDir, ReadTree throws nothing for a missing folder; it still sets the path.
    tree.ReadTree(Str(Path("missing")));
    EXPECT_STREQ(tree.strPath.c_str(), (Path("missing") + "/").c_str());
}

TEST_F(DirEntry, ReadTreeStopsAtLinkCycles)
{
    // The links form several cycles: a/self and a/sub/up lead to a, while a/toB leads to b, whose
    // toA leads back to a. Without a check for ancestors the walk would go round in them.
    fs::create_directories(Path("a/sub"));
    fs::create_directories(Path("b"));
    folder.WriteFile("a/sub/s.wav", "1");
    folder.WriteFile("b/b.wav", "1");
    fs::create_directory_symlink(".", Path("a/self"));
    fs::create_directory_symlink("..", Path("a/sub/up"));
    fs::create_directory_symlink("../b", Path("a/toB"));
    fs::create_directory_symlink("../a", Path("b/toA"));

    clDirEntry tree;
    tree.ReadTree(Str(Path("a")));
    EXPECT_EQ(Keys(tree.mapDirectories), (Names{"self", "sub", "toB"}));
    // Links back to an ancestor are listed but not entered.
    const clDirEntry &self = *tree.mapDirectories.at(Str("self"));
    // The folder behind self has entries, so empty maps show that it was not entered. Its path is
    // set nevertheless.
    EXPECT_TRUE(self.mapDirectories.empty() && self.mapFiles.empty());
    EXPECT_STREQ(self.strPath.c_str(), (Path("a") + "/self/").c_str());
    const clDirEntry &sub = *tree.mapDirectories.at(Str("sub"));
    EXPECT_EQ(Keys(sub.mapFiles), Names{"s.wav"});
    EXPECT_EQ(Keys(sub.mapDirectories), Names{"up"});
    EXPECT_TRUE(sub.mapDirectories.at(Str("up"))->mapDirectories.empty());
    // a -> toB (b) -> toA (a again) ends there.
    const clDirEntry &toB = *tree.mapDirectories.at(Str("toB"));
    // b is no ancestor of a, so toB is entered and its file is found.
    EXPECT_EQ(Keys(toB.mapFiles), Names{"b.wav"});
    EXPECT_EQ(Keys(toB.mapDirectories), Names{"toA"});
    EXPECT_TRUE(toB.mapDirectories.at(Str("toA"))->mapDirectories.empty());
}

TEST_F(DirEntry, ReadTreeSkipsUnreadableFolders)
{
    fs::create_directories(Path("open/inner"));
    fs::create_directories(Path("locked/hidden"));
    folder.WriteFile("open/inner/a.wav", "1");
    // mkdtemp creates the folder for its owner only. Other users need read and execute rights
    // here, because as root the check below runs as another user.
    fs::permissions(folder.Root(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(Path("locked"), fs::perms::none);

    // As root the function runs in a forked child, where a failed EXPECT would not be counted by
    // the parent. It therefore reports its findings as text, which is checked after the call.
    std::string strResult = WithoutPrivileges([&]() -> std::string {
        if (access(folder.Root().c_str(), R_OK | X_OK) != 0)
            return "skip";
        // Makes sure that the permissions really bind; if locked could be opened, the rest would
        // prove nothing.
        if (DIR *pDir = opendir(Path("locked").c_str()))
        {
            closedir(pDir);
            return "the locked folder can be read";
        }
        clDirEntry tree;
        tree.ReadTree(Str(folder.Root()));
        if (Keys(tree.mapDirectories) != Names{"locked", "open"})
            return "wrong folders";
        const clDirEntry &locked = *tree.mapDirectories.at(Str("locked"));
        // The locked folder stays in the tree with its path but without content, and its sibling
        // "open" must still be read in full.
        if (!locked.mapDirectories.empty() || locked.strPath.c_str() != Path("locked") + "/")
            return "locked folder listed";
        const clDirEntry &open = *tree.mapDirectories.at(Str("open"));
        if (Keys(open.mapDirectories.at(Str("inner"))->mapFiles) != Names{"a.wav"})
            return "open folder not read";
        clDirEntry dir;
        // ReadDir reports the same folder that ReadTree passes over; its message is the result
        // when all went well.
        return Thrown([&] { dir.ReadDir(Str(Path("locked"))); });
    });
    // Comes before GTEST_SKIP, which returns from the test.
    fs::permissions(Path("locked"), fs::perms::owner_all);
    if (strResult == "skip")
        GTEST_SKIP() << "the temporary folder is out of reach of an unprivileged user";
    EXPECT_EQ(strResult, "clDirEntry::ReadDir(): FindFirstFileW()");
}

TEST_F(DirEntry, IsFileAndIsDirectory)
{
    folder.WriteFile("file", "1");
    fs::create_directory(Path("dir"));
    fs::create_symlink("file", Path("fileLink"));
    fs::create_symlink("dir", Path("dirLink"));
    fs::create_symlink("nowhere", Path("dangling"));
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    struct Case
    {
        std::string strPath;
        bool bFile, bDirectory;
    };
    // Links are followed, so fileLink is a file and dirLink a folder. A pipe, a device, a dangling
    // link and a path that leads through a regular file are neither, and the query must answer
    // false without throwing.
    const Case cases[] = {
        {Path("file"), true, false},    {Path("dir"), false, true},
        {Path("fileLink"), true, false}, {Path("dirLink"), false, true},
        {Path("dangling"), false, false}, {Path("pipe"), false, false},
        {"/dev/null", false, false},     {Path("missing"), false, false},
        {Path("file/x"), false, false},  {"", false, false},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(clDirEntry::IsFile(Str(c.strPath)), c.bFile) << c.strPath;
        EXPECT_EQ(clDirEntry::IsDirectory(Str(c.strPath)), c.bDirectory) << c.strPath;
    }
}
