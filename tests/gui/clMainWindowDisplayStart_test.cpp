/*
 * Feeds status records to a window over the recording engine and checks that a record whose
 * audible second equals the remembered start value is reported but not drawn. The following
 * record, one second later, must draw the label and select the row, so the earlier silence comes
 * from the second and not from the rest of the record.
 */
#include <QLabel>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "tests/gui/FrontPanelSupport.h"

// The display remembers the last audible second it drew for the whole
// process, starting at 0: this case needs a process of its own (the ctest
// entry test_gui_display_start).
TEST(DisplayStart, TheFirstSecondAfterStartIsNotDrawn)
{
    if (testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        GTEST_SKIP() << "runs alone: ctest entry test_gui_display_start";
    clFrontPanel P("<settings><engine type=\"null\"/></settings>");
    clMainWindow &W = P.Window();
    {
        // Blocked so that preparing the rows does not reach the window as a selection.
        const QSignalBlocker Blocker(W.tableTracks);
        W.tableTracks->setRowCount(2);
        W.tableTracks->setCurrentCell(-1, 0);
    }
    const QString strPanel = W.labelTrack->text();
    QSignalSpy Status(&W, &clMainWindow::statusChanged);
    QSignalSpy Position(&W, &clMainWindow::positionChanged);
    clEngineStatus Record{};
    Record.state = ENGINE_PLAYING;
    Record.track = 1;
    Record.lastTrack = 2;
    Record.lengthMinutes = 1;
    // Both rounds carry second 0: each emits statusChanged, while the label, row -1 and
    // positionChanged stay untouched.
    for (int i = 0; i < 2; i++)
    {
        P.Engine().FeedStatus(Record);
        W.updateDisplay();
    }
    EXPECT_EQ(Status.count(), 2);
    EXPECT_EQ(Position.count(), 0);
    EXPECT_EQ(W.labelTrack->text(), strPanel);
    EXPECT_EQ(W.tableTracks->currentRow(), -1);

    Record.heardSeconds = 1;
    P.Engine().FeedStatus(Record);
    W.updateDisplay();
    EXPECT_EQ(Position.count(), 1);
    EXPECT_TRUE(W.labelTrack->text().contains(QStringLiteral("<b>Time: </b>0:01</font>")));
    EXPECT_EQ(W.tableTracks->currentRow(), 0);
}
