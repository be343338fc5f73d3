// Slots whose work arrives with the parts of the window they drive; until
// then they do nothing.
#include "gui/clMainWindow.h"

// Menu actions

// Playback and its options


// Playlist editing

// Status display

// Processing controls

// Volume

// Folder pickers
void clMainWindow::browseClicked(int) {}

// Track list


// Source and destination

// Shortcuts


// Volume and position

// Track information
void clMainWindow::infoRetry() {}

// Engine life and stop handling
