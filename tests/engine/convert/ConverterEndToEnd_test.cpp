// The converter as a user drives it: the null back-end, a folder of two
// FLAC tracks made by sox and flac (one 1 kHz tone at -6 dBFS split at an
// odd sample) added as a playlist, free running into a destination folder or
// file, played until the engine asks to stop. The files are read back by
// flac, sox, wvunpack, wavpack and mpg123: their lengths, the tone in each,
// the join between two tracks' files, and one file for a whole run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ToneFit.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/system/TempFolder.h"
#include "tests/TestFiles.h"

namespace
{
constexpr uint32_t uSourceRate = 44100;
constexpr uint64_t uiFramesA = 14701;  // the split: an odd sample
constexpr uint64_t uiFramesB = 11759;
constexpr double dToneHz = 1000.0;
const double dToneAmplitude = std::pow(10.0, -6.0 / 20.0);

bool RunTool(const std::string &strCommand)
{
    return std::system((strCommand + " > /dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const std::string &strPath)
{
    return "'" + strPath + "'";
}

std::vector<uint8_t> FileBytes(const std::string &strPath)
{
    return ReadFileBytes(strPath);
}

// What soxi tells of a file with cpOption (-s: frames, -c: channels); -1
// when soxi cannot read it.
int64_t SoxiNumber(const char *cpOption, const std::string &strPath)
{
    FILE *pPipe = popen(("soxi " + std::string(cpOption) + " " + Quoted(strPath) + " 2>/dev/null").c_str(), "r");
    if (pPipe == nullptr)
        return -1;
    char cpLine[64] = {};
    const bool bRead = std::fgets(cpLine, sizeof(cpLine), pPipe) != nullptr;
    const int iStatus = pclose(pPipe);
    return bRead && iStatus == 0 ? std::atoll(cpLine) : -1;
}

int64_t SoxiFrames(const std::string &strPath)
{
    return SoxiNumber("-s", strPath);
}

// The first channel of a PCM file that sox reads (full scale 1), from a raw
// decode of 32-bit little-endian integers.
std::vector<double> SoxLeft(const std::string &strPath, uint32_t uChannels = 2)
{
    const std::string strRaw = strPath + ".s32";
    EXPECT_TRUE(RunTool("sox " + Quoted(strPath) + " -t raw -e signed -b 32 -L " + Quoted(strRaw))) << strPath;
    const std::vector<uint8_t> vecBytes = FileBytes(strRaw);
    std::vector<double> vecLeft;
    for (size_t i = 0; i + 4 <= vecBytes.size(); i += 4 * size_t(uChannels))
    {
        int32_t iSample;
        std::memcpy(&iSample, vecBytes.data() + i, 4);
        vecLeft.push_back(double(iSample) / 2147483648.0);
    }
    return vecLeft;
}

// The first channel of a 1-bit file as PCM at an eighth of its rate:
// wavpack packs it and wvunpack decodes it to 24-bit stereo, one frame per
// byte of 1-bit data.
std::vector<double> OneBitLeft(const std::string &strPath)
{
    std::string strPacked = strPath;
    if (!strPath.ends_with(".wv"))
    {
        strPacked += ".wv";
        EXPECT_TRUE(RunTool("wavpack -q -y " + Quoted(strPath) + " -o " + Quoted(strPacked)));
    }
    EXPECT_TRUE(RunTool("wvunpack -q -y --raw-pcm " + Quoted(strPacked) + " -o " + Quoted(strPath + ".raw")));
    const std::vector<uint8_t> vecBytes = FileBytes(strPath + ".raw");
    std::vector<double> vecLeft(vecBytes.size() / 6);
    for (size_t f = 0; f < vecLeft.size(); f++)
    {
        const uint8_t *ucp = vecBytes.data() + f * 6;
        const uint32_t uBits = uint32_t(ucp[0]) << 8 | uint32_t(ucp[1]) << 16 | uint32_t(ucp[2]) << 24;
        vecLeft[f] = double(int32_t(uBits)) / 2147483648.0;
    }
    return vecLeft;
}

// The fit of the tone over vecX[uiFirst, uiEnd); its residual counts from
// uiFirst.
ToneFit FitRange(const std::vector<double> &vecX, uint64_t uiFirst, uint64_t uiEnd, double dRate)
{
    return FitTone(vecX.data() + uiFirst, size_t(uiEnd - uiFirst), dToneHz, dRate);
}

double PeakOf(const std::vector<double> &vecX, uint64_t uiFrom, uint64_t uiTo)
{
    double dPeak = 0.0;
    for (uint64_t i = uiFrom; i < uiTo; i++)
        dPeak = std::max(dPeak, std::fabs(vecX[i]));
    return dPeak;
}

double Db(double dRatio)
{
    return 20.0 * std::log10(dRatio);
}

// Tracks at several rates, each a tone of its own at -6 dBFS from phase 0.
struct MixedTrack
{
    const char *cpName;
    uint32_t uRate;
    uint64_t uiFrames;
    double dHz;
};
const MixedTrack MixedTracks[] = {
    {"m1", 44100, 11031, 500.0},
    {"m2", 48000, 12007, 1300.0},
    {"m3", 96000, 24001, 2100.0},
    {"m4", 44100, 10993, 2900.0},
};

// Tracks at 44.1 kHz long enough for a pause within them, each a tone of its
// own at -6 dBFS from phase 0.
const MixedTrack PausedTracks[] = {
    {"p1", 44100, 66151, 500.0},
    {"p2", 44100, 57313, 1300.0},
    {"p3", 44100, 61007, 2100.0},
};

// A track of its own tone.
struct ToneTrack
{
    const char *cpName;
    uint64_t uiFrames;
    double dHz;
};

// A tone of T at 44.1 kHz, 24-bit stereo, -6 dBFS from phase 0.
void MakeTone(const ToneTrack &T, const std::string &strPath)
{
    ASSERT_TRUE(RunTool("sox -D -R -r 44100 -n -c 2 -b 24 " + Quoted(strPath) + " synth " +
                        std::to_string(T.uiFrames) + "s sine " + std::to_string(T.dHz) + " gain -6"));
}

// Folders of short names, each track a tone of its own at -6 dBFS, 44.1 kHz.
// An empty name is a file called ".flac": a name without a stem.
struct LetterFolder
{
    const char *cpFolder;
    std::vector<ToneTrack> vecTracks;
};
const LetterFolder LetterFolders[] = {
    {"ab", {{"a", 11031, 500.0}, {"b", 12007, 1300.0}}},
    {"abcd", {{"ab", 11031, 500.0}, {"c", 12007, 1300.0}, {"d", 10993, 2100.0}}},
    {"stemless", {{"", 9001, 2900.0}, {"a", 11031, 500.0}, {"b", 12007, 1300.0}}},
};

// TARVANEL_VANTOR set to cpValue for the scope, on again after it as the
// suite sets it; the engine reads it when it is created.
class VantorSwitch
{
public:
    explicit VantorSwitch(const char *cpValue) { setenv("TARVANEL_VANTOR", cpValue, 1); }
    ~VantorSwitch() { setenv("TARVANEL_VANTOR", "1", 1); }
    VantorSwitch(const VantorSwitch &) = delete;
    VantorSwitch &operator=(const VantorSwitch &) = delete;
};

// Both settings of the switch: without it the engine primes the output with
// silence ahead of each new chain, and its 1-bit converters are pipelined.
const char *const VantorValues[] = {"1", "0"};

// When a conversion is paused, as the window's Pause button does it: at the
// first status of track iTrack at or past dAt seconds (-1: the status at
// the track's end), or from the start with bStartPaused; resumed at the
// uPausedStatuses-th status while paused. iTrack 0 and bStartPaused clear:
// never paused, the run to compare with.
struct PausePlan
{
    int32_t iTrack = 0;
    double dAt = 0.0;
    bool bStartPaused = false;
    bool bQuickPause = false;
    uint32_t uPausedStatuses = 4;
};

// The engine with the chain's latency reachable, pausing by a plan on the
// playback thread's status publications.
class clConvertEngine : public QTarvanelEngine
{
public:
    clConvertEngine(clXmlElement *pElement, const PausePlan *pPausePlan)
        : QTarvanelEngine(pElement), pPlan(pPausePlan), bPaused(pPausePlan != nullptr && pPausePlan->bStartPaused)
    {
    }
    using clTarvanelEngine::lLatencyOut;

    void SetStatus(const clEngineStatus &NewStatus, const char *cpText) override
    {
        QTarvanelEngine::SetStatus(NewStatus, cpText);
        if (pPlan == nullptr)
            return;
        if (NewStatus.state == ENGINE_PAUSED && bPaused && uPausedStatuses < pPlan->uPausedStatuses)
        {
            if (++uPausedStatuses == pPlan->uPausedStatuses)
                Pause();
        }
        else if (NewStatus.state == ENGINE_PLAYING && !bPaused && NewStatus.track == pPlan->iTrack &&
                 (pPlan->dAt < 0.0 ? NewStatus.position >= NewStatus.length : NewStatus.position >= pPlan->dAt))
        {
            bPaused = true;
            Pause();
        }
    }

private:
    const PausePlan *pPlan;
    bool bPaused;
    uint32_t uPausedStatuses = 0;
};

// The two source tracks, made once for the whole program.
class ConverterEndToEnd : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        // The switches the program's shell sets before it creates the engine.
        for (const char *cpName : {"DSP_SDM_NOPIPE", "DSP_SDM_CLIP", "TARVANEL_CLIP", "TARVANEL_VANTOR"})
            setenv(cpName, "1", 1);
        setenv("TARVANEL_NOCHMAP", "1", 0);
        setenv("TARVANEL_COREPINNING", "0", 0);
        setenv("TARVANEL_RESERVED_CORES", "0", 0);
        pSource = new TempFolder();
        const std::string strTone = pSource->Path("tone.wav");
        const std::string strFolder = pSource->Path("tracks");
        ASSERT_TRUE(std::filesystem::create_directory(strFolder));
        ASSERT_TRUE(RunTool("sox -D -R -r 44100 -n -c 2 -b 24 " + Quoted(strTone) + " synth " +
                            std::to_string(uiFramesA + uiFramesB) + "s sine 1000 gain -6"));
        ASSERT_TRUE(RunTool("sox " + Quoted(strTone) + " " + Quoted(pSource->Path("a.wav")) + " trim 0 " +
                            std::to_string(uiFramesA) + "s"));
        ASSERT_TRUE(RunTool("sox " + Quoted(strTone) + " " + Quoted(pSource->Path("b.wav")) + " trim " +
                            std::to_string(uiFramesA) + "s"));
        for (const char *cpName : {"a", "b"})
            ASSERT_TRUE(RunTool("flac -s -f -o " + Quoted(strFolder + "/" + cpName + ".flac") + " " +
                                Quoted(pSource->Path(std::string(cpName) + ".wav"))));
        ASSERT_EQ(SoxiFrames(strFolder + "/b.flac"), int64_t(uiFramesB));
        const std::string strMixed = pSource->Path("mixed");
        ASSERT_TRUE(std::filesystem::create_directory(strMixed));
        for (const MixedTrack &T : MixedTracks)
        {
            const std::string strWave = pSource->Path(std::string(T.cpName) + ".wav");
            ASSERT_TRUE(RunTool("sox -D -R -r " + std::to_string(T.uRate) + " -n -c 2 -b 24 " + Quoted(strWave) +
                                " synth " + std::to_string(T.uiFrames) + "s sine " + std::to_string(T.dHz) +
                                " gain -6"));
            ASSERT_TRUE(RunTool("flac -s -f -o " + Quoted(strMixed + "/" + T.cpName + ".flac") + " " + Quoted(strWave)));
        }
        const std::string strPaused = pSource->Path("paused");
        ASSERT_TRUE(std::filesystem::create_directory(strPaused));
        for (const MixedTrack &T : PausedTracks)
            ASSERT_TRUE(RunTool("sox -D -R -r " + std::to_string(T.uRate) + " -n -c 2 -b 24 " +
                                Quoted(strPaused + "/" + T.cpName + ".wav") + " synth " + std::to_string(T.uiFrames) +
                                "s sine " + std::to_string(T.dHz) + " gain -6"));
        for (const LetterFolder &F : LetterFolders)
        {
            const std::string strFolder = pSource->Path(F.cpFolder);
            ASSERT_TRUE(std::filesystem::create_directory(strFolder));
            for (const ToneTrack &T : F.vecTracks)
            {
                const std::string strWave = strFolder + "/" + T.cpName + ".wav";
                MakeTone(T, strWave);
                ASSERT_TRUE(RunTool("flac -s -f -o " + Quoted(strFolder + "/" + T.cpName + ".flac") + " " +
                                    Quoted(strWave)));
                std::filesystem::remove(strWave);
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete pSource;
        pSource = nullptr;
    }
    static std::string Folder() { return pSource->Path("tracks"); }
    // Both tracks in one file, as sox made them.
    static std::string Tone() { return pSource->Path("tone.wav"); }
    static std::string MixedFolder() { return pSource->Path("mixed"); }
    static std::string PausedFolder() { return pSource->Path("paused"); }
    static std::string LetterPath(const LetterFolder &F) { return pSource->Path(F.cpFolder); }

    // Converts the folder (the split tone's unless given) at uRate into
    // strDestination (a folder or a file name) as iType, with the PCM filter
    // iFilter at every source rate when not -1; the chain's output latency in
    // frames.
    int64_t Convert(const std::string &strDestination, int32_t iType, uint32_t uRate, bool bSdm = false,
                    bool bFlag = true, int32_t iValue = 0, const std::string &strSource = "",
                    PcmFilterId iFilter = -1, const PausePlan *pPlan = nullptr)
    {
        const std::string strFolder = strSource.empty() ? Folder() : strSource;
        return ConvertFrom(
            [&](QTarvanelEngine &Engine) { EXPECT_TRUE(Engine.PlaylistAddDirectory(strFolder.c_str())); },
            strDestination, iType, uRate, bSdm, bFlag, iValue, iFilter, false, pPlan);
    }

    // Convert with the sources that fnAdd puts into the playlist, pausing as
    // pPlan says when given; '#' lines fail the test unless bLosses is set.
    // The run's losses are kept.
    int64_t ConvertFrom(const std::function<void(QTarvanelEngine &)> &fnAdd, const std::string &strDestination,
                        int32_t iType, uint32_t uRate, bool bSdm = false, bool bFlag = true, int32_t iValue = 0,
                        PcmFilterId iFilter = -1, bool bLosses = false, const PausePlan *pPlan = nullptr)
    {
        return ConvertWith(
            [&](clConvertEngine &Engine) {
                if (bSdm)
                {
                    EXPECT_TRUE(Engine.SetMode(1));
                }
                Engine.SetSampleRate(uRate);
                if (!bSdm)
                    Engine.SetBits(24);
                EXPECT_TRUE(Engine.SetTransportLocked(240, ""));
                if (iFilter >= 0)
                    Engine.SetFilter(iFilter, iFilter);
                fnAdd(Engine);
                Engine.WriterSetFormat(iType, bFlag, iValue);
                Engine.WriterCreateSplices(clString(strDestination.c_str()));
            },
            bLosses, pPlan);
    }

    // A run of an engine on the null back-end that fnSetUp has given its
    // output, source and splices, free running at 0 dB and pausing as pPlan
    // says when given; '#' lines fail the test unless bLosses is set. The
    // run's losses are kept; the chain's output latency in frames.
    int64_t ConvertWith(const std::function<void(clConvertEngine &)> &fnSetUp, bool bLosses = false,
                        const PausePlan *pPlan = nullptr)
    {
        clXmlElement Element("engine");
        const bool bQuick = pPlan != nullptr && pPlan->bQuickPause;
        Element.ParseString(clString("<engine type=\"null\" channels=\"2\" short_buffer=\"1\" quick_pause=\"") +
                            (bQuick ? "1" : "0") + "\"/>");
        auto upEngine = std::make_unique<clConvertEngine>(&Element, pPlan);
        std::atomic<int> iStops{0};
        QObject::connect(upEngine.get(), &QTarvanelEngine::stopRequest, [&] { iStops++; });
        upEngine->Initialize(clString(""), false);
        fnSetUp(*upEngine);
        upEngine->SetFreeRunning(true);
        upEngine->SetVolume(0.0, false, false);
        // A status at every block, so that a plan can pause at any of them.
        if (pPlan != nullptr)
            upEngine->SetMeterMode(1);
        upEngine->PlayLocked(-1, pPlan != nullptr && pPlan->bStartPaused);
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (iStops == 0 && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GT(iStops, 0) << "no stop request";
        upEngine->Stop();
        strLosses = upEngine->GetRunLosses();
        if (!bLosses)
            for (const std::string &strError : Lines.Texts('#'))
                ADD_FAILURE() << strError;
        return upEngine->lLatencyOut;
    }

    EngineLog Lines;
    std::string strLosses;
    TempFolder Out;

private:
    static TempFolder *pSource;
};

TempFolder *ConverterEndToEnd::pSource = nullptr;

// The frames each track's file should hold at uiFactor times the source
// rate: the track's times uiFactor, the first and the last file also half
// the chain's latency.
std::vector<int64_t> ExpectedFrames(uint64_t uiFactor, int64_t lLatency)
{
    return {int64_t(uiFramesA * uiFactor) + lLatency / 2, int64_t(uiFramesB * uiFactor) + lLatency / 2};
}

// The tone in vecLeft[uiFrom, uiTo): the fitted level within 0.05 dB of
// -6 dBFS, the residual of a 1 kHz fit far below it.
void ExpectTone(const std::vector<double> &vecLeft, uint64_t uiFrom, uint64_t uiTo, double dRate)
{
    ASSERT_LE(uiTo, vecLeft.size());
    ASSERT_GT(uiTo, uiFrom + 4096);
    const ToneFit Fit = FitRange(vecLeft, uiFrom, uiTo, dRate);
    EXPECT_NEAR(Db(Fit.dAmplitude), -6.0, 0.05);
    EXPECT_LT(Db(Fit.dResidualRms / dToneAmplitude), -60.0);
}

// Where a file of the stream holds the steady tone: not in the first file's
// start nor in the last one's end, where the filter rings in and out.
uint64_t SteadyFrom(bool bFirst, int64_t lLatency)
{
    return bFirst ? uint64_t(lLatency) + 1024 : 0;
}
uint64_t SteadyTo(bool bLast, int64_t lLatency, uint64_t uiSize)
{
    return bLast ? uiSize - std::min<uint64_t>(uiSize, uint64_t(lLatency) + 1024) : uiSize;
}

struct PcmCase
{
    const char *cpName;
    int32_t iType;
    const char *cpExtension;
    const char *cpCheck;  // the tool's own test of the file; %s the path
};

const PcmCase PcmCases[] = {
    {"FLAC", 1, ".flac", "flac -s -t %s"},
    {"AIFF", 3, ".aiff", "soxi %s"},
    {"WavPack", 6, ".wv", "wvunpack -q -v %s"},
};

std::string Substituted(const char *cpCommand, const std::string &strPath)
{
    std::string strCommand = cpCommand;
    strCommand.replace(strCommand.find("%s"), 2, Quoted(strPath));
    return strCommand;
}
}  // namespace

TEST_F(ConverterEndToEnd, LosslessFilesPerTrack)
{
    for (const PcmCase &C : PcmCases)
    {
        SCOPED_TRACE(C.cpName);
        TempFolder Dest;
        const int64_t lLatency = Convert(Dest.Root(), C.iType, 88200);
        const std::vector<int64_t> vecExpected = ExpectedFrames(2, lLatency);
        int i = 0;
        for (const char *cpName : {"a", "b"})
        {
            SCOPED_TRACE(cpName);
            std::string strPath = Dest.Path(std::string(cpName) + C.cpExtension);
            ASSERT_TRUE(RunTool(Substituted(C.cpCheck, strPath)));
            if (C.iType == 6)
            {
                ASSERT_TRUE(RunTool("wvunpack -q -y " + Quoted(strPath) + " -o " + Quoted(strPath + ".wav")));
                strPath += ".wav";
            }
            EXPECT_EQ(SoxiFrames(strPath), vecExpected[size_t(i)]);
            const std::vector<double> vecLeft = SoxLeft(strPath);
            ExpectTone(vecLeft, SteadyFrom(i == 0, lLatency), SteadyTo(i == 1, lLatency, vecLeft.size()), 88200.0);
            i++;
        }
    }
}

// Two WAV files join with no step: a tone fitted across both leaves no
// larger residual at the join than elsewhere. A file destination gets the
// same stream whole, and the tail after it.
TEST_F(ConverterEndToEnd, WaveFilesJoinAndOneFileTakesEverything)
{
    TempFolder Dest;
    const int64_t lLatency = Convert(Dest.Root(), 2, 88200);
    const std::vector<int64_t> vecExpected = ExpectedFrames(2, lLatency);
    EXPECT_EQ(SoxiFrames(Dest.Path("a.wav")), vecExpected[0]);
    EXPECT_EQ(SoxiFrames(Dest.Path("b.wav")), vecExpected[1]);
    std::vector<double> vecJoined = SoxLeft(Dest.Path("a.wav"));
    const uint64_t uiJoin = vecJoined.size();
    const std::vector<double> vecSecond = SoxLeft(Dest.Path("b.wav"));
    vecJoined.insert(vecJoined.end(), vecSecond.begin(), vecSecond.end());
    const uint64_t uiFrom = SteadyFrom(true, lLatency);
    const uint64_t uiTo = SteadyTo(true, lLatency, vecJoined.size());
    ExpectTone(vecJoined, uiFrom, uiTo, 88200.0);
    ASSERT_GT(uiJoin, uiFrom + 1024);
    ASSERT_LT(uiJoin + 1024, uiTo);
    const ToneFit Fit = FitRange(vecJoined, uiFrom, uiTo, 88200.0);
    const uint64_t uiJoinAt = uiJoin - uiFrom;  // in the residual
    const double dAtJoin = PeakOf(Fit.vecResidual, uiJoinAt - 64, uiJoinAt + 64);
    const double dElsewhere = std::max(PeakOf(Fit.vecResidual, 0, uiJoinAt - 64),
                                       PeakOf(Fit.vecResidual, uiJoinAt + 64, Fit.vecResidual.size()));
    EXPECT_LE(dAtJoin, dElsewhere) << "join " << dAtJoin << ", elsewhere " << dElsewhere;

    const std::string strWhole = Out.Path("whole");
    EXPECT_EQ(Convert(strWhole, 2, 88200), lLatency);
    const std::vector<double> vecWhole = SoxLeft(strWhole + ".wav");
    ASSERT_GT(vecWhole.size(), vecJoined.size());
    double dDifference = 0.0;
    for (size_t i = 0; i < vecJoined.size(); i++)
        dDifference = std::max(dDifference, std::fabs(vecWhole[i] - vecJoined[i]));
    EXPECT_LT(dDifference, 1e-5);
    // The tail after the tracks fades to silence.
    double dTail = 0.0;
    for (size_t i = vecJoined.size() + size_t(lLatency); i < vecWhole.size(); i++)
        dTail = std::max(dTail, std::fabs(vecWhole[i]));
    EXPECT_LT(dTail, 1e-5);
}

TEST_F(ConverterEndToEnd, Mp3DecodesToTheTone)
{
    const struct
    {
        bool bFlag;
        int32_t iValue;
        const char *cpLog;
    } Cases[] = {{false, 320, "Set format: MP3(cbr,320)"}, {true, 2, "Set format: MP3(vbr,2)"}};
    for (const auto &C : Cases)
    {
        SCOPED_TRACE(C.cpLog);
        TempFolder Dest;
        Convert(Dest.Root(), 7, 48000, false, C.bFlag, C.iValue);
        EXPECT_EQ(Lines.Count(' ', C.cpLog), 1u);
        for (const char *cpName : {"a", "b"})
        {
            SCOPED_TRACE(cpName);
            const std::string strPath = Dest.Path(std::string(cpName) + ".mp3");
            ASSERT_TRUE(RunTool("mpg123 -q -w " + Quoted(strPath + ".wav") + " " + Quoted(strPath)));
            const std::vector<double> vecLeft = SoxLeft(strPath + ".wav");
            // About the track's length at 48000 Hz (the coder's delay and
            // padding come on top).
            const double dSeconds = double(cpName[0] == 'a' ? uiFramesA : uiFramesB) / uSourceRate;
            EXPECT_NEAR(double(vecLeft.size()) / 48000.0, dSeconds, 0.1);
            ASSERT_GT(vecLeft.size(), 8192u);
            const uint64_t uiFirst = cpName[0] == 'a' ? 4096 : 2048;
            const uint64_t uiEnd = vecLeft.size() - 2048;
            const ToneFit Fit = FitRange(vecLeft, uiFirst, uiEnd, 48000.0);
            EXPECT_NEAR(Db(Fit.dAmplitude), -6.0, 0.5);
            EXPECT_LT(Db(Fit.dResidualRms / dToneAmplitude), -30.0);
        }
    }
}

// 1-bit output at 2822400 Hz into DSF and DSDIFF files: wavpack packs each,
// and wvunpack decodes it to PCM at an eighth of the rate holding the tone.
TEST_F(ConverterEndToEnd, OneBitFilesPerTrack)
{
    const struct
    {
        const char *cpName;
        int32_t iType;
        const char *cpExtension;
    } Cases[] = {{"DSF", 5, ".dsf"}, {"DSDIFF", 4, ".dff"}};
    for (const auto &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        TempFolder Dest;
        const int64_t lLatency = Convert(Dest.Root(), C.iType, 2822400, true);
        const std::vector<int64_t> vecExpected = ExpectedFrames(64, lLatency);
        std::vector<double> vecLevels;
        int i = 0;
        for (const char *cpName : {"a", "b"})
        {
            SCOPED_TRACE(cpName);
            const std::string strPath = Dest.Path(std::string(cpName) + C.cpExtension);
            const std::vector<double> vecLeft = OneBitLeft(strPath);
            const uint64_t uiFrames = vecLeft.size();
            EXPECT_EQ(int64_t(uiFrames), vecExpected[size_t(i)] / 8);
            const uint64_t uiFrom = SteadyFrom(i == 0, lLatency / 8) + 4096;
            const uint64_t uiTo = SteadyTo(i == 1, lLatency / 8, vecLeft.size()) - 4096;
            ASSERT_GT(uiTo, uiFrom + 8192);
            const ToneFit Fit = FitRange(vecLeft, uiFrom, uiTo, 352800.0);
            vecLevels.push_back(Db(Fit.dAmplitude));
            i++;
        }
        // The 1-bit stream carries PCM full scale at half its modulation
        // depth: the tone 6 dB below its PCM level.
        for (double dLevel : vecLevels)
            EXPECT_NEAR(dLevel, -6.0 - Db(2.0), 0.25);
    }
}

// Without the Vantor switch the engine primes the output with silence ahead
// of a new chain; the files still hold the tracks whole: the frames the
// tracks ask for, and at the source rate every sample of the source, from
// the first file's first one to the last file's last.
TEST_F(ConverterEndToEnd, WithoutVantorEveryTrackSampleIsInTheFiles)
{
    TempFolder Dest;
    int64_t lLatency = 0;
    {
        const VantorSwitch Off("0");
        lLatency = Convert(Dest.Root(), 2, uSourceRate);
    }
    EXPECT_EQ(Lines.Count(' ', "Vantor behavior enabled"), 0u);
    const std::vector<int64_t> vecExpected = ExpectedFrames(1, lLatency);
    EXPECT_EQ(SoxiFrames(Dest.Path("a.wav")), vecExpected[0]);
    EXPECT_EQ(SoxiFrames(Dest.Path("b.wav")), vecExpected[1]);
    std::vector<double> vecJoined = SoxLeft(Dest.Path("a.wav"));
    const std::vector<double> vecSecond = SoxLeft(Dest.Path("b.wav"));
    vecJoined.insert(vecJoined.end(), vecSecond.begin(), vecSecond.end());
    const std::vector<double> vecSource = SoxLeft(Tone());
    ASSERT_EQ(vecSource.size(), uiFramesA + uiFramesB);
    const uint64_t uiLead = uint64_t(lLatency / 2);
    ASSERT_EQ(vecJoined.size(), vecSource.size() + 2 * uiLead);
    // The source, past the filter's ringing at its two ends, sample for
    // sample (within the 24-bit step), the last file's end included.
    const uint64_t uiEdge = 128;
    double dDifference = 0.0;
    for (uint64_t i = uiEdge; i + uiEdge < vecSource.size(); i++)
        dDifference = std::max(dDifference, std::fabs(vecJoined[uiLead + i] - vecSource[i]));
    EXPECT_LT(Db(dDifference / dToneAmplitude), -100.0);
}

namespace
{
// The offset in samples, within half a cycle, of a tone fitted from phase
// dPhase where dExpected was due.
double PhaseOffset(double dPhase, double dExpected, double dHz, double dRate)
{
    const double dTurn = std::remainder(dPhase - dExpected, 2.0 * M_PI);
    return -dTurn / (2.0 * M_PI * dHz) * dRate;
}
}  // namespace

// The loudest of the other tracks' tones (the mixed ones unless given) in
// vecX[uiFrom, uiTo), in dB of the tone level.
double NeighbourLevel(const std::vector<double> &vecX, uint64_t uiFrom, uint64_t uiTo, const MixedTrack &Own,
                      double dRate, std::span<const MixedTrack> Tracks = MixedTracks)
{
    double dLoudest = -400.0;
    for (const MixedTrack &T : Tracks)
        if (&T != &Own)
            dLoudest = std::max(
                dLoudest, Db(FitTone(vecX.data() + uiFrom, size_t(uiTo - uiFrom), T.dHz, dRate).dAmplitude / dToneAmplitude));
    return dLoudest;
}

// Tracks at 44.1, 48, 96 and 44.1 kHz into 192 kHz FLAC files, through the
// ASRC and through the default (Gaussian) filters: every file holds its own
// track from its first sample to its last, with the chain's delay before and
// after it as a conversion of that track alone would (each change of rate
// rebuilds the chain); no neighbour's audio and none of the tail's silence
// between runs gets into it. With the Vantor switch on and off.
TEST_F(ConverterEndToEnd, FilesAtChangesOfRateHoldTheirOwnTracks)
{
    constexpr double dRate = 192000.0;
    for (const char *cpVantor : VantorValues)
    {
        for (const PcmFilterId iFilter : {10, -1})
        {
            SCOPED_TRACE(std::string("TARVANEL_VANTOR=") + cpVantor + ", filter " + std::to_string(iFilter));
            TempFolder Dest;
            {
                const VantorSwitch Switch(cpVantor);
                Convert(Dest.Root(), 1, uint32_t(dRate), false, true, 0, MixedFolder(), iFilter);
            }
            EXPECT_EQ(Lines.Count('*', "Idle for tail"), 3u);
            EXPECT_EQ(Lines.Count(' ', "Vantor behavior enabled") != 0, cpVantor[0] == '1');
            Lines.Clear();
            for (const MixedTrack &T : MixedTracks)
            {
                SCOPED_TRACE(T.cpName);
                const std::string strPath = Dest.Path(std::string(T.cpName) + ".flac");
                ASSERT_TRUE(RunTool("flac -s -t " + Quoted(strPath)));
                const int64_t lTrack = int64_t(T.uiFrames * 192000 / T.uRate);
                const int64_t lFrames = SoxiFrames(strPath);
                // The chain's delay at both ends.
                const int64_t lDelay = (lFrames - lTrack) / 2;
                EXPECT_EQ(lFrames, lTrack + 2 * lDelay);
                EXPECT_GT(lDelay, 0);
                EXPECT_LT(lDelay, 4096);
                const std::vector<double> vecLeft = SoxLeft(strPath);
                ASSERT_EQ(int64_t(vecLeft.size()), lFrames);
                // From the track's first sample (at the delay) to its last: its
                // own tone alone, in phase with the source.
                constexpr uint64_t uiEdge = 256;
                const uint64_t uiFrom = uint64_t(lDelay) + uiEdge;
                const uint64_t uiTo = uint64_t(lDelay + lTrack) - uiEdge;
                const ToneFit Fit = FitTone(vecLeft.data() + uiFrom, size_t(uiTo - uiFrom), T.dHz, dRate);
                EXPECT_NEAR(Db(Fit.dAmplitude), -6.0, 0.05);
                EXPECT_LT(Db(Fit.dResidualRms / dToneAmplitude), -90.0);
                const double dDue = 2.0 * M_PI * T.dHz * double(uiEdge) / dRate;
                EXPECT_LT(std::fabs(PhaseOffset(Fit.dPhase, dDue, T.dHz, dRate)), 0.5);
                // Before and after it only its own ringing, no neighbour's tone.
                EXPECT_LT(NeighbourLevel(vecLeft, 0, uint64_t(lDelay), T, dRate), -40.0);
                EXPECT_LT(NeighbourLevel(vecLeft, uint64_t(lFrames - lDelay), uint64_t(lFrames), T, dRate), -40.0);
            }
        }
    }
}

// The same tracks into 2822400 Hz DSF files: each file holds the chain's
// delay of silence, its own tone, and the delay again, never a neighbour's.
// With the Vantor switch on and off.
TEST_F(ConverterEndToEnd, OneBitFilesAtChangesOfRateBeginCleanly)
{
    constexpr double dRate = 352800.0;  // as decoded
    for (const char *cpVantor : VantorValues)
    {
        SCOPED_TRACE(std::string("TARVANEL_VANTOR=") + cpVantor);
        TempFolder Dest;
        {
            const VantorSwitch Switch(cpVantor);
            Convert(Dest.Root(), 5, 2822400, true, true, 0, MixedFolder());
        }
        EXPECT_EQ(Lines.Count(' ', "Vantor behavior enabled") != 0, cpVantor[0] == '1');
        Lines.Clear();
        for (const MixedTrack &T : MixedTracks)
        {
            SCOPED_TRACE(T.cpName);
            const std::vector<double> vecLeft = OneBitLeft(Dest.Path(std::string(T.cpName) + ".dsf"));
            const int64_t lTrack = int64_t(T.uiFrames * 2822400 / T.uRate / 8);
            const int64_t lFrames = int64_t(vecLeft.size());
            const int64_t lDelay = (lFrames - lTrack) / 2;
            // Whole bytes: a file may end up to a byte short of its count.
            EXPECT_NEAR(double(lFrames), double(lTrack + 2 * lDelay), 1.0);
            // The decoder's own filter delays what it decodes: a margin for it.
            constexpr int64_t lMargin = 128;
            ASSERT_GT(lDelay, 2 * lMargin);
            EXPECT_LT(NeighbourLevel(vecLeft, 0, uint64_t(lDelay - lMargin), T, dRate), -60.0);
            EXPECT_LT(NeighbourLevel(vecLeft, uint64_t(lFrames - lDelay + lMargin), uint64_t(lFrames), T, dRate),
                      -60.0);
            constexpr uint64_t uiEdge = 1024;
            const uint64_t uiFrom = uint64_t(lDelay) + uiEdge;
            const ToneFit Fit = FitTone(vecLeft.data() + uiFrom, size_t(lTrack) - 2 * uiEdge, T.dHz, dRate);
            EXPECT_NEAR(Db(Fit.dAmplitude), -6.0 - Db(2.0), 0.25);
            EXPECT_LT(Db(Fit.dResidualRms / dToneAmplitude), -35.0);
        }
    }
}

namespace
{
// The first track of the short-source cases and the two whole ones after it.
const ToneTrack FirstTrack = {"a", 44100, 500.0};
const ToneTrack WholeTracks[] = {{"b", 22050, 1300.0}, {"c", 22050, 2100.0}};

// The files in strDest, by name.
std::vector<std::string> FilesIn(const std::string &strDest)
{
    std::vector<std::string> vecNames;
    for (const auto &Entry : std::filesystem::directory_iterator(strDest))
        vecNames.push_back(Entry.path().filename().string());
    std::sort(vecNames.begin(), vecNames.end());
    return vecNames;
}

// The file cut to half its bytes, as an interrupted copy leaves it.
void CutInHalf(const std::string &strPath)
{
    std::filesystem::resize_file(strPath, std::filesystem::file_size(strPath) / 2);
}

// The RIFF and data sizes 0xFFFFFFFF, as a tool writing to a pipe leaves them.
void MarkStreamed(const std::string &strPath)
{
    std::vector<uint8_t> vecBytes = ReadFileBytes(strPath);
    const uint8_t ucData[] = {'d', 'a', 't', 'a'};
    const auto itData = std::search(vecBytes.begin() + 12, vecBytes.end(), ucData, ucData + 4);
    ASSERT_NE(itData, vecBytes.end());
    std::fill_n(vecBytes.begin() + 4, 4, 0xFF);
    std::fill_n(itData + 4, 4, 0xFF);
    FILE *pFile = std::fopen(strPath.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(std::fwrite(vecBytes.data(), 1, vecBytes.size(), pFile), vecBytes.size());
    std::fclose(pFile);
}

// A FLAC file's STREAMINFO total of samples 0 (unknown), as a coder
// writing to a pipe leaves it.
void MarkUnknownLength(const std::string &strPath)
{
    std::vector<uint8_t> vecBytes = ReadFileBytes(strPath);
    ASSERT_GT(vecBytes.size(), 26u);
    // "fLaC", the block header, then 13 bytes up to the total's 36 bits.
    vecBytes[21] &= 0xF0;
    std::fill_n(vecBytes.begin() + 22, 4, 0);
    FILE *pFile = std::fopen(strPath.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(std::fwrite(vecBytes.data(), 1, vecBytes.size(), pFile), vecBytes.size());
    std::fclose(pFile);
}

// Frames of 24-bit stereo that strCommand (%s the raw output) decodes.
int64_t ToolFrames(const char *cpCommand, const std::string &strRaw)
{
    std::system((Substituted(cpCommand, strRaw) + " > /dev/null 2>&1").c_str());
    return int64_t(ReadFileBytes(strRaw).size() / 6);
}

// The level in dB of the tone of dHz in vecX[uiFrom, uiTo) at dRate.
double ToneLevel(const std::vector<double> &vecX, uint64_t uiFrom, uint64_t uiTo, double dHz, double dRate)
{
    return Db(FitTone(vecX.data() + uiFrom, size_t(uiTo - uiFrom), dHz, dRate).dAmplitude / dToneAmplitude);
}
}  // namespace

// A first source that ends before its header says (a FLAC or a WavPack file
// cut in half) or whose header gives no length (a streamed WAV, a FLAC file
// of unknown length), before two whole FLAC files of other tones, into
// 88.2 kHz FLAC files: the first file ends where its source did, as the real
// decoders find it, a cut one named in the log and the run's losses; each
// later file holds its own track from its first sample, in phase, with no
// neighbour's tone.
TEST_F(ConverterEndToEnd, ShortAndStreamedSourcesEndTheirOwnFiles)
{
    constexpr double dRate = 88200.0;
    const struct
    {
        const char *cpName;
        const char *cpExtension;
        const char *cpMake;    // from the WAV (first %s) into the source (second %s)
        void (*pDamage)(const std::string &);
        const char *cpDecode;  // the real decoder's raw output (%s) of a cut source, before its path
    } Cases[] = {
        {"cut FLAC", ".flac", "flac -s -f -o %2 %1", CutInHalf,
         "flac -d -F -s -f --force-raw-format --endian=little --sign=signed -o %s"},
        {"cut WavPack", ".wv", "wavpack -q -y %1 -o %2", CutInHalf, "wvunpack -q -y --raw -o %s"},
        {"streamed WAV", ".wav", "cp %1 %2", MarkStreamed, nullptr},
        {"FLAC of unknown length", ".flac", "flac -s -f -o %2 %1", MarkUnknownLength, nullptr},
    };
    for (const auto &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        TempFolder Work;
        const std::string strFolder = Work.Path("tracks");
        ASSERT_TRUE(std::filesystem::create_directory(strFolder));
        const std::string strFirst = strFolder + "/a" + C.cpExtension;
        MakeTone(FirstTrack, Work.Path("a.wav"));
        std::string strMake = C.cpMake;
        strMake.replace(strMake.find("%1"), 2, Quoted(Work.Path("a.wav")));
        strMake.replace(strMake.find("%2"), 2, Quoted(strFirst));
        ASSERT_TRUE(RunTool(strMake));
        C.pDamage(strFirst);
        const bool bCut = C.cpDecode != nullptr;
        for (const ToneTrack &T : WholeTracks)
        {
            const std::string strWave = Work.Path(std::string(T.cpName) + ".wav");
            MakeTone(T, strWave);
            ASSERT_TRUE(RunTool("flac -s -f -o " + Quoted(strFolder + "/" + T.cpName + ".flac") + " " + Quoted(strWave)));
        }
        // What the first source really holds, as its own tool decodes it.
        const int64_t lHeld = bCut ? ToolFrames((std::string(C.cpDecode) + " " + Quoted(strFirst)).c_str(),
                                                  Work.Path("held.raw"))
                                     : int64_t(FirstTrack.uiFrames);
        ASSERT_GT(lHeld, 4096);
        ASSERT_LT(lHeld, int64_t(FirstTrack.uiFrames) - (bCut ? 4096 : -1));

        TempFolder Dest;
        const int64_t lLatency = ConvertFrom(
            [&](QTarvanelEngine &Engine) { EXPECT_TRUE(Engine.PlaylistAddDirectory(strFolder.c_str())); }, Dest.Root(),
            1, uint32_t(dRate), false, true, 0, -1, bCut);
        const int64_t lHalf = lLatency / 2;
        const std::string strEarly = strFirst + " ended early: ";
        if (bCut)
        {
            size_t sizeNamed = 0;
            for (const std::string &strLine : Lines.Texts('#'))
                sizeNamed += strLine.rfind(strEarly, 0) == 0;
            EXPECT_EQ(sizeNamed, 1u);
            EXPECT_EQ(strLosses.rfind("# " + strEarly, 0), 0u) << strLosses;
        }
        else
            EXPECT_EQ(strLosses, "");
        Lines.Clear();

        // The first file: half the chain's latency, then the source's frames
        // as held.
        const std::string strA = Dest.Path("a.flac");
        ASSERT_TRUE(RunTool("flac -s -t " + Quoted(strA)));
        const std::vector<double> vecA = SoxLeft(strA);
        EXPECT_EQ(int64_t(vecA.size()), 2 * lHeld + lHalf);
        ASSERT_GT(int64_t(vecA.size()), lLatency + 1024);
        const uint64_t uiSteady = uint64_t(lLatency) + 256;
        EXPECT_NEAR(ToneLevel(vecA, uiSteady, vecA.size() - uint64_t(lHalf) - 256, FirstTrack.dHz, dRate), 0.0, 0.05);
        for (const ToneTrack &T : WholeTracks)
            EXPECT_LT(ToneLevel(vecA, uiSteady, vecA.size(), T.dHz, dRate), -40.0) << T.cpName;
        // The next ones: each its own track from its first sample on.
        for (size_t t = 0; t < 2; t++)
        {
            const ToneTrack &T = WholeTracks[t];
            SCOPED_TRACE(T.cpName);
            const std::string strPath = Dest.Path(std::string(T.cpName) + ".flac");
            ASSERT_TRUE(RunTool("flac -s -t " + Quoted(strPath)));
            const std::vector<double> vecX = SoxLeft(strPath);
            const int64_t lTrack = int64_t(2 * T.uiFrames);
            EXPECT_EQ(int64_t(vecX.size()), lTrack + (t == 1 ? lHalf : 0));
            // Clear of the joins' ringing at both ends.
            const uint64_t uiFrom = uint64_t(lHalf) + 256;
            const uint64_t uiTo = vecX.size() - uint64_t(lHalf) - 256;
            ASSERT_GT(uiTo, uiFrom + 4096);
            const ToneFit Fit = FitTone(vecX.data() + uiFrom, size_t(uiTo - uiFrom), T.dHz, dRate);
            EXPECT_NEAR(Db(Fit.dAmplitude), -6.0, 0.05);
            EXPECT_LT(Db(Fit.dResidualRms / dToneAmplitude), -60.0);
            const double dDue = 2.0 * M_PI * T.dHz * double(uiFrom) / dRate;
            EXPECT_LT(std::fabs(PhaseOffset(Fit.dPhase, dDue, T.dHz, dRate)), 0.5);
            for (double dHz : {FirstTrack.dHz, WholeTracks[1 - t].dHz})
                EXPECT_LT(ToneLevel(vecX, uiFrom, uiTo, dHz, dRate), -40.0) << dHz;
        }
    }
}

// Sources given one by one: one that does not exist is named in the log
// (the status line shows it) and the others are written whole; a 6-channel
// source into 2 output channels is named as a loss of the run, and its file
// holds the front pair.
TEST_F(ConverterEndToEnd, MissingAndWideSourcesAreNamed)
{
    TempFolder Work;
    const std::string strWide = Work.Path("wide.flac");
    ASSERT_TRUE(RunTool("sox -D -R -r 44100 -n -c 6 -b 24 " + Quoted(Work.Path("wide.wav")) + " synth " +
                        std::to_string(uiFramesA) + "s sine 1000 gain -6"));
    ASSERT_TRUE(RunTool("flac -s -f -o " + Quoted(strWide) + " " + Quoted(Work.Path("wide.wav"))));
    const std::string strMissing = Work.Path("missing.flac");
    const struct
    {
        const char *cpName;
        std::vector<std::string> vecSources;
        std::string strLine;  // the '#' line that names the source
        std::string strLosses;
        std::vector<std::pair<std::string, uint64_t>> vecFiles;  // each written file and its track's frames
    } Cases[] = {
        {"missing source",
         {Folder() + "/a.flac", strMissing, Folder() + "/b.flac"},
         "clTarvanelEngine::PlaylistAddFile(\"" + strMissing + "\"): no such file",
         "",
         {{"a.flac", uiFramesA}, {"b.flac", uiFramesB}}},
        {"6-channel source", {strWide}, strWide + ": 6 channels, 2 written", "# " + strWide + ": 6 channels, 2 written",
         {{"wide.flac", uiFramesA}}},
    };
    for (const auto &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        TempFolder Dest;
        const int64_t lLatency = ConvertFrom(
            [&](QTarvanelEngine &Engine) {
                for (const std::string &strSource : C.vecSources)
                    EXPECT_EQ(Engine.PlaylistAddFile(strSource.c_str()), strSource != strMissing) << strSource;
            },
            Dest.Root(), 1, 88200, false, true, 0, -1, true);
        EXPECT_EQ(Lines.Texts('#'), std::vector<std::string>{C.strLine});
        EXPECT_EQ(strLosses, C.strLosses);
        Lines.Clear();
        EXPECT_EQ(FilesIn(Dest.Root()).size(), C.vecFiles.size());
        for (size_t i = 0; i < C.vecFiles.size(); i++)
        {
            SCOPED_TRACE(C.vecFiles[i].first);
            const std::string strPath = Dest.Path(C.vecFiles[i].first);
            ASSERT_TRUE(RunTool("flac -s -t " + Quoted(strPath)));
            EXPECT_EQ(SoxiNumber("-c", strPath), 2);
            const bool bFirst = i == 0;
            const bool bLast = i + 1 == C.vecFiles.size();
            EXPECT_EQ(SoxiFrames(strPath),
                      int64_t(2 * C.vecFiles[i].second) + (bFirst ? lLatency / 2 : 0) + (bLast ? lLatency / 2 : 0));
            const std::vector<double> vecLeft = SoxLeft(strPath);
            ExpectTone(vecLeft, SteadyFrom(bFirst, lLatency), SteadyTo(bLast, lLatency, vecLeft.size()), 88200.0);
        }
    }
}

namespace
{
// The first frame and one past the last where two decodes differ by more
// than dStep; {0, 0} when they do not.
std::pair<uint64_t, uint64_t> DifferingFrames(const std::vector<double> &vecA, const std::vector<double> &vecB,
                                              double dStep)
{
    std::pair<uint64_t, uint64_t> Range{0, 0};
    bool bAny = false;
    for (uint64_t i = 0; i < std::min(vecA.size(), vecB.size()); i++)
        if (std::fabs(vecA[i] - vecB[i]) > dStep)
        {
            Range.first = bAny ? Range.first : i;
            Range.second = i + 1;
            bAny = true;
        }
    return Range;
}

// How many uiChunk-frame pieces of two decodes differ by more than dLimit
// (RMS, in dB of the tone level).
size_t DifferingChunks(const std::vector<double> &vecA, const std::vector<double> &vecB, uint64_t uiChunk,
                       double dLimit)
{
    size_t sizeChunks = 0;
    for (uint64_t uiFrom = 0; uiFrom + uiChunk <= std::min(vecA.size(), vecB.size()); uiFrom += uiChunk)
    {
        double dSum = 0.0;
        for (uint64_t i = uiFrom; i < uiFrom + uiChunk; i++)
            dSum += (vecA[i] - vecB[i]) * (vecA[i] - vecB[i]);
        sizeChunks += Db(std::sqrt(dSum / double(uiChunk)) / dToneAmplitude) > dLimit;
    }
    return sizeChunks;
}

// The quietest tone period of vecX[uiFrom, uiTo): the least of the peaks of
// its periods, stepped a quarter period, in dB of the tone level.
double QuietestPeriod(const std::vector<double> &vecX, uint64_t uiFrom, uint64_t uiTo, double dHz, double dRate)
{
    const auto uiPeriod = uint64_t(std::ceil(dRate / dHz));
    double dQuietest = 1e9;
    for (uint64_t uiAt = uiFrom; uiAt + uiPeriod <= uiTo; uiAt += uiPeriod / 4)
        dQuietest = std::min(dQuietest, PeakOf(vecX, uiAt, uiAt + uiPeriod));
    return Db(dQuietest / dToneAmplitude);
}

struct PauseCase
{
    const char *cpName;
    int32_t iType;  // 1 FLAC, 2 WAV, 5 DSF
    PausePlan Plan;
};

const PauseCase PauseCases[] = {
    {"FLAC, early in the first track", 1, {.iTrack = 1, .dAt = 0.1}},
    {"FLAC, at the change to the second track", 1, {.iTrack = 1, .dAt = -1.0}},
    {"FLAC, early in the second track, quick pause", 1, {.iTrack = 2, .dAt = 0.1, .bQuickPause = true}},
    {"FLAC, at the first block of the third track, quick pause", 1, {.iTrack = 3, .bQuickPause = true}},
    {"WAV, started paused", 2, {.bStartPaused = true}},
    {"WAV, early in the third track", 2, {.iTrack = 3, .dAt = 0.1}},
    {"DSF, early in the second track", 5, {.iTrack = 2, .dAt = 0.1}},
    {"DSF, at the change to the third track", 5, {.iTrack = 2, .dAt = -1.0}},
    {"DSF, started paused", 5, {.bStartPaused = true}},
};

const char *Extension(int32_t iType)
{
    return iType == 1 ? ".flac" : iType == 2 ? ".wav" : ".dsf";
}
}  // namespace

// A conversion paused and resumed with the Pause command (on the playback
// thread, at a block of a chosen track) writes the files an unpaused one
// writes: each file as long, its own track whole in it, none of the paused
// silence and no neighbour's tone. A full pause feeds the chain silence, so
// within the chain's delay either side of the pause point a PCM file holds
// the filter's output of the sound on one side and silence on the other
// instead of both; everywhere else it is the unpaused run's, sample for
// sample. A quick pause feeds nothing: the files are the unpaused run's
// whole. The 1-bit files keep their tone in step with the unpaused run's.
TEST_F(ConverterEndToEnd, PausedConversionWritesWhatAnUnpausedOneWrites)
{
    const PausePlan NoPause;
    std::map<int32_t, std::unique_ptr<TempFolder>> References;
    for (const PauseCase &C : PauseCases)
    {
        SCOPED_TRACE(C.cpName);
        const bool bSdm = C.iType == 5;
        const uint32_t uRate = bSdm ? 2822400 : 88200;
        const uint64_t uiFactor = uRate / uSourceRate;
        std::unique_ptr<TempFolder> &upReference = References[C.iType];
        if (upReference == nullptr)
        {
            upReference = std::make_unique<TempFolder>();
            Convert(upReference->Root(), C.iType, uRate, bSdm, true, 0, PausedFolder(), -1, &NoPause);
            ASSERT_EQ(Lines.Count('&', "Pause"), 0u);
        }
        Lines.Clear();
        TempFolder Dest;
        const int64_t lLatency = Convert(Dest.Root(), C.iType, uRate, bSdm, true, 0, PausedFolder(), -1, &C.Plan);
        EXPECT_EQ(Lines.Count('&', "Pause"), C.Plan.bStartPaused ? 1u : 2u);
        Lines.Clear();
        for (size_t t = 0; t < std::size(PausedTracks); t++)
        {
            const MixedTrack &T = PausedTracks[t];
            SCOPED_TRACE(T.cpName);
            const std::string strFile = std::string(T.cpName) + Extension(C.iType);
            // The track's frames, and half the chain's latency at the run's ends.
            const bool bEnd = t == 0 || t + 1 == std::size(PausedTracks);
            const int64_t lFrames = int64_t(T.uiFrames * uiFactor) + (bEnd ? lLatency / 2 : 0);
            if (!bSdm)
            {
                EXPECT_EQ(SoxiFrames(Dest.Path(strFile)), lFrames);
                const std::vector<double> vecLeft = SoxLeft(Dest.Path(strFile));
                const std::vector<double> vecReference = SoxLeft(upReference->Path(strFile));
                ASSERT_EQ(vecLeft.size(), vecReference.size());
                const auto Differing = DifferingFrames(vecLeft, vecReference, 1e-6);
                if (C.Plan.bQuickPause)
                    EXPECT_EQ(Differing.second, 0u);
                else
                    EXPECT_LE(Differing.second - Differing.first, uint64_t(lLatency))
                        << "from " << Differing.first << " to " << Differing.second;
                // Every period of the track's tone is there: none of it gave
                // way to silence, at the pause point either.
                const uint64_t uiFrom = t == 0 ? uint64_t(lLatency) : 0;
                const uint64_t uiTo = vecLeft.size() - (t + 1 == std::size(PausedTracks) ? uint64_t(lLatency) : 0);
                EXPECT_GT(QuietestPeriod(vecLeft, uiFrom, uiTo, T.dHz, double(uRate)), -0.5);
                EXPECT_LT(NeighbourLevel(vecLeft, 0, vecLeft.size(), T, double(uRate), PausedTracks), -40.0);
            }
            else
            {
                const std::vector<double> vecLeft = OneBitLeft(Dest.Path(strFile));
                const std::vector<double> vecReference = OneBitLeft(upReference->Path(strFile));
                EXPECT_EQ(vecLeft.size(), vecReference.size());
                EXPECT_NEAR(double(vecLeft.size()), double(lFrames / 8), 1.0);
                // In step with the unpaused run's tone but for the pause
                // point and the chain's delay either side of it (two pieces at
                // most), and every period of it there, 6 dB down as 1-bit.
                EXPECT_LE(DifferingChunks(vecLeft, vecReference, uint64_t(lLatency / 8), -20.0), 2u);
                constexpr uint64_t uiMargin = 1024;  // the decoder's own filter
                const uint64_t uiFrom = uint64_t(t == 0 ? lLatency / 8 : 0) + uiMargin;
                const uint64_t uiTo =
                    vecLeft.size() - uiMargin - (t + 1 == std::size(PausedTracks) ? uint64_t(lLatency / 8) : 0);
                EXPECT_GT(QuietestPeriod(vecLeft, uiFrom, uiTo, T.dHz, double(uRate / 8)), -Db(2.0) - 1.0);
                EXPECT_LT(NeighbourLevel(vecLeft, 0, vecLeft.size(), T, double(uRate / 8), PausedTracks), -40.0);
            }
        }
    }
}

namespace
{
// Every file of the named tracks (a track of an empty name or listed in
// Skipped writes none) holds its own track whole and nothing of another's:
// the track's frames at dRate / dSourceRate, the first file half the chain's
// latency lLatency more at its start and the last one at its end; its own
// tone at dLevelDb over the file past the edges, the residual below
// dResidualDb, no neighbour's tone above -40 dB. 1-bit files are read at an
// eighth of their rate (dRate is that rate then).
void ExpectOwnTones(const std::string &strDest, const std::vector<ToneTrack> &vecTracks,
                    const std::vector<std::string> &vecSkipped, const char *cpExtension, double dRate,
                    bool bOneBit, int64_t lLatency, double dLevelDb, double dResidualDb)
{
    std::vector<const ToneTrack *> vecWritten;
    for (const ToneTrack &T : vecTracks)
        if (*T.cpName != 0 && std::find(vecSkipped.begin(), vecSkipped.end(), T.cpName) == vecSkipped.end())
            vecWritten.push_back(&T);
    const double dScale = bOneBit ? 8.0 : 1.0;
    const double dLead = double(lLatency / 2) / dScale;
    const uint64_t uiEdge = bOneBit ? 4096 : 1024;
    for (size_t i = 0; i < vecWritten.size(); i++)
    {
        const ToneTrack &T = *vecWritten[i];
        const std::string strPath = strDest + "/" + T.cpName + cpExtension;
        SCOPED_TRACE(strPath);
        ASSERT_TRUE(std::filesystem::exists(strPath));
        const std::vector<double> vecLeft = bOneBit ? OneBitLeft(strPath) : SoxLeft(strPath);
        const bool bFirst = i == 0;
        const bool bLast = i + 1 == vecWritten.size();
        const double dExpected = double(T.uiFrames) * dRate / double(uSourceRate) + (bFirst ? dLead : 0.0) +
                                 (bLast ? dLead : 0.0);
        // Whole bytes for 1-bit files: up to a byte short or over.
        EXPECT_NEAR(double(vecLeft.size()), dExpected, bOneBit ? 1.0 : 0.0);
        const uint64_t uiFrom = uiEdge + (bFirst ? uint64_t(2 * dLead) : 0);
        const uint64_t uiBack = uiEdge + (bLast ? uint64_t(2 * dLead) : 0);
        ASSERT_GT(vecLeft.size(), uiFrom + uiBack + 4096);
        const size_t sizeCount = vecLeft.size() - uiFrom - uiBack;
        const ToneFit Fit = FitTone(vecLeft.data() + uiFrom, sizeCount, T.dHz, dRate);
        EXPECT_NEAR(Db(Fit.dAmplitude), dLevelDb, 0.25);
        EXPECT_LT(Db(Fit.dResidualRms / dToneAmplitude), dResidualDb);
        for (const ToneTrack &Other : vecTracks)
            if (&Other != &T)
                EXPECT_LT(Db(FitTone(vecLeft.data() + uiFrom, sizeCount, Other.dHz, dRate).dAmplitude / dToneAmplitude),
                          -40.0)
                    << "the tone of " << Other.cpName;
    }
}

}  // namespace

// Folders of one- and two-letter names: each track gives the file of its own
// name, holding its own tone whole. A name without a stem gives no file: its
// track is left out of the run alone, the status line names it, and the
// others are written with nothing of it.
TEST_F(ConverterEndToEnd, ShortNamesGiveTheirOwnFiles)
{
    for (const LetterFolder &F : LetterFolders)
    {
        SCOPED_TRACE(F.cpFolder);
        TempFolder Dest;
        const int64_t lLatency = Convert(Dest.Root(), 1, 88200, false, true, 0, LetterPath(F));
        std::vector<std::string> vecExpected;
        for (const ToneTrack &T : F.vecTracks)
            if (*T.cpName != 0)
                vecExpected.push_back(std::string(T.cpName) + ".flac");
        EXPECT_EQ(FilesIn(Dest.Root()), vecExpected);
        for (const std::string &strName : vecExpected)
            EXPECT_TRUE(RunTool("flac -s -t " + Quoted(Dest.Path(strName)))) << strName;
        ExpectOwnTones(Dest.Root(), F.vecTracks, {}, ".flac", 88200.0, false, lLatency, -6.0, -60.0);
        const std::vector<std::string> vecStatus = Lines.Texts('!');
        if (*F.vecTracks[0].cpName == 0)
        {
            ASSERT_EQ(vecStatus.size(), 1u);
            EXPECT_EQ(vecStatus[0], "clTarvanelEngine::WriterCreateSplices(): not converted: " + LetterPath(F) +
                                        "/.flac: incomplete source file path");
        }
        else
            EXPECT_TRUE(vecStatus.empty());
        Lines.Clear();
    }
}

// A playlist with an address whose rate is known only once it plays, between
// two files: the address is left out and named, the files are written whole.
TEST_F(ConverterEndToEnd, TrackWithoutARateIsLeftOutAlone)
{
    const LetterFolder &F = LetterFolders[0];
    const std::vector<uint8_t> vecFlac = FileBytes(LetterPath(LetterFolders[1]) + "/d.flac");
    HttpTestServer Server([&](HttpConn &Conn, const std::string &strHead, size_t) {
        const std::string strBody(vecFlac.begin(), vecFlac.end());
        Conn.Send(Head(200, "Content-Type: audio/flac\r\nContent-Length: " + std::to_string(strBody.size()) + "\r\n") +
                  (strHead.starts_with("GET") ? strBody : ""));
    });
    const std::string strAddress = Server.URL("/x.flac");
    const char *cpAddress = strAddress.c_str();
    TempFolder Dest;
    const int64_t lLatency = ConvertWith([&](clConvertEngine &Engine) {
        Engine.SetSampleRate(88200);
        Engine.SetBits(24);
        EXPECT_TRUE(Engine.SetTransportLocked(240, ""));
        EXPECT_TRUE(Engine.PlaylistAddFile((LetterPath(F) + "/a.flac").c_str()));
        EXPECT_TRUE(Engine.PlaylistAddURI(cpAddress, 0, 0, nullptr, false, false));
        EXPECT_TRUE(Engine.PlaylistAddFile((LetterPath(F) + "/b.flac").c_str()));
        Engine.WriterSetFormat(1, true, 0);
        Engine.WriterCreateSplices(clString(Dest.Root().c_str()));
        std::deque<clSplice> Splices;
        Engine.WriterGetSplices(Splices);
        ASSERT_EQ(Splices.size(), 2u);
        EXPECT_EQ(Splices[0].source, 1u);
        EXPECT_EQ(Splices[1].source, 3u);
    });
    EXPECT_EQ(FilesIn(Dest.Root()), (std::vector<std::string>{"a.flac", "b.flac"}));
    ExpectOwnTones(Dest.Root(), F.vecTracks, {}, ".flac", 88200.0, false, lLatency, -6.0, -60.0);
    EXPECT_EQ(Lines.Texts('!'), std::vector<std::string>{std::string("clTarvanelEngine::WriterCreateSplices(): "
                                                                     "not converted: ") +
                                                         cpAddress + ": track rate is 0"});
}

// The second of two 1-bit conversions, started with the window state the
// first left: the splices are made while the output is still PCM at
// 192 kHz, then the mode turns to 1-bit at a rate of the rate box or the
// engine's own choice. The run cuts them again at the rate it writes: every
// file holds its own tone whole.
TEST_F(ConverterEndToEnd, OneBitRunAfterSplicesCutForPcm)
{
    const LetterFolder &F = LetterFolders[0];
    const struct
    {
        const char *cpName;
        int32_t iType;
        const char *cpExtension;
    } Formats[] = {{"DSF", 5, ".dsf"}, {"DSDIFF", 4, ".dff"}, {"WavPack", 6, ".wv"}};
    for (const auto &C : Formats)
        for (const uint32_t uRate : {2822400u, 0u})
        {
            SCOPED_TRACE(std::string(C.cpName) + " at " + std::to_string(uRate));
            TempFolder Dest;
            const int64_t lLatency = ConvertWith([&](clConvertEngine &Engine) {
                Engine.SetSampleRate(192000);
                Engine.SetBits(24);
                EXPECT_TRUE(Engine.SetTransportLocked(240, ""));
                EXPECT_TRUE(Engine.PlaylistAddDirectory(LetterPath(F).c_str()));
                Engine.WriterSetFormat(C.iType, true, 0);
                Engine.WriterCreateSplices(clString(Dest.Root().c_str()));
                // The mode change as the window makes it.
                Engine.SetAutoSDM(false);
                EXPECT_TRUE(Engine.SetMode(1));
                Engine.SetSampleRate(uRate);
            });
            // The rate written, from the sink's own line.
            double dRate = 0.0;
            for (const std::string &strLine : Lines.Texts(' '))
                if (strLine.starts_with("Writer set format: "))
                    dRate = std::atof(strLine.c_str() + strLine.find(' ', 19) + 1);
            ASSERT_GE(dRate, 2822400.0);
            if (uRate != 0)
                EXPECT_EQ(dRate, double(uRate));
            EXPECT_EQ(Lines.Count(' ', "Splices cut again at " + std::to_string(int64_t(dRate)) + " Hz"), 1u);
            ExpectOwnTones(Dest.Root(), F.vecTracks, {}, C.cpExtension, dRate / 8, true, lLatency, -6.0 - Db(2.0),
                           -35.0);
            Lines.Clear();
        }
}
