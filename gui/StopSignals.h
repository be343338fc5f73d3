// The program's answer to SIGTERM, SIGINT and SIGHUP: File > Exit.
#pragma once

class clMainWindow;

// Routes the stop signals (platform/StopSignals.h) to the event loop: the
// first one is logged '*', closes Window as File > Exit does (its state
// saved; during the splash, once the window shows) and leaves the event loop, so that the engine stops and the
// playlist is saved on the way out. A routing failure is logged '#' and the
// signals keep their default action.
void watchStopSignals(clMainWindow &Window);
