#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "tests/PrivateTmpfs.h"
#include "gui/ShellValues.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/ProcessingRowSupport.h"
#include "tests/engine/ToneFit.h"
#include "tests/gui/ToolRunSupport.h"

namespace
{

// The "Destination" cells of the track table.
QStringList destinationCells(const QTableWidget *pTable)
{
    QStringList Cells;
    for (int iRow = 0; iRow < pTable->rowCount(); iRow++)
        Cells << (pTable->item(iRow, 3) != nullptr ? pTable->item(iRow, 3)->text() : QString());
    return Cells;
}

// What soxi tells of the file with the one option.
QString soxiField(const QString &strFile, const char *cpOption)
{
    const clToolRun Soxi = spawnTool(QStringLiteral("soxi"), {QString::fromUtf8(cpOption), strFile}, 30000);
    if (Soxi.iExitCode != 0)
        return QStringLiteral("soxi failed");
    return QString::fromStdString(Soxi.strOut).trimmed();
}

// Waits up to a minute for the engine to end the run and the window to take
// Play back.
bool waitForConversion(clMainWindow &W)
{
    QAction *pPlay = clMainWindowTestPeer(W).Action("Play");
    const QDeadlineTimer Deadline(60000);
    while (!Deadline.hasExpired())
    {
        QTest::qWait(50);
        if (!pPlay->isChecked() && pTarvanelEngine->GetState() == ENGINE_STOPPED)
            return true;
    }
    return false;
}

// Two tones of the given lengths made by sox in a source folder, and the
// window as engine creation leaves it, shown, with the source folder and the
// destination folder (followed by strDestinationTail) typed in.
class clConverterJob
{
public:
    clConverterJob(double dFirst, double dSecond, const QString &strDestinationTail = QString()) :
        clConverterJob(
            [&](const QString &strFolder) {
                soxTone(strFolder, "01 first.wav", dFirst);
                soxTone(strFolder, "02 second.wav", dSecond);
            },
            strDestinationTail)
    {
    }
    // The source folder filled by fnFill instead.
    explicit clConverterJob(const std::function<void(const QString &)> &fnFill,
                            const QString &strDestinationTail = QString()) :
        EW(cpRowDocument)
    {
        fnFill(Source.path());
        clMainWindow &W = EW.Window();
        W.createEngine();
        W.setDefaults(false);
        showActive(W);
        EXPECT_GT(W.comboBoxRate->count(), 0);
        typeInto(W.comboBoxSource, Source.path());
        typeInto(W.comboBoxDestination, Destination.path() + strDestinationTail);
    }
    clMainWindow &Window() { return EW.Window(); }

    QTemporaryDir Source;
    QTemporaryDir Destination;

private:
    clEngineWindow EW;
};

}  // namespace

TEST(MainWindowConverter, FolderOfTwoTracksToFlacThenMp3)
{
    clConverterJob Job(0.4, 0.6);
    clMainWindow &W = Job.Window();
    QTemporaryDir &Destination = Job.Destination;
    QTest::mouseClick(W.checkBoxFreeRun, Qt::LeftButton);
    ASSERT_TRUE(pTarvanelEngine->GetFreeRunning());

    struct Tool
    {
        const char *cpProgram;
        QStringList Options;  // before the file
    };
    struct Case
    {
        const char *cpFormat;
        const char *cpSuffix;
        std::vector<Tool> vecTools;
    };
    const Case Cases[] = {
        {"FLAC", "flac", {{"flac", {"-s", "-t"}}}},
        {"MP3", "mp3", {{"mpg123", {"-q", "-t"}}}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpFormat);
        pickRowText(W.comboBoxFormat, C.cpFormat);
        const QStringList Files = destinationCells(W.tableTracks);
        ASSERT_EQ(Files.size(), 2);
        for (const QString &strFile : Files)
        {
            EXPECT_TRUE(strFile.startsWith(Destination.path() + "/")) << strFile.toStdString();
            EXPECT_TRUE(strFile.endsWith(QStringLiteral(".") + C.cpSuffix)) << strFile.toStdString();
        }
        EXPECT_NE(Files[0], Files[1]);

        const uint32_t uRate = W.comboBoxRate->currentData().toUInt();
        ASSERT_NE(uRate, 0u);
        clickTool(W, "Play");
        ASSERT_TRUE(waitForConversion(W));

        for (const QString &strFile : Files)
        {
            ASSERT_TRUE(QFileInfo(strFile).isFile()) << strFile.toStdString();
            for (const Tool &T : C.vecTools)
                runTool(QString::fromUtf8(T.cpProgram), QStringList(T.Options) << strFile);
            EXPECT_EQ(soxiField(strFile, "-r"), QString::number(uRate));
            EXPECT_EQ(soxiField(strFile, "-c"), QStringLiteral("2"));
        }
    }
    EXPECT_EQ(QDir(Destination.path()).entryList(QDir::Files).size(), 4);
}

// Loading a configuration while a converter is set up: the old engine, whose
// splices read its settings, goes before its document, and the new engine
// from the loaded document takes the converter over.
TEST(MainWindowConverter, ConfigurationLoadReplacesTheEngineBeforeItsDocument)
{
    QTemporaryDir Source;
    QTemporaryDir Destination;
    QTemporaryDir Data;
    soxTone(Source.path(), "01 first.wav", 0.4);
    {
        QFile Loaded(Data.filePath(QStringLiteral("loaded.xml")));
        ASSERT_TRUE(Loaded.open(QIODevice::WriteOnly));
        Loaded.write("<settings><engine type=\"null\" channels=\"4\"><defaults/>"
                     "<matrix enabled=\"1\" channel_map=\"0\"/></engine><interface/></settings>");
    }
    clEngineWindow EW("<settings><engine type=\"null\"><defaults/><matrix enabled=\"0\"/></engine></settings>");
    clMainWindow &W = EW.Window();
    const clString strOldDataFolder = strDataFolder;
    strDataFolder = clString((Data.path() + QStringLiteral("/")).toUtf8().constData());
    W.createEngine();
    W.setDefaults(false);
    showActive(W);
    typeInto(W.comboBoxSource, Source.path());
    typeInto(W.comboBoxDestination, Destination.path());
    pickRowText(W.comboBoxFormat, "FLAC");
    ASSERT_EQ(destinationCells(W.tableTracks).size(), 1);
    ASSERT_TRUE(destinationCells(W.tableTracks)[0].endsWith(QStringLiteral(".flac")));

    QPointer<QTarvanelEngine> pOld = pTarvanelEngine;
    ASSERT_TRUE(QMetaObject::invokeMethod(&W, "configurationLoad", Q_ARG(QString, QStringLiteral("loaded.xml"))));
    EXPECT_TRUE(pOld.isNull());
    ASSERT_TRUE(QTest::qWaitFor([] { return pTarvanelEngine != nullptr; }, 60000));
    EXPECT_EQ(pTarvanelEngine->GetChannels(), 4u);
    std::deque<clSplice> Splices;
    ASSERT_EQ(pTarvanelEngine->WriterGetSplices(Splices).size(), 1u);
    EXPECT_TRUE(QString::fromUtf8(Splices[0].path.c_str()).startsWith(Destination.path() + "/"));
    strDataFolder = strOldDataFolder;
    EW.settle();
}

// The depth the list shows is the depth in the files: a depth chosen before a
// format change stays chosen, and after MP3 (whose settings carry no depth)
// the stored one is listed and written. A destination typed with a closing
// separator names the files without a doubled one.
TEST(MainWindowConverter, ListedDepthIsTheDepthWritten)
{
    clConverterJob Job(0.3, 0.4, QStringLiteral("/"));
    clMainWindow &W = Job.Window();
    QTemporaryDir &Destination = Job.Destination;
    QTest::mouseClick(W.checkBoxFreeRun, Qt::LeftButton);

    struct Case
    {
        const char *cpFirst;
        const char *cpDepth;  // chosen with the first format, "" none
        const char *cpFormat;
        const char *cpSuffix;
        const char *cpListed;
        const char *cpShot;  // "" none
    };
    const Case Cases[] = {
        {"FLAC", "16", "WAV", "wav", "16", "converter-depth-kept.png"},
        {"MP3", "", "FLAC", "flac", "24", ""},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpFormat);
        pickRowText(W.comboBoxFormat, C.cpFirst);
        if (*C.cpDepth != 0)
            pickRowText(W.comboBoxBits, C.cpDepth);
        pickRowText(W.comboBoxFormat, C.cpFormat);
        EXPECT_EQ(W.comboBoxBits->currentText().toStdString(), C.cpListed);
        if (*C.cpShot != 0)
        {
            // The paint events of the choices first.
            QTest::qWait(200);
            QImage Shot;
            EXPECT_TRUE(saveShownWindow(W, C.cpShot, Shot));
        }
        const QStringList Files = destinationCells(W.tableTracks);
        ASSERT_EQ(Files.size(), 2);
        for (const QString &strFile : Files)
        {
            EXPECT_FALSE(strFile.contains(QStringLiteral("//"))) << strFile.toStdString();
            EXPECT_TRUE(strFile.startsWith(Destination.path() + "/")) << strFile.toStdString();
        }

        clickTool(W, "Play");
        ASSERT_TRUE(waitForConversion(W));
        for (const QString &strFile : Files)
        {
            ASSERT_TRUE(strFile.endsWith(QStringLiteral(".") + C.cpSuffix)) << strFile.toStdString();
            ASSERT_TRUE(QFileInfo(strFile).isFile()) << strFile.toStdString();
            EXPECT_EQ(soxiField(strFile, "-b"), QString::fromUtf8(C.cpListed)) << strFile.toStdString();
        }
    }
}

// The status line's processing time runs from Play to the end of the run,
// across both tracks and a pause, not from the latest track's preparation.
TEST(MainWindowConverter, ProcessingTimeCoversTheWholeRun)
{
    clConverterJob Job(1.0, 0.5);
    clMainWindow &W = Job.Window();
    pickRowText(W.comboBoxFormat, "FLAC");

    QElapsedTimer Clock;
    Clock.start();
    clickTool(W, "Play");
    // Paused within the first track for at least two seconds.
    clickTool(W, "Pause");
    QTest::qWait(2000);
    clickTool(W, "Pause");
    ASSERT_TRUE(waitForConversion(W));
    const double dElapsed = double(Clock.nsecsElapsed()) / 1e9;

    const QString strMessage = W.statusBarW->currentMessage();
    ASSERT_TRUE(strMessage.startsWith(QStringLiteral("Processing time: "))) << strMessage.toStdString();
    ASSERT_TRUE(strMessage.endsWith(QStringLiteral(" s"))) << strMessage.toStdString();
    bool bNumber = false;
    const double dShown = strMessage.mid(17, strMessage.size() - 19).toDouble(&bNumber);
    ASSERT_TRUE(bNumber) << strMessage.toStdString();
    EXPECT_GE(dShown, 2.0);
    EXPECT_LE(dShown, dElapsed);
    for (const QString &strFile : destinationCells(W.tableTracks))
        EXPECT_TRUE(QFileInfo(strFile).isFile()) << strFile.toStdString();
}

TEST(MainWindowConverter, DestinationThatCannotBeWrittenEndsTheRunAndTheStatusLineSaysWhy)
{
    QTemporaryDir Source;
    QTemporaryDir Destination;
    soxTone(Source.path(), "01 first.wav", 0.4);
    clEngineWindow EW(cpRowDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    W.setDefaults(false);
    showActive(W);
    typeInto(W.comboBoxSource, Source.path());
    // A folder that does not exist: the destination is one file stem in it.
    typeInto(W.comboBoxDestination, Destination.path() + "/missing/out");
    pickRowText(W.comboBoxFormat, "FLAC");
    clLogLines Lines;
    QTest::keyClick(&W, Qt::Key_F8);
    ASSERT_TRUE(waitForConversion(W));

    const QString strStatus = W.statusBarW->currentMessage();
    EXPECT_TRUE(strStatus.startsWith(QStringLiteral("# clTarvanelEngine::WriterBegin(): "))) << strStatus.toStdString();
    EXPECT_TRUE(strStatus.contains(QStringLiteral("No such file or directory"))) << strStatus.toStdString();
    // Not ended as a finished conversion.
    size_t sizeTail = 0, sizeReset = 0;
    for (const std::string &strLine : Lines.lines(' '))
    {
        sizeTail += strLine.find("Stop request (tail)") != std::string::npos;
        sizeReset += strLine.find("Stop request (reset)") != std::string::npos;
    }
    EXPECT_EQ(sizeTail, 0u);
    EXPECT_EQ(sizeReset, 1u);
    EXPECT_TRUE(QDir(Destination.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(clMainWindowTestPeer(W).Action("Play")->isEnabled());
    EXPECT_TRUE(W.comboBoxFormat->isEnabled());
}

// The destination fills up: a 1000 KiB tmpfs of the test's own (a file-size
// limit of as much where mounting is not allowed), a short first track that
// fits and a long second that does not. The run stops; the status line
// names the first failure, the full disk and the file it hit, not the
// closing failures that follow it; the first file is whole by soxi, the
// second has no file under its name and no temporary file is left.
TEST(MainWindowConverter, FullDestinationNamesItsCauseAndLeavesOnlyWholeFiles)
{
    const struct
    {
        const char *cpFormat;
        const char *cpSuffix;
    } Cases[] = {{"FLAC", "flac"}, {"WAV", "wav"}};
    for (const auto &C : Cases)
    {
        SCOPED_TRACE(C.cpFormat);
        clPrivateTmpfs Disk(1000);
        std::unique_ptr<clFileSizeLimit> upLimit;
        QTemporaryDir Plain;
        const QString strDestination = Disk.Mounted() ? QString::fromStdString(Disk.Root()) : Plain.path();
        QTemporaryDir Source;
        soxTone(Source.path(), "01 first.wav", 0.2);
        soxTone(Source.path(), "02 second.wav", 40.0);
        clEngineWindow EW(cpRowDocument);
        clMainWindow &W = EW.Window();
        W.createEngine();
        W.setDefaults(false);
        showActive(W);
        QTest::mouseClick(W.checkBoxFreeRun, Qt::LeftButton);
        typeInto(W.comboBoxSource, Source.path());
        typeInto(W.comboBoxDestination, strDestination);
        pickRowText(W.comboBoxFormat, C.cpFormat);
        const QString strFirst = strDestination + "/01 first." + C.cpSuffix;
        const QString strSecond = strDestination + "/02 second." + C.cpSuffix;
        if (!Disk.Mounted())
            upLimit = std::make_unique<clFileSizeLimit>(1000 << 10);
        QTest::keyClick(&W, Qt::Key_F8);
        ASSERT_TRUE(waitForConversion(W));
        QTest::qWait(200);
        upLimit.reset();

        const QString strStatus = W.statusBarW->currentMessage();
        // The cause right after the file's name, near the start of the line
        // where the window shows it.
        EXPECT_TRUE(strStatus.startsWith("! clTarvanelEngine::WriterWrite(): " + strSecond + ": " +
                                         (Disk.Mounted() ? "No space left on device (" : "File too large (")))
            << strStatus.toStdString();
        EXPECT_FALSE(strStatus.contains("CLIENT_ERROR")) << strStatus.toStdString();
        bool bSeconds = false;
        EXPECT_NEAR(soxiField(strFirst, "-D").toDouble(&bSeconds), 0.2, 0.02);
        EXPECT_TRUE(bSeconds);
        EXPECT_FALSE(QFileInfo::exists(strSecond));
        EXPECT_EQ(QDir(strDestination).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"01 first." + QString(C.cpSuffix)});
    }
}

// A FLAC source cut in half (an interrupted copy) before a whole one: the
// run ends as a conversion, and the status line names the source that ended
// early after the processing time. Its file ends where the source did.
TEST(MainWindowConverter, SourceThatEndsEarlyIsNamedInTheStatusLine)
{
    std::string strCut;
    clConverterJob Job([&](const QString &strFolder) {
        // Both FLAC: a folder plays through the reader of one kind.
        for (const auto &[cpName, dSeconds] : {std::pair<const char *, double>{"01 first", 2.0}, {"02 second", 0.5}})
        {
            const std::string strWave = soxTone(strFolder, "tone.wav", dSeconds);
            const std::string strFlac = strFolder.toStdString() + "/" + cpName + ".flac";
            ASSERT_EQ(std::system(("flac -s -o '" + strFlac + "' '" + strWave + "'").c_str()), 0);
            ASSERT_TRUE(QFile::remove(QString::fromStdString(strWave)));
            if (strCut.empty())
                strCut = strFlac;
        }
        ASSERT_TRUE(QFile::resize(QString::fromStdString(strCut), QFileInfo(QString::fromStdString(strCut)).size() / 2));
    });
    clMainWindow &W = Job.Window();
    pickRowText(W.comboBoxFormat, "FLAC");
    QTest::keyClick(&W, Qt::Key_F8);
    ASSERT_TRUE(waitForConversion(W));

    const QString strStatus = W.statusBarW->currentMessage();
    EXPECT_TRUE(strStatus.startsWith(QStringLiteral("Processing time: "))) << strStatus.toStdString();
    EXPECT_TRUE(strStatus.contains(QStringLiteral(" s  # ") + QString::fromStdString(strCut) +
                                   QStringLiteral(" ended early: ")))
        << strStatus.toStdString();
    EXPECT_TRUE(strStatus.endsWith(QStringLiteral(" of 2.000 s"))) << strStatus.toStdString();
    QImage Shot;
    EXPECT_TRUE(saveShownWindow(W, "converter-source-ended-early.png", Shot));
    const QStringList Files = destinationCells(W.tableTracks);
    ASSERT_EQ(Files.size(), 2);
    for (const QString &strFile : Files)
        EXPECT_TRUE(QFileInfo(strFile).isFile()) << strFile.toStdString();
    // Less than the two seconds its header promised, at the output rate.
    bool bNumber = false;
    const double dSeconds = soxiField(Files[0], "-D").toDouble(&bNumber);
    ASSERT_TRUE(bNumber);
    EXPECT_LT(dSeconds, 1.5);
    EXPECT_GT(dSeconds, 0.5);
}

namespace
{
// A stereo FLAC file of a tone at half scale, made by sox.
void soxFlacTone(const QString &strPath, double dSeconds, double dHz)
{
    EXPECT_EQ(spawnTool(QStringLiteral("sox"), {"-D", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", strPath, "synth",
                                                QString::number(dSeconds), "sine", QString::number(dHz), "vol", "0.5"},
                        30000)
                  .iExitCode,
              0);
}

// The first channel of a file that sox reads, and its rate.
std::vector<double> soxLeft(const QString &strPath, double &dRate)
{
    dRate = soxiField(strPath, "-r").toDouble();
    return soxFirstChannel(strPath);
}

// The window as engine creation leaves it, shown, free running.
void startFreeRunning(clMainWindow &W)
{
    W.createEngine();
    W.setDefaults(false);
    showActive(W);
    QTest::mouseClick(W.checkBoxFreeRun, Qt::LeftButton);
}

double levelDb(double dValue)
{
    return 20.0 * std::log10(dValue);
}
}  // namespace

// The destination is the folder the sources are read from, given as the
// source folder or as its files one by one: the files go to a new subfolder
// named after the format, rate and channels, one a source of one-letter name,
// each with its own tone; the sources stay as they were.
TEST(MainWindowConverter, SourceFolderAsDestinationWritesIntoASubfolder)
{
    struct Tone
    {
        const char *cpName;
        double dSeconds;
        double dHz;
    };
    const Tone Tones[] = {{"a", 0.4, 500.0}, {"b", 0.5, 1300.0}};
    for (const bool bOneByOne : {false, true})
    {
        SCOPED_TRACE(bOneByOne ? "files one by one" : "the folder");
        QTemporaryDir Source;
        for (const Tone &T : Tones)
            soxFlacTone(Source.filePath(QString::fromLatin1(T.cpName) + ".flac"), T.dSeconds, T.dHz);
        clEngineWindow EW(cpRowDocument);
        clMainWindow &W = EW.Window();
        startFreeRunning(W);
        if (bOneByOne)
            for (const Tone &T : Tones)
                typeInto(W.comboBoxSource, Source.filePath(QString::fromLatin1(T.cpName) + ".flac"));
        else
            typeInto(W.comboBoxSource, Source.path());
        typeInto(W.comboBoxDestination, Source.path());
        clLogLines Lines;
        pickRowText(W.comboBoxFormat, "FLAC");
        const QString strFolder =
            Source.path() + QStringLiteral("/FLAC ") + W.comboBoxRate->currentText() + QStringLiteral(" 2ch");
        const QStringList Files = destinationCells(W.tableTracks);
        ASSERT_EQ(Files, (QStringList{strFolder + "/a.flac", strFolder + "/b.flac"}));
        EXPECT_TRUE(QFileInfo(strFolder).isDir());

        clickTool(W, "Play");
        ASSERT_TRUE(waitForConversion(W));
        EXPECT_TRUE(Lines.lines('!').empty());
        for (size_t i = 0; i < std::size(Tones); i++)
        {
            SCOPED_TRACE(Files[int(i)].toStdString());
            EXPECT_EQ(spawnTool(QStringLiteral("flac"), {"-s", "-t", Files[int(i)]}, 30000).iExitCode, 0);
            double dRate = 0.0;
            const std::vector<double> vecLeft = soxLeft(Files[int(i)], dRate);
            ASSERT_GT(dRate, 0.0);
            EXPECT_NEAR(double(vecLeft.size()) / dRate, Tones[i].dSeconds, 0.02);
            const size_t sizeFrom = vecLeft.size() / 5;
            const size_t sizeCount = vecLeft.size() * 3 / 5;
            // The window's volume applies: the levels count from the tone's own.
            const ToneFit Own = FitTone(vecLeft.data() + sizeFrom, sizeCount, Tones[i].dHz, dRate);
            ASSERT_GT(Own.dAmplitude, 0.0);
            EXPECT_LT(levelDb(Own.dResidualRms / Own.dAmplitude), -40.0);
            const Tone &Other = Tones[1 - i];
            EXPECT_LT(levelDb(FitTone(vecLeft.data() + sizeFrom, sizeCount, Other.dHz, dRate).dAmplitude / Own.dAmplitude),
                      -50.0);
        }
        EXPECT_EQ(QDir(Source.path()).entryList(QDir::Files),
                  (QStringList{QStringLiteral("a.flac"), QStringLiteral("b.flac")}));
    }
}

// A start in 1-bit mode before any source: the rate box shows the rate the
// files will have and the depth box the 1-bit depth; no processing time
// shows before a run.
TEST(MainWindowConverter, OneBitStartShowsRateAndDepth)
{
    clEngineWindow EW(cpRowDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    W.setDefaults(false);
    showActive(W);
    W.statusBarW->clearMessage();
    pickRowText(W.comboBoxMode, "SDM (DSD)");
    ASSERT_TRUE(pTarvanelEngine->GetSDM());
    EXPECT_FALSE(W.comboBoxRate->currentText().isEmpty());
    EXPECT_EQ(W.comboBoxRate->currentData().toUInt(), 2822400u);
    EXPECT_EQ(pTarvanelEngine->GetRequestedRate(), 2822400u);
    EXPECT_EQ(W.comboBoxBits->currentText(), QStringLiteral("1"));
    EXPECT_FALSE(W.statusBarW->currentMessage().startsWith(QStringLiteral("Processing time")))
        << W.statusBarW->currentMessage().toStdString();
}

// A source of no stem in the folder: the log names it once the splices are
// made, the status line at the end of the run; the other file is written.
TEST(MainWindowConverter, TrackLeftOutIsNamedInTheStatusLine)
{
    QTemporaryDir Source;
    QTemporaryDir Destination;
    soxFlacTone(Source.filePath(QStringLiteral(".flac")), 0.3, 500.0);
    soxFlacTone(Source.filePath(QStringLiteral("a.flac")), 0.3, 1300.0);
    clEngineWindow EW(cpRowDocument);
    clMainWindow &W = EW.Window();
    startFreeRunning(W);
    typeInto(W.comboBoxSource, Source.path());
    typeInto(W.comboBoxDestination, Destination.path());
    clLogLines Lines;
    pickRowText(W.comboBoxFormat, "FLAC");
    // A folder's tracks are named as the folder lists them.
    const QString strLeftOut = QStringLiteral(".flac");
    ASSERT_FALSE(Lines.lines('!').empty());
    EXPECT_EQ(Lines.lines('!').back(), "! clTarvanelEngine::WriterCreateSplices(): not converted: .flac: "
                                       "incomplete source file path");
    EXPECT_EQ(destinationCells(W.tableTracks), (QStringList{QString(), Destination.filePath(QStringLiteral("a.flac"))}));
    clickTool(W, "Play");
    ASSERT_TRUE(waitForConversion(W));
    const QString strStatus = W.statusBarW->currentMessage();
    EXPECT_TRUE(strStatus.startsWith(QStringLiteral("Processing time: ")) &&
                strStatus.endsWith(QStringLiteral(" s, not converted: ") + strLeftOut))
        << strStatus.toStdString();
    EXPECT_EQ(QDir(Destination.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.flac")});
    EXPECT_EQ(spawnTool(QStringLiteral("flac"), {"-s", "-t", Destination.filePath(QStringLiteral("a.flac"))}, 30000)
                  .iExitCode,
              0);
}
