// The CD reader over disc images made of sox-generated tracks, served by the
// stand-in Ripdisc of FakeRipdisc.h: tables of contents, reads, seeks and
// refusals.
#include "sources/clRipdisc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tests/sources/FakeRipdisc.h"
#include "tests/TestFiles.h"

namespace ripdisc_test
{
constexpr uint32_t Sector = 2352;
constexpr uint8_t PreEmphasis = 0x01;
constexpr uint8_t DataTrack = 0x04;

struct TrackSpec
{
    uint32_t uSectors;
    uint8_t ucControl;
    // Sectors left free before the track (a new session's gap).
    uint32_t uGapBefore;
};

struct DiscSpec
{
    const char *cpName;
    uint32_t uFirst;
    std::vector<TrackSpec> vecTracks;
};

// A disc image on file with its table of contents and each audio track's
// bytes as sox made them.
class DiscImage
{
public:
    DiscImage(const DiscSpec &Spec, const std::string &strDir) : strPath(strDir + "/" + Spec.cpName + ".img")
    {
        const int iFD = ::open(strPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        EXPECT_GE(iFD, 0) << strPath;
        fake_ripdisc::Disc Disc;
        Disc.ucToc[2] = uint8_t(Spec.uFirst);
        Disc.ucToc[3] = uint8_t(Spec.uFirst + Spec.vecTracks.size() - 1);
        uint32_t uSector = 0;
        for (size_t i = 0; i <= Spec.vecTracks.size(); i++)
        {
            const bool bLeadOut = i == Spec.vecTracks.size();
            if (!bLeadOut)
                uSector += Spec.vecTracks[i].uGapBefore;
            unsigned char *ucpDesc = Disc.ucToc.data() + 4 + 8 * i;
            ucpDesc[1] = uint8_t(0x10 | (bLeadOut ? 0 : Spec.vecTracks[i].ucControl));
            ucpDesc[2] = uint8_t(bLeadOut ? 0xAA : Spec.uFirst + i);
            const uint32_t uMSF = uSector + 150;
            ucpDesc[5] = uint8_t(uMSF / 4500);
            ucpDesc[6] = uint8_t(uMSF / 75 % 60);
            ucpDesc[7] = uint8_t(uMSF % 75);
            if (bLeadOut)
                break;
            const TrackSpec &Track = Spec.vecTracks[i];
            vecStarts.push_back(uSector);
            std::string strAudio;
            if ((Track.ucControl & DataTrack) == 0)
            {
                strAudio = SoxTrack(strDir, Track.uSectors, 200.0 + 50.0 * double(i));
                EXPECT_EQ(strAudio.size(), size_t(Track.uSectors) * Sector);
                EXPECT_EQ(pwrite(iFD, strAudio.data(), strAudio.size(), off_t(uSector) * Sector), ssize_t(strAudio.size()));
                Disc.vecAudio.emplace_back(uSector, uSector + Track.uSectors);
            }
            vecAudio.push_back(strAudio);
            uSector += Track.uSectors;
        }
        uLeadOut = uSector;
        ::close(iFD);
        fake_ripdisc::Current() = Disc;
    }
    ~DiscImage() { std::remove(strPath.c_str()); }

    // uSectors of 16-bit stereo at 44100 Hz: a sine per channel.
    static std::string SoxTrack(const std::string &strDir, uint32_t uSectors, double dFrequency)
    {
        const std::string strFile = strDir + "/track.raw";
        const std::string strCommand = "sox -r 44100 -n -b 16 -c 2 -e signed-integer -L -t raw " + strFile + " synth " +
                                       std::to_string(uSectors * 588) + "s sine " + std::to_string(dFrequency) +
                                       " sine " + std::to_string(1.5 * dFrequency) + " gain -3";
        EXPECT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
        return ReadFileText(strFile);
    }

    std::string strPath;
    std::vector<uint32_t> vecStarts;
    std::vector<std::string> vecAudio;
    uint32_t uLeadOut = 0;
};

class RipdiscTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char cDir[] = "/tmp/ripdisc_images_XXXXXX";
        ASSERT_NE(mkdtemp(cDir), nullptr);
        strDir = cDir;
    }
    static void TearDownTestSuite()
    {
        std::remove((strDir + "/track.raw").c_str());
        ::rmdir(strDir.c_str());
    }
    void TearDown() override { fake_ripdisc::Current() = fake_ripdisc::Disc(); }

    // Reads the rest of the current track in requests of uBlocks sectors.
    static std::string ReadRest(clRipdisc &Reader, uint64_t uBlocks)
    {
        std::string strOut;
        std::vector<unsigned char> vecBuffer(uBlocks * Sector);
        for (;;)
        {
            const uint64_t uSamples = Reader.Read(vecBuffer.data(), uBlocks);
            strOut.append(reinterpret_cast<const char *>(vecBuffer.data()), uSamples * 2);
            if (uSamples < uBlocks * 1176)
                return strOut;
        }
    }

    static std::string strDir;
};
std::string RipdiscTest::strDir;

template <class Fn>
void ExpectRipdiscError(Fn fnCall, const char *cpText)
{
    try
    {
        fnCall();
        ADD_FAILURE() << "no exception, expected " << cpText;
    }
    catch (const clXRipdisc &e)
    {
        EXPECT_STREQ(e.what(), cpText);
    }
}

// Every audio track reads back exactly as sox made it, stopping at its own
// end; data tracks are refused; numbers, names, lengths and flags follow
// the table.
TEST_F(RipdiscTest, DiscsReadTrackByTrackExactly)
{
    std::vector<TrackSpec> vecTwelve;
    for (uint32_t i = 0; i < 12; i++)
        vecTwelve.push_back({20 + 3 * i, 0, 0});
    const DiscSpec Discs[] = {
        {"twelve", 1, vecTwelve},
        {"data_last", 1, {{40, 0, 0}, {33, 0, 0}, {60, DataTrack, 0}}},
        {"emphasis", 1, {{30, 0, 0}, {41, PreEmphasis, 0}, {25, 0, 0}}},
        {"first_three", 3, {{38, 0, 0}, {29, PreEmphasis, 0}, {45, 0, 0}}},
        {"mixed_mode", 1, {{50, DataTrack, 0}, {35, 0, 0}, {27, 0, 0}}},
        {"enhanced", 1, {{31, 0, 0}, {44, 0, 0}, {80, DataTrack, clRipdisc::SessionGap}}},
    };
    for (const DiscSpec &Spec : Discs)
    {
        SCOPED_TRACE(Spec.cpName);
        DiscImage Image(Spec, strDir);
        clRipdisc Reader;
        ASSERT_TRUE(Reader.Open(Image.strPath.c_str(), false));
        EXPECT_FALSE(Reader.IsEmpty());
        const uint32_t uLast = Spec.uFirst + uint32_t(Spec.vecTracks.size()) - 1;
        EXPECT_EQ(Reader.GetFirstTrack(), Spec.uFirst);
        EXPECT_EQ(Reader.GetLastTrack(), uLast);
        EXPECT_EQ(Reader.GetCurrentTrack(), 0u);
        for (uint32_t uTrack = Spec.uFirst; uTrack <= uLast; uTrack++)
        {
            SCOPED_TRACE(uTrack);
            const size_t i = uTrack - Spec.uFirst;
            const TrackSpec &Track = Spec.vecTracks[i];
            EXPECT_EQ(Reader.GetTrackName(uTrack), "Track " + std::to_string(uTrack));
            EXPECT_DOUBLE_EQ(Reader.GetTrackLength(uTrack), Track.uSectors / 75.0);
            EXPECT_EQ(Reader.HasPreEmphasis(uTrack), (Track.ucControl & PreEmphasis) != 0);
            if ((Track.ucControl & DataTrack) != 0)
            {
                ExpectRipdiscError([&] { Reader.SetTrack(uTrack); }, "clRipdisc::SetTrack(): data track!");
                continue;
            }
            fake_ripdisc::Current().vecRequests.clear();
            ASSERT_TRUE(Reader.SetTrack(uTrack));
            EXPECT_EQ(Reader.GetCurrentTrack(), uTrack);
            EXPECT_DOUBLE_EQ(Reader.GetPosition(), 0.0);
            EXPECT_DOUBLE_EQ(Reader.GetRemaining(), Track.uSectors / 75.0);
            EXPECT_DOUBLE_EQ(Reader.GetTotalRemaining(), (Image.uLeadOut - Image.vecStarts[i]) / 75.0);
            EXPECT_TRUE(ReadRest(Reader, 7) == Image.vecAudio[i]);
            EXPECT_DOUBLE_EQ(Reader.GetPosition(), Track.uSectors / 75.0);
            EXPECT_DOUBLE_EQ(Reader.GetRemaining(), 0.0);
            for (const auto &Request : fake_ripdisc::Current().vecRequests)
                EXPECT_LE(Request.first + Request.second, Image.vecStarts[i] + Track.uSectors);
        }
        for (uint32_t uOutside : {0u, Spec.uFirst - 1, uLast + 1, 99u, 200u})
        {
            if (uOutside >= Spec.uFirst && uOutside <= uLast)
                continue;
            SCOPED_TRACE(uOutside);
            ExpectRipdiscError([&] { Reader.SetTrack(uOutside); }, "clRipdisc::SetTrack(): invalid track");
            EXPECT_EQ(Reader.GetTrackLength(uOutside), 0.0);
            EXPECT_FALSE(Reader.HasPreEmphasis(uOutside));
            EXPECT_EQ(Reader.GetTrackName(uOutside), nullptr);
        }
    }
}

// Seeks stay inside the track and land on whole seconds; what follows a
// seek is the disc's audio from there.
TEST_F(RipdiscTest, SeeksStayInsideTheTrack)
{
    const DiscSpec Spec{"seeks", 1, {{100, 0, 0}, {230, 0, 0}, {90, 0, 0}}};
    DiscImage Image(Spec, strDir);
    clRipdisc Reader;
    ASSERT_TRUE(Reader.Open(Image.strPath.c_str(), false));
    ASSERT_TRUE(Reader.SetTrack(2));
    const std::string &strTrack = Image.vecAudio[1];
    struct Step
    {
        char cKind;  // 'T' SeekTo, 'F' SeekForward, 'B' SeekBackward, 'R' read sectors
        int32_t iArg;
        uint32_t uSectorAfter;
    };
    const Step Steps[] = {
        {'T', 1, 75},   {'R', 2, 77},    {'F', 1, 152},  {'B', -1, 77},   {'B', 100, 0},
        {'T', -2, 150}, {'R', 76, 226},  {'T', 100, 230}, {'R', 1, 230},  {'T', 0, 0},
        {'F', 3, 225},  {'F', 1, 230},   {'B', 1, 155},
    };
    std::vector<unsigned char> vecBuffer(80 * Sector);
    uint32_t uSector = 0;
    for (const Step &s : Steps)
    {
        SCOPED_TRACE(std::string(1, s.cKind) + std::to_string(s.iArg));
        switch (s.cKind)
        {
        case 'T': Reader.SeekTo(s.iArg); break;
        case 'F': Reader.SeekForward(s.iArg); break;
        case 'B': Reader.SeekBackward(s.iArg); break;
        case 'R':
        {
            const uint64_t uSamples = Reader.Read(vecBuffer.data(), uint64_t(s.iArg));
            ASSERT_EQ(uSamples, uint64_t(s.uSectorAfter - uSector) * 1176);
            EXPECT_TRUE(std::string(reinterpret_cast<const char *>(vecBuffer.data()), uSamples * 2) ==
                        strTrack.substr(size_t(uSector) * Sector, uSamples * 2));
            break;
        }
        }
        EXPECT_DOUBLE_EQ(Reader.GetPosition(), s.uSectorAfter / 75.0);
        uSector = s.uSectorAfter;
    }
    // Ten blocks asked with four left: four, then nothing.
    std::vector<unsigned char> vecTen(10 * Sector);
    Reader.SeekTo(0);
    ASSERT_EQ(Reader.Read(vecTen.data(), 10), 10 * 1176u);
    Reader.SeekForward(3);  // sector 235 is past the end: lands on 230
    EXPECT_EQ(Reader.Read(vecTen.data(), 10), 0u);
    Reader.SeekBackward(1);  // 155
    ASSERT_EQ(Reader.Read(vecBuffer.data(), 71), 71 * 1176u);
    EXPECT_EQ(Reader.Read(vecTen.data(), 10), 4 * 1176u);
    EXPECT_TRUE(std::string(reinterpret_cast<const char *>(vecTen.data()), 4 * Sector) == strTrack.substr(226 * Sector));
    EXPECT_EQ(Reader.Read(vecTen.data(), 10), 0u);
}

// Tables and drives the reader refuses, and failed reads, which leave the
// position where it was.
TEST_F(RipdiscTest, RefusesBadTablesAndFailedReads)
{
    clRipdisc Fresh;
    EXPECT_TRUE(Fresh.IsEmpty());
    EXPECT_EQ(Fresh.GetTrackLength(1), 0.0);
    EXPECT_FALSE(Fresh.Open("", false));
    EXPECT_FALSE(Fresh.Open("/nonexistent/cdrom", false));

    const DiscSpec Spec{"refusals", 1, {{40, 0, 0}, {30, 0, 0}}};
    DiscImage Image(Spec, strDir);
    const auto Good = fake_ripdisc::Current();
    struct Table
    {
        const char *cpName;
        unsigned char ucFirst, ucLast;
        bool bFails;
    };
    const Table Tables[] = {
        {"no disc", 1, 2, true}, {"first 0", 0, 2, false},   {"last 0", 1, 0, false},
        {"first 100", 100, 100, false}, {"last 100", 1, 100, false}, {"last below first", 2, 1, false},
    };
    for (const Table &t : Tables)
    {
        SCOPED_TRACE(t.cpName);
        fake_ripdisc::Current() = Good;
        fake_ripdisc::Current().ucToc[2] = t.ucFirst;
        fake_ripdisc::Current().ucToc[3] = t.ucLast;
        fake_ripdisc::Current().bTocFails = t.bFails;
        clRipdisc Reader;
        EXPECT_FALSE(Reader.Open(Image.strPath.c_str(), false));
    }

    fake_ripdisc::Current() = Good;
    clRipdisc Reader;
    ASSERT_TRUE(Reader.Open(Image.strPath.c_str(), false));
    // An empty path keeps the table read before.
    EXPECT_FALSE(Reader.Open("", false));
    EXPECT_EQ(Reader.GetLastTrack(), 2u);
    ASSERT_TRUE(Reader.Open(Image.strPath.c_str(), false));
    ASSERT_TRUE(Reader.SetTrack(1));
    std::vector<unsigned char> vecBuffer(5 * Sector);
    ASSERT_EQ(Reader.Read(vecBuffer.data(), 2), 2 * 1176u);
    fake_ripdisc::Current().uShortBy = 1;
    ExpectRipdiscError([&] { Reader.Read(vecBuffer.data(), 5); }, "clRipdisc::ReadRaw(): cd_read_raw()");
    EXPECT_DOUBLE_EQ(Reader.GetPosition(), 2 / 75.0);
    fake_ripdisc::Current().uShortBy = 0;
    // After Close the drive is gone: reads fail, the table stays.
    Reader.Close();
    ExpectRipdiscError([&] { Reader.Read(vecBuffer.data(), 1); }, "clRipdisc::ReadRaw(): cd_read_raw()");
    EXPECT_DOUBLE_EQ(Reader.GetPosition(), 2 / 75.0);
    EXPECT_EQ(Reader.GetLastTrack(), 2u);
    // A table whose descriptors do not carry the asked number is refused.
    fake_ripdisc::Current().ucToc[4 + 8 + 2] = 7;
    ASSERT_TRUE(Reader.Open(Image.strPath.c_str(), false));
    ExpectRipdiscError([&] { Reader.SetTrack(2); }, "clRipdisc::SetTrack(): invalid track");
    EXPECT_EQ(Reader.GetTrackLength(2), 0.0);
}
}  // namespace ripdisc_test
