// Slots whose work arrives with the parts of the window they drive; until
// then they do nothing.
#include "gui/clMainWindow.h"

// Menu actions

// Playlist editing

// Folder pickers
void clMainWindow::browseClicked(int) {}

// Track information
void clMainWindow::infoRetry() {}

// Engine life and stop handling
