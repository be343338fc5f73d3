/*
 * Checks clStreamReaderFile against real files in a temporary folder, and the defaults of its base
 * class clStreamReader through a stub. The file tests take a bool parameter, passed on as the
 * reader's second constructor argument, so the same expectations hold for both modes. They write a
 * file, open a reader on it and compare counts, positions and bytes with the string that was
 * written. Failures are checked by exception type and text together, through a helper that turns a
 * throw into a string.
 */
#include "net/stream/clStreamReaderFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/system/TempFolder.h"

namespace
{

// Runs fnCall and returns the message of the exception of type X it throws.
template <class X>
std::string Thrown(const std::function<void()> &fnCall)
{
    try
    {
        fnCall();
    }
    catch (const X &e)
    {
        // This handler has to stand before the general one: handlers are tried in order, and
        // std::exception would also take an X derived from it.
        return e.what();
    }
    catch (const std::exception &e)
    {
        // The prefix makes a wrong exception type fail the caller's text comparison even when the
        // message itself would match.
        return std::string("other exception: ") + e.what();
    }
    return "nothing thrown";
}

// The standard fixes the output of std::mt19937, so one seed gives the same bytes on each run and
// a failure can be repeated. The bytes can include '\0', so compare them as std::string with a
// length, not as C strings.
std::string Pattern(size_t sizeData, unsigned uSeed)
{
    std::mt19937 gen(uSeed);
    std::string strData(sizeData, '\0');
    for (char &c : strData)
        c = static_cast<char>(gen());
    return strData;
}

// GoogleTest builds a new fixture for each test and parameter, so files written by one mode are
// not seen by the other.
class StreamReaderFileTest : public ::testing::TestWithParam<bool>
{
protected:
    bool Direct() const { return GetParam(); }

    TempFolder temp;
};

INSTANTIATE_TEST_SUITE_P(Modes, StreamReaderFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Direct" : "Mapped"; });

TEST(clStreamReaderFilePath, FilePrefixesAreRemovedWithExactCase)
{
    struct Case
    {
        const char *cpURI;
        const char *cpPath;
    };
    const Case cases[] = {
        {"file:///home/a.wav", "/home/a.wav"},
        {"file://a.wav", "a.wav"},
        {"file:/home/a.wav", "/home/a.wav"},
        {"file:a.wav", "a.wav"},
        {"file:", ""},
        {"FILE:///home/a.wav", "FILE:///home/a.wav"},
        {"File:/a", "File:/a"},
        {"/home/file:/a.wav", "/home/file:/a.wav"},
        {"http://host/a.wav", "http://host/a.wav"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(clStreamReaderFile::GetPath(c.cpURI), c.cpPath) << c.cpURI;
}

TEST_P(StreamReaderFileTest, OpensFileUriAndKeepsTheUri)
{
    const std::string strData = "RIFF....WAVE";
    temp.WriteFile("a.wav", strData);
    const std::string strURI = "file://" + temp.Path("a.wav");  // the path itself starts with "/"
    clStreamReaderFile reader(strURI.c_str(), Direct());
    EXPECT_STREQ(reader.URI.c_str(), strURI.c_str());
    EXPECT_EQ(reader.GetSize(), strData.size());
    EXPECT_FALSE(reader.IsRemote());
    EXPECT_TRUE(reader.IsSeekable());
    EXPECT_STREQ(reader.GetContentType(), "application/octet-stream");
    // The buffer is larger than the 12-byte file, so the read must report 12 rather than the 64
    // requested; the unread tail is cut off before the comparison.
    std::string strRead(64, '\0');
    EXPECT_EQ(reader.Read(strRead.data(), strRead.size()), strData.size());
    strRead.resize(strData.size());
    EXPECT_EQ(strRead, strData);
    EXPECT_TRUE(reader.IsEOF());
}

TEST_P(StreamReaderFileTest, RandomReadsSeeksAndSkipsFollowTheFile)
{
    const std::string strData = Pattern(70001, 29);
    temp.WriteFile("data.bin", strData);
    clStreamReaderFile reader(temp.Path("data.bin").c_str(), Direct());
    ASSERT_EQ(reader.GetSize(), strData.size());

    std::mt19937 gen(Direct() ? 7 : 7);  // the same sequence in both modes
    // Model of the reader's position, updated beside it and compared after each step. It stays at
    // or below the size, so the subtractions below cannot wrap.
    uint64_t uPos = 0;
    std::vector<char> vecBuffer(20000);
    for (int iStep = 0; iStep < 600; iStep++)
    {
        switch (gen() % 3)
        {
            case 0:
            {
                const uint64_t uCount = gen() % vecBuffer.size();
                // Near the end the count is cut to what is left: at position 65000 a request for
                // 8000 must return 70001 - 65000 = 5001.
                const uint64_t uExpect = std::min<uint64_t>(uCount, strData.size() - uPos);
                ASSERT_EQ(reader.Read(vecBuffer.data(), uCount), uExpect) << "step " << iStep;
                ASSERT_EQ(std::string(vecBuffer.data(), uExpect), strData.substr(uPos, uExpect));
                uPos += uExpect;
                break;
            }
            case 1:
                // Every offset up to and including the size.
                uPos = gen() % (strData.size() + 1);
                reader.Seek(uPos);
                break;
            default:
            {
                // The + 1 lets a skip land exactly on the end, and keeps the divisor at 1 instead
                // of 0 when the position is already there.
                const uint64_t uCount = gen() % (strData.size() - uPos + 1);
                reader.Skip(uCount);
                uPos += uCount;
                break;
            }
        }
        ASSERT_EQ(reader.Tell(), uPos);
        ASSERT_EQ(reader.IsEOF(), uPos == strData.size());
    }

    // The last byte, then the end.
    reader.Seek(strData.size() - 1);
    char cLast = 0;
    EXPECT_EQ(reader.Read(&cLast, 1), 1u);
    EXPECT_EQ(cLast, strData.back());
    EXPECT_EQ(reader.Read(&cLast, 1), 0u);
    EXPECT_TRUE(reader.IsEOF());
}

// Two reads fill one buffer without a gap: 123456 bytes, then the remaining 176544 of 300000. A
// short count before the end fails the test.
TEST_P(StreamReaderFileTest, ReadGivesTheFullCountUpToTheEnd)
{
    const std::string strData = Pattern(300000, 3);
    temp.WriteFile("big.bin", strData);
    clStreamReaderFile reader(temp.Path("big.bin").c_str(), Direct());
    std::string strRead(strData.size() + 1000, '\0');
    EXPECT_EQ(reader.Read(strRead.data(), 123456), 123456u);
    EXPECT_EQ(reader.Read(strRead.data() + 123456, strRead.size()), strData.size() - 123456);
    strRead.resize(strData.size());
    EXPECT_EQ(strRead, strData);
}

TEST_P(StreamReaderFileTest, EmptyFileOpensAndReadsNothing)
{
    temp.WriteFile("empty.wav", "");
    clStreamReaderFile reader(temp.Path("empty.wav").c_str(), Direct());
    char c = 0;
    EXPECT_EQ(reader.GetSize(), 0u);
    EXPECT_EQ(reader.Read(&c, 1), 0u);
    EXPECT_EQ(reader.Tell(), 0u);
    EXPECT_TRUE(reader.IsEOF());
    // Offset 0 equals the size here, so this seek is valid and must not throw.
    reader.Seek(0);
    EXPECT_TRUE(reader.IsEOF());
}

TEST_P(StreamReaderFileTest, MissingFileThrowsWithTheConstructorPrefix)
{
    const std::string strMessage =
        Thrown<clXStreamReader>([&] { clStreamReaderFile(temp.Path("missing.wav").c_str(), Direct()); });
    // rfind() with position 0 can match just at the start, so a result of 0 means "begins with".
    // The nested names show the open error carried inside the reader's own exception.
    EXPECT_EQ(strMessage.rfind("clStreamReaderFile::clStreamReaderFile(): clFileIO::Open(", 0), 0u) << strMessage;
    EXPECT_NE(strMessage.find("No such file or directory"), std::string::npos) << strMessage;

    EXPECT_EQ(Thrown<clXStreamReader>([&] { clStreamReaderFile(temp.Path("").c_str(), Direct()); })
                  .rfind("clStreamReaderFile::clStreamReaderFile(): ", 0),
              0u);
}

TEST_P(StreamReaderFileTest, ReadsAfterStopFailOnTheClosedFile)
{
    temp.WriteFile("a.bin", "abcdef");
    clStreamReaderFile reader(temp.Path("a.bin").c_str(), Direct());
    reader.Stop();
    EXPECT_EQ(reader.GetSize(), 0u);
    char c = 0;
    // The expected type here is clXFileIO, without the reader's prefix, unlike a failed open,
    // which gives clXStreamReader.
    EXPECT_EQ(Thrown<clXFileIO>([&] { reader.Read(&c, 1); }), "clFileIO::Read(): invalid handle");
}

// Both modes answer alike at the end of a file: a folder scan (direct) and
// play (mapped) see the same file.
TEST_P(StreamReaderFileTest, PositionsPastTheEndAreRefused)
{
    temp.WriteFile("a.bin", "0123456789");
    clStreamReaderFile reader(temp.Path("a.bin").c_str(), Direct());
    // A position other than 0 shows that the refused calls below leave it unchanged.
    reader.Seek(4);
    EXPECT_EQ(Thrown<clXStreamReader>([&] { reader.Seek(11); }), "clStreamReaderFile::Seek(): uSeekOffset > uSize");
    EXPECT_EQ(reader.Tell(), 4u);
    EXPECT_EQ(Thrown<clXStreamReader>([&] { reader.Skip(7); }), "clStreamReaderFile::Skip(): > EOF");
    // 4 + UINT64_MAX wraps round to 3, which a check on the sum would accept; the count has to be
    // compared with the 6 bytes left.
    EXPECT_EQ(Thrown<clXStreamReader>([&] { reader.Skip(UINT64_MAX); }), "clStreamReaderFile::Skip(): > EOF");
    EXPECT_EQ(reader.Tell(), 4u);
    reader.Skip(6);  // landing on the size is allowed
    EXPECT_TRUE(reader.IsEOF());
    reader.Seek(10);
    char c = 0;
    EXPECT_EQ(reader.Read(&c, 1), 0u);
    EXPECT_EQ(reader.Tell(), 10u);
}

// The least stream: only the abstract operations.
class MinimalStream : public clStreamReader
{
public:
    MinimalStream() : clStreamReader("minimal:") {}
    void Stop() override {}
    uint64_t Read(void *, uint64_t) override { return 0; }
    bool IsRemote() override { return true; }
    bool IsSeekable() override { return false; }
};

TEST(clStreamReaderBase, DefaultsRefuseLoudly)
{
    MinimalStream stream;
    // MinimalStream does not override Start(), so this runs the inherited one, which must return
    // without throwing.
    stream.Start(true);
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_STREQ(stream.GetContentType(), "application/octet-stream");
    EXPECT_STREQ(stream.URI.c_str(), "minimal:");

    struct Case
    {
        // The lambdas hold stream by reference, so the table must not outlive it.
        std::function<void()> fnCall;
        const char *cpMessage;
    };
    const Case cases[] = {
        {[&] { stream.Seek(0); }, "clStreamReader::Seek(): stream not seekable"},
        {[&] { stream.Skip(1); }, "clStreamReader::Skip(): not supported"},
        {[&] { stream.Tell(); }, "clStreamReader::Tell(): invalid call"},
        {[&] { stream.IsEOF(); }, "clStreamReader::IsEOF(): invalid call"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Thrown<clXStreamReader>(c.fnCall), c.cpMessage);
}

}  // namespace
