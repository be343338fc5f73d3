// The start-up's end on real engines: the saved layout on a first start, in
// a second window and with "--nostate", and a device that fails to open.
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QRadioButton>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "gui/clDialogSettings.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/SettingsDialogSupport.h"
#include "tests/gui/SourceTestSupport.h"

namespace
{

using SplashLines = std::vector<std::string>;

// The '#' lines of a start with an empty store, one for each layout part that has nothing saved.
// The whole vector is compared, so the order of the restore steps counts as well as the texts.
const SplashLines FirstStartLines = {
    "# Failed to restore main window geometry",
    "# Failed to restore main window state",
    "# Failed to restore splitter state",
    "# Failed to restore tracks geometry",
};

// A window over the settings file, as the entry builds it, that keeps the
// settings store; its engine goes with it.
class clSplashWindow
{
public:
    // The arguments come out as program name, extras, settings path, for example "tarvanel
    // --nostate a.flac splash.xml". The constructor stops after loadConfig(); a test calls
    // splashDone() itself, so that it can put its dialog answers in place first.
    clSplashWindow(const QString &strSettings, const QStringList &ExtraArgs = {})
        : pWindow(makeMainWindow(QStringList{QStringLiteral("tarvanel")} << ExtraArgs << strSettings))
    {
        pWindow->loadConfig();
    }
    ~clSplashWindow()
    {
        // The engine goes while its window still exists, and the window is reset by hand so that
        // it is gone before settle() runs. StartupFileList is shared by the whole process: entries
        // left in it would reach the next window.
        pWindow->deleteEngine();
        pWindow.reset();
        StartupFileList.clear();
        clEngineWindow::settle();
    }
    clSplashWindow(const clSplashWindow &) = delete;
    clSplashWindow &operator=(const clSplashWindow &) = delete;
    clMainWindow &W() { return *pWindow; }

private:
    std::unique_ptr<clMainWindow> pWindow;
};

// The text is parsed and written back through clXmlElement, so the file has the form that class
// writes. The path lies inside Dir, which must outlive each window built on it.
QString settingsFile(const QTemporaryDir &Dir, const std::string &strXml)
{
    const QString strPath = Dir.filePath(QStringLiteral("splash.xml"));
    clXmlElement Root;
    Root.ParseString(strXml.c_str());
    Root.WriteFile(strPath.toUtf8().constData());
    return strPath;
}

}  // namespace

TEST(MainWindowSplash, FirstStartThenTheSecondWindowRestoresTheLayoutAndNoStateSkipsIt)
{
    // An empty store is what makes the first window a first start; values left by another test
    // could let the restore steps succeed.
    clFrontPanel::clearStore();
    QTemporaryDir Dir;
    const QString strSettings = settingsFile(Dir, "<settings><engine type=\"null\"/></settings>");
    {
        clLogLines Lines;
        QSplashScreen Splash(QPixmap(QStringLiteral(":/splash.png")), Qt::SplashScreen);
        Splash.show();
        // The global points at a local object, so it is set back to null before the scope ends.
        // First is declared after Splash and is therefore destroyed before it.
        pSplashScreen = &Splash;
        clSplashWindow First(strSettings);
        First.W().splashDone();
        pSplashScreen = nullptr;
        EXPECT_FALSE(Splash.isVisible());
        EXPECT_TRUE(First.W().isVisible());
        EXPECT_TRUE(First.W().toolBar->isVisible());
        EXPECT_NE(pTarvanelEngine, nullptr);
        EXPECT_EQ(Lines.lines('#'), FirstStartLines);
        EXPECT_EQ(First.W().tableTracks->columnCount(), 4);

        // The size, destination and radio button changed here are the values the second window is
        // checked for.
        First.W().resize(900, 640);
        First.W().comboBoxDestination->setEditText(Dir.path());
        QTest::mouseClick(First.W().radioButtonRemain, Qt::LeftButton);
        First.W().close();
    }
    {
        clLogLines Lines;
        clSplashWindow Second(strSettings);
        Second.W().splashDone();
        // The same store now holds all four layout parts, so none of FirstStartLines may appear.
        EXPECT_EQ(Lines.lines('#'), SplashLines{});
        EXPECT_EQ(Second.W().size(), QSize(900, 640));
        EXPECT_EQ(Second.W().comboBoxDestination->currentText(), Dir.path());
        EXPECT_TRUE(Second.W().radioButtonRemain->isChecked());
    }
    {
        // A lone file is no start-up list: it stays unused.
        clLogLines Lines;
        clSplashWindow Third(strSettings, {QStringLiteral("--nostate"), Dir.filePath(QStringLiteral("a.flac"))});
        Third.W().splashDone();
        EXPECT_EQ(Lines.lines('#'), SplashLines{});
        const SplashLines Info = Lines.lines(' ');
        EXPECT_EQ(std::count(Info.begin(), Info.end(), "  Restore GUI state"), 0);
        // The store still holds the first window's destination; an empty line shows that it was
        // not applied.
        EXPECT_EQ(Third.W().comboBoxDestination->currentText(), QString());
        EXPECT_EQ(StartupFileList.size(), 1u);
    }
    clFrontPanel::clearStore();
}

// No driver to open: the warning and the settings dialog follow; the dialog's
// null back-end makes the next engine, which then takes the start-up files.
TEST(MainWindowSplash, FailedDeviceWarnsOpensTheSettingsAndTheFilesAreStillTaken)
{
    clSimulatedDevices Devices;
    clFrontPanel::clearStore();
    QTemporaryDir Dir;
    const QString strDest = Dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(strDest));
    const QString strFile = Dir.filePath(QStringLiteral("a.flac"));
    makeFlac(strFile, 0.5);
    const QString strSettings =
        settingsFile(Dir, "<settings><engine type=\"asio\"/><log enabled=\"0\"/></settings>");
    clLogLines Lines;
    clSplashWindow Window(strSettings, {QStringLiteral("--nostate"), strDest, strFile});
    {
        // The back-end is picked by its item data, not by its label or position. Answers has to be
        // alive while splashDone() runs, since the box and the dialog open inside that call.
        clModalAnswers Answers(true, [](clDialogSettings &Dialog) {
            Dialog.comboBoxBackend->setCurrentIndex(Dialog.comboBoxBackend->findData(QByteArray("null")));
        });
        Window.W().splashDone();
        EXPECT_EQ(Answers.Seen,
                  (SplashLines{"box Warning: Failed to open audio device. Please check settings!", "dialog"}));
    }
    const SplashLines Errors = Lines.lines('!');
    ASSERT_FALSE(Errors.empty());
    // rfind() with position 0 only tests the prefix, so the error text that follows may vary.
    EXPECT_EQ(Errors.front().rfind("! createEngine(): ", 0), 0u) << Errors.front();
        ASSERT_NE(pTarvanelEngine, nullptr);
    // The folder became the destination, and the file after it must be in the playlist of the
    // engine made after the dialog.
    EXPECT_EQ(Window.W().comboBoxDestination->currentText(), strDest);
    EXPECT_TRUE(pTarvanelEngine->IsPlaylistTransport());
    EXPECT_FALSE(pTarvanelEngine->PlaylistIsEmpty());
    clFrontPanel::clearStore();
}
