/*
 * Drives the mode, filter, dither, rate, format and bits combos of the window and checks both what
 * they then show and what the engine was told. A test builds a panel, fills the row with buildRow,
 * then picks or types a value so that the change runs through the window's slot into a recording
 * engine. The recorded calls show what was asked, and the engine's getters show what took effect.
 * Where a source matters, the transport is set before the step under test. Tests that count calls
 * clear the record after their setup.
 */
#include <QAction>
#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/EngineNames.h"
#include "tests/gui/ProcessingRowSupport.h"

namespace
{

// "name=value" of each row of an engine name table, and of a combo's items.
RowTexts tableRows(const EngineNameEntry *pTable)
{
    // The table has no length: the walk ends at the entry whose name is null, so a table passed
    // here must have one.
    RowTexts vecRows;
    for (const EngineNameEntry *pRow = pTable; pRow->cpName != nullptr; pRow++)
        vecRows.push_back(std::string(pRow->cpName) + "=" + std::to_string(pRow->iValue));
    return vecRows;
}
// Uses the same "name=value" form as tableRows, so a combo and an engine table compare directly,
// in order and with the ids held as item data.
RowTexts comboRows(const QComboBox *pCombo)
{
    RowTexts vecRows;
    for (int i = 0; i < pCombo->count(); i++)
        vecRows.push_back(pCombo->itemText(i).toStdString() + "=" + std::to_string(pCombo->itemData(i).toInt()));
    return vecRows;
}

}  // namespace

// Each case starts a fresh panel in a different mode and picks the mode under test. The rebuild is
// then checked from the engine calls through the filter, shaper, format, depth and rate lists, in
// both contents and selection.
TEST(MainWindowProcessing, ModeChoiceRebuildsTheRowForTheOutputKind)
{
    const RowTexts PcmFormats = {"None", "FLAC", "WAV", "AIFF", "WavPack", "MP3", "MP3dm"};
    const RowTexts SdmFormats = {"None", "DSDIFF", "DSF", "WavPack"};
    RowTexts Depths;
    for (int i = 8; i <= 32; i++)
        Depths.push_back(std::to_string(i));
    struct Case
    {
        const char *cpName;
        // These are rows of the mode combo. The two must differ, since a combo does not signal a
        // change to the row it already shows.
        int iFrom, iTo;  // mode items
        uint32_t uMode;
        const EngineNameEntry *pFilters;
        // The number is written out although the table is at hand. The comparison with tableRows
        // would follow a table that lost a row, while the count would not.
        size_t sizeFilters;
        // The engine's id, held as item data, not the row in the combo.
        int iFilter;
        const char *cpFilterTip;
        const EngineNameEntry *pShapers;
        size_t sizeShapers;
        int iShaper;
        const char *cpShaperTip;
        RowTexts vecFormats;
        RowTexts vecBits;
        RowTexts vecRates;  // empty: not compared (the second back-end's own)
    };
    const Case Cases[] = {
        // 1-bit output lists its one depth.
        {"SDM (DSD)", 0, 1, 1, SdmFilterNames, 49, 22, "Oversampling filter", ModulatorNames, 14, 10,
         "Modulator type", SdmFormats, {"1"}, {"44.1k x64", "44.1k x128"}},
        {"PCM", 1, 0, 0, PcmFilterNames, 46, 24, "Resampling filter", DitherNames, 10, 5,
         "Dithering/noise-shaping algorithm", PcmFormats, Depths,
         {"44.1k", "48k", "88.2k", "96k", "176.4k", "192k", "352.8k"}},
        {"SDM (N/O)", 2, 3, 3, SdmFilterNames, 49, 22, "Oversampling filter", ModulatorNames, 14, 10,
         "Modulator type", SdmFormats, {"1"}, {}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFrontPanel P(cpRowDocument);
        buildRow(P);
        clMainWindow &W = P.Window();
        clRecordingEngine &E = P.Engine();
        {
            // Signals are blocked so that this setup does not run the mode slot. The braces end
            // the block before the pick below, which has to be heard.
            const QSignalBlocker Quiet(W.comboBoxMode);
            W.comboBoxMode->setCurrentIndex(C.iFrom);
        }
        // A stale rate item, so that the rebuild shows.
        {
            const QSignalBlocker Quiet(W.comboBoxRate);
            W.comboBoxRate->addItem(QStringLiteral("stale"), 1);
        }

        pickRowItem(W.comboBoxMode, C.iTo);

        EXPECT_EQ(callsNamed(E, {"SetAutoSDM", "SetMode", "Stop"}),
                  (RowTexts{"SetAutoSDM(false)", "SetMode(" + std::to_string(C.uMode) + ")", "Stop()"}));
        EXPECT_EQ(E.GetMode(), C.uMode);
        EXPECT_EQ(comboRows(W.comboBoxResampling), tableRows(C.pFilters));
        EXPECT_EQ(size_t(W.comboBoxResampling->count()), C.sizeFilters);
        EXPECT_EQ(W.comboBoxResampling->currentData().toInt(), C.iFilter);
        EXPECT_EQ(W.comboBoxResampling->toolTip().toStdString(), C.cpFilterTip);
        EXPECT_EQ(comboRows(W.comboBoxDither), tableRows(C.pShapers));
        EXPECT_EQ(size_t(W.comboBoxDither->count()), C.sizeShapers);
        EXPECT_EQ(W.comboBoxDither->currentData().toInt(), C.iShaper);
        EXPECT_EQ(W.comboBoxDither->toolTip().toStdString(), C.cpShaperTip);
        // Bit 0 of the mode marks 1-bit output, so modes 1 and 3 both count. Those use the
        // oversampling filter and the modulator, while mode 0 uses the resampling filter and the
        // dither.
        if (C.uMode & 1)
            EXPECT_EQ(E.GetOversampling(), C.iFilter);
        else
            EXPECT_EQ(E.GetFilter(), C.iFilter);
        EXPECT_EQ(C.uMode & 1 ? E.GetModulator() : E.GetDither(), C.iShaper);
        EXPECT_EQ(rowItemTexts(W.comboBoxFormat), C.vecFormats);
        EXPECT_EQ(W.comboBoxFormat->currentIndex(), 0);
        // A new output kind has its own format list, so the format falls back to "None", and the
        // writer is told exactly once.
        EXPECT_EQ(E.CallsOf("WriterSetFormat"), RowTexts{"WriterSetFormat(0, true, 0)"});
        EXPECT_EQ(rowItemTexts(W.comboBoxBits), C.vecBits);
        EXPECT_EQ(W.comboBoxBits->currentText().toStdString(), C.uMode & 1 ? "1" : "24");
        // Without an expected list, the check is that the stale item has gone: findText gives -1
        // when no item matches.
        if (!C.vecRates.empty())
            EXPECT_EQ(rowItemTexts(W.comboBoxRate), C.vecRates);
        else
            EXPECT_EQ(W.comboBoxRate->findText(QStringLiteral("stale")), -1);
        for (QWidget *pCombo : {W.comboBoxResampling, W.comboBoxDither, W.comboBoxRate, W.comboBoxBits})
            EXPECT_TRUE(pCombo->isEnabled());
    }
}

// The document stores ids that no row of the combos stands for. The combos then select nothing,
// while the engine is given the replacement ids 6 for both filters, 5 for the dither and 10 for
// the modulator.
TEST(MainWindowProcessing, StoredIdsOutsideTheTablesSelectNothing)
{
    clFrontPanel P("<settings><engine type=\"null\"><defaults filter=\"50\" oversampling=\"49\" dither=\"10\" "
                   "modulator=\"8\"/></engine></settings>");
    buildRow(P);
    clMainWindow &W = P.Window();
    clRecordingEngine &E = P.Engine();
    // Creation read the defaults; each later rebuild puts them in again,
    // then the defaults step (calls sorted by name).
    struct Case
    {
        int iMode;
        RowTexts vecIds;
    };
    // The pair belonging to the chosen mode is set twice, once by the rebuild and once by the
    // defaults step, and the other pair once. Mode 1 therefore repeats SetModulator and
    // SetOversampling, and mode 0 repeats SetDither and SetFilter. The window is kept between the
    // cases, so the second is a change back from 1-bit output.
    const Case Cases[] = {
        {1, {"SetDither(5)", "SetFilter(6)", "SetModulator(10)", "SetModulator(10)", "SetOversampling(6)",
             "SetOversampling(6)"}},
        {0, {"SetDither(5)", "SetDither(5)", "SetFilter(6)", "SetFilter(6)", "SetModulator(10)",
             "SetOversampling(6)"}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.iMode);
        E.ClearCalls();
        pickRowItem(W.comboBoxMode, W.comboBoxMode->findData(C.iMode));
        EXPECT_EQ(W.comboBoxResampling->currentIndex(), -1);
        EXPECT_EQ(W.comboBoxDither->currentIndex(), -1);
        RowTexts vecIds = callsNamed(E, {"SetFilter", "SetOversampling", "SetDither", "SetModulator"});
        // Sorting takes the call order out of the comparison but keeps repeated calls, which are
        // what the two cases count.
        std::sort(vecIds.begin(), vecIds.end());
        EXPECT_EQ(vecIds, C.vecIds);
    }
}

TEST(MainWindowProcessing, OneBitRatesWithASourceOpen)
{
    clRowSources Sources;
    clFrontPanel P(cpRowDocument);
    buildRow(P);
    clMainWindow &W = P.Window();
    clRecordingEngine &E = P.Engine();
    // The source is open before the mode is picked, so the rate list is rebuilt with a source rate
    // of 44100 known to the engine.
    ASSERT_TRUE(E.SetTransport(4, Sources.Wave(44100).c_str()));

    pickRowText(W.comboBoxMode, "SDM (DSD)");

    EXPECT_EQ(rowItemTexts(W.comboBoxRate), (RowTexts{"44.1k x64", "44.1k x128"}));
    EXPECT_EQ(W.comboBoxRate->currentText(), QStringLiteral("44.1k x64"));
    // 64 times 44100 is 2822400, the rate of the item shown.
    EXPECT_EQ(E.GetRequestedRate(), 2822400u);
}

// A rate picked by the user is remembered apart from the rate in use. A filter that cannot reach
// it makes the window fall back for the time being, and the next filter that can reach it brings
// it back.
TEST(MainWindowProcessing, ChosenRateSurvivesAFilterChangeWhenFeasible)
{
    clRowSources Sources;
    clFrontPanel P(cpRowDocument);
    buildRow(P);
    clMainWindow &W = P.Window();
    clRecordingEngine &E = P.Engine();
    ASSERT_TRUE(E.SetTransport(4, Sources.Wave(44100).c_str()));
    pickRowText(W.comboBoxRate, "96k");
    EXPECT_EQ(E.GetRequestedRate(), 96000u);
    EXPECT_EQ(P.Peer().RememberedRate(), 96000u);

    struct Case
    {
        const char *cpFilter;
        const char *cpSelected;
        uint32_t uRequested;
    };
    // From a 44100 source, 96000 is about 2.18 times the rate, so "polynomial-1" cannot give it
    // and the highest rate left, 4 times 44100, is taken. The third case returns to 96k, which
    // works only if that fallback did not overwrite the remembered rate.
    const Case Cases[] = {
        {"poly-sinc-lp", "96k", 96000},
        // Integer up-ratios only: 88.2k and 176.4k (352.8k lies above 192k).
        {"polynomial-1", "176.4k", 176400},
        {"poly-sinc-xtr-mp", "96k", 96000},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpFilter);
        // Cleared for each case, so that the first SetFilter call found below belongs to this
        // pick.
        E.ClearCalls();
        pickRowText(W.comboBoxResampling, C.cpFilter);
        const int iFilter = W.comboBoxResampling->currentData().toInt();
        EXPECT_EQ(E.CallsOf("SetFilter").front(), "SetFilter(" + std::to_string(iFilter) + ")");
        EXPECT_EQ(W.comboBoxRate->currentText().toStdString(), C.cpSelected);
        EXPECT_EQ(E.GetRequestedRate(), C.uRequested);
    }
    EXPECT_EQ(P.Peer().RememberedRate(), 96000u);
}

TEST(MainWindowProcessing, TypedRates)
{
    struct Case
    {
        const char *cpTyped;
        bool bMp3;
        RowTexts vecSet;
        uint32_t uChosen;
        RowTexts vecWarnings;
    };
    // One rate is accepted, one number is too low, one is too high and one text is no number. The
    // refused ones reach neither the engine nor the remembered rate. With MP3 as the format, 96000
    // brings up a warning but is still set.
    const Case Cases[] = {
        {"88200", false, {"SetSampleRate(88200)"}, 88200, {}},
        {"5000", false, {}, 0, {}},
        {"200000000", false, {}, 0, {}},
        {"abc", false, {}, 0, {}},
        {"96000", true, {"SetSampleRate(96000)"}, 96000, {"Warning: MP3 format supports only 32, 44.1 or 48 kHz!"}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpTyped);
        clFrontPanel P(cpRowDocument);
        buildRow(P);
        clMainWindow &W = P.Window();
        clRecordingEngine &E = P.Engine();
        // Has to exist before the rate is typed, since a modal warning would otherwise wait for a
        // user.
        clBoxAnswerer Boxes;
        // The format is picked before the calls are cleared, so what it sends to the engine is not
        // counted against the typed rate.
        if (C.bMp3)
            pickRowText(W.comboBoxFormat, "MP3");
        E.ClearCalls();
        clQtWarnings Debug;

        typeInto(W.comboBoxRate, QString::fromUtf8(C.cpTyped));

        EXPECT_EQ(E.CallsOf("SetSampleRate"), C.vecSet);
        EXPECT_EQ(P.Peer().RememberedRate(), C.uChosen);
        EXPECT_EQ(Debug.Debug.filter(QStringLiteral("set rate")).size(), int(C.vecSet.size()));
        // The slot runs once even for refused input, so the missing SetSampleRate call comes from
        // its own check and not from a signal that never arrived.
        EXPECT_EQ(Debug.Debug.filter(QStringLiteral("rate index changed: ")).size(), 1);
        RowTexts vecWarnings;
        for (const ShownBox &Box : Boxes.Boxes)
            vecWarnings.push_back((Box.strTitle + ": " + Box.strText).toStdString());
        EXPECT_EQ(vecWarnings, C.vecWarnings);
        if (C.uChosen != 0)
        {
            EXPECT_EQ(E.GetSampleRate(), C.uChosen);
        }
    }
}

TEST(MainWindowProcessing, TheRateInUseAgainChangesNothing)
{
    clFrontPanel P(cpRowDocument);
    buildRow(P);
    clMainWindow &W = P.Window();
    clRecordingEngine &E = P.Engine();
    typeInto(W.comboBoxRate, QStringLiteral("88200"));
    ASSERT_EQ(E.GetSampleRate(), 88200u);
    E.ClearCalls();
    // Set to zero through the returned reference, so that any write by the slot would show. The
    // pick below means 88200, the rate already in use, and the slot ends before it sets or
    // remembers anything.
    P.Peer().RememberedRate() = 0;
    clQtWarnings Debug;

    pickRowText(W.comboBoxRate, "88.2k");

    EXPECT_EQ(Debug.Debug.filter(QStringLiteral("rate index changed: ")).size(), 1);
    EXPECT_TRUE(Debug.Debug.filter(QStringLiteral("set rate")).isEmpty());
    EXPECT_TRUE(E.CallsOf("SetSampleRate").empty());
    EXPECT_EQ(P.Peer().RememberedRate(), 0u);
}

TEST(MainWindowProcessing, OneBitSourceToOneBitOutputLocksTheRow)
{
    clRowSources Sources;
    const std::string strDsf = Sources.Dsf();
    struct Case
    {
        const char *cpName;
        bool bSdm, bPlaylist, bDirect;
        bool bProcessing, bVolume;
    };
    // The processing combos lock when 1-bit output, direct output and a source opened as a file
    // come together. The volume controls need just the first two, so through the playlist the
    // combos are free while the volume stays locked. With direct output off, or with PCM output,
    // nothing is locked.
    const Case Cases[] = {
        {"file to 1-bit output", true, false, true, false, false},
        {"through the playlist", true, true, true, true, false},
        {"direct output off", true, false, false, true, true},
        {"file to PCM output", false, false, true, true, true},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFrontPanel P(cpRowDocument);
        buildRow(P);
        clMainWindow &W = P.Window();
        clRecordingEngine &E = P.Engine();
        // With the volume control off, the volume widgets would be disabled in each case and the
        // last column would prove nothing.
        P.Peer().VolumeControl() = true;
        P.Peer().DirectSDM() = C.bDirect;
        if (C.bSdm)
            pickRowText(W.comboBoxMode, "SDM (DSD)");
        if (C.bPlaylist)
        {
            // The entry is added first, so the playlist transport has something to open.
            ASSERT_TRUE(E.PlaylistAddFile(strDsf.c_str()));
            ASSERT_TRUE(E.SetTransport(240, ""));
        }
        else
            ASSERT_TRUE(E.SetTransport(3, strDsf.c_str()));

        // The source was set on the engine directly, so the window has to be told to look again.
        W.updateSDMmode();

        for (QWidget *pControl : {W.comboBoxResampling, W.comboBoxDither, W.comboBoxRate, W.comboBoxBits})
            EXPECT_EQ(pControl->isEnabled(), C.bProcessing) << pControl->objectName().toStdString();
        EXPECT_EQ(P.Peer().Action("Convolution")->isEnabled(), C.bProcessing);
        EXPECT_EQ(W.dialVolume->isEnabled(), C.bVolume);
        EXPECT_EQ(W.doubleSpinBoxVolume->isEnabled(), C.bVolume);
        EXPECT_EQ(P.Peer().Action("Inv")->isEnabled(), C.bVolume);
    }
}

TEST(MainWindowProcessing, RowWaitsForAnEngineReadyToPlay)
{
    clFrontPanel P(cpRowDocument);
    buildRow(P);
    clMainWindow &W = P.Window();
    // Disabled by hand first. If they are still disabled after the update, it has left the row
    // alone for want of a transport; with the volume control on, that cannot be the cause.
    W.comboBoxResampling->setEnabled(false);
    W.dialVolume->setEnabled(false);
    P.Peer().VolumeControl() = true;
    // No transport yet.
    W.updateSDMmode();
    EXPECT_FALSE(W.comboBoxResampling->isEnabled());
    EXPECT_FALSE(W.dialVolume->isEnabled());
    // The volume control off keeps the volume controls off.
    clRowSources Sources;
    ASSERT_TRUE(P.Engine().SetTransport(4, Sources.Wave(44100).c_str()));
    P.Peer().VolumeControl() = false;
    W.updateSDMmode();
    EXPECT_TRUE(W.comboBoxResampling->isEnabled());
    EXPECT_FALSE(W.dialVolume->isEnabled());
}

TEST(MainWindowProcessing, RefusalsAreLoggedWithTheSlotsPrefix)
{
    struct Case
    {
        const char *cpName;
        // A pointer to member lets the table name a combo before any window exists. It is applied
        // to the window of each case below.
        QComboBox *clMainWindow::*pCombo;
        const char *cpLine;
    };
    // A refused format is reported through SetBits, like a refused depth, but the prefix still
    // tells which slot made the call.
    const Case Cases[] = {
        {"mode", &clMainWindow::comboBoxMode,
         "# clMainWindow::modeChanged(): clTarvanelEngine::SetMode(): not in stopped state"},
        {"filter", &clMainWindow::comboBoxResampling,
         "# clMainWindow::resamplerChanged(): clTarvanelEngine::SetFilter(): not in stopped state"},
        {"dither", &clMainWindow::comboBoxDither,
         "# clMainWindow::ditherChanged(): clTarvanelEngine::SetDither(): not in stopped state"},
        {"rate", &clMainWindow::comboBoxRate,
         "# clMainWindow::rateChanged(): clTarvanelEngine::SetSampleRate(): not in stopped state"},
        {"format", &clMainWindow::comboBoxFormat,
         "# clMainWindow::formatChanged(): clTarvanelEngine::SetBits(): not in stopped state"},
        {"bits", &clMainWindow::comboBoxBits,
         "# clMainWindow::bitsChanged(): clTarvanelEngine::SetBits(): not in stopped state"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFrontPanel P(cpRowDocument);
        buildRow(P);
        clMainWindow &W = P.Window();
        clRecordingEngine &E = P.Engine();
        QComboBox *pCombo = W.*C.pCombo;
        const RowTexts vecFilters = rowItemTexts(W.comboBoxResampling);
        // The pick must differ from the current row or no signal is sent: row 0 gives 1, and any
        // other row gives 0.
        const int iPick = pCombo->currentIndex() == 0 ? 1 : 0;
        // The engine counts as playing just for the pick, and is back in the stopped state before
        // the checks and the end of the panel.
        E.SetState(ENGINE_PLAYING);
        clLogLines Lines;
        pickRowItem(pCombo, iPick);
        E.SetState(ENGINE_STOPPED);
        EXPECT_EQ(Lines.lines('#'), RowTexts{C.cpLine});
        // The combo keeps the user's choice; a refused mode rebuilds nothing.
        EXPECT_EQ(pCombo->currentIndex(), iPick);
        EXPECT_EQ(rowItemTexts(W.comboBoxResampling), vecFilters);
        if (C.pCombo == &clMainWindow::comboBoxMode)
        {
            // An accepted mode change calls Stop once, so its absence shows that the slot gave up
            // at the refusal.
            EXPECT_TRUE(E.CallsOf("Stop").empty());
        }
    }
}
