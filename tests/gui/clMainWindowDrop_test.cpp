// Drops onto the window, as Qt delivers them: folders, playlist files, other
// files, vanished paths and addresses, onto a single-file transport or the
// playlist; plain text refused.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/SourceTestSupport.h"

namespace
{

using DropLines = std::vector<std::string>;

const char cpDropDocument[] = "<settings><engine type=\"null\"/></settings>";

// Delivers a drag entering and, when it was accepted, the drop of Data.
bool dragAndDrop(clMainWindow &W, QMimeData &Data)
{
    const QPoint Where(W.width() / 2, W.height() / 2);
    QDragEnterEvent Enter(Where, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&W, &Enter);
    // A refused enter ends the drag here, as Qt sends no drop to a widget that declined it.
    if (!Enter.isAccepted())
        return false;
    QDropEvent Drop(Where, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers before it returns, so Data only has to outlive this call.
    QCoreApplication::sendEvent(&W, &Drop);
    return true;
}

// Reduces the recorded calls to the names of the playlist calls, in call order, so that
// "PlaylistClear()" becomes "PlaylistClear". The bracket in each pattern keeps a longer name with
// the same beginning from matching.
DropLines dropCalls(clRecordingEngine &E)
{
    DropLines vecOut;
    for (const std::string &strCall : E.Calls())
        for (const char *cpName : {"PlaylistAddURI(", "PlaylistAddFile(", "PlaylistAddDirectory(", "PlaylistLoad(",
                                   "PlaylistClear("})
            if (strCall.rfind(cpName, 0) == 0)
                vecOut.push_back(strCall.substr(0, strCall.find('(')));
    return vecOut;
}

}  // namespace

TEST(MainWindowDrop, EachKindOfItemInDragOrder)
{
    QTemporaryDir Dir;
    const QString strFolder = Dir.filePath(QStringLiteral("album"));
    ASSERT_TRUE(QDir().mkpath(strFolder));
    const QString strFile = Dir.filePath(QStringLiteral("a.flac"));
    makeFlac(strFile, 0.5);
    // The upper-case ending must still be recognised as a playlist: the drop has to lead to
    // PlaylistLoad, not PlaylistAddFile.
    const QString strList = Dir.filePath(QStringLiteral("X.M3U8"));
    ASSERT_TRUE(writeTextFile(strList, strFile.toStdString() + "\n"));
    // Never created, so the drop meets a local path that does not exist.
    const QString strGone = Dir.filePath(QStringLiteral("gone.flac"));

    clFrontPanel P(cpDropDocument);
    answerSplices(P.Engine());
    P.Engine().Answer("PlaylistAddURI", true);
    P.Engine().Answer("PlaylistAddDirectory", true);
    clMainWindow &W = P.Window();
    // A single file is the current transport: the drop replaces it.
    ASSERT_TRUE(pTarvanelEngine->SetTransport(2, strFile.toUtf8().constData()));
    // Gives the source box a text, so that the check for an empty one after the drop means
    // something.
    W.comboBoxSource->setEditText(strFile);
    // Forgets the calls made while setting up; what dropCalls() returns below then belongs to the
    // drop.
    P.Engine().ClearCalls();

    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(strFolder), QUrl::fromLocalFile(strList), QUrl::fromLocalFile(strFile),
                  QUrl::fromLocalFile(strGone), QUrl(QStringLiteral("http://127.0.0.1:9/live"))});
    clLogLines Lines;
    ASSERT_TRUE(dragAndDrop(W, Data));

    // The playlist is cleared once, before the first item, and not again for the others. Four
    // calls follow for five items, because the vanished file yields none.
    EXPECT_EQ(dropCalls(P.Engine()), (DropLines{"PlaylistClear", "PlaylistAddDirectory", "PlaylistLoad",
                                                "PlaylistAddFile", "PlaylistAddURI"}));
    EXPECT_TRUE(pTarvanelEngine->IsPlaylistTransport());
    EXPECT_EQ(W.comboBoxSource->currentText(), QString());
    const std::string strF = strFile.toStdString();
    // Each item logs its drop event first and then the action taken. For the vanished file the
    // event line stands alone.
    const DropLines Expected = {
        "  Drop event: " + QUrl::fromLocalFile(strFolder).toString().toStdString(),
        "  Playlist add directory: " + strFolder.toStdString(),
        "  Drop event: " + QUrl::fromLocalFile(strList).toString().toStdString(),
        "  Load playlist: " + strList.toStdString(),
        "  Drop event: " + QUrl::fromLocalFile(strFile).toString().toStdString(),
        "  Playlist add file: " + strF,
        "  Drop event: " + QUrl::fromLocalFile(strGone).toString().toStdString(),
        "  Drop event: http://127.0.0.1:9/live",
        "  Playlist add URI: http://127.0.0.1:9/live",
    };
    // Other lines may be logged on the same channel, so only those about drops and playlist
    // additions are compared, in their order.
    DropLines Seen;
    for (const std::string &strLine : Lines.lines(' '))
        if (strLine.find("Drop event: ") != std::string::npos || strLine.find("Playlist add") != std::string::npos ||
            strLine.find("Load playlist") != std::string::npos)
            Seen.push_back(strLine);
    EXPECT_EQ(Seen, Expected);
    // The list's entry and the file: two tracks, each with its row.
    EXPECT_EQ(W.tableTracks->rowCount(), 2);

    // Onto the playlist: appended, nothing cleared; a refusal is logged.
    P.Engine().ClearCalls();
    // Makes the engine turn the address down, which must show up as an error line naming it. The
    // playlist is the transport by now, so PlaylistClear must not appear.
    P.Engine().Answer("PlaylistAddURI", false);
    QMimeData More;
    More.setUrls({QUrl(QStringLiteral("https://127.0.0.1:9/other"))});
    clLogLines MoreLines;
    ASSERT_TRUE(dragAndDrop(W, More));
    EXPECT_EQ(dropCalls(P.Engine()), DropLines{"PlaylistAddURI"});
    EXPECT_EQ(MoreLines.lines('#'), DropLines{"# Playlist add URI failed: https://127.0.0.1:9/other"});
    clEngineWindow::settle();
}

TEST(MainWindowDrop, PlainTextIsRefusedAndNothingHappens)
{
    clFrontPanel P(cpDropDocument);
    P.Engine().ClearCalls();
    QMimeData Text;
    Text.setText(QStringLiteral("/tmp/some/file.flac"));
    // The refusal comes at the enter event, so the helper returns before it sends a drop.
    EXPECT_FALSE(dragAndDrop(P.Window(), Text));
    // Dropped all the same: still nothing.
    QDropEvent Drop(QPoint(1, 1), Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
    // Sent directly, past the refused enter, to show that the drop handling by itself ignores data
    // without addresses.
    QCoreApplication::sendEvent(&P.Window(), &Drop);
    // Checks the whole record instead of dropCalls(), so an engine call of any kind would fail the
    // case.
    EXPECT_TRUE(P.Engine().Calls().empty());
}
