/*
 * Calls the window's panel methods directly and compares the recorded engine calls with what the
 * widgets then show. Each test builds its own clFrontPanel: Engine() records calls or refuses them
 * on request, and Peer() reaches the window's inner values. The tests cover the volume, the group
 * of processing controls and the track table, including a refused call, a missing transport and a
 * missing engine.
 */
#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/gui/FrontPanelSupport.h"

namespace
{

using StringList = std::vector<std::string>;

// The limits -60 and 0 match the range that the volume test gives the dial.
const char *const cpPanelDocument =
    "<settings><engine type=\"null\" volume_min=\"-60\" volume_limit=\"0\"/></settings>";

// A column without a header item yields "(none)", which keeps it apart from a header whose text is
// empty.
StringList headerTexts(const QTableWidget *pTable)
{
    StringList vecTexts;
    for (int i = 0; i < pTable->columnCount(); i++)
    {
        const QTableWidgetItem *pItem = pTable->horizontalHeaderItem(i);
        vecTexts.push_back(pItem != nullptr ? pItem->text().toStdString() : "(none)");
    }
    return vecTexts;
}

// Fills the table with rows that a later call should remove or leave alone. Only column 2 gets
// items, so the table needs at least three columns. The table takes ownership of each item and
// deletes the one it replaces.
void addTrackRows(QTableWidget *pTable, int iRows)
{
    pTable->setRowCount(iRows);
    for (int i = 0; i < iRows; i++)
        pTable->setItem(i, 2, new QTableWidgetItem(QStringLiteral("track")));
}

}  // namespace

TEST(MainWindowPanel, VolumeSetsEngineControlsColourAndStatusText)
{
    struct Case
    {
        double dVolume;
        bool bInvert;
        const char *cpCall;
        // Whole decibels, cut towards zero and held within the dial's range: -0.5 gives 0, -2.5
        // gives -2 and -123.456789 gives -60.
        int iDial;
        Qt::GlobalColor eColour;  // Qt::transparent: the normal palette
        const char *cpStatus;
    };
    // The volumes lie on both sides of the colour limits: -0.5 is red, -1 and -1.5 are yellow, -2
    // is normal again. The last one is below the dial's range: the dial stops at -60 while the
    // engine gets the full value, and the status text rounds it to six significant digits.
    const Case Cases[] = {
        {-0.5, false, "SetVolume(-0.5, false, true)", 0, Qt::red, "Volume -0.5 dBFS  [+]"},
        {-1.0, false, "SetVolume(-1, false, true)", -1, Qt::yellow, "Volume -1 dBFS  [+]"},
        {-1.5, true, "SetVolume(-1.5, true, true)", -1, Qt::yellow, "Volume -1.5 dBFS  [-]"},
        {-2.0, false, "SetVolume(-2, false, true)", -2, Qt::transparent, "Volume -2 dBFS  [+]"},
        {-2.5, false, "SetVolume(-2.5, false, true)", -2, Qt::transparent, "Volume -2.5 dBFS  [+]"},
        {-20.5, false, "SetVolume(-20.5, false, true)", -20, Qt::transparent, "Volume -20.5 dBFS  [+]"},
        {-123.456789, false, "SetVolume(-123.456789, false, true)", -60, Qt::transparent,
         "Volume -123.457 dBFS  [+]"},
    };
    clFrontPanel Panel(cpPanelDocument);
    clMainWindow &W = Panel.Window();
    // Read before the first setVolume(), while the dial still has its normal colour.
    const QColor Normal = W.dialVolume->palette().color(QPalette::Button);
    W.dialVolume->setRange(-60, 0);
    Panel.Peer().VolumeControl() = true;
    // setVolume() has to move the dial silently. A signal would carry the dial's whole number, -2
    // for a volume of -2.5, which could then be taken for a new setting.
    int iDialSignals = 0;
    QObject::connect(W.dialVolume, &QDial::valueChanged, [&iDialSignals](int) { iDialSignals++; });
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpCall);
        // Leaves only this case's call in the record, so the comparison also catches a second,
        // unwanted one.
        Panel.Engine().ClearCalls();
        Panel.Peer().Invert() = C.bInvert;
        W.setVolume(C.dVolume);
        EXPECT_EQ(Panel.Engine().Calls(), StringList{C.cpCall});
        EXPECT_EQ(Panel.Peer().Volume(), C.dVolume);
        EXPECT_EQ(W.dialVolume->value(), C.iDial);
        EXPECT_NEAR(W.doubleSpinBoxVolume->value(), C.dVolume, 0.05);  // the box shows one decimal
        EXPECT_EQ(W.dialVolume->palette().color(QPalette::Button),
                  C.eColour == Qt::transparent ? Normal : QColor(C.eColour));
        EXPECT_EQ(W.statusBarW->currentMessage().toStdString(), C.cpStatus);
    }
    EXPECT_EQ(iDialSignals, 0);

    // Without the volume control nothing moves.
    Panel.Peer().VolumeControl() = false;
    Panel.Engine().ClearCalls();
    W.setVolume(-3.0);
    EXPECT_TRUE(Panel.Engine().Calls().empty());
    // Still the volume of the last case, as the -3 was dropped before it was stored.
    EXPECT_EQ(Panel.Peer().Volume(), -123.456789);
}

TEST(MainWindowPanel, RefusedVolumeLeavesTheControlsAnswering)
{
    clFrontPanel Panel(cpPanelDocument);
    clMainWindow &W = Panel.Window();
    Panel.Peer().VolumeControl() = true;
    Panel.Engine().Refuse("SetVolume", "refused");
    // The exception has to reach the caller, and the signal blocks must be lifted on its way out.
    // Otherwise the dial and the spin box would move without telling anyone from then on.
    EXPECT_THROW(W.setVolume(-6.0), clXTarvanelEngine);
    EXPECT_FALSE(W.dialVolume->signalsBlocked());
    EXPECT_FALSE(W.doubleSpinBoxVolume->signalsBlocked());
}

TEST(MainWindowPanel, ProcessingControlsSwitchAsOneGroup)
{
    clFrontPanel Panel(cpPanelDocument);
    clMainWindow &W = Panel.Window();
    QWidget *const Group[] = {W.comboBoxMode,   W.comboBoxResampling,  W.comboBoxDither,
                              W.comboBoxRate,   W.comboBoxBits,        W.comboBoxSource,
                              W.comboBoxDestination, W.comboBoxFormat, W.pushButtonSourceBrowse,
                              W.pushButtonDestinationBrowse};
    QAction *pRandom = Panel.Peer().Action("Rnd");
    // With one control already off, code that flipped each state instead of setting it would leave
    // this one out of step.
    W.comboBoxDither->setEnabled(false);  // mixed states before
    // The sequence covers both directions and a repeated true, which has to leave the controls
    // enabled.
    for (const bool bOn : {false, true, true, false})
    {
        W.setProcessingEnabled(bOn);
        for (QWidget *pControl : Group)
            EXPECT_EQ(pControl->isEnabled(), bOn) << pControl->objectName().toStdString();
        EXPECT_EQ(pRandom->isEnabled(), bOn);
    }
    // The rest of the panel is not part of it.
    EXPECT_TRUE(W.dialVolume->isEnabled());
    EXPECT_TRUE(W.tableTracks->isEnabled());
}

TEST(MainWindowPanel, TrackTableHeadersAreTranslatedButTheNumberSign)
{
    clFrontPanel Panel(cpPanelDocument);
    clMainWindow &W = Panel.Window();
    // Setting the headers also has to empty the table, so rows are added to make that visible.
    addTrackRows(W.tableTracks, 3);
    W.setTrackTableHeaders();
    EXPECT_EQ(W.tableTracks->rowCount(), 0);
    EXPECT_EQ(headerTexts(W.tableTracks), (StringList{"#", "Length", "Source", "Destination"}));

    // Turns a translated text into the same text in angle brackets. A header that still reads
    // plainly afterwards was not passed through the translation, which is expected for "#" alone.
    clMarkingTranslator Marker("clMainWindow");
    QCoreApplication::installTranslator(&Marker);
    W.setTrackTableHeaders();
    // Taken out again before the marker is destroyed and before later tests create windows.
    QCoreApplication::removeTranslator(&Marker);
    EXPECT_EQ(headerTexts(W.tableTracks), (StringList{"#", "<Length>", "<Source>", "<Destination>"}));
}

TEST(MainWindowPanel, TrackTableRefreshesOnlyWithATransport)
{
    clFrontPanel Panel(cpPanelDocument);
    clMainWindow &W = Panel.Window();
    addTrackRows(W.tableTracks, 2);
    // No transport is set yet, so the two rows have to survive.
    W.refreshTrackTable();
    EXPECT_EQ(W.tableTracks->rowCount(), 2);

    ASSERT_TRUE(Panel.Engine().SetTransport(255, ""));
    ASSERT_NE(Panel.Engine().GetTransport(), nullptr);
    addTrackRows(W.tableTracks, 5);
    W.refreshTrackTable();
    // The old rows gave way to the transport's own.
    EXPECT_EQ(W.tableTracks->rowCount(), int(Panel.Engine().GetTransport()->GetLastTrack()));
    EXPECT_EQ(headerTexts(W.tableTracks)[0], "#");

    // Without an engine nothing happens.
    addTrackRows(W.tableTracks, 2);
    // The window finds its engine through this global pointer, so clearing it is enough to reach
    // the case without one.
    pTarvanelEngine = nullptr;
    W.refreshTrackTable();
    EXPECT_EQ(W.tableTracks->rowCount(), 2);
}
