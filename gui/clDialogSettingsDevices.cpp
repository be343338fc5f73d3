// The settings dialog's device lists and its reactions to the back-end and
// packing choices.
#include "gui/clDialogSettings.h"

void clDialogSettings::updateDevices() {}

void clDialogSettings::changedOutputBackend(int) {}

void clDialogSettings::changedInputBackend(int) {}

void clDialogSettings::changedPackSDM(int) {}
