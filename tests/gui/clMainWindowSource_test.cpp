/*
 * Types sources into the main window's source line, or calls its selection slots directly, and
 * compares the commands that reach a recording engine with expected texts. The engine's answers
 * are set beforehand, because a refusal leads to the next attempt or to a log line instead of a
 * status message. Recorded calls pile up, so tests clear them before the step they want to judge.
 * The transport numbers in the calls pair with the status texts in the case tables, for example 1
 * with "CD transport" and 240 with "Playlist transport".
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/gui/FrontPanelSupport.h"
#include "tests/gui/SourceTestSupport.h"

namespace
{

using SourceCallList = std::vector<std::string>;

// The drive path does double duty: "cd:" is replaced by it, and typing the path itself also
// selects the CD transport.
const char cpDriveDocument[] = "<settings><engine type=\"null\" cd_drive=\"/dev/sr7\"/></settings>";

// The selection and playlist commands of the engine, in order.
SourceCallList sourceCalls(clRecordingEngine &E)
{
    // A call is recorded as text such as PlaylistAddFile("a:b.flac") and is matched by its
    // beginning. The names include the opening bracket, so a longer name with the same start does
    // not match. Other engine calls are dropped and cannot disturb the comparisons.
    SourceCallList vecOut;
    for (const std::string &strCall : E.Calls())
        for (const char *cpName : {"SetTransportLocked(", "PlaylistAddURI(", "PlaylistAddFile(", "PlaylistClear("})
            if (strCall.rfind(cpName, 0) == 0)
                vecOut.push_back(strCall);
    return vecOut;
}

// The status bar's messages since the spy was made.
QStringList shownMessages(const QSignalSpy &Spy)
{
    // Messages can replace each other quickly, so callers look for a text anywhere in this list
    // and not only at the one shown last.
    QStringList Shown;
    for (const QList<QVariant> &Arguments : Spy)
        Shown << Arguments.at(0).toString();
    return Shown;
}

}  // namespace

TEST(MainWindowSource, TypedSourcesSelectTheirTransportOrJoinThePlaylist)
{
    QTemporaryDir Dir;
    makeFlac(Dir.filePath(QStringLiteral("a:b.flac")), 0.1);
    // The typed names are relative, so "a:b.flac" is found only while this folder is the current
    // one.
    const clScopedCurrentDir InDir(Dir.path());
    struct Case
    {
        const char *cpDocument;
        const char *cpTyped;
        SourceCallList vecCalls;
        const char *cpStatus;  // null: the status bar is not written
    };
    // Without a configured drive, "cd:" is not a CD source and goes to the playlist transport with
    // its text unchanged.
    const char *cpNoDrive = "<settings><engine type=\"null\"/></settings>";
    // The prefix "input:" is removed before the engine sees the name, while "audio:" stays part of
    // it. Playlist extensions match in capitals too, but the capture prefix does not. A name that
    // is neither an address nor an existing file causes no call at all.
    const Case Cases[] = {
        {cpDriveDocument, "cd:whatever", {"SetTransportLocked(1, \"/dev/sr7\")"}, "CD transport"},
        {cpDriveDocument, "/dev/sr7", {"SetTransportLocked(1, \"/dev/sr7\")"}, "CD transport"},
        {cpNoDrive, "cd:", {"SetTransportLocked(240, \"cd:\")"}, "Playlist transport"},
        {cpDriveDocument, "audio:hw/48000/2", {"SetTransportLocked(5, \"audio:hw/48000/2\")"}, "Audio input transport"},
        {cpDriveDocument, "input:Mic", {"SetTransportLocked(5, \"Mic\")"}, "Input transport"},
        {cpDriveDocument, "LIST.PLS", {"SetTransportLocked(240, \"LIST.PLS\")"}, "Playlist transport"},
        {cpDriveDocument, "http://127.0.0.1:9/gone.m3u8", {"SetTransportLocked(240, \"http://127.0.0.1:9/gone.m3u8\")"},
         "Playlist transport"},
        // Not the capture prefix (case), but an address: appended.
        {cpDriveDocument, "Audio:x",
         {"PlaylistClear()", "SetTransportLocked(240, \"\")", "PlaylistAddURI(\"Audio:x\", 0, 0, null, false, false)"},
         "Playlist transport"},
        // One character before ':' is a local path, here an existing file.
        {cpDriveDocument, "a:b.flac", {"PlaylistClear()", "SetTransportLocked(240, \"\")", "PlaylistAddFile(\"a:b.flac\")"},
         "Playlist transport"},
        {cpDriveDocument, "nothing-here.flac", {}, nullptr},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpTyped);
        // A new panel for each case, so the transport left by one case does not affect how the
        // next source is handled.
        clFrontPanel P(C.cpDocument);
        P.Engine().Answer("SetTransportLocked", true);
        P.Engine().Answer("PlaylistAddURI", true);
        P.Engine().Answer("PlaylistAddFile", true);
        // The drive text is taken when a selection reads the settings.
        P.Peer().SetTransport("cd:");
        // Drops the call made by the preparatory selection above, which would otherwise head the
        // list.
        P.Engine().ClearCalls();
        // A marker text: if it is still there afterwards, the source line wrote nothing to the
        // status bar.
        P.Window().statusBarW->showMessage(QStringLiteral("before"));
        typeInto(P.Window().comboBoxSource, QString::fromUtf8(C.cpTyped));
        EXPECT_EQ(sourceCalls(P.Engine()), C.vecCalls);
        EXPECT_EQ(P.Window().statusBarW->currentMessage(),
                  C.cpStatus != nullptr ? QString::fromUtf8(C.cpStatus) : QStringLiteral("before"));
    }
}

TEST(MainWindowSource, FolderIsOfferedToTheFourReadersInOrder)
{
    QTemporaryDir Dir;
    clFrontPanel P(cpDriveDocument);
    // Every selection is refused, which forces the window through its whole list of readers.
    P.Engine().Answer("SetTransportLocked", false);
    clLogLines Lines;
    typeInto(P.Window().comboBoxSource, Dir.path());
    const std::string strDir = Dir.path().toStdString();
    // The order is DSDIFF/DSF, FLAC, RIFF/AIFF, WavPack. The playlist is neither cleared nor
    // selected when all four refuse.
    EXPECT_EQ(sourceCalls(P.Engine()), (SourceCallList{"SetTransportLocked(3, \"" + strDir + "\")",
                                              "SetTransportLocked(2, \"" + strDir + "\")",
                                              "SetTransportLocked(4, \"" + strDir + "\")",
                                              "SetTransportLocked(6, \"" + strDir + "\")"}));
    // Four refusals give one log line, not four.
    EXPECT_EQ(Lines.lines('#'),
              SourceCallList{"# clMainWindow::setTransport(): clTarvanelEngine::SetTransport(): failed"});
    // A refusal leaves the panel as it was but for the emptied table.
    EXPECT_EQ(P.Window().tableTracks->rowCount(), 0);
}

TEST(MainWindowSource, RealFolderAndPlaylistSetThePlaylistActions)
{
    QTemporaryDir Dir;
    makeFlac(Dir.filePath(QStringLiteral("one.flac")), 0.5);
    makeFlac(Dir.filePath(QStringLiteral("two.flac")), 0.5);
    clFrontPanel P(cpDriveDocument);
    answerSplices(P.Engine());
    clMainWindow &W = P.Window();
    QAction *pClear = P.Peer().Action("Clear playlist");
    QAction *pSave = P.Peer().Action("Save playlist");
    QAction *pActivate = P.Peer().Action("Activate playlist transport");
    // The actions are looked up by their text, so a renamed one ends the test here and not with a
    // null pointer below.
    ASSERT_NE(pClear, nullptr);
    ASSERT_NE(pSave, nullptr);
    ASSERT_NE(pActivate, nullptr);

    QSignalSpy Messages(W.statusBarW, &QStatusBar::messageChanged);
    typeInto(W.comboBoxSource, Dir.path());
    const std::string strDir = Dir.path().toStdString();
    // The first reader refuses the folder and the second takes it, so 4 and 6 are not tried.
    EXPECT_EQ(sourceCalls(P.Engine()), (SourceCallList{"SetTransportLocked(3, \"" + strDir + "\")",
                                              "SetTransportLocked(2, \"" + strDir + "\")"}));
    EXPECT_TRUE(shownMessages(Messages).contains(QStringLiteral("FLAC transport")));
    // While a folder is the transport there is no playlist to clear or save, but the playlist can
    // be activated. The three states flip once it is the transport.
    EXPECT_FALSE(pClear->isEnabled());
    EXPECT_FALSE(pSave->isEnabled());
    EXPECT_TRUE(pActivate->isEnabled());
    ASSERT_EQ(W.tableTracks->rowCount(), 2);
    // Rows of a folder show the bare file name; files appended to the playlist show their full
    // path, as checked at the end of this test.
    EXPECT_EQ(W.tableTracks->item(1, 2)->text(), QStringLiteral("two.flac"));

    // An empty line makes the emptied playlist the transport.
    P.Engine().ClearCalls();
    typeInto(W.comboBoxSource, QString());
    EXPECT_EQ(sourceCalls(P.Engine()), (SourceCallList{"PlaylistClear()", "SetTransportLocked(240, \"\")"}));
    EXPECT_TRUE(shownMessages(Messages).contains(QStringLiteral("Playlist transport")));
    EXPECT_TRUE(pClear->isEnabled());
    EXPECT_TRUE(pSave->isEnabled());
    EXPECT_FALSE(pActivate->isEnabled());
    EXPECT_EQ(W.tableTracks->rowCount(), 0);
    // ... and once it is, nothing more happens.
    P.Engine().ClearCalls();
    // An empty source is meant to activate the playlist. It is active already, so it must not be
    // cleared or selected a second time.
    W.transportSelected(QString());
    EXPECT_TRUE(sourceCalls(P.Engine()).empty());

    // Files appended one after the other; with start the new row is current.
    W.transportSelected(Dir.filePath(QStringLiteral("one.flac")), false);
    W.transportSelected(Dir.filePath(QStringLiteral("two.flac")), true);
    // No clearing and no selection come before the additions, because the playlist is already the
    // transport. Were it cleared here, the second file would replace the first.
    EXPECT_EQ(sourceCalls(P.Engine()),
              (SourceCallList{"PlaylistAddFile(\"" + strDir + "/one.flac\")", "PlaylistAddFile(\"" + strDir + "/two.flac\")"}));
    ASSERT_EQ(W.tableTracks->rowCount(), 2);
    EXPECT_EQ(W.tableTracks->item(0, 2)->text(), Dir.filePath(QStringLiteral("one.flac")));
    // Rows count from zero, so this is the second file, the one added with start set.
    EXPECT_EQ(W.tableTracks->currentRow(), 1);
}

TEST(MainWindowSource, EditsWhilePlayingAreDroppedAndBothEditsAreTraced)
{
    clFrontPanel P(cpDriveDocument);
    clMainWindow &W = P.Window();
    P.Engine().Answer("SetTransportLocked", true);
    clQtWarnings Debug;
    clLogLines Lines;
    // The checked Play action stands for a running playback; the engine itself plays nothing in
    // this test.
    P.Peer().Action("Play")->setChecked(true);
    typeInto(W.comboBoxSource, QStringLiteral("audio:x"));
    typeInto(W.comboBoxDestination, QStringLiteral("/out"));
    EXPECT_TRUE(sourceCalls(P.Engine()).empty());
    // A dropped edit leaves no trace either, neither for the source nor for the destination.
    EXPECT_TRUE(Debug.Debug.filter(QStringLiteral(" edit: ")).isEmpty());

    P.Peer().Action("Play")->setChecked(false);
    // The same texts as before now take effect, so it was the Play state and not their content
    // that held them back.
    typeInto(W.comboBoxSource, QStringLiteral("audio:x"));
    typeInto(W.comboBoxDestination, QStringLiteral("/out"));
    EXPECT_EQ(sourceCalls(P.Engine()), SourceCallList{"SetTransportLocked(5, \"audio:x\")"});
    EXPECT_EQ(Debug.Debug.filter(QStringLiteral(" edit: ")),
              (QStringList{QStringLiteral("source edit: audio:x"), QStringLiteral("destination edit: /out")}));
    // The source edit also goes to the log file, as its first line of this kind.
    EXPECT_EQ(Lines.lines(' ').front(), "  Source edit: audio:x");
}

TEST(MainWindowSource, SecondSelectionByKindSelectsOnlyTheNamedKinds)
{
    struct Case
    {
        int iKind;
        const char *cpCall;
        const char *cpStatus;
    };
    // Kinds 5 and 7 are not among those this slot selects, and the engine is then asked for
    // transport 0. That holds for 5 too, although typed audio sources do use it.
    const Case Cases[] = {
        {1, "SetTransportLocked(1, \"x\")", "CD transport"},
        {2, "SetTransportLocked(2, \"x\")", "FLAC transport"},
        {3, "SetTransportLocked(3, \"x\")", "DSDIFF/DSF transport"},
        {4, "SetTransportLocked(4, \"x\")", "RIFF/AIFF transport"},
        {6, "SetTransportLocked(6, \"x\")", "WavPack transport"},
        {240, "SetTransportLocked(240, \"x\")", "Playlist transport"},
        {5, "SetTransportLocked(0, \"x\")", nullptr},
        {7, "SetTransportLocked(0, \"x\")", nullptr},
    };
    clFrontPanel P(cpDriveDocument);
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.iKind);
        // The engine accepts the named kinds and refuses the others, so both the status text and
        // the failure line are exercised.
        P.Engine().Answer("SetTransportLocked", C.cpStatus != nullptr);
        P.Engine().ClearCalls();
        P.Window().statusBarW->showMessage(QStringLiteral("before"));
        clLogLines Lines;
        // The slot is called by its name through Qt's meta-object system. The result is false if
        // no slot of that name and signature exists, so it has to be checked.
        ASSERT_TRUE(QMetaObject::invokeMethod(&P.Window(), "setTransport2", Q_ARG(int, C.iKind),
                                              Q_ARG(QString, QStringLiteral("x"))));
        // Clearing the playlist belongs to kind 240 alone and is counted separately below, which
        // leaves one expected selection per case.
        SourceCallList vecSelections;
        for (const std::string &strCall : sourceCalls(P.Engine()))
            if (strCall != "PlaylistClear()")
                vecSelections.push_back(strCall);
        EXPECT_EQ(vecSelections, SourceCallList{C.cpCall});
        EXPECT_EQ(P.Engine().CallsOf("PlaylistClear").size(), C.iKind == 240 ? 1u : 0u);
        if (C.cpStatus != nullptr)
            EXPECT_EQ(P.Window().statusBarW->currentMessage(), QString::fromUtf8(C.cpStatus));
        else
            EXPECT_EQ(Lines.lines('#'),
                      SourceCallList{"# clMainWindow::setTransport2(): clTarvanelEngine::SetTransport(): failed"});
    }
}

TEST(MainWindowSource, AddressesAreToldFromLocalPaths)
{
    struct Case
    {
        const char *cpText;
        bool bAddress;
    };
    // An address needs at least two characters before the colon. "C:\x" and "a:b" have one and
    // ":x" has none, so they are local paths, while "//host:80" has six and counts as an address.
    // The rule keeps drive letters from being taken for a scheme.
    for (const Case &C : {Case{"audio:x", true}, Case{"http://h", true}, Case{"//host:80", true},
                          Case{"C:\\x", false}, Case{"a:b", false}, Case{":x", false}, Case{"abc", false},
                          Case{"", false}})
    {
        SCOPED_TRACE(C.cpText);
        EXPECT_EQ(clMainWindow::isURI(QString::fromUtf8(C.cpText)), C.bAddress);
    }
}

TEST(MainWindowSource, StartPlaysAFolderWholeAndAnAppendedFileByItsRow)
{
    QTemporaryDir Dir;
    makeFlac(Dir.filePath(QStringLiteral("one.flac")), 0.2);
    makeFlac(Dir.filePath(QStringLiteral("two.flac")), 0.2);
    clFrontPanel P(cpDriveDocument);
    clMainWindow &W = P.Window();
    answerSplices(P.Engine());
    P.UseRates({44100}, {});
    P.Engine().Answer("CanRatePCM", true);
    // Skipped commands are still recorded, as the expectations below rely on.
    P.Engine().Skip("PlayLocked");
    P.Engine().Skip("GoTo");

    W.transportSelected(Dir.path(), true);
    // For a folder the start covers the whole transport: -1 names no single track, and no GoTo
    // follows.
    EXPECT_EQ(P.Engine().CallsOf("PlayLocked"), SourceCallList{"PlayLocked(-1, false)"});
    EXPECT_TRUE(P.Engine().CallsOf("GoTo").empty());

    W.stopTriggered(false);
    // The empty line makes the emptied playlist the transport, so the two files below are appended
    // and do not replace a folder.
    typeInto(W.comboBoxSource, QString());
    P.Engine().ClearCalls();
    W.transportSelected(Dir.filePath(QStringLiteral("one.flac")), false);
    W.transportSelected(Dir.filePath(QStringLiteral("two.flac")), true);
    EXPECT_TRUE(P.Engine().CallsOf("PlayLocked").empty());
    // The engine counts tracks from one, so the second row is track 2. The first file was added
    // without start and causes no command.
    EXPECT_EQ(P.Engine().CallsOf("GoTo"), SourceCallList{"GoTo(2)"});
}

// The line reports its text again when the focus leaves it: a typed file
// joins the playlist once.
TEST(MainWindowSource, TypedFileJoinsOnceWhenTheFocusLeaves)
{
    QTemporaryDir Dir;
    const QString strFile = Dir.filePath(QStringLiteral("song.flac"));
    makeFlac(strFile, 0.1);
    clFrontPanel P("<settings><engine type=\"null\"/></settings>");
    P.Engine().Answer("SetTransportLocked", true);
    P.Engine().Answer("PlaylistAddFile", true);
    P.Window().show();
    // Focus changes take effect only in the active window; without this the source line would
    // never gain the focus or lose it.
    QApplication::setActiveWindow(&P.Window());
    P.Window().comboBoxSource->setFocus();
    P.Engine().ClearCalls();
    typeInto(P.Window().comboBoxSource, strFile);
    // Moving the focus makes the line report its unchanged text a second time, which is the event
    // under test.
    P.Window().comboBoxDestination->setFocus();
    QApplication::processEvents();
    // Proves that the focus really moved. Otherwise a count of one would say nothing about the
    // second report.
    EXPECT_FALSE(P.Window().comboBoxSource->hasFocus());
    EXPECT_EQ(P.Engine().CallsOf("PlaylistAddFile").size(), 1u);
}
