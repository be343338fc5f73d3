// The settings dialog filled from hand-edited documents: what each control
// selects, and the one '!' line where the reading stops.
#include "GuiTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QMessageBox>
#include <QSet>
#include <QTest>
#include <functional>
#include <iterator>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "gui/clDialogSettings.h"
#include "system/clXmlElement.h"

namespace
{

// A complete defaults element, no value of it the built-in selection.
constexpr const char *cpFullDefaults =
    R"(mode="1" filter="7" dither="1" samplerate="44100" oversampling="0" modulator="0" bitrate="5644800" bits="16")";

// Arguments are pasted in as raw XML text, so callers supply their own quotes and tags. The order
// is fixed: the defaults element comes first inside the engine, then strInner, while strRoot
// follows the closed engine. AddsEmptyInput relies on this when it checks positions among the
// engine's children.
std::string settingsDocument(const std::string &strEngine, const std::string &strDefaults = cpFullDefaults,
                             const std::string &strInner = "", const std::string &strRoot = "")
{
    return "<tarvanel><engine " + strEngine + "><defaults " + strDefaults + "/>" + strInner + "</engine>" + strRoot +
           "</tarvanel>";
}

// What a control or member shows: a combo box its current data ("-" for no
// current item), a check box its state 0, 1 (partial) or 2, a spin box its value.
std::string settingsShown(clDialogSettings &Dialog, const std::string &strName)
{
    // These four are data members, not child objects, so findChild() could not find them; they
    // have to be matched by name before the widget lookup.
    if (strName == "iOutputBackend")
        return std::to_string(Dialog.iOutputBackend);
    if (strName == "iInputBackend")
        return std::to_string(Dialog.iInputBackend);
    if (strName == "strOutputBackend")
        return Dialog.strOutputBackend.c_str();
    if (strName == "strInputBackend")
        return Dialog.strInputBackend.c_str();
    QObject *pObject = Dialog.findChild<QObject *>(QString::fromStdString(strName));
    // "-" keeps "no current item" apart from a current item whose data is an empty string. The
    // input back-end needs both: "" is its built-in selection, "-" is what the unknown type "null"
    // leaves.
    if (auto *pCombo = qobject_cast<QComboBox *>(pObject))
        return pCombo->currentIndex() < 0 ? "-" : pCombo->currentData().toString().toStdString();
    if (auto *pCheck = qobject_cast<QCheckBox *>(pObject))
        return std::to_string(int(pCheck->checkState()));
    // QString::number() writes up to six significant digits without trailing zeros, so table
    // entries read "-20.5" and "6", not "6.0".
    if (auto *pSpin = qobject_cast<QDoubleSpinBox *>(pObject))
        return QString::number(pSpin->value()).toStdString();
    // Also reached when findChild() returned null, since qobject_cast passes null through. The
    // text equals no expected value, so a misspelt name in the table fails with that name in the
    // message.
    return "no control " + strName;
}

using ShownSelections = std::vector<std::pair<std::string, std::string>>;

// The selections of a document that the reading did not reach or did not change.
const ShownSelections BuiltIn = {{"comboBoxMode", "0"},
                       {"comboBoxFilter", "6"},
                       {"comboBoxDither", "5"},
                       {"comboBoxSampleRate", "192000"},
                       {"comboBoxBits", "8"},
                       {"comboBoxOversampling", "6"},
                       {"comboBoxModulator", "10"},
                       {"comboBoxBitRate", "2822400"},
                       {"comboBoxBackend", "wasapi"},
                       {"comboBoxInputBackend", ""},
                       {"iOutputBackend", "0"},
                       {"iInputBackend", "0"},
                       {"strOutputBackend", "wasapi"},
                       {"strInputBackend", ""},
                       {"comboBoxCD", "D:"}};

// One row of the table. cpLine decides more than the log line: when it is set, the test also fills
// Expected up from BuiltIn and requires XEInput to be null.
struct FillCase
{
    const char *cpName;
    std::string strXml;  // empty: no document at all
    ShownSelections Expected;
    const char *cpLine;  // the '!' line after "clDialogSettings::realize(): ", or null
};

// Rows with a null cpLine check just the selections they list. An unmatched value either clears
// the combo box (mode 7 gives "-") or leaves the built-in entry (bits 33 keeps 8), whereas absent
// bits give 24. Integers follow C prefixes: 0xAC44 is 44100, 010 is 8. Rows that stop early pin
// the reading order: the drive comes before volume_min, multicore before auto_family, both before
// the defaults, and the back-ends after them, so type="asio" has no effect when filter is missing.
const FillCase FillCases[] = {
    {"full document",
     settingsDocument(R"(cd_drive="E:" type="asio" volume_min="-20.5" volume_limit="6")", cpFullDefaults,
                      R"(<input type="network6"/>)", R"(<log enabled="1"/>)"),
     {{"comboBoxMode", "1"},          {"comboBoxFilter", "7"},          {"comboBoxDither", "1"},
      {"comboBoxSampleRate", "44100"}, {"comboBoxBits", "16"},          {"comboBoxOversampling", "0"},
      {"comboBoxModulator", "0"},     {"comboBoxBitRate", "5644800"},   {"comboBoxBackend", "asio"},
      {"iOutputBackend", "1"},        {"strOutputBackend", "asio"},     {"comboBoxInputBackend", "network6"},
      {"iInputBackend", "4"},         {"strInputBackend", "network6"}, {"comboBoxCD", "E:"},
      {"doubleSpinBoxVolMin", "-20.5"}, {"doubleSpinBoxVolMax", "6"},   {"checkBoxLogFile", "2"},
      {"checkBoxPipeline", "1"},      {"checkBoxCUDA", "0"},            {"checkBoxAutoFamily", "0"}},
     nullptr},
    {"no bits, no mode",
     settingsDocument("", R"(filter="7" dither="1" samplerate="44100" oversampling="0" modulator="0" bitrate="1")"),
     {{"comboBoxBits", "24"}, {"comboBoxMode", "0"}, {"comboBoxBitRate", "2822400"}, {"comboBoxModulator", "0"}},
     nullptr},
    {"values no item carries",
     settingsDocument(R"(cd_drive="e:")",
                      R"(mode="7" filter="999" dither="-1" samplerate="12345" bits="33" oversampling="99" modulator="8" bitrate="2822401")"),
     {{"comboBoxMode", "-"},
      {"comboBoxFilter", "-"},
      {"comboBoxDither", "-"},
      {"comboBoxSampleRate", "192000"},
      {"comboBoxBits", "8"},
      {"comboBoxOversampling", "-"},
      {"comboBoxModulator", "-"},
      {"comboBoxBitRate", "2822400"},
      {"comboBoxCD", "D:"}},
     nullptr},
    {"integers in any base", settingsDocument(R"(multicore="0x0")", R"(mode="01" filter="0x1A" dither="0" samplerate="0xAC44" bits="0x10" oversampling="010" modulator="0" bitrate="0")"),
     {{"checkBoxPipeline", "0"}, {"comboBoxMode", "1"}, {"comboBoxFilter", "26"}, {"comboBoxSampleRate", "44100"},
      {"comboBoxBits", "16"}, {"comboBoxOversampling", "8"}},
     nullptr},
    {"unknown back-ends", settingsDocument(R"(type="alsa")", cpFullDefaults, R"(<input type="null"/>)"),
     {{"comboBoxBackend", "-"}, {"iOutputBackend", "-1"}, {"strOutputBackend", "alsa"},
      {"comboBoxInputBackend", "-"}, {"iInputBackend", "-1"}, {"strInputBackend", "null"}},
     nullptr},
    {"switches on", settingsDocument(R"(multicore="2" cuda="1" auto_family="1")", cpFullDefaults, "", R"(<log enabled="0x1"/>)"),
     {{"checkBoxPipeline", "2"}, {"checkBoxCUDA", "2"}, {"checkBoxAutoFamily", "2"}, {"checkBoxLogFile", "2"}}, nullptr},
    {"switches off", settingsDocument(R"(multicore="0" cuda="0" auto_family="0" type="null")", cpFullDefaults, "", R"(<log enabled="0"/>)"),
     {{"checkBoxPipeline", "0"}, {"checkBoxCUDA", "0"}, {"checkBoxAutoFamily", "0"}, {"checkBoxLogFile", "0"},
      {"comboBoxBackend", "null"}, {"iOutputBackend", "4"}},
     nullptr},
    {"third states", settingsDocument(R"(multicore="auto" cuda="convolution")", cpFullDefaults, "", "<log/>"),
     {{"checkBoxPipeline", "1"}, {"checkBoxCUDA", "1"}, {"checkBoxLogFile", "0"}}, nullptr},
    {"volumes beyond the ranges", settingsDocument(R"(volume_min="-300" volume_limit="1e3")"),
     {{"doubleSpinBoxVolMin", "-192"}, {"doubleSpinBoxVolMax", "60"}}, nullptr},
    {"no filter", settingsDocument(R"(type="asio")", R"(mode="3" dither="1" samplerate="44100" bits="16" oversampling="0" modulator="0" bitrate="5644800")", R"(<input type="asio"/>)"),
     ShownSelections{{"comboBoxMode", "3"}}, R"(clXmlElement::GetAttribute("filter"): not found)"},
    {"no bit rate", settingsDocument(R"(type="asio")", R"(mode="3" filter="7" dither="1" samplerate="44100" bits="16" oversampling="0" modulator="0")"),
     {{"comboBoxMode", "3"},
      {"comboBoxFilter", "7"},
      {"comboBoxDither", "1"},
      {"comboBoxSampleRate", "44100"},
      {"comboBoxBits", "16"},
      {"comboBoxOversampling", "0"},
      {"comboBoxModulator", "0"}},
     R"(clXmlElement::GetAttribute("bitrate"): not found)"},
    {"no defaults, drive kept", R"(<tarvanel><engine cd_drive="F:" multicore="1"/></tarvanel>)",
     {{"comboBoxCD", "F:"}, {"checkBoxPipeline", "2"}}, R"(clXmlElement::GetElement("defaults"): not found)"},
    {"no engine", "<tarvanel><defaults/></tarvanel>", {}, R"(clXmlElement::GetElement("engine"): not found)"},
    {"no document", "", {}, "XEConfig == NULL"},
    {"volume not a number", settingsDocument(R"(volume_min="abc" cd_drive="Z:")"),
     {{"doubleSpinBoxVolMin", "-60"}, {"comboBoxCD", "Z:"}}, "clString::ToDouble(): not a double"},
    {"multicore not a number", settingsDocument(R"(multicore="Auto" auto_family="1")"),
     {{"checkBoxPipeline", "0"}, {"checkBoxAutoFamily", "0"}}, "clString::ToInt(): not an integer"},
};

}  // namespace

// Each row gets its own document, log collector and dialog, so nothing selected or logged for one
// row can reach the next.
TEST(DialogSettings, FillFromDocument)
{
    for (const FillCase &Case : FillCases)
    {
        SCOPED_TRACE(Case.cpName);
        // Declared before the dialog and so destroyed after it: XEConfig is a plain pointer to
        // this object.
        clXmlElement Root;
        if (!Case.strXml.empty())
            Root.ParseString(Case.strXml.c_str());
        clLogLines Lines;
        clDialogSettings Dialog;
        // Has to be set before realize(), which reads the document through it. An empty strXml
        // gives a null pointer here, not an empty element, and that is what the "no document" row
        // tests.
        Dialog.XEConfig = Case.strXml.empty() ? nullptr : &Root;
        Dialog.realize();

        // Stated values first, the built-in selections for the rest when the reading stopped early.
        ShownSelections Expected = Case.Expected;
        // The "no filter" row, for example, states only comboBoxMode "3"; the other 14 of the 15
        // BuiltIn entries are added, which shows that nothing after mode was changed.
        if (Case.cpLine != nullptr)
            for (const auto &Default : BuiltIn)
            {
                bool bStated = false;
                // A stated value replaces the built-in one of the same name. With both in the
                // list, comboBoxMode would be expected to show "3" and "0" at once, and one check
                // would fail.
                for (const auto &Item : Case.Expected)
                    bStated |= Item.first == Default.first;
                if (!bStated)
                    Expected.push_back(Default);
            }
        // EXPECT rather than ASSERT, so one run reports every control that differs.
        for (const auto &[strName, strValue] : Expected)
            EXPECT_EQ(settingsShown(Dialog, strName), strValue) << strName;

        std::vector<std::string> vecLines;
        if (Case.cpLine != nullptr)
            vecLines.push_back(std::string("! clDialogSettings::realize(): ") + Case.cpLine);
        // The whole list is compared: a reading that completes must log no '!' line, and one that
        // stops must log exactly one.
        EXPECT_EQ(Lines.lines('!'), vecLines);
        // The input element is looked up only after the defaults have been read. The "no filter"
        // row shows it: its document has an input element, yet XEInput stays null.
        EXPECT_EQ(Dialog.XEInput == nullptr, Case.cpLine != nullptr);
    }
}

// The input element realize() adds to an engine without one is the dialog's,
// stays in the document after Cancel and holds nothing.
TEST(DialogSettings, AddsEmptyInput)
{
    clXmlElement Root;
    // The extra child makes the position of the added element visible: with defaults at 0 and
    // other at 1, input must land at 2 and asio at 3.
    Root.ParseString(settingsDocument(R"(type="asio")", cpFullDefaults, R"(<other/>)").c_str());
    clDialogSettings Dialog;
    Dialog.XEConfig = &Root;
    Dialog.realize();
    clXmlElement &Engine = Root.GetElement("engine");
    EXPECT_EQ(Dialog.XEEngine, &Engine);
    // ASSERT, because the pointer is dereferenced below.
    ASSERT_NE(Dialog.XEInput, nullptr);
    // Addresses are compared, so a copy of the element with equal content would not pass.
    EXPECT_EQ(Dialog.XEInput, &Engine.GetElement("input"));
    // Appended after the document's children; the device refresh then adds
    // the output back-end's element behind it.
    ASSERT_EQ(Engine.listElements.size(), 4u);
    EXPECT_EQ(*std::next(Engine.listElements.begin(), 2), Dialog.XEInput);
    EXPECT_TRUE(Dialog.XEInput->mapAttributes.empty());
    EXPECT_TRUE(Dialog.XEInput->listElements.empty());
    EXPECT_EQ(Dialog.comboBoxInputBackend->currentText(), "[none]");
    EXPECT_TRUE(Dialog.strInputBackend.IsEmpty());

    QTest::mouseClick(Dialog.buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    clString strText;
    Root.ToStringElement(strText);
    // Only the tail of the engine is searched for, so the attributes written for defaults do not
    // matter. The self-closed input tag shows again that it has neither attributes nor children.
    EXPECT_NE(std::string(strText.c_str()).find("<other/><input/><asio/></engine>"), std::string::npos) << strText.c_str();

    // A second input stays untouched: the first one is used.
    clXmlElement Twice;
    Twice.ParseString(settingsDocument("", cpFullDefaults, R"(<input type="asio"/><input type="wasapi"/>)").c_str());
    clDialogSettings Second;
    Second.XEConfig = &Twice;
    Second.realize();
    EXPECT_STREQ(Second.strInputBackend.c_str(), "asio");
    // The four are defaults, the two inputs and the wasapi element of the built-in output
    // back-end, as this engine has no type. A fifth would mean that another input had been added.
    EXPECT_EQ(Twice.GetElement("engine").listElements.size(), 4u);  // and "wasapi"
}

// Selections made while filling reach no slot; the user's changes afterwards
// do, and OK accepts the dialog.
TEST(DialogSettings, SlotsConnectedLast)
{
    clXmlElement Root;
    // Both types differ from the built-in selections, wasapi and none, so filling has to move both
    // combo boxes. With the slots already connected, those moves would reach them.
    Root.ParseString(settingsDocument(R"(type="network")", cpFullDefaults, R"(<input type="asio"/>)").c_str());
    clQtWarnings Messages;
    clLogLines Lines;
    clDialogSettings Dialog;
    Dialog.XEConfig = &Root;
    Dialog.realize();
    // The check looks for this wording in the debug messages, so it has to follow any change to
    // that text.
    for (const QString &strLine : Messages.Debug)
        EXPECT_FALSE(strLine.contains("backend changed")) << strLine.toStdString();
    // topLevelWidgets() lists hidden windows too, so a message box need not be visible to be
    // found.
    for (const QWidget *pWidget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<const QMessageBox *>(pWidget), nullptr);
    EXPECT_TRUE(Lines.lines('!').empty());

    // Each connection exists once: disconnecting it succeeds, a second time not.
    const auto Index = qOverload<int>(&QComboBox::currentIndexChanged);
    const struct
    {
        const char *cpName;
        // Returns what QObject::disconnect() reports: true if there was a connection to break. The
        // lambdas hold references to Dialog and Index and run only in the loop below, while both
        // still exist.
        std::function<bool()> Disconnect;
    } Connections[] = {
        {"changedOutputBackend",
         [&] { return QObject::disconnect(Dialog.comboBoxBackend, Index, &Dialog, &clDialogSettings::changedOutputBackend); }},
        {"changedInputBackend",
         [&] { return QObject::disconnect(Dialog.comboBoxInputBackend, Index, &Dialog, &clDialogSettings::changedInputBackend); }},
        {"changedPackSDM",
         [&] { return QObject::disconnect(Dialog.comboBoxPackSDM, Index, &Dialog, &clDialogSettings::changedPackSDM); }},
        {"accepted",
         [&] { return QObject::disconnect(Dialog.buttonBox, &QDialogButtonBox::accepted, &Dialog, &clDialogSettings::accepted); }},
        {"accept", [&] { return QObject::disconnect(Dialog.buttonBox, SIGNAL(accepted()), &Dialog, SLOT(accept())); }},
        {"reject", [&] { return QObject::disconnect(Dialog.buttonBox, SIGNAL(rejected()), &Dialog, SLOT(reject())); }},
    };
    for (const auto &Connection : Connections)
    {
        SCOPED_TRACE(Connection.cpName);
        EXPECT_TRUE(Connection.Disconnect());
        EXPECT_FALSE(Connection.Disconnect());
    }
    // The loop has removed every connection in the table, so this one is restored for the OK
    // click. The changed and accepted slots stay disconnected; the click tests closing alone.
    QObject::connect(Dialog.buttonBox, SIGNAL(accepted()), &Dialog, SLOT(accept()));

    QTest::mouseClick(Dialog.buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // A QDialog starts with result 0, which is Rejected, so Accepted can only come from the click.
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
}

// The dialog filled from a full document, drawn offscreen and kept in
// screenshots/ for a person to look at, with its whole scrolled part.
TEST(DialogSettings, FilledScreenshot)
{
    clXmlElement Root;
    // The values give the picture varied states: multicore="1" shows a checked box,
    // cuda="convolution" a partly checked one.
    Root.ParseString(settingsDocument(R"(cd_drive="G:" type="asio" volume_min="-80" volume_limit="3" multicore="1" cuda="convolution")",
                                      cpFullDefaults, R"(<input type="wasapi"/>)", R"(<log enabled="1"/>)")
                         .c_str());
    clDialogSettings Dialog;
    Dialog.XEConfig = &Root;
    Dialog.realize();
    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    const QImage Image = Dialog.grab().toImage();
    // grab() returns device pixels, so the logical size is scaled: at a ratio of 2 the image is
    // 786 by 1868. A change to the dialog's layout size needs new numbers here.
    EXPECT_EQ(Image.size(), QSize(393, 934) * Dialog.devicePixelRatioF());
    // Guards against a blank picture, which would have a single colour. Every third pixel in both
    // directions is enough: 131 by 312 samples at a ratio of 1.
    QSet<QRgb> Colours;
    for (int y = 0; y < Image.height(); y += 3)
        for (int x = 0; x < Image.width(); x += 3)
            Colours.insert(Image.pixel(x, y));
    EXPECT_GT(Colours.size(), 20);
    // mkpath() also succeeds when the directory exists. The path is relative to the working
    // directory, and without it both saves below would fail.
    ASSERT_TRUE(QDir().mkpath("screenshots"));
    EXPECT_TRUE(Image.save("screenshots/dialogSettings-filled.png"));
    // The whole scrolled part, every group in one picture.
    EXPECT_TRUE(Dialog.scrollAreaWidgetContents->grab().save("screenshots/dialogSettings-contents.png"));
}
