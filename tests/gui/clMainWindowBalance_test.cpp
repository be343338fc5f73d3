// The channel balance entry of the menu with its real dialog over a real
// engine: a test tone started in the dialog ends with it, OK writes the
// speakers to the settings file, Cancel writes nothing.
#include <QAction>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/clDialogChannelBalance.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/MenuTestSupport.h"
#include "tests/gui/SettingsDialogSupport.h"

namespace
{

// Has no speakers element, so the entries that the OK test finds in the file come from the dialog.
const char *const cpBalanceDocument = "<settings><engine type=\"null\"/><log enabled=\"0\"/><interface/></settings>";

// In the open dialog: the Right slider two steps down, the test tone on
// (rotating noise), then OK or Cancel.
void editBalance(QDialog &Dialog, bool bOk, int &iStateWhileOpen)
{
    // A failed check returns from this helper only; iStateWhileOpen then keeps the caller's -1 and
    // the caller's state check fails too.
    auto *pBalance = qobject_cast<clDialogChannelBalance *>(&Dialog);
    ASSERT_NE(pBalance, nullptr);
    pBalance->horizontalSliderLevelRight->setFocus();
    // The two presses together bring the level to -1, which the OK test reads back for channel 1.
    QTest::keyClick(pBalance->horizontalSliderLevelRight, Qt::Key_PageUp);
    QTest::keyClick(pBalance->horizontalSliderLevelRight, Qt::Key_PageUp);
    // Clicks near the left edge, on the box itself, because the middle of a wide check box may lie
    // outside its clickable part.
    QTest::mouseClick(pBalance->checkBoxTestTone, Qt::LeftButton, {},
                      QPoint(8, pBalance->checkBoxTestTone->height() / 2));
    // Read before the button is clicked, since closing the dialog ends the tone.
    iStateWhileOpen = pTarvanelEngine->GetState();
    QTest::mouseClick(pBalance->buttonBox->button(bOk ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                      Qt::LeftButton);
}

}  // namespace

TEST(MainWindowBalance, OkWritesTheSpeakersAndTheTestToneEnds)
{
    clEngineWindow EW(cpBalanceDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    // A QPointer turns null when its object is deleted, which shows later whether the engine was
    // replaced.
    QPointer<QTarvanelEngine> pBefore = pTarvanelEngine;
    int iStateWhileOpen = -1;
    {
        clModalScript Script;
        // Set up before the trigger, which does not return until the dialog is closed.
        Script.dialog([&](QDialog &D) { editBalance(D, true, iStateWhileOpen); });
        W.findChild<QAction *>(QStringLiteral("actionChannelBalance"))->trigger();
        ASSERT_EQ(Script.Seen.size(), 1u);
        EXPECT_EQ(Script.Seen[0].strTitle, "Channel balance");
    }
    EXPECT_EQ(iStateWhileOpen, int(ENGINE_PLAYING));
    // OK replaces the engine: the old object is gone and a new, stopped one has taken its place.
    EXPECT_TRUE(pBefore.isNull());
    ASSERT_NE(pTarvanelEngine, nullptr);
    EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
    EXPECT_EQ(xmllintValue(EW.path(), "count(/settings/engine/speakers/speaker)"), "8");
    EXPECT_EQ(xmllintValue(EW.path(), "string(/settings/engine/speakers/@enabled)"), "0");
    EXPECT_EQ(xmllintValue(EW.path(), "string(/settings/engine/speakers/speaker[@channel='1']/@level)"), "-1");
    // XPath counts from 1, so the eighth speaker has channel 7.
    EXPECT_EQ(xmllintValue(EW.path(), "string(/settings/engine/speakers/speaker[8]/@channel)"), "7");
    EXPECT_TRUE(W.findChildren<clDialogChannelBalance *>().isEmpty());
    EW.settle();
}

TEST(MainWindowBalance, CancelWritesNothingAndStillEndsTheTestTone)
{
    clEngineWindow EW(cpBalanceDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    // Taken after createEngine, so that only changes made by the dialog could show up.
    const QByteArray Before = menuFileBytes(EW.path());
    QPointer<QTarvanelEngine> pBefore = pTarvanelEngine;
    int iStateWhileOpen = -1;
    {
        clModalScript Script;
        Script.dialog([&](QDialog &D) { editBalance(D, false, iStateWhileOpen); });
        W.findChild<QAction *>(QStringLiteral("actionChannelBalance"))->trigger();
        ASSERT_EQ(Script.Seen.size(), 1u);
    }
    EXPECT_EQ(iStateWhileOpen, int(ENGINE_PLAYING));
    // Unlike OK, Cancel keeps the same engine object and only stops it.
    EXPECT_EQ(pTarvanelEngine, pBefore.data());
    ASSERT_NE(pTarvanelEngine, nullptr);
    EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
    EXPECT_EQ(menuFileBytes(EW.path()), Before);
    clXmlElement *pSpeakers = nullptr;
    EXPECT_TRUE(W.settingsRoot()->GetElement("engine").GetElement(&pSpeakers, "speakers"));
    // The document in memory has a speakers element, but without entries.
    EXPECT_TRUE(pSpeakers != nullptr && pSpeakers->listElements.empty());
    // The dialog must be deleted, not just hidden as a child of the window.
    EXPECT_TRUE(W.findChildren<clDialogChannelBalance *>().isEmpty());
    EW.settle();
}
