// The converter job from the command line, run as a person would: the
// program started with a destination, two tones made by sox, a format and
// the null output, F8 pressed once the window shows, the files read back by
// flac, sox, wavpack and wvunpack when the engine has stopped.
#include <QDir>
#include <QFile>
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
    const char *cpTitle;
    const char *cpDefaults;  // the "defaults" element's attributes
    const char *cpOption;
    const char *cpExtension;
    double dPcmRate;  // the rate of the PCM the test reads back
    double dLevelDb;  // the tone's level there
    double dResidualDb;
};

const ConvertCase ConvertCases[] = {
    {"FLAC", "", "--flac", ".flac", 0.0, -6.0, -60.0},
    // 1-bit output carries PCM full scale at half its modulation depth;
    // wvunpack decodes it to PCM at an eighth of its rate.
    {"DSF", "mode=\"1\"", "--dsf", ".dsf", 2822400.0 / 8, -12.04, -25.0},
};

const double dSourceSeconds[] = {1.0, 1.5};

// The left channel of strPath as doubles: FLAC through sox, 1-bit through
// wavpack and wvunpack's 24-bit PCM.
std::vector<double> leftChannel(const QString &strPath, bool bOneBit)
{
    const QString strRaw = strPath + QStringLiteral(".raw");
    std::vector<double> vecLeft;
    if (!bOneBit)
    {
        if (runConverterTool("sox", {strPath, "-t", "raw", "-e", "floating-point", "-b", "64", strRaw, "remix",
                                     "1"}) != 0)
            return vecLeft;
        QFile Raw(strRaw);
        if (!Raw.open(QIODevice::ReadOnly))
            return vecLeft;
        const QByteArray Bytes = Raw.readAll();
        vecLeft.resize(size_t(Bytes.size()) / sizeof(double));
        std::memcpy(vecLeft.data(), Bytes.constData(), vecLeft.size() * sizeof(double));
        return vecLeft;
    }
    const QString strPacked = strPath + QStringLiteral(".wv");
    if (runConverterTool("wavpack", {"-q", "-y", strPath, "-o", strPacked}) != 0 ||
        runConverterTool("wvunpack", {"-q", "-y", "--raw-pcm", strPacked, "-o", strRaw}) != 0)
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

double toDb(double dValue)
{
    return 20.0 * std::log10(dValue);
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
        {
            Sources << Run.home() + QStringLiteral("/") + QChar('a' + i) + QStringLiteral(".flac");
            ASSERT_EQ(runConverterTool("sox", {"-D", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", Sources.back(),
                                               "synth", QString::number(dSourceSeconds[i]), "sine", "1000", "vol",
                                               "0.5"}),
                      0);
        }
        Run.start(QStringList{strDest} << Sources << QString::fromLatin1(Case.cpOption) << "--alsa" << "--nostate");
        // The track list holds the second file's splice once the start-up is
        // complete.
        ASSERT_TRUE(Run.waitForLog(QStringLiteral("Splice ") + strDest + QStringLiteral("/b") + Case.cpExtension,
                                   120000));
        const QString strWindow = Run.waitForWindow(QStringLiteral("Calderwyn Tarvanel 4 Vantor"), 60000);
        ASSERT_FALSE(strWindow.isEmpty());
        clProgramRun::xdotool({"windowfocus", "--sync", strWindow});
        clProgramRun::xdotool({"key", "F8"});
        ASSERT_TRUE(Run.waitForLog(QStringLiteral("Stop request (tail)"), 180000));
        QTest::qWait(500);
        EXPECT_TRUE(clProgramRun::saveScreen(Case.dPcmRate > 0 ? "program-converted-dsf.png"
                                                               : "program-converted-flac.png"));
        clProgramRun::xdotool({"mousemove", "--window", strWindow, "18", "10", "click", "1"});
        QTest::qWait(500);
        clProgramRun::xdotool({"key", "x"});
        EXPECT_EQ(Run.waitForExit(60000), 0);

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
