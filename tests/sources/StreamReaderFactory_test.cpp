#include "sources/StreamReaderFactory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "net/stream/clStreamReaderFile.h"
#include "tests/sources/TestTransport.h"
#include "tests/system/TempFolder.h"

namespace stream_reader_factory_test
{

namespace
{

// What one text gives: the file read through the stream, or the error.
std::string Outcome(const std::string &strURI, bool bDirect)
{
    try
    {
        std::unique_ptr<clStreamReader> Stream = CreateStreamReader(strURI.c_str(), bDirect, true);
        if (dynamic_cast<clStreamReaderFile *>(Stream.get()) == nullptr)
            return "not a file reader";
        std::string strData(64, '\0');
        strData.resize(Stream->Read(strData.data(), strData.size()));
        // Only a file read directly sees bytes appended after it was opened.
        std::ofstream(clStreamReaderFile::GetPath(strURI.c_str()), std::ios::app) << "+";
        Stream->Seek(Stream->GetSize());
        char cMore = 0;
        const bool bMapped = Stream->Read(&cMore, 1) == 0;
        return "file " + std::string(bMapped ? "mapped: " : "direct: ") + strData;
    }
    catch (const clXStreamReader &e)
    {
        return std::string("error: ") + e.what();
    }
}

}  // namespace

TEST(CreateStreamReader, RoutesByScheme)
{
    TempFolder Temp;
    Temp.WriteFile("a.flac", "fLaC bytes");
    const std::string strPath = Temp.Path("a.flac");
    // The HTTP reader probes at construction: a closed port fails there.
    const std::string strHTTPFailed = "error: clStreamReaderHTTP::clStreamReaderHTTP(): ";
    const std::string strOpenFailed = "error: clStreamReaderFile::clStreamReaderFile(): ";
    struct Case
    {
        std::string strURI;
        std::string strDirect;  // the outcome with bDirect set; mapped otherwise
    };
    const Case Cases[] = {
        {strPath, "file direct: fLaC bytes"},
        {"file://" + strPath, "file direct: fLaC bytes"},
        {"file:" + strPath, "file direct: fLaC bytes"},
        {"http://127.0.0.1:1/a.flac", strHTTPFailed},
        {"https://127.0.0.1:1/a.flac", strHTTPFailed},
        {"http:a.flac", strHTTPFailed + "clStreamReaderHTTP::SetupURI(): invalid URL"},
        {"HTTP://127.0.0.1:1/a.flac", strOpenFailed},   // a path, not a URL
        {"File://" + strPath, strOpenFailed},
        {Temp.Path("missing.flac"), strOpenFailed},
    };
    for (const Case &C : Cases)
    {
        for (bool bDirect : {true, false})
        {
            std::string strExpected = C.strDirect;
            if (!bDirect && strExpected.rfind("file direct: ", 0) == 0)
                strExpected.replace(5, 6, "mapped");
            const std::string strGot = Outcome(C.strURI, bDirect);
            EXPECT_EQ(strGot.substr(0, strExpected.size()), strExpected) << C.strURI << " direct " << bDirect;
        }
    }
}

}  // namespace stream_reader_factory_test
