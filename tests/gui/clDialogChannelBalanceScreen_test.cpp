// The channel balance dialog on a real X server with a few levels set; the
// picture is kept for a person to look at.
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/clDialogChannelBalance.h"
#include "gui/ShellValues.h"
#include "system/clXmlElement.h"

TEST(XvfbChannelBalanceDialog, FilledFromStoredSpeakers)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    clXmlElement Speakers;
    Speakers.ParseString("<speakers enabled=\"1\">"
                         "<speaker channel=\"0\" level=\"-3.5\" distance=\"250\"/>"
                         "<speaker channel=\"1\" level=\"-1\" distance=\"245.5\"/>"
                         "<speaker channel=\"2\" level=\"-20\" distance=\"300\"/>"
                         "<speaker channel=\"3\" level=\"6\" distance=\"120\"/>"
                         "<speaker channel=\"6\" level=\"-7.3\" distance=\"33.3\"/></speakers>");
    pTarvanelEngine = nullptr;
    clDialogChannelBalance Dialog(nullptr, &Speakers);
    Dialog.realize();
    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    QTest::mouseClick(Dialog.checkBoxTestTone, Qt::LeftButton, {}, QPoint(8, Dialog.checkBoxTestTone->height() / 2));
    EXPECT_EQ(Dialog.checkBoxTestTone->checkState(), Qt::PartiallyChecked);
    QTest::qWait(200);
    // Every text of the form shows whole at the form's size.
    for (const QWidget *pBox : Dialog.findChildren<QDoubleSpinBox *>())
        EXPECT_GE(pBox->height(), pBox->minimumSizeHint().height()) << pBox->objectName().toStdString();

    QImage Shot;
    EXPECT_TRUE(saveShownWindow(Dialog, "channel_balance_dialog.png", Shot));
    EXPECT_EQ(Shot.size(), QSize(393, 658));
    EXPECT_GT(sampledColours(Shot), 16);
}
