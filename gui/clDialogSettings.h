// clDialogSettings: the settings dialog, editing the settings document in
// place: output and input back-ends and devices, playback defaults, volume
// range, processing options, compact-disc drive and log file.
#pragma once

#include <QDialog>
#include <memory>

#include "core/clString.h"
#include "gui/UnreadControls.h"
#include "ui_dialogSettings.h"

class clXmlElement;

class clDialogSettings : public QDialog, public Ui::dialogSettings
{
    Q_OBJECT

public:
    // The form is built by realize(), not here.
    explicit clDialogSettings(QWidget *pParent = nullptr);
    ~clDialogSettings() override;

    // Builds the form, fills every list, selects the values stored under
    // XEConfig, lists the devices and connects the slots last. A failure
    // while reading the document is logged ('!') and ends only that reading;
    // the dialog still opens, and the controls it did not read are written
    // back only once the user changes them. Adds an empty "input" to
    // "engine" when none.
    void realize();
    // Lists the devices of the chosen back-ends and sets the controls that
    // depend on them from the document. Never throws; failures are logged,
    // and the controls not read then count as unread (as in realize).
    void updateDevices();

    int iOutputBackend = 0;  // index of the last accepted output back-end
    int iInputBackend = 0;   // index of the last accepted input back-end
    int iPackSDM = 0;        // index of the last confirmed SDM packing
    clString strOutputBackend;
    clString strInputBackend;
    clXmlElement *XEConfig = nullptr;  // document root, set by the opener; not owned
    clXmlElement *XEEngine = nullptr;  // "engine" under XEConfig; not owned
    clXmlElement *XEInput = nullptr;   // first "input" under XEEngine; not owned

public Q_SLOTS:
    // The new index of comboBoxBackend, comboBoxInputBackend, comboBoxPackSDM.
    void changedOutputBackend(int);
    void changedInputBackend(int);
    void changedPackSDM(int);
    // Writes the controls back into the document (creating what is missing,
    // a root of its own when XEConfig is null), except those the filling
    // could not read and the user left: their stored values stay, and so
    // does an input whose back-end was not read. Never throws: a failure is
    // logged '!' and ends the write-back where it happened.
    void accepted();

private:
    void fillLists();
    void fillFromDocument(clString &strCdDrive);
    void fillDrives(const clString &strCdDrive);

    clUnreadControls Unread;

    // The root accepted() makes when XEConfig is null; it goes with the dialog.
    std::unique_ptr<clXmlElement> upOwnRoot;
};
