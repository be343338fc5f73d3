// The DSD source settings dialog as a user opens it over a settings
// document, reads what it shows, changes it and presses OK or Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/clDialogDSDsettings.h"
#include "system/clXmlElement.h"
#include "tests/gui/SettingsDialogSupport.h"

namespace
{

using DsdAttributes = std::map<std::string, std::string>;

// The dialog over its own copy of a document, shown as the opener runs it.
struct clDsdDialogUnderTest
{
    // Root holds the whole document, not the "engine" element itself; the dialog looks that child
    // up when it is filled.
    explicit clDsdDialogUnderTest(const char *cpXml)
    {
        // Cases write their attributes in single quotes.
        Root.ParseString(QString::fromUtf8(cpXml).replace(QLatin1Char('\''), QLatin1Char('"')).toUtf8().constData());
        // Set before realize(), which searches this document for "engine". The constructor takes
        // no element, so this pointer is the dialog's only way to it here.
        Dialog.XEConfig = &Root;
        Dialog.realize();
        Dialog.show();
        (void)QTest::qWaitForWindowExposed(&Dialog);
    }
    // Sends a real mouse click to the button, so closing and writing run through the dialog's own
    // connections.
    void press(QDialogButtonBox::StandardButton eButton)
    {
        QTest::mouseClick(Dialog.buttonBox->button(eButton), Qt::LeftButton);
    }
    // What the form shows: DirectSDM, 6 dB gain, then the four current ids
    // (conversion, noise filter, integrator, SDM conversion; -1 for none).
    std::vector<int> shown() const
    {
        // Ids come from the item data, not from list positions: the default conversion, poly-ext2,
        // has id 8 but stands twelfth in its list.
        return {Dialog.checkBoxDirect->isChecked(), Dialog.checkBoxGain->isChecked(),
                Dialog.comboBoxPCMConv->currentData().isValid() ? Dialog.comboBoxPCMConv->currentData().toInt() : -1,
                Dialog.comboBoxNoiseFilter->currentData().toInt(), Dialog.comboBoxIntegrator->currentData().toInt(),
                Dialog.comboBoxSDMConv->currentData().toInt()};
    }
    // Looks "engine" up anew on each call, so it also finds one that OK has just created. A
    // document without it gives a marker entry with an empty name, which equals no expected map.
    DsdAttributes engine()
    {
        clXmlElement *pEngine = nullptr;
        return Root.GetElement(&pEngine, "engine") ? attributesOf(*pEngine) : DsdAttributes{{"", "no engine"}};
    }

    // Declared before Dialog so that it outlives the dialog, which keeps a pointer to it.
    clXmlElement Root;
    clDialogDSDsettings Dialog;
};

// What OK writes from an untouched form: direct output on, 6 dB gain off, conversion 8 and the
// remaining ids 0. A document that lacks some of these attributes gains them on OK.
const DsdAttributes DsdWrittenDefaults = {{"pdm_conv", "8"},       {"pdm_filt", "0"},      {"direct_sdm", "1"},
                                          {"dsd_6db", "0"},        {"sdm_integrator", "0"}, {"sdm_conversion", "0"}};

// The base map is taken by value, so the shared defaults stay unchanged. A change replaces an
// attribute of the same name or adds a new one, as {"type", "null"} does.
DsdAttributes withDsd(DsdAttributes mapBase, const DsdAttributes &mapChanges)
{
    for (const auto &Change : mapChanges)
        mapBase[Change.first] = Change.second;
    return mapBase;
}

}  // namespace

// Each stored document: what the dialog shows, its log line, and what OK then
// leaves in "engine".
TEST(DialogDSDsettings, StoredValuesShownAndWrittenBack)
{
    // In the order of shown(): direct on, gain off, conversion 8, then 0 for noise filter,
    // integrator and SDM conversion.
    const std::vector<int> Defaults = {1, 0, 8, 0, 0, 0};
    // The conversion group is read before direct_sdm, and that before the integrator. So
    // pdm_filt='x' also keeps direct_sdm='0' from applying, while sdm_integrator='two' comes too
    // late to stop it. Nonzero flags such as -1, 2 or -3 count as on, and 0x0a is read as 10.
    struct Case
    {
        const char *cpXml;
        std::vector<int> Shown;
        DsdAttributes Written;
        // Null means that no '!' line is expected.
        const char *cpLog;
    } Cases[] = {
        {"<r><engine/></r>", Defaults, DsdWrittenDefaults, nullptr},
        {"<r><engine pdm_conv='3' pdm_filt='10' dsd_6db='1' direct_sdm='0' sdm_integrator='5' sdm_conversion='2'/></r>",
         {0, 1, 3, 10, 5, 2},
         {{"pdm_conv", "3"},
          {"pdm_filt", "10"},
          {"direct_sdm", "0"},
          {"dsd_6db", "1"},
          {"sdm_integrator", "5"},
          {"sdm_conversion", "2"}},
         nullptr},
        // The three conversion values count only together.
        {"<r><engine pdm_conv='3' pdm_filt='10'/></r>", Defaults, DsdWrittenDefaults, nullptr},
        {"<r><engine pdm_filt='10' dsd_6db='1'/></r>", Defaults, DsdWrittenDefaults, nullptr},
        // Ids no item carries leave their list at its default; the rest applies.
        {"<r><engine pdm_conv='99' pdm_filt='0x0a' dsd_6db='-3' sdm_conversion='7' sdm_integrator='8'/></r>",
         {1, 1, 8, 10, 0, 0},
         withDsd(DsdWrittenDefaults, {{"pdm_filt", "10"}, {"dsd_6db", "1"}}),
         nullptr},
        {"<r><engine direct_sdm='-1'/></r>", Defaults, DsdWrittenDefaults, nullptr},
        {"<r><engine direct_sdm='2' type='null'><input/></engine></r>", Defaults,
         withDsd(DsdWrittenDefaults, {{"type", "null"}}), nullptr},
        // A value that is not an integer stops the reading before any control is set.
        {"<r><engine pdm_conv='3' pdm_filt='x' dsd_6db='1' direct_sdm='0' sdm_integrator='3' sdm_conversion='1'/></r>",
         Defaults, DsdWrittenDefaults, "! clDialogDSDsettings::realize(): clString::ToInt(): not an integer"},
        {"<r><engine direct_sdm='0' sdm_integrator='two' sdm_conversion='1'/></r>",
         {0, 0, 8, 0, 0, 0},
         withDsd(DsdWrittenDefaults, {{"direct_sdm", "0"}}),
         "! clDialogDSDsettings::realize(): clString::ToInt(): not an integer"},
        {"<r><other pdm_conv='3'/></r>", Defaults, DsdWrittenDefaults,
         "! clDialogDSDsettings::realize(): clXmlElement::GetElement(\"engine\"): not found"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpXml);
        // Created ahead of the dialog, whose filling takes place inside the constructor on the
        // next line.
        clLogLines Log;
        clDsdDialogUnderTest Under(C.cpXml);
        EXPECT_EQ(Under.shown(), C.Shown);
        EXPECT_EQ(Log.lines('!'), C.cpLog ? std::vector<std::string>{C.cpLog} : std::vector<std::string>{});
        Under.press(QDialogButtonBox::Ok);
        EXPECT_EQ(Under.Dialog.result(), QDialog::Accepted);
        // For the document with only an "other" child this shows that OK creates "engine" and
        // fills it with the defaults.
        EXPECT_EQ(Under.engine(), C.Written);
        // The count is the same as before OK, so writing adds no '!' line of its own, even where
        // reading had failed.
        EXPECT_EQ(Log.lines('!').size(), C.cpLog ? 1u : 0u);
    }
}

// Both parts matter: settings store the ids, which do not follow the list order, while keyboard
// steps follow the order. Down from IIR, for example, reaches IIR2 with id 3, not FIR with id 1.
TEST(DialogDSDsettings, ListsInTheirOrderWithTheirIds)
{
    clDsdDialogUnderTest Under("<r><engine/></r>");
    // Each item becomes "text=id". An item without data would give an empty id and so fail the
    // comparison.
    const auto items = [](const QComboBox *pBox) {
        std::vector<std::string> vecItems;
        for (int i = 0; i < pBox->count(); i++)
            vecItems.push_back(pBox->itemText(i).toStdString() + "=" + pBox->itemData(i).toString().toStdString());
        return vecItems;
    };
    EXPECT_EQ(items(Under.Dialog.comboBoxPCMConv),
              (std::vector<std::string>{"traditional=0", "single-steep=1", "single-short=2", "sinc-S=10", "sinc-M=9",
                                        "poly-lin=3", "poly-mp=4", "poly-short-lin=5", "poly-short-mp=6",
                                        "poly-xtr=7", "poly-xtr-short=11", "poly-ext2=8", "poly-gauss-long=12",
                                        "none=254"}));
    EXPECT_EQ(items(Under.Dialog.comboBoxNoiseFilter),
              (std::vector<std::string>{"standard=0", "low=1", "high-order=10", "sac=7", "wec=8", "wec2=11",
                                        "slow-lin=2", "slow-mp=3", "medium=12", "fast-lin=4", "fast-mp=5",
                                        "brickwall=13"}));
    EXPECT_EQ(items(Under.Dialog.comboBoxIntegrator),
              (std::vector<std::string>{"IIR=0", "IIR2=3", "IIR3=4", "FIR=1", "FIR2=5", "FIR-bl=6", "FIR-bw=7",
                                        "CIC=2"}));
    EXPECT_EQ(items(Under.Dialog.comboBoxSDMConv), (std::vector<std::string>{"wide=0", "narrow=1", "XFi=2"}));
    EXPECT_EQ(Under.Dialog.windowTitle(), "DSD Source Settings");
    EXPECT_FALSE(Under.Dialog.windowIcon().isNull());
}

// Changes made with the mouse and the keyboard reach the element on OK, and
// only after the dialog's own accepted() signal, which the opener's stop
// listens to; other attributes stay.
TEST(DialogDSDsettings, UserChangesWrittenAfterTheAcceptedSignal)
{
    // pdm_conv stands here without pdm_filt and dsd_6db, so it is not applied and the list starts
    // at id 8. That is why one step down ends at 12; from id 3 it would end at 4.
    clDsdDialogUnderTest Under("<r><engine type='asio' pdm_conv='3'/></r>");
    // A list, not a single map, so that the number of signals can be checked as well as the state
    // at each.
    std::vector<DsdAttributes> vecAtSignal;
    QObject::connect(&Under.Dialog, &QDialog::accepted, [&] { vecAtSignal.push_back(Under.engine()); });

    // The first box starts checked and the second unchecked, so the clicks lead to direct_sdm=0
    // and dsd_6db=1.
    QTest::mouseClick(Under.Dialog.checkBoxDirect, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(Under.Dialog.checkBoxGain, Qt::LeftButton, {}, QPoint(4, 4));
    Under.Dialog.comboBoxPCMConv->setFocus();
    QTest::keyClick(Under.Dialog.comboBoxPCMConv, Qt::Key_Down);  // poly-ext2 -> poly-gauss-long
    Under.Dialog.comboBoxSDMConv->setFocus();
    QTest::keyClick(Under.Dialog.comboBoxSDMConv, Qt::Key_End);  // XFi
    Under.Dialog.comboBoxIntegrator->setFocus();
    QTest::keyClick(Under.Dialog.comboBoxIntegrator, Qt::Key_Down);  // IIR2
    Under.press(QDialogButtonBox::Ok);

    // Stops the test if the signal did not come exactly once, since the next line reads the first
    // entry.
    ASSERT_EQ(vecAtSignal.size(), 1u);
    EXPECT_EQ(vecAtSignal[0], (DsdAttributes{{"type", "asio"}, {"pdm_conv", "3"}}));
    // The noise filter was not touched, yet its default 0 is written along with the changed
    // values.
    EXPECT_EQ(Under.engine(), (DsdAttributes{{"type", "asio"},
                                             {"pdm_conv", "12"},
                                             {"pdm_filt", "0"},
                                             {"direct_sdm", "0"},
                                             {"dsd_6db", "1"},
                                             {"sdm_integrator", "3"},
                                             {"sdm_conversion", "2"}}));
}

// The stored conversion group is incomplete, so the form shows 8 and 0 where the document has 3
// and 1. Writing the form back would therefore alter the document even without the click below.
TEST(DialogDSDsettings, CancelAndEscapeWriteNothing)
{
    for (const bool bEscape : {false, true})
    {
        clDsdDialogUnderTest Under("<r><engine pdm_conv='3' pdm_filt='1'/></r>");
        // The text of the whole document is kept, so a change outside "engine" would be noticed
        // too.
        const std::string strBefore = compactText(Under.Root);
        QTest::mouseClick(Under.Dialog.checkBoxGain, Qt::LeftButton, {}, QPoint(4, 4));
        // Escape goes to the dialog itself, which rejects on that key just as the Cancel button
        // does.
        if (bEscape)
            QTest::keyClick(&Under.Dialog, Qt::Key_Escape);
        else
            Under.press(QDialogButtonBox::Cancel);
        EXPECT_EQ(Under.Dialog.result(), QDialog::Rejected);
        EXPECT_EQ(compactText(Under.Root), strBefore);
    }
}
