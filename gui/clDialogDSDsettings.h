// clDialogDSDsettings: the DSD source settings dialog, editing how the engine
// treats 1-bit sources (direct 1-bit output, 6 dB gain, DSD-to-PCM conversion
// and its noise filter, integrator, SDM conversion) in the "engine" element.
#pragma once

#include <QDialog>

#include "ui_dialogDSDsettings.h"

class clXmlElement;

class clDialogDSDsettings : public QDialog, public Ui::dialogDSDsettings
{
    Q_OBJECT

public:
    // The form is built by realize(), not here.
    explicit clDialogDSDsettings(QWidget *pParent = nullptr);

    // Builds the form, fills the lists with their defaults selected, then
    // selects the values stored in "engine" under XEConfig. A failure while
    // reading is logged ('!') and ends the reading; the dialog still opens.
    void realize();

    clXmlElement *XEConfig = nullptr;  // document root, set by the opener; not owned

public Q_SLOTS:
    // Writes the controls into "engine" (created when missing). Never throws:
    // a failure is logged '!' and ends the write-back where it happened.
    void accepted();
};
