/*
 * Defines the shell's shared globals; the pointers start out null.
 */
#include "gui/ShellValues.h"

std::vector<clString> StartupFileList;
clString strDataFolder;
clString strConfigFile;
QTarvanelEngine *pTarvanelEngine = nullptr;
QSplashScreen *pSplashScreen = nullptr;
