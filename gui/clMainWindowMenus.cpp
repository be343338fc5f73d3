// The menu's actions on the settings: the editing dialogs, export and
// import of the whole document, loading a document of the data folder, the
// about box and the wipe of the stored data.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/LoggedSlot.h"
#include "gui/ShellValues.h"
#include "gui/clDialogAbout.h"
#include "gui/clDialogMeter.h"
#include "gui/clMainWindow.h"
#include "system/clFileIO.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

// Used by both export and import, so each dialog opens in the folder the other used last.
const char cpExpImpDirKey[] = "ExpImpDir";

clString nativeUtf8(const QString &strPath)
{
    return clString(QDir::toNativeSeparators(strPath).toUtf8().constData());
}

// One script attribute found in a document. pElement points into that document, so an entry is
// usable only while the tree lives; the value is a copy for display.
struct ScriptValue
{
    clXmlElement *pElement;
    const char *cpKey;
    QString strValue;
};

// Walks the tree depth first, an element's own attributes before its children. An element with
// both pre_script and post_script gives two entries.
void findScripts(clXmlElement &Element, std::vector<ScriptValue> &vecFound)
{
    for (const char *cpKey : {"script", "pre_script", "post_script"})
    {
        const clString *pValue = nullptr;
        if (Element.GetAttribute(&pValue, cpKey))
            vecFound.push_back({&Element, cpKey, QString::fromUtf8(pValue->c_str())});
    }
    for (clXmlElement *pChild : Element.listElements)
        findScripts(*pChild, vecFound);
}

}  // namespace

// Runs one editing dialog on Element and rebuilds the engine if it was accepted. Returns true only
// in that case; a missing maker or a cancelled dialog gives false and leaves the engine as it is.
bool clMainWindow::editSettings(const EditDialogMakers::Maker &fnMake, clXmlElement &Element, bool bStopOnAccept)
{
    if (!fnMake)
        return false;
    std::unique_ptr<QDialog> pDialog = fnMake(this, Element);
    // Tied to acceptance, so cancelling the dialog does not interrupt playback.
    if (bStopOnAccept)
        connect(pDialog.get(), &QDialog::accepted, this, [this] { stopTriggered(false); });
    if (!runEditDialog(*pDialog))
        return false;
    // The dialog was built on Element, so it is gone before the engine is made anew.
    pDialog.reset();
    reinitEngine();
    return true;
}

void clMainWindow::dsdiffTriggered(bool)
{
    runLoggedAt('!', "clMainWindow::dsdiffTriggered(): ",
                [this] { editSettings(EditDialogs.fnDSD, *pSettingsDoc, true); });
}

void clMainWindow::convolverTriggered(bool)
{
    runLoggedAt('!', "clMainWindow::convolverTriggered(): ", [this] {
        clXmlElement &Convolution = pSettingsDoc->GetElement("engine").AddElement("convolution");
        if (!editSettings(EditDialogs.fnConvolution, Convolution, true))
            return;
        // The engine pointer is read only now, because editSettings() has just run reinitEngine().
        // The button takes what Conv() returns, which need not be what was asked for.
        if (QTarvanelEngine *pEngine = pTarvanelEngine)
            pActionConvolution->setChecked(pEngine->Conv(pEngine->IsConvolutionConfigured()));
    });
}

void clMainWindow::pipelineTriggered(bool)
{
    runLoggedAt('!', "clMainWindow::pipelineTriggered(): ", [this] {
        clXmlElement &Engine = pSettingsDoc->GetElement("engine");
        Engine.AddElement("matrix");
        // Stops before the dialog opens, not on acceptance, hence the false passed below.
        if (pTarvanelEngine != nullptr)
            stopTriggered(false);
        editSettings(EditDialogs.fnMatrix, Engine, false);
    });
}

void clMainWindow::balanceTriggered(bool)
{
    runLoggedAt('!', "clMainWindow::balanceTriggered(): ", [this] {
        clXmlElement &Speakers = pSettingsDoc->GetElement("engine").AddElement("speakers");
        editSettings(EditDialogs.fnBalance, Speakers, true);
        // Ends a channel test tone the dialog started.
        if (pTarvanelEngine != nullptr)
            stopTriggered(false);
    });
}

void clMainWindow::exportSettingsTriggered(bool)
{
    runLoggedAt('!', "clMainWindow::exportSettingsTriggered(): ", [this] {
        const QString strFile = QFileDialog::getSaveFileName(this, tr("Export settings to file"),
                                                             rememberedFolder(cpExpImpDirKey), tr("XML files (*.xml)"));
        if (strFile.isEmpty())
            return;
        pSettingsDoc->WriteFile(nativeUtf8(strFile).c_str());
        // Taken after the write, because canonicalPath() is empty for a file that does not exist.
        pSettings->setValue(QString::fromUtf8(cpExpImpDirKey), QFileInfo(strFile).canonicalPath());
    });
}

// Takes ownership of pRoot and frees the old document. Any pointer into the old tree dangles
// afterwards, so callers delete the engine first, and pInterface is cleared and looked up again in
// the new tree.
void clMainWindow::replaceSettingsDocument(clXmlElement *pRoot)
{
    delete pSettingsDoc;
    pSettingsDoc = pRoot;
    pInterface = nullptr;
    pSettingsDoc->GetElement(&pInterface, "interface");
}

// Lists every script attribute of an imported document and asks whether to keep them. Only Yes
// keeps them; any other answer removes them all. Without such attributes no question appears.
void clMainWindow::confirmImportedScripts(clXmlElement &Root)
{
    std::vector<ScriptValue> vecScripts;
    findScripts(Root, vecScripts);
    if (vecScripts.empty())
        return;
    QString strList;
    // The two-argument arg() fills both places in one pass, so a "%1" inside a script's text is
    // shown as it is. A pre_script of "sync" becomes the line "pre_script: sync".
    for (const ScriptValue &Script : vecScripts)
        strList += QStringLiteral("\n%1: %2").arg(QString::fromUtf8(Script.cpKey), Script.strValue);
    const QString strQuestion = tr("The imported settings hold commands that are run through the shell:") +
                                QStringLiteral("\n") + strList + QStringLiteral("\n\n") + tr("Keep these commands?");
    if (QMessageBox::question(this, tr("Confirmation"), strQuestion, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes)
        return;
    // Works through the stored element pointers, so Root must not have been changed since the
    // search.
    for (const ScriptValue &Script : vecScripts)
        Script.pElement->RemoveAttribute(Script.cpKey);
}

// Replaces the whole settings document with one read from a file. The new tree is parsed,
// confirmed and written before it takes the old one's place, so a clXXml failure in those steps
// leaves pSettingsDoc as it was.
void clMainWindow::importSettingsTriggered(bool)
{
    static const char cpPrefix[] = "clMainWindow::importSettingsTriggered(): ";
    runLoggedAt('!', cpPrefix, [this] {
        const QString strFile = QFileDialog::getOpenFileName(this, tr("Import settings file"),
                                                             rememberedFolder(cpExpImpDirKey), tr("XML files (*.xml)"));
        if (strFile.isEmpty())
            return;
        auto pIncoming = std::make_unique<clXmlElement>();
        saveUIState();
        // The engine goes before the document it reads is replaced.
        deleteEngine();
        try
        {
            pIncoming->ParseFile(nativeUtf8(strFile).c_str());
            confirmImportedScripts(*pIncoming);
            // Written after the question, so that refused commands don't reach the stored
            // settings.
            writeConfig(*pIncoming);
            replaceSettingsDocument(pIncoming.release());
        }
        catch (const clXXml &e)
        {
            Log.Add('!', (std::string(cpPrefix) + e.what()).c_str());
            QMessageBox::warning(this, tr("Warning"), tr("Import failed!"), QMessageBox::Ok);
        }
        // Runs after a reported failure too, since the engine was deleted above and is then
        // rebuilt from the old document.
        reinitEngine();
        pSettings->setValue(QString::fromUtf8(cpExpImpDirKey), QFileInfo(strFile).canonicalPath());
    });
}

// Swaps in a settings document from the data folder. Unlike the import, it asks nothing and does
// not write the configuration here.
void clMainWindow::configurationLoad(const QString &strFile)
{
    static const char cpPrefix[] = "clMainWindow::configurationLoad(): ";
    runLogged(cpPrefix, [&] {
        if (strFile.isEmpty())
            return;
        const QFileInfo Info(strFile);
        // Drops the directory: "/tmp/a.b.xml" gives "a.b" and "xml", so "a.b.xml" is looked for in
        // the data folder. No separator is inserted below, so strDataFolder has to end with one.
        const QString strName = Info.completeBaseName() + QLatin1Char('.') + Info.suffix();
        const clString strPath = nativeUtf8(QString::fromUtf8(strDataFolder.c_str()) + strName);
        auto pLoaded = std::make_unique<clXmlElement>();
        try
        {
            // Parsed before anything is torn down: a broken file leaves both engine and document
            // in use.
            pLoaded->ParseFile(strPath.c_str());
        }
        catch (const clXXml &e)
        {
            Log.Add('!', (std::string(cpPrefix) + e.what()).c_str());
            return;
        }
        // The engine reads the document it was made from: it goes first.
        saveUIState();
        deleteEngine();
        replaceSettingsDocument(pLoaded.release());
        Log.Add(' ', (std::string("Configuration loaded from: ") + strName.toUtf8().constData()).c_str());
        // A zero timer fires once control is back in the event loop, so the restart runs after
        // this slot has finished.
        QTimer::singleShot(0, this, &clMainWindow::timerRestart);
    });
}

void clMainWindow::aboutTriggered(bool)
{
    clDialogAbout Dialog(this);
    Dialog.labelTitle->setText(QCoreApplication::applicationName() + QStringLiteral(" version ") +
                               QCoreApplication::applicationVersion());
    Dialog.pApplication = qobject_cast<QApplication *>(QCoreApplication::instance());
    Dialog.exec();
}

// Wipes the stored data after a Yes. The order matters: log, files, meter, and the settings store
// last, so nothing the meter saves on closing survives.
void clMainWindow::clearDataTriggered(bool)
{
    try
    {
        const QMessageBox::StandardButton eAnswer = QMessageBox::question(
            this, tr("Confirmation"), tr("Are you sure you want to remove all settings and state data?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (eAnswer == QMessageBox::Yes)
        {
            // A log file is among the names deleted below, and Windows normally refuses to delete
            // a file that is still open.
            Log.Close();
            // Without a data folder these names would lie in the working
            // directory, which holds none of ours.
            if (!strDataFolder.IsEmpty())
                for (const char *cpName : {"current.m3u8", "settings.xml", "Tarvanel4Vantor.log"})
                    clFileIO::Delete((strDataFolder + cpName).c_str());
            // The meter stores its place when it closes; it goes first.
            if (pMeter != nullptr)
            {
                pMeter->close();
                delete pMeter;
                pMeter = nullptr;
            }
            pSettings->clear();
            // Writes the emptied store out now instead of leaving it to Qt's delayed write.
            pSettings->sync();
        }
    }
    catch (...)
    {
        // The exit code tells the caller of the program that the wipe failed; the return keeps
        // quit() from being called as well.
        QCoreApplication::exit(1);
        return;
    }
    QCoreApplication::quit();
}
