/*
 * Draws a row of vertical level columns, each painted into a pixmap and then handed to a label.
 * The constructor creates labels and pixmaps in step, so one index means the same channel in both
 * lists and in the status record's meters. updateLevels() repaints the columns through
 * paintColumn(), where rowOf() turns decibels into pixel rows, and gathers the largest values for
 * the summary text. When the window is shown, the columns are fitted to the screen before it is
 * placed, because the position depends on the final width.
 */
#include "gui/clDialogMeter.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QStaticText>
#include <algorithm>
#include <cmath>

#include "gui/ApplicationSetup.h"
#include "gui/StateStore.h"

namespace
{

// Levels beyond these lie off the scale whatever the height; clamping them
// first keeps the row arithmetic finite. NaN reads as silence.
constexpr double dLowestLevel = -1000.0;
constexpr double dHighestLevel = 1000.0;

// The pixmap row of a level in dB, T being a third of the height: +5 dB at
// row 0, -10 dB at row T, -70 dB at row 3T.
int rowOf(double dLevel, int iThird)
{
    // NaN is tested first because std::clamp() would pass it through, and rounding it to an int is
    // undefined.
    const double dL = std::isnan(dLevel) ? dLowestLevel : std::clamp(dLevel, dLowestLevel, dHighestLevel);
    const double dT = iThird;
    // Two slopes: 15 dB fill the top third, 60 dB the other two. With a third of 100 rows, 0 dB
    // lands on row 33 and -40 dB on row 200; both formulas give row 100 at -10 dB. Levels above +5
    // dB give negative rows, those below -70 dB rows past the bottom.
    if (dL > -10.0)
        return qRound(dT * (dL - 5.0) / -15.0);
    return iThird + qRound(2.0 * dT * (10.0 + dL) / -60.0);
}

// From top to bottom, each a ninth of the height apart: 5 dB steps down to -10, then 10 dB steps,
// matching the slopes of rowOf(). paintColumn() spaces them evenly, so a changed value or order
// would mislabel the scale.
const int ScaleMarks[] = {5, 0, -5, -10, -20, -30, -40, -50, -60};

// A column's width while the row fits on the screen.
constexpr int ColumnWidth = 64;

}  // namespace

// Limiting uiChannels here keeps every later index into the status record's meters in range, since
// the loop below creates exactly that many columns.
clDialogMeter::clDialogMeter(uint32_t uiChannelCount, QWidget *pParent, Qt::WindowFlags Flags)
    : QDialog(pParent, Flags), uiChannels(std::min<uint32_t>(uiChannelCount, ENGINE_CHANNELS))
{
    setupUi(this);
    pStore = openStateStore(QString::fromUtf8(cpApplicationName), QStringLiteral("MeterDialog"), this);

    brushBackground = QBrush(Qt::black, Qt::SolidPattern);
    brushPeak = QBrush(Qt::darkGreen, Qt::SolidPattern);
    brushRms = QBrush(Qt::green, Qt::SolidPattern);
    penScale = QPen(Qt::white, 1);
    penMaxPeak = QPen(Qt::yellow, 2);
    fontScale = QFont(QStringLiteral("sans-serif"), 10);

    for (uint32_t uiChannel = 0; uiChannel < uiChannels; uiChannel++)
    {
        auto *pLabel = new QLabel(this);
        pLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
        pLabel->setMinimumSize(ColumnWidth, 300);
        Labels.append(pLabel);
        hLayoutLevels->addWidget(pLabel);
        // Sized before the layout has run; updateLevels() replaces it once the label has its real
        // size. A new pixmap has undefined content, hence the fill.
        auto *pPixmap = new QPixmap(pLabel->size());
        Pixmaps.append(pPixmap);
        QPainter Painter(pPixmap);
        Painter.fillRect(pPixmap->rect(), brushBackground);
        // Painting ends before the label takes its copy, as a pixmap should not be shared while a
        // painter is active on it.
        Painter.end();
        pLabel->setPixmap(*pPixmap);
    }
}

clDialogMeter::~clDialogMeter()
{
    // The pixmaps are no QObjects and have no parent to delete them, unlike the labels.
    qDeleteAll(Pixmaps);
    Pixmaps.clear();
}

// Paints one column from the held maximum, peak and RMS level, in that index order. The RMS bar
// goes over the peak bar, so the darker peak colour shows only above it; the reverse order would
// hide the RMS bar.
void clDialogMeter::paintColumn(QPixmap &Pixmap, const double (&dLevels)[3]) const
{
    const int iWidth = Pixmap.width();
    const int iHeight = Pixmap.height();
    const int iThird = iHeight / 3;
    QPainter Painter(&Pixmap);
    Painter.fillRect(Pixmap.rect(), brushBackground);
    const int iPeakRow = rowOf(dLevels[1], iThird);
    // A level below the scale puts the row under the pixmap, and the limit turns the negative
    // height into an empty bar. A negative row is clipped by the painter.
    Painter.fillRect(QRect(0, iPeakRow, iWidth, std::max(iHeight - iPeakRow, 0)), brushPeak);
    const int iRmsRow = rowOf(dLevels[2], iThird);
    Painter.fillRect(QRect(0, iRmsRow, iWidth, std::max(iHeight - iRmsRow, 0)), brushRms);
    const int iMaxRow = rowOf(dLevels[0], iThird);
    Painter.setPen(penMaxPeak);
    Painter.drawLine(iWidth / 4, iMaxRow, iWidth, iMaxRow);

    Painter.setPen(penScale);
    Painter.setFont(fontScale);
    Painter.setBackgroundMode(Qt::TransparentMode);
    const int iStep = iThird / 3;
    int iRow = 0;
    for (const int iMark : ScaleMarks)
    {
        Painter.drawStaticText(8, iRow, QStaticText(QString::number(iMark)));
        Painter.drawLine(iWidth / 3, iRow, iWidth, iRow);
        iRow += iStep;
    }
}

void clDialogMeter::updateLevels(const clEngineStatus &Status)
{
    // Floor of the summary: silent channels and NaN, which fails every comparison, leave it at
    // -300.
    double dMaxPeakHold = -300.0, dMaxPeak = -300.0, dMaxRms = -300.0;
    for (int iChannel = 0; iChannel < Labels.size(); iChannel++)
    {
        QLabel *pLabel = Labels[iChannel];
        // The layout may have resized the label. The new pixmap needs no fill here because
        // paintColumn() starts with the background.
        if (Pixmaps[iChannel]->size() != pLabel->size())
        {
            delete Pixmaps[iChannel];
            Pixmaps[iChannel] = new QPixmap(pLabel->size());
        }
        const double(&dLevels)[3] = Status.meters[iChannel];
        paintColumn(*Pixmaps[iChannel], dLevels);
        pLabel->setPixmap(*Pixmaps[iChannel]);
        if (dLevels[0] > dMaxPeakHold)
            dMaxPeakHold = dLevels[0];
        if (dLevels[1] > dMaxPeak)
            dMaxPeak = dLevels[1];
        if (dLevels[2] > dMaxRms)
            dMaxRms = dLevels[2];
    }
    // The columns follow every status, but outside playback the text keeps the last playing
    // values.
    if (Status.state != ENGINE_PLAYING)
        return;
    labelStatistics->setText(QStringLiteral("<b>Max peak level:</b> ") + QString::number(dMaxPeakHold, 'g', 6) +
                             QStringLiteral("<br><b>Peak level:</b> ") + QString::number(dMaxPeak, 'g', 6) +
                             QStringLiteral("<br><b>RMS level:</b> ") + QString::number(dMaxRms, 'g', 6));
}

void clDialogMeter::closeEvent(QCloseEvent *pEvent)
{
    pStore->setValue(QStringLiteral("geometry"), saveGeometry());
    QDialog::closeEvent(pEvent);
}

// For example, 32 columns with gaps of 6 and 1902 pixels of room get (1902 - 186) / 32 = 53
// pixels, less than 64, so the gap drops to 1 and the width becomes 1871 / 32 = 58. Nothing here
// widens the columns again.
void clDialogMeter::fitColumns(int iMaxWidth)
{
    const int iColumns = Labels.size();
    if (iColumns == 0)
        return;
    const QMargins Margins = verticalLayout->contentsMargins();
    const int iRoom = iMaxWidth - Margins.left() - Margins.right();
    int iGap = hLayoutLevels->spacing();
    int iWidth = (iRoom - (iColumns - 1) * iGap) / iColumns;
    if (iWidth >= ColumnWidth)
        return;
    iGap = std::min(iGap, 1);
    iWidth = std::max((iRoom - (iColumns - 1) * iGap) / iColumns, 1);
    hLayoutLevels->setSpacing(iGap);
    for (QLabel *pLabel : Labels)
        pLabel->setMinimumWidth(iWidth);
    // Applies the new minimum widths at once; otherwise the old, larger minimum could hold back
    // the resize. The resize itself only shrinks.
    verticalLayout->activate();
    resize(std::min(width(), iMaxWidth), height());
}

// The base class goes first, and the frame is measured only after showing, when the window
// decorations count in frameGeometry().
void clDialogMeter::showEvent(QShowEvent *pEvent)
{
    QDialog::showEvent(pEvent);
    const QScreen *pScreen = QGuiApplication::primaryScreen();
    if (pScreen == nullptr)
        return;
    const QRect Screen = pScreen->geometry();
    // The frame, one pixel in from the screen's right edge, fits on it.
    fitColumns(Screen.width() - 1 - (frameGeometry().width() - width()));
    if (parentWidget() == nullptr)
        return;
    const QRect Parent = parentWidget()->frameGeometry();
    move(Parent.right(), Parent.top());
    if (Screen.contains(frameGeometry()))
        return;
    const QRect Frame = frameGeometry();
    // QRect::right() is the last column inside, so the frame ends one pixel before the edge: on a
    // 1920 pixel screen starting at 0, a frame of 800 goes to 1119 and ends at 1918.
    move(Screen.right() - Frame.width(), Screen.bottom() - Frame.height());
}
