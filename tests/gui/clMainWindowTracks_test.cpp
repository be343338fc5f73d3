/*
 * Works the main window through its own widgets and checks three things: the cells of the track
 * table, the splice calls that reach the engine and, in one test, the files a conversion leaves on
 * disk. Most tests use a clFrontPanel, whose engine records its calls and can be given answers in
 * advance. Answers are therefore set up first, then the source or destination line is filled, then
 * the cells are read back. Where calls are counted, the record is cleared just before the step
 * being measured. The conversion test uses a clEngineWindow instead and reaches its engine through
 * the global pTarvanelEngine.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/FrontPanelSupport.h"
#include "tests/gui/PlaybackSupport.h"
#include "tests/gui/ProcessingRowSupport.h"
#include "tests/gui/SourceTestSupport.h"

namespace
{

using TrackLines = std::vector<std::string>;

const char cpTracksDocument[] = "<settings><engine type=\"null\"/></settings>";

// The table's cells, row by row, "-" for a cell without item.
std::vector<QStringList> tableCells(const QTableWidget *pTable)
{
    std::vector<QStringList> vecRows;
    for (int iRow = 0; iRow < pTable->rowCount(); iRow++)
    {
        // A missing item reads "-" and an item with empty text reads "", so the expected rows can
        // tell the two apart. An item whose own text is "-" would look like a missing one.
        QStringList Row;
        for (int iColumn = 0; iColumn < pTable->columnCount(); iColumn++)
            Row << (pTable->item(iRow, iColumn) != nullptr ? pTable->item(iRow, iColumn)->text() : QStringLiteral("-"));
        vecRows.push_back(Row);
    }
    return vecRows;
}

clSplice spliceAt(const char *cpPath)
{
    // Sets the path alone, which is what the table's last column is compared with.
    clSplice Splice;
    Splice.path = cpPath;
    return Splice;
}

// The format combo as the output-format control fills it, FLAC chosen.
void chooseFlac(clMainWindow &W)
{
    // The combo is emptied first so that FLAC is sure to land on index 1; with older entries left
    // in front, index 1 would select one of those.
    W.comboBoxFormat->clear();
    W.comboBoxFormat->addItem(QStringLiteral("None"), 0);
    W.comboBoxFormat->addItem(QStringLiteral("FLAC"), 1);
    W.comboBoxFormat->setCurrentIndex(1);
}

}  // namespace

TEST(MainWindowTracks, CellsOfAFolderWithNumbersAndLengths)
{
    QTemporaryDir Dir;
    // The lengths show the time format: 185 s is 3 * 60 + 5, hence "3:05", and 4500 s is "75:00",
    // as minutes do not roll over into hours. Track 7 is padded to "07", 123 keeps its three
    // digits, and c.flac without a tag gets "-" and comes first.
    makeFlac(Dir.filePath(QStringLiteral("a.flac")), 185, {QStringLiteral("TRACKNUMBER=7")});
    makeFlac(Dir.filePath(QStringLiteral("b.flac")), 4500, {QStringLiteral("TRACKNUMBER=123")}, 1000);
    makeFlac(Dir.filePath(QStringLiteral("c.flac")), 1);
    clFrontPanel P(cpTracksDocument);
    // Given before the source is typed, because the edit itself fills the table. The two paths
    // stand in the order of the expected rows: c.flac first, then a.flac.
    answerSplices(P.Engine(), {spliceAt("/out/c.flac"), spliceAt("/out/a.flac")});
    typeInto(P.Window().comboBoxSource, Dir.path());
    // The folder lists its files in track-number order.
    const std::vector<QStringList> vecExpected = {
        {"-", "0:01", "c.flac", "/out/c.flac"},
        {"07", "3:05", "a.flac", "/out/a.flac"},
        // A short splice list leaves the rest empty.
        {"123", "75:00", "b.flac", ""},
    };
    EXPECT_EQ(tableCells(P.Window().tableTracks), vecExpected);
}

TEST(MainWindowTracks, SourceFallsBackToTheAddressAndOnlyInAFullRebuildToTheName)
{
    clFrontPanel P(cpTracksDocument);
    clMainWindow &W = P.Window();
    answerSplices(P.Engine());
    // An empty source line leaves the engine on the playlist transport, which the next line makes
    // sure of before PlaylistLoad() is used.
    typeInto(W.comboBoxSource, QString());
    ASSERT_TRUE(P.Engine().IsPlaylistTransport());
    const clXmlElement List = playlistOf({
        {{"uri", "http://127.0.0.1:9/stream.flac"}, {"length", "61"}},
        {{"uri", ""}, {"song", "Named only"}},
        {{"uri", "/music/local.flac"}},
    });
    // The list goes straight into the engine, past the window, so the table has to be refreshed by
    // hand afterwards.
    ASSERT_TRUE(P.Engine().PlaylistLoad(List));

    W.refreshTrackTable();
    // A length of 61 s gives "1:01" and an entry without a length "0:00". The second entry has an
    // empty address, so its song name takes the place of the source.
    const std::vector<QStringList> vecFull = {
        {"-", "1:01", "http://127.0.0.1:9/stream.flac", ""},
        {"-", "0:00", "Named only", ""},
        {"-", "0:00", "/music/local.flac", ""},
    };
    EXPECT_EQ(tableCells(W.tableTracks), vecFull);

    // Appending keeps the rows there and leaves out the name.
    W.tableTracks->setRowCount(1);
    // A marker that no rebuild would produce: if row 0 were written again, the stream's address
    // would replace it.
    W.tableTracks->item(0, 2)->setText(QStringLiteral("kept"));
    W.updateTrackListMissing();
    // Has to hold before the cells are read, since item() returns null for a row that does not
    // exist.
    ASSERT_EQ(W.tableTracks->rowCount(), 3);
    EXPECT_EQ(W.tableTracks->item(0, 2)->text(), QStringLiteral("kept"));
    // The entry that read "Named only" after the full rebuild is now an item with empty text.
    EXPECT_EQ(W.tableTracks->item(1, 2)->text(), QString());
    EXPECT_EQ(W.tableTracks->item(2, 2)->text(), QStringLiteral("/music/local.flac"));
}

TEST(MainWindowTracks, AppendingToAnEmptyTableRebuildsTheRatesOnce)
{
    clFrontPanel P(cpTracksDocument);
    clMainWindow &W = P.Window();
    answerSplices(P.Engine());
    // With a single rate listed, the number of CanRatePCM calls equals the number of rebuilds.
    P.UseRates({44100}, {});
    typeInto(W.comboBoxSource, QString());
    const clXmlElement List = playlistOf({{{"uri", "/music/one.flac"}}, {{"uri", "/music/two.flac"}}});
    ASSERT_TRUE(P.Engine().PlaylistLoad(List));
    struct Case
    {
        int iRowsBefore;
        size_t sizeRebuilds;
    };
    // The playlist has two entries. From 0 rows both are appended and the rates are rebuilt once;
    // from 1 row the second entry alone is added and the rates are left as they are.
    for (const Case &C : {Case{0, 1}, Case{1, 0}})
    {
        SCOPED_TRACE(C.iRowsBefore);
        W.setTrackTableHeaders();
        W.tableTracks->setRowCount(C.iRowsBefore);
        // Cleared after the table is prepared, so that calls made by the set-up above are not
        // counted as a rebuild.
        P.Engine().ClearCalls();
        W.updateTrackListMissing();
        EXPECT_EQ(W.tableTracks->rowCount(), 2);
        // Each rebuild asks the engine whether it can reach the one rate listed.
        EXPECT_EQ(P.Engine().CallsOf("CanRatePCM").size(), C.sizeRebuilds);
    }
}

TEST(MainWindowTracks, NoFormatOrNoDestinationClearsTheSplices)
{
    QTemporaryDir Dir;
    makeFlac(Dir.filePath(QStringLiteral("a.flac")), 0.5);
    clFrontPanel P(cpTracksDocument);
    clMainWindow &W = P.Window();
    answerSplices(P.Engine());
    typeInto(W.comboBoxSource, Dir.path());
    chooseFlac(W);
    struct Case
    {
        int iFormat;
        const char *cpDestination;
        TrackLines vecCalls;
    };
    // Format index 0 is "None", as chooseFlac() fills the combo. A missing format or a missing
    // destination is enough to clear; splices are created when both are there.
    const Case Cases[] = {
        {0, "/out", {"WriterClearSplices()"}},
        {1, "", {"WriterClearSplices()"}},
        {1, "/out", {"WriterCreateSplices(\"/out\")"}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpDestination);
        W.comboBoxFormat->setCurrentIndex(C.iFormat);
        W.comboBoxDestination->setEditText(QString::fromUtf8(C.cpDestination));
        // Cleared after both controls are set, so that what their change signals may trigger does
        // not mix with the explicit updateSplices() call.
        P.Engine().ClearCalls();
        W.updateSplices();
        TrackLines vecWriter;
        // Keeps the calls whose name starts with "Writer" but not the WriterGetSplices reads. The
        // whole list is compared, so a clear followed by a create would fail as well.
        for (const std::string &strCall : P.Engine().Calls())
            if (strCall.rfind("Writer", 0) == 0 && strCall.rfind("WriterGetSplices", 0) != 0)
                vecWriter.push_back(strCall);
        EXPECT_EQ(vecWriter, C.vecCalls);
    }

    // An empty playlist keeps what the engine holds.
    typeInto(W.comboBoxSource, QString());
    // Emptying the source line may reach the writer too; the checks below concern updateSplices()
    // alone.
    P.Engine().ClearCalls();
    W.updateSplices();
    EXPECT_TRUE(P.Engine().CallsOf("WriterClearSplices").empty());
    EXPECT_TRUE(P.Engine().CallsOf("WriterCreateSplices").empty());
}

TEST(MainWindowTracks, DestinationThatIsTheSourceFolderGetsASubfolder)
{
    QTemporaryDir Dir;
    const QString strAlbum = Dir.filePath(QStringLiteral("album"));
    ASSERT_TRUE(QDir().mkdir(strAlbum));
    makeFlac(strAlbum + QStringLiteral("/song.flac"), 0.5);
    // A second name for the album folder, whose text differs from the source line although it
    // leads to the same place.
    ASSERT_TRUE(QFile::link(strAlbum, Dir.filePath(QStringLiteral("link"))));
    clFrontPanel P(cpTracksDocument);
    clMainWindow &W = P.Window();
    P.UseRates({44100}, {});
    P.Engine().Answer("CanRatePCM", true);
    typeInto(W.comboBoxSource, strAlbum);
    chooseFlac(W);
    P.Engine().WriterSetFormat(1, true, 0);
    // The rate text and the channel count are parts of the subfolder's name. Checking them first
    // separates a wrong set-up from a wrongly built path.
    ASSERT_EQ(W.comboBoxRate->currentText(), QStringLiteral("44.1k"));
    ASSERT_EQ(P.Engine().GetChannels(), 2u);
    const QString strSubfolder = strAlbum + QStringLiteral("/FLAC 44.1k 2ch");
    // The same text, the same folder with a trailing '/', and through a link.
    for (const QString &strDestination : {strAlbum, strAlbum + QLatin1Char('/'), Dir.filePath(QStringLiteral("link"))})
    {
        SCOPED_TRACE(strDestination.toStdString());
        // The folder made in the previous pass has to go, or the isDir() check would succeed
        // without anything having been created.
        QDir(strSubfolder).removeRecursively();
        W.comboBoxDestination->setEditText(strDestination);
        W.refreshTrackTable();
        EXPECT_TRUE(QFileInfo(strSubfolder).isDir());
        ASSERT_EQ(W.tableTracks->rowCount(), 1);
        // The expected path is built on the source folder's own spelling for each of the three
        // destinations, so through the link the cell still begins with the album path and not with
        // the link's.
        EXPECT_EQ(W.tableTracks->item(0, 3)->text(), strSubfolder + QStringLiteral("/song.flac"));
    }
}

TEST(MainWindowTracks, OutputPathThatIsASourceFileClearsTheSplices)
{
    QTemporaryDir Dir;
    makeFlac(Dir.filePath(QStringLiteral("a.flac")), 0.5);
    clFrontPanel P(cpTracksDocument);
    clMainWindow &W = P.Window();
    typeInto(W.comboBoxSource, Dir.path());
    chooseFlac(W);
    P.Engine().WriterSetFormat(1, true, 0);
    // Has to exist before the destination is typed, as that edit logs the line looked for.
    clLogLines Log;
    // A destination that is no folder names one output file, here the
    // source itself once the extension is added.
    typeInto(W.comboBoxDestination, Dir.filePath(QStringLiteral("a")));
    std::deque<clSplice> Splices;
    EXPECT_TRUE(P.Engine().WriterGetSplices(Splices).empty());
    // The full list is compared: the edit gives this one '!' line and no other.
    EXPECT_EQ(Log.lines('!'), TrackLines{"! clMainWindow::updateSplices(): destination overwrites source"});
    ASSERT_EQ(W.tableTracks->rowCount(), 1);
    EXPECT_EQ(W.tableTracks->item(0, 3)->text(), QString());

    // Another name is written.
    typeInto(W.comboBoxDestination, Dir.filePath(QStringLiteral("all")));
    // "all" gets the extension and becomes all.flac, which is not among the sources, so the path
    // appears in the table again.
    EXPECT_EQ(W.tableTracks->item(0, 3)->text(), Dir.filePath(QStringLiteral("all.flac")));
}

TEST(MainWindowTracks, WithoutTransportTheTableStaysAndTheFailureIsLogged)
{
    clFrontPanel P(cpTracksDocument);
    clMainWindow &W = P.Window();
    // No source has been typed, so the engine has no transport yet. The two empty rows are there
    // to show whether a failing update touches the table.
    W.tableTracks->setRowCount(2);
    clLogLines Log;
    W.updateTrackList();
    W.updateTrackListMissing();
    W.updateSplices();
    // Three calls but two lines: updateSplices() adds no '!' line of its own here.
    EXPECT_EQ(Log.lines('!'),
              (TrackLines{"! clMainWindow::updateTrackList(): clTarvanelEngine::GetTransport() == NULL",
                     "! clMainWindow::updateTrackListMissing(): clTarvanelEngine::GetTransport() == NULL"}));
    EXPECT_EQ(W.tableTracks->rowCount(), 2);
}

namespace
{

QByteArray fileDigest(const QString &strPath)
{
    QFile File(strPath);
    // An unreadable file gives an empty array, which never equals a 32-byte SHA-256 digest, so a
    // source that vanishes after its first digest was taken fails the later comparison.
    if (!File.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(File.readAll(), QCryptographicHash::Sha256);
}

// Waits up to a minute for the engine to end the run and the window to take
// Play back.
bool runEnded(clMainWindow &W)
{
    QAction *pPlay = clMainWindowTestPeer(W).Action("Play");
    // Both conditions are polled while events are processed, so the window can react to the
    // engine's end in the meantime. The result is false if the time runs out.
    return QTest::qWaitFor([&] { return !pPlay->isChecked() && pTarvanelEngine->GetState() == ENGINE_STOPPED; },
                           60000);
}

}  // namespace

TEST(MainWindowTracks, FlacFolderConvertedIntoItselfLeavesTheSourcesAlone)
{
    QTemporaryDir Dir;
    const QString strAlbum = Dir.filePath(QStringLiteral("album"));
    ASSERT_TRUE(QDir().mkdir(strAlbum));
    const QStringList Names = {QStringLiteral("first.flac"), QStringLiteral("second.flac")};
    for (const QString &strName : Names)
        runTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                        QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                        QStringLiteral("16"), strAlbum + QLatin1Char('/') + strName,
                                        QStringLiteral("synth"), QStringLiteral("0.3"), QStringLiteral("sine"),
                                        QStringLiteral("440")});
    // Taken before the window exists, so the digests describe the sources untouched by the
    // program.
    std::vector<QByteArray> vecBefore;
    for (const QString &strName : Names)
        vecBefore.push_back(fileDigest(strAlbum + QLatin1Char('/') + strName));

    clEngineWindow EW("<settings><engine type=\"null\"><defaults/></engine></settings>");
    clMainWindow &W = EW.Window();
    W.createEngine();
    W.setDefaults(false);
    showActive(W);
    // The subfolder's name is built from the text of this combo, so it has to be filled by now.
    ASSERT_GT(W.comboBoxRate->count(), 0);
    typeInto(W.comboBoxSource, strAlbum);
    // The same folder, written with a trailing separator.
    typeInto(W.comboBoxDestination, strAlbum + QLatin1Char('/'));
    pickRowText(W.comboBoxFormat, "FLAC");
    QTest::mouseClick(W.checkBoxFreeRun, Qt::LeftButton);
    ASSERT_TRUE(pTarvanelEngine->GetFreeRunning());

    // Rate and channels come from the engine's defaults here, so the name is put together from the
    // live values, in the pattern "FLAC 44.1k 2ch".
    const QString strSubfolder = strAlbum + QStringLiteral("/FLAC ") + W.comboBoxRate->currentText() +
                                 QStringLiteral(" ") + QString::number(pTarvanelEngine->GetChannels()) +
                                 QStringLiteral("ch");
    ASSERT_EQ(W.tableTracks->rowCount(), 2);
    for (int iRow = 0; iRow < 2; iRow++)
        EXPECT_EQ(W.tableTracks->item(iRow, 3)->text(), strSubfolder + QLatin1Char('/') + Names[iRow]);
    clickTool(W, "Play");
    // The outputs are read below, so the run has to be over first.
    ASSERT_TRUE(runEnded(W));

    for (int i = 0; i < 2; i++)
    {
        SCOPED_TRACE(Names[i].toStdString());
        // Equal digests show the source unchanged byte for byte; flac's test mode below decodes
        // the output to show that it is a whole file.
        EXPECT_EQ(fileDigest(strAlbum + QLatin1Char('/') + Names[i]), vecBefore[size_t(i)]);
        const QString strOutput = strSubfolder + QLatin1Char('/') + Names[i];
        ASSERT_TRUE(QFileInfo(strOutput).isFile());
        runTool(QStringLiteral("flac"), {QStringLiteral("-s"), QStringLiteral("-t"), strOutput});
    }
    clEngineWindow::settle();
}

TEST(MainWindowTracks, StopRedrawsThePanelsAndRebuildsTheSplices)
{
    QTemporaryDir Dir;
    makeFlac(Dir.filePath(QStringLiteral("song.flac")), 0.5, {QStringLiteral("ALBUM=Kept until Stop")});
    clFrontPanel P(cpTracksDocument);
    clMainWindow &W = P.Window();
    answerSplices(P.Engine());
    typeInto(W.comboBoxSource, Dir.path());
    chooseFlac(W);
    W.comboBoxDestination->setEditText(QStringLiteral("/out"));
    // Puts values on the panels that differ from the zeros expected after Stop, so that a missing
    // redraw is noticed.
    W.showTrackInfo(QStringLiteral("01 / 01"), 4, 1);
    W.showTimeInfo(QStringLiteral("00:09"), 96000, 24, 2);
    // Without this the check that the album is gone after Stop could pass although it had never
    // been shown.
    ASSERT_TRUE(W.labelAlbum->text().contains(QStringLiteral("Kept until Stop")));
    P.Engine().ClearCalls();
    clickTool(W, "Stop");
    // Exactly one call, with the destination that was set without pressing Return.
    EXPECT_EQ(P.Engine().CallsOf("WriterCreateSplices"), TrackLines{"WriterCreateSplices(\"/out\")"});
    EXPECT_FALSE(W.labelAlbum->text().contains(QStringLiteral("Kept until Stop")));
    EXPECT_TRUE(W.labelAlbum->text().contains(QStringLiteral("00 / 00")));
    EXPECT_TRUE(W.labelAlbum->text().contains(QStringLiteral("</b>0 / 0")));
    EXPECT_TRUE(W.labelTrack->text().contains(QStringLiteral("00:00</font>")));
    EXPECT_FALSE(W.labelTrack->text().contains(QStringLiteral("&#8594;")));
    EXPECT_EQ(P.Peer().LastLimited(), 0u);
}
