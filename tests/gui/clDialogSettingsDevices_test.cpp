// The settings dialog's device lists and the controls that depend on them,
// over simulated endpoints, fake ASIO drivers and a stand-in Ondrel adapter
// on loopback; the user's back-end and packing choices with their boxes
// answered as a person would.
#include "GuiTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/clDialogSettings.h"
#include "output/clNullEngine.h"
#include "system/clXmlElement.h"
#include "tests/gui/DeviceWorld.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/SettingsDialogSupport.h"
#include "tests/ondrel/FakeAdapter.h"
#include "tests/ondrel/NetEngineTestSupport.h"

namespace
{

// Every document here needs these: a filling without a defaults element stops early with a '!'
// line, which would disturb the log checks.
constexpr const char *cpDevicesDefaults =
    R"(<defaults filter="6" dither="5" samplerate="192000" oversampling="6" modulator="10" bitrate="2822400"/>)";

// strEngine is the attribute text of the engine's start tag. The defaults come before strChildren,
// which is why "defaults" leads the expected lists of children.
std::string devicesDocument(const std::string &strEngine, const std::string &strChildren)
{
    return "<settings><engine " + strEngine + ">" + cpDevicesDefaults + strChildren + "</engine></settings>";
}

// The dialog over a document, realized and shown.
struct clDevicesDialog
{
    // Root stands before Dialog so that it is destroyed after it; the dialog works on this tree
    // through a plain pointer.
    clXmlElement Root;
    clDialogSettings Dialog;
    explicit clDevicesDialog(const std::string &strDocument)
    {
        // The tree is parsed and handed over before realize(), which reads it. With XEConfig still
        // null, realize() would log a '!' line and have nothing to show.
        Root.ParseString(strDocument.c_str());
        Dialog.XEConfig = &Root;
        Dialog.realize();
        Dialog.show();
    }
};

// The items of a device box as "text=id", the current one marked "*".
std::string devicesListed(const QComboBox *pBox)
{
    // An item with an empty id ends in a bare "=", as in "*Default endpoint=, Headphones={r1}",
    // and an empty box gives an empty string.
    std::string strItems;
    for (int i = 0; i < pBox->count(); i++)
    {
        if (i > 0)
            strItems += ", ";
        if (i == pBox->currentIndex())
            strItems += "*";
        strItems += pBox->itemText(i).toStdString() + "=" + pBox->itemData(i).toByteArray().toStdString();
    }
    return strItems;
}

// The selections that follow the devices.
std::string devicesSelected(const clDialogSettings &Dialog)
{
    // The packing is given twice, as the box shows it and as iPackSDM holds it ("DoP (1)"), so the
    // two cannot drift apart unnoticed.
    return "channels " + Dialog.comboBoxChannels->currentText().toStdString() + ", buffer " +
           Dialog.comboBoxBufferTime->currentText().toStdString() + ", in buffer " +
           Dialog.comboBoxInputBufferTime->currentText().toStdString() + ", pack " +
           Dialog.comboBoxPackSDM->currentText().toStdString() + " (" + std::to_string(Dialog.iPackSDM) +
           "), in pack " + Dialog.comboBoxInputPack->currentText().toStdString() + ", bits " +
           Dialog.comboBoxDacBits->currentText().toStdString() + ", 48k " +
           (Dialog.checkBoxAnyDSD->isChecked() ? "on" : "off");
}

// The device-dependent controls: "+" enabled, "-" disabled; check boxes
// "[x]" ticked, spin boxes their value.
std::string devicesControls(const clDialogSettings &Dialog)
{
    // In "offset+3 2wire-[ ]" the offset box is enabled and holds 3, while the dual-wire box is
    // disabled and unticked. Values of disabled controls are printed too, so a stale one shows up.
    const auto enabled = [](const QWidget *pWidget) { return std::string(pWidget->isEnabled() ? "+" : "-"); };
    const auto ticked = [&](const QCheckBox *pBox) { return enabled(pBox) + (pBox->isChecked() ? "[x]" : "[ ]"); };
    return "offset" + enabled(Dialog.spinBoxChannelOffset) + std::to_string(Dialog.spinBoxChannelOffset->value()) +
           " in-offset" + enabled(Dialog.spinBoxInputOffset) + std::to_string(Dialog.spinBoxInputOffset->value()) +
           " 2wire" + ticked(Dialog.checkBoxDualWire) + " in-2wire" + ticked(Dialog.checkBoxInputDualWire) +
           " altdsd" + ticked(Dialog.checkBoxDiv) + " in-altdsd" + ticked(Dialog.checkBoxInputAltDSD) + " buffer" +
           enabled(Dialog.comboBoxBufferTime) + " in-pack" + enabled(Dialog.comboBoxInputPack);
}

// The names of the children of "engine", in order.
std::string devicesChildren(clXmlElement &Root)
{
    // The order is part of the result: elements the dialog adds come after the stored ones, so
    // their position tells which were added and in what sequence.
    std::string strNames;
    for (const clXmlElement *pChild : Root.GetElement("engine").listElements)
        strNames += (strNames.empty() ? "" : " ") + std::string(pChild->strName.c_str());
    return strNames;
}

// Each line gets its own line feed, so no lines at all compare equal to "" and two lines cannot
// pass for one.
std::string devicesJoined(const std::vector<std::string> &vecLines)
{
    std::string strAll;
    for (const std::string &strLine : vecLines)
        strAll += strLine + "\n";
    return strAll;
}

// Answers the message boxes that come up while it lives, in turn with the
// given answers, and writes each down as "Icon Title: text [buttons]".
class clBoxAnswers
{
public:
    enum eAnswer
    {
        ClickOk,
        ClickCancel,
        PressEscape,
    };
    // A modal box blocks the code that opened it in a nested event loop. The timer still fires
    // inside that loop, so the box can be answered from there. With no answers given, an
    // unexpected box is noted and dismissed with Escape instead of hanging the test.
    explicit clBoxAnswers(std::vector<eAnswer> vecGiven = {}) : vecAnswers(std::move(vecGiven))
    {
        QObject::connect(&Poll, &QTimer::timeout, [this] { answer(); });
        Poll.start(10);
    }
    // The boxes seen since the last call.
    std::vector<std::string> take()
    {
        // The swap hands over what was collected and leaves the list empty, so the next call
        // starts afresh.
        std::vector<std::string> vecSeen;
        vecSeen.swap(vecBoxes);
        return vecSeen;
    }
    // Grabs each box before it is answered (on a real screen).
    bool bGrab = false;
    // Holds the latest grabbed box; each further grab replaces it, and it stays null while bGrab
    // is off.
    QImage LastBox;

private:
    void answer()
    {
        // Modal widgets that are not message boxes are left alone, since the cast yields null for
        // them.
        auto *pBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (pBox == nullptr || !pBox->isVisible() || pBox->property("answered").toBool())
            return;
        // The mark is set before anything below can run the event loop. The waits for a grab take
        // longer than the 10 ms period, so the timer fires again while the box is still up and
        // would otherwise note and answer it twice.
        pBox->setProperty("answered", true);
        const char *cpIcon = pBox->icon() == QMessageBox::Critical  ? "Critical"
                             : pBox->icon() == QMessageBox::Warning ? "Warning"
                                                                    : "Other";
        // The '&' that marks a keyboard shortcut is removed from the button texts, so the expected
        // strings can say plain "OK" and "Cancel".
        std::string strButtons;
        for (QAbstractButton *pButton : pBox->buttons())
            strButtons += (strButtons.empty() ? "" : " ") + pButton->text().remove('&').toStdString();
        // Noted before the answer is given, while the box and its texts are certain to exist.
        vecBoxes.push_back(std::string(cpIcon) + " " + pBox->windowTitle().toStdString() + ": " +
                           pBox->text().toStdString() + " [" + strButtons + "]");
        if (bGrab && QTest::qWaitForWindowExposed(pBox))
        {
            // An exposed window may not be fully painted yet; the pause gives it time before the
            // picture is taken.
            QTest::qWait(100);
            LastBox = QGuiApplication::primaryScreen()->grabWindow(pBox->winId()).toImage();
        }
        // Answers are used up in order. Once they run out, each further box gets Escape, which is
        // also the default for an empty list.
        const eAnswer eGiven = uNext < vecAnswers.size() ? vecAnswers[uNext++] : PressEscape;
        if (eGiven == PressEscape)
            QTest::keyClick(pBox, Qt::Key_Escape);
        else
            QTest::mouseClick(pBox->button(eGiven == ClickOk ? QMessageBox::Ok : QMessageBox::Cancel),
                              Qt::LeftButton);
    }

    std::vector<eAnswer> vecAnswers;
    size_t uNext = 0;
    std::vector<std::string> vecBoxes;
    // Declared last and therefore destroyed first, so the timer is gone before the lists it fills.
    QTimer Poll;
};

// Chooses the item of that text as a person does: opens the list with F4,
// walks to the item with the arrow keys and takes it with Return.
void devicesPick(QComboBox *pBox, const char *cpText)
{
    // The text must match exactly. The row found here is also the number of Down presses needed
    // after Home.
    const int iTarget = pBox->findText(QString::fromUtf8(cpText));
    // A failed assertion leaves this helper but not the test that called it, so the caller's own
    // checks still run.
    ASSERT_GE(iTarget, 0) << cpText;
    pBox->setFocus();
    QTest::keyClick(pBox, Qt::Key_F4);
    QAbstractItemView *pView = pBox->view();
    ASSERT_TRUE(pView->isVisible());
    // The open list starts at the current item; Home gives the count of Downs a fixed starting
    // point.
    QTest::keyClick(pView, Qt::Key_Home);
    for (int i = 0; i < iTarget; i++)
        QTest::keyClick(pView, Qt::Key_Down);
    // Return makes the box report a choice even when the item was already current, which
    // setCurrentIndex() would not do. The step that picks DoP twice depends on that.
    QTest::keyClick(pView, Qt::Key_Return);
}

// Ondrel back-ends made without an element search at the adapter's port
// while it lives.
struct clAdapterPort
{
    // Tied to an object so that the port is set to 0 again on any way out of a test, including a
    // failed ASSERT.
    explicit clAdapterPort(uint16_t usPort) { deviceworld::useAdapterPort(usPort); }
    ~clAdapterPort() { deviceworld::useAdapterPort(0); }
};

}  // namespace

// A document alone: what each back-end lists and selects, the controls it
// enables and the values the stored keys select; a key that does not parse
// and a back-end without drivers end the update with one '!' line.
TEST(DialogSettingsDevices, ListsFromTheDocument)
{
    // The endpoints in the order expected, with the default one current; the '*' is part of the
    // text.
    constexpr const char *cpWasapiList =
        "*Default endpoint=, Headphones={r1}, Speakers={r2}, Lautsprecher Küche={r3}";
    const struct
    {
        const char *cpName;
        std::string strDocument;
        // Installed before the dialog opens; an empty list stands for a machine without ASIO
        // drivers.
        std::vector<std::string> vecAsioDrivers;
        const char *cpOutput;
        const char *cpInput;
        const char *cpSelected;
        const char *cpControls;
        // The order shows what was missing: "defaults input wasapi" when the document had neither,
        // since the input is added first, and "defaults wasapi input" when the output element was
        // stored.
        const char *cpChildren;
        // The complete '!' output, a line feed after each line; empty when the update has to run
        // through without a complaint.
        const char *cpLog;
    } Cases[] = {
        {"WASAPI without endpoint", devicesDocument(R"(type="wasapi")", ""), {"Zeta ASIO", "Alpha ASIO"},
         "*Default endpoint=, Headphones={r1}, Speakers={r2}, Lautsprecher Küche={r3}", "",
         "channels 1, buffer Default, in buffer Default, pack none (0), in pack DoP, bits Default, 48k off",
         "offset-0 in-offset-0 2wire+[ ] in-2wire-[ ] altdsd-[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults input wasapi", ""},
        {"WASAPI endpoint gone", devicesDocument(R"(type="wasapi")", R"(<wasapi endpoint="{r9}" dualwire="0"/>)"),
         {"Zeta ASIO", "Alpha ASIO"}, "*Default endpoint=, Headphones={r1}, Speakers={r2}, Lautsprecher Küche={r3}",
         "", "channels 1, buffer Default, in buffer Default, pack none (0), in pack DoP, bits Default, 48k off",
         "offset-0 in-offset-0 2wire+[ ] in-2wire-[ ] altdsd-[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults wasapi input", ""},
        {"WASAPI with its keys",
         devicesDocument(R"(type="wasapi" channels="8")",
                         R"(<wasapi endpoint="{r3}" period_time="20" dac_bits="24" pack_sdm="1" any_dsd="1" dualwire="1"/>)"),
         {"Zeta ASIO", "Alpha ASIO"}, "Default endpoint=, Headphones={r1}, Speakers={r2}, *Lautsprecher Küche={r3}",
         "", "channels 8, buffer 20 ms, in buffer Default, pack DoP (1), in pack DoP, bits 24, 48k on",
         "offset-0 in-offset-0 2wire+[x] in-2wire-[ ] altdsd-[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults wasapi input", ""},
        {"buffer time not listed", devicesDocument(R"(type="wasapi")", R"(<wasapi period_time="30" dac_bits="7"/>)"),
         {"Zeta ASIO", "Alpha ASIO"}, "*Default endpoint=, Headphones={r1}, Speakers={r2}, Lautsprecher Küche={r3}",
         "", "channels 1, buffer Default, in buffer Default, pack none (0), in pack DoP, bits Default, 48k off",
         "offset-0 in-offset-0 2wire+[ ] in-2wire-[ ] altdsd-[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults wasapi input", ""},
        {"ASIO in driver order, AltDSD", devicesDocument(R"(type="asio")",
                                                         R"(<asio device="Alpha ASIO" channel_offset="3" pdm_div="1" period_time="50" any_dsd="1"/>)"),
         {"Zeta ASIO", "Alpha ASIO"}, "Zeta ASIO=Zeta ASIO, *Alpha ASIO=Alpha ASIO", "",
         "channels 1, buffer 50 ms, in buffer Default, pack none (0), in pack DoP, bits Default, 48k on",
         "offset+3 in-offset-0 2wire-[ ] in-2wire-[ ] altdsd+[x] in-altdsd-[ ] buffer+ in-pack+",
         "defaults asio input", ""},
        {"ASIO divider 8", devicesDocument(R"(type="asio")", R"(<asio device="Gone" channel_offset="0x10" pdm_div="8"/>)"),
         {"Zeta ASIO", "Alpha ASIO"}, "*Zeta ASIO=Zeta ASIO, Alpha ASIO=Alpha ASIO", "",
         "channels 1, buffer Default, in buffer Default, pack none (0), in pack DoP, bits Default, 48k off",
         "offset+16 in-offset-0 2wire-[ ] in-2wire-[ ] altdsd+[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults asio input", ""},
        {"ASIO without divider", devicesDocument(R"(type="asio")", ""), {"Zeta ASIO", "Alpha ASIO"},
         "*Zeta ASIO=Zeta ASIO, Alpha ASIO=Alpha ASIO", "",
         "channels 1, buffer Default, in buffer Default, pack none (0), in pack DoP, bits Default, 48k off",
         "offset+0 in-offset-0 2wire-[ ] in-2wire-[ ] altdsd+[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults input asio", ""},
        {"no ASIO driver", devicesDocument(R"(type="asio" channels="8")", R"(<asio period_time="20" pdm_div="1"/>)"),
         {}, "", "", "channels 1, buffer Default, in buffer Default, pack none (0), in pack DoP, bits Default, 48k off",
         "offset+0 in-offset-0 2wire-[ ] in-2wire-[ ] altdsd-[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults asio input", "! clDialogSettings::updateDevice(): clASIOEngine::DeviceLookup(): lDrvs < 0\n"},
        {"null reads device and bits only",
         devicesDocument(R"(type="null" channels="2")",
                         R"(<null device="default" period_time="20" pack_sdm="1" any_dsd="1" dac_bits="16"/>)"),
         {"Zeta ASIO", "Alpha ASIO"}, "*Default=default", "",
         "channels 2, buffer Default, in buffer Default, pack none (0), in pack DoP, bits 16, 48k off",
         "offset-0 in-offset-0 2wire-[ ] in-2wire-[ ] altdsd-[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults null input", ""},
        {"WASAPI input", devicesDocument(R"(type="null")", R"(<input type="wasapi" endpoint="{c2}" period_time="10" dualwire="1" pack_sdm="0"/>)"),
         {"Zeta ASIO", "Alpha ASIO"}, "*Default=default", "Default endpoint=, Microphone={c1}, *Line In={c2}",
         "channels 1, buffer Default, in buffer 10 ms, pack none (0), in pack none, bits Default, 48k off",
         "offset-0 in-offset-0 2wire-[ ] in-2wire+[x] altdsd-[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults input null", ""},
        {"ASIO input", devicesDocument(R"(type="wasapi")", R"(<input type="asio" device="Zeta ASIO" channel_offset="5" period_time="100" pack_sdm="0"/>)"),
         {"Zeta ASIO", "Alpha ASIO"}, cpWasapiList, "*Zeta ASIO=Zeta ASIO, Alpha ASIO=Alpha ASIO",
         "channels 1, buffer Default, in buffer 100 ms, pack none (0), in pack none, bits Default, 48k off",
         "offset-0 in-offset+5 2wire+[ ] in-2wire-[ ] altdsd-[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults input wasapi", ""},
        {"no input", devicesDocument(R"(type="null")", R"(<input endpoint="{c2}" channel_offset="5" dualwire="1"/>)"),
         {"Zeta ASIO", "Alpha ASIO"}, "*Default=default", "",
         "channels 1, buffer Default, in buffer Default, pack none (0), in pack DoP, bits Default, 48k off",
         "offset-0 in-offset-0 2wire-[ ] in-2wire-[ ] altdsd-[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults input null", ""},
        {"input key not a number",
         devicesDocument(R"(type="wasapi" channels="8")",
                         R"(<wasapi period_time="20"/><input type="wasapi" period_time="abc"/><null/>)"),
         {"Zeta ASIO", "Alpha ASIO"}, "*Default endpoint=, Headphones={r1}, Speakers={r2}, Lautsprecher Küche={r3}",
         "", "channels 1, buffer Default, in buffer Default, pack none (0), in pack DoP, bits Default, 48k off",
         "offset-0 in-offset-0 2wire+[ ] in-2wire+[ ] altdsd-[ ] in-altdsd-[ ] buffer+ in-pack+",
         "defaults wasapi input null", "! clDialogSettings::updateDevice(): clString::ToInt(): not an integer\n"},
    };
    // Stored values the lists lack fall back: endpoint {r9} to the first item, period_time 30 and
    // dac_bits 7 to "Default". pdm_div="1" ticks the alternative DSD box, 8 or no value leaves it
    // clear, and channel_offset="0x10" is read as 16. A key that does not parse stops the update
    // before anything is selected, so period_time="abc" at the input also leaves the output's
    // channels="8" shown as 1.
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        deviceworld::installAsioDrivers(c.vecAsioDrivers);
        // Has to exist before the dialog, which does its device update and logging while it is
        // being constructed.
        clLogLines Lines;
        clDevicesDialog d(c.strDocument);
        EXPECT_EQ(devicesListed(d.Dialog.comboBoxDevice), c.cpOutput);
        EXPECT_EQ(devicesListed(d.Dialog.comboBoxInputDevice), c.cpInput);
        EXPECT_EQ(devicesSelected(d.Dialog), c.cpSelected);
        EXPECT_EQ(devicesControls(d.Dialog), c.cpControls);
        EXPECT_EQ(devicesChildren(d.Root), c.cpChildren);
        EXPECT_EQ(devicesJoined(Lines.lines('!')), c.cpLog);
        EXPECT_FALSE(d.Dialog.comboBoxDevice->isEditable());
    }
    // The installed drivers belong to no object in this test, so the usual pair is put back by
    // hand for the tests that follow.
    deviceworld::installAsioDrivers({"Zeta ASIO", "Alpha ASIO"});
}

// Drivers whose names agree in the 127 bytes the driver list keeps are
// listed under one name, and the last of them is current.
TEST(DialogSettingsDevices, DriversOfOneListedName)
{
    // "Twin ASIO " has 10 characters and 117 more make 127, so the digit added for each driver is
    // byte 128 and is cut off. Both twins end up with the stem as their name.
    const std::string strStem = "Twin ASIO " + std::string(117, '=');
    deviceworld::installAsioDrivers({strStem + "1", "Other ASIO", strStem + "2"});
    clDevicesDialog d(devicesDocument(R"(type="asio")", "<asio device=\"" + strStem + "\"/>"));
    QComboBox *pDevice = d.Dialog.comboBoxDevice;
    ASSERT_EQ(pDevice->count(), 3);
    // Items 0 and 2 carry the same id, so the stored device matches both; the other driver keeps
    // its place between them.
    EXPECT_EQ(pDevice->itemData(0).toByteArray().toStdString(), strStem);
    EXPECT_EQ(pDevice->itemText(1).toStdString(), "Other ASIO");
    EXPECT_EQ(pDevice->itemData(2).toByteArray().toStdString(), strStem);
    // The later match wins: 0 is selected on the way, then 2.
    EXPECT_EQ(pDevice->currentIndex(), 2);
    deviceworld::installAsioDrivers({"Zeta ASIO", "Alpha ASIO"});
}

// The back-ends the user chooses, with the boxes answered: ASIO is refused
// on the second side either way, the refused box returns to the last
// accepted item (none when there was none), and DoP packing asks once.
TEST(DialogSettingsDevices, ChoicesOfTheUser)
{
    using Answer = clBoxAnswers::eAnswer;
    // These texts are compared in full with what clBoxAnswers notes: icon, title, text and, in
    // brackets, the buttons.
    constexpr const char *cpAsioRefusal =
        "Critical Error: ASIO doesn't support multiple drivers per application!\nBoth input and output cannot use "
        "ASIO backend. [OK]";
    constexpr const char *cpDoPWarning =
        "Warning Warning: Do not enable this unless your DAC supports DSD in specified mode! [OK Cancel]";
    enum eBox
    {
        Out,
        In,
        Pack,
    };
    // One choice by the user with everything it may cause. The steps of a case run on the same
    // dialog, so each starts from the state the one before it left.
    struct Step
    {
        eBox eChoice;
        const char *cpItem;
        // Given to the boxes in turn. Left empty where no box is expected; vecBoxes would then
        // show any that came up.
        std::vector<Answer> vecAnswers;
        std::vector<std::string> vecBoxes;
        // The lines a choice writes as Qt debug output. A refused choice logs the back-end it went
        // back to, or nothing when there was none to go back to.
        std::vector<std::string> vecDebug;
        // Back-end boxes and keys, current devices, packing.
        const char *cpAfter;
    };
    // After a refusal the box, key and index all show the last accepted item; with the unlisted
    // "alsa" stored that is no item at all, "-=alsa#-1". Cancel and Escape both turn DoP down and
    // leave none#0, so the next try asks again. Once it is accepted, picking it again brings no
    // box, and neither does a stored pack_sdm="1" that comes back with its back-end.
    const struct
    {
        const char *cpName;
        std::string strDocument;
        std::vector<Step> Steps;
    } Cases[] = {
        {"network input, then WASAPI input",
         devicesDocument(R"(type="null")", ""),
         {{In, "Ondrel", {}, {}, {"input backend changed: network"},
           "Null output=null#4 Ondrel=network#3 | Default, - | none#0 DoP-"},
          {In, "WASAPI", {}, {}, {"input backend changed: wasapi"},
           "Null output=null#4 WASAPI=wasapi#1 | Default, Default endpoint | none#0 DoP+"}}},
        {"input type of another back-end",
         devicesDocument(R"(type="wasapi")", R"(<input type="wasapi" device="Alpha ASIO" channel_offset="7" pack_sdm="0"/>)"),
         {{In, "ASIO", {}, {}, {"input backend changed: asio"},
           "WASAPI=wasapi#0 ASIO=asio#2 | Default endpoint, Zeta ASIO | none#0 DoP+"}}},
        {"ASIO input refused",
         devicesDocument(R"(type="asio")", ""),
         {{In, "ASIO", {Answer::ClickOk}, {cpAsioRefusal}, {"input backend changed: "},
           "ASIO=asio#1 [none]=#0 | Zeta ASIO, - | none#0 DoP+"}}},
        {"ASIO output refused",
         devicesDocument(R"(type="wasapi")", R"(<input type="asio"/>)"),
         {{Out, "ASIO", {Answer::PressEscape}, {cpAsioRefusal}, {"output backend changed: wasapi"},
           "WASAPI=wasapi#0 ASIO=asio#2 | Default endpoint, Zeta ASIO | none#0 DoP+"}}},
        {"ASIO on both sides from the document",
         devicesDocument(R"(type="asio")", R"(<input type="asio"/>)"),
         {{In, "[none]", {}, {}, {"input backend changed: "}, "ASIO=asio#1 [none]=#0 | Zeta ASIO, - | none#0 DoP+"},
          {In, "ASIO", {Answer::ClickOk}, {cpAsioRefusal}, {"input backend changed: "},
           "ASIO=asio#1 [none]=#0 | Zeta ASIO, - | none#0 DoP+"}}},
        {"refused without an accepted item",
         devicesDocument(R"(type="alsa")", R"(<input type="asio"/>)"),
         {{Out, "ASIO", {Answer::ClickOk}, {cpAsioRefusal}, {}, "-=alsa#-1 ASIO=asio#2 | -, Zeta ASIO | none#0 DoP+"}}},
        {"DoP asks once",
         devicesDocument(R"(type="null")", ""),
         {{Pack, "DoP", {Answer::ClickCancel}, {cpDoPWarning}, {}, "Null output=null#4 [none]=#0 | Default, - | none#0 DoP+"},
          {Pack, "DoP", {Answer::PressEscape}, {cpDoPWarning}, {}, "Null output=null#4 [none]=#0 | Default, - | none#0 DoP+"},
          {Pack, "DoP", {Answer::ClickOk}, {cpDoPWarning}, {}, "Null output=null#4 [none]=#0 | Default, - | DoP#1 DoP+"},
          {Pack, "DoP", {}, {}, {}, "Null output=null#4 [none]=#0 | Default, - | DoP#1 DoP+"},
          {Pack, "none", {}, {}, {}, "Null output=null#4 [none]=#0 | Default, - | none#0 DoP+"}}},
        {"stored DoP selected again without asking",
         devicesDocument(R"(type="wasapi")", R"(<wasapi pack_sdm="1"/>)"),
         {{Out, "Null output", {}, {}, {"output backend changed: null"},
           "Null output=null#4 [none]=#0 | Default, - | none#0 DoP+"},
          {Out, "WASAPI", {}, {}, {"output backend changed: wasapi"},
           "WASAPI=wasapi#0 [none]=#0 | Default endpoint, - | DoP#1 DoP+"}}},
    };
    // Builds lines such as "Null output=null#4 Ondrel=network#3 | Default, - | none#0 DoP-": shown
    // text, stored key and stored index of output and input, the two current devices, the packing
    // with its stored index, and the input packing with its enabled sign.
    const auto after = [](const clDialogSettings &Dialog) {
        const auto current = [](const QComboBox *pBox) {
            // A box without a current item gives "-", which keeps it apart from an item whose text
            // is empty.
            return pBox->currentIndex() < 0 ? std::string("-") : pBox->currentText().toStdString();
        };
        return current(Dialog.comboBoxBackend) + "=" + Dialog.strOutputBackend.c_str() + "#" +
               std::to_string(Dialog.iOutputBackend) + " " + current(Dialog.comboBoxInputBackend) + "=" +
               Dialog.strInputBackend.c_str() + "#" + std::to_string(Dialog.iInputBackend) + " | " +
               current(Dialog.comboBoxDevice) + ", " + current(Dialog.comboBoxInputDevice) + " | " +
               current(Dialog.comboBoxPackSDM) + "#" + std::to_string(Dialog.iPackSDM) + " " +
               current(Dialog.comboBoxInputPack) + (Dialog.comboBoxInputPack->isEnabled() ? "+" : "-");
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        // Held by pointer so that the dialog can be built inside the scope below and live on after
        // it.
        std::unique_ptr<clDevicesDialog> upDialog;
        {
            // Opening a document must raise no box, not even with ASIO stored on both sides. The
            // scope ends this watcher before the steps start theirs, so two timers never compete
            // for one box.
            clBoxAnswers NoBox;
            upDialog = std::make_unique<clDevicesDialog>(c.strDocument);
            EXPECT_TRUE(NoBox.take().empty());
        }
        clDevicesDialog &d = *upDialog;
        for (const Step &s : c.Steps)
        {
            SCOPED_TRACE(s.cpItem);
            // Created anew for each step, so the debug lines compared below belong to this choice
            // alone.
            clQtWarnings Messages;
            clBoxAnswers Boxes(s.vecAnswers);
            QComboBox *pBox = s.eChoice == Out  ? d.Dialog.comboBoxBackend
                              : s.eChoice == In ? d.Dialog.comboBoxInputBackend
                                                : d.Dialog.comboBoxPackSDM;
            devicesPick(pBox, s.cpItem);
            EXPECT_EQ(Boxes.take(), s.vecBoxes);
            QStringList Expected;
            for (const std::string &strLine : s.vecDebug)
                Expected << QString::fromStdString(strLine);
            // The whole list is compared, so an extra change report fails as well as a missing
            // one.
            EXPECT_EQ(Messages.Debug, Expected);
            EXPECT_EQ(after(d.Dialog), s.cpAfter);
        }
    }
}

// The stand-in adapter's devices, listed as "adapter: description" with ids
// "adapter/id": the output search with the network element's settings (its
// ipv6 rewritten for the chosen key), the input search with a back-end made
// without one; a nameless adapter is "default".
TEST(DialogSettingsDevices, OndrelAdapterDevices)
{
    fakeadapter::Script Plan;
    // The reply names d2 before d1, while the lists expect "Left & centre" (d1) first, so the
    // dialog does not show the devices in the order of the reply. The "&amp;" must arrive as a
    // plain "&".
    Plan.mapReplies["getdevices"] = fakeadapter::Reply(
        "getdevices", "result=\"1\"", R"(<device id="d2" description="Right"/><device id="d1" description="Left &amp; centre"/>)");
    fakeadapter::FakeAdapter Fake("127.0.0.1", Plan);
    const std::string strPort = std::to_string(Fake.Port());
    // Needs the port that Fake got, so it has to follow it.
    clAdapterPort UsePort(Fake.Port());
    // The second reply leaves out the name, and the ids become "default/d1" and "default/d2". The
    // stored "ad/d2" then matches nothing and the first item is current, where the first reply
    // selects d2.
    const struct
    {
        const char *cpReply;
        const char *cpOutput;
        const char *cpInput;
    } Cases[] = {
        {R"(result="OK" name="ad")", "ad: Left & centre=ad/d1, *ad: Right=ad/d2",
         "*ad: Left & centre=ad/d1, ad: Right=ad/d2"},
        {R"(result="OK")", "*default: Left & centre=default/d1, default: Right=default/d2",
         "*default: Left & centre=default/d1, default: Right=default/d2"},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpReply);
        // Answers on the same port number as Fake, which lets the dialog find the adapter before
        // it asks for the devices.
        netenginetest::Responder Udp("127.0.0.1", Fake.Port(), {netenginetest::Answer(c.cpReply)},
                                     netenginetest::Responder::Mode::Every);
        ASSERT_TRUE(Udp.Bound());
        // Discards what was recorded before this round, so the count of two below covers this
        // dialog alone.
        deviceworld::takeNetMade();
        // Fake serves both rounds and its list of connections keeps growing, so this round's
        // entries are found by counting from here.
        const size_t sizeBefore = Fake.Connections().size();
        // ipv6="1" contradicts the type "network" on purpose; the update has to change it to "0".
        // The input asks for pack_sdm="1", yet its packing is expected as "none" and disabled.
        clDevicesDialog d(devicesDocument(
            R"(type="network" channels="2")",
            std::string("<network port=\"") + strPort + "\" handshake_key=\"" + fakeadapter::kTestKey +
                R"(" ipv6="1" address="ad" device="d2" period_time="100" dualwire="1"/>)" +
                R"(<input type="network" address="ad" device="d1" channel_offset="2" period_time="20" pack_sdm="1"/>)"));
        EXPECT_EQ(devicesListed(d.Dialog.comboBoxDevice), c.cpOutput);
        EXPECT_EQ(devicesListed(d.Dialog.comboBoxInputDevice), c.cpInput);
        EXPECT_EQ(devicesSelected(d.Dialog),
                  "channels 2, buffer 100 ms, in buffer 20 ms, pack none (0), in pack none, bits Default, 48k off");
        EXPECT_EQ(devicesControls(d.Dialog),
                  "offset-0 in-offset+2 2wire+[x] in-2wire-[ ] altdsd-[ ] in-altdsd-[ ] buffer+ in-pack-");
        clXmlElement &Network = d.Root.GetElement("engine").GetElement("network");
        // The chosen key decides, not the stored attribute, and the change goes straight into the
        // document without an OK.
        EXPECT_STREQ(Network.GetAttribute("ipv6").c_str(), "0");
        std::vector<deviceworld::clNetMade> vecMade = deviceworld::takeNetMade();
        // One back-end per side, output first. The output's gets the stored element and with it
        // the port and the other settings; the input's gets none and relies on the port set
        // through UsePort.
        ASSERT_EQ(vecMade.size(), 2u);
        EXPECT_EQ(vecMade[0].strType, "network");
        EXPECT_EQ(vecMade[0].pElement, &Network);
        EXPECT_EQ(vecMade[1].strType, "network");
        EXPECT_EQ(vecMade[1].pElement, nullptr);
        const std::vector<fakeadapter::Connection> Conns = Fake.Connections();
        ASSERT_EQ(Conns.size(), sizeBefore + 2);
        // The direction in the first line of each connection shows that the output search asks for
        // output devices and the input search for input devices, in that order.
        EXPECT_NE(Conns[sizeBefore].Lines.at(0).find("direction=\"output\""), std::string::npos);
        EXPECT_NE(Conns[sizeBefore + 1].Lines.at(0).find("direction=\"input\""), std::string::npos);

        // The IPv6 key: the same element, now with IPv6 on.
        devicesPick(d.Dialog.comboBoxBackend, "Ondrel IPv6");
        EXPECT_STREQ(Network.GetAttribute("ipv6").c_str(), "1");
        vecMade = deviceworld::takeNetMade();
        // Just the first entry matters here, the output's; the choice may lead to further
        // back-ends being made.
        ASSERT_GE(vecMade.size(), 1u);
        EXPECT_EQ(vecMade[0].strType, "network6");
        // The same element serves both network keys, so switching to IPv6 keeps the stored port
        // and device and does not create a second element.
        EXPECT_EQ(vecMade[0].pElement, &Network);
        EXPECT_EQ(devicesListed(d.Dialog.comboBoxDevice), c.cpOutput);
    }
}

// Through the settings action: what the updates add to the document (the
// Ondrel element with IPv6 on for the chosen key, the input element) is gone
// again after Cancel, and the file is not written.
TEST(DialogSettingsDevices, CancelDropsWhatTheUpdatesAdded)
{
    // Starts from a document whose engine holds nothing but the defaults, so any other child found
    // at the end must have come from the dialog.
    clEngineWindow W(devicesDocument(R"(type="null")", ""));
    W.Window().createEngine();
    ASSERT_NE(pTarvanelEngine, nullptr);
    QFile File(W.path());
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    // The bytes are taken after the engine was created and before the dialog opens, so a
    // difference later can only come from the dialog. The file is closed at once so that it is not
    // held open meanwhile.
    const QByteArray Before = File.readAll();
    File.close();
    {
        // The dialog runs modally inside trigger(), so the picks have to be prepared beforehand.
        // One adds a network element and the other fills in the input.
        clModalAnswers Answers(false, [](clDialogSettings &Dialog) {
            devicesPick(Dialog.comboBoxBackend, "Ondrel IPv6");
            devicesPick(Dialog.comboBoxInputBackend, "WASAPI");
        });
        W.Window().actionSettings->trigger();
        // Exactly one entry: the dialog came up once and no message box joined it.
        EXPECT_EQ(Answers.Seen, std::vector<std::string>{"dialog"});
    }
    clXmlElement &Root = *W.Window().settingsRoot();
    // No network, null or input element may remain. The type check after it shows that the
    // back-end choice was undone as well.
    EXPECT_EQ(devicesChildren(Root), "defaults");
    EXPECT_STREQ(Root.GetElement("engine").GetAttribute("type").c_str(), "null");
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    // Compared byte for byte, so even rewriting the file with the same settings in another layout
    // would be noticed.
    EXPECT_EQ(File.readAll(), Before);
    W.settle();
}

namespace
{

// A null back-end whose lookup fails in one of three ways; counts the
// objects alive.
class clFailingLookup : public clNullEngine
{
public:
    enum eFailure
    {
        Standard,
        Other,
    };
    // Counting in the constructor and destructor lets the test see whether a back-end outlived the
    // failed update.
    explicit clFailingLookup(eFailure eHow) : eMode(eHow) { iAlive++; }
    ~clFailingLookup() override { iAlive--; }
    void ListDevices(uint32_t, uint32_t) override
    {
        // Derives from std::exception, so its text is expected to appear in the log line.
        if (eMode == Standard)
            throw std::runtime_error("lookup failed");
        // An int is not caught by a handler for std::exception and needs a catch-all. There is no
        // text to report, hence "unknown exception" in the expected line.
        throw 7;
    }
    // Shared by all objects of the class, so the number stays readable after the objects are gone.
    // Atomic, so the count holds whichever thread destroys one.
    static inline std::atomic<int> iAlive{0};

private:
    eFailure eMode;
};

}  // namespace

// A failing lookup or maker ends the update with its '!' line and leaves no
// back-end behind.
TEST(DialogSettingsDevices, FailingLookupLeavesNoBackEnd)
{
    const struct
    {
        const char *cpName;
        // Makes the back-end in place of the usual null one. The third maker throws before there
        // is an object, so nothing has to be released in that case.
        clAudioEngineFactory::Maker fnMake;
        const char *cpLog;
    } Cases[] = {
        {"lookup throws",
         [](const clXmlElement *) { return std::unique_ptr<clAudioEngine>(new clFailingLookup(clFailingLookup::Standard)); },
         "! clDialogSettings::updateDevice(): lookup failed\n"},
        {"lookup throws no exception object",
         [](const clXmlElement *) { return std::unique_ptr<clAudioEngine>(new clFailingLookup(clFailingLookup::Other)); },
         "! clDialogSettings::updateDevices(): unknown exception\n"},
        {"maker throws",
         [](const clXmlElement *) -> std::unique_ptr<clAudioEngine> { throw std::runtime_error("no device layer"); },
         "! clDialogSettings::updateDevice(): no device layer\n"},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        // Takes over the key "null" for this round; it must be in place before the dialog opens,
        // because the update runs during that.
        clScopedBackEnd Failing("null", false, c.fnMake);
        clLogLines Lines;
        clDevicesDialog d(devicesDocument(R"(type="null" channels="4")", R"(<null dac_bits="16"/>)"));
        // Checked while the dialog is still alive: the back-end has to go when the exception ends
        // the update, not later with the dialog.
        EXPECT_EQ(clFailingLookup::iAlive.load(), 0);
        EXPECT_EQ(devicesJoined(Lines.lines('!')), c.cpLog);
        EXPECT_EQ(d.Dialog.comboBoxDevice->count(), 0);
        // The document asks for channels="4" and dac_bits="16", but the failure comes before the
        // stored values are selected, so the boxes stay at their first choices.
        EXPECT_EQ(devicesSelected(d.Dialog),
                  "channels 1, buffer Default, in buffer Default, pack none (0), in pack DoP, bits Default, 48k off");
    }
}

// On a real screen: the dialog with the lists of WASAPI output and ASIO
// input, and the refusal of a second ASIO side.
TEST(XvfbDialogSettingsDevices, ListsAndRefusal)
{
    // Grabbing a window needs pixels from a real screen, so on other platforms the test is skipped
    // and not failed.
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    clDevicesDialog d(devicesDocument(R"(type="wasapi" channels="2")",
                                      R"(<wasapi endpoint="{r3}" period_time="20" pack_sdm="1"/><input type="asio" device="Alpha ASIO" channel_offset="2"/>)"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.Dialog));
    // Exposure does not mean that all controls are painted; the pause lets them finish before the
    // grab.
    QTest::qWait(200);
    // QImage::save() does not create directories. The path is relative to the working directory,
    // and mkpath() also succeeds when it already exists.
    QDir().mkpath(QStringLiteral("screenshots"));
    const QImage Shot =
        QGuiApplication::primaryScreen()->grabWindow(d.Dialog.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // A failed grab gives a null image, and saving that would hide the cause behind a plain write
    // error.
    ASSERT_FALSE(Shot.isNull());
    EXPECT_TRUE(Shot.save(QStringLiteral("screenshots/settings_devices.png")));

    clBoxAnswers Boxes({clBoxAnswers::ClickOk});
    // Must be set before the pick, because the box opens and is answered while devicesPick() is
    // still running.
    Boxes.bGrab = true;
    devicesPick(d.Dialog.comboBoxBackend, "ASIO");
    // One refusal and no more: going back to WASAPI changes the box again but must not raise a
    // second message.
    ASSERT_EQ(Boxes.take().size(), 1u);
    ASSERT_FALSE(Boxes.LastBox.isNull());
    EXPECT_TRUE(Boxes.LastBox.save(QStringLiteral("screenshots/settings_devices_refusal.png")));
    // The input already uses ASIO, so the output returns to the item that was accepted before.
    EXPECT_EQ(d.Dialog.comboBoxBackend->currentText(), QStringLiteral("WASAPI"));
}
