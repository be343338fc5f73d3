// The command line's files once the engine exists: the destination, a
// source folder, playlist entries in order, and the format override.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "tests/gui/EngineWindowSupport.h"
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
// list without a current item.
TEST(MainWindowStartupFiles, FormatOverrideSelectsItsItem)
{
    QTemporaryDir Dir;
    const QString strFile = Dir.filePath(QStringLiteral("a.flac"));
    makeFlac(strFile, 0.5);
    const std::pair<const char *, int> Cases[] = {{"--flac", 1}, {"--dsf", -1}};
    for (const auto &[cpOption, iData] : Cases)
    {
        SCOPED_TRACE(cpOption);
        clFrontPanel P(cpStartupDocument, {Dir.path(), strFile, QString::fromLatin1(cpOption)});
        answerSplices(P.Engine());
        QComboBox *pFormat = P.Window().comboBoxFormat;
        pFormat->clear();
        pFormat->addItem(QStringLiteral("none"), 0);
        pFormat->addItem(QStringLiteral("FLAC"), 1);
        pFormat->addItem(QStringLiteral("WAV"), 2);
        P.Peer().TakeStartupFiles();
        EXPECT_EQ(pFormat->currentIndex() < 0 ? -1 : pFormat->currentData().toInt(), iData);
        clEngineWindow::settle();
    }
}
