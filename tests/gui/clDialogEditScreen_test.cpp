// The DSD source settings and convolution dialogs on a real X server, filled
// as a user sees them, saved as screenshots for a person to look at; ctest
// runs these under xvfb-run.
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

#include "GuiTestSupport.h"
#include "gui/clDialogConvolution.h"
#include "gui/clDialogDSDsettings.h"
#include "system/clXmlElement.h"
#include "tests/engine/ImpulseWaveFiles.h"

namespace
{

// Shown, painted, grabbed from the screen and saved under screenshots/.
QImage shootEditDialog(QWidget &Dialog, const char *cpName)
{
    Dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    QTest::qWait(200);
    const QImage Image = QGuiApplication::primaryScreen()->grabWindow(Dialog.winId()).toImage();
    EXPECT_TRUE(QDir().mkpath("screenshots"));
    EXPECT_TRUE(Image.save(QStringLiteral("screenshots/") + cpName));
    return Image;
}

int editDialogColours(const QImage &Image)
{
    QSet<QRgb> Colours;
    for (int y = 0; y < Image.height(); y++)
        for (int x = 0; x < Image.width(); x++)
            Colours.insert(Image.pixel(x, y));
    return Colours.size();
}

}  // namespace

TEST(XvfbEditDialogs, DSDsettingsScreenshot)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    clXmlElement Root;
    Root.ParseString("<settings><engine pdm_conv=\"3\" pdm_filt=\"10\" dsd_6db=\"1\" sdm_integrator=\"5\"/></settings>");
    clDialogDSDsettings Dialog;
    Dialog.XEConfig = &Root;
    Dialog.realize();
    const QImage Image = shootEditDialog(Dialog, "dsd_source_settings.png");
    // The form's width; the layout's minimum decides the height.
    EXPECT_EQ(Image.width(), 354);
    EXPECT_GE(Image.height(), 145);
    EXPECT_GT(editDialogColours(Image), 20);
}

TEST(XvfbEditDialogs, ConvolutionScreenshot)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    ImpulseWaveFolder Files;
    const std::string strLeft = Files.Wave("left.wav", {0.25, 0.25}, 48000);
    const std::string strRight = Files.Wave("right.wav", {0.5, 0.3, 0.2}, 48000);
    clXmlElement Element;
    Element.ParseString(("<convolution enabled=\"1\" engine=\"0\" gain_comp=\"-3.5\"><impulse channel=\"0\" wav=\"" +
                         strLeft + "\"/><impulse channel=\"1\" wav=\"" + strRight + "\"/></convolution>")
                            .c_str());
    clDialogConvolution Dialog(nullptr, &Element);
    Dialog.realize();
    Dialog.checkWaveFile(QString::fromStdString(strLeft));
    EXPECT_EQ(Dialog.lineEditIRgain->text(), "-6.0206 dB");
    const QImage Image = shootEditDialog(Dialog, "convolution.png");
    EXPECT_EQ(Image.width(), 793);
    EXPECT_GE(Image.height(), 408);
    EXPECT_GT(editDialogColours(Image), 20);
}
