// The converter's splice commands on a source of made-up tracks: the format
// names and extensions, one splice per track in a folder with its frames at
// the output rate, the names cut from files and addresses (never leading out
// of the folder), the single splice, the channel-map switch of the matrix
// settings, the errors and the queue commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "system/clXmlElement.h"

namespace
{
// Tracks of a table; each one's file name and address are the test's.
class clSpliceSource : public clOneBitTransport
{
public:
    struct Track
    {
        std::string strFile;
        std::string strURI;
        uint32_t uRate;
        uint64_t uiFrames;
        uint32_t uNumber;
    };
    explicit clSpliceSource(const std::vector<Track> &vecList, uint32_t uSourceRate = 0)
        : vecList(vecList), uSourceRate(uSourceRate)
    {
        bOneBit = false;
        for (const Track &T : vecList)
        {
            clTrackInfo Info;
            Info.uSampleRate = T.uRate;
            Info.uiFrames = T.uiFrames;
            Info.uTrack = T.uNumber;
            Info.uChannels = 2;
            Info.spTitle = MakeSharedText(("title " + std::to_string(T.uNumber)).c_str());
            vecTracks.emplace_back(clString(T.strFile.c_str()), Info, nullptr);
        }
    }
    const char *GetTrackFile(uint32_t uTrack) override { return vecList.at(uTrack - 1).strFile.c_str(); }
    clString GetTrackURI(uint32_t uTrack) override { return clString(vecList.at(uTrack - 1).strURI.c_str()); }
    uint32_t GetSampleRate() override { return uSourceRate; }
    uint32_t GetLastTrack() override { return uint32_t(vecList.size()); }

    std::vector<Track> vecList;
    uint32_t uSourceRate;
};

class clSpliceEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::strMatrixProfile;
};

// An engine on a null back-end at uOutputRate, a source and a fresh folder.
struct SpliceFixture
{
    explicit SpliceFixture(const std::string &strXml = "<engine/>", uint32_t uOutputRate = 88200)
        : upElement(std::make_unique<clXmlElement>("engine"))
    {
        upElement->ParseString(clString(strXml.c_str()));
        upEngine = std::make_unique<clSpliceEngine>(upElement.get());
        auto *pBackend = new clNullEngine();
        pBackend->Initialize(clString(), 2, 0, 0, nullptr);
        pBackend->SetChannels(2);
        pBackend->SetSampleRate(uOutputRate);
        upEngine->InitializeWith(pBackend, new clNullEngine());
        char cpTemplate[] = "/tmp/tvSplicesXXXXXX";
        const char *cpDir = mkdtemp(cpTemplate);
        strDir = cpDir != nullptr ? cpDir : "/tmp";
    }
    ~SpliceFixture()
    {
        upEngine->Transport = nullptr;
        std::filesystem::remove_all(strDir);
    }
    void Use(const std::vector<clSpliceSource::Track> &vecTracks, uint32_t uSourceRate = 0)
    {
        upSource = std::make_unique<clSpliceSource>(vecTracks, uSourceRate);
        upEngine->Transport = upSource.get();
    }
    std::deque<clSplice> Splices()
    {
        std::deque<clSplice> Queue;
        return upEngine->WriterGetSplices(Queue);
    }
    std::vector<std::string> Paths()
    {
        std::vector<std::string> vecPaths;
        for (const clSplice &S : Splices())
            vecPaths.push_back(S.path.c_str());
        return vecPaths;
    }
    std::string Create(const std::string &strDestination)
    {
        return EngineErrorText([&] { upEngine->WriterCreateSplices(clString(strDestination.c_str())); });
    }

    EngineLog Lines;
    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<clSpliceEngine> upEngine;
    std::unique_ptr<clSpliceSource> upSource;
    std::string strDir;
};

const clSpliceSource::Track TrackA = {"/music/a.flac", "file:///music/a.flac", 44100, 441000, 1};
const clSpliceSource::Track TrackB = {"/music/b.flac", "file:///music/b.flac", 44100, 882000, 2};

std::string MustFail(const char *cpDetail)
{
    return std::string("clTarvanelEngine::WriterCreateSplices(): ") + cpDetail;
}

struct FormatCase
{
    int32_t iType;
    bool bFlag;
    int32_t iValue;
    const char *cpLog;
    const char *cpExtension;
};

const FormatCase FormatCases[] = {
    {1, true, 0, "Set format: FLAC", ".flac"},
    {2, true, 0, "Set format: WAV", ".wav"},
    {3, false, 16, "Set format: AIFF", ".aiff"},
    {4, true, 0, "Set format: DSDIFF", ".dff"},
    {5, true, 0, "Set format: DSF", ".dsf"},
    {6, true, 0, "Set format: WavPack", ".wv"},
    {7, true, 2, "Set format: MP3(vbr,2)", ".mp3"},
    {7, true, 9, "Set format: MP3(vbr,9)", ".mp3"},
    {7, true, 10, "Set format: MP3(abr,10)", ".mp3"},
    {7, true, 192, "Set format: MP3(abr,192)", ".mp3"},
    {7, false, 320, "Set format: MP3(cbr,320)", ".mp3"},
    {7, false, 2, "Set format: MP3(cbr,2)", ".mp3"},
    {8, true, 0, "Set format: unknown", ".raw"},
    {-1, true, 0, "Set format: unknown", ".raw"},
};
}  // namespace

// Each format's log name, and the extension its single splice and its
// per-track splices get; "none" leaves no splice at all.
TEST(ConverterSplices, FormatNamesAndExtensions)
{
    SpliceFixture F;
    F.Use({TrackA});
    for (const FormatCase &C : FormatCases)
    {
        SCOPED_TRACE(C.cpLog);
        F.Lines.Clear();
        F.upEngine->WriterSetFormat(C.iType, C.bFlag, C.iValue);
        EXPECT_EQ(F.Lines.Texts(' '), std::vector<std::string>{C.cpLog});

        ASSERT_EQ(F.Create(F.strDir + "/out"), "");
        const std::deque<clSplice> Single = F.Splices();
        ASSERT_EQ(Single.size(), 1u);
        EXPECT_STREQ(Single[0].path.c_str(), (F.strDir + "/out" + C.cpExtension).c_str());
        EXPECT_EQ(Single[0].frames, 0);
        EXPECT_EQ(Single[0].track.uSampleRate, 0u);  // an empty record

        ASSERT_EQ(F.Create(F.strDir), "");
        EXPECT_EQ(F.Paths(), std::vector<std::string>{F.strDir + "/a" + C.cpExtension});
    }
    F.Lines.Clear();
    F.upEngine->WriterSetFormat(0, true, 0);
    EXPECT_EQ(F.Lines.Texts(' '), std::vector<std::string>{"Set format: none"});
    ASSERT_EQ(F.Create(F.strDir), "");
    EXPECT_TRUE(F.Splices().empty());
}

// Two 10 s and 20 s tracks at 44100 Hz converted at 88200 Hz: one splice
// each in the folder, twice the frames, the track's record, and the log.
TEST(ConverterSplices, OneSplicePerTrackAtTheOutputRate)
{
    SpliceFixture F;
    F.Use({TrackA, TrackB});
    F.upEngine->WriterSetFormat(2, true, 0);
    F.Lines.Clear();
    ASSERT_EQ(F.Create(F.strDir), "");
    const std::deque<clSplice> Queue = F.Splices();
    ASSERT_EQ(Queue.size(), 2u);
    EXPECT_STREQ(Queue[0].path.c_str(), (F.strDir + "/a.wav").c_str());
    EXPECT_STREQ(Queue[1].path.c_str(), (F.strDir + "/b.wav").c_str());
    EXPECT_EQ(Queue[0].frames, 882000);
    EXPECT_EQ(Queue[1].frames, 1764000);
    EXPECT_EQ(Queue[1].track.uSampleRate, 44100u);
    EXPECT_EQ(Queue[1].track.uiFrames, 882000u);
    EXPECT_STREQ(Queue[1].track.spTitle.get(), "title 2");
    EXPECT_FALSE(Queue[1].track.bLayout);
    EXPECT_EQ(F.Lines.Texts(' '),
              (std::vector<std::string>{"\tSplice " + F.strDir + "/a.wav length 882000 frames 10 s",
                                        "\tSplice " + F.strDir + "/b.wav length 1764000 frames 20 s"}));

    // A new list replaces the old one.
    F.Use({TrackB});
    ASSERT_EQ(F.Create(F.strDir), "");
    EXPECT_EQ(F.Paths(), std::vector<std::string>{F.strDir + "/b.wav"});
}

struct FramesCase
{
    const char *cpName;
    uint32_t uTrackRate;
    uint32_t uSourceRate;  // the transport's own, for a track without one
    uint64_t uiFrames;
    uint32_t uOutputRate;
    int64_t lExpected;
};

const FramesCase FramesCases[] = {
    {"44100 to 48000", 44100, 0, 441000, 48000, 480000},
    {"48000 to 44100, truncated", 48000, 0, 1001, 44100, 919},  // 1001 * 147 / 160 = 919.6
    {"96000 to 44100", 96000, 0, 96000, 44100, 44100},
    {"the source's rate", 0, 48000, 48000, 96000, 96000},
    {"1-bit at the PCM rate", 2822400, 0, 2822400, 88200, 88200},
    {"no length", 44100, 0, 0, 88200, 0},
};

TEST(ConverterSplices, FramesConvertedToTheOutputRate)
{
    for (const FramesCase &C : FramesCases)
    {
        SCOPED_TRACE(C.cpName);
        SpliceFixture F("<engine/>", C.uOutputRate);
        F.Use({{"/m/t.flac", "", C.uTrackRate, C.uiFrames, 1}, TrackB}, C.uSourceRate);
        F.upEngine->WriterSetFormat(1, true, 0);
        ASSERT_EQ(F.Create(F.strDir), "");
        const std::deque<clSplice> Queue = F.Splices();
        ASSERT_EQ(Queue.size(), 2u);
        EXPECT_EQ(Queue[0].frames, C.lExpected);
        // A track of no length takes all output: the next splice stays queued.
        EXPECT_STREQ(Queue[1].path.c_str(), (F.strDir + "/b.flac").c_str());
    }
}

struct NameCase
{
    const char *cpName;
    const char *cpFile;
    const char *cpURI;
    bool bTrailingSeparator;
    const char *cpExpected;  // after the folder; null: no splice, "incomplete source file path"
};

const NameCase NameCases[] = {
    {"file path", "/music/a.flac", "", false, "/a.wav"},
    {"dots in folder and name", "/my.music/a.b.flac", "", false, "/a.b.wav"},
    {"bare name", "song.flac", "", false, "/song.wav"},
    {"backslash path", "C:\\music\\song.flac", "", false, "/song.wav"},
    {"address when no file", "", "http://h/x/song.mp3", false, "/song.wav"},
    {"address up and back", "", "http://h/a\\b/../../x.flac", false, "/x.wav"},
    {"address up", "", "http://h/../x.flac", false, "/x.wav"},
    {"file up", "\\..\\x.flac", "", false, "/x.wav"},
    {"file up, slashes", "/../../x.flac", "", false, "/x.wav"},
    {"no name at all", "", "", false, "/07-track.wav"},
    {"trailing separator", "/music/a.flac", "", true, "//a.wav"},
    {"no name, trailing separator", "", "", true, "/07-track.wav"},
    {"no extension", "/music/a", "", false, nullptr},
    {"dot before the separator", "/mu.sic/a", "", false, nullptr},
    {"address without extension", "", "http://example.com/stream", false, nullptr},
    {"one letter", "a.flac", "", false, "/a.wav"},
    {"one letter in a folder", "/m/b.c.flac", "", false, "/b.c.wav"},
    {"no stem", ".flac", "", false, nullptr},
    {"no stem in a folder", "/music/.flac", "", false, nullptr},
};

// The name of each splice: the source name between its last separator and
// its last dot, inside the destination folder, or the track number.
TEST(ConverterSplices, NamesFromFilesAndAddresses)
{
    SpliceFixture F;
    F.upEngine->WriterSetFormat(2, true, 0);
    for (const NameCase &C : NameCases)
    {
        SCOPED_TRACE(C.cpName);
        F.Use({{C.cpFile, C.cpURI, 44100, 4410, 7}});
        const std::string strDestination = F.strDir + (C.bTrailingSeparator ? "/" : "");
        EngineLog Lines;
        ASSERT_EQ(F.Create(strDestination), "");
        if (C.cpExpected == nullptr)
        {
            // The track alone is left out, and named.
            EXPECT_TRUE(F.Paths().empty());
            EXPECT_EQ(Lines.Texts('!'), std::vector<std::string>{"clTarvanelEngine::WriterCreateSplices(): "
                                                                 "not converted: " +
                                                                 std::string(*C.cpFile != 0 ? C.cpFile : C.cpURI) +
                                                                 ": incomplete source file path"});
            continue;
        }
        EXPECT_TRUE(Lines.Texts('!').empty());
        EXPECT_EQ(F.Paths(), std::vector<std::string>{F.strDir + C.cpExpected});
    }
}

// A track without a name or a rate is left out alone: the others keep
// their splices, each with its track's number, and one line names the
// tracks left out. A missing source or back-end changes nothing.
TEST(ConverterSplices, ErrorsAndMissingParts)
{
    SpliceFixture F;
    F.upEngine->WriterSetFormat(2, true, 0);
    EngineLog Lines;
    F.Use({TrackA, {"/music/c", "", 44100, 10, 3}, {"", "http://h/d.flac", 0, 10, 4}, TrackB});
    EXPECT_EQ(F.Create(F.strDir), "");
    EXPECT_EQ(F.Paths(), (std::vector<std::string>{F.strDir + "/a.wav", F.strDir + "/b.wav"}));
    const std::deque<clSplice> Queue = F.Splices();
    ASSERT_EQ(Queue.size(), 2u);
    EXPECT_EQ(Queue[0].source, 1u);
    EXPECT_EQ(Queue[1].source, 4u);
    EXPECT_EQ(Lines.Texts('!'), std::vector<std::string>{"clTarvanelEngine::WriterCreateSplices(): not converted: "
                                                         "/music/c: incomplete source file path; http://h/d.flac: "
                                                         "track rate is 0"});

    // Neither source nor back-end: the queue stays as it is.
    clSpliceEngine &E = *F.upEngine;
    E.Transport = nullptr;
    EXPECT_EQ(F.Create(F.strDir + "/x"), "");
    E.Transport = F.upSource.get();
    clAudioEngine *pBackend = E.AEngine;
    E.AEngine = nullptr;
    EXPECT_EQ(F.Create(F.strDir + "/x"), "");
    E.AEngine = pBackend;
    EXPECT_EQ(F.Paths(), (std::vector<std::string>{F.strDir + "/a.wav", F.strDir + "/b.wav"}));
}

TEST(ConverterSplices, OutputRateZeroRefusesOnlyAFolder)
{
    SpliceFixture F("<engine/>", 0);
    F.upEngine->WriterSetFormat(6, true, 0);
    F.Use({TrackA});
    EXPECT_EQ(F.Create(F.strDir), MustFail("output rate is 0"));
    EXPECT_TRUE(F.Splices().empty());
    // A file destination needs no rate; one already ending in the extension
    // gets it twice.
    EXPECT_EQ(F.Create(F.strDir + "/all.wv"), "");
    EXPECT_EQ(F.Paths(), std::vector<std::string>{F.strDir + "/all.wv.wv"});
}

struct MapCase
{
    const char *cpName;
    const char *cpXml;
    const char *cpProfile;
    bool bLayout;
};

const MapCase MapCases[] = {
    {"no matrix", "<engine/>", "", false},
    {"matrix on, mapping", "<engine><matrix enabled=\"1\" channel_map=\"1\"/></engine>", "", true},
    {"matrix on, no mapping", "<engine><matrix enabled=\"1\" channel_map=\"0\"/></engine>", "", false},
    {"matrix on, no switch", "<engine><matrix enabled=\"2\"/></engine>", "", false},
    {"matrix off", "<engine><matrix enabled=\"0\" channel_map=\"1\"/></engine>", "", false},
    {"matrix without enabled", "<engine><matrix channel_map=\"1\"/></engine>", "", false},
    {"profile over a disabled matrix",
     "<engine><matrix enabled=\"0\"/><matrix_profile name=\"p\" channel_map=\"1\"/></engine>", "p", true},
    {"profile without mapping",
     "<engine><matrix enabled=\"1\" channel_map=\"1\"/><matrix_profile name=\"p\"/></engine>", "p", false},
    {"profile not found",
     "<engine><matrix enabled=\"1\" channel_map=\"1\"/><matrix_profile name=\"p\" channel_map=\"1\"/></engine>", "q",
     false},
};

// The channel-map switch of the matrix settings in force sets the layout
// flag of every splice's record.
TEST(ConverterSplices, ChannelMapSwitch)
{
    for (const MapCase &C : MapCases)
    {
        SCOPED_TRACE(C.cpName);
        SpliceFixture F(C.cpXml);
        F.upEngine->strMatrixProfile = C.cpProfile;
        F.upEngine->WriterSetFormat(1, true, 0);
        F.Use({TrackA, TrackB});
        ASSERT_EQ(F.Create(F.strDir), "");
        for (const clSplice &S : F.Splices())
            EXPECT_EQ(S.track.bLayout, C.bLayout);
        ASSERT_EQ(F.Create(F.strDir + "/one"), "");
        ASSERT_EQ(F.Splices().size(), 1u);
        EXPECT_EQ(F.Splices()[0].track.bLayout, C.bLayout);
    }

    // A switch that is no number is refused before the queue is touched.
    SpliceFixture F("<engine><matrix enabled=\"yes\" channel_map=\"1\"/></engine>");
    F.upEngine->WriterSetFormat(1, true, 0);
    F.Use({TrackA});
    clSplice Kept;
    Kept.path = "kept";
    ASSERT_TRUE(F.upEngine->WriterAddSplice(Kept));
    EXPECT_EQ(F.Create(F.strDir), MustFail("clString::ToInt(): not an integer"));
    EXPECT_EQ(F.Paths(), std::vector<std::string>{"kept"});
}

// Added splices are copies, read back in order; clearing empties the queue.
TEST(ConverterSplices, AddGetAndClear)
{
    SpliceFixture F;
    clSplice Splice;
    Splice.path = "/out/first.flac";
    Splice.frames = 1000;
    Splice.track.uSampleRate = 96000;
    F.Lines.Clear();
    ASSERT_TRUE(F.upEngine->WriterAddSplice(Splice));
    Splice.path = "/out/second.flac";
    Splice.frames = 0;
    ASSERT_TRUE(F.upEngine->WriterAddSplice(Splice));
    EXPECT_EQ(F.Lines.Texts(' '),
              (std::vector<std::string>{"Add splice: /out/first.flac", "Add splice: /out/second.flac"}));

    std::deque<clSplice> Queue(3);  // replaced, not appended to
    std::deque<clSplice> &Out = F.upEngine->WriterGetSplices(Queue);
    EXPECT_EQ(&Out, &Queue);
    ASSERT_EQ(Queue.size(), 2u);
    EXPECT_STREQ(Queue[0].path.c_str(), "/out/first.flac");
    EXPECT_EQ(Queue[0].frames, 1000);
    EXPECT_EQ(Queue[0].track.uSampleRate, 96000u);
    EXPECT_STREQ(Queue[1].path.c_str(), "/out/second.flac");

    F.Lines.Clear();
    F.upEngine->WriterClearSplices();
    EXPECT_EQ(F.Lines.Texts(' '), std::vector<std::string>{"Clear splices"});
    EXPECT_TRUE(F.Splices().empty());
}
