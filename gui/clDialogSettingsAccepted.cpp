// The settings dialog's write-back of its controls into the document.
#include "gui/clDialogSettings.h"

void clDialogSettings::accepted() {}
