// The convolution dialog over a stored "convolution" element: what it shows,
// what it logs, and what OK or Cancel leave in the element.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/clDialogConvolution.h"
#include "gui/clDialogDSDsettings.h"
#include "system/clXmlElement.h"
#include "tests/gui/SettingsDialogSupport.h"

namespace
{

using ConvLines = std::vector<std::string>;

// The dialog over its own copy of a "convolution" element, shown.
struct clConvolutionFillUnderTest
{
    // Dialog receives the address of Element while it is still empty. The document is parsed into
    // it in the body, before realize() reads it.
    explicit clConvolutionFillUnderTest(const char *cpXml) : Dialog(nullptr, &Element)
    {
        // Cases write their attributes in single quotes.
        Element.ParseString(QString::fromUtf8(cpXml).replace(QLatin1Char('\''), QLatin1Char('"')).toUtf8().constData());
        // realize() fills the controls from the element, so the parse has to come first. A log
        // collector must exist before this object is built to catch what realize() reports.
        Dialog.realize();
        Dialog.show();
        (void)QTest::qWaitForWindowExposed(&Dialog);
    }
    // The click is handled before press() returns, so result() and the element can be compared on
    // the next line.
    void press(QDialogButtonBox::StandardButton eButton)
    {
        QTest::mouseClick(Dialog.buttonBox->button(eButton), Qt::LeftButton);
    }
    // "enabled expand_hf engine-index gain", then the eight channel texts.
    ConvLines shown() const
    {
        // to_string turns the check states into 0 or 1, and an engine list with no selection gives
        // -1. The gain is taken as displayed text, so rounding and suffix count: a stored 1.23456
        // gives "1.235 dB".
        ConvLines vecShown = {std::to_string(Dialog.checkBoxEnabled->isChecked()) + " " +
                              std::to_string(Dialog.checkBoxExpandHF->isChecked()) + " " +
                              std::to_string(Dialog.comboBoxEngine->currentIndex()) + " " +
                              Dialog.doubleSpinBoxGainComp->text().toStdString()};
        // The order is that of the stored channel numbers: position 0 is the left channel, 3 the
        // LFE and 7 the right side, so an expected list can be indexed by channel.
        for (QLineEdit *pEdit : {Dialog.lineEditLeft, Dialog.lineEditRight, Dialog.lineEditCenter, Dialog.lineEditLFE,
                                 Dialog.lineEditBackLeft, Dialog.lineEditBackRight, Dialog.lineEditSideLeft,
                                 Dialog.lineEditSideRight})
            vecShown.push_back(pEdit->text().toStdString());
        return vecShown;
    }

    // Declared before Dialog, so it is built first and destroyed last, and the pointer given to
    // Dialog stays valid.
    clXmlElement Element;
    clDialogConvolution Dialog;
};

// The element OK writes: its attributes line, then the eight children.
ConvLines convWritten(const std::string &strAttributes, const ConvLines &vecWav = ConvLines(8))
{
    // Attributes are expected in alphabetical order: enabled='0' custom='kept' comes back from
    // flatTree() as "custom=kept enabled=0".
    ConvLines vecLines = {"convolution " + strAttributes};
    // Channels without a file are still expected, with an empty wav value. vecWav has to hold
    // eight entries, since it is indexed without a check.
    for (int i = 0; i < 8; i++)
        vecLines.push_back(" impulse channel=" + std::to_string(i) + " wav=" + vecWav[size_t(i)]);
    return vecLines;
}

// The counterpart of shown(): the controls line followed by the channel texts. The default is
// eight empty strings, and a passed list needs eight too, or the comparison fails on length.
ConvLines convShown(const std::string &strControls, const ConvLines &vecWav = ConvLines(8))
{
    ConvLines vecLines = {strControls};
    vecLines.insert(vecLines.end(), vecWav.begin(), vecWav.end());
    return vecLines;
}

}  // namespace

// Values are read in turn and a failure ends the reading, keeping what was set before it: with
// enabled='1' gain_comp='abc' the box is checked, but the gain stays 0 and l.wav is not shown. OK
// then writes the controls as they stand, so unread values are replaced by defaults.
TEST(DialogConvolutionFill, StoredElementShownLoggedAndWrittenBack)
{
    // The engine value runs against the list index: index 0 is written as engine=1 and index 1 as
    // engine=0. A stored engine='2' selects nothing, index -1, and OK then leaves the attribute
    // out.
    const std::string strDefaults = "enabled=0 engine=1 expand_hf=0 gain_comp=0";
    struct Case
    {
        const char *cpXml;
        // Gains are held to the spin box range and its three decimals: 30 shows as 20.000 and -1e3
        // as -60.000.
        ConvLines Shown;
        // Null means that filling the dialog logs nothing at all.
        const char *cpLog;
        // A gain is written with up to 17 significant digits, so 1.235 appears as
        // 1.2350000000000001. A nonzero expand_hf such as -2 is written as 1.
        ConvLines Written;
    } Cases[] = {
        {"<convolution/>", convShown("0 0 0 0.000 dB"), nullptr, convWritten(strDefaults)},
        {"<convolution enabled='1' expand_hf='-2' engine='0' gain_comp='-3.5'/>", convShown("1 1 1 -3.500 dB"),
         nullptr, convWritten("enabled=1 engine=0 expand_hf=1 gain_comp=-3.5")},
        {"<convolution enabled='0' engine='2'/>", convShown("0 0 -1 0.000 dB"), nullptr,
         convWritten("enabled=0 expand_hf=0 gain_comp=0")},
        {"<convolution gain_comp='30'/>", convShown("0 0 0 20.000 dB"), nullptr,
         convWritten("enabled=0 engine=1 expand_hf=0 gain_comp=20")},
        {"<convolution gain_comp='1.23456'/>", convShown("0 0 0 1.235 dB"), nullptr,
         convWritten("enabled=0 engine=1 expand_hf=0 gain_comp=1.2350000000000001")},
        {"<convolution gain_comp='-1e3'/>", convShown("0 0 0 -60.000 dB"), nullptr,
         convWritten("enabled=0 engine=1 expand_hf=0 gain_comp=-60")},
        // Channels outside 0..7 are skipped, a later child replaces an earlier
        // one, other children and attributes go on OK.
        {"<convolution extra='1'><impulse channel='9' wav='nine'/><impulse channel='-1' wav='minus'/>"
         "<impulse channel='8'/><impulse channel='0' wav='first.wav'/><impulse channel='3' wav='C:\\ir\\lfe.wav'/>"
         "<impulse channel='0' wav='second.wav'/><pipeline/><Impulse channel='1' wav='case'/>"
         "<impulse channel='7' wav='a.wav,b.wav'/></convolution>",
         convShown("0 0 0 0.000 dB", {"second.wav", "", "", "C:\\ir\\lfe.wav", "", "", "", "a.wav,b.wav"}), nullptr,
         convWritten(strDefaults, {"second.wav", "", "", "C:\\ir\\lfe.wav", "", "", "", "a.wav,b.wav"})},
        {"<convolution><impulse channel='1' wav='r.wav'/><impulse wav='none.wav'/>"
         "<impulse channel='2' wav='late.wav'/></convolution>",
         convShown("0 0 0 0.000 dB", {"", "r.wav", "", "", "", "", "", ""}),
         "! clDialogConvolution::realize(): clXmlElement::GetAttribute(\"channel\"): not found",
         convWritten(strDefaults, {"", "r.wav", "", "", "", "", "", ""})},
        {"<convolution><impulse channel='4'/><impulse channel='5' wav='late.wav'/></convolution>",
         convShown("0 0 0 0.000 dB"), "! clDialogConvolution::realize(): clXmlElement::GetAttribute(\"wav\"): not found",
         convWritten(strDefaults)},
        {"<convolution><impulse channel='six' wav='x.wav'/></convolution>", convShown("0 0 0 0.000 dB"),
         "! clDialogConvolution::realize(): clString::ToInt(): not an integer", convWritten(strDefaults)},
        {"<convolution expand_hf='1' enabled='yes' engine='0'/>", convShown("0 0 0 0.000 dB"),
         "! clDialogConvolution::realize(): clString::ToInt(): not an integer", convWritten(strDefaults)},
        {"<convolution enabled='1' gain_comp='abc'><impulse channel='0' wav='l.wav'/></convolution>",
         convShown("1 0 0 0.000 dB"), "! clDialogConvolution::realize(): clString::ToDouble(): not a double",
         convWritten("enabled=1 engine=1 expand_hf=0 gain_comp=0")},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpXml);
        // Collecting starts before the dialog exists, because realize() already runs in the
        // constructor below.
        clLogLines Log;
        clConvolutionFillUnderTest Under(C.cpXml);
        EXPECT_EQ(Under.shown(), C.Shown);
        // Compared before OK is pressed, so the line belongs to the filling alone. An extra line
        // fails the case too.
        EXPECT_EQ(Log.lines(), C.cpLog ? ConvLines{C.cpLog} : ConvLines{});
        Under.press(QDialogButtonBox::Ok);
        EXPECT_EQ(Under.Dialog.result(), QDialog::Accepted);
        EXPECT_EQ(flatTree(Under.Element), C.Written);
    }
}

// Typed and clicked changes reach the element on OK, after the dialog's own
// accepted() signal; Cancel and Escape leave the element whole, unknown
// children included.
TEST(DialogConvolutionFill, UserEditsOnOkOnlyAndAfterTheAcceptedSignal)
{
    // The custom attribute and the note child tell the outcomes apart: OK removes both, Cancel and
    // Escape keep them.
    const char *cpXml =
        "<convolution enabled='0' custom='kept'><impulse channel='2' wav='c.wav'/><note text='x'/></convolution>";
    {
        clConvolutionFillUnderTest Under(cpXml);
        ConvLines vecAtSignal;
        // QDialog:: is spelled out because the dialog class declares an accepted() of its own. The
        // lambda records the element as it is at the moment of the signal.
        QObject::connect(&Under.Dialog, &QDialog::accepted, [&] { vecAtSignal = flatTree(Under.Element); });
        // A test click lands in the middle of the widget by default, which on a wide check box can
        // miss both indicator and label; (4, 4) aims at the indicator.
        QTest::mouseClick(Under.Dialog.checkBoxEnabled, Qt::LeftButton, {}, QPoint(4, 4));
        Under.Dialog.comboBoxEngine->setFocus();
        // One step down goes from overlap-add to overlap-save, which is written as engine=0.
        QTest::keyClick(Under.Dialog.comboBoxEngine, Qt::Key_Down);
        QAbstractSpinBox *pSpin = Under.Dialog.doubleSpinBoxGainComp;
        pSpin->setFocus();
        // With the old text selected, typing replaces it. Tab then commits -6.25, and the step up
        // gives -6.25 + 0.5 = -5.75.
        pSpin->selectAll();
        QTest::keyClicks(pSpin, "-6.25");
        QTest::keyClick(pSpin, Qt::Key_Tab);
        QTest::keyClick(pSpin, Qt::Key_Up);  // one step of 0.5 dB
        Under.Dialog.lineEditSideRight->setFocus();
        QTest::keyClicks(Under.Dialog.lineEditSideRight, "/ir/s");
        // The a-umlaut is not an ASCII character with a key code of its own for keyClicks(), so it
        // is sent as an unknown key carrying its text. Its UTF-8 bytes c3 a4 must come back
        // unchanged in the written path.
        QTest::sendKeyEvent(QTest::Click, Under.Dialog.lineEditSideRight, Qt::Key_unknown,
                            QString::fromUtf8("\xc3\xa4"), Qt::NoModifier);
        QTest::keyClicks(Under.Dialog.lineEditSideRight, "ule.wav");
        Under.Dialog.lineEditCenter->setFocus();
        // Clearing the stored c.wav leaves channel 2 in the element with an empty wav; the child
        // itself is still written.
        Under.Dialog.lineEditCenter->selectAll();
        QTest::keyClick(Under.Dialog.lineEditCenter, Qt::Key_Delete);
        Under.press(QDialogButtonBox::Ok);
        EXPECT_EQ(vecAtSignal, (ConvLines{"convolution custom=kept enabled=0", " impulse channel=2 wav=c.wav",
                                          " note text=x"}));
        EXPECT_EQ(flatTree(Under.Element), convWritten("enabled=1 engine=0 expand_hf=0 gain_comp=-5.75",
                                                       {"", "", "", "", "", "", "", "/ir/s\xc3\xa4ule.wav"}));
    }
    for (const bool bEscape : {false, true})
    {
        clConvolutionFillUnderTest Under(cpXml);
        // Taken after the filling, so the comparison at the end covers the edits and the closing.
        const std::string strBefore = compactText(Under.Element);
        QTest::mouseClick(Under.Dialog.checkBoxExpandHF, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::keyClicks(Under.Dialog.lineEditLeft, "left.wav");
        if (bEscape)
            QTest::keyClick(&Under.Dialog, Qt::Key_Escape);
        else
            Under.press(QDialogButtonBox::Cancel);
        EXPECT_EQ(Under.Dialog.result(), QDialog::Rejected);
        EXPECT_EQ(compactText(Under.Element), strBefore);
    }
}

// Other cases build on these settings: the range gives the clamped gains, the step gives -5.75,
// and the item order ties index 0 to engine=1.
TEST(DialogConvolutionFill, FormAsOpened)
{
    clConvolutionFillUnderTest Under("<convolution/>");
    const clDialogConvolution &D = Under.Dialog;
    EXPECT_EQ(D.windowTitle(), "Convolution");
    EXPECT_FALSE(D.windowIcon().isNull());
    EXPECT_EQ(D.comboBoxEngine->count(), 2);
    EXPECT_EQ(D.comboBoxEngine->itemText(0), "overlap-add");
    EXPECT_EQ(D.comboBoxEngine->itemText(1), "overlap-save");
    EXPECT_EQ(D.doubleSpinBoxGainComp->minimum(), -60.0);
    EXPECT_EQ(D.doubleSpinBoxGainComp->maximum(), 20.0);
    EXPECT_EQ(D.doubleSpinBoxGainComp->singleStep(), 0.5);
    // The field only displays the estimate that checkWaveFile() sets, so it starts empty even
    // though the dialog has been filled.
    EXPECT_TRUE(D.lineEditIRgain->isReadOnly());
    EXPECT_TRUE(D.lineEditIRgain->text().isEmpty());
    EXPECT_EQ(D.groupBoxLFE->title(), "LFE");
    EXPECT_EQ(D.groupBoxSideRight->title(), "Right side");
}

// The slots the buttons reach, in their order, and the form part found by
// its class name.
TEST(DialogConvolutionFill, MetaObjectOfBothEditingDialogs)
{
    clXmlElement Element("convolution");
    clDialogConvolution Convolution(nullptr, &Element);
    const QMetaObject *pMeta = Convolution.metaObject();
    EXPECT_STREQ(pMeta->className(), "clDialogConvolution");
    // methodCount() includes inherited methods and methodOffset() is how many those are, so the
    // difference counts the class's own. The indexing below depends on it, hence the assertion.
    ASSERT_EQ(pMeta->methodCount() - pMeta->methodOffset(), 2);
    EXPECT_EQ(pMeta->method(pMeta->methodOffset()).methodSignature(), "clickedBrowse(int)");
    EXPECT_EQ(pMeta->method(pMeta->methodOffset()).access(), QMetaMethod::Protected);
    EXPECT_EQ(pMeta->method(pMeta->methodOffset() + 1).methodSignature(), "accepted()");
    // The form is a second base class, so its address inside the dialog can differ from the
    // dialog's own. The static_cast applies the same adjustment that qt_metacast() has to make.
    EXPECT_EQ(Convolution.qt_metacast("Ui::dialogConvolution"), static_cast<Ui::dialogConvolution *>(&Convolution));

    // No document is attached and realize() is not called; the meta object can be read without
    // either.
    clDialogDSDsettings Dsd;
    pMeta = Dsd.metaObject();
    EXPECT_STREQ(pMeta->className(), "clDialogDSDsettings");
    ASSERT_EQ(pMeta->methodCount() - pMeta->methodOffset(), 1);
    EXPECT_EQ(pMeta->method(pMeta->methodOffset()).methodSignature(), "accepted()");
    EXPECT_EQ(Dsd.qt_metacast("Ui::dialogDSDsettings"), static_cast<Ui::dialogDSDsettings *>(&Dsd));
}
