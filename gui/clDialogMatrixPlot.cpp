// The matrix dialog's response plots and filter-file picker.
#include <QChart>
#include <QChartView>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QSettings>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/LoggedSlot.h"
#include "gui/StateStore.h"
#include "gui/clDialogMatrix.h"
#include "gui/clDialogMatrixParameters.h"
#include "system/clXmlElement.h"

using namespace QtCharts;

namespace
{

// Builds the logarithmic 10 Hz to 20 kHz axis. Each chart needs its own instance because a chart
// takes ownership of the axes added to it. A minor tick count of -1 lets Qt derive the minor grid
// lines from the base.
QLogValueAxis *newFrequencyAxis()
{
    auto *pAxis = new QLogValueAxis();
    pAxis->setBase(10.0);
    pAxis->setTitleText(QStringLiteral("Hz"));
    pAxis->setRange(10.0, 20000.0);
    pAxis->setGridLineVisible(true);
    pAxis->setMinorGridLineVisible(true);
    pAxis->setMinorTickCount(-1);
    return pAxis;
}

// The view takes ownership of pChart and has no parent yet; adding it to a layout gives it one.
QChartView *newChartView(QChart *pChart)
{
    auto *pView = new QChartView(pChart);
    pView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pView->setContentsMargins(5, 5, 5, 5);
    return pView;
}

// Adds pSeries to pChart on both axes; a refused axis is a debug message.
void attach(QChart *pChart, QLineSeries *pSeries, QAbstractAxis *pAxisX, QAbstractAxis *pAxisY, int iRow,
            const char *cpKind)
{
    // The series has to be in the chart before attachAxis(), which refuses a series without a
    // chart. The chart owns the series from here on.
    pChart->addSeries(pSeries);
    if (!pSeries->attachAxis(pAxisX))
        qDebug("failed to attach X axis to channel %d %s plot", iRow, cpKind);
    if (!pSeries->attachAxis(pAxisY))
        qDebug("failed to attach Y axis to channel %d %s plot", iRow, cpKind);
}

}  // namespace

// Plots the table as it stands, edits not yet confirmed included: updateConfig() writes into a
// temporary "matrix" element, so XEMatrix stays untouched. The element is freed when the lambda
// ends.
void clDialogMatrix::plotClicked(int iRow)
{
    runLoggedAt('!', "clDialogMatrix::plotClicked(): ", [this, iRow] {
        qDebug("plot response graph for channel %d", iRow);
        const auto upMatrix = std::make_unique<clXmlElement>("matrix");
        updateConfig(*upMatrix);
        // Set after updateConfig(), so the value holds whatever that call wrote and whatever the
        // enable check box shows.
        upMatrix->SetAttribute("enabled", "1");
        // An open window is reused, so plotting several channels in turn collects their curves in
        // the same two charts. Without an engine the window still opens, with empty charts.
        if (pPlotWindow == nullptr)
        {
            buildPlotWindow();
            pPlotWindow->show();
        }
        if (pEngine != nullptr)
            addResponse(iRow, *upMatrix);
    });
}

// Creates the modeless window and sets the seven plot pointers that chartFinished() clears again.
// addResponse() relies on all of them, so it may run only between the two.
void clDialogMatrix::buildPlotWindow()
{
    pPlotWindow = new QDialog(this);
    pPlotWindow->resize(600, 800);
    pPlotWindow->setModal(false);
    connect(pPlotWindow, &QDialog::finished, this, &clDialogMatrix::chartFinished);
    auto *pLayout = new QVBoxLayout(pPlotWindow);
    pLayout->setSpacing(0);
    pLayout->setContentsMargins(5, 5, 5, 5);

    pChartLevel = new QChart();
    pChartLevel->setTitle(tr("Magnitude response(s)"));
    pAxisLevelHz = newFrequencyAxis();
    pAxisLevel = new QValueAxis();
    pAxisLevel->setTitleText(QStringLiteral("Level dB"));
    // A starting range, in use until addResponse() sets one from the data.
    pAxisLevel->setRange(-60.0, 10.0);
    pAxisLevel->setGridLineVisible(true);
    pAxisLevel->setMinorGridLineVisible(true);
    pAxisLevel->setMinorTickCount(10);
    pChartLevel->addAxis(pAxisLevelHz, Qt::AlignBottom);
    pChartLevel->addAxis(pAxisLevel, Qt::AlignLeft);

    pChartPhase = new QChart();
    pChartPhase->setTitle(tr("Phase response(s)"));
    pAxisPhaseHz = newFrequencyAxis();
    pAxisPhase = new QValueAxis();
    pAxisPhase->setTitleText(QStringLiteral("Phase deg"));
    pAxisPhase->setRange(-180.0, 180.0);
    pAxisPhase->setGridLineVisible(true);
    pChartPhase->addAxis(pAxisPhaseHz, Qt::AlignBottom);
    pChartPhase->addAxis(pAxisPhase, Qt::AlignLeft);

    pLayout->addWidget(newChartView(pChartLevel));
    pLayout->addWidget(newChartView(pChartPhase));
}

// Gets the response of channel iRow (counted from 0, shown from 1) for the given matrix and adds
// one level and one phase curve to the open charts.
void clDialogMatrix::addResponse(int iRow, clXmlElement &Matrix)
{
    std::vector<MatrixResponsePoint> vecPoints;
    pEngine->MatrixGetResponse(&Matrix, static_cast<uint32_t>(iRow), vecPoints);

    auto *pLevel = new QLineSeries();
    auto *pPhase = new QLineSeries();
    pLevel->setUseOpenGL(true);
    pPhase->setUseOpenGL(true);
    QVector<QPointF> vecLevel, vecPhase;
    // Point 0 is left out of the curves, hence one element less. The test for empty keeps the
    // unsigned size() - 1 from wrapping around.
    const qsizetype sizePoints = vecPoints.empty() ? 0 : static_cast<qsizetype>(vecPoints.size() - 1);
    vecLevel.reserve(sizePoints);
    vecPhase.reserve(sizePoints);
    // Starting at -1 and 1 keeps the axes from collapsing: a flat response at 0 dB still gets a
    // range of -1 to 1.
    double dLevelLow = -1.0, dLevelHigh = 1.0, dPhaseLow = -1.0, dPhaseHigh = 1.0;
    for (size_t i = 1; i < vecPoints.size(); i++)
    {
        const MatrixResponsePoint &Point = vecPoints[i];
        // The phase arrives in radians; pi / 2 becomes 90 degrees.
        const double dDegrees = Point.dPhase * 180.0 / M_PI;
        vecLevel.append(QPointF(Point.dFrequency, Point.dLevel));
        vecPhase.append(QPointF(Point.dFrequency, dDegrees));
        dLevelLow = std::min(dLevelLow, Point.dLevel);
        dLevelHigh = std::max(dLevelHigh, Point.dLevel);
        dPhaseLow = std::min(dPhaseLow, dDegrees);
        dPhaseHigh = std::max(dPhaseHigh, dDegrees);
    }
    // Handing over the whole vector updates the series once instead of once per point.
    pLevel->replace(vecLevel);
    pPhase->replace(vecPhase);
    // The limits keep the axis finite: a level of minus infinity gives a lower end of -300 dB.
    pAxisLevel->setRange(std::max(-300.0, dLevelLow), std::min(300.0, dLevelHigh));
    // Makes the phase axis symmetric around 0 by taking the larger magnitude, at most 180.
    // Extremes of -90 and 45 degrees give -90 to 90.
    const double dPhaseLimit = std::max(std::fabs(std::max(-180.0, dPhaseLow)), std::fabs(std::min(180.0, dPhaseHigh)));
    pAxisPhase->setRange(-dPhaseLimit, dPhaseLimit);

    const QString strChannel = tr("Channel ") + QString::number(iRow + 1);
    pLevel->setName(strChannel + tr(" power"));
    pPhase->setName(strChannel + tr(" phase"));
    attach(pChartLevel, pLevel, pAxisLevelHz, pAxisLevel, iRow, "power");
    attach(pChartPhase, pPhase, pAxisPhaseHz, pAxisPhase, iRow, "phase");
    pPhase->setOpacity(0.5);
    // Rounds the ranges set above outwards to even tick values, so it has to come after
    // setRange().
    pAxisLevel->applyNiceNumbers();
    pAxisPhase->applyNiceNumbers();
    // Brings a window that was already open back to the front.
    pPlotWindow->raise();
    pPlotWindow->activateWindow();
}

// Forgets the closed window and everything in it, so the next plotClicked() sees a null
// pPlotWindow and builds a new one instead of adding curves to the closed one.
void clDialogMatrix::chartFinished(int iResult)
{
    qDebug("chart finished with status %d", iResult);
    pPlotWindow = nullptr;
    pChartLevel = nullptr;
    pAxisLevelHz = nullptr;
    pAxisLevel = nullptr;
    pChartPhase = nullptr;
    pAxisPhaseHz = nullptr;
    pAxisPhase = nullptr;
}

// Appends the chosen files to the row's process cell, separated by commas: "a.wav" plus a choice
// of b.wav and c.wav gives "a.wav" followed by both paths. A cancelled dialog returns an empty
// list and changes nothing. The cell item must already exist.
void clDialogMatrix::browseClicked(int iRow)
{
    const QString strKey = QStringLiteral("DefaultDir");
    const QString strStart = storedText(*pSettings, "DefaultDir", QDir::homePath());
    const QStringList listFiles =
        QFileDialog::getOpenFileNames(this, tr("Select filter file(s)"), strStart,
                                      tr("Filter files (*.wav *.txt);;Wave files (*.wav);;Text files (*.txt)"));
    QTableWidgetItem *pCell = tableWidgetMatrix->item(iRow, matrixdialog::ColProcess);
    for (const QString &strFile : listFiles)
    {
        const QFileInfo Info(strFile);
        // A name that is not an existing file ends the loop; files appended before it stay in the
        // cell.
        if (!Info.exists() || !Info.isFile())
            return;
        // Remembers the file's directory, links resolved, as the start of the next choice.
        pSettings->setValue(strKey, Info.canonicalPath());
        QString strText = pCell->text();
        if (!strText.isEmpty())
            strText += QLatin1Char(',');
        pCell->setText(strText + QDir::toNativeSeparators(strFile));
    }
}
