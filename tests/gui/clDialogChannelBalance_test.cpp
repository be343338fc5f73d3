// The channel balance dialog as a person uses it: filled from a "speakers"
// element, levels moved by keys, the test tone clicked, OK pressed; the
// commands reach a recording engine over the real engine (null back-end).
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/EditDialogs.h"
#include "gui/ShellValues.h"
#include "gui/clDialogChannelBalance.h"
#include "sources/clAudioTransport.h"
#include "system/clXmlElement.h"
#include "tests/gui/FrontPanelSupport.h"
#include "tests/gui/RecordingEngine.h"
#include "tests/gui/SettingsDialogSupport.h"

namespace
{

// The dialog over its own "speakers" element, realized and shown, with the
// initialised shared engine as the process-wide engine (or none).
class clBalanceUnderTest
{
public:
    // The order matters: the XML is parsed and the process-wide engine pointer set before the
    // dialog exists, so realize() fills the form from finished data and no step meets an engine
    // left by another test. With bEngine false the pointer is null.
    explicit clBalanceUnderTest(const char *cpSpeakersXml, bool bEngine = true)
        : pEngine(bEngine ? &sharedEngine(true) : nullptr)
    {
        Speakers.ParseString(cpSpeakersXml);
        pTarvanelEngine = pEngine;
        upDialog = std::make_unique<clDialogChannelBalance>(nullptr, &Speakers);
        upDialog->realize();
        upDialog->show();
        (void)QTest::qWaitForWindowExposed(upDialog.get());
    }
    ~clBalanceUnderTest()
    {
        // The dialog goes first, while the engine and the element it was given still exist. The
        // engine is shared between tests, so it is stopped and reset before the next one uses it,
        // and the global pointer is cleared last.
        upDialog.reset();
        if (pEngine != nullptr)
        {
            pEngine->Stop();
            pEngine->Reset();
        }
        pTarvanelEngine = nullptr;
    }
    // The dialog was given the address of this object's Speakers, and the destructor clears a
    // global pointer, so a second copy could not stand on its own.
    clBalanceUnderTest(const clBalanceUnderTest &) = delete;
    clBalanceUnderTest &operator=(const clBalanceUnderTest &) = delete;

    clDialogChannelBalance &D() { return *upDialog; }
    // Valid only when the object was built with an engine, since it dereferences pEngine without a
    // check.
    clRecordingEngine &E() { return *pEngine; }
    // This and the next two take a channel number from 0 to 7, which is used unchecked as the
    // index into the lists below.
    QSlider *slider(int iChannel) { return sliderList()[iChannel]; }
    QDoubleSpinBox *level(int iChannel) { return levelList()[iChannel]; }
    QDoubleSpinBox *distance(int iChannel) { return distanceList()[iChannel]; }

    // Replaces the level box's text by cpTyped, key by key, then Tab.
    void typeLevel(int iChannel, const char *cpTyped)
    {
        // Select-all and Backspace empty the box first, so the keys replace the value instead of
        // adding to it. Partial texts such as "-7" on the way to "-7.5" may already count as
        // changes, so callers should look at the last command sent, not at the number of commands.
        // Tab moves the focus away and so finishes the editing.
        QDoubleSpinBox *pBox = level(iChannel);
        pBox->setFocus();
        QTest::keyClick(pBox, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pBox, Qt::Key_Backspace);
        QTest::keyClicks(pBox, QString::fromLatin1(cpTyped));
        QTest::keyClick(pBox, Qt::Key_Tab);
    }
    void pressOk() { QTest::mouseClick(D().buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton); }
    // On the box itself, as a person aims.
    void clickTestTone()
    {
        QTest::mouseClick(D().checkBoxTestTone, Qt::LeftButton, {}, QPoint(8, D().checkBoxTestTone->height() / 2));
    }

    // Declared before upDialog, so it is constructed earlier and destroyed later than the dialog
    // that works on it. It is public because the tests read what OK has written into it.
    clXmlElement Speakers;

private:
    // The position in each of these three lists is the "channel" number of the XML: 0 left, 1
    // right, 2 center, 3 LFE, then back and side pairs. A changed order would shift the expected
    // levels of every test.
    std::vector<QSlider *> sliderList()
    {
        return {D().horizontalSliderLevelLeft,     D().horizontalSliderLevelRight,
                D().horizontalSliderLevelCenter,   D().horizontalSliderLevelLFE,
                D().horizontalSliderLevelBackLeft, D().horizontalSliderLevelBackRight,
                D().horizontalSliderLevelSideLeft, D().horizontalSliderLevelSideRight};
    }
    std::vector<QDoubleSpinBox *> levelList()
    {
        return {D().doubleSpinBoxLevelLeft,     D().doubleSpinBoxLevelRight,    D().doubleSpinBoxLevelCenter,
                D().doubleSpinBoxLevelLFE,      D().doubleSpinBoxLevelBackLeft, D().doubleSpinBoxLevelBackRight,
                D().doubleSpinBoxLevelSideLeft, D().doubleSpinBoxLevelSideRight};
    }
    std::vector<QDoubleSpinBox *> distanceList()
    {
        return {D().doubleSpinBoxDistanceLeft,     D().doubleSpinBoxDistanceRight,
                D().doubleSpinBoxDistanceCenter,   D().doubleSpinBoxDistanceLFE,
                D().doubleSpinBoxDistanceBackLeft, D().doubleSpinBoxDistanceBackRight,
                D().doubleSpinBoxDistanceSideLeft, D().doubleSpinBoxDistanceSideRight};
    }

    // Null when the test runs without an engine; not owned.
    clRecordingEngine *pEngine;
    std::unique_ptr<clDialogChannelBalance> upDialog;
};

// Only channels 1 and 3 are stored, so the level list starts as 0, -1.5, 0, 3, 0, 0, 0, 0. The 3
// lies above what a slider can show, which reaches from 0 down to -20 dB.
const char cpTwoSet[] = "<speakers enabled=\"1\">"
                        "<speaker channel=\"1\" level=\"-1.5\" distance=\"10\"/>"
                        "<speaker channel=\"3\" level=\"3\" distance=\"0\"/>"
                        "</speakers>";

// Builds the text the recording engine keeps for one call, so cpLevels must list all eight levels
// with ", " between them, exactly as recorded.
std::string gains(const char *cpLevels)
{
    return std::string("SetChannelGains([") + cpLevels + "], 8, true)";
}

// The "level" attribute of each written child, in order.
std::vector<std::string> writtenLevels(const clXmlElement &Speakers)
{
    std::vector<std::string> vecLevels;
    for (const clXmlElement *pChild : Speakers.listElements)
        vecLevels.push_back(pChild->GetAttribute("level").c_str());
    return vecLevels;
}

}  // namespace

TEST(DialogChannelBalance, MovedSliderShowsItsLevelAndSendsTheLevelsTwice)
{
    clBalanceUnderTest T(cpTwoSet);
    // The keys need the focus. Each PageUp moves the slider by one, and one slider step is half a
    // decibel downwards, so seven presses give 7 * -0.5 = -3.5 dB.
    T.slider(0)->setFocus();
    for (int i = 0; i < 7; i++)
        QTest::keyClick(T.slider(0), Qt::Key_PageUp);

    EXPECT_EQ(T.slider(0)->value(), 7);
    EXPECT_DOUBLE_EQ(T.level(0)->value(), -3.5);
    EXPECT_EQ(T.level(0)->text(), QStringLiteral("-3.5 dB"));
    const std::vector<std::string> vecCalls = T.E().Calls();
    // Two identical calls for each of the seven moves. Calls 0 and 1 carry the first step, -0.5,
    // and calls 12 and 13 the last, -3.5. The other channels keep their stored levels throughout,
    // including the 3 that the slider cannot represent.
    ASSERT_EQ(vecCalls.size(), 14u);
    EXPECT_EQ(vecCalls[0], gains("-0.5, -1.5, 0, 3, 0, 0, 0, 0"));
    EXPECT_EQ(vecCalls[1], vecCalls[0]);
    EXPECT_EQ(vecCalls[12], gains("-3.5, -1.5, 0, 3, 0, 0, 0, 0"));
    EXPECT_EQ(vecCalls[13], vecCalls[12]);
}

TEST(DialogChannelBalance, SteppedLevelAboveTheSliderSendsOnceAndLeavesTheSlider)
{
    clBalanceUnderTest T("<speakers/>");
    T.level(2)->setFocus();
    QTest::keyClick(T.level(2), Qt::Key_Up);

    // A level of 0.5 would need the slider at -1, below its end at 0. The slider therefore does
    // not move, and a single call goes out instead of the pair a slider move causes.
    EXPECT_EQ(T.slider(2)->value(), 0);
    EXPECT_DOUBLE_EQ(T.level(2)->value(), 0.5);
    EXPECT_EQ(T.E().Calls(), std::vector<std::string>{gains("0, 0, 0.5, 0, 0, 0, 0, 0")});
}

// A typed level wins over the slider's grid: the box, the engine and the
// file all keep it.
TEST(DialogChannelBalance, TypedLevelMovesTheSliderAndIsWhatIsSentAndWritten)
{
    struct Case
    {
        const char *cpTyped;
        int iSlider;
        double dShown;
        const char *cpSent;
        const char *cpWritten;
    };
    // The slider takes the level times -2, cut to a whole number and held within 0 to 40. So -7.5
    // gives 15, -7.3 gives 14.6 and thus 14, -30 gives 60 and stops at 40, and 12 gives -24 and
    // stops at 0. Were the slider's position copied back, -7.3 would turn into 14 * -0.5 = -7.
    const Case Cases[] = {
        {"-7.5", 15, -7.5, "-7.5", "-7.5"},
        {"-7.3", 14, -7.3, "-7.3", "-7.2999999999999998"},
        {"-30", 40, -30.0, "-30", "-30"},
        {"12", 0, 12.0, "12", "12"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpTyped);
        clBalanceUnderTest T("<speakers/>");
        T.typeLevel(4, C.cpTyped);

        EXPECT_EQ(T.slider(4)->value(), C.iSlider);
        EXPECT_DOUBLE_EQ(T.level(4)->value(), C.dShown);
        const std::vector<std::string> vecCalls = T.E().CallsOf("SetChannelGains");
        // Guards back() below, which must not be called on an empty vector.
        ASSERT_FALSE(vecCalls.empty());
        EXPECT_EQ(vecCalls.back(), gains((std::string("0, 0, 0, 0, ") + C.cpSent + ", 0, 0, 0").c_str()));
        EXPECT_DOUBLE_EQ(T.D().levels[4], C.dShown);

        T.pressOk();
        EXPECT_EQ(T.D().result(), QDialog::Accepted);
        // The element started without children; OK writes one for each channel, with zeros for the
        // untouched ones. The file gets the level at full precision, so -7.3 is longer there than
        // in the recorded call.
        EXPECT_EQ(writtenLevels(T.Speakers),
                  (std::vector<std::string>{"0", "0", "0", "0", C.cpWritten, "0", "0", "0"}));
    }
}

// A stored level beyond the box reaches the engine as the box shows it.
TEST(DialogChannelBalance, HandEditedLevelBeyondTheBoxIsSentAsShown)
{
    // The box ends at 60 and -60, so 75 and -300 are cut to those ends, while -7.25 lies inside
    // and is sent unrounded.
    clBalanceUnderTest T("<speakers><speaker channel=\"0\" level=\"75\" distance=\"0\"/>"
                         "<speaker channel=\"1\" level=\"-300\" distance=\"0\"/>"
                         "<speaker channel=\"2\" level=\"-7.25\" distance=\"0\"/></speakers>");
    EXPECT_EQ(T.level(0)->text(), QStringLiteral("60.0 dB"));
    EXPECT_EQ(T.level(1)->text(), QStringLiteral("-60.0 dB"));
    // Filling the form sends nothing, so another channel has to be moved to bring out the levels.
    // The list goes out whole, and the step on channel 5 adds its own -0.5.
    T.slider(5)->setFocus();
    QTest::keyClick(T.slider(5), Qt::Key_PageUp);
    const std::vector<std::string> vecCalls = T.E().CallsOf("SetChannelGains");
    ASSERT_FALSE(vecCalls.empty());
    EXPECT_EQ(vecCalls.back(), gains("60, -60, -7.25, 0, 0, -0.5, 0, 0"));
    // The sliders end sooner than the boxes: 60 dB rests at 0, and -60 dB rests at 40, the place
    // of -20 dB.
    EXPECT_EQ(T.slider(0)->value(), 0);
    EXPECT_EQ(T.slider(1)->value(), 40);
}

TEST(DialogChannelBalance, TestToneCyclesRotatingNoiseAllChannelsAndStop)
{
    clBalanceUnderTest T(cpTwoSet);
    const std::string strGains = gains("0, -1.5, 0, 3, 0, 0, 0, 0");

    // A tri-state box goes from unchecked to partially checked to checked and back. The mode
    // numbers do not follow Qt's state values: partially checked plays mode 2 and checked plays
    // mode 1. In both cases the levels are sent after the noise has started.
    T.clickTestTone();
    EXPECT_EQ(T.D().checkBoxTestTone->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(T.E().Calls(), (std::vector<std::string>{"PlayChannelTest(2)", strGains}));
    // The recorder sits over a real engine, so the state and the transport show that the command
    // was carried out, not merely noted.
    EXPECT_EQ(T.E().GetTransportType(), uint32_t(clAudioTransport::TRANSPORT_NOISE));
    EXPECT_NE(T.E().GetState(), ENGINE_STOPPED);
    // Cleared between the clicks, so that each comparison covers the commands of one click alone.
    T.E().ClearCalls();

    T.clickTestTone();
    EXPECT_EQ(T.D().checkBoxTestTone->checkState(), Qt::Checked);
    EXPECT_EQ(T.E().Calls(), (std::vector<std::string>{"PlayChannelTest(1)", strGains}));
    T.E().ClearCalls();

    T.clickTestTone();
    EXPECT_EQ(T.D().checkBoxTestTone->checkState(), Qt::Unchecked);
    EXPECT_EQ(T.E().Calls(), std::vector<std::string>{"Stop()"});
    EXPECT_EQ(T.E().GetState(), ENGINE_STOPPED);
}

TEST(DialogChannelBalance, RefusedTestToneIsLoggedAndSendsNoLevels)
{
    clBalanceUnderTest T("<speakers/>");
    // Makes the next test tone fail with this text, which must turn up in the log line behind the
    // name of the slot.
    T.E().Refuse("PlayChannelTest", "no noise today");
    clLogLines Lines;
    T.clickTestTone();

    // The refusal does not undo the click: the box stays partially checked. The missing
    // SetChannelGains call shows that a failed start also ends the rest of the slot.
    EXPECT_EQ(T.D().checkBoxTestTone->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(T.E().Calls(), std::vector<std::string>{"PlayChannelTest(2)"});
    EXPECT_EQ(Lines.lines('!'),
              std::vector<std::string>{"! clDialogChannelBalance::stateChanged(): no noise today"});
}

TEST(DialogChannelBalance, WithoutEngineNothingIsSentAndOkStillWrites)
{
    // The fixture below gets no engine, so its E() must not be used; the shared engine is watched
    // directly instead. It is reset first so that an earlier test's calls do not count.
    clRecordingEngine &Shared = sharedEngine(true);
    Shared.Reset();
    clBalanceUnderTest T("<speakers/>", false);
    T.slider(0)->setFocus();
    QTest::keyClick(T.slider(0), Qt::Key_PageUp);
    // Three clicks take the box through its whole cycle, so starting both modes and stopping are
    // each tried without an engine.
    T.clickTestTone();
    T.clickTestTone();
    T.clickTestTone();
    T.typeLevel(7, "-2");
    T.pressOk();

    EXPECT_TRUE(Shared.Calls().empty());
    EXPECT_EQ(writtenLevels(T.Speakers), (std::vector<std::string>{"-0.5", "0", "0", "0", "0", "0", "0", "-2"}));
}

TEST(DialogChannelBalance, FillingShowsTheStoredSpeakersAndOkRewritesAllEight)
{
    struct Case
    {
        const char *cpName;
        const char *cpXml;
        bool bEnabled;
        std::vector<double> vecLevels;     // shown, by channel
        std::vector<double> vecDistances;  // shown, by channel
        std::vector<std::string> vecLogged;
    };
    const std::vector<double> Zeros(8, 0.0);
    // Attributes are read in order, and the first error ends the reading but keeps what was set
    // before. With the distance missing, channel 5 still shows -2.5 while channel 6 is never
    // reached. With enabled="yes" the conversion fails before the first child, so everything stays
    // 0. Any number other than 0 may enable: "2" ticks the box and is written back as 1.
    const Case Cases[] = {
        {"empty", "<speakers/>", false, Zeros, Zeros, {}},
        {"channels out of range ignored, 3 is the LFE",
         "<speakers><speaker channel=\"8\" level=\"-1\" distance=\"1\"/>"
         "<speaker channel=\"-1\" level=\"-2\" distance=\"2\"/><speaker channel=\"12\" level=\"-3\" distance=\"3\"/>"
         "<speaker channel=\"3\" level=\"-4.5\" distance=\"120\"/></speakers>",
         false,
         {0, 0, 0, -4.5, 0, 0, 0, 0},
         {0, 0, 0, 120, 0, 0, 0, 0},
         {}},
        {"the later child of a channel wins",
         "<speakers enabled=\"0\"><speaker channel=\"0\" level=\"-1\" distance=\"5\"/><other/>"
         "<speaker channel=\"0\" level=\"-6\" distance=\"33.3\"/></speakers>",
         false,
         {-6, 0, 0, 0, 0, 0, 0, 0},
         {33.3, 0, 0, 0, 0, 0, 0, 0},
         {}},
        {"no distance ends the reading",
         "<speakers enabled=\"1\"><speaker channel=\"5\" level=\"-2.5\"/>"
         "<speaker channel=\"6\" level=\"-3\" distance=\"7\"/></speakers>",
         true,
         {0, 0, 0, 0, 0, -2.5, 0, 0},
         Zeros,
         {"! clDialogChannelBalance::realize(): clXmlElement::GetAttribute(\"distance\"): not found"}},
        {"enabled 2", "<speakers enabled=\"2\"><speaker channel=\"7\" level=\"-20\" distance=\"1000\"/></speakers>",
         true, {0, 0, 0, 0, 0, 0, 0, -20}, {0, 0, 0, 0, 0, 0, 0, 1000}, {}},
        {"enabled yes reads no child",
         "<speakers enabled=\"yes\"><speaker channel=\"0\" level=\"-1\" distance=\"1\"/></speakers>",
         false,
         Zeros,
         Zeros,
         {"! clDialogChannelBalance::realize(): clString::ToInt(): not an integer"}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        // Must exist before the fixture, because the expected messages are logged by realize() in
        // the fixture's constructor.
        clLogLines Lines;
        clBalanceUnderTest T(C.cpXml);
        EXPECT_EQ(T.D().checkBoxEnabled->isChecked(), C.bEnabled);
        for (int iChannel = 0; iChannel < 8; iChannel++)
        {
            EXPECT_DOUBLE_EQ(T.level(iChannel)->value(), C.vecLevels[iChannel]) << iChannel;
            // The levels in this table lie between -20 and 0, so the plain product is enough
            // without limits: -4.5 gives 9 and -20 gives 40.
            EXPECT_EQ(T.slider(iChannel)->value(), int(C.vecLevels[iChannel] * -2)) << iChannel;
            EXPECT_DOUBLE_EQ(T.distance(iChannel)->value(), C.vecDistances[iChannel]) << iChannel;
        }
        EXPECT_EQ(Lines.lines('!'), C.vecLogged);
        // Filling changes boxes and sliders, yet none of that may reach the engine as a command.
        EXPECT_TRUE(T.E().Calls().empty());

        T.pressOk();
        // OK replaces the children instead of editing them: eight come out in channel order, so
        // out-of-range channels, the duplicate and the foreign element are gone. For the duplicate
        // case, channel 0 is written once, with level -6 and the later distance.
        std::vector<std::string> vecExpected{std::string("speakers enabled=") + (C.bEnabled ? "1" : "0")};
        for (int iChannel = 0; iChannel < 8; iChannel++)
            vecExpected.push_back(" speaker channel=" + std::to_string(iChannel) +
                                  " distance=" + clString::FromFloat(C.vecDistances[iChannel]).c_str() +
                                  " level=" + clString::FromFloat(C.vecLevels[iChannel]).c_str());
        EXPECT_EQ(flatTree(T.Speakers), vecExpected);
    }
}

TEST(DialogChannelBalance, WrittenNumbersAreSeventeenDigitTexts)
{
    clBalanceUnderTest T("<speakers><speaker channel=\"2\" level=\"-1.5\" distance=\"33.3\"/></speakers>");
    T.pressOk();
    // The children are written by channel, so the third one is channel 2. The value -1.5 is exact
    // in binary and stays short, whereas 33.3 is not and shows its nearest double at seventeen
    // digits.
    const clXmlElement *pCenter = *std::next(T.Speakers.listElements.begin(), 2);
    EXPECT_EQ(std::string(pCenter->GetAttribute("level").c_str()), "-1.5");
    EXPECT_EQ(std::string(pCenter->GetAttribute("distance").c_str()), "33.299999999999997");
}

TEST(DialogChannelBalance, CancelLeavesTheElementAndTheFormHasItsTitleAndSize)
{
    clBalanceUnderTest T(cpTwoSet);
    // Taken before the typing, so the comparison would also notice an edit that reached the
    // element without OK.
    const std::string strBefore = compactText(T.Speakers);
    T.typeLevel(0, "-9");
    QTest::mouseClick(T.D().buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);

    EXPECT_EQ(T.D().result(), QDialog::Rejected);
    EXPECT_EQ(compactText(T.Speakers), strBefore);
    EXPECT_EQ(T.D().windowTitle(), QStringLiteral("Channel balance"));
    EXPECT_EQ(T.D().size(), QSize(393, 658));
    EXPECT_EQ(T.D().minimumSize(), QSize(393, 658));
    const QMetaObject *pMeta = T.D().metaObject();
    EXPECT_EQ(std::string(pMeta->className()), "clDialogChannelBalance");
    std::vector<std::string> vecSlots;
    // Starting at methodOffset() skips the inherited methods, which leaves the class's own slots
    // in the order of their declaration. Renaming, reordering or adding one, or changing its
    // access, alters the list compared below.
    for (int i = pMeta->methodOffset(); i < pMeta->methodCount(); i++)
        vecSlots.push_back(pMeta->method(i).methodSignature().toStdString() +
                           (pMeta->method(i).access() == QMetaMethod::Protected ? " protected" : ""));
    EXPECT_EQ(vecSlots, (std::vector<std::string>{"sliderChanged(int) protected", "valueChanged(int) protected",
                                                  "stateChanged(int) protected", "accepted() protected"}));
}
