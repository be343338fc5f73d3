/*
 * Checks that the volume dial, the spin box, the volume keys and the invert action stay in step
 * and send the engine the right SetVolume calls. Most tests start from a clVolumePanel, act on one
 * control and then compare the recorded calls with the other controls and the status bar. The dial
 * holds whole decibels while the spin box and the engine also take fractions. The polarity is the
 * second argument of SetVolume and shows as [+] or [-] in the status.
 */
#include <QAction>
#include <QDial>
#include <QDoubleSpinBox>
#include <QStatusBar>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/gui/PlaybackSupport.h"

namespace
{

using VolumeCalls = std::vector<std::string>;

// A dial of -60 .. 0 dB, volume control on, the window shown and active,
// the volume at -10 dB and no calls recorded.
struct clVolumePanel
{
    // W and E refer into P, and members are initialised in the order of declaration, so P has to
    // stay in front of them.
    clFrontPanel P{"<settings><engine type=\"null\" volume_min=\"-60\" volume_limit=\"0\"><defaults/></engine>"
                   "</settings>"};
    clMainWindow &W = P.Window();
    clRecordingEngine &E = P.Engine();
    clVolumePanel()
    {
        // The volume is set after the defaults so that they cannot replace it, and the calls are
        // cleared last so that the set-up leaves none behind.
        W.setDefaults(false);
        W.setVolume(-10.0);
        showActive(W);
        E.ClearCalls();
    }
    // Types the text into the spin box and presses Return.
    void Type(const char *cpText)
    {
        QDoubleSpinBox *pSpin = W.doubleSpinBoxVolume;
        pSpin->setFocus();
        // Selecting the old text makes the typed characters replace it instead of being inserted
        // into it.
        pSpin->selectAll();
        QTest::keyClicks(pSpin, cpText);
        QTest::keyClick(pSpin, Qt::Key_Return);
    }
    QColor DialColour() const { return W.dialVolume->palette().color(QPalette::Button); }
};

}  // namespace

TEST(MainWindowVolumeControls, SpinBoxSetsEngineDialColourAndStatus)
{
    struct Case
    {
        const char *cpTyped;
        double dVolume;
        int iDial;
        QColor Colour;  // invalid: the dial's own
        const char *cpStatus;
    };
    clVolumePanel Panel;
    // Read before the first change, while the dial still has its own colour.
    const QColor Normal = Panel.DialColour();
    // One panel runs through the cases in order, going from yellow back to normal twice, so a
    // colour that sticks would show. The dial drops the fraction towards zero: -20.5 gives -20 and
    // -0.5 gives 0, where rounding down would give -21 and -1.
    const Case Cases[] = {
        {"-0.5", -0.5, 0, Qt::red, "Volume -0.5 dBFS  [+]"},
        {"-1.5", -1.5, -1, Qt::yellow, "Volume -1.5 dBFS  [+]"},
        {"-2", -2.0, -2, Normal, "Volume -2 dBFS  [+]"},
        {"-1", -1.0, -1, Qt::yellow, "Volume -1 dBFS  [+]"},
        {"-20.5", -20.5, -20, Normal, "Volume -20.5 dBFS  [+]"},
        {"-2.5", -2.5, -2, Normal, "Volume -2.5 dBFS  [+]"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpTyped);
        Panel.Type(C.cpTyped);

        // back() on an empty vector is undefined, so the test has to stop here if nothing was
        // sent.
        ASSERT_FALSE(Panel.E.CallsOf("SetVolume").empty());
        char cCall[64];
        // %g leaves out trailing zeros, so -2.0 is written as "-2", as in the recorded call.
        std::snprintf(cCall, sizeof(cCall), "SetVolume(%g, false, true)", C.dVolume);
        // The last call counts, since typing character by character may send values on the way.
        EXPECT_EQ(Panel.E.CallsOf("SetVolume").back(), cCall);
        EXPECT_EQ(Panel.P.Peer().Volume(), C.dVolume);
        EXPECT_EQ(Panel.W.dialVolume->value(), C.iDial);
        EXPECT_EQ(Panel.W.doubleSpinBoxVolume->value(), C.dVolume);
        EXPECT_EQ(Panel.DialColour(), C.Colour);
        EXPECT_EQ(Panel.W.statusBarW->currentMessage(), QString::fromUtf8(C.cpStatus));
    }
}

TEST(MainWindowVolumeControls, InvertDropsTheFractionAndMarksTheStatus)
{
    clVolumePanel Panel;
    Panel.Type("-10.5");
    Panel.E.ClearCalls();
    clickTool(Panel.W, "Inv");
    // The whole record is compared: inverting makes this single engine call, with the dial's whole
    // -10 instead of the -10.5 typed before.
    EXPECT_EQ(Panel.E.Calls(), VolumeCalls{"SetVolume(-10, true, true)"});
    EXPECT_EQ(Panel.W.dialVolume->value(), -10);
    EXPECT_EQ(Panel.W.doubleSpinBoxVolume->value(), -10.0);
    EXPECT_EQ(Panel.W.statusBarW->currentMessage(), QStringLiteral("Volume -10 dBFS  [-]"));
    // The dial keeps the polarity.
    Panel.W.dialVolume->setValue(-30);
    EXPECT_EQ(Panel.E.CallsOf("SetVolume").back(), "SetVolume(-30, true, true)");
    clickTool(Panel.W, "Inv");
    EXPECT_EQ(Panel.E.CallsOf("SetVolume").back(), "SetVolume(-30, false, true)");
    EXPECT_EQ(Panel.W.statusBarW->currentMessage(), QStringLiteral("Volume -30 dBFS  [+]"));
}

TEST(MainWindowVolumeControls, KeysMoveTheDialAndTheEngine)
{
    struct Press
    {
        Qt::Key eKey;
        int iDial;
        VolumeCalls vecCalls;  // SetVolume calls of this press
    };
    // Each press starts where the one before ended, from -10: down to -11 and -12, up to -11 and
    // -10, then F10 to the bottom at -60. There a further F10, F11 or mute changes nothing and
    // sends nothing, so the order of the rows matters.
    const Press Presses[] = {
        {Qt::Key_F11, -11, {"SetVolume(-11, false, true)"}},
        {Qt::Key_VolumeDown, -12, {"SetVolume(-12, false, true)"}},
        {Qt::Key_F12, -11, {"SetVolume(-11, false, true)"}},
        {Qt::Key_VolumeUp, -10, {"SetVolume(-10, false, true)"}},
        {Qt::Key_F10, -60, {"SetVolume(-60, false, true)"}},
        {Qt::Key_F10, -60, {}},
        {Qt::Key_F11, -60, {}},
        {Qt::Key_VolumeMute, -60, {}},
    };
    clVolumePanel Panel;
    for (const Press &Key : Presses)
    {
        SCOPED_TRACE(QKeySequence(Key.eKey).toString().toStdString());
        Panel.E.ClearCalls();
        pressKey(Panel.W, Key.eKey);
        EXPECT_EQ(Panel.W.dialVolume->value(), Key.iDial);
        EXPECT_EQ(Panel.E.CallsOf("SetVolume"), Key.vecCalls);
        EXPECT_EQ(Panel.P.Peer().Volume(), double(Key.iDial));
    }
}

TEST(MainWindowVolumeControls, WithoutVolumeControlNothingMoves)
{
    // With both ends of the range at 0 there is nothing to adjust, and the window reports no
    // volume control.
    clFrontPanel P("<settings><engine type=\"null\" volume_min=\"0\" volume_limit=\"0\"><defaults/></engine>"
                   "</settings>");
    clMainWindow &W = P.Window();
    W.setDefaults(false);
    ASSERT_FALSE(P.Peer().VolumeControl());
    showActive(W);
    P.Engine().ClearCalls();
    const int iDial = W.dialVolume->value();
    for (Qt::Key eKey : {Qt::Key_F11, Qt::Key_F12, Qt::Key_F10})
        pressKey(W, eKey);
    EXPECT_EQ(W.dialVolume->value(), iDial);
    // The controls are disabled; what reaches their slots changes nothing.
    QMetaObject::invokeMethod(&W, "volumeChanged", Q_ARG(int, -5));
    W.doubleSpinBoxVolume->setValue(-33.0);
    EXPECT_TRUE(P.Engine().CallsOf("SetVolume").empty());
    EXPECT_EQ(P.Peer().Volume(), 0.0);
    EXPECT_FALSE(P.Peer().Action("Inv")->isEnabled());
}

TEST(MainWindowVolumeControls, RefusedVolumeIsLoggedAsTheDialsFailure)
{
    clVolumePanel Panel;
    Panel.E.Refuse("SetVolume", "clTarvanelEngine::SetVolume(): refused");
    clLogLines Lines;
    pressKey(Panel.W, Qt::Key_F11);
    Panel.W.doubleSpinBoxVolume->setValue(-7.5);
    // The key press and the spin box change each log one line, both under volumeChanged(), hence
    // two equal lines.
    EXPECT_EQ(Lines.lines('#'),
              VolumeCalls(2, "# clMainWindow::volumeChanged(): clTarvanelEngine::SetVolume(): refused"));
    // The engine still has the volume the panel was set up with, as neither refused change took
    // effect.
    EXPECT_EQ(Panel.P.Peer().Volume(), -10.0);
    // The two controls still answer each other's changes afterwards.
    Panel.E.RunEngine("SetVolume");
    Panel.W.dialVolume->setValue(-25);
    EXPECT_EQ(Panel.W.doubleSpinBoxVolume->value(), -25.0);
}
