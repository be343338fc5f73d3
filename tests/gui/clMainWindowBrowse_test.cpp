// The source and destination folder pickers, answered in Qt's own file
// dialog as a person answers them.
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/gui/FrontPanelSupport.h"
#include "tests/gui/MenuTestSupport.h"

namespace
{

const char cpBrowseDocument[] = "<settings><engine type=\"null\"/></settings>";

// Reads the stored value through a separate QSettings object. The default text tells a key that
// was never written from one that holds an empty path.
QString storedFolder(const char *cpKey)
{
    QSettings Store(QString::fromUtf8(cpOrganisationName), QString::fromUtf8(cpApplicationName));
    return Store.value(QStringLiteral("MainWindow/") + QString::fromUtf8(cpKey), QStringLiteral("<absent>")).toString();
}

// The engine's source selections and playlist commands.
std::vector<std::string> selectionCalls(clRecordingEngine &E)
{
    // Keeps the order of the calls. rfind from position 0 is a test for a prefix, and the bracket
    // in each name keeps out longer names that begin alike.
    std::vector<std::string> vecOut;
    for (const std::string &strCall : E.Calls())
        for (const char *cpName : {"SetTransportLocked(", "PlaylistClear("})
            if (strCall.rfind(cpName, 0) == 0)
                vecOut.push_back(strCall);
    return vecOut;
}

}  // namespace

TEST(MainWindowBrowse, SourcePickerSelectsTheFolderAndACancelStartsTheNextAtHome)
{
    QTemporaryDir Music;
    ASSERT_TRUE(QDir(Music.path()).mkpath(QStringLiteral("album")));
    // A subfolder, so that the chosen path differs from the folder that holds it.
    const QString strAlbum = Music.path() + QStringLiteral("/album");
    clFrontPanel P(cpBrowseDocument);
    clMainWindow &W = P.Window();
    W.comboBoxDestination->setEditText(QStringLiteral("/out"));
    {
        clModalScript Script;
        // Queues the path that answers the next picker; an empty name further down stands for
        // cancelling it.
        Script.name(strAlbum);
        QTest::mouseClick(W.pushButtonSourceBrowse, Qt::LeftButton);
        ASSERT_EQ(Script.Seen.size(), 1u);
        EXPECT_EQ(Script.Seen[0].strTitle, "Select source content folder");
        // Nothing is stored yet, so the picker starts in the home folder.
        EXPECT_EQ(Script.Seen[0].strText, QDir::homePath().toStdString());
    }
    EXPECT_EQ(W.comboBoxSource->currentText(), strAlbum);
    EXPECT_EQ(storedFolder("SourcePath"), strAlbum);
    const std::vector<std::string> vecChosen = selectionCalls(P.Engine());
    // Fatal, because the next line reads the first element.
    ASSERT_FALSE(vecChosen.empty());
    EXPECT_NE(vecChosen[0].find("\"" + strAlbum.toStdString() + "\""), std::string::npos) << vecChosen[0];
    // Choosing a source must not start playback.
    EXPECT_TRUE(P.Engine().CallsOf("Play").empty());
    EXPECT_TRUE(P.Engine().CallsOf("PlayLocked").empty());
    // The text set at the start shows that the source picker leaves the other box alone.
    EXPECT_EQ(W.comboBoxDestination->currentText(), QStringLiteral("/out"));

    // The next picker starts where the last one ended; cancelling it empties
    // the source, which clears the playlist that is not current.
    P.Engine().ClearCalls();
    {
        clModalScript Script;
        Script.name(QString());
        QTest::mouseClick(W.pushButtonSourceBrowse, Qt::LeftButton);
        ASSERT_EQ(Script.Seen.size(), 1u);
        EXPECT_EQ(Script.Seen[0].strText, strAlbum.toStdString());
    }
    EXPECT_EQ(W.comboBoxSource->currentText(), QString());
    EXPECT_EQ(storedFolder("SourcePath"), QString());
    // The calls were cleared before this picker, so the list holds its effects alone. The order
    // counts: first the playlist is cleared, then the empty source is selected.
    EXPECT_EQ(selectionCalls(P.Engine()),
              (std::vector<std::string>{"PlaylistClear()", "SetTransportLocked(240, \"\")"}));

    clModalScript Script;
    Script.name(QString());
    QTest::mouseClick(W.pushButtonSourceBrowse, Qt::LeftButton);
    ASSERT_EQ(Script.Seen.size(), 1u);
    // Cancelling stored an empty path, so the start folder is the home folder again and not the
    // album.
    EXPECT_EQ(Script.Seen[0].strText, QDir::homePath().toStdString());
}

// The destination goes to its box and the store; the engine gets no selection or playlist command,
// whether a folder is chosen or the picker is cancelled.
TEST(MainWindowBrowse, DestinationPickerOnlySetsTheText)
{
    QTemporaryDir Out;
    clFrontPanel P(cpBrowseDocument);
    clMainWindow &W = P.Window();
    W.comboBoxSource->setEditText(QStringLiteral("/music"));
    {
        clModalScript Script;
        Script.name(Out.path());
        QTest::mouseClick(W.pushButtonDestinationBrowse, Qt::LeftButton);
        ASSERT_EQ(Script.Seen.size(), 1u);
        EXPECT_EQ(Script.Seen[0].strTitle, "Select destination folder");
        EXPECT_EQ(Script.Seen[0].strText, QDir::homePath().toStdString());
    }
    EXPECT_EQ(W.comboBoxDestination->currentText(), Out.path());
    EXPECT_EQ(storedFolder("DestinationPath"), Out.path());
    // Setting the edit text from code does not send editingFinished, so "/music" was shown but
    // never stored.
    EXPECT_EQ(storedFolder("SourcePath"), QStringLiteral("<absent>"));
    EXPECT_TRUE(selectionCalls(P.Engine()).empty());

    clModalScript Script;
    Script.name(QString());
    QTest::mouseClick(W.pushButtonDestinationBrowse, Qt::LeftButton);
    ASSERT_EQ(Script.Seen.size(), 1u);
    // The second picker starts in the folder chosen by the first.
    EXPECT_EQ(Script.Seen[0].strText, Out.path().toStdString());
    EXPECT_EQ(W.comboBoxDestination->currentText(), QString());
    EXPECT_EQ(storedFolder("DestinationPath"), QString());
    EXPECT_EQ(W.comboBoxSource->currentText(), QStringLiteral("/music"));
    EXPECT_TRUE(selectionCalls(P.Engine()).empty());
}

TEST(MainWindowBrowse, WithoutEngineNothingOpensAndAnUnknownSideIsLogged)
{
    clFrontPanel P(cpBrowseDocument);
    clMainWindow &W = P.Window();
    clLogLines Lines;
    {
        clModalScript Script;
        // Takes the engine away for this block only. The checks inside are not fatal, so the line
        // that puts it back is always reached.
        pTarvanelEngine = nullptr;
        QTest::mouseClick(W.pushButtonSourceBrowse, Qt::LeftButton);
        QTest::mouseClick(W.pushButtonDestinationBrowse, Qt::LeftButton);
        // Without an engine even an unknown side returns silently, as the empty log below
        // confirms.
        W.browseClicked(2);
        // Gives a dialog that opens late the time to appear.
        QTest::qWait(50);
        EXPECT_TRUE(Script.Seen.empty());
        pTarvanelEngine = &P.Engine();
    }
    EXPECT_EQ(storedFolder("SourcePath"), QStringLiteral("<absent>"));
    EXPECT_EQ(storedFolder("DestinationPath"), QStringLiteral("<absent>"));
    EXPECT_TRUE(Lines.lines().empty());

    // With the engine back, a number that is too high and a negative one each log one line.
    W.browseClicked(2);
    W.browseClicked(-1);
    EXPECT_EQ(Lines.lines('#'), (std::vector<std::string>{"# clMainWindow::browseClicked(): unknown side",
                                                          "# clMainWindow::browseClicked(): unknown side"}));
}
