// Playlist editing through the window: the open and save dialogs with real
// M3U, M3U8 and PLS files, the clear and activate actions, and the slots
// that add, remove and move entries.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "tests/gui/FrontPanelSupport.h"
#include "tests/gui/MenuTestSupport.h"
#include "tests/gui/SourceTestSupport.h"

namespace
{

using Names = std::vector<std::string>;

const char cpListDocument[] = "<settings><engine type=\"null\"/></settings>";

// The location lines of an M3U file (those not starting with '#').
Names m3uLocations(const QString &strPath)
{
    QFile File(strPath);
    Names vecOut;
    // A file that cannot be opened gives one marker entry, so the comparison fails even where an
    // empty list would have been accepted.
    if (!File.open(QIODevice::ReadOnly))
        return {"(unreadable)"};
    // Splitting leaves an empty piece after the last newline, and the trimmed() test drops it
    // along with blank lines. Trimming also takes off a carriage return, so files with either line
    // ending give the same locations.
    for (const QByteArray &Line : File.readAll().split('\n'))
        if (!Line.trimmed().isEmpty() && !Line.startsWith('#'))
            vecOut.push_back(Line.trimmed().toStdString());
    return vecOut;
}

// The return type has to be void, because ASSERT_TRUE leaves a function with a plain return. A
// failure here ends the helper and marks the test failed, but the caller still runs on. The file
// is flushed and closed when File goes out of scope, so it is complete before a dialog opens it.
void writeList(const QString &strPath, const QByteArray &Text)
{
    QFile File(strPath);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Text);
}

// Reads the folder back through a QSettings object of its own, under the names the application
// uses. Objects with the same names share their values within a process, so what the window has
// just stored is seen here. A missing key gives an empty string.
QString storedPlaylistDir()
{
    QSettings Store(QString::fromUtf8(cpOrganisationName), QString::fromUtf8(cpApplicationName));
    return Store.value(QStringLiteral("MainWindow/PlaylistDir")).toString();
}

// Three short FLAC files a, b, c in Dir; their paths.
std::vector<QString> threeTracks(const QTemporaryDir &Dir)
{
    // The files belong to Dir and vanish with it, so the caller keeps the QTemporaryDir alive as
    // long as it uses the paths.
    std::vector<QString> vecPaths;
    for (const char *cpName : {"a.flac", "b.flac", "c.flac"})
    {
        vecPaths.push_back(Dir.filePath(QString::fromUtf8(cpName)));
        makeFlac(vecPaths.back(), 0.1);
    }
    return vecPaths;
}

}  // namespace

// Saves the same two entries under four typed names from one window. Each file is read back and
// compared in playlist order, then the folder remembered by the last save is checked through two
// cancelled dialogs.
TEST(MainWindowPlaylist, SaveAppendsTheSuffixUnlessPresentAndTheNextDialogStartsThere)
{
    QTemporaryDir Tracks, Lists;
    const std::vector<QString> vecTracks = threeTracks(Tracks);
    clFrontPanel P(cpListDocument);
    answerSplices(P.Engine());
    clMainWindow &W = P.Window();
    W.playlistAdd(vecTracks[0]);
    W.playlistAdd(vecTracks[1]);
    struct Case
    {
        const char *cpTyped;
        const char *cpWritten;
    };
    // The suffix is matched without regard to case, so "B.M3U8" and "d.M3u8" stay as typed. Only
    // .m3u8 counts as present: "c.m3u" is written as "c.m3u.m3u8".
    const Case Cases[] = {{"a", "a.m3u8"}, {"B.M3U8", "B.M3U8"}, {"c.m3u", "c.m3u.m3u8"}, {"d.M3u8", "d.M3u8"}};
    // The dialog's folder is compared in canonical form, as the temporary directory may be reached
    // through a symbolic link on some platforms.
    const std::string strListsDir = QFileInfo(Lists.path()).canonicalFilePath().toStdString();
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpTyped);
        clModalScript Script;
        Script.name(Lists.filePath(QString::fromUtf8(C.cpTyped)));
        P.Peer().Action("Save playlist")->trigger();
        // Exactly one dialog appears, so the save raised no error box after the file name was
        // given.
        ASSERT_EQ(Script.Seen.size(), 1u);
        EXPECT_EQ(Script.Seen[0].strTitle, "Save playlist");
        const QString strWritten = Lists.filePath(QString::fromUtf8(C.cpWritten));
        EXPECT_EQ(m3uLocations(strWritten), (Names{vecTracks[0].toStdString(), vecTracks[1].toStdString()}));
        // Each case adds one file to the folder. For "c.m3u", at index 2, three files are
        // expected; a second file left under the typed name would make it four. The index comes
        // from the address of C, so C has to stay a reference into Cases.
        EXPECT_EQ(QDir(Lists.path()).entryList(QDir::Files).size(), size_t(&C - Cases) + 1);
    }
    // The next dialog, open or save, starts in the folder last saved in;
    // cancelled, it changes nothing.
    clModalScript Script;
    // An empty name cancels a dialog. Two are queued because two dialogs follow, the open dialog
    // first and the save dialog second.
    Script.name(QString()).name(QString());
    P.Peer().Action("Open playlist")->trigger();
    P.Peer().Action("Save playlist")->trigger();
    ASSERT_EQ(Script.Seen.size(), 2u);
    EXPECT_EQ(Script.Seen[0].strText, strListsDir);
    EXPECT_EQ(Script.Seen[1].strText, strListsDir);
    EXPECT_EQ(tableFileNames(W), (Names{"a.flac", "b.flac"}));
}

// The engine is told to answer false to PlaylistSave, so the failure needs no unwritable folder.
// The file dialog is the first entry in Seen and the error box the second.
TEST(MainWindowPlaylist, RefusedSaveShowsTheBoxAndLogsNothing)
{
    QTemporaryDir Lists;
    clFrontPanel P(cpListDocument);
    P.Engine().Answer("PlaylistSave", false);
    clLogLines Lines;
    clModalScript Script;
    Script.name(Lists.filePath(QStringLiteral("refused")));
    P.Peer().Action("Save playlist")->trigger();
    ASSERT_EQ(Script.Seen.size(), 2u);
    EXPECT_EQ(Script.Seen[1].strKind, "box");
    EXPECT_EQ(Script.Seen[1].strTitle + ": " + Script.Seen[1].strText, "Error: Playlist save error!");
    // The suffix is already in place when the engine is called, and the refusal is not followed by
    // a second try.
    EXPECT_EQ(P.Engine().CallsOf("PlaylistSave"),
              Names{"PlaylistSave(\"" + Lists.filePath(QStringLiteral("refused.m3u8")).toStdString() + "\")"});
    // Neither kind of log line appears, so the box alone reports this failure.
    EXPECT_TRUE(Lines.lines('!').empty());
    EXPECT_TRUE(Lines.lines('#').empty());
}

// One window opens the three lists in turn, so each load has to replace the entries of the one
// before. If it appended, the second case would show four rows.
TEST(MainWindowPlaylist, OpenLoadsRealPlaylistsOfEachKind)
{
    QTemporaryDir Tracks, Lists;
    const std::vector<QString> vecTracks = threeTracks(Tracks);
    const QByteArray A = vecTracks[0].toUtf8(), C = vecTracks[2].toUtf8();
    struct Case
    {
        const char *cpName;
        QByteArray Text;
    };
    // Every list leaves out b.flac, which lies in the same folder as the others. A table that
    // still showed the folder would have three rows and could not pass for a loaded list. The
    // middle list is reversed, so its result differs from both neighbours.
    const Case Cases[] = {
        {"list.m3u", "#EXTM3U\n#EXTINF:1,x - a\n" + A + "\n" + C + "\n"},
        {"list.m3u8", "#EXTM3U\n" + C + "\n" + A + "\n"},
        {"list.pls", "[playlist]\nFile1=" + A + "\nTitle1=a\nFile2=" + C + "\nNumberOfEntries=2\nVersion=2\n"},
    };
    clFrontPanel P(cpListDocument);
    answerSplices(P.Engine());
    clMainWindow &W = P.Window();
    // Another transport first: the open makes the playlist current.
    typeInto(W.comboBoxSource, Tracks.path());
    ASSERT_FALSE(P.Engine().IsPlaylistTransport());
    for (const Case &K : Cases)
    {
        SCOPED_TRACE(K.cpName);
        const QString strList = Lists.filePath(QString::fromUtf8(K.cpName));
        writeList(strList, K.Text);
        clModalScript Script;
        Script.name(strList);
        P.Peer().Action("Open playlist")->trigger();
        ASSERT_EQ(Script.Seen.size(), 1u);
        EXPECT_EQ(Script.Seen[0].strTitle, "Open playlist");
        EXPECT_TRUE(P.Engine().IsPlaylistTransport());
        // The expected order is read from the text itself. Only the M3U8 list has c.flac straight
        // after its header: the M3U list has an #EXTINF line there, and the PLS text begins with
        // "[playlist]".
        const bool bReversed = K.Text.startsWith("#EXTM3U\n" + C);
        EXPECT_EQ(tableFileNames(W), bReversed ? (Names{"c.flac", "a.flac"}) : (Names{"a.flac", "c.flac"}));
        EXPECT_EQ(storedPlaylistDir(), QFileInfo(Lists.path()).canonicalFilePath());
        // There is nothing to activate while the playlist is already the current transport.
        EXPECT_FALSE(P.Peer().Action("Activate playlist transport")->isEnabled());
    }
}

TEST(MainWindowPlaylist, CancelledOpenChangesNothingNotEvenTheFolder)
{
    clFrontPanel P(cpListDocument);
    // Drops the calls made while the window was built, so any call left at the end comes from the
    // cancelled dialog.
    P.Engine().ClearCalls();
    clModalScript Script;
    Script.name(QString());
    P.Peer().Action("Open playlist")->trigger();
    ASSERT_EQ(Script.Seen.size(), 1u);
    // With no folder stored, the dialog starts in the home directory. That fallback is not written
    // to the settings, as the last check shows.
    EXPECT_EQ(Script.Seen[0].strText, QDir::homePath().toStdString());
    EXPECT_TRUE(P.Engine().Calls().empty());
    EXPECT_TRUE(storedPlaylistDir().isEmpty());
}

TEST(MainWindowPlaylist, ClearFromAnotherTransportSwitchesToTheEmptiedPlaylist)
{
    QTemporaryDir Tracks;
    const std::vector<QString> vecTracks = threeTracks(Tracks);
    clFrontPanel P(cpListDocument);
    answerSplices(P.Engine());
    clMainWindow &W = P.Window();
    // The playlist holds one entry while the table goes on to show the folder's three files.
    // Clearing therefore has to change the transport as well as empty the list before the table
    // can reach zero rows.
    W.playlistAdd(vecTracks[0]);
    typeInto(W.comboBoxSource, Tracks.path());
    ASSERT_EQ(tableFileNames(W), (Names{"a.flac", "b.flac", "c.flac"}));
    ASSERT_FALSE(P.Engine().IsPlaylistTransport());
    // By name, as nothing in the window calls it.
    ASSERT_TRUE(QMetaObject::invokeMethod(&W, "playlistClear"));
    EXPECT_TRUE(P.Engine().IsPlaylistTransport());
    EXPECT_TRUE(P.Engine().PlaylistIsEmpty());
    EXPECT_EQ(W.tableTracks->rowCount(), 0);
    EXPECT_TRUE(P.Peer().Action("Clear playlist")->isEnabled());
    EXPECT_FALSE(P.Peer().Action("Activate playlist transport")->isEnabled());

    // With the playlist current, the button empties it in place.
    W.playlistAdd(vecTracks[1]);
    ASSERT_EQ(tableFileNames(W), Names{"b.flac"});
    P.Engine().ClearCalls();
    P.Peer().Action("Clear playlist")->trigger();
    // The playlist is already current, so the transport is not set again.
    EXPECT_EQ(P.Engine().CallsOf("SetTransportLocked"), Names{});
    EXPECT_EQ(W.tableTracks->rowCount(), 0);
}

TEST(MainWindowPlaylist, AddTakesAFileAFolderOrAnAddress)
{
    QTemporaryDir Tracks, Folder;
    const std::vector<QString> vecTracks = threeTracks(Tracks);
    makeFlac(Folder.filePath(QStringLiteral("x.flac")), 0.1);
    makeFlac(Folder.filePath(QStringLiteral("y.flac")), 0.1);
    clFrontPanel P(cpListDocument);
    answerSplices(P.Engine());
    // The answer is fixed to success, so no server has to listen at the addresses. Nothing is
    // really added for them, which is why the table at the end lists files only.
    P.Engine().Answer("PlaylistAddURI", true);
    clMainWindow &W = P.Window();
    const std::string strFile = vecTracks[0].toStdString(), strFolder = Folder.path().toStdString();
    struct Case
    {
        QString strText;
        // Arrives as the second argument of PlaylistAddURI, 1 for true and 0 for false. The calls
        // for files and folders do not carry it.
        bool bTransient;
        std::string strCall;
    };
    const Case Cases[] = {
        {vecTracks[0], false, "PlaylistAddFile(\"" + strFile + "\")"},
        {Folder.path(), false, "PlaylistAddDirectory(\"" + strFolder + "\")"},
        {QStringLiteral("http://127.0.0.1:9/live"), true, "PlaylistAddURI(\"http://127.0.0.1:9/live\", 1, 0, null, false, false)"},
        {QStringLiteral("https://127.0.0.1:9/x.flac"), false,
         "PlaylistAddURI(\"https://127.0.0.1:9/x.flac\", 0, 0, null, false, false)"},
        // A drive letter and its colon are a path, here of no file.
        {QStringLiteral("C:/music/a.flac"), false, "PlaylistAddFile(\"C:/music/a.flac\")"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.strCall);
        P.Engine().ClearCalls();
        W.playlistAdd(C.strText, C.bTransient);
        Names vecAdds;
        // The shared prefix matches the file, folder and address calls alike, so a second attempt
        // of another kind would show up as an extra entry.
        for (const std::string &strCall : P.Engine().Calls())
            if (strCall.rfind("PlaylistAdd", 0) == 0)
                vecAdds.push_back(strCall);
        EXPECT_EQ(vecAdds, Names{C.strCall});
    }
    EXPECT_EQ(tableFileNames(W), (Names{"a.flac", "x.flac", "y.flac"}));
    // By name without the flag, it is false.
    P.Engine().ClearCalls();
    // Invoking with one argument works because moc also registers a form of the slot without its
    // defaulted parameter.
    ASSERT_TRUE(QMetaObject::invokeMethod(&W, "playlistAdd", Q_ARG(QString, QStringLiteral("http://127.0.0.1:9/b"))));
    EXPECT_EQ(P.Engine().CallsOf("PlaylistAddURI"),
              Names{"PlaylistAddURI(\"http://127.0.0.1:9/b\", 0, 0, null, false, false)"});
}

TEST(MainWindowPlaylist, RemoveAndMoveActOnTheEntryOfTheRow)
{
    QTemporaryDir Tracks;
    const std::vector<QString> vecTracks = threeTracks(Tracks);
    clFrontPanel P(cpListDocument);
    answerSplices(P.Engine());
    clMainWindow &W = P.Window();
    for (const QString &strTrack : vecTracks)
        W.playlistAdd(strTrack);
    struct Step
    {
        const char *cpSlot;
        int iRow;
        Names vecAfter;
    };
    // The steps build on each other, starting from a, b, c. Moving row 0 down gives b, a, c, and
    // moving row 2 up gives b, c, a. Moving row 0 up has nowhere to go and changes nothing.
    // Removing row 0 leaves c, a, and removing row 1 then leaves c.
    const Step Steps[] = {
        {"playlistMoveDown", 0, {"b.flac", "a.flac", "c.flac"}},
        {"playlistMoveUp", 2, {"b.flac", "c.flac", "a.flac"}},
        {"playlistMoveUp", 0, {"b.flac", "c.flac", "a.flac"}},
        {"playlistRemove", 0, {"c.flac", "a.flac"}},
        {"playlistRemove", 1, {"c.flac"}},
    };
    for (const Step &S : Steps)
    {
        SCOPED_TRACE(std::string(S.cpSlot) + " " + std::to_string(S.iRow));
        // The call returns false if no slot has this name and an int parameter, so a renamed slot
        // fails here and not as a wrong order.
        ASSERT_TRUE(QMetaObject::invokeMethod(&W, S.cpSlot, Q_ARG(int, S.iRow)));
        EXPECT_EQ(tableFileNames(W), S.vecAfter);
    }
}
