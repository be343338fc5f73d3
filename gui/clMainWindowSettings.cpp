// The settings document: its choice and load at start-up, the default
// document and the write-back.
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtGlobal>
#include <cerrno>
#include <memory>
#include <string>

#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "system/clDirEntry.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

// Finds, loads, creates and writes the XML document that pSettingsDoc holds for the window.
// loadConfig() parses the file settingsFileToRead() picks, or has createConfig() install and write
// the built-in defaults when there is none. Writing goes to strConfigFile whichever file was read.
// pInterface points into the document, so it is cleared whenever the document is replaced and has
// to be looked up again afterwards. Dialogs that edit the document run through runEditDialog(),
// which saves it on acceptance.
std::unique_ptr<clXmlElement> newDefaultDocument()
{
    auto pRoot = std::make_unique<clXmlElement>("xml");
    auto *pEngine = new clXmlElement("engine");
    pRoot->AppendElement(pEngine);
    pEngine->SetAttribute("cd_drive", "D:");
    pEngine->SetAttribute("type", "wasapi");
    pEngine->SetAttribute("fft_size", "512");
    pEngine->SetAttribute("channels", "2");
    pEngine->SetAttribute("volume_min", "-60");
    pEngine->SetAttribute("volume_limit", "0");

    auto *pDefaults = new clXmlElement("defaults");
    pEngine->AppendElement(pDefaults);
    pDefaults->SetAttribute("mode", "0");
    pDefaults->SetAttribute("filter", "24");
    pDefaults->SetAttribute("oversampling", "22");
    pDefaults->SetAttribute("dither", "5");
    pDefaults->SetAttribute("modulator", "10");
    pDefaults->SetAttribute("samplerate", "192000");
    pDefaults->SetAttribute("bitrate", "5644800");

    auto *pLog = new clXmlElement("log");
    pRoot->AppendElement(pLog);
    pLog->SetAttribute("enabled", "0");

    auto *pInterfaceElement = new clXmlElement("interface");
    pRoot->AppendElement(pInterfaceElement);
    pInterfaceElement->SetAttribute("full_screen", "0");
    pInterfaceElement->SetAttribute("verbose_fs", "0");
    return pRoot;
}

}  // namespace

clString clMainWindow::settingsFileToRead() const
{
    if (clDirEntry::IsFile(strConfigFile))
        return strConfigFile;
    // An older file is only a fallback: once a save has created strConfigFile, the test above
    // finds that one first. An empty result tells loadConfig() to create the defaults.
    const clString strOlderFile = strDataFolder + "Tarvanel.xml";
    if (clDirEntry::IsFile(strOlderFile))
        return strOlderFile;
    return clString();
}

void clMainWindow::loadConfig()
{
    delete pSettingsDoc;
    // Cleared before the allocation, so that a throwing new cannot leave a pointer to the deleted
    // document.
    pSettingsDoc = nullptr;
    pInterface = nullptr;
    pSettingsDoc = new clXmlElement("settings");
    try
    {
        const clString strFile = settingsFileToRead();
        if (strFile.IsEmpty())
            createConfig();
        else
            pSettingsDoc->ParseFile(strFile.c_str());
    }
    catch (const clXXml &e)
    {
        qWarning("Failed to open or create config: %s", e.what());
        // Turned into clException after the warning, so callers see one type for a document that
        // cannot be read.
        throw clException(e.what());
    }
}

void clMainWindow::createConfig()
{
    try
    {
        // Built in full before the old document is deleted; if building throws, pSettingsDoc still
        // holds the old one.
        std::unique_ptr<clXmlElement> pDefault = newDefaultDocument();
        delete pSettingsDoc;
        pInterface = nullptr;
        pSettingsDoc = pDefault.release();
        // A failed write is logged below and not passed on, so the program goes on with the
        // defaults in memory.
        writeConfig();
    }
    catch (const std::exception &e)
    {
        Log.Add('!', (std::string("clMainWindow::createConfig(): ") + e.what()).c_str());
    }
    catch (...)
    {
        Log.Add('!', "clMainWindow::createConfig(): unknown exception");
    }
}

void clMainWindow::writeConfig(clXmlElement &Root)
{
    Root.WriteFile(strConfigFile.c_str());
}

void clMainWindow::writeConfig()
{
    writeConfig(*pSettingsDoc);
}

bool clMainWindow::runEditDialog(QDialog &Dialog)
{
    // Cancel writes nothing, but edits the dialog made to the document in memory stay; undoing
    // them is up to the caller, as settingsTriggered() does with its copy.
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    try
    {
        writeConfig();
    }
    catch (const clXXml &e)
    {
        const QString strFile = QString::fromUtf8(strConfigFile.c_str());
        // Lasting, once the caller has logged the failure.
        const QString strStatus = tr("Settings not saved to %1: %2").arg(strFile, QString::fromUtf8(e.what()));
        QTimer::singleShot(0, this, [this, strStatus] { showStatus(strStatus); });
        if (e.GetErrorCode() == EACCES)
            QMessageBox::warning(this, tr("Warning"),
                                 tr("The settings file %1 is read-only: the settings are not saved.").arg(strFile),
                                 QMessageBox::Ok);
        // Thrown on so that the caller does not mistake a failed save for an accepted or cancelled
        // dialog.
        throw;
    }
    return true;
}
