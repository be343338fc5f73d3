/*
 * Runs restoreUIState() against a fresh store, stored values, rejected values, two start-up
 * variants and a refused engine command. Each run builds a clFrontPanel on the same small settings
 * document, brings the window to a known state with prepareRestore(), stores keys where it needs
 * them and restores once. The result is read from the controls, the engine's recorded calls, the
 * '#' log lines and the debug lines. Order matters: prepareRestore() clears the recorded calls,
 * and the log and debug collectors must exist before the restore runs.
 */
#include <QAction>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "tests/gui/FrontPanelSupport.h"

namespace
{

using StringList = std::vector<std::string>;
using StoredKeys = std::vector<std::pair<const char *, QVariant>>;

// The volume expectations below come from these bounds: -60 is the volume when nothing is stored
// and the lowest dial value, 0 caps a stored 5.0.
const char *const cpRestoreDocument =
    "<settings><engine type=\"null\" volume_min=\"-60\" volume_limit=\"0\"><defaults/></engine></settings>";

// The window as start-up leaves it before the restore: the mode and format
// lists, the defaults applied, the time display other than stored.
void prepareRestore(clFrontPanel &Panel, int iModes = 2)
{
    clMainWindow &W = Panel.Window();
    W.comboBoxMode->clear();
    const char *const cpModes[] = {"PCM", "SDM (DSD)"};
    // Item data equals the index. With iModes = 1 only "PCM" is added, which leaves 0 as the one
    // valid index.
    for (int i = 0; i < iModes; i++)
        W.comboBoxMode->addItem(QString::fromUtf8(cpModes[i]), i);
    W.comboBoxFormat->clear();
    for (int iType : {0, 1, 2})
        W.comboBoxFormat->addItem(QString::number(iType), iType);
    W.setDefaults(false);
    // Remaining time, format 2 and the text "before" all differ from what a restore without stored
    // keys sets (time, format 0, empty text), so a skipped step shows up as an unchanged control.
    W.radioButtonRemain->setChecked(true);
    W.comboBoxFormat->setCurrentIndex(2);
    W.comboBoxSource->setCurrentText(QStringLiteral("before"));
    // Filling the lists and applying defaults may reach the engine; clearing here lets a test
    // compare the recorded calls with exactly what the restore sent.
    Panel.Engine().ClearCalls();
}

QStringList restoreLines(const clQtWarnings &Debug)
{
    // Keeps only the lines with this text, so other debug output cannot upset a comparison. An
    // empty result means the restore did not get as far as reporting a transport.
    return Debug.Debug.filter(QStringLiteral("restore transport"));
}

}  // namespace

TEST(MainWindowRestore, FreshStoreGivesTheStartValues)
{
    clFrontPanel Panel(cpRestoreDocument);
    prepareRestore(Panel);
    clMainWindow &W = Panel.Window();
    clQtWarnings Debug;

    W.restoreUIState();

    EXPECT_TRUE(Panel.Peer().Action("Metering display")->isChecked());
    EXPECT_EQ(Panel.Engine().CallsOf("SetVolume"), StringList{"SetVolume(-60, false, true)"});
    EXPECT_EQ(W.dialVolume->value(), -60);
    EXPECT_EQ(W.comboBoxMode->currentIndex(), 0);
    EXPECT_EQ(Panel.Engine().CallsOf("SetDisplayMode"), StringList{"SetDisplayMode(0)"});
    EXPECT_TRUE(W.radioButtonTime->isChecked());
    EXPECT_EQ(W.comboBoxSource->currentText(), QString());
    EXPECT_EQ(W.comboBoxDestination->currentText(), QString());
    EXPECT_EQ(W.comboBoxFormat->currentData().toInt(), 0);
    // The line is written even when no transport is stored, with nothing after the colon. That
    // differs from the tests that expect no line at all.
    EXPECT_EQ(restoreLines(Debug), QStringList{QStringLiteral("restore transport: ")});
}

TEST(MainWindowRestore, StoredValuesReachControlsAndEngine)
{
    struct Case
    {
        const char *cpName;
        // A list, because one case may need several keys at once, as "texts" does with source and
        // destination.
        StoredKeys Keys;
        std::function<void(clFrontPanel &, const QStringList &)> fnCheck;
    };
    const Case Cases[] = {
        {"meter off", {{"meter", false}},
         [](clFrontPanel &P, const QStringList &) { EXPECT_FALSE(P.Peer().Action("Metering display")->isChecked()); }},
        {"volume", {{"volume", -20.5}},
         [](clFrontPanel &P, const QStringList &) {
             // The fraction has to survive in all three places: the engine call, the spin box and
             // the panel's own volume.
             EXPECT_EQ(P.Engine().CallsOf("SetVolume"), StringList{"SetVolume(-20.5, false, true)"});
             EXPECT_EQ(P.Window().doubleSpinBoxVolume->value(), -20.5);
             EXPECT_EQ(P.Peer().Volume(), -20.5);
         }},
        {"volume above the dial", {{"volume", 5.0}},
         [](clFrontPanel &P, const QStringList &) {
             // A stored 5.0 lies above volume_limit, so the engine is sent 0 as well; the upper
             // bound holds for more than the dial.
             EXPECT_EQ(P.Engine().CallsOf("SetVolume"), StringList{"SetVolume(0, false, true)"});
             EXPECT_EQ(P.Window().dialVolume->value(), 0);
         }},
        {"volume below the dial", {{"volume", -100.0}},
         [](clFrontPanel &P, const QStringList &) {
             // The lower bound acts on the dial alone: the engine still gets the stored -100 while
             // the dial stops at -60.
             EXPECT_EQ(P.Engine().CallsOf("SetVolume"), StringList{"SetVolume(-100, false, true)"});
             EXPECT_EQ(P.Window().dialVolume->value(), -60);
         }},
        {"mode index", {{"mode", 1}},
         [](clFrontPanel &P, const QStringList &) { EXPECT_EQ(P.Window().comboBoxMode->currentIndex(), 1); }},
        {"display total remaining", {{"display", 2}},
         [](clFrontPanel &P, const QStringList &) {
             EXPECT_EQ(P.Engine().CallsOf("SetDisplayMode"), StringList{"SetDisplayMode(2)"});
             EXPECT_TRUE(P.Window().radioButtonTotalRemain->isChecked());
         }},
        {"texts", {{"source", QStringLiteral("/music/album")}, {"destination", QStringLiteral("/out")}},
         [](clFrontPanel &P, const QStringList &) {
             EXPECT_EQ(P.Window().comboBoxSource->currentText(), QStringLiteral("/music/album"));
             EXPECT_EQ(P.Window().comboBoxDestination->currentText(), QStringLiteral("/out"));
         }},
        {"format", {{"format", 1}},
         [](clFrontPanel &P, const QStringList &) { EXPECT_EQ(P.Window().comboBoxFormat->currentData().toInt(), 1); }},
        {"empty transport", {{"transport", QString()}},
         [](clFrontPanel &, const QStringList &Lines) {
             EXPECT_EQ(Lines, QStringList{QStringLiteral("restore transport: ")});
         }},
        {"transport", {{"transport", QStringLiteral("/music/n\u00e4chste.m3u8")}},
         [](clFrontPanel &P, const QStringList &Lines) {
             // The non-ASCII letter checks that the path comes through the store, the debug line
             // and the engine call unchanged.
             EXPECT_EQ(Lines, QStringList{QStringLiteral("restore transport: /music/n\u00e4chste.m3u8")});
             EXPECT_EQ(P.Engine().CallsOf("SetTransportLocked"),
                       StringList{"SetTransportLocked(240, \"/music/n\u00e4chste.m3u8\")"});
         }},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clFrontPanel Panel(cpRestoreDocument);
        prepareRestore(Panel);
        // No stored playlist exists here: the engine takes it unread.
        Panel.Engine().Answer("SetTransportLocked", true);
        for (const auto &Key : C.Keys)
            clFrontPanel::storeValue(Key.first, Key.second);
        clQtWarnings Debug;
        clLogLines PanelLog;
        Panel.Window().restoreUIState();
        C.fnCheck(Panel, restoreLines(Debug));
        // Every value here is accepted, even the volumes 5.0 and -100.0: a number outside the
        // dial's range is adjusted without a '#' line, whereas the next test shows a mode outside
        // its list being dropped with one.
        EXPECT_TRUE(PanelLog.lines('#').empty());
    }
}

// A value of another type or out of its range is dropped with a '#' line
// and reads as absent; a mode or format without item leaves the list as it
// was.
TEST(MainWindowRestore, ValuesOfOtherTypesOrOutOfRangeAreDroppedWithALine)
{
    struct Case
    {
        const char *cpKey;
        QVariant Value;
        const char *cpLine;
        const char *cpVolume;
        // Item data expected afterwards: 0 where the format key is absent, 2 where a stored format
        // has no item and prepareRestore()'s choice stays.
        int iFormat;
    };
    const Case Cases[] = {
        {"volume", QStringLiteral("loud"), "# Window state value volume dropped: loud (QString) is not a number",
         "SetVolume(-60, false, true)", 0},
        {"mode", 5, "# Window state value mode dropped: 5 is not within 0 to 1", "SetVolume(-60, false, true)", 0},
        {"display", 4, "# Window state value display dropped: 4 is not within 0 to 2", "SetVolume(-60, false, true)",
         0},
        {"format", 7, "# Window state value format dropped: 7 is no output format", "SetVolume(-60, false, true)", 2},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpKey);
        clFrontPanel Panel(cpRestoreDocument);
        prepareRestore(Panel);
        clFrontPanel::storeValue(C.cpKey, C.Value);
        clLogLines PanelLog;
        Panel.Window().restoreUIState();
        // Compares the whole list, so exactly one line may appear; a value left over from an
        // earlier case would add a second.
        EXPECT_EQ(PanelLog.lines('#'), std::vector<std::string>{C.cpLine});
        EXPECT_EQ(Panel.Engine().CallsOf("SetVolume"), StringList{C.cpVolume});
        EXPECT_EQ(Panel.Window().comboBoxMode->currentIndex(), 0);
        // A dropped value does not end the restore. After the volume "loud", for example, the
        // display mode is still sent.
        EXPECT_EQ(Panel.Engine().CallsOf("SetDisplayMode"), StringList{"SetDisplayMode(0)"});
        EXPECT_TRUE(Panel.Window().radioButtonTime->isChecked());
        EXPECT_EQ(Panel.Window().comboBoxFormat->currentData().toInt(), C.iFormat);
    }
}

TEST(MainWindowRestore, NoStateRestoresNothing)
{
    clFrontPanel Panel(cpRestoreDocument, {QStringLiteral("--nostate")});
    prepareRestore(Panel);
    // Each of these keys would leave a trace if it were read: a SetVolume call, mode index 1 or a
    // transport line.
    clFrontPanel::storeValue("volume", -10.0);
    clFrontPanel::storeValue("mode", 1);
    clFrontPanel::storeValue("transport", QStringLiteral("/music"));
    clQtWarnings Debug;

    Panel.Window().restoreUIState();

    EXPECT_TRUE(Panel.Engine().Calls().empty());
    // Without a stored "meter" a normal restore switches this action on, so its being off shows
    // that not even the start values were applied.
    EXPECT_FALSE(Panel.Peer().Action("Metering display")->isChecked());
    EXPECT_EQ(Panel.Window().comboBoxMode->currentIndex(), 0);
    EXPECT_TRUE(Panel.Window().radioButtonRemain->isChecked());
    EXPECT_EQ(Panel.Window().comboBoxSource->currentText(), QStringLiteral("before"));
    EXPECT_TRUE(restoreLines(Debug).isEmpty());
}

TEST(MainWindowRestore, SingleModeKeepsItsSelection)
{
    clFrontPanel Panel(cpRestoreDocument);
    prepareRestore(Panel, 1);
    // Index 3 lies outside a list of one item. Only the selection is checked here, not the log.
    clFrontPanel::storeValue("mode", 3);
    Panel.Window().restoreUIState();
    EXPECT_EQ(Panel.Window().comboBoxMode->currentIndex(), 0);
}

TEST(MainWindowRestore, TwoStartupFilesLeaveTheTransportUnread)
{
    clFrontPanel Panel(cpRestoreDocument, {QStringLiteral("/out"), QStringLiteral("/music/a.flac")});
    // The case depends on both arguments being counted as start-up files, so it stops here if they
    // are not.
    ASSERT_EQ(StartupFileList.size(), 2u);
    prepareRestore(Panel);
    clFrontPanel::storeValue("transport", QStringLiteral("/music/old.m3u8"));
    clFrontPanel::storeValue("source", QStringLiteral("/music/old"));
    clFrontPanel::storeValue("display", 1);
    clQtWarnings Debug;

    Panel.Window().restoreUIState();

    EXPECT_TRUE(restoreLines(Debug).isEmpty());
    EXPECT_EQ(Panel.Window().comboBoxSource->currentText(), QStringLiteral("/music/old"));
    // prepareRestore() had already checked this button, so the SetDisplayMode(1) call below is the
    // real evidence that the stored display was read.
    EXPECT_TRUE(Panel.Window().radioButtonRemain->isChecked());
    EXPECT_EQ(Panel.Engine().CallsOf("SetDisplayMode"), StringList{"SetDisplayMode(1)"});
}

TEST(MainWindowRestore, RefusedCommandEndsTheRestoreAndKeepsEarlierSteps)
{
    clFrontPanel Panel(cpRestoreDocument);
    prepareRestore(Panel);
    clFrontPanel::storeValue("volume", -12.0);
    clFrontPanel::storeValue("mode", 1);
    clFrontPanel::storeValue("source", QStringLiteral("/music/new"));
    // The display mode comes after volume and mode but before the texts and the transport, so
    // refusing it splits the restore in the middle.
    Panel.Engine().Refuse("SetDisplayMode", "clTarvanelEngine::SetDisplayMode(): refused");
    clLogLines PanelLog;
    clQtWarnings Debug;

    Panel.Window().restoreUIState();

    // The failure does not leave restoreUIState(): it ends up as one '#' line with the function's
    // name put before the engine's message.
    EXPECT_EQ(PanelLog.lines('#'),
              StringList{"# clMainWindow::restoreUIState(): clTarvanelEngine::SetDisplayMode(): refused"});
    EXPECT_EQ(Panel.Peer().Volume(), -12.0);
    EXPECT_EQ(Panel.Window().comboBoxMode->currentIndex(), 1);
    EXPECT_EQ(Panel.Window().comboBoxSource->currentText(), QStringLiteral("before"));
    EXPECT_TRUE(restoreLines(Debug).isEmpty());
}
