// The tool dialogs on a real X server (no window manager, so a frame is its
// window's geometry); ctest runs these under xvfb-run.
#include "GuiTestSupport.h"
#include "tests/gui/TestBasics.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include "gui/clDialogAbout.h"
#include "gui/clDialogMeter.h"
#include "gui/clDialogProgress.h"

namespace
{

constexpr Qt::WindowFlags MeterFlags =
    Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint;

// Shows the widget and lets its first paint reach the server.
void showExposed(QWidget &Widget)
{
    Widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Widget));
    QTest::qWait(200);
}

QImage grabShown(const QWidget &Widget)
{
    return QGuiApplication::primaryScreen()->grabWindow(Widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

int countColour(const QImage &Image, QRgb rgb)
{
    int iCount = 0;
    for (int y = 0; y < Image.height(); y++)
        for (int x = 0; x < Image.width(); x++)
            iCount += Image.pixel(x, y) == rgb;
    return iCount;
}

int countColours(const QImage &Image)
{
    QSet<QRgb> Colours;
    for (int y = 0; y < Image.height(); y++)
        for (int x = 0; x < Image.width(); x++)
            Colours.insert(Image.pixel(x, y));
    return Colours.size();
}

bool saveShot(const QImage &Image, const char *cpName)
{
    return QDir().mkpath("screenshots") && Image.save(QStringLiteral("screenshots/") + cpName);
}

}  // namespace

// Beside the main window, one pixel column shared, while the meter fits on
// the primary screen (edges included); else in its bottom-right corner.
TEST(XvfbToolDialogs, MeterPlacement)
{
    if (!onXServer())
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    auto pWindow = makeMainWindow();
    pWindow->move(40, 30);
    showExposed(*pWindow);
    auto *pMeter = new clDialogMeter(2, pWindow.get(), MeterFlags);
    showExposed(*pMeter);
    const QSize Frame = pMeter->frameGeometry().size();
    ASSERT_EQ(pMeter->frameGeometry(), pMeter->geometry()) << "a window manager is running";
    ASSERT_LT(pWindow->width() + Frame.width(), Screen.width());

    struct PlaceCase
    {
        const char *cpWhat;
        QPoint Window;
        bool bBeside;
    };
    const int iFitX = Screen.right() - Frame.width() + 1 - (pWindow->width() - 1);
    const int iFitY = Screen.bottom() - Frame.height() + 1;
    const PlaceCase Cases[] = {
        {"top left", {40, 30}, true},
        {"right edge met", {iFitX, 30}, true},
        {"bottom edge met", {40, iFitY}, true},
        {"one column over the right edge", {iFitX + 1, 30}, false},
        {"one row over the bottom edge", {40, iFitY + 1}, false},
        {"far right", {Screen.right() - 100, 0}, false},
        {"left of the screen", {-pWindow->width() - Frame.width(), 30}, false},
    };
    for (const PlaceCase &Case : Cases)
    {
        SCOPED_TRACE(Case.cpWhat);
        pMeter->hide();
        pWindow->move(Case.Window);
        QTest::qWait(50);
        // A place the user gave it is not kept.
        pMeter->move(5, 5);
        pMeter->show();
        QTest::qWait(50);
        const QRect Parent = pWindow->frameGeometry();
        ASSERT_EQ(Parent.topLeft(), Case.Window);
        const QPoint Expected = Case.bBeside ? QPoint(Parent.right(), Parent.top())
                                             : QPoint(Screen.right() - Frame.width(), Screen.bottom() - Frame.height());
        EXPECT_EQ(pMeter->frameGeometry().topLeft(), Expected);
        EXPECT_TRUE(Screen.contains(pMeter->frameGeometry()));
        if (Case.bBeside)
        {
            EXPECT_EQ(pMeter->frameGeometry().left(), Parent.right()) << "one shared column";
        }
    }
    delete pMeter;
}

TEST(XvfbToolDialogs, MeterScreenshot)
{
    if (!onXServer())
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    auto pWindow = makeMainWindow();
    pWindow->move(0, 0);
    showExposed(*pWindow);
    auto *pMeter = new clDialogMeter(6, pWindow.get(), MeterFlags);
    showExposed(*pMeter);

    // Six channels across the scale: held peak, peak, RMS.
    clEngineStatus Status{};
    Status.state = ENGINE_PLAYING;
    for (auto &Levels : Status.meters)
        Levels[0] = Levels[1] = Levels[2] = -386.0;
    const double Levels[6][3] = {{-0.5, -3.0, -12.0},   {-6.0, -9.0, -18.5},  {-20.0, -24.0, -35.0},
                                 {-45.0, -52.0, -64.0}, {-386.0, -386.0, -386.0}, {3.0, 1.0, -4.0}};
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 3; k++)
            Status.meters[i][k] = Levels[i][k];
    // The first summary text takes rows from the columns; the next status, as
    // a playing engine sends many, redraws them at their new size.
    pMeter->updateLevels(Status);
    QTest::qWait(100);
    pMeter->updateLevels(Status);
    QTest::qWait(200);
    const QLabel *pColumn = qobject_cast<QLabel *>(pMeter->hLayoutLevels->itemAt(0)->widget());
    ASSERT_EQ(pColumn->pixmap(Qt::ReturnByValue).size(), pColumn->size());

    const QImage Shot = grabShown(*pMeter);
    ASSERT_EQ(Shot.size(), pMeter->size());
    EXPECT_GT(countColour(Shot, 0xff008000), 500) << "peak bars";
    EXPECT_GT(countColour(Shot, 0xff00ff00), 500) << "RMS bars";
    EXPECT_GT(countColour(Shot, 0xffffff00), 5 * 2 * 30) << "held peaks";
    EXPECT_TRUE(pMeter->labelStatistics->text().contains("3<br>"));
    EXPECT_TRUE(saveShot(Shot, "meter.png"));
    delete pMeter;
}

// 128 columns of 64 pixels are wider than the screen: the columns narrow
// until the whole meter lies on it, in the bottom-right corner as before.
TEST(XvfbToolDialogs, MeterOfManyChannelsStaysOnTheScreen)
{
    if (!onXServer())
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    auto pWindow = makeMainWindow();
    pWindow->move(0, 0);
    showExposed(*pWindow);
    auto *pMeter = new clDialogMeter(128, pWindow.get(), MeterFlags);
    showExposed(*pMeter);

    const QRect Frame = pMeter->frameGeometry();
    EXPECT_TRUE(Screen.contains(Frame)) << Frame.x() << "," << Frame.y() << " " << Frame.width() << "x"
                                        << Frame.height();
    EXPECT_EQ(Frame.right(), Screen.right() - 1);
    EXPECT_EQ(Frame.bottom(), Screen.bottom() - 1);

    clEngineStatus Status{};
    Status.state = ENGINE_PLAYING;
    for (int i = 0; i < 128; i++)
    {
        Status.meters[i][0] = -0.5 - i * 0.5;
        Status.meters[i][1] = -3.0 - i * 0.5;
        Status.meters[i][2] = -12.0 - i * 0.4;
    }
    pMeter->updateLevels(Status);
    QTest::qWait(100);
    pMeter->updateLevels(Status);
    QTest::qWait(200);
    // Every column is on the screen, side by side, and shows its bars.
    int iLastRight = -1;
    for (int i = 0; i < 128; i++)
    {
        SCOPED_TRACE(i);
        const QLabel *pColumn = qobject_cast<QLabel *>(pMeter->hLayoutLevels->itemAt(i)->widget());
        const QRect OnScreen(pColumn->mapToGlobal(QPoint(0, 0)), pColumn->size());
        ASSERT_TRUE(Screen.contains(OnScreen));
        ASSERT_GT(OnScreen.left(), iLastRight);
        iLastRight = OnScreen.right();
        ASSERT_GE(pColumn->width(), 8);
        const QImage Column = pColumn->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(Column.pixel(Column.width() / 2, Column.height() - 2), 0xff00ff00u) << "RMS bar at the bottom";
    }
    const QImage Shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(saveShot(Shot, "meter128.png"));
    delete pMeter;
}

TEST(XvfbToolDialogs, ProgressAndAboutScreenshots)
{
    if (!onXServer())
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    auto pWindow = makeMainWindow();
    showExposed(*pWindow);
    {
        clDialogProgress Progress(pWindow.get());
        Progress.initialize();
        Progress.start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Progress));
        for (int i = 0; i < 40; i++)
            ASSERT_TRUE(QMetaObject::invokeMethod(&Progress, "updateTimeout"));
        QTest::qWait(200);
        const QImage Shot = grabShown(Progress);
        ASSERT_EQ(Shot.size(), QSize(393, 41)) << "frameless, so the window is all";
        // The bar's filled part differs from its empty part.
        const QRect Bar = Progress.progressBar->geometry();
        EXPECT_NE(Shot.pixel(Bar.left() + Bar.width() / 10, Bar.center().y()),
                  Shot.pixel(Bar.right() - Bar.width() / 10, Bar.center().y()));
        EXPECT_TRUE(saveShot(Shot, "progress.png"));
    }
    {
        clDialogAbout About(pWindow.get());
        About.labelTitle->setText(QCoreApplication::applicationName() + " version " +
                                  QCoreApplication::applicationVersion());
        About.pApplication = qApp;
        showExposed(About);
        const QImage Shot = grabShown(About);
        ASSERT_EQ(Shot.size(), QSize(609, 370));
        EXPECT_GT(countColours(Shot.copy(About.labelIcon->geometry())), 50) << "the icon";
        EXPECT_GT(countColours(Shot.copy(About.labelTitle->geometry())), 2) << "the title";
        EXPECT_TRUE(saveShot(Shot, "about.png"));
    }
}
