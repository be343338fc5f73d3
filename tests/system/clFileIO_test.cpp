/*
 * Drives clFileIO against real files in a temporary folder and checks its results, error texts and
 * error codes. Thrown turns an expected exception into a pair of message and code, and WithText
 * builds the message that a failed system call should give. ViewsOf asks the kernel which mappings
 * of a file are alive, so a test can tell a released view from one that was merely forgotten. The
 * suite relies on Linux, as it reads /proc/self/maps and writes to /dev/full. The expected
 * messages carry Win32 call names, while the codes beside them are errno values.
 */
#include "system/clFileIO.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "TempFolder.h"

namespace
{

// Runs fn and returns the message and code of the clXFileIO it throws.
template <class Fn>
std::pair<std::string, int> Thrown(Fn fn)
{
    // The message is copied into the pair while the exception still lives. Exceptions of other
    // types pass through and fail the test.
    try
    {
        fn();
    }
    catch (const clXFileIO &e)
    {
        return {e.what(), e.GetErrorCode()};
    }
    // The code -1 keeps "nothing thrown" apart from 0, which an exception without a system error
    // carries.
    return {"nothing thrown", -1};
}

// Taking the text from strerror keeps the expected message in step with the C library in use.
std::string WithText(const char *cpMessage, int iErrno)
{
    return std::string(cpMessage) + ": " + strerror(iErrno);
}

// The first term repeats every 256 bytes, so the second adds one for each 512-byte block to make a
// misplaced block show. Byte 0 is 0, byte 1 is 131, and byte 512 is 1 instead of 0.
std::vector<unsigned char> Pattern(size_t sizeData)
{
    std::vector<unsigned char> data(sizeData);
    for (size_t i = 0; i < sizeData; i++)
        data[i] = static_cast<unsigned char>((i * 131u + (i >> 9)) & 0xff);
    return data;
}

// The number of this process's mappings of the file strPath.
int ViewsOf(const std::string &strPath)
{
    // Each line of the maps file describes one mapping and ends with its path, if it has one. The
    // length is tested first so that the index of the character before the path cannot drop below
    // zero. That character must be a space, or a longer path with the same ending would count too.
    std::ifstream maps("/proc/self/maps");
    int iViews = 0;
    for (std::string strLine; std::getline(maps, strLine);)
        if (strLine.size() > strPath.size() &&
            strLine.compare(strLine.size() - strPath.size(), strPath.size(), strPath) == 0 &&
            strLine[strLine.size() - strPath.size() - 1] == ' ')
            iViews++;
    return iViews;
}

// View offsets must be multiples of the page size, so it is read at run time and the tests hold
// for other sizes than 4096.
const long kPage = sysconf(_SC_PAGESIZE);

}  // namespace

class FileIO : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so tests can share names such as "data"
    // without sharing a TempFolder object.
    TempFolder folder;
};

TEST_F(FileIO, DispositionTable)
{
    enum Before { MISSING, EXISTING };
    struct Case
    {
        // FLAG_ bits joined with |; 0 asks for a plain open of an existing file.
        uint32_t uiFlags;
        clFileIO::access_t access;
        Before before;
        int iErrno;             // 0: opens
        const char *cpContent;  // file afterwards; nullptr: still missing
    };
    const char *cpOld = "old data";
    const uint32_t C = clFileIO::FLAG_CREATE, T = clFileIO::FLAG_TRUNCATE,
                   X = clFileIO::FLAG_EXCLUSIVE;
    const auto R = clFileIO::ACCESS_READ, W = clFileIO::ACCESS_WRITE,
               RW = clFileIO::ACCESS_READWRITE;
    // Each row gives flags, access, the state before, the expected errno and the content
    // afterwards. An empty string means an existing file of length zero, which differs from
    // nullptr. Rows that open need a content, because its length is compared with Size.
    const Case cases[] = {
        // open existing
        {0, R, EXISTING, 0, cpOld},
        {0, R, MISSING, ENOENT, nullptr},
        {X, RW, EXISTING, 0, cpOld},
        {X, RW, MISSING, ENOENT, nullptr},
        // open or create
        {C, W, EXISTING, 0, cpOld},
        {C, W, MISSING, 0, ""},
        {C, R, MISSING, 0, ""},
        // create new only
        {C | X, RW, EXISTING, EEXIST, cpOld},
        {C | X, RW, MISSING, 0, ""},
        // create or replace, whatever the exclusive bit says
        {C | T, RW, EXISTING, 0, ""},
        {C | T, W, MISSING, 0, ""},
        {C | T | X, RW, EXISTING, 0, ""},
        // truncate existing
        {T, RW, EXISTING, 0, ""},
        {T, W, MISSING, ENOENT, nullptr},
        // a read-only open never truncates, and creates nothing in trying
        {T, R, EXISTING, EINVAL, cpOld},
        {C | T, R, EXISTING, EINVAL, cpOld},
        {C | T, R, MISSING, EINVAL, nullptr},
        // hints and write-through change no outcome
        {clFileIO::FLAG_RANDOM | clFileIO::FLAG_SEQUENTIAL | clFileIO::FLAG_WRITETHROUGH, RW,
         EXISTING, 0, cpOld},
    };

    int iRow = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE("row " + std::to_string(iRow));
        // The counter moves on only after the trace has used it, so row 3 works on "file3". A name
        // of its own keeps a row free of what earlier rows left behind.
        std::string strName = "file" + std::to_string(iRow++);
        if (c.before == EXISTING)
            folder.WriteFile(strName, cpOld);
        std::string strPath = folder.Path(strName);

        clFileIO file;
        auto [strWhat, iCode] = Thrown([&] { file.Open(strPath.c_str(), c.access, c.uiFlags); });
        if (c.iErrno == 0)
        {
            EXPECT_EQ(strWhat, "nothing thrown");
            EXPECT_TRUE(file.IsOpen());
            EXPECT_EQ(file.Tell(), 0);
            EXPECT_EQ(file.Size(), static_cast<int64_t>(strlen(c.cpContent)));
        }
        else
        {
            EXPECT_EQ(strWhat, WithText("clFileIO::Open(): CreateFile()", c.iErrno));
            EXPECT_EQ(iCode, c.iErrno);
            EXPECT_FALSE(file.IsOpen());
        }
        // Rows whose open failed come here too; Close on a closed object does nothing.
        file.Close();
        if (c.cpContent == nullptr)
            EXPECT_FALSE(folder.Has(strName));
        else
            EXPECT_EQ(folder.ReadFile(strName), c.cpContent);
    }
}

TEST_F(FileIO, OpenClosesFirstThenChecksTheName)
{
    // The file needs some content because an empty one cannot be mapped.
    folder.WriteFile("a", std::string(size_t(kPage), 'a'));
    std::string strPath = folder.Path("a");
    struct Case
    {
        const char *cpName;
        clFileIO::access_t access;
        std::string strMessage;
    };
    // The last row passes a folder, which gets past the name checks and is refused with EISDIR.
    // The value 3 is cast in to reach the branch for an unknown access.
    const Case cases[] = {
        {nullptr, clFileIO::ACCESS_READ, "clFileIO::Open(): cpFileName == NULL"},
        {"", clFileIO::ACCESS_READ, "clFileIO::Open(): zero-length filename"},
        {strPath.c_str(), static_cast<clFileIO::access_t>(3), "clFileIO::Open(): BUG: unknown access_t"},
        {folder.Root().c_str(), clFileIO::ACCESS_READ,
         WithText("clFileIO::Open(): CreateFile()", EISDIR)},
    };
    for (const Case &c : cases)
    {
        clFileIO file(strPath.c_str(), clFileIO::ACCESS_READ, 0);
        file.Map(0, 0, clFileIO::ACCESS_READ);
        // Seeing the view here gives the later count of 0 its meaning: the refused Open released
        // it.
        ASSERT_EQ(ViewsOf(strPath), 1);
        auto [strWhat, iCode] = Thrown([&] { file.Open(c.cpName, c.access, 0); });
        EXPECT_EQ(strWhat, c.strMessage);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(ViewsOf(strPath), 0);
    }
    // The constructor reports a bad name with the same message as Open. As it throws, no object
    // comes into being.
    EXPECT_EQ(Thrown([&] { clFileIO file(nullptr, clFileIO::ACCESS_READ, 0); }).first,
              "clFileIO::Open(): cpFileName == NULL");
}

TEST_F(FileIO, ClosedObjectRefusesEveryOperation)
{
    clFileIO never;
    clFileIO failed;
    // A failed Open must leave the object in the same state as one that was never opened, so both
    // go through the same list.
    EXPECT_THROW(failed.Open(folder.Path("missing").c_str(), clFileIO::ACCESS_READ, 0), clXFileIO);
    char cpBuf[4] = {};
    for (clFileIO *pFile : {&never, &failed})
    {
        clFileIO &file = *pFile;
        EXPECT_FALSE(file.IsOpen());
        // The calls run in order while the array is being built. Two messages are easy to misread:
        // Tell reports under the name of Seek, and Unmap finds no view to release instead of
        // complaining about the handle. The last entry closes twice, which must stay silent.
        const std::pair<std::string, std::string> cases[] = {
            {Thrown([&] { file.Size(); }).first, "clFileIO::Size(): invalid handle"},
            {Thrown([&] { file.SetSize(1); }).first, "clFileIO::SetSize(): invalid handle"},
            {Thrown([&] { file.Map(0, 0, clFileIO::ACCESS_READ); }).first, "clFileIO::Map(): invalid handle"},
            {Thrown([&] { file.Unmap(cpBuf, 0); }).first, "clFileIO::Unmap(): mapping not found"},
            {Thrown([&] { file.Read(cpBuf, 1); }).first, "clFileIO::Read(): invalid handle"},
            {Thrown([&] { file.Write(cpBuf, 1); }).first, "clFileIO::Write(): invalid handle"},
            {Thrown([&] { file.Seek(clFileIO::SEEKPOINT_BEGIN, 0); }).first, "clFileIO::Seek(): invalid handle"},
            {Thrown([&] { file.Tell(); }).first, "clFileIO::Seek(): invalid handle"},
            {Thrown([&] { file.Close(); file.Close(); }).first, "nothing thrown"},
        };
        for (const auto &[strGot, strWant] : cases)
            EXPECT_EQ(strGot, strWant);
    }
}

TEST_F(FileIO, WholeCountsAcrossSizes)
{
    // The sizes cover zero, both sides of 4096, and transfers of more than one and nine mebibytes,
    // since one call has to move the whole count.
    const size_t sizes[] = {0, 1, 7, 4095, 4096, 4097, 65539, (1u << 20) + 17, 9u << 20};
    for (size_t sizeData : sizes)
    {
        SCOPED_TRACE(sizeData);
        const std::vector<unsigned char> data = Pattern(sizeData);
        std::string strPath = folder.Path("data");
        {
            // All rounds use the same path, so truncation clears the previous round's data. The
            // inner scope destroys this object before the file is opened for reading.
            clFileIO file(strPath.c_str(), clFileIO::ACCESS_READWRITE,
                          clFileIO::FLAG_CREATE | clFileIO::FLAG_TRUNCATE);
            file.Write(data.data(), data.size());
            EXPECT_EQ(file.Tell(), static_cast<int64_t>(sizeData));
            EXPECT_EQ(file.Size(), static_cast<int64_t>(sizeData));
        }
        clFileIO file(strPath.c_str(), clFileIO::ACCESS_READ, clFileIO::FLAG_SEQUENTIAL);
        EXPECT_EQ(file.Seek(clFileIO::SEEKPOINT_END, 0), static_cast<int64_t>(sizeData));
        EXPECT_EQ(file.Seek(clFileIO::SEEKPOINT_BEGIN, 0), 0);
        // The buffer is 100 bytes too long and filled with 0xee. With 7 bytes of data, Read is
        // asked for 107, returns 7 and must leave got[7] at 0xee.
        std::vector<unsigned char> got(sizeData + 100, 0xee);
        EXPECT_EQ(file.Read(got.data(), got.size()), sizeData);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
        EXPECT_EQ(got[sizeData], 0xee);
        // At the end of the file Read returns 0 and does not throw.
        EXPECT_EQ(file.Read(got.data(), got.size()), 0u);
    }
}

TEST_F(FileIO, ReadWriteLimitsAndPositions)
{
    const std::vector<unsigned char> data = Pattern(1000);
    std::string strPath = folder.Path("data");
    clFileIO file(strPath.c_str(), clFileIO::ACCESS_READWRITE, clFileIO::FLAG_CREATE);
    file.Write(data.data(), data.size());
    // A start away from zero makes it visible if a refused call moves the position.
    file.Seek(clFileIO::SEEKPOINT_BEGIN, 10);

    std::vector<unsigned char> got(1024);
    // The count is one more than 32 bits can hold. It has to be refused before any transfer, as
    // the buffer has just 1024 bytes.
    EXPECT_EQ(Thrown([&] { file.Read(got.data(), 0x100000000ull); }).first,
              "clFileIO::Read(): sizeRead > 0xffffffff");
    EXPECT_EQ(Thrown([&] { file.Write(got.data(), 0x100000000ull); }).first,
              "clFileIO::Write(): sizeWrite > 0xffffffff");
    EXPECT_EQ(file.Tell(), 10);
    // The largest count is taken; the end of the file stops it.
    EXPECT_EQ(file.Read(got.data(), 0xffffffffull), 990u);
    // Reading from 10 to the end of the 1000 bytes gives the 990 bytes compared here.
    EXPECT_TRUE(std::equal(data.begin() + 10, data.end(), got.begin()));

    EXPECT_EQ(file.Seek(clFileIO::SEEKPOINT_END, -100), 900);
    EXPECT_EQ(file.Seek(clFileIO::SEEKPOINT_CURRENT, 50), 950);
    // Seeking past the end is allowed and does not lengthen the file, so Size still gives 1000.
    EXPECT_EQ(file.Seek(clFileIO::SEEKPOINT_BEGIN, 5000), 5000);
    EXPECT_EQ(file.Size(), 1000);
    auto [strWhat, iCode] = Thrown([&] { file.Seek(clFileIO::SEEKPOINT_BEGIN, -1); });
    EXPECT_EQ(strWhat, WithText("clFileIO::Seek(): SetFilePointerEx()", EINVAL));
    EXPECT_EQ(iCode, EINVAL);
    EXPECT_EQ(Thrown([&] { file.Seek(static_cast<clFileIO::seekpoint_t>(3), 0); }).first,
              "clFileIO::Seek(): BUG: unknown seekpoint_t");
    // Neither the negative target nor the unknown seek point may move the position.
    EXPECT_EQ(file.Tell(), 5000);
}

TEST_F(FileIO, FailedSystemCallsCarryErrno)
{
    // On Linux, writes to /dev/full fail with ENOSPC, which gives a full disk without filling one.
    clFileIO full("/dev/full", clFileIO::ACCESS_WRITE, 0);
    std::vector<unsigned char> data = Pattern(8192);
    auto [strWhat, iCode] = Thrown([&] { full.Write(data.data(), data.size()); });
    EXPECT_EQ(strWhat, WithText("clFileIO::Write(): WriteFile()", ENOSPC));
    EXPECT_EQ(iCode, ENOSPC);

    clFileIO writeOnly(folder.Path("w").c_str(), clFileIO::ACCESS_WRITE, clFileIO::FLAG_CREATE);
    // The descriptor is open for writing only, so the system refuses the read with EBADF.
    auto [strRead, iRead] = Thrown([&] { writeOnly.Read(data.data(), 1); });
    EXPECT_EQ(strRead, WithText("clFileIO::Read(): ReadFile()", EBADF));
    EXPECT_EQ(iRead, EBADF);

    // No valid-data length here: reported as unsupported, nothing changes.
    writeOnly.Write(data.data(), 100);
    auto [strSet, iSet] = Thrown([&] { writeOnly.SetSize(50); });
    EXPECT_EQ(strSet, WithText("clFileIO::SetSize(): SetFileValidData()", ENOTSUP));
    EXPECT_EQ(iSet, ENOTSUP);
    EXPECT_EQ(writeOnly.Size(), 100);
    EXPECT_EQ(writeOnly.Tell(), 100);
}

TEST_F(FileIO, ViewsReadAndWriteTheFile)
{
    // Three pages and a partial one: 12411 bytes when a page has 4096.
    const size_t sizeData = size_t(kPage) * 3 + 123;
    const std::vector<unsigned char> data = Pattern(sizeData);
    std::string strPath = folder.Path("data");
    {
        clFileIO file(strPath.c_str(), clFileIO::ACCESS_READWRITE, clFileIO::FLAG_CREATE);
        file.Write(data.data(), data.size());
        // A size of 0 maps from the offset to the end of the file.
        auto *ucpAll = static_cast<unsigned char *>(file.Map(0, 0, clFileIO::ACCESS_READWRITE));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), ucpAll));
        // This view starts at the third page and ends exactly at the end of the file, so it
        // overlaps the first one.
        auto *ucpTail = static_cast<unsigned char *>(
            file.Map(uint64_t(kPage) * 2, size_t(kPage) + 123, clFileIO::ACCESS_READ));
        EXPECT_EQ(ucpTail[0], data[size_t(kPage) * 2]);
        // Both views share the file's pages, so a byte stored through one appears at once in the
        // other.
        ucpAll[size_t(kPage) * 2] = 0x5a;
        EXPECT_EQ(ucpTail[0], 0x5a);
        EXPECT_EQ(ViewsOf(strPath), 2);
        // Unmap wants the size that was given to Map, here 0, not the length the view really has.
        file.Unmap(ucpAll, 0);
        EXPECT_EQ(ViewsOf(strPath), 1);
        EXPECT_EQ(ucpTail[1], data[size_t(kPage) * 2 + 1]);
        // Close also releases views that were not unmapped, so ucpTail must not be used after it.
        file.Close();
        EXPECT_EQ(ViewsOf(strPath), 0);
    }
    std::string strGot = folder.ReadFile("data");
    ASSERT_EQ(strGot.size(), sizeData);
    EXPECT_EQ(static_cast<unsigned char>(strGot[size_t(kPage) * 2]), 0x5a);
}

TEST_F(FileIO, ViewPastTheEndFailsAtOnce)
{
    // The third page holds just 100 bytes of the file, which leaves room for views that start
    // inside it and end outside.
    const size_t sizeData = size_t(kPage) * 2 + 100;
    folder.WriteFile("data", std::string(sizeData, 'x'));
    std::string strPath = folder.Path("data");
    const std::string strPast = WithText("clFileIO::Map(): MapViewOfFileEx()", ENXIO);
    const uint64_t page = uint64_t(kPage);

    clFileIO file(strPath.c_str(), clFileIO::ACCESS_READWRITE, 0);
    // The views are one byte too long, too long from a valid offset, and two that start past the
    // end. In the last one offset plus size wraps: 4096 + (2^64 - 1) gives 4095, which a plain sum
    // would take to be in range.
    const std::pair<uint64_t, uint64_t> views[] = {
        {0, sizeData + 1}, {page * 2, page}, {page * 3, 0}, {page * 4, 1}, {page, ~0ull}};
    for (const auto &View : views)
    {
        const uint64_t uOffset = View.first, sizeMap = View.second;
        auto [strWhat, iCode] = Thrown([&] { file.Map(uOffset, sizeMap, clFileIO::ACCESS_READ); });
        EXPECT_EQ(strWhat, strPast) << uOffset << " " << sizeMap;
        EXPECT_EQ(iCode, ENXIO);
    }
    EXPECT_NE(file.Map(page * 2, 100, clFileIO::ACCESS_READ), nullptr);

    // The mapping keeps the length it first saw, even when the file grows.
    file.Seek(clFileIO::SEEKPOINT_END, 0);
    // The temporary string lives until the end of the full expression, so its data is valid during
    // the write.
    file.Write(std::string(page, 'y').data(), page);
    // The file now has more than sizeData + 1 bytes, so the refusal comes from the remembered
    // length.
    EXPECT_EQ(Thrown([&] { file.Map(0, sizeData + 1, clFileIO::ACCESS_READ); }).first, strPast);

    // A file cut short behind the mapping's back must not fault later.
    std::filesystem::resize_file(strPath, page);
    // This request fits the remembered length, so the refusal shows that the file's present length
    // counts as well.
    EXPECT_EQ(Thrown([&] { file.Map(0, sizeData, clFileIO::ACCESS_READ); }).first, strPast);
    EXPECT_EQ(Thrown([&] { file.Map(page, 0, clFileIO::ACCESS_READ); }).first, strPast);

    // After reopening, the new length applies.
    file.Open(strPath.c_str(), clFileIO::ACCESS_READ, 0);
    auto *cpView = static_cast<const char *>(file.Map(0, page, clFileIO::ACCESS_READ));
    EXPECT_EQ(cpView[page - 1], 'x');
    EXPECT_EQ(Thrown([&] { file.Map(0, page + 1, clFileIO::ACCESS_READ); }).first, strPast);
}

TEST_F(FileIO, MappingRefusals)
{
    folder.WriteFile("empty", "");
    folder.WriteFile("data", std::string(size_t(kPage) * 2, 'x'));
    std::string strEmpty = folder.Path("empty"), strData = folder.Path("data");
    const auto R = clFileIO::ACCESS_READ, W = clFileIO::ACCESS_WRITE,
               RW = clFileIO::ACCESS_READWRITE;
    struct Case
    {
        // Refers to strEmpty or strData, which live as long as the table.
        const std::string &strPath;
        clFileIO::access_t openAccess;
        clFileIO::access_t firstMap;  // made before the refused one
        // When false, firstMap is ignored and the refused call is the first one.
        bool bFirst;
        uint64_t uOffset;
        clFileIO::access_t mapAccess;
        std::string strMessage;
        int iCode;
    };
    // The call named in the message tells how far Map got. Refusals by the file itself, being
    // empty or opened with too little access, name CreateFileMapping. Once a mapping exists, or
    // when the offset is not a multiple of the page size, MapViewOfFileEx is named. An unknown
    // access is no system error and carries code 0.
    const Case cases[] = {
        {strEmpty, RW, R, false, 0, R, WithText("clFileIO::Map(): CreateFileMapping()", EINVAL), EINVAL},
        {strData, R, R, false, 0, W, WithText("clFileIO::Map(): CreateFileMapping()", EACCES), EACCES},
        {strData, W, R, false, 0, R, WithText("clFileIO::Map(): CreateFileMapping()", EACCES), EACCES},
        // the mapping keeps the protection of its first use
        {strData, RW, R, true, 0, W, WithText("clFileIO::Map(): MapViewOfFileEx()", EACCES), EACCES},
        {strData, RW, R, false, 1, R, WithText("clFileIO::Map(): MapViewOfFileEx()", EINVAL), EINVAL},
        {strData, RW, R, false, 0, static_cast<clFileIO::access_t>(3), "clFileIO::Map(): BUG: unknown access_t", 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.strMessage);
        clFileIO file(c.strPath.c_str(), c.openAccess, 0);
        if (c.bFirst)
            file.Map(0, 0, c.firstMap);
        // From offset 0 the 100 bytes fit into the two-page file, so its length is not what gets
        // these rows refused.
        auto [strWhat, iCode] = Thrown([&] { file.Map(c.uOffset, 100, c.mapAccess); });
        EXPECT_EQ(strWhat, c.strMessage);
        EXPECT_EQ(iCode, c.iCode);
    }
    // A read-write mapping serves read views too.
    clFileIO file(strData.c_str(), RW, 0);
    // Here the write view comes first, the reverse of the refused row where a read view had fixed
    // the protection.
    file.Map(0, 0, W);
    EXPECT_NE(file.Map(0, 0, R), nullptr);
}

TEST_F(FileIO, UnmapChecksAddressAndSize)
{
    folder.WriteFile("data", std::string(size_t(kPage) * 2, 'q'));
    std::string strPath = folder.Path("data");
    clFileIO file(strPath.c_str(), clFileIO::ACCESS_READ, 0);
    auto *cpView = static_cast<const char *>(file.Map(0, 100, clFileIO::ACCESS_READ));
    char cByte = 0;
    EXPECT_EQ(Thrown([&] { file.Unmap(&cByte, 100); }).first, "clFileIO::Unmap(): mapping not found");
    // The view was mapped with 100, so 0 is a mismatch. The refusal must leave the view in place,
    // which the read of its last byte confirms.
    EXPECT_EQ(Thrown([&] { file.Unmap(const_cast<char *>(cpView), 0); }).first,
              "clFileIO::Unmap(): mapping size mismatch");
    EXPECT_EQ(cpView[99], 'q');
    EXPECT_EQ(ViewsOf(strPath), 1);
    file.Unmap(const_cast<char *>(cpView), 100);
    EXPECT_EQ(ViewsOf(strPath), 0);
    // The first successful Unmap drops the record of the view, so the same address is unknown now.
    EXPECT_EQ(Thrown([&] { file.Unmap(const_cast<char *>(cpView), 100); }).first,
              "clFileIO::Unmap(): mapping not found");
    // The mapping outlives its last view until Close.
    EXPECT_NE(file.Map(0, 0, clFileIO::ACCESS_READ), nullptr);
}

TEST_F(FileIO, ExistsAndDelete)
{
    folder.WriteFile("a", "1");
    std::string strFile = folder.Path("a"), strMissing = folder.Path("missing");
    EXPECT_TRUE(clFileIO::Exists(strFile.c_str()));
    EXPECT_TRUE(clFileIO::Exists(folder.Root().c_str()));
    EXPECT_FALSE(clFileIO::Exists(strMissing.c_str()));
    EXPECT_FALSE(clFileIO::Exists(nullptr));
    EXPECT_FALSE(clFileIO::Exists(""));

    // Exists accepts a folder, but Delete refuses it. Delete reports failures by returning false,
    // also for a file already gone, a null name and an empty one.
    EXPECT_FALSE(clFileIO::Delete(folder.Root().c_str()));
    EXPECT_TRUE(clFileIO::Exists(folder.Root().c_str()));
    EXPECT_TRUE(clFileIO::Delete(strFile.c_str()));
    EXPECT_FALSE(clFileIO::Exists(strFile.c_str()));
    EXPECT_FALSE(clFileIO::Delete(strFile.c_str()));
    EXPECT_FALSE(clFileIO::Delete(nullptr));
    EXPECT_FALSE(clFileIO::Delete(""));
}
