// The source, track table and track panels on an X server, for a person to
// look at.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/ProcessingRowSupport.h"
#include "tests/gui/SourceTestSupport.h"

TEST(XvfbMainWindowSource, FolderWithCoverTagsAndDestinationsSaved)
{
    // The grab further down needs a real screen, so other Qt platforms skip the test.
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    QTemporaryDir Dir;
    const QString strAlbum = Dir.filePath(QStringLiteral("Blue Album"));
    const QString strOut = Dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(strAlbum));
    ASSERT_TRUE(QDir().mkdir(strOut));
    const char *const cpTitles[] = {"Morning", "Noon <b>&amp;</b> Night"};
    // The first track becomes "01 song.flac" with 65 seconds, the second "02 song.flac" with 125.
    for (int i = 0; i < 2; i++)
        makeFlac(strAlbum + QStringLiteral("/%1 song.flac").arg(i + 1, 2, 10, QLatin1Char('0')), 65 + 60 * i,
                 {QStringLiteral("TRACKNUMBER=%1").arg(i + 1), QStringLiteral("TITLE=") + QString::fromUtf8(cpTitles[i]),
                  QStringLiteral("ARTIST=The Quartet"), QStringLiteral("ALBUMARTIST=The Quartet"),
                  QStringLiteral("ALBUM=Blue Album"), QStringLiteral("GENRE=Jazz"), QStringLiteral("DATE=1961")},
                 44100);
    QImage Cover(120, 120, QImage::Format_RGB32);
    Cover.fill(QColor(30, 60, 160));
    // Draws squares of 20 pixels. At the centre (60, 60) the sum is 3 + 3 = 6, which is even, so
    // that pixel gets the lighter colour.
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 120; x += 1)
            if ((x / 20 + y / 20) % 2 == 0)
                Cover.setPixel(x, y, qRgb(230, 200, 40));
    ASSERT_TRUE(Cover.save(strAlbum + QStringLiteral("/cover.png")));

    clEngineWindow EW("<settings><engine type=\"null\"><defaults/></engine></settings>");
    clMainWindow &W = EW.Window();
    W.createEngine();
    W.setDefaults(false);
    W.show();
    // The window has to be on the screen before its pixels can be grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    typeInto(W.comboBoxDestination, strOut);
    pickRowText(W.comboBoxFormat, "FLAC");
    typeInto(W.comboBoxSource, strAlbum);
    ASSERT_EQ(W.tableTracks->rowCount(), 2);
    // 65 seconds read as one minute and five.
    EXPECT_EQ(W.tableTracks->item(0, 1)->text(), QStringLiteral("1:05"));
    EXPECT_EQ(W.tableTracks->item(1, 3)->text(), strOut + QStringLiteral("/02 song.flac"));
    EXPECT_EQ(W.labelPicture->pixmap(Qt::ReturnByValue).size(), QSize(120, 120));
    // The second track's texts, its title's markup shown as typed.
    W.loadTrackImage(2);
    W.showTimeInfo(QStringLiteral("00:00"), 0, 0, 0);
    // Runs the event loop for a moment so that the new texts and picture are painted before the
    // grab.
    QTest::qWait(200);

    const QImage Shot = QGuiApplication::primaryScreen()->grabWindow(W.winId()).toImage();
    // The shot covers the whole window, so the label's centre is converted to window coordinates.
    const QPoint Centre = W.labelPicture->mapTo(&W, W.labelPicture->rect().center());
    // The second point lies near the right edge at half height. Different colours there show that
    // the cover was really drawn.
    EXPECT_NE(Shot.pixel(Centre), Shot.pixel(W.width() - 2, W.height() / 2));
    // The path is relative, so the picture lands below the directory the test is run from.
    ASSERT_TRUE(QDir().mkpath("screenshots"));
    EXPECT_TRUE(Shot.save("screenshots/sourceAndTracks.png"));
    clEngineWindow::settle();
}
