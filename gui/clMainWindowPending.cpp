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

// Playback and its options
void clMainWindow::playTriggered(bool) {}
void clMainWindow::pauseTriggered(bool) {}

void clMainWindow::previousTriggered(bool) {}
void clMainWindow::nextTriggered(bool) {}
void clMainWindow::backwardTriggered(bool) {}
void clMainWindow::forwardTriggered(bool) {}
void clMainWindow::convolutionTriggered(bool) {}
void clMainWindow::invertTriggered(bool) {}
void clMainWindow::repeatTriggered(bool) {}
void clMainWindow::repeatChanged(int) {}
void clMainWindow::startPlay(bool) {}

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

// Status display
void clMainWindow::meterToggled(bool) {}
void clMainWindow::timeClicked(bool) {}
void clMainWindow::remainClicked(bool) {}
void clMainWindow::totalRemainClicked(bool) {}
void clMainWindow::setDisplay(int) {}
void clMainWindow::updateDisplay() {}
void clMainWindow::positionUpdated() {}

// Processing controls
void clMainWindow::filter20kChanged(int) {}
void clMainWindow::freeRunChanged(int) {}

// Volume
void clMainWindow::volumeChanged(int) {}

// Folder pickers
void clMainWindow::browseClicked(int) {}

// Track list
void clMainWindow::trackSelected() {}
void clMainWindow::trackActivated(int) {}
void clMainWindow::trackActivated2(int) {}

// Mode, filter, dither and rate
void clMainWindow::resamplerChanged(int) {}
void clMainWindow::ditherChanged(int) {}
void clMainWindow::bitsChanged(int) {}
void clMainWindow::formatChanged(int) {}
void clMainWindow::rateChanged(int) {}
void clMainWindow::modeChanged(int) {}

// Source and destination
void clMainWindow::setTransport(const clString &) {}
void clMainWindow::setTransport2(int, const QString &) {}
void clMainWindow::transportSelected(const QString &, bool) {}
void clMainWindow::sourceEditChanged() {}
void clMainWindow::destinationEditChanged() {}

// Shortcuts
void clMainWindow::playActivated() {}
void clMainWindow::pauseActivated() {}

void clMainWindow::previousActivated() {}
void clMainWindow::nextActivated() {}
void clMainWindow::backwardActivated() {}
void clMainWindow::forwardActivated() {}
void clMainWindow::convolutionActivated() {}
void clMainWindow::invertActivated() {}
void clMainWindow::repeat1Activated() {}
void clMainWindow::repeatAllActivated() {}
void clMainWindow::randomActivated() {}
void clMainWindow::volumeDownActivated() {}
void clMainWindow::volumeUpActivated() {}
void clMainWindow::volumeMuteActivated() {}

// Volume and position
void clMainWindow::volumeAdjusted(double) {}
void clMainWindow::positionValueChanged(int) {}

// Track information
void clMainWindow::infoRetry() {}
void clMainWindow::networkReply(QNetworkReply *) {}

// Engine life and stop handling
void clMainWindow::configurationLoad(const QString &) {}

// Front panel
void clMainWindow::updateSDMmode() {}
void clMainWindow::updateTrackList() {}

// Saved window state
void clMainWindow::saveUIState() {}
