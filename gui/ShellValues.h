// Process-wide values of the application shell, set once by the main
// window's constructor and read by the start-up, the settings and the
// playlist code.
#pragma once

#include <vector>

#include "core/clString.h"

class QSplashScreen;
class QTarvanelEngine;

// The plain command-line arguments (UTF-8), in command-line order.
extern std::vector<clString> StartupFileList;
// The data folder, ending in '/'; empty when it can be neither found nor
// created (its files are then taken relative to the working directory).
extern clString strDataFolder;
// The settings file read or created at start-up.
extern clString strConfigFile;
// The one engine, null while none exists; the window creates and deletes
// it, the dialogs reach it here.
extern QTarvanelEngine *pTarvanelEngine;
// The splash screen the program's entry shows until start-up completion
// closes it; null when there is none.
extern QSplashScreen *pSplashScreen;
