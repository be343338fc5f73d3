// Cases that need an X server; ctest runs them under xvfb-run.
#include "GuiTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/MainWindow.h"

TEST(XvfbMainWindow, BareWindowOnScreenAndSaved)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    QScreen *pScreen = QGuiApplication::primaryScreen();
    ASSERT_NE(pScreen, nullptr);

    auto pWindow = makeMainWindow();
    pWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow.get()));
    EXPECT_EQ(hMainWindow.load(), static_cast<std::uintptr_t>(pWindow->winId()));
    EXPECT_EQ(pWindow->size(), QSize(1024, 700));
    EXPECT_TRUE(pScreen->geometry().contains(pWindow->frameGeometry()));
    // Let the first paint reach the server.
    QTest::qWait(200);

    const QImage Shot = pScreen->grabWindow(pWindow->winId()).toImage();
    ASSERT_EQ(Shot.size(), QSize(1024, 700));
    QSet<QRgb> Colours;
    for (int y = 0; y < Shot.height(); y += 2)
        for (int x = 0; x < Shot.width(); x += 2)
            Colours.insert(Shot.pixel(x, y));
    EXPECT_GT(Colours.size(), 100) << "the window looks blank";
    // The cover picture stands at the top left, inside the frame of its label.
    const QPoint Cover = pWindow->labelPicture->mapTo(pWindow.get(), pWindow->labelPicture->rect().center());
    EXPECT_NE(Shot.pixel(Cover), Shot.pixel(pWindow->width() - 2, pWindow->height() / 2));

    ASSERT_TRUE(QDir().mkpath("screenshots"));
    EXPECT_TRUE(Shot.save("screenshots/mainWindow.png"));
}
