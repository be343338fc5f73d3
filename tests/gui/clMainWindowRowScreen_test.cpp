// The processing row on an X server; ctest runs it under xvfb-run.
#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/gui/ProcessingRowSupport.h"

namespace
{

QImage grabRowWindow(const QWidget &Window)
{
    // The grab reads the screen, not the widgets, so pending paints need time to reach the X
    // server first.
    QTest::qWait(200);
    // One common pixel format, because images of different formats compare as unequal whatever
    // they show.
    return QGuiApplication::primaryScreen()->grabWindow(Window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The part of Shot that pWidget covers in the window.
QImage widgetArea(const QImage &Shot, const QWidget *pWidget)
{
    // mapTo() gives the position relative to the window's top left corner, which is also the
    // origin of the shot.
    return Shot.copy(QRect(pWidget->mapTo(pWidget->window(), QPoint(0, 0)), pWidget->size()));
}

}  // namespace

TEST(XvfbProcessingRow, Mp3ChoiceAndTheOneBitLockOnScreen)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    clRowSources Sources;
    clFrontPanel P(cpRowDocument);
    buildRow(P);
    clMainWindow &W = P.Window();
    P.Peer().VolumeControl() = true;
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));

    // MP3 and its bit rate are chosen before the first shot, so that comboBoxBits has a text there
    // which must look different once the row is locked.
    pickRowText(W.comboBoxFormat, "MP3");
    pickRowText(W.comboBoxBits, "ABR 192kbps");
    ASSERT_TRUE(P.Engine().SetTransport(4, Sources.Wave(44100).c_str()));
    W.updateSDMmode();
    const QImage PcmShot = grabRowWindow(W);

    pickRowText(W.comboBoxMode, "SDM (DSD)");
    ASSERT_TRUE(P.Engine().SetTransport(3, Sources.Dsf().c_str()));
    W.updateSDMmode();
    // Confirms the lock in the widget's state first; a difference between the shots can then be
    // put down to it.
    ASSERT_FALSE(W.comboBoxResampling->isEnabled());
    const QImage LockedShot = grabRowWindow(W);

    // Each control of the row shows a new text or state.
    for (const QWidget *pCombo : {static_cast<QWidget *>(W.comboBoxMode), static_cast<QWidget *>(W.comboBoxResampling),
                                  static_cast<QWidget *>(W.comboBoxDither), static_cast<QWidget *>(W.comboBoxRate),
                                  static_cast<QWidget *>(W.comboBoxBits), static_cast<QWidget *>(W.dialVolume)})
        EXPECT_NE(widgetArea(PcmShot, pCombo), widgetArea(LockedShot, pCombo)) << pCombo->objectName().toStdString();
    // The path is relative, so the pictures land under the working directory of the test run;
    // mkpath() also succeeds when the directory exists.
    ASSERT_TRUE(QDir().mkpath("screenshots"));
    EXPECT_TRUE(PcmShot.save("screenshots/processingRowMp3.png"));
    EXPECT_TRUE(LockedShot.save("screenshots/processingRowOneBitLocked.png"));
}
