// The settings action, which runs the settings dialog with no engine beside
// it, and the audio-device warning that leads to it.
#include <QMessageBox>
#include <exception>
#include <string>

#include "gui/clDialogSettings.h"
#include "gui/clMainWindow.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

void clMainWindow::settingsTriggered(bool)
{
    try
    {
        if (!bDeviceFailed)
            saveUIState();
        deleteEngine();
        // The dialog adds elements while it lists devices; Cancel takes the
        // document back as it was.
        const clXmlElement Found(*pSettingsDoc);
        bool bAccepted = false;
        {
            clDialogSettings Dialog(this);
            Dialog.XEConfig = pSettingsDoc;
            Dialog.realize();
            bAccepted = runEditDialog(Dialog);
        }
        if (bAccepted)
            // From now on the document's "type" chooses the output back-end.
            strBackendOverride.Clear();
        else
        {
            pSettingsDoc->Assign(Found);
            pSettingsDoc->GetElement(&pInterface, "interface");
        }
        reinitEngine();
        pSettingsDoc->GetElement(&pInterface, "interface");
    }
    catch (const std::exception &e)
    {
        Log.Add('!', (std::string("clMainWindow::settingsTriggered(): ") + e.what()).c_str());
    }
    catch (...)
    {
        Log.Add('!', "clMainWindow::settingsTriggered(): unknown exception");
    }
}

void clMainWindow::showDeviceWarning()
{
    bDeviceFailed = true;
    QMessageBox::warning(this, tr("Warning"), tr("Failed to open audio device. Please check settings!"),
                         QMessageBox::Ok);
    settingsTriggered();
}
