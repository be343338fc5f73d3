// The settings action on real engines: the dialog runs with no engine beside
// it, OK writes the file, and either way a new engine follows; and the
// audio-device warning that leads there from a failed start.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/clDialogMeter.h"
#include "gui/clDialogSettings.h"
#include "output/clNullEngine.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/SettingsDialogSupport.h"
#include "tests/gui/TestBasics.h"

namespace
{

using StringList = std::vector<std::string>;

// The null back-end that the document's type "null" makes, told apart from
// the one the engine falls back to for a type it does not know.
class clMarkedEngine : public clNullEngine
{
public:
    using clNullEngine::clNullEngine;
};

const char *const DefaultsElement =
    R"(<defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10" samplerate="192000" bitrate="5644800"/>)";

const char *const MarkedDocument = R"(<settings>
  <engine type="null" channels="2" volume_min="-60" volume_limit="0">
    <defaults mode="0" filter="24" oversampling="22" dither="5" modulator="10" samplerate="192000" bitrate="5644800"/>
  </engine>
  <log enabled="0"/>
  <interface/>
</settings>)";

bool outputIsMarked()
{
    return pTarvanelEngine != nullptr && dynamic_cast<clMarkedEngine *>(pTarvanelEngine->GetOutputEngine());
}

}  // namespace

TEST(MainWindowSettingsAction, CancelKeepsFileAndOverrideOkWritesAndClearsIt)
{
    clScopedBackEnd Marked("null", false, makerOf<clMarkedEngine>());
    clSimulatedDevices Devices;
    // "--alsa" gives the fallback null back-end whatever the document says.
    clEngineWindow W(MarkedDocument, {QStringLiteral("--alsa")});
    W.Window().createEngine();
    ASSERT_NE(pTarvanelEngine, nullptr);
    ASSERT_FALSE(outputIsMarked());
    const QByteArray Before = fileBytes(W.path());
    {
        clModalAnswers Answers(false, [](clDialogSettings &Dialog) { Dialog.comboBoxChannels->setCurrentIndex(3); });
        W.Window().actionSettings->trigger();
        EXPECT_EQ(Answers.Seen, StringList{"dialog"});
    }
    EXPECT_EQ(fileBytes(W.path()), Before);
    ASSERT_NE(pTarvanelEngine, nullptr);
    EXPECT_FALSE(outputIsMarked());
    EXPECT_NE(W.Peer().Meter(), nullptr);

    clLogLines Lines;
    {
        clModalAnswers Answers(true, [](clDialogSettings &Dialog) {
            Dialog.doubleSpinBoxVolMin->setFocus();
            Dialog.doubleSpinBoxVolMin->selectAll();
            QTest::keyClicks(Dialog.doubleSpinBoxVolMin, QStringLiteral("-20"));
            QTest::keyClick(Dialog.doubleSpinBoxVolMin, Qt::Key_Tab);
        });
        W.Window().actionSettings->trigger();
        EXPECT_EQ(Answers.Seen, StringList{"dialog"});
    }
    EXPECT_TRUE(Lines.lines('!').empty());
    EXPECT_TRUE(outputIsMarked());
    EXPECT_NE(W.Peer().Meter(), nullptr);
    EXPECT_EQ(xmllintValue(W.path(), "string(/settings/engine/@volume_min)"), "-20");
    EXPECT_EQ(xmllintValue(W.path(), "string(/settings/engine/@type)"), "null");
    EXPECT_EQ(xmllintValue(W.path(), "count(/settings/engine/defaults)"), "1");
    W.settle();
}

// The dialog adds "input" and rewrites "network" while it lists devices;
// after Cancel neither is in the document, the new engine or the file.
TEST(MainWindowSettingsAction, CancelAfterChoosingOndrelLeavesTheDocumentAsItWas)
{
    clScopedBackEnd Marked("null", false, makerOf<clMarkedEngine>());
    clSimulatedDevices Devices;
    clEngineWindow W(MarkedDocument);
    W.Window().createEngine();
    ASSERT_TRUE(outputIsMarked());
    const std::string strBefore = compactText(*W.Window().settingsRoot());
    const QByteArray FileBefore = fileBytes(W.path());
    std::string strChosen;
    {
        clModalAnswers Answers(false, [&strChosen](clDialogSettings &Dialog) {
            // From "Null output" up past "Ondrel IPv6" to "Ondrel".
            Dialog.comboBoxBackend->setFocus();
            QTest::keyClick(Dialog.comboBoxBackend, Qt::Key_Up);
            QTest::keyClick(Dialog.comboBoxBackend, Qt::Key_Up);
            strChosen = Dialog.comboBoxBackend->currentText().toStdString() + " " + Dialog.strOutputBackend.c_str();
        });
        W.Window().actionSettings->trigger();
        EXPECT_EQ(Answers.Seen, StringList{"dialog"});
    }
    EXPECT_EQ(strChosen, "Ondrel network");
    EXPECT_EQ(compactText(*W.Window().settingsRoot()), strBefore);
    EXPECT_TRUE(outputIsMarked());
    EXPECT_EQ(fileBytes(W.path()), FileBefore);
    // What the next write of another dialog's OK stores.
    W.Window().writeConfig();
    EXPECT_EQ(xmllintValue(W.path(), "count(/settings/engine/network) + count(/settings/engine/input)"), "0");
    EXPECT_EQ(xmllintValue(W.path(), "string(/settings/engine/@type)"), "null");
    W.settle();
}

// A document without "defaults": OK without a touch keeps the back-end, the
// named input with its script and the missing defaults, in the file and for
// the new engine.
TEST(MainWindowSettingsAction, OkAfterAPartialFillingKeepsWhatItCouldNotRead)
{
    clScopedBackEnd Marked("null", false, makerOf<clMarkedEngine>());
    clSimulatedDevices Devices;
    clEngineWindow W(R"(<settings><engine type="null" channels="2" volume_min="-60" volume_limit="0">
        <input type="wasapi" name="Line" script="rec.sh" endpoint="{mic}"/></engine>
        <log enabled="0"/><interface/></settings>)");
    clLogLines Lines;
    {
        clModalAnswers Answers(true);
        W.Window().actionSettings->trigger();
        EXPECT_EQ(Answers.Seen, StringList{"dialog"});
    }
    EXPECT_EQ(Lines.lines('!'),
              StringList{"! clDialogSettings::realize(): clXmlElement::GetElement(\"defaults\"): not found"});
    EXPECT_TRUE(outputIsMarked());
    for (const auto &Value : std::vector<std::pair<const char *, const char *>>{
             {"string(/settings/engine/@type)", "null"},
             {"string(/settings/engine/@channels)", "2"},
             {"count(/settings/engine/defaults)", "0"},
             {"count(/settings/engine/input)", "1"},
             {"string(/settings/engine/input/@name)", "Line"},
             {"string(/settings/engine/input/@script)", "rec.sh"},
             {"string(/settings/engine/input/@type)", "wasapi"}})
        EXPECT_EQ(xmllintValue(W.path(), Value.first), Value.second) << Value.first;
    W.settle();
}

TEST(MainWindowSettingsAction, AfterAFailedDeviceTheFrontPanelIsNotStored)
{
    clSimulatedDevices Devices;
    clEngineWindow W(std::string("<settings><engine type=\"null\">") + DefaultsElement + "</engine></settings>");
    clFrontPanel::storeValue("volume", -7.5);
    W.Peer().DeviceFailed() = true;
    {
        clModalAnswers Answers(false);
        W.Window().settingsTriggered();
        EXPECT_EQ(Answers.Seen, StringList{"dialog"});
    }
    QSettings Store(QString::fromUtf8(cpOrganisationName), QString::fromUtf8(cpApplicationName));
    EXPECT_EQ(Store.value(QStringLiteral("MainWindow/volume")).toDouble(), -7.5);
    EXPECT_FALSE(Store.contains(QStringLiteral("MainWindow/mode")));
    EXPECT_NE(pTarvanelEngine, nullptr);
    EXPECT_FALSE(W.Peer().DeviceFailed());
    W.settle();
}

// A document without "engine": the first engine fails, the warning and the
// dialog follow, and the element that OK writes makes the next engine.
TEST(MainWindowSettingsAction, FailedStartLeadsThroughTheWarningToANewEngine)
{
    clSimulatedDevices Devices;
    clEngineWindow W("<settings><log enabled=\"0\"/></settings>");
    clLogLines Lines;
    {
        clModalAnswers Answers(true, [](clDialogSettings &Dialog) {
            Dialog.comboBoxBackend->setCurrentIndex(Dialog.comboBoxBackend->findData(QByteArray("null")));
            Dialog.comboBoxChannels->setCurrentIndex(Dialog.comboBoxChannels->findData(6));
        });
        W.Window().splashDone();
        EXPECT_EQ(Answers.Seen,
                  (StringList{"box Warning: Failed to open audio device. Please check settings!", "dialog"}));
    }
    const std::string strNotFound = "clXmlElement::GetElement(\"engine\"): not found";
    EXPECT_EQ(Lines.lines('!'),
              (StringList{"! createEngine(): " + strNotFound, "! clDialogSettings::realize(): " + strNotFound}));
    ASSERT_NE(pTarvanelEngine, nullptr);
    EXPECT_EQ(pTarvanelEngine->GetChannels(), 6u);
    EXPECT_FALSE(W.Peer().DeviceFailed());
    EXPECT_EQ(xmllintValue(W.path(), "string(/settings/engine/@type)"), "null");
    EXPECT_EQ(xmllintValue(W.path(), "string(/settings/engine/defaults/@filter)"), "6");
    W.settle();
}

TEST(MainWindowSettingsAction, FailedRecreationIsLoggedAndLeavesNoEngine)
{
    clSimulatedDevices Devices;
    clEngineWindow W(std::string("<settings><engine type=\"null\" cuda=\"x\">") + DefaultsElement +
                     "</engine></settings>");
    clLogLines Lines;
    {
        clModalAnswers Answers(false);
        W.Window().actionSettings->trigger();
        EXPECT_EQ(Answers.Seen, StringList{"dialog"});
    }
    EXPECT_EQ(Lines.lines('!'),
              (StringList{"! clDialogSettings::realize(): clString::ToInt(): not an integer",
                          "! clMainWindow::settingsTriggered(): clMainWindow::reinitEngine(): clString::ToInt(): not "
                          "an integer"}));
    EXPECT_EQ(pTarvanelEngine, nullptr);
    EXPECT_EQ(W.Peer().Meter(), nullptr);
}

TEST(MainWindowSettingsAction, FailedWriteKeepsTheOldFileAndNoEngine)
{
    clSimulatedDevices Devices;
    clEngineWindow W(std::string("<settings><engine type=\"null\">") + DefaultsElement + "</engine></settings>");
    W.Window().createEngine();
    const QByteArray Before = fileBytes(W.path());
    clLogLines Lines;
    {
        // Too small even for the declaration, from the moment the dialog is open.
        std::optional<clFileSizeLimit> Limit;
        clModalAnswers Answers(true, [&Limit](clDialogSettings &) { Limit.emplace(16); });
        W.Window().actionSettings->trigger();
        ASSERT_TRUE(Limit.has_value() && Limit->isSet());
    }
    const StringList Failures = Lines.lines('!');
    ASSERT_EQ(Failures.size(), 1u);
    EXPECT_EQ(Failures[0].rfind("! clMainWindow::settingsTriggered(): clXmlElement::", 0), 0u) << Failures[0];
    EXPECT_NE(Failures[0].find(std::strerror(EFBIG)), std::string::npos) << Failures[0];
    EXPECT_EQ(fileBytes(W.path()), Before);
    EXPECT_EQ(pTarvanelEngine, nullptr);
    EXPECT_EQ(W.Peer().Meter(), nullptr);

    // The next settings action makes one again.
    {
        clModalAnswers Answers(false);
        W.Window().actionSettings->trigger();
    }
    EXPECT_NE(pTarvanelEngine, nullptr);
    W.settle();
}

// Settings... OK over a file its user made read-only writes nothing: a box
// and the status line say so, the file keeps its text and its mode. Over a
// writable file the rewrite keeps the file's mode.
TEST(MainWindowSettingsAction, ReadOnlyFileIsNotWrittenAndARewriteKeepsTheMode)
{
    struct Case
    {
        QFile::Permissions Mode;
        bool bWritten;
    };
    const Case Cases[] = {
        {QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther, false},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, true},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.bWritten ? "writable" : "read-only");
        clSimulatedDevices Devices;
        clEngineWindow W(MarkedDocument);
        W.Window().createEngine();
        ASSERT_TRUE(QFile::setPermissions(W.path(), C.Mode));
        const QByteArray Before = fileBytes(W.path());
        clLogLines Lines;
        StringList Seen;
        {
            clModalAnswers Answers(true, [](clDialogSettings &Dialog) { Dialog.comboBoxChannels->setCurrentIndex(3); });
            W.Window().actionSettings->trigger();
            Seen = Answers.Seen;
        }
        QTest::qWait(100);
        // Owner, group and others; not the "user" bits, which are the running user's.
        EXPECT_EQ(QFile::permissions(W.path()) & 0x7077, C.Mode);
        const QString strStatus = W.Window().statusBarW->currentMessage();
        if (C.bWritten)
        {
            EXPECT_EQ(Seen, StringList{"dialog"});
            EXPECT_NE(fileBytes(W.path()), Before);
            EXPECT_NE(xmllintValue(W.path(), "string(/settings/engine/@channels)"), "2");
            EXPECT_TRUE(Lines.lines('!').empty());
            W.settle();
            continue;
        }
        EXPECT_EQ(Seen, (StringList{"dialog", "box Warning: The settings file " + W.path().toStdString() +
                                                  " is read-only: the settings are not saved."}));
        EXPECT_EQ(fileBytes(W.path()), Before);
        EXPECT_EQ(strStatus, QStringLiteral("Settings not saved to ") + W.path() +
                                 QStringLiteral(": clXmlElement::WriteFile(): read-only file: Permission denied"));
        EXPECT_EQ(Lines.lines('!'), StringList{"! clMainWindow::settingsTriggered(): clXmlElement::WriteFile(): "
                                               "read-only file: Permission denied"});
        W.settle();
    }
}

// An element the dialog could not read (a back-end it does not know) comes
// back from Settings... OK with every attribute it had.
TEST(MainWindowSettingsAction, OkKeepsEveryAttributeOfAnElementItCouldNotRead)
{
    clScopedBackEnd Marked("null", false, makerOf<clMarkedEngine>());
    clSimulatedDevices Devices;
    clEngineWindow W(std::string("<settings><engine type=\"null\" channels=\"2\" volume_min=\"-60\" "
                                 "volume_limit=\"0\">") +
                     DefaultsElement +
                     "<input type=\"strange\" device=\"y\" name=\"Line\"/><strange depth=\"3\"/></engine>"
                     "<log enabled=\"0\"/><interface/></settings>");
    clLogLines Lines;
    {
        clModalAnswers Answers(true);
        W.Window().actionSettings->trigger();
        EXPECT_EQ(Answers.Seen, StringList{"dialog"});
    }
    for (const auto &Value : std::vector<std::pair<const char *, const char *>>{
             {"count(/settings/engine/input)", "1"},
             {"string(/settings/engine/input/@type)", "strange"},
             {"string(/settings/engine/input/@device)", "y"},
             {"string(/settings/engine/input/@name)", "Line"},
             {"count(/settings/engine/input/@*)", "3"},
             {"string(/settings/engine/strange/@depth)", "3"}})
        EXPECT_EQ(xmllintValue(W.path(), Value.first), Value.second) << Value.first;
    W.settle();
}
