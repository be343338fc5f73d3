// The settings dialog's OK: what it writes into the document, as a user
// leaves the controls or changes them and presses OK.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/clDialogSettings.h"
#include "system/clXmlElement.h"
#include "tests/gui/SettingsDialogSupport.h"

namespace
{

using AttributeMap = std::map<std::string, std::string>;
using StringList = std::vector<std::string>;

// Replaces the text of a spin box as typed, then leaves it with Tab.
void typeInto(QAbstractSpinBox *pSpin, const char *cpText)
{
    // The order matters: selecting the whole text makes the one Backspace clear it, where it would
    // otherwise remove a single character. Tab then takes the focus away, which is when Qt settles
    // an edited text into a value.
    pSpin->setFocus();
    pSpin->selectAll();
    QTest::keyClick(pSpin, Qt::Key_Backspace);
    QTest::keyClicks(pSpin, QString::fromUtf8(cpText));
    QTest::keyClick(pSpin, Qt::Key_Tab);
}

// Clicks near the left edge at half height, because a check box reacts just on its indicator and
// label and a click in the middle of a wide box can miss both. A tri-state box goes from unchecked
// to partially checked, to checked, and back to unchecked, so three clicks restore the start.
void clickTimes(QCheckBox *pBox, int iClicks)
{
    for (int i = 0; i < iClicks; i++)
        QTest::mouseClick(pBox, Qt::LeftButton, {}, QPoint(4, pBox->height() / 2));
}

// A device as the device list would offer it, made current.
void offerDevice(QComboBox *pCombo, const char *cpText, const char *cpId)
{
    // The id goes in as a QByteArray beside the visible text. The new item is appended, so count()
    // - 1 is its index even when the list already holds others.
    pCombo->addItem(QString::fromUtf8(cpText), QByteArray(cpId));
    pCombo->setCurrentIndex(pCombo->count() - 1);
}

// The stored values differ from what NetworkDeviceIds sets (period_time 50 against 100, volume_min
// -60 against -20, log 0 against 1), so each check there can tell a written value from an
// untouched one.
const char *const NetworkDocument = R"(<settings>
  <engine type="network6" cd_drive="E:" channels="2" volume_min="-60" volume_limit="0" multicore="1">
    <defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10" samplerate="192000" bitrate="5644800"/>
    <network ipv6="1" address="old" device="7" period_time="50" dac_bits="24" pack_sdm="0" any_dsd="0" dualwire="0"/>
    <input type="network" address="in" device="3" channel_offset="2" period_time="20"/>
  </engine>
  <log enabled="0"/>
</settings>)";

}  // namespace

// Three documents, one per scope: an input that is rewritten, one that is removed, and one that
// must stay because the dialog never got to read it.
TEST(DialogSettingsAccepted, InputElementRebuiltFromNothing)
{
    // Declared ahead of the dialogs, so it is still alive when the last of them is destroyed.
    clSimulatedDevices Devices;
    {
        // What a hand-edited input held goes; a network input keeps exactly its rows.
        clSettingsDialogUnderTest D(R"(<settings><engine type="null">
            <defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10" samplerate="192000" bitrate="5644800"/>
            <input type="network6" name="Line" channels="4" script="x.sh" endpoint="e"><script/>text</input>
          </engine></settings>)");
        D.pressOk();
        const clXmlElement *pInput = D.element("engine/input");
        ASSERT_NE(pInput, nullptr);
        // Comparing the whole map also proves what is absent: "name", "channels", "script" and
        // "endpoint" from the document must not survive. The type "network6" comes back together
        // with ipv6="1".
        EXPECT_EQ(attributesOf(*pInput), (AttributeMap{{"type", "network6"},
                                                       {"ipv6", "1"},
                                                       {"address", ""},
                                                       {"device", ""},
                                                       {"channel_offset", "0"},
                                                       {"period_time", "0"},
                                                       {"pack_sdm", "0"},
                                                       {"format", "auto"},
                                                       {"samplerate", "0"}}));
        // The rebuild drops child elements and text too, here the script element and the word
        // after it.
        EXPECT_TRUE(pInput->listElements.empty());
        EXPECT_TRUE(pInput->strText.IsEmpty());
    }
    {
        // "[none]" picked: the element goes, and the next opening adds an empty one again.
        clSettingsDialogUnderTest D(R"(<settings><engine type="null">
            <defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10" samplerate="192000" bitrate="5644800"/>
            <input type="wasapi" endpoint="{mic}"/>
          </engine></settings>)");
        // A programmatic index change is enough here, because OK is what removes the element.
        D.Dialog.comboBoxInputBackend->setCurrentIndex(0);
        D.pressOk();
        EXPECT_EQ(D.element("engine/input"), nullptr);
        // The dialog's own pointer has to be cleared along with the element, or it would refer to
        // an element that is no longer in the tree.
        EXPECT_EQ(D.Dialog.XEInput, nullptr);
        // The second dialog opens over the tree the first one has just written, so it starts with
        // no input element and has to add one.
        clSettingsDialogUnderTest Again(D.Root);
        ASSERT_NE(Again.element("engine/input"), nullptr);
        EXPECT_TRUE(attributesOf(*Again.element("engine/input")).empty());
    }
    {
        // A filling that stopped before the back-ends shows "WASAPI" and
        // "[none]", which it did not read: the type and both stored inputs
        // stay as they were (the device list made the empty "wasapi").
        clSettingsDialogUnderTest D(R"(<settings><engine type="null" volume_min="abc">
            <input type="network6" address="a" device="b" script="x.sh"/><input name="Line In"/></engine></settings>)");
        // volume_min="abc" is what stops the filling. OK must not take the "[none]" on display for
        // a choice of the user, which would remove the input as in the scope above.
        D.pressOk();
        // flatTree gives one string per element, indented by depth, with the attributes in name
        // order instead of document order. Both inputs must still be there, and "abc" must not be
        // replaced by a number.
        EXPECT_EQ(flatTree(*D.element("engine")),
                  (StringList{"engine cd_drive=D: type=null volume_min=abc",
                              " input address=a device=b script=x.sh type=network6", " input name=Line In", " wasapi"}));
    }
}

// Runs a device id through OK on either side. A good id is split into address and device; a bad
// one ends the write-back with one '!' line, and the checks after it pin down how far the writing
// had got.
TEST(DialogSettingsAccepted, NetworkDeviceIds)
{
    struct Case
    {
        bool bInputSide;   // the id is the input device's, else the output's
        // Null means that no item is offered, so the box has no current id. That is accepted and
        // written as empty strings, unlike an offered item whose id is "", which is refused.
        const char *cpId;  // null: the adapter search found nothing
        // False expects one '!' line and unchanged engine values; cpAddress and cpDevice are then
        // not looked at.
        bool bWritten;
        const char *cpAddress, *cpDevice;
    };
    // The rows agree with splitting at '/', ignoring empty parts and requiring two parts: "a//b"
    // gives a and b, "/b" and "a" give one part, "a/b/c" gives three, and "" gives none.
    const Case Cases[] = {
        {false, nullptr, true, "", ""},   {false, "a//b", true, "a", "b"}, {false, "ad/dev", true, "ad", "dev"},
        {false, "a/b/c", false, "", ""},  {false, "a", false, "", ""},     {false, "/b", false, "", ""},
        {true, "in/4", true, "in", "4"},  {true, "a/b/c", false, "", ""},  {true, "", false, "", ""},
    };
    clSimulatedDevices Devices;
    for (const Case &C : Cases)
    {
        // The side belongs in the trace because "a/b/c" is tried on both sides.
        SCOPED_TRACE(std::string(C.bInputSide ? "input " : "output ") + (C.cpId == nullptr ? "(none)" : C.cpId));
        clSettingsDialogUnderTest D(NetworkDocument);
        if (C.cpId != nullptr)
            offerDevice(C.bInputSide ? D.Dialog.comboBoxInputDevice : D.Dialog.comboBoxDevice, "Adapter: device",
                        C.cpId);
        // The user's changes, which a failing id keeps out of the document.
        D.Dialog.comboBoxBufferTime->setCurrentIndex(D.Dialog.comboBoxBufferTime->findData(100));
        // Typed and clicked like a user's edits, so that a refused id has real changes to hold
        // back: volume -60 to -20 and the log from off to on.
        typeInto(D.Dialog.doubleSpinBoxVolMin, "-20");
        clickTimes(D.Dialog.checkBoxLogFile, 1);
        // Collecting starts after the dialog has been opened and edited, so the lines counted
        // below come from pressing OK.
        clLogLines Lines;
        D.pressOk();

        const AttributeMap Engine = attributesOf(*D.element("engine"));
        // These two hold for good and bad ids alike; the document already has the same values.
        EXPECT_EQ(Engine.at("type"), "network6");
        EXPECT_EQ(Engine.at("cd_drive"), "E:");
        const AttributeMap Network = attributesOf(*D.element("engine/network"));
        const AttributeMap Input = attributesOf(*D.element("engine/input"));
        if (C.bWritten)
        {
            EXPECT_TRUE(Lines.lines('!').empty());
            // The expected address and device belong to the side under test. The checks after them
            // cover both sides, since a good id lets the whole write-back run through.
            const AttributeMap &Side = C.bInputSide ? Input : Network;
            EXPECT_EQ(Side.at("address"), C.cpAddress);
            EXPECT_EQ(Side.at("device"), C.cpDevice);
            EXPECT_EQ(Network.at("period_time"), "100");
            EXPECT_EQ(Input.at("format"), "auto");
            EXPECT_EQ(Engine.at("volume_min"), "-20");
            EXPECT_EQ(attributesOf(*D.element("log")).at("enabled"), "1");
            continue;
        }
        // cpId is not null at this point: the one row without an id has bWritten set and has left
        // through the continue above.
        EXPECT_EQ(Lines.lines('!'),
                  StringList{std::string("! clDialogSettings::accepted(): invalid device encoding: ") + C.cpId});
        if (C.bInputSide)
        {
            // The output was written whole; the input got as far as its id.
            EXPECT_EQ(Network.at("period_time"), "100");
            // The input was emptied and got its type and ipv6 before its id was decoded, so the
            // old address, device, channel_offset and period_time are gone.
            EXPECT_EQ(Input, (AttributeMap{{"type", "network"}, {"ipv6", "0"}}));
        }
        else
        {
            // A bad output id leaves the network element as stored, including the buffer time the
            // user changed.
            EXPECT_EQ(Network.at("address"), "old");
            EXPECT_EQ(Network.at("period_time"), "50");
            // The input holds its bare type even though the output failed, so it is reset before
            // the output's id is decoded. Its ipv6 is missing because that is written later.
            EXPECT_EQ(Input, (AttributeMap{{"type", "network"}}));
        }
        // Volumes, switches and log are written after both devices, so a bad id on either side
        // keeps them all at their stored values.
        EXPECT_EQ(Engine.at("volume_min"), "-60");
        EXPECT_EQ(Engine.at("multicore"), "1");
        EXPECT_EQ(attributesOf(*D.element("log")).at("enabled"), "0");
        // No interface element may appear either; a write-back that runs to its end adds an empty
        // one, as the trees in PartialFillingKeepsWhatItCouldNotRead show.
        EXPECT_EQ(D.element("interface"), nullptr);
    }
}

// Checks the channel offset the dialog writes, both within the form's own limits and past them,
// where the write-back has to apply its own range.
TEST(DialogSettingsAccepted, ChannelOffsets)
{
    struct Case
    {
        const char *cpDocument;
        bool bInputSide;
        int iMinimum, iMaximum;  // the range the test gives the box; 0, 0: the form's
        const char *cpTyped;
        const char *cpWritten;
    };
    // The stored offset 4 is not among the expected results, so a box that was never written would
    // show.
    const char *const OutputAsio = R"(<settings><engine type="asio">
        <defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10" samplerate="192000" bitrate="5644800"/>
        <asio device="Drv" channel_offset="4"/></engine></settings>)";
    const char *const InputAsio = R"(<settings><engine type="null">
        <defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10" samplerate="192000" bitrate="5644800"/>
        <input type="asio" device="Drv" channel_offset="4"/></engine></settings>)";
    // The first two rows stay within the form's limits. The others widen the box to -5..300 so
    // that odd values reach the write-back: 127 is kept, while 128 and -1 are written as 0 and not
    // clamped to the nearest limit.
    const Case Cases[] = {
        {OutputAsio, false, 0, 0, "126", "126"},    {InputAsio, true, 0, 0, "99", "99"},
        {OutputAsio, false, -5, 300, "127", "127"}, {OutputAsio, false, -5, 300, "128", "0"},
        {InputAsio, true, -5, 300, "-1", "0"},
    };
    clSimulatedDevices Devices;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::string(C.bInputSide ? "input " : "output ") + C.cpTyped);
        clSettingsDialogUnderTest D(C.cpDocument);
        QSpinBox *pSpin = C.bInputSide ? D.Dialog.spinBoxInputOffset : D.Dialog.spinBoxChannelOffset;
        // A disabled box would ignore the typed keys, and the check at the end would then compare
        // the stored value.
        ASSERT_TRUE(pSpin->isEnabled());
        // Equal limits, as in the rows with 0, 0, mean that the form's range stays.
        if (C.iMinimum != C.iMaximum)
            pSpin->setRange(C.iMinimum, C.iMaximum);
        typeInto(pSpin, C.cpTyped);
        D.pressOk();
        const clXmlElement *pElement = D.element(C.bInputSide ? "engine/input" : "engine/asio");
        EXPECT_EQ(attributesOf(*pElement).at("channel_offset"), C.cpWritten);
    }
}

// Covers the mapping from the three check box states to attribute text, and the text form of the
// volumes.
TEST(DialogSettingsAccepted, SwitchesAndVolumes)
{
    struct Case
    {
        int iClicks;  // on each of the three tri-state boxes, from unchecked
        const char *cpMulticore, *cpCuda, *cpAutoFamily;
        const char *cpVolMin, *cpVolMax;  // typed
        const char *cpWrittenMin, *cpWrittenMax;
    };
    // One click gives the partial state, with a word of its own for multicore ("auto") and cuda
    // ("convolution") but plain "1" for auto_family. Two clicks give "1" and three are back at
    // "0". Volumes are written with 17 significant digits: -3.1 has no exact double and becomes
    // -3.1000000000000001, while -0.5 is exact and stays short.
    const Case Cases[] = {
        {1, "auto", "convolution", "1", "-3.1", "6", "-3.1000000000000001", "6"},
        {2, "1", "1", "1", "-60", "-0.5", "-60", "-0.5"},
        {3, "0", "0", "0", "-192", "60", "-192", "60"},
    };
    clSimulatedDevices Devices;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.iClicks);
        // The switches start at "0" so that the click count decides the state, and the volumes -40
        // and 0 differ from all typed ones.
        clSettingsDialogUnderTest D(R"(<settings><engine type="null" multicore="0" cuda="0" auto_family="0"
            volume_min="-40" volume_limit="0">
            <defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10" samplerate="192000" bitrate="5644800"/>
          </engine></settings>)");
        for (QCheckBox *pBox : {D.Dialog.checkBoxPipeline, D.Dialog.checkBoxCUDA, D.Dialog.checkBoxAutoFamily})
            clickTimes(pBox, C.iClicks);
        typeInto(D.Dialog.doubleSpinBoxVolMin, C.cpVolMin);
        typeInto(D.Dialog.doubleSpinBoxVolMax, C.cpVolMax);
        D.pressOk();
        const AttributeMap Engine = attributesOf(*D.element("engine"));
        EXPECT_EQ(Engine.at("multicore"), C.cpMulticore);
        EXPECT_EQ(Engine.at("cuda"), C.cpCuda);
        EXPECT_EQ(Engine.at("auto_family"), C.cpAutoFamily);
        EXPECT_EQ(Engine.at("volume_min"), C.cpWrittenMin);
        EXPECT_EQ(Engine.at("volume_limit"), C.cpWrittenMax);
    }
}

// After a filling that found nothing, OK writes the built-in values shown.
TEST(DialogSettingsAccepted, DocumentWithoutEngineGetsOneWhole)
{
    clSimulatedDevices Devices;
    clSettingsDialogUnderTest D("<settings><interface full_screen=\"1\"/></settings>");
    D.pressOk();
    // The dialog had no engine element to begin with, so OK must create one, keep a pointer to it
    // and hang it into the document; the next check compares the two.
    ASSERT_NE(D.Dialog.XEEngine, nullptr);
    EXPECT_EQ(D.Dialog.XEEngine, D.element("engine"));
    // The stored interface stays first and the new elements follow it. No input is listed, because
    // none was selected.
    EXPECT_EQ(flatTree(D.Root), (StringList{
                                    "settings",
                                    " interface full_screen=1",
                                    " engine auto_family=0 cd_drive=D: channels=1 cuda=0 multicore=0 type=wasapi "
                                    "volume_limit=0 volume_min=-60",
                                    "  wasapi any_dsd=0 dac_bits=0 dualwire=0 endpoint= pack_sdm=0 period_time=0",
                                    "  defaults bitrate=2822400 bits=8 dither=5 filter=6 mode=0 modulator=10 "
                                    "oversampling=6 samplerate=192000",
                                    " log enabled=0",
                                }));
}

// A filling that ended early: OK writes what the dialog read and what the
// user changed; whatever it could not read stays as the document held it.
TEST(DialogSettingsAccepted, PartialFillingKeepsWhatItCouldNotRead)
{
    struct Case
    {
        const char *cpName;
        const char *cpDocument;
        // An empty function stands for a user who touches nothing.
        std::function<void(clDialogSettings &)> fnEdit;
        StringList Written;  // the tree after OK
    };
    // Everything but the defaults element is present. The input carries "name" and "script", which
    // a rebuilt network input would lose, so their survival proves that it was not rewritten.
    const char *const NoDefaults = R"(<settings><engine type="null" volume_min="-50" volume_limit="0" multicore="1"
        cuda="0" auto_family="0" cd_drive="E:"><null device="default" dac_bits="16"/>
        <input type="network" name="Line" script="rec.sh" address="a" device="b"/></engine>
        <log enabled="1"/></settings>)";
    // The document as stored plus two empty elements, "wasapi" and "interface"; neither gets an
    // attribute.
    const StringList NoDefaultsTree = {
        "settings",
        " engine auto_family=0 cd_drive=E: cuda=0 multicore=1 type=null volume_limit=0 volume_min=-50",
        "  null dac_bits=16 device=default",
        "  input address=a device=b name=Line script=rec.sh type=network",
        "  wasapi",
        " log enabled=1",
        " interface",
    };
    StringList FilterChosen = NoDefaultsTree;
    // Position 5 lies between "  wasapi" (4) and " log enabled=1" (5), because the new defaults
    // element becomes the engine's last child. It holds the picked filter alone; the other
    // defaults were neither read nor changed.
    FilterChosen.insert(FilterChosen.begin() + 5, "  defaults filter=3");
    const Case Cases[] = {
        {"no defaults, nothing touched", NoDefaults, {}, NoDefaultsTree},
        {"no defaults, a filter picked", NoDefaults,
         [](clDialogSettings &Dialog) {
             // Home selects the first item and three Downs lead to index 3, hence filter=3. Keys
             // also make the combo box emit activated(), which setCurrentIndex() does not.
             Dialog.comboBoxFilter->setFocus();
             QTest::keyClick(Dialog.comboBoxFilter, Qt::Key_Home);
             for (int i = 0; i < 3; i++)
                 QTest::keyClick(Dialog.comboBoxFilter, Qt::Key_Down);
         },
         FilterChosen},
        {"a device value that is no number",
         R"(<settings><engine type="wasapi" channels="2" volume_min="-60" volume_limit="0" multicore="1" cuda="0"
             auto_family="0" cd_drive="D:"><defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10"
             samplerate="192000" bitrate="5644800"/><wasapi endpoint="{spk}" period_time="abc" dac_bits="24"/>
             <input type="wasapi" endpoint="{mic}" period_time="20" script="in.sh"/></engine><log enabled="0"/>
             </settings>)",
         {},
         {"settings",
          " engine auto_family=0 cd_drive=D: channels=2 cuda=0 multicore=1 type=wasapi volume_limit=0 volume_min=-60",
          "  defaults bitrate=5644800 bits=24 dither=5 filter=24 mode=0 modulator=10 oversampling=22 samplerate=192000",
          "  wasapi dac_bits=24 endpoint={spk} period_time=abc",
          "  input endpoint={mic} period_time=20 script=in.sh type=wasapi",
          " log enabled=0",
          " interface"}},
    };
    clSimulatedDevices Devices;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        // Set up before the dialog, because the line to be counted is logged while the dialog
        // fills itself.
        clLogLines Lines;
        clSettingsDialogUnderTest D(C.cpDocument);
        // Exactly one '!' line proves that the filling did end early; without that the tree
        // comparison would test an ordinary OK.
        ASSERT_EQ(Lines.lines('!').size(), 1u);
        // Calling an empty std::function would throw std::bad_function_call.
        if (C.fnEdit)
            C.fnEdit(D.Dialog);
        D.pressOk();
        EXPECT_EQ(flatTree(D.Root), C.Written);
    }
}

// Checks the element that each back-end writes. An output element keeps attributes the dialog does
// not know, such as extra="x" for alsa, and gains its own rows beside them.
TEST(DialogSettingsAccepted, BackEndElements)
{
    struct Case
    {
        const char *cpName;
        // The string closes the engine's start tag itself, so the row "coreaudio created" ends
        // right after its '>'.
        const char *cpEngine;  // the engine element's attributes and children
        const char *cpPath;    // the element written
        AttributeMap Written;
    };
    const char *const Defaults =
        R"(<defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10" samplerate="192000" bitrate="5644800"/>)";
    const Case Cases[] = {
        {"alsa kept with its own rows",
         R"(type="alsa"><alsa device="hw:1" extra="x"/>)",
         "engine/alsa",
         {{"device", ""}, {"extra", "x"}, {"channel_offset", "0"}, {"period_time", "0"}, {"dac_bits", "0"},
          {"pack_sdm", "0"}, {"any_dsd", "0"}, {"dualwire", "0"}}},
        {"coreaudio created",
         R"(type="coreaudio">)",
         "engine/coreaudio",
         {{"device", ""}, {"dev_name", ""}, {"channel_offset", "0"}, {"buffer_time", "0"}, {"dac_bits", "0"},
          {"pack_sdm", "0"}, {"any_dsd", "0"}, {"dualwire", "0"}}},
        // An input of a back-end the input list does not hold here cannot be
        // shown: it stays as stored, every attribute kept.
        {"alsa input", R"(type="null"><input type="alsa" device="hw:2" name="x"/>)", "engine/input",
         {{"type", "alsa"}, {"device", "hw:2"}, {"name", "x"}}},
        {"coreaudio input", R"(type="null"><input type="coreaudio"/>)", "engine/input", {{"type", "coreaudio"}}},
        {"null", R"(type="null"><null dac_bits="16"/>)", "engine/null", {{"device", "default"}, {"dac_bits", "16"}}},
        // The lookup fails before the list and the rows after it are read:
        // what they would show stays as stored.
        {"asio without a driver keeps what it could not show",
         R"(type="asio"><asio device="Drv" pdm_div="1" use_map="1"/>)",
         "engine/asio",
         {{"device", "Drv"}, {"pdm_div", "1"}, {"use_map", "1"}}},
    };
    clSimulatedDevices Devices;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        // The pieces join to <settings><engine type="null"><null dac_bits="16"/><defaults
        // .../></engine></settings>; the '>' after the attributes comes from cpEngine.
        const std::string strDocument = std::string("<settings><engine ") + C.cpEngine + Defaults + "</engine></settings>";
        clSettingsDialogUnderTest D(strDocument.c_str());
        D.pressOk();
        const clXmlElement *pElement = D.element(C.cpPath);
        ASSERT_NE(pElement, nullptr);
        // An exact comparison, so for the rows that must stay as stored an added default fails
        // just as a lost attribute does.
        EXPECT_EQ(attributesOf(*pElement), C.Written);
    }
}

// Switching to one back-end must not cost the settings of the others, including attributes and
// children without a control, such as the channel map and the port.
TEST(DialogSettingsAccepted, OtherBackEndsKeepTheirElements)
{
    clSimulatedDevices Devices;
    clSettingsDialogUnderTest D(R"(<settings><engine type="null">
        <defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10" samplerate="192000" bitrate="5644800"/>
        <asio device="Drv" pdm_div="1" channel_offset="5" use_map="1"><channel src="0" dst="2"/></asio>
        <network ipv6="0" address="ad" device="1" port="4000"/>
        <wasapi endpoint="{spk}" period_time="20"/>
      </engine></settings>)");
    // The null device as listed, and with no device at all.
    D.pressOk();
    EXPECT_EQ(attributesOf(*D.element("engine/null")), (AttributeMap{{"device", "default"}, {"dac_bits", "0"}}));
    // The channel child has to survive as well; comparing attributes alone would miss it.
    EXPECT_EQ(flatTree(*D.element("engine/asio")),
              (StringList{"asio channel_offset=5 device=Drv pdm_div=1 use_map=1", " channel dst=2 src=0"}));
    EXPECT_EQ(flatTree(*D.element("engine/network")), StringList{"network address=ad device=1 ipv6=0 port=4000"});
    EXPECT_EQ(flatTree(*D.element("engine/wasapi")), StringList{"wasapi endpoint={spk} period_time=20"});

    clSettingsDialogUnderTest Empty(D.Root);
    // An emptied list has no current id, yet the null element's device must still read "default"
    // and not become empty.
    Empty.Dialog.comboBoxDevice->clear();
    Empty.pressOk();
    EXPECT_EQ(attributesOf(*Empty.element("engine/null")).at("device"), "default");
}

// Whatever a document held, one OK makes it a document the next OK writes
// again unchanged (while it holds at most one input: an input shown as
// "[none]" goes, and the next one moves up).
TEST(DialogSettingsAccepted, OnePassReachesAFixedPoint)
{
    // The documents mix missing elements, values that are no numbers, values outside the lists and
    // unknown type names, under either root name. The first OK may change much of that; what
    // counts is that the second changes nothing.
    const char *const Documents[] = {
        "<xml/>",
        "<settings><engine/></settings>",
        R"(<xml><engine cd_drive="D:" type="wasapi" fft_size="512" channels="2" volume_min="-60" volume_limit="0">
             <defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10" samplerate="192000"
                       bitrate="5644800"/></engine><log enabled="0"/><interface full_screen="0" verbose_fs="0"/></xml>)",
        R"(<settings><engine type="alsa" cd_drive="e:" multicore="auto" cuda="convolution" auto_family="2"
             volume_min="-300" volume_limit="abc" channels="3">
             <defaults mode="9" filter="999" dither="5" samplerate="12345" bits="40" oversampling="22"
                       modulator="10" bitrate="5644800"/>
             <input type="network6" address="a" device="b"/></engine>
           <log enabled="1"/></settings>)",
        R"(<settings><engine type="network" multicore="Auto">
             <defaults mode="1" dither="5" samplerate="44100" oversampling="22" modulator="10" bitrate="5644800"/>
             <network ipv6="1" period_time="abc"/><input type="asio"/></engine></settings>)",
        R"(<settings><engine type="asio" channels="128">
             <defaults mode="3" filter="24" dither="5" samplerate="44100" oversampling="22" modulator="10"
                       bitrate="2822400"/>
             <asio pdm_div="1" period_time="30" channel_offset="300" pack_sdm="1" any_dsd="1"/>
             <input type="wasapi" endpoint="{gone}" pack_sdm="0" dualwire="1"/></engine></settings>)",
        R"(<settings><engine type="null" cuda="x"><defaults filter="24" dither="5" samplerate="192000"
             oversampling="22" modulator="10" bitrate="5644800"/><null device="other" dac_bits="abc"/></engine>
             <log enabled="x"/></settings>)",
        R"(<settings><engine type="coreaudio" volume_min="-3.14159"><input type=""/></engine></settings>)",
    };
    clSimulatedDevices Devices;
    for (const char *cpDocument : Documents)
    {
        SCOPED_TRACE(cpDocument);
        // The tree belongs to the test, so it outlives both dialogs and carries the result of the
        // first into the second.
        clXmlElement Root;
        Root.ParseString(cpDocument);
        std::string strFirst;
        {
            // The scope destroys the first dialog before the second opens, so nothing but the
            // document passes between them.
            clSettingsDialogUnderTest D(Root);
            D.pressOk();
            strFirst = compactText(Root);
        }
        clSettingsDialogUnderTest D(Root);
        D.pressOk();
        EXPECT_EQ(compactText(Root), strFirst);
    }
}

// Without a document the write-back builds one of the dialog's own, which
// goes with the dialog.
TEST(DialogSettingsAccepted, NoDocumentWritesIntoTheDialogsOwnRoot)
{
    clSimulatedDevices Devices;
    clLogLines Lines;
    // Built directly, without the helper used elsewhere, because XEConfig must still be null when
    // realize() runs.
    clDialogSettings Dialog;
    Dialog.realize();
    QTest::mouseClick(Dialog.buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_NE(Dialog.XEConfig, nullptr);
    // The root made by the dialog is called "xml" and has no attributes, or they would follow the
    // name in this line.
    EXPECT_EQ(flatTree(*Dialog.XEConfig).front(), "xml");
    ASSERT_NE(Dialog.XEEngine, nullptr);
    EXPECT_EQ(attributesOf(*Dialog.XEEngine).at("type"), "wasapi");
    // The one complaint comes from realize(); the click on OK must not add another.
    EXPECT_EQ(Lines.lines('!'), StringList{"! clDialogSettings::realize(): XEConfig == NULL"});
}
