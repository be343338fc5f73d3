// The converter job from the command line, run as a person would: the
// program started with a destination, two tones made by sox, a format and
// the null output, F8 pressed once the window shows, the files read back by
// flac, sox, wavpack and wvunpack when the engine has stopped. Then the
// README's converter command as typed in a folder of one's own.
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/engine/ToneFit.h"
#include "tests/gui/ProgramRunSupport.h"

namespace
{

// A tool's exit code (-1 when it did not run); its output in strOut.
int runConverterTool(const QString &strTool, const QStringList &Args, QString *pOut = nullptr)
{
    const clToolRun Tool = spawnTool(strTool, Args, 60000);
    if (pOut != nullptr && Tool.iExitCode >= 0)
        *pOut = QString::fromStdString(Tool.strOut).trimmed();
    return Tool.iExitCode;
}

struct ConvertCase
{
    const char *cpTitle;  // also the screenshot's name
    const char *cpDefaults;  // the "defaults" element's attributes
    const char *cpOption;
    const char *cpExtension;
    double dPcmRate;  // the rate of the PCM the test reads back
    double dLevelDb;  // the tone's level there
    double dResidualDb;
};

const ConvertCase ConvertCases[] = {
    {"flac", "", "--flac", ".flac", 0.0, -6.0, -60.0},
    // 1-bit output carries PCM full scale at half its modulation depth;
    // wvunpack decodes it to PCM at an eighth of its rate.
    {"dsf", "mode=\"1\"", "--dsf", ".dsf", 2822400.0 / 8, -12.04, -25.0},
    // A format of the other output kind switches the mode first.
    {"dsf-from-pcm", "mode=\"0\"", "--dsf", ".dsf", 2822400.0 / 8, -12.04, -25.0},
    {"dsdiff-from-pcm", "mode=\"0\"", "--dsdiff", ".dff", 2822400.0 / 8, -12.04, -25.0},
    {"flac-from-sdm", "mode=\"1\"", "--flac", ".flac", 0.0, -6.0, -60.0},
};

const double dSourceSeconds[] = {1.0, 1.5};

// The left channel of a 1-bit WavPack file as wvunpack decodes it: 24-bit
// PCM at an eighth of its rate.
std::vector<double> leftChannelOfOneBitWavPack(const QString &strPath)
{
    const QString strRaw = strPath + QStringLiteral(".raw");
    std::vector<double> vecLeft;
    if (runConverterTool("wvunpack", {"-q", "-y", "--raw-pcm", strPath, "-o", strRaw}) != 0)
        return vecLeft;
    QFile Raw(strRaw);
    if (!Raw.open(QIODevice::ReadOnly))
        return vecLeft;
    const QByteArray Bytes = Raw.readAll();
    const auto *ucp = reinterpret_cast<const uint8_t *>(Bytes.constData());
    for (qsizetype i = 0; i + 6 <= Bytes.size(); i += 6)
    {
        const uint32_t uBits = uint32_t(ucp[i]) << 8 | uint32_t(ucp[i + 1]) << 16 | uint32_t(ucp[i + 2]) << 24;
        vecLeft.push_back(double(int32_t(uBits)) / 2147483648.0);
    }
    return vecLeft;
}

// The left channel of strPath as doubles: FLAC through sox, 1-bit through
// wavpack and wvunpack's 24-bit PCM.
std::vector<double> leftChannel(const QString &strPath, bool bOneBit)
{
    if (!bOneBit)
        return soxFirstChannel(strPath);
    const QString strPacked = strPath + QStringLiteral(".wv");
    if (runConverterTool("wavpack", {"-q", "-y", strPath, "-o", strPacked}) != 0)
        return {};
    return leftChannelOfOneBitWavPack(strPacked);
}

// A stereo tone of 1 kHz at half scale and dSeconds, written by sox to
// a.flac, b.flac, ... (by iIndex) in the program's home; its path.
QString toneFile(const clProgramRun &Run, int iIndex, double dSeconds)
{
    const QString strPath = Run.home() + QStringLiteral("/") + QChar('a' + iIndex) + QStringLiteral(".flac");
    EXPECT_EQ(runConverterTool("sox", {"-D", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", strPath, "synth",
                                       QString::number(dSeconds), "sine", "1000", "vol", "0.5"}),
              0);
    return strPath;
}

// The File menu opened with a click and its Exit chosen with its key; the
// program's exit code.
int exitThroughTheFileMenu(clProgramRun &Run, const QString &strWindow)
{
    clProgramRun::xdotool({"mousemove", "--window", strWindow, "18", "10", "click", "1"});
    QTest::qWait(500);
    clProgramRun::xdotool({"key", "x"});
    return Run.waitForExit(60000);
}

double toDb(double dValue)
{
    return 20.0 * std::log10(dValue);
}

double peakOf(const std::vector<double> &vecSamples)
{
    double dPeak = 0.0;
    for (const double dSample : vecSamples)
        dPeak = std::max(dPeak, std::fabs(dSample));
    return dPeak;
}

// The total samples a FLAC file's stream header gives (0 until its writer
// has finished it).
long long flacTotalSamples(const QString &strPath)
{
    QString strCount;
    if (runConverterTool("metaflac", {"--show-total-samples", strPath}, &strCount) != 0)
        return 0;
    return strCount.toLongLong();
}

}  // namespace

TEST(XvfbProgramConvert, TwoTonesIntoFilesThroughF8)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    for (const ConvertCase &Case : ConvertCases)
    {
        SCOPED_TRACE(Case.cpTitle);
        // A fixed volume of 0 dB, as for a converter.
        clProgramRun Run(std::string("<settings><engine type=\"null\" volume_min=\"0\" volume_limit=\"0\">"
                                     "<defaults ") + Case.cpDefaults +
                         "/></engine><log enabled=\"1\"/></settings>");
        const QString strDest = Run.home() + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(strDest));
        QStringList Sources;
        for (int i = 0; i < 2; i++)
            Sources << toneFile(Run, i, dSourceSeconds[i]);
        Run.start(QStringList{strDest} << Sources << QString::fromLatin1(Case.cpOption) << "--alsa" << "--nostate");
        // The track list holds the second file's splice once the start-up is
        // complete.
        ASSERT_TRUE(Run.waitForLog(QStringLiteral("Splice ") + strDest + QStringLiteral("/b") + Case.cpExtension,
                                   120000));
        const QString strWindow = Run.waitForWindow(QStringLiteral("Calderwyn Tarvanel 4 Vantor"), 120000);
        ASSERT_FALSE(strWindow.isEmpty());
        clProgramRun::xdotool({"windowfocus", "--sync", strWindow});
        clProgramRun::xdotool({"key", "F8"});
        ASSERT_TRUE(Run.waitForLog(QStringLiteral("Stop request (tail)"), 180000));
        QTest::qWait(500);
        EXPECT_TRUE(clProgramRun::saveScreen((std::string("program-converted-") + Case.cpTitle + ".png").c_str()));
        EXPECT_EQ(exitThroughTheFileMenu(Run, strWindow), 0);

        for (int i = 0; i < 2; i++)
        {
            const QString strOut = strDest + QStringLiteral("/") + QChar('a' + i) + Case.cpExtension;
            SCOPED_TRACE(strOut.toStdString());
            ASSERT_TRUE(QFile::exists(strOut));
            double dRate = Case.dPcmRate;
            if (dRate == 0.0)
            {
                EXPECT_EQ(runConverterTool("flac", {"-s", "-t", strOut}), 0);
                QString strRate;
                ASSERT_EQ(runConverterTool("soxi", {"-r", strOut}, &strRate), 0);
                dRate = strRate.toDouble();
            }
            const std::vector<double> vecLeft = leftChannel(strOut, Case.dPcmRate > 0);
            // Each file as long as its source, give or take the filter's delay.
            EXPECT_NEAR(double(vecLeft.size()) / dRate, dSourceSeconds[i], 0.02);
            ASSERT_GT(vecLeft.size(), size_t(dRate / 2));
            // The steady middle of the tone.
            const size_t sizeFrom = vecLeft.size() / 5;
            const size_t sizeCount = vecLeft.size() * 3 / 5;
            const ToneFit Fit = FitTone(vecLeft.data() + sizeFrom, sizeCount, 1000.0, dRate);
            EXPECT_NEAR(toDb(Fit.dAmplitude), Case.dLevelDb, 0.25);
            EXPECT_LT(toDb(Fit.dResidualRms / Fit.dAmplitude), Case.dResidualDb);
        }
    }
}

// Started without the saved state on a destination and two files, with a
// drive configured: the source line clicked into and left with Tab changes
// nothing, a path typed there joins the playlist, and F8 converts all three.
TEST(XvfbProgramConvert, SourceLineLeftUneditedKeepsTheCommandLinePlaylist)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    clProgramRun Run("<settings><engine type=\"null\" cd_drive=\"D:\" volume_min=\"0\" volume_limit=\"0\">"
                     "<defaults/></engine><log enabled=\"1\"/></settings>");
    const QString strDest = Run.home() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(strDest));
    QStringList Sources;
    for (int i = 0; i < 3; i++)
        Sources << toneFile(Run, i, 0.5);
    Run.start(QStringList{strDest, Sources[0], Sources[1], "--flac", "--alsa", "--nostate"});
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("Splice ") + strDest + QStringLiteral("/b.flac"), 120000));
    const QString strWindow = Run.waitForWindow(QStringLiteral("Calderwyn Tarvanel 4 Vantor"), 120000);
    ASSERT_FALSE(strWindow.isEmpty());
    clProgramRun::xdotool({"windowfocus", "--sync", strWindow});
    // The source line, below the processing row.
    const QStringList ClickLine = {"mousemove", "--window", strWindow, "400", "280", "click", "1"};
    for (int i = 0; i < 2; i++)
    {
        clProgramRun::xdotool(ClickLine);
        QTest::qWait(300);
        clProgramRun::xdotool({"key", "Tab"});
        QTest::qWait(300);
    }
    EXPECT_TRUE(clProgramRun::saveScreen("program-source-line-left.png"));
    clProgramRun::xdotool(ClickLine);
    QTest::qWait(300);
    clProgramRun::xdotool({"type", "--delay", "20", Sources[2]});
    clProgramRun::xdotool({"key", "Tab"});
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("Source edit: ") + Sources[2], 120000));
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("Splice ") + strDest + QStringLiteral("/c.flac"), 120000));
    clProgramRun::xdotool({"key", "F8"});
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("Stop request (tail)"), 180000));
    QTest::qWait(500);
    EXPECT_FALSE(Run.waitForLog(QStringLiteral("Source edit: cd:"), 0));
    EXPECT_FALSE(Run.waitForLog(QStringLiteral("SetTransport(): failed"), 0));
    EXPECT_EQ(exitThroughTheFileMenu(Run, strWindow), 0);
    for (int i = 0; i < 3; i++)
    {
        const QString strOut = strDest + QStringLiteral("/") + QChar('a' + i) + QStringLiteral(".flac");
        EXPECT_EQ(runConverterTool("flac", {"-s", "-t", strOut}), 0) << strOut.toStdString();
    }
}

// The README's command, "scripts/run out/ a.flac b.flac --flac --alsa
// <clone>/examples/convert.xml", as scripts/run ends it: the program started
// in the user's folder with relative paths and the tree's converter
// settings. The user has played quietly before (a stored volume of -20 dB)
// and the data folder holds the first start's settings, neither of which may
// reach the files: they keep the sources' peaks, and the settings file stays
// as it was.
TEST(XvfbProgramConvert, ReadmeCommandInAFolderOfOnesOwn)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    clProgramRun Run("<xml><engine type=\"wasapi\" channels=\"2\" volume_min=\"-60\" volume_limit=\"0\">"
                     "<defaults mode=\"0\" filter=\"24\" dither=\"5\" samplerate=\"192000\"/></engine>"
                     "<log enabled=\"0\"/></xml>");
    ASSERT_TRUE(QDir(Run.home()).mkpath(QStringLiteral("config/Calderwyn")));
    QFile Store(Run.home() + QStringLiteral("/config/Calderwyn/Tarvanel 4 Vantor.conf"));
    ASSERT_TRUE(Store.open(QIODevice::WriteOnly));
    Store.write("[MainWindow]\nvolume=-20\n");
    Store.close();

    const QString strSettings = QStringLiteral(TARVANEL_SOURCE_DIR "/examples/convert.xml");
    QFile Settings(strSettings);
    ASSERT_TRUE(Settings.open(QIODevice::ReadOnly));
    const QByteArray SettingsBefore = Settings.readAll();
    Settings.close();

    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("out")));
    struct Source
    {
        const char *cpName;
        const char *cpSeconds;
        const char *cpTone;
        const char *cpGain;
    };
    const Source Sources[] = {{"a", "1", "1000", "0.5"}, {"b", "1.5", "440", "0.25"}};
    for (const Source &S : Sources)
        ASSERT_EQ(runConverterTool("sox", {"-D", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                           Folder.filePath(QString::fromLatin1(S.cpName) + ".flac"), "synth",
                                           S.cpSeconds, "sine", S.cpTone, "vol", S.cpGain}),
                  0);

    Run.Program.setWorkingDirectory(Folder.path());
    Run.start({"out/", "a.flac", "b.flac", "--flac", "--alsa", strSettings});
    const QString strWindow = Run.waitForWindow(QStringLiteral("Calderwyn Tarvanel 4 Vantor"), 120000);
    ASSERT_FALSE(strWindow.isEmpty());
    clProgramRun::xdotool({"windowfocus", "--sync", strWindow});
    clProgramRun::xdotool({"key", "F8"});
    // Done once the writer has finished both files' stream headers.
    QDeadlineTimer Deadline(180000);
    const auto finished = [&] {
        for (const Source &S : Sources)
            if (flacTotalSamples(Folder.filePath(QStringLiteral("out/") + S.cpName + ".flac")) == 0)
                return false;
        return true;
    };
    while (!finished() && !Deadline.hasExpired() && Run.Program.state() == QProcess::Running)
        QTest::qWait(200);
    QTest::qWait(500);
    EXPECT_TRUE(clProgramRun::saveScreen("program-readme-command.png"));
    ASSERT_TRUE(finished());
    clProgramRun::xdotool({"mousemove", "--window", strWindow, "18", "10", "click", "1"});
    QTest::qWait(500);
    clProgramRun::xdotool({"key", "x"});
    EXPECT_EQ(Run.waitForExit(60000), 0);

    ASSERT_TRUE(Settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(Settings.readAll(), SettingsBefore);
    for (const Source &S : Sources)
    {
        const QString strIn = Folder.filePath(QString::fromLatin1(S.cpName) + ".flac");
        const QString strOut = Folder.filePath(QStringLiteral("out/") + S.cpName + ".flac");
        SCOPED_TRACE(strOut.toStdString());
        EXPECT_EQ(runConverterTool("flac", {"-s", "-t", strOut}), 0);
        const std::vector<double> vecIn = leftChannel(strIn, false);
        const std::vector<double> vecOut = leftChannel(strOut, false);
        ASSERT_FALSE(vecIn.empty());
        ASSERT_FALSE(vecOut.empty());
        EXPECT_NEAR(toDb(peakOf(vecOut)), toDb(peakOf(vecIn)), 0.1);
        QString strRate;
        ASSERT_EQ(runConverterTool("soxi", {"-r", strOut}, &strRate), 0);
        EXPECT_NEAR(double(vecOut.size()) / strRate.toDouble(), double(vecIn.size()) / 44100.0, 0.02);
    }
}

namespace
{

// The rate of the files the program's latest run wrote, from its sink's
// "Writer set format: <type> <rate>/<bits>/<channels>" line; 0 when none.
double writtenRate(const clProgramRun &Run)
{
    QFile Log(Run.dataFolder() + QStringLiteral("Tarvanel4Vantor.log"));
    double dRate = 0.0;
    if (!Log.open(QIODevice::ReadOnly))
        return dRate;
    const QString strKey = QStringLiteral("Writer set format: ");
    for (const QString &strLine : QString::fromUtf8(Log.readAll()).split('\n'))
        if (strLine.contains(strKey))
            dRate = strLine.mid(strLine.indexOf(strKey) + strKey.size()).section(' ', 1, 1).section('/', 0, 0).toDouble();
    return dRate;
}

}  // namespace

// Two 1-bit conversions in a row, the first from the settings alone, the
// second started with the window state the first left at File > Exit (1-bit
// mode, the format): both write every file whole with its own tone. DSF,
// DSDIFF and 1-bit WavPack.
TEST(XvfbProgramConvert, SecondOneBitRunWithTheFirstRunsState)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    struct Case
    {
        const char *cpTitle;
        const char *cpDefaults;
        const char *cpOption;
        const char *cpExtension;
    };
    const Case Cases[] = {
        {"dsf", "", "--dsf", ".dsf"},
        {"dsdiff", "", "--dsdiff", ".dff"},
        {"wavpack", "mode=\"1\"", "--wavpack", ".wv"},
    };
    const double dHz[] = {1000.0, 440.0};
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpTitle);
        clProgramRun Run(std::string("<settings><engine type=\"null\" volume_min=\"0\" volume_limit=\"0\">"
                                     "<defaults ") + C.cpDefaults +
                         "/></engine><log enabled=\"1\"/></settings>");
        QStringList Sources;
        for (int i = 0; i < 2; i++)
        {
            Sources << Run.home() + QStringLiteral("/") + QChar('a' + i) + QStringLiteral(".flac");
            ASSERT_EQ(runConverterTool("sox", {"-D", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", Sources.last(),
                                               "synth", QString::number(dSourceSeconds[i]), "sine",
                                               QString::number(dHz[i]), "vol", "0.5"}),
                      0);
        }
        for (int iRun = 0; iRun < 2; iRun++)
        {
            SCOPED_TRACE(iRun == 0 ? "first run" : "second run");
            const QString strDest = Run.home() + QStringLiteral("/out") + QString::number(iRun);
            ASSERT_TRUE(QDir().mkpath(strDest));
            // The log holds this run's lines alone.
            QFile::remove(Run.dataFolder() + QStringLiteral("Tarvanel4Vantor.log"));
            // The first run starts from the settings alone, the second from
            // the state the first left.
            QStringList Args = QStringList{strDest} << Sources << QString::fromLatin1(C.cpOption) << "--alsa";
            if (iRun == 0)
                Args << "--nostate";
            Run.start(Args);
            ASSERT_TRUE(Run.waitForLog(QStringLiteral("Splice ") + strDest + QStringLiteral("/b") + C.cpExtension,
                                       120000));
            const QString strWindow = Run.waitForWindow(QStringLiteral("Calderwyn Tarvanel 4 Vantor"), 120000);
            ASSERT_FALSE(strWindow.isEmpty());
            QTest::qWait(500);
            EXPECT_TRUE(clProgramRun::saveScreen(
                (std::string("program-one-bit-state-") + C.cpTitle + "-" + std::to_string(iRun) + ".png").c_str()));
            clProgramRun::xdotool({"windowfocus", "--sync", strWindow});
            clProgramRun::xdotool({"key", "F8"});
            ASSERT_TRUE(Run.waitForLog(QStringLiteral("Stop request (tail)"), 180000));
            QTest::qWait(500);
            EXPECT_EQ(exitThroughTheFileMenu(Run, strWindow), 0);
            for (int i = 0; i < 2; i++)
            {
                const QString strOut = strDest + QStringLiteral("/") + QChar('a' + i) + C.cpExtension;
                SCOPED_TRACE(strOut.toStdString());
                ASSERT_TRUE(QFile::exists(strOut));
                // The 1-bit WavPack file is read as it is.
                const std::vector<double> vecLeft = QString::fromLatin1(C.cpExtension) == ".wv"
                                                        ? leftChannelOfOneBitWavPack(strOut)
                                                        : leftChannel(strOut, true);
                const double dRate = writtenRate(Run) / 8;
                ASSERT_GT(dRate, 0.0);
                EXPECT_NEAR(double(vecLeft.size()) / dRate, dSourceSeconds[i], 0.02);
                ASSERT_GT(vecLeft.size(), size_t(dRate / 2));
                const size_t sizeFrom = vecLeft.size() / 5;
                const size_t sizeCount = vecLeft.size() * 3 / 5;
                const ToneFit Own = FitTone(vecLeft.data() + sizeFrom, sizeCount, dHz[i], dRate);
                EXPECT_NEAR(toDb(Own.dAmplitude), -12.04, 0.25);
                EXPECT_LT(toDb(FitTone(vecLeft.data() + sizeFrom, sizeCount, dHz[1 - i], dRate).dAmplitude /
                               Own.dAmplitude),
                          -40.0);
            }
        }
    }
}
