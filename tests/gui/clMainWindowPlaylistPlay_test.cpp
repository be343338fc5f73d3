// Playlist editing while real engines play on the null back-end: a transient
// address gone once played, Clear during play from another transport and
// from the playlist, and pictures of a loaded playlist and of the question
// about imported shell commands.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/MenuTestSupport.h"
#include "tests/gui/PlaybackSupport.h"
#include "tests/gui/SourceTestSupport.h"

namespace
{

using RowNames = std::vector<std::string>;

// Every window in this file starts from these settings, whose null engine lets the tests play
// without a sound device.
const char *const cpPlayDocument = "<settings><engine type=\"null\" volume_min=\"-60\" volume_limit=\"0\">"
                                   "<defaults samplerate=\"44100\"/></engine><interface/></settings>";

}  // namespace

// Both tones play through before Play is released, so the check covers one entry that must vanish
// and one that must survive the same run.
TEST(MainWindowPlaylistPlay, TransientAddressIsDroppedOnceItHasPlayed)
{
    QTemporaryDir Folder;
    const std::string strOnce = soxTone(Folder.path(), "once.wav", 0.3);
    const std::string strKept = soxTone(Folder.path(), "kept.wav", 0.3);
    clEngineWindow EW(cpPlayDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    showActive(W);
    // The second argument marks the entry as transient; kept.wav is added without it and so stays
    // in the list.
    W.playlistAdd(QString::fromStdString("file://" + strOnce), true);
    W.playlistAdd(QString::fromStdString(strKept));
    ASSERT_EQ(tableFileNames(W), (RowNames{"once.wav", "kept.wav"}));
    clickTool(W, "Play");
    // The minute is only a ceiling: the wait ends as soon as the button is released, after about
    // 0.6 seconds of tone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !EW.Peer().Action("Play")->isChecked(); }, 60000));
    EXPECT_EQ(tableFileNames(W), RowNames{"kept.wav"});
    EXPECT_EQ(pTarvanelEngine->GetPlaylist()->GetLastTrack(), 1u);
    EW.settle();
}

TEST(MainWindowPlaylistPlay, ClearDuringPlay)
{
    QTemporaryDir Folder, Album;
    const std::string strFirst = soxTone(Folder.path(), "first.wav", 30.0);
    const std::string strSecond = soxTone(Folder.path(), "second.wav", 1.0);
    soxTone(Album.path(), "album.wav", 30.0);
    clEngineWindow EW(cpPlayDocument);
    clMainWindow &W = EW.Window();
    readyToPlaySlowly(EW);
    QAction *pPlay = EW.Peer().Action("Play");

    // From another transport: playback stops and the emptied playlist
    // becomes the transport.
    W.playlistAdd(QString::fromStdString(strSecond));
    // The table now shows the folder's file while second.wav waits in the playlist, which is why
    // the transport is checked not to be the playlist before clearing.
    typeInto(W.comboBoxSource, Album.path());
    ASSERT_EQ(tableFileNames(W), RowNames{"album.wav"});
    clickTool(W, "Play");
    ASSERT_TRUE(waitForEngineState(ENGINE_PLAYING));
    ASSERT_FALSE(pTarvanelEngine->IsPlaylistTransport());
    // The state is read right after this call with no wait, so the stop has to be complete when it
    // returns.
    W.clearPlaylistTriggered();
    EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
    EXPECT_TRUE(pTarvanelEngine->IsPlaylistTransport());
    EXPECT_TRUE(pTarvanelEngine->PlaylistIsEmpty());
    EXPECT_EQ(W.tableTracks->rowCount(), 0);
    EXPECT_FALSE(pPlay->isChecked());
    EXPECT_TRUE(pPlay->isEnabled());

    // From the playlist: the entry playing stays and plays on.
    W.playlistAdd(QString::fromStdString(strFirst));
    W.playlistAdd(QString::fromStdString(strSecond));
    clickTool(W, "Play");
    ASSERT_TRUE(waitForEngineState(ENGINE_PLAYING));
    // Of the two entries only second.wav goes: first.wav is the one playing, and removing it would
    // take the track away from the running engine.
    clickTool(W, "Clear playlist");
    EXPECT_EQ(tableFileNames(W), RowNames{"first.wav"});
    EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_PLAYING);
    EXPECT_TRUE(pPlay->isChecked());
    clickTool(W, "Stop");
    EW.settle();
}

TEST(XvfbMainWindowPlaylist, ScreenshotsOfALoadedPlaylistAndTheScriptQuestion)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    QTemporaryDir Folder;
    QByteArray List = "#EXTM3U\n";
    for (const char *cpName : {"01 Overture.flac", "02 Aria.flac", "03 Finale.flac"})
    {
        const QString strPath = Folder.filePath(QString::fromUtf8(cpName));
        // The title is the file name without its number and extension: "01 Overture.flac" loses
        // three characters in front and five at the end, leaving "Overture".
        makeFlac(strPath, 1.5, {QStringLiteral("TITLE=") + QString::fromUtf8(cpName).mid(3).chopped(5)}, 44100);
        List += strPath.toUtf8() + "\n";
    }
    const QString strList = Folder.filePath(QStringLiteral("evening.m3u8"));
    {
        // The inner block closes the file, which flushes the list to disk before the window reads
        // it.
        QFile File(strList);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(List);
    }
    const QString strIncoming = Folder.filePath(QStringLiteral("incoming.xml"));
    {
        QFile File(strIncoming);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        // The two script attributes are the shell commands that make the import ask its question.
        File.write("<settings><engine type=\"null\"><input name=\"Turntable\" type=\"alsa\" "
                   "pre_script=\"amixer set Capture 80%\" post_script=\"logger capture started\"/>"
                   "</engine><interface/></settings>");
    }
    // Qt's own file dialog, which the answers know, not the desktop's.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    clEngineWindow EW(cpPlayDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    W.resize(1100, 700);
    {
        // The script must exist before the click, because the modal dialog is answered while the
        // click is still being handled.
        clModalScript Script;
        Script.name(strList);
        clickTool(W, "Open playlist");
    }
    ASSERT_EQ(W.tableTracks->rowCount(), 3);
    QTest::qWait(200);
    // Saving an image does not create missing folders.
    QDir().mkpath(QStringLiteral("screenshots"));
    const QImage Shot = W.screen()->grabWindow(W.winId()).toImage();
    EXPECT_TRUE(Shot.save(QStringLiteral("screenshots/mainWindowPlaylist.png")));

    // The question about the imported commands, pictured before it is
    // answered.
    QImage QuestionShot;
    {
        clModalScript Script;
        Script.name(strIncoming).button(QMessageBox::No);
        Script.fnBeforeAnswer = [&QuestionShot](QWidget &Modal) {
            // The file dialog is passed over here, so only the message box gets pictured.
            if (qobject_cast<QMessageBox *>(&Modal) == nullptr)
                return;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&Modal));
            QTest::qWait(200);
            QuestionShot = Modal.screen()->grabWindow(Modal.winId()).toImage();
        };
        W.actionImportSettings->trigger();
    }
    // The attribute holds for the whole process, so it is put back for the tests that follow.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    // The image stays null unless the question really appeared.
    ASSERT_FALSE(QuestionShot.isNull());
    EXPECT_TRUE(QuestionShot.save(QStringLiteral("screenshots/importScriptsQuestion.png")));
    // The re-created engine's restored source line starts a fade that ends
    // later here than offscreen.
    QTest::qWait(1000);
    EW.settle();
}
