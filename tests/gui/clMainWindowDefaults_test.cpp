/*
 * Tests how the main window's setDefaults carries the "defaults" element of a settings document to
 * the engine and the front panel. Each test builds a document string, opens a panel on it, fills
 * the lists, calls setDefaults and then compares the recorded engine calls, the current list
 * items, the dial's range, the log lines and the selectionsChanged signals. The lists have to be
 * filled before the call, since an id can only become current in a list that holds it. Spies and
 * log collectors are made after the preparation, so that they see the call under test alone.
 */
#include <QAction>
#include <QSignalSpy>
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/gui/FrontPanelSupport.h"

namespace
{

using StringList = std::vector<std::string>;

// A settings document whose "engine" element (back-end "null") carries
// strEngineAttrs and, unless cpDefaults is null, a "defaults" child with
// those attributes.
std::string defaultsDocument(const std::string &strEngineAttrs, const char *cpDefaults,
                             const std::string &strChildren = "")
{
    // The attributes go into the tag as they are, so callers pass them complete with their quotes.
    // With no engine attributes and bits="16" as defaults the result is an engine element of type
    // null holding one defaults element with bits="16"; strChildren follows as its siblings.
    std::string strXml = "<settings><engine type=\"null\" " + strEngineAttrs + ">";
    // Null and "" mean different things: null leaves the element out and setDefaults then changes
    // nothing, while "" writes an element without attributes, for which the built-in values are
    // applied.
    if (cpDefaults != nullptr)
        strXml += std::string("<defaults ") + cpDefaults + "/>";
    return strXml + strChildren + "</engine></settings>";
}

// The front panel's lists as engine creation and the list rebuilds leave
// them for PCM output: the modes (bSourceItem: "[source]" first), every PCM
// filter and dither, the output formats; mode 0 current. The row's slots are
// taken off their combos, so that the engine sees the defaults step's own
// commands only.
void fillPanelLists(clMainWindow &W, bool bSourceItem)
{
    // Without a signal or a slot named, disconnect drops every connection from the combo to the
    // window. Spies listening to the window itself are not affected.
    QObject::disconnect(W.comboBoxMode, nullptr, &W, nullptr);
    QObject::disconnect(W.comboBoxResampling, nullptr, &W, nullptr);
    QObject::disconnect(W.comboBoxDither, nullptr, &W, nullptr);
    QObject::disconnect(W.comboBoxRate, nullptr, &W, nullptr);
    W.comboBoxMode->clear();
    if (bSourceItem)
        W.comboBoxMode->addItem(QStringLiteral("[source]"), -1);
    W.comboBoxMode->addItem(QStringLiteral("PCM"), 0);
    W.comboBoxMode->addItem(QStringLiteral("SDM (DSD)"), 1);
    // Looked up by item data because the row varies: PCM is row 1 with "[source]" listed and row 0
    // without it. The rate list is not filled here, so a count other than 0 after setDefaults
    // shows that the call filled it.
    W.comboBoxMode->setCurrentIndex(W.comboBoxMode->findData(0));
    fillFromTable(W.comboBoxResampling, PcmFilterNames);
    fillFromTable(W.comboBoxDither, DitherNames);
    W.comboBoxFormat->clear();
    W.comboBoxFormat->addItem(QStringLiteral("None"), 0);
    W.comboBoxFormat->addItem(QStringLiteral("FLAC"), 1);
}

// The item data of a combo's current item, -1000 when it has none.
int currentId(const QComboBox *pCombo)
{
    // Neither -1 nor 0 could stand for "no item": -1 is the data of "[source]", and 0 is a real
    // id, which is also what an invalid QVariant converts to.
    return pCombo->currentIndex() < 0 ? -1000 : pCombo->currentData().toInt();
}

// The first call of a command, "" when there was none.
std::string firstCall(clRecordingEngine &Engine, const char *cpName)
{
    // Repeated calls of the command are ignored. The empty string for no call lets a case expect
    // silence with the same comparison as a call.
    const StringList vecCalls = Engine.CallsOf(cpName);
    return vecCalls.empty() ? std::string() : vecCalls.front();
}

}  // namespace

TEST(MainWindowDefaults, DocumentValuesReachEngineAndControls)
{
    // One row: the document to build, then what the engine and the panel must show after the call.
    struct Case
    {
        const char *cpName;
        std::string strEngineAttrs;
        const char *cpDefaults;
        bool bSourceMode;  // "[source]" listed and current
        // First call of each setter ("" none).
        const char *cpFilter, *cpOversampling, *cpDither, *cpModulator, *cpBits, *cpRate;
        // An id the list does not hold leaves the combo without a current item, which currentId
        // reports as -1000.
        int iModeId, iResamplingId, iDitherId;  // current item data, -1000 none
        int iDialMin, iDialMax;
        bool bVolumeEnabled;
        // The '&' lines come first and the '#' lines after them, whatever their order in time.
        StringList vecPanelLines;  // '&' and '#'
        // 0 also tells the check of the rate list that the call failed before filling it.
        int iSelections;           // selectionsChanged emitted
    };
    // There is no bits attribute here, so the SetBits(24) of its row is the value for an absent
    // one.
    const char *const cpAll =
        "mode=\"0\" filter=\"24\" oversampling=\"22\" dither=\"5\" modulator=\"10\" samplerate=\"192000\" "
        "bitrate=\"5644800\"";
    // Absent and unknown ids are treated differently: an absent filter gives 24, the unknown 99
    // gives 6, and only the unknown one empties the combo. Volume bounds lose their fraction
    // towards zero, so -60.9 and -0.7 become -60 and 0, where rounding would give -61 and -1. A
    // minimum of 3 over a limit of 0 ends as the range -1 to 0, still enabled, but equal bounds
    // disable the volume controls. In the last row the filter cannot be parsed, so no setter runs
    // and the panel keeps what it had.
    const Case Cases[] = {
        {"document defaults", "volume_min=\"-60\" volume_limit=\"0\"", cpAll, false, "SetFilter(24)",
         "SetOversampling(22)", "SetDither(5)", "SetModulator(10)", "SetBits(24)", "SetSampleRate(192000)", 0, 24, 5,
         -60, 0, true, {}, 1},
        {"unnamed ids", "", "filter=\"99\" oversampling=\"60\" dither=\"12\" modulator=\"8\"", false, "SetFilter(6)",
         "SetOversampling(6)", "SetDither(5)", "SetModulator(10)", "SetBits(24)", "SetSampleRate(192000)", 0, -1000,
         -1000, -60, 0, true, {}, 1},
        {"modulator 15", "", "modulator=\"15\"", false, "SetFilter(24)", "SetOversampling(22)", "SetDither(5)",
         "SetModulator(10)", "SetBits(24)", "SetSampleRate(192000)", 0, 24, 5, -60, 0, true, {}, 1},
        {"mode of no item", "", "mode=\"7\" filter=\"2\" dither=\"1\" samplerate=\"48000\"", false, "SetFilter(2)",
         "SetOversampling(22)", "SetDither(1)", "SetModulator(10)", "SetBits(24)", "SetSampleRate(48000)", -1000, 2,
         1, -60, 0, true, {}, 1},
        {"[source] mode", "", "mode=\"-1\" filter=\"99\" dither=\"1\" modulator=\"15\"", true, "SetFilter(6)",
         "SetOversampling(22)", "SetDither(1)", "SetModulator(10)", "SetBits(24)", "", -1, 45, 6, -60, 0, true, {}, 1},
        {"bits 0", "", "bits=\"0\"", false, "SetFilter(24)", "SetOversampling(22)", "SetDither(5)", "SetModulator(10)",
         "", "SetSampleRate(192000)", 0, 24, 5, -60, 0, true, {}, 1},
        {"bits 16", "", "bits=\"16\"", false, "SetFilter(24)", "SetOversampling(22)", "SetDither(5)",
         "SetModulator(10)", "SetBits(16)", "SetSampleRate(192000)", 0, 24, 5, -60, 0, true, {}, 1},
        {"volume truncated", "volume_min=\"-60.9\" volume_limit=\"-0.7\"", "", false, "SetFilter(24)",
         "SetOversampling(22)", "SetDither(5)", "SetModulator(10)", "SetBits(24)", "SetSampleRate(192000)", 0, 24, 5,
         -60, 0, true, {}, 1},
        {"volume limit below minimum", "volume_min=\"3\" volume_limit=\"0\"", "", false, "SetFilter(24)",
         "SetOversampling(22)", "SetDither(5)", "SetModulator(10)", "SetBits(24)", "SetSampleRate(192000)", 0, 24, 5,
         -1, 0, true, {}, 1},
        {"volume range empty", "volume_min=\"0\" volume_limit=\"0\"", "", false, "SetFilter(24)",
         "SetOversampling(22)", "SetDither(5)", "SetModulator(10)", "SetBits(24)", "SetSampleRate(192000)", 0, 24, 5,
         0, 0, false, {"& Volume control disabled"}, 1},
        {"volume bounds beyond the dial", "volume_min=\"-1e300\" volume_limit=\"1e300\"", "", false, "SetFilter(24)",
         "SetOversampling(22)", "SetDither(5)", "SetModulator(10)", "SetBits(24)", "SetSampleRate(192000)", 0, 24, 5,
         INT_MIN + 1, INT_MAX, true, {}, 1},
        {"filter not an integer", "", "filter=\"x\"", false, "", "", "", "", "", "", 0, 0, 0, -96, 0, true,
         {"# clMainWindow::setDefaults(): clString::ToInt(): not an integer"}, 0},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFrontPanel Panel(defaultsDocument(C.strEngineAttrs, C.cpDefaults));
        clMainWindow &W = Panel.Window();
        fillPanelLists(W, C.bSourceMode);
        if (C.bSourceMode)
        {
            // Row 0 is "[source]"; fillPanelLists left PCM current. The ids 45 and 6 differ from
            // the row's filter 99 and dither 1, so finding them unchanged afterwards shows that
            // this mode leaves both combos alone although the engine gets SetFilter(6) and
            // SetDither(1).
            W.comboBoxMode->setCurrentIndex(0);
            W.comboBoxResampling->setCurrentIndex(W.comboBoxResampling->findData(45));
            W.comboBoxDither->setCurrentIndex(W.comboBoxDither->findData(6));
        }
        QSignalSpy Selections(&W, &clMainWindow::selectionsChanged);
        clLogLines PanelLog;

        W.setDefaults(false);

        EXPECT_EQ(firstCall(Panel.Engine(), "SetFilter"), C.cpFilter);
        EXPECT_EQ(firstCall(Panel.Engine(), "SetOversampling"), C.cpOversampling);
        EXPECT_EQ(firstCall(Panel.Engine(), "SetDither"), C.cpDither);
        EXPECT_EQ(firstCall(Panel.Engine(), "SetModulator"), C.cpModulator);
        EXPECT_EQ(firstCall(Panel.Engine(), "SetBits"), C.cpBits);
        EXPECT_EQ(firstCall(Panel.Engine(), "SetSampleRate"), C.cpRate);
        EXPECT_EQ(currentId(W.comboBoxMode), C.iModeId);
        EXPECT_EQ(currentId(W.comboBoxResampling), C.iResamplingId);
        EXPECT_EQ(currentId(W.comboBoxDither), C.iDitherId);
        // The "[source]" mode leaves the rate list alone.
        EXPECT_EQ(W.comboBoxRate->count(), C.bSourceMode || C.iSelections == 0 ? 0 : 18);
        EXPECT_EQ(W.dialVolume->minimum(), C.iDialMin);
        EXPECT_EQ(W.dialVolume->maximum(), C.iDialMax);
        // The dial, the spin box and the "Inv" action are enabled and disabled together.
        EXPECT_EQ(W.dialVolume->isEnabled(), C.bVolumeEnabled);
        EXPECT_EQ(W.doubleSpinBoxVolume->isEnabled(), C.bVolumeEnabled);
        EXPECT_EQ(Panel.Peer().Action("Inv")->isEnabled(), C.bVolumeEnabled);
        StringList vecPanelLines = PanelLog.lines('&');
        for (const std::string &strLine : PanelLog.lines('#'))
            vecPanelLines.push_back(strLine);
        EXPECT_EQ(vecPanelLines, C.vecPanelLines);
        EXPECT_EQ(Selections.count(), C.iSelections);
    }
}

// The sequence is compared as a whole, so an extra, missing or moved setter fails. The rate goes
// out before the bits, and 192000 is the value for the absent samplerate.
TEST(MainWindowDefaults, EngineCommandsInTheirOrder)
{
    clFrontPanel Panel(defaultsDocument("", "filter=\"7\" oversampling=\"1\" dither=\"2\" modulator=\"3\" bits=\"20\""));
    fillPanelLists(Panel.Window(), false);
    Panel.Window().setDefaults(false);
    StringList vecSetters;
    for (const std::string &strCall : Panel.Engine().Calls())
        if (strCall.rfind("Set", 0) == 0)
            vecSetters.push_back(strCall);
    // The dial's new range pulls it from the form's -96 up to -60, and the
    // engine's volume follows the dial.
    EXPECT_EQ(vecSetters, (StringList{"SetFilter(7)", "SetOversampling(1)", "SetDither(2)", "SetModulator(3)",
                                      "SetSampleRate(192000)", "SetBits(20)", "SetVolume(-60, false, true)"}));
    // The engine holds them.
    EXPECT_EQ(Panel.Engine().GetFilter(), 7);
    EXPECT_EQ(Panel.Engine().GetDither(), 2);
    EXPECT_EQ(Panel.Engine().GetModulator(), 3);
}

// The missing element also holds back settings that live outside it: the volume bounds, direct_sdm
// and the convolution engine in this document all differ from the panel's start-up values checked
// below.
TEST(MainWindowDefaults, WithoutDefaultsNothingChanges)
{
    clFrontPanel Panel(defaultsDocument("volume_min=\"-30\" volume_limit=\"-3\" direct_sdm=\"0\"", nullptr,
                                        "<convolution engine=\"0\"/>"));
    clMainWindow &W = Panel.Window();
    fillPanelLists(W, false);
    // Moved to row 3 so that a list reset to its first row would show.
    W.comboBoxResampling->setCurrentIndex(3);
    QSignalSpy Selections(&W, &clMainWindow::selectionsChanged);
    clLogLines PanelLog;

    W.setDefaults(false);

    EXPECT_TRUE(Panel.Engine().Calls().empty());
    EXPECT_EQ(Selections.count(), 0);
    EXPECT_TRUE(PanelLog.lines().empty());
    EXPECT_EQ(W.comboBoxResampling->currentIndex(), 3);
    EXPECT_EQ(W.comboBoxRate->count(), 0);
    EXPECT_EQ(W.dialVolume->minimum(), -96);
    EXPECT_EQ(W.dialVolume->maximum(), 0);
    EXPECT_TRUE(Panel.Peer().DirectSDM());
    EXPECT_EQ(Panel.Peer().ConvolutionEngine(), 1);
    EXPECT_FALSE(Panel.Peer().VolumeControl());
}

// A failure does not leave setDefaults as an exception: it becomes one '#' line that names the
// call. Steps already done are not rolled back.
TEST(MainWindowDefaults, FirstFailureEndsTheCallAndKeepsEarlierSteps)
{
    // A volume bound that is no number: the engine has every setting, the
    // volume range and the signal are not reached.
    {
        clFrontPanel Panel(defaultsDocument("", "filter=\"2\" bits=\"16\""));
        clMainWindow &W = Panel.Window();
        fillPanelLists(W, false);
        // setDefaults reads the document when it is called, so a value changed after the panel was
        // built counts.
        W.settingsRoot()->GetElement("engine").SetAttribute("volume_min", "abc");
        QSignalSpy Selections(&W, &clMainWindow::selectionsChanged);
        clLogLines PanelLog;
        W.setDefaults(false);
        EXPECT_EQ(PanelLog.lines('#'), StringList{"# clMainWindow::setDefaults(): clString::ToDouble(): not a double"});
        EXPECT_EQ(firstCall(Panel.Engine(), "SetFilter"), "SetFilter(2)");
        EXPECT_EQ(firstCall(Panel.Engine(), "SetBits"), "SetBits(16)");
        EXPECT_EQ(currentId(W.comboBoxResampling), 2);
        EXPECT_EQ(W.dialVolume->minimum(), -96);
        EXPECT_EQ(Selections.count(), 0);
    }
    // While playing the engine refuses the first setter.
    {
        clFrontPanel Panel(defaultsDocument("", "filter=\"2\""));
        clMainWindow &W = Panel.Window();
        fillPanelLists(W, false);
        QSignalSpy Selections(&W, &clMainWindow::selectionsChanged);
        clLogLines PanelLog;
        // SetFilter is the first setter, so its refusal means that SetDither is never reached.
        Panel.Engine().SetState(ENGINE_PLAYING);
        W.setDefaults(false);
        // Stopped again before the checks, so the panel is also torn down with a stopped engine.
        Panel.Engine().SetState(ENGINE_STOPPED);
        EXPECT_EQ(PanelLog.lines('#'),
                  StringList{"# clMainWindow::setDefaults(): clTarvanelEngine::SetFilter(): not in stopped state"});
        EXPECT_EQ(Panel.Engine().CallsOf("SetDither").size(), 0u);
        EXPECT_EQ(Selections.count(), 0);
    }
    // An engine without back-end.
    {
        // The last argument leaves out the back-end. The call already fails at the GetSDM query.
        clFrontPanel Panel(defaultsDocument("", ""), {}, false);
        fillPanelLists(Panel.Window(), false);
        clLogLines PanelLog;
        Panel.Window().setDefaults(false);
        EXPECT_EQ(PanelLog.lines('#'),
                  StringList{"# clMainWindow::setDefaults(): clTarvanelEngine::GetSDM(): AEngine == NULL"});
    }
}

// The defaults element is present but empty, because without it the call would end before reaching
// these settings.
TEST(MainWindowDefaults, AbsentAttributesKeepTheStoredValues)
{
    struct Case
    {
        const char *cpName;
        std::string strEngineAttrs;
        std::string strChildren;
        bool bDirectBefore, bDirectAfter;
        int iConvolutionBefore, iConvolutionAfter;
    };
    // The two absent rows start from opposite values, so a fixed fallback would fail one of them.
    // A direct_sdm of 2 counts as true.
    const Case Cases[] = {
        {"absent", "", "", false, false, 0, 0},
        {"absent, start-up values", "", "<convolution/>", true, true, 1, 1},
        {"set", "direct_sdm=\"2\"", "<convolution engine=\"1\"/>", false, true, 0, 1},
        {"cleared", "direct_sdm=\"0\"", "<convolution engine=\"0\"/>", true, false, 1, 0},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFrontPanel Panel(defaultsDocument(C.strEngineAttrs, "", C.strChildren));
        fillPanelLists(Panel.Window(), false);
        Panel.Peer().DirectSDM() = C.bDirectBefore;
        Panel.Peer().ConvolutionEngine() = C.iConvolutionBefore;
        Panel.Window().setDefaults(false);
        EXPECT_EQ(Panel.Peer().DirectSDM(), C.bDirectAfter);
        EXPECT_EQ(Panel.Peer().ConvolutionEngine(), C.iConvolutionAfter);
    }
}

TEST(MainWindowDefaults, KeepModeLeavesTheModeAlone)
{
    clFrontPanel Panel(defaultsDocument("", "mode=\"7\" filter=\"2\""));
    clMainWindow &W = Panel.Window();
    fillPanelLists(W, false);
    // True keeps the current mode. With false, mode 7 would match no item and leave the combo
    // empty; the filter is applied either way.
    W.setDefaults(true);
    EXPECT_EQ(currentId(W.comboBoxMode), 0);
    EXPECT_EQ(currentId(W.comboBoxResampling), 2);
}

TEST(MainWindowDefaults, SelectionsChangedReportsIndicesAndVolume)
{
    clFrontPanel Panel(defaultsDocument("volume_min=\"-40\"", "mode=\"0\" filter=\"2\" dither=\"9\""));
    clMainWindow &W = Panel.Window();
    // With "[source]" listed, PCM has row 1 but id 0, so the signal's row cannot be mistaken for
    // the id.
    fillPanelLists(W, true);
    Panel.Peer().VolumeControl() = true;
    // Lies inside the new range of -40 to 0, so the range does not move it, and has a fraction
    // that the integer dial cannot hold; the signal must still report it exactly.
    W.setVolume(-12.5);
    QSignalSpy Selections(&W, &clMainWindow::selectionsChanged);

    W.setDefaults(false);

    ASSERT_EQ(Selections.count(), 1);
    const QList<QVariant> Args = Selections.front();
    EXPECT_EQ(Args[0].toInt(), 1);  // "PCM" after "[source]"
    EXPECT_EQ(Args[1].toInt(), W.comboBoxResampling->findData(2));
    EXPECT_EQ(Args[2].toInt(), W.comboBoxDither->findData(9));
    EXPECT_EQ(Args[3].toDouble(), -12.5);
}
