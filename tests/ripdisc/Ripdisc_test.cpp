// The shared library's exports and its answers on descriptors that are no
// CD drive.
#include "ripdisc/Ripdisc.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace ripdisc_test
{
// The dynamic symbol table as nm -D prints it.
std::string DynamicSymbols(const char *cpLibrary)
{
    const std::string strCommand = std::string("nm -D --defined-only ") + cpLibrary;
    FILE *pPipe = popen(strCommand.c_str(), "r");
    std::string strOut;
    if (pPipe == nullptr)
        return strOut;
    char cBuffer[4096];
    for (size_t sizeGot; (sizeGot = fread(cBuffer, 1, sizeof(cBuffer), pPipe)) > 0;)
        strOut.append(cBuffer, sizeGot);
    pclose(pPipe);
    return strOut;
}

TEST(Ripdisc, SharedObjectExportsBothFunctionsByPlainName)
{
    const std::string strSymbols = DynamicSymbols(RIPDISC_LIBRARY_PATH);
    ASSERT_FALSE(strSymbols.empty()) << "nm -D failed on " << RIPDISC_LIBRARY_PATH;
    EXPECT_NE(strSymbols.find(" T cd_read_toc\n"), std::string::npos) << strSymbols;
    EXPECT_NE(strSymbols.find(" T cd_read_raw\n"), std::string::npos) << strSymbols;
    // Nothing of the implementation leaks out beside them.
    EXPECT_EQ(strSymbols.find("PutDescriptor"), std::string::npos) << strSymbols;
}

// A regular file and a closed descriptor refuse the drive requests: the
// table comes back all zero, reads give -1 and errno tells why.
TEST(Ripdisc, RequestsOnNoDriveFailAndClearTheTable)
{
    char cPath[] = "/tmp/ripdisc_test_XXXXXX";
    const int iFile = mkstemp(cPath);
    ASSERT_GE(iFile, 0);
    unlink(cPath);
    for (const int iDrive : {iFile, -1})
    {
        SCOPED_TRACE(iDrive);
        std::array<unsigned char, RIPDISC_TOC_SIZE> ucToc;
        ucToc.fill(0x5A);
        errno = 0;
        EXPECT_EQ(cd_read_toc(iDrive, ucToc.data()), -1);
        EXPECT_NE(errno, 0);
        for (unsigned char ucByte : ucToc)
            ASSERT_EQ(ucByte, 0);
        std::array<unsigned char, 3 * RIPDISC_SECTOR_SIZE> ucSectors{};
        errno = 0;
        EXPECT_EQ(cd_read_raw(iDrive, 0, ucSectors.data(), 3), -1);
        EXPECT_NE(errno, 0);
        // No sectors asked, none read.
        EXPECT_EQ(cd_read_raw(iDrive, 4294967295u, ucSectors.data(), 0), 0);
    }
    close(iFile);
}
}  // namespace ripdisc_test
