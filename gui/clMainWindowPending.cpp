// Slots whose work arrives with the parts of the window they drive; until
// then they do nothing.
#include "gui/clMainWindow.h"

// Menu actions
void clMainWindow::dsdiffTriggered(bool) {}
void clMainWindow::exportSettingsTriggered(bool) {}
void clMainWindow::importSettingsTriggered(bool) {}
void clMainWindow::convolverTriggered(bool) {}
void clMainWindow::pipelineTriggered(bool) {}
void clMainWindow::balanceTriggered(bool) {}
void clMainWindow::aboutTriggered(bool) {}
void clMainWindow::clearDataTriggered(bool) {}

// Playlist editing
void clMainWindow::clearPlaylistTriggered(bool) {}
void clMainWindow::openPlaylistTriggered(bool) {}
void clMainWindow::savePlaylistTriggered(bool) {}
void clMainWindow::activatePlaylistTriggered(bool) {}
void clMainWindow::playlistAdd(const QString &, bool) {}
void clMainWindow::playlistRemove(int) {}
void clMainWindow::playlistMoveUp(int) {}
void clMainWindow::playlistMoveDown(int) {}
void clMainWindow::playlistClear() {}

// Folder pickers
void clMainWindow::browseClicked(int) {}

// Track information
void clMainWindow::infoRetry() {}

// Engine life and stop handling
void clMainWindow::configurationLoad(const QString &) {}
