// The settings dialog on a real X server, filled from the default document
// that a first start writes; the picture is kept for a person to look at.
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "tests/gui/SettingsDialogSupport.h"

TEST(XvfbSettingsDialog, FilledFromTheDefaultDocument)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    clSimulatedDevices Devices;
    QTemporaryDir Folder;
    auto pWindow = makeMainWindow({QStringLiteral("tarvanel"), Folder.path() + QStringLiteral("/settings.xml")});
    pWindow->loadConfig();
    clSettingsDialogUnderTest D(*pWindow->settingsRoot());
    QTest::qWait(200);

    const clDialogSettings &Dialog = D.Dialog;
    EXPECT_EQ(Dialog.comboBoxBackend->currentText(), QStringLiteral("WASAPI"));
    EXPECT_EQ(Dialog.comboBoxDevice->currentData().toByteArray(), QByteArray(""));
    EXPECT_EQ(Dialog.comboBoxInputBackend->currentText(), QStringLiteral("[none]"));
    EXPECT_EQ(Dialog.comboBoxFilter->currentData().toInt(), 24);
    EXPECT_EQ(Dialog.comboBoxOversampling->currentData().toInt(), 22);
    EXPECT_EQ(Dialog.comboBoxBitRate->currentData().toUInt(), 5644800u);
    EXPECT_EQ(Dialog.comboBoxChannels->currentData().toInt(), 2);

    QImage Shot;
    EXPECT_TRUE(saveShownWindow(Dialog, "settings_dialog_default.png", Shot));
    EXPECT_EQ(Shot.size(), Dialog.size());
    EXPECT_GT(sampledColours(Shot), 16);
}
