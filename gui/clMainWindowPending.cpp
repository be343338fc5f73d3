// Slots whose work arrives with the parts of the window they drive; until
// then they do nothing.
#include "gui/clMainWindow.h"

// Track information
void clMainWindow::infoRetry() {}
