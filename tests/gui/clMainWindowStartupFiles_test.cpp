// The command line's files once the engine exists: the destination, a
// source folder, playlist entries in order, and the format override.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTableWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/ProcessingRowSupport.h"
#include "tests/gui/SourceTestSupport.h"

namespace
{

using StartupCalls = std::vector<std::string>;

const char cpStartupDocument[] = "<settings><engine type=\"null\"/></settings>";

// The playlist additions among the engine's commands, in order.
StartupCalls playlistAdditions(clRecordingEngine &E)
{
    StartupCalls vecOut;
    for (const std::string &strCall : E.Calls())
        for (const char *cpName : {"PlaylistAddURI(", "PlaylistAddFile(", "PlaylistAddDirectory(", "PlaylistLoad("})
            if (strCall.rfind(cpName, 0) == 0)
                vecOut.push_back(strCall.substr(0, strCall.find('(')));
    return vecOut;
}

struct StartupFilesCase
{
    const char *cpTitle;
    // Entries after the destination: "folder", "file", "LIST.PLS", or an address.
    std::vector<std::string> Entries;
    StartupCalls Additions;
    bool bSourceIsFolder;
    size_t sizeLeft;  // entries left in the list
};

const StartupFilesCase StartupFilesCases[] = {
    {"one folder", {"folder"}, {}, true, 0},
    {"one file", {"file"}, {"PlaylistAddFile"}, false, 1},
    {"playlist in capitals, then an address", {"LIST.PLS", "http://127.0.0.1:9/live"},
     {"PlaylistLoad", "PlaylistAddURI"}, false, 2},
    {"folder and file", {"folder", "file"}, {"PlaylistAddDirectory", "PlaylistAddFile"}, false, 2},
};

}  // namespace

TEST(MainWindowStartupFiles, DestinationThenSourceFolderOrPlaylistEntries)
{
    QTemporaryDir Dir;
    const QString strDest = Dir.filePath(QStringLiteral("out"));
    const QString strFolder = Dir.filePath(QStringLiteral("music"));
    ASSERT_TRUE(QDir().mkpath(strDest));
    ASSERT_TRUE(QDir().mkpath(strFolder));
    const QString strFile = Dir.filePath(QStringLiteral("a.flac"));
    makeFlac(strFile, 0.5);
    const QString strList = Dir.filePath(QStringLiteral("LIST.PLS"));
    ASSERT_TRUE(writeTextFile(strList, "[playlist]\nFile1=" + strFile.toStdString() + "\nNumberOfEntries=1\n"));
    for (const StartupFilesCase &Case : StartupFilesCases)
    {
        SCOPED_TRACE(Case.cpTitle);
        QStringList Args{strDest};
        for (const std::string &strEntry : Case.Entries)
            Args << (strEntry == "folder"     ? strFolder
                     : strEntry == "file"     ? strFile
                     : strEntry == "LIST.PLS" ? strList
                                              : QString::fromStdString(strEntry));
        clFrontPanel P(cpStartupDocument, Args);
        answerSplices(P.Engine());
        P.Engine().Answer("PlaylistAddURI", true);
        clMainWindow &W = P.Window();
        P.Peer().TakeStartupFiles();

        EXPECT_EQ(W.comboBoxDestination->currentText(), strDest);
        EXPECT_EQ(W.comboBoxSource->currentText(), Case.bSourceIsFolder ? strFolder : QString());
        EXPECT_EQ(playlistAdditions(P.Engine()), Case.Additions);
        EXPECT_EQ(StartupFileList.size(), Case.sizeLeft);
        if (!Case.bSourceIsFolder)
        {
            EXPECT_TRUE(pTarvanelEngine->IsPlaylistTransport());
        }
        clEngineWindow::settle();
    }
}

// Applied only with a start-up list; an override no item carries leaves the
// list without a current item and says so in the status line.
TEST(MainWindowStartupFiles, FormatOverrideSelectsItsItem)
{
    QTemporaryDir Dir;
    const QString strFile = Dir.filePath(QStringLiteral("a.flac"));
    makeFlac(strFile, 0.5);
    struct Case
    {
        const char *cpOption;
        int iData;
        const char *cpStatus;
    };
    const Case Cases[] = {{"--flac", 1, ""}, {"--dsf", -1, "Output format not available: DSF"}};
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpOption);
        clFrontPanel P(cpStartupDocument, {Dir.path(), strFile, QString::fromLatin1(C.cpOption)});
        answerSplices(P.Engine());
        QComboBox *pFormat = P.Window().comboBoxFormat;
        pFormat->clear();
        pFormat->addItem(QStringLiteral("none"), 0);
        pFormat->addItem(QStringLiteral("FLAC"), 1);
        pFormat->addItem(QStringLiteral("WAV"), 2);
        P.Peer().TakeStartupFiles();
        EXPECT_EQ(pFormat->currentIndex() < 0 ? -1 : pFormat->currentData().toInt(), C.iData);
        if (*C.cpStatus != 0)
        {
            EXPECT_EQ(P.Window().statusBarW->currentMessage().toStdString(), C.cpStatus);
        }
        clEngineWindow::settle();
    }
}

// A format of the other output kind switches the mode first, keeping the
// choice of real or null output; WavPack, in both lists, keeps the mode.
TEST(MainWindowStartupFiles, FormatOverrideSelectsTheModeItNeeds)
{
    QTemporaryDir Dir;
    const QString strFile = Dir.filePath(QStringLiteral("a.flac"));
    makeFlac(strFile, 0.5);
    struct Case
    {
        const char *cpMode;  // before
        const char *cpOption;
        const char *cpModeAfter;
        const char *cpFormat;
        const char *cpWriter;
    };
    const Case Cases[] = {
        {"PCM", "--dsf", "SDM (DSD)", "DSF", "WriterSetFormat(5, false, 0)"},
        {"PCM", "--dsdiff", "SDM (DSD)", "DSDIFF", "WriterSetFormat(4, false, 0)"},
        {"PCM (N/O)", "--dsf", "SDM (N/O)", "DSF", "WriterSetFormat(5, false, 0)"},
        {"SDM (DSD)", "--flac", "PCM", "FLAC", "WriterSetFormat(1, false, 0)"},
        {"SDM (N/O)", "--aiff", "PCM (N/O)", "AIFF", "WriterSetFormat(3, false, 0)"},
        {"SDM (DSD)", "--wavpack", "SDM (DSD)", "WavPack", "WriterSetFormat(6, false, 0)"},
        {"PCM", "--wav", "PCM", "WAV", "WriterSetFormat(2, false, 0)"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::string(C.cpMode) + " " + C.cpOption);
        clFrontPanel P("<settings><engine type=\"null\"><defaults/></engine></settings>",
                       {Dir.path(), strFile, QString::fromLatin1(C.cpOption)});
        buildRow(P);
        clMainWindow &W = P.Window();
        if (W.comboBoxMode->currentText() != QString::fromUtf8(C.cpMode))
            pickRowText(W.comboBoxMode, C.cpMode);
        answerSplices(P.Engine());
        P.Engine().ClearCalls();
        W.statusBarW->clearMessage();
        P.Peer().TakeStartupFiles();
        EXPECT_EQ(W.comboBoxMode->currentText().toStdString(), C.cpModeAfter);
        EXPECT_EQ(W.comboBoxFormat->currentText().toStdString(), C.cpFormat);
        ASSERT_FALSE(P.Engine().CallsOf("WriterSetFormat").empty());
        EXPECT_EQ(P.Engine().CallsOf("WriterSetFormat").back(), C.cpWriter);
        EXPECT_FALSE(W.statusBarW->currentMessage().startsWith(QStringLiteral("Output format")));
        clEngineWindow::settle();
    }
}

// Started without the saved state on a destination and two files: the line
// shows the playlist (empty), not the drive the engine lists, and leaving it
// unedited keeps the playlist; an edit is still taken.
TEST(MainWindowStartupFiles, UneditedSourceLineKeepsTheStartupPlaylist)
{
    QTemporaryDir Dir;
    const QString strDest = Dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(strDest));
    QStringList Files;
    for (const char *cpName : {"a.flac", "b.flac", "c.flac"})
    {
        Files << Dir.filePath(QString::fromLatin1(cpName));
        makeFlac(Files.back(), 0.2);
    }
    clEngineWindow EW("<settings><engine type=\"null\" cd_drive=\"D:\"><defaults/></engine></settings>",
                      {strDest, Files[0], Files[1]});
    clMainWindow &W = EW.Window();
    // No meter window to take the keys: the stored state hides it.
    clFrontPanel::storeValue("meter", false);
    W.splashDone();
    // From here: a first start's layout lines are not the source line's.
    clLogLines Lines;
    showActive(W);
    ASSERT_NE(pTarvanelEngine, nullptr);
    QComboBox *pSource = W.comboBoxSource;
    EXPECT_NE(pSource->findText(QStringLiteral("cd:")), -1);
    EXPECT_EQ(pSource->currentText(), QString());
    EXPECT_TRUE(pTarvanelEngine->IsPlaylistTransport());
    EXPECT_EQ(W.tableTracks->rowCount(), 2);

    // Into the line with a click, out of it with Tab, twice.
    for (int iRound = 0; iRound < 2; iRound++)
    {
        QTest::mouseClick(pSource->lineEdit(), Qt::LeftButton);
        ASSERT_TRUE(pSource->lineEdit()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        ASSERT_FALSE(pSource->lineEdit()->hasFocus());
    }
    QTest::qWait(200);
    QImage Shot;
    EXPECT_TRUE(saveShownWindow(W, "source-line-startup-playlist.png", Shot));
    EXPECT_TRUE(pTarvanelEngine->IsPlaylistTransport());
    EXPECT_EQ(W.tableTracks->rowCount(), 2);
    EXPECT_EQ(pSource->currentText(), QString());
    EXPECT_TRUE(Lines.lines('#').empty()) << Lines.lines('#').front();

    QTest::mouseClick(pSource->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(pSource->lineEdit(), Files[2]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(pTarvanelEngine->IsPlaylistTransport());
    EXPECT_EQ(W.tableTracks->rowCount(), 3);
    StartupFileList.clear();
    clEngineWindow::settle();
}

// A source on the command line that does not exist, beside one that does:
// the status line names it, and the other is in the list.
TEST(MainWindowStartupFiles, MissingSourceIsNamedInTheStatusLine)
{
    QTemporaryDir Dir;
    const QString strFile = Dir.filePath(QStringLiteral("a.flac"));
    makeFlac(strFile, 0.5);
    const QString strMissing = Dir.filePath(QStringLiteral("missing.flac"));
    clFrontPanel P(cpStartupDocument, {Dir.path(), strMissing, strFile});
    answerSplices(P.Engine());
    P.Peer().HookLog(true);
    P.Peer().TakeStartupFiles();
    clEngineWindow::settle();
    P.Peer().HookLog(false);
    EXPECT_EQ(P.Window().statusBarW->currentMessage(),
              QStringLiteral("# clTarvanelEngine::PlaylistAddFile(\"") + strMissing + QStringLiteral("\"): no such file"));
    EXPECT_EQ(pTarvanelEngine->GetPlaylist()->GetLastTrack(), 1u);
}
