#include "GuiTestSupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "gui/clDialogProgress.h"

namespace
{

QTimer *progressTimer(const clDialogProgress &Dialog)
{
    return Dialog.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}

void tickProgress(clDialogProgress &Dialog, int iTicks)
{
    for (int i = 0; i < iTicks; i++)
        ASSERT_TRUE(QMetaObject::invokeMethod(&Dialog, "updateTimeout"));
}

}  // namespace

TEST(DialogProgress, ConstructedWithoutForm)
{
    QWidget Parent;
    clDialogProgress Dialog(&Parent);
    EXPECT_EQ(Dialog.parentWidget(), &Parent);
    // The main window keeps the keyboard while it shows.
    EXPECT_FALSE(Dialog.isModal());
    EXPECT_TRUE(Dialog.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(Dialog.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(Dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(Dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Dialog.windowType(), Qt::Dialog);
    EXPECT_FALSE(Dialog.isVisible());
    const QTimer *pTimer = progressTimer(Dialog);
    ASSERT_NE(pTimer, nullptr);
    EXPECT_EQ(pTimer->interval(), 100);
    EXPECT_FALSE(pTimer->isSingleShot());
    EXPECT_FALSE(pTimer->isActive());
    EXPECT_EQ(Dialog.findChild<QProgressBar *>(), nullptr);
}

TEST(DialogProgress, Form)
{
    clDialogProgress Dialog(nullptr);
    Dialog.initialize();
    EXPECT_EQ(Dialog.objectName(), "dialogProgress");
    EXPECT_EQ(Dialog.windowModality(), Qt::NonModal);
    EXPECT_FALSE(Dialog.isModal());
    EXPECT_EQ(Dialog.size(), QSize(393, 41));
    EXPECT_EQ(Dialog.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(Dialog.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(Dialog.windowTitle(), "Please wait...");
    EXPECT_FALSE(Dialog.windowIcon().isNull());
    EXPECT_TRUE(Dialog.windowFlags() & Qt::FramelessWindowHint);
    ASSERT_EQ(Dialog.findChild<QProgressBar *>(), Dialog.progressBar);
    EXPECT_EQ(Dialog.progressBar->objectName(), "progressBar");
    EXPECT_EQ(Dialog.progressBar->geometry(), QRect(8, 8, 377, 23));
    EXPECT_FALSE(Dialog.progressBar->isTextVisible());
    EXPECT_EQ(Dialog.progressBar->minimum(), 0);
    EXPECT_EQ(Dialog.progressBar->maximum(), 100);
    EXPECT_LT(Dialog.progressBar->value(), 0) << "no progress shown yet";
    EXPECT_FALSE(Dialog.progressBar->invertedAppearance());
}

// Tick n shows (n - 1) mod 100, the appearance inverted in every second sweep.
TEST(DialogProgress, EndlessSweep)
{
    clDialogProgress Dialog(nullptr);
    Dialog.initialize();
    for (int iTick = 1; iTick <= 401; iTick++)
    {
        tickProgress(Dialog, 1);
        ASSERT_EQ(Dialog.progressBar->value(), (iTick - 1) % 100) << "tick " << iTick;
        ASSERT_EQ(Dialog.progressBar->invertedAppearance(), (iTick - 1) / 100 % 2 == 1) << "tick " << iTick;
    }
}

TEST(DialogProgress, StartShowsAndRunsTheTimer)
{
    clDialogProgress Dialog(nullptr);
    Dialog.initialize();
    QSignalSpy Steps(Dialog.progressBar, &QProgressBar::valueChanged);
    QSignalSpy Ticks(progressTimer(Dialog), &QTimer::timeout);
    Dialog.start();
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_TRUE(progressTimer(Dialog)->isActive());
    // One step per tick, from 0.
    QTRY_VERIFY_WITH_TIMEOUT(Ticks.count() >= 3, 60000);
    Dialog.progressBar->setValue(Dialog.progressBar->value());  // no change, no signal
    EXPECT_EQ(Steps.count(), Ticks.count());
    for (int i = 0; i < Steps.count(); i++)
        EXPECT_EQ(Steps.at(i).at(0).toInt(), i);
}

// A second start while shown restarts the timer and keeps the bar's value.
TEST(DialogProgress, StartAgainRestartsTheTimer)
{
    clDialogProgress Dialog(nullptr);
    Dialog.initialize();
    tickProgress(Dialog, 43);
    Dialog.start();
    QTimer *pTimer = progressTimer(Dialog);
    QTRY_VERIFY_WITH_TIMEOUT(pTimer->remainingTime() < 50, 60000);
    const int iValue = Dialog.progressBar->value();
    QElapsedTimer Since;
    Since.start();
    Dialog.start();
    // A full interval of 100 ms less the time since the restart, which a
    // loaded machine may stretch.
    const int iRemaining = pTimer->remainingTime();
    EXPECT_GE(iRemaining, 100 - int(Since.elapsed()) - 1);
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Dialog.progressBar->value(), iValue);
}

// Deleted while its timer runs, as the first position update does: no step
// follows (ASan watches the freed bar).
TEST(DialogProgress, DeletedWhileRunning)
{
    auto *pDialog = new clDialogProgress(nullptr);
    pDialog->initialize();
    QPointer<QTimer> pTimer = progressTimer(*pDialog);
    QPointer<QProgressBar> pBar = pDialog->progressBar;
    QSignalSpy Ticks(pTimer.data(), &QTimer::timeout);
    pDialog->start();
    QTRY_VERIFY_WITH_TIMEOUT(Ticks.count() >= 1, 60000);
    delete pDialog;
    EXPECT_TRUE(pTimer.isNull());
    EXPECT_TRUE(pBar.isNull());
    QTest::qWait(300);
}
