#include "platform/File.h"

#include "tests/platform/InterruptingSignal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

std::vector<unsigned char> Pattern(size_t sizeData)
{
    std::vector<unsigned char> data(sizeData);
    for (size_t i = 0; i < sizeData; i++)
        data[i] = static_cast<unsigned char>((i * 7919u) >> 3);
    return data;
}

class FileTransfer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(pipe(ipPipe), 0); }
    void TearDown() override
    {
        for (int iFD : ipPipe)
            if (iFD >= 0)
                close(iFD);
    }
    void CloseEnd(int i)
    {
        close(ipPipe[i]);
        ipPipe[i] = -1;
    }

    int ipPipe[2] = {-1, -1};
    InterruptingSignal signal;
};

}  // namespace

// The pipe holds far less than the data, so the writer blocks again and again
// while the signals arrive; every byte must still come through in order.
TEST_F(FileTransfer, WriteFullResumesAfterInterruptedAndShortWrites)
{
    const std::vector<unsigned char> data = Pattern(1 << 20);
    int iResult = -1;
    uint64_t sizeDone = 0;
    std::thread writer([&] {
        iResult = platform::WriteFull(ipPipe[1], data.data(), data.size(), sizeDone);
    });

    std::vector<unsigned char> got;
    std::vector<unsigned char> chunk(16384);
    while (got.size() < data.size())
    {
        pthread_kill(writer.native_handle(), SIGUSR1);
        ssize_t iGot = read(ipPipe[0], chunk.data(), chunk.size());
        if (iGot < 0 && errno == EINTR)
            continue;
        ASSERT_GT(iGot, 0);
        got.insert(got.end(), chunk.begin(), chunk.begin() + iGot);
    }
    writer.join();
    EXPECT_EQ(iResult, 0);
    EXPECT_EQ(sizeDone, data.size());
    EXPECT_TRUE(got == data);
}

// Data arrives in pieces with signals in between: the reader waits for the
// whole count, and at the end of the stream returns what it has.
TEST_F(FileTransfer, ReadFullCollectsPiecesUntilCountOrEnd)
{
    const std::vector<unsigned char> data = Pattern(300000);
    std::vector<unsigned char> got(data.size() + 1000, 0);
    int iFirst = -1, iSecond = -1;
    uint64_t sizeFirst = 0, sizeSecond = 0;
    const uint64_t sizeAsk = 200000;
    std::thread reader([&] {
        iFirst = platform::ReadFull(ipPipe[0], got.data(), sizeAsk, sizeFirst);
        iSecond = platform::ReadFull(ipPipe[0], got.data() + sizeFirst, got.size() - sizeFirst,
                                     sizeSecond);
    });

    for (size_t i = 0; i < data.size(); i += 3001)
    {
        pthread_kill(reader.native_handle(), SIGUSR1);
        size_t sizeStep = std::min<size_t>(3001, data.size() - i);
        ASSERT_EQ(write(ipPipe[1], data.data() + i, sizeStep), static_cast<ssize_t>(sizeStep));
    }
    CloseEnd(1);
    reader.join();

    EXPECT_EQ(iFirst, 0);
    EXPECT_EQ(sizeFirst, sizeAsk);
    EXPECT_EQ(iSecond, 0);
    EXPECT_EQ(sizeSecond, data.size() - sizeAsk);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
}

TEST_F(FileTransfer, FailuresReportTheCallsErrno)
{
    unsigned char ucByte = 0;
    uint64_t sizeDone = 99;
    CloseEnd(0);
    // Writing into a pipe without a reader: EPIPE once SIGPIPE is ignored.
    struct sigaction saIgnore, saOld;
    memset(&saIgnore, 0, sizeof(saIgnore));
    saIgnore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &saIgnore, &saOld);
    EXPECT_EQ(platform::WriteFull(ipPipe[1], &ucByte, 1, sizeDone), EPIPE);
    sigaction(SIGPIPE, &saOld, nullptr);
    EXPECT_EQ(sizeDone, 0u);
    EXPECT_EQ(platform::ReadFull(ipPipe[1], &ucByte, 1, sizeDone), EBADF);
    EXPECT_EQ(platform::SetValidDataLength(ipPipe[1], 1), ENOTSUP);
}
