// Transport selection over files made by sox and flac, a disc image behind
// the stand-in Ripdisc library, and the capture inputs of the settings; the
// source rate and the front-panel options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/formats/DSFBytes.h"
#include "tests/sources/FakeRipdisc.h"
#include "tests/system/TempFolder.h"

namespace
{
// The command goes through the shell, and an exit status other than 0 fails the test with the
// command as its text. ASSERT_EQ leaves just this function, so the caller still goes on.
void RunCommand(const std::string &strCommand)
{
    ASSERT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
}

// Whether this process holds a descriptor open on strPath.
bool HoldsOpen(const std::string &strPath)
{
    // Each entry here is a link to what one descriptor has open. The match is by exact text, so
    // strPath must be the full path as the kernel reports it.
    for (const auto &Entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        // With an error code, a descriptor that vanishes during the walk yields an empty path
        // instead of an exception, and the search goes on.
        std::error_code Error;
        if (std::filesystem::read_symlink(Entry.path(), Error) == strPath)
            return true;
    }
    return false;
}

struct Transports : public ::testing::Test
{
    // Members are destroyed in reverse order: first the engine, then the element it was given,
    // then the folder with the files it may have open.
    TempFolder Dir;
    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<clIdleThreadEngine> upEngine;

    void SetUp() override { Start("<engine/>"); }
    void Start(const std::string &strXml)
    {
        // The old engine goes first, because it was built on a raw pointer to the element that the
        // next line replaces. A test can therefore call Start again with other settings.
        upEngine.reset();
        upElement = std::make_unique<clXmlElement>("engine");
        upElement->ParseString(clString(strXml.c_str()));
        upEngine = std::make_unique<clIdleThreadEngine>(upElement.get());
        upEngine->Initialize(clString(""), false);
    }
    // A sox-made WAV file of 0.1 s at uRate.
    std::string Wave(const std::string &strName, uint32_t uRate)
    {
        const std::string strPath = Dir.Path(strName);
        RunCommand("sox -n -r " + std::to_string(uRate) + " -c 2 -b 16 " + strPath + " synth 0.1 sine 440");
        return strPath;
    }
    // The same made FLAC by flac.
    std::string Flac(const std::string &strName, uint32_t uRate)
    {
        // The source keeps the whole FLAC name before its own ending, as in "a44100.flac.wav", so
        // it cannot overwrite a file "a44100.wav" made by Wave.
        const std::string strWave = Wave(strName + ".wav", uRate);
        const std::string strPath = Dir.Path(strName);
        RunCommand("flac -s -f -o " + strPath + " " + strWave);
        return strPath;
    }
    std::string Type() { return std::to_string(upEngine->GetTransportType()); }
    std::string Name() { return upEngine->GetTransportName().c_str(); }
};
}  // namespace

TEST_F(Transports, FilesOpenAndChooseTheFilterPair)
{
    // The limit lies between 50000 and 50001 Hz: up to 50000 the 1x filters are chosen, above it
    // the Nx ones. Kind 2 reads FLAC and kind 4 WAV, and both follow the same limit.
    const struct
    {
        uint32_t uKind;
        uint32_t uRate;
        bool bNx;
    } Cases[] = {{4, 48000, false}, {4, 50000, false}, {4, 50001, true}, {2, 44100, false}, {2, 96000, true}};
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(std::to_string(Case.uKind) + " " + std::to_string(Case.uRate));
        const std::string strPath = Case.uKind == 2 ? Flac("a" + std::to_string(Case.uRate) + ".flac", Case.uRate)
                                                    : Wave("a" + std::to_string(Case.uRate) + ".wav", Case.uRate);
        const int iChanges = upEngine->iTransportChanges;
        EngineLog Lines;
        ASSERT_TRUE(upEngine->SetTransportLocked(Case.uKind, strPath.c_str()));
        EXPECT_EQ(Lines.Count('&', "Set transport (" + std::to_string(Case.uKind) + "): " + strPath), 1u);
        EXPECT_EQ(upEngine->GetTransportType(), Case.uKind);
        EXPECT_EQ(Name(), strPath);
        EXPECT_EQ(upEngine->GetBaseRate(), Case.uRate);
        // Both pairs are read back from the engine, so the check holds for whatever filters the
        // default settings name.
        PcmFilterId iPcm1x, iPcmNx;
        SdmFilterId iSdm1x, iSdmNx;
        upEngine->GetFilters(&iPcm1x, &iPcmNx);
        upEngine->GetOversamplings(&iSdm1x, &iSdmNx);
        EXPECT_EQ(upEngine->GetFilter(), Case.bNx ? iPcmNx : iPcm1x);
        EXPECT_EQ(upEngine->GetOversampling(), Case.bNx ? iSdmNx : iSdm1x);
        EXPECT_EQ(upEngine->iTransportChanges, iChanges + 1);
    }
}

TEST_F(Transports, RefusalsLeaveNoSource)
{
    // 96000 Hz puts the Nx filters in force, so that the later fall back to the 1x filters can be
    // seen.
    const std::string strWave = Wave("b.wav", 96000);
    ASSERT_TRUE(upEngine->SetTransportLocked(4, strWave.c_str()));
    // A file no reader of the kind opens: no source, the filters for rate 0.
    EngineLog Lines;
    // The old source is closed although the new one cannot be opened, so a refusal does not fall
    // back to the previous file.
    EXPECT_FALSE(upEngine->SetTransportLocked(2, strWave.c_str()));
    EXPECT_EQ(Lines.Count(' ', "Close previous transport"), 1u);
    EXPECT_EQ(Type(), "0");
    EXPECT_EQ(Name(), "");
    EXPECT_EQ(upEngine->GetTransport(), nullptr);
    EXPECT_EQ(upEngine->GetBaseRate(), 0u);
    EXPECT_FALSE(upEngine->SetTransportLocked(2, (Dir.Path("missing.flac")).c_str()));
    EXPECT_EQ(Type(), "0");
    // Kind 0 closes and answers false; the 1x filters are in force.
    ASSERT_TRUE(upEngine->SetTransportLocked(4, strWave.c_str()));
    PcmFilterId iPcm1x, iPcmNx;
    upEngine->GetFilters(&iPcm1x, &iPcmNx);
    // This pins the state before the close: without it the 1x check below could pass with no
    // change of filters.
    EXPECT_EQ(upEngine->GetFilter(), iPcmNx);
    // The answer is false although the close worked, so a caller cannot take false as a sign of an
    // error for kind 0.
    EXPECT_FALSE(upEngine->SetTransportLocked(0, "ignored"));
    EXPECT_EQ(upEngine->GetTransport(), nullptr);
    EXPECT_EQ(upEngine->GetFilter(), iPcm1x);
    // An address's query stays out of the log.
    Lines.Clear();
    // The address points at the local machine, so the refusal needs no outside network.
    EXPECT_FALSE(upEngine->SetTransportLocked(2, "http://127.0.0.1:1/a.flac?token=secret"));
    EXPECT_EQ(Lines.Count('&', "Set transport (2): http://127.0.0.1:1/a.flac"), 1u);
    // Not initialised: false, nothing logged.
    upEngine->bInitialized = false;
    Lines.Clear();
    EXPECT_FALSE(upEngine->SetTransportLocked(4, strWave.c_str()));
    EXPECT_TRUE(Lines.Lines().empty());
}

TEST_F(Transports, SelectionWhilePlayingStopsFirst)
{
    const std::string strWave = Wave("c.wav", 44100);
    ASSERT_TRUE(upEngine->SetTransportLocked(4, strWave.c_str()));
    upEngine->PlayLocked(-1, false);
    ASSERT_EQ(upEngine->GetState(), ENGINE_PLAYING);
    // Even the same file again counts as a new selection: playback stops and is not resumed on the
    // new source.
    ASSERT_TRUE(upEngine->SetTransportLocked(4, strWave.c_str()));
    EXPECT_EQ(upEngine->GetState(), ENGINE_STOPPED);
    EXPECT_FALSE(upEngine->bRunning);
    // The one run is that of PlayLocked; the selection itself starts no thread.
    EXPECT_EQ(upEngine->iThreadRuns, 1);
}

TEST_F(Transports, PlaylistKinds)
{
    const std::string strFlac = Flac("d.flac", 44100);
    const std::string strList = Dir.Path("list.m3u");
    // The same file is listed twice, so the last track of 2 counts entries and not different
    // files.
    std::ofstream(strList) << strFlac << "\n" << strFlac << "\n";
    EngineLog Lines;
    // Any kind without a reader of its own is the playlist.
    ASSERT_TRUE(upEngine->SetTransportLocked(9, strList.c_str()));
    EXPECT_EQ(Type(), "9");
    // The playlist is an object the engine already has, so the current source and GetPlaylist are
    // the same pointer.
    EXPECT_EQ(upEngine->GetTransport(), upEngine->GetPlaylist());
    EXPECT_EQ(upEngine->GetPlaylist()->GetLastTrack(), 2u);
    // 240 while the playlist is current: no closing.
    ASSERT_TRUE(upEngine->SetTransportLocked(240, strList.c_str()));
    // The log was opened before the first selection, so this covers both: nothing was current
    // before kind 9, and 240 takes over the same playlist in place.
    EXPECT_EQ(Lines.Count(' ', "Close previous transport"), 0u);
    EXPECT_EQ(Type(), "240");
    // Any name: the playlist first, which refuses a file that is no list.
    Lines.Clear();
    ASSERT_TRUE(upEngine->SetTransportAny(strFlac.c_str()));
    EXPECT_EQ(Type(), "2");
    // The lines are collected in order, because the test is about the sequence of tries: 240 is
    // refused first, then 2 opens the file.
    std::vector<std::string> vecSets;
    for (const auto &Line : Lines.Lines())
        if (Line.first == '&')
            vecSets.push_back(Line.second);
    EXPECT_EQ(vecSets, (std::vector<std::string>{"Set transport (240): " + strFlac, "Set transport (2): " + strFlac}));
    // A name nobody opens.
    EXPECT_FALSE(upEngine->SetTransportAny(Dir.Path("none.xyz").c_str()));
    EXPECT_EQ(Type(), "0");
}

TEST_F(Transports, CompactDiscOpensTheDriveAndClosesItAfterItsRate)
{
    // One audio track of 75 sectors from sector 0.
    const std::string strImage = Dir.Path("disc.img");
    {
        // The temporary stream closes at the end of the statement, so all 176400 bytes are in the
        // file before the engine opens it.
        std::ofstream(strImage, std::ios::binary) << std::string(75 * 2352, '\0');
    }
    fake_ripdisc::Disc Disc;
    // Header of the table of contents: bytes 2 and 3 hold the first and last track, and the
    // descriptors of 8 bytes each follow from byte 4.
    Disc.ucToc[2] = 1;
    Disc.ucToc[3] = 1;
    const uint32_t uStarts[2] = {0, 75};
    for (int i = 0; i < 2; i++)
    {
        unsigned char *ucpDesc = Disc.ucToc.data() + 4 + 8 * i;
        ucpDesc[1] = 0x10;
        // An audio track in the usual coding of a disc's contents. The second descriptor, numbered
        // 0xAA, is the lead-out, whose start marks the end of track 1.
        ucpDesc[2] = uint8_t(i == 0 ? 1 : 0xAA);
        // Disc times run 150 sectors ahead of sector numbers, at 75 sectors a second. Sector 0
        // becomes 150, or 0:02:00, and sector 75 becomes 225, or 0:03:00.
        const uint32_t uMSF = uStarts[i] + 150;
        ucpDesc[5] = uint8_t(uMSF / 4500);
        ucpDesc[6] = uint8_t(uMSF / 75 % 60);
        ucpDesc[7] = uint8_t(uMSF % 75);
    }
    Disc.vecAudio.emplace_back(0, 75);
    fake_ripdisc::Current() = Disc;
    Start("<engine cd_drive=\"" + strImage + "\"/>");
    // For the disc the name passed in plays no part: either one ends with the drive of the
    // settings as the source's name.
    for (const char *cpName : {"", "anything"})
    {
        SCOPED_TRACE(cpName);
        ASSERT_TRUE(upEngine->SetTransportLocked(1, cpName));
        EXPECT_EQ(Type(), "1");
        EXPECT_EQ(Name(), strImage);
        EXPECT_EQ(upEngine->GetBaseRate(), 44100u);
        // The rate is already known here, yet the drive is closed again, so a selected disc that
        // is not playing does not keep it open.
        EXPECT_FALSE(HoldsOpen(strImage));
    }
    // Play opens it again, Stop closes it.
    upEngine->PlayLocked(-1, false);
    EXPECT_TRUE(HoldsOpen(strImage));
    upEngine->Stop();
    EXPECT_FALSE(HoldsOpen(strImage));
    // A drive letter names a device, which this machine does not read.
    upEngine->strCdDrive = "Z:";
    EXPECT_FALSE(upEngine->SetTransportLocked(1, strImage.c_str()));
    EXPECT_EQ(Type(), "0");
}

TEST_F(Transports, CaptureInputsFromTheSettings)
{
    // Each input names a back-end type the capture source does not know, so
    // the element it was given shows in its refusal.
    Start("<engine><input type=\"first\"/><input name=\"Desk\" type=\"named\"/>"
          "<input type=\"later\"/><input name=\"Desk\" type=\"second\"/></engine>");
    // The search stops at the first input of the right name, so the second "Desk" is never
    // reached. Without a match it runs to the end and the last unnamed input wins, hence "later"
    // and not "first".
    const struct
    {
        const char *cpName;
        const char *cpType;
        std::vector<std::string> vecLines;
    } Cases[] = {
        {"Desk", "named", {"\tfound unnamed input", "\tfound matching input: Desk"}},
        {"Other", "later", {"\tfound unnamed input", "\tfound unnamed input"}},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpName);
        EngineLog Lines;
        try
        {
            upEngine->SetTransportLocked(5, Case.cpName);
            // Reached when the call returns instead of throwing, which would otherwise let the
            // case pass without any check of the message.
            ADD_FAILURE() << "no refusal";
        }
        catch (const std::exception &X)
        {
            EXPECT_NE(std::string(X.what()).find(std::string("-> ") + Case.cpType), std::string::npos) << X.what();
        }
        std::vector<std::string> vecFound;
        for (const auto &Line : Lines.Lines())
            if (Line.first == ' ' && Line.second.rfind("\tfound", 0) == 0)
                vecFound.push_back(Line.second);
        EXPECT_EQ(vecFound, Case.vecLines);
        EXPECT_EQ(upEngine->GetTransport(), nullptr);
    }
    // An ASIO input under ASIO output is refused with its line.
    Start("<engine><input name=\"In\" type=\"asio\"/></engine>");
    // The type is set directly, so the rule can be tested without an ASIO output being started.
    upEngine->strEngineType = "asio";
    EngineLog Lines;
    EXPECT_FALSE(upEngine->SetTransportLocked(5, "In"));
    EXPECT_EQ(Lines.Count('#', "ASIO input cannot be enabled with ASIO output"), 1u);
    // The kind asked for stays in the field, while GetTransportType answers 0 as long as there is
    // no source. The two must not be used for each other.
    EXPECT_EQ(upEngine->iTransportType, 5);
    EXPECT_EQ(upEngine->GetTransport(), nullptr);
    EXPECT_EQ(Type(), "0");
}

TEST_F(Transports, OneBitRateFollowsTheStage)
{
    dsdtest::DSFImage Image;
    // Two blocks of 4096 bytes for each of two channels, 16384 bytes in all. One channel has 8192
    // bytes of 8 samples, which gives the 65536 samples set below.
    Image.Data = dsdtest::Bytes(2 * 4096 * 2, 0x69);
    Image.uSamples = 2 * 4096 * 8;
    const dsdtest::Bytes File = Image.Build();
    const std::string strPath = Dir.Path("dsd64.dsf");
    std::ofstream(strPath, std::ios::binary).write(reinterpret_cast<const char *>(File.data()), std::streamsize(File.size()));
    // Converted to PCM (the default stage), or kept 1-bit (stage "none").
    const struct
    {
        // The default stage brings the rate down by 16, from 2822400 to 176400 Hz; with the stage
        // off the file's own rate is reported.
        const char *cpXml;
        uint32_t uRate;
    } Cases[] = {{"<engine/>", 176400}, {"<engine pdm_conv=\"254\" pdm_filt=\"0\" dsd_6db=\"0\"/>", 2822400}};
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpXml);
        Start(Case.cpXml);
        ASSERT_TRUE(upEngine->SetTransportLocked(3, strPath.c_str()));
        EXPECT_EQ(upEngine->GetBaseRate(), Case.uRate);
        EXPECT_EQ(upEngine->GetTransportRate(), Case.uRate);
    }
}

TEST_F(Transports, FrontPanelOptions)
{
    const struct
    {
        // A signed mode is stored as its remainder by 3, with the sign kept: 5 gives 2, 3 gives 0
        // and -4 gives -1. Reading turns a negative value into 0.
        int32_t iMode;
        int32_t iStored;
        int32_t iRead;
    } Cases[] = {{5, 2, 2}, {-1, -1, 0}, {2, 2, 2}, {-4, -1, 0}, {3, 0, 0}};
    struct Counting : clIdleThreadEngine
    {
        using clIdleThreadEngine::clIdleThreadEngine;
        using clTarvanelEngine::iDisplayMode;
        int iSettings = 0;
        void SettingsChanged() override { iSettings++; }
    } Engine(nullptr);
    for (const auto &Case : Cases)
    {
        Engine.SetDisplayMode(Case.iMode);
        EXPECT_EQ(Engine.iDisplayMode, Case.iStored) << Case.iMode;
        EXPECT_EQ(Engine.GetDisplayMode(), Case.iRead) << Case.iMode;
    }
    // The unsigned overload stores the value as it is, where the signed one would make 1 of 7. The
    // getter then answers 0, since 7 is no known mode.
    Engine.SetDisplayMode(uint32_t(7));
    EXPECT_EQ(Engine.iDisplayMode, 7);
    EXPECT_EQ(Engine.GetDisplayMode(), 0);
    Engine.SetRepeat(2);
    Engine.SetRandom(true);
    EXPECT_EQ(Engine.GetRepeat(), 2);
    EXPECT_TRUE(Engine.GetRandom());
    // Five calls from the table, one unsigned call, the repeat and the random setting: 8
    // notifications, also where the stored value did not change.
    EXPECT_EQ(Engine.iSettings, 8);
    EngineLog Lines;
    // Free running logs on every call, even when it is already on, but it does not count as a
    // changed setting, so the total stays at 8.
    Engine.SetFreeRunning(true);
    Engine.SetFreeRunning(true);
    Engine.SetFreeRunning(false);
    EXPECT_EQ(Lines.Count(' ', "Free running mode enabled"), 2u);
    EXPECT_EQ(Lines.Count(' ', "Free running mode disabled"), 1u);
    EXPECT_FALSE(Engine.GetFreeRunning());
    EXPECT_EQ(Engine.iSettings, 8);
}
