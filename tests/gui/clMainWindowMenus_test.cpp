// The menu's settings actions on real engines: the editing dialogs' run
// (with stand-in dialogs), export, import, loading a document of the data
// folder and the about box.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/clDialogAbout.h"
#include "gui/clDialogConvolution.h"
#include "gui/clDialogDSDsettings.h"
#include "gui/clDialogMatrix.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/MenuTestSupport.h"
#include "tests/gui/PlaybackSupport.h"
#include "tests/gui/SettingsDialogSupport.h"
#include "tests/gui/SourceTestSupport.h"

namespace
{

using MenuLines = std::vector<std::string>;

// The document most of these tests start from. It names no channels, filter or convolution, so
// such a value seen later must come from a dialog, an import or the engine's own default. Its
// volume_min of -60 and samplerate of 44100 serve as marks that show whether this document reached
// a file.
const char *const cpMenuDocument = "<settings><engine type=\"null\" volume_min=\"-60\" volume_limit=\"0\">"
                                   "<defaults samplerate=\"44100\"/></engine><log enabled=\"0\"/>"
                                   "<interface/></settings>";

// Replaces the whole file. The text is on disk once this returns, because the local QFile closes
// in its destructor. A failed open ends only this helper, as a gtest ASSERT returns from the
// function it stands in, and the calling test goes on with its failure recorded.
void writeText(const QString &strPath, const QByteArray &Text)
{
    QFile File(strPath);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Text);
}

// The menu entry's action of the window's form.
QAction *menuAction(clMainWindow &W, const char *cpObjectName)
{
    // The name has to be an object name of the form: findChild gives null for any other, and the
    // callers trigger the result without a check.
    return W.findChild<QAction *>(QString::fromUtf8(cpObjectName));
}

// A stereo tone playing through a slow null back-end, as a person starts
// it: typed into the source line, then Play.
void startPlaying(clEngineWindow &EW, const std::string &strTone)
{
    // Returns once the engine reports playing, so what a caller triggers next meets a running
    // tone. A timeout is recorded as a failure here but does not end the calling test.
    clMainWindow &W = EW.Window();
    readyToPlaySlowly(EW);
    typeInto(W.comboBoxSource, QString::fromStdString(strTone));
    clickTool(W, "Play");
    ASSERT_TRUE(waitForEngineState(ENGINE_PLAYING));
}

// One row of the table that the tests over all editing entries loop through.
struct MenuEntry
{
    const char *cpAction;
    const char *cpHanded;  // the element the dialog is given
};

const MenuEntry EditingEntries[] = {
    {"actionDSDsettings", "settings"},
    {"actionConvolutionSetup", "convolution"},
    {"actionPipelineSetup", "engine+matrix"},
    {"actionChannelBalance", "speakers"},
};

}  // namespace

// Each entry runs twice against a file that differs from the document in memory. Cancel must leave
// the bytes and the engine as they were; OK must replace the file with the document in memory and
// the engine with a new one.
TEST(MainWindowMenus, EditingDialogCancelledWritesNothingAcceptedWritesAndRecreates)
{
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    clStandInDialogs Dialogs(EW.Peer().Action("Play"));
    clLogLines Lines;
    for (const MenuEntry &Entry : EditingEntries)
    {
        SCOPED_TRACE(Entry.cpAction);
        // A file in a form of its own, so that a write shows.
        writeText(EW.path(), "<settings><engine type=\"null\"/></settings>");
        // Read after the short document was written, so it stands for the file on disk and not for
        // the settings the window holds.
        const QByteArray Before = menuFileBytes(EW.path());
        // A QPointer turns null when its object is deleted. That tells a replaced engine from a
        // kept one even if the new engine were allocated at the old address, which comparing plain
        // pointers could not.
        QPointer<QTarvanelEngine> pBefore = pTarvanelEngine;
        {
            // Each run has a script of its own, so Seen counts the dialogs of this run alone. The
            // count is checked right after trigger(), which works because the dialog opens and
            // closes within that call.
            clModalScript Script;
            Script.dialog([](QDialog &D) { pressStandIn(D, false); });
            menuAction(W, Entry.cpAction)->trigger();
            ASSERT_EQ(Script.Seen.size(), 1u);
        }
        EXPECT_EQ(Dialogs.Handed.back(), Entry.cpHanded);
        EXPECT_EQ(menuFileBytes(EW.path()), Before);
        // Cancel keeps the very same engine: the object is still alive and the global still points
        // to it.
        EXPECT_FALSE(pBefore.isNull());
        EXPECT_EQ(pTarvanelEngine, pBefore.data());

        {
            clModalScript Script;
            Script.dialog([](QDialog &D) { pressStandIn(D, true); });
            menuAction(W, Entry.cpAction)->trigger();
            ASSERT_EQ(Script.Seen.size(), 1u);
        }
        // The whole document, the dialog's edit included, is in the file.
        EXPECT_EQ(xmllintValue(EW.path(), "string(/settings/engine/@volume_min)"), "-60");
        // The short file had neither this samplerate nor the volume_min, so both values prove that
        // the document in memory was written over it.
        EXPECT_EQ(xmllintValue(EW.path(), "string(/settings/engine/defaults/@samplerate)"), "44100");
        // Exactly one mark: the edit of this entry was saved, and none is left over from the entry
        // before.
        EXPECT_EQ(xmllintValue(EW.path(), "count(//*[@edited='1'])"), "1");
        EXPECT_TRUE(pBefore.isNull());
        EXPECT_NE(pTarvanelEngine, nullptr);
        // Clear the mark for the next entry.
        for (clXmlElement *pElement : {W.settingsRoot(), &W.settingsRoot()->GetElement("engine")})
        {
            // The entries mark different elements, so the root, the engine and the children of
            // both are all cleared. A mark left by the first entry would raise the count for the
            // second from 1 to 2.
            pElement->RemoveAttribute("edited");
            for (clXmlElement *pChild : pElement->listElements)
                pChild->RemoveAttribute("edited");
        }
    }
    EXPECT_TRUE(Lines.lines('!').empty());
    EXPECT_TRUE(Lines.lines('#').empty());
    EW.settle();
}

// With default-constructed makers in EditDialogs no editing dialog opens. The entries must then
// write nothing and keep the engine, just as after Cancel.
TEST(MainWindowMenus, WithoutItsDialogAnEntryActsAsCancelled)
{
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    const QByteArray Before = menuFileBytes(EW.path());
    QPointer<QTarvanelEngine> pBefore = pTarvanelEngine;
    // EditDialogs is global, so the makers are saved here and put back straight after the loop. No
    // ASSERT may come in between, since it would return with the empty makers still in place for
    // later tests.
    const EditDialogMakers Saved = EditDialogs;
    EditDialogs = EditDialogMakers();
    clModalScript Script;
    for (const MenuEntry &Entry : EditingEntries)
        menuAction(W, Entry.cpAction)->trigger();
    EditDialogs = Saved;
    // The script was given no answers; it is there to show that no dialog or message box came up
    // at all.
    EXPECT_TRUE(Script.Seen.empty());
    EXPECT_EQ(menuFileBytes(EW.path()), Before);
    EXPECT_EQ(pTarvanelEngine, pBefore.data());
    // The elements the entries prepare stay in the document.
    clXmlElement &Engine = W.settingsRoot()->GetElement("engine");
    // Three names for four entries: the DSD entry is handed the settings root, which exists
    // already. With a null pointer as its first argument GetElement only answers whether the child
    // is there.
    for (const char *cpChild : {"convolution", "matrix", "speakers"})
        EXPECT_TRUE(Engine.GetElement(nullptr, cpChild)) << cpChild;
}

TEST(MainWindowMenus, AcceptedDialogWritesBackOnlyOncePlaybackHasStopped)
{
    QTemporaryDir Folder;
    // Thirty seconds of tone, so that playback does not run out by itself while a dialog is
    // handled and pass for the stop under test.
    const std::string strTone = soxTone(Folder.path(), "menu-tone.wav", 30.0);
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    clStandInDialogs Dialogs(EW.Peer().Action("Play"));
    for (const char *cpAction : {"actionDSDsettings", "actionConvolutionSetup", "actionChannelBalance"})
    {
        SCOPED_TRACE(cpAction);
        startPlaying(EW, strTone);
        // Reset for each entry: a dialog that never writes would otherwise pass with the
        // ENGINE_STOPPED its predecessor left here.
        clStandInDialog::iStateAtWrite = -2;
        {
            clModalScript Script;
            Script.dialog([](QDialog &D) { pressStandIn(D, true); });
            menuAction(W, cpAction)->trigger();
        }
        EXPECT_EQ(clStandInDialog::iStateAtWrite, int(ENGINE_STOPPED));
        EXPECT_FALSE(clStandInDialog::bPlayCheckedAtWrite);
        // The accepted dialog had the engine made again, so the global is checked before it is
        // used.
        ASSERT_NE(pTarvanelEngine, nullptr);
        EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
    }
    EW.settle();
}

// The DSD source settings and convolution entries run their own dialogs:
// changed as a person changes them and accepted while a tone plays, each
// writes its controls only after the engine has stopped ("...stopped" is
// logged before the element holds the change), and the file has them.
TEST(MainWindowMenus, DSDAndConvolutionDialogsWriteAfterTheStop)
{
    QTemporaryDir Folder;
    const std::string strTone = soxTone(Folder.path(), "menu-tone.wav", 30.0);
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    struct Entry
    {
        const char *cpAction;
        const char *cpTitle;
        std::function<void(QDialog &)> fnChange;
        std::function<bool()> fnChanged;  // the element holds the change
        // Joins several values into one string, so that a single comparison covers them. For the
        // DSD entry "1 8 1" is dsd_6db, pdm_conv and direct_sdm: the test clicks only the gain
        // box, and the other two, absent from the starting document, are written by the dialog
        // itself.
        const char *cpXPath;
        const char *cpWritten;
    } Entries[] = {
        {"actionDSDsettings", "DSD Source Settings",
         [](QDialog &D) {
             // A cast to a reference throws std::bad_cast if the entry opened another kind of
             // dialog, so the controls below are not reached through a wrong type.
             auto &Dsd = dynamic_cast<clDialogDSDsettings &>(D);
             // The position puts the click near the box's left corner. Without one it goes to the
             // widget's centre, which in a wide check box can lie beyond the label, where a click
             // does not toggle it.
             QTest::mouseClick(Dsd.checkBoxGain, Qt::LeftButton, {}, QPoint(4, 4));
         },
         [&W] { return W.settingsRoot()->GetElement("engine").GetAttributeDefault("dsd_6db", "").Equals("1"); },
         "concat(/settings/engine/@dsd_6db, ' ', /settings/engine/@pdm_conv, ' ', /settings/engine/@direct_sdm)",
         "1 8 1"},
        {"actionConvolutionSetup", "Convolution",
         [](QDialog &D) {
             auto &Conv = dynamic_cast<clDialogConvolution &>(D);
             QTest::keyClicks(Conv.lineEditLFE, "lfe.wav");
         },
         [&W] {
             clXmlElement *pImpulse = nullptr;
             // True only once an impulse element with this wav is in the document, thus false
             // while the name is merely typed into the dialog. The XPath below adds that it sits
             // on channel 3 among 8 impulses.
             return W.settingsRoot()->GetElement("engine").GetElement("convolution").FindElement(&pImpulse, "impulse",
                                                                                                  "wav", "lfe.wav");
         },
         "concat(count(/settings/engine/convolution/impulse), ' ', "
         "/settings/engine/convolution/impulse[@channel='3']/@wav, ' ', /settings/engine/convolution/@engine)",
         "8 lfe.wav 1"},
    };
    // Static, like the function below, because the hook is a plain function pointer: a lambda
    // converts to one only without captures, and it can use static locals without capturing them.
    static std::vector<std::string> vecStops;
    static std::function<bool()> fnChangedNow;
    const auto fnHook = [](void *, char cLevel, const char *cpText, const char *) {
        // Picks the engine's stop line out of the log and asks at that very moment whether the
        // element holds the change yet, which turns the order of the two events into a text to
        // compare.
        if (cLevel == '&' && std::string(cpText) == "...stopped")
            vecStops.push_back(fnChangedNow() ? "stopped after the write-back" : "stopped before the write-back");
    };
    for (const Entry &E : Entries)
    {
        SCOPED_TRACE(E.cpAction);
        startPlaying(EW, strTone);
        vecStops.clear();
        // Has to be set before the hook is installed, since the hook calls it and an empty
        // std::function throws when called. Installing the hook only after startPlaying also keeps
        // log lines from the start out of vecStops.
        fnChangedNow = E.fnChanged;
        clLogFile::pHookFunc = fnHook;
        {
            clModalScript Script;
            Script.dialog([&E](QDialog &D) {
                E.fnChange(D);
                QTest::mouseClick(D.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            });
            menuAction(W, E.cpAction)->trigger();
            ASSERT_EQ(Script.Seen.size(), 1u);
            EXPECT_EQ(Script.Seen[0].strTitle, E.cpTitle);
        }
        // Taken off before the checks, so that starting the next entry or settling the window at
        // the end adds nothing to vecStops.
        clLogFile::pHookFunc = nullptr;
        // The vector has one element, so this demands a single stop as well as the right order.
        EXPECT_EQ(vecStops, std::vector<std::string>{"stopped before the write-back"});
        EXPECT_TRUE(E.fnChanged());
        EXPECT_EQ(xmllintValue(EW.path(), E.cpXPath), E.cpWritten);
        ASSERT_NE(pTarvanelEngine, nullptr);
        EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
    }
    EW.settle();
}

// Opening these entries stops playback even if the dialog is then cancelled, but the engine object
// stays. The window therefore has to return to its stopped look without the help of a new engine.
TEST(MainWindowMenus, PipelineAndBalanceCancelledDuringPlayLeavePlayUsable)
{
    QTemporaryDir Folder;
    const std::string strTone = soxTone(Folder.path(), "menu-tone.wav", 30.0);
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    clStandInDialogs Dialogs(EW.Peer().Action("Play"));
    for (const char *cpAction : {"actionPipelineSetup", "actionChannelBalance"})
    {
        SCOPED_TRACE(cpAction);
        startPlaying(EW, strTone);
        QPointer<QTarvanelEngine> pPlaying = pTarvanelEngine;
        {
            clModalScript Script;
            Script.dialog([](QDialog &D) { pressStandIn(D, false); });
            menuAction(W, cpAction)->trigger();
            ASSERT_EQ(Script.Seen.size(), 1u);
        }
        // Still the engine that was playing. This also guards the state check below, which uses
        // the global pointer.
        ASSERT_FALSE(pPlaying.isNull());
        EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
        QAction *pPlay = EW.Peer().Action("Play");
        // Play has to come back unchecked and enabled, and the source box enabled too, because the
        // next pass types its source and clicks Play again.
        EXPECT_FALSE(pPlay->isChecked());
        EXPECT_TRUE(pPlay->isEnabled());
        EXPECT_TRUE(W.comboBoxResampling->isEnabled());
        EXPECT_TRUE(W.comboBoxSource->isEnabled());
        // Play works again.
        clickTool(W, "Play");
        EXPECT_TRUE(waitForEngineState(ENGINE_PLAYING));
        // Ends this run before the next pass makes the engine ready and starts the tone anew.
        clickTool(W, "Stop");
    }
    EW.settle();
}

// The entry creates its element in memory before the dialog opens. Cancel leaves that element
// empty and out of the file; OK writes it and switches the Convolution button off.
TEST(MainWindowMenus, ConvolutionSetupAddsTheElementEvenWhenCancelledAndEndsUnchecked)
{
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    clStandInDialogs Dialogs(EW.Peer().Action("Play"));
    {
        clModalScript Script;
        Script.dialog([](QDialog &D) { pressStandIn(D, false); });
        W.actionConvolutionSetup->trigger();
    }
    clXmlElement *pConvolution = nullptr;
    ASSERT_TRUE(W.settingsRoot()->GetElement("engine").GetElement(&pConvolution, "convolution"));
    EXPECT_TRUE(pConvolution->mapAttributes.empty());
    EXPECT_TRUE(pConvolution->listElements.empty());
    EXPECT_EQ(xmllintValue(EW.path(), "count(/settings/engine/convolution)"), "0");

    QAction *pConvolutionAction = EW.Peer().Action("Convolution");
    ASSERT_NE(pConvolutionAction, nullptr);
    // Checked on purpose: without this the EXPECT_FALSE at the end would pass on a button that had
    // never been on.
    pConvolutionAction->setChecked(true);
    {
        clModalScript Script;
        Script.dialog([](QDialog &D) { pressStandIn(D, true); });
        W.actionConvolutionSetup->trigger();
    }
    EXPECT_EQ(xmllintValue(EW.path(), "count(/settings/engine/convolution)"), "1");
    EXPECT_FALSE(pConvolutionAction->isChecked());
    ASSERT_NE(pTarvanelEngine, nullptr);
    EXPECT_FALSE(pTarvanelEngine->GetFlag());
    EW.settle();
}

// Covers two things: the export adds no suffix to the name given, and the import dialog then opens
// in the folder of that export.
TEST(MainWindowMenus, ExportWritesTheExactNameAndTheImportStartsThere)
{
    QTemporaryDir Folder;
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    QPointer<QTarvanelEngine> pBefore = pTarvanelEngine;
    const QString strTarget = Folder.filePath(QStringLiteral("exported"));
    clLogLines Lines;
    {
        clModalScript Script;
        // The answers are used in order: the first name goes to the save dialog, the empty one to
        // the open dialog, where it counts as cancelled, as an empty name from a file dialog does.
        Script.name(strTarget).name(QString());
        W.actionExportSettings->trigger();
        W.actionImportSettings->trigger();
        ASSERT_EQ(Script.Seen.size(), 2u);
        EXPECT_EQ(Script.Seen[0].strKind, "save");
        EXPECT_EQ(Script.Seen[0].strTitle, "Export settings to file");
        EXPECT_EQ(Script.Seen[1].strKind, "open");
        EXPECT_EQ(Script.Seen[1].strTitle, "Import settings file");
        // Compared in canonical form because the temporary folder's path may itself run through a
        // link.
        EXPECT_EQ(Script.Seen[1].strText, QFileInfo(Folder.path()).canonicalFilePath().toStdString());
    }
    EXPECT_TRUE(QFileInfo(strTarget).isFile());
    EXPECT_FALSE(QFileInfo(strTarget + QStringLiteral(".xml")).exists());
    clXmlElement Exported;
    Exported.ParseFile(strTarget.toUtf8().constData());
    // Compares the parsed trees and not the text, so line breaks or indentation in the exported
    // file do not matter.
    EXPECT_EQ(flatTree(Exported), flatTree(*W.settingsRoot()));
    // Neither the export nor the cancelled import touched the engine.
    EXPECT_EQ(pTarvanelEngine, pBefore.data());
    EXPECT_TRUE(Lines.lines('!').empty());
}

// A failed import leaves both the file and the document in memory untouched, yet the engine is
// deleted and made again from the old settings.
TEST(MainWindowMenus, MalformedImportKeepsTheOldSettingsAndStillRecreates)
{
    QTemporaryDir Folder;
    const QString strBroken = Folder.filePath(QStringLiteral("broken.xml"));
    // The channels attribute stands before the broken tag, so settings taken over halfway would
    // show: the engine would have 6 channels and not the 2 checked below.
    writeText(strBroken, "<settings><engine type=\"null\" channels=\"6\"><defaults</settings>");
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    const QByteArray Before = menuFileBytes(EW.path());
    const std::vector<std::string> TreeBefore = flatTree(*W.settingsRoot());
    QPointer<QTarvanelEngine> pBefore = pTarvanelEngine;
    clLogLines Lines;
    {
        clModalScript Script;
        Script.name(strBroken);
        W.actionImportSettings->trigger();
        // Two entries: the file dialog that received the name, then the warning box.
        ASSERT_EQ(Script.Seen.size(), 2u);
        EXPECT_EQ(Script.Seen[1].strKind, "box");
        EXPECT_EQ(Script.Seen[1].strTitle + ": " + Script.Seen[1].strText, "Warning: Import failed!");
    }
    const MenuLines Failures = Lines.lines('!');
    ASSERT_EQ(Failures.size(), 1u);
    // rfind with position 0 finds the text only at the very start, so this is a prefix test. The
    // prefix names the import and the class that threw; the parser's wording after it is left
    // open.
    EXPECT_EQ(Failures[0].rfind("! clMainWindow::importSettingsTriggered(): clXmlElement::", 0), 0u) << Failures[0];
    EXPECT_EQ(menuFileBytes(EW.path()), Before);
    EXPECT_EQ(flatTree(*W.settingsRoot()), TreeBefore);
    EXPECT_TRUE(pBefore.isNull());
    ASSERT_NE(pTarvanelEngine, nullptr);
    EXPECT_EQ(pTarvanelEngine->GetChannels(), 2u);
    // The folder is remembered after a failure too.
    QSettings Store(QString::fromUtf8(cpOrganisationName), QString::fromUtf8(cpApplicationName));
    // The key under which the folder for both export and import is stored, again in canonical
    // form.
    EXPECT_EQ(Store.value(QStringLiteral("MainWindow/ExpImpDir")).toString(),
              QFileInfo(Folder.path()).canonicalFilePath());
    EW.settle();
}

// The incoming file carries two shell commands. The confirmation must show both in full, and the
// answer decides only about them: the rest of the file is imported either way.
TEST(MainWindowMenus, ImportedShellCommandsStayOnlyAfterYes)
{
    QTemporaryDir Folder;
    const QString strIncoming = Folder.filePath(QStringLiteral("incoming.xml"));
    // The root is called "other" and the engine has 4 channels, both unlike the window's own
    // document, so each check below can tell the imported settings from the old ones.
    writeText(strIncoming, "<other><engine type=\"null\" channels=\"4\">"
                           "<input name=\"Mic\" type=\"alsa\" pre_script=\"touch /tmp/a\" post_script=\"rm -rf x\"/>"
                           "</engine><interface/></other>");
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    struct Case
    {
        QMessageBox::StandardButton eAnswer;
        const char *cpScripts;  // the count left in the file
    };
    // No comes first, so the 0 is counted on a file that has never held the scripts. The second
    // pass imports the same file again and must end with both, pre_script and post_script, which
    // makes 2.
    for (const Case &C : {Case{QMessageBox::No, "0"}, Case{QMessageBox::Yes, "2"}})
    {
        SCOPED_TRACE(C.cpScripts);
        clModalScript Script;
        Script.name(strIncoming).button(C.eAnswer);
        W.actionImportSettings->trigger();
        ASSERT_EQ(Script.Seen.size(), 2u);
        EXPECT_EQ(Script.Seen[1].strTitle, "Confirmation");
        EXPECT_NE(Script.Seen[1].strText.find("pre_script: touch /tmp/a"), std::string::npos);
        EXPECT_NE(Script.Seen[1].strText.find("post_script: rm -rf x"), std::string::npos);
        // Looks for all three script attributes on any element, so a command kept in another place
        // would be counted too.
        EXPECT_EQ(xmllintValue(EW.path(), "count(//@pre_script|//@post_script|//@script)"), C.cpScripts);
        // The rest arrived whole, under the file's own root.
        EXPECT_EQ(xmllintValue(EW.path(), "string(/other/engine/input/@name)"), "Mic");
        EXPECT_STREQ(W.settingsRoot()->strName.c_str(), "other");
        ASSERT_NE(pTarvanelEngine, nullptr);
        EXPECT_EQ(pTarvanelEngine->GetChannels(), 4u);
    }
    EW.settle();
}

// Only the last part of the given path is used. "/elsewhere/bad.xml" does not exist, yet the log
// shows a parser error, so the file of that name in the data folder was read.
TEST(MainWindowMenus, ConfigurationLoadReadsTheDataFolderFileByItsName)
{
    QTemporaryDir Data;
    // The name has two dots; the log line checked further down must show it whole, not cut at the
    // first one.
    writeText(Data.filePath(QStringLiteral("studio.setup.xml")),
              "<settings><engine type=\"null\" channels=\"6\"/><interface/></settings>");
    writeText(Data.filePath(QStringLiteral("bad.xml")), "<settings><engine");
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    // The window's construction found the process's data folder.
    const clString strOldDataFolder = strDataFolder;
    strDataFolder = clString((Data.path() + QStringLiteral("/")).toUtf8().constData());
    W.createEngine();
    const QByteArray Before = menuFileBytes(EW.path());
    clLogLines Lines;

    // Another folder's path: only the name counts.
    ASSERT_TRUE(QMetaObject::invokeMethod(&W, "configurationLoad",
                                          Q_ARG(QString, QStringLiteral("/elsewhere/bad.xml"))));
    const MenuLines Failures = Lines.lines('!');
    ASSERT_EQ(Failures.size(), 1u);
    EXPECT_EQ(Failures[0].rfind("! clMainWindow::configurationLoad(): clXmlElement::", 0), 0u) << Failures[0];
    // The attribute is absent from the starting document, so getting the fallback "none" shows
    // that the failed load left that document in place.
    EXPECT_STREQ(W.settingsRoot()->GetElement("engine").GetAttributeDefault("channels", "none").c_str(), "none");

    QPointer<QTarvanelEngine> pBefore = pTarvanelEngine;
    // Called by name through the meta-object. The window lives in this thread, so the slot runs
    // directly and its effects can be checked on the next line; the result is false if no slot has
    // this name and argument.
    ASSERT_TRUE(QMetaObject::invokeMethod(&W, "configurationLoad",
                                          Q_ARG(QString, QStringLiteral("/elsewhere/studio.setup.xml"))));
    EXPECT_EQ(Lines.lines(' '), MenuLines{"  Configuration loaded from: studio.setup.xml"});
    // The old engine went with its document; the new one comes from the
    // event loop.
    EXPECT_TRUE(pBefore.isNull());
    // Between the load and the next turn of the event loop there is no engine at all, so code that
    // runs in between has to expect a null global.
    EXPECT_EQ(pTarvanelEngine, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pTarvanelEngine != nullptr; }, 120000));
    EXPECT_EQ(pTarvanelEngine->GetChannels(), 6u);
    // Loading a configuration changes the document in memory but does not write the window's
    // settings file.
    EXPECT_EQ(menuFileBytes(EW.path()), Before);
    // The folder is a global of the whole program, so it goes back before the next test builds its
    // window.
    strDataFolder = strOldDataFolder;
    EW.settle();
}

TEST(MainWindowMenus, AboutShowsNameAndVersion)
{
    clFrontPanel P("<settings><engine type=\"null\"/></settings>");
    std::string strTitle;
    bool bHasApplication = false;
    clModalScript Script;
    // The values are copied out while the dialog is open, and accept() then ends its modal run so
    // that trigger() can return.
    Script.dialog([&](QDialog &D) {
        auto &About = static_cast<clDialogAbout &>(D);
        strTitle = About.labelTitle->text().toStdString();
        bHasApplication = About.pApplication == qApp;
        About.accept();
    });
    P.Window().actionAbout->trigger();
    ASSERT_EQ(Script.Seen.size(), 1u);
    EXPECT_EQ(strTitle, "Tarvanel 4 Vantor version " + QCoreApplication::applicationVersion().toStdString());
    EXPECT_TRUE(bHasApplication);
}

namespace
{

// Save inside the dialog puts the profile into the document at once, and the dialog's Cancel does
// not take it back. The file stays unchanged until a later OK writes the whole document, profile
// included.
TEST(MainWindowMenus, PipelineEntryOpensTheMatrixDialogAndOkReachesTheFile)
{
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    const QByteArray Before = menuFileBytes(EW.path());
    {
        clModalScript Script;
        Script.dialog([](QDialog &D) {
            auto &Matrix = dynamic_cast<clDialogMatrix &>(D);
            Matrix.comboBoxProfile->lineEdit()->setText(QStringLiteral("Kept"));
            QTest::mouseClick(Matrix.pushButtonSave, Qt::LeftButton);
            QTest::mouseClick(Matrix.buttonBoxOkCancel->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        menuAction(W, "actionPipelineSetup")->trigger();
        ASSERT_EQ(Script.Seen.size(), 1u);
    }
    EXPECT_EQ(menuFileBytes(EW.path()), Before) << "Cancel writes no file";
    EXPECT_TRUE(W.settingsRoot()->GetElement("engine").FindElement(nullptr, "matrix_profile", "name", "Kept"));
    {
        clModalScript Script;
        Script.dialog([](QDialog &D) {
            auto &Matrix = dynamic_cast<clDialogMatrix &>(D);
            QTest::mouseClick(Matrix.checkBoxEnable, Qt::LeftButton);
            QTest::mouseClick(Matrix.buttonBoxOkCancel->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        menuAction(W, "actionPipelineSetup")->trigger();
        ASSERT_EQ(Script.Seen.size(), 1u);
    }
    EXPECT_EQ(xmllintValue(EW.path(), "string(/settings/engine/matrix/@enabled)"), "1");
    EXPECT_EQ(xmllintValue(EW.path(), "count(/settings/engine/matrix/pipeline)"), "128");
    // Saved during the run that was cancelled, written by this one.
    EXPECT_EQ(xmllintValue(EW.path(), "string(/settings/engine/matrix_profile/@name)"), "Kept");
}

}  // namespace

// A settings file that is a link: the accepted dialog's document replaces
// the link's target and the link stays. A file that cannot be written: the
// status line says so, the document keeps the edit and the engine is made
// again.
TEST(MainWindowMenus, AcceptedDialogWritesThroughALinkOrSaysItCannot)
{
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    showActive(W);
    clStandInDialogs Dialogs(EW.Peer().Action("Play"));
    QTemporaryDir Target;
    const QString strTarget = Target.filePath(QStringLiteral("settings.xml"));
    // Moves the real file to another folder and leaves a link under the window's path, so that the
    // window saves through the link without knowing it.
    ASSERT_TRUE(QFile::rename(EW.path(), strTarget));
    ASSERT_TRUE(QFile::link(strTarget, EW.path()));
    // Runs the DSD entry and presses OK. A failed ASSERT leaves only this lambda, not the test.
    const auto acceptDsd = [&] {
        clModalScript Script;
        Script.dialog([](QDialog &D) { pressStandIn(D, true); });
        menuAction(W, "actionDSDsettings")->trigger();
        ASSERT_EQ(Script.Seen.size(), 1u);
    };

    acceptDsd();
    EXPECT_TRUE(QFileInfo(EW.path()).isSymLink());
    EXPECT_EQ(xmllintValue(strTarget, "count(//*[@edited='1'])"), "1");
    // Hidden files are listed as well, so a temporary file left beside the target would show.
    EXPECT_EQ(QDir(Target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.xml"});

    // Clears the mark in memory only; the file still has it from the first save. The mark found on
    // the root at the end can therefore only come from the second dialog.
    W.settingsRoot()->RemoveAttribute("edited");
    const QByteArray Before = menuFileBytes(strTarget);
    {
        // Makes the second save fail while the target is an ordinary file. The block closes before
        // the picture is saved below, since that writes a file too.
        clFileSizeLimit Limit(16);
        ASSERT_TRUE(Limit.isSet());
        acceptDsd();
    }
    QTest::qWait(100);
    const QString strStatus = W.statusBarW->currentMessage();
    // The message gives the path the window knows, which is the link, and not the target behind
    // it.
    EXPECT_TRUE(strStatus.startsWith(QStringLiteral("Settings not saved to ") + EW.path() + QStringLiteral(": ")))
        << strStatus.toStdString();
    EXPECT_TRUE(strStatus.contains(QStringLiteral("File too large"))) << strStatus.toStdString();
    QImage Shot;
    EXPECT_TRUE(saveShownWindow(W, "settings-not-saved.png", Shot));
    // The failed save has not shortened or emptied the target: its old content is still complete.
    EXPECT_EQ(menuFileBytes(strTarget), Before);
    EXPECT_TRUE(QFileInfo(EW.path()).isSymLink());
    EXPECT_EQ(std::string(W.settingsRoot()->GetAttribute("edited").c_str()), "1");
    EXPECT_NE(pTarvanelEngine, nullptr);
    EW.settle();
}

// After an import the track panel's "Filter:" line names the filter the new
// engine uses, the one the filter box shows and the document holds.
TEST(MainWindowMenus, ImportShowsTheEnginesFilterInTheTrackPanel)
{
    QTemporaryDir Folder;
    const QString strIncoming = Folder.filePath(QStringLiteral("incoming.xml"));
    // The filter is set only here, not in the starting document, so the name checked below can
    // only come from this import.
    writeText(strIncoming, "<settings><engine type=\"null\" volume_min=\"-60\" volume_limit=\"0\">"
                           "<defaults mode=\"0\" filter=\"24\" samplerate=\"192000\"/></engine>"
                           "<log enabled=\"0\"/><interface/></settings>");
    clEngineWindow EW(cpMenuDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    W.setDefaults(false);
    showActive(W);
    {
        clModalScript Script;
        Script.name(strIncoming);
        W.actionImportSettings->trigger();
        // Just the file dialog: a document without script attributes brings up no confirmation,
        // and a good one no warning.
        ASSERT_EQ(Script.Seen.size(), 1u);
    }
    ASSERT_NE(pTarvanelEngine, nullptr);
    EXPECT_EQ(xmllintValue(EW.path(), "string(/settings/engine/defaults/@filter)"), "24");
    // The same name is then expected from the engine, the filter box and the track panel, so a
    // panel still showing the old engine's filter fails.
    EXPECT_STREQ(pTarvanelEngine->GetFilterName(), "poly-sinc-ext2");
    EXPECT_EQ(W.comboBoxResampling->currentText(), QStringLiteral("poly-sinc-ext2"));
    EXPECT_TRUE(W.labelAlbum->text().contains(QStringLiteral("<b>Filter: </b>poly-sinc-ext2<br>")))
        << W.labelAlbum->text().toStdString();
    QImage Shot;
    EXPECT_TRUE(saveShownWindow(W, "import-filter-line.png", Shot));
    EW.settle();
}
