/*
 * Checks how updateRates turns the back-end's rates into the rate combo and the engine's requested
 * rate. The panel supplies the rate lists, updateRates asks the engine which of them the filter
 * can reach, fills the combo, and selects the remembered rate or else the highest one under a
 * ceiling. The rate slot is disconnected while this goes on and connected again at the end, unless
 * there were no rates to start from. The connection probe removes what it finds, so it comes last
 * or marks the end of a stage.
 */
#include <QSignalBlocker>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/gui/FrontPanelSupport.h"

namespace
{

using StringList = std::vector<std::string>;
using RateList = std::vector<uint32_t>;

const char *const cpRatesDocument = "<settings><engine type=\"null\"/></settings>";

StringList itemTexts(const QComboBox *pCombo)
{
    StringList vecTexts;
    for (int i = 0; i < pCombo->count(); i++)
        vecTexts.push_back(pCombo->itemText(i).toStdString());
    return vecTexts;
}

// The output formats of the converter, "None" (0) current, MP3 (7) listed.
void fillFormats(clMainWindow &W, int iCurrent)
{
    W.comboBoxFormat->clear();
    W.comboBoxFormat->addItem(QStringLiteral("None"), 0);
    W.comboBoxFormat->addItem(QStringLiteral("MP3"), 7);
    // Looks up the row by id: 7 gives row 1. An id that was not added gives -1, which leaves the
    // combo without a selection.
    W.comboBoxFormat->setCurrentIndex(W.comboBoxFormat->findData(iCurrent));
}

// True when rateChanged is connected to the rate combo; the probe removes
// the connection.
bool takeRateConnection(clMainWindow &W)
{
    return QObject::disconnect(W.comboBoxRate, qOverload<int>(&QComboBox::currentIndexChanged), &W,
                               &clMainWindow::rateChanged);
}

}  // namespace

TEST(MainWindowRates, ListFromTheBackEndAndTheRateChosen)
{
    const RateList Pcm = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    const RateList Sdm = {1411200, 2822400, 5644800, 11289600};
    const StringList PcmTexts = {"44.1k", "48k", "88.2k", "96k", "176.4k", "192k", "352.8k", "384k"};
    // 1411200 is 32 times 44100. The engine is asked about it first and answers yes, yet it is not
    // offered: the list starts at x64.
    const StringList SdmTexts = {"44.1k x64", "44.1k x128", "44.1k x256"};
    struct Case
    {
        const char *cpName;
        bool bSdm;
        int iFormat;
        // Zero stands for no remembered rate.
        uint32_t uRemembered;
        uint32_t uSourceRate;  // the engine's answer, SDM only
        // Goes to the 1-bit or the PCM bound, depending on bSdm. It limits the automatic choice,
        // not the list.
        int32_t iCeiling;
        int iFilter, iShaper;
        const char *cpFirstQuestion;
        StringList vecTexts;
        const char *cpCurrent;  // "" none
        const char *cpSetRate;  // "" no call
        const char *cpDebug;    // "" none
    };
    // A ceiling of 100000 selects 96k, the highest listed rate not above it. A remembered rate
    // goes first if it is listed, even above the ceiling, as 11289600 over 5644800 shows; 22050 is
    // not listed and is passed over. With a ceiling of 40000 nothing qualifies, so no item is
    // selected and the engine is given 0. Ids without a name are replaced before the engine is
    // asked: 99 becomes 6. MP3 cuts the list to 44.1k and 48k.
    const Case Cases[] = {
        {"highest under the ceiling", false, 0, 0, 0, 192000, 24, 5, "CanRatePCM(44100, 24)", PcmTexts, "192k",
         "SetSampleRate(192000)", ""},
        {"remembered rate wins", false, 0, 96000, 0, 192000, 24, 5, "CanRatePCM(44100, 24)", PcmTexts, "96k",
         "SetSampleRate(96000)", "iSetRate=96000, iLastRate=192000"},
        {"remembered rate not listed", false, 0, 22050, 0, 100000, 24, 5, "CanRatePCM(44100, 24)", PcmTexts, "96k",
         "SetSampleRate(96000)", ""},
        {"nothing under the ceiling", false, 0, 0, 0, 40000, 24, 5, "CanRatePCM(44100, 24)", PcmTexts, "",
         "SetSampleRate(0)", ""},
        {"unnamed filter validated", false, 0, 0, 0, 48000, 99, 5, "CanRatePCM(44100, 6)", PcmTexts, "48k",
         "SetSampleRate(48000)", ""},
        {"MP3 output", false, 7, 0, 0, 192000, 24, 5, "CanRatePCM(44100, 24)", {"44.1k", "48k"}, "48k",
         "SetSampleRate(48000)", ""},
        // Before a source too: the converter's files are cut at the rate shown.
        {"1-bit without a source rate", true, 0, 0, 0, 5644800, 22, 10, "CanRateSDM(1411200, 22, 10)", SdmTexts,
         "44.1k x128", "SetSampleRate(5644800)", ""},
        {"1-bit under the ceiling", true, 0, 0, 44100, 5644800, 22, 10, "CanRateSDM(1411200, 22, 10)", SdmTexts,
         "44.1k x128", "SetSampleRate(5644800)", ""},
        {"1-bit remembered rate", true, 0, 11289600, 0, 5644800, 60, 8, "CanRateSDM(1411200, 6, 10)", SdmTexts,
         "44.1k x256", "SetSampleRate(11289600)", "iSetRate=11289600, iLastRate=5644800"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFrontPanel Panel(cpRatesDocument);
        Panel.UseRates(Pcm, Sdm);
        clMainWindow &W = Panel.Window();
        clRecordingEngine &E = Panel.Engine();
        if (C.bSdm)
        {
            ASSERT_TRUE(E.SetMode(1u));
        }
        fillFormats(W, C.iFormat);
        Panel.Peer().RememberedRate() = C.uRemembered;
        (C.bSdm ? Panel.Peer().SdmRateBound() : Panel.Peer().PcmRateBound()) = C.iCeiling;
        // Fixed to yes for both kinds, so what is missing from a list was left out by the window
        // and not by the filter.
        E.Answer("CanRatePCM", true);
        E.Answer("CanRateSDM", true);
        E.Answer("GetTransportRate", C.uSourceRate);
        E.ClearCalls();
        clQtWarnings Debug;

        W.updateRates(C.iFilter, C.iShaper);

        EXPECT_EQ(itemTexts(W.comboBoxRate), C.vecTexts);
        EXPECT_EQ(W.comboBoxRate->currentText().toStdString(), C.cpCurrent);
        // The case with nothing under the ceiling has no current item, and so no data to compare.
        if (W.comboBoxRate->currentIndex() >= 0)
        {
            EXPECT_EQ(W.comboBoxRate->currentData().toUInt(), E.GetRequestedRate());
        }
        EXPECT_EQ(E.CallsOf(C.bSdm ? "CanRateSDM" : "CanRatePCM").front(), C.cpFirstQuestion);
        EXPECT_EQ(E.CallsOf("SetSampleRate"), StringList{C.cpSetRate});
        QStringList Expected;
        if (*C.cpDebug != 0)
            Expected << QString::fromUtf8(C.cpDebug);
        // The line is expected where the remembered rate displaces the automatic choice. It names
        // both, for example 96000 set in place of 192000.
        EXPECT_EQ(Debug.Debug.filter(QStringLiteral("iSetRate")), Expected);
        EXPECT_TRUE(takeRateConnection(W));
    }
}

TEST(MainWindowRates, EveryRateTheFilterRefusesIsLeftOut)
{
    clFrontPanel Panel(cpRatesDocument);
    Panel.UseRates({44100, 48000, 96000}, {});
    clMainWindow &W = Panel.Window();
    // The engine itself answers without a source: every rate can be reached.
    W.updateRates(24, 5);
    EXPECT_EQ(itemTexts(W.comboBoxRate), (StringList{"44.1k", "48k", "96k"}));
    EXPECT_EQ(Panel.Engine().GetRequestedRate(), 96000u);

    Panel.Engine().Answer("CanRatePCM", false);
    Panel.Engine().ClearCalls();
    W.updateRates(24, 5);
    EXPECT_EQ(W.comboBoxRate->count(), 0);
    // With no item left, the engine is not called at all. This differs from a filled list with
    // nothing under the ceiling, where it is given 0. The slot is connected again even so.
    EXPECT_TRUE(Panel.Engine().CallsOf("SetSampleRate").empty());
    EXPECT_TRUE(takeRateConnection(W));
}

TEST(MainWindowRates, EmptyListOrNoBackEndLeavesTheComboEmptyAndDisconnected)
{
    for (const bool bBackEnd : {true, false})
    {
        SCOPED_TRACE(bBackEnd ? "empty list" : "no back-end");
        clFrontPanel Panel(cpRatesDocument, {}, bBackEnd);
        if (bBackEnd)
            Panel.UseRates({}, {});
        clMainWindow &W = Panel.Window();
        const uint32_t uRequested = Panel.Engine().GetRequestedRate();
        {
            // The first item added to an empty combo becomes current and signals it, so signals
            // are blocked while the stale item goes in.
            const QSignalBlocker Stale(W.comboBoxRate);
            W.comboBoxRate->addItem(QStringLiteral("44.1k"), 44100);
        }
        W.updateRates(24, 5);
        EXPECT_EQ(W.comboBoxRate->count(), 0);
        EXPECT_TRUE(Panel.Engine().CallsOf("SetSampleRate").empty());
        EXPECT_EQ(Panel.Engine().GetRequestedRate(), uRequested);
        // With no rates to choose from, updateRates ends before it connects the slot.
        EXPECT_FALSE(takeRateConnection(W));
    }
}

TEST(MainWindowRates, RateSlotIsDisconnectedWhileTheListIsRebuilt)
{
    clFrontPanel Panel(cpRatesDocument);
    Panel.UseRates({44100, 48000, 96000}, {});
    clMainWindow &W = Panel.Window();
    // The first call fills the list and makes the connection that the second call has to take off
    // before it touches the combo.
    W.updateRates(24, 5);
    int iChanges = 0;
    int iConnectedDuringRebuild = 0;
    // This probe runs at each index change. Finding the rate slot connected at that moment would
    // mean that rebuilding the list also sets rates in the engine.
    QObject::connect(W.comboBoxRate, qOverload<int>(&QComboBox::currentIndexChanged), [&](int) {
        iChanges++;
        if (takeRateConnection(W))
            iConnectedDuringRebuild++;
    });
    // Moves the selection from 96k to 48k, so the second rebuild ends on a different item.
    Panel.Peer().RememberedRate() = 48000;
    W.updateRates(24, 5);
    // Without at least one change the probe would never have run, and its count of zero would mean
    // nothing.
    EXPECT_GT(iChanges, 0);
    EXPECT_EQ(iConnectedDuringRebuild, 0);
    EXPECT_EQ(W.comboBoxRate->currentText(), QStringLiteral("48k"));
    EXPECT_TRUE(takeRateConnection(W));
    EXPECT_FALSE(takeRateConnection(W));  // connected once
}
