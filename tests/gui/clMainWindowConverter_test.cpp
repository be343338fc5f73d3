#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/ProcessingRowSupport.h"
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

}  // namespace

TEST(MainWindowConverter, FolderOfTwoTracksToFlacThenMp3)
{
    QTemporaryDir Source;
    QTemporaryDir Destination;
    soxTone(Source.path(), "01 first.wav", 0.4);
    soxTone(Source.path(), "02 second.wav", 0.6);
    clEngineWindow EW(cpRowDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    W.setDefaults(false);
    showActive(W);
    ASSERT_GT(W.comboBoxRate->count(), 0);

    typeInto(W.comboBoxSource, Source.path());
    typeInto(W.comboBoxDestination, Destination.path());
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
