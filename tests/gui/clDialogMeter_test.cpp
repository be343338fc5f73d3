#include "GuiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "gui/ApplicationSetup.h"
#include "gui/clDialogMeter.h"

namespace
{

constexpr QRgb rgbBackground = 0xff000000;
constexpr QRgb rgbPeak = 0xff008000;
constexpr QRgb rgbRms = 0xff00ff00;
constexpr QRgb rgbMaxPeak = 0xffffff00;
constexpr QRgb rgbScale = 0xffffffff;

// Every meter at the reset value.
clEngineStatus resetStatus(int32_t iState)
{
    clEngineStatus Status{};
    Status.state = iState;
    for (auto &Levels : Status.meters)
        Levels[0] = Levels[1] = Levels[2] = -386.0;
    return Status;
}

QLabel *meterLabel(const clDialogMeter &Meter, int iChannel)
{
    return qobject_cast<QLabel *>(Meter.hLayoutLevels->itemAt(iChannel)->widget());
}

QImage meterColumn(const clDialogMeter &Meter, int iChannel)
{
    return meterLabel(Meter, iChannel)->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
}

// T * iNum / iDen rounded half up, T being a third of the column's height:
// the scale puts +5 dB at 0, -10 dB at T and -70 dB at 3T.
int scaleRow(int iThird, int iNum, int iDen)
{
    return static_cast<int>(std::floor((2.0 * iThird * iNum + iDen) / (2.0 * iDen)));
}

// The first row of column x (from the top) in colour rgb, the height if none.
int firstRowOf(const QImage &Column, int x, QRgb rgb)
{
    for (int y = 0; y < Column.height(); y++)
        if (Column.pixel(x, y) == rgb)
            return y;
    return Column.height();
}

const QString strSilentStatistics =
    QStringLiteral("<b>Max peak level:</b> -300<br><b>Peak level:</b> -300<br><b>RMS level:</b> -300");

}  // namespace

TEST(DialogMeter, FormAndColumns)
{
    struct CountCase
    {
        uint32_t uiAsked;
        int iColumns;
    };
    const CountCase Cases[] = {{0, 0}, {1, 1}, {8, 8}, {128, 128}, {200, 128}, {0xffffffffu, 128}};
    const Qt::WindowFlags Flags = Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint;
    for (const CountCase &Case : Cases)
    {
        SCOPED_TRACE(Case.uiAsked);
        QWidget Parent;
        clDialogMeter Meter(Case.uiAsked, &Parent, Flags);
        EXPECT_EQ(Meter.objectName(), "dialogMeter");
        EXPECT_EQ(Meter.windowTitle(), "Meter");
        EXPECT_EQ(Meter.size(), QSize(256, 400));
        EXPECT_EQ(Meter.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
        EXPECT_EQ(Meter.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
        EXPECT_EQ(Meter.windowFlags(), Flags);
        EXPECT_EQ(Meter.parentWidget(), &Parent);
        EXPECT_EQ(Meter.layout(), Meter.verticalLayout);
        ASSERT_EQ(Meter.verticalLayout->count(), 2);
        EXPECT_EQ(Meter.verticalLayout->itemAt(0)->layout(), Meter.hLayoutLevels);
        EXPECT_EQ(Meter.verticalLayout->itemAt(1)->widget(), Meter.labelStatistics);
        EXPECT_EQ(Meter.labelStatistics->frameShape(), QFrame::StyledPanel);
        EXPECT_EQ(Meter.labelStatistics->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
        EXPECT_EQ(Meter.labelStatistics->textInteractionFlags(),
                  Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
        EXPECT_TRUE(Meter.labelStatistics->text().isEmpty());

        ASSERT_EQ(Meter.hLayoutLevels->count(), Case.iColumns);
        for (int i = 0; i < Case.iColumns; i++)
        {
            const QLabel *pLabel = meterLabel(Meter, i);
            ASSERT_NE(pLabel, nullptr);
            EXPECT_EQ(pLabel->parent(), &Meter);
            EXPECT_EQ(pLabel->minimumSize(), QSize(64, 300));
            EXPECT_EQ(pLabel->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
            EXPECT_EQ(pLabel->sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
            // Before any status: a black column of the label's size.
            const QImage Column = meterColumn(Meter, i);
            EXPECT_EQ(Column.size(), pLabel->size());
            EXPECT_EQ(Column.pixel(0, 0), rgbBackground);
            EXPECT_EQ(Column.pixel(Column.width() - 1, Column.height() - 1), rgbBackground);
        }
        // The status record's slots are all that is read (ASan watches).
        const clEngineStatus Status = resetStatus(ENGINE_PLAYING);
        Meter.updateLevels(Status);
        EXPECT_EQ(Meter.labelStatistics->text(), strSilentStatistics);
    }
}

// The bar's top row for levels across the scale, at heights of both parities
// of T (a resize re-creates the pixmaps at the next update).
TEST(DialogMeter, LevelToRowAtSeveralHeights)
{
    struct RowCase
    {
        double dLevel;
        int iNum, iDen;  // expected row = T * iNum / iDen
    };
    const RowCase Cases[] = {
        {5.0, 0, 1},    {12.0, 0, 1},  {0.0, 1, 3},    {-2.5, 1, 2},  {-10.0, 1, 1}, {-9.999, 1, 1},
        {-25.0, 3, 2},  {-40.0, 2, 1}, {-55.0, 5, 2},  {-70.0, 3, 1}, {-100.0, 4, 1},
    };
    clDialogMeter Meter(2);
    Meter.show();
    bool bOddThird = false, bEvenThird = false;
    for (int iHeight = 400; iHeight < 406; iHeight++)
    {
        Meter.resize(256, iHeight);
        QApplication::processEvents();
        for (const RowCase &Case : Cases)
        {
            SCOPED_TRACE(testing::Message() << "dialog height " << iHeight << ", level " << Case.dLevel);
            clEngineStatus Status = resetStatus(ENGINE_PLAYING);
            Status.meters[1][1] = Case.dLevel;
            Meter.updateLevels(Status);
            const QImage Column = meterColumn(Meter, 1);
            ASSERT_EQ(Column.size(), meterLabel(Meter, 1)->size());
            const int iThird = Column.height() / 3;
            (iThird % 2 ? bOddThird : bEvenThird) = true;
            const int iExpected = std::min(scaleRow(iThird, Case.iNum, Case.iDen), Column.height());
            // Column 1 lies left of the scale's texts and lines.
            EXPECT_EQ(firstRowOf(Column, 1, rgbPeak), iExpected);
            for (int y = iExpected; y < Column.height(); y++)
                ASSERT_EQ(Column.pixel(1, y), rgbPeak) << "row " << y;
            // Channel 0 stays silent.
            EXPECT_EQ(firstRowOf(meterColumn(Meter, 0), 1, rgbPeak), Column.height());
        }
    }
    EXPECT_TRUE(bOddThird && bEvenThird);
}

TEST(DialogMeter, PixmapsFollowTheLabelsAtTheNextUpdate)
{
    clDialogMeter Meter(3);
    Meter.show();
    clEngineStatus Status = resetStatus(ENGINE_PAUSED);
    Status.meters[2][1] = -10.0;
    Meter.updateLevels(Status);
    const QSize Before = meterColumn(Meter, 2).size();
    ASSERT_EQ(Before, meterLabel(Meter, 2)->size());

    Meter.resize(500, 700);
    QApplication::processEvents();
    const QSize After = meterLabel(Meter, 2)->size();
    ASSERT_GT(After.width(), Before.width());
    ASSERT_GT(After.height(), Before.height());
    EXPECT_EQ(meterColumn(Meter, 2).size(), Before) << "no update yet";

    Meter.updateLevels(Status);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(meterColumn(Meter, i).size(), meterLabel(Meter, i)->size()) << "channel " << i;
    EXPECT_EQ(meterColumn(Meter, 2).size(), After);
    // The scale comes from the new height.
    EXPECT_EQ(firstRowOf(meterColumn(Meter, 2), 1, rgbPeak), After.height() / 3);
}

// Column w - 1 meets the scale's lines but none of its texts: between the
// marks it shows background, then the peak bar, then the RMS bar over it.
TEST(DialogMeter, BarsAndMarksInTheLastColumn)
{
    clDialogMeter Meter(1);
    Meter.show();
    clEngineStatus Status = resetStatus(ENGINE_PLAYING);
    Status.meters[0][1] = -5.0;   // peak at 2T/3
    Status.meters[0][2] = -40.0;  // RMS at 2T
    Meter.updateLevels(Status);
    const QImage Column = meterColumn(Meter, 0);
    const int iWidth = Column.width(), iHeight = Column.height(), iThird = iHeight / 3;
    const int iPeakRow = scaleRow(iThird, 2, 3), iRmsRow = 2 * iThird;
    const int iStep = iThird / 3;
    int iMarks = 0;
    for (int y = 0; y < iHeight; y++)
    {
        const bool bMark = y % iStep == 0 && y / iStep < 9;
        iMarks += bMark;
        const QRgb rgbExpected = bMark ? rgbScale : y >= iRmsRow ? rgbRms : y >= iPeakRow ? rgbPeak : rgbBackground;
        ASSERT_EQ(Column.pixel(iWidth - 1, y), rgbExpected) << "row " << y;
        // Left of the marks the bars run unbroken.
        ASSERT_EQ(Column.pixel(1, y), y >= iRmsRow ? rgbRms : y >= iPeakRow ? rgbPeak : rgbBackground) << "row " << y;
    }
    EXPECT_EQ(iMarks, 9);
    // The marks start at w / 3: left of them no line, on the background or
    // in the bars.
    EXPECT_EQ(Column.pixel(iWidth / 3 - 2, iStep), rgbBackground);
    EXPECT_EQ(Column.pixel(iWidth / 3 + 1, iStep), rgbScale);
    EXPECT_EQ(Column.pixel(iWidth / 3 - 2, 8 * iStep), rgbRms);
    EXPECT_EQ(Column.pixel(iWidth / 3 + 1, 8 * iStep), rgbScale);
    // The scale's texts stand on the left, white on the background.
    bool bText = false;
    for (int y = 0; y < iStep; y++)
        for (int x = 8; x < iWidth / 3; x++)
            bText |= Column.pixel(x, y) == rgbScale;
    EXPECT_TRUE(bText);
}

TEST(DialogMeter, MaxPeakLineFromAQuarterOfTheWidth)
{
    clDialogMeter Meter(2);
    Meter.show();
    clEngineStatus Status = resetStatus(ENGINE_PLAYING);
    Status.meters[0][0] = -15.0;  // T + T/6, between the "-10" and "-20" marks
    Meter.updateLevels(Status);
    const QImage Column = meterColumn(Meter, 0);
    const int iWidth = Column.width(), iThird = Column.height() / 3;
    const int iRow = scaleRow(iThird, 7, 6);
    for (int x = iWidth / 4 + 1; x < iWidth; x++)
        ASSERT_EQ(Column.pixel(x, iRow), rgbMaxPeak) << "column " << x;
    EXPECT_NE(Column.pixel(iWidth / 4 - 3, iRow), rgbMaxPeak);
    EXPECT_NE(Column.pixel(1, iRow), rgbMaxPeak);
    // The 2-pixel pen covers one neighbouring row as well, and only one.
    const bool bAbove = Column.pixel(iWidth - 1, iRow - 1) == rgbMaxPeak;
    const bool bBelow = Column.pixel(iWidth - 1, iRow + 1) == rgbMaxPeak;
    EXPECT_NE(bAbove, bBelow);
    EXPECT_NE(Column.pixel(iWidth - 1, bAbove ? iRow - 2 : iRow + 2), rgbMaxPeak);
    // No bar: below the line the column is background again.
    EXPECT_EQ(Column.pixel(iWidth - 1, iRow + 3), rgbBackground);
    EXPECT_EQ(firstRowOf(meterColumn(Meter, 1), iWidth - 1, rgbMaxPeak), Column.height());
}

TEST(DialogMeter, SilenceDrawsOnlyBackgroundAndScale)
{
    clDialogMeter Meter(4);
    Meter.show();
    Meter.updateLevels(resetStatus(ENGINE_PLAYING));
    for (int i = 0; i < 4; i++)
    {
        const QImage Column = meterColumn(Meter, i);
        int iGrey = 0;
        for (int y = 0; y < Column.height(); y++)
            for (int x = 0; x < Column.width(); x++)
            {
                // Black background, white lines and antialiased texts: no hue.
                const QRgb rgb = Column.pixel(x, y);
                ASSERT_TRUE(qRed(rgb) == qGreen(rgb) && qGreen(rgb) == qBlue(rgb))
                    << "channel " << i << " at " << x << ", " << y;
                iGrey += rgb != rgbBackground;
            }
        EXPECT_GT(iGrey, 9 * Column.width() / 2) << "the scale is missing";
    }
    EXPECT_EQ(Meter.labelStatistics->text(), strSilentStatistics);
}

// Levels off every scale: NaN and minus infinity draw nothing, plus infinity
// fills the column; none of them reaches the summary but plus infinity.
TEST(DialogMeter, LevelsOffTheScale)
{
    struct OffCase
    {
        double dLevel;
        bool bFull;
        const char *cpStatistic;
    };
    const double dInf = std::numeric_limits<double>::infinity();
    const OffCase Cases[] = {{std::numeric_limits<double>::quiet_NaN(), false, "-300"},
                             {-dInf, false, "-300"},
                             {-1e308, false, "-300"},
                             {1e308, true, "1e+308"},
                             {dInf, true, "inf"}};
    clDialogMeter Meter(1);
    Meter.show();
    for (const OffCase &Case : Cases)
    {
        SCOPED_TRACE(Case.dLevel);
        clEngineStatus Status = resetStatus(ENGINE_PLAYING);
        Status.meters[0][0] = Status.meters[0][1] = Case.dLevel;
        Meter.updateLevels(Status);
        const QImage Column = meterColumn(Meter, 0);
        EXPECT_EQ(firstRowOf(Column, 1, rgbPeak), Case.bFull ? 0 : Column.height());
        EXPECT_EQ(firstRowOf(Column, Column.width() - 1, rgbMaxPeak), Column.height());
        EXPECT_EQ(Meter.labelStatistics->text(), QStringLiteral("<b>Max peak level:</b> %1<br><b>Peak level:</b> "
                                                                "%1<br><b>RMS level:</b> -300")
                                                     .arg(QString::fromUtf8(Case.cpStatistic)));
    }
}

TEST(DialogMeter, StatisticsAreTheLargestLevelsWhilePlaying)
{
    clDialogMeter Meter(3);
    clEngineStatus Status = resetStatus(ENGINE_PLAYING);
    const double Levels[3][3] = {{-0.1234567, -3.0, -12.0}, {-7.0, -1.5, -9.25}, {-300.0, -386.0, -123.456789}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            Status.meters[i][k] = Levels[i][k];
    // Channel 3 has no column: its slot is not read.
    Status.meters[3][0] = Status.meters[3][1] = Status.meters[3][2] = 0.0;
    Meter.updateLevels(Status);
    EXPECT_EQ(Meter.labelStatistics->text(),
              "<b>Max peak level:</b> -0.123457<br><b>Peak level:</b> -1.5<br><b>RMS level:</b> -9.25");
}

// Outside the playing state the bars follow the status and the summary keeps
// its last playing text.
TEST(DialogMeter, SummaryFrozenOutsidePlaying)
{
    const int32_t States[] = {ENGINE_PAUSED, ENGINE_IDLE, ENGINE_STOPPED, ENGINE_STOP_REQUESTED, ENGINE_FAILED};
    for (const int32_t iState : States)
    {
        SCOPED_TRACE(iState);
        clDialogMeter Meter(2);
        Meter.show();
        clEngineStatus Status = resetStatus(ENGINE_PLAYING);
        Status.meters[0][0] = Status.meters[0][1] = Status.meters[0][2] = -20.0;
        Meter.updateLevels(Status);
        const QString strPlaying = Meter.labelStatistics->text();
        ASSERT_TRUE(strPlaying.contains("-20"));

        Status.state = iState;
        Status.meters[0][1] = -10.0;
        Status.meters[1][1] = 5.0;
        Meter.updateLevels(Status);
        EXPECT_EQ(Meter.labelStatistics->text(), strPlaying);
        const QImage Column = meterColumn(Meter, 0);
        EXPECT_EQ(firstRowOf(Column, 1, rgbPeak), Column.height() / 3);
        EXPECT_EQ(firstRowOf(meterColumn(Meter, 1), 1, rgbPeak), 0);
    }
}

// Closing, as the main window does before deleting the meter and at shut-down,
// stores the geometry whether the meter is shown or hidden; the meter stays.
TEST(DialogMeter, CloseStoresTheGeometry)
{
    for (const bool bShown : {true, false})
    {
        SCOPED_TRACE(bShown);
        QSettings Store(QString::fromUtf8(cpOrganisationName), QString::fromUtf8(cpApplicationName));
        Store.remove(QStringLiteral("MeterDialog"));
        Store.sync();
        auto pWindow = makeMainWindow();
        QPointer<clDialogMeter> pMeter = new clDialogMeter(2, pWindow.get(), Qt::Tool);
        if (bShown)
            pMeter->show();
        EXPECT_TRUE(pMeter->close());
        ASSERT_FALSE(pMeter.isNull());
        EXPECT_FALSE(pMeter->isVisible());
        Store.sync();
        const QByteArray Stored = Store.value(QStringLiteral("MeterDialog/geometry")).toByteArray();
        EXPECT_FALSE(Stored.isEmpty());
        EXPECT_EQ(Stored, pMeter->saveGeometry());
        QWidget Other;
        EXPECT_TRUE(Other.restoreGeometry(Stored));
        EXPECT_EQ(Other.size(), pMeter->size());
        delete pMeter;
    }
}
