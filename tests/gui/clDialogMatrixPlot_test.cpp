// The matrix dialog's response plots on the real engine, under an X server:
// the curves against closed forms, one window collecting the rows, a fresh
// window after closing, and screenshots of the dialog and a plot.
#include <gtest/gtest.h>

#include <QChart>
#include <QLegend>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineSeries>
#include <QScreen>
#include <QTemporaryDir>
#include <QValueAxis>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/QTarvanelEngine.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TestBasics.h"
#include "tests/gui/MatrixDialogSupport.h"
#include "tests/gui/ToolRunSupport.h"

namespace matrixplottest
{

using namespace QtCharts;

// Clicks the Plot buttons of the matrix dialog and reads the resulting charts through the test
// peer. The first test hands the fixture's engine to the dialog, plots three rows with known
// responses into one window, then closes that window and plots again. The second leaves the engine
// out and expects a window with empty charts. Every test needs an X server, as SetUp skips it
// otherwise.
class XvfbMatrixPlot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip returns before the engine is created, and gtest then leaves the test body out,
        // so no test sees a null upEngine.
        if (!onXServer())
            GTEST_SKIP() << "needs an X server";
        upEngine = std::make_unique<QTarvanelEngine>(&EngineElement);
        upEngine->Initialize(clString(""), false);
    }
    QLineSeries *series(QChart *pChart, int iIndex) { return static_cast<QLineSeries *>(pChart->series().at(iIndex)); }
    // The series' point nearest to dFrequency (the grid is even in frequency).
    static QPointF at(QLineSeries *pSeries, double dFrequency)
    {
        const QPointF First = pSeries->at(0), Second = pSeries->at(1);
        // The grid starts one step above 0 Hz, so the first point's frequency is subtracted. With
        // points at 0.5, 1.0, 1.5 and so on, 20 Hz gives (20 - 0.5) / 0.5 = 39, and point 39 lies
        // at 20 Hz. The series needs at least two points and has to cover dFrequency.
        const int iIndex = static_cast<int>(std::lround((dFrequency - First.x()) / (Second.x() - First.x())));
        return pSeries->at(iIndex);
    }
    void pressPlot(clMatrixDialogUnderTest &D, int iRow)
    {
        // The button is a cell widget, while scrolling works on the table item of the same cell,
        // so column 4 is asked for both.
        D.upDialog->tableWidgetMatrix->scrollToItem(D.upDialog->tableWidgetMatrix->item(iRow, 4));
        D.click(static_cast<QPushButton *>(D.upDialog->tableWidgetMatrix->cellWidget(iRow, 4)));
    }
    // After iWaitMs, in which the charts lay out their new ranges and legends.
    void saveShot(QWidget *pWidget, const char *cpName, int iWaitMs)
    {
        QTest::qWait(iWaitMs);
        const QImage Shot = QGuiApplication::primaryScreen()->grabWindow(pWidget->winId()).toImage();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("screenshots")));
        EXPECT_TRUE(Shot.save(QStringLiteral("screenshots/") + QString::fromLatin1(cpName)));
    }

    // Declared before upEngine and therefore destroyed after it, because the engine was given this
    // element's address.
    clXmlElement EngineElement{"engine"};
    std::unique_ptr<QTarvanelEngine> upEngine;
};

TEST_F(XvfbMatrixPlot, CurvesMatchTheirClosedFormsAndCollectInOneWindow)
{
    QTemporaryDir Folder;
    const QString strDat = Folder.filePath(QStringLiteral("taps.dat")),
                  strWav = Folder.filePath(QStringLiteral("taps.wav"));
    {
        FILE *fp = std::fopen(strDat.toUtf8().constData(), "w");
        ASSERT_NE(fp, nullptr);
        // Two samples of 0.5, 0.00001 s apart, which is one sample period at 100000 Hz.
        std::fputs("; Sample Rate 100000\n; Channels 1\n0 0.5\n0.00001 0.5\n", fp);
        std::fclose(fp);
    }
    // Converted to floating-point samples, which hold 0.5 exactly, so the closed form further down
    // needs no allowance for quantisation.
    const clToolRun Sox = spawnTool(QStringLiteral("sox"),
                                    {strDat, QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-e"),
                                     QStringLiteral("floating-point"), strWav},
                                    60000, true);
    ASSERT_EQ(Sox.iExitCode, 0) << Sox.strOut;

    // Row 0 passes its channel unchanged, row 1 gets its gain in the form later on, and row 2 runs
    // through the two-tap filter.
    const std::string strXml = "<engine><matrix>"
                               "<pipeline channel=\"0\" source=\"0\" mixdown=\"0\" gain=\"0\" process=\"\"/>"
                               "<pipeline channel=\"1\" source=\"1\" mixdown=\"1\" gain=\"0\" process=\"\"/>"
                               "<pipeline channel=\"2\" source=\"2\" mixdown=\"2\" gain=\"0\" process=\"" +
                               strWav.toStdString() + "\"/></matrix></engine>";
    QElapsedTimer Clock;
    Clock.start();
    clMatrixDialogUnderTest D(strXml.c_str(), upEngine.get());
    std::printf("[ note ] realize and show: %lld ms\n", static_cast<long long>(Clock.elapsed()));
    clDialogMatrix &Dialog = *D.upDialog;
    saveShot(&Dialog, "matrix_dialog.png", 300);

    clQtWarnings Messages;
    Clock.restart();
    pressPlot(D, 0);
    // Waiting for the window and repainting it put the drawing into the time printed below, not
    // just the calculation.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(clDialogMatrixTestPeer::plotWindow(Dialog)));
    clDialogMatrixTestPeer::plotWindow(Dialog)->repaint();
    std::printf("[ note ] plot of one row, click to drawn: %lld ms\n", static_cast<long long>(Clock.elapsed()));
    // These two pointers are kept for the next plots as well, so the growing series count shows
    // that the later rows land in the same window.
    QChart *pLevel = clDialogMatrixTestPeer::levelChart(Dialog);
    QChart *pPhase = clDialogMatrixTestPeer::phaseChart(Dialog);
    ASSERT_NE(pLevel, nullptr);
    EXPECT_TRUE(Messages.Debug.contains(QStringLiteral("plot response graph for channel 0")));
    ASSERT_EQ(pLevel->series().size(), 1);
    QLineSeries *pFlat = series(pLevel, 0);
    EXPECT_EQ(pFlat->count(), 1048576) << "every point but 0 Hz";
    EXPECT_TRUE(pFlat->useOpenGL());
    EXPECT_GT(pFlat->at(0).x(), 0.0);
    for (double dHz : {20.0, 1000.0, 19000.0})
    {
        // A gain of 0 dB and no process must give a flat 0 dB with zero phase; three frequencies
        // across the audible range stand for the curve.
        EXPECT_NEAR(at(pFlat, dHz).y(), 0.0, 1e-9) << dHz;
        EXPECT_NEAR(at(series(pPhase, 0), dHz).y(), 0.0, 1e-6) << dHz;
    }

    // The unsaved form: row 1's gain typed as 0.5 linear, then plotted.
    Dialog.tableWidgetMatrix->item(1, 1)->setText(QStringLiteral("0.5"));
    // Index 1 is the linear unit. Changing the unit must not convert the typed text, so the row
    // has a factor of 0.5, or 20 * log10(0.5) = -6.02 dB.
    D.combo(1, 2)->setCurrentIndex(1);
    ASSERT_EQ(D.cell(1, 1), QStringLiteral("0.5"));
    pressPlot(D, 1);
    ASSERT_EQ(pLevel->series().size(), 2);
    EXPECT_NEAR(at(series(pLevel, 1), 1000.0).y(), 20.0 * std::log10(0.5), 1e-4);

    // Two taps of 0.5 at 100 kHz: |cos(pi f / 100 kHz)|.
    pressPlot(D, 2);
    ASSERT_EQ(pLevel->series().size(), 3);
    QLineSeries *pTaps = series(pLevel, 2);
    double dWorst = 0.0;
    // Looks at one point in 97 and stops at 20 kHz, where the level is still 20 * log10(cos(0.2
    // pi)) = -1.84 dB. The null at 50 kHz, where the logarithm runs towards minus infinity, stays
    // out of the comparison.
    for (int i = 0; i < pTaps->count() && pTaps->at(i).x() <= 20000.0; i += 97)
    {
        const QPointF Point = pTaps->at(i);
        const double dExpected = 20.0 * std::log10(std::fabs(std::cos(M_PI * Point.x() / 100000.0)));
        dWorst = std::max(dWorst, std::fabs(Point.y() - dExpected));
    }
    EXPECT_LT(dWorst, 0.01);
    EXPECT_EQ(pTaps->name(), QStringLiteral("Channel 3 power"));
    EXPECT_EQ(series(pPhase, 2)->name(), QStringLiteral("Channel 3 phase"));
    EXPECT_DOUBLE_EQ(series(pPhase, 2)->opacity(), 0.5);
    // The level axis follows the latest row alone: down to -300 at 50 kHz.
    EXPECT_LE(clDialogMatrixTestPeer::levelAxis(Dialog)->min(), -100.0);
    EXPECT_GE(clDialogMatrixTestPeer::levelAxis(Dialog)->max(), 1.0);
    EXPECT_EQ(pLevel->legend()->markers().size(), 3);
    EXPECT_TRUE(pLevel->legend()->isVisible());
    saveShot(clDialogMatrixTestPeer::plotWindow(Dialog), "matrix_plot.png", 1500);

    // Closed and plotted again: a fresh window with the new row alone.
    QDialog *pFirst = clDialogMatrixTestPeer::plotWindow(Dialog);
    pFirst->reject();
    // Closing has to clear the dialog's window pointer at once, since no events are processed
    // between reject() and this check.
    EXPECT_EQ(clDialogMatrixTestPeer::plotWindow(Dialog), nullptr);
    pressPlot(D, 0);
    ASSERT_NE(clDialogMatrixTestPeer::plotWindow(Dialog), pFirst);
    EXPECT_EQ(clDialogMatrixTestPeer::levelChart(Dialog)->series().size(), 1);
    // Names count channels from 1, so row 0 is "Channel 1".
    EXPECT_EQ(series(clDialogMatrixTestPeer::levelChart(Dialog), 0)->name(), QStringLiteral("Channel 1 power"));
}

// The fixture has an engine, but it is not passed to the dialog here.
TEST_F(XvfbMatrixPlot, WithoutAnEngineThePlotWindowStaysEmpty)
{
    clMatrixDialogUnderTest D("<engine><matrix/></engine>");
    pressPlot(D, 0);
    QDialog *pWindow = clDialogMatrixTestPeer::plotWindow(*D.upDialog);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_TRUE(pWindow->isVisible());
    EXPECT_EQ(pWindow->size(), QSize(600, 800));
    EXPECT_TRUE(clDialogMatrixTestPeer::levelChart(*D.upDialog)->series().isEmpty());
    EXPECT_TRUE(clDialogMatrixTestPeer::phaseChart(*D.upDialog)->series().isEmpty());
}

}  // namespace matrixplottest
